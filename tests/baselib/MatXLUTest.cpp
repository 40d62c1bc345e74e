// LU factorisation of hxMatX: solves, inverses, determinants and factor updates, checked against
// Eigen's partial-pivoting LU and against refactoring from scratch.
#include "baselib/math/MatX.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

void FillRandom(hxMatX& m, int rows, int columns, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    m.SetSize(rows, columns);
    for (int i = 0; i < rows * columns; i++) m.mat[i] = dist(gen);
}

// Diagonally weighted so that factoring without pivoting is stable too.
void FillWellConditioned(hxMatX& m, int n, uint32_t seed) {
    FillRandom(m, n, n, seed);
    // The off-diagonal elements of a row add up to at most n - 1 in magnitude, and the diagonal is
    // at least n - 1. For n = 5 that is 4 against a diagonal between 4 and 6.
    for (int i = 0; i < n; i++) m[i][i] += static_cast<float>(n);
}

void FillRandom(hxVecX& v, int n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    v.SetSize(n);
    for (int i = 0; i < n; i++) v.p[i] = dist(gen);
}

Eigen::MatrixXd ToEigen(const hxMatX& m) {
    Eigen::MatrixXd e(m.numRows, m.numColumns);
    for (int r = 0; r < m.numRows; r++)
        for (int c = 0; c < m.numColumns; c++) e(r, c) = m[r][c];
    return e;
}

// Both matrices must have the same shape, since the element count is taken from a alone.
double MaxDiff(const hxMatX& a, const hxMatX& b) {
    double d = 0.0;
    for (int i = 0; i < a.numRows * a.numColumns; i++) d = std::max(d, static_cast<double>(std::fabs(a.mat[i] - b.mat[i])));
    return d;
}

// The index gets one entry more than there are rows, because LU_UpdateIncrement later needs room
// for the added row. A null index factors without exchanges.
hxMatX Factored(const hxMatX& a, std::vector<int>* index) {
    hxMatX f = a;
    if (index != nullptr) index->assign(a.numRows + 1, -1);
    EXPECT_TRUE(f.LU_Factor(index != nullptr ? index->data() : nullptr));
    return f;
}

}  // namespace

TEST(MatXLUTest, SolvesRandomSystemsWithAndWithoutPivoting) {
    for (int n : {1, 2, 5, 12, 33}) {
        for (bool pivot : {false, true}) {
            hxMatX a;
            // Plain random matrices may have tiny leading elements, so they are used only where
            // rows can be exchanged.
            if (pivot) FillRandom(a, n, n, 100 + n); else FillWellConditioned(a, n, 200 + n);
            hxVecX b;
            FillRandom(b, n, 300 + n);
            std::vector<int> index(n);
            hxMatX f = a;
            float det = 0.0f;
            ASSERT_TRUE(f.LU_Factor(pivot ? index.data() : nullptr, &det));
            hxVecX x(n);
            f.LU_Solve(x, b, pivot ? index.data() : nullptr);

            Eigen::MatrixXd ea = ToEigen(a);
            Eigen::VectorXd eb(n);
            for (int i = 0; i < n; i++) eb(i) = b[i];
            Eigen::PartialPivLU<Eigen::MatrixXd> lu(ea);
            Eigen::VectorXd ex = lu.solve(eb);
            // The error bound follows the largest solution element, and the 1 keeps it from
            // vanishing when the solution is near zero.
            double scale = 1.0 + ex.cwiseAbs().maxCoeff();
            for (int i = 0; i < n; i++) EXPECT_NEAR(x[i], ex(i), 2e-4 * scale * n) << n << " " << pivot;
            double edet = lu.determinant();
            // The sign shows whether row exchanges were counted correctly; a missed one flips it.
            EXPECT_EQ(det < 0, edet < 0) << n << " " << pivot;
            // With n added to each diagonal element, the determinant grows roughly as n to the
            // power n. For n = 33 that is near 1e50, beyond the range of float, so the ratio is
            // checked only for smaller values.
            if (std::fabs(edet) < 1e30) {
                EXPECT_NEAR(det / edet, 1.0, 1e-3) << n << " " << pivot;
            }

            // Rebuilding from the factors gives back the matrix in its first row order.
            hxMatX rebuilt;
            f.LU_MultiplyFactors(rebuilt, pivot ? index.data() : nullptr);
            EXPECT_LT(MaxDiff(rebuilt, a), 1e-5 * n);

            hxMatX inv;
            f.LU_Inverse(inv, pivot ? index.data() : nullptr);
            hxMatX prod;
            prod = a * inv;
            hxMatX id;
            id.Identity(n, n);
            EXPECT_LT(MaxDiff(prod, id), 1e-4 * n) << n << " " << pivot;
        }
    }
}

// Row i of L * U is row index[i] of the source, because the unpacked factors know nothing of the
// exchanges. The unit diagonal of L and the zeros in the other triangles are compared exactly.
TEST(MatXLUTest, UnpackedFactorsMultiplyToThePermutedMatrix) {
    hxMatX a;
    FillRandom(a, 6, 6, 7);
    std::vector<int> index;
    hxMatX f = Factored(a, &index);
    hxMatX L, U, lu;
    f.LU_UnpackFactors(L, U);
    lu = L * U;
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(L[i][i], 1.0f);
        for (int j = 0; j < 6; j++) {
            if (j > i) {
                EXPECT_EQ(L[i][j], 0.0f);
            }
            if (j < i) {
                EXPECT_EQ(U[i][j], 0.0f);
            }
            EXPECT_NEAR(lu[i][j], a[index[i]][j], 1e-5);
        }
    }
}

TEST(MatXLUTest, PivotingEdgeCases) {
    // A zero leading element: fails without pivoting, succeeds with it.
    hxMatX a(2, 2);
    a[0][0] = 0; a[0][1] = 1; a[1][0] = 1; a[1][1] = 0;
    hxMatX f = a;
    EXPECT_FALSE(f.LU_Factor(nullptr));
    f = a;
    int index[2];
    float det = 0.0f;
    // The exchange turns a into the identity. Its diagonal product is 1 and the one exchange makes
    // the determinant -1.
    ASSERT_TRUE(f.LU_Factor(index, &det));
    EXPECT_EQ(det, -1.0f);
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 0);
    EXPECT_EQ(a.DeterminantGeneric(), -1.0f);

    // Equal candidates: the one nearest the diagonal stays.
    hxMatX e(2, 2);
    e[0][0] = -3; e[0][1] = 1; e[1][0] = 3; e[1][1] = 2;
    // |-3| equals |3|, so no rows move. The multiplier is 3 / -3 = -1, the second pivot is 2 + 1 =
    // 3 and the determinant is -3 * 3 = -9.
    ASSERT_TRUE(e.LU_Factor(index, &det));
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(det, -9.0f);

    hxMatX zero(1, 1);
    zero[0][0] = 0.0f;
    // Pivoting does not help here: there is no other row to bring in.
    EXPECT_FALSE(zero.LU_Factor(index, &det));
    hxMatX empty(0, 0);
    det = 0.0f;
    EXPECT_TRUE(empty.LU_Factor(nullptr, &det));
    // The product of no pivots is 1, and the empty matrix counts as factored.
    EXPECT_EQ(det, 1.0f);

    // Singular: a repeated row leaves an exactly zero pivot column.
    hxMatX s(3, 3);
    // Row 1 comes up first, as 4 is the largest in its column. Both copies of (1, 2, 3) then get
    // the multiplier 0.25 and become (0.75, 1.5), so the next step leaves exactly 1.5 - 1.5 = 0.
    const float sd[9] = {1, 2, 3, 4, 5, 6, 1, 2, 3};
    for (int i = 0; i < 9; i++) s.mat[i] = sd[i];
    EXPECT_EQ(s.DeterminantGeneric(), 0.0f);
    int index3[3];
    EXPECT_FALSE(s.LU_Factor(index3));
}

TEST(MatXLUTest, DeterminantSignFollowsRowExchanges) {
    // Permutation matrices of known parity, scaled by 2 on the diagonal of the permutation.
    const int perms[][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {1, 2, 0, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {1, 2, 3, 0}};
    // {1, 2, 0, 3} takes two exchanges to sort, so its sign is 1; {1, 2, 3, 0} takes three and
    // gets -1. Four factors of 2 make each magnitude 16.
    const float signs[] = {1, -1, 1, 1, 1, -1};
    for (int t = 0; t < 6; t++) {
        hxMatX p;
        p.Zero(4, 4);
        for (int r = 0; r < 4; r++) p[r][perms[t][r]] = 2.0f;
        EXPECT_EQ(p.DeterminantGeneric(), 16.0f * signs[t]) << t;
    }
    for (int seed = 0; seed < 20; seed++) {
        hxMatX a;
        FillRandom(a, 7, 7, 500 + seed);
        double edet = ToEigen(a).determinant();
        float det = a.DeterminantGeneric();
        EXPECT_EQ(det < 0, edet < 0) << seed;
        // A ratio is used since the magnitude differs from seed to seed.
        EXPECT_NEAR(det / edet, 1.0, 1e-3) << seed;
    }
}

TEST(MatXLUTest, RankOneUpdateMatchesRefactoring) {
    for (bool pivot : {false, true}) {
        hxMatX a;
        FillWellConditioned(a, 8, 40);
        hxVecX v, w;
        FillRandom(v, 8, 41);
        FillRandom(w, 8, 42);
        std::vector<int> index;
        hxMatX f = Factored(a, pivot ? &index : nullptr);
        int* idx = pivot ? index.data() : nullptr;

        hxMatX unchanged = f;
        // A zero weight must leave the factors exactly as they were, hence the comparison with 0.0
        // and no tolerance.
        ASSERT_TRUE(unchanged.LU_UpdateRankOne(v, w, 0.0f, idx));
        EXPECT_EQ(MaxDiff(unchanged, f), 0.0);

        ASSERT_TRUE(f.LU_UpdateRankOne(v, w, 0.7f, idx));
        hxMatX expected = a;
        expected.UpdateRankOne(v, w, 0.7f);
        hxMatX rebuilt;
        // Multiplying with idx puts the rows back in source order, so the product can be compared
        // with a changed copy of a directly.
        f.LU_MultiplyFactors(rebuilt, idx);
        EXPECT_LT(MaxDiff(rebuilt, expected), 1e-4) << pivot;
    }
}

TEST(MatXLUTest, RowColumnUpdateMatchesRefactoring) {
    for (bool pivot : {false, true}) {
        for (int r : {0, 3, 7}) {
            hxMatX a;
            FillWellConditioned(a, 8, 60 + r);
            hxVecX v, w;
            FillRandom(v, 8, 61 + r);
            FillRandom(w, 8, 62 + r);
            std::vector<int> index;
            hxMatX f = Factored(a, pivot ? &index : nullptr);
            int* idx = pivot ? index.data() : nullptr;
            ASSERT_TRUE(f.LU_UpdateRowColumn(v, w, r, idx));
            hxMatX expected = a;
            // Makes the change on the plain matrix, for r at the first, a middle and the last
            // position.
            expected.UpdateRowColumn(v, w, r);
            hxMatX rebuilt;
            f.LU_MultiplyFactors(rebuilt, idx);
            EXPECT_LT(MaxDiff(rebuilt, expected), 1e-4) << pivot << " " << r;
        }
    }
}

TEST(MatXLUTest, IncrementThenDecrementRestoresTheFactors) {
    for (bool pivot : {false, true}) {
        hxMatX a;
        FillWellConditioned(a, 6, 80);
        std::vector<int> index;
        hxMatX f = Factored(a, pivot ? &index : nullptr);
        int* idx = pivot ? index.data() : nullptr;
        hxMatX start = f;

        hxVecX v, w;
        FillRandom(v, 7, 81);
        FillRandom(w, 7, 82);
        // v[6] is the new corner element. Adding 6 gives it the same weight as the other diagonal
        // elements, so the grown matrix can still be factored without exchanges.
        v[6] += 6.0f;
        ASSERT_TRUE(f.LU_UpdateIncrement(v, w, idx));
        hxMatX grown = a;
        grown.UpdateIncrement(v, w);
        hxMatX rebuilt;
        f.LU_MultiplyFactors(rebuilt, idx);
        EXPECT_LT(MaxDiff(rebuilt, grown), 1e-4) << pivot;

        // Remove the last row and column again: v is that column, w that row of the grown matrix.
        hxVecX col(7), row(7);
        for (int i = 0; i < 7; i++) {
            col[i] = grown[i][6];
            row[i] = grown[6][i];
        }
        // The third vector is the row standing at position 6 in factored order. That is the row
        // just added, so row is passed twice.
        ASSERT_TRUE(f.LU_UpdateDecrement(col, row, row, 6, idx));
        ASSERT_EQ(f.numRows, 6);
        EXPECT_LT(MaxDiff(f, start), 1e-4) << pivot;
    }
}

TEST(MatXLUTest, DecrementOfAnInnerRowMatchesTheReducedMatrix) {
    for (bool pivot : {false, true}) {
        for (int r : {0, 2, 5}) {
            hxMatX a;
            if (pivot) FillRandom(a, 6, 6, 90 + r); else FillWellConditioned(a, 6, 90 + r);
            std::vector<int> index;
            hxMatX f = Factored(a, pivot ? &index : nullptr);
            int* idx = pivot ? index.data() : nullptr;
            hxVecX col(6), row(6), u(6);
            for (int i = 0; i < 6; i++) {
                col[i] = a[i][r];
                row[i] = a[r][i];
                // With pivoting, position r of the factors holds source row index[r], which need
                // not be row r. Without it, u and row are the same.
                u[i] = a[pivot ? index[r] : r][i];
            }
            ASSERT_TRUE(f.LU_UpdateDecrement(col, row, u, r, idx));
            hxMatX reduced = a;
            reduced.RemoveRowColumn(r);
            hxMatX rebuilt;
            f.LU_MultiplyFactors(rebuilt, idx);
            EXPECT_LT(MaxDiff(rebuilt, reduced), 2e-4) << pivot << " " << r;
            if (pivot) {
                // After the removal the first five entries must again be a permutation of 0 to 4,
                // so source rows above r have to be renumbered. With r = 2, rows 3, 4 and 5 become
                // 2, 3 and 4.
                std::vector<int> sorted(index.begin(), index.begin() + 5);
                std::sort(sorted.begin(), sorted.end());
                for (int i = 0; i < 5; i++) EXPECT_EQ(sorted[i], i);
            }
        }
    }
}
