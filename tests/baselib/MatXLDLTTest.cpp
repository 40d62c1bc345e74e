// L D L' factorisation of hxMatX: solves, inverse and rebuild against Eigen, and every update
// against refactoring the changed matrix from scratch.
#include "tests/baselib/MatXOracle.h"

#include <gtest/gtest.h>

using namespace matx_oracle;

namespace {

// Factors a copy, so the caller keeps the source matrix to compare with. EXPECT is used because
// ASSERT cannot return from a function that has a result.
hxMatX Factored(const hxMatX& a) {
    hxMatX f = a;
    EXPECT_TRUE(f.LDLT_Factor());
    return f;
}

Eigen::MatrixXd Rebuilt(const hxMatX& f) {
    hxMatX m;
    f.LDLT_MultiplyFactors(m);
    return ToEigen(m);
}

}  // namespace

TEST(MatXLDLTTest, FactorSolveInverseAgreeWithEigenOnIndefiniteMatrices) {
    for (int n : {1, 2, 3, 6, 12, 33}) {
        for (bool definite : {true, false}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " definite=" << definite);
            // The two kinds draw from different seeds, and n is part of the seed, so each size
            // gets its own matrix.
            hxMatX a = definite ? RandomSpd(n, 10 + n) : RandomSymmetricIndefinite(n, 20 + n);
            Eigen::MatrixXd ea = ToEigen(a);
            hxMatX f = Factored(a);
            EXPECT_LT(MaxAbsDiff(Rebuilt(f), ea), 1e-4);

            hxMatX L, D;
            f.LDLT_UnpackFactors(L, D);
            EXPECT_LT(MaxAbsDiff(ToEigen(L) * ToEigen(D) * ToEigen(L).transpose(), ea), 1e-4);

            hxVecX b, x(n);
            FillRandom(b, n, 30 + n);
            f.LDLT_Solve(x, b);
            // The reference is solved in double with row exchanges, which also suits the
            // indefinite matrices.
            Eigen::VectorXd ex = ea.partialPivLu().solve(ToEigen(b));
            // The bound grows with the solution: a largest element of 9 allows an error of 1e-3.
            EXPECT_LT((ToEigen(x) - ex).cwiseAbs().maxCoeff(), 1e-4 * (1.0 + ex.cwiseAbs().maxCoeff()));
            // x and b may share storage.
            hxVecX y = b;
            f.LDLT_Solve(y, y);
            EXPECT_LT((ToEigen(y) - ex).cwiseAbs().maxCoeff(), 1e-4 * (1.0 + ex.cwiseAbs().maxCoeff()));

            hxMatX inv;
            f.LDLT_Inverse(inv);
            EXPECT_LT(MaxAbsDiff(ToEigen(inv), ea.inverse()), 1e-4 * (1.0 + ea.inverse().cwiseAbs().maxCoeff()));
        }
    }
}

TEST(MatXLDLTTest, ZeroPivotsAndSmallCases) {
    hxMatX empty(0, 0);
    EXPECT_TRUE(empty.LDLT_Factor());

    // A negative pivot is fine.
    float dn[4] = {1.0f, 0.0f, 0.0f, -2.0f};
    hxMatX d(2, 2);
    for (int i = 0; i < 4; i++) d.mat[i] = dn[i];
    ASSERT_TRUE(d.LDLT_Factor());
    hxVecX b(2), x(2);
    b[0] = 3.0f;
    b[1] = 4.0f;
    // D is 1 and -2 and L is the identity, so x = (3 / 1, 4 / -2) = (3, -2).
    d.LDLT_Solve(x, b);
    EXPECT_FLOAT_EQ(x[0], 3.0f);
    EXPECT_FLOAT_EQ(x[1], -2.0f);

    // [[0, 1], [1, 0]] is invertible but has no L D L' without pivoting.
    hxMatX z(2, 2);
    z.Zero();
    z[0][1] = z[1][0] = 1.0f;
    EXPECT_FALSE(z.LDLT_Factor());
    EXPECT_EQ(z[1][0], 1.0f);   // left as it was: the first pivot failed

    // A later zero pivot: [[1, 1], [1, 1]].
    hxMatX s(2, 2);
    for (int i = 0; i < 4; i++) s.mat[i] = 1.0f;
    // The first pivot is 1 and L10 = 1, so the second is 1 - 1 * 1 = 0. Column 0 is finished by
    // then and stays in the matrix.
    EXPECT_FALSE(s.LDLT_Factor());
    EXPECT_EQ(s[0][0], 1.0f);
    EXPECT_EQ(s[1][0], 1.0f);   // finished L element of column 0

    // 1 x 1 row/column update adds and never tests the pivot.
    hxMatX one(1, 1);
    one[0][0] = 2.0f;
    hxVecX v(1);
    v[0] = -2.0f;
    // The single element becomes 2 + (-2) = 0, and the call still reports success.
    EXPECT_TRUE(one.LDLT_UpdateRowColumn(v, 0));
    EXPECT_EQ(one[0][0], 0.0f);
}

TEST(MatXLDLTTest, RankOneUpdateMatchesRefactoring) {
    const int n = 9;
    for (bool definite : {true, false}) {
        for (int offset : {0, 3}) {
            for (float alpha : {1.0f, -0.3f}) {
                SCOPED_TRACE(testing::Message() << "definite=" << definite << " offset=" << offset << " alpha=" << alpha);
                hxMatX a = definite ? RandomSpd(n, 40) : RandomSymmetricIndefinite(n, 41);
                hxVecX v;
                FillRandom(v, n, 42);
                // With the first offset elements zero, v v' has nothing in the first offset rows
                // and columns. Starting the update at offset then gives the same result as a full
                // one, and the rows above it can be compared exactly.
                for (int i = 0; i < offset; i++) v[i] = 0.0f;
                hxMatX f = Factored(a);
                hxMatX before = f;
                ASSERT_TRUE(f.LDLT_UpdateRankOne(v, alpha, offset));
                Eigen::VectorXd ev = ToEigen(v);
                Eigen::MatrixXd changed = ToEigen(a) + alpha * ev * ev.transpose();
                EXPECT_LT(MaxAbsDiff(Rebuilt(f), changed), 1e-4);
                // Only the lower triangles are compared: the strict upper one holds elements of
                // the matrix that was factored, which differ between the two.
                EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(FromEigen(changed)))), 1e-4);
                for (int r = 0; r < offset; r++)
                    for (int c = 0; c <= r; c++) EXPECT_EQ(f[r][c], before[r][c]);
            }
        }
    }
}

TEST(MatXLDLTTest, RowColumnUpdateMatchesRefactoringForEveryRow) {
    const int n = 7;
    for (bool definite : {true, false}) {
        for (int r = 0; r < n; r++) {
            SCOPED_TRACE(testing::Message() << "definite=" << definite << " r=" << r);
            hxMatX a = definite ? RandomSpd(n, 50) : RandomSymmetricIndefinite(n, 51);
            hxVecX v;
            FillRandom(v, n, 52 + r);
            // Keeps each change at 0.3 or less in size, small beside diagonal elements that are at
            // least 1 in the definite matrices and above 2 in magnitude in the indefinite ones.
            for (int i = 0; i < n; i++) v[i] *= 0.3f;
            hxMatX changed = a;
            // The same change made to the unfactored matrix, which is the reference for both
            // checks below.
            changed.UpdateRowColumnSymmetric(v, r);
            hxMatX f = Factored(a);
            hxMatX before = f;
            ASSERT_TRUE(f.LDLT_UpdateRowColumn(v, r));
            EXPECT_LT(MaxAbsDiff(Rebuilt(f), ToEigen(changed)), 1e-4);
            EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(changed))), 1e-4);
            // The leading r rows of the factor stay as they were.
            for (int i = 0; i < r; i++)
                for (int j = 0; j <= i; j++) EXPECT_EQ(f[i][j], before[i][j]);
            // The strict upper triangle is left alone.
            for (int i = 0; i < n; i++)
                for (int j = i + 1; j < n; j++) EXPECT_EQ(f[i][j], a[i][j]);
        }
    }
}

TEST(MatXLDLTTest, IncrementAndDecrementMatchRefactoring) {
    const int n = 8;
    for (bool definite : {true, false}) {
        SCOPED_TRACE(testing::Message() << "definite=" << definite);
        hxMatX big = definite ? RandomSpd(n + 1, 60) : RandomSymmetricIndefinite(n + 1, 61);
        hxMatX a = big;
        a.RemoveRowColumn(n);
        hxVecX v(n + 1);
        // a is the leading n x n block of big and v its last row, with the new diagonal element in
        // v[n]. Growing the factor of a by v must therefore give the factor of big.
        for (int i = 0; i <= n; i++) v[i] = big[n][i];

        hxMatX f = Factored(a);
        hxMatX start = f;
        ASSERT_TRUE(f.LDLT_UpdateIncrement(v));
        ASSERT_EQ(f.numRows, n + 1);
        EXPECT_LT(MaxAbsDiff(Rebuilt(f), ToEigen(big)), 1e-4);
        EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(big))), 1e-4);

        // Removing the row just added gives back the starting factor.
        ASSERT_TRUE(f.LDLT_UpdateDecrement(v, n));
        EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(start)), 1e-4);

        for (int r = 0; r <= n; r++) {
            SCOPED_TRACE(testing::Message() << "r=" << r);
            hxMatX g = Factored(big);
            hxVecX col(n + 1);
            // big is symmetric, so column r is also row r and one vector describes both.
            for (int i = 0; i <= n; i++) col[i] = big[i][r];
            ASSERT_TRUE(g.LDLT_UpdateDecrement(col, r));
            hxMatX reduced = big;
            reduced.RemoveRowColumn(r);
            ASSERT_EQ(g.numRows, n);
            EXPECT_LT(MaxAbsDiff(Rebuilt(g), ToEigen(reduced)), 1e-4);
            // Whole stored matrices: the upper triangle holds the reduced matrix's own elements.
            EXPECT_LT(MaxAbsDiff(ToEigen(g), ToEigen(Factored(reduced))), 1e-4);
        }
    }
}

TEST(MatXLDLTTest, IncrementWithZeroPivotFailsGrown) {
    hxMatX a(1, 1);
    a[0][0] = 2.0f;
    ASSERT_TRUE(a.LDLT_Factor());
    hxVecX v(2);
    v[0] = 2.0f;
    v[1] = 2.0f;   // [[2, 2], [2, 2]] is singular
    // L10 = 2 / 2 = 1 and the new pivot is 2 - 1 * 2 * 1 = 0. The failure is found after the
    // matrix has grown and the new row of L is stored, so a caller is left with a 2 x 2 matrix.
    EXPECT_FALSE(a.LDLT_UpdateIncrement(v));
    EXPECT_EQ(a.numRows, 2);
    EXPECT_FLOAT_EQ(a[1][0], 1.0f);
}
