// The loops built a second time for AVX2 ask here whether the running processor has it.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>


// Asked once; the answer also covers the system saving the wide registers.
inline bool hxSimdHasAVX2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// A dot product with eight partial sums in one register, folded as (t0 + t1) + (t2 + t3) of its
// two halves; the elements after the last whole group of eight are added one by one in order.
// The LCP and the SSE2 processor share it, so both give the same bits.
[[gnu::target("avx2"), gnu::always_inline]] inline float hxSimdDotWide(const float* a, const float* b, int n) {
    int i = 0;
    float sum = 0.0f;
    if (n >= 8) {
        __m256 s = _mm256_mul_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b));
        for (i = 8; i + 8 <= n; i += 8) s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
        alignas(16) float t[4];
        _mm_store_ps(t, _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1)));
        sum = (t[0] + t[1]) + (t[2] + t[3]);
    }
    for (; i < n; i++) sum += a[i] * b[i];
    return sum;
}

// The same for AVX-512's foundation instructions.
inline bool hxSimdHasAVX512F() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
#endif
