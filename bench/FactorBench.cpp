// L D L' and Cholesky factorisation of symmetric positive definite matrices from 12 to 200 rows,
// each beside Eigen's single-precision LDLT and LLT of the same matrix.
#include "baselib/math/MatX.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <random>

namespace {

using EigenMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// B times its transpose has no negative eigenvalues, and adding the identity lifts them all to at
// least 1, rounding aside, so the factorisations meet no zero or negative pivot. The seed is the
// size itself, which gives both sides the same matrix for each size.
EigenMatrix RandomSpd(int n) {
    std::mt19937 gen(static_cast<uint32_t>(n));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    EigenMatrix b(n, n);
    for (int i = 0; i < n * n; i++) b.data()[i] = u(gen);
    // Dividing by n keeps the entries' scale independent of the size: a diagonal entry averages
    // about 1/3 here, and 4/3 once the identity is added.
    EigenMatrix a = b * b.transpose() / static_cast<float>(n);
    a += EigenMatrix::Identity(n, n);
    return a;
}

// Copies by flat index, so it relies on both matrices holding their rows one after another without
// padding. In a 12 by 12 matrix, element (1, 0) is index 12 on the Eigen side.
hxMatX ToMatX(const EigenMatrix& e) {
    hxMatX m(static_cast<int>(e.rows()), static_cast<int>(e.cols()));
    for (int i = 0; i < e.size(); i++) m.mat[i] = e.data()[i];
    return m;
}

// Each pass copies the matrix back first; the copy is part of both sides' figures.
template <bool (hxMatX::*Factor)()>
void FactorMatX(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX source = ToMatX(RandomSpd(n));
    hxMatX work = source;
    for (auto _ : state) {
        work = source;
        bool ok = (work.*Factor)();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(work.mat);
    }
}

// Fits only decompositions that have matrixLDLT(). Eigen's LLT calls its accessor matrixLLT(),
// which is why the Cholesky peer below is written out in full.
template <typename Decomposition>
void FactorEigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix source = RandomSpd(n);
    EigenMatrix work = source;
    // Given the size up front, so the storage is allocated before the timed loop.
    Decomposition decomposition(n);
    for (auto _ : state) {
        work = source;
        decomposition.compute(work);
        benchmark::DoNotOptimize(decomposition.matrixLDLT().data());
    }
}

}  // namespace

// Starts with an arrow because it is pasted straight after BENCHMARK(...), which yields a pointer
// to the registered benchmark. Each Arg becomes state.range(0) in a run of its own, and sharing
// the list keeps the sizes of both sides matched.
#define HX_FACTOR_SIZES ->Arg(12)->Arg(25)->Arg(50)->Arg(64)->Arg(100)->Arg(200)

static void BM_LDLT_Factor(benchmark::State& state) { FactorMatX<&hxMatX::LDLT_Factor>(state); }
BENCHMARK(BM_LDLT_Factor) HX_FACTOR_SIZES;
static void BM_LDLT_Factor_Eigen(benchmark::State& state) { FactorEigen<Eigen::LDLT<EigenMatrix>>(state); }
BENCHMARK(BM_LDLT_Factor_Eigen) HX_FACTOR_SIZES;

static void BM_Cholesky_Factor(benchmark::State& state) { FactorMatX<&hxMatX::Cholesky_Factor>(state); }
BENCHMARK(BM_Cholesky_Factor) HX_FACTOR_SIZES;
// The same loop as FactorEigen, with the LLT accessor.
static void BM_Cholesky_Factor_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix source = RandomSpd(n);
    EigenMatrix work = source;
    Eigen::LLT<EigenMatrix> decomposition(n);
    for (auto _ : state) {
        work = source;
        decomposition.compute(work);
        benchmark::DoNotOptimize(decomposition.matrixLLT().data());
    }
}
BENCHMARK(BM_Cholesky_Factor_Eigen) HX_FACTOR_SIZES;
