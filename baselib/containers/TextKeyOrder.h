// The order of texts of known length as hxStr::CompareNoCase sees them, a word at a time; kept
// apart from the equality helpers, which every hash table includes.
#pragma once

#include "baselib/containers/TextKey.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace hxTextKey {

// hxStr::CompareNoCase's order (A-Z folded, bytes compared as signed chars, a text's end below any
// positive character) for two texts whose lengths are known: whole words are skipped while they
// fold equal, and the first differing byte decides.
inline int CompareNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    const size_t common = aLength < bLength ? aLength : bLength;
    size_t i = 0;
    for (; std::endian::native == std::endian::little && i + 8 <= common; i += 8) {
        const uint64_t diff = FoldAZ(Load64(a + i)) ^ FoldAZ(Load64(b + i));
        if (diff != 0) {
            i += size_t(std::countr_zero(diff)) >> 3;
            break;
        }
    }
    for (; i <= common; i++) {
        // Past the shorter text's end stands its terminating zero.
        const int ca = i < aLength ? static_cast<signed char>(a[i]) : 0;
        const int cb = i < bLength ? static_cast<signed char>(b[i]) : 0;
        const int fa = ca >= 'A' && ca <= 'Z' ? ca + ('a' - 'A') : ca;
        const int fb = cb >= 'A' && cb <= 'Z' ? cb + ('a' - 'A') : cb;
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    return 0;
}

}  // namespace hxTextKey
