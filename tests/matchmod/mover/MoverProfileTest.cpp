// A mover's profile split at the 16 ms frame: the worked cases, the speed rule, and the guards
// that make every profile finish with a finite speed; the 28-byte save record's layout.
#include "matchmod/game/GameLocal.h"
#include "matchmod/mover/MoverProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks how a timed or speed-driven move is split into accelerating, linear and decelerating
// stretches, and the byte layout of its save record. The expected times hold for a 16 ms frame, so
// the fixture pins the global frameMsec at 16 and puts the old value back for tests that run
// later. The table test feeds SplitCase rows through SplitMoverProfile, then follows
// NextMoverStage from the first stage to the end; the other tests check a single split or the raw
// bytes.
class MoverProfileTest : public testing::Test {
protected:
    void SetUp() override {
        savedFrame = gameLocal.frameMsec;
        gameLocal.frameMsec = 16;
    }
    void TearDown() override { gameLocal.frameMsec = savedFrame; }
    int savedFrame = 0;
};

// The braces of asked hold the total, accelerating and decelerating times in milliseconds, then
// the speed. The ints at the end are the results expected for that request.
struct SplitCase {
    const char* what;
    hxMoverTiming asked;
    bool bySpeed;
    float distance;
    int total, accel, linear, decel, first;
};

TEST_F(MoverProfileTest, SplitsFollowTheRulesAndEveryProfileFinishes) {
    // Worked rows: 50 units at 100 a second take 500 ms, which becomes 512, or 32 frames. Two 208
    // ms ramps to speed 100 would cover about 20.8 units, more than the 10 asked, so no linear
    // stretch is left. With 32 ms shared 16 to 1008, the accelerating ramp gets 0.5 ms and drops
    // to 0.
    const SplitCase cases[] = {
        {"overlapping ramps", {600, 500, 500, 0.0f}, false, 0.0f, 624, 320, 0, 304, ACCELERATION_STAGE},
        {"speed over 50 units", {0, 0, 0, 100.0f}, true, 50.0f, 512, 0, 512, 0, LINEAR_STAGE},
        {"ramps cover the distance", {0, 200, 200, 100.0f}, true, 10.0f, 416, 208, 0, 208, ACCELERATION_STAGE},
        {"rotation of time 0", {0, 0, 0, 100.0f}, false, 0.0f, 16, 0, 16, 0, LINEAR_STAGE},
        {"speed too high for the distance", {0, 0, 0, 1.0e6f}, true, 0.5f, 16, 0, 16, 0, LINEAR_STAGE},
        {"negative time", {-500, 0, 0, 0.0f}, true, 10.0f, 16, 0, 16, 0, LINEAR_STAGE},
        {"negative speed uses the time", {1000, 0, 0, -5.0f}, true, 10.0f, 1008, 0, 1008, 0, LINEAR_STAGE},
        {"accelerating share rounds to 0", {32, 16, 1008, 0.0f}, false, 0.0f, 32, 0, 0, 32, DECELERATION_STAGE},
        {"negative ramps count as none", {160, -32, -32, 0.0f}, false, 0.0f, 160, 0, 160, 0, LINEAR_STAGE},
        {"ramps and a linear stretch", {1000, 250, 250, 0.0f}, false, 0.0f, 1024, 256, 512, 256, ACCELERATION_STAGE},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The split writes whole-frame times back into its timing argument, so the const row is
        // copied first.
        hxMoverTiming timing = c.asked;
        const hxMoverSplit split = SplitMoverProfile(timing, c.bySpeed, c.distance);
        EXPECT_EQ(timing.moveTimeMs, c.total);
        EXPECT_EQ(split.accelMs, c.accel);
        EXPECT_EQ(split.linearMs, c.linear);
        EXPECT_EQ(split.decelMs, c.decel);
        EXPECT_EQ(split.firstStage, c.first);
        EXPECT_TRUE(std::isfinite(split.scale));
        EXPECT_GT(split.scale, 0.0f);

        // Walking the stages from the first: each one visited has a length, and they add up.
        const int lengths[3] = {split.accelMs, split.linearMs, split.decelMs};
        int stage = split.firstStage;
        int sum = 0;
        // A profile has at most three stretches, so the guard ends the walk if a wrong successor
        // would make it circle.
        for (int guard = 0; stage != FINISHED_STAGE && guard < 4; guard++) {
            // The stage doubles as the index, so the stage constants must run 0, 1, 2 in the order
            // accelerating, linear, decelerating.
            EXPECT_GT(lengths[stage], 0) << "stage " << stage;
            sum += lengths[stage];
            stage = NextMoverStage(stage, split.linearMs, split.decelMs);
        }
        EXPECT_EQ(stage, FINISHED_STAGE);
        EXPECT_EQ(sum, timing.moveTimeMs);
    }
}

TEST_F(MoverProfileTest, TheWorkedSplitKeepsTheSnappedRampsAndItsFullSpeed) {
    hxMoverTiming timing{600, 500, 500, 0.0f};
    const hxMoverSplit split = SplitMoverProfile(timing, false, 0.0f);
    // The caller's ramps come back snapped from 500 to 512, not cut to the 320 and 304 that the
    // split itself uses.
    EXPECT_EQ(timing.accelTimeMs, 512);
    EXPECT_EQ(timing.decelTimeMs, 512);
    EXPECT_FLOAT_EQ(split.scale, 1000.0f / (624.0f - 312.0f));
    // The trapezoid covers the distance: full speed times (total - half the ramps) in seconds.
    EXPECT_NEAR(split.scale * (624.0f - 0.5f * 624.0f) / 1000.0f, 1.0f, 1e-6f);
}

TEST_F(MoverProfileTest, AFarMoveAtACrawlStaysInsideTheTimeRange) {
    // 1e30 units at 0.001 a second need far more milliseconds than an int holds, yet the total
    // must still be positive whole frames.
    hxMoverTiming timing{0, 0, 0, 0.001f};
    const hxMoverSplit split = SplitMoverProfile(timing, true, 1.0e30f);
    EXPECT_GT(timing.moveTimeMs, 0);
    EXPECT_EQ(timing.moveTimeMs % 16, 0);
    EXPECT_TRUE(std::isfinite(split.scale));
}

TEST_F(MoverProfileTest, TheRecordIsFourLittleEndianIntsThenThreeFloats) {
    const float velocity[3] = {1.0f, -2.0f, 0.5f};
    uint8_t bytes[MOVER_PROFILE_BYTES];
    // The filler makes a byte that the writer skips show up in the comparison.
    std::memset(bytes, 0xCD, sizeof(bytes));
    WriteMoverProfileBytes(2, 320, -1, 0x01020304, velocity, bytes);
    const uint8_t golden[MOVER_PROFILE_BYTES] = {
        0x02, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F,
    };
    EXPECT_EQ(std::memcmp(bytes, golden, sizeof(golden)), 0);

    int32_t stage = 0, accel = 0, linear = 0, decel = 0;
    float back[3] = {};
    // Reading the golden bytes rather than the written ones keeps an error shared by writer and
    // reader from cancelling out.
    ReadMoverProfileBytes(golden, stage, accel, linear, decel, back);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(accel, 320);
    EXPECT_EQ(linear, -1);
    EXPECT_EQ(decel, 0x01020304);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], -2.0f);
    EXPECT_EQ(back[2], 0.5f);
}

}  // namespace
