// Colour packing with its out-of-range and sign cases, unpacking, and the colour constants.
#include "baselib/Lib.h"
#include "baselib/math/Vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

// Checks the conversion between float colours and 32-bit words in both directions, and the named
// colours. Packing multiplies a component by 255, drops the fraction and keeps the low byte, with
// x in the lowest byte and w in the highest. Unpacking scales each byte by 1/255.
TEST(ColorTest, ComponentsPackToTheirLowByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float c;
        uint32_t byte;
    };
    // Values a little above 1 are not clamped: 2.0 gives 510, or 0x1FE, whose low byte is 254.
    // Clamping starts only where the product reaches 2^32, which gives 255; negative values and
    // NaN give 0. Fractions are cut, so 0.5 becomes 127.
    const Case cases[] = {
        {1.0f, 255},     {0.5f, 127},        {0.0f, 0},          {-0.0f, 0},
        {-0.5f, 0},      {0.999f, 254},      {2.0f, 254},        {256.0f / 255.0f, 0},
        {1e10f, 255},    {-1e10f, 0},        {nan, 0},           {-nan, 0},
        {inf, 255},      {-inf, 0},          {1.0f / 255.0f, 1},
        {16843008.0f, 0},    // times 255 is 2^32 - 256, the largest value in range
        {16843010.0f, 255},  // times 255 rounds to 2^32: all ones
    };
    for (const Case& c : cases) {
        // The bits are printed too, since 0 and -0 or the two NaNs are hard to tell apart as
        // numbers.
        SCOPED_TRACE(testing::Message() << "component " << c.c << " bits 0x" << std::hex
                                        << std::bit_cast<uint32_t>(c.c));
        EXPECT_EQ(ColorToDword(hxVec4(c.c, 0, 0, 0)), c.byte);
        EXPECT_EQ(ColorToDword(hxVec4(0, c.c, 0, 0)), c.byte << 8);
        EXPECT_EQ(ColorToDword(hxVec4(0, 0, c.c, 0)), c.byte << 16);
        EXPECT_EQ(ColorToDword(hxVec4(0, 0, 0, c.c)), c.byte << 24);
        // The multiplication copies the byte into the three low bytes, as in 127 to 0x7F7F7F; the
        // top byte stays 0.
        EXPECT_EQ(Color3ToDword(hxVec3(c.c, c.c, c.c)), c.byte * 0x010101u);
    }
    EXPECT_EQ(ColorToDword(hxVec4(1, 1, 1, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(ColorToDword(hxVec4(0.5f, 0.5f, 0.5f, 0.5f)), 0x7F7F7F7Fu);
    EXPECT_EQ(Color3ToDword(hxVec3(1, 1, 1)), 0x00FFFFFFu);
    EXPECT_EQ(ColorToDword(orangeColor), 0xFF007FFFu);
    EXPECT_EQ(colorByteMask[0], 255u);
    EXPECT_EQ(colorByteMask[1], 0u);
}

TEST(ColorTest, WordsUnpackInStepsOfOneOver255) {
    hxVec4 c;
    DwordToColor(0xFF000080u, c);
    EXPECT_EQ(c.x, 0.50196081f);
    // Float equality is exact here, so the product with 1/255 has to stay in this form: dividing
    // by 255 can round differently.
    EXPECT_EQ(c.x, 128.0f * (1.0f / 255.0f));
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.w, 1.0f);

    // Starts at 9 so that a component left unwritten would show. The word's top byte, 0xAB, must
    // have no effect.
    hxVec3 c3(9, 9, 9);
    DwordToColor3(0xAB102030u, c3);
    EXPECT_EQ(c3.x, 48.0f * (1.0f / 255.0f));
    EXPECT_EQ(c3.y, 32.0f * (1.0f / 255.0f));
    EXPECT_EQ(c3.z, 16.0f * (1.0f / 255.0f));
}

TEST(ColorTest, ConstantsHoldTheirValues) {
    struct Case {
        // A reference, so the table reads the constants themselves.
        const hxVec4& color;
        float r, g, b;
    };
    const Case cases[] = {
        {blackColor, 0, 0, 0},          {whiteColor, 1, 1, 1},
        {redColor, 1, 0, 0},            {greenColor, 0, 1, 0},
        {blueColor, 0, 0, 1},           {yellowColor, 1, 1, 0},
        {magentaColor, 1, 0, 1},        {cyanColor, 0, 1, 1},
        {orangeColor, 1, 0.5f, 0},      {purpleColor, 0.6f, 0, 0.6f},
        {pinkColor, 0.73f, 0.4f, 0.48f}, {brownColor, 0.4f, 0.35f, 0.08f},
        {lightGreyColor, 0.75f, 0.75f, 0.75f}, {mediumGreyColor, 0.5f, 0.5f, 0.5f},
        {darkGreyColor, 0.25f, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.x, c.r);
        EXPECT_EQ(c.color.y, c.g);
        EXPECT_EQ(c.color.z, c.b);
        EXPECT_EQ(c.color.w, 1.0f);
    }
}
