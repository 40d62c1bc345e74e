// Fixed-size products and inverses, LU solves and the LCP solvers, each beside Eigen doing the
// same work (for the LCP, Eigen's LDL' solve of the same matrix is the scale).
#include "baselib/math/Lcp.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Matrix456.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The generator is seeded afresh on each call, so the same n and seed give the same values. A
// benchmark and its Eigen peer rely on this to work on equal data without sharing it.
std::vector<float> RandomFloats(int n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& f : v) f = u(gen);
    return v;
}

// Values fill the matrix row by row: with N = 4, row 1, column 2 takes v[6]. Adding 2 to the
// diagonal puts it between 1 and 3 while the other elements stay between -1 and 1, which keeps the
// matrix well away from the zero matrix and its pivots from starting near zero.
template <typename Fixed, int N>
Fixed RandomFixed(uint32_t seed) {
    std::vector<float> v = RandomFloats(N * N, seed);
    Fixed m;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) m[r][c] = v[r * N + c] + (r == c ? 2.0f : 0.0f);
    return m;
}

// Must use the same draws, indexing and diagonal shift as RandomFixed, or the two sides of a
// comparison would work on different matrices.
template <int N>
Eigen::Matrix<float, N, N, Eigen::RowMajor> RandomEigenFixed(uint32_t seed) {
    std::vector<float> v = RandomFloats(N * N, seed);
    Eigen::Matrix<float, N, N, Eigen::RowMajor> m;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) m(r, c) = v[r * N + c] + (r == c ? 2.0f : 0.0f);
    return m;
}

}  // namespace

static void BM_Mat4Multiply(benchmark::State& state) {
    hxMat4 a = RandomFixed<hxMat4, 4>(1), b = RandomFixed<hxMat4, 4>(2);
    for (auto _ : state) {
        // Makes the compiler assume a may have changed, so the product cannot be computed once and
        // moved out of the loop.
        benchmark::DoNotOptimize(a);
        hxMat4 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Mat4Multiply);

static void BM_Mat4Multiply_Eigen(benchmark::State& state) {
    auto a = RandomEigenFixed<4>(1), b = RandomEigenFixed<4>(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        // The spelled-out type forces the product to be evaluated here; with auto, c would be an
        // unevaluated Eigen expression.
        Eigen::Matrix<float, 4, 4, Eigen::RowMajor> c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Mat4Multiply_Eigen);

// Each pass copies its input, as the in-place inverse must, and its peer does the same: each
// inverse reads a matrix just stored and its result is kept.
template <typename Fixed, int N, bool Quick>
static void BM_FixedInverse(benchmark::State& state) {
    Fixed a = RandomFixed<Fixed, N>(3);
    for (auto _ : state) {
        Fixed m = a;
        benchmark::DoNotOptimize(m);
        // Quick is a template constant, so the choice costs nothing at run time.
        bool ok = Quick ? m.InverseSelfQuick() : m.InverseSelf();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FixedInverse<hxMat4, 4, false>)->Name("BM_Mat4InverseSelf");
BENCHMARK(BM_FixedInverse<hxMat4, 4, true>)->Name("BM_Mat4InverseSelfQuick");
BENCHMARK(BM_FixedInverse<hxMat6, 6, false>)->Name("BM_Mat6InverseSelf");
BENCHMARK(BM_FixedInverse<hxMat6, 6, true>)->Name("BM_Mat6InverseSelfQuick");

template <int N>
static void BM_FixedInverse_Eigen(benchmark::State& state) {
    auto a = RandomEigenFixed<N>(3);
    for (auto _ : state) {
        Eigen::Matrix<float, N, N, Eigen::RowMajor> in = a;
        benchmark::DoNotOptimize(in);
        Eigen::Matrix<float, N, N, Eigen::RowMajor> m = in.inverse();
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
// Eigen inverts sizes up to 4 by direct formulas and larger ones through an LU decomposition, so
// these two rows time different algorithms.
BENCHMARK(BM_FixedInverse_Eigen<4>)->Name("BM_Mat4Inverse_Eigen");
BENCHMARK(BM_FixedInverse_Eigen<6>)->Name("BM_Mat6Inverse_Eigen");

static void BM_LUSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> values = RandomFloats(n * n, 4), rhs = RandomFloats(n, 5);
    hxMatX a(n, n), f(n, n);
    // Filled flat, so values[r * n + c] lands in mat[r * n + c]. This equals the Eigen peer's
    // matrix only while mat holds its rows back to back.
    for (int i = 0; i < n * n; i++) a.mat[i] = values[i];
    hxVecX b(n), x(n);
    for (int i = 0; i < n; i++) b[i] = rhs[i];
    std::vector<int> index(n);
    for (auto _ : state) {
        // Factoring overwrites f, so each pass starts from a again. The copy is timed, as is the
        // one Eigen's compute(a) makes.
        f = a;
        bool ok = f.LU_Factor(index.data());
        // Needs the factors in f and the index array that LU_Factor has just filled, so the order
        // is fixed.
        f.LU_Solve(x, b, index.data());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(x.p);
    }
}
BENCHMARK(BM_LUSolve)->Arg(12)->Arg(64);

static void BM_LUSolve_Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> values = RandomFloats(n * n, 4), rhs = RandomFloats(n, 5);
    Eigen::MatrixXf a(n, n);
    Eigen::VectorXf b(n), x(n);
    // MatrixXf stores by columns, so a flat copy would give the transpose; element access avoids
    // that.
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) a(r, c) = values[r * n + c];
    for (int i = 0; i < n; i++) b(i) = rhs[i];
    // Sized up front, so that compute need not allocate its storage inside the loop.
    Eigen::PartialPivLU<Eigen::MatrixXf> lu(n);
    for (auto _ : state) {
        lu.compute(a);
        x = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_LUSolve_Eigen)->Arg(12)->Arg(64);

namespace {

// A contact-like problem: positive definite, half the rows forces that only push (lo = 0),
// the others friction-like boxes.
struct LcpProblem {
    // A and b hold the same numbers as eigenA and eigenB; lo and hi have no Eigen counterpart.
    hxMatX A;
    hxVecX b, lo, hi;
    Eigen::MatrixXf eigenA;
    Eigen::VectorXf eigenB;
};

LcpProblem MakeLcpProblem(int n) {
    std::vector<float> v = RandomFloats(n * n, 6), r = RandomFloats(n, 7);
    Eigen::MatrixXf m(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) m(i, j) = v[i * n + j];
    LcpProblem p;
    // m times its transpose has no negative eigenvalue, so adding 0.3 to the diagonal makes each
    // at least 0.3. Dividing by n keeps diagonal elements near 1/3 + 0.3 at every size.
    p.eigenA = m * m.transpose() / static_cast<float>(n) + 0.3f * Eigen::MatrixXf::Identity(n, n);
    p.eigenB.resize(n);
    p.A.SetSize(n, n);
    p.b.SetSize(n);
    p.lo.SetSize(n);
    p.hi.SetSize(n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) p.A[i][j] = p.eigenA(i, j);
        p.b[i] = p.eigenB(i) = 2.0f * r[i];
        // Even rows get 0 to 1e30, in effect no upper limit; odd rows get -0.5 to 0.5.
        p.lo[i] = (i & 1) ? -0.5f : 0.0f;
        p.hi[i] = (i & 1) ? 0.5f : 1e30f;
    }
    return p;
}

}  // namespace

template <bool Symmetric>
static void BM_LcpSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LcpProblem p = MakeLcpProblem(n);
    // Both solvers get the same symmetric matrix, so their times compare directly at each size.
    std::unique_ptr<hxLCP> solver(Symmetric ? hxLCP::AllocSymmetric() : hxLCP::AllocSquare());
    hxVecX x(n);
    for (auto _ : state) {
        // x is not reset between passes, so it comes in holding the previous answer.
        bool ok = solver->Solve(p.A, x, p.b, p.lo, p.hi);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(x.p);
    }
}
BENCHMARK(BM_LcpSolve<false>)->Name("BM_LcpSquare")->Arg(20)->Arg(40)->Arg(60);
BENCHMARK(BM_LcpSolve<true>)->Name("BM_LcpSymmetric")->Arg(20)->Arg(40)->Arg(60);

// Solves A x = b without the bounds, so its x may differ from the LCP answer; only the time serves
// as a scale.
static void BM_LcpScale_EigenLDLT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LcpProblem p = MakeLcpProblem(n);
    Eigen::LDLT<Eigen::MatrixXf> ldlt(n);
    Eigen::VectorXf x(n);
    for (auto _ : state) {
        ldlt.compute(p.eigenA);
        x = ldlt.solve(p.eigenB);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_LcpScale_EigenLDLT)->Arg(20)->Arg(40)->Arg(60);
