// Colour escapes of hxStr: the '^' sequences that console and interface texts carry,
// recognised, stripped, skipped in lengths and comparisons, and the palette they name.
#include "baselib/text/Str.h"

#include "baselib/math/Vector.h"

// Constant-initialised, so it is filled before any code of the module runs.
constinit const hxVec4 hxStr::ColorPalette[16] = {
    {0.0f, 0.0f, 0.0f, 1.0f},    {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 1.0f, 1.0f},    {0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
    {0.5f, 0.5f, 0.5f, 1.0f},    {0.0f, 0.0f, 0.0f, 1.0f}, {0.94f, 0.62f, 0.05f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},    {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
};

// Only the low four bits count, so the character of a digit escape can be passed as it stands: '1'
// is 49, 49 & 15 is 1 and gives red; ':' is 58 and gives entry 10. Negative values stay inside the
// table too.
const hxVec4& hxStr::ColorOfCode(int32_t index) {
    return ColorPalette[index & 15];
}

// Returns the length of the escape at source, or 0 if none starts there. A null source, a text
// without a caret and "^^" return before *type is written, so a caller that reads the type has to
// preset it.
int32_t hxStr::IsColorCode(const char* source, int32_t* type) {
    if (!source || source[0] != '^' || source[1] == '^') {
        return 0;
    }
    if (type) {
        *type = HX_ESCAPE_NONE;
    }
    int32_t found = HX_ESCAPE_NONE;
    int32_t length = 0;
    switch (source[1]) {
        case '+':
        case '-':
            found = HX_ESCAPE_C;
            length = 2;
            break;
        case 'c':
        case 'C':
            // The tests run left to right and stop at the first NUL, so a text ending inside the
            // escape is not read past its end and yields length 0.
            if (source[2] && source[3] && source[4]) {
                found = HX_ESCAPE_C;
                length = 5;
            }
            break;
        case 'i':
        case 'I':
            if (source[2] && source[3] && source[4]) {
                found = HX_ESCAPE_I;
                length = 5;
            }
            break;
        case 'n':
        case 'N':
            // Typed even when the NUL follows and there is no escape.
            found = HX_ESCAPE_NR;
            length = source[2] ? 3 : 0;
            break;
        case 'r':
        case 'R':
            found = HX_ESCAPE_NR;
            length = 2;
            break;
        default:
            if ((source[1] >= '0' && source[1] <= '9') || source[1] == ':') {
                found = HX_ESCAPE_DIGIT;
                length = 2;
            }
            break;
    }
    if (type) {
        *type = found;
    }
    return length;
}

// Works in place: write never gets ahead of read, so no second buffer is needed. With
// HX_ESCAPE_DIGIT in the mask, "^1Red^^x" becomes "Red^x".
char* hxStr::StripColorCodes(char* source, int32_t mask) {
    const char* read = source;
    char* write = source;
    while (*read) {
        int32_t type = 0;
        int32_t k = IsColorCode(read, &type);
        if (k > 0 && (type & mask) != 0) {
            read += k;
            continue;
        }
        char c = *read++;
        *write++ = c;
        // A kept caret drops the character after it: "^^" becomes "^".
        if (c == '^' && *read) {
            read++;
        }
    }
    *write = '\0';
    return source;
}

void hxStr::StripColorCodes(int32_t mask) {
    StripColorCodes(text, mask);
    // The static overload sees only the characters, so the length has to be counted again after
    // the text has shrunk.
    length = 0;
    while (text[length]) {
        length++;
    }
}

// Counts the characters outside escapes, whatever their type: "^1Hi" gives 2.
int32_t hxStr::VisibleLength(const char* source) {
    if (!source) {
        return 0;
    }
    int32_t count = 0;
    while (*source) {
        int32_t k = IsColorCode(source);
        if (k > 0) {
            source += k;
        } else {
            count++;
            source++;
        }
    }
    return count;
}

int hxStr::CompareNoCaseIgnoringColors(const char* a, const char* b) {
    for (;;) {
        // A loop, as several escapes may follow each other; they are skipped before each pair of
        // characters, so "^1^2a" equals "A".
        for (int32_t k; (k = IsColorCode(a)) > 0;) {
            a += k;
        }
        for (int32_t k; (k = IsColorCode(b)) > 0;) {
            b += k;
        }
        int c1 = static_cast<signed char>(*a++);
        int c2 = static_cast<signed char>(*b++);
        int d = c1 - c2;
        if (d == 0) {
            if (c1 == 0) {
                return 0;
            }
            continue;
        }
        // Case is folded on the difference, not on the characters: 'A' against 'b' starts at -33
        // and becomes -1. When both are capitals the two corrections cancel out.
        if (c1 >= 'A' && c1 <= 'Z') {
            d += 'a' - 'A';
            if (d == 0) {
                continue;
            }
        }
        if (c2 >= 'A' && c2 <= 'Z') {
            d -= 'a' - 'A';
            if (d == 0) {
                continue;
            }
        }
        return d > 0 ? 1 : -1;
    }
}

hxStr hxStr::LastColorCode() const {
    hxStr result;
    // Searching from the end makes the first hit the last escape of the text: "^1a^2b" gives "^2".
    // Without an escape the result stays empty.
    for (int32_t i = length - 1; i >= 0; i--) {
        int32_t k = IsColorCode(text + i);
        if (k > 0) {
            result.AppendCounted(text + i, k);
            break;
        }
    }
    return result;
}
