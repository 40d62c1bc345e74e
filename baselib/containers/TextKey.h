// Word-at-a-time helpers for the tables keyed by text (dictionaries, string pools): equality of
// two texts of known length, exactly or folding only A-Z as hxStr::CompareNoCase does, and the
// string pool's own hash. Every load stays inside the texts' lengths.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hxTextKey {

inline uint64_t Load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline uint64_t Load32(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The last `rest` bytes (1 to 8) of a text of `length` bytes, read in host order (on a
// little-endian host byte i of them is byte i of the word), the missing bytes zero. The loads
// overlap instead of running past the end: the last eight bytes shifted down when the text has
// them, else two overlapping halves or single bytes.
inline uint64_t LoadTail(const char* text, size_t length, size_t rest) {
    const char* p = text + length - rest;
    if (length >= 8) return Load64(text + length - 8) >> (8 * (8 - rest));
    if (rest >= 4) return Load32(p) | Load32(p + rest - 4) << (8 * (rest - 4));
    return uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[rest >> 1])) << (8 * (rest >> 1)) |
           uint64_t(uint8_t(p[rest - 1])) << (8 * (rest - 1));
}

// Every byte 'A'-'Z' of the word made lower case; all other bytes, 128-255 included, unchanged.
inline uint64_t FoldAZ(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = w & kLow7;
    const uint64_t atLeastA = low7 + 0x3F3F3F3F3F3F3F3Full;   // bit 7 set where low7 >= 'A'
    const uint64_t pastZ = low7 + 0x2525252525252525ull;      // bit 7 set where low7 > 'Z'
    const uint64_t upper = atLeastA & ~pastZ & ~w & kHigh;
    return w | (upper >> 2);
}

// Two texts of n bytes each, equal as hxStr::CompareNoCase sees them. Equality does not care
// where a byte sits in a word, so the last word simply overlaps the one before it.
inline bool EqualNoCase(const char* a, const char* b, size_t n) {
    const auto same = [](uint64_t x, uint64_t y) { return x == y || FoldAZ(x) == FoldAZ(y); };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (!same(Load64(a + i), Load64(b + i))) return false;
        }
        return same(Load64(a + n - 8), Load64(b + n - 8));
    }
    if (n >= 4) return same(Load32(a) | Load32(a + n - 4) << 32, Load32(b) | Load32(b + n - 4) << 32);
    for (size_t i = 0; i < n; i++) {
        if (!same(uint8_t(a[i]), uint8_t(b[i]))) return false;
    }
    return true;
}

// The string pool's hash: of the exact bytes, or of the A-Z-folded ones for a pool without case,
// so that texts its equality takes as equal always share a chain.
inline uint32_t PoolHash(const char* text, size_t n, bool caseSensitive) {
    uint64_t h = (uint64_t(n) + 1) * 0x9E3779B97F4A7C15ull;
    const auto mix = [&h, caseSensitive](uint64_t w) {
        if (!caseSensitive) w = FoldAZ(w);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) mix(Load64(text + i));
    if (i < n) mix(LoadTail(text, n, n - i));
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return uint32_t(h);
}

// A hash that texts equal as EqualNoCase sees them share, cheap for the short keys of dictionaries:
// every byte is taken with bit 5 set, which makes each letter one with its other case (and a few
// other pairs, such as '@' and '`', which then only share a hash). The words are loaded as
// EqualNoCase loads them, the last one overlapping the one before.
inline uint32_t NoCaseHash(const char* text, size_t n) {
    constexpr uint64_t kCase = 0x2020202020202020ull;
    uint64_t h = (uint64_t(n) + 1) * 0x9E3779B97F4A7C15ull;
    if (n > 8) {
        for (size_t i = 0; i + 8 < n; i += 8) h = (h ^ (Load64(text + i) | kCase)) * 0xBF58476D1CE4E5B9ull;
        h ^= (Load64(text + n - 8) | kCase) * 0x94D049BB133111EBull;
    } else if (n > 0) {
        h ^= (LoadTail(text, n, n) | kCase) * 0x94D049BB133111EBull;
    }
    h ^= h >> 31;
    // The high half of a product depends on every bit below it, the low half only on low bits.
    return uint32_t((h * 0xD6E8FEB86659FD93ull) >> 32);
}

}  // namespace hxTextKey
