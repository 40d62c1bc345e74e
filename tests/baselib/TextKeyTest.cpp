// Word-at-a-time text equality and the string pool's hash, against hxStr's comparisons.
#include "baselib/containers/TextKey.h"
#include "baselib/text/Str.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

// Pairs of equal length at every start offset: case variants (equal), and texts that differ in
// one byte anywhere, including bytes next to the letters and bytes of 128-255 (equal only when
// the byte is a letter's other case).
TEST(TextKeyTest, EqualNoCaseAgreesWithCompareNoCase) {
    std::mt19937 rng(5);
    const char pool[] = "@AZ[`az{aZ_09\x80\xC9\xE9\xFF";
    for (size_t length = 0; length <= 40; length++) {
        for (size_t offset = 0; offset < 8; offset++) {
            for (int trial = 0; trial < 20; trial++) {
                char a[64], b[64];
                for (size_t i = 0; i < length; i++) {
                    a[offset + i] = pool[rng() % (sizeof(pool) - 1)];
                    char c = a[offset + i];
                    if (rng() % 2 && c >= 'A' && c <= 'Z') c = char(c + 32);
                    if (rng() % 2 && c >= 'a' && c <= 'z') c = char(c - 32);
                    b[(offset + 3) % 8 + i] = c;
                }
                char* x = a + offset;
                char* y = b + (offset + 3) % 8;
                if (length > 0 && trial % 2) y[rng() % length] = pool[rng() % (sizeof(pool) - 1)];
                x[length] = '\0';
                y[length] = '\0';
                const bool expected = hxStr::CompareNoCase(x, y) == 0;
                ASSERT_EQ(hxTextKey::EqualNoCase(x, y, length), expected) << length << " " << x << " " << y;
                if (expected) {
                    EXPECT_EQ(hxTextKey::PoolHash(x, length, false), hxTextKey::PoolHash(y, length, false));
                }
                if (std::string(x) == y) {
                    EXPECT_EQ(hxTextKey::PoolHash(x, length, true), hxTextKey::PoolHash(y, length, true));
                }
            }
        }
    }
}

// The tail of a text is its last bytes, whatever the length and however it is loaded.
TEST(TextKeyTest, TailWordsHoldTheLastBytes) {
    if constexpr (std::endian::native != std::endian::little) GTEST_SKIP();
    const char text[] = "abcdefghijklmnopq";
    for (size_t length = 1; length <= 16; length++) {
        for (size_t rest = 1; rest <= 8 && rest <= length; rest++) {
            uint64_t expected = 0;
            for (size_t i = 0; i < rest; i++) expected |= uint64_t(uint8_t(text[length - rest + i])) << (8 * i);
            EXPECT_EQ(hxTextKey::LoadTail(text, length, rest), expected) << length << " " << rest;
        }
    }
}
