// hxToken number values: every number kind against hand-computed values, the clamps of
// out-of-range and NaN floats, and the once-only computation.
#include "baselib/text/Token.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The text is assigned before the type and subtype, as in a token that was just read. The subtypes
// passed in leave out NUMBER_VALUES_VALID, so the first getter has to compute the values.
hxToken Number(const char* text, int32_t subtype) {
    hxToken t;
    t = text;
    t.type = TOKEN_NUMBER;
    t.subtype = subtype;
    return t;
}

// The expected value is unsigned so that results above 2^31 can be written plainly; the tests cast
// the getter's result to match.
struct IntCase {
    const char* text;
    int32_t subtype;
    uint32_t intValue;
};

}  // namespace

TEST(Token, IntegerValues) {
    const int32_t dec = NUMBER_DECIMAL | NUMBER_INTEGER;
    const IntCase cases[] = {
        {"0", NUMBER_OCTAL | NUMBER_INTEGER, 0},
        {"017", NUMBER_OCTAL | NUMBER_INTEGER, 15},
        {"0x1F", NUMBER_HEX | NUMBER_INTEGER, 31},
        {"0X1f", NUMBER_HEX | NUMBER_INTEGER, 31},
        {"0xdeadBEEF", NUMBER_HEX | NUMBER_INTEGER, 0xDEADBEEFu},
        {"0b101", NUMBER_BINARY | NUMBER_INTEGER, 5},
        {"123", dec, 123},
        {"4294967295", dec | NUMBER_UNSIGNED, 4294967295u},
        {"4294967296", dec, 0},   // wraps before the conversion
        {"1.2.3.4", NUMBER_IP_ADDRESS, 1416052592u},
        {"10.0.0.1:1234", NUMBER_IP_ADDRESS | NUMBER_IP_PORT, static_cast<uint32_t>(100000000100ull % 4294967296ull)},
        {"", 0, 0},
    };
    for (const IntCase& c : cases) {
        hxToken t = Number(c.text, c.subtype);
        EXPECT_EQ(static_cast<uint32_t>(t.GetIntValue()), c.intValue) << c.text;
        // The float value follows the wrapped, unsigned integer: 4294967296 gives 0.0 and
        // 0xDEADBEEF stays positive.
        EXPECT_EQ(t.GetFloatValue(), static_cast<double>(c.intValue)) << c.text;
        EXPECT_TRUE(t.subtype & NUMBER_VALUES_VALID);
    }
}

TEST(Token, FloatValues) {
    const int32_t fl = NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE;
    // The integer is cut toward zero, and the range limit acts at single precision. 2147483647.0
    // rounds up to 2^31 as a float and is clamped, while 2147483520.0, the largest float below
    // 2^31, passes unchanged.
    struct Case {
        const char* text;
        double value;
        uint32_t intValue;
    } cases[] = {
        {"1.5", 1.5, 1},       {".5", 0.5, 0},        {"5.", 5.0, 5},          {"2.5e2", 250.0, 250},
        {"1e-2", 0.01, 0},     {"3e0", 3.0, 3},       {"3e+1", 30.0, 30},      {"0.25", 0.25, 0},
        {"3000000000.0", 3e9, 0x80000000u},           {"2147483647.0", 2147483647.0, 0x80000000u},
        {"2147483520.0", 2147483520.0, 2147483520u},  {"1e400", INFINITY, 0x80000000u},
        {"1e-400", 0.0, 0},
    };
    for (const Case& c : cases) {
        hxToken t = Number(c.text, fl);
        // The oracle is the same double arithmetic the rule prescribes, so compare closely.
        EXPECT_DOUBLE_EQ(t.GetFloatValue(), c.value) << c.text;
        EXPECT_EQ(static_cast<uint32_t>(t.GetIntValue()), c.intValue) << c.text;
    }
}

TEST(Token, SpecialFloatsClampTheIntegerValue) {
    hxToken inf = Number("1.#INF", NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE | NUMBER_INFINITE);
    EXPECT_TRUE(std::isinf(inf.GetFloatValue()) && inf.GetFloatValue() > 0);
    EXPECT_EQ(static_cast<uint32_t>(inf.GetIntValue()), 0x80000000u);

    hxToken ind = Number("1.#IND", NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE | NUMBER_INDEFINITE);
    // A NaN never compares equal, so the bits are compared. They also tell the two kinds apart:
    // the indefinite value has its sign bit set and the quiet NaN below does not.
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(ind.GetFloatValue())), 0xFFC00000u);
    EXPECT_EQ(static_cast<uint32_t>(ind.GetIntValue()), 0x80000000u);

    hxToken nan = Number("1.#QNAN", NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE | NUMBER_NAN);
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(nan.GetFloatValue())), 0x7FC00000u);
    EXPECT_EQ(static_cast<uint32_t>(nan.GetIntValue()), 0x80000000u);

    // 0 times an infinite power is NaN: still the clamp, not undefined behaviour.
    hxToken zero = Number("0.0e999", NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE);
    // The exponent's power overflows to infinity before it is multiplied by the zero digits.
    EXPECT_TRUE(std::isnan(zero.GetFloatValue()));
    EXPECT_EQ(static_cast<uint32_t>(zero.GetIntValue()), 0x80000000u);

    // A long run of exponent digits neither overflows nor loops for ages.
    hxToken huge = Number("1e99999999999999999999", NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE);
    EXPECT_TRUE(std::isinf(huge.GetFloatValue()));
    hxToken tiny = Number("1e-99999999999999999999", NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE);
    EXPECT_EQ(tiny.GetFloatValue(), 0.0);
}

TEST(Token, ValuesAreComputedOnceAndCopied) {
    hxToken t = Number("42", NUMBER_DECIMAL | NUMBER_INTEGER);
    EXPECT_EQ(t.GetIntValue(), 42);
    t.intValue = 7;   // a second ask must not recompute
    EXPECT_EQ(t.GetIntValue(), 7);

    t.line = 3;
    t.linesCrossed = 2;
    t.whiteSpaceStart = "x";
    t.whiteSpaceEnd = "y";
    hxToken next;
    t.next = &next;
    hxToken copy;
    // Assignment takes the subtype along with the values, so the copy still counts as computed and
    // keeps the altered 7 rather than deriving 42 again. The next pointer is copied as it is, so
    // both tokens point to the same successor.
    copy = t;
    EXPECT_EQ(copy, "42");
    EXPECT_EQ(copy.subtype, t.subtype);
    EXPECT_EQ(copy.intValue, 7u);
    EXPECT_EQ(copy.next, &next);
    EXPECT_EQ(copy.linesCrossed, 2);

    // Only the white space pointers and the count of crossed lines are reset. Text, type, line
    // number and computed values must survive.
    copy.ClearTokenWhiteSpace();
    EXPECT_EQ(copy.whiteSpaceStart, nullptr);
    EXPECT_EQ(copy.whiteSpaceEnd, nullptr);
    EXPECT_EQ(copy.linesCrossed, 0);
    EXPECT_EQ(copy, "42");
    EXPECT_EQ(copy.type, TOKEN_NUMBER);
    EXPECT_EQ(copy.line, 3);
    EXPECT_EQ(copy.intValue, 7u);

    hxToken fresh;
    EXPECT_EQ(fresh.Length(), 0);
    EXPECT_EQ(fresh.floatValue, 0.0);
}
