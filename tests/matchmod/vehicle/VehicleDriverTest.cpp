// The vehicle driver's movement bytes and arrival ratio.
#include "matchmod/vehicle/VehicleDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(VehicleDriverTest, MovementProductsAreClampedToASignedByte) {
    const struct {
        float product;
        int expected;
    } cases[] = {{200.0f, 127}, {-200.0f, -127}, {127.0f, 127}, {-128.0f, -127}, {64.9f, 64}, {0.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(VehicleDriverMoveByte(c.product), c.expected) << c.product;
}

TEST(VehicleDriverTest, AZeroStartDistanceCountsAsArrived) {
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(50.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(25.0f, 100.0f), 0.75f);
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(150.0f, 100.0f), 0.0f);
}

}  // namespace
