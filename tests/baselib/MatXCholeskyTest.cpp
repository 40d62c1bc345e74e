// Cholesky factorisation of hxMatX: factor, solve and inverse against Eigen's LLT, every update
// against refactoring the changed matrix, and the definiteness tests on fixtures with known answers.
#include "tests/baselib/MatXOracle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace matx_oracle;

namespace {

// Factoring works in place on the copy: L lands in the lower triangle while the strict upper
// triangle keeps the values of a. Comparisons therefore go through LowerPart or Rebuilt. A failed
// factorisation is reported but does not stop the test.
hxMatX Factored(const hxMatX& a) {
    hxMatX f = a;
    EXPECT_TRUE(f.Cholesky_Factor());
    return f;
}

// Multiplies the factor back into a full matrix, so an update can be checked against the matrix it
// should represent as well as against another factor.
Eigen::MatrixXd Rebuilt(const hxMatX& f) {
    hxMatX m;
    f.Cholesky_MultiplyFactors(m);
    return ToEigen(m);
}

// Fills the storage linearly, which relies on rows lying one after another without padding. The
// list must hold exactly n * n values.
hxMatX FromRows(int n, std::initializer_list<float> values) {
    hxMatX m(n, n);
    int i = 0;
    for (float v : values) m.mat[i++] = v;
    return m;
}

}  // namespace

TEST(MatXCholeskyTest, FactorSolveInverseAgreeWithEigen) {
    for (int n : {1, 2, 3, 6, 12, 40}) {
        SCOPED_TRACE(testing::Message() << "n=" << n);
        hxMatX a = RandomSpd(n, 100 + n);
        Eigen::MatrixXd ea = ToEigen(a);
        hxMatX f = Factored(a);
        Eigen::MatrixXd eigenL = ea.llt().matrixL();
        // The factor with a positive diagonal is unique, so the two can be compared element by
        // element.
        EXPECT_LT(MaxAbsDiff(LowerPart(f), eigenL), 1e-5);
        EXPECT_LT(MaxAbsDiff(Rebuilt(f), ea), 1e-4);

        hxVecX b, x(n);
        FillRandom(b, n, 200 + n);
        f.Cholesky_Solve(x, b);
        Eigen::VectorXd ex = ea.llt().solve(ToEigen(b));
        EXPECT_LT((ToEigen(x) - ex).cwiseAbs().maxCoeff(), 1e-5);
        // The same vector serves as right side and result, so the solver may not read an element
        // of b after overwriting it with a result.
        hxVecX y = b;
        f.Cholesky_Solve(y, y);
        EXPECT_LT((ToEigen(y) - ex).cwiseAbs().maxCoeff(), 1e-5);

        // The result starts without a size; the inverse has to give it one.
        hxMatX inv;
        f.Cholesky_Inverse(inv);
        EXPECT_LT(MaxAbsDiff(ToEigen(inv), ea.inverse()), 1e-5);
    }
}

TEST(MatXCholeskyTest, NonPositiveAndNanPivotsFail) {
    hxMatX empty(0, 0);
    // A 0 x 0 matrix has no pivot that could fail, so factoring it succeeds.
    EXPECT_TRUE(empty.Cholesky_Factor());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        hxMatX m;
    } cases[] = {
        {"zero diagonal element", FromRows(3, {1, 0, 0, 0, 0, 0, 0, 0, 2})},
        {"negative leading element", FromRows(2, {-1, 0, 0, 1})},
        {"singular", FromRows(2, {1, 1, 1, 1})},
        {"NaN leading element", FromRows(2, {nan, 0, 0, 1})},
        {"NaN below the diagonal", FromRows(2, {1, 0, nan, 1})},
    };
    // The singular case fails at its second pivot: L10 = 1, leaving 1 - 1 * 1 = 0. The NaN cases
    // need care because a comparison with NaN is false, so a test of the form "pivot <= 0" would
    // let them through.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factorisation overwrites its matrix, so it gets a copy and the definiteness checks
        // below see the untouched fixture.
        hxMatX f = c.m;
        EXPECT_FALSE(f.Cholesky_Factor());
        EXPECT_FALSE(c.m.IsPositiveDefinite(1e-6f));
        EXPECT_FALSE(c.m.IsSymmetricPositiveDefinite(1e-6f));
    }

    // Updates fail on a NaN too rather than storing it.
    hxMatX f = Factored(RandomSpd(4, 7));
    hxVecX v(4);
    v.Zero();
    v[2] = nan;
    EXPECT_FALSE(f.Cholesky_UpdateRankOne(v, 1.0f, 0));
    // A fresh factor is made for each update, since a failed one may already have changed part of
    // its matrix.
    hxMatX g = Factored(RandomSpd(4, 7));
    EXPECT_FALSE(g.Cholesky_UpdateRowColumn(v, 2));
    // Growing a 4 x 4 factor takes a vector of 5, whose last element is the new diagonal. The NaN
    // sits there.
    hxVecX grow(5);
    grow.Zero();
    grow[4] = nan;
    hxMatX h = Factored(RandomSpd(4, 7));
    EXPECT_FALSE(h.Cholesky_UpdateIncrement(grow));

    // 1 x 1 row/column update: L00^2 + v0, rooted; a sum of zero fails.
    hxMatX one = FromRows(1, {2});
    hxVecX d(1);
    d[0] = 5.0f;
    EXPECT_TRUE(one.Cholesky_UpdateRowColumn(d, 0));
    EXPECT_NEAR(one[0][0], 3.0f, 1e-6f);
    d[0] = -9.0f;
    EXPECT_FALSE(one.Cholesky_UpdateRowColumn(d, 0));
}

// Each block makes one change twice, to the plain matrix and to its factor, then factors the
// changed matrix anew and expects the same result.
TEST(MatXCholeskyTest, UpdatesMatchRefactoring) {
    const int n = 8;
    hxMatX a = RandomSpd(n, 300);
    for (int offset : {0, 3}) {
        // The negative alpha subtracts, which can cost a matrix its definiteness; the update must
        // still succeed for this size of change.
        for (float alpha : {1.0f, -0.2f}) {
            SCOPED_TRACE(testing::Message() << "rank one, offset=" << offset << " alpha=" << alpha);
            hxVecX v;
            FillRandom(v, n, 301);
            // A non-zero offset promises that the elements of v before it are zero, so the update
            // can start at that column.
            for (int i = 0; i < offset; i++) v[i] = 0.0f;
            hxMatX changed = a;
            changed.UpdateRankOneSymmetric(v, alpha);
            hxMatX f = Factored(a);
            ASSERT_TRUE(f.Cholesky_UpdateRankOne(v, alpha, offset));
            EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(changed))), 1e-4);
        }
    }
    for (int r = 0; r < n; r++) {
        SCOPED_TRACE(testing::Message() << "row/column r=" << r);
        hxVecX v;
        FillRandom(v, n, 310 + r);
        // Scaling keeps the change small: a large row and column change could leave the matrix
        // indefinite, and the update would rightly fail.
        for (int i = 0; i < n; i++) v[i] *= 0.2f;
        hxMatX changed = a;
        changed.UpdateRowColumnSymmetric(v, r);
        hxMatX f = Factored(a);
        ASSERT_TRUE(f.Cholesky_UpdateRowColumn(v, r));
        EXPECT_LT(MaxAbsDiff(Rebuilt(f), ToEigen(changed)), 1e-4);
        EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(changed))), 1e-4);
        // The strict upper triangle must come through bit for bit, still holding values of the
        // original a and not of the changed matrix.
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++) EXPECT_EQ(f[i][j], a[i][j]);
    }

    hxMatX big = RandomSpd(n + 1, 320);
    hxMatX small = big;
    small.RemoveRowColumn(n);
    hxVecX last(n + 1);
    // This is the last row of the larger matrix. Its first 8 elements border the old factor and
    // element 8 is the new diagonal.
    for (int i = 0; i <= n; i++) last[i] = big[n][i];
    hxMatX f = Factored(small);
    ASSERT_TRUE(f.Cholesky_UpdateIncrement(last));
    EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(big))), 1e-4);
    // Removing the row just added must lead back to the factor of the smaller matrix.
    ASSERT_TRUE(f.Cholesky_UpdateDecrement(last, n));
    EXPECT_LT(MaxAbsDiff(LowerPart(f), LowerPart(Factored(small))), 1e-4);

    for (int r = 0; r <= n; r++) {
        SCOPED_TRACE(testing::Message() << "decrement r=" << r);
        hxMatX g = Factored(big);
        hxVecX col(n + 1);
        // The decrement is given row and column r as they stood before the removal, at the full
        // length of 9.
        for (int i = 0; i <= n; i++) col[i] = big[i][r];
        ASSERT_TRUE(g.Cholesky_UpdateDecrement(col, r));
        hxMatX reduced = big;
        reduced.RemoveRowColumn(r);
        ASSERT_EQ(g.numRows, n);
        // Here whole matrices are compared, so row and column r must also have left the upper
        // triangle.
        EXPECT_LT(MaxAbsDiff(ToEigen(g), ToEigen(Factored(reduced))), 1e-4);
    }
}

// The plain tests judge a matrix by M + M', so {2, 1, -1, 2} passes with the sum diag(4, 4), while
// the symmetric variants reject it. {0, 1, 1, 1} has determinant -1, so a zero pivot is acceptable
// for the semidefinite tests only if the rest of its row is zero as well. {1, 2, 2, 1} has
// eigenvalues 3 and -1.
TEST(MatXCholeskyTest, DefinitenessTests) {
    const float eps = 1e-5f;
    struct Case {
        const char* name;
        hxMatX m;
        bool pd, spd, psd, spsd;
    } cases[] = {
        {"identity", FromRows(2, {1, 0, 0, 1}), true, true, true, true},
        {"diagonal with a zero", FromRows(3, {1, 0, 0, 0, 0, 0, 0, 0, 2}), false, false, true, true},
        {"zero row with an off-diagonal element", FromRows(2, {0, 1, 1, 1}), false, false, false, false},
        {"nonsymmetric, M + M' definite", FromRows(2, {2, 1, -1, 2}), true, false, true, false},
        {"indefinite", FromRows(2, {1, 2, 2, 1}), false, false, false, false},
        {"negative diagonal", FromRows(2, {-1, 0, 0, 1}), false, false, false, false},
        {"not square", hxMatX(2, 3), false, false, false, false},
        {"NaN diagonal", FromRows(2, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 1}), false, false, false, false},
    };
    // Index 6 is the non-square case, built by size alone and given its values here. Inserting a
    // case before it means changing this index.
    cases[6].m.Zero();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.IsPositiveDefinite(eps), c.pd);
        EXPECT_EQ(c.m.IsSymmetricPositiveDefinite(eps), c.spd);
        EXPECT_EQ(c.m.IsPositiveSemiDefinite(eps), c.psd);
        EXPECT_EQ(c.m.IsSymmetricPositiveSemiDefinite(eps), c.spsd);
    }
    // Against Eigen's eigenvalues on random symmetric matrices of both kinds.
    for (int n : {3, 7}) {
        hxMatX spd = RandomSpd(n, 400 + n);
        EXPECT_TRUE(spd.IsPositiveDefinite(eps));
        EXPECT_TRUE(spd.IsSymmetricPositiveDefinite(eps));
        hxMatX ind = RandomSymmetricIndefinite(n, 410 + n);
        // Confirms that the fixture really has a negative eigenvalue before the answers below are
        // trusted to mean anything.
        ASSERT_LT(Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(ToEigen(ind)).eigenvalues().minCoeff(), 0.0);
        EXPECT_FALSE(ind.IsPositiveDefinite(eps));
        EXPECT_FALSE(ind.IsPositiveSemiDefinite(eps));
    }
}
