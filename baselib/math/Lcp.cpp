// The two pivoting LCP solvers. Both grow the solution one bounded variable at a time, keeping
// the clamped variables factored: hxLCP_Square with LU factors, hxLCP_Symmetric with L D L'.
// All working storage lives on the stack of one Solve call; the caller's matrix is used in place.
#include "baselib/math/Lcp.h"
#include "baselib/math/LcpTestSeam.h"

#include "baselib/Lib.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "baselib/containers/Completion.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "baselib/simd/SimdWide.h"

#include <immintrin.h>
#define ORVAN_LCP_AVX2 1
#endif

hxCVar lcp_showFailures("lcp_showFailures", "0", CVF_SYSTEM | CVF_BOOL, "show LCP solver failures", CompleteBoolean);

namespace {
bool allowWideLanes = true;
bool allowWidestLanes = true;
}

void hxLCPAllowWideLanes(bool allow) { allowWideLanes = allow; }

void hxLCPAllowWidestLanes(bool allow) { allowWidestLanes = allow; }

namespace {

constexpr float kBoundEpsilon = 1e-5f;   // residuals and bounds this close to 0 count as 0
constexpr float kStepEpsilon = 1e-9f;    // smaller step directions do not limit a step

// Dense loops of the vector processor's operations. The dot product keeps eight partial sums
// (two four-lane registers where the processor has them), so consecutive additions do not wait
// on each other; the pivoting spends most of its time in these loops.
float Dot(const float* a, const float* b, int n) {
    int i = 0;
    float sum = 0.0f;
#if defined(__SSE2__)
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
#endif
    for (; i < n; i++) sum += a[i] * b[i];
    return sum;
}

#if defined(__SSE2__)
// Dot4Lanes from element i on: element by element in order, four elements' columns at a time
// by one transpose. Shared by the four- and eight-lane loops, whose sums run the same from there.
[[gnu::always_inline]] inline __m128 Dot4LanesRest(const float* const* a, const float* b, int i, int n, __m128 sum) {
    for (; i + 4 <= n; i += 4) {
        __m128 c0 = _mm_loadu_ps(a[0] + i);
        __m128 c1 = _mm_loadu_ps(a[1] + i);
        __m128 c2 = _mm_loadu_ps(a[2] + i);
        __m128 c3 = _mm_loadu_ps(a[3] + i);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        sum = _mm_add_ps(sum, _mm_mul_ps(c0, _mm_set1_ps(b[i])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c1, _mm_set1_ps(b[i + 1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(b[i + 2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(b[i + 3])));
    }
    for (; i < n; i++) {
        const __m128 column = _mm_setr_ps(a[0][i], a[1][i], a[2][i], a[3][i]);
        sum = _mm_add_ps(sum, _mm_mul_ps(column, _mm_set1_ps(b[i])));
    }
    return sum;
}

// Lane r: Dot(a[r], b, n), each lane's sum formed exactly as Dot forms it; the four chains of
// additions run side by side instead of one after another, the last few elements of all four
// rows in one register. Inlined always: called per group of rows, the call and its rows handed
// through memory were a good part of its cost.
[[gnu::always_inline]] inline __m128 Dot4Lanes(const float* const* a, const float* b, int n) {
    int i = 0;
    __m128 sum = _mm_setzero_ps();
    if (n >= 8) {
        const __m128 b0 = _mm_loadu_ps(b);
        const __m128 b1 = _mm_loadu_ps(b + 4);
        __m128 s00 = _mm_mul_ps(_mm_loadu_ps(a[0]), b0), s01 = _mm_mul_ps(_mm_loadu_ps(a[0] + 4), b1);
        __m128 s10 = _mm_mul_ps(_mm_loadu_ps(a[1]), b0), s11 = _mm_mul_ps(_mm_loadu_ps(a[1] + 4), b1);
        __m128 s20 = _mm_mul_ps(_mm_loadu_ps(a[2]), b0), s21 = _mm_mul_ps(_mm_loadu_ps(a[2] + 4), b1);
        __m128 s30 = _mm_mul_ps(_mm_loadu_ps(a[3]), b0), s31 = _mm_mul_ps(_mm_loadu_ps(a[3] + 4), b1);
        for (i = 8; i + 8 <= n; i += 8) {
            const __m128 c0 = _mm_loadu_ps(b + i);
            const __m128 c1 = _mm_loadu_ps(b + i + 4);
            s00 = _mm_add_ps(s00, _mm_mul_ps(_mm_loadu_ps(a[0] + i), c0));
            s01 = _mm_add_ps(s01, _mm_mul_ps(_mm_loadu_ps(a[0] + i + 4), c1));
            s10 = _mm_add_ps(s10, _mm_mul_ps(_mm_loadu_ps(a[1] + i), c0));
            s11 = _mm_add_ps(s11, _mm_mul_ps(_mm_loadu_ps(a[1] + i + 4), c1));
            s20 = _mm_add_ps(s20, _mm_mul_ps(_mm_loadu_ps(a[2] + i), c0));
            s21 = _mm_add_ps(s21, _mm_mul_ps(_mm_loadu_ps(a[2] + i + 4), c1));
            s30 = _mm_add_ps(s30, _mm_mul_ps(_mm_loadu_ps(a[3] + i), c0));
            s31 = _mm_add_ps(s31, _mm_mul_ps(_mm_loadu_ps(a[3] + i + 4), c1));
        }
        __m128 t0 = _mm_add_ps(s00, s01);
        __m128 t1 = _mm_add_ps(s10, s11);
        __m128 t2 = _mm_add_ps(s20, s21);
        __m128 t3 = _mm_add_ps(s30, s31);
        // Lane q of tk now holds row q's partial sum k: Dot's (t0 + t1) + (t2 + t3) per lane.
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        sum = _mm_add_ps(_mm_add_ps(t0, t1), _mm_add_ps(t2, t3));
    }
    return Dot4LanesRest(a, b, i, n, sum);
}

#else
// Dot of four rows with one vector, each row's sum formed exactly as Dot forms it.
void Dot4(const float* const* a, const float* b, int n, float* out) {
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; i++) {
        sum[0] += a[0][i] * b[i];
        sum[1] += a[1][i] * b[i];
        sum[2] += a[2][i] * b[i];
        sum[3] += a[3][i] * b[i];
    }
    out[0] = sum[0];
    out[1] = sum[1];
    out[2] = sum[2];
    out[3] = sum[3];
}
#endif

// v[i] += k * dv[i], the product and the sum each rounded to float: the same bits at every
// width, so the pivoting steps agree whatever the lanes (and whatever the vector processor).
void MulAddElements(float* v, float k, const float* dv, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 kk = _mm_set1_ps(k);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(v + i, _mm_add_ps(_mm_loadu_ps(v + i), _mm_mul_ps(kk, _mm_loadu_ps(dv + i))));
#endif
    for (; i < n; i++) v[i] += k * dv[i];
}

// v[i] = a[i] * b[i], negated when negate: the sign flipped after the product as the plain
// negation flips it, so a solve from the negated vector gives the exact negation of its answer.
void ScaleElements(float* v, const float* a, const float* b, bool negate, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 sign = negate ? _mm_set1_ps(-0.0f) : _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(v + i, _mm_xor_ps(_mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)), sign));
#endif
    for (; i < n; i++) v[i] = negate ? -(a[i] * b[i]) : a[i] * b[i];
}

// v[i] = -v[i], the sign flipped as the plain negation flips it.
void NegateElements(float* v, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(v + i, _mm_xor_ps(_mm_loadu_ps(v + i), sign));
#endif
    for (; i < n; i++) v[i] = -v[i];
}

// v[i] = a[i] * b[i], and the dot product of v with a summed as Dot sums it, in one pass: a new
// factor row and its pivot's dot product read the products from registers, without the two
// calls through the vector processor (whose plain products and Dot give the same bits).
float ScaleDotElements(float* v, const float* a, const float* b, int n) {
    int i = 0;
    float sum = 0.0f;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4);
        __m128 p0 = _mm_mul_ps(a0, _mm_loadu_ps(b)), p1 = _mm_mul_ps(a1, _mm_loadu_ps(b + 4));
        _mm_storeu_ps(v, p0);
        _mm_storeu_ps(v + 4, p1);
        __m128 s0 = _mm_mul_ps(p0, a0);
        __m128 s1 = _mm_mul_ps(p1, a1);
        for (i = 8; i + 8 <= n; i += 8) {
            a0 = _mm_loadu_ps(a + i);
            a1 = _mm_loadu_ps(a + i + 4);
            p0 = _mm_mul_ps(a0, _mm_loadu_ps(b + i));
            p1 = _mm_mul_ps(a1, _mm_loadu_ps(b + i + 4));
            _mm_storeu_ps(v + i, p0);
            _mm_storeu_ps(v + i + 4, p1);
            s0 = _mm_add_ps(s0, _mm_mul_ps(p0, a0));
            s1 = _mm_add_ps(s1, _mm_mul_ps(p1, a1));
        }
        alignas(16) float t[4];
        _mm_store_ps(t, _mm_add_ps(s0, s1));
        sum = (t[0] + t[1]) + (t[2] + t[3]);
    }
#endif
    for (; i < n; i++) {
        v[i] = a[i] * b[i];
        sum += v[i] * a[i];
    }
    return sum;
}

#if defined(ORVAN_LCP_AVX2)
// The same loops with eight lanes in one AVX2 register, for processors that have it. Every sum
// is formed as the four-lane loops form it: Dot's two four-lane partial sums are the two halves
// of one register, and element-wise updates do the same operations whatever the width. No fused
// multiply-add, so every product rounds as there.

// A mask of the first count lanes of eight (count 1 to 7).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i TailMask(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Dot's eight-lane form is hxSimdDotWide.

// Dot4Lanes, each row's eight partial sums in one register.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 Dot4LanesWide(const float* const* a, const float* b, int n) {
    int i = 0;
    __m128 sum = _mm_setzero_ps();
    if (n >= 8) {
        const __m256 b0 = _mm256_loadu_ps(b);
        __m256 s0 = _mm256_mul_ps(_mm256_loadu_ps(a[0]), b0);
        __m256 s1 = _mm256_mul_ps(_mm256_loadu_ps(a[1]), b0);
        __m256 s2 = _mm256_mul_ps(_mm256_loadu_ps(a[2]), b0);
        __m256 s3 = _mm256_mul_ps(_mm256_loadu_ps(a[3]), b0);
        for (i = 8; i + 8 <= n; i += 8) {
            const __m256 c = _mm256_loadu_ps(b + i);
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a[0] + i), c));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(a[1] + i), c));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_loadu_ps(a[2] + i), c));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_loadu_ps(a[3] + i), c));
        }
        __m128 t0 = _mm_add_ps(_mm256_castps256_ps128(s0), _mm256_extractf128_ps(s0, 1));
        __m128 t1 = _mm_add_ps(_mm256_castps256_ps128(s1), _mm256_extractf128_ps(s1, 1));
        __m128 t2 = _mm_add_ps(_mm256_castps256_ps128(s2), _mm256_extractf128_ps(s2, 1));
        __m128 t3 = _mm_add_ps(_mm256_castps256_ps128(s3), _mm256_extractf128_ps(s3, 1));
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        sum = _mm_add_ps(_mm_add_ps(t0, t1), _mm_add_ps(t2, t3));
    }
    return Dot4LanesRest(a, b, i, n, sum);
}


// ScaleDotElements with the dot product summed as hxSimdDotWide sums it.
[[gnu::target("avx2")]] float ScaleDotElementsWide(float* v, const float* a, const float* b, int n) {
    int i = 0;
    float sum = 0.0f;
    if (n >= 8) {
        __m256 x = _mm256_loadu_ps(a);
        __m256 p = _mm256_mul_ps(x, _mm256_loadu_ps(b));
        _mm256_storeu_ps(v, p);
        __m256 s = _mm256_mul_ps(p, x);
        for (i = 8; i + 8 <= n; i += 8) {
            x = _mm256_loadu_ps(a + i);
            p = _mm256_mul_ps(x, _mm256_loadu_ps(b + i));
            _mm256_storeu_ps(v + i, p);
            s = _mm256_add_ps(s, _mm256_mul_ps(p, x));
        }
        alignas(16) float t[4];
        _mm_store_ps(t, _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1)));
        sum = (t[0] + t[1]) + (t[2] + t[3]);
    }
    for (; i < n; i++) {
        v[i] = a[i] * b[i];
        sum += v[i] * a[i];
    }
    return sum;
}

[[gnu::target("avx2")]] float DotWideOf(const float* a, const float* b, int n) { return hxSimdDotWide(a, b, n); }

#endif

// The symmetric solver's own dot products and scaled rows, eight lanes where the solve takes
// them: direct calls, where the vector processor's cost a table look-up and a second call each.
inline float DotLanes(const float* a, const float* b, int n, bool wide) {
#if defined(ORVAN_LCP_AVX2)
    if (wide) return DotWideOf(a, b, n);
#endif
    (void)wide;
    return Dot(a, b, n);
}

inline float ScaleDotLanes(float* v, const float* a, const float* b, int n, bool wide) {
#if defined(ORVAN_LCP_AVX2)
    if (wide) return ScaleDotElementsWide(v, a, b, n);
#endif
    (void)wide;
    return ScaleDotElements(v, a, b, n);
}

#if defined(__SSE2__)
// Lanes' step limits, each lane with its best step, variable (-1 for none) and side, into one:
// the smallest step, the earliest variable among equals. With no variable in any lane the limit
// stays as it was.
template <int Lanes>
[[gnu::always_inline]] inline void PickBestLane(const float* bests, const int* ats, const int* sides, float& best,
                                                int& at, int& atSide) {
    int pick = -1;
    for (int q = 0; q < Lanes; q++) {
        if (ats[q] < 0) continue;
        if (pick < 0 || bests[q] < bests[pick] || (bests[q] == bests[pick] && ats[q] < ats[pick])) pick = q;
    }
    if (pick >= 0) {
        best = bests[pick];
        at = ats[pick];
        atSide = sides[pick];
    }
}

inline void TakeBestLane(__m128 laneBest, __m128i laneAt, __m128i laneSide, float& best, int& at, int& atSide) {
    alignas(16) float bests[4];
    alignas(16) int ats[4];
    alignas(16) int sides[4];
    _mm_store_ps(bests, laneBest);
    _mm_store_si128(reinterpret_cast<__m128i*>(ats), laneAt);
    _mm_store_si128(reinterpret_cast<__m128i*>(sides), laneSide);
    PickBestLane<4>(bests, ats, sides, best, at, atSide);
}
#endif

#if defined(__SSE2__)
// For each pattern of four lanes kept, the kept lanes' numbers packed to the front.
alignas(16) constexpr int kPackedLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
    {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3},
};
constexpr int kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
#endif

#if defined(ORVAN_LCP_AVX2)
// A mask of the first count lanes of sixteen, all of them from sixteen on.
[[gnu::target("avx512f"), gnu::always_inline]] inline __mmask16 FirstLanes16(int count) {
    return count >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << count) - 1u);
}

// Whether the running processor (and the system) has AVX-512's foundation instructions.
bool HasAVX512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
#endif

// Among the variables at a bound at positions from, from + stride, ... below d whose step is
// exactly the given one, the one earliest by place, starting from the one at position at. The
// lanes keep the earliest position among equal steps, not the earliest place: when places
// differ from positions (placeRank not null), the lanes' winner at a bound asks this of the
// later ones of its own lane (no other lane holds its step unless two lanes tie, and then of
// them all). Exact ties are rare.
inline int EarliestPlaceAt(int from, int stride, int d, const float* lo, const float* hi, const float* r,
                           const float* dr, const int* side, const int* placeRank, float step, int at) {
    for (int j = from; j < d; j += stride) {
        // Only an earlier place can change the answer; the division comes last.
        if (placeRank[j] >= placeRank[at]) continue;
        const bool moving = (side[j] == -1 && dr[j] < -kStepEpsilon) || (side[j] == 1 && dr[j] > kStepEpsilon);
        if (!moving || (lo[j] >= -kBoundEpsilon && hi[j] <= kBoundEpsilon)) continue;
        if (-r[j] / dr[j] == step) at = j;
    }
    return at;
}

#if defined(ORVAN_LCP_AVX2)
// The step limits of the clamped variables (first..clamped-1) and of the processed ones
// (clamped..d-1), eight at a time in one set of lanes, as FindStepLimit's four-lane loops take
// them; the last few of each range by masked loads, whose zeros are never candidates. Each lane
// keeps its own earliest best below the starting one; the lanes' smallest step, the earliest
// variable among equals, is the answer, so it is the same whatever the lanes. One reduction of
// the lanes for both ranges, in registers: a pick lane by lane was mostly mispredicted branches.
[[gnu::target("avx2")]] void StepLimitsWide(int first, int clamped, int d, const float* lo, const float* hi,
                                           const float* x, const float* dx, const float* r, const float* dr,
                                           const int* side, const int* placeRank, float& best, int& at,
                                           int& atSide) {
    const float inf = hxMath::INFINITE;
    const __m256 eps = _mm256_set1_ps(kStepEpsilon);
    const __m256 negEps = _mm256_set1_ps(-kStepEpsilon);
    const __m256i eight = _mm256_set1_epi32(8);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i ramp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 laneBest = _mm256_set1_ps(best);
    __m256i laneAt = minusOne;
    __m256i laneSide = _mm256_setzero_si256();

    {
        const __m256 noLower = _mm256_set1_ps(-inf);
        const __m256 noUpper = _mm256_set1_ps(inf);
        __m256i index = _mm256_add_epi32(_mm256_set1_epi32(first), ramp);
        for (int j = first; j < clamped; j += 8, index = _mm256_add_epi32(index, eight)) {
            const __m256i m = j + 8 <= clamped ? all : TailMask(clamped - j);
            const __m256 dxj = _mm256_maskload_ps(dx + j, m);
            const __m256 loj = _mm256_maskload_ps(lo + j, m);
            const __m256 hij = _mm256_maskload_ps(hi + j, m);
            const __m256 down = _mm256_and_ps(_mm256_cmp_ps(dxj, negEps, _CMP_LT_OQ), _mm256_cmp_ps(loj, noLower, _CMP_NEQ_UQ));
            const __m256 up = _mm256_and_ps(_mm256_cmp_ps(dxj, eps, _CMP_GT_OQ), _mm256_cmp_ps(hij, noUpper, _CMP_NEQ_UQ));
            const __m256 candidate = _mm256_or_ps(down, up);
            if (_mm256_movemask_ps(candidate) == 0) continue;
            const __m256 bound = _mm256_blendv_ps(hij, loj, down);
            const __m256 sj = _mm256_div_ps(_mm256_sub_ps(bound, _mm256_maskload_ps(x + j, m)), dxj);
            const __m256 better = _mm256_and_ps(candidate, _mm256_cmp_ps(sj, laneBest, _CMP_LT_OQ));
            const __m256i betterI = _mm256_castps_si256(better);
            // -1 heading down, 1 heading up.
            const __m256i sidej = _mm256_or_si256(_mm256_castps_si256(down), _mm256_andnot_si256(_mm256_castps_si256(down), one));
            laneBest = _mm256_blendv_ps(laneBest, sj, better);
            laneAt = _mm256_blendv_epi8(laneAt, index, betterI);
            laneSide = _mm256_blendv_epi8(laneSide, sidej, betterI);
        }
    }
    // A variable that may take no force has a residual step of exactly 0 from every residual
    // step loop, so it is never a candidate here: no test of its bounds.
    {
        const __m256 sign = _mm256_set1_ps(-0.0f);
        __m256i index = _mm256_add_epi32(_mm256_set1_epi32(clamped), ramp);
        for (int j = clamped; j < d; j += 8, index = _mm256_add_epi32(index, eight)) {
            const __m256i m = j + 8 <= d ? all : TailMask(d - j);
            const __m256 drj = _mm256_maskload_ps(dr + j, m);
            const __m256i sidej = _mm256_maskload_epi32(side + j, m);
            const __m256 down = _mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(sidej, minusOne)),
                                              _mm256_cmp_ps(drj, negEps, _CMP_LT_OQ));
            const __m256 up = _mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(sidej, one)),
                                            _mm256_cmp_ps(drj, eps, _CMP_GT_OQ));
            const __m256 candidate = _mm256_or_ps(down, up);
            if (_mm256_movemask_ps(candidate) == 0) continue;
            const __m256 sj = _mm256_div_ps(_mm256_xor_ps(_mm256_maskload_ps(r + j, m), sign), drj);
            const __m256 better = _mm256_and_ps(candidate, _mm256_cmp_ps(sj, laneBest, _CMP_LT_OQ));
            const __m256i betterI = _mm256_castps_si256(better);
            laneBest = _mm256_blendv_ps(laneBest, sj, better);
            laneAt = _mm256_blendv_epi8(laneAt, index, betterI);
            laneSide = _mm256_andnot_si256(betterI, laneSide);
        }
    }

    // A lane holds a variable only below the starting best, so with none below it nothing moved:
    // one comparison answers that, the common case, before any fold.
    if (_mm256_movemask_ps(_mm256_cmp_ps(laneBest, _mm256_set1_ps(best), _CMP_LT_OQ)) == 0) return;
    __m128 low = _mm_min_ps(_mm256_castps256_ps128(laneBest), _mm256_extractf128_ps(laneBest, 1));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
    const float smallest = _mm_cvtss_f32(low);
    const __m256 equalLanes = _mm256_cmp_ps(laneBest, _mm256_set1_ps(smallest), _CMP_EQ_OQ);
    const __m256i equal = _mm256_castps_si256(equalLanes);
    const __m256i ats = _mm256_blendv_epi8(_mm256_set1_epi32(0x7fffffff), laneAt, equal);
    __m128i earliest = _mm_min_epi32(_mm256_castsi256_si128(ats), _mm256_extracti128_si256(ats, 1));
    earliest = _mm_min_epi32(earliest, _mm_shuffle_epi32(earliest, _MM_SHUFFLE(1, 0, 3, 2)));
    earliest = _mm_min_epi32(earliest, _mm_shuffle_epi32(earliest, _MM_SHUFFLE(2, 3, 0, 1)));
    const int pick = _mm_cvtsi128_si32(earliest);
    const int lane = __builtin_ctz(static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(ats, _mm256_set1_epi32(pick))))));
    alignas(32) int sides[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sides), laneSide);
    best = smallest;
    at = pick;
    atSide = sides[lane];
    if (placeRank != nullptr && pick >= clamped) {
        const bool lanesTie = __builtin_popcount(unsigned(_mm256_movemask_ps(equalLanes))) > 1;
        at = lanesTie ? EarliestPlaceAt(clamped, 1, d, lo, hi, r, dr, side, placeRank, smallest, pick)
                      : EarliestPlaceAt(pick + 8, 8, d, lo, hi, r, dr, side, placeRank, smallest, pick);
    }
}
#endif

#if defined(ORVAN_LCP_AVX2)
// StepLimitsWide sixteen variables at a time, for processors with AVX-512: each lane keeps its
// own earliest best below the starting one, so the answer is the same whatever the lanes.
[[gnu::target("avx512f")]] void StepLimits16(int first, int clamped, int d, const float* lo, const float* hi,
                                            const float* x, const float* dx, const float* r, const float* dr,
                                            const int* side, const int* placeRank, float& best, int& at,
                                            int& atSide) {
    const float inf = hxMath::INFINITE;
    const __m512 eps = _mm512_set1_ps(kStepEpsilon);
    const __m512 negEps = _mm512_set1_ps(-kStepEpsilon);
    const __m512i sixteen = _mm512_set1_epi32(16);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i minusOne = _mm512_set1_epi32(-1);
    const __m512i ramp = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512 laneBest = _mm512_set1_ps(best);
    __m512i laneAt = minusOne;
    __m512i laneSide = _mm512_setzero_si512();

    {
        const __m512 noLower = _mm512_set1_ps(-inf);
        const __m512 noUpper = _mm512_set1_ps(inf);
        __m512i index = _mm512_add_epi32(_mm512_set1_epi32(first), ramp);
        for (int j = first; j < clamped; j += 16, index = _mm512_add_epi32(index, sixteen)) {
            const __mmask16 m = FirstLanes16(clamped - j);
            const __m512 dxj = _mm512_maskz_loadu_ps(m, dx + j);
            const __m512 loj = _mm512_maskz_loadu_ps(m, lo + j);
            const __m512 hij = _mm512_maskz_loadu_ps(m, hi + j);
            const __mmask16 down = _mm512_cmp_ps_mask(dxj, negEps, _CMP_LT_OQ) & _mm512_cmp_ps_mask(loj, noLower, _CMP_NEQ_UQ);
            const __mmask16 up = _mm512_cmp_ps_mask(dxj, eps, _CMP_GT_OQ) & _mm512_cmp_ps_mask(hij, noUpper, _CMP_NEQ_UQ);
            const __mmask16 candidate = down | up;
            if (candidate == 0) continue;
            const __m512 bound = _mm512_mask_blend_ps(down, hij, loj);
            const __m512 sj = _mm512_div_ps(_mm512_sub_ps(bound, _mm512_maskz_loadu_ps(m, x + j)), dxj);
            const __mmask16 better = candidate & _mm512_cmp_ps_mask(sj, laneBest, _CMP_LT_OQ);
            // -1 heading down, 1 heading up.
            const __m512i sidej = _mm512_mask_blend_epi32(down, one, minusOne);
            laneBest = _mm512_mask_blend_ps(better, laneBest, sj);
            laneAt = _mm512_mask_blend_epi32(better, laneAt, index);
            laneSide = _mm512_mask_blend_epi32(better, laneSide, sidej);
        }
    }
    // As StepLimitsWide: a variable that may take no force has a residual step of 0.
    {
        __m512i index = _mm512_add_epi32(_mm512_set1_epi32(clamped), ramp);
        for (int j = clamped; j < d; j += 16, index = _mm512_add_epi32(index, sixteen)) {
            const __mmask16 m = FirstLanes16(d - j);
            const __m512 drj = _mm512_maskz_loadu_ps(m, dr + j);
            const __m512i sidej = _mm512_maskz_loadu_epi32(m, side + j);
            const __mmask16 down = _mm512_cmpeq_epi32_mask(sidej, minusOne) & _mm512_cmp_ps_mask(drj, negEps, _CMP_LT_OQ);
            const __mmask16 up = _mm512_cmpeq_epi32_mask(sidej, one) & _mm512_cmp_ps_mask(drj, eps, _CMP_GT_OQ);
            const __mmask16 candidate = down | up;
            if (candidate == 0) continue;
            const __m512 negR = _mm512_castsi512_ps(
                _mm512_xor_si512(_mm512_castps_si512(_mm512_maskz_loadu_ps(m, r + j)), _mm512_set1_epi32(INT32_MIN)));
            const __m512 sj = _mm512_div_ps(negR, drj);
            const __mmask16 better = candidate & _mm512_cmp_ps_mask(sj, laneBest, _CMP_LT_OQ);
            laneBest = _mm512_mask_blend_ps(better, laneBest, sj);
            laneAt = _mm512_mask_blend_epi32(better, laneAt, index);
            laneSide = _mm512_mask_blend_epi32(better, laneSide, _mm512_setzero_si512());
        }
    }

    // A lane holds a variable only below the starting best, so with none below it nothing moved:
    // one comparison answers that, the common case (the driven variable limits itself), before
    // any fold. The lanes' halves folded into eight and on as StepLimitsWide folds its lanes, by
    // the masked forms of the folds (the unmasked ones warn in this compiler's headers).
    if (_mm512_cmp_ps_mask(laneBest, _mm512_set1_ps(best), _CMP_LT_OQ) == 0) return;
    const __mmask16 all = 0xffff;
    const __m512 folded = _mm512_mask_min_ps(
        laneBest, all, laneBest, _mm512_mask_shuffle_f32x4(laneBest, all, laneBest, laneBest, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256 eight = _mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xff, _mm512_castps_pd(folded), 0));
    __m128 low = _mm_min_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
    const float smallest = _mm_cvtss_f32(low);
    const __mmask16 equalLanes = _mm512_cmp_ps_mask(laneBest, _mm512_set1_ps(smallest), _CMP_EQ_OQ);
    const __m512i kept = _mm512_mask_blend_epi32(equalLanes, _mm512_set1_epi32(0x7fffffff), laneAt);
    const __m512i keptFolded = _mm512_mask_min_epi32(
        kept, all, kept, _mm512_mask_shuffle_i32x4(kept, all, kept, kept, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256i atHalves =
        _mm256_castpd_si256(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xff, _mm512_castsi512_pd(keptFolded), 0));
    __m128i earliest = _mm_min_epi32(_mm256_castsi256_si128(atHalves), _mm256_extracti128_si256(atHalves, 1));
    earliest = _mm_min_epi32(earliest, _mm_shuffle_epi32(earliest, _MM_SHUFFLE(1, 0, 3, 2)));
    earliest = _mm_min_epi32(earliest, _mm_shuffle_epi32(earliest, _MM_SHUFFLE(2, 3, 0, 1)));
    const int pick = _mm_cvtsi128_si32(earliest);
    const __mmask16 lane = _mm512_cmpeq_epi32_mask(kept, _mm512_set1_epi32(pick));
    // The side of the first lane holding it, moved to lane 0.
    const __m512i firstSide = _mm512_maskz_compress_epi32(lane, laneSide);
    best = smallest;
    at = pick;
    if (placeRank != nullptr && pick >= clamped) {
        const bool lanesTie = __builtin_popcount(unsigned(equalLanes)) > 1;
        at = lanesTie ? EarliestPlaceAt(clamped, 1, d, lo, hi, r, dr, side, placeRank, smallest, pick)
                      : EarliestPlaceAt(pick + 16, 16, d, lo, hi, r, dr, side, placeRank, smallest, pick);
    }
    atSide = _mm_cvtsi128_si32(_mm256_castsi256_si128(
        _mm256_castpd_si256(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xff, _mm512_castsi512_pd(firstSide), 0))));

}
#endif

bool ShowFailures() {
    return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("lcp_showFailures");
}

#define LCP_PRINTF(...)                                                               \
    do {                                                                              \
        if (hxLib::commonService != nullptr) hxLib::commonService->Printf(__VA_ARGS__); \
    } while (0)

// State shared by both solvers; the element storage of every member lies on the stack of the
// running Solve (SetData), so nothing here is owned.
struct LcpWork {
    hxMatX matrix;
    hxVecX rhs;
    hxVecX lower;
    hxVecX upper;
    hxVecX solution;
    hxVecX residual;
    hxVecX solutionStep;
    hxVecX residualStep;
    hxMatX factor;
    hxVecX invDiagonal;
    int unboundedCount = 0;
    int clampedCount = 0;
    float** rows = nullptr;
    int* boxIndex = nullptr;
    int* boundSide = nullptr;
    int* callerIndex = nullptr;
    // Where each variable would stand had the ones that take no force not been moved behind
    // (placeRank, by position), and the reverse (placeAt, by that place): equal steps of
    // variables at a bound go to the earliest by that place, as they would without the move.
    int* placeRank = nullptr;
    int* placeAt = nullptr;
    // Until something is moved behind, every place is its position and neither array is set.
    bool placesMoved = false;
    // The eight-lane loops, where the processor has them, and the sixteen-lane ones.
    bool wide = false;
    bool widest = false;
    // Rows from here on are still the on-demand ones, not yet asked for, whose columns the caller
    // left zero; they stay in place until asked for: their columns need no exchange.
    int zeroRowsFrom = 0;

    // The rows whose columns follow the exchanges, wherever those rows now stand.
    float** swapRows = nullptr;
    int swapRowCount = 0;

    // A variable that may take no force never moves from 0 nor limits a step: its row is not
    // read again.
    bool Fixed(int j) const { return lower.p[j] >= -kBoundEpsilon && upper.p[j] <= kBoundEpsilon; }
    // The same as 0 or 1 without a branch, for the lists made in one pass: which variables are
    // fixed is data, and a branch on it was mostly mispredicted.
    int FixedBit(int j) const { return int(lower.p[j] >= -kBoundEpsilon) & int(upper.p[j] <= kBoundEpsilon); }

    // The rows before zeroRowsFrom; when the caller's matrix is scratch, less the rows of fixed
    // variables, which no exchange needs to keep in order. A variable only becomes fixed, so a
    // list made earlier holds at least the rows still read.
    void ListSwapRows(bool scratch) {
        swapRowCount = 0;
        const int skipFixed = scratch ? 1 : 0;
        for (int k = 0; k < zeroRowsFrom; k++) {
            swapRows[swapRowCount] = rows[k];
            swapRowCount += 1 - (skipFixed & FixedBit(k));
        }
    }

    // Moves the variables at positions first..n-1 that may take no force behind the others,
    // each part keeping its order, and answers the count of positions before them. Such a
    // variable never moves, limits no step and joins no clamped set, so the drive never needs
    // to reach it; the others keep their order among themselves, and placeRank keeps the order
    // the exchanges would have given them, so every choice between them (the earliest among
    // equal steps) is the same. fixedAfter[p], for a position p kept in front, is how many of
    // the moved ones stood after it. The columns follow in every row when the matrix holds them
    // (moveColumns); on demand they are still zero there.
    int MoveFixedBehind(int first, bool moveColumns, int* fixedAfter) {
        const int n = matrix.numRows;
        const int count = n - first;
        if (count <= 0) return n;
        int* order = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(count) * sizeof(int)));
        int* behind = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(count) * sizeof(int)));
        // One pass: each position written to both lists, each count moved past it only where it
        // belongs; fixedAfter first takes the count of the moved ones before each kept one.
        int kept = 0;
        int moved = 0;
        for (int p = first; p < n; p++) {
            const int fixed = FixedBit(p);
            order[kept] = p;
            behind[moved] = p;
            fixedAfter[first + kept] = moved;
            kept += 1 - fixed;
            moved += fixed;
        }
        if (moved == 0) return n;
        std::memcpy(order + kept, behind, static_cast<size_t>(moved) * sizeof(int));
        for (int k = first; k < first + kept; k++) fixedAfter[k] = moved - fixedAfter[k];
        float* floats = static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(count) * sizeof(float)));
        int* ints = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(count) * sizeof(int)));
        float** pointers = static_cast<float**>(HX_ALLOCA16(static_cast<size_t>(count) * sizeof(float*)));
        const auto permuteF = [&](float* v) {
            for (int k = 0; k < count; k++) floats[k] = v[order[k]];
            std::memcpy(v + first, floats, static_cast<size_t>(count) * sizeof(float));
        };
        const auto permuteI = [&](int* v) {
            for (int k = 0; k < count; k++) ints[k] = v[order[k]];
            std::memcpy(v + first, ints, static_cast<size_t>(count) * sizeof(int));
        };
        for (int k = 0; k < count; k++) pointers[k] = rows[order[k]];
        std::memcpy(rows + first, pointers, static_cast<size_t>(count) * sizeof(float*));
        permuteF(rhs.p);
        permuteF(lower.p);
        permuteF(upper.p);
        permuteF(residual.p);
        permuteF(solution.p);
        if (boxIndex != nullptr) permuteI(boxIndex);
        permuteI(boundSide);
        permuteI(callerIndex);
        if (!placesMoved) {
            for (int p = 0; p < n; p++) placeRank[p] = placeAt[p] = p;
            placesMoved = true;
        }
        permuteI(placeRank);
        for (int p = first; p < n; p++) placeAt[placeRank[p]] = p;
        if (moveColumns) {
            for (int r = 0; r < n; r++) permuteF(matrix.mat + static_cast<size_t>(r) * static_cast<size_t>(matrix.numColumns));
        }
        return first + kept;
    }

    // Exchanges two positions in every array and the two matrix columns in every listed row.
    void SwapVariables(int i, int j) {
        if (i == j) return;
        // Four rows at a time, their eight loads before the stores: the rows are distinct, but
        // through their pointers the compiler has to assume a store may change the next load.
        int k = 0;
        for (; k + 4 <= swapRowCount; k += 4) {
            float* r0 = swapRows[k];
            float* r1 = swapRows[k + 1];
            float* r2 = swapRows[k + 2];
            float* r3 = swapRows[k + 3];
            const float a0 = r0[i], b0 = r0[j];
            const float a1 = r1[i], b1 = r1[j];
            const float a2 = r2[i], b2 = r2[j];
            const float a3 = r3[i], b3 = r3[j];
            r0[i] = b0;
            r0[j] = a0;
            r1[i] = b1;
            r1[j] = a1;
            r2[i] = b2;
            r2[j] = a2;
            r3[i] = b3;
            r3[j] = a3;
        }
        for (; k < swapRowCount; k++) {
            float* row = swapRows[k];
            float t = row[i];
            row[i] = row[j];
            row[j] = t;
        }
        SwapEntries(i, j);
    }

    // The places of AddClamped's exchange of positions c (the clamped count) and r. Without the
    // move the variable at r would be exchanged with the one at place c, which may be one that
    // takes no force; the clamped set stands in the same places either way.
    void ClampPlaces(int c, int r) {
        if (!placesMoved) return;
        const int from = placeRank[r];
        if (from != c) {
            const int other = placeAt[c];
            placeRank[other] = from;
            placeAt[from] = other;
            placeRank[r] = c;
            placeAt[c] = r;
        }
        const int t = placeRank[c];
        placeRank[c] = placeRank[r];
        placeRank[r] = t;
        placeAt[placeRank[c]] = c;
        placeAt[placeRank[r]] = r;
    }

    // SwapVariables without the matrix columns, which PermuteColumns then moves in one pass.
    void SwapEntries(int i, int j) {
        if (i == j) return;
        auto swapF = [i, j](hxVecX& v) {
            float t = v.p[i];
            v.p[i] = v.p[j];
            v.p[j] = t;
        };
        auto swapI = [i, j](int* a) {
            int t = a[i];
            a[i] = a[j];
            a[j] = t;
        };
        float* tr = rows[i];
        rows[i] = rows[j];
        rows[j] = tr;
        swapF(rhs);
        swapF(lower);
        swapF(upper);
        swapF(residual);
        swapF(solution);
        if (boxIndex != nullptr) swapI(boxIndex);
        swapI(boundSide);
        swapI(callerIndex);
    }

    // Puts column callerIndex[j] of every row at j: the columns as the swaps since the start
    // (all SwapEntries) would have left them, row by row through one scratch row.
    void PermuteColumns() {
        const int n = matrix.numRows;
        bool moved = false;
        for (int j = 0; j < n && !moved; j++) moved = callerIndex[j] != j;
        if (!moved) return;
        float* scratch = static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n) * sizeof(float)));
        for (int k = 0; k < n; k++) {
            float* row = matrix.mat + k * matrix.numColumns;
            for (int j = 0; j < n; j++) scratch[j] = row[callerIndex[j]];
            std::memcpy(row, scratch, static_cast<size_t>(n) * sizeof(float));
        }
    }

    // The largest step of driven variable d in direction dir, the position that limits it and
    // the state that position reaches. Strict comparisons: earlier candidates win ties, and among
    // the variables at a bound the earliest by place.
    void FindStepLimit(int d, int dir, float& step, int& limit, int& limitSide) const {
        // The best step so far and the arrays in locals: through the references and members
        // every store would make the compiler read them all again.
        const float inf = hxMath::INFINITE;
        const float* lo = lower.p;
        const float* hi = upper.p;
        const float* x = solution.p;
        const float* dx = solutionStep.p;
        const float* r = residual.p;
        const float* dr = residualStep.p;
        const int* side = boundSide;
        const int* placeRank = placesMoved ? this->placeRank : nullptr;
        float best = std::fabs(dr[d]) > kStepEpsilon ? -r[d] / dr[d] : 0.0f;
        int at = d;
        int atSide = 0;

        if (dir < 0) {
            if (lo[d] != -inf) {
                float s = (lo[d] - x[d]) / static_cast<float>(dir);
                if (s < best) {
                    best = s;
                    atSide = -1;
                }
            }
        } else {
            if (hi[d] != inf) {
                float s = (hi[d] - x[d]) / static_cast<float>(dir);
                if (s < best) {
                    best = s;
                    atSide = 1;
                }
            }
        }

#if defined(ORVAN_LCP_AVX2)
        if (widest) {
            StepLimits16(unboundedCount, clampedCount, d, lo, hi, x, dx, r, dr, side, placeRank, best, at, atSide);
            step = best;
            limit = at;
            limitSide = atSide;
            return;
        }
        if (wide) {
            StepLimitsWide(unboundedCount, clampedCount, d, lo, hi, x, dx, r, dr, side, placeRank, best, at, atSide);
            step = best;
            limit = at;
            limitSide = atSide;
            return;
        }
#endif
        int j = unboundedCount;
#if defined(__SSE2__)
        // Four clamped variables at a time, each lane taking the bound its direction heads for:
        // the signs of the steps are data, so a branch per variable was mostly mispredicted.
        // Each lane keeps its own earliest best; the lanes' smallest, earliest among equals, is
        // the loop's answer.
        if (j + 4 <= clampedCount) {
            const __m128 eps = _mm_set1_ps(kStepEpsilon);
            const __m128 negEps = _mm_set1_ps(-kStepEpsilon);
            const __m128 noLower = _mm_set1_ps(-inf);
            const __m128 noUpper = _mm_set1_ps(inf);
            __m128 laneBest = _mm_set1_ps(best);
            __m128i laneAt = _mm_set1_epi32(-1);
            __m128i laneSide = _mm_setzero_si128();
            __m128i index = _mm_setr_epi32(j, j + 1, j + 2, j + 3);
            const __m128i four = _mm_set1_epi32(4);
            const __m128i one = _mm_set1_epi32(1);
            for (; j + 4 <= clampedCount; j += 4, index = _mm_add_epi32(index, four)) {
                const __m128 dxj = _mm_loadu_ps(dx + j);
                const __m128 loj = _mm_loadu_ps(lo + j);
                const __m128 hij = _mm_loadu_ps(hi + j);
                const __m128 down = _mm_and_ps(_mm_cmplt_ps(dxj, negEps), _mm_cmpneq_ps(loj, noLower));
                const __m128 up = _mm_and_ps(_mm_cmpgt_ps(dxj, eps), _mm_cmpneq_ps(hij, noUpper));
                const __m128 candidate = _mm_or_ps(down, up);
                if (_mm_movemask_ps(candidate) == 0) continue;
                const __m128 bound = _mm_or_ps(_mm_and_ps(down, loj), _mm_andnot_ps(down, hij));
                const __m128 sj = _mm_div_ps(_mm_sub_ps(bound, _mm_loadu_ps(x + j)), dxj);
                const __m128 better = _mm_and_ps(candidate, _mm_cmplt_ps(sj, laneBest));
                const __m128i betterI = _mm_castps_si128(better);
                // -1 heading down, 1 heading up.
                const __m128i side = _mm_or_si128(_mm_castps_si128(down), _mm_andnot_si128(_mm_castps_si128(down), one));
                laneBest = _mm_or_ps(_mm_and_ps(better, sj), _mm_andnot_ps(better, laneBest));
                laneAt = _mm_or_si128(_mm_and_si128(betterI, index), _mm_andnot_si128(betterI, laneAt));
                laneSide = _mm_or_si128(_mm_and_si128(betterI, side), _mm_andnot_si128(betterI, laneSide));
            }
            TakeBestLane(laneBest, laneAt, laneSide, best, at, atSide);
        }
#endif
        for (; j < clampedCount; j++) {
            if (dx[j] < -kStepEpsilon && lo[j] != -inf) {
                float s = (lo[j] - x[j]) / dx[j];
                if (s < best) {
                    best = s;
                    at = j;
                    atSide = -1;
                }
            } else if (dx[j] > kStepEpsilon && hi[j] != inf) {
                float s = (hi[j] - x[j]) / dx[j];
                if (s < best) {
                    best = s;
                    at = j;
                    atSide = 1;
                }
            }
        }

        j = clampedCount;
#if defined(__SSE2__)
        // Four variables at a time: each lane keeps its own best in the order of its variables,
        // so the lanes' smallest step, the earliest variable among equals, is the loop's answer.
        if (j + 4 <= d) {
            const __m128 eps = _mm_set1_ps(kStepEpsilon);
            const __m128 negEps = _mm_set1_ps(-kStepEpsilon);
            const __m128 boundEps = _mm_set1_ps(kBoundEpsilon);
            const __m128 negBoundEps = _mm_set1_ps(-kBoundEpsilon);
            const __m128 sign = _mm_set1_ps(-0.0f);
            const __m128i minusOne = _mm_set1_epi32(-1);
            const __m128i one = _mm_set1_epi32(1);
            __m128 laneBest = _mm_set1_ps(best);
            __m128i laneAt = _mm_set1_epi32(-1);
            __m128i index = _mm_setr_epi32(j, j + 1, j + 2, j + 3);
            const __m128i four = _mm_set1_epi32(4);
            for (; j + 4 <= d; j += 4, index = _mm_add_epi32(index, four)) {
                const __m128 drj = _mm_loadu_ps(dr + j);
                const __m128i sidej = _mm_loadu_si128(reinterpret_cast<const __m128i*>(side + j));
                const __m128 down = _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sidej, minusOne)), _mm_cmplt_ps(drj, negEps));
                const __m128 up = _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sidej, one)), _mm_cmpgt_ps(drj, eps));
                const __m128 fixed = _mm_and_ps(_mm_cmpge_ps(_mm_loadu_ps(lo + j), negBoundEps),
                                                _mm_cmple_ps(_mm_loadu_ps(hi + j), boundEps));
                const __m128 candidate = _mm_andnot_ps(fixed, _mm_or_ps(down, up));
                if (_mm_movemask_ps(candidate) == 0) continue;
                const __m128 sj = _mm_div_ps(_mm_xor_ps(_mm_loadu_ps(r + j), sign), drj);
                const __m128 better = _mm_and_ps(candidate, _mm_cmplt_ps(sj, laneBest));
                laneBest = _mm_or_ps(_mm_and_ps(better, sj), _mm_andnot_ps(better, laneBest));
                laneAt = _mm_or_si128(_mm_and_si128(_mm_castps_si128(better), index),
                                      _mm_andnot_si128(_mm_castps_si128(better), laneAt));
            }
            TakeBestLane(laneBest, laneAt, _mm_setzero_si128(), best, at, atSide);
            if (placeRank != nullptr && at >= clampedCount && at < d) {
                const unsigned equalLanes = unsigned(_mm_movemask_ps(_mm_cmpeq_ps(laneBest, _mm_set1_ps(best))));
                const bool lanesTie = __builtin_popcount(equalLanes) > 1;
                at = lanesTie ? EarliestPlaceAt(clampedCount, 1, d, lo, hi, r, dr, side, placeRank, best, at)
                              : EarliestPlaceAt(at + 4, 4, d, lo, hi, r, dr, side, placeRank, best, at);
            }
        }
#endif
        for (; j < d; j++) {
            bool moving = (side[j] == -1 && dr[j] < -kStepEpsilon) || (side[j] == 1 && dr[j] > kStepEpsilon);
            if (!moving) continue;
            // A variable that may take no force at all never joins the clamped set.
            if (lo[j] >= -kBoundEpsilon && hi[j] <= kBoundEpsilon) continue;
            float s = -r[j] / dr[j];
            if (s < best ||
                (s == best && placeRank != nullptr && at >= clampedCount && at < d && placeRank[j] < placeRank[at])) {
                best = s;
                at = j;
                atSide = 0;
            }
        }
        step = best;
        limit = at;
        limitSide = atSide;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// hxLCP_Square: LU factors of the clamped block without pivoting.

class hxLCP_Square final : public hxLCP {
public:
    ~hxLCP_Square() override = default;
    bool Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
               const int* boxIndex) override;
    bool Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi, const int* boxIndex,
               hxLCP_RowSource& rows) override;

    static constexpr const char* NAME = "hxLCP_Square";
    static constexpr bool SYMMETRIC = false;

    LcpWork w;

    void StartPosition(int /*d*/) {}

    bool FactorClampedSet() {
        int c = w.clampedCount;
        hxMatX& f = w.factor;
        for (int i = 0; i < c; i++) std::memcpy(f[i], w.rows[i], static_cast<size_t>(c) * sizeof(float));
        for (int i = 0; i < c; i++) {
            float p = f[i][i];
            if (p == 0.0f) return false;
            float inv = 1.0f / p;
            w.invDiagonal.p[i] = inv;
            for (int j = i + 1; j < c; j++) f[j][i] *= inv;
            for (int j = i + 1; j < c; j++) {
                float l = f[j][i];
                for (int k = i + 1; k < c; k++) f[j][k] -= l * f[i][k];
            }
        }
        return true;
    }

    void SolveClampedSet(float* x, const float* r) {
        int c = w.clampedCount;
        const hxMatX& f = w.factor;
        for (int i = 0; i < c; i++) x[i] = r[i] - Dot(f[i], x, i);
        for (int i = c - 1; i >= 0; i--) {
            const float* row = f[i];
            float sum = x[i];
            for (int k = i + 1; k < c; k++) sum -= row[k] * x[k];
            x[i] = sum * w.invDiagonal.p[i];
        }
    }

    void ComputeForceChange(int d, int dir) {
        int c = w.clampedCount;
        w.solutionStep.p[d] = static_cast<float>(dir);
        if (c == 0) return;
        float* column = static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(c) * sizeof(float)));
        for (int i = 0; i < c; i++) column[i] = w.rows[i][d];
        SolveClampedSet(w.solutionStep.p, column);
        if (dir > 0) {
            NegateElements(w.solutionStep.p, c);
        }
    }

    // Appends the variable at position r; false when its pivot is exactly 0.
    bool AddClamped(int r, bool /*useCache*/) {
        int c = w.clampedCount;
        hxMatX& f = w.factor;
        w.ClampPlaces(c, r);
        w.SwapVariables(c, r);
        float* rowC = f[c];
        for (int j = 0; j < c; j++) {
            float sum = w.rows[c][j];
            for (int k = 0; k < j; k++) sum -= rowC[k] * f[k][j];
            rowC[j] = sum * w.invDiagonal.p[j];
        }
        for (int j = 0; j <= c; j++) {
            float sum = w.rows[j][c];
            for (int k = 0; k < j; k++) sum -= f[j][k] * f[k][c];
            f[j][c] = sum;
        }
        if (f[c][c] == 0.0f) {
            LCP_PRINTF("hxLCP_Square::AddClamped: updating factorization failed\n");
            return false;
        }
        w.invDiagonal.p[c] = 1.0f / f[c][c];
        w.clampedCount = c + 1;
        return true;
    }

    // Takes the variable at position r out of the clamped set; the last clamped variable takes
    // its place and a rank-two update corrects the factors. When the update meets a zero
    // intermediate pivot the reduced set is factored afresh; false only when that fails too.
    bool RemoveClamped(int r) {
        w.clampedCount--;
        int nc = w.clampedCount;
        if (r == nc) return true;
        if (!UpdateRemoved(r, nc)) {
            LCP_PRINTF("hxLCP_Square::RemoveClamped: updating factorization failed\n");
            return FactorClampedSet();
        }
        return true;
    }

private:
    bool UpdateRemoved(int r, int nc) {
        hxMatX& f = w.factor;
        size_t bytes = hxRoundFloatCount(nc) * sizeof(float);
        float* y = static_cast<float*>(HX_ALLOCA16(bytes));
        float* x = static_cast<float*>(HX_ALLOCA16(bytes));
        float* u = static_cast<float*>(HX_ALLOCA16(bytes));
        float* v = static_cast<float*>(HX_ALLOCA16(bytes));
        for (int i = 0; i < nc; i++) {
            y[i] = -w.rows[i][r];
            x[i] = -w.rows[r][i];
            u[i] = 0.0f;
            v[i] = 0.0f;
        }
        u[r] = v[r] = 1.0f;

        w.SwapVariables(r, nc);

        for (int i = 0; i < nc; i++) {
            y[i] += w.rows[i][r];
            x[i] += w.rows[r][i];
        }
        x[r] = 0.0f;

        for (int i = 0; i < r; i++) {
            float beta = x[i] * w.invDiagonal.p[i];
            f[i][r] += y[i];
            for (int j = i + 1; j < nc; j++) {
                x[j] -= f[i][j] * beta;
                y[j] -= f[j][i] * y[i];
            }
            f[r][i] += beta;
        }

        for (int i = r; i < nc; i++) {
            double d1 = static_cast<double>(f[i][i]) + static_cast<double>(y[i]) * static_cast<double>(u[i]);
            if (d1 == 0.0) return false;
            double c1 = static_cast<double>(u[i]) / d1;
            double d2 = d1 + static_cast<double>(v[i]) * static_cast<double>(x[i]);
            if (d2 == 0.0) return false;
            f[i][i] = static_cast<float>(d2);
            w.invDiagonal.p[i] = static_cast<float>(1.0 / d2);
            double c2 = static_cast<double>(x[i]) / d2;
            for (int j = i + 1; j < nc; j++) {
                double t = static_cast<double>(f[i][j]) + static_cast<double>(y[i]) * static_cast<double>(u[j]);
                u[j] = static_cast<float>(static_cast<double>(u[j]) - c1 * t);
                double t2 = static_cast<double>(v[i]) * static_cast<double>(x[j]) + t;
                x[j] = static_cast<float>(static_cast<double>(x[j]) - c2 * t2);
                f[i][j] = static_cast<float>(t2);
            }
            for (int j = i + 1; j < nc; j++) {
                y[j] = static_cast<float>(static_cast<double>(y[j]) - static_cast<double>(y[i]) * static_cast<double>(f[j][i]));
                double t = static_cast<double>(f[j][i]) + static_cast<double>(y[j]) * c1;
                v[j] = static_cast<float>(static_cast<double>(v[j]) - static_cast<double>(v[i]) * t);
                f[j][i] = static_cast<float>(t + static_cast<double>(v[j]) * c2);
            }
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------
// hxLCP_Symmetric: L D L' factors of the clamped block, with a cache of the forward solve.

namespace {

#if defined(ORVAN_LCP_AVX2)
// out[i - from] = the sum over k < r of rows[i][k] t[k] in double, for the rows i = from.. of
// groups of eight below to (stride floats apart), and answers the first row left: each row's
// terms added one after another in the order of k, as the two-lane loop adds them, eight rows'
// chains side by side; a row's four elements go in by one 4x4 transpose of four rows.
[[gnu::target("avx2")]] int RowDotsDouble(const float* mat, int stride, const float* t, int r, int from, int to,
                                          double* out) {
    int i = from;
    for (; i + 8 <= to; i += 8) {
        const float* f[8];
        for (int q = 0; q < 8; q++) f[q] = mat + static_cast<size_t>(i + q) * static_cast<size_t>(stride);
        __m256d s0 = _mm256_setzero_pd();
        __m256d s1 = _mm256_setzero_pd();
        int k = 0;
        for (; k + 4 <= r; k += 4) {
            __m128 a0 = _mm_loadu_ps(f[0] + k), a1 = _mm_loadu_ps(f[1] + k);
            __m128 a2 = _mm_loadu_ps(f[2] + k), a3 = _mm_loadu_ps(f[3] + k);
            __m128 b0 = _mm_loadu_ps(f[4] + k), b1 = _mm_loadu_ps(f[5] + k);
            __m128 b2 = _mm_loadu_ps(f[6] + k), b3 = _mm_loadu_ps(f[7] + k);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            const __m256d t0 = _mm256_set1_pd(static_cast<double>(t[k]));
            const __m256d t1 = _mm256_set1_pd(static_cast<double>(t[k + 1]));
            const __m256d t2 = _mm256_set1_pd(static_cast<double>(t[k + 2]));
            const __m256d t3 = _mm256_set1_pd(static_cast<double>(t[k + 3]));
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_cvtps_pd(a0), t0));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_cvtps_pd(b0), t0));
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_cvtps_pd(a1), t1));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_cvtps_pd(b1), t1));
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_cvtps_pd(a2), t2));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_cvtps_pd(b2), t2));
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_cvtps_pd(a3), t3));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_cvtps_pd(b3), t3));
        }
        for (; k < r; k++) {
            const __m256d tk = _mm256_set1_pd(static_cast<double>(t[k]));
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_cvtps_pd(_mm_setr_ps(f[0][k], f[1][k], f[2][k], f[3][k])), tk));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_cvtps_pd(_mm_setr_ps(f[4][k], f[5][k], f[6][k], f[7][k])), tk));
        }
        _mm256_storeu_pd(out + (i - from), s0);
        _mm256_storeu_pd(out + (i - from) + 4, s1);
    }
    return i;
}

// Column i of rows from.. of groups of four below to, with the rank-two update's running
// vectors w1 and w2, four rows at a time in double lanes: each row's operations are the
// two-lane loop's. Answers the first row left.
[[gnu::target("avx2")]] int UpdateColumnWide(float* mat, int stride, int i, int from, int to, double* w1, double* w2,
                                             double p1, double b1, double p2, double b2) {
    const __m256d q1 = _mm256_set1_pd(p1), c1 = _mm256_set1_pd(b1);
    const __m256d q2 = _mm256_set1_pd(p2), c2 = _mm256_set1_pd(b2);
    const size_t step = static_cast<size_t>(stride);
    int j = from;
    for (; j + 4 <= to; j += 4) {
        float* e = mat + static_cast<size_t>(j) * step + static_cast<size_t>(i);
        __m256d l = _mm256_cvtps_pd(_mm_setr_ps(e[0], e[step], e[2 * step], e[3 * step]));
        const __m256d u1 = _mm256_sub_pd(_mm256_loadu_pd(w1 + j), _mm256_mul_pd(q1, l));
        _mm256_storeu_pd(w1 + j, u1);
        l = _mm256_add_pd(l, _mm256_mul_pd(u1, c1));
        const __m256d u2 = _mm256_sub_pd(_mm256_loadu_pd(w2 + j), _mm256_mul_pd(q2, l));
        _mm256_storeu_pd(w2 + j, u2);
        alignas(16) float out[4];
        _mm_store_ps(out, _mm256_cvtpd_ps(_mm256_add_pd(l, _mm256_mul_pd(u2, c2))));
        e[0] = out[0];
        e[step] = out[1];
        e[2 * step] = out[2];
        e[3 * step] = out[3];
    }
    return j;
}
#endif

}  // namespace

class hxLCP_Symmetric final : public hxLCP {
public:
    ~hxLCP_Symmetric() override = default;
    bool Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
               const int* boxIndex) override;
    bool Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi, const int* boxIndex,
               hxLCP_RowSource& rows) override;

    static constexpr const char* NAME = "hxLCP_Symmetric";
    static constexpr bool SYMMETRIC = true;

    LcpWork w;
    hxVecX forwardCache;   // y of the last clamped solve: L y = r
    // Rows of forwardCache before this one still hold for the right-hand side last solved.
    int firstChangedRow = 0;
    // For each factor row, how many of its first entries are still the ones its variable's own
    // forward solve gave (times the inverse diagonal): they stay while the rows and the clamped
    // variables before them do, and an update from a row on changes every later row from there.
    int* freshTo = nullptr;
    // Row i: those first freshTo[i] entries before the inverse diagonal, the forward solve's own.
    float* forwardRows = nullptr;
    float* ForwardRow(int i) { return forwardRows + static_cast<size_t>(i) * static_cast<size_t>(w.factor.numColumns); }

    // The forward cache belongs to another right-hand side from here on.
    void StartPosition(int /*d*/) { firstChangedRow = 0; }

    // The vector processor's factorisation fails on a zero pivot and on one that is not a
    // number: a NaN pivot passes every later test and would fill the factors with NaN.
    bool FactorClampedSet() {
        firstChangedRow = 0;
        int c = w.clampedCount;
        for (int i = 0; i < c; i++) freshTo[i] = 0;
        for (int i = 0; i < c; i++) std::memcpy(w.factor[i], w.rows[i], static_cast<size_t>(c) * sizeof(float));
        return activeSIMD->MatX_LDLTFactor(w.factor, w.invDiagonal, c);
    }

    // L D L' x = r, or -r when negate; the forward solve starts at the first row the factors or r
    // changed. The scaled forward solve goes straight into x, where the transposed solve works in
    // place; every operation commutes exactly with the negation.
    void SolveClampedSet(float* x, const float* r, bool negate = false) {
        int c = w.clampedCount;
        activeSIMD->MatX_LowerTriangularSolve(w.factor, forwardCache.p, r, c, firstChangedRow);
        ScaleElements(x, forwardCache.p, w.invDiagonal.p, negate, c);
        activeSIMD->MatX_LowerTriangularSolveT(w.factor, x, x, c);
        firstChangedRow = c;
    }

    // Symmetric: row d stands in for column d.
    void ComputeForceChange(int d, int dir) {
        int c = w.clampedCount;
        w.solutionStep.p[d] = static_cast<float>(dir);
        if (c == 0) return;
        SolveClampedSet(w.solutionStep.p, w.rows[d], dir > 0);
    }

    // Appends the variable at position r; useCache only for the driven variable joining in its
    // own pivoting step, whose row the caches were computed from. False on a zero pivot.
    bool AddClamped(int r, bool useCache) {
        int c = w.clampedCount;
        if (c < firstChangedRow) firstChangedRow = c;
        w.ClampPlaces(c, r);
        w.SwapVariables(c, r);
        float* rowC = w.factor[c];
        float q;
        if (useCache) {
            q = ScaleDotLanes(rowC, forwardCache.p, w.invDiagonal.p, c, w.wide);
            std::memcpy(ForwardRow(c), forwardCache.p, static_cast<size_t>(c) * sizeof(float));
        } else {
            float* t = ForwardRow(c);
            activeSIMD->MatX_LowerTriangularSolve(w.factor, t, w.rows[c], c, 0);
            q = ScaleDotLanes(rowC, t, w.invDiagonal.p, c, w.wide);
        }
        float p = w.rows[c][c] - q;
        if (p == 0.0f) {
            LCP_PRINTF("hxLCP_Symmetric::AddClamped: updating factorization failed\n");
            return false;
        }
        rowC[c] = p;
        w.invDiagonal.p[c] = 1.0f / p;
        freshTo[c] = c;
        w.clampedCount = c + 1;
        return true;
    }

    // As the square solver: a zero pivot in the update falls back to factoring the reduced set.
    bool RemoveClamped(int r) {
        if (r < firstChangedRow) firstChangedRow = r;
        w.clampedCount--;
        int nc = w.clampedCount;
        if (r == nc) return true;
        w.SwapVariables(r, nc);
        if (!UpdateRemoved(r, nc)) {
            LCP_PRINTF("hxLCP_Symmetric::RemoveClamped: updating factorization failed\n");
            return FactorClampedSet();
        }
        return true;
    }

private:
    bool SetPivot(int i, float p) {
        if (p == 0.0f) return false;
        w.factor[i][i] = p;
        w.invDiagonal.p[i] = 1.0f / p;
        return true;
    }

    // Row r now belongs to the variable that took its place; v is the difference between that
    // row and what the factors represent, applied as w1 w1' - w2 w2'.
    bool UpdateRemoved(int r, int nc) {
        hxMatX& f = w.factor;
        double* v = static_cast<double*>(HX_ALLOCA16(static_cast<size_t>(nc) * sizeof(double)));
        if (r == 0) {
            if (nc == 1) return SetPivot(0, w.rows[0][0]);
            v[0] = static_cast<double>(w.rows[0][0]) - static_cast<double>(w.rows[nc][nc]);
            for (int i = 1; i < nc; i++) v[i] = static_cast<double>(w.rows[0][i]) - static_cast<double>(w.rows[nc][i]);
        } else {
            float* t = ForwardRow(r);
            if (freshTo[nc] >= r) {
                // The variable now at r was the last clamped one, and its factor row's entries
                // before r are still those its forward solve over rows 0..r-1 gives: the rows
                // and variables there are the same. The same bits without the solve.
                std::memcpy(f[r], f[nc], static_cast<size_t>(r) * sizeof(float));
                std::memcpy(t, ForwardRow(nc), static_cast<size_t>(r) * sizeof(float));
            } else {
                activeSIMD->MatX_LowerTriangularSolve(f, t, w.rows[r], r, 0);
                if (r == nc - 1) {
                    freshTo[r] = r;
                    return SetPivot(r, w.rows[r][r] - ScaleDotLanes(f[r], t, w.invDiagonal.p, r, w.wide));
                }
                ScaleElements(f[r], t, w.invDiagonal.p, false, r);
            }
            freshTo[r] = r;
            if (r == nc - 1) return SetPivot(r, w.rows[r][r] - DotLanes(f[r], t, r, w.wide));
            // The rank-two update's own copy of the new row times the diagonal.
            t = static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(r) * sizeof(float)));
            for (int j = 0; j < r; j++) t[j] = f[r][j] * f[j][j];
            const auto finish = [&](int i, double s) {
                if (i == r) {
                    s += static_cast<double>(f[r][r]);
                } else {
                    s += static_cast<double>(f[r][r]) * static_cast<double>(f[i][r]);
                }
                v[i] = static_cast<double>(w.rows[r][i]) - s;
            };
            int i = r;
#if defined(ORVAN_LCP_AVX2)
            if (w.wide) {
                double* sums = static_cast<double*>(HX_ALLOCA16(static_cast<size_t>(nc - r) * sizeof(double)));
                const int done = RowDotsDouble(f.mat, f.numColumns, t, r, i, nc, sums);
                for (; i < done; i++) finish(i, sums[i - r]);
            }
#endif
#if defined(__SSE2__)
            // Two rows' sums at a time, a double lane each, every term added in the same order.
            for (; i + 2 <= nc; i += 2) {
                const float* f0 = f[i];
                const float* f1 = f[i + 1];
                __m128d s = _mm_setzero_pd();
                for (int j = 0; j < r; j++) {
                    const __m128d l = _mm_cvtps_pd(_mm_setr_ps(f0[j], f1[j], 0.0f, 0.0f));
                    s = _mm_add_pd(s, _mm_mul_pd(l, _mm_set1_pd(static_cast<double>(t[j]))));
                }
                alignas(16) double sums[2];
                _mm_store_pd(sums, s);
                finish(i, sums[0]);
                finish(i + 1, sums[1]);
            }
#endif
            for (; i < nc; i++) {
                double s = 0.0;
                for (int j = 0; j < r; j++) s += static_cast<double>(f[i][j]) * static_cast<double>(t[j]);
                finish(i, s);
            }
        }

        double* w1 = static_cast<double*>(HX_ALLOCA16(static_cast<size_t>(nc) * sizeof(double)));
        double* w2 = static_cast<double*>(HX_ALLOCA16(static_cast<size_t>(nc) * sizeof(double)));
        const double half = hxMath::SQRT_HALF;
        w1[r] = (0.5 * v[r] + 1.0) * half;
        w2[r] = (0.5 * v[r] - 1.0) * half;
        for (int i = r + 1; i < nc; i++) w1[i] = w2[i] = v[i] * half;

        // Every later row changes from column r on.
        for (int j = r + 1; j < nc; j++) freshTo[j] = freshTo[j] < r ? freshTo[j] : r;
        double a1 = 1.0, a2 = -1.0;
        for (int i = r; i < nc; i++) {
            double d0 = f[i][i];
            double p1 = w1[i];
            double d1 = d0 + a1 * p1 * p1;
            if (d1 == 0.0) return false;
            double b1 = p1 * a1 / d1;
            a1 = d0 * a1 / d1;
            double p2 = w2[i];
            double d2 = d1 + a2 * p2 * p2;
            if (d2 == 0.0) return false;
            f[i][i] = static_cast<float>(d2);
            w.invDiagonal.p[i] = static_cast<float>(1.0 / d2);
            double b2 = p2 * a2 / d2;
            a2 = d1 * a2 / d2;
            int j = i + 1;
#if defined(ORVAN_LCP_AVX2)
            if (w.wide) j = UpdateColumnWide(f.mat, f.numColumns, i, j, nc, w1, w2, p1, b1, p2, b2);
#endif
#if defined(__SSE2__)
            // Two rows at a time: each row's update is its own, every operation as below.
            const __m128d q1 = _mm_set1_pd(p1), c1 = _mm_set1_pd(b1);
            const __m128d q2 = _mm_set1_pd(p2), c2 = _mm_set1_pd(b2);
            for (; j + 2 <= nc; j += 2) {
                __m128d l = _mm_setr_pd(f[j][i], f[j + 1][i]);
                const __m128d u1 = _mm_sub_pd(_mm_loadu_pd(w1 + j), _mm_mul_pd(q1, l));
                _mm_storeu_pd(w1 + j, u1);
                l = _mm_add_pd(l, _mm_mul_pd(u1, c1));
                const __m128d u2 = _mm_sub_pd(_mm_loadu_pd(w2 + j), _mm_mul_pd(q2, l));
                _mm_storeu_pd(w2 + j, u2);
                alignas(16) float out[4];
                _mm_store_ps(out, _mm_cvtpd_ps(_mm_add_pd(l, _mm_mul_pd(u2, c2))));
                f[j][i] = out[0];
                f[j + 1][i] = out[1];
            }
#endif
            for (; j < nc; j++) {
                double l = f[j][i];
                w1[j] -= p1 * l;
                l += w1[j] * b1;
                w2[j] -= p2 * l;
                f[j][i] = static_cast<float>(l + w2[j] * b2);
            }
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------
// The solve both kinds share.

namespace {

#define LCP_STACK_VECX(vec, n)                                                                   \
    (vec).SetData((n), static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n) * sizeof(float))))

// Puts the caller's columns back in their own order: column j holds the caller's column
// callerIndex[j], so each row's first n entries are scattered through one scratch row.
void RestoreColumns(LcpWork& w, int n) {
    bool moved = false;
    for (int j = 0; j < n && !moved; j++) moved = w.callerIndex[j] != j;
    if (!moved) return;
    float* scratch = static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n) * sizeof(float)));
    for (int k = 0; k < n; k++) {
        float* row = w.matrix.mat + k * w.matrix.numColumns;
        for (int j = 0; j < n; j++) scratch[w.callerIndex[j]] = row[j];
        std::memcpy(row, scratch, static_cast<size_t>(n) * sizeof(float));
    }
    for (int j = 0; j < n; j++) w.callerIndex[j] = j;
}

// The rows of the box-indexed variables from first on whose bounds, now set, are not both zero,
// asked of the source and put in place: each row at its variable's row, and as the column at
// the variable's position in every row. The others stay zero; they never join the clamped set
// and their solution stays 0, so their rows and columns are never needed.
void FillBoxRows(LcpWork& w, int first, int n, hxLCP_RowSource& source) {
    int* wanted = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    int* position = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    int count = 0;
    for (int j = first; j < n; j++) {
        wanted[count] = w.callerIndex[j];
        count += 1 - w.FixedBit(j);
    }
    if (count == 0) return;
    // The source takes its rows in rising order.
    bool rising = true;
    for (int i = 1; i < count; i++) {
        const int v = wanted[i];
        int k = i;
        for (; k > 0 && wanted[k - 1] > v; k--) wanted[k] = wanted[k - 1];
        wanted[k] = v;
        rising = rising && k == i;
    }
    // The source writes each row up to its own column, and its entries in the later asked rows'
    // columns are overwritten below by those rows' entries. When the asked rows stand in their
    // own order those columns are the positions behind the row's own, so each row is gathered
    // only up to its own position and cleared only up to its own column and the earlier
    // variables' columns.
    const size_t stride = static_cast<size_t>(hxRoundFloatCount(n));
    float* data = static_cast<float*>(HX_ALLOCA16(static_cast<size_t>(count) * stride * sizeof(float)));
    float** out = static_cast<float**>(HX_ALLOCA16(static_cast<size_t>(count) * sizeof(float*)));
    for (int i = 0; i < count; i++) out[i] = data + static_cast<size_t>(i) * stride;
    if (rising) {
        // The variables before the box-indexed ones may stand anywhere in the caller's order.
        int lastEarly = -1;
        for (int j = 0; j < first; j++) lastEarly = w.callerIndex[j] > lastEarly ? w.callerIndex[j] : lastEarly;
        for (int i = 0; i < count; i++) {
            const int end = (wanted[i] > lastEarly ? wanted[i] : lastEarly) + 1;
            std::memset(out[i], 0, static_cast<size_t>(end) * sizeof(float));
        }
    } else {
        std::memset(data, 0, static_cast<size_t>(count) * stride * sizeof(float));
    }
    source.FillRows(wanted, count, out, n);

    // The rows of variables that may take no force are never read again (the matrix is
    // scratch), so the new columns go only into the others.
    int* live = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    int liveCount = 0;
    for (int j = 0; j < n; j++) {
        position[w.callerIndex[j]] = j;
        live[liveCount] = j;
        liveCount += w.Fixed(j) ? 0 : 1;
    }
    const int columns = w.matrix.numColumns;
    int* at = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(count) * sizeof(int)));
    // For each position, the asked row that stands there (-1 for none).
    int* askedAt = position;
    for (int i = 0; i < count; i++) at[i] = position[wanted[i]];
    for (int j = 0; j < n; j++) askedAt[j] = -1;
    for (int i = 0; i < count; i++) askedAt[at[i]] = i;
    float** owns = out;
    // The variables that may take no force stand behind the asked ones, and their columns are
    // never read: each asked row is written up to them.
    const int readEnd = first + count;
    const int* const callerIndex = w.callerIndex;
    const auto gatherEnd = [&](int i) { return rising ? first + i + 1 : readEnd; };
    // One row's entries at positions from..to-1.
    const auto gatherRow = [&](const float* row, float* own, int from, int to) {
        int j = from;
#if defined(__SSE2__)
        // Four gathered floats to one store: element by element, every store could change the
        // next index as far as the compiler knows.
        for (; j + 4 <= to; j += 4) {
            const int* at4 = callerIndex + j;
            _mm_storeu_ps(own + j, _mm_setr_ps(row[at4[0]], row[at4[1]], row[at4[2]], row[at4[3]]));
        }
#endif
        for (; j < to; j++) own[j] = row[callerIndex[j]];
    };
    int i = 0;
#if defined(__SSE2__)
    // Four asked rows at once, each group of four indexes loaded once for all of them; four
    // gathered floats to one store.
    for (; i + 4 <= count; i += 4) {
        const float* row0 = out[i];
        const float* row1 = out[i + 1];
        const float* row2 = out[i + 2];
        const float* row3 = out[i + 3];
        float* own0 = w.matrix.mat + static_cast<size_t>(wanted[i]) * static_cast<size_t>(columns);
        float* own1 = w.matrix.mat + static_cast<size_t>(wanted[i + 1]) * static_cast<size_t>(columns);
        float* own2 = w.matrix.mat + static_cast<size_t>(wanted[i + 2]) * static_cast<size_t>(columns);
        float* own3 = w.matrix.mat + static_cast<size_t>(wanted[i + 3]) * static_cast<size_t>(columns);
        // The four rows together as far as the first one goes, then each on to its own end.
        const int shared = gatherEnd(i);
        int j = 0;
        for (; j + 4 <= shared; j += 4) {
            const int a = callerIndex[j], b = callerIndex[j + 1], c = callerIndex[j + 2], d = callerIndex[j + 3];
            _mm_storeu_ps(own0 + j, _mm_setr_ps(row0[a], row0[b], row0[c], row0[d]));
            _mm_storeu_ps(own1 + j, _mm_setr_ps(row1[a], row1[b], row1[c], row1[d]));
            _mm_storeu_ps(own2 + j, _mm_setr_ps(row2[a], row2[b], row2[c], row2[d]));
            _mm_storeu_ps(own3 + j, _mm_setr_ps(row3[a], row3[b], row3[c], row3[d]));
        }
        gatherRow(row0, own0, j, shared);
        gatherRow(row1, own1, j, gatherEnd(i + 1));
        gatherRow(row2, own2, j, gatherEnd(i + 2));
        gatherRow(row3, own3, j, gatherEnd(i + 3));
        owns[i] = own0;
        owns[i + 1] = own1;
        owns[i + 2] = own2;
        owns[i + 3] = own3;
    }
#endif
    for (; i < count; i++) {
        float* own = w.matrix.mat + static_cast<size_t>(wanted[i]) * static_cast<size_t>(columns);
        gatherRow(out[i], own, 0, gatherEnd(i));
        owns[i] = own;
    }
    // The new columns row by row, each row's stores close together: live row j's entry in asked
    // row i's column is asked row i's entry j, just gathered, so the columns are the own rows'
    // block transposed. An asked row's entry in the column of an asked row before it keeps its
    // own row's value, as when each column followed its own row, and the one in the column of an
    // asked row after it is that row's (the source leaves it); no entry read here is one written
    // here but the diagonal, whose value stays.
    const auto scatter = [&](int j, int from, int to) {
        float* dst = w.rows[j];
        for (int i = from; i < to; i++) dst[at[i]] = owns[i][j];
    };
    const auto firstAsked = [&](int j) { return askedAt[j] < 0 ? 0 : askedAt[j]; };
#if defined(__SSE2__)
    // Four live rows side by side and four asked rows side by side: one 4x4 transpose.
    const bool askedRunOn = at[count - 1] == at[0] + count - 1;
#endif
    for (int q = 0; q < liveCount;) {
        const int j = live[q];
#if defined(__SSE2__)
        if (askedRunOn && q + 4 <= liveCount && live[q + 3] == j + 3) {
            int from = firstAsked(j);
            for (int k = 1; k < 4; k++) from = firstAsked(j + k) > from ? firstAsked(j + k) : from;
            for (int k = 0; k < 4; k++) scatter(j + k, firstAsked(j + k), from);
            float* dst0 = w.rows[j];
            float* dst1 = w.rows[j + 1];
            float* dst2 = w.rows[j + 2];
            float* dst3 = w.rows[j + 3];
            int i = from;
            for (; i + 4 <= count; i += 4) {
                __m128 c0 = _mm_loadu_ps(owns[i] + j);
                __m128 c1 = _mm_loadu_ps(owns[i + 1] + j);
                __m128 c2 = _mm_loadu_ps(owns[i + 2] + j);
                __m128 c3 = _mm_loadu_ps(owns[i + 3] + j);
                _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
                const int col = at[i];
                _mm_storeu_ps(dst0 + col, c0);
                _mm_storeu_ps(dst1 + col, c1);
                _mm_storeu_ps(dst2 + col, c2);
                _mm_storeu_ps(dst3 + col, c3);
            }
            for (int k = 0; k < 4; k++) scatter(j + k, i, count);
            q += 4;
            continue;
        }
#endif
        scatter(j, firstAsked(j), count);
        q++;
    }
}

#if defined(__SSE2__)
// Four listed rows' steps to their positions: one store where the positions run on.
inline void StoreFourSteps(float* dr, const int* at, __m128 steps) {
    if (at[3] == at[0] + 3) {
        _mm_storeu_ps(dr + at[0], steps);
    } else {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, steps);
        for (int g = 0; g < 4; g++) dr[at[g]] = lanes[g];
    }
}
#endif

// Row j's entry in column d: with symmetry, row d's entry j, read along row d instead of a
// cache line of every listed row.
template <bool Symmetric>
inline float ColumnEntry(const float* row, const float* rowD, int j, int d) {
    if constexpr (Symmetric) {
        (void)row;
        (void)d;
        return rowD[j];
    } else {
        (void)rowD;
        (void)j;
        return row[d];
    }
}

#if defined(ORVAN_LCP_AVX2)
// The residual steps of the listed rows (the driven variable's last) by the eight-lane dot
// products: row j's step is its dot product with the clamped part of the solution step plus its
// entry in column d times the driven variable's own step, each sum as the four-lane loop forms it.
template <bool Symmetric>
[[gnu::target("avx2")]] void ResidualStepsWide(float* const* rows, const int* live, int count, const float* dx, int c,
                                              int d, float* dr) {
    const float dxd = dx[d];
    const float* rowD = rows[d];
    const auto columnD = [&](const float* row, int j) { return ColumnEntry<Symmetric>(row, rowD, j, d); };
    int q = 0;
    for (; q + 4 <= count; q += 4) {
        const int* at = live + q;
        const float* group[4] = {rows[at[0]], rows[at[1]], rows[at[2]], rows[at[3]]};
        const __m128 columns = _mm_setr_ps(columnD(group[0], at[0]), columnD(group[1], at[1]),
                                           columnD(group[2], at[2]), columnD(group[3], at[3]));
        const __m128 steps = _mm_add_ps(Dot4LanesWide(group, dx, c), _mm_mul_ps(columns, _mm_set1_ps(dxd)));
        StoreFourSteps(dr, at, steps);
    }
    for (; q < count; q++) {
        const float* row = rows[live[q]];
        dr[live[q]] = hxSimdDotWide(row, dx, c) + columnD(row, live[q]) * dxd;
    }
}
#endif

#if defined(ORVAN_LCP_AVX2)
// The residual steps of positions c..d (d last) for the symmetric solver, eight consecutive
// positions at a time: row j's entries in the clamped columns are column j's in the clamped
// rows, which lie side by side along those rows, so lane q of a register takes row j + q's sum
// over the clamped rows in turn. Each lane forms its sum as hxSimdDotWide forms it (eight partial sums
// over the whole groups of eight, folded as there, then the rest in order) plus its entry in
// column d times the driven variable's step, as ResidualStepsWide does. A variable that may take
// no force gets no step, as when listed (the driven one is never such).
// Eight positions' residual steps from j on; Full when all eight are at or before d, otherwise
// the first ones of m only.
template <bool Full>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 LoadPart(const float* p, __m256i m) {
    if constexpr (Full) {
        (void)m;
        return _mm256_loadu_ps(p);
    } else {
        return _mm256_maskload_ps(p, m);
    }
}

template <bool Full>
[[gnu::target("avx2"), gnu::always_inline]] inline void ResidualStepsBlock(float* const* rows, const float* lo,
                                                                          const float* hi, const float* dx, int c,
                                                                          int whole, const float* rowD, __m256 dxd,
                                                                          int j, __m256i m, float* dr) {
    __m256 sum = _mm256_setzero_ps();
    if (whole > 0) {
        __m256 s[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) s[k] = _mm256_mul_ps(LoadPart<Full>(rows[k] + j, m), _mm256_set1_ps(dx[k]));
        for (int i = 8; i < whole; i += 8) {
#pragma GCC unroll 8
            for (int k = 0; k < 8; k++) s[k] = _mm256_add_ps(s[k], _mm256_mul_ps(LoadPart<Full>(rows[i + k] + j, m), _mm256_set1_ps(dx[i + k])));
        }
        sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(s[0], s[4]), _mm256_add_ps(s[1], s[5])),
                            _mm256_add_ps(_mm256_add_ps(s[2], s[6]), _mm256_add_ps(s[3], s[7])));
    }
    for (int i = whole; i < c; i++) sum = _mm256_add_ps(sum, _mm256_mul_ps(LoadPart<Full>(rows[i] + j, m), _mm256_set1_ps(dx[i])));
    const __m256 steps = _mm256_add_ps(sum, _mm256_mul_ps(LoadPart<Full>(rowD + j, m), dxd));
    const __m256 fixed = _mm256_and_ps(_mm256_cmp_ps(LoadPart<Full>(lo + j, m), _mm256_set1_ps(-kBoundEpsilon), _CMP_GE_OQ),
                                       _mm256_cmp_ps(LoadPart<Full>(hi + j, m), _mm256_set1_ps(kBoundEpsilon), _CMP_LE_OQ));
    if constexpr (Full) {
        _mm256_storeu_ps(dr + j, _mm256_andnot_ps(fixed, steps));
    } else {
        _mm256_maskstore_ps(dr + j, m, _mm256_andnot_ps(fixed, steps));
    }
}

[[gnu::target("avx2")]] void ResidualStepsColumns(float* const* rows, const float* lo, const float* hi,
                                                const float* dx, int c, int d, float* dr) {
    const int whole = c >= 8 ? c & ~7 : 0;
    const float* rowD = rows[d];
    const __m256 dxd = _mm256_set1_ps(dx[d]);
    const __m256i all = _mm256_set1_epi32(-1);
    int j = c;
    for (; j + 8 <= d + 1; j += 8) ResidualStepsBlock<true>(rows, lo, hi, dx, c, whole, rowD, dxd, j, all, dr);
    if (j <= d) ResidualStepsBlock<false>(rows, lo, hi, dx, c, whole, rowD, dxd, j, TailMask(d + 1 - j), dr);
}
#endif

#if defined(ORVAN_LCP_AVX2)
// ResidualStepsColumns sixteen positions at a time, for processors with AVX-512: every lane's
// sum is the eight-lane loop's, only twice as many side by side; masked lanes past d are not
// read, and only zeros are written there, into the room behind the steps. Blocks blocks of
// sixteen positions in one pass over the clamped rows: each row's pointer and step are loaded
// once for all, and the blocks' chains of additions run side by side; each lane's sum stays its own.
template <int Blocks>
[[gnu::target("avx512f"), gnu::always_inline]] inline void ResidualStepsBlock16(float* const* rows, const float* lo,
                                                                               const float* hi, const float* dx, int c,
                                                                               int whole, const float* rowD, __m512 dxd,
                                                                               int j, const __mmask16* m, float* dr) {
    __m512 sum[Blocks];
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; b++) sum[b] = _mm512_setzero_ps();
    if (whole > 0) {
        __m512 s[Blocks][8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) {
            const float* row = rows[k] + j;
            const __m512 t = _mm512_set1_ps(dx[k]);
#pragma GCC unroll 4
            for (int b = 0; b < Blocks; b++) s[b][k] = _mm512_mul_ps(_mm512_maskz_loadu_ps(m[b], row + 16 * b), t);
        }
        for (int i = 8; i < whole; i += 8) {
#pragma GCC unroll 8
            for (int k = 0; k < 8; k++) {
                const float* row = rows[i + k] + j;
                const __m512 t = _mm512_set1_ps(dx[i + k]);
#pragma GCC unroll 4
                for (int b = 0; b < Blocks; b++) {
                    s[b][k] = _mm512_add_ps(s[b][k], _mm512_mul_ps(_mm512_maskz_loadu_ps(m[b], row + 16 * b), t));
                }
            }
        }
#pragma GCC unroll 4
        for (int b = 0; b < Blocks; b++) {
            sum[b] = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(s[b][0], s[b][4]), _mm512_add_ps(s[b][1], s[b][5])),
                                   _mm512_add_ps(_mm512_add_ps(s[b][2], s[b][6]), _mm512_add_ps(s[b][3], s[b][7])));
        }
    }
    for (int i = whole; i < c; i++) {
        const float* row = rows[i] + j;
        const __m512 t = _mm512_set1_ps(dx[i]);
#pragma GCC unroll 4
        for (int b = 0; b < Blocks; b++) sum[b] = _mm512_add_ps(sum[b], _mm512_mul_ps(_mm512_maskz_loadu_ps(m[b], row + 16 * b), t));
    }
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; b++) {
        const int at = j + 16 * b;
        const __m512 steps = _mm512_add_ps(sum[b], _mm512_mul_ps(_mm512_maskz_loadu_ps(m[b], rowD + at), dxd));
        const __mmask16 fixed =
            _mm512_cmp_ps_mask(_mm512_maskz_loadu_ps(m[b], lo + at), _mm512_set1_ps(-kBoundEpsilon), _CMP_GE_OQ) &
            _mm512_cmp_ps_mask(_mm512_maskz_loadu_ps(m[b], hi + at), _mm512_set1_ps(kBoundEpsilon), _CMP_LE_OQ);
        // Whole stores, zeros past d into the room behind the steps: the step limits read these
        // steps at once, and a masked store passes nothing on to a load before it is written out.
        _mm512_storeu_ps(dr + at, _mm512_maskz_mov_ps(static_cast<__mmask16>(~fixed), steps));
    }
}

[[gnu::target("avx512f")]] void ResidualStepsColumns16(float* const* rows, const float* lo, const float* hi,
                                                     const float* dx, int c, int d, float* dr) {
    const int whole = c >= 8 ? c & ~7 : 0;
    const float* rowD = rows[d];
    const __m512 dxd = _mm512_set1_ps(dx[d]);
    int j = c;
    // Three blocks a pass while more than thirty-two positions are left, then two while more
    // than sixteen, the last block of a pass masked.
    for (; j + 32 <= d; j += 48) {
        const __mmask16 m[3] = {FirstLanes16(16), FirstLanes16(16), FirstLanes16(d + 1 - (j + 32))};
        ResidualStepsBlock16<3>(rows, lo, hi, dx, c, whole, rowD, dxd, j, m, dr);
    }
    for (; j + 16 <= d; j += 32) {
        const __mmask16 m[2] = {FirstLanes16(16), FirstLanes16(d + 1 - (j + 16))};
        ResidualStepsBlock16<2>(rows, lo, hi, dx, c, whole, rowD, dxd, j, m, dr);
    }
    if (j <= d) {
        const __mmask16 m[1] = {FirstLanes16(d + 1 - j)};
        ResidualStepsBlock16<1>(rows, lo, hi, dx, c, whole, rowD, dxd, j, m, dr);
    }
}

// MulAddElements sixteen at a time: element by element the same product and sum.
[[gnu::target("avx512f"), gnu::always_inline]] inline void MulAdd16(float* v, __m512 k, const float* dv, int count) {
    for (int i = 0; i < count; i += 16) {
        const __mmask16 m = FirstLanes16(count - i);
        _mm512_mask_storeu_ps(v + i, m, _mm512_add_ps(_mm512_maskz_loadu_ps(m, v + i), _mm512_mul_ps(k, _mm512_maskz_loadu_ps(m, dv + i))));
    }
}

// One pivoting step of size step for the clamped solution (0..c-1), the driven variable's (d)
// and the residuals c..d in one call.
[[gnu::target("avx512f")]] void TakeStep16(float* x, const float* dx, float* r, const float* dr, int c, int d,
                                         float step) {
    const __m512 k = _mm512_set1_ps(step);
    MulAdd16(x, k, dx, c);
    x[d] += step * dx[d];
    MulAdd16(r + c, k, dr + c, d - c + 1);
}
#endif

// The residual steps of the free variables among positions c..d (the driven variable d last),
// each listed first in live (room for n + 4), four rows' steps at a time through Dot4 (the same
// sums as a Dot each). The free ones are listed without a branch per variable: which ones are
// fixed is data, and the branch was mostly mispredicted.
template <bool Symmetric>
void ListedResidualSteps(LcpWork& w, int* live, int c, int d, float* dr) {
    const float* dx = w.solutionStep.p;
    const float dxd = dx[d];
    int count = 0;
    int scan = c;
#if defined(__SSE2__)
    // Four at a time: the free ones' positions are packed by a table of the sixteen
    // patterns, a whole group stored and the count moved past the ones kept.
    {
        const __m128 negEps = _mm_set1_ps(-kBoundEpsilon);
        const __m128 eps = _mm_set1_ps(kBoundEpsilon);
        const __m128 zero = _mm_setzero_ps();
        for (; scan + 4 <= d; scan += 4) {
            const __m128 fixed = _mm_and_ps(_mm_cmpge_ps(_mm_loadu_ps(w.lower.p + scan), negEps),
                                            _mm_cmple_ps(_mm_loadu_ps(w.upper.p + scan), eps));
            const int kept = ~_mm_movemask_ps(fixed) & 15;
            _mm_storeu_ps(dr + scan, zero);
            const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(kPackedLanes[kept]));
            const __m128i at = _mm_add_epi32(_mm_set1_epi32(scan), lanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(live + count), at);
            count += kLaneCount[kept];
        }
    }
#endif
    for (; scan < d; scan++) {
        const bool fixed = (w.lower.p[scan] >= -kBoundEpsilon) & (w.upper.p[scan] <= kBoundEpsilon);
        dr[scan] = 0.0f;
        live[count] = scan;
        count += fixed ? 0 : 1;
    }
    live[count++] = d;
    const float* rowD = w.rows[d];
    const auto columnD = [&](const float* row, int j) { return ColumnEntry<Symmetric>(row, rowD, j, d); };
    // Four listed rows at a time; where their positions run on (the common case, as few
    // rows are fixed before the box-indexed ones), their steps go out in one store.
    int q = 0;
#if defined(ORVAN_LCP_AVX2)
    if (w.wide) {
        ResidualStepsWide<Symmetric>(w.rows, live, count, dx, c, d, dr);
        q = count;
    }
#endif
    for (; q + 4 <= count; q += 4) {
        const int* at = live + q;
        const float* group[4] = {w.rows[at[0]], w.rows[at[1]], w.rows[at[2]], w.rows[at[3]]};
#if defined(__SSE2__)
        const __m128 columns = _mm_setr_ps(columnD(group[0], at[0]), columnD(group[1], at[1]),
                                           columnD(group[2], at[2]), columnD(group[3], at[3]));
        const __m128 steps = _mm_add_ps(Dot4Lanes(group, dx, c), _mm_mul_ps(columns, _mm_set1_ps(dxd)));
        StoreFourSteps(dr, at, steps);
#else
        float dots[4];
        Dot4(group, dx, c, dots);
        for (int g = 0; g < 4; g++) dr[at[g]] = dots[g] + columnD(group[g], at[g]) * dxd;
#endif
    }
    for (; q < count; q++) {
        const float* row = w.rows[live[q]];
        dr[live[q]] = Dot(row, dx, c) + columnD(row, live[q]) * dxd;
    }
}

template <typename Solver>
bool SolveLcp(Solver& s, hxMatX& o_m, hxVecX& o_x, const hxVecX& o_b, const hxVecX& o_lo, const hxVecX& o_hi,
              const int* o_boxIndex, hxLCP_RowSource* source) {
    LcpWork& w = s.w;
    const float inf = hxMath::INFINITE;
    const int n = o_m.numRows;
    if (n <= 0) return true;

    // An index outside the problem would read past the solution.
    if (o_boxIndex != nullptr) {
        for (int i = 0; i < n; i++) {
            if (o_boxIndex[i] >= n) {
                LCP_PRINTF("%s::Solve: box index %d of variable %d out of range\n", Solver::NAME, o_boxIndex[i], i);
                return false;
            }
        }
    }

#if defined(ORVAN_LCP_AVX2)
    w.wide = allowWideLanes && hxSimdHasAVX2();
    w.widest = w.wide && allowWidestLanes && HasAVX512();
#endif

    // 1. Working storage on this call's stack.
    LCP_STACK_VECX(w.solution, n);
    LCP_STACK_VECX(w.residual, o_b.size);
    w.solution.Zero();
    w.residual.Zero();
    LCP_STACK_VECX(w.rhs, o_b.size);
    LCP_STACK_VECX(w.lower, o_lo.size);
    LCP_STACK_VECX(w.upper, o_hi.size);
    std::memcpy(w.rhs.p, o_b.p, static_cast<size_t>(o_b.size) * sizeof(float));
    std::memcpy(w.lower.p, o_lo.p, static_cast<size_t>(o_lo.size) * sizeof(float));
    std::memcpy(w.upper.p, o_hi.p, static_cast<size_t>(o_hi.size) * sizeof(float));
    w.boxIndex = nullptr;
    if (o_boxIndex != nullptr) {
        w.boxIndex = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
        std::memcpy(w.boxIndex, o_boxIndex, static_cast<size_t>(n) * sizeof(int));
    }
    w.matrix.SetData(n, o_m.numColumns, o_m.mat);
    w.rows = static_cast<float**>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(float*)));
    w.callerIndex = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    w.boundSide = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    for (int i = 0; i < n; i++) {
        w.rows[i] = o_m[i];
        w.callerIndex[i] = i;
        w.boundSide[i] = 0;
    }

    // 2. Unbounded variables first, in their own order. The columns follow all these swaps in
    // one pass at the end of 3.
    w.unboundedCount = 0;
    for (int i = 0; i < n; i++) {
        if (w.lower.p[i] == -inf && w.upper.p[i] == inf) {
            w.SwapEntries(w.unboundedCount, i);
            w.unboundedCount++;
        }
    }

    // 3. Box-indexed variables last.
    int boxStart = n;
    if (w.boxIndex != nullptr) {
        for (int i = n - 1; i >= w.unboundedCount; i--) {
            if (w.boxIndex[i] >= 0) {
                boxStart--;
                w.SwapEntries(i, boxStart);
            }
        }
    }
    w.PermuteColumns();
    // Until the box-indexed variables are reached every exchange is between earlier positions.
    w.zeroRowsFrom = source != nullptr ? boxStart : n;
    w.swapRows = static_cast<float**>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(float*)));
    w.ListSwapRows(source != nullptr);

    // 4.
    w.factor.SetData(n, o_m.numColumns,
                     static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n * o_m.numColumns) * sizeof(float))));
    LCP_STACK_VECX(w.invDiagonal, n);
    w.clampedCount = w.unboundedCount;
    if constexpr (Solver::SYMMETRIC) {
        LCP_STACK_VECX(s.forwardCache, n);
        s.freshTo = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
        s.forwardRows = static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n * o_m.numColumns) * sizeof(float)));
    }

    // 5. The unbounded variables in one solve.
    if (w.unboundedCount > 0) {
        if (!s.FactorClampedSet()) {
            LCP_PRINTF("%s::Solve: unbounded factorization failed\n", Solver::NAME);
            RestoreColumns(w, n);
            return false;
        }
        s.SolveClampedSet(w.solution.p, w.rhs.p);
        if (w.unboundedCount == n) {
            o_x = w.solution;
            return true;
        }
    }

    // 6. Each bounded variable in turn.
    LCP_STACK_VECX(w.solutionStep, n);
    // Sixteen floats of room behind the residual steps for the sixteen-lane loop's whole stores.
    w.residualStep.SetData(n, static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n + 16) * sizeof(float))));
    w.solutionStep.Zero();
    w.residualStep.Zero();
    int ignored = 0;
    const char* failure = nullptr;
    // A zero pivot while the clamped set grows or shrinks leaves factors that solve nothing: the
    // solve stops there and answers false.
    bool factorFailed = false;
    // Room for a whole group of four stored past the last listed row.
    int* liveRows = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n + 4) * sizeof(int)));
    // Positions from driveEnd on hold the box-indexed variables that may take no force.
    int driveEnd = n;
    int* fixedAfter = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    w.placeRank = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    w.placeAt = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    w.placesMoved = false;
    int i = w.unboundedCount;
    for (; i < n; i++) {
        const int d = i;
        s.StartPosition(d);

        if (d == boxStart) {
            for (int j = 0; j < d; j++) o_x.p[w.callerIndex[j]] = w.solution.p[j];
            for (int j = d; j < n; j++) {
                float scale = o_x.p[w.boxIndex[j]];
                if (w.lower.p[j] != -inf) w.lower.p[j] = -std::fabs(w.lower.p[j] * scale);
                if (w.upper.p[j] != inf) w.upper.p[j] = std::fabs(w.upper.p[j] * scale);
            }
            driveEnd = w.MoveFixedBehind(d, source == nullptr, fixedAfter);
            if (source != nullptr) FillBoxRows(w, d, n, *source);
            w.zeroRowsFrom = n;
            w.ListSwapRows(source != nullptr);
        }
        if (d >= driveEnd) {
            for (int j = d; j < n; j++) w.boundSide[j] = -1;
            i = n;
            break;
        }

        // Its residual would only choose a bound it never leaves.
        if (w.Fixed(d)) {
            w.boundSide[d] = -1;
            continue;
        }

        w.residual.p[d] = DotLanes(w.rows[d], w.solution.p, d, w.wide) - w.rhs.p[d];

        if (w.lower.p[d] >= -kBoundEpsilon && w.residual.p[d] >= -kBoundEpsilon) {
            w.boundSide[d] = -1;
            continue;
        }
        if (w.upper.p[d] <= kBoundEpsilon && w.residual.p[d] <= kBoundEpsilon) {
            w.boundSide[d] = 1;
            continue;
        }
        if (std::fabs(w.residual.p[d]) <= kBoundEpsilon) {
            w.boundSide[d] = 0;
            if (!s.AddClamped(d, false)) {
                failure = "updating factorization failed";
                factorFailed = true;
                break;
            }
            continue;
        }

        if (s.GetMaxIterations() <= 0) {
            failure = FormatTemp("max iterations %d", s.GetMaxIterations());
            break;
        }
        for (int k = 0;;) {
            const int dir = w.residual.p[d] <= 0.0f ? 1 : -1;
            s.ComputeForceChange(d, dir);
            const int c = w.clampedCount;
            // A variable that may take no force never limits a step nor joins the clamped set,
            // so its residual is never read again (and friction whose contact pushes nothing is
            // often most of them).
            float* dr = w.residualStep.p;
#if defined(ORVAN_LCP_AVX2)
            if (Solver::SYMMETRIC && w.widest) {
                ResidualStepsColumns16(w.rows, w.lower.p, w.upper.p, w.solutionStep.p, c, d, dr);
            } else if (Solver::SYMMETRIC && w.wide) {
                ResidualStepsColumns(w.rows, w.lower.p, w.upper.p, w.solutionStep.p, c, d, dr);
            } else {
                ListedResidualSteps<Solver::SYMMETRIC>(w, liveRows, c, d, dr);
            }
#else
            ListedResidualSteps<Solver::SYMMETRIC>(w, liveRows, c, d, dr);
#endif

            float step;
            int limit, limitSide;
            w.FindStepLimit(d, dir, step, limit, limitSide);

            if (step <= 0.0f) {
                // The variable cannot move: give it up at 0.
                w.lower.p[d] = w.upper.p[d] = w.solution.p[d] = 0.0f;
                w.boundSide[d] = -1;
                ignored++;
                break;
            }

#if defined(ORVAN_LCP_AVX2)
            if (w.widest) {
                TakeStep16(w.solution.p, w.solutionStep.p, w.residual.p, w.residualStep.p, c, d, step);
            } else
#endif
            {
                MulAddElements(w.solution.p, step, w.solutionStep.p, c);
                w.solution.p[d] += step * w.solutionStep.p[d];
                MulAddElements(w.residual.p + c, step, w.residualStep.p + c, d - c + 1);
            }

            w.boundSide[limit] = limitSide;
            bool updated = true;
            if (limitSide == 0) {
                w.residual.p[limit] = 0.0f;
                updated = s.AddClamped(limit, limit == d);
            } else {
                w.solution.p[limit] = limitSide < 0 ? w.lower.p[limit] : w.upper.p[limit];
                if (limit != d) updated = s.RemoveClamped(limit);
            }
            if (!updated) {
                failure = "updating factorization failed";
                factorFailed = true;
                break;
            }
            if (limit == d) break;
            if (++k >= s.GetMaxIterations()) {
                failure = FormatTemp("max iterations %d", s.GetMaxIterations());
                break;
            }
        }
        if (failure != nullptr) break;
    }

    // 7. Reports; a stopped solve leaves its remaining variables at 0.
    const bool show = (ignored > 0 || failure != nullptr) && ShowFailures();
    if (ignored > 0 && show) {
        LCP_PRINTF("%s::Solve: %d of %d bounded variables ignored\n", Solver::NAME, ignored, n - w.unboundedCount);
    }
    if (failure != nullptr) {
        if (show) {
            // Counted as in the order before the variables that take no force were moved behind.
            const int left = driveEnd < n && i >= boxStart ? driveEnd - i + fixedAfter[i] : n - i;
            LCP_PRINTF("%s::Solve: %s (%d of %d bounded variables ignored)\n", Solver::NAME, failure, left,
                       n - w.unboundedCount);
        }
        for (int j = i; j < n; j++) w.solution.p[j] = 0.0f;
    }

    // 8, 9.
    for (int j = 0; j < n; j++) o_x.p[w.callerIndex[j]] = w.solution.p[j];
    if (source == nullptr) RestoreColumns(w, n);
    // The iteration limit still gives a usable answer (the variables past it at 0); only a
    // factorisation that could not be updated makes the answer false.
    return !factorFailed;
}

}  // namespace

bool hxLCP_Square::Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
                         const int* boxIndex) {
    return SolveLcp(*this, matrix, x, b, lo, hi, boxIndex, nullptr);
}

bool hxLCP_Square::Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
                         const int* boxIndex, hxLCP_RowSource& rows) {
    return SolveLcp(*this, matrix, x, b, lo, hi, boxIndex, &rows);
}

bool hxLCP_Symmetric::Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
                            const int* boxIndex) {
    return SolveLcp(*this, matrix, x, b, lo, hi, boxIndex, nullptr);
}

bool hxLCP_Symmetric::Solve(hxMatX& matrix, hxVecX& x, const hxVecX& b, const hxVecX& lo, const hxVecX& hi,
                            const int* boxIndex, hxLCP_RowSource& rows) {
    return SolveLcp(*this, matrix, x, b, lo, hi, boxIndex, &rows);
}

hxLCP* hxLCP::AllocSquare() { return new hxLCP_Square; }

hxLCP* hxLCP::AllocSymmetric() { return new hxLCP_Symmetric; }
