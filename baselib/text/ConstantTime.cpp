/*
 * Compares two texts by folding the difference of each byte pair into one value and testing it
 * only after the last byte, so a mismatch never ends the loop early.
 */
#include "baselib/text/ConstantTime.h"

#include <cstdint>
#include <cstring>

bool ConstantTimeEquals(const char* a, const char* b) {
    const size_t lengthA = a != nullptr ? std::strlen(a) : 0;
    const size_t lengthB = b != nullptr ? std::strlen(b) : 0;
    const size_t n = lengthA > lengthB ? lengthA : lengthB;
    unsigned difference = unsigned(lengthA != lengthB);
    for (size_t i = 0; i < n; i++) {
        const unsigned ca = i < lengthA ? uint8_t(a[i]) : 0u;
        const unsigned cb = i < lengthB ? uint8_t(b[i]) : 0u;
        difference |= ca ^ cb;
    }
    return difference == 0;
}
