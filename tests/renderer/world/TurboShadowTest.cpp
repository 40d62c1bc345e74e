// Turbo shadow volumes of a closed box lit from one side, in the CPU, vertex-program and MD5W
// forms: who casts, what the volume holds, and that every volume is closed.
#include "renderer/world/TurboShadow.h"

#include "baselib/geometry/DrawVert.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/Model.h"
#include "baselib/text/Lexer.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/world/ShadowTestSupport.h"
#include "tests/support/CountingSimd.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// A closed box: 24 vertices (four per face) over 8 positions, cleaned up so that it has
// silhouette indexes, edges and planes.
hxTriangleSurface* MakeBox() {
    // Corner i takes x from bit 0 of i, y from bit 1 and z from bit 2, a set bit meaning +1:
    // corner 5 (binary 101) is (1, -1, 1).
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    // Each face walks its four corners in ring order, counter-clockwise seen from outside the box,
    // so that its two triangles share a diagonal and have the same winding. A face listed the
    // other way round would turn its planes and break the facing test.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, 24);
    R_AllocSurfaceIndices(tri, 36);
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& f : faces) {
        // The face's first vertex has to be taken before the loop below advances numVerts; the
        // indexes further down are offsets from it.
        const int n = tri->numVerts;
        for (int k = 0; k < 4; k++) {
            hxDrawVert& d = tri->verts[tri->numVerts++];
            // Clears the vertex fields that are not set here, so that nothing indeterminate
            // reaches the cleanup.
            std::memset(static_cast<void*>(&d), 0, sizeof(d));
            d.position.Set(c[f[k]][0], c[f[k]][1], c[f[k]][2]);
            d.texCoords.Set(st[k][0], st[k][1]);
        }
        // The second face starts at n = 4 and gets 4, 5, 6 and 4, 6, 7. Six faces fill the 24
        // vertices and 36 indexes allocated above exactly.
        for (int k : {0, 1, 2, 0, 2, 3}) tri->indexes[tri->numIndexes++] = n + k;
    }
    // Has to come after the vertices and indexes are complete, since what it derives, such as the
    // planes that Facing reads, depends on them.
    R_CleanupTriangles(tri, true, true, false);
    return tri;
}

// Facing bytes for a light at the point, one per triangle and a last entry of 1.
std::vector<uint8_t> Facing(const hxTriangleSurface* tri, const hxVec3& light) {
    std::vector<uint8_t> facing;
    // A light lying exactly in a triangle's plane counts as facing, so a triangle casts only when
    // the light is strictly behind it.
    for (int t = 0; t < tri->numIndexes / 3; t++) facing.push_back(tri->triPlanes[t].Distance(light) >= 0.0f ? 1 : 0);
    // The extra byte sits at index numIndexes / 3, one past the last triangle, and stands for the
    // missing neighbour of an edge that has a single triangle. The box gives 12 + 1 = 13 bytes.
    facing.push_back(1);
    return facing;
}

// Gives each test a fresh box, with buffer objects kept in CPU memory. The console variables are
// started once for the whole suite, while the surface pools are set up before each box is
// allocated. The GL table is copied before the CPU buffers are chosen and put back last, so that
// changes to it do not reach another suite.
class TurboShadowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        R_InitSurfacePools();
        TestCommon().Clear();
        savedGL = qgl;
        R_UseCpuBufferObjects();
        box = MakeBox();
    }
    void TearDown() override {
        R_FreeStaticTriSurfNow(box);
        R_FreeCpuBufferObjects();
        qgl = savedGL;
    }
    hxTriangleSurface* box = nullptr;
    hxQGLTable savedGL;
    // Lies beyond the x = 1 face but within the box's y and z ranges. The two triangles of that
    // face are therefore on one side of the facing test and the other ten on the other side, with
    // no distance of zero.
    const hxVec3 light{5.0f, 0.5f, 0.25f};
};

}  // namespace

// Checks the form that writes its own shadow vertices: each vertex it keeps becomes a pair, the
// even one at the surface and the odd one projected from the light.
TEST_F(TurboShadowTest, CpuFormIsClosedAndPairsOnlyCastingVertices) {
    std::vector<uint8_t> facing = Facing(box, light);
    hxTriangleSurface* volume = R_BuildTurboShadowVolume(box, light, facing.data(), nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->capPlaneBits, 64);
    EXPECT_GT(volume->bounds[0].x, volume->bounds[1].x);   // left cleared
    // Pairing the whole box would give twice its vertex count, so a smaller number shows that
    // vertices not needed by a casting triangle were left out.
    EXPECT_LT(volume->numVerts, 2 * box->numVerts);
    EXPECT_EQ(volume->numVerts % 2, 0);
    EXPECT_LE(volume->numIndexesNoCaps, volume->numIndexes);
    EXPECT_EQ(volume->numIndexesNoFrontCaps, volume->numIndexes);
    EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes));
    // Odd vertices lie at infinity, away from the light.
    for (int v = 1; v < volume->numVerts; v += 2) {
        // With w = 0 the vertex is a direction instead of a point. Its x is the near vertex less
        // the light: a corner at x = 1 gives 1 - 5 = -4, and one at x = -1 gives -6.
        ASSERT_EQ(volume->shadowVerts[v].w, 0.0f);
        EXPECT_EQ(volume->shadowVerts[v].x, volume->shadowVerts[v - 1].x - light.x);
    }
    // Each quad is (r1, r2, r2^1, r1^1, r1, r2^1) when its first triangle casts, and
    // (r1, r2^1, r2, r1, r1^1, r2^1) when its second one does; r1 and r2 are even.
    const int32_t* q = volume->indexes;
    bool found = false;
    // The silhouette quads come first in the index list, six indexes each, and the caps start at
    // numIndexesNoCaps.
    for (int32_t i = 0; i + 5 < volume->numIndexesNoCaps; i += 6) {
        const int32_t r1 = q[i];
        ASSERT_EQ(r1 & 1, 0);
        // The second index tells the two patterns apart, being r2 (even) in one and r2 ^ 1 (odd)
        // in the other. With r1 = 4 and r2 = 6 the quads are 4, 6, 7, 5, 4, 7 and 4, 7, 6, 4, 5,
        // 7, which have opposite winding.
        const bool firstCasts = (q[i + 1] & 1) == 0;
        const int32_t r2 = firstCasts ? q[i + 1] : q[i + 1] ^ 1;
        const std::vector<int32_t> quad(q + i, q + i + 6);
        if (firstCasts) {
            EXPECT_EQ(quad, (std::vector<int32_t>{r1, r2, r2 ^ 1, r1 ^ 1, r1, r2 ^ 1}));
        }
        else EXPECT_EQ(quad, (std::vector<int32_t>{r1, r2 ^ 1, r2, r1, r1 ^ 1, r2 ^ 1}));
        found = true;
    }
    // Without this the test would pass on a volume with no quads, as the loop would check nothing.
    EXPECT_TRUE(found);
    R_FreeStaticTriSurfNow(volume);
}

// With every facing byte at 1 no triangle casts, and each of the three forms has to answer null
// instead of an empty surface.
TEST_F(TurboShadowTest, SurfaceFacingTheLightEverywhereHasNoVolume) {
    std::vector<uint8_t> facing(static_cast<size_t>(box->numIndexes / 3) + 1, 1);
    EXPECT_EQ(R_BuildTurboShadowVolume(box, light, facing.data(), nullptr), nullptr);
    EXPECT_EQ(R_BuildVertexProgramTurboShadowVolume(box, facing.data(), nullptr), nullptr);

    wzMD5WBufferSet set;
    wzMD5WMesh mesh;
    EXPECT_EQ(R_BuildMeshTurboShadowVolume(box, mesh, facing.data(), nullptr), nullptr);
}

// A triangle is culled when the AND of its three corners' cull bits is not zero, meaning that all
// three lie outside one common plane. Here 4 & 4 & 4 = 4 for each triangle, so nothing is left to
// cast.
TEST_F(TurboShadowTest, CullBitsSharedByATriangleStopItCasting) {
    std::vector<uint8_t> facing = Facing(box, light);
    std::vector<uint8_t> cull(static_cast<size_t>(box->numVerts), 4);   // every vertex outside plane 2
    EXPECT_EQ(R_BuildTurboShadowVolume(box, light, facing.data(), cull.data()), nullptr);
    // The bytes are built again because a build sets culled triangles to facing in the caller's
    // array; reusing it would give null whatever the cull bits were.
    facing = Facing(box, light);
    EXPECT_EQ(R_BuildVertexProgramTurboShadowVolume(box, facing.data(), cull.data()), nullptr);
    // Bits not shared by all three corners leave the triangles casting.
    for (size_t v = 0; v < cull.size(); v++) cull[v] = static_cast<uint8_t>(1u << (v % 3));
    facing = Facing(box, light);
    hxTriangleSurface* volume = R_BuildVertexProgramTurboShadowVolume(box, facing.data(), cull.data());
    EXPECT_NE(volume, nullptr);
    R_FreeStaticTriSurfNow(volume);
}

// This form takes no light and writes no vertices. Its indexes address a near and far pair for
// each vertex of the source surface, which is why numVerts is double and shadowVerts stays null.
TEST_F(TurboShadowTest, VertexProgramFormIndexesTheShadowCachePairs) {
    std::vector<uint8_t> facing = Facing(box, light);
    hxTriangleSurface* volume = R_BuildVertexProgramTurboShadowVolume(box, facing.data(), nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->numVerts, 2 * box->numVerts);
    EXPECT_EQ(volume->shadowVerts, nullptr);
    EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes));
    int casting = 0;
    for (int t = 0; t < box->numIndexes / 3; t++) casting += facing[static_cast<size_t>(t)] == 0 ? 1 : 0;
    // A casting triangle adds two cap triangles, one near and one far, so six indexes. Two casting
    // triangles would give 12 and ten would give 60.
    EXPECT_EQ(volume->numIndexes - volume->numIndexesNoCaps, 6 * casting);
    R_FreeStaticTriSurfNow(volume);
}

TEST_F(TurboShadowTest, MeshFormWritesAHeaderThenEachBatchsQuadsAndCaps) {
    wzMD5WBufferSet set;
    // The three layouts become vertex buffers 0, 1 and 2, the numbers that the mesh buffers below
    // refer to. Their order here therefore matters. A capacity of 48 leaves room for two vertices
    // for each of the box's 24.
    for (const char* format : {"{ Position 4 }", "{ Position 3 TexCoord 2 0 }", "{ Position 4 }"}) {
        wzVertexLayout layout;
        const std::string text = format;
        hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "format", 0);
        ASSERT_TRUE(layout.Parse(lexer));
        set.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
        set.vertexBuffers.back()->Init(layout, 48, wzVertexBuffer::SystemMemory);
    }
    for (int i = 0; i < 2; i++) {
        set.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
        set.indexBuffers.back()->Init(36, wzIndexBuffer::SystemMemory);
    }
    // The caller owns the remap table and releases it once the mesh has been built from it.
    int* remap = R_BuildVertexRemapTable(box);
    hxModelSurface surface;
    surface.geometry = box;
    wzMD5WMeshBuffers buffers;
    buffers.silTraceVertex = 0;
    buffers.drawVertex = 1;
    buffers.shadowVertex = 2;
    buffers.silTraceIndex = 0;
    buffers.drawIndex = 1;
    wzMD5WMesh mesh;
    mesh.InitFromTriangleSurface(&set, surface, remap, buffers);
    R_StaticRelease(remap);
    // The header checks below hold for a single batch, so the test stops here if the box was
    // split.
    ASSERT_EQ(mesh.batchCount, 1);
    std::vector<uint8_t> facing = Facing(box, light);
    hxTriangleSurface* volume = R_BuildMeshTurboShadowVolume(box, mesh, facing.data(), nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->meshSource, &mesh);
    EXPECT_EQ(volume->numVerts, 2 * mesh.silTraceVertexCount);
    // The batch's two header entries give where its quads end and where its caps end. Both count
    // from after the header, so the indexes proper start at element 2 and numIndexes leaves the
    // header out.
    EXPECT_EQ(volume->indexes[0], volume->numIndexesNoCaps);
    EXPECT_EQ(volume->indexes[1], volume->numIndexes);
    EXPECT_TRUE(ShadowVolumeClosed(volume->indexes + 2, volume->numIndexes));
    // The volume points at a mesh on this test's stack, which it does not own. The link is cut
    // before the volume is freed.
    volume->meshSource = nullptr;
    R_FreeStaticTriSurfNow(volume);
}

TEST_F(TurboShadowTest, FormsCountCullAndWriteThroughTheVectorProcessor) {
    // Nothing is handed this object, so the counts rely on its construction putting it in place;
    // it has to exist before the first build.
    hxCountingSIMD simd;
    std::vector<uint8_t> facing = Facing(box, light);
    hxTriangleSurface* cpu = R_BuildTurboShadowVolume(box, light, facing.data(), nullptr);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(simd.Calls("CountFacing"), 1);
    EXPECT_EQ(simd.Calls("Memset"), 1);
    EXPECT_EQ(simd.Calls("CreateShadowCache"), 1);
    R_FreeStaticTriSurfNow(cpu);

    // Bits of zero cull nothing, but passing an array instead of null sends the build through
    // CountFacingCull instead of CountFacing.
    std::vector<uint8_t> cull(static_cast<size_t>(box->numVerts), 0);
    hxTriangleSurface* vp = R_BuildVertexProgramTurboShadowVolume(box, facing.data(), cull.data());
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(simd.Calls("CountFacingCull"), 1);
    EXPECT_EQ(simd.Calls("CreateSilhouetteQuads"), 1);
    EXPECT_EQ(simd.Calls("CreateCapTriangles"), 1);
    R_FreeStaticTriSurfNow(vp);
}

TEST_F(TurboShadowTest, CulledCastingTrianglesAreMarkedFacingInBothForms) {
    // Only the corners of the first casting triangle share a bit.
    const std::vector<uint8_t> lit = Facing(box, light);
    // The search ends inside the array because the box has triangles on both sides of the facing
    // test.
    int first = 0;
    while (lit[size_t(first)] != 0) first++;
    std::vector<uint8_t> cull(static_cast<size_t>(box->numVerts), 0);
    // The other triangle of the same face shares two of these corners but not the third, so its
    // AND stays 0. If triangle 0 is marked, triangle 1 gives 1 & 1 & 0.
    for (int k = 0; k < 3; k++) cull[size_t(box->indexes[3 * first + k])] |= 1;
    const int triangles = box->numIndexes / 3;
    auto culledFace = [&](int t) {
        const int32_t* idx = box->indexes + 3 * t;
        return (cull[size_t(idx[0])] & cull[size_t(idx[1])] & cull[size_t(idx[2])]) != 0;
    };
    for (bool vertexProgram : {false, true}) {
        std::vector<uint8_t> facing = Facing(box, light);
        // The build writes to facing, so the state before it is kept to tell culled triangles from
        // those that faced the light already.
        const std::vector<uint8_t> before = facing;
        hxTriangleSurface* volume = vertexProgram
                                            ? R_BuildVertexProgramTurboShadowVolume(box, facing.data(), cull.data())
                                            : R_BuildTurboShadowVolume(box, light, facing.data(), cull.data());
        ASSERT_NE(volume, nullptr);
        int casting = 0, culled = 0;
        for (int t = 0; t < triangles; t++) {
            const uint8_t expected = before[size_t(t)] != 0 || culledFace(t) ? 1 : 0;
            EXPECT_EQ(facing[size_t(t)], expected) << "triangle " << t << (vertexProgram ? " vertex program" : " cpu");
            casting += expected == 0 ? 1 : 0;
            culled += before[size_t(t)] == 0 && culledFace(t) ? 1 : 0;
        }
        EXPECT_EQ(culled, 1);
        EXPECT_EQ(facing.back(), 1);
        // Marking a culled triangle as facing moves the silhouette around it, so the caps count
        // the remaining casters and the volume still closes.
        EXPECT_EQ(volume->numIndexes - volume->numIndexesNoCaps, 6 * casting);
        EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes));
        R_FreeStaticTriSurfNow(volume);
    }
}

TEST_F(TurboShadowTest, EdgesOfAnOpenSurfaceCloseAgainstTheTrailingFacingByte) {
    // One triangle seen from behind: its three edges have no second triangle.
    hxTriangleSurface* one = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(one, 3);
    R_AllocSurfaceIndices(one, 3);
    const float p[3][3] = {{0, -1, -1}, {0, 1, -1}, {0, 0, 1}};
    for (int k = 0; k < 3; k++) {
        hxDrawVert& d = one->verts[one->numVerts++];
        std::memset(static_cast<void*>(&d), 0, sizeof(d));
        d.position.Set(p[k][0], p[k][1], p[k][2]);
        one->indexes[one->numIndexes++] = k;
    }
    R_CleanupTriangles(one, true, true, false);
    ASSERT_EQ(one->numSilEdges, 3);
    // The lights stand on opposite sides of the triangle's plane, so whichever way its normal
    // points, one is skipped and the other sees it from behind.
    for (const hxVec3& at : {hxVec3(5.0f, 0.0f, 0.0f), hxVec3(-5.0f, 0.0f, 0.0f)}) {
        std::vector<uint8_t> facing = Facing(one, at);
        if (facing[0] != 0) continue;
        hxTriangleSurface* volume = R_BuildVertexProgramTurboShadowVolume(one, facing.data(), nullptr);
        ASSERT_NE(volume, nullptr);
        // Each of the three edges has a casting triangle (0) on one side and the trailing byte (1)
        // on the other, so each is a silhouette: 3 * 6 = 18. Two cap triangles bring the total to
        // 24.
        EXPECT_EQ(volume->numIndexesNoCaps, 18);
        EXPECT_EQ(volume->numIndexes, 24);
        EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes));
        R_FreeStaticTriSurfNow(volume);
    }
    R_FreeStaticTriSurfNow(one);
}
