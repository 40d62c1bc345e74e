// The vehicle driver's movement bytes and arrival ratio.
#include "matchmod/vehicle/VehicleDriver.h"

#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Checks that thrust products turn into whole numbers from -127 to 127, that distances turn into a
// progress ratio, and that a goal is saved in a fixed byte layout and read back. The tests call
// free functions directly and share no state.
TEST(VehicleDriverTest, MovementProductsAreClampedToASignedByte) {
    const struct {
        float product;
        int expected;
    } cases[] = {{200.0f, 127}, {-200.0f, -127}, {127.0f, 127}, {-128.0f, -127}, {64.9f, 64}, {0.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(VehicleDriverMoveByte(c.product), c.expected) << c.product;
}

// The ratio is the share of the start distance already covered: 1 - 25 / 100 = 0.75. It stops at 0
// when the driver is further away than at the start, as with 150 of 100.
TEST(VehicleDriverTest, AZeroStartDistanceCountsAsArrived) {
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(50.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(25.0f, 100.0f), 0.75f);
    EXPECT_FLOAT_EQ(VehicleDriverArrivalRatio(150.0f, 100.0f), 0.0f);
}

TEST(VehicleDriverTest, AGoalIsSavedAsItsTwentyBytes) {
    wzDriverGoal goal;
    // Four different bytes, so a change of byte order would show in the comparison.
    goal.stop.SetSpawnId(0x01020304);
    goal.startDistance = 1.0f;
    goal.minDistance = -2.0f;
    goal.throttle = 0.5f;
    goal.leaveVehicle = true;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { WriteDriverGoal(&save, goal); });
    // Five fields of four bytes each; the flag is widened to the same size as the others.
    const std::vector<uint8_t> golden = {0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00,
                                         0x00, 0xc0, 0x00, 0x00, 0x00, 0x3f, 0x01, 0x00, 0x00, 0x00};
    // The save file's own closing bytes follow the record.
    const size_t closing = Saved([](hxSaveGame&) {}).size();
    ASSERT_EQ(bytes.size(), golden.size() + closing);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), golden);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    wzDriverGoal back;
    ReadDriverGoal(&restore, back);
    EXPECT_EQ(back.stop.GetSpawnId(), 0x01020304);
    EXPECT_FLOAT_EQ(back.minDistance, -2.0f);
    EXPECT_FLOAT_EQ(back.throttle, 0.5f);
    EXPECT_TRUE(back.leaveVehicle);
}

}  // namespace
