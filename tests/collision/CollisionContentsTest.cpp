// Contents of points and placed trace models, contacts around a resting box, and models made
// from trace models and turned back into them.
#include "baselib/math/Angles.h"
#include "framework/MemInfo.h"
#include "tests/collision/CollisionFixture.h"

#include <set>

using namespace cmtest;

namespace {

class ContentsTest : public CollisionTest {
protected:
    void LoadRoom() {
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(-256, -256, -16), hxVec3(256, 256, 0), SOLID);
        m.Box(hxVec3(100, 100, 0), hxVec3(160, 160, 60), WATER);
        for (int i = 0; i < 4; i++) m.Box(hxVec3(-250 + i * 100.0f, -250, 0), hxVec3(-230 + i * 100.0f, -230, 100), SOLID);
        m.EndEntity();
        world = LoadWorld(m.Text(), "room");
        ASSERT_NE(world, nullptr);
        ASSERT_NE(world->root->splitAxis, -1);
    }
    int Contents(const hxVec3& p, const hxTraceModel* trm, int mask = -1) {
        return cm.ContentsInVolume(p, trm, hxMat3::IDENTITY, mask, world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    }
    hxCollisionModelLocal* world = nullptr;
};

TEST_F(ContentsTest, PointsAndPlacedBoxes) {
    LoadRoom();
    hxTraceModel box;
    box.SetupBox(8);
    struct Case {
        const char* what;
        hxVec3 at;
        const hxTraceModel* trm;
        int mask;
        int contents;
    } cases[] = {
        {"point in the floor", hxVec3(0, 0, -8), nullptr, -1, CONTENTS_SOLID},
        {"point in water", hxVec3(130, 130, 30), nullptr, -1, CONTENTS_WATER},
        {"point in water, mask without it", hxVec3(130, 130, 30), nullptr, CONTENTS_SOLID, 0},
        {"point in the air", hxVec3(0, 0, 50), nullptr, -1, 0},
        {"box clear of everything", hxVec3(0, 0, 20), &box, -1, 0},
        {"box sunk into the floor", hxVec3(0, 0, 2), &box, -1, CONTENTS_SOLID},
        {"box half in water", hxVec3(100, 130, 30), &box, -1, CONTENTS_WATER},
        {"box in water, solid mask", hxVec3(130, 130, 30), &box, CONTENTS_SOLID, 0},
        {"box around a pillar's edge", hxVec3(-230, -240, 50), &box, -1, CONTENTS_SOLID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Contents(c.at, c.trm, c.mask), c.contents) << c.what;
        hxTrace t;
        cm.Translation(&t, c.at, c.at, c.trm, hxMat3::IDENTITY, c.mask, world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        EXPECT_EQ(t.fraction, c.contents != 0 ? 0.0f : 1.0f) << c.what;
        EXPECT_EQ(t.endPosition, c.at) << c.what;
    }
    EXPECT_EQ(cm.ContentsInVolume(hxVec3(0, 0, -8), nullptr, hxMat3::IDENTITY, -1, nullptr, hxVec3(0, 0, 0),
                                  hxMat3::IDENTITY),
              0);
    // A vertex inside a brush names itself in the contact.
    hxTrace t;
    cm.Translation(&t, hxVec3(0, 0, 2), hxVec3(0, 0, 2), &box, hxMat3::IDENTITY, -1, world, hxVec3(0, 0, 0),
                   hxMat3::IDENTITY);
    EXPECT_EQ(t.contact.kind, CONTACT_TRMVERTEX);
    EXPECT_LT(t.contact.point.z, 0.0f);
}

TEST_F(ContentsTest, PointOnASplitPlaneLooksInTheLowerChild) {
    // Two overlapping brushes filed by hand, one under each child of a split at x = 0.
    hxCollisionModelLocal m;
    m.root = m.AllocNode(8);
    m.root->splitAxis = 0;
    const int contents[2] = {CONTENTS_WATER, CONTENTS_SOLID};
    for (int i = 0; i < 2; i++) {
        m.root->children[i] = m.AllocNode(8);
        m.root->children[i]->parent = m.root;
        hxCollisionBrush* b = cm.AllocBrush(6);
        const hxBounds bounds = i == 0 ? hxBounds(hxVec3(-5, -5, -5), hxVec3(10, 5, 5)) : hxBounds(hxVec3(-10, -5, -5), hxVec3(5, 5, 5));
        const std::vector<Plane> planes = MapText::BoxPlanes(bounds[0], bounds[1]);
        for (int k = 0; k < 6; k++) {
            b->planes[k] = hxPlane(hxVec3(planes[k].n[0], planes[k].n[1], planes[k].n[2]), planes[k].d);
        }
        b->bounds = bounds;
        b->contents = contents[i];
        hxCollisionBrushRef* ref = m.AllocBrushRef();
        ref->b = b;
        ref->next = nullptr;
        m.root->children[i]->brushes = ref;
    }
    EXPECT_EQ(cm.ContentsAtPoint(hxVec3(0, 0, 0), &m), CONTENTS_SOLID);
    EXPECT_EQ(cm.ContentsAtPoint(hxVec3(0.5f, 0, 0), &m), CONTENTS_WATER);
    // A brush kept at the root, straddling everything below, is found from either leaf.
    hxCollisionBrushRef* big = m.AllocBrushRef();
    big->b = cm.AllocBrush(0);
    big->b->bounds = hxBounds(hxVec3(-100, -100, 50), hxVec3(100, 100, 60));
    big->b->contents = CONTENTS_PLAYERCLIP;
    big->next = nullptr;
    m.root->brushes = big;
    EXPECT_EQ(cm.ContentsAtPoint(hxVec3(-50, 0, 55), &m), CONTENTS_PLAYERCLIP);
    EXPECT_EQ(cm.ContentsAtPoint(hxVec3(50, 0, 55), &m), CONTENTS_PLAYERCLIP);
}

TEST_F(ContentsTest, ContactsOfABoxRestingOnTheFloor) {
    LoadRoom();
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)));
    hxContactInfo contacts[8];
    for (int capacity : {1, 4, 8}) {
        // Marks in every entry: the query writes only the entries it returns, and writes them
        // whole (no world entity or clip of its own).
        for (hxContactInfo& c : contacts) {
            c.kind = CONTACT_NONE;
            c.entityNumber = 77;
            c.clipId = 5;
        }
        const int n = cm.ContactsInVolume(contacts, capacity, hxVec3(0, 0, 0.1f), hxVec3(0, 0, -1), 2.0f, &box,
                                          hxMat3::IDENTITY, -1, world, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        EXPECT_EQ(n, std::min(capacity, 4)) << capacity;
        for (int i = n; i < 8; i++) {
            EXPECT_EQ(contacts[i].kind, CONTACT_NONE) << capacity << " " << i;
            EXPECT_EQ(contacts[i].entityNumber, 77) << capacity << " " << i;
        }
        std::set<int> vertices;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(contacts[i].entityNumber, 0);
            EXPECT_EQ(contacts[i].clipId, 0);
            EXPECT_EQ(contacts[i].kind, CONTACT_TRMVERTEX);
            EXPECT_EQ(contacts[i].normal, hxVec3(0, 0, 1));
            EXPECT_NEAR(contacts[i].point.z, 0.1f, 1e-5f);
            EXPECT_TRUE(vertices.insert(contacts[i].trmPart).second);   // each leading vertex once
        }
    }
    // Contacts in a moved and turned frame come back in world space.
    const hxMat3 axis = hxAngles(0, 90, 0).ToMat3();
    const int n = cm.ContactsInVolume(contacts, 4, hxVec3(1000, 0, 0.1f), hxVec3(0, 0, -1), 2.0f, &box,
                                      hxMat3::IDENTITY, -1, world, hxVec3(1000, 0, 0), axis);
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(contacts[0].point.x, 1000.0f, 8.01f);
    EXPECT_NEAR(contacts[0].normal.z, 1.0f, 1e-5f);
    EXPECT_EQ(cm.ContactsInVolume(contacts, 4, hxVec3(0, 0, 0.1f), hxVec3(0, 0, -1), 0.0f, &box, hxMat3::IDENTITY, -1,
                                  world, hxVec3(0, 0, 0), hxMat3::IDENTITY),
              0);
    // Gathering ends with the call: the next translation reports its trace again.
    hxTrace t;
    cm.Translation(&t, hxVec3(0, 0, 10), hxVec3(0, 0, -10), &box, hxMat3::IDENTITY, -1, world, hxVec3(0, 0, 0),
                   hxMat3::IDENTITY);
    EXPECT_LT(t.fraction, 1.0f);
}

// ---- trace models ----

TEST_F(ContentsTest, BoxTraceModelRoundTrip) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -16, -4), hxVec3(8, 16, 4)));
    hxCollisionModelHandle handle = cm.ModelFromTraceModel("maps/x.map", "crate", box, nullptr);
    ASSERT_NE(handle, nullptr);
    hxCollisionModelLocal* m = static_cast<hxCollisionModelLocal*>(handle);
    EXPECT_STREQ(m->GetName(), "maps/x/crate");
    EXPECT_TRUE(m->isTraceModel);
    EXPECT_EQ(cm.FindModel("maps/x/crate"), nullptr);   // not listed
    EXPECT_EQ(m->numVertices, 8);
    EXPECT_EQ(m->numEdges, 13);
    EXPECT_EQ(m->numPolygons, 6);
    EXPECT_EQ(m->numBrushes, 1);
    EXPECT_EQ(m->contents, -1);
    EXPECT_NE(m->polygons[0].material, nullptr);   // "_tracemodel"
    EXPECT_TRUE(m->convexHull);

    // It collides like the box it came from.
    hxTrace t;
    cm.Translation(&t, hxVec3(0, 0, 20), hxVec3(0, 0, 0), nullptr, hxMat3::IDENTITY, -1, handle, hxVec3(0, 0, 0),
                   hxMat3::IDENTITY);
    EXPECT_NEAR(t.endPosition.z, 4.25f, 1e-4f);
    EXPECT_EQ(cm.ContentsInVolume(hxVec3(1, 1, 1), nullptr, hxMat3::IDENTITY, -1, handle, hxVec3(0, 0, 0), hxMat3::IDENTITY),
              -1);

    hxTraceModel back;
    ASSERT_TRUE(cm.TrmFromModelLocal(m, back));
    EXPECT_EQ(back.type, SHAPE_CUSTOM);
    EXPECT_EQ(back.numVerts, 8);
    EXPECT_EQ(back.numEdges, 12);
    EXPECT_EQ(back.numPolys, 6);
    EXPECT_TRUE(back.isConvex);
    EXPECT_EQ(back.bounds, box.bounds);
    EXPECT_EQ(back.offset, hxVec3(0, 0, 0));
    for (int i = 0; i < 6; i++) {
        bool found = false;
        for (int j = 0; j < 6; j++) found |= back.polys[j].normal == box.polys[i].normal && back.polys[j].dist == box.polys[i].dist;
        EXPECT_TRUE(found) << i;
    }
    // A trace-model model has no primitives to split it by.
    EXPECT_EQ(cm.CompoundTrmFromModelLocal(m, &back, 1), 0);
    cm.ReleaseModel(handle);
}

TEST_F(ContentsTest, TrmFromModelRefusals) {
    hxTraceModel box;
    box.SetupBox(8);
    hxCollisionModelLocal* m = static_cast<hxCollisionModelLocal*>(cm.ModelFromTraceModel("", "open", box, nullptr));
    // Without one face the box has dangling edges.
    m->polygons[5].numEdges = 0;
    m->root->polygons = m->root->polygons->next;   // the reference to the last face
    hxTraceModel out;
    TestCommon().Clear();
    EXPECT_FALSE(cm.TrmFromModelLocal(m, out));
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("has dangling edges"), std::string::npos);
    cm.ReleaseModel(m);

    // A two-sided 17-gon: a closed surface within the vertex and edge limits whose faces have
    // more edges than a trace-model polygon holds.
    hxCollisionModelLocal coin;
    coin.name = "coin";
    coin.root = coin.AllocNode(1);
    coin.vertexCapacity = coin.numVertices = 17;
    coin.vertices = new hxCollisionVertex[17]();
    coin.edgeCapacity = coin.numEdges = 18;
    coin.edges = new hxCollisionEdge[18]();
    for (int i = 0; i < 17; i++) {
        const float a = static_cast<float>(i) * 2.0f * hxMath::PI / 17.0f;
        coin.vertices[i].position.Set(32 * std::cos(a), 32 * std::sin(a), 0);
        coin.edges[i + 1].vertexIndex[0] = i;
        coin.edges[i + 1].vertexIndex[1] = (i + 1) % 17;
        coin.edges[i + 1].useCount = 2;
    }
    coin.polygonCapacity = coin.numPolygons = 2;
    coin.polygons = new hxCollisionPolygon[2]();
    coin.polygonEdgeCapacity = coin.numPolygonEdges = 34;
    coin.polygonEdges = new int[34];
    for (int side = 0; side < 2; side++) {
        hxCollisionPolygon& p = coin.polygons[side];
        p.numEdges = 17;
        p.edges = coin.polygonEdges + 17 * side;
        for (int i = 0; i < 17; i++) p.edges[i] = side == 0 ? i + 1 : -(17 - i);
        p.plane = hxPlane(hxVec3(0, 0, side == 0 ? 1.0f : -1.0f), 0);
        hxCollisionPolygonRef* ref = coin.AllocPolygonRef();
        ref->p = &p;
        ref->next = coin.root->polygons;
        coin.root->polygons = ref;
    }
    TestCommon().Clear();
    EXPECT_FALSE(cm.TrmFromModelLocal(&coin, out));
    bool warned = false;
    for (const std::string& w : TestCommon().warnings) warned |= w.find("more than 16 edges") != std::string::npos;
    EXPECT_TRUE(warned);
    // A model name the map does not have.
    MapText text;
    text.BeginEntity();
    text.Box(hxVec3(0, 0, 0), hxVec3(8, 8, 8), SOLID);
    text.EndEntity();
    LoadWorld(text.Text(), "prism");
    EXPECT_FALSE(cm.TrmFromModel("maps/prism.map", "nothing", out));
    EXPECT_NE(TestCommon().printed.find("hxCollisionModelManagerLocal::TrmFromModel: model nothing not found.\n"),
              std::string::npos);
}

TEST_F(ContentsTest, CompoundTraceModelsOneForEachPrimitive) {
    MapText text;
    text.BeginEntity();
    text.Box(hxVec3(-8, -8, -8), hxVec3(8, 8, 8), NODRAW);
    text.EndEntity();
    text.BeginEntity("\"model\" \"pair\"\n");
    text.Box(hxVec3(0, 0, 0), hxVec3(16, 16, 16), SOLID);
    text.Box(hxVec3(64, 0, 0), hxVec3(80, 16, 16), WATER);
    text.EndEntity();
    LoadWorld(text.Text(), "pair");
    hxTraceModel trms[4];
    EXPECT_EQ(cm.CompoundTrmFromModel("maps/pair.map", "pair", trms, 4), 2);
    EXPECT_EQ(trms[0].numVerts, 8);
    EXPECT_EQ(trms[0].numEdges, 12);
    EXPECT_EQ(trms[1].bounds, hxBounds(hxVec3(64, 0, 0), hxVec3(80, 16, 16)));
    EXPECT_TRUE(trms[1].isConvex);
    EXPECT_EQ(cm.CompoundTrmFromModel("maps/pair.map", "pair", trms, 1), 1);
    // The map model is not released by ReleaseModel, only counted.
    hxCollisionModelHandle pair = cm.LoadModel("maps/pair.map", "pair");
    cm.ReleaseModel(pair);
    EXPECT_EQ(cm.FindModel("maps/pair/pair"), pair);
}

}  // namespace

// ---- render models ----

#include "tests/support/TestRenderModel.h"

namespace {

TEST_F(ContentsTest, ModelsFromRenderModels) {
    const hxMaterial* solid = declManager->FindMaterial(SOLID, true);
    const hxMaterial* nodraw = declManager->FindMaterial(NODRAW, true);
    const hxMaterial* collide = declManager->FindMaterial(COLLIDE, true);

    hxTestRenderModel crate;
    crate.AddBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)), solid);
    TestCommon().Clear();
    hxCollisionModelHandle handle = cm.LoadModel(&crate, "models/crate.lwo");
    ASSERT_NE(handle, nullptr);
    hxCollisionModelLocal* m = static_cast<hxCollisionModelLocal*>(handle);
    EXPECT_EQ(m->sourceStamp, 77);
    EXPECT_EQ(m->numPolygons, 6);   // the two triangles of each face merged
    EXPECT_EQ(m->numVertices, 8);
    EXPECT_EQ(m->bounds, hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)));
    bool generated = false;
    for (const std::string& w : TestCommon().warnings) generated |= w == "GenerateCollisonModel() - generated collision model: models/crate.lwo";
    EXPECT_TRUE(generated);
    // It stops a sweep 0.25 short, facing outward.
    hxTrace t;
    cm.Translation(&t, hxVec3(0, 0, 40), hxVec3(0, 0, 0), nullptr, hxMat3::IDENTITY, -1, handle, hxVec3(0, 0, 0),
                   hxMat3::IDENTITY);
    EXPECT_NEAR(t.endPosition.z, 16.25f, 1e-4f);
    EXPECT_EQ(t.contact.normal, hxVec3(0, 0, 1));
    // Found by name afterwards; models under "models/" gain references only once they have one.
    EXPECT_EQ(cm.LoadModel("maps/any.map", "models/crate.lwo"), handle);
    EXPECT_EQ(m->refCount, 0);

    // No collision contents: nothing, and the build by name warns.
    hxTestRenderModel ghost;
    ghost.AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(4, 4, 4)), nodraw);
    EXPECT_EQ(cm.LoadModel(&ghost, "models/ghost.ase"), nullptr);
    // Only formats the collision build knows.
    EXPECT_EQ(cm.LoadModel(&crate, "models/crate.obj"), nullptr);

    // With one surface marked as collision surface, only that one takes part.
    hxTestRenderModel mixed;
    mixed.AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(64, 64, 64)), solid);
    mixed.AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(8, 8, 8)), collide);
    hxCollisionModelLocal* hull = static_cast<hxCollisionModelLocal*>(cm.LoadModel(&mixed, "models/mixed.ma"));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(8, 8, 8)));

    // Written and read under its full name.
    cm.WriteCollisionModelsToFile("models/crate.lwo", 0);
    ASSERT_TRUE(TestFileSystem().Has("models/crate.cm"));
    cm.Init();
    EXPECT_NE(cm.LoadModel("", "models/crate.lwo"), nullptr);
    EXPECT_NE(cm.FindModel("models/crate.lwo"), nullptr);
}

TEST_F(ContentsTest, MemoryReport) {
    LoadRoom();
    hxMemInfo info;
    info.fileName = "maps/room";
    cm.WriteMemoryReport(&info);
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    const std::string report = TestFileSystem().Get("maps/room_coll.txt");
    EXPECT_EQ(info.collisionItemCount, 1);
    EXPECT_EQ(info.collisionBytes, world->memoryBytes);
    EXPECT_NE(report.find(": maps/room/worldMap"), std::string::npos);
    EXPECT_NE(report.find("Total collision model bytes allocated: " + std::string(hxStr::FormatNumber(world->memoryBytes).Text())),
              std::string::npos);
}

}  // namespace

// The friend the manager names for reaching its counters.
struct hxCMBuildAccess {
    static int& Stamp(hxCollisionModelManagerLocal& manager) { return manager.visitStamp; }
};

namespace {

// A server running for days passes 2^31 queries: the stamp wraps without overflowing, never
// to 0 (the stamp of what no query visited), and the queries after it still find the room.
TEST_F(ContentsTest, TheVisitStampWrapsPastTheTopWithoutReachingZero) {
    LoadRoom();
    hxTraceModel box;
    box.SetupBox(8);
    int& stamp = hxCMBuildAccess::Stamp(cm);
    stamp = INT32_MAX;
    EXPECT_EQ(cm.NextVisitStamp(), INT32_MIN);
    stamp = -1;
    EXPECT_EQ(cm.NextVisitStamp(), 1);
    stamp = INT32_MAX - 1;
    for (int i = 0; i < 3; i++) EXPECT_EQ(Contents(hxVec3(0, 0, -8), &box) & CONTENTS_SOLID, CONTENTS_SOLID) << i;
}

}  // namespace
