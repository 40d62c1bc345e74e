// The elapsed-time clocks: the coarse count follows the fine one from the same origin.
#include "sys/Platform.h"

#include <gtest/gtest.h>

namespace {

TEST(ElapsedTime, TheCoarseClockStaysJustBehindTheFineOneAndNeverGoesBack) {
    int32_t lastCoarse = Sys_ElapsedMsCoarse();
    EXPECT_GE(lastCoarse, 0);
    for (int i = 0; i < 5; i++) {
        const int32_t fineBefore = Sys_ElapsedMs();
        const int32_t coarse = Sys_ElapsedMsCoarse();
        const int32_t fineAfter = Sys_ElapsedMs();
        EXPECT_GE(coarse, lastCoarse);
        EXPECT_LE(coarse, fineAfter);
        // A scheduler tick behind at most; a loaded machine gets a wide margin.
        EXPECT_GE(coarse, fineBefore - 100);
        lastCoarse = coarse;
        Sys_SleepMs(20);
    }
}

TEST(ElapsedTime, TheCoarseClockAdvancesWithRealTime) {
    const int32_t start = Sys_ElapsedMsCoarse();
    Sys_SleepMs(120);
    // At least the sleep less one tick of coarseness.
    EXPECT_GE(Sys_ElapsedMsCoarse() - start, 100);
}

}  // namespace
