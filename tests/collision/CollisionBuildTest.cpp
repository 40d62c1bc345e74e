// Building models from map brushes and patches: shared vertices and edges, removal of hidden
// faces, merging, internal and sharp edges, the node tree and its filing rule, and the records'
// accessors, names and memory figures.
#include "tests/collision/CollisionFixture.h"

#include <set>

using namespace cmtest;

namespace {

class BuildTest : public CollisionTest {
protected:
    // Every edge of a closed model is used twice, by polygons walking it both ways.
    void ExpectClosed(const hxCollisionModelLocal* m) {
        std::vector<int> forward(m->numEdges, 0), backward(m->numEdges, 0);
        for (int i = 0; i < m->numPolygons; i++) {
            for (int j = 0; j < m->polygons[i].numEdges; j++) {
                const int e = m->polygons[i].edges[j];
                (e > 0 ? forward : backward)[std::abs(e)]++;
            }
        }
        for (int e = 1; e < m->numEdges; e++) {
            EXPECT_EQ(forward[e], 1) << e;
            EXPECT_EQ(backward[e], 1) << e;
            EXPECT_EQ(m->edges[e].useCount, 2) << e;
        }
    }
    // Corners run counter-clockwise seen from the front: normal x (b - a) points inside.
    void ExpectOrientation(const hxCollisionModelLocal* m) {
        for (int i = 0; i < m->numPolygons; i++) {
            const hxCollisionPolygon& p = m->polygons[i];
            hxVec3 centre(0, 0, 0);
            for (int j = 0; j < p.numEdges; j++) centre += m->vertices[m->EdgeStart(p.edges[j])].position;
            centre *= 1.0f / static_cast<float>(p.numEdges);
            for (int j = 0; j < p.numEdges; j++) {
                const hxVec3 a = m->vertices[m->EdgeStart(p.edges[j])].position;
                const hxVec3 b = m->vertices[m->EdgeEnd(p.edges[j])].position;
                EXPECT_GT(p.plane.Normal().Cross(b - a) * (centre - a), 0.0f);
                EXPECT_NEAR(p.plane.Distance(a), 0.0f, 1e-3f);
            }
        }
    }
};

TEST_F(BuildTest, CubeSharesEveryEdgeBetweenTwoFaces) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(-16, -16, -16), hxVec3(16, 16, 16), SOLID);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->numVertices, 8);
    EXPECT_EQ(world->numEdges, 13);   // the reserved edge 0 and 12 real ones
    EXPECT_EQ(world->numPolygons, 6);
    EXPECT_EQ(world->numBrushes, 1);
    EXPECT_EQ(world->contents, CONTENTS_SOLID);
    EXPECT_EQ(world->bounds, hxBounds(hxVec3(-16, -16, -16), hxVec3(16, 16, 16)));
    ExpectClosed(world);
    ExpectOrientation(world);
    // Convex edges stick out diagonally and are not internal.
    for (int e = 1; e < world->numEdges; e++) {
        EXPECT_EQ(world->edges[e].internal, 0);
        const hxVec3 mid = (world->vertices[world->edges[e].vertexIndex[0]].position +
                            world->vertices[world->edges[e].vertexIndex[1]].position) * 0.5f;
        hxVec3 n = world->edges[e].normal;
        EXPECT_NEAR(n.Length(), std::sqrt(2.0f), 1e-4f);
        EXPECT_GT(n * mid, 0.0f);
    }
    EXPECT_EQ(world->memoryBytes, CM_VERTEX_BYTES * 8 + CM_EDGE_BYTES * 13 + CM_POLYGON_BYTES * 6 +
                                      CM_POLYGON_EDGE_BYTES * 24 + CM_BRUSH_BYTES * 1 + CM_BRUSH_PLANE_BYTES * 6 +
                                      CM_NODE_BYTES * world->nodeCount + CM_POLYGON_REF_BYTES * world->polygonRefCount +
                                      CM_BRUSH_REF_BYTES * world->brushRefCount);
}

TEST_F(BuildTest, TouchingFacesOfEqualContentsVanishAndCoplanarFacesMerge) {
    struct Case {
        const char* second;
        int polygons;
        int removed;
    } cases[] = {
        {SOLID, 6, 2},    // one 64 x 32 x 32 box: two faces removed, four pairs merged
        {WATER, 12, 0},   // different contents keep both touching faces
    };
    for (const Case& c : cases) {
        cm.Init();
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(0, 0, 0), hxVec3(32, 32, 32), SOLID);
        m.Box(hxVec3(32, 0, 0), hxVec3(64, 32, 32), c.second);
        m.EndEntity();
        hxCollisionModelLocal* world = LoadWorld(m.Text(), c.polygons == 6 ? "same" : "other");
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->removedPolygonCount, c.removed) << c.second;
        EXPECT_EQ(world->numPolygons, c.polygons) << c.second;
        if (c.polygons == 6) {
            EXPECT_EQ(world->mergedPolygonCount, 4);
            EXPECT_EQ(world->numVertices, 8);   // the middle corners went with the collinear edges
            ExpectClosed(world);
            ExpectOrientation(world);
        }
    }
}

TEST_F(BuildTest, FaceInsideAnotherBrushIsDroppedOnlyForEqualContents) {
    for (const char* outer : {SOLID, WATER}) {
        cm.Init();
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(0, 0, 0), hxVec3(64, 64, 64), outer);
        m.Box(hxVec3(16, 16, 16), hxVec3(32, 32, 32), SOLID);
        m.EndEntity();
        hxCollisionModelLocal* world = LoadWorld(m.Text(), outer == SOLID ? "same" : "other");
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->numPolygons, outer == SOLID ? 6 : 12) << outer;
    }
}

TEST_F(BuildTest, ConcaveNotchHasAnInternalEdge) {
    // An L of two boxes of different contents: the inner corner's edge runs between two faces
    // that make no convex corner.
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(0, 0, 0), hxVec3(64, 64, 32), SOLID);
    m.Box(hxVec3(0, 0, 32), hxVec3(32, 64, 64), SOLID);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    int internal = 0;
    bool notch = false;
    for (int e = 1; e < world->numEdges; e++) {
        const hxVec3 a = world->vertices[world->edges[e].vertexIndex[0]].position;
        const hxVec3 b = world->vertices[world->edges[e].vertexIndex[1]].position;
        if (world->edges[e].internal) internal++;
        // The inner corner is internal; the outer corners of the L are not.
        if (a.x == 32 && b.x == 32 && a.z == 32 && b.z == 32) notch = world->edges[e].internal != 0;
        if ((a.z == 64 && b.z == 64) || (a.x == 64 && b.x == 64)) {
            EXPECT_EQ(world->edges[e].internal, 0);
        }
    }
    EXPECT_TRUE(notch);
    EXPECT_EQ(world->internalEdgeCount, internal);
}

TEST_F(BuildTest, ThinWedgeHasSharpEdges) {
    // Two faces meeting at a very acute angle: the edge normal gets the sharp length.
    MapText m;
    m.BeginEntity();
    m.Brush({{{0, 0, -1}, 0}, {{0, -1, 0}, 0}, {{0, 1, 0}, -64}, {{-1, 0, 0}, 0}, {{0.1, 0, 0.995}, -6.4}}, SOLID);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    EXPECT_GT(world->sharpEdgeCount, 0);
    bool found = false;
    for (int e = 1; e < world->numEdges; e++) {
        if (std::fabs(world->edges[e].normal.Length() - 3.3333333f) < 1e-3f) found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(BuildTest, FewBrushesKeepOneLeafAndMoreGetAnAxialTree) {
    for (int count : {3, 5}) {
        cm.Init();
        MapText m;
        m.BeginEntity();
        for (int i = 0; i < count; i++) m.Box(hxVec3(i * 256.0f, 0, 0), hxVec3(i * 256.0f + 64, 64, 64), SOLID);
        m.EndEntity();
        hxCollisionModelLocal* world = LoadWorld(m.Text(), "brushes" + std::to_string(count));
        ASSERT_NE(world, nullptr);
        if (count == 3) {
            EXPECT_EQ(world->root->splitAxis, -1);
            EXPECT_EQ(world->nodeCount, 1);
        } else {
            EXPECT_EQ(world->root->splitAxis, 0);
            EXPECT_GT(world->nodeCount, 1);
        }
        EXPECT_EQ(world->numPolygons, 6 * count);
    }
}

TEST_F(BuildTest, FilingRuleSendsEachPolygonWhereItsBoundsReach) {
    // A root split at x = 0 with both children split at y = 0.
    hxCollisionModelLocal model;
    model.root = model.AllocNode(8);
    model.root->splitAxis = 0;
    for (int i = 0; i < 2; i++) {
        hxCollisionNode* child = model.AllocNode(8);
        child->parent = model.root;
        child->splitAxis = 1;
        for (int k = 0; k < 2; k++) {
            child->children[k] = model.AllocNode(8);
            child->children[k]->parent = child;
        }
        model.root->children[i] = child;
    }
    auto refs = [](const hxCollisionNode* n, const hxCollisionPolygon* p) {
        int count = 0;
        for (const hxCollisionPolygonRef* r = n->polygons; r; r = r->next) count += r->p == p;
        return count;
    };
    struct Case {
        hxBounds bounds;
        int root, front, back;   // references at the root and in the leaves under children[0] and [1]
    } cases[] = {
        {hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 0)), 1, 0, 0},   // straddles every split
        {hxBounds(hxVec3(0, 1, 0), hxVec3(8, 8, 0)), 0, 1, 0},     // at or above x = 0 and y = 0
        {hxBounds(hxVec3(-8, 1, 0), hxVec3(8, 8, 0)), 0, 1, 1},    // straddles x only: a reference each side
    };
    for (const Case& c : cases) {
        hxCollisionPolygon* p = cm.AllocPolygon(0);
        p->bounds = c.bounds;
        cm.FileNode(&model, model.root, p);
        EXPECT_EQ(refs(model.root, p), c.root);
        int front = 0, back = 0;
        for (int k = 0; k < 2; k++) {
            front += refs(model.root->children[0]->children[k], p) + refs(model.root->children[0], p);
            back += refs(model.root->children[1]->children[k], p) + refs(model.root->children[1], p);
        }
        EXPECT_EQ(front, c.front);
        EXPECT_EQ(back, c.back);
    }
}

TEST_F(BuildTest, FlatPatchMakesPolygonsOfPatchContents) {
    MapText m;
    m.BeginEntity();
    m.FlatPatch(0, 0, 64, 64, 8, 3, 3, WATER);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    EXPECT_GT(world->numPolygons, 0);
    EXPECT_EQ(world->contents, CONTENTS_WATER);
    EXPECT_EQ(world->bounds, hxBounds(hxVec3(0, 0, 8), hxVec3(64, 64, 8)));
    for (int i = 0; i < world->numPolygons; i++) {
        EXPECT_EQ(std::fabs(world->polygons[i].plane.c), 1.0f);
        EXPECT_EQ(world->polygons[i].primitiveIndex, 0);
    }
}

TEST_F(BuildTest, TwoSidedMaterialGivesBothFaces) {
    MapText m;
    m.BeginEntity();
    m.FlatPatch(0, 0, 64, 64, 0, 3, 3, TWOSIDED);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    int up = 0, down = 0;
    for (int i = 0; i < world->numPolygons; i++) (world->polygons[i].plane.c > 0 ? up : down)++;
    EXPECT_GT(up, 0);
    EXPECT_EQ(up, down);
}

TEST_F(BuildTest, NonSolidMaterialsMakeNoGeometry) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(0, 0, 0), hxVec3(64, 64, 64), NODRAW);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->numPolygons, 0);
    EXPECT_EQ(world->numBrushes, 0);
    EXPECT_EQ(world->contents, 0);
    EXPECT_EQ(world->bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(0, 0, 0)));
}

TEST_F(BuildTest, NearIntegerPointsSnapAndClosePointsShareAVertex) {
    cm.PrepareWorkLists();
    hxCollisionModelLocal model;
    model.root = model.AllocNode(8);
    cm.ResetLookups(hxBounds(hxVec3(-256, -256, -256), hxVec3(256, 256, 256)));
    bool found;
    const int a = cm.FindOrAddVertex(&model, hxVec3(10.005f, 0, 0), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(model.vertices[a].position.x, 10.0f);
    const int b = cm.FindOrAddVertex(&model, hxVec3(20.02f, 0, 0), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(model.vertices[b].position.x, 20.02f);
    const int c = cm.FindOrAddVertex(&model, hxVec3(20.07f, 0, 0), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(c, b);
    // Edge 0 stays reserved; the reverse walk of an edge used once finds it as a negative number.
    const int e1 = cm.FindOrAddEdge(&model, hxVec3(0, 0, 0), hxVec3(64, 0, 0), -1, found);
    EXPECT_EQ(e1, 1);
    EXPECT_EQ(cm.FindOrAddEdge(&model, hxVec3(64, 0, 0), hxVec3(0, 0, 0), -1, found), -1);
    EXPECT_TRUE(found);
    EXPECT_EQ(cm.FindOrAddEdge(&model, hxVec3(64, 0, 0), hxVec3(0, 0, 0), -1, found), 2);   // a third user
    EXPECT_EQ(cm.FindOrAddEdge(&model, hxVec3(5, 5, 5), hxVec3(5.05f, 5, 5), -1, found), 0);   // degenerate
    cm.ReleaseWorkLists();
}

TEST_F(BuildTest, AccessorsAndNames) {
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(0, 0, 0), hxVec3(32, 32, 32), SOLID);
    m.EndEntity();
    hxCollisionModelLocal* world = LoadWorld(m.Text());
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(world->GetName(), "maps/test/worldMap");
    EXPECT_EQ(cm.FindModel("MAPS/Test/WORLDMAP"), world);

    hxVec3 a, b, c, d;
    ASSERT_TRUE(world->GetModelEdge(3, a, b));
    ASSERT_TRUE(world->GetModelEdge(-3, c, d));
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    EXPECT_FALSE(world->GetModelEdge(world->numEdges, a, b));
    EXPECT_FALSE(world->GetModelEdge(INT32_MIN, a, b));
    EXPECT_NE(TestCommon().printed.find("hxCollisionModelLocal::GetModelEdge: invalid edge number\n"), std::string::npos);
    hxVec3 untouched(7, 7, 7);
    EXPECT_FALSE(world->GetModelVertex(-1, untouched));
    EXPECT_FALSE(world->GetModelVertex(world->numVertices, untouched));
    EXPECT_EQ(untouched, hxVec3(7, 7, 7));
    EXPECT_NE(TestCommon().printed.find("hxCollisionModelLocal::GetModelVertex: invalid vertex number\n"), std::string::npos);

    hxFixedWinding w;
    ASSERT_TRUE(world->GetModelPolygon(0, w));
    ASSERT_EQ(w.GetNumPoints(), world->polygons[0].numEdges);
    for (int i = 0; i < w.GetNumPoints(); i++) {
        EXPECT_EQ(w[i].ToVec3(), world->vertices[world->EdgeStart(world->polygons[0].edges[i])].position);
        EXPECT_EQ(w[i].s, 0.0f);
    }
    EXPECT_FALSE(world->GetModelPolygon(world->numPolygons, w));

    hxStr name;
    cm.NameForModel("maps/m.map", "door", name);
    EXPECT_STREQ(name.Text(), "maps/m/door");
    cm.NameForModel("maps/m.map", "maps/m/door", name);
    EXPECT_STREQ(name.Text(), "maps/m/door");
    cm.NameForModel("maps/m.map", "models/box.lwo", name);
    EXPECT_STREQ(name.Text(), "models/box.lwo");
    cm.NameForModel("", "door", name);
    EXPECT_STREQ(name.Text(), "door");
}

TEST(ContentNames, FromAndToText) {
    struct Case {
        const char* text;
        int contents;
    } from[] = {
        {"solid,playerclip", 0x9}, {"solid water", 0x5}, {"none", 0}, {"unknownword", 0},
        {"itemclip", 0}, {"opaque", 0x10002}, {"SOLID", 0x1}, {"", 0},
    };
    for (const Case& c : from) EXPECT_EQ(ContentsFromString(c.text), c.contents) << c.text;
    struct Back {
        int contents;
        const char* text;
    } to[] = {
        {0x9, "solid,playerclip"}, {0x10000, "opaque,sightClip"}, {0, ""}, {0x40001, "solid,solid"}, {0x2, "opaque"},
    };
    for (const Back& c : to) EXPECT_STREQ(ContentsToText(c.contents), c.text) << c.contents;
}

}  // namespace

namespace {

TEST_F(BuildTest, MergingStopsAtSixtyFourEdges) {
    // A convex 70-gon cut into a fan of triangles from one corner: merging would rebuild it whole.
    const hxMaterial* solid = declManager->FindMaterial(SOLID, true);
    cm.PrepareWorkLists();
    hxCollisionModelLocal model;
    model.name = "fan";
    model.root = model.AllocNode(8);
    model.nodeCount = 1;
    cm.ResetLookups(hxBounds(hxVec3(-512, -512, -512), hxVec3(512, 512, 512)));
    constexpr int corners = 70;
    auto corner = [](int i) {
        const float a = static_cast<float>(i) * 2.0f * hxMath::PI / corners;
        return hxVec5(400 * std::cos(a), 400 * std::sin(a), 0, 0, 0);
    };
    for (int i = 1; i + 1 < corners; i++) {
        hxFixedWinding w;
        w.SetNumPoints(3);
        w[0] = corner(0);
        w[1] = corner(i);
        w[2] = corner(i + 1);
        cm.CreatePolygon(&model, w, hxPlane(hxVec3(0, 0, 1), 0), solid, 0);
    }
    ASSERT_EQ(model.numPolygons, corners - 2);
    cm.CompleteModel(&model, true);
    cm.ReleaseWorkLists();
    EXPECT_GT(model.mergedPolygonCount, 0);
    EXPECT_GE(model.numPolygons, 2);
    int corners_ = 0;
    for (int i = 0; i < model.numPolygons; i++) {
        EXPECT_LE(model.polygons[i].numEdges, CM_MAX_POLYGON_EDGES);
        corners_ += model.polygons[i].numEdges;
    }
    EXPECT_GE(corners_, corners);
    // Every edge kept after the compaction has a user.
    for (int e = 1; e < model.numEdges; e++) EXPECT_GE(model.edges[e].useCount, 1);
}

TEST_F(BuildTest, StraddlingPolygonMergesWithThePartnerUnderChildrenZeroFirst) {
    // A diamond across the split x = 0 with a triangle on each of its two upper edges: either
    // merge alone is convex, but the first one taken leaves the other impossible, so the walk
    // order decides which triangle joins the diamond.
    const hxMaterial* solid = declManager->FindMaterial(SOLID, true);
    cm.PrepareWorkLists();
    hxCollisionModelLocal model;
    model.name = "diamond";
    model.root = model.AllocNode(8);
    model.root->splitAxis = 0;
    model.root->splitValue = 0.0f;
    for (int k = 0; k < 2; k++) {
        model.root->children[k] = model.AllocNode(8);
        model.root->children[k]->parent = model.root;
    }
    model.nodeCount = 3;
    cm.ResetLookups(hxBounds(hxVec3(-512, -512, -512), hxVec3(512, 512, 512)));
    auto polygon = [&](std::initializer_list<hxVec3> corners) {
        hxFixedWinding w;
        w.SetNumPoints(static_cast<int>(corners.size()));
        int i = 0;
        for (const hxVec3& c : corners) w[i++] = hxVec5(c.x * 16, c.y * 16, 0, 0, 0);
        cm.CreatePolygon(&model, w, hxPlane(hxVec3(0, 0, 1), 0), solid, 0);
    };
    polygon({hxVec3(0, -1, 0), hxVec3(1, 0, 0), hxVec3(0, 1, 0), hxVec3(-1, 0, 0)});   // at the root
    polygon({hxVec3(1, 0, 0), hxVec3(1, 1, 0), hxVec3(0, 1, 0)});                      // under children[0]
    polygon({hxVec3(0, 1, 0), hxVec3(-1, 2, 0), hxVec3(-1, 0, 0)});                    // under children[1]
    ASSERT_NE(model.root->polygons, nullptr);
    ASSERT_EQ(model.root->polygons->next, nullptr);
    ASSERT_NE(model.root->children[0]->polygons, nullptr);
    ASSERT_NE(model.root->children[1]->polygons, nullptr);
    cm.CompleteModel(&model, false);
    cm.ReleaseWorkLists();

    EXPECT_EQ(model.mergedPolygonCount, 1);
    ASSERT_EQ(model.numPolygons, 2);
    const hxCollisionPolygon* merged = nullptr;
    const hxCollisionPolygon* left = nullptr;
    for (int i = 0; i < model.numPolygons; i++) {
        (model.polygons[i].numEdges == 3 ? left : merged) = &model.polygons[i];
    }
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(left, nullptr);
    // Diamond and right triangle: a pentagon reaching x = 16 and y = 16, not above.
    EXPECT_EQ(merged->numEdges, 5);
    EXPECT_EQ(merged->bounds[1].x, 16.0f);
    EXPECT_EQ(merged->bounds[1].y, 16.0f);
    EXPECT_EQ(merged->bounds[0].y, -16.0f);
    // The left triangle stays on its own.
    EXPECT_EQ(left->bounds[0].x, -16.0f);
    EXPECT_EQ(left->bounds[1].x, 0.0f);
    EXPECT_EQ(left->bounds[1].y, 32.0f);
}

TEST_F(BuildTest, FaceAcrossASplitIsCutByTheBrushUnderChildrenZeroFirst) {
    // A patch face on z = 0 with two solid brushes beside it, one under each child of a split at
    // z = 0: Y takes the strip x < 32, X only the corner x, y < 32 inside that strip. Cut by Y
    // first, one piece is left and becomes the polygon; cut by X first, two pieces are left and
    // the uncut face is kept.
    const hxMaterial* solid = declManager->FindMaterial(SOLID, true);
    cm.PrepareWorkLists();
    hxCollisionModelLocal model;
    model.name = "cut";
    model.root = model.AllocNode(8);
    model.root->splitAxis = 2;
    model.root->splitValue = 0.0f;
    for (int k = 0; k < 2; k++) {
        model.root->children[k] = model.AllocNode(8);
        model.root->children[k]->parent = model.root;
    }
    model.nodeCount = 3;
    cm.ResetLookups(hxBounds(hxVec3(-512, -512, -512), hxVec3(512, 512, 512)));
    auto brush = [&](hxCollisionNode* node, const hxVec3& mins, const hxVec3& maxs, std::initializer_list<int> order,
                     int primitive) {
        const std::vector<Plane> planes = MapText::BoxPlanes(mins, maxs);
        hxCollisionBrush* b = cm.AllocBrush(6);
        int i = 0;
        for (int k : order) b->planes[i++] = hxPlane(hxVec3(planes[k].n[0], planes[k].n[1], planes[k].n[2]), planes[k].d);
        b->bounds = hxBounds(mins, maxs);
        b->contents = CONTENTS_SOLID;
        b->material = solid;
        b->primitiveIndex = primitive;
        hxCollisionBrushRef* ref = model.AllocBrushRef();
        ref->b = b;
        ref->next = nullptr;
        node->brushes = ref;
    };
    // Y: the strip, with its x plane first.
    brush(model.root->children[0], hxVec3(-128, -128, 0), hxVec3(32, 192, 128), {0, 1, 2, 3, 4, 5}, 2);
    // X: the corner, y plane first, so that it leaves the L-shape as a top band and a lower right square.
    brush(model.root->children[1], hxVec3(-128, -128, -128), hxVec3(32, 32, 0), {2, 0, 1, 3, 4, 5}, 3);
    hxFixedWinding w;
    w.SetNumPoints(4);
    w[0] = hxVec5(0, 0, 0, 0, 0);
    w[1] = hxVec5(64, 0, 0, 0, 0);
    w[2] = hxVec5(64, 64, 0, 0, 0);
    w[3] = hxVec5(0, 64, 0, 0, 0);
    cm.PolygonFromWinding(&model, w, hxPlane(hxVec3(0, 0, 1), 0), solid, -1);
    cm.ReleaseWorkLists();

    EXPECT_EQ(model.removedPolygonCount, 0);
    ASSERT_EQ(model.numPolygons, 1);
    const hxCollisionPolygonRef* refs[] = {model.root->polygons, model.root->children[0]->polygons,
                                           model.root->children[1]->polygons};
    const hxCollisionPolygon* p = nullptr;
    for (const hxCollisionPolygonRef* r : refs) {
        if (r != nullptr) p = r->p;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bounds[0].x, 32.0f);
    EXPECT_EQ(p->bounds[1].x, 64.0f);
    EXPECT_EQ(p->bounds[0].y, 0.0f);
    EXPECT_EQ(p->bounds[1].y, 64.0f);
}

}  // namespace
