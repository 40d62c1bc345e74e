// The generic SIMD processor's matrix operations at the shapes the physics uses (6 x 6 for the
// articulated figures, up to 64 rows for the contact solver), each beside Eigen doing the same
// single-precision work.
#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"
#include "baselib/simd/SimdGeneric.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <random>

namespace {

using EigenMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Runs matrix products, triangular solves and LDLT factoring through one hxSIMD_Generic object
// and, in a twin whose name ends in _Eigen, through Eigen. The helpers produce row-major Eigen
// matrices from fixed seeds, and ToMatX copies them into the engine's type, so both twins work on
// the same matrix. Inputs are built before the timed loop. Inside it, each pass pins its result so
// that the compiler cannot drop the work.
hxSIMD_Generic generic;

EigenMatrix RandomMatrix(int rows, int columns, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    EigenMatrix m(rows, columns);
    // Filling runs along the storage, row by row: with 6 columns, i = 8 is row 1, column 2.
    for (int i = 0; i < rows * columns; i++) m.data()[i] = u(gen);
    return m;
}

// Unit lower triangle below the diagonal, small enough that the solves stay finite.
EigenMatrix RandomLower(int n) {
    // At n = 64 the entries stay within 1/64, so the up to 63 products in a row add up to less
    // than the largest earlier result. The part above the diagonal is random as well, not zero;
    // Eigen's UnitLower view ignores it.
    EigenMatrix m = RandomMatrix(n, n, 11) * (1.0f / static_cast<float>(n));
    for (int i = 0; i < n; i++) m(i, i) = 1.0f;
    return m;
}

// A matrix times its own transpose is symmetric with no negative eigenvalue, and adding the
// identity lifts them all to at least 1, so factoring meets no zero pivot. Dividing by n keeps the
// size steady: squares of values in -1 to 1 average 1/3, so diagonal entries lie around 1.33 at
// any n.
EigenMatrix RandomSpd(int n) {
    EigenMatrix b = RandomMatrix(n, n, 13);
    EigenMatrix a = b * b.transpose() / static_cast<float>(n);
    a += EigenMatrix::Identity(n, n);
    return a;
}

// Copies by flat index, which is right only while both types store rows one after another without
// padding. A column-major EigenMatrix would arrive here transposed.
hxMatX ToMatX(const EigenMatrix& e) {
    hxMatX m(static_cast<int>(e.rows()), static_cast<int>(e.cols()));
    for (int i = 0; i < e.size(); i++) m.mat[i] = e.data()[i];
    return m;
}

hxVecX ToVecX(const Eigen::VectorXf& e) {
    hxVecX v(static_cast<int>(e.size()));
    for (int i = 0; i < e.size(); i++) v[i] = e[i];
    return v;
}

}  // namespace

// Expands to calls chained onto the pointer that BENCHMARK yields, so it stands between the macro
// and the semicolon. Each Arg registers a separate run whose value comes back as range(0).
#define HX_MATX_SIZES ->Arg(6)->Arg(16)->Arg(64)

static void BM_MatXMultiplyVecX(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX m = ToMatX(RandomMatrix(n, n, 1));
    // Eigen's Random draws from std::rand, so unlike the seeded matrix the vector's values depend
    // on earlier draws and can differ between the twins.
    const hxVecX x = ToVecX(Eigen::VectorXf::Random(n));
    hxVecX y(n);
    for (auto _ : state) {
        generic.MatX_MultiplyVecX(y, m, x);
        // Handing over the pointer lets the compiler assume that someone else can read the buffer;
        // the clobber after it then forces the stores to be made. The pair is needed because only
        // the pointer, not the contents, is passed here.
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXMultiplyVecX) HX_MATX_SIZES;

static void BM_MatXMultiplyVecX_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix m = RandomMatrix(n, n, 1);
    const Eigen::VectorXf x = Eigen::VectorXf::Random(n);
    Eigen::VectorXf y(n);
    for (auto _ : state) {
        // noalias lets Eigen write straight into y instead of through a temporary. That is valid
        // because y does not appear on the right.
        y.noalias() = m * x;
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXMultiplyVecX_Eigen) HX_MATX_SIZES;

static void BM_MatXTransposeMulVecX(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX m = ToMatX(RandomMatrix(n, n, 2));
    const hxVecX x = ToVecX(Eigen::VectorXf::Random(n));
    hxVecX y(n);
    for (auto _ : state) {
        generic.MatX_TransposeMulVecX(y, m, x);
        benchmark::DoNotOptimize(y.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXTransposeMulVecX) HX_MATX_SIZES;

static void BM_MatXTransposeMulVecX_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix m = RandomMatrix(n, n, 2);
    const Eigen::VectorXf x = Eigen::VectorXf::Random(n);
    Eigen::VectorXf y(n);
    for (auto _ : state) {
        // transpose() is only a view, so no transposed copy is made or timed.
        y.noalias() = m.transpose() * x;
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXTransposeMulVecX_Eigen) HX_MATX_SIZES;

static void BM_MatXMultiplyMatX(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX a = ToMatX(RandomMatrix(n, n, 3)), b = ToMatX(RandomMatrix(n, n, 4));
    hxMatX c(n, n);
    for (auto _ : state) {
        generic.MatX_MultiplyMatX(c, a, b);
        benchmark::DoNotOptimize(c.mat);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXMultiplyMatX) HX_MATX_SIZES;

static void BM_MatXMultiplyMatX_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix a = RandomMatrix(n, n, 3), b = RandomMatrix(n, n, 4);
    EigenMatrix c(n, n);
    for (auto _ : state) {
        // Without noalias the product would go to a temporary matrix first, adding an allocation
        // and a copy to every pass. c must stay distinct from a and b.
        c.noalias() = a * b;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXMultiplyMatX_Eigen) HX_MATX_SIZES;

// 7 is not a multiple of four, so a kernel that works in fours has rows left over at that size.
#define HX_SOLVE_SIZES ->Arg(4)->Arg(7)->Arg(16)->Arg(64)

static void BM_MatXLowerTriangularSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX L = ToMatX(RandomLower(n));
    const hxVecX b = ToVecX(Eigen::VectorXf::Random(n));
    hxVecX x(n);
    for (auto _ : state) {
        // The solution goes to x and b is a separate input, so no copy of the right-hand side is
        // needed between passes.
        generic.MatX_LowerTriangularSolve(L, x.p, b.p, n, 0);
        benchmark::DoNotOptimize(x.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXLowerTriangularSolve) HX_SOLVE_SIZES;

static void BM_MatXLowerTriangularSolve_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix L = RandomLower(n);
    const Eigen::VectorXf b = Eigen::VectorXf::Random(n);
    Eigen::VectorXf x(n);
    for (auto _ : state) {
        // solveInPlace overwrites its argument. Without this copy each pass would solve for the
        // previous pass's answer; the copy is part of the measured time.
        x = b;
        L.triangularView<Eigen::UnitLower>().solveInPlace(x);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXLowerTriangularSolve_Eigen) HX_SOLVE_SIZES;

static void BM_MatXLowerTriangularSolveT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX L = ToMatX(RandomLower(n));
    const hxVecX b = ToVecX(Eigen::VectorXf::Random(n));
    hxVecX x(n);
    for (auto _ : state) {
        generic.MatX_LowerTriangularSolveT(L, x.p, b.p, n);
        benchmark::DoNotOptimize(x.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXLowerTriangularSolveT) HX_SOLVE_SIZES;

static void BM_MatXLowerTriangularSolveT_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix L = RandomLower(n);
    const Eigen::VectorXf b = Eigen::VectorXf::Random(n);
    Eigen::VectorXf x(n);
    for (auto _ : state) {
        x = b;
        // The transpose of a unit lower triangle is a unit upper one. Taking the upper view of L
        // itself would read the random entries above its diagonal.
        L.transpose().triangularView<Eigen::UnitUpper>().solveInPlace(x);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXLowerTriangularSolveT_Eigen) HX_SOLVE_SIZES;

// Each pass copies the matrix back first; the copy is part of both sides' figures.
static void BM_MatXLDLTFactor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const hxMatX source = ToMatX(RandomSpd(n));
    hxMatX work = source;
    hxVecX inv(n);
    for (auto _ : state) {
        // Factoring writes into work, so without the copy the second pass would start from an
        // already factored matrix.
        work = source;
        bool ok = generic.MatX_LDLTFactor(work, inv, n);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(work.mat);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXLDLTFactor) HX_SOLVE_SIZES;

static void BM_MatXLDLTFactor_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const EigenMatrix source = RandomSpd(n);
    EigenMatrix work = source;
    // Passing the size allocates the storage up front, which keeps that allocation out of the
    // timed loop.
    Eigen::LDLT<EigenMatrix> decomposition(n);
    for (auto _ : state) {
        work = source;
        // compute copies work into the decomposition's own storage before factoring, and Eigen's
        // LDLT also pivots; both are included in this figure.
        decomposition.compute(work);
        benchmark::DoNotOptimize(decomposition.matrixLDLT().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatXLDLTFactor_Eigen) HX_SOLVE_SIZES;
