// Crash damage scaling: the root between the medium and large speeds, full above, none below.
#include "matchmod/vehicle/VehicleDamage.h"
#include "baselib/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(VehicleDamageTest, CrashScaleRisesAsARootAndIsNeverNegativeOrNotFinite) {
    struct Case {
        float speed;
        float medium;
        float large;
        float scale;
    };
    const Case cases[] = {
        {250.0f, 200.0f, 300.0f, std::sqrt(0.5f)},
        {350.0f, 200.0f, 300.0f, 1.0f},
        {300.0f, 200.0f, 300.0f, 1.0f},
        {200.0f, 200.0f, 300.0f, 0.0f},
        // Between the small and medium speeds the root of a negative number once gave about -4.9.
        {150.0f, 200.0f, 300.0f, 0.0f},
        // Equal medium and large speeds once divided by zero.
        {150.0f, 200.0f, 200.0f, 0.0f},
        {200.0f, 200.0f, 200.0f, 0.0f},
        {201.0f, 200.0f, 200.0f, 1.0f},
        // All three at their default 0: every crash above speed 0 is full.
        {10.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    hxMath::Init();
    for (const Case& c : cases) {
        const float scale = VehicleCrashDamageScale(c.speed, c.medium, c.large);
        EXPECT_TRUE(std::isfinite(scale)) << c.speed << " " << c.medium << " " << c.large;
        EXPECT_NEAR(scale, c.scale, 1e-3f) << c.speed << " " << c.medium << " " << c.large;
        EXPECT_GE(scale, 0.0f);
    }
}

}  // namespace
