// The least PVS: 64 current-set slots whose handles are checked.
#include "matchmod/Pvs.h"
#include "tests/matchmod/GameFixture.h"

namespace {

// Takes every current-set slot, then frees, reuses and misuses one of them. It shows that a handle
// is good only for the allocation that returned it.
class PvsTest : public GameFixture {};

}  // namespace

TEST_F(PvsTest, PVSHandlesAreCheckedAnd64AtATime) {
    hxPVS pvs;
    pvs.Init(4);
    hxPVSHandle handles[hxPVS::MAX_CURRENT_PVS];
    for (hxPVSHandle& handle : handles) handle = pvs.AllocCurrentPVS(nullptr, 0);
    EXPECT_TRUE(pvs.InCurrentPVS(handles[5], 3));
    EXPECT_THROW(pvs.AllocCurrentPVS(nullptr, 0), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxPVS::AllocCurrentPVS: no free PVS left");
    pvs.FreeCurrentPVS(handles[5]);
    EXPECT_FALSE(pvs.InCurrentPVS(handles[5], 3));
    EXPECT_THROW(pvs.FreeCurrentPVS(handles[5]), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxPVS::FreeCurrentPVS: invalid handle");
    const hxPVSHandle merged = pvs.MergeCurrentPVS(handles[0], handles[1]);
    // Slot 5 is the only free one, so the merged set must land there.
    EXPECT_EQ(merged.i, 5);
    // The old handle names slot 5, which is in use again, so the slot number alone cannot make a
    // handle valid.
    EXPECT_THROW(pvs.MergeCurrentPVS(handles[5], handles[1]), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxPVS::MergeCurrentPVS: invalid handle");
}
