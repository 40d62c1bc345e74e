// Singular value decomposition of hxMatX: factors, singular values, least-squares solves and the
// pseudo-inverse against Eigen's JacobiSVD and LAPACK's dgesvd.
#include "tests/baselib/MatXOracle.h"

#include "baselib/math/Math.h"

#include <gtest/gtest.h>

#include <vector>

using namespace matx_oracle;

// LAPACK's Fortran symbol is declared by hand, so the trailing underscore, the order of the
// arguments and the passing of each one by pointer must match the library exactly; the linker does
// not check them.
extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                        const int* lwork, int* info);

namespace {

// The values are widened to double and sorted ascending in a copy, so the tests can compare them
// by index without relying on the order in which SVD_Factor leaves them in w.
std::vector<double> SortedValues(const hxVecX& w) {
    std::vector<double> s(w.p, w.p + w.size);
    std::sort(s.begin(), s.end());
    return s;
}

// Singular values of a column-major copy through LAPACK.
std::vector<double> LapackValues(const hxMatX& a) {
    // The copy is packed column by column, so its leading dimension is the row count. The constant
    // one serves as ldu and ldvt, which LAPACK requires to be at least 1 even when no vectors are
    // wanted.
    int m = a.numRows, n = a.numColumns, lda = m, one = 1, info = 0;
    std::vector<double> col(static_cast<size_t>(m) * n), s(n);
    for (int r = 0; r < m; r++)
        for (int c = 0; c < n; c++) col[static_cast<size_t>(c) * m + r] = a[r][c];
    // dgesvd needs at least max(3 * min(m, n) + max(m, n), 5 * min(m, n)) doubles of workspace.
    // This formula exceeds that for every shape: 31 x 12 gets 279 where 67 are needed.
    int lwork = 5 * (m + n) + 64;
    std::vector<double> work(lwork);
    double dummy = 0.0;
    // With "N" for both jobs only the singular values are computed, so u and vt are not referenced
    // and one dummy can stand for both. The routine destroys the matrix it is given, which is why
    // it works on col.
    dgesvd_("N", "N", &m, &n, col.data(), &lda, s.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    // LAPACK returns the values in descending order; the sort puts them in the ascending order of
    // SortedValues.
    std::sort(s.begin(), s.end());
    return s;
}

}  // namespace

TEST(MatXSVDTest, FactorsAgreeWithEigenAndLapack) {
    // Each shape has at least as many rows as columns, because SVD_Factor refuses wide matrices
    // and LapackValues reserves n values.
    const int shapes[][2] = {{1, 1}, {2, 2}, {3, 2}, {6, 6}, {9, 4}, {20, 20}, {31, 12}};
    for (const auto& shape : shapes) {
        const int m = shape[0], n = shape[1];
        SCOPED_TRACE(testing::Message() << m << "x" << n);
        hxMatX a;
        FillRandom(a, m, n, 900 + m * 7 + n);
        // The factorization works in place: u goes in as a copy of a and comes out as the left
        // factor, so a stays available as the reference.
        hxMatX u = a, V;
        hxVecX w;
        ASSERT_TRUE(u.SVD_Factor(w, V));
        ASSERT_EQ(w.size, n);
        ASSERT_EQ(V.numRows, n);
        for (int k = 0; k < n; k++) EXPECT_GE(w[k], 0.0f);

        Eigen::MatrixXd eu = ToEigen(u), ev = ToEigen(V);
        // For a tall matrix u keeps the m x n shape, so only its columns are orthonormal: the
        // product to test is the n x n one, not u times its transpose.
        EXPECT_LT(MaxAbsDiff(eu.transpose() * eu, Eigen::MatrixXd::Identity(n, n)), 1e-5);
        EXPECT_LT(MaxAbsDiff(ev.transpose() * ev, Eigen::MatrixXd::Identity(n, n)), 1e-5);
        EXPECT_LT(MaxAbsDiff(eu * ToEigen(w).asDiagonal() * ev.transpose(), ToEigen(a)), 1e-5);
        hxMatX rebuilt;
        u.SVD_MultiplyFactors(rebuilt, w, V);
        EXPECT_LT(MaxAbsDiff(ToEigen(rebuilt), ToEigen(a)), 1e-5);

        std::vector<double> ours = SortedValues(w), lapack = LapackValues(a);
        Eigen::VectorXd eigenValues = Eigen::JacobiSVD<Eigen::MatrixXd>(ToEigen(a)).singularValues();
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR(ours[k], lapack[k], 1e-5);
            // Eigen sorts descending and ours ascending, so the index is mirrored: with n = 4,
            // ours[0] pairs with eigenValues(3).
            EXPECT_NEAR(ours[k], eigenValues(n - 1 - k), 1e-5);
        }

        hxVecX b, x(n);
        FillRandom(b, m, 950 + m);
        u.SVD_Solve(x, b, w, V);
        Eigen::VectorXd ex = ToEigen(a).jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(ToEigen(b));
        // The bound grows with the largest element of the reference solution, since float error
        // scales with it; the 1.0 keeps the bound usable when the solution is small.
        EXPECT_LT((ToEigen(x) - ex).cwiseAbs().maxCoeff(), 1e-4 * (1.0 + ex.cwiseAbs().maxCoeff()));

        if (m == n) {
            hxMatX inv(n, n);
            u.SVD_Inverse(inv, w, V);
            Eigen::MatrixXd ei = ToEigen(a).inverse();
            EXPECT_LT(MaxAbsDiff(ToEigen(inv), ei), 1e-4 * (1.0 + ei.cwiseAbs().maxCoeff()));
        }
    }
}

TEST(MatXSVDTest, RankDeficientGivesMinimumNormSolutionAndPseudoInverse) {
    // Rank 2 in 4 x 4: the outer sum of two vector pairs.
    const int n = 4;
    hxVecX p, q, r, s;
    FillRandom(p, n, 1);
    FillRandom(q, n, 2);
    FillRandom(r, n, 3);
    FillRandom(s, n, 4);
    hxMatX a(n, n);
    a.Zero();
    // Each call adds one outer product to the zeroed matrix, so a becomes p q^T + r s^T, and two
    // independent pairs give rank 2.
    a.UpdateRankOne(p, q, 1.0f);
    a.UpdateRankOne(r, s, 1.0f);
    hxMatX u = a, V;
    hxVecX w;
    ASSERT_TRUE(u.SVD_Factor(w, V));
    int zeros = 0;
    // Rounding leaves the two vanishing values near zero rather than exactly zero, hence a
    // threshold instead of a comparison with 0.
    for (int k = 0; k < n; k++) zeros += w[k] < 1e-5f ? 1 : 0;
    EXPECT_EQ(zeros, 2);

    // a holds rounded floats, so the reference drops singular values near zero the same way.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(ToEigen(a), Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::VectorXd inverted = svd.singularValues();
    for (int k = 0; k < n; k++) inverted(k) = inverted(k) > 1e-5 ? 1.0 / inverted(k) : 0.0;
    Eigen::MatrixXd pinv = svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose();
    // Clamp the tiny values the way the routines treat them: below FLOAT_EPSILON is zero.
    for (int k = 0; k < n; k++)
        if (w[k] < 1e-5f) w[k] = 0.0f;
    hxMatX inv(n, n);
    u.SVD_Inverse(inv, w, V);
    EXPECT_LT(MaxAbsDiff(ToEigen(inv), pinv), 1e-3);

    hxVecX b, x(n);
    FillRandom(b, n, 5);
    // With the zeroed values left out of the division, the result is the pseudo-inverse times b,
    // the shortest of all least-squares solutions.
    u.SVD_Solve(x, b, w, V);
    EXPECT_LT((ToEigen(x) - pinv * ToEigen(b)).cwiseAbs().maxCoeff(), 1e-3);
}

TEST(MatXSVDTest, ShapesAndHypotenuse) {
    hxMatX wide(2, 3);
    wide.Zero();
    wide[0][0] = 7.0f;
    hxMatX V;
    hxVecX w;
    // The refusal comes before any output is touched: the 7 is still in place and w still has no
    // size.
    EXPECT_FALSE(wide.SVD_Factor(w, V));
    EXPECT_EQ(wide[0][0], 7.0f);
    EXPECT_EQ(w.size, 0);

    EXPECT_EQ(hxMatX::Hypotenuse(0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(hxMatX::Hypotenuse(3.0f, 4.0f), 5.0f, 1e-5f);
    EXPECT_NEAR(hxMatX::Hypotenuse(-4.0f, 3.0f), 5.0f, 1e-5f);
    // The square of 1e30 is 1e60, far past the float maximum of about 3.4e38, so a plain float
    // sqrt(a * a + b * b) would return infinity here.
    EXPECT_NEAR(hxMatX::Hypotenuse(1e30f, 1e30f), 1.41421356e30f, 1e24f);

    // A negative diagonal comes out with a positive value and a flipped column of V.
    hxMatX d(2, 2);
    d.Zero();
    d[0][0] = -3.0f;
    d[1][1] = 2.0f;
    hxMatX u = d;
    ASSERT_TRUE(u.SVD_Factor(w, V));
    std::vector<double> values = SortedValues(w);
    EXPECT_NEAR(values[0], 2.0, 1e-6);
    EXPECT_NEAR(values[1], 3.0, 1e-6);
    EXPECT_LT(MaxAbsDiff(ToEigen(u) * ToEigen(w).asDiagonal() * ToEigen(V).transpose(), ToEigen(d)), 1e-6);
}
