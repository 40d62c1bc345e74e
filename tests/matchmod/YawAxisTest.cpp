// hxYawAxis: every element of the turn about the vertical, signed zeros included, is the one the
// full conversion of the same angles gives.
#include "matchmod/YawAxis.h"

#include "baselib/math/Angles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

void ExpectBitwiseSame(float yaw) {
    const hxMat3 full = hxAngles(0.0f, yaw, 0.0f).ToMat3();
    const hxMat3 fast = hxYawAxis(yaw);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(fast[r][c]), std::bit_cast<uint32_t>(full[r][c]))
                << "yaw " << yaw << " element " << r << "," << c;
        }
    }
}

TEST(YawAxisTest, MatchesTheFullConversionBitForBit) {
    // The quarter turns give zero sines and cosines of either sign; the rest are ordinary,
    // huge, tiny or not numbers at all.
    const std::vector<float> yaws = {0.0f,    -0.0f,   90.0f,  -90.0f, 180.0f,  -180.0f, 270.0f, 360.0f,
                                     45.0f,   -135.5f, 1e-30f, 1e30f,  -1e30f,  720.25f,
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
    for (float yaw : yaws) ExpectBitwiseSame(yaw);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> any(-720.0f, 720.0f);
    for (int i = 0; i < 2000; i++) ExpectBitwiseSame(any(rng));
}

}  // namespace
