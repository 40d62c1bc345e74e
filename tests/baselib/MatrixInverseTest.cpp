// hxMat4 to hxMat6 and the inverses of hxMatX: products with the input give the identity,
// singular input is refused and left unchanged, the quick inverses refuse what they cannot do.
#include "baselib/math/MatX.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Matrix456.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Supplies most tests here with reproducible input: the same n, seed and weighting give the same
// matrix, so a failure can be repeated from the values in its message. SetSize has to come first,
// since the loop then writes all n * n floats through the flat array. Weighting moves the diagonal
// from [-1, 1) to about [1, 3), which favours well-conditioned matrices that the inverse tests can
// bound tightly. It does not guarantee diagonal dominance: at n = 3 the two other entries of a row
// can together reach nearly 2. Tests that need no inverse pass false.
void FillRandom(hxMatX& m, int n, uint32_t seed, bool weighted = true) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    m.SetSize(n, n);
    for (int i = 0; i < n * n; i++) m.mat[i] = dist(gen);
    if (weighted) {
        for (int i = 0; i < n; i++) m[i][i] += 2.0f;
    }
}

// Returns the largest absolute deviation of any element of a * inv from the identity, so one bad
// element cannot be averaged away. The order matters to callers: the original matrix goes first
// and its computed inverse second.
double DistanceFromIdentity(const hxMatX& a, const hxMatX& inv) {
    hxMatX p;
    p = a * inv;
    double d = 0.0;
    for (int i = 0; i < p.numRows; i++)
        for (int j = 0; j < p.numColumns; j++) d = std::max(d, std::fabs(p[i][j] - (i == j ? 1.0 : 0.0)));
    return d;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN equals itself if its
// bits agree. The sizes are compared first, so memcmp runs only over equally long arrays.
bool SameBits(const hxMatX& a, const hxMatX& b) {
    return a.numRows == b.numRows && a.numColumns == b.numColumns &&
           std::memcmp(a.mat, b.mat, static_cast<size_t>(a.numRows * a.numColumns) * sizeof(float)) == 0;
}

// Copies element by element through [r][c], so it does not depend on how either type lays out its
// storage. The source must have at least N rows and N columns; nothing here checks that.
template <typename Matrix, int N>
Matrix FromMatX(const hxMatX& m) {
    Matrix out;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) out[r][c] = m[r][c];
    return out;
}

// Reverse of FromMatX, so that results of the fixed-size types can go through DistanceFromIdentity
// and SameBits.
template <typename Matrix, int N>
hxMatX ToMatX(const Matrix& m) {
    hxMatX out(N, N);
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) out[r][c] = m[r][c];
    return out;
}

using Inverter = bool (hxMatX::*)();
// Pairs a member function with its name, because a pointer to member says nothing useful in a
// failure message.
struct NamedInverter {
    const char* name;
    Inverter fn;
};
// The inversions that work in place and report success as a bool. An entry added here is picked up
// by both the identity test and the singular test, so it must meet the expectations of both.
const NamedInverter kInverters[] = {
    {"InverseSelf", &hxMatX::InverseSelf},
    {"InverseFastSelf", &hxMatX::InverseFastSelf},
    {"Invert", &hxMatX::Invert},
    {"Inverse_GaussJordan", &hxMatX::Inverse_GaussJordan},
};

}  // namespace

TEST(MatrixInverseTest, EveryInverseMultipliesBackToTheIdentity) {
    // Sizes 2 to 6 are the ones the dispatch test below compares with fixed-size routines; 7 and
    // up go beyond them. With fewer than 1000 seeds per size, 1000 * n + seed never repeats a
    // matrix seed. The tolerance grows with n, from 2e-5 at n = 1 to 6e-4 at n = 30.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 9, 16, 30}) {
        for (int seed = 0; seed < 8; seed++) {
            hxMatX a;
            FillRandom(a, n, 1000 * n + seed);
            for (const NamedInverter& inv : kInverters) {
                hxMatX m = a;
                ASSERT_TRUE((m.*inv.fn)()) << inv.name << " " << n;
                EXPECT_LT(DistanceFromIdentity(a, m), 2e-5 * n) << inv.name << " " << n << " " << seed;
            }
            // InverseFast returns its result instead of working in place, so it does not fit the
            // Inverter signature and is checked on its own.
            hxMatX fast;
            fast = a.InverseFast();
            EXPECT_LT(DistanceFromIdentity(a, fast), 2e-5 * n) << n;
        }
    }
}

TEST(MatrixInverseTest, SingularMatricesAreReportedAndLeftUnchanged) {
    for (int n = 1; n <= 8; n++) {
        // Small integers with a repeated row (or a zero 1x1): every elimination meets an exact 0.
        hxMatX a(n, n);
        // The pattern runs 1, -2, 0, 2, -1 and repeats, all exactly representable, so no rounding
        // can hide the singularity.
        for (int i = 0; i < n * n; i++) a.mat[i] = static_cast<float>((i * 7 + 3) % 5) - 2.0f;
        // For n = 1 the last row is also the first, and copying it onto itself would leave the
        // regular value 1; the zero is set by hand instead.
        if (n == 1) {
            a[0][0] = 0.0f;
        } else {
            for (int j = 0; j < n; j++) a[n - 1][j] = a[0][j];
        }
        for (const NamedInverter& inv : kInverters) {
            hxMatX m = a;
            EXPECT_FALSE((m.*inv.fn)()) << inv.name << " " << n;
            // Inverse_GaussJordan is only required to report failure; what it leaves in the matrix
            // is not part of the expectation.
            if (inv.fn != &hxMatX::Inverse_GaussJordan) {
                EXPECT_TRUE(SameBits(m, a)) << inv.name << " " << n;
            }
        }
    }
}

TEST(MatrixInverseTest, OneByOne) {
    struct Case {
        float value;
        bool ok;
        float result;
    };
    // The values 1e-15 and 1e-13 lie on either side of the limit below which a pivot counts as
    // zero. NaN has to be refused as well. The result column is read only for rows with ok set; a
    // refused input must come back as it was.
    const Case cases[] = {
        {1e-15f, false, 1e-15f},
        {-2.0f, true, -0.5f},
        {0.0f, false, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
        {1e-13f, true, 1.0f / 1e-13f},
    };
    for (const Case& c : cases) {
        for (Inverter fn : {&hxMatX::InverseSelf, &hxMatX::InverseFastSelf}) {
            hxMatX m(1, 1);
            m[0][0] = c.value;
            EXPECT_EQ((m.*fn)(), c.ok) << c.value;
            float want = c.ok ? c.result : c.value;
            // Compared as bits because a NaN never equals itself as a float, and the NaN row
            // expects its input back.
            EXPECT_EQ(std::bit_cast<uint32_t>(m[0][0]), std::bit_cast<uint32_t>(want)) << c.value;
        }
    }
    // An empty matrix counts as invertible: there is nothing to do and the call succeeds.
    hxMatX empty(0, 0);
    EXPECT_TRUE(empty.Invert());
    EXPECT_TRUE(empty.InverseSelf());
}

TEST(MatrixInverseTest, FixedSizeDiagonalAndNearSingular) {
    hxMat6 d = hxMat6::ZERO;
    // The diagonal is 2, 4, 8, 16, 32, 64 with determinant 2^21. Powers of two keep the products
    // and reciprocals exact, which is why the results can be compared with EXPECT_EQ.
    for (int i = 0; i < 6; i++) d[i][i] = static_cast<float>(2 << i);
    hxMat6 careful = d, quick = d;
    ASSERT_TRUE(careful.InverseSelf());
    ASSERT_TRUE(quick.InverseSelfQuick());
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(careful[i][i], 1.0f / static_cast<float>(2 << i));
        EXPECT_EQ(quick[i][i], 1.0f / static_cast<float>(2 << i));
    }

    // A determinant of 1e-15 makes both inverses fail without touching any element.
    hxMat4 tiny = hxMat4::IDENTITY;
    // The small element sits in the leading 2x2 block, so the quick inverse by blocks already
    // fails on its first small inverse.
    tiny[0][0] = 1e-15f;
    hxMat4 t1 = tiny, t2 = tiny;
    EXPECT_FALSE(t1.InverseSelf());
    EXPECT_FALSE(t2.InverseSelfQuick());
    EXPECT_EQ(t1, tiny);
    EXPECT_EQ(t2, tiny);
    hxMat5 tiny5 = hxMat5::IDENTITY;
    // Here the leading 3x3 block is the identity and the small element is in the trailing block,
    // so the quick inverse fails only at its second small inverse. The matrix must still be
    // untouched at that point.
    tiny5[4][4] = 1e-15f;
    hxMat5 t3 = tiny5, t4 = tiny5;
    EXPECT_FALSE(t3.InverseSelf());
    EXPECT_FALSE(t4.InverseSelfQuick());
    EXPECT_EQ(t3, tiny5);
    EXPECT_EQ(t4, tiny5);
}

// A regular matrix whose leading block is singular: the careful inverse handles it, the quick
// one refuses it and leaves it untouched.
TEST(MatrixInverseTest, QuickInverseRefusesASingularLeadingBlock) {
    hxMat4 swap = hxMat4::ZERO;   // rows 0<->2 and 1<->3
    swap[0][2] = swap[1][3] = swap[2][0] = swap[3][1] = 1.0f;
    hxMat4 careful = swap, quick = swap;
    ASSERT_TRUE(careful.InverseSelf());
    EXPECT_EQ(careful, swap.Transpose());
    EXPECT_FALSE(quick.InverseSelfQuick());
    EXPECT_EQ(quick, swap);

    hxMatX shift5(5, 5), shift6(6, 6);   // cyclic shifts by three: leading 3x3 block is zero
    shift5.Zero();
    shift6.Zero();
    // In the 5x5 shift, rows 0 and 1 have their ones in columns 3 and 4, so two rows of the
    // leading block are zero; row 2 wraps round to column 0. In the 6x6 shift the first three rows
    // use columns 3 to 5. Either way the leading block has determinant 0 while the whole matrix is
    // a permutation and regular.
    for (int i = 0; i < 5; i++) shift5[i][(i + 3) % 5] = 1.0f;
    for (int i = 0; i < 6; i++) shift6[i][(i + 3) % 6] = 1.0f;
    hxMat5 s5 = FromMatX<hxMat5, 5>(shift5), q5 = s5;
    hxMat6 s6 = FromMatX<hxMat6, 6>(shift6), q6 = s6;
    ASSERT_TRUE(s5.InverseSelf());
    ASSERT_TRUE(s6.InverseSelf());
    EXPECT_LT(DistanceFromIdentity(shift5, ToMatX<hxMat5, 5>(s5)), 1e-6);
    EXPECT_LT(DistanceFromIdentity(shift6, ToMatX<hxMat6, 6>(s6)), 1e-6);
    EXPECT_FALSE(q5.InverseSelfQuick());
    EXPECT_FALSE(q6.InverseSelfQuick());
    hxMatX x6 = shift6;
    EXPECT_FALSE(x6.InverseFastSelf());
    EXPECT_TRUE(SameBits(x6, shift6));
    // Inverts the same object the fast form has just refused, which works because the refusal left
    // it intact.
    EXPECT_TRUE(x6.InverseSelf());
}

// The dispatchers give exactly the fixed-size routines' results, the 2x2 case included,
// whose double reciprocal differs from a float one in the last bit for this matrix.
TEST(MatrixInverseTest, DispatchGivesTheFixedSizeInversesBitForBit) {
    hxMatX two(2, 2);
    two[0][0] = 0.86541748f;
    two[0][1] = 0.978088379f;
    two[1][0] = 0.294311523f;
    two[1][1] = 1.64691162f;
    for (int seed = 0; seed < 6; seed++) {
        hxMatX a2, a3, a4, a5, a6;
        if (seed == 0) {
            a2 = two;
        } else {
            FillRandom(a2, 2, 20 + seed);
        }
        FillRandom(a3, 3, 30 + seed);
        FillRandom(a4, 4, 40 + seed);
        FillRandom(a5, 5, 50 + seed);
        FillRandom(a6, 6, 60 + seed);
        // Takes the expected results already converted to hxMatX. A failing ASSERT inside the
        // lambda leaves only the lambda, so the remaining sizes of this seed are still checked.
        auto check = [](const hxMatX& a, auto careful, auto quick) {
            hxMatX m = a, f = a;
            ASSERT_TRUE(m.InverseSelf());
            ASSERT_TRUE(f.InverseFastSelf());
            EXPECT_TRUE(SameBits(m, careful)) << a.numRows;
            EXPECT_TRUE(SameBits(f, quick)) << a.numRows;
        };
        hxMat2 c2 = FromMatX<hxMat2, 2>(a2), q2 = c2;
        ASSERT_TRUE(c2.InverseSelf() && q2.InverseSelfQuick());
        check(a2, ToMatX<hxMat2, 2>(c2), ToMatX<hxMat2, 2>(q2));
        // The 3x3 type names its pair Invert and InvertFast; they play the same roles as
        // InverseSelf and InverseSelfQuick on the other sizes.
        hxMat3 c3 = FromMatX<hxMat3, 3>(a3), q3 = c3;
        ASSERT_TRUE(c3.Invert() && q3.InvertFast());
        check(a3, ToMatX<hxMat3, 3>(c3), ToMatX<hxMat3, 3>(q3));
        hxMat4 c4 = FromMatX<hxMat4, 4>(a4), q4 = c4;
        ASSERT_TRUE(c4.InverseSelf() && q4.InverseSelfQuick());
        check(a4, ToMatX<hxMat4, 4>(c4), ToMatX<hxMat4, 4>(q4));
        hxMat5 c5 = FromMatX<hxMat5, 5>(a5), q5 = c5;
        ASSERT_TRUE(c5.InverseSelf() && q5.InverseSelfQuick());
        check(a5, ToMatX<hxMat5, 5>(c5), ToMatX<hxMat5, 5>(q5));
        hxMat6 c6 = FromMatX<hxMat6, 6>(a6), q6 = c6;
        ASSERT_TRUE(c6.InverseSelf() && q6.InverseSelfQuick());
        check(a6, ToMatX<hxMat6, 6>(c6), ToMatX<hxMat6, 6>(q6));
    }
}

TEST(MatrixInverseTest, FixedSizeDeterminantsAgreeWithEigen) {
    for (int seed = 0; seed < 10; seed++) {
        hxMatX a4, a5, a6;
        FillRandom(a4, 4, 40 + seed, false);
        FillRandom(a5, 5, 50 + seed, false);
        FillRandom(a6, 6, 60 + seed, false);
        // Reference value computed in double precision. The absolute tolerance of 1e-5 suits the
        // unweighted input, whose entries stay within [-1, 1] and keep the determinants small.
        auto eigenDet = [](const hxMatX& m) {
            Eigen::MatrixXd e(m.numRows, m.numColumns);
            for (int r = 0; r < m.numRows; r++)
                for (int c = 0; c < m.numColumns; c++) e(r, c) = m[r][c];
            return e.determinant();
        };
        // The extra parentheses are needed: without them the preprocessor would split the macro
        // argument at the comma in the template argument list.
        EXPECT_NEAR((FromMatX<hxMat4, 4>(a4).Determinant()), eigenDet(a4), 1e-5);
        EXPECT_NEAR((FromMatX<hxMat5, 5>(a5).Determinant()), eigenDet(a5), 1e-5);
        EXPECT_NEAR((FromMatX<hxMat6, 6>(a6).Determinant()), eigenDet(a6), 1e-5);
    }
    EXPECT_EQ(hxMat6::IDENTITY.Determinant(), 1.0f);
    EXPECT_EQ(hxMat4::IDENTITY.Determinant(), 1.0f);
    hxMat6 twoRows = hxMat6::IDENTITY;
    // Rows 1 and 4 both become 1 to 6. With such small integers the terms cancel exactly, so the
    // determinant must be 0 and not merely close to it.
    for (int c = 0; c < 6; c++) twoRows[1][c] = twoRows[4][c] = static_cast<float>(c + 1);
    EXPECT_EQ(twoRows.Determinant(), 0.0f);
    hxMat4 neg = hxMat4::IDENTITY;
    neg[3][3] = -3.0f;
    EXPECT_EQ(neg.Determinant(), -3.0f);
}

TEST(MatrixInverseTest, FixedSizeTransposeAndText) {
    hxMatX a;
    FillRandom(a, 5, 77, false);
    hxMat5 m = FromMatX<hxMat5, 5>(a), copy = m;
    hxMat5 t = m.Transpose();
    EXPECT_EQ(m, copy);
    EXPECT_EQ(t[1][3], m[3][1]);
    m.TransposeSelf();
    EXPECT_EQ(m, t);
    m.TransposeSelf();
    EXPECT_EQ(std::memcmp(&m, &copy, sizeof(m)), 0);

    EXPECT_STREQ(hxMat4::IDENTITY.ToString(0), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    hxVec4 v(1, 2, 3, 4);
    hxMat4 s = hxMat4::IDENTITY * 2.0f;
    s[0][3] = 1.0f;
    // The first component is 2 * 1 + 1 * 4 = 6. Treating v as a row vector would give (2, 4, 6, 9)
    // instead, so the off-diagonal element tells the two conventions apart.
    hxVec4 sv = s * v;   // column vector
    EXPECT_EQ(sv, hxVec4(6, 4, 6, 8));
}

TEST(MatrixInverseTest, GaussJordanAndTriangularInverses) {
    hxMatX p(4, 4);
    p.Zero();
    // No row has its one on the diagonal, so the elimination cannot succeed without choosing
    // pivots elsewhere. The inverse of a permutation matrix is its transpose, which gives an exact
    // expected result.
    const int perm[4] = {2, 0, 3, 1};
    for (int i = 0; i < 4; i++) p[i][perm[i]] = 1.0f;
    hxMatX gj = p;
    ASSERT_TRUE(gj.Inverse_GaussJordan());
    hxMatX pt;
    pt = p.Transpose();
    EXPECT_TRUE(SameBits(gj, pt));

    hxMatX zeroRow;
    FillRandom(zeroRow, 4, 5);
    for (int j = 0; j < 4; j++) zeroRow[2][j] = 0.0f;
    EXPECT_FALSE(zeroRow.Inverse_GaussJordan());

    hxMatX lower;
    FillRandom(lower, 6, 9);
    hxMatX upper = lower;
    // Splits one random matrix into its two triangles. Both keep the weighted diagonal, which is
    // what makes each of them invertible.
    for (int i = 0; i < 6; i++) {
        for (int j = 0; j < 6; j++) {
            if (j > i) lower[i][j] = 0.0f;
            if (j < i) upper[i][j] = 0.0f;
        }
    }
    hxMatX li = lower, ui = upper;
    ASSERT_TRUE(li.LowerTriangularInverse());
    ASSERT_TRUE(ui.UpperTriangularInverse());
    EXPECT_LT(DistanceFromIdentity(lower, li), 1e-5);
    EXPECT_LT(DistanceFromIdentity(upper, ui), 1e-5);

    hxMatX broken = lower;
    broken[2][2] = 0.0f;
    hxMatX expected = li;   // rows 0 and 1 of the inverse depend only on rows 0 and 1
    ASSERT_FALSE(broken.LowerTriangularInverse());
    for (int i = 0; i < 2; i++)
        for (int j = 0; j <= i; j++) EXPECT_FLOAT_EQ(broken[i][j], expected[i][j]);
    // Row 3 lies after the zero pivot in row 2 and still holds its input, while rows 0 and 1 are
    // already inverted. Unlike InverseSelf, a failed triangular inverse therefore leaves a partly
    // changed matrix.
    EXPECT_EQ(broken[3][1], lower[3][1]);
}

TEST(MatrixInverseTest, InverseUpdatesTrackTheChangedMatrix) {
    const int n = 6;
    hxMatX a;
    FillRandom(a, n, 123);
    hxVecX v(n), w(n);
    for (int i = 0; i < n; i++) {
        v[i] = 0.1f * static_cast<float>(i + 1);
        w[i] = 0.05f * static_cast<float>(n - i);
    }

    hxMatX inv = a;
    ASSERT_TRUE(inv.Invert());
    // Each update is checked the same way: the inverse is updated in place, the same change is
    // applied to a copy of a, and the two must still multiply to the identity. Both calls must get
    // identical arguments.
    ASSERT_TRUE(inv.Inverse_UpdateRankOne(v, w, 0.5f));
    hxMatX changed = a;
    changed.UpdateRankOne(v, w, 0.5f);
    EXPECT_LT(DistanceFromIdentity(changed, inv), 1e-4);

    inv = a;
    ASSERT_TRUE(inv.Invert());
    ASSERT_TRUE(inv.Inverse_UpdateRowColumn(v, w, 2));
    changed = a;
    changed.UpdateRowColumn(v, w, 2);
    EXPECT_LT(DistanceFromIdentity(changed, inv), 1e-4);

    // Grow by a row and column, then take them away again.
    inv = a;
    ASSERT_TRUE(inv.Invert());
    hxMatX start = inv;
    hxVecX col(n + 1), row(n + 1);
    for (int i = 0; i <= n; i++) {
        col[i] = 0.2f * static_cast<float>(i % 3);
        row[i] = -0.1f * static_cast<float>(i % 4);
    }
    col[n] = 3.0f;
    row[n] = 0.0f;   // the grown corner is col[n] + row[n]
    ASSERT_TRUE(inv.Inverse_UpdateIncrement(col, row));
    hxMatX grown = a;
    grown.UpdateIncrement(col, row);
    EXPECT_LT(DistanceFromIdentity(grown, inv), 1e-4);
    // The decrement is given the last column and row as they stand in the grown matrix, so the
    // corner value 3 appears whole in both vectors, whereas the increment took it as a sum of two
    // parts.
    hxVecX gcol(n + 1), grow(n + 1);
    for (int i = 0; i <= n; i++) {
        gcol[i] = grown[i][n];
        grow[i] = grown[n][i];
    }
    ASSERT_TRUE(inv.Inverse_UpdateDecrement(gcol, grow, n));
    // The size must be back to n before the flat comparison with start, which reads n * n elements
    // from both.
    ASSERT_EQ(inv.numRows, n);
    double d = 0.0;
    for (int i = 0; i < n * n; i++) d = std::max(d, static_cast<double>(std::fabs(inv.mat[i] - start.mat[i])));
    EXPECT_LT(d, 1e-4);

    // beta = 0: v = w = e0 and alpha = -A(0,0) on the inverse of a diagonal matrix.
    hxMatX diag;
    diag.Identity(3, 3);
    diag[0][0] = 4.0f;
    hxMatX dinv = diag;
    ASSERT_TRUE(dinv.Invert());
    hxMatX before = dinv;
    hxVecX e0(3);
    e0.Zero();
    e0[0] = 1.0f;
    // The inverse holds 0.25 at (0,0), so beta = 1 + (-4) * 0.25 is exactly 0. The changed matrix
    // would have 4 - 4 = 0 there and be singular, so the update must refuse and leave the inverse
    // as it was.
    EXPECT_FALSE(dinv.Inverse_UpdateRankOne(e0, e0, -4.0f));
    EXPECT_TRUE(SameBits(dinv, before));
}
