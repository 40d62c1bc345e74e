// Frame memory, screen rectangles, the transforms and the polytope surface.
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

#include "baselib/geometry/Winding.h"
#include "framework/console/CVar.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks frame memory by comparing the addresses the allocator hands out, and the rectangle,
// matrix and surface helpers against numbers worked out by hand. R_SwapFrameDataRecords exchanges
// the current record for another, so two swaps lead back to where a test began. R_InitFrameData
// runs before each test, while the console variables live for the whole suite and must be put back
// after a change.
extern hxCVar r_lockSurfaces;

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class RenderMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        R_InitFrameData();
        TestCommon().Clear();
    }
    // Reset here and not at the end of the one test that sets it, so a failed assertion there
    // cannot leave the surfaces locked for the next test.
    void TearDown() override { r_lockSurfaces.SetInteger(0); }
};

TEST_F(RenderMemoryTest, FrameAllocationsTakeTheRequestPlusSixteenRoundedDown) {
    struct Case {
        int request;
        // (request + 16) with the low four bits dropped: 100 + 16 = 116 gives 112, and 15 + 16 =
        // 31 gives 16.
        int taken;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {100, 112}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const uint8_t* a = static_cast<uint8_t*>(R_FrameAlloc(c.request));
        // The one-byte request marks where the one before it ended, so the difference is what that
        // request took. Both must lie in one block; the whole loop takes only 320 bytes.
        const uint8_t* b = static_cast<uint8_t*>(R_FrameAlloc(1));
        EXPECT_EQ(Address(b) - Address(a), uintptr_t(c.taken));
        EXPECT_EQ(Address(a) % 16, 0u);
    }
}

TEST_F(RenderMemoryTest, ARequestOfTheBlockLessItsRoundingFitsAndOneAboveIsFatal) {
    R_SwapFrameDataRecords();
    // The request plus 16 is exactly the block, so nothing is left for the next one.
    uint8_t* whole = static_cast<uint8_t*>(R_FrameAlloc(MEMORY_BLOCK_SIZE - 16));
    whole[MEMORY_BLOCK_SIZE - 1] = 1;   // the last usable byte
    // the next allocation opens a second block
    EXPECT_NE(R_FrameAlloc(8), nullptr);
    EXPECT_NO_THROW(R_FrameAlloc(MEMORY_BLOCK_SIZE - 15));   // rounds down to the block
    // The message gives the rounded size, 16 above the request.
    EXPECT_THROW(R_FrameAlloc(MEMORY_BLOCK_SIZE), hxTestFatalError);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(),
              "R_FrameAlloc of " + std::to_string(MEMORY_BLOCK_SIZE + 16) + " exceeded MEMORY_BLOCK_SIZE");
}

TEST_F(RenderMemoryTest, ASwapReusesTheOtherRecordFromItsStartUnlessSurfacesAreLocked) {
    const int first = R_CurrentFrameDataIndex();
    void* a = R_FrameAlloc(64);
    R_SwapFrameDataRecords();
    EXPECT_NE(R_CurrentFrameDataIndex(), first);
    R_FrameAlloc(4096);
    R_SwapFrameDataRecords();
    EXPECT_EQ(R_CurrentFrameDataIndex(), first);
    EXPECT_EQ(R_FrameAlloc(64), a);   // from the start of its first block again
    // 64 + 16 bytes were taken from this record.
    EXPECT_GE(R_CurrentFrameDataRecord()->memoryHighwater, 80);

    r_lockSurfaces.SetInteger(1);
    R_SwapFrameDataRecords();
    R_SwapFrameDataRecords();
    EXPECT_EQ(R_CurrentFrameDataIndex(), first);
    void* b = R_FrameAlloc(16);
    // The first allocation took 80 bytes, so the next one follows it only if the record kept its
    // position through both swaps.
    EXPECT_EQ(Address(b), Address(a) + 80);   // nothing was reset
}

TEST_F(RenderMemoryTest, ZeroedAllocationsAreCleared) {
    uint8_t* p = static_cast<uint8_t*>(R_StaticAllocZeroed(100));
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0);
    R_StaticRelease(p);
    // Dirtied first: after two swaps the zeroed request lands on these same bytes, which fresh
    // memory might have held as zero anyway.
    std::memset(R_FrameAlloc(64), 0xff, 64);
    R_SwapFrameDataRecords();
    R_SwapFrameDataRecords();
    uint8_t* f = static_cast<uint8_t*>(R_FrameAllocZeroed(64));
    for (int i = 0; i < 64; i++) ASSERT_EQ(f[i], 0);
}

TEST_F(RenderMemoryTest, PixelRectExtendingRoundsTiesToEven) {
    hxPixelRect r;
    r.Clear();
    // The cleared rectangle is inside out, so the first point added sets both edges of each axis.
    EXPECT_EQ(r.x1, 32000);
    EXPECT_EQ(r.x2, -32000);
    // Both are ties: 10.5 goes down to 10 and 3.5 up to 4, where rounding halves up would give 11.
    r.ExtendToPoint(10.5f, 3.5f);
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.x2, 10);
    EXPECT_EQ(r.y1, 4);
    EXPECT_EQ(r.y2, 4);
    r.ExtendToPoint(-2.4f, 7.6f);
    EXPECT_EQ(r.x1, -2);
    EXPECT_EQ(r.y2, 8);
    hxPixelRect s = r;
    s.zmin = 0.5f;
    EXPECT_TRUE(r.Equals(s));   // depth is not compared
}

TEST_F(RenderMemoryTest, TransformModelPointsAndPlanesRoundTrip) {
    const hxMat3 axis(hxVec3(0, 1, 0), hxVec3(-1, 0, 0), hxVec3(0, 0, 1));   // a quarter turn
    float m[16];
    R_BuildModelMatrix(axis, hxVec3(10, 20, 30), m);
    hxVec3 world, back;
    R_ModelPointToWorld(m, hxVec3(1, 2, 3), world);
    // The axis rows weighted by the point give (-2, 1, 3), and the origin is added to that.
    EXPECT_EQ(world, hxVec3(8, 21, 33));
    R_WorldPointToModel(m, world, back);
    EXPECT_EQ(back, hxVec3(1, 2, 3));
    const hxPlane local(1, 0, 0, -1);   // x = 1 in the model
    hxPlane global, again;
    R_LocalPlaneToGlobal(m, local, global);
    EXPECT_FLOAT_EQ(global.Distance(world), local.Distance(hxVec3(1, 2, 3)));
    R_WorldPlaneToModel(m, global, again);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(again[i], local[i]);
}

TEST_F(RenderMemoryTest, TransformProjectedDepthApproachesButNeverReachesTheFarLimit) {
    float projection[16];
    hxPixelRect viewport{0, 0, 639, 479, 0.0f, 1.0f};
    R_BuildProjectionMatrix(projection, 90.0f, 73.74f, viewport, false);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float previous = 0.0f;
    for (float distance : {10.0f, 1000.0f, 1e5f, 1e7f}) {
        hxVec3 out;
        R_ProjectToDeviceCoords(identity, projection, hxVec3(0, 0, -distance), out);
        // Strictly greater, so the depths must stay distinct as floats even close to the limit.
        EXPECT_GT(out.z, previous);
        EXPECT_LT(out.z, 0.9995f + 1e-6f);
        previous = out.z;
    }
    EXPECT_NEAR(previous, 0.9995f, 1e-5f);
}

TEST_F(RenderMemoryTest, PolytopeACubeGivesSixQuadsAndSevenPlanesAreAnError) {
    TestCommon().Clear();
    // A plane is a normal and an offset, so {1, 0, 0, -8} is x = 8 facing out. The seventh is
    // there only to exceed the count.
    hxPlane planes[7] = {{1, 0, 0, -8}, {-1, 0, 0, -8}, {0, 1, 0, -8}, {0, -1, 0, -8},
                         {0, 0, 1, -8}, {0, 0, -1, -8}, {1, 1, 0, -100}};
    hxWinding* windings[6] = {};
    hxTriangleSurface* cube = R_PolytopeSurface(6, planes, windings);
    ASSERT_NE(cube, nullptr);
    // The faces share no vertices: 6 * 4 = 24, and two triangles a face make 36 indexes.
    EXPECT_EQ(cube->numVerts, 24);
    EXPECT_EQ(cube->numIndexes, 36);
    EXPECT_NEAR(cube->bounds[0].x, -8.0f, 1e-3f);
    EXPECT_NEAR(cube->bounds[1].z, 8.0f, 1e-3f);
    for (hxWinding* w : windings) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetNumPoints(), 4);
        // The windings belong to the caller and are freed apart from the surface.
        delete w;
    }
    R_FreeStaticTriSurfNow(cube);
    EXPECT_THROW(R_PolytopeSurface(7, planes, nullptr), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "R_PolytopeSurface: more than 6 planes");
}

}  // namespace
