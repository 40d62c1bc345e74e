// Colour escapes of hxStr: recognition, stripping, visible length and comparison.
#include "baselib/text/Str.h"
#include "baselib/math/Vector.h"

#include <gtest/gtest.h>

#include <string>

TEST(StrColorTest, IsColorCode) {
    const struct {
        const char* text;
        int32_t length;
        int32_t type;  // -1: type out left untouched
    } cases[] = {
        {"^1x", 2, HX_ESCAPE_DIGIT}, {"^9", 2, HX_ESCAPE_DIGIT}, {"^:", 2, HX_ESCAPE_DIGIT},
        {"^^1", 0, -1}, {"x^1", 0, -1}, {"", 0, -1},
        {"^c12", 0, HX_ESCAPE_NONE}, {"^c123", 5, HX_ESCAPE_C}, {"^C950x", 5, HX_ESCAPE_C},
        {"^iqad", 5, HX_ESCAPE_I}, {"^Iqa", 0, HX_ESCAPE_NONE},
        {"^n", 0, HX_ESCAPE_NR}, {"^nA", 3, HX_ESCAPE_NR}, {"^N1", 3, HX_ESCAPE_NR},
        {"^r", 2, HX_ESCAPE_NR}, {"^R", 2, HX_ESCAPE_NR},
        {"^+", 2, HX_ESCAPE_C}, {"^-", 2, HX_ESCAPE_C},
        {"^z", 0, HX_ESCAPE_NONE}, {"^", 0, HX_ESCAPE_NONE}, {"^\xE9", 0, HX_ESCAPE_NONE},
    };
    for (const auto& c : cases) {
        // The marker separates two kinds of zero length: text that doesn't open an escape leaves
        // the type alone, while a caret with an unknown or incomplete code sets it. For "^n" the
        // type is still HX_ESCAPE_NR although the length is 0.
        int32_t type = -1;
        EXPECT_EQ(hxStr::IsColorCode(c.text, &type), c.length) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
        // The type pointer is optional and must not affect the length.
        EXPECT_EQ(hxStr::IsColorCode(c.text), c.length) << c.text;
    }
    EXPECT_EQ(hxStr::IsColorCode(nullptr), 0);
}

TEST(StrColorTest, StripColorCodes) {
    // An escape that is invalid or not in the mask keeps its caret but loses the character after
    // it: "x^+y" with only digits stripped becomes "x^y". A double caret shrinks to one in the
    // same way, and a lone caret at the end stays.
    const struct {
        const char* text;
        int32_t mask;
        const char* stripped;
    } cases[] = {
        {"^1Hello ^7World", HX_ESCAPE_ALL, "Hello World"},
        {"a^^b", HX_ESCAPE_ALL, "a^b"},
        {"a^zb", HX_ESCAPE_ALL, "a^b"},
        {"cost: 5^", HX_ESCAPE_ALL, "cost: 5^"},
        {"x^+y", HX_ESCAPE_DIGIT, "x^y"},
        {"x^+y^2z", HX_ESCAPE_DIGIT, "x^yz"},
        {"^c950name^iqad!", HX_ESCAPE_ALL, "name!"},
        {"^c950name^iqad!", HX_ESCAPE_I, "^950name!"},
        {"^nAb^r", HX_ESCAPE_ALL, "b"},
        {"end^n", HX_ESCAPE_ALL, "end^"},
        {"^^^1x", HX_ESCAPE_ALL, "^x"},
        {"", HX_ESCAPE_ALL, ""},
    };
    for (const auto& c : cases) {
        // The static form edits the text in place, so it needs a writable copy rather than the
        // literal.
        std::string buffer(c.text);
        EXPECT_STREQ(hxStr::StripColorCodes(buffer.data(), c.mask), c.stripped) << c.text;
        hxStr s(c.text);
        s.StripColorCodes(c.mask);
        EXPECT_EQ(s, c.stripped) << c.text;
        // The member form must also shorten the stored length, which comparing the text alone
        // might not reveal.
        EXPECT_EQ(s.Length(), static_cast<int32_t>(std::string(c.stripped).size()));
    }
}

TEST(StrColorTest, VisibleLengthAndComparison) {
    // The digit code counts nothing, but both carets of "^^" do, which makes 2 + 2 = 4.
    EXPECT_EQ(hxStr::VisibleLength("^1ab^^"), 4);
    EXPECT_EQ(hxStr::VisibleLength(nullptr), 0);
    // Three letters remain after the complete codes, and the unfinished "^n" counts as two plain
    // characters.
    EXPECT_EQ(hxStr::VisibleLength("^c950ab^iqadc^n"), 5);
    EXPECT_EQ(hxStr::VisibleLength("plain"), 5);

    EXPECT_EQ(hxStr::CompareNoCaseIgnoringColors("^1Player", "player"), 0);
    // Several codes in a row and codes of different length are skipped on either side.
    EXPECT_EQ(hxStr::CompareNoCaseIgnoringColors("a^2^3b", "^7A^c123B"), 0);
    EXPECT_EQ(hxStr::CompareNoCaseIgnoringColors("^1a", "^1b"), -1);
    EXPECT_EQ(hxStr::CompareNoCaseIgnoringColors("b^1", "a"), 1);
    EXPECT_EQ(hxStr::CompareNoCaseIgnoringColors("ab^1", "ab"), 0);
    // The result depends on folding to lower case: '_' is 95, below 'a' at 97 but above 'A' at 65.
    EXPECT_EQ(hxStr::CompareNoCaseIgnoringColors("_", "^1A"), -1);
}

TEST(StrColorTest, LastColorCode) {
    EXPECT_EQ(hxStr("a^1b^cFFFc").LastColorCode(), "^cFFF");
    EXPECT_EQ(hxStr("plain").LastColorCode(), "");
    // The final "^^" is no colour code, so the earlier one is still the last.
    EXPECT_EQ(hxStr("^2x^^").LastColorCode(), "^2");
    EXPECT_EQ(hxStr("").LastColorCode(), "");
}

TEST(StrColorTest, Palette) {
    EXPECT_EQ(hxStr::ColorOfCode(19), hxVec4(1.0f, 1.0f, 0.0f, 1.0f));
    // The index wraps at 16, so 19 selects entry 3 and -1 entry 15. Comparing addresses shows that
    // a reference into the palette is returned, not a copy.
    EXPECT_EQ(&hxStr::ColorOfCode(19), &hxStr::ColorPalette[3]);
    EXPECT_EQ(&hxStr::ColorOfCode(-1), &hxStr::ColorPalette[15]);
    EXPECT_EQ(hxStr::ColorOfCode(7), hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(hxStr::ColorOfCode(8), hxVec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(hxStr::ColorOfCode(10), hxVec4(0.94f, 0.62f, 0.05f, 1.0f));
    EXPECT_EQ(hxStr::ColorOfCode(10).x, static_cast<float>(0.94));
    // The remaining entries are opaque black.
    for (int i = 11; i < 16; i++) {
        EXPECT_EQ(hxStr::ColorOfCode(i), hxVec4(0.0f, 0.0f, 0.0f, 1.0f)) << i;
    }
}
