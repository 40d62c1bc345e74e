// Surface deforms through the front end's draw-surface append: camera-facing sprites, tubes that
// turn to the viewer, flares from front and behind, expand and move, eyeball islands, the count
// checks, a full vertex cache and r_skipDeforms.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/Deform.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/MD5WTestMesh.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <new>
#include <string>
#include <vector>

// Sends surfaces through R_AppendDrawSurface and examines the geometry that ends up in the draw
// surface. Deformed returns that geometry: the source's own pointer means that it was left alone,
// another pointer that a new surface was built. SetUp defines one material per deform and makes a
// view current, and SetViewer must place the viewer before Deformed is called, since sprites,
// tubes and flares depend on it. Surface keeps what it allocates in a list that TearDown frees.
// The skinned tests at the end take the same path with a posed mesh and mostly compare it with a
// plain surface at the same positions.
extern hxCVar r_skipDeforms;

namespace {

class DeformTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // These materials differ only in their deform line. The sizes 4, 3 and 5 given to flare,
        // expand and move are part of the contract: the expand and move tests expect offsets of
        // exactly 3 and 5.
        decls.Define("test/sprite", "{ deform sprite { blend add map _white } }");
        decls.Define("test/rectsprite", "{ deform rectsprite { blend add map _white } }");
        decls.Define("test/tube", "{ deform tube { blend add map _white } }");
        decls.Define("test/flare", "{ deform flare 4 { blend add map _white } }");
        decls.Define("test/expand", "{ deform expand 3 { blend add map _white } }");
        decls.Define("test/move", "{ deform move 5 { blend add map _white } }");
        decls.Define("test/eyeball", "{ deform eyeBall { blend add map _white } }");
        // The view lives in frame memory, so nothing here deletes it, and it has to exist before
        // SetViewer writes to it.
        view = new (R_FrameAllocZeroed(sizeof(hxViewDef))) hxViewDef();
        SetViewer(hxVec3(-200.0f, 0.0f, 0.0f));
        savedView = tr.viewDef;
        tr.viewDef = view;
        tr_viewCount++;
    }
    void TearDown() override {
        tr.viewDef = savedView;
        // Two tests change this cvar; left at 1 it would turn off the deforms in every later test.
        r_skipDeforms.SetInteger(0);
        // Frees the surfaces while the base fixture they were made under is still up.
        for (hxTriangleSurface* tri : made) R_FreeStaticTriSurfNow(tri);
        ModelTest::TearDown();
    }
    void SetViewer(const hxVec3& origin) {
        view->renderView.viewOrigin = origin;
        // The origin alone is not enough: the world space's model-view matrix is derived from it
        // and would keep the old viewer.
        R_BuildViewMatrix(view->renderView, view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix);
    }
    hxTriangleSurface* Surface(const std::vector<hxVec3>& positions, const std::vector<int>& indexes) {
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        // Asks for at least one element, so an empty list still gets an array, while numVerts and
        // numIndexes keep the true counts.
        R_AllocSurfaceVertices(tri, std::max<int>(1, static_cast<int>(positions.size())));
        R_AllocSurfaceIndices(tri, std::max<int>(1, static_cast<int>(indexes.size())));
        tri->numVerts = static_cast<int>(positions.size());
        tri->numIndexes = static_cast<int>(indexes.size());
        for (size_t i = 0; i < positions.size(); i++) {
            tri->verts[i] = hxDrawVert{};
            tri->verts[i].position = positions[i];
            // A fixed +z normal, not one derived from the triangles; the expand test relies on it
            // for its offset of (0, 0, 3).
            tri->verts[i].normal = hxVec3(0.0f, 0.0f, 1.0f);
        }
        for (size_t i = 0; i < indexes.size(); i++) tri->indexes[i] = indexes[i];
        // The list owns the surface from here on; a test must not free it as well.
        made.push_back(tri);
        return tri;
    }
    // A quad with its four corners in winding order.
    hxTriangleSurface* Quad(const hxVec3& a, const hxVec3& b, const hxVec3& c, const hxVec3& d) {
        // Both triangles use the diagonal 0-2, in opposite directions, which leaves the four sides
        // as the open edges.
        return Surface({a, b, c, d}, {0, 1, 2, 0, 2, 3});
    }
    // Returns null if no draw surface was appended. The material is looked up by name on each
    // call, so cvars and the viewer can change between calls.
    const hxTriangleSurface* Deformed(const char* material, hxTriangleSurface* tri) {
        hxPixelRect scissor{};
        hxDrawSurf* surf =
            R_AppendDrawSurface(tri, nullptr, nullptr, declManager->FindMaterial(material, true), scissor, 0);
        return surf != nullptr ? surf->geo : nullptr;
    }
    hxViewDef* view = nullptr;
    hxViewDef* savedView = nullptr;
    std::vector<hxTriangleSurface*> made;
};

TEST_F(DeformTest, SpritesBecomeCameraFacingSquaresWithTheFirstCornersHalfDiagonal) {
    // Two quads, the second tilted out of the view plane and longer on one side.
    hxTriangleSurface* tri = Surface({{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10},
                                      {50, 0, 0}, {60, 30, 0}, {60, 30, 10}, {50, 0, 10}},
                                     {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    const hxTriangleSurface* out = Deformed("test/sprite", tri);
    ASSERT_NE(out, tri);
    ASSERT_EQ(out->numVerts, 8);
    ASSERT_EQ(out->numIndexes, 12);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out->verts) % 16, 0u);
    const int expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; i++) EXPECT_EQ(out->indexes[i], expected[i]) << i;
    for (int q = 0; q < 2; q++) {
        hxVec3 mid(0, 0, 0);
        for (int k = 0; k < 4; k++) mid += tri->verts[4 * q + k].position;
        mid *= 0.25f;
        // Only the first corner sets the size. For the first quad the centre is (0, 5, 5) and the
        // half-diagonal 7.07, so each corner is 5 out along both axes; for the tilted one it is
        // the root of 275, 16.58, and the offset 11.72.
        const float halfDiagonal = (tri->verts[4 * q].position - mid).Length();
        // The view looks down x: a facing square has no depth along it, and its corners sit on
        // the diagonals of the view's left and up axes.
        const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; k++) {
            const hxVec3 d = out->verts[4 * q + k].position - mid;
            EXPECT_NEAR(d.x, 0.0f, 1e-4f);
            EXPECT_NEAR(d.y, signs[k][0] * halfDiagonal * 0.707f, 1e-3f) << q << k;
            EXPECT_NEAR(d.z, signs[k][1] * halfDiagonal * 0.707f, 1e-3f) << q << k;
            // With 0.707 for the root of one half the length comes out about 0.015% short, hence a
            // tolerance that scales with the size.
            EXPECT_NEAR(d.Length(), halfDiagonal, halfDiagonal * 1e-3f);
            EXPECT_EQ(out->verts[4 * q + k].texCoords.x, st[k][0]);
            EXPECT_EQ(out->verts[4 * q + k].texCoords.y, st[k][1]);
        }
    }
    // The source is left as it was loaded.
    EXPECT_EQ(tri->verts[5].position, hxVec3(60, 30, 0));
}

TEST_F(DeformTest, RectangleSpritesKeepTheirTwoSideLengths) {
    hxTriangleSurface* tri = Quad({0, 0, 0}, {0, 0, 8}, {0, 30, 8}, {0, 30, 0});
    const hxTriangleSurface* out = Deformed("test/rectsprite", tri);
    ASSERT_NE(out, tri);
    // left = half of |c2 - c0|, up = half of |c1 - c0|.
    const float left = hxVec3(0, 30, 8).Length() * 0.5f;
    // Measured from the quad's centre (0, 15, 4). |c2 - c0| is the root of 964, 31.05, so the
    // corner lies 15.52 to the left and 4 up.
    const hxVec3 d = out->verts[0].position - hxVec3(0, 15, 4);
    EXPECT_NEAR(d.y, left, 1e-3f);
    EXPECT_NEAR(d.z, 4.0f, 1e-3f);
}

TEST_F(DeformTest, MirrorViewsTurnTheSpritesLeftAxis) {
    view->isMirror = true;
    hxTriangleSurface* tri = Quad({0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10});
    const hxTriangleSurface* out = Deformed("test/sprite", tri);
    // Without the mirror the first corner is at y 10 and z 10. Only the left axis turns, so y
    // falls to the other side of the centre's 5 while z stays above it.
    EXPECT_LT(out->verts[0].position.y, 5.0f);
    EXPECT_GT(out->verts[0].position.z, 5.0f);
}

TEST_F(DeformTest, TubesTurnAboutTheirLongAxisToFaceTheViewer) {
    struct Case {
        hxVec3 viewer;
        int flatAxis;   // the axis every deformed vertex has no extent along
    };
    // The strip runs along x and is 4 wide in y. Seen from above it can stay flat in z; seen from
    // -y its width has to turn into z, leaving no extent in y.
    const Case cases[] = {{{50, 0, 100}, 2}, {{50, -100, 0}, 1}};
    for (const Case& c : cases) {
        SetViewer(c.viewer);
        hxTriangleSurface* tri = Quad({0, -2, 0}, {100, -2, 0}, {100, 2, 0}, {0, 2, 0});
        const hxTriangleSurface* out = Deformed("test/tube", tri);
        ASSERT_NE(out, tri);
        for (int i = 0; i < 4; i++) {
            const hxVec3& p = out->verts[i].position;
            EXPECT_NEAR(p[c.flatAxis], 0.0f, 1e-4f) << i;
            // The flat axis is 1 or 2, so 3 minus it names the other one, which now carries the
            // half-width of 2.
            EXPECT_NEAR(std::fabs(p[3 - c.flatAxis]), 2.0f, 1e-4f) << i;   // the width is kept
            EXPECT_NEAR(p.x, tri->verts[i].position.x, 1e-4f);               // the length too
        }
    }
}

TEST_F(DeformTest, FlaresShadeByTheirFacingAndVanishFromBehind) {
    // The quad's plane is x = 0 with its normal toward -x; its centre is (0, 8, 8).
    struct Case {
        hxVec3 viewer;
        int numIndexes;
        int shade;
    };
    // Puts the second viewer 100 units from the centre: 6.25 in front of the plane and 99.8 to the
    // side, so the cosine to the normal is 6.25 / 100 = 0.0625. The shade is 2048 times that, 128.
    const float side = std::sqrt(1.0f - 0.0625f * 0.0625f) * 100.0f;
    const Case cases[] = {
        {{-100, 8, 8}, 54, 255},                  // head-on: 2048 clamped
        {{-6.25f, 8.0f + side, 8}, 54, 128},      // dot 0.0625
        {{100, 8, 8}, 0, -1},                     // behind the plane
    };
    for (const Case& c : cases) {
        SetViewer(c.viewer);
        hxTriangleSurface* tri = Quad({0, 0, 0}, {0, 16, 0}, {0, 16, 16}, {0, 0, 16});
        const hxTriangleSurface* out = Deformed("test/flare", tri);
        ASSERT_NE(out, tri);
        // Seen from the front the flare has 18 triangles. From behind a surface is still returned,
        // but with no indexes, so it draws nothing.
        EXPECT_EQ(out->numIndexes, c.numIndexes);
        if (c.numIndexes == 0) continue;
        // The four corners come first, followed by twelve fringe vertexes; the loops below depend
        // on that order.
        ASSERT_EQ(out->numVerts, 16);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(out->verts[i].color[0], c.shade) << i;
            EXPECT_EQ(out->verts[i].color[3], 255);
            ASSERT_GE(out->indexes[i], 0);
        }
        for (int i = 0; i < 54; i++) ASSERT_LT(out->indexes[i], 16);
        // The corners stay; the fringe lies on or before the flare's plane.
        for (int k = 0; k < 4; k++) EXPECT_EQ(out->verts[k].position.x, 0.0f);
        for (int i = 4; i < 16; i++) EXPECT_EQ(out->verts[i].texCoords.x, 0.0f);
    }
}

TEST_F(DeformTest, TheQuadOutlineFollowsTheOpenEdges) {
    hxTriangleSurface* tri = Quad({0, 0, 0}, {0, 16, 0}, {0, 16, 16}, {0, 0, 16});
    int outline[4];
    // The diagonal occurs once in each direction and cancels out, which leaves 0-1, 1-2, 2-3 and
    // 3-0 to walk.
    ASSERT_EQ(R_FindQuadOutline(tri, outline), 4);
    const int expected[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; i++) EXPECT_EQ(outline[i], expected[i]);
    // Two triangles sharing no reversed edge still walk; a lone triangle stops at three.
    hxTriangleSurface* single = Surface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 0, 1, 2});
    // Both triangles run the same way, so no edge cancels, and the walk from vertex 0 is back
    // there after three. Vertex 3 is in no triangle and is never reached.
    EXPECT_EQ(R_FindQuadOutline(single, outline), 3);
}

TEST_F(DeformTest, ExpandPushesAlongNormalsAndMoveShiftsX) {
    struct Case {
        const char* material;
        hxVec3 offset;
    };
    const Case cases[] = {{"test/expand", {0, 0, 3}}, {"test/move", {5, 0, 0}}};
    for (const Case& c : cases) {
        hxTriangleSurface* tri = Surface({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {0, 1, 2});
        const hxTriangleSurface* out = Deformed(c.material, tri);
        ASSERT_NE(out, tri) << c.material;
        // Only the vertexes are rebuilt. The index array is shared with the source, so it has to
        // stay alive as long as the deformed surface is used.
        EXPECT_EQ(out->indexes, tri->indexes);
        // Exact comparison works because small whole numbers add without rounding in a float.
        for (int i = 0; i < 3; i++) EXPECT_EQ(out->verts[i].position, tri->verts[i].position + c.offset) << c.material;
    }
}

// Triangles that share vertexes form an island. An island of several triangles is an eye; one of a
// single triangle only marks a place, here the focus at x -100.
TEST_F(DeformTest, EyeballsDeformOnlyTheirMultiTriangleIslands) {
    // Two eyes of two triangles each and a one-triangle focus far in front of them.
    hxTriangleSurface* tri = Surface({{0, 0, 0}, {0, 4, 0}, {0, 4, 4}, {0, 0, 4},
                                      {0, 20, 0}, {0, 24, 0}, {0, 24, 4}, {0, 20, 4},
                                      {-100, 12, 0}, {-100, 13, 0}, {-100, 12, 1}},
                                     {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10});
    const hxTriangleSurface* out = Deformed("test/eyeball", tri);
    ASSERT_NE(out, tri);
    EXPECT_EQ(out->numVerts, 11);
    // Twelve of the fifteen indexes remain, the four eye triangles. The focus triangle is not
    // drawn, though its three vertexes are still counted in the eleven.
    ASSERT_EQ(out->numIndexes, 12);
    for (int i = 0; i < 12; i++) EXPECT_LT(out->indexes[i], 8);
    for (int i = 0; i < 8; i++) {
        // The deform rewrites texture coordinates only; the eye itself does not move.
        EXPECT_EQ(out->verts[i].position, tri->verts[i].position);
        // Needed for the inequality at the end of the test as well: a NaN differs from everything
        // and would pass there.
        EXPECT_TRUE(std::isfinite(out->verts[i].texCoords.x) && std::isfinite(out->verts[i].texCoords.y));
    }
    // Each eye's texture follows the focus: its coordinates spread across the eye.
    EXPECT_NE(out->verts[0].texCoords.x, out->verts[2].texCoords.x);
}

TEST_F(DeformTest, BadShapesLeaveTheSurfaceAndSayWhy) {
    struct Case {
        const char* material;
        std::vector<hxVec3> verts;
        std::vector<int> indexes;
        const char* message;
    };
    const std::vector<hxVec3> five = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}};
    const std::vector<hxVec3> four(five.begin(), five.begin() + 4);
    // Five vertexes are no whole number of quads, three indexes are not the six that a quad needs,
    // and two triangles sharing an edge make one eyeball island where more are required.
    const Case cases[] = {
        {"test/sprite", five, {0, 1, 2, 0, 2, 3}, "R_AutospriteDeform: shader had odd vertex count"},
        {"test/sprite", four, {0, 1, 2}, "R_AutospriteDeform: autosprite had odd index count"},
        {"test/flare", five, {0, 1, 2, 0, 2, 3}, "R_FlareDeform: not a single quad at (0, 0, 0)"},
        {"test/eyeball", four, {0, 1, 2, 0, 2, 3}, "R_EyeballDeform: 1 triangle islands"},
        // An index past the vertexes is left alone rather than read.
        {"test/expand", four, {0, 1, 9}, ""},
    };
    for (const Case& c : cases) {
        // Drops the warnings of the case before, so they cannot satisfy this one's check.
        TestCommon().Clear();
        hxTriangleSurface* tri = Surface(c.verts, c.indexes);
        EXPECT_EQ(Deformed(c.material, tri), tri) << c.message;
        // An empty message means that only the unchanged pointer is checked; whether something was
        // printed stays open.
        if (c.message[0] != '\0') {
            EXPECT_TRUE(Warned(c.message)) << c.message;
        }
    }
    // Bad tube counts end the map.
    hxTriangleSurface* tube = Surface(five, {0, 1, 2, 0, 2, 3});
    // The same bad count that only warns for a sprite throws for a tube, and the text still names
    // R_AutospriteDeform.
    EXPECT_THROW(Deformed("test/tube", tube), hxException);
    EXPECT_EQ(std::string(TestCommon().LastErrorText()), "R_AutospriteDeform: shader had odd vertex count");
}

TEST_F(DeformTest, SkipDeformsLeavesEverySurfaceAsLoaded) {
    // Other tests show quads like this one deforming as sprites and flares while the cvar is 0.
    r_skipDeforms.SetInteger(1);
    for (const char* material : {"test/sprite", "test/rectsprite", "test/tube", "test/flare", "test/expand",
                                 "test/move", "test/eyeball"}) {
        hxTriangleSurface* tri = Quad({0, 0, 0}, {0, 16, 0}, {0, 16, 16}, {0, 0, 16});
        EXPECT_EQ(Deformed(material, tri), tri) << material;
    }
}

TEST_F(DeformTest, AFullVertexCacheDrawsTheSourceSurface) {
    R_ClearCommandChain();
    // This test starts the vertex cache itself and has to shut it down at the end. The first
    // deform shows that there is room before the cache is filled.
    vertexCache.Init();
    hxTriangleSurface* tri = Quad({0, 0, 0}, {0, 16, 0}, {0, 16, 16}, {0, 0, 16});
    const hxTriangleSurface* fits = Deformed("test/sprite", tri);
    ASSERT_NE(fits, tri);
    ASSERT_NE(fits->ambientCache, nullptr);
    EXPECT_EQ(fits->ambientCache->state, BLOCK_TEMPORARY);
    static char filler[16];
    // Requests all that is left of this frame's share, the arena size less the bytes already used,
    // so the next deform finds no room.
    vertexCache.AllocFrameTemp(filler, vertexCache.vertexArenaSize - vertexCache.dynamicVertexBytes[vertexCache.frameParity]);
    // With no room for new vertexes the surface is drawn undeformed rather than dropped.
    EXPECT_EQ(Deformed("test/sprite", tri), tri);
    vertexCache.Shutdown();
}

TEST_F(DeformTest, TemporaryVertexSizesAreCountedInSizeT) {
    // 0x7fffffff * 64 does not fit in 32 bits, where it would wrap to -64. A negative count,
    // checked next, gives 0 bytes.
    EXPECT_EQ(R_DeformVertexBytes(0x7fffffff), static_cast<size_t>(0x7fffffff) * 64u);
    EXPECT_EQ(R_DeformVertexBytes(-4), 0u);
    // The largest count whose 64-byte vertexes fit in a block after 16 bytes are set aside; one
    // more has to be refused.
    const int most = (MEMORY_BLOCK_SIZE - 16) / 64;
    EXPECT_TRUE(R_DeformFitsFrameBlock(most));
    EXPECT_FALSE(R_DeformFitsFrameBlock(most + 1));
    EXPECT_FALSE(R_DeformFitsFrameBlock(0x7fffffff));
    // The sizes above are worked out with a literal 64, so a change to the vertex layout stops the
    // build here.
    static_assert(sizeof(hxDrawVert) == 64);
}

// Skinned meshes: each quad a primitive batch, bound elsewhere than it is posed. Deforming the
// mesh surface gives what deforming a plain surface at the posed positions gives.
class SkinnedDeformTest : public DeformTest {
protected:
    // Two tubes, the second shorter and higher; the bind pose sits far off.
    static std::vector<hxVec3> Posed(int quads) {
        const std::vector<hxVec3> all = {{0, -2, 0}, {100, -2, 0}, {100, 2, 0}, {0, 2, 0},
                                         {10, -3, 40}, {70, -3, 40}, {70, 3, 40}, {10, 3, 40}};
        // Takes the first 4 * quads positions of eight, so quads may be at most 2.
        return std::vector<hxVec3>(all.begin(), all.begin() + 4 * quads);
    }
    static std::vector<hxDrawVert> Bind(int quads) {
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        std::vector<hxDrawVert> verts;
        for (int i = 0; i < 4 * quads; i++) {
            // Bind positions sit around x 500 while the poses stay within 0 to 100, so a deform
            // that read the bind pose would miss by hundreds of units.
            verts.push_back(hxTestMD5WMesh::Vert(hxVec3(500.0f, 7.0f, static_cast<float>(i)), st[i % 4][0], st[i % 4][1]));
        }
        return verts;
    }
    static void Pose(hxTestMD5WMesh& skinned, const std::vector<hxVec3>& posed) {
        // Positions are matched to vertexes by index, so the pose must not have more entries than
        // the mesh was built with.
        for (size_t i = 0; i < posed.size(); i++) skinned.positions[i] = hxVec4(posed[i].x, posed[i].y, posed[i].z, 1.0f);
    }
    // The plain surface of the same vertexes at the posed positions.
    hxTriangleSurface* Plain(const std::vector<hxDrawVert>& bind, const std::vector<hxVec3>& posed) {
        std::vector<int> indexes;
        for (int q = 0; q < static_cast<int>(posed.size()) / 4; q++) {
            for (int c : {0, 1, 2, 0, 2, 3}) indexes.push_back(4 * q + c);
        }
        hxTriangleSurface* tri = Surface(posed, indexes);
        for (size_t i = 0; i < posed.size(); i++) {
            // The whole vertex is copied first, replacing the default normal from Surface, and
            // then the position. The other way round the bind position would win.
            tri->verts[i] = bind[i];
            tri->verts[i].position = posed[i];
        }
        return tri;
    }
};

TEST_F(SkinnedDeformTest, AMeshDeformsAsThePlainSurfaceOfItsPose) {
    const struct {
        const char* material;
        int quads;
    } cases[] = {{"test/sprite", 2}, {"test/rectsprite", 2}, {"test/tube", 2}, {"test/move", 2}, {"test/flare", 1}};
    // In front of the flare's plane (its normal is -z), and off the tubes' axes.
    SetViewer(hxVec3(50.0f, 0.0f, -100.0f));
    // Expand is left out because the plain surface carries the bind normals while a mesh is pushed
    // along its posed ones. The flare gets one quad, as it refuses more.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        const std::vector<hxDrawVert> bind = Bind(c.quads);
        hxTestMD5WMesh skinned(bind);
        ASSERT_TRUE(skinned.parsed);
        Pose(skinned, Posed(c.quads));
        const hxTriangleSurface* expected = Deformed(c.material, Plain(bind, Posed(c.quads)));
        const hxTriangleSurface* out = Deformed(c.material, &skinned.tri);
        ASSERT_NE(out, &skinned.tri);
        ASSERT_NE(out->verts, nullptr);
        ASSERT_EQ(out->numVerts, expected->numVerts);
        ASSERT_EQ(out->numIndexes, expected->numIndexes);
        // Two empty surfaces would pass the loops below; a flare seen from behind gives just that.
        ASSERT_GT(out->numIndexes, 0);
        for (int i = 0; i < out->numIndexes; i++) EXPECT_EQ(out->indexes[i], expected->indexes[i]) << i;
        for (int i = 0; i < out->numVerts; i++) {
            for (int k = 0; k < 3; k++) EXPECT_NEAR(out->verts[i].position[k], expected->verts[i].position[k], 1e-3f) << i;
            EXPECT_EQ(out->verts[i].texCoords, expected->verts[i].texCoords) << i;
        }
    }
}

// The drawn normals are the bind pose's (+z here); expand pushes along the posed ones.
TEST_F(SkinnedDeformTest, ExpandPushesAlongThePosedNormals) {
    const std::vector<hxDrawVert> bind = Bind(1);
    hxTestMD5WMesh skinned(bind);
    ASSERT_TRUE(skinned.parsed);
    // The posed quad lies in the plane x = 0, so its normal runs along x. Pushing along the bind
    // normal would move z by 3 instead.
    const std::vector<hxVec3> posed = {{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}};
    Pose(skinned, posed);
    const hxTriangleSurface* out = Deformed("test/expand", &skinned.tri);
    ASSERT_NE(out, &skinned.tri);
    ASSERT_EQ(out->numVerts, 4);
    for (int i = 0; i < 4; i++) {
        const hxVec3 moved = out->verts[i].position - posed[static_cast<size_t>(i)];
        // Either direction along x is accepted; only the distance is fixed here.
        EXPECT_NEAR(std::fabs(moved.x), 3.0f, 1e-2f) << i;   // derived normals are unit to 0.2%
        EXPECT_NEAR(moved.y, 0.0f, 1e-3f) << i;
        EXPECT_NEAR(moved.z, 0.0f, 1e-3f) << i;
    }
}

// A mesh surface a deform leaves as it was (one island is no eyeball; deforms skipped) is still
// drawn posed, as without a deform, never as the bare mesh.
TEST_F(SkinnedDeformTest, AMeshTheDeformLeavesIsDrawnPosed) {
    // A single quad is one island, so with skip at 0 the eyeball deform itself declines; with skip
    // at 1 the cvar stops it. Both ways have to end in the same posed surface.
    const std::vector<hxDrawVert> bind = Bind(1);
    const std::vector<hxVec3> posed = Posed(1);
    for (int skip = 0; skip < 2; skip++) {
        SCOPED_TRACE(skip);
        r_skipDeforms.SetInteger(skip);
        hxTestMD5WMesh skinned(bind);
        ASSERT_TRUE(skinned.parsed);
        Pose(skinned, posed);
        const hxTriangleSurface* out = Deformed("test/eyeball", &skinned.tri);
        ASSERT_NE(out, &skinned.tri);
        ASSERT_NE(out->verts, nullptr);
        ASSERT_EQ(out->numVerts, 4);
        // The result holds its own vertexes and no longer refers to the mesh, so it is drawn from
        // the positions compared below.
        EXPECT_EQ(out->meshSource, nullptr);
        for (int i = 0; i < 4; i++) EXPECT_EQ(out->verts[i].position, posed[static_cast<size_t>(i)]) << i;
    }
}

}  // namespace
