// hxSIMD_SSE2: the processor class for x86 machines with SSE2. It replaces the generic
// triangular solves, L D L' factorisation, float dot product and multiply-add by a constant,
// whose double-precision sums in a fixed order are chains of dependent additions, with
// single-precision loops whose sums run side by side; its element-wise product gives the generic
// bits, four elements a step.
#pragma once

#include "baselib/simd/SimdGeneric.h"

#if defined(__SSE2__)
#define HX_SIMD_HAS_SSE2 1

class hxSIMD_SSE2 : public hxSIMD_Generic {
public:
    // allowWide false keeps to the four-lane loops even where the processor has AVX2: both give
    // the same bits, which the tests hold them to.
    explicit hxSIMD_SSE2(bool allowWide = true);

    const char* GetName() const override;
    using hxSIMD_Generic::Dot;
    using hxSIMD_Generic::MulAdd;
    using hxSIMD_Generic::Mul;
    void Mul(float* dst, const float* src0, const float* src1, const int count) override;
    void Dot(float& dot, const float* src1, const float* src2, const int count) override;
    void MulAdd(float* dst, const float constant, const float* src, const int count) override;
    void MatX_LowerTriangularSolve(const hxMatX& L, float* x, const float* b, const int n, int skip = 0) override;
    void MatX_LowerTriangularSolveT(const hxMatX& L, float* x, const float* b, const int n) override;
    bool MatX_LDLTFactor(hxMatX& mat, hxVecX& invDiag, const int n) override;

private:
    bool wide;   // the eight-lane loops of AVX2
};
#endif
