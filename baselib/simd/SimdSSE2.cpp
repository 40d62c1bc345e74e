// The SSE2 processor's triangular solves, L D L' factorisation, dot product and multiply-add.
// Sums are formed in single precision with eight partial sums (Dot), so that additions do not
// wait on each other, and both triangular solves take each block of four rows through the
// inverse of its own triangle; where the processor has AVX2 the same sums run in eight-lane
// registers and give the same bits.
#include "baselib/simd/SimdSSE2.h"

#if defined(HX_SIMD_HAS_SSE2)

#include "baselib/Lib.h"
#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"

#include <cstring>

#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "baselib/simd/SimdWide.h"

#include <immintrin.h>
#define HX_SSE2_AVX2 1
#endif

namespace {

// Eight partial sums in two four-lane registers, folded as (t0 + t1) + (t2 + t3); the elements
// after the last whole group of eight are added one by one in order.
float Dot(const float* a, const float* b, int n) {
    int i = 0;
    float sum = 0.0f;
    if (n >= 8) {
        __m128 s0 = _mm_mul_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
        __m128 s1 = _mm_mul_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4));
        for (i = 8; i + 8 <= n; i += 8) {
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4)));
        }
        alignas(16) float t[4];
        _mm_store_ps(t, _mm_add_ps(s0, s1));
        sum = (t[0] + t[1]) + (t[2] + t[3]);
    }
    for (; i < n; i++) sum += a[i] * b[i];
    return sum;
}

[[gnu::always_inline]] inline void MulAdd(float* dst, float c, const float* src, int n) {
    int i = 0;
    const __m128 cc = _mm_set1_ps(c);
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(cc, _mm_loadu_ps(src + i))));
    }
    for (; i < n; i++) dst[i] += c * src[i];
}

// dst += c0 s0, then c1 s1, c2 s2 and c3 s3: each element's four additions in that order.
[[gnu::always_inline]] inline void MulAdd4(float* dst, float c0, const float* s0, float c1, const float* s1, float c2,
                                           const float* s2, float c3, const float* s3, int n) {
    int i = 0;
    const __m128 k0 = _mm_set1_ps(c0);
    const __m128 k1 = _mm_set1_ps(c1);
    const __m128 k2 = _mm_set1_ps(c2);
    const __m128 k3 = _mm_set1_ps(c3);
    for (; i + 4 <= n; i += 4) {
        __m128 v = _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(k0, _mm_loadu_ps(s0 + i)));
        v = _mm_add_ps(v, _mm_mul_ps(k1, _mm_loadu_ps(s1 + i)));
        v = _mm_add_ps(v, _mm_mul_ps(k2, _mm_loadu_ps(s2 + i)));
        v = _mm_add_ps(v, _mm_mul_ps(k3, _mm_loadu_ps(s3 + i)));
        _mm_storeu_ps(dst + i, v);
    }
    for (; i < n; i++) {
        float v = dst[i] + c0 * s0[i];
        v += c1 * s1[i];
        v += c2 * s2[i];
        dst[i] = v + c3 * s3[i];
    }
}

#if defined(HX_SSE2_AVX2)
// The same loops with eight lanes in one AVX2 register: Dot's two four-lane partial sums are the
// two halves of one register, and element-wise updates do the same operations whatever the
// width. No fused multiply-add, so every product rounds as in the four-lane loops.

[[gnu::target("avx2"), gnu::always_inline]] inline void MulAddWide(float* dst, float c, const float* src, int n) {
    int i = 0;
    const __m256 cc = _mm256_set1_ps(c);
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_mul_ps(cc, _mm256_loadu_ps(src + i))));
    }
    MulAdd(dst + i, c, src + i, n - i);   // the rest as the four-lane loop does it
}

[[gnu::target("avx2"), gnu::always_inline]] inline void MulAdd4Wide(float* dst, float c0, const float* s0, float c1,
                                                                    const float* s1, float c2, const float* s2,
                                                                    float c3, const float* s3, int n) {
    int i = 0;
    const __m256 k0 = _mm256_set1_ps(c0);
    const __m256 k1 = _mm256_set1_ps(c1);
    const __m256 k2 = _mm256_set1_ps(c2);
    const __m256 k3 = _mm256_set1_ps(c3);
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_mul_ps(k0, _mm256_loadu_ps(s0 + i)));
        v = _mm256_add_ps(v, _mm256_mul_ps(k1, _mm256_loadu_ps(s1 + i)));
        v = _mm256_add_ps(v, _mm256_mul_ps(k2, _mm256_loadu_ps(s2 + i)));
        v = _mm256_add_ps(v, _mm256_mul_ps(k3, _mm256_loadu_ps(s3 + i)));
        _mm256_storeu_ps(dst + i, v);
    }
    MulAdd4(dst + i, c0, s0 + i, c1, s1 + i, c2, s2 + i, c3, s3 + i, n - i);   // the rest as the four-lane loop does it
}
#endif

// Lane q of v in every lane.
template <int q>
[[gnu::always_inline]] inline __m128 Lane(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(q, q, q, q));
}

// Lane r: the sum over k of a_r[k] u[k] for four elements of four rows a_0..a_3, as
// (a0 u0 + a1 u1) + (a2 u2 + a3 u3) by columns after one transpose.
[[gnu::always_inline]] inline __m128 ColumnsTimes(const float* a0, const float* a1, const float* a2, const float* a3,
                                                  __m128 u) {
    __m128 c0 = _mm_loadu_ps(a0);
    __m128 c1 = _mm_loadu_ps(a1);
    __m128 c2 = _mm_loadu_ps(a2);
    __m128 c3 = _mm_loadu_ps(a3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, Lane<0>(u)), _mm_mul_ps(c1, Lane<1>(u))),
                      _mm_add_ps(_mm_mul_ps(c2, Lane<2>(u)), _mm_mul_ps(c3, Lane<3>(u))));
}

#define HX_SSE2_LANES_ATTR
#define HX_SSE2_LANES_NAME(name) name
#define HX_SSE2_DOT Dot
#define HX_SSE2_MULADD MulAdd
#define HX_SSE2_MULADD4 MulAdd4
#include "baselib/simd/SimdSSE2Solves.inc"

#if defined(HX_SSE2_AVX2)
#define HX_SSE2_LANES_ATTR [[gnu::target("avx2")]]
#define HX_SSE2_LANES_NAME(name) name##Wide
#define HX_SSE2_DOT hxSimdDotWide
#define HX_SSE2_MULADD MulAddWide
#define HX_SSE2_MULADD4 MulAdd4Wide
#define HX_SSE2_FORWARD_EIGHT 1
#include "baselib/simd/SimdSSE2Solves.inc"
#endif

// A pivot that is zero or not a number stops the factorisation, as the generic one does: a NaN
// pivot passes every later comparison and would fill the factors with NaN.
inline bool FailedPivot(float p) { return p == 0.0f || p != p; }

// In-place L D L' of the leading n x n block, reading only its lower triangle; the failing
// column and the later ones are left as they were.
template <float (*DotOf)(const float*, const float*, int)>
bool LDLTFactorBy(hxMatX& m, float* invDiagonal, int n) {
    float* v = static_cast<float*>(HX_ALLOCA16(static_cast<size_t>(n > 0 ? n : 1) * sizeof(float)));
    for (int i = 0; i < n; i++) {
        float* rowI = m[i];
        for (int j = 0; j < i; j++) v[j] = rowI[j] * m[j][j];
        const float d = rowI[i] - DotOf(rowI, v, i);
        if (FailedPivot(d)) return false;
        rowI[i] = d;
        const float inv = 1.0f / d;
        invDiagonal[i] = inv;
        for (int k = i + 1; k < n; k++) {
            float* rowK = m[k];
            rowK[i] = (rowK[i] - DotOf(rowK, v, i)) * inv;
        }
    }
    return true;
}

float DotNarrow(const float* a, const float* b, int n) { return Dot(a, b, n); }

#if defined(HX_SSE2_AVX2)
[[gnu::target("avx2")]] float DotWideCall(const float* a, const float* b, int n) { return hxSimdDotWide(a, b, n); }
[[gnu::target("avx2")]] void MulAddWideCall(float* dst, float c, const float* src, int n) { MulAddWide(dst, c, src, n); }
#endif

}  // namespace

hxSIMD_SSE2::hxSIMD_SSE2(bool allowWide) : wide(false) {
#if defined(HX_SSE2_AVX2)
    wide = allowWide && hxSimdHasAVX2();
#else
    (void)allowWide;
#endif
}

const char* hxSIMD_SSE2::GetName() const { return "SSE2"; }

void hxSIMD_SSE2::Dot(float& dot, const float* src1, const float* src2, const int count) {
#if defined(HX_SSE2_AVX2)
    if (wide) {
        dot = DotWideCall(src1, src2, count);
        return;
    }
#endif
    dot = ::Dot(src1, src2, count);
}

void hxSIMD_SSE2::MulAdd(float* dst, const float constant, const float* src, const int count) {
#if defined(HX_SSE2_AVX2)
    if (wide) return MulAddWideCall(dst, constant, src, count);
#endif
    ::MulAdd(dst, constant, src, count);
}

// dst may be either source: each group's loads come before its store.
void hxSIMD_SSE2::Mul(float* dst, const float* src0, const float* src1, const int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src0 + i), _mm_loadu_ps(src1 + i)));
    }
    for (; i < count; i++) dst[i] = src0[i] * src1[i];
}

void hxSIMD_SSE2::MatX_LowerTriangularSolve(const hxMatX& L, float* x, const float* b, const int n, int skip) {
    if (skip < 0) skip = 0;
    if (skip >= n) return;
#if defined(HX_SSE2_AVX2)
    if (wide) return LowerTriangularSolveWide(L, x, b, n, skip);
#endif
    LowerTriangularSolve(L, x, b, n, skip);
}

void hxSIMD_SSE2::MatX_LowerTriangularSolveT(const hxMatX& L, float* x, const float* b, const int n) {
#if defined(HX_SSE2_AVX2)
    if (wide) return LowerTriangularSolveTWide(L, x, b, n);
#endif
    LowerTriangularSolveT(L, x, b, n);
}

bool hxSIMD_SSE2::MatX_LDLTFactor(hxMatX& mat, hxVecX& invDiag, const int n) {
#if defined(HX_SSE2_AVX2)
    if (wide) return LDLTFactorBy<DotWideCall>(mat, invDiag.ToFloatPtr(), n);
#endif
    return LDLTFactorBy<DotNarrow>(mat, invDiag.ToFloatPtr(), n);
}

#endif
