// The game-wide constants: the wire widths derived from their bounds, the physics snapshot pairs,
// the gravity of move prediction and the camera start delay.
#include "baselib/msg/BitMsg.h"
#include "matchmod/GameConstants.h"
#include "matchmod/physics/SnapshotBits.h"

#include <gtest/gtest.h>

#include <cstdint>

// The expected width is the whole part of log2 plus one: 999 lies below 2^10 and takes 10 bits,
// while 1024 is 2^10 itself and takes 11. The 1e20 case lies between 2^66 and 2^67, so the count
// has to work beyond the range of a 64-bit integer.
TEST(GameConstantsTest, TheBitCountOfAValueHoldsItsIntegerPart) {
    const struct {
        float value;
        int bits;
    } cases[] = {{1.0f, 1}, {8.0f, 4}, {100.0f, 7}, {999.0f, 10}, {1024.0f, 11}, {1099.0f, 11},
                 {4000.0f, 12}, {16000.0f, 14}, {1e20f, 67}};
    for (const auto& c : cases) EXPECT_EQ(BitsForFloat(c.value), c.bits) << c.value;
}

TEST(GameConstantsTest, WidthsDelayAndGravity) {
    const int widths[] = {MP_SCORE_BITS,    MP_WINS_BITS,    MP_PING_BITS,         MP_INSTANCE_BITS,
                          STAT_DEATHS_BITS, STAT_KILLS_BITS, MP_TOURNEY_STATE_BITS};
    // A negative width marks a signed field: -11 means 11 bits including the sign, which holds
    // -1024 to 1023. The positive widths are unsigned, so 10 bits hold 0 to 1023.
    const int expected[] = {-11, 7, 10, 4, 10, 10, 3};
    for (int i = 0; i < 7; i++) EXPECT_EQ(widths[i], expected[i]) << i;
    EXPECT_EQ(CAMERA_START_DELAY_MS, 2000);
    EXPECT_EQ(DEFAULT_GRAVITY_VECTOR.x, 0.0f);
    EXPECT_EQ(DEFAULT_GRAVITY_VECTOR.y, 0.0f);
    EXPECT_EQ(DEFAULT_GRAVITY_VECTOR.z, -1066.0f);
}

TEST(GameConstantsTest, PhysicsSnapshotPairsFillSixteenBits) {
    const struct {
        int exponent, mantissa, wantExponent, wantMantissa;
    } pairs[] = {
        {PMONSTER_VELOCITY_EXPONENT_BITS, PMONSTER_VELOCITY_MANTISSA_BITS, 5, 10},
        {RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS, 5, 10},
        {RB_LINEAR_MOMENTUM_EXPONENT_BITS, RB_LINEAR_MOMENTUM_MANTISSA_BITS, 8, 7},
        {RB_ANGULAR_MOMENTUM_EXPONENT_BITS, RB_ANGULAR_MOMENTUM_MANTISSA_BITS, 8, 7},
        {AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS, 5, 10},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(p.exponent, p.wantExponent);
        EXPECT_EQ(p.mantissa, p.wantMantissa);
        // The leading 1 is the sign bit, so 1 + 5 + 10 and 1 + 8 + 7 both give 16.
        EXPECT_EQ(1 + p.exponent + p.mantissa, 16);
    }
    // The bound itself survives the packing to within its mantissa.
    const int packed = hxMath::FloatToBits(RB_VELOCITY_MAX, RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS);
    // The comparison is exact, so the bound itself must fit the ten mantissa bits; a bound needing
    // more significant bits would fail here.
    EXPECT_EQ(hxMath::BitsToFloat(packed, RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS), RB_VELOCITY_MAX);
}

// The extreme scores pass the signed score field unchanged, and so do the other fields' bounds.
TEST(GameConstantsTest, FieldBoundsRoundTripThroughTheirWidths) {
    const struct {
        int32_t value;
        int bits;
    } cases[] = {{-100, MP_SCORE_BITS}, {999, MP_SCORE_BITS}, {0, MP_SCORE_BITS},  {100, MP_WINS_BITS},
                 {999, MP_PING_BITS},   {8, MP_INSTANCE_BITS}, {3, MP_TOURNEY_STATE_BITS},
                 {999, STAT_DEATHS_BITS}, {999, STAT_KILLS_BITS}};
    uint8_t buffer[64];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    int total = 0;
    for (const auto& c : cases) {
        msg.WriteBits(c.value, c.bits);
        // The sign of a width is a marker and not a size, so its magnitude is summed: 11 + 11 + 11
        // + 7 + 10 + 4 + 3 + 10 + 10 = 77 bits.
        total += c.bits < 0 ? -c.bits : c.bits;
    }
    EXPECT_EQ(msg.GetNumBitsWritten(), total);
    msg.BeginReading();
    // The fields are read back in the order and with the widths they were written. The negative
    // width is needed again here, or -100 would return as a positive number.
    for (const auto& c : cases) EXPECT_EQ(msg.ReadBits(c.bits), c.value) << c.value << " in " << c.bits;
}
