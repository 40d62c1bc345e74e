// hxVecX and hxMatX: storage kinds, temporaries, resizing, surgery, products, updates and
// property tests, checked against plain loops and Eigen.
#include "baselib/math/MatX.h"
#include "baselib/simd/Simd.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace {

// The engine is seeded from the argument, so each run sees the same matrix. Elements are written
// straight through mat, which is packed row after row with no padding between rows, so rows *
// columns floats cover the whole matrix.
void FillRandom(hxMatX& m, int rows, int columns, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    m.SetSize(rows, columns);
    for (int i = 0; i < rows * columns; i++) m.mat[i] = dist(gen);
}

// The vector counterpart, with the range fixed at -1 to 1. SetSize must come first, since it
// provides the storage that the loop writes to.
void FillRandom(hxVecX& v, int size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    v.SetSize(size);
    for (int i = 0; i < size; i++) v.p[i] = dist(gen);
}

// Widening to double makes the reference far more precise than the float result it judges, so the
// tolerances measure the library's error and not Eigen's.
Eigen::MatrixXd ToEigen(const hxMatX& m) {
    Eigen::MatrixXd e(m.numRows, m.numColumns);
    for (int r = 0; r < m.numRows; r++)
        for (int c = 0; c < m.numColumns; c++) e(r, c) = m[r][c];
    return e;
}

// Checks the floats between the last element and the next multiple of four. For n = 6 these are
// p[6] and p[7]; for n = 8 there are none and the answer is true. The block must therefore reach
// the rounded count.
bool SpareFloatsZero(const float* p, int n) {
    for (int i = n; i < hxRoundFloatCount(n); i++) {
        if (p[i] != 0.0f) return false;
    }
    return true;
}

}  // namespace

TEST(MatXTest, DefaultObjectsHoldNothing) {
    hxVecX v;
    hxMatX m;
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.alloced, 0);
    EXPECT_EQ(v.p, nullptr);
    EXPECT_EQ(m.numRows, 0);
    EXPECT_EQ(m.numColumns, 0);
    EXPECT_EQ(m.alloced, 0);
    EXPECT_EQ(m.mat, nullptr);
}

TEST(MatXTest, SetSizeRoundsAlignsAndZeroesSpareFloats) {
    hxMatX m(3, 3);
    // Nine elements round up to 12 floats, three groups of four, and the block starts on a 16-byte
    // boundary as four-float vector loads need.
    EXPECT_EQ(m.alloced, 12);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.mat) % 16, 0u);
    // The whole block is filled, spare floats included, so that a zero found later can only come
    // from SetSize.
    for (int i = 0; i < 12; i++) m.mat[i] = 7.0f;
    float* block = m.mat;
    m.SetSize(2, 3);   // fewer elements: same block, spare floats cleared
    EXPECT_EQ(m.mat, block);
    EXPECT_EQ(m.alloced, 12);
    // Six elements round to eight, so floats 6 and 7 must now be zero although the block still
    // holds 12.
    EXPECT_TRUE(SpareFloatsZero(m.mat, 6));

    hxVecX v(5);
    EXPECT_EQ(v.alloced, 8);
    for (int i = 0; i < 8; i++) v.p[i] = 1.0f;
    v.SetSize(1);
    EXPECT_TRUE(SpareFloatsZero(v.p, 1));
}

// Re-sizing within the block, for every count of spare floats (none to three): exactly the spare
// floats are cleared, the elements and the rest of the block keep what they held.
TEST(MatXTest, SetSizeInPlaceClearsOnlyTheSpareFloats) {
    constexpr int BLOCK = 16;
    for (int n = 1; n <= 12; n++) {
        SCOPED_TRACE(n);
        const int rounded = hxRoundFloatCount(n);
        hxMatX m(4, 4);
        hxVecX v(BLOCK);
        // Each float gets its index plus one, so none is zero and a cleared float cannot pass for
        // a kept one.
        for (int i = 0; i < BLOCK; i++) m.mat[i] = v.p[i] = float(i + 1);
        m.SetSize(1, n);
        v.SetSize(n);
        for (const float* p : {static_cast<const float*>(m.mat), static_cast<const float*>(v.p)}) {
            // For n = 5 the rounded count is 8: floats 5, 6 and 7 must be zero, while 0 to 4 and 8
            // to 15 still hold their index plus one.
            for (int i = 0; i < BLOCK; i++) EXPECT_EQ(p[i], i >= n && i < rounded ? 0.0f : float(i + 1)) << i;
        }
        EXPECT_EQ(m.alloced, BLOCK);
        EXPECT_EQ(v.alloced, BLOCK);
    }
}
TEST(MatXTest, BorrowedStorageIsNeverReallocated) {
    // Borrowed storage does not grow, so the caller's buffer must hold the largest size asked for.
    // The 7 x 7 matrix needs 49 floats, 52 when rounded, and 64 are there.
    alignas(16) float buffer[64] = {};
    hxMatX m;
    m.SetData(2, 2, buffer);
    // An alloced of -1 marks storage that the object does not own; the later size changes must
    // keep both the mark and the pointer.
    EXPECT_EQ(m.alloced, -1);
    m.SetSize(6, 6);
    EXPECT_EQ(m.mat, buffer);
    m.Resize(7, 7, true);
    EXPECT_EQ(m.mat, buffer);
    EXPECT_EQ(m.alloced, -1);

    alignas(16) float vbuffer[16] = {};
    hxVecX v;
    v.SetData(3, vbuffer);
    v.SetSize(12);
    v.Resize(14);
    EXPECT_EQ(v.p, vbuffer);
    EXPECT_EQ(v.alloced, -1);
}

TEST(MatXTest, ResizeKeepsOverlapInBothPaths) {
    // 2x3 -> 3x2 with makeZero, in place (block of 8 floats is large enough).
    hxMatX m(2, 3);
    for (int i = 0; i < 6; i++) m.mat[i] = static_cast<float>(i + 1);   // [1 2 3; 4 5 6]
    m.Resize(3, 2, true);
    // The rows shrink from three to two elements, so the second row moves from offset 3 to offset
    // 2: 3 and 6 are dropped, 4 and 5 slide down, and the new third row is zero.
    const float expected[6] = {1, 2, 4, 5, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(m.mat[i], expected[i]) << i;

    // Growing columns and rows, in place and through a new block.
    for (bool reserve : {true, false}) {
        hxMatX g;
        // Sizing to 8 x 8 first leaves a block of 64 floats, so the growth to 20 elements happens
        // in place. Without it the 3 x 2 block holds only 8 floats and a new one is needed.
        if (reserve) g.SetSize(8, 8);
        g.SetSize(3, 2);
        for (int i = 0; i < 6; i++) g.mat[i] = static_cast<float>(i + 1);
        g.Resize(4, 5, true);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 5; c++) {
                // The old matrix had two columns, so the element at (r, c) held r * 2 + c + 1; for
                // (2, 1) that is 6. Everything outside the old 3 x 2 corner must be zero.
                float want = (r < 3 && c < 2) ? static_cast<float>(r * 2 + c + 1) : 0.0f;
                EXPECT_EQ(g[r][c], want) << reserve << " " << r << "," << c;
            }
        }
        EXPECT_TRUE(SpareFloatsZero(g.mat, 20));
    }

    hxVecX v(3);
    v[0] = 1; v[1] = 2; v[2] = 3;
    // Three elements occupy a block of four floats, so nine force a new block and the old values
    // must be carried over. No zeroing is requested, so the new elements themselves are not
    // checked.
    v.Resize(9);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_TRUE(SpareFloatsZero(v.p, 9));
}

TEST(MatXTest, TemporariesDoNotOverlapAndRestartAfterAssignment) {
    hxMatX a;
    FillRandom(a, 3, 5, 1);
    hxMatX t1 = a.Transpose();
    hxMatX t2 = a.Transpose();
    EXPECT_TRUE(hxMatX::InTempPool(t1.mat));
    EXPECT_TRUE(hxMatX::InTempPool(t2.mat));
    // Both temporaries are alive, so the second must start at or after the end of the first one's
    // block, counted in rounded floats.
    EXPECT_GE(t2.mat, t1.mat + t1.alloced);

    hxMatX copy;
    copy = a;
    // The live temporaries keep their storage; only once they are gone does the pool restart.
    hxMatX t3 = a.Transpose();
    EXPECT_GE(t3.mat, t2.mat + t2.alloced);
}

TEST(MatXTest, PoolRestartsWhenNoTemporaryIsAlive) {
    hxMatX a;
    FillRandom(a, 4, 4, 2);
    hxMatX sink;
    // The temporaries of these two assignments die at the end of their statements, so none is
    // alive when t is made and it must get the very first float of the pool.
    sink = a.Transpose();
    sink = a * a;
    hxMatX t = a.Transpose();
    EXPECT_EQ(t.mat, hxMatX::tempPool);
}

// More live temporaries than the pool holds, and one larger than the whole pool: each keeps its
// own values instead of overwriting another.
TEST(MatXTest, TemporariesBeyondThePoolNeverOverwriteLiveOnes) {
    hxMatX a, b, c, big;
    FillRandom(a, 20, 20, 3);
    FillRandom(b, 20, 20, 4);
    FillRandom(c, 20, 20, 5);
    FillRandom(big, 40, 40, 6);
    // All four results stay alive to the end of the test and are compared only after the last one
    // is made, so a later allocation that overwrote an earlier one would show.
    hxMatX ta = a.Transpose();
    hxMatX tb = b.Transpose();
    hxMatX tc = c.Transpose();     // 1200 floats live in a pool of 1024
    hxMatX tbig = big.Transpose(); // 1600 floats, more than the pool
    for (int r = 0; r < 20; r++) {
        for (int k = 0; k < 20; k++) {
            ASSERT_EQ(ta[k][r], a[r][k]);
            ASSERT_EQ(tb[k][r], b[r][k]);
            ASSERT_EQ(tc[k][r], c[r][k]);
        }
    }
    for (int r = 0; r < 40; r++)
        for (int k = 0; k < 40; k++) ASSERT_EQ(tbig[k][r], big[r][k]);

    hxVecX va, vb;
    FillRandom(va, 600, 7);
    FillRandom(vb, 600, 8);
    // The same for vectors: two results of 600 floats are alive at once, together more than the
    // 1024 floats of the pool.
    hxVecX na = -va;
    hxVecX nb = -vb;
    for (int i = 0; i < 600; i++) {
        ASSERT_EQ(na[i], -va[i]);
        ASSERT_EQ(nb[i], -vb[i]);
    }
}

TEST(MatXTest, UnaryMinusFlipsSignBits) {
    hxVecX v(3);
    v[0] = 0.0f; v[1] = -2.5f; v[2] = 1.0f;
    hxVecX n;
    n = -v;
    // The bits are compared because -0 == 0 holds for floats. Computing 0 - v would give +0 here;
    // only a real sign flip gives 0x80000000.
    EXPECT_EQ(std::bit_cast<uint32_t>(n[0]), 0x80000000u);
    EXPECT_EQ(n[1], 2.5f);
    EXPECT_EQ(n[2], -1.0f);
}

TEST(MatXTest, ProductsAgreeWithEigen) {
    hxMatX a, b;
    FillRandom(a, 7, 5, 10);
    FillRandom(b, 5, 9, 11);
    hxMatX ab;
    ab = a * b;
    // The three dimensions 7, 5 and 9 all differ, so a mix-up of rows, columns or the inner length
    // cannot go unnoticed.
    Eigen::MatrixXd ref = ToEigen(a) * ToEigen(b);
    ASSERT_EQ(ab.numRows, 7);
    ASSERT_EQ(ab.numColumns, 9);
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 9; c++) EXPECT_NEAR(ab[r][c], ref(r, c), 1e-5);

    hxVecX v, w;
    FillRandom(v, 5, 12);
    FillRandom(w, 7, 13);
    // The result vectors are sized by the caller: one element per row for Multiply, one per column
    // for TransposeMultiply.
    hxVecX av(7), atw(5);
    a.Multiply(av, v);
    a.TransposeMultiply(atw, w);
    Eigen::VectorXd ev(5), ew(7);
    for (int i = 0; i < 5; i++) ev(i) = v[i];
    for (int i = 0; i < 7; i++) ew(i) = w[i];
    Eigen::VectorXd rav = ToEigen(a) * ev, ratw = ToEigen(a).transpose() * ew;
    for (int i = 0; i < 7; i++) EXPECT_NEAR(av[i], rav(i), 1e-5);
    for (int i = 0; i < 5; i++) EXPECT_NEAR(atw[i], ratw(i), 1e-5);
}

// The products are the vector processor's, bit for bit: a long inner dimension's sums are kept
// in double there, where a float loop rounds at each step.
TEST(MatXTest, TheProductsAreTheProcessorsBitForBit) {
    // The processor is global and may not exist yet when this test runs. One is created only if
    // needed and released at the end only in that case, so other tests find the state they had.
    hxSIMDProcessor* const saved = activeSIMD;
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    // None of these inner lengths is a multiple of four, so code that works in groups of four has
    // a remainder to handle each time.
    for (const int k : {3, 7, 29}) {
        hxMatX a, b;
        FillRandom(a, 6, k, 20 + k);
        FillRandom(b, k, 5, 40 + k);
        hxMatX viaOperator;
        viaOperator = a * b;
        hxMatX viaProcessor;
        viaProcessor.SetSize(6, 5);
        activeSIMD->MatX_MultiplyMatX(viaProcessor, a, b);
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 5; c++) EXPECT_EQ(viaOperator[r][c], viaProcessor[r][c]) << k << " " << r << " " << c;
        // The products with a vector too.
        hxVecX v, w;
        FillRandom(v, k, 60 + k);
        FillRandom(w, 6, 80 + k);
        hxVecX av(6), avProcessor(6), atw(k), atwProcessor(k);
        a.Multiply(av, v);
        activeSIMD->MatX_MultiplyVecX(avProcessor, a, v);
        a.TransposeMultiply(atw, w);
        activeSIMD->MatX_TransposeMulVecX(atwProcessor, a, w);
        for (int i = 0; i < 6; i++) EXPECT_EQ(av[i], avProcessor[i]) << k << " " << i;
        for (int i = 0; i < k; i++) EXPECT_EQ(atw[i], atwProcessor[i]) << k << " " << i;
    }
    if (saved == nullptr) hxSIMD::Release();
}

TEST(MatXTest, RowAndColumnSurgery) {
    // Each element holds its own index, row * n + column, so after any surgery its value tells
    // where it came from.
    auto numbered = [](int n) {
        hxMatX m(n, n);
        for (int i = 0; i < n * n; i++) m.mat[i] = static_cast<float>(i);
        return m;
    };
    // The first, a middle and the last row cover the cases where everything, a part or nothing
    // behind the gap has to move.
    for (int r : {0, 2, 4}) {
        hxMatX m = numbered(5);
        m.RemoveRowColumn(r);
        ASSERT_EQ(m.numRows, 4);
        ASSERT_EQ(m.numColumns, 4);
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                // Indices at or past the removed one come from one place further on. With r = 2,
                // element (2, 1) comes from (3, 1) and must hold 3 * 5 + 1 = 16.
                int si = i < r ? i : i + 1, sj = j < r ? j : j + 1;
                EXPECT_EQ(m[i][j], static_cast<float>(si * 5 + sj)) << r;
            }
        }
        EXPECT_TRUE(SpareFloatsZero(m.mat, 16));
    }
    hxMatX m = numbered(3);
    m.RemoveColumn(1);
    const float afterColumn[6] = {0, 2, 3, 5, 6, 8};
    for (int i = 0; i < 6; i++) EXPECT_EQ(m.mat[i], afterColumn[i]);
    // After the column is gone the rows are 0 2, 3 5 and 6 8; the swap brings 6 8 to the top and 0
    // 2 to the bottom.
    m.SwapRows(0, 2);
    EXPECT_EQ(m[0][0], 6.0f);
    EXPECT_EQ(m[2][1], 2.0f);

    hxMatX t = numbered(5);
    t.ZeroOutsideTriDiagonal();
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) EXPECT_EQ(t[i][j] == 0.0f, std::abs(i - j) > 1 || (i == 0 && j == 0)) << i << j;
}

TEST(MatXTest, PlainUpdates) {
    hxMatX m;
    m.Zero(3, 3);
    hxVecX v(3), w(3);
    v[0] = 1; v[1] = 2; v[2] = 3;
    w[0] = 10; w[1] = 20; w[2] = 30;
    // The first vector is added to column 1 and the second to row 1. They cross at the diagonal,
    // which gets both: 2 + 20 = 22.
    m.UpdateRowColumn(v, w, 1);
    EXPECT_EQ(m[1][1], 22.0f);   // v[1] + w[1]
    EXPECT_EQ(m[0][1], 1.0f);
    EXPECT_EQ(m[1][2], 30.0f);
    m.Zero();
    // In the symmetric form the same vector goes to the row and the column, but the diagonal must
    // take it just once: 2, not 4.
    m.UpdateRowColumnSymmetric(v, 1);
    EXPECT_EQ(m[1][1], 2.0f);    // once
    EXPECT_EQ(m[0][1], 1.0f);
    EXPECT_EQ(m[1][0], 1.0f);

    m.Zero();
    m.UpdateRankOne(v, w, 0.5f);
    // Row index from v, column index from w: 0.5 * v[2] * w[1] = 0.5 * 3 * 20 = 30.
    EXPECT_EQ(m[2][1], 30.0f);
    m.Zero();
    m.UpdateRankOneSymmetric(v, 2.0f);
    // 2 * v[1] * v[2] = 2 * 2 * 3 = 12.
    EXPECT_EQ(m[1][2], 12.0f);

    hxMatX g;
    g.Identity(2, 2);
    hxVecX c(3), r(3);
    c[0] = 5; c[1] = 6; c[2] = 7;
    r[0] = 8; r[1] = 9; r[2] = 99;
    // The new corner element is taken from the column vector, so it becomes 7; the 99 at the end
    // of the row vector must not appear in the result.
    g.UpdateIncrement(c, r);
    const float grown[9] = {1, 0, 5, 0, 1, 6, 8, 9, 7};
    for (int i = 0; i < 9; i++) EXPECT_EQ(g.mat[i], grown[i]) << i;
    // The matrix has grown to 3 x 3, so it is set back to 2 x 2 before the symmetric form grows it
    // again.
    g.SetSize(2, 2);
    g.Identity();
    g.UpdateIncrementSymmetric(c);
    const float grownSym[9] = {1, 0, 5, 0, 1, 6, 5, 6, 7};
    for (int i = 0; i < 9; i++) EXPECT_EQ(g.mat[i], grownSym[i]) << i;
}

TEST(MatXTest, PropertyTests) {
    hxMatX rot(2, 2);   // a quarter turn: orthogonal, yet its square is minus the identity
    rot[0][0] = 0; rot[0][1] = -1; rot[1][0] = 1; rot[1][1] = 0;
    EXPECT_TRUE(rot.IsOrthogonal(1e-6f));
    EXPECT_TRUE(rot.IsOrthonormal(1e-6f));
    hxMatX scaled = rot;
    // The rows are still at right angles to each other, but one now has length 2, so the matrix
    // times its transpose is no longer the identity.
    scaled[0][1] = -2;
    EXPECT_FALSE(scaled.IsOrthogonal(1e-6f));
    // A matrix that is not square must be refused on its shape alone; its elements were not set,
    // so the answer may not depend on them.
    EXPECT_FALSE(hxMatX(2, 3).IsOrthogonal(1.0f));
    EXPECT_TRUE(hxMatX(0, 0).IsOrthonormal(0.0f));

    hxMatX z(2, 2);
    z[0][0] = 1; z[0][1] = -1e6f; z[1][0] = 0.01f; z[1][1] = 1;
    // Off-diagonal elements may be as negative as they like but positive only up to epsilon. A
    // value equal to epsilon still passes; 0.0101 does not.
    EXPECT_TRUE(z.IsZMatrix(0.01f));
    z[1][0] = 0.0101f;
    EXPECT_FALSE(z.IsZMatrix(0.01f));

    hxMatX p(3, 3);
    const float pd[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    for (int i = 0; i < 9; i++) p.mat[i] = pd[i];
    // A P-matrix has positive principal minors; the leading ones here are 4, 4 * 3 - 1 * 1 = 11
    // and 18.
    EXPECT_TRUE(p.IsPMatrix(0.0f));
    p[0][0] = 0.5f;
    EXPECT_FALSE(p.IsPMatrix(0.5f));   // leading element equal to epsilon
    hxMatX q(2, 2);
    q[0][0] = 1; q[0][1] = 2; q[1][0] = 2; q[1][1] = 1;   // determinant -3
    // Both diagonal elements are positive, so the refusal has to come from the 2 x 2 determinant,
    // 1 - 4 = -3.
    EXPECT_FALSE(q.IsPMatrix(0.0f));
    EXPECT_TRUE(hxMatX(0, 0).IsPMatrix(0.0f));
}

TEST(MatXTest, ToStringListsElementsRowMajor) {
    hxMatX m(2, 2);
    m[0][0] = 1; m[0][1] = 0.5f; m[1][0] = -2; m[1][1] = 0.25f;
    // The argument limits the decimals, trailing zeros are dropped, and nothing marks the end of a
    // row.
    EXPECT_STREQ(m.ToString(2), "1 0.5 -2 0.25");
    hxVecX v(3);
    v[0] = 1; v[1] = 0.5f; v[2] = -2;
    EXPECT_STREQ(v.ToString(2), "1 0.5 -2");
}

TEST(MatXTest, RandomFollowsTheLibraryGenerator) {
    hxMatX m;
    m.Random(2, 3, 5, -1.0f, 3.0f);
    uint32_t seed = 5;
    for (int i = 0; i < 6; i++) {
        // The expected value repeats the generator step by step. From seed 5 the first state is 5
        // * 69069 + 1 = 345346, whose low 15 bits are 17666; divided by 32768 that is about 0.539,
        // which the range -1 to 3 turns into about 1.157.
        seed = seed * 69069u + 1u;
        EXPECT_EQ(m.mat[i], -1.0f + 4.0f * (static_cast<float>(seed & 0x7fff) / 32768.0f)) << i;
    }
    hxVecX v;
    v.Random(6, 5, -1.0f, 3.0f);
    // Seed and range are the same, so the vector must draw the same numbers in the same order as
    // the matrix.
    for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], m.mat[i]);
}
