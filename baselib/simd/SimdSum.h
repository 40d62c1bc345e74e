// The four-sum accumulation that the generic float dot product and the generic solvers share:
// four double partial sums, so that consecutive additions do not wait on each other.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Partial sums S0..S3. Product k of a whole block goes to S(k mod 4), so four consecutive
// products fill the four sums at once; with two-lane doubles S0 S1 and S2 S3 are one register
// each, and every lane still adds its products in increasing k.
struct hxFourSum {
#if defined(__SSE2__)
    __m128d s01, s23;
#else
    double s[4];
#endif

    // The first four products start the sums.
    void Start(const float* a, const float* b) {
#if defined(__SSE2__)
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
        s01 = _mm_cvtps_pd(p);
        s23 = _mm_cvtps_pd(_mm_movehl_ps(p, p));
#else
        for (int j = 0; j < 4; j++) s[j] = a[j] * b[j];
#endif
    }

    // Products k..k+3, k a multiple of four.
    void AddGroup(const float* a, const float* b, int k) {
#if defined(__SSE2__)
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + k), _mm_loadu_ps(b + k));
        s01 = _mm_add_pd(s01, _mm_cvtps_pd(p));
        s23 = _mm_add_pd(s23, _mm_cvtps_pd(_mm_movehl_ps(p, p)));
#else
        for (int j = 0; j < 4; j++) s[j] += static_cast<double>(a[k + j] * b[k + j]);
#endif
    }

    // Products from..to-1, from a multiple of four and to - from a multiple of four.
    void AddGroups(const float* a, const float* b, int from, int to) {
        for (int k = from; k < to; k += 4) AddGroup(a, b, k);
    }

    // The r < blockSize products from k on, from the last down: the j-th from the lowest goes
    // to S2, S1, S0, S3, S2, S1, S0; then S0 + (S1 + (S2 + S3)).
    double Finish(const float* a, const float* b, int k, int count) const {
        double t[4];
#if defined(__SSE2__)
        _mm_storeu_pd(t, s01);
        _mm_storeu_pd(t + 2, s23);
#else
        for (int j = 0; j < 4; j++) t[j] = s[j];
#endif
        static const int tailSum[7] = {2, 1, 0, 3, 2, 1, 0};
        for (int j = count - k - 1; j >= 0; j--) {
            t[tailSum[j]] += static_cast<double>(a[k + j] * b[k + j]);
        }
        return t[0] + (t[1] + (t[2] + t[3]));
    }
};

// Where the whole blocks of blockSize products after the first four end for count products.
inline int hxFourSumBlocksEnd(int count, int blockSize) { return 4 + (count - 4) / blockSize * blockSize; }

// Sums the products a[k]*b[k] (each rounded to float) for k < count, count >= 4, taking whole
// blocks of blockSize (4 or 8) products after the first four and the rest from the last down.
inline double hxFourSumProducts(const float* a, const float* b, int count, int blockSize) {
    hxFourSum sum;
    sum.Start(a, b);
    const int end = hxFourSumBlocksEnd(count, blockSize);
    sum.AddGroups(a, b, 4, end);
    return sum.Finish(a, b, end, count);
}
