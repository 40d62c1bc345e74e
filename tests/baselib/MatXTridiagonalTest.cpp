// Tridiagonal solve and inverse of hxMatX against Eigen's dense solve, with the pivot failures.
#include "tests/baselib/MatXOracle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace matx_oracle;

namespace {

// Diagonally dominant tridiagonal matrix with noise everywhere else, which must be ignored.
hxMatX RandomTridiagonalWithNoise(int n, uint32_t seed, hxMatX& clean) {
    // Returns the noisy matrix and hands the one that the solver should effectively see back
    // through clean.
    hxMatX m;
    FillRandom(m, n, n, seed);
    // The shift of 3 leaves each diagonal element at a magnitude of at least 2, while its
    // neighbours add up to at most 2. That keeps the pivots away from zero, and the alternating
    // sign brings in negative ones.
    for (int i = 0; i < n; i++) m[i][i] += 3.0f * (i % 2 == 0 ? 1.0f : -1.0f);
    // The copy must be taken before the noise is written; from here on the two matrices differ
    // only outside the band.
    clean = m;
    clean.ZeroOutsideTriDiagonal();
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (std::abs(i - j) > 1) m[i][j] = 100.0f + i;
    return m;
}

}  // namespace

TEST(MatXTridiagonalTest, SolveAndInverseAgreeWithEigen) {
    // Size 1 has no neighbours at all, and noise first appears at size 3, since smaller matrices
    // have nothing outside the band.
    for (int n : {1, 2, 3, 8, 50}) {
        SCOPED_TRACE(testing::Message() << "n=" << n);
        hxMatX clean;
        hxMatX a = RandomTridiagonalWithNoise(n, 1000 + n, clean);
        Eigen::MatrixXd ec = ToEigen(clean);
        hxVecX b, x(n);
        FillRandom(b, n, 1100 + n);
        ASSERT_TRUE(a.TriDiagonal_Solve(x, b));
        Eigen::VectorXd ex = ec.partialPivLu().solve(ToEigen(b));
        EXPECT_LT((ToEigen(x) - ex).cwiseAbs().maxCoeff(), 1e-5);

        hxMatX inv;
        // The result matrix is passed in without a size; the routine sets it.
        EXPECT_TRUE(a.TriDiagonal_Inverse(inv));
        EXPECT_LT(MaxAbsDiff(ToEigen(inv), ec.inverse()), 1e-5);
    }
}

TEST(MatXTridiagonalTest, ZeroAndNanPivotsFail) {
    hxMatX one(1, 1);
    one[0][0] = 2.0f;
    hxVecX b(1), x(1);
    b[0] = 4.0f;
    EXPECT_TRUE(one.TriDiagonal_Solve(x, b));
    // A single equation is just a division: 4 / 2 = 2.
    EXPECT_EQ(x[0], 2.0f);
    one[0][0] = 0.0f;
    EXPECT_FALSE(one.TriDiagonal_Solve(x, b));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float m[4];
    } cases[] = {
        {"invertible, but no pivoting", {0, 1, 1, 0}},
        {"second pivot zero", {1, 1, 1, 1}},
        {"NaN first pivot", {nan, 1, 1, 1}},
        {"NaN second pivot", {1, 0, 0, nan}},
        {"NaN off the diagonal", {1, nan, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hxMatX m(2, 2);
        for (int i = 0; i < 4; i++) m.mat[i] = c.m[i];
        hxVecX b2(2), x2(2);
        b2[0] = 1.0f;
        b2[1] = 2.0f;
        // There are no row exchanges, so a zero first pivot fails even for an invertible matrix.
        // With all ones the second pivot is 1 - 1 * 1 = 0, and a NaN off the diagonal makes the
        // second pivot NaN. NaN compares unequal to zero, so a plain test for zero would let it
        // through.
        EXPECT_FALSE(m.TriDiagonal_Solve(x2, b2));
        hxMatX inv;
        EXPECT_FALSE(m.TriDiagonal_Inverse(inv));
        // The result has its size even after a failure, so the caller can read it without going
        // out of bounds.
        EXPECT_EQ(inv.numRows, 2);
        // A solve stopped at its first pivot leaves zero columns, never stale stack floats.
        if (c.m[0] == 0.0f) {
            for (int i = 0; i < 4; i++) EXPECT_EQ(inv.mat[i], 0.0f) << i;
        }
    }
}
