// hxStr's bounded copies and prints, the rotating buffers and the number formats.
#include "baselib/text/Str.h"
#include "tests/support/ReturningCommon.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// FormatBounded takes a va_list, so this wrapper turns variable arguments into one. The result is
// held in a local because va_end has to run before the return.
int32_t FormatBoundedArgs(char* destination, int32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = hxStr::FormatBounded(destination, size, format, args);
    va_end(args);
    return n;
}

// A guarded destination: size bytes followed by sentinels that must survive.
struct Guarded {
    // Guard bytes checked behind the size under test. The array holds 64 more, so sizes up to 64
    // keep the check inside it.
    static constexpr int kGuard = 16;
    char bytes[64 + kGuard];
    explicit Guarded() { std::memset(bytes, '#', sizeof(bytes)); }
    // Tests the kGuard bytes from index size on. With size 0 it shows that the start of the
    // destination was left alone too. A stray '#' would go unnoticed, so the texts written here
    // avoid that character.
    bool GuardIntact(int size) const {
        for (int i = size; i < size + kGuard; i++) {
            if (bytes[i] != '#') return false;
        }
        return true;
    }
};

}  // namespace

TEST(StrFormatTest, Copynz) {
    TestCommon().Clear();
    Guarded g;
    // The size includes the terminator: 4 bytes hold "abc" and a zero. Cutting the text is silent,
    // as the empty warning list below confirms.
    hxStr::Copynz(g.bytes, "abcdef", 4);
    EXPECT_STREQ(g.bytes, "abc");
    EXPECT_TRUE(g.GuardIntact(4));

    Guarded h;
    hxStr::Copynz(h.bytes, "ab", 4);
    EXPECT_STREQ(h.bytes, "ab");
    EXPECT_EQ(h.bytes[2], '\0');
    // The rest of the destination is filled with zeros, not just the byte after the text.
    EXPECT_EQ(h.bytes[3], '\0');
    EXPECT_TRUE(h.GuardIntact(4));
    EXPECT_TRUE(TestCommon().warnings.empty());

    // A size below 1 and a null source each warn and leave the destination as it was, without even
    // a terminator. A caller can't count on a terminated string after either.
    Guarded untouched;
    hxStr::Copynz(untouched.bytes, "abc", 0);
    hxStr::Copynz(untouched.bytes, nullptr, 8);
    EXPECT_TRUE(untouched.GuardIntact(0));
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_EQ(TestCommon().warnings[0], "hxStr::Copynz: destsize < 1");
    EXPECT_EQ(TestCommon().warnings[1], "hxStr::Copynz: NULL src");
}

// Every byte of a script-string-sized slot as strncpy and the final zero leave it, for texts
// shorter than, as long as and longer than the slot, and for a slot copied onto itself.
TEST(StrFormatTest, CopynzLeavesTheBytesOfStrncpy) {
    const std::string source(200, 'q');
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 126u, 127u, 128u, 129u, 199u}) {
        // The five-character literal is passed with its length because it begins with a zero, at
        // which the plain constructor would stop. A copy that read on past the end of the text
        // would bring "tail" into the slot.
        const std::string text = source.substr(0, length) + std::string("\0tail", 5);
        char got[128];
        char expected[128];
        // Both arrays start with the same non-zero filler, so a byte the copy fails to write shows
        // up as a difference.
        std::memset(got, 'x', sizeof(got));
        std::memset(expected, 'x', sizeof(expected));
        hxStr::Copynz(got, text.c_str(), 128);
        // strncpy pads short texts with zeros up to 127 bytes but adds no terminator to longer
        // ones, so the last byte is set by hand.
        std::strncpy(expected, text.c_str(), 127);
        expected[127] = '\0';
        EXPECT_EQ(std::memcmp(got, expected, 128), 0) << length;
    }
    char slot[128];
    std::memset(slot, 'y', sizeof(slot));
    std::memcpy(slot, "same", 5);
    // Source and destination are the same array. The text must survive, and the 'y' bytes behind
    // it must become zeros just as with a separate source.
    hxStr::Copynz(slot, slot, 128);
    EXPECT_STREQ(slot, "same");
    for (size_t i = 4; i < sizeof(slot); i++) ASSERT_EQ(slot[i], '\0') << i;
}

TEST(StrFormatTest, AppendIntoArray) {
    TestCommon().Clear();
    Guarded g;
    std::strcpy(g.bytes, "abc");
    // The size is that of the whole array, not the room left: after "abc" there is space for four
    // characters and the terminator, so "defghij" is cut to "defg" without a warning.
    hxStr::Append(g.bytes, 8, "defghij");
    EXPECT_STREQ(g.bytes, "abcdefg");
    EXPECT_TRUE(g.GuardIntact(8));
    EXPECT_TRUE(TestCommon().warnings.empty());

    // Full, unterminated array: reported, and nothing is read or written past its size.
    Guarded full;
    // Eight characters without a zero fill the stated size, so there is no end to append at. The
    // guard bytes hold no zero either, and an unbounded length search would run through them.
    std::memset(full.bytes, 'x', 8);
    EXPECT_THROW(hxStr::Append(full.bytes, 8, "y"), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "hxStr::Append: already overflowed");
    EXPECT_TRUE(full.GuardIntact(8));
}

TEST(StrFormatTest, snPrintfCutsWarnsAndReturnsSize) {
    TestCommon().Clear();
    Guarded g;
    // A cut text returns the destination size, not the 10 characters it needed; that length
    // appears only in the warning.
    EXPECT_EQ(hxStr::snPrintf(g.bytes, 8, "%s", "0123456789"), 8);
    EXPECT_STREQ(g.bytes, "0123456");
    EXPECT_TRUE(g.GuardIntact(8));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "hxStr::snPrintf: overflow of 10 in 8\n");

    TestCommon().Clear();
    Guarded fits;
    // Size 11 holds ten characters and the terminator, so the return value is the text length and
    // nothing is reported.
    EXPECT_EQ(hxStr::snPrintf(fits.bytes, 11, "%d%s", 12, "34567890"), 10);
    EXPECT_STREQ(fits.bytes, "1234567890");
    EXPECT_TRUE(fits.GuardIntact(11));
    EXPECT_TRUE(TestCommon().warnings.empty());

    // Exactly size characters do not fit with their NUL.
    Guarded exact;
    // The return value 10 equals the size here, whereas the same 10 with size 11 meant a complete
    // text. Only a result smaller than the size means that everything fitted.
    EXPECT_EQ(hxStr::snPrintf(exact.bytes, 10, "%s", "0123456789"), 10);
    EXPECT_STREQ(exact.bytes, "012345678");
    EXPECT_TRUE(exact.GuardIntact(10));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);

    TestCommon().Clear();
    Guarded none;
    // With no room at all two warnings are recorded, and the second comes from the copy, which
    // refuses the size and writes nothing.
    EXPECT_EQ(hxStr::snPrintf(none.bytes, 0, "abc"), 0);
    EXPECT_TRUE(none.GuardIntact(0));
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_EQ(TestCommon().warnings[1], "hxStr::Copynz: destsize < 1");
}

TEST(StrFormatTest, snPrintfReportsTextsBeyondItsBuffer) {
    TestCommon().Clear();
    // This text is too long for the working buffer that snPrintf formats into, which is an error
    // and not merely a cut with a warning.
    std::string huge(40000, 'z');
    char small[16];
    EXPECT_THROW(hxStr::snPrintf(small, sizeof(small), "%s", huge.c_str()), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "hxStr::snPrintf: overflowed buffer");
}

TEST(StrFormatTest, FormatBounded) {
    Guarded g;
    // FormatBounded marks a cut with -1, where snPrintf returns the size. The destination still
    // holds a terminated text, except with size 0, where nothing is written.
    EXPECT_EQ(FormatBoundedArgs(g.bytes, 10, "%s", "0123456789"), -1);
    EXPECT_STREQ(g.bytes, "012345678");
    EXPECT_TRUE(g.GuardIntact(10));
    Guarded h;
    EXPECT_EQ(FormatBoundedArgs(h.bytes, 11, "%s", "0123456789"), 10);
    EXPECT_STREQ(h.bytes, "0123456789");
    EXPECT_TRUE(h.GuardIntact(11));
    Guarded none;
    EXPECT_EQ(FormatBoundedArgs(none.bytes, 0, "%s", "x"), -1);
    EXPECT_TRUE(none.GuardIntact(0));
}

TEST(StrFormatTest, FormatTempRotatesOverEightBuffers) {
    // Nothing here assumes which buffer comes first, because earlier calls may have moved the
    // position. The test only compares the pointers it receives.
    char* first = FormatTemp("%d", 1);
    char* seen[8] = {first};
    for (int i = 1; i < 8; i++) {
        seen[i] = FormatTemp("%d", i + 1);
        for (int j = 0; j < i; j++) {
            EXPECT_NE(seen[i], seen[j]);
        }
    }
    EXPECT_STREQ(first, "1");
    EXPECT_STREQ(seen[7], "8");
    // The ninth call gets the first buffer again and overwrites its text, so a returned pointer
    // keeps its contents for seven further calls.
    char* ninth = FormatTemp("nine %s", "x");
    EXPECT_EQ(ninth, first);
    EXPECT_STREQ(first, "nine x");

    // Longer than a buffer: cut and terminated inside it.
    std::string huge(20000, 'q');
    char* cut = FormatTemp("%s", huge.c_str());
    // 16383 characters and the terminator fill a buffer of 16384 bytes.
    EXPECT_EQ(std::strlen(cut), 16383u);
}

// A text longer than a temporary buffer stops inside it: the buffer after it keeps its text,
// whichever of the eight the long one lands in.
TEST(StrFormatTest, FormatTempNeverWritesIntoTheNextBuffer) {
    const std::string huge(40000, 'q');
    for (int round = 0; round < 8; round++) {
        // Each round makes nine calls, one more than there are buffers, so this extra call moves
        // the start by one and eight rounds put the long text into every buffer once.
        FormatTemp("shift");
        const char* sentinel = FormatTemp("sentinel");
        // Six calls between the sentinel and the long text make the latter the seventh after the
        // sentinel. Out of eight buffers that is the one just before it, where an overrun would
        // hit the sentinel.
        for (int i = 0; i < 6; i++) FormatTemp("%d", i);
        const char* cut = FormatTemp("%s", huge.c_str());
        EXPECT_EQ(std::strlen(cut), 16383u);
        EXPECT_STREQ(sentinel, "sentinel");
    }
}

TEST(StrFormatTest, FormatToStr) {
    hxStr s;
    EXPECT_EQ(FormatToStr(s, "%s-%d", "ab", 42), 5);
    EXPECT_EQ(s, "ab-42");
    // The longest text that is stored whole has 31998 characters. One more returns -1, yet the
    // string still receives the first 31998, and the 'c' at its start shows that they replaced the
    // earlier text.
    std::string big(31998, 'b');
    EXPECT_EQ(FormatToStr(s, "%s", big.c_str()), 31998);
    EXPECT_EQ(s.Length(), 31998);
    std::string tooBig(31999, 'c');
    EXPECT_EQ(FormatToStr(s, "%s", tooBig.c_str()), -1);
    EXPECT_EQ(s.Length(), 31998);
    EXPECT_EQ(s.Text()[0], 'c');
}

// Values are printed with fixed decimals, then trailing zeros and the point are stripped:
// "100.000" becomes "100". With precision 0 nothing is stripped, or 100 would shrink to 1. A count
// of 0 still prints one value, so the array may not be empty. 7.25 at one decimal is an exact tie
// and rounds to the even digit, 7.2, and -0.001 keeps its sign as "-0".
TEST(StrFormatTest, FormatFloatArray) {
    struct Case {
        float values[3];
        int count;
        int precision;
        const char* text;
    };
    const Case cases[] = {
        {{1.0f, 0.5f, -2.25f}, 3, 2, "1 0.5 -2.25"},
        {{0.0f, 100.0f}, 2, 3, "0 100"},
        {{1.6f, 2.0f}, 2, 0, "2 2"},
        {{100.0f, 10.0f}, 2, 0, "100 10"},
        {{7.25f}, 0, 2, "7.25"},
        {{7.25f}, 1, 1, "7.2"},
        {{-0.001f, 0.0f}, 2, 2, "-0 0"},
        {{1e30f, -1e-30f}, 2, 1, "1000000015047466219876688855040 -0"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(hxStr::FormatFloatArray(c.values, c.count, c.precision), c.text) << c.text;
    }
    const float odd[3] = {INFINITY, -INFINITY, NAN};
    // The sign printed for a NaN depends on the C library, so both spellings are accepted.
    std::string text = hxStr::FormatFloatArray(odd, 3, 2);
    EXPECT_TRUE(text == "inf -inf nan" || text == "inf -inf -nan") << text;
}

TEST(StrFormatTest, FormatFloatArrayRotatesOverFourBuffers) {
    const float v[1] = {1.0f};
    const char* first = hxStr::FormatFloatArray(v, 1, 0);
    const char* b2 = hxStr::FormatFloatArray(v, 1, 0);
    const char* b3 = hxStr::FormatFloatArray(v, 1, 0);
    const char* b4 = hxStr::FormatFloatArray(v, 1, 0);
    EXPECT_NE(first, b2);
    EXPECT_NE(b3, b4);
    // The fifth call reuses the first of four buffers, so a result lasts for three further calls,
    // fewer than with FormatTemp.
    EXPECT_EQ(hxStr::FormatFloatArray(v, 1, 0), first);
}

TEST(StrFormatTest, FormatFloatArrayCutsAtItsBuffer) {
    TestCommon().Clear();
    // 1e38 takes 38 digits and a space; 1000 of them do not fit in 16384 bytes.
    static float values[1000];
    for (float& v : values) v = 1e38f;
    const char* text = hxStr::FormatFloatArray(values, 1000, 1);
    size_t n = std::strlen(text);
    // At 39 bytes for each number with its space, 420 of them take 16380 bytes, and three digits
    // of the next fill the buffer up to its terminator.
    EXPECT_EQ(n, 16383u);
    EXPECT_FALSE(TestCommon().warnings.empty());
    // Complete numbers up to the cut, separated by single spaces.
    EXPECT_EQ(std::string(text, 40), "99999996802856924650656260769173209088 9");
}

// The list printed value by value with snprintf and stripped as the format rules say, for
// comparing the buffer-direct printing against on many values and precisions.
static std::string ReferenceFloatList(const float* values, int count, int precision) {
    char one[512];
    std::string text;
    // A count below 1 is raised to 1, matching the rule that an empty count prints the first
    // value.
    for (int i = 0; i < (count < 1 ? 1 : count); i++) {
        std::snprintf(one, sizeof(one), i == 0 ? "%.*f" : " %.*f", precision, static_cast<double>(values[i]));
        text += one;
        // Zeros go before points, so "100.00" turns into "100." and then "100"; the zeros before
        // the point stay because their loop is already over. Without decimals there is no point to
        // stop at, so stripping is skipped.
        if (precision > 0) {
            while (!text.empty() && text.back() == '0') text.pop_back();
            while (!text.empty() && text.back() == '.') text.pop_back();
        }
    }
    return text;
}

TEST(StrFormatTest, FormatFloatArrayMatchesValueByValuePrinting) {
    const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, -2.25f, 100.0f, 1e-7f, 123456.789f, -99999.5f, 3.14159265f,
                            1e30f, 0.125f, 10.0f, -0.0625f, 7.0f, 2e-3f, 65536.0f};
    const int total = static_cast<int>(sizeof(values) / sizeof(values[0]));
    TestCommon().Clear();
    for (int precision = 0; precision <= 9; precision++) {
        for (int start = 0; start < total; start++) {
            // A count of 0 still reads the value at start, which is within the array because start
            // stays below total.
            for (int count = 0; start + count <= total; count += 3) {
                // The reference is a std::string, so this compares contents and not pointers.
                EXPECT_EQ(hxStr::FormatFloatArray(values + start, count, precision),
                          ReferenceFloatList(values + start, count, precision))
                    << "precision " << precision << " start " << start << " count " << count;
            }
        }
    }
    // The lists are all short enough for the buffer, so a warning here would mean that the direct
    // printing misjudges its remaining room.
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// The next unit starts above 1024, not at it: 1024 stays "1024.00 B" and 1025 is "1.00 KB". The
// largest int32_t rounds up to "2.00 GB".
TEST(StrFormatTest, FormatSize) {
    const struct {
        int32_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 B"},        {1024, "1024.00 B"},     {1025, "1.00 KB"},         {1536, "1.50 KB"},
        {1048576, "1024.00 KB"}, {1048577, "1.00 MB"}, {1073741825, "1.00 GB"}, {2147483647, "2.00 GB"},
    };
    for (const auto& c : cases) EXPECT_STREQ(hxStr::FormatSize(c.bytes).Text(), c.text) << c.bytes;
}

// The result is padded on the left to at least 11 characters; 2,147,483,647 is wider and keeps its
// 13. Inner groups are filled with zeros, as in 1,001,001. Negative numbers are printed without
// separators, which lets the smallest int32_t through without negating it.
TEST(StrFormatTest, FormatNumber) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {1234567, "  1,234,567"}, {1000000, "  1,000,000"}, {999, "        999"},
        {2147483647, "2,147,483,647"}, {-1234567, "   -1234567"}, {0, "          0"},
        {1000, "      1,000"}, {1000000000, "1,000,000,000"}, {1001001, "  1,001,001"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hxStr::FormatNumber(c.value), c.text) << c.value;
    }
}

TEST(StrFormatTest, NumberGroupsAndUnitNames) {
    EXPECT_EQ(hxStr::NumberGroups[0].divisor, 1000000000);
    EXPECT_EQ(hxStr::NumberGroups[1].divisor, 1000000);
    EXPECT_EQ(hxStr::NumberGroups[2].divisor, 1000);
    // FormatNumber leaves its split in the shared NumberGroups table, so the counts below are
    // valid only after this call: 2001003004 leaves 2, 1 and 3, and the last 4 has no entry. The
    // divisors are not changed.
    hxStr::FormatNumber(2001003004);
    EXPECT_EQ(hxStr::NumberGroups[0].count, 2);
    EXPECT_EQ(hxStr::NumberGroups[1].count, 1);
    EXPECT_EQ(hxStr::NumberGroups[2].count, 3);
    const char* names[2][4] = {{"B", "KB", "MB", "GB"}, {"B/s", "KB/s", "MB/s", "GB/s"}};
    for (int measure = 0; measure < 2; measure++) {
        for (int unit = 0; unit < 4; unit++) {
            EXPECT_STREQ(hxStr::UnitNames[measure][unit], names[measure][unit]);
            hxStr s;
            // Multiplies 3 by 1024 to the power of unit, so each unit must divide it back to
            // exactly 3. The measure picks the row of names, plain sizes or rates per second.
            s.FormatInUnit("%.0f", 3.0f * static_cast<float>(1u << (10 * unit)), unit, measure);
            EXPECT_EQ(std::string(s.Text()), std::string("3 ") + names[measure][unit]);
        }
    }
}

// FormatInBestUnit returns the index of the unit it chose, with the same strict limit as
// FormatSize. GB is the last unit, so larger values simply grow there, as 3072 GB/s does.
TEST(StrFormatTest, FormatInUnits) {
    hxStr s;
    EXPECT_EQ(s.FormatInBestUnit("%.1f", 1024.0f, 0), 0);
    EXPECT_EQ(s, "1024.0 B");
    EXPECT_EQ(s.FormatInBestUnit("%.1f", 1536.0f, 0), 1);
    EXPECT_EQ(s, "1.5 KB");
    EXPECT_EQ(s.FormatInBestUnit("%.0f", 3.0f * 1073741824.0f * 1024.0f, 1), 3);
    EXPECT_EQ(s, "3072 GB/s");
    EXPECT_EQ(s.FormatInBestUnit("%.2f", 3.0f * 1048576.0f, 1), 2);
    EXPECT_EQ(s, "3.00 MB/s");
    s.FormatInUnit("%.0f", 2048.0f, 1, 0);
    EXPECT_EQ(s, "2 KB");

    // NaN and infinities go through float comparisons only.
    EXPECT_EQ(s.FormatInBestUnit("%.0f", NAN, 0), 0);
    EXPECT_TRUE(s == "nan B" || s == "-nan B") << s.Text();
    EXPECT_EQ(s.FormatInBestUnit("%.0f", INFINITY, 0), 3);
    EXPECT_EQ(s, "inf GB");
    EXPECT_EQ(s.FormatInBestUnit("%.0f", -INFINITY, 0), 0);
    EXPECT_EQ(s, "-inf B");
    EXPECT_EQ(s.FormatInBestUnit("%.0f", 3.4e38f, 0), 3);
}

TEST(StrFormatTest, GoesOnAfterErrorsThatComeBack) {
    hxReturningCommonScope scope;
    std::string huge(40000, 'z');
    Guarded g;
    // Once the error returns, the call goes on to cut the text to the destination, which adds the
    // usual overflow warning and returns the size. That makes one error and one warning.
    EXPECT_EQ(hxStr::snPrintf(g.bytes, 16, "%s", huge.c_str()), 16);
    EXPECT_EQ(std::string(g.bytes), std::string(15, 'z'));
    EXPECT_TRUE(g.GuardIntact(16));
    EXPECT_EQ(scope.common.errors, 1);
    EXPECT_EQ(scope.common.warnings, 1);

    Guarded full;
    std::memset(full.bytes, 'x', 8);
    // With 8 of 8 bytes used, the copy that follows the error gets a size of 0 and refuses it, so
    // the array stays unterminated but nothing is written past its end.
    hxStr::Append(full.bytes, 8, "y");
    EXPECT_EQ(scope.common.errors, 2);
    EXPECT_EQ(scope.common.warnings, 2);  // "destsize < 1" from the copy
    EXPECT_TRUE(full.GuardIntact(8));
}
