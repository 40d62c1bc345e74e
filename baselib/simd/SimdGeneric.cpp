// The portable float-array operations: arithmetic, dot products, comparisons, bounds,
// clamping and the memory and float helpers.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"
#include "baselib/simd/SimdSum.h"

#include <bit>
#include <cstring>

namespace {

// Four elements a step and the last one to three singly; a count below 1 does nothing.
template <typename Op>
inline void Unroll4(int count, Op op) {
    // The index is declared before both loops so that the second resumes where the blocks stop.
    // With count 7 the first loop handles 0 to 3 and the second 4, 5 and 6; with count 3 the first
    // loop is skipped.
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // The calls go in ascending order and each element is finished before the next, so an op
        // like those below gives the right result when dst is the same array as a source.
        op(i);
        op(i + 1);
        op(i + 2);
        op(i + 3);
    }
    for (; i < count; i++) {
        op(i);
    }
}

}  // namespace

const char* hxSIMD_Generic::GetName() const { return "generic code"; }

void hxSIMD_Generic::Add(float* dst, const float constant, const float* src, const int count) {
    Unroll4(count, [&](int i) { dst[i] = constant + src[i]; });
}

void hxSIMD_Generic::Add(float* dst, const float* src0, const float* src1, const int count) {
    Unroll4(count, [&](int i) { dst[i] = src0[i] + src1[i]; });
}

void hxSIMD_Generic::Sub(float* dst, const float constant, const float* src, const int count) {
    Unroll4(count, [&](int i) { dst[i] = constant - src[i]; });
}

void hxSIMD_Generic::Sub(float* dst, const float* src0, const float* src1, const int count) {
    Unroll4(count, [&](int i) { dst[i] = src0[i] - src1[i]; });
}

void hxSIMD_Generic::Mul(float* dst, const float constant, const float* src, const int count) {
    Unroll4(count, [&](int i) { dst[i] = constant * src[i]; });
}

void hxSIMD_Generic::Mul(float* dst, const float* src0, const float* src1, const int count) {
    Unroll4(count, [&](int i) { dst[i] = src0[i] * src1[i]; });
}

// The constant is the numerator, so 1 with an element of 4 stores 0.25. No element is tested for
// zero: under IEEE rules such a divisor gives an infinity, or a NaN if the constant is zero too.
void hxSIMD_Generic::Div(float* dst, const float constant, const float* src, const int count) {
    Unroll4(count, [&](int i) { dst[i] = constant / src[i]; });
}

void hxSIMD_Generic::Div(float* dst, const float* src0, const float* src1, const int count) {
    Unroll4(count, [&](int i) { dst[i] = src0[i] / src1[i]; });
}

// The constant forms are evaluated in double and rounded once; the array forms round the
// product to float first.
void hxSIMD_Generic::MulAdd(float* dst, const float constant, const float* src, const int count) {
    // Two floats multiply exactly in double, since their 24-bit significands need at most 48 of
    // its 53 bits. Keeping the constant in float would round the product before the sum.
    const double c = constant;
    // Lives outside the SSE2 block because the scalar loop at the end continues from it: it takes
    // the last count % 4 elements, or all of them where SSE2 is not compiled in.
    int i = 0;
#if defined(__SSE2__)
    // Four elements in two double lanes each, every element's operations as below.
    const __m128d cc = _mm_set1_pd(c);
    for (; i + 4 <= count; i += 4) {
        // Unaligned loads, so neither array needs 16-byte alignment. All four elements are read
        // before any is stored: dst may be src itself, but arrays that overlap at an offset can
        // give other results than the scalar loop.
        const __m128 d = _mm_loadu_ps(dst + i);
        const __m128 v = _mm_loadu_ps(src + i);
        // The conversion to double widens just the two low floats of its operand, which makes this
        // half elements 0 and 1.
        const __m128d lo = _mm_add_pd(_mm_cvtps_pd(d), _mm_mul_pd(cc, _mm_cvtps_pd(v)));
        // Elements 2 and 3 have to be moved down to the low half first, because the conversion
        // ignores them where they are.
        const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(d, d)), _mm_mul_pd(cc, _mm_cvtps_pd(_mm_movehl_ps(v, v))));
        // Each narrowing leaves two floats in the low half of its result; the move joins them back
        // in order, lo as elements 0 and 1, hi as 2 and 3.
        _mm_storeu_ps(dst + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
#endif
    for (; i < count; i++) dst[i] = static_cast<float>(static_cast<double>(dst[i]) + c * src[i]);
}

// Because the product is rounded here first, an array filled with one value can give a last digit
// different from the constant form.
void hxSIMD_Generic::MulAdd(float* dst, const float* src0, const float* src1, const int count) {
    Unroll4(count, [&](int i) { dst[i] += src0[i] * src1[i]; });
}

void hxSIMD_Generic::MulSub(float* dst, const float constant, const float* src, const int count) {
    const double c = constant;
    Unroll4(count, [&](int i) { dst[i] = static_cast<float>(static_cast<double>(dst[i]) - c * src[i]); });
}

void hxSIMD_Generic::MulSub(float* dst, const float* src0, const float* src1, const int count) {
    Unroll4(count, [&](int i) { dst[i] -= src0[i] * src1[i]; });
}

void hxSIMD_Generic::Dot(float* dst, const hxVec3& constant, const hxVec3* src, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = constant.x * src[i].x + constant.y * src[i].y + constant.z * src[i].z;
    }
}

// The vector counts as a point with a fourth component of 1, so d is added unscaled. Point (1, 2,
// 3) against plane (0, 0, 1, -2) gives 3 - 2 = 1, a signed distance if the normal has unit length.
void hxSIMD_Generic::Dot(float* dst, const hxVec3& constant, const hxPlane* src, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = constant.x * src[i].a + constant.y * src[i].b + constant.z * src[i].c + src[i].d;
    }
}

void hxSIMD_Generic::Dot(float* dst, const hxPlane& constant, const hxVec3* src, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = constant.a * src[i].x + constant.b * src[i].y + constant.c * src[i].z + constant.d;
    }
}

// Here d is multiplied by d, unlike in the mixed vector and plane forms, which makes this a plain
// four-component product.
void hxSIMD_Generic::Dot(float* dst, const hxPlane& constant, const hxPlane* src, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = constant.a * src[i].a + constant.b * src[i].b + constant.c * src[i].c + constant.d * src[i].d;
    }
}

void hxSIMD_Generic::Dot(float* dst, const hxVec3* src0, const hxVec3* src1, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = src0[i].x * src1[i].x + src0[i].y * src1[i].y + src0[i].z * src1[i].z;
    }
}

// Up to three terms in float, rounded at every step; from four on in double, rounded once.
// A negative count is taken as 0 rather than read as a length.
void hxSIMD_Generic::Dot(float& dot, const float* src1, const float* src2, const int count) {
    // Has to come before the switch, whose default would otherwise receive 0 and negative counts.
    // The result is still written, and neither array is read.
    if (count <= 0) {
        dot = 0.0f;
        return;
    }
    switch (count) {
        case 1:
            dot = src1[0] * src2[0];
            return;
        case 2:
            dot = src1[0] * src2[0] + src1[1] * src2[1];
            return;
        case 3:
            dot = src1[0] * src2[0] + src1[1] * src2[1] + src1[2] * src2[2];
            return;
        default:
            dot = static_cast<float>(hxFourSumProducts(src1, src2, count, 8));
            return;
    }
}

// Ordered comparisons: a NaN element fails every test.
void hxSIMD_Generic::CmpGT(uint8_t* dst, const float* src0, const float constant, const int count) {
    // The bool converts to exactly 1 or 0 and replaces whatever the byte held.
    Unroll4(count, [&](int i) { dst[i] = src0[i] > constant; });
}

void hxSIMD_Generic::CmpGT(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                           const int count) {
    // bitNum has to be 0 to 7: 3 gives the mask 8, while 8 would give 256, which the cast cuts to
    // 0 so that no test leaves a mark.
    const uint8_t bit = static_cast<uint8_t>(1u << bitNum);
    Unroll4(count, [&](int i) { dst[i] |= src0[i] > constant ? bit : 0; });
}

void hxSIMD_Generic::CmpGE(uint8_t* dst, const float* src0, const float constant, const int count) {
    // An element equal to the constant passes. This is not simply the inverse of CmpLT, as a NaN
    // stores 0 in both.
    Unroll4(count, [&](int i) { dst[i] = src0[i] >= constant; });
}

void hxSIMD_Generic::CmpGE(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                           const int count) {
    const uint8_t bit = static_cast<uint8_t>(1u << bitNum);
    Unroll4(count, [&](int i) { dst[i] |= src0[i] >= constant ? bit : 0; });
}

void hxSIMD_Generic::CmpLT(uint8_t* dst, const float* src0, const float constant, const int count) {
    Unroll4(count, [&](int i) { dst[i] = src0[i] < constant; });
}

void hxSIMD_Generic::CmpLT(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                           const int count) {
    const uint8_t bit = static_cast<uint8_t>(1u << bitNum);
    Unroll4(count, [&](int i) { dst[i] |= src0[i] < constant ? bit : 0; });
}

void hxSIMD_Generic::CmpLE(uint8_t* dst, const float* src0, const float constant, const int count) {
    Unroll4(count, [&](int i) { dst[i] = src0[i] <= constant; });
}

void hxSIMD_Generic::CmpLE(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                           const int count) {
    const uint8_t bit = static_cast<uint8_t>(1u << bitNum);
    Unroll4(count, [&](int i) { dst[i] |= src0[i] <= constant ? bit : 0; });
}

// Strict comparisons, tested independently: a NaN changes neither bound. Written as
// selects, which compile to the processor's min and max with exactly these NaN rules.
void hxSIMD_Generic::MinMax(float& min, float& max, const float* src, const int count) {
    // The bounds start inverted so that the first ordinary element replaces both. With 3, -1, NaN,
    // 2 they end as -1 and 3.
    float lo = hxMath::INFINITE;
    float hi = -hxMath::INFINITE;
    for (int i = 0; i < count; i++) {
        const float v = src[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    // Results are stored after the scan, so min and max may refer to elements of src in this
    // overload.
    min = lo;
    max = hi;
}

void hxSIMD_Generic::MinMax(hxVec2& min, hxVec2& max, const hxVec2* src, const int count) {
    // The outputs serve as the running bounds and are overwritten before src is read, so they must
    // not be elements of src.
    min.Set(hxMath::INFINITE, hxMath::INFINITE);
    max.Set(-hxMath::INFINITE, -hxMath::INFINITE);
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 2; k++) {
            const float v = src[i][k];
            // Each component is bounded by itself, so a corner need not be an input point: (1, 5)
            // and (4, 2) give min (1, 2) and max (4, 5).
            min[k] = v < min[k] ? v : min[k];
            max[k] = v > max[k] ? v : max[k];
        }
    }
}

void hxSIMD_Generic::MinMax(hxVec3& min, hxVec3& max, const hxVec3* src, const int count) {
    min.Set(hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE);
    max.Set(-hxMath::INFINITE, -hxMath::INFINITE, -hxMath::INFINITE);
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) {
            const float v = src[i][k];
            min[k] = v < min[k] ? v : min[k];
            max[k] = v > max[k] ? v : max[k];
        }
    }
}

// min is tested first; a NaN fails both tests and is stored unchanged.
void hxSIMD_Generic::Clamp(float* dst, const float* src, const float min, const float max, const int count) {
    for (int i = 0; i < count; i++) {
        // The limits are expected in order. With min 5 and max 2 an element of 3 becomes 5 but one
        // of 7 becomes 2.
        dst[i] = src[i] < min ? min : (src[i] > max ? max : src[i]);
    }
}

void hxSIMD_Generic::ClampMin(float* dst, const float* src, const float min, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = src[i] < min ? min : src[i];
    }
}

void hxSIMD_Generic::ClampMax(float* dst, const float* src, const float max, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = src[i] > max ? max : src[i];
    }
}

// The standard routines forbid a null pointer even for 0 bytes, and callers pass one
// (a cleared allocation of size 0), so an empty range returns before them.
void hxSIMD_Generic::Memcpy(void* dst, const void* src, const int count) {
    if (count <= 0) return;
    // The count is in bytes, and the two ranges must not overlap, as memcpy requires.
    std::memcpy(dst, src, static_cast<size_t>(count));
}

void hxSIMD_Generic::Memset(void* dst, const int value, const int count) {
    if (count <= 0) return;
    // Just the low byte of value is used, so 256 fills with 0.
    std::memset(dst, value, static_cast<size_t>(count));
}

void hxSIMD_Generic::ZeroFloats(float* dst, const int count) {
    if (count <= 0) return;
    // The count is widened before the multiplication, since the byte size of a large array would
    // not fit an int: 600 million floats take 2.4 billion bytes. All-zero bytes read back as +0.
    std::memset(dst, 0, static_cast<size_t>(count) * sizeof(float));
}

// The sign bit alone: +0 becomes -0 and a NaN keeps its payload.
void hxSIMD_Generic::NegateFloats(float* dst, const int count) {
    for (int i = 0; i < count; i++) {
        // Works on the bits because 0 - x would turn +0 into +0. For 1.0, 0x3F800000 becomes
        // 0xBF800000, and a second call restores the array.
        dst[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(dst[i]) ^ 0x80000000u);
    }
}

void hxSIMD_Generic::CopyFloats(float* dst, const float* src, const int count) {
    for (int i = 0; i < count; i++) {
        // Copies from front to back, so an overlapping dst that starts below src still receives
        // the right values; one that starts inside src would read elements already overwritten.
        dst[i] = src[i];
    }
}

void hxSIMD_Generic::AddFloats(float* dst, const float* src0, const float* src1, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = src0[i] + src1[i];
    }
}

void hxSIMD_Generic::SubFloats(float* dst, const float* src0, const float* src1, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = src0[i] - src1[i];
    }
}

void hxSIMD_Generic::ScaleFloats(float* dst, const float* src, const float constant, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = constant * src[i];
    }
}

void hxSIMD_Generic::AddToFloats(float* dst, const float* src, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] += src[i];
    }
}

void hxSIMD_Generic::SubFromFloats(float* dst, const float* src, const int count) {
    for (int i = 0; i < count; i++) {
        // The old dst element is the left operand: 10 with a src element of 3 leaves 7.
        dst[i] -= src[i];
    }
}

void hxSIMD_Generic::ScaleFloatsInPlace(float* dst, const float constant, const int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = constant * dst[i];
    }
}
