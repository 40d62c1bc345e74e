// The generic processor's matrix operations: products against plain loops bit for bit, the
// triangular solves and LDL^T against their definitions, on exact-size heap storage.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Runs the matrix operations of one shared generic processor on heap blocks with no spare room and
// compares them with results worked out here. Where rounding matters, the expected value repeats
// the float and double steps in the same order and is compared by bit pattern; elsewhere the
// result is put back into its equation under a tolerance. ExactMat and ExactVec own the floats and
// lend them to hxMatX and hxVecX, which the processor takes. The factorisation overwrites its
// input, so the tests keep a copy or known values to compare with.
hxSIMD_Generic generic;

// A matrix and a vector over exactly rows * columns (or size) heap floats that they borrow.
struct ExactMat {
    // Declared before m, so it outlives m during destruction. There is no padding, so a heap
    // checker can report an access one float past the end.
    std::unique_ptr<float[]> block;
    hxMatX m;
    ExactMat(int rows, int columns, hxRandom* random = nullptr) : block(new float[rows * columns]) {
        m.numRows = rows;
        m.numColumns = columns;
        m.alloced = -1;
        m.mat = block.get();
        for (int i = 0; i < rows * columns; i++) {
            block[i] = random != nullptr ? random->RandomFloatSigned() * 4.0f : 0.0f;
        }
    }
    // Runs before m's own destructor, which therefore does not see a pointer that block is about
    // to free.
    ~ExactMat() { m.mat = nullptr; }
    float& operator()(int r, int c) { return block[r * m.numColumns + c]; }
};

struct ExactVec {
    std::unique_ptr<float[]> block;
    hxVecX v;
    ExactVec(int size, hxRandom* random = nullptr) : block(new float[size]) {
        v.size = size;
        v.alloced = -1;
        v.p = block.get();
        for (int i = 0; i < size; i++) {
            block[i] = random != nullptr ? random->RandomFloatSigned() * 4.0f : 0.0f;
        }
    }
    ~ExactVec() { v.p = nullptr; }
    float& operator[](int i) { return block[i]; }
};

// Unlike ==, a comparison of patterns tells -0 from +0 and lets a NaN equal the same NaN.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

TEST(SimdMatrixTest, MatrixVectorProductsSumInFloatInIncreasingIndex) {
    hxRandom random(17);
    for (int rows = 1; rows <= 9; rows++) {
        for (int columns = 1; columns <= 9; columns++) {
            ExactMat mat(rows, columns, &random);
            ExactVec x(columns, &random), y(rows, &random);
            ExactVec out(rows, &random), outT(columns, &random);
            std::vector<float> start(out.block.get(), out.block.get() + rows);
            std::vector<float> startT(outT.block.get(), outT.block.get() + columns);
            auto rowSum = [&](int r) {
                float s = mat(r, 0) * x[0];
                for (int c = 1; c < columns; c++) s += mat(r, c) * x[c];
                return s;
            };
            auto columnSum = [&](int c) {
                float s = mat(0, c) * y[0];
                for (int r = 1; r < rows; r++) s += mat(r, c) * y[r];
                return s;
            };
            generic.MatX_MultiplyAddVecX(out.v, mat.m, x.v);
            for (int r = 0; r < rows; r++) ASSERT_EQ(Bits(out[r]), Bits(start[r] + rowSum(r)));
            generic.MatX_MultiplySubVecX(out.v, mat.m, x.v);
            // This runs on the result of the add above. The expression cannot be shortened to
            // start[r], because the addition rounds: in float (1 + 1e8) - 1e8 is 0, not 1.
            for (int r = 0; r < rows; r++) ASSERT_EQ(Bits(out[r]), Bits((start[r] + rowSum(r)) - rowSum(r)));
            generic.MatX_MultiplyVecX(out.v, mat.m, x.v);
            for (int r = 0; r < rows; r++) ASSERT_EQ(Bits(out[r]), Bits(rowSum(r)));

            generic.MatX_TransposeMulAddVecX(outT.v, mat.m, y.v);
            for (int c = 0; c < columns; c++) ASSERT_EQ(Bits(outT[c]), Bits(startT[c] + columnSum(c)));
            generic.MatX_TransposeMulSubVecX(outT.v, mat.m, y.v);
            for (int c = 0; c < columns; c++) {
                ASSERT_EQ(Bits(outT[c]), Bits((startT[c] + columnSum(c)) - columnSum(c)));
            }
            generic.MatX_TransposeMulVecX(outT.v, mat.m, y.v);
            for (int c = 0; c < columns; c++) ASSERT_EQ(Bits(outT[c]), Bits(columnSum(c)));
        }
    }
}

TEST(SimdMatrixTest, MatrixProductsRoundInFloatUpToSixTermsAndInDoubleAbove) {
    hxRandom random(23);
    for (int K = 1; K <= 9; K++) {
        for (int R : {1, 3, 6}) {
            for (int N : {1, 4, 6, 7}) {
                ExactMat a(R, K, &random), b(K, N, &random), at(K, R, &random);
                ExactMat out(R, N), outT(R, N);
                // Each term arrives as a product already rounded to float, so only the accumulator
                // changes with K. For K = 6 there are five float additions; for K = 7 there are
                // six in double and one rounding at the end. Both branches return float, as the
                // deduced return type requires.
                auto sum = [&](auto term) {
                    if (K <= 6) {
                        float s = term(0);
                        for (int k = 1; k < K; k++) s += term(k);
                        return s;
                    }
                    double s = term(0);
                    for (int k = 1; k < K; k++) s += static_cast<double>(term(k));
                    return static_cast<float>(s);
                };
                generic.MatX_MultiplyMatX(out.m, a.m, b.m);
                generic.MatX_TransMultiplyMatX(outT.m, at.m, b.m);
                for (int r = 0; r < R; r++) {
                    for (int c = 0; c < N; c++) {
                        ASSERT_EQ(Bits(out(r, c)), Bits(sum([&](int k) { return a(r, k) * b(k, c); })))
                            << K << " " << R << " " << N;
                        ASSERT_EQ(Bits(outT(r, c)), Bits(sum([&](int k) { return at(k, r) * b(k, c); })));
                    }
                }
            }
        }
    }
    // A destination of another shape receives the rows packed one after another.
    ExactMat a(2, 3, &random), b(3, 2, &random), wide(1, 4);
    generic.MatX_MultiplyMatX(wide.m, a.m, b.m);
    // The product is 2 x 2, so its element (1, 0) lands at index 1 * 2 + 0 = 2. Stepping by wide's
    // own four columns would give index 4, past the end of the block.
    EXPECT_EQ(Bits(wide.block[2]), Bits(a(1, 0) * b(0, 0) + a(1, 1) * b(1, 0) + a(1, 2) * b(2, 0)));
}

namespace {

// A unit lower-triangular factor with junk on and above the diagonal, which no solve may read.
void MakeLower(ExactMat& L, int n) {
    for (int i = 0; i < n; i++) {
        // A NaN spreads into any sum it enters, so a stray read shows up in the solution.
        for (int j = i; j < n; j++) L(i, j) = std::numeric_limits<float>::quiet_NaN();
        // Cancels the factor 4 of ExactMat's fill (4 * 0.25 = 1), which limits how fast the
        // solutions grow from row to row and so the rounding error held against the tolerance.
        for (int j = 0; j < i; j++) L(i, j) *= 0.25f;
    }
}

}  // namespace

TEST(SimdMatrixTest, TriangularSolvesSatisfyTheirSystems) {
    hxRandom random(31);
    for (int n = 0; n <= 19; n++) {
        ExactMat L(n, n, &random);
        MakeLower(L, n);
        ExactVec b(n, &random), x(n), xt(n);
        generic.MatX_LowerTriangularSolve(L.m, x.block.get(), b.block.get(), n, 0);
        generic.MatX_LowerTriangularSolveT(L.m, xt.block.get(), b.block.get(), n);
        for (int i = 0; i < n; i++) {
            // The diagonal counts as 1 and is NaN in storage, so each row's sum starts with the
            // unknown itself. The check is summed in double to keep its own rounding small beside
            // 1e-4.
            double lx = x[i], ltx = xt[i];
            for (int k = 0; k < i; k++) {
                lx += static_cast<double>(L(i, k)) * x[k];
            }
            for (int j = i + 1; j < n; j++) {
                ltx += static_cast<double>(L(j, i)) * xt[j];
            }
            EXPECT_NEAR(lx, b[i], 1e-4) << n << " " << i;
            EXPECT_NEAR(ltx, b[i], 1e-4) << n << " " << i;
        }
        if (n > 0 && n <= 7) {
            // Wholly in single precision, subtracting in index order.
            for (int i = 0; i < n; i++) {
                float s = b[i];
                for (int k = 0; k < i; k++) s -= L(i, k) * x[k];
                EXPECT_EQ(Bits(x[i]), Bits(s));
            }
            float last = b[n - 1];
            EXPECT_EQ(Bits(xt[n - 1]), Bits(last));
            for (int i = n - 2; i >= 0; i--) {
                float s = b[i];
                // The transposed solve finds the last unknown first and subtracts from the highest
                // index down, the reverse of the forward solve. In float another order can round
                // differently.
                for (int j = n - 1; j > i; j--) s -= L(j, i) * xt[j];
                EXPECT_EQ(Bits(xt[i]), Bits(s));
            }
        }
        if (n >= 8) {
            // Rows from 4 on: float products, four double sums, rounded once.
            for (int i = 4; i < n; i++) {
                std::vector<float> p(i);
                for (int k = 0; k < i; k++) p[k] = L(i, k) * x[k];
                double s[4] = {p[0], p[1], p[2], p[3]};
                int k = 4;
                // For i = 15 one block adds p[4] to p[11], and the tail then adds p[14] to s[0],
                // p[13] to s[1] and p[12] to s[2]. Fewer than eight products are left for the
                // tail, so the seven entries of order suffice.
                for (; k + 8 <= i; k += 8) {
                    for (int j = 0; j < 8; j++) s[(k + j) % 4] += p[k + j];
                }
                const int order[7] = {2, 1, 0, 3, 2, 1, 0};
                for (int j = i - 1; j >= k; j--) s[order[j - k]] += p[j];
                EXPECT_EQ(Bits(x[i]), Bits(static_cast<float>(b[i] - (s[0] + (s[1] + (s[2] + s[3]))))));
            }
        }
    }
}

TEST(SimdMatrixTest, ForwardSolveSkipsRowsAlreadySolved) {
    hxRandom random(37);
    for (int n : {5, 11}) {
        ExactMat L(n, n, &random);
        MakeLower(L, n);
        ExactVec b(n, &random), full(n), part(n);
        generic.MatX_LowerTriangularSolve(L.m, full.block.get(), b.block.get(), n, 0);
        // The first two rows are handed over as solved. A row that the solve failed to write would
        // keep -99 and differ from full.
        for (int i = 0; i < n; i++) part[i] = i < 2 ? full[i] : -99.0f;
        generic.MatX_LowerTriangularSolve(L.m, part.block.get(), b.block.get(), n, 2);
        for (int i = 0; i < n; i++) EXPECT_EQ(Bits(part[i]), Bits(full[i]));
        // skip at n (or beyond) writes nothing.
        part[n - 1] = 123.0f;
        generic.MatX_LowerTriangularSolve(L.m, part.block.get(), b.block.get(), n, n);
        generic.MatX_LowerTriangularSolve(L.m, part.block.get(), b.block.get(), n, n + 3);
        EXPECT_EQ(part[n - 1], 123.0f);
    }
    ExactMat one(1, 1);
    one(0, 0) = 5.0f;   // the diagonal is taken as 1
    ExactVec b(1), x(1);
    b[0] = 3.5f;
    // Dividing by the stored 5 would give 0.7 here.
    generic.MatX_LowerTriangularSolve(one.m, x.block.get(), b.block.get(), 1, 0);
    EXPECT_EQ(x[0], 3.5f);
    x[0] = 0.0f;
    generic.MatX_LowerTriangularSolveT(one.m, x.block.get(), b.block.get(), 1);
    EXPECT_EQ(x[0], 3.5f);
    generic.MatX_LowerTriangularSolve(one.m, nullptr, nullptr, 0, 0);
    generic.MatX_LowerTriangularSolveT(one.m, nullptr, nullptr, 0);
}

TEST(SimdMatrixTest, LDLTFactorsSmallFixtures) {
    ExactMat zero(1, 1);
    ExactVec inv(1);
    inv[0] = 7.0f;
    // The block starts zeroed, so the first pivot is 0. The call fails before it writes a
    // reciprocal, and the 7 stays.
    EXPECT_FALSE(generic.MatX_LDLTFactor(zero.m, inv.v, 1));
    EXPECT_EQ(inv[0], 7.0f);
    zero(0, 0) = 4.0f;
    EXPECT_TRUE(generic.MatX_LDLTFactor(zero.m, inv.v, 1));
    EXPECT_EQ(inv[0], 0.25f);
    EXPECT_TRUE(generic.MatX_LDLTFactor(zero.m, inv.v, 0));

    ExactMat two(2, 2);
    two(0, 0) = 4.0f; two(0, 1) = 1234.0f; two(1, 0) = 2.0f; two(1, 1) = 5.0f;
    ExactVec inv2(2);
    // D0 = 4 and L10 = 2 / 4 = 0.5, so D1 = 5 - 2 * 0.5 = 4. The diagonal slots hold the pivots,
    // not the implied ones of L, and inv2 gets 1 / 4 for both.
    ASSERT_TRUE(generic.MatX_LDLTFactor(two.m, inv2.v, 2));
    EXPECT_EQ(two(1, 0), 0.5f);
    EXPECT_EQ(two(0, 0), 4.0f);
    EXPECT_EQ(two(1, 1), 4.0f);
    EXPECT_EQ(two(0, 1), 1234.0f);   // above the diagonal: untouched
    EXPECT_EQ(inv2[0], 0.25f);
    EXPECT_EQ(inv2[1], 0.25f);
}

TEST(SimdMatrixTest, LDLTStopsAtAZeroOrNaNPivotLeavingTheRestUntouched) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // D0 = 4, L = (0.5, 1, 0.25) below it; D1 = 2 - 2 * 0.5 = 1, L21 = 2 - 2 * 1 = 0,
    // L31 = 3 - 2 * 0.25; D2 = m22 - 4 * 1 - 0 * 0, exactly zero for m22 = 4.
    for (float m22 : {4.0f, nan}) {
        ExactMat m(4, 4);
        const float rows[4][4] = {{4, 0, 0, 0}, {2, 2, 0, 0}, {4, 2, m22, 0}, {1, 3, 5, 9}};
        std::memcpy(m.block.get(), rows, sizeof(rows));
        ExactVec inv(4);
        for (int i = 0; i < 4; i++) inv[i] = -1.0f;
        EXPECT_FALSE(generic.MatX_LDLTFactor(m.m, inv.v, 4));
        EXPECT_EQ(inv[0], 0.25f);
        EXPECT_EQ(inv[1], 1.0f);
        EXPECT_EQ(inv[2], -1.0f);
        EXPECT_EQ(inv[3], -1.0f);
        EXPECT_EQ(m(1, 0), 0.5f);
        EXPECT_EQ(m(2, 0), 1.0f);
        EXPECT_EQ(m(3, 0), 0.25f);
        EXPECT_EQ(m(1, 1), 1.0f);
        EXPECT_EQ(m(2, 1), 0.0f);
        EXPECT_EQ(m(3, 1), 2.5f);
        EXPECT_EQ(Bits(m(2, 2)), Bits(m22));   // the failing column and later ones as they were
        EXPECT_EQ(m(3, 2), 5.0f);
        EXPECT_EQ(m(3, 3), 9.0f);
    }
    // A NaN in the first pivot fails at once too.
    ExactMat bad(1, 1);
    bad(0, 0) = nan;
    ExactVec inv(1);
    inv[0] = 3.0f;
    EXPECT_FALSE(generic.MatX_LDLTFactor(bad.m, inv.v, 1));
    EXPECT_EQ(inv[0], 3.0f);
}

TEST(SimdMatrixTest, LDLTReproducesSymmetricMatrices) {
    hxRandom random(41);
    for (int n = 1; n <= 20; n++) {
        // A = B B^T + n I, symmetric positive definite; only the lower triangle is read.
        ExactMat B(n, n, &random), A(n, n), original(n, n);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                // Adding n to the diagonal keeps each pivot at about n or more, so the
                // factorisation must run to the end.
                double s = i == j ? n : 0.0;
                for (int k = 0; k < n; k++) s += static_cast<double>(B(i, k)) * B(j, k);
                A(i, j) = j <= i ? static_cast<float>(s) : -777.0f;
                original(i, j) = static_cast<float>(s);
            }
        }
        ExactVec inv(n);
        ASSERT_TRUE(generic.MatX_LDLTFactor(A.m, inv.v, n)) << n;
        for (int i = 0; i < n; i++) {
            // Not a bit comparison: the stored reciprocal may come from the pivot before it was
            // rounded to float, while A(i, i) is the rounded one.
            EXPECT_FLOAT_EQ(inv[i], 1.0f / A(i, i));
            for (int j = 0; j <= i; j++) {
                double s = 0.0;
                for (int k = 0; k <= j; k++) {
                    // The diagonal slots hold D, so the ones of L are put in by hand. k stops at j
                    // because L(j, k) is zero beyond it.
                    double lik = k == i ? 1.0 : A(i, k), ljk = k == j ? 1.0 : A(j, k);
                    s += lik * A(k, k) * ljk;
                }
                EXPECT_NEAR(s, original(i, j), 1e-4 * std::fabs(original(i, i))) << n << " " << i << " " << j;
                if (j < i) {
                    EXPECT_EQ(A(j, i), -777.0f);
                }
            }
        }
    }
}

namespace {

// The four-sum of float products p[0..m-1], m >= 4, as described: blocks after the first
// four, then the rest from the last down into S2, S1, S0, S3, S2, S1, S0.
double ReferenceFourSum(const std::vector<float>& p, int block) {
    const int m = static_cast<int>(p.size());
    double s[4] = {p[0], p[1], p[2], p[3]};
    int k = 4;
    // The block size decides which sum an entry joins. With m = 9, blocks of 4 put p[4] in s[0]
    // and p[8] in s[2]; blocks of 8 do not fit, and the tail puts p[8] and later p[4] in s[2].
    while (k + block <= m) {
        for (int j = 0; j < block; j++, k++) s[k % 4] += p[k];
    }
    const int order[7] = {2, 1, 0, 3, 2, 1, 0};
    for (int j = m - 1; j >= k; j--) s[order[j - k]] += p[j];
    return s[0] + (s[1] + (s[2] + s[3]));
}

// The factorisation written from its description, on a plain row-major copy.
bool ReferenceLDLT(std::vector<float>& m, std::vector<float>& inv, int n) {
    auto at = [&](int r, int c) -> float& { return m[r * n + c]; };
    std::vector<float> dg(n), v(n);
    for (int i = 0; i < n; i++) {
        // v is row i with each entry multiplied by its pivot. It serves the pivot of column i and
        // then every row below it.
        for (int k = 0; k < i; k++) v[k] = dg[k] * at(i, k);
        double s;
        if (i < 4) {
            s = at(i, i);
            for (int k = 0; k < i; k++) s -= static_cast<double>(v[k] * at(i, k));
        } else {
            std::vector<float> p(i);
            for (int k = 0; k < i; k++) p[k] = v[k] * at(i, k);
            s = static_cast<double>(at(i, i)) - ReferenceFourSum(p, 4);
        }
        // Leaves before anything in column i is written, so the columns from i on and their
        // reciprocals stay as they were.
        if (s == 0.0 || std::isnan(s)) return false;
        at(i, i) = static_cast<float>(s);
        dg[i] = static_cast<float>(s);
        // Taken from the double s, not from the rounded pivot stored above, which could give
        // another last bit.
        double d = 1.0 / s;
        inv[i] = static_cast<float>(d);
        for (int j = i + 1; j < n; j++) {
            if (i == 0) {
                at(j, 0) = static_cast<float>(at(j, 0) * d);
            } else if (i < 4) {
                // For columns 1 to 3 this sum runs in float, although the pivot of the same column
                // was summed in double.
                float t = at(j, i);
                for (int k = 0; k < i; k++) t -= v[k] * at(j, k);
                at(j, i) = static_cast<float>(t * d);
            } else {
                std::vector<float> p(i);
                for (int k = 0; k < i; k++) p[k] = at(j, k) * v[k];
                // Blocks of 8 here against 4 for the pivot, so the two sums group their terms
                // differently once i reaches 8.
                at(j, i) = static_cast<float>((static_cast<double>(at(j, i)) - ReferenceFourSum(p, 8)) * d);
            }
        }
    }
    return true;
}

// Two NaNs match whatever their patterns, since the bits of a NaN can depend on operand order.
bool SameBits(float a, float b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Entries over a wide range of magnitudes make the double sums cancel, so any change in the
// order or grouping of the accumulation shows in the rounded results.
TEST(SimdMatrixTest, LDLTAndBackwardSolveRoundExactlyAsDescribed) {
    hxRandom random(43);
    for (int n = 1; n <= 17; n++) {
        for (int trial = 0; trial < 6; trial++) {
            ExactMat A(n, n);
            for (int i = 0; i < n; i++) {
                for (int j = 0; j <= i; j++) {
                    // Only the lower triangle is filled, and only that part is compared. Nothing
                    // makes these matrices positive definite, so negative pivots are part of the
                    // test.
                    A(i, j) = std::ldexp(random.RandomFloatSigned(), random.RandomInt() % 41 - 20);
                }
            }
            std::vector<float> ref(A.block.get(), A.block.get() + n * n);
            std::vector<float> refInv(n, -1.0f);
            ExactVec inv(n);
            for (int i = 0; i < n; i++) inv[i] = -1.0f;
            const bool ok = generic.MatX_LDLTFactor(A.m, inv.v, n);
            ASSERT_EQ(ok, ReferenceLDLT(ref, refInv, n));
            for (int i = 0; i < n; i++) {
                ASSERT_TRUE(SameBits(inv[i], refInv[i])) << n << " " << i;
                for (int j = 0; j <= i; j++) {
                    ASSERT_TRUE(SameBits(A(i, j), ref[i * n + j])) << n << " " << i << " " << j;
                }
            }

            // Backward solve from eight unknowns: blocks of four rows from the bottom.
            if (n < 8) continue;
            ExactMat L(n, n);
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < i; j++) L(i, j) = std::ldexp(random.RandomFloatSigned(), random.RandomInt() % 21 - 10);
                for (int j = i; j < n; j++) L(i, j) = std::numeric_limits<float>::quiet_NaN();
            }
            ExactVec b(n), x(n);
            for (int i = 0; i < n; i++) b[i] = std::ldexp(random.RandomFloatSigned(), random.RandomInt() % 21 - 10);
            generic.MatX_LowerTriangularSolveT(L.m, x.block.get(), b.block.get(), n);
            std::vector<float> xr(n);
            int e = n;
            // For n = 10 the blocks cover rows 6 to 9 and then 2 to 5, which leaves e = 2 and rows
            // 1 and 0 for the single-row loop.
            for (; e >= 4; e -= 4) {
                double s[4] = {b[e - 4], b[e - 3], b[e - 2], b[e - 1]};
                for (int j = e; j < n; j++) {
                    for (int k = 0; k < 4; k++) s[k] -= static_cast<double>(xr[j] * L(j, e - 4 + k));
                }
                // Within the block s[3] is final first, then s[2], s[1] and s[0]. These products
                // use the double values before rounding, unlike the float products above, and xr
                // is filled only afterwards.
                s[0] -= L(e - 1, e - 4) * s[3];
                s[1] -= L(e - 1, e - 3) * s[3];
                s[2] -= L(e - 1, e - 2) * s[3];
                s[0] -= L(e - 2, e - 4) * s[2];
                s[1] -= L(e - 2, e - 3) * s[2];
                s[0] -= L(e - 3, e - 4) * s[1];
                for (int k = 0; k < 4; k++) xr[e - 4 + k] = static_cast<float>(s[k]);
            }
            for (int i = e - 1; i >= 0; i--) {
                double s = b[i];
                for (int j = i + 1; j < n; j++) s -= static_cast<double>(xr[j] * L(j, i));
                xr[i] = static_cast<float>(s);
            }
            for (int i = 0; i < n; i++) ASSERT_TRUE(SameBits(x[i], xr[i])) << n << " " << i;
        }
    }
}
