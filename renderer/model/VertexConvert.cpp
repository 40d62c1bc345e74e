// wzConvertVertexComponent: copies one vertex component between strided arrays, converting its
// numeric type (floats, half floats, 16-bit pairs, the packed 10/11-bit words) on the way.
#include "renderer/model/VertexLayout.h"

#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

uint32_t LoadWord(const uint8_t* p, int32_t word) {
    uint32_t value;
    std::memcpy(&value, p + 4 * word, 4);
    return value;
}
void StoreWord(uint8_t* p, int32_t word, uint32_t value) { std::memcpy(p + 4 * word, &value, 4); }
float LoadFloat(const uint8_t* p, int32_t k) { return std::bit_cast<float>(LoadWord(p, k)); }
void StoreFloat(uint8_t* p, int32_t k, float value) { StoreWord(p, k, std::bit_cast<uint32_t>(value)); }

// Truncates toward zero into [low, high]; values beyond, and NaN, saturate (a plain conversion
// of them would be undefined).
int32_t Saturate(float value, int32_t low, int32_t high) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<float>(low)) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<int32_t>(value);
}

// Truncates toward zero to a signed 32-bit integer; NaN and products beyond that range give
// 0x80000000 (what the processor's own conversion gives; a plain cast of them is undefined).
int32_t TruncateToInt32(float value) {
    if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsPacked(int32_t type) { return type >= wzComponentType::UDec_10_10_10 && type <= wzComponentType::Dec_11_11_10N; }
bool IsPair16(int32_t type) { return type >= wzComponentType::Short && type <= wzComponentType::UShortN; }
bool IsOneWordType(int32_t type) { return type >= wzComponentType::Color && type <= wzComponentType::ByteN; }

// The three fields of a packed word: widths and scales of x, y, z.
struct PackedFields {
    int32_t width[3];
    int32_t scale[3];
    bool isSigned;
};
PackedFields FieldsOf(int32_t type) {
    const int32_t rel = type - wzComponentType::UDec_10_10_10;
    const int32_t family = rel / 4;   // 10_10_10, 10_11_11, 11_11_10
    const bool isSigned = (rel & 1) != 0;
    const bool normalized = (rel & 2) != 0;
    static const int32_t widths[3][3] = {{10, 10, 10}, {10, 11, 11}, {11, 11, 10}};
    PackedFields fields{};
    fields.isSigned = isSigned;
    for (int32_t f = 0; f < 3; f++) {
        fields.width[f] = widths[family][f];
        const int32_t bits = isSigned ? fields.width[f] - 1 : fields.width[f];
        fields.scale[f] = normalized ? (1 << bits) - 1 : 1;
    }
    return fields;
}

float FieldFactor(int32_t scale) {
    switch (scale) {
    case 1: return 1.0f;
    case 511: return 1.0f / 511.0f;
    case 1023: return 1.0f / 1023.0f;
    default: return 1.0f / 2047.0f;
    }
}

uint32_t PackFields(int32_t type, const float* v) {
    const PackedFields fields = FieldsOf(type);
    uint32_t word = 0;
    int32_t shift = 0;
    // No clamping: a value beyond its field wraps, as the packed formats are defined.
    for (int32_t f = 0; f < 3; f++) {
        const int32_t w = fields.width[f];
        const int32_t n = TruncateToInt32(v[f] * static_cast<float>(fields.scale[f]));
        word |= (static_cast<uint32_t>(n) & ((1u << w) - 1u)) << shift;
        shift += w;
    }
    return word;
}

void UnpackFields(int32_t type, uint32_t word, float* out) {
    const PackedFields fields = FieldsOf(type);
    int32_t shift = 0;
    for (int32_t f = 0; f < 3; f++) {
        const int32_t w = fields.width[f];
        uint32_t raw = (word >> shift) & ((1u << w) - 1u);
        int32_t n = static_cast<int32_t>(raw);
        if (fields.isSigned && (raw & (1u << (w - 1))) != 0) n -= 1 << w;
        out[f] = static_cast<float>(n) * FieldFactor(fields.scale[f]);
        shift += w;
    }
}

// One float to a half: the top exponent is an ordinary one here, so there are no infinities and
// the largest half is 131008; magnitudes beyond it, infinities and NaNs saturate.
inline uint16_t PackHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t a = bits & 0x7FFFFFFFu;
    if (a > 0x47FFEFFFu) return static_cast<uint16_t>(sign | 0x7FFFu);
    uint32_t r;
    if (a < 0x38800000u) {
        const uint32_t shift = 113u - (a >> 23);
        r = shift >= 32 ? 0 : ((a & 0x7FFFFFu) | 0x800000u) >> shift;
    } else {
        r = a - 0x38000000u;
    }
    return static_cast<uint16_t>(sign | ((r + 0xFFFu + ((r >> 13) & 1u)) >> 13));
}

#if defined(__SSE2__)
// PackHalf on four floats at once, bit for bit: the shift of the small-value case varies per
// lane, which SSE2 lacks, so it is made a multiply by a power of two and a truncation (exact:
// the mantissa has 24 bits and the products never fall below the smallest normal float).
inline __m128i PackHalf4(__m128 values) {
    const __m128i bits = _mm_castps_si128(values);
    const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
    const __m128i a = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i saturated = _mm_cmpgt_epi32(a, _mm_set1_epi32(0x47FFEFFF));
    const __m128i small = _mm_cmplt_epi32(a, _mm_set1_epi32(0x38800000));
    const __m128i shift = _mm_sub_epi32(_mm_set1_epi32(113), _mm_srli_epi32(a, 23));
    const __m128i scale = _mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(127), shift), 23);
    const __m128i mantissa = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x800000));
    const __m128i shifted = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_castsi128_ps(scale)));
    const __m128i normal = _mm_sub_epi32(a, _mm_set1_epi32(0x38000000));
    const __m128i r = _mm_or_si128(_mm_and_si128(small, shifted), _mm_andnot_si128(small, normal));
    const __m128i odd = _mm_and_si128(_mm_srli_epi32(r, 13), _mm_set1_epi32(1));
    const __m128i rounded = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(r, _mm_set1_epi32(0xFFF)), odd), 13);
    const __m128i half = _mm_or_si128(_mm_and_si128(saturated, _mm_set1_epi32(0x7FFF)), _mm_andnot_si128(saturated, rounded));
    return _mm_or_si128(sign, half);
}

// Pairs of floats (x0 y0 x1 y1 ...) packed into words (x << 16 | y), two words per step.
int32_t PackHalfPairs(const uint8_t* source, uint8_t* dest, int32_t pairs) {
    int32_t i = 0;
    for (; i + 2 <= pairs; i += 2) {
        const __m128i halves = PackHalf4(_mm_loadu_ps(reinterpret_cast<const float*>(source + 8 * static_cast<size_t>(i))));
        // Each 64-bit lane holds (x, y) as 32-bit values: x << 16 | y in its low word.
        const __m128i words = _mm_or_si128(_mm_slli_epi32(halves, 16), _mm_srli_epi64(halves, 32));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 4 * static_cast<size_t>(i)),
                         _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
}
#endif

}  // namespace

uint16_t wzPackHalf(float value) { return PackHalf(value); }

float wzUnpackHalf(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t e = (half >> 10) & 0x1Fu;
    const uint32_t m = half & 0x3FFu;
    if (e != 0) return std::bit_cast<float>(sign | (e + 112u) << 23 | m << 13);
    if (m == 0) return std::bit_cast<float>(sign);
    const float magnitude = static_cast<float>(m) * 0x1p-24f;
    return sign != 0 ? -magnitude : magnitude;
}

void wzConvertVertexComponent(void* dest, int32_t destStride, int32_t destType, int32_t destValues,
                              const void* source, int32_t sourceStride, int32_t sourceType, int32_t sourceValues,
                              int32_t count, const int32_t* remap, const float* fill, bool absolute) {
    using T = wzComponentType;
    auto* dst = static_cast<uint8_t*>(dest);
    const auto* src = static_cast<const uint8_t*>(source);
    const int32_t common = destValues < sourceValues ? destValues : sourceValues;
    // Values past the source's count read as zero instead of reading the next component.
    auto sourceFloat = [&](const uint8_t* s, int32_t k) { return k < sourceValues ? LoadFloat(s, k) : 0.0f; };
    const bool secondWord = sourceValues == 4;

    // The common load-format case, half pairs from floats in order, runs without the dispatch.
    if (destType == T::Float16 && sourceType == T::Float && remap == nullptr && !secondWord) {
        const bool second = sourceValues >= 2;
        int32_t i = 0;
#if defined(__SSE2__)
        // Tightly packed pairs into tightly packed words, the layout of a converted buffer.
        if (second && sourceStride == 8 && destStride == 4) i = PackHalfPairs(src, dst, count);
#endif
        for (; i < count; i++) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(i) * sourceStride;
            const uint32_t high = PackHalf(LoadFloat(s, 0));
            const uint32_t low = second ? PackHalf(LoadFloat(s, 1)) : PackHalf(0.0f);
            StoreWord(dst + static_cast<ptrdiff_t>(i) * destStride, 0, high << 16 | low);
        }
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        const int32_t from = remap != nullptr ? remap[i] : i;
        const uint8_t* s = src + static_cast<ptrdiff_t>(from) * sourceStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(i) * destStride;

        if (destType == T::Float) {
            if (sourceType == T::Float) {
                for (int32_t k = 0; k < common; k++) {
                    const float v = LoadFloat(s, k);
                    if (absolute) StoreFloat(d, k, std::fabs(v));
                    else StoreWord(d, k, LoadWord(s, k));
                }
                if (destValues > sourceValues) {
                    if (fill != nullptr) {
                        for (int32_t k = sourceValues; k < destValues; k++) StoreFloat(d, k, fill[k]);
                    } else if (destValues == sourceValues + 1) {
                        float sum = 0.0f;
                        for (int32_t k = destValues - 2; k >= 0; k--) sum += LoadFloat(d, k);
                        StoreFloat(d, destValues - 1, 1.0f - sum);
                    }
                }
            } else if (sourceType == T::Float16) {
                const int32_t words = secondWord ? 2 : 1;
                for (int32_t w = 0; w < words; w++) {
                    const uint32_t word = LoadWord(s, w);
                    if (2 * w < destValues) StoreFloat(d, 2 * w, wzUnpackHalf(static_cast<uint16_t>(word >> 16)));
                    if (2 * w + 1 < destValues) StoreFloat(d, 2 * w + 1, wzUnpackHalf(static_cast<uint16_t>(word)));
                }
            } else if (sourceType == T::Int) {
                for (int32_t k = 0; k < common; k++) {
                    StoreFloat(d, k, static_cast<float>(static_cast<int32_t>(LoadWord(s, k))));
                }
                if (fill != nullptr) {
                    for (int32_t k = sourceValues; k < destValues; k++) StoreFloat(d, k, fill[k]);
                }
            } else if (IsPair16(sourceType)) {
                const bool isSigned = sourceType == T::Short || sourceType == T::ShortN;
                const float factor = sourceType == T::ShortN    ? 1.0f / 32767.0f
                                     : sourceType == T::UShortN ? 1.0f / 65535.0f
                                                                : 1.0f;
                const int32_t words = secondWord ? 2 : 1;
                for (int32_t w = 0; w < words; w++) {
                    const uint32_t word = LoadWord(s, w);
                    const uint16_t halves[2] = {static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)};
                    for (int32_t h = 0; h < 2; h++) {
                        const int32_t n = isSigned ? static_cast<int16_t>(halves[h]) : halves[h];
                        if (2 * w + h < destValues) StoreFloat(d, 2 * w + h, static_cast<float>(n) * factor);
                    }
                }
            } else if (IsPacked(sourceType)) {
                float v[3];
                UnpackFields(sourceType, LoadWord(s, 0), v);
                for (int32_t k = 0; k < 3 && k < destValues; k++) StoreFloat(d, k, v[k]);
            }
            // UInt, IntN, UIntN, Color and the byte types: nothing written.
        } else if (destType == T::Float16) {
            if (sourceType == T::Float) {
                const int32_t words = secondWord ? 2 : 1;
                for (int32_t w = 0; w < words; w++) {
                    const uint32_t high = wzPackHalf(sourceFloat(s, 2 * w));
                    const uint32_t low = wzPackHalf(sourceFloat(s, 2 * w + 1));
                    StoreWord(d, w, high << 16 | low);
                }
            } else {
                StoreWord(d, 0, LoadWord(s, 0));
                if (secondWord) StoreWord(d, 1, LoadWord(s, 1));
            }
        } else if (destType == T::Int) {
            for (int32_t k = 0; k < common; k++) {
                if (sourceType == T::Float) {
                    StoreWord(d, k, static_cast<uint32_t>(Saturate(LoadFloat(s, k), INT32_MIN, INT32_MAX)));
                } else {
                    StoreWord(d, k, LoadWord(s, k));
                }
            }
        } else if (IsOneWordType(destType)) {
            StoreWord(d, 0, LoadWord(s, 0));
        } else if (IsPair16(destType)) {
            if (sourceType == T::Float) {
                const float scale = destType == T::ShortN ? 32767.0f : destType == T::UShortN ? 65535.0f : 1.0f;
                const int32_t words = secondWord ? 2 : 1;
                // The low 16 bits of each truncated value: beyond the field it wraps.
                for (int32_t w = 0; w < words; w++) {
                    const uint32_t a = static_cast<uint32_t>(TruncateToInt32(sourceFloat(s, 2 * w) * scale));
                    const uint32_t b = static_cast<uint32_t>(TruncateToInt32(sourceFloat(s, 2 * w + 1) * scale));
                    StoreWord(d, w, (a & 0xFFFFu) << 16 | (b & 0xFFFFu));
                }
            } else {
                StoreWord(d, 0, LoadWord(s, 0));
                if (secondWord) StoreWord(d, 1, LoadWord(s, 1));
            }
        } else if (IsPacked(destType)) {
            if (sourceType == T::Float) {
                const float v[3] = {sourceFloat(s, 0), sourceFloat(s, 1), sourceFloat(s, 2)};
                StoreWord(d, 0, PackFields(destType, v));
            } else {
                StoreWord(d, 0, LoadWord(s, 0));
            }
        }
        // UInt, IntN, UIntN destinations: nothing written.
    }
}
