// Byte order and sixtets, checked against byte layouts written out by hand.
#include "baselib/Lib.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

// Checks the byte order helpers and the packing of 24-bit values into four sixtets. The
// expectations hold for a little-endian host: there the BigEndian functions must reverse bytes and
// the LittleEndian ones must hand their input back. Results are compared with literal layouts or
// with the compiler's own byte swap, and swapping twice or packing and unpacking must return the
// input.
TEST(ByteOrderTest, HostIsLittleEndianAndTableIsChosenForIt) {
    ByteOrderInit();
    EXPECT_FALSE(IsBigEndianHost());
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};   // most significant first
    int32_t stored;
    std::memcpy(&stored, bytes, 4);
    EXPECT_EQ(BigEndianLong(stored), 0x11223344);
    EXPECT_EQ(LittleEndianLong(stored), stored);
    EXPECT_EQ(LittleEndianLong(0x44332211), 0x44332211);
}

TEST(ByteOrderTest, ShortsSwapAndSignExtend) {
    struct Case {
        int16_t in;
        int32_t big, little;
    };
    // Both directions return a 32-bit value that is sign-extended from the 16-bit result: 0x0080
    // swaps to 0x8000, which has its top bit set and so reads as -32768.
    const Case cases[] = {
        {0x0080, -32768, 0x0080},
        {0x0102, 0x0201, 0x0102},
        {-1, -1, -1},
        {static_cast<int16_t>(0x8000), 0x0080, -32768},
        {0x7F00, 0x007F, 0x7F00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BigEndianShort(c.in), c.big) << c.in;
        EXPECT_EQ(LittleEndianShort(c.in), c.little) << c.in;
        EXPECT_EQ(SwapShort(c.in), c.big);
        EXPECT_EQ(KeepShort(c.in), c.little);
        // The widened result has to be cut back to 16 bits before it can be swapped a second time.
        EXPECT_EQ(BigEndianShort(static_cast<int16_t>(BigEndianShort(c.in))), c.in);
    }
}

TEST(ByteOrderTest, FloatsReverseTheirBitPattern) {
    EXPECT_EQ(std::bit_cast<uint32_t>(BigEndianFloat(1.0f)), 0x0000803Fu);
    EXPECT_EQ(LittleEndianFloat(1.5f), 1.5f);
    // A pattern that is a NaN once swapped still comes back bit for bit.
    for (uint32_t bits : {0x0000C07Fu, 0x12345678u, 0x80000000u, 0x7FC00001u}) {
        // Comparisons go through the bits because a NaN never equals itself: 0x0000C07F swaps to
        // 0x7FC00000, which is a NaN, and 0x7FC00001 already starts as one.
        float f = std::bit_cast<float>(bits);
        EXPECT_EQ(std::bit_cast<uint32_t>(SwapFloat(f)), __builtin_bswap32(bits));
        EXPECT_EQ(std::bit_cast<uint32_t>(BigEndianFloat(BigEndianFloat(f))), bits);
    }
    EXPECT_EQ(SwapLong(0x11223344), 0x44332211);
    EXPECT_EQ(SwapLong(static_cast<int32_t>(0x80000001u)), 0x01000080);
}

TEST(ByteOrderTest, SwapArrayReversesEachElement) {
    struct Case {
        int elementSize, count;
        uint8_t expected[8];
    };
    // Only elementSize * count bytes may change. With {3, 2} the first six bytes become 3 2 1 6 5
    // 4 while 7 and 8 stay, and a count of 0 changes nothing.
    const Case cases[] = {
        {4, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
        {2, 2, {2, 1, 4, 3, 5, 6, 7, 8}},
        {1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {8, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
        {3, 2, {3, 2, 1, 6, 5, 4, 7, 8}},
        {4, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        SwapArray(bytes, c.elementSize, c.count);
        EXPECT_EQ(std::memcmp(bytes, c.expected, 8), 0) << c.elementSize << "x" << c.count;

        uint8_t big[8] = {1, 2, 3, 4, 5, 6, 7, 8}, little[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        BigEndianArray(big, c.elementSize, c.count);
        LittleEndianArray(little, c.elementSize, c.count);
        EXPECT_EQ(std::memcmp(big, c.expected, 8), 0);
        EXPECT_EQ(little[0], 1);
        EXPECT_EQ(little[7], 8);
    }
}

TEST(ByteOrderTest, SixtetsOfBothVariants) {
    uint8_t little[4], big[4];
    IntToSixtetsLittle(little, 0x000041);
    IntToSixtetsBig(big, 0x000041);
    // The little variant starts with the top six bits of the lowest byte: 0x41 >> 2 is 16, and the
    // two bits left over, 01, lead the next sixtet as 1 << 4 = 16. The big variant takes six bits
    // at a time from the bottom: 0x41 & 63 is 1 and 0x41 >> 6 is 1.
    EXPECT_EQ((std::array<int, 4>{little[0], little[1], little[2], little[3]}),
              (std::array<int, 4>{16, 16, 0, 0}));
    EXPECT_EQ((std::array<int, 4>{big[0], big[1], big[2], big[3]}),
              (std::array<int, 4>{1, 1, 0, 0}));

    // Round trips keep the low 24 bits; every sixtet stays below 64.
    uint32_t state = 12345;
    for (int i = 0; i < 2000; i++) {
        // Unsigned arithmetic wraps, so the sequence is the same on each run and also fills the
        // top eight bits that packing must drop.
        state = state * 1664525u + 1013904223u;
        int32_t value = static_cast<int32_t>(state);
        IntToSixtetsLittle(little, value);
        IntToSixtetsBig(big, value);
        for (int k = 0; k < 4; k++) {
            ASSERT_LT(little[k], 64);
            ASSERT_LT(big[k], 64);
        }
        EXPECT_EQ(SixtetsToIntLittle(little), value & 0xFFFFFF);
        EXPECT_EQ(SixtetsToIntBig(big), value & 0xFFFFFF);
        uint8_t chosen[4];
        IntToSixtets(chosen, value);
        // The function without a suffix must give the little variant's layout on this host.
        EXPECT_EQ(std::memcmp(chosen, little, 4), 0);
        EXPECT_EQ(SixtetsToInt(chosen), value & 0xFFFFFF);
    }
    // The last input is not masked in either reader.
    const uint8_t wide[4] = {0, 0, 0, 0xFF};
    EXPECT_EQ(SixtetsToIntLittle(wide), 0xFF << 16);
    EXPECT_EQ(SixtetsToIntBig(wide), 0xFF << 18);
}
