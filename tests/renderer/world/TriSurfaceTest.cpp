// Triangle surfaces: the clean-up's silhouette data, degenerate and mirrored triangles, the edge
// limit, the deferred free.
#include "renderer/world/TriSurface.h"

#include "framework/console/CVar.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of heap bytes in use (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstring>
#include <vector>

// Builds small surfaces by hand, runs steps of the surface code on them and checks the counts,
// indexes, messages and memory that come out. MakeSurface turns plain lists into a surface, and
// MakeBox uses it for a closed hull. The fixture starts the console variables once for the whole
// suite and clears the recorded output before each test, so message checks see only their own
// test. Globals that a test changes, such as r_useSilRemap or glConfig.isInitialized, are put back
// afterwards.
extern hxCVar r_useSilRemap;

namespace {

struct Vert {
    float x, y, z, s, t;
};

hxTriangleSurface* MakeSurface(const std::vector<Vert>& verts, const std::vector<int>& indexes) {
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, static_cast<int>(verts.size()));
    R_AllocSurfaceIndices(tri, static_cast<int>(indexes.size()));
    for (const Vert& v : verts) {
        hxDrawVert& d = tri->verts[tri->numVerts++];
        // Clearing the whole vertex gives the fields that Vert lacks, such as the normal, a known
        // zero.
        std::memset(static_cast<void*>(&d), 0, sizeof(d));
        d.position.Set(v.x, v.y, v.z);
        d.texCoords.Set(v.s, v.t);
    }
    for (int i : indexes) tri->indexes[tri->numIndexes++] = i;
    return tri;
}

// A closed box: 24 vertices (four per face, each face its own texture square) over 8 positions.
hxTriangleSurface* MakeBox() {
    // A corner's number holds its signs as bits: 1 for x, 2 for y, 4 for z. Corner 5 = 4 + 1 is
    // (1, -1, 1).
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    // Seen from outside, the corners of each face run counter-clockwise. Two neighbouring faces
    // therefore walk their common edge in opposite directions, which lets the edges pair up into a
    // closed hull.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Vert> verts;
    std::vector<int> indexes;
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& f : faces) {
        const int n = static_cast<int>(verts.size());
        for (int k = 0; k < 4; k++) verts.push_back({c[f[k]][0], c[f[k]][1], c[f[k]][2], st[k][0], st[k][1]});
        for (int k : {0, 1, 2, 0, 2, 3}) indexes.push_back(n + k);
    }
    return MakeSurface(verts, indexes);
}

class TriSurfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        R_InitSurfacePools();
        TestCommon().Clear();
    }
    // One test switches the remap off; the others expect vertices to be matched by position.
    void TearDown() override { r_useSilRemap.SetInteger(1); }
};

TEST_F(TriSurfaceTest, AnEmptySurfaceIsClosedAndAllocatesNothing) {
    hxTriangleSurface* tri = MakeSurface({}, {});
    R_CleanupTriangles(tri, true, true, false);
    EXPECT_TRUE(tri->closedHull);
    EXPECT_EQ(tri->silIndexes, nullptr);
    EXPECT_EQ(tri->silEdges, nullptr);
    EXPECT_EQ(tri->triPlanes, nullptr);
    EXPECT_EQ(tri->dominantTris, nullptr);
    EXPECT_EQ(TestCommon().printed.find("degenerate"), std::string::npos);
    R_FreeStaticTriSurfNow(tri);
}

TEST_F(TriSurfaceTest, ABoxHasEighteenTwoSidedEdgesAndALoneTriangleThreeOpenOnes) {
    hxTriangleSurface* box = MakeBox();
    R_CleanupTriangles(box, true, true, false);
    EXPECT_EQ(box->numIndexes, 36);
    // The 12 triangles have 36 sides and each side is shared by two, giving 18 edges: the box's 12
    // and one diagonal on each of its 6 faces.
    EXPECT_EQ(box->numSilEdges, 18);
    EXPECT_TRUE(box->closedHull);
    for (int i = 0; i < box->numSilEdges; i++) EXPECT_LT(box->silEdges[i].tri2, 12);
    // sorted by the defining triangle
    for (int i = 1; i < box->numSilEdges; i++) EXPECT_LE(box->silEdges[i - 1].tri1, box->silEdges[i].tri1);
    EXPECT_EQ(box->bounds[0], hxVec3(-1, -1, -1));
    EXPECT_TRUE(box->tangentsValid);
    R_FreeStaticTriSurfNow(box);

    hxTriangleSurface* lone = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2});
    R_CleanupTriangles(lone, true, true, false);
    ASSERT_EQ(lone->numSilEdges, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(lone->silEdges[i].tri1, 0);
        // An edge with nothing on its other side names the triangle count as tri2, here 1, one
        // past the last triangle. That is why the box's edges are checked for a tri2 below 12.
        EXPECT_EQ(lone->silEdges[i].tri2, 1);
    }
    EXPECT_FALSE(lone->closedHull);
    R_FreeStaticTriSurfNow(lone);
}

TEST_F(TriSurfaceTest, EqualPositionsShareASilhouetteIndexOnlyWithTheRemapOn) {
    for (int remap : {1, 0}) {
        SCOPED_TRACE(remap);
        r_useSilRemap.SetInteger(remap);
        // two triangles meeting at an edge whose vertices are doubled with other texture coordinates
        hxTriangleSurface* tri = MakeSurface(
            {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 0.5f, 0}, {0, 1, 0, 0, 0.5f}, {1, 1, 0, 1, 1}},
            {0, 1, 2, 3, 5, 4});
        R_CleanupTriangles(tri, true, true, false);
        // Vertex 3 repeats the position of vertex 1, and 4 that of 2. With the remap on, the inner
        // edge is found from both sides, so 3 + 3 - 1 = 5 edges remain; with it off the triangles
        // share nothing and keep 6.
        EXPECT_EQ(tri->silIndexes[3], remap ? 1 : 3);
        EXPECT_EQ(tri->numDupVerts, remap ? 2 : 0);
        EXPECT_EQ(tri->numSilEdges, remap ? 5 : 6);
        if (remap) {
            // The list holds pairs: the duplicate, then the vertex it repeats.
            EXPECT_EQ(tri->dupVerts[0], 3);
            EXPECT_EQ(tri->dupVerts[1], 1);
        }
        R_FreeStaticTriSurfNow(tri);
    }
}

TEST_F(TriSurfaceTest, ACollapsedTriangleIsRemovedAndCounted) {
    // The second triangle uses vertices 0, 1 and 3, all different numbers, but 3 lies where 1
    // does. Only a comparison by position shows that it has collapsed.
    hxTriangleSurface* tri = MakeSurface(
        {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 0.3f, 0.3f}}, {0, 1, 2, 0, 1, 3});
    R_CleanupTriangles(tri, true, true, false);
    EXPECT_EQ(tri->numIndexes, 3);
    EXPECT_NE(TestCommon().printed.find("removed 1 degenerate triangles\n"), std::string::npos);
    R_FreeStaticTriSurfNow(tri);
}

TEST_F(TriSurfaceTest, AVertexOfAMirroredAndAnUnmirroredTriangleIsSplit) {
    // vertex 1 is shared; the second triangle's texture area is negative
    hxTriangleSurface* tri = MakeSurface(
        {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 0}}, {0, 1, 2, 1, 3, 2});
    // The second argument is a place in the index list, not a triangle number: 3 is where the
    // second triangle starts.
    EXPECT_FALSE(R_IsMirroredTriangle(tri, 0));
    ASSERT_TRUE(R_IsMirroredTriangle(tri, 3));
    R_SplitMirroredVerts(tri);
    // vertices 1 and 2 belong to both; each gets a copy that only the mirrored triangle uses
    EXPECT_EQ(tri->numMirroredVerts, 2);
    // Copies are appended, so the old numbers stay valid: in the mirrored triangle 1 becomes 4 and
    // 2 becomes 5. Vertex 3 is used by that triangle alone and needs no copy.
    EXPECT_EQ(tri->numVerts, 6);
    EXPECT_EQ(tri->mirroredVerts[0], 1);
    EXPECT_EQ(tri->mirroredVerts[1], 2);
    EXPECT_EQ(tri->indexes[1], 1);
    EXPECT_EQ(tri->indexes[3], 4);
    EXPECT_EQ(tri->indexes[5], 5);
    EXPECT_EQ(tri->verts[4].position, tri->verts[1].position);
    R_FreeStaticTriSurfNow(tri);
}

TEST_F(TriSurfaceTest, TheEdgePastTheLimitIsDroppedWithAWarning) {
    // 21846 separate triangles define 65538 distinct edges
    const int numTris = 21846;
    std::vector<Vert> verts;
    std::vector<int> indexes;
    for (int t = 0; t < numTris; t++) {
        // Triangles stand 3 units apart and are 1 wide, so no two share a position and no edges
        // merge.
        const float x = static_cast<float>(t) * 3.0f;
        verts.push_back({x, 0, 0, 0, 0});
        verts.push_back({x + 1, 0, 0, 1, 0});
        verts.push_back({x, 1, 0, 0, 1});
        for (int k = 0; k < 3; k++) indexes.push_back(3 * t + k);
    }
    hxTriangleSurface* tri = MakeSurface(verts, indexes);
    R_BuildSilIndexes(tri);
    R_BuildSilEdges(tri);
    // Of the 65538 edges the first 65536 fit. The two left over, both from the last triangle, are
    // dropped with one warning each, and building goes on.
    EXPECT_EQ(tri->numSilEdges, MAX_SIL_EDGES);
    int warned = 0;
    for (const std::string& w : TestCommon().warnings) warned += w == "MAX_SIL_EDGES";
    EXPECT_EQ(warned, 2);
    R_FreeStaticTriSurfNow(tri);
}

// The edge table is static memory from start-up to shutdown, and the edge hash's tables go with
// it; edges build as before after a start that follows a shutdown, and after a shutdown alone.
TEST_F(TriSurfaceTest, ShutdownReleasesTheEdgeScratchAndEdgesBuildAfterIt) {
    constexpr int64_t tableBytes = int64_t{MAX_SIL_EDGES} * int64_t{sizeof(hxSilEdge)};
    // Returning -1 for an open hull folds both checks into one number, so comparing with 18 also
    // proves the hull closed.
    auto boxEdges = [] {
        hxTriangleSurface* box = MakeBox();
        R_CleanupTriangles(box, true, true, false);
        const int edges = box->numSilEdges;
        const bool closed = box->closedHull != 0;
        R_FreeStaticTriSurfNow(box);
        return closed ? edges : -1;
    };
    EXPECT_EQ(boxEdges(), 18);
    const int64_t started = R_StaticAllocatedBytes();
    R_ShutdownSurfacePools();
    EXPECT_EQ(started - R_StaticAllocatedBytes(), tableBytes);
    R_InitSurfacePools();
    EXPECT_EQ(R_StaticAllocatedBytes(), started);
    R_InitSurfacePools();   // a second start keeps the one table
    EXPECT_EQ(R_StaticAllocatedBytes(), started);
    EXPECT_EQ(boxEdges(), 18);
#if defined(__SANITIZE_ADDRESS__)
    // The hash's bucket and chain tables, ints each.
    const size_t held = __sanitizer_get_current_allocated_bytes();
    R_ShutdownSilEdgeScratch();
    // A lower bound is enough, as the call may release other heap memory too. The box built just
    // before has put the hash to use.
    EXPECT_GE(held - __sanitizer_get_current_allocated_bytes(),
              static_cast<size_t>(tableBytes) + (1024 + MAX_SIL_EDGES) * sizeof(int));
#else
    R_ShutdownSilEdgeScratch();
#endif
    EXPECT_EQ(started - R_StaticAllocatedBytes(), tableBytes);
    // No start comes before this build: making edges brings the table back by itself, as the byte
    // count on the next line shows.
    EXPECT_EQ(boxEdges(), 18);
    EXPECT_EQ(R_StaticAllocatedBytes(), started);
}

TEST_F(TriSurfaceTest, FreeingTwiceBeforeTheFlushIsReported) {
    R_InitFrameData();
    // Frees wait for the frame only while frames are drawn.
    const bool drawing = glConfig.isInitialized;
    glConfig.isInitialized = true;
    hxTriangleSurface* a = MakeBox();
    hxTriangleSurface* b = MakeBox();
    // Two surfaces are queued so that both the first and the last of the queue are freed again;
    // being last must not look like not being queued.
    R_FreeStaticTriSurf(a);
    R_FreeStaticTriSurf(b);
    EXPECT_THROW(R_FreeStaticTriSurf(a), hxException);
    EXPECT_THROW(R_FreeStaticTriSurf(b), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "R_FreeStaticTriSurf: freed a freed triangle");
    // Queued surfaces still count as in use. The flush frees exactly two, so the refused frees
    // added nothing to the queue.
    const int before = R_TriSurfaceRecordsInUse();
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    EXPECT_EQ(R_TriSurfaceRecordsInUse(), before - 2);
    glConfig.isInitialized = drawing;
}

// Without OpenGL no frame is ever swapped: a free happens at once, so a dedicated server or a
// demo played without a window gives its surfaces back.
TEST_F(TriSurfaceTest, WithoutFramesAFreeIsImmediate) {
    R_InitFrameData();
    const bool drawing = glConfig.isInitialized;
    glConfig.isInitialized = false;
    hxTriangleSurface* box = MakeBox();
    const int before = R_TriSurfaceRecordsInUse();
    R_FreeStaticTriSurf(box);
    EXPECT_EQ(R_TriSurfaceRecordsInUse(), before - 1);
    EXPECT_EQ(R_CurrentFrameDataRecord()->firstDeferredFree, nullptr);
    glConfig.isInitialized = drawing;
}

TEST_F(TriSurfaceTest, AllocationKeepsTheCapacitiesAndLeavesTheCountsAlone) {
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, 24);
    R_AllocSurfaceIndices(tri, 36);
    EXPECT_EQ(tri->numVerts, 0);
    EXPECT_EQ(tri->numIndexes, 0);
    EXPECT_EQ(tri->vertCapacity, 24);
    EXPECT_EQ(tri->indexCapacity, 36);
    R_AllocSurfaceShadowVerts(tri, 0);
    EXPECT_EQ(tri->shadowVerts, nullptr);
    R_FreeStaticTriSurfNow(tri);
}

TEST_F(TriSurfaceTest, BadIndexesAreErrorsInTheirOrder) {
    struct Case {
        int numVerts, numIndexes, badIndex;
        const char* message;
    } cases[] = {
        {3, 2, 0, "R_RangeCheckIndexes: numIndexes % 3"},
        {3, 3, 3, "R_RangeCheckIndexes: index out of range"},
        {3, 3, -1, "R_RangeCheckIndexes: index out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        hxTriangleSurface* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {0, 1, 2});
        // Three indexes are allocated, so with a count of 2 the write to slot 2 still stays inside
        // the array. Index 3 is the first past the vertices 0 to 2, and -1 the first below them.
        tri->numIndexes = c.numIndexes;
        tri->indexes[2] = c.badIndex;
        EXPECT_THROW(R_RangeCheckIndexes(tri), hxException);
        EXPECT_EQ(TestCommon().errors.back(), c.message);
        R_FreeStaticTriSurfNow(tri);
    }
}

TEST_F(TriSurfaceTest, ABackSideCopyReversesWindingAndNormals) {
    hxTriangleSurface* tri = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2});
    tri->verts[0].normal.Set(0, 0, 1);
    hxTriangleSurface* back = nullptr;
    R_CreateBackSideCopy(tri, back);
    ASSERT_NE(back, nullptr);
    // Swapping the first two indexes turns 0, 1, 2 into 1, 0, 2, which reverses the winding.
    EXPECT_EQ(back->indexes[0], 1);
    EXPECT_EQ(back->indexes[1], 0);
    EXPECT_EQ(back->indexes[2], 2);
    EXPECT_EQ(back->verts[0].normal, hxVec3(0, 0, -1));
    hxTriangleSurface* merged = R_MergeTwoSurfaces(tri, back);
    EXPECT_EQ(merged->numVerts, 6);
    // The second surface's indexes move up by the first's 3 vertices, so back's leading 1 becomes
    // 4.
    EXPECT_EQ(merged->indexes[3], 4);
    R_FreeStaticTriSurfNow(merged);
    R_FreeStaticTriSurfNow(back);
    R_FreeStaticTriSurfNow(tri);
}

}  // namespace
