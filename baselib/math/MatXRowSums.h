// Dot products of float rows with the products rounded to float and the sum in double, in four
// lanes: lane l adds the products k = l, l + 4, l + 8, ... in increasing k, and the dot is
// (lane0 + lane2) + (lane1 + lane3). Four independent chains keep the adds in flight, and the
// lanes map onto two-lane doubles where the processor has them, with the same bits without.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>
#endif

inline double hxCombineLanes(const double* lane) { return (lane[0] + lane[2]) + (lane[1] + lane[3]); }

// Adds the products k in [from, len) one at a time into their lanes.
inline void hxAddLaneProducts(const float* a, const float* b, int from, int len, double* lane) {
    for (int k = from; k < len; k++) lane[k & 3] += static_cast<double>(a[k] * b[k]);
}

#if defined(__SSE2__)
// The last len - k (1 to 3) products, zero in the lanes past the end: the lanes start at +0
// and so are never -0, and adding +0 leaves them as they are.
[[gnu::always_inline]] inline __m128 hxTailProducts(const float* a, const float* b, int rem) {
    const float p0 = a[0] * b[0];
    const float p1 = rem > 1 ? a[1] * b[1] : 0.0f;
    const float p2 = rem > 2 ? a[2] * b[2] : 0.0f;
    return _mm_setr_ps(p0, p1, p2, 0.0f);
}

// (lane0 + lane2) + (lane1 + lane3) of the lane pairs lo (lanes 0, 1) and hi (2, 3).
[[gnu::always_inline]] inline double hxJoinLanes(__m128d lo, __m128d hi) {
    const __m128d s = _mm_add_pd(lo, hi);
    return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

// Adds the four products p into the lane pairs lo and hi.
#define HX_LANE_ADD(p, lo, hi)                                            \
    do {                                                                  \
        const __m128 p_ = (p);                                            \
        lo = _mm_add_pd(lo, _mm_cvtps_pd(p_));                            \
        hi = _mm_add_pd(hi, _mm_cvtps_pd(_mm_movehl_ps(p_, p_)));         \
    } while (0)
#define HX_LANE_STEP(a, wk, lo, hi) HX_LANE_ADD(_mm_mul_ps(_mm_loadu_ps(a), wk), lo, hi)

// The dot of a and b over [0, len).
inline double hxRowDot(const float* a, const float* b, int len) {
    int k = 0;
    __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
    for (; k + 4 <= len; k += 4) HX_LANE_STEP(a + k, _mm_loadu_ps(b + k), lo, hi);
    if (k < len) HX_LANE_ADD(hxTailProducts(a + k, b + k, len - k), lo, hi);
    return hxJoinLanes(lo, hi);
}

// out[r] = the dot of row r (rows `stride` floats apart from r0) with w over [0, len), four rows
// sharing the loads of w.
inline void hxRowDots4(const float* r0, int stride, const float* w, int len, double* out) {
    int k = 0;
    const float* r1 = r0 + stride;
    const float* r2 = r1 + stride;
    const float* r3 = r2 + stride;
    __m128d lo0 = _mm_setzero_pd(), hi0 = lo0, lo1 = lo0, hi1 = lo0, lo2 = lo0, hi2 = lo0, lo3 = lo0, hi3 = lo0;
    for (; k + 4 <= len; k += 4) {
        const __m128 wk = _mm_loadu_ps(w + k);
        HX_LANE_STEP(r0 + k, wk, lo0, hi0);
        HX_LANE_STEP(r1 + k, wk, lo1, hi1);
        HX_LANE_STEP(r2 + k, wk, lo2, hi2);
        HX_LANE_STEP(r3 + k, wk, lo3, hi3);
    }
    if (k < len) {
        const int rem = len - k;
        HX_LANE_ADD(hxTailProducts(r0 + k, w + k, rem), lo0, hi0);
        HX_LANE_ADD(hxTailProducts(r1 + k, w + k, rem), lo1, hi1);
        HX_LANE_ADD(hxTailProducts(r2 + k, w + k, rem), lo2, hi2);
        HX_LANE_ADD(hxTailProducts(r3 + k, w + k, rem), lo3, hi3);
    }
    out[0] = hxJoinLanes(lo0, hi0);
    out[1] = hxJoinLanes(lo1, hi1);
    out[2] = hxJoinLanes(lo2, hi2);
    out[3] = hxJoinLanes(lo3, hi3);
}

#undef HX_LANE_STEP
#undef HX_LANE_ADD

// The same dots with a row's four lanes in one AVX register of doubles, for processors that
// have it: each lane takes the same products in the same order, so the bits are those above.
#define HX_WIDE_ADD(p, acc) acc = _mm256_add_pd(acc, _mm256_cvtps_pd(p))
#define HX_WIDE_STEP(a, wk, acc) HX_WIDE_ADD(_mm_mul_ps(_mm_loadu_ps(a), wk), acc)

[[gnu::target("avx"), gnu::always_inline]] inline double hxJoinWideLanes(__m256d acc) {
    return hxJoinLanes(_mm256_castpd256_pd128(acc), _mm256_extractf128_pd(acc, 1));
}

[[gnu::target("avx")]] inline double hxRowDotWide(const float* a, const float* b, int len) {
    int k = 0;
    __m256d acc = _mm256_setzero_pd();
    for (; k + 4 <= len; k += 4) HX_WIDE_STEP(a + k, _mm_loadu_ps(b + k), acc);
    if (k < len) HX_WIDE_ADD(hxTailProducts(a + k, b + k, len - k), acc);
    return hxJoinWideLanes(acc);
}

[[gnu::target("avx")]] inline void hxRowDots4Wide(const float* r0, int stride, const float* w, int len, double* out) {
    int k = 0;
    const float* r1 = r0 + stride;
    const float* r2 = r1 + stride;
    const float* r3 = r2 + stride;
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (; k + 4 <= len; k += 4) {
        const __m128 wk = _mm_loadu_ps(w + k);
        HX_WIDE_STEP(r0 + k, wk, a0);
        HX_WIDE_STEP(r1 + k, wk, a1);
        HX_WIDE_STEP(r2 + k, wk, a2);
        HX_WIDE_STEP(r3 + k, wk, a3);
    }
    if (k < len) {
        const int rem = len - k;
        HX_WIDE_ADD(hxTailProducts(r0 + k, w + k, rem), a0);
        HX_WIDE_ADD(hxTailProducts(r1 + k, w + k, rem), a1);
        HX_WIDE_ADD(hxTailProducts(r2 + k, w + k, rem), a2);
        HX_WIDE_ADD(hxTailProducts(r3 + k, w + k, rem), a3);
    }
    out[0] = hxJoinWideLanes(a0);
    out[1] = hxJoinWideLanes(a1);
    out[2] = hxJoinWideLanes(a2);
    out[3] = hxJoinWideLanes(a3);
}

#undef HX_WIDE_STEP
#undef HX_WIDE_ADD

// Whether the running processor (and the system) has AVX.
inline bool hxHasAVX() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#else
inline double hxRowDot(const float* a, const float* b, int len) {
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    hxAddLaneProducts(a, b, 0, len, lane);
    return hxCombineLanes(lane);
}
inline void hxRowDots4(const float* r0, int stride, const float* w, int len, double* out) {
    for (int r = 0; r < 4; r++) out[r] = hxRowDot(r0 + r * stride, w, len);
}
inline bool hxHasAVX() { return false; }
inline double hxRowDotWide(const float* a, const float* b, int len) { return hxRowDot(a, b, len); }
inline void hxRowDots4Wide(const float* r0, int stride, const float* w, int len, double* out) {
    hxRowDots4(r0, stride, w, len, out);
}
#endif

// Whether the factorisations take the wide loops: the processor has them and no test turned
// them off.
bool hxMatXWideLanes();

// The dots by the wide loops where the processor has them.
inline double hxRowDotBy(bool wide, const float* a, const float* b, int len) {
    return wide ? hxRowDotWide(a, b, len) : hxRowDot(a, b, len);
}

inline void hxRowDots4By(bool wide, const float* r0, int stride, const float* w, int len, double* out) {
    if (wide) {
        hxRowDots4Wide(r0, stride, w, len, out);
    } else {
        hxRowDots4(r0, stride, w, len, out);
    }
}
