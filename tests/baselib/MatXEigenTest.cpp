// hxMatX eigen solvers: A*V = V*D for symmetric and general matrices, eigenvalues against
// Eigen's solvers, the closed-form cases, the sorts, and failure instead of endless sweeps.
#include "baselib/math/MatX.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace {

// The generator is passed by reference, so successive calls yield different matrices from one
// fixed seed. For the symmetric kind the lower triangle is copied over the upper, which makes the
// halves exactly equal.
hxMatX RandomMatrix(int n, std::mt19937& rng, bool symmetric) {
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    hxMatX m(n, n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) m[i][j] = dist(rng);
    }
    if (symmetric) {
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < i; j++) m[j][i] = m[i][j];
        }
    }
    return m;
}

// Widening to double keeps the rounding of the checks themselves far below the float errors being
// measured.
Eigen::MatrixXd ToEigen(const hxMatX& m) {
    Eigen::MatrixXd e(m.GetNumRows(), m.GetNumColumns());
    for (int i = 0; i < m.GetNumRows(); i++) {
        for (int j = 0; j < m.GetNumColumns(); j++) e(i, j) = m[i][j];
    }
    return e;
}

TEST(MatXEigenTest, SymmetricAgainstEigen) {
    std::mt19937 rng(11);
    for (int n = 1; n <= 9; n++) {
        for (int round = 0; round < 10; round++) {
            hxMatX a = RandomMatrix(n, rng, true);
            // The solvers work in place: v goes in as the matrix and comes out with the
            // eigenvectors as columns, so a is kept for the residuals.
            hxMatX v = a;
            hxVecX values;
            ASSERT_TRUE(v.Eigen_SolveSymmetric(values)) << n;
            // Eigen returns these eigenvalues in increasing order, and the comparison by index
            // below needs the same order. The sort moves the columns along with the values.
            v.SortEigenvaluesAscending(values);
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> oracle(ToEigen(a));
            Eigen::MatrixXd ea = ToEigen(a), ev = ToEigen(v);
            for (int j = 0; j < n; j++) {
                EXPECT_NEAR(values[j], oracle.eigenvalues()[j], 2e-5) << n << " " << j;
                if (j > 0) {
                    EXPECT_LE(values[j - 1], values[j]);
                }
                Eigen::VectorXd col = ev.col(j);
                EXPECT_NEAR(col.norm(), 1.0, 1e-5);
                EXPECT_LT((ea * col - values[j] * col).norm(), 3e-5) << n << " " << j;
            }
            // Unit length and a small residual would also accept the same vector twice for a
            // repeated eigenvalue; orthogonality rules that out.
            EXPECT_LT((ev.transpose() * ev - Eigen::MatrixXd::Identity(n, n)).norm(), 1e-5);
        }
    }
}

TEST(MatXEigenTest, SymmetricTriDiagonal) {
    std::mt19937 rng(5);
    for (int n = 1; n <= 8; n++) {
        hxMatX a = RandomMatrix(n, rng, true);
        // The solver called below expects a matrix that is already tridiagonal, so the other
        // elements are cleared before the copy, and the residual is taken against the cleared
        // matrix.
        a.ZeroOutsideTriDiagonal();
        hxMatX v = a;
        hxVecX values;
        ASSERT_TRUE(v.Eigen_SolveSymmetricTriDiagonal(values));
        v.SortEigenvaluesDescending(values);
        Eigen::MatrixXd ea = ToEigen(a), ev = ToEigen(v);
        for (int j = 0; j < n; j++) {
            if (j > 0) {
                EXPECT_GE(values[j - 1], values[j]);
            }
            Eigen::VectorXd col = ev.col(j);
            EXPECT_LT((ea * col - values[j] * col).norm(), 3e-5) << n << " " << j;
        }
    }
}

// A*V = V*D with D block diagonal: a 2x2 block [re, im; -im, re] for each complex pair.
void CheckGeneral(const hxMatX& a, const hxMatX& v, const hxVecX& re, const hxVecX& im, double tol) {
    const int n = a.GetNumRows();
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(n, n);
    for (int j = 0; j < n; j++) {
        d(j, j) = re[j];
        // A pair is handled at its member with positive imaginary part, which must come first.
        // Columns j and j + 1 then hold the real and imaginary parts of one vector: A*v(j) =
        // re*v(j) - im*v(j+1), and A*v(j+1) = im*v(j) + re*v(j+1).
        if (im[j] > 0) {
            // Stops before the block would be written outside D. The assertion leaves just this
            // helper, and the calling test goes on.
            ASSERT_LT(j + 1, n);
            EXPECT_EQ(im[j + 1], -im[j]);
            d(j, j + 1) = im[j];
            d(j + 1, j) = -im[j];
        }
    }
    Eigen::MatrixXd ea = ToEigen(a), ev = ToEigen(v);
    // Unit columns are not demanded of the general solver, so the residual is measured relative to
    // the size of V. The floor of 1 avoids magnifying it for a small V.
    double scale = std::max(1.0, ev.norm());
    EXPECT_LT((ea * ev - ev * d).norm() / scale, tol);
    // A zero V would satisfy the equation above as well, so it is ruled out here.
    EXPECT_GT(std::abs(ev.determinant()), 1e-6);  // the vectors span the space
}

TEST(MatXEigenTest, GeneralAgainstEigen) {
    std::mt19937 rng(3);
    for (int n = 1; n <= 9; n++) {
        for (int round = 0; round < 10; round++) {
            hxMatX a = RandomMatrix(n, rng, false);
            hxMatX v = a;
            hxVecX re, im;
            ASSERT_TRUE(v.Eigen_Solve(re, im)) << n;
            CheckGeneral(a, v, re, im, 1e-4);
            Eigen::EigenSolver<Eigen::MatrixXd> oracle(ToEigen(a), false);
            // General eigenvalues have no natural order, so the two sets are matched by smallest
            // distance in the complex plane, not by index.
            std::vector<std::complex<double>> ours, theirs;
            for (int j = 0; j < n; j++) {
                ours.emplace_back(re[j], im[j]);
                theirs.push_back(oracle.eigenvalues()[j]);
            }
            // each oracle eigenvalue is matched by one of ours
            for (auto& t : theirs) {
                double best = 1e30;
                for (auto& o : ours) best = std::min(best, std::abs(o - t));
                EXPECT_LT(best, 1e-4) << n;
            }
        }
    }
}

TEST(MatXEigenTest, ClosedFormCases) {
    hxMatX one(1, 1);
    one[0][0] = 3.5f;
    hxVecX values, re, im;
    hxMatX v = one;
    EXPECT_TRUE(v.Eigen_SolveSymmetric(values));
    EXPECT_EQ(values[0], 3.5f);
    EXPECT_EQ(v[0][0], 1.0f);
    v = one;
    EXPECT_TRUE(v.Eigen_Solve(re, im));
    EXPECT_EQ(re[0], 3.5f);
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(v[0][0], 1.0f);
    // A 1 x 1 matrix holding zero is expected to make the general solver return false.
    v.Zero(1, 1);
    EXPECT_FALSE(v.Eigen_Solve(re, im));

    hxMatX diag(3, 3);
    diag.Zero();
    diag[0][0] = 2;
    diag[1][1] = -1;
    diag[2][2] = 5;
    v = diag;
    EXPECT_TRUE(v.Eigen_SolveSymmetric(values));
    // A matrix that is already diagonal gives its values back exactly and in place. The solver
    // does not sort them, which is why other tests call a sort before comparing.
    EXPECT_EQ(values[0], 2.0f);
    EXPECT_EQ(values[1], -1.0f);
    EXPECT_EQ(values[2], 5.0f);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) EXPECT_EQ(v[i][j], i == j ? 1.0f : 0.0f);
    }

    // A quarter turn has the characteristic equation x * x + 1 = 0, so its eigenvalues are i and
    // -i, with the positive one first as CheckGeneral needs.
    hxMatX rot(2, 2);
    rot[0][0] = 0;
    rot[0][1] = -1;
    rot[1][0] = 1;
    rot[1][1] = 0;
    v = rot;
    ASSERT_TRUE(v.Eigen_Solve(re, im));
    EXPECT_NEAR(re[0], 0.0f, 1e-6f);
    EXPECT_NEAR(re[1], 0.0f, 1e-6f);
    EXPECT_NEAR(im[0], 1.0f, 1e-6f);
    EXPECT_NEAR(im[1], -1.0f, 1e-6f);
    CheckGeneral(rot, v, re, im, 1e-6);
}

TEST(MatXEigenTest, SortSwapsColumns) {
    hxMatX v(3, 3);
    for (int i = 0; i < 3; i++) {
        // The last digit of an element names the column it started in, so the swaps can be read
        // off afterwards.
        for (int j = 0; j < 3; j++) v[i][j] = static_cast<float>(10 * i + j);
    }
    hxVecX values(3);
    values[0] = 3;
    values[1] = 1;
    values[2] = 1;
    v.SortEigenvaluesAscending(values);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 1.0f);
    EXPECT_EQ(values[2], 3.0f);
    // swaps (0, 1) then (1, 2): columns end as 1, 2, 0
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v[i][0], 10.0f * i + 1);
        EXPECT_EQ(v[i][1], 10.0f * i + 2);
        EXPECT_EQ(v[i][2], 10.0f * i + 0);
    }
    // From 1, 1, 3 the largest value swaps to the front and brings its column along, the one that
    // began as column 0.
    v.SortEigenvaluesDescending(values);
    EXPECT_EQ(values[0], 3.0f);
    EXPECT_EQ(v[0][0], 0.0f);
}

// A zero matrix larger than 2x2 gives the QR iteration nothing to shift; a NaN gives it nothing
// to converge on. Both must end with false rather than sweep forever.
TEST(MatXEigenTest, NonConvergenceFails) {
    hxMatX v;
    hxVecX re, im, values;
    v.Zero(4, 4);
    EXPECT_FALSE(v.Eigen_Solve(re, im));
    for (int j = 0; j < 4; j++) {
        // Even on failure the outputs must be sized and filled with zeros, since they are read
        // here after a false return.
        EXPECT_EQ(re[j], 0.0f);
        EXPECT_EQ(im[j], 0.0f);
    }
    std::mt19937 rng(1);
    hxMatX a = RandomMatrix(5, rng, false);
    a[2][1] = std::numeric_limits<float>::quiet_NaN();
    v = a;
    EXPECT_FALSE(v.Eigen_Solve(re, im));
    hxMatX s = RandomMatrix(5, rng, true);
    // The symmetric solver gets its NaN on the diagonal, the general one above below it.
    s[3][3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(s.Eigen_SolveSymmetric(values));
}

}  // namespace
