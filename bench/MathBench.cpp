// 3x3 matrix product and inverse next to Eigen's fixed-size Matrix3f, and the table-driven
// reciprocal square root next to the platform's.
#include "baselib/math/Matrix.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Runs each operation over arrays of 1,024 inputs and stores the results in a second array, so a
// timed pass covers many values rather than one repeated constant. The engine's and the peer's
// versions get equal inputs: the Eigen matrices are copied from the engine's, and both square root
// loops use the same formula. The count must stay a power of two, because the multiply loops wrap
// their second index with a mask.
constexpr int kCount = 1024;

std::vector<hxMat3> Matrices() {
    std::vector<hxMat3> m(kCount);
    for (int i = 0; i < kCount; i++) {
        float f = static_cast<float>(i) * 0.01f;
        // Only the diagonal changes with i: at i = 0 it is 2, 3, 4 and at i = 100, where f is 1,
        // it is 3, 2, 5.
        m[i] = hxMat3(2 + f, 0.5f, -1, 0.25f, 3 - f, 0.75f, -0.5f, 1, 4 + f);
    }
    return m;
}

std::vector<Eigen::Matrix3f> EigenMatrices() {
    std::vector<Eigen::Matrix3f> e(kCount);
    std::vector<hxMat3> m = Matrices();
    for (int i = 0; i < kCount; i++) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                // Copied by index rather than as a block of memory, so Eigen's default
                // column-major storage does not transpose the values.
                e[i](r, c) = m[i][r][c];
            }
        }
    }
    return e;
}

void BM_Mat3Multiply(benchmark::State& state) {
    std::vector<hxMat3> a = Matrices(), out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            // Multiplies each matrix by its neighbour. For i = 1023 the mask turns 1024 into 0, so
            // the last one pairs with the first.
            out[i] = a[i] * a[(i + 1) & (kCount - 1)];
        }
        benchmark::DoNotOptimize(out.data());
        // With the pointer exposed on the line above, this makes the compiler treat the stored
        // results as read, so the loop cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Mat3Multiply);

void BM_EigenMatrix3fMultiply(benchmark::State& state) {
    std::vector<Eigen::Matrix3f> a = EigenMatrices(), out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            // Writing straight into the destination without a temporary is valid because out and a
            // are separate arrays.
            out[i].noalias() = a[i] * a[(i + 1) & (kCount - 1)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_EigenMatrix3fMultiply);

void BM_Mat3Invert(benchmark::State& state) {
    std::vector<hxMat3> a = Matrices(), out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            // Inverting a copy leaves the inputs unchanged for the next iteration; the copy is
            // part of the measured time.
            out[i] = a[i];
            benchmark::DoNotOptimize(out[i].Invert());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Mat3Invert);

void BM_EigenMatrix3fInverse(benchmark::State& state) {
    std::vector<Eigen::Matrix3f> a = EigenMatrices(), out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            bool invertible;
            float determinant;
            // Reads a[i] and writes to out[i], so no prior copy is needed. The invertible flag is
            // set when the determinant's magnitude exceeds 1e-14.
            a[i].computeInverseAndDetWithCheck(out[i], determinant, invertible, 1e-14f);
            benchmark::DoNotOptimize(invertible);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_EigenMatrix3fInverse);

void BM_MathInvSqrt(benchmark::State& state) {
    std::vector<float> x(kCount), out(kCount);
    for (int i = 0; i < kCount; i++) {
        // The offset keeps the first input above zero, where a reciprocal root would be infinite;
        // the inputs run from 0.01 to about 378.5.
        x[i] = 0.01f + static_cast<float>(i) * 0.37f;
    }
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            out[i] = hxMath::InvSqrt(x[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MathInvSqrt);

void BM_PlatformInvSqrt(benchmark::State& state) {
    std::vector<float> x(kCount), out(kCount);
    for (int i = 0; i < kCount; i++) {
        x[i] = 0.01f + static_cast<float>(i) * 0.37f;
    }
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            // The float overload of std::sqrt keeps the whole calculation in single precision.
            out[i] = 1.0f / std::sqrt(x[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlatformInvSqrt);

}  // namespace
