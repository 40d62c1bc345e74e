// QR factorisation of hxMatX: packed factors, solves and inverse against Eigen's Householder QR,
// and the Givens updates of explicit Q and R against the changed matrix and a fresh factorisation.
#include "tests/baselib/MatXOracle.h"

#include "baselib/math/Math.h"

#include <gtest/gtest.h>

using namespace matx_oracle;

namespace {

// The updates are called on Q with R as an argument and change both, so the two matrices travel as
// a pair.
struct Explicit {
    hxMatX Q, R;
};

// c and d carry the part of the factorisation that the packed matrix has no room for, so unpacking
// needs the same pair that QR_Factor filled.
Explicit Factor(const hxMatX& a) {
    const int n = a.numRows;
    hxMatX packed = a;
    hxVecX c(n), d(n);
    EXPECT_TRUE(packed.QR_Factor(c, d));
    Explicit e;
    packed.QR_UnpackFactors(e.Q, e.R, c, d);
    return e;
}

Eigen::MatrixXd Product(const Explicit& e) { return ToEigen(e.Q) * ToEigen(e.R); }

// Q orthogonal and R upper triangular, as the updates must keep them.
void ExpectFactorShape(const Explicit& e, double tolerance) {
    const int n = e.Q.numRows;
    Eigen::MatrixXd q = ToEigen(e.Q);
    // Orthogonality is checked separately because a correct product Q * R does not prove it.
    EXPECT_LT(MaxAbsDiff(q.transpose() * q, Eigen::MatrixXd::Identity(n, n)), tolerance);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) EXPECT_NEAR(e.R[i][j], 0.0f, tolerance) << i << "," << j;
}

}  // namespace

TEST(MatXQRTest, FactorSolveInverseAgreeWithEigen) {
    for (int n : {1, 2, 3, 6, 13, 30}) {
        SCOPED_TRACE(testing::Message() << "n=" << n);
        hxMatX a;
        FillRandom(a, n, n, 500 + n);
        for (int i = 0; i < n; i++) a[i][i] += 2.0f;
        Eigen::MatrixXd ea = ToEigen(a);
        hxMatX packed = a;
        hxVecX c(n), d(n);
        ASSERT_TRUE(packed.QR_Factor(c, d));

        hxMatX Q, R, m(n, n);
        packed.QR_UnpackFactors(Q, R, c, d);
        EXPECT_LT(MaxAbsDiff(ToEigen(Q) * ToEigen(R), ea), 1e-5);
        packed.QR_MultiplyFactors(m, c, d);
        EXPECT_LT(MaxAbsDiff(ToEigen(m), ea), 1e-5);
        ExpectFactorShape({Q, R}, 1e-5);
        // |R| agrees with Eigen's R row by row up to sign.
        Eigen::MatrixXd eigenR = ea.householderQr().matrixQR().triangularView<Eigen::Upper>();
        // Negating a row of R together with the matching column of Q leaves the product unchanged,
        // so the signs may differ between two correct factorisations.
        EXPECT_LT(MaxAbsDiff(ToEigen(R).cwiseAbs(), eigenR.cwiseAbs()), 1e-4);

        hxVecX b, x(n), xr(n);
        FillRandom(b, n, 600 + n);
        Eigen::VectorXd ex = ea.householderQr().solve(ToEigen(b));
        packed.QR_Solve(x, b, c, d);
        EXPECT_LT((ToEigen(x) - ex).cwiseAbs().maxCoeff(), 1e-4);
        // The second form of the solve takes the explicit factors: it is called on Q and given R,
        // without c and d.
        Q.QR_Solve(xr, b, R);
        EXPECT_LT((ToEigen(xr) - ex).cwiseAbs().maxCoeff(), 1e-4);

        hxMatX inv;
        packed.QR_Inverse(inv, c, d);
        EXPECT_LT(MaxAbsDiff(ToEigen(inv), ea.inverse()), 1e-4);
    }
}

TEST(MatXQRTest, SingularAndSmallCases) {
    hxMatX one(1, 1);
    one[0][0] = -3.0f;
    hxVecX c(1), d(1);
    EXPECT_TRUE(one.QR_Factor(c, d));
    // A 1 x 1 matrix needs no reflection, so its element goes to d, where the diagonal of R is
    // kept, with its sign.
    EXPECT_EQ(d[0], -3.0f);
    one[0][0] = 0.0f;
    EXPECT_FALSE(one.QR_Factor(c, d));

    // A zero first column: no reflection at step 0, later steps still run.
    hxMatX z;
    FillRandom(z, 3, 3, 700);
    for (int i = 0; i < 3; i++) z[i][0] = 0.0f;
    hxVecX c3(3), d3(3);
    // A zero column makes the call return false, but it does not stop there: c3[1] is set by the
    // following step.
    EXPECT_FALSE(z.QR_Factor(c3, d3));
    EXPECT_EQ(c3[0], 0.0f);
    EXPECT_EQ(d3[0], 0.0f);
    EXPECT_NE(c3[1], 0.0f);

    // Givens angles: a = 0 and b < 0, and a tie taking the branch on b.
    hxMatX q, r;
    q.Identity(2, 2);
    r.Identity(2, 2);
    q.QR_Rotate(r, 0, 0.0f, -2.0f);
    // With a = 0 and b = -2 the rotation has cos = 0 and sin = -1, a quarter turn that follows the
    // sign of b.
    EXPECT_FLOAT_EQ(q[0][0], 0.0f);
    EXPECT_FLOAT_EQ(q[0][1], -1.0f);   // sin
    EXPECT_FLOAT_EQ(q[1][0], 1.0f);    // -sin
    EXPECT_FLOAT_EQ(r[0][1], 1.0f);    // R's rows turn the same way: -sin in row 0
    q.Identity(2, 2);
    r.Identity(2, 2);
    q.QR_Rotate(r, 0, -1.0f, 1.0f);    // f = a / b = -1, sin = 1, cos = -1 / sqrt 2
    EXPECT_NEAR(q[0][0], -hxMath::SQRT_HALF, 1e-6f);
    EXPECT_NEAR(q[0][1], hxMath::SQRT_HALF, 1e-6f);
}

TEST(MatXQRTest, UpdatesMatchChangedMatrix) {
    const int n = 7;
    hxMatX a;
    FillRandom(a, n, n, 800);
    for (int i = 0; i < n; i++) a[i][i] += 2.0f;

    {
        SCOPED_TRACE("rank one");
        hxVecX v, w;
        FillRandom(v, n, 801);
        FillRandom(w, n, 802);
        Explicit e = Factor(a);
        ASSERT_TRUE(e.Q.QR_UpdateRankOne(e.R, v, w, 0.7f));
        hxMatX changed = a;
        changed.UpdateRankOne(v, w, 0.7f);
        EXPECT_LT(MaxAbsDiff(Product(e), ToEigen(changed)), 1e-4);
        ExpectFactorShape(e, 1e-4);
        // R is also compared with a fresh factorisation, by magnitude because row signs are free.
        EXPECT_LT(MaxAbsDiff(ToEigen(e.R).cwiseAbs(), ToEigen(Factor(changed).R).cwiseAbs()), 1e-3);
    }
    {
        SCOPED_TRACE("rank one, zero vector");
        hxVecX v(n), w;
        // A zero v adds nothing to the matrix and gives the rotations no direction, so both
        // factors must come back nearly unchanged.
        v.Zero();
        FillRandom(w, n, 803);
        Explicit e = Factor(a);
        Explicit before = e;
        ASSERT_TRUE(e.Q.QR_UpdateRankOne(e.R, v, w, 1.0f));
        EXPECT_LT(MaxAbsDiff(ToEigen(e.Q), ToEigen(before.Q)), 1e-6);
        EXPECT_LT(MaxAbsDiff(ToEigen(e.R), ToEigen(before.R)), 1e-6);
    }
    for (int r = 0; r < n; r++) {
        SCOPED_TRACE(testing::Message() << "row/column r=" << r);
        hxVecX v, w;
        FillRandom(v, n, 810 + r);
        FillRandom(w, n, 820 + r);
        // Element (r, r) belongs to both the changed column and the changed row. With w[r] zero,
        // its change can come from v[r] alone.
        w[r] = 0.0f;
        Explicit e = Factor(a);
        ASSERT_TRUE(e.Q.QR_UpdateRowColumn(e.R, v, w, r));
        hxMatX changed = a;
        changed.UpdateRowColumn(v, w, r);
        EXPECT_LT(MaxAbsDiff(Product(e), ToEigen(changed)), 1e-4);
        ExpectFactorShape(e, 1e-4);
    }
    {
        SCOPED_TRACE("increment then decrement");
        hxVecX v, w;
        FillRandom(v, n + 1, 830);
        FillRandom(w, n + 1, 831);
        // The new corner is shared in the same way and comes from v[n].
        w[n] = 0.0f;
        Explicit e = Factor(a);
        ASSERT_TRUE(e.Q.QR_UpdateIncrement(e.R, v, w));
        hxMatX grown = a;
        grown.UpdateIncrement(v, w);
        ASSERT_EQ(e.Q.numRows, n + 1);
        EXPECT_LT(MaxAbsDiff(Product(e), ToEigen(grown)), 1e-4);
        ExpectFactorShape(e, 1e-4);

        hxVecX col(n + 1), row(n + 1);
        // The decrement takes the column and the row being removed as they stand in the grown
        // matrix; both hold the corner grown[n][n].
        for (int i = 0; i <= n; i++) {
            col[i] = grown[i][n];
            row[i] = grown[n][i];
        }
        ASSERT_TRUE(e.Q.QR_UpdateDecrement(e.R, col, row, n));
        ASSERT_EQ(e.Q.numRows, n);
        // Adding and then removing the last row and column must lead back to a. The product is
        // compared, not Q and R themselves, whose signs may have changed.
        EXPECT_LT(MaxAbsDiff(Product(e), ToEigen(a)), 1e-4);
    }
    // Removes each position in turn from a fresh factorisation, so the first, inner and last rows
    // are all covered.
    for (int r = 0; r < n; r++) {
        SCOPED_TRACE(testing::Message() << "decrement r=" << r);
        hxVecX col(n), row(n);
        for (int i = 0; i < n; i++) {
            col[i] = a[i][r];
            row[i] = a[r][i];
        }
        Explicit e = Factor(a);
        ASSERT_TRUE(e.Q.QR_UpdateDecrement(e.R, col, row, r));
        hxMatX reduced = a;
        reduced.RemoveRowColumn(r);
        ASSERT_EQ(e.R.numRows, n - 1);
        EXPECT_LT(MaxAbsDiff(Product(e), ToEigen(reduced)), 1e-4);
        // The reduced Q must be orthogonal at its new size of n - 1, and R still triangular after
        // losing an inner row and column.
        ExpectFactorShape(e, 1e-4);
    }
}
