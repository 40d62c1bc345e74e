// Extrapolations and accelerate/decelerate interpolations against their closed forms: clamping
// at the end, no-stop, caching, zero durations, the ramp sharing and the phase hand-over.
#include "matchmod/physics/Extrapolate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

hxExtrapolation<hxVec3> Linear(int type) {
    hxExtrapolation<hxVec3> e;
    e.Assign(1000, 2000, hxVec3(0, 0, 0), hxVec3(0, 0, 0), hxVec3(100, 0, 0), type);
    return e;
}

TEST(ExtrapolateTest, LinearStopsAtItsEndUnlessNoStop) {
    struct Case {
        int type;
        float time;
        float x;
    };
    const Case cases[] = {
        {EXTRAP_LINEAR, 500, 0},    {EXTRAP_LINEAR, 2000, 100},  {EXTRAP_LINEAR, 3000, 200},
        {EXTRAP_LINEAR, 4000, 200}, {EXTRAP_LINEAR, 90000, 200}, {EXTRAP_LINEAR | EXTRAP_NO_STOP, 4000, 300},
    };
    for (const Case& c : cases) {
        hxExtrapolation<hxVec3> e = Linear(c.type);
        const hxVec3 v = e.ValueAt(c.time);
        // Elapsed milliseconds times 0.001 rounds in single precision.
        EXPECT_NEAR(v.x, c.x, 1e-4f) << c.type << " at " << c.time;
        EXPECT_EQ(v.y, 0.0f);
        // Asked again at the same time, the cache answers the same.
        EXPECT_EQ(e.ValueAt(c.time), v);
    }
    EXPECT_EQ(Linear(EXTRAP_LINEAR).EndTime(), 3000.0f);
    EXPECT_EQ(Linear(EXTRAP_LINEAR | EXTRAP_NO_STOP).EndTime(), 0.0f);
    EXPECT_TRUE(Linear(EXTRAP_LINEAR).IsDone(3000));
    EXPECT_FALSE(Linear(EXTRAP_LINEAR).IsDone(2999));
    EXPECT_FALSE(Linear(EXTRAP_LINEAR | EXTRAP_NO_STOP).IsDone(1e9f));
}

TEST(ExtrapolateTest, ProfilesFollowTheirClosedForms) {
    // Over 1 s with speed 10: the accelerating sine covers (1 - cos(f·π/2))·√½·10 and so on.
    struct Case {
        int type;
        double (*value)(double f);
        double (*speed)(double f);
    };
    const Case cases[] = {
        {EXTRAP_ACCEL_LINEAR, [](double f) { return 0.5 * f * f * 10.0; }, [](double f) { return f * 10.0; }},
        {EXTRAP_DECEL_LINEAR, [](double f) { return (f - 0.5 * f * f) * 10.0; },
         [](double f) { return (1.0 - f) * 10.0; }},
        {EXTRAP_ACCEL_SINE, [](double f) { return (1.0 - std::cos(f * M_PI / 2)) * 10.0 * std::sqrt(0.5); },
         [](double f) { return std::sin(f * M_PI / 2) * 10.0; }},
        {EXTRAP_DECEL_SINE, [](double f) { return std::sin(f * M_PI / 2) * 10.0 * std::sqrt(0.5); },
         [](double f) { return std::cos(f * M_PI / 2) * 10.0; }},
    };
    for (const Case& c : cases) {
        for (double f : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            hxExtrapolation<float> e;
            e.Assign(100, 1000, 5.0f, 0.0f, 10.0f, c.type);
            const float t = static_cast<float>(100 + 1000 * f);
            EXPECT_NEAR(e.ValueAt(t), 5.0 + c.value(f), 1e-5) << c.type << " f " << f;
            EXPECT_NEAR(e.SpeedAt(t), c.speed(f), 1e-5) << c.type << " f " << f;
        }
        // No length: the start value at every time from the start on, and no speed.
        hxExtrapolation<float> flat;
        flat.Assign(100, 0, 5.0f, 0.0f, 10.0f, c.type);
        EXPECT_EQ(flat.ValueAt(100), 5.0f);
        EXPECT_EQ(flat.ValueAt(5000), 5.0f);
        EXPECT_EQ(flat.SpeedAt(200), 0.0f);
    }
}

TEST(ExtrapolateTest, SpeedIsZeroWithoutADurationAndUnknownTypesComputeNothing) {
    hxExtrapolation<hxVec3> drift;
    drift.Assign(0, 0, hxVec3(0, 0, 0), hxVec3(0, 0, 0), hxVec3(10, 0, 0), EXTRAP_LINEAR | EXTRAP_NO_STOP);
    EXPECT_EQ(drift.SpeedAt(500), hxVec3(0, 0, 0));
    EXPECT_EQ(drift.ValueAt(500), hxVec3(5, 0, 0));   // it still moves
    EXPECT_EQ(drift.EndTime(), 0.0f);

    hxExtrapolation<float> odd;
    odd.Assign(0, 1000, 7.0f, 3.0f, 1.0f, 0x80);
    EXPECT_EQ(odd.ValueAt(500), 7.0f);   // the cached start value
    EXPECT_EQ(odd.SpeedAt(500), 3.0f);   // the base speed
}

TEST(ExtrapolateTest, RampsLongerThanTheMoveShareIt) {
    hxAccelDecelInterpolation<float> ramp;
    ramp.Assign(0, 600, 600, 1000, 0.0f, 100.0f);
    EXPECT_EQ(ramp.accelTime, 500.0f);
    EXPECT_EQ(ramp.decelTime, 500.0f);
    EXPECT_EQ(ramp.linearTime, 0.0f);
    EXPECT_EQ(ramp.extrapolate.type, EXTRAP_ACCEL_LINEAR);
    EXPECT_EQ(ramp.extrapolate.duration, 500.0f);
}

TEST(ExtrapolateTest, InterpolationCoversTheWholeMove) {
    hxAccelDecelInterpolation<float> flat;
    flat.Assign(1000, 0, 0, 1000, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(flat.extrapolate.speed, 100.0f);
    EXPECT_FLOAT_EQ(flat.ValueAt(1500), 50.0f);
    EXPECT_FLOAT_EQ(flat.ValueAt(2000), 100.0f);
    EXPECT_FLOAT_EQ(flat.ValueAt(900), 0.0f);   // before the start: the start value

    hxAccelDecelInterpolation<float> eased;
    eased.Assign(1000, 250, 250, 1000, 0.0f, 100.0f);
    EXPECT_NEAR(eased.extrapolate.speed, 133.333f, 1e-3f);
    EXPECT_NEAR(eased.ValueAt(1249.999f), 16.667f, 1e-2f);
    // At the accelerating phase's end the constant phase takes over, from the same value.
    EXPECT_NEAR(eased.ValueAt(1250), 16.667f, 1e-3f);
    EXPECT_EQ(eased.extrapolate.type, EXTRAP_LINEAR);
    EXPECT_NEAR(eased.ValueAt(1500), 50.0f, 1e-3f);
    EXPECT_NEAR(eased.ValueAt(1750), 83.333f, 1e-3f);
    EXPECT_EQ(eased.extrapolate.type, EXTRAP_DECEL_LINEAR);
    EXPECT_NEAR(eased.ValueAt(2000), 100.0f, 1e-3f);
    EXPECT_TRUE(eased.IsDone(2000));
    EXPECT_FALSE(eased.IsDone(1999));

    // Invalidated, the next query re-assigns its phase though the time stays in the same one.
    eased.ValueAt(1800);
    eased.extrapolate.startTime = -12345;
    eased.Invalidate();
    EXPECT_EQ(eased.extrapolate.type, EXTRAP_BASE_ONLY);
    EXPECT_NEAR(eased.ValueAt(1800), 89.333f, 1e-3f);
    EXPECT_EQ(eased.extrapolate.startTime, 1750.0f);
}

TEST(ExtrapolateTest, AZeroDurationKeepsTheEarlierLinearTime) {
    hxAccelDecelInterpolation<float> ramp;
    ramp.Assign(0, 100, 100, 1000, 0.0f, 10.0f);
    ramp.Assign(0, 30, 40, 0, 0.0f, 0.0f);
    EXPECT_EQ(ramp.linearTime, 800.0f);
    EXPECT_EQ(ramp.Duration(), 870.0f);
}

}  // namespace
