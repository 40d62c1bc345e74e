// Word-at-a-time text equality and the string pool's and dictionaries' hashes, against hxStr's comparisons.
#include "baselib/containers/TextKeyOrder.h"
#include "baselib/text/Str.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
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
                    EXPECT_EQ(hxTextKey::NoCaseHash(x, length), hxTextKey::NoCaseHash(y, length));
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

// The ordering compare of texts of known length gives hxStr::CompareNoCase's sign: shared
// prefixes of every length (so the first difference falls in a whole word or the tail), one text
// a prefix of the other, case variants, and bytes 128-255 (below the end as signed characters).
TEST(TextKeyTest, CompareNoCaseOrdersAsTheTextComparison) {
    std::mt19937 rng(9);
    const char pool[] = "@AZ[`az{aZ_09 \x80\xC9\xE9\xFF";
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (size_t shared = 0; shared <= 24; shared++) {
        for (int trial = 0; trial < 60; trial++) {
            std::string a, b;
            for (size_t i = 0; i < shared; i++) {
                const char c = pool[rng() % (sizeof(pool) - 1)];
                a += c;
                // The same byte, or its other case where it is a letter.
                b += rng() % 2 && c >= 'A' && c <= 'Z' ? char(c + 32) : rng() % 2 && c >= 'a' && c <= 'z' ? char(c - 32) : c;
            }
            for (size_t n = rng() % 10; n > 0; n--) a += pool[rng() % (sizeof(pool) - 1)];
            for (size_t n = rng() % 10; n > 0; n--) b += pool[rng() % (sizeof(pool) - 1)];
            const int expected = sign(hxStr::CompareNoCase(a.c_str(), b.c_str()));
            ASSERT_EQ(sign(hxTextKey::CompareNoCase(a.data(), a.size(), b.data(), b.size())), expected)
                << shared << " '" << a << "' '" << b << "'";
            ASSERT_EQ(sign(hxTextKey::CompareNoCase(b.data(), b.size(), a.data(), a.size())), -expected);
        }
    }
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"", "", 0},           {"", "a", -1},          {"abcdefgh", "ABCDEFGH", 0}, {"abcdefgh", "abcdefghi", -1},
                 {"abcdefgh\xE9", "abcdefgh", -1}, {"Label 10", "label 09", 1}, {"_", "a", -1}, {"_", "A", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(sign(hxTextKey::CompareNoCase(c.a, strlen(c.a), c.b, strlen(c.b))), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(sign(hxStr::CompareNoCase(c.a, c.b)), c.expected) << c.a << " " << c.b;
    }
}
