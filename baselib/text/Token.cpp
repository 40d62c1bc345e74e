// hxToken: the number values of a number token, computed from its text on first use.
#include "baselib/text/Token.h"

#include "baselib/text/DecimalText.h"

#include <bit>
#include <cmath>
#include <limits>

// Computes both values of a number token, an unsigned 32-bit integer and a double, in the way its
// subtype bits select. For floats the text goes through ParseDecimalFloat and DecimalMantissa, and
// the integer is derived from the double; for the other bases the digits build the integer and the
// double is derived from that. DecimalMantissa advances the caller's pointer, and
// ParseDecimalFloat relies on it stopping at 'e' or the closing zero. Either way
// NUMBER_VALUES_VALID is set last, which keeps the token's getters from computing again.
double DecimalMantissa(const char*& p) {
    double value = 0.0;
    while (*p && *p != '.' && *p != 'e') {
        value = value * 10.0 + static_cast<double>(*p - '0');
        ++p;
    }
    // For "2.5e3" the loop above leaves 2, the 5 adds 5 * 0.1, and p stays on the 'e' for the
    // caller.
    if (*p == '.') {
        ++p;
        double m = 0.1;
        while (*p && *p != 'e') {
            value = value + static_cast<double>(*p - '0') * m;
            m *= 0.1;
            ++p;
        }
    }
    return value;
}

namespace {

constexpr uint32_t kIntOutOfRange = 0x80000000u;

// Past this many decimal exponent digits' worth the power is infinite (or the quotient 0)
// anyway; the cap keeps a long run of exponent digits from overflowing or looping for ages.
constexpr int32_t kExponentCap = 1000;

// Rounded to single precision, then truncated toward zero; NaN and values outside the signed
// 32-bit range give 0x80000000.
uint32_t FloatToIntValue(double value) {
    // This test must precede the cast: converting a double beyond float's range is undefined
    // behaviour.
    if (std::isnan(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return kIntOutOfRange;
    }
    float single = static_cast<float>(value);
    // The test is on the rounded value, so 2147483647.0, which becomes 2147483648.0f, is out of
    // range.
    if (!(single >= -2147483648.0f && single < 2147483648.0f)) return kIntOutOfRange;
    return static_cast<uint32_t>(static_cast<int32_t>(single));
}

double ParseDecimalFloat(const char* p) {
    double value = DecimalMantissa(p);
    if (*p == 'e') {
        ++p;
        bool negative = false;
        if (*p == '-') {
            negative = true;
            ++p;
        } else if (*p == '+') {
            ++p;
        }
        int32_t n = 0;
        for (; *p; ++p) {
            n = n * 10 + (*p - '0');
            if (n > kExponentCap) n = kExponentCap;
            if (n < 0) n = 0;
        }
        double power = 1.0;
        // Stops early once the power overflows to infinity. "1e-2" runs twice, then divides 1 by
        // 100.
        for (int32_t i = 0; i < n && !std::isinf(power); ++i) power *= 10.0;
        if (negative) {
            value /= power;
        } else {
            value *= power;
        }
    }
    return value;
}

}  // namespace

void hxToken::NumberValue() {
    intValue = 0;
    floatValue = 0.0;
    const char* p = Text();
    if (subtype & NUMBER_FLOAT) {
        if (subtype & NUMBER_INFINITE) {
            floatValue = std::numeric_limits<double>::infinity();
            // Infinity has no integer value, so the out-of-range mark is set directly.
            intValue = kIntOutOfRange;
        } else {
            if (subtype & NUMBER_INDEFINITE) {
                floatValue = static_cast<double>(std::bit_cast<float>(0xFFC00000u));
            } else if (subtype & NUMBER_NAN) {
                floatValue = static_cast<double>(std::bit_cast<float>(0x7FC00000u));
            } else {
                floatValue = ParseDecimalFloat(p);
            }
            intValue = FloatToIntValue(floatValue);
        }
        subtype |= NUMBER_VALUES_VALID;
        return;
    }
    if (subtype & NUMBER_DECIMAL) {
        // Unsigned arithmetic wraps modulo 2^32: "4294967297" gives 1.
        for (; *p; ++p) intValue = intValue * 10u + static_cast<uint32_t>(*p - '0');
    } else if (subtype & NUMBER_IP_ADDRESS) {
        int digits = 0;
        for (; *p && *p != ':'; ++p) {
            if (*p == '.') {
                for (int i = digits; i < 3; ++i) intValue *= 10u;
                digits = 0;
            } else {
                intValue = intValue * 10u + static_cast<uint32_t>(*p - '0');
                ++digits;
            }
        }
        for (int i = digits; i < 3; ++i) intValue *= 10u;
    } else if (subtype & NUMBER_OCTAL) {
        // Steps over the leading 0 if there is one, then takes three bits per digit: "017" gives 1
        // * 8 + 7 = 15.
        for (p += (*p ? 1 : 0); *p; ++p) intValue = (intValue << 3) + static_cast<uint32_t>(*p - '0');
    } else if (subtype & NUMBER_HEX) {
        // Skips the two-character prefix without passing the end of a shorter text. "0x1F" then
        // gives 1 * 16 + 15 = 31.
        for (int i = 0; i < 2 && *p; ++i) ++p;
        for (; *p; ++p) {
            uint32_t digit;
            if (*p >= 'a' && *p <= 'f') {
                digit = static_cast<uint32_t>(*p - 'a') + 10u;
            } else if (*p >= 'A' && *p <= 'F') {
                digit = static_cast<uint32_t>(*p - 'A') + 10u;
            } else {
                digit = static_cast<uint32_t>(*p - '0');
            }
            intValue = (intValue << 4) + digit;
        }
    } else if (subtype & NUMBER_BINARY) {
        for (int i = 0; i < 2 && *p; ++i) ++p;
        for (; *p; ++p) intValue = (intValue << 1) + static_cast<uint32_t>(*p - '0');
    }
    floatValue = static_cast<double>(intValue);
    subtype |= NUMBER_VALUES_VALID;
}
