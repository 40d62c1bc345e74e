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
// Adds the four products of a and w at k into the lane pair registers lo (lanes 0, 1) and hi.
#define HX_LANE_STEP(a, wk, lo, hi)                                       \
    do {                                                                  \
        const __m128 p_ = _mm_mul_ps(_mm_loadu_ps(a), wk);                \
        lo = _mm_add_pd(lo, _mm_cvtps_pd(p_));                            \
        hi = _mm_add_pd(hi, _mm_cvtps_pd(_mm_movehl_ps(p_, p_)));         \
    } while (0)
#endif

// The dot of a and b over [0, len).
inline double hxRowDot(const float* a, const float* b, int len) {
    int k = 0;
    alignas(16) double lane[4] = {0.0, 0.0, 0.0, 0.0};
#if defined(__SSE2__)
    __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
    for (; k + 4 <= len; k += 4) HX_LANE_STEP(a + k, _mm_loadu_ps(b + k), lo, hi);
    _mm_store_pd(lane, lo);
    _mm_store_pd(lane + 2, hi);
#endif
    hxAddLaneProducts(a, b, k, len, lane);
    return hxCombineLanes(lane);
}

// out[r] = the dot of row r (rows `stride` floats apart from r0) with w over [0, len), four rows
// sharing the loads of w.
inline void hxRowDots4(const float* r0, int stride, const float* w, int len, double* out) {
    int k = 0;
    alignas(16) double lane[4][4] = {};
    const float* r1 = r0 + stride;
    const float* r2 = r1 + stride;
    const float* r3 = r2 + stride;
#if defined(__SSE2__)
    __m128d lo0 = _mm_setzero_pd(), hi0 = lo0, lo1 = lo0, hi1 = lo0, lo2 = lo0, hi2 = lo0, lo3 = lo0, hi3 = lo0;
    for (; k + 4 <= len; k += 4) {
        const __m128 wk = _mm_loadu_ps(w + k);
        HX_LANE_STEP(r0 + k, wk, lo0, hi0);
        HX_LANE_STEP(r1 + k, wk, lo1, hi1);
        HX_LANE_STEP(r2 + k, wk, lo2, hi2);
        HX_LANE_STEP(r3 + k, wk, lo3, hi3);
    }
    _mm_store_pd(lane[0], lo0);
    _mm_store_pd(lane[0] + 2, hi0);
    _mm_store_pd(lane[1], lo1);
    _mm_store_pd(lane[1] + 2, hi1);
    _mm_store_pd(lane[2], lo2);
    _mm_store_pd(lane[2] + 2, hi2);
    _mm_store_pd(lane[3], lo3);
    _mm_store_pd(lane[3] + 2, hi3);
#endif
    const float* rows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; r++) {
        hxAddLaneProducts(rows[r], w, k, len, lane[r]);
        out[r] = hxCombineLanes(lane[r]);
    }
}

#if defined(__SSE2__)
#undef HX_LANE_STEP

// The same dots with a row's four lanes in one AVX register of doubles, for processors that
// have it: each lane takes the same products in the same order, so the bits are those above.
#define HX_WIDE_STEP(a, wk, acc) acc = _mm256_add_pd(acc, _mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(a), wk)))

[[gnu::target("avx")]] inline double hxRowDotWide(const float* a, const float* b, int len) {
    int k = 0;
    alignas(32) double lane[4];
    __m256d acc = _mm256_setzero_pd();
    for (; k + 4 <= len; k += 4) HX_WIDE_STEP(a + k, _mm_loadu_ps(b + k), acc);
    _mm256_store_pd(lane, acc);
    hxAddLaneProducts(a, b, k, len, lane);
    return hxCombineLanes(lane);
}

[[gnu::target("avx")]] inline void hxRowDots4Wide(const float* r0, int stride, const float* w, int len, double* out) {
    int k = 0;
    alignas(32) double lane[4][4];
    const float* rows[4] = {r0, r0 + stride, r0 + 2 * stride, r0 + 3 * stride};
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (; k + 4 <= len; k += 4) {
        const __m128 wk = _mm_loadu_ps(w + k);
        HX_WIDE_STEP(rows[0] + k, wk, a0);
        HX_WIDE_STEP(rows[1] + k, wk, a1);
        HX_WIDE_STEP(rows[2] + k, wk, a2);
        HX_WIDE_STEP(rows[3] + k, wk, a3);
    }
    _mm256_store_pd(lane[0], a0);
    _mm256_store_pd(lane[1], a1);
    _mm256_store_pd(lane[2], a2);
    _mm256_store_pd(lane[3], a3);
    for (int r = 0; r < 4; r++) {
        hxAddLaneProducts(rows[r], w, k, len, lane[r]);
        out[r] = hxCombineLanes(lane[r]);
    }
}

#undef HX_WIDE_STEP

// Whether the running processor (and the system) has AVX.
inline bool hxHasAVX() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#else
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
