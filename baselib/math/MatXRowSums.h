// Several rows' running sums against one shared vector, side by side: s[r] -= row_r[k] * w[k]
// with the product rounded to float and the subtraction in double, k increasing. The rows'
// sums are independent, so they fill the lanes of two-lane doubles where the processor has
// them; every lane still subtracts its products one after another in increasing k.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Rows r0..r3 at `stride` floats apart; s holds their four sums.
inline void hxSubtractRowProducts4(const float* r0, int stride, const float* w, int len, double* s) {
    int k = 0;
#if defined(__SSE2__)
    __m128d s01 = _mm_loadu_pd(s);
    __m128d s23 = _mm_loadu_pd(s + 2);
    auto step = [&](__m128 column, float wk) {
        const __m128 p = _mm_mul_ps(column, _mm_set1_ps(wk));
        s01 = _mm_sub_pd(s01, _mm_cvtps_pd(p));
        s23 = _mm_sub_pd(s23, _mm_cvtps_pd(_mm_movehl_ps(p, p)));
    };
    for (; k + 4 <= len; k += 4) {
        __m128 t0 = _mm_loadu_ps(r0 + k);
        __m128 t1 = _mm_loadu_ps(r0 + stride + k);
        __m128 t2 = _mm_loadu_ps(r0 + 2 * stride + k);
        __m128 t3 = _mm_loadu_ps(r0 + 3 * stride + k);
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        step(t0, w[k]);
        step(t1, w[k + 1]);
        step(t2, w[k + 2]);
        step(t3, w[k + 3]);
    }
    _mm_storeu_pd(s, s01);
    _mm_storeu_pd(s + 2, s23);
#endif
    for (; k < len; k++) {
        const float wk = w[k];
        for (int r = 0; r < 4; r++) s[r] -= static_cast<double>(r0[r * stride + k] * wk);
    }
}

// Eight rows at `stride` floats apart: two sets of four, interleaved so that their
// subtractions overlap.
inline void hxSubtractRowProducts8(const float* r0, int stride, const float* w, int len, double* s) {
    int k = 0;
#if defined(__SSE2__)
    const float* r4 = r0 + 4 * stride;
    __m128d s01 = _mm_loadu_pd(s), s23 = _mm_loadu_pd(s + 2);
    __m128d s45 = _mm_loadu_pd(s + 4), s67 = _mm_loadu_pd(s + 6);
    for (; k + 4 <= len; k += 4) {
        __m128 a0 = _mm_loadu_ps(r0 + k);
        __m128 a1 = _mm_loadu_ps(r0 + stride + k);
        __m128 a2 = _mm_loadu_ps(r0 + 2 * stride + k);
        __m128 a3 = _mm_loadu_ps(r0 + 3 * stride + k);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        __m128 b0 = _mm_loadu_ps(r4 + k);
        __m128 b1 = _mm_loadu_ps(r4 + stride + k);
        __m128 b2 = _mm_loadu_ps(r4 + 2 * stride + k);
        __m128 b3 = _mm_loadu_ps(r4 + 3 * stride + k);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const __m128 columnsA[4] = {a0, a1, a2, a3};
        const __m128 columnsB[4] = {b0, b1, b2, b3};
        for (int j = 0; j < 4; j++) {
            const __m128 wk = _mm_set1_ps(w[k + j]);
            const __m128 p = _mm_mul_ps(columnsA[j], wk);
            const __m128 q = _mm_mul_ps(columnsB[j], wk);
            s01 = _mm_sub_pd(s01, _mm_cvtps_pd(p));
            s23 = _mm_sub_pd(s23, _mm_cvtps_pd(_mm_movehl_ps(p, p)));
            s45 = _mm_sub_pd(s45, _mm_cvtps_pd(q));
            s67 = _mm_sub_pd(s67, _mm_cvtps_pd(_mm_movehl_ps(q, q)));
        }
    }
    _mm_storeu_pd(s, s01);
    _mm_storeu_pd(s + 2, s23);
    _mm_storeu_pd(s + 4, s45);
    _mm_storeu_pd(s + 6, s67);
#endif
    for (; k < len; k++) {
        const float wk = w[k];
        for (int r = 0; r < 8; r++) s[r] -= static_cast<double>(r0[r * stride + k] * wk);
    }
}
