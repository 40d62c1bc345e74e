// The loops built a second time for AVX2 ask here whether the running processor has it.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Asked once; the answer also covers the system saving the wide registers.
inline bool hxSimdHasAVX2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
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
