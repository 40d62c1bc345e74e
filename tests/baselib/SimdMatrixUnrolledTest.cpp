// The unrolled and blocked forms of the generic processor's matrix operations against the
// general loops they stand for: every size from 1 to 7 (and past the blocked sizes), odd
// lengths, storage starting at odd offsets, signed zeros and entries of many magnitudes, so
// that any change in the order of a sum shows in the bits.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Feeds the same inputs to the generic processor and to the plain loops of namespace general and
// demands equal bytes. Values draws the inputs from a seeded generator, Block places them at a
// chosen offset in heap storage, and Mat and Vec lend that storage to hxMatX and hxVecX. The
// reference takes raw pointers and strides and writes to its own copy, made before the processor
// writes its result. The loops in general choose float or double and the grouping of a sum by
// size, so a change to one of those rules in the processor has to be made here too.
hxSIMD_Generic generic;

// The general loops: one element at a time, each sum in its plain order.
namespace general {

// Four double partial sums: whole blocks after the first four, the rest from the last down.
double FourSum(const float* a, const float* b, int count, int blockSize) {
    // The first four products are read without a test, so count must be at least 4; Forward and
    // LDLT call this from row 4 on.
    double s[4] = {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
    int k = 4;
    for (; k + blockSize <= count; k += blockSize)
        for (int j = 0; j < blockSize; j++) s[(k + j) & 3] += static_cast<double>(a[k + j] * b[k + j]);
    static const int tailSum[7] = {2, 1, 0, 3, 2, 1, 0};
    // With count = 14 and blocks of 8, k ends at 12. Product 13 goes to s[1] and then product 12
    // to s[2].
    for (int j = count - k - 1; j >= 0; j--) s[tailSum[j]] += static_cast<double>(a[k + j] * b[k + j]);
    return s[0] + (s[1] + (s[2] + s[3]));
}

float RowDot(const float* row, const float* vec, int columns) {
    if (columns <= 0) return 0.0f;
    // The sum begins with a product, not with 0, because adding -0 to +0 would lose the sign that
    // the inputs' signed zeros can give it.
    float sum = row[0] * vec[0];
    for (int c = 1; c < columns; c++) sum += row[c] * vec[c];
    return sum;
}

float ColumnDot(const float* mat, int stride, int column, const float* vec, int rows) {
    if (rows <= 0) return 0.0f;
    float sum = mat[column] * vec[0];
    for (int r = 1; r < rows; r++) sum += mat[r * stride + column] * vec[r];
    return sum;
}

// The steps let one loop serve both products: aStep is 1 along a row of a, or the column count to
// go down a column for the transposed form. Up to six terms add in float, more in double with a
// single rounding at the end.
float ProductSum(const float* a, int aStep, const float* b, int bStep, int K) {
    if (K <= 0) return 0.0f;
    if (K <= 6) {
        float sum = a[0] * b[0];
        for (int k = 1; k < K; k++) sum += a[k * aStep] * b[k * bStep];
        return sum;
    }
    double sum = a[0] * b[0];
    for (int k = 1; k < K; k++) sum += static_cast<double>(a[k * aStep] * b[k * bStep]);
    return static_cast<float>(sum);
}

void Forward(const float* l, int stride, float* x, const float* b, int n, int skip) {
    if (skip >= n) return;
    // Up to seven unknowns all rows sum in float; from eight on only rows 0 to 3 do. A larger skip
    // passes straight to the second loop: n = 8 with skip = 6 solves rows 6 and 7 there.
    const int singleRows = n <= 7 ? n : 4;
    int i = skip;
    for (; i < singleRows; i++) {
        float sum = b[i];
        for (int k = 0; k < i; k++) sum -= l[i * stride + k] * x[k];
        x[i] = sum;
    }
    for (; i < n; i++) x[i] = static_cast<float>(static_cast<double>(b[i]) - FourSum(l + i * stride, x, i, 8));
}

void Backward(const float* l, int stride, float* x, const float* b, int n) {
    if (n <= 0) return;
    auto at = [&](int row, int column) { return l[row * stride + column]; };
    if (n <= 7) {
        x[n - 1] = b[n - 1];
        for (int i = n - 2; i >= 0; i--) {
            float sum = b[i];
            for (int j = n - 1; j > i; j--) sum -= at(j, i) * x[j];
            x[i] = sum;
        }
        return;
    }
    // For n = 11 the blocks solve rows 7 to 10 and 3 to 6, and the last loop takes rows 2, 1 and
    // 0. For n = 8 nothing is left for it.
    int e = n;
    for (; e >= 4; e -= 4) {
        double s[4];
        for (int k = 0; k < 4; k++) s[k] = b[e - 4 + k];
        for (int j = e; j < n; j++)
            for (int k = 0; k < 4; k++) s[k] -= static_cast<double>(x[j] * at(j, e - 4 + k));
        // Solves the four unknowns of the block from the last up, in double. s[0] is complete only
        // after s[3], s[2] and s[1] have been taken out, so these lines keep their order.
        s[0] -= at(e - 1, e - 4) * s[3];
        s[1] -= at(e - 1, e - 3) * s[3];
        s[2] -= at(e - 1, e - 2) * s[3];
        s[0] -= at(e - 2, e - 4) * s[2];
        s[1] -= at(e - 2, e - 3) * s[2];
        s[0] -= at(e - 3, e - 4) * s[1];
        for (int k = 0; k < 4; k++) x[e - 4 + k] = static_cast<float>(s[k]);
    }
    for (int i = e - 1; i >= 0; i--) {
        double sum = b[i];
        for (int j = i + 1; j < n; j++) sum -= static_cast<double>(x[j] * at(j, i));
        x[i] = static_cast<float>(sum);
    }
}

// s != s is true only for a NaN. An infinite pivot passes and gives the reciprocal 0.
bool Failed(double s) { return s == 0.0 || s != s; }

bool LDLT(float* m, int stride, float* inv, int n) {
    if (n <= 0) return true;
    std::vector<float> dg(n), v(n);
    auto row = [&](int r) { return m + r * stride; };
    double s = row(0)[0];
    if (Failed(s)) return false;
    dg[0] = static_cast<float>(s);
    double d = 1.0 / s;
    inv[0] = static_cast<float>(d);
    if (n == 1) return true;
    for (int j = 1; j < n; j++) row(j)[0] = static_cast<float>(row(j)[0] * d);
    for (int i = 1; i < n; i++) {
        float* mi = row(i);
        for (int k = 0; k < i; k++) v[k] = dg[k] * mi[k];
        if (i < 4) {
            s = mi[i];
            for (int k = 0; k < i; k++) s -= static_cast<double>(v[k] * mi[k]);
        } else {
            s = static_cast<double>(mi[i]) - FourSum(v.data(), mi, i, 4);
        }
        // Returns before column i is touched; the columns to its left stay factored.
        if (Failed(s)) return false;
        mi[i] = static_cast<float>(s);
        dg[i] = static_cast<float>(s);
        // The reciprocal comes from the double s, while the matrix and dg keep it rounded to
        // float.
        d = 1.0 / s;
        inv[i] = static_cast<float>(d);
        if (i == n - 1) return true;
        for (int j = i + 1; j < n; j++) {
            float* mj = row(j);
            if (i < 4) {
                // Columns 1 to 3 sum in float here, though their pivot summed in double; t * d is
                // then a double product.
                float t = mj[i];
                for (int k = 0; k < i; k++) t -= v[k] * mj[k];
                mj[i] = static_cast<float>(t * d);
            } else {
                mj[i] = static_cast<float>((static_cast<double>(mj[i]) - FourSum(mj, v.data(), i, 8)) * d);
            }
        }
    }
    return true;
}

}  // namespace general

// Floats over many magnitudes with the odd exact and signed zero among them.
struct Values {
    std::mt19937 gen;
    explicit Values(uint32_t seed) : gen(seed) {}
    float Next() {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::uniform_int_distribution<int> e(-16, 16);
        const float f = u(gen);
        // About one draw in twenty becomes a zero that keeps its sign. This returns before an
        // exponent is drawn.
        if (std::fabs(f) < 0.05f) return std::copysign(0.0f, f);
        return std::ldexp(f, e(gen));
    }
};

// Storage that starts `offset` floats into a heap block, borrowed by a matrix or a vector.
struct Block {
    std::vector<float> data;
    int offset;
    // The extra float after the count gives the tests a slot to watch for writes past the end. In
    // the initialiser list offset means the parameter, so data does not depend on the member that
    // is set after it.
    Block(int count, int offset, Values& values) : data(count + offset + 1), offset(offset) {
        for (float& f : data) f = values.Next();
    }
    float* p() { return data.data() + offset; }
};

struct Mat {
    Block block;
    hxMatX m;
    Mat(int rows, int columns, int offset, Values& values) : block(rows * columns, offset, values) {
        m.numRows = rows;
        m.numColumns = columns;
        m.alloced = -1;
        m.mat = block.p();
    }
    ~Mat() { m.mat = nullptr; }
};

struct Vec {
    Block block;
    hxVecX v;
    Vec(int size, int offset, Values& values) : block(size, offset, values) {
        v.size = size;
        v.alloced = -1;
        v.p = block.p();
    }
    ~Vec() { v.p = nullptr; }
};

// memcmp tells -0 from +0, which == would not.
bool SameBits(const float* a, const float* b, int count) {
    return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(float)) == 0;
}

constexpr int kSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 17};

}  // namespace

TEST(SimdMatrixUnrolledTest, MatrixVectorProductsMatchTheGeneralLoops) {
    Values values(101);
    for (int rows : kSizes) {
        for (int columns : kSizes) {
            for (int offset : {0, 1, 3}) {
                Mat mat(rows, columns, offset, values);
                Vec x(columns, offset, values), y(rows, (offset + 1) & 3, values);
                Vec out(rows, offset, values), outT(columns, offset, values);
                const float* m = mat.m.ToFloatPtr();
                // Each form over the destination as it stands, the reference alongside.
                for (int form = 0; form < 3; form++) {
                    std::vector<float> want(out.v.p, out.v.p + rows);
                    for (int r = 0; r < rows; r++) {
                        const float s = general::RowDot(m + r * columns, x.v.p, columns);
                        // Form 0 replaces the destination, form 1 adds the sum and form 2
                        // subtracts it. The sum is finished before it meets the old value.
                        want[r] = form == 0 ? s : form == 1 ? want[r] + s : want[r] - s;
                    }
                    if (form == 0) generic.MatX_MultiplyVecX(out.v, mat.m, x.v);
                    if (form == 1) generic.MatX_MultiplyAddVecX(out.v, mat.m, x.v);
                    if (form == 2) generic.MatX_MultiplySubVecX(out.v, mat.m, x.v);
                    ASSERT_TRUE(SameBits(out.v.p, want.data(), rows)) << rows << "x" << columns << " " << form;

                    std::vector<float> wantT(outT.v.p, outT.v.p + columns);
                    for (int c = 0; c < columns; c++) {
                        const float s = general::ColumnDot(m, columns, c, y.v.p, rows);
                        wantT[c] = form == 0 ? s : form == 1 ? wantT[c] + s : wantT[c] - s;
                    }
                    if (form == 0) generic.MatX_TransposeMulVecX(outT.v, mat.m, y.v);
                    if (form == 1) generic.MatX_TransposeMulAddVecX(outT.v, mat.m, y.v);
                    if (form == 2) generic.MatX_TransposeMulSubVecX(outT.v, mat.m, y.v);
                    ASSERT_TRUE(SameBits(outT.v.p, wantT.data(), columns)) << rows << "x" << columns << " " << form;
                }
            }
        }
    }
}

TEST(SimdMatrixUnrolledTest, MatrixProductsMatchTheGeneralLoops) {
    Values values(103);
    for (int K : kSizes) {
        for (int R : kSizes) {
            for (int N : kSizes) {
                // For K = 5, R = 3 and N = 2 the offset is 10 & 3 = 2, and b starts at (2 + 2) & 3
                // = 0.
                const int offset = (K + R + N) & 3;
                Mat a(R, K, offset, values), at(K, R, offset, values), b(K, N, (offset + 2) & 3, values);
                Mat out(R, N, offset, values), outT(R, N, offset, values);
                // One float past the result must stay as it was.
                const float guard = out.m.ToFloatPtr()[R * N];
                std::vector<float> want(R * N), wantT(R * N);
                for (int r = 0; r < R; r++) {
                    for (int c = 0; c < N; c++) {
                        want[r * N + c] = general::ProductSum(a.m.ToFloatPtr() + r * K, 1, b.m.ToFloatPtr() + c, N, K);
                        // at is K x R, so its column r begins at index r and goes down in steps of
                        // R.
                        wantT[r * N + c] = general::ProductSum(at.m.ToFloatPtr() + r, R, b.m.ToFloatPtr() + c, N, K);
                    }
                }
                generic.MatX_MultiplyMatX(out.m, a.m, b.m);
                generic.MatX_TransMultiplyMatX(outT.m, at.m, b.m);
                ASSERT_TRUE(SameBits(out.m.ToFloatPtr(), want.data(), R * N)) << R << " " << K << " " << N;
                ASSERT_TRUE(SameBits(outT.m.ToFloatPtr(), wantT.data(), R * N)) << R << " " << K << " " << N;
                ASSERT_EQ(std::bit_cast<uint32_t>(out.m.ToFloatPtr()[R * N]), std::bit_cast<uint32_t>(guard));
            }
        }
    }
}

TEST(SimdMatrixUnrolledTest, TriangularSolvesMatchTheGeneralLoopsForEverySkip) {
    Values values(107);
    for (int n = 1; n <= 19; n++) {
        // With n + 3 the matrix is wider than the system, so the solve has to step by the matrix's
        // column count and not by n.
        for (int stride : {n, n + 3}) {
            Mat L(n, stride, n & 3, values);
            Vec b(n, (n + 1) & 3, values), start(n, 0, values);
            const float* l = L.m.ToFloatPtr();
            for (int skip = 0; skip <= n; skip++) {
                // Rows before skip hold what a previous solve left there.
                std::vector<float> x(start.v.p, start.v.p + n + 1), want = x;
                general::Forward(l, stride, want.data(), b.v.p, n, skip);
                generic.MatX_LowerTriangularSolve(L.m, x.data(), b.v.p, n, skip);
                // Includes the float after the last row, which must come through unchanged.
                ASSERT_TRUE(SameBits(x.data(), want.data(), n + 1)) << n << " " << stride << " " << skip;
            }
            std::vector<float> x(n + 1, 7.0f), want = x;
            general::Backward(l, stride, want.data(), b.v.p, n);
            generic.MatX_LowerTriangularSolveT(L.m, x.data(), b.v.p, n);
            ASSERT_TRUE(SameBits(x.data(), want.data(), n + 1)) << n << " " << stride;
        }
    }
}

TEST(SimdMatrixUnrolledTest, LDLTFactorMatchesTheGeneralLoops) {
    Values values(109);
    for (int n = 1; n <= 19; n++) {
        for (int trial = 0; trial < 8; trial++) {
            const int stride = trial & 1 ? n + 1 : n;
            Mat m(n, stride, trial & 3, values);
            float* a = m.m.ToFloatPtr();
            if (trial >= 4) {
                // Dominant diagonal, so that the factorisation runs to the end.
                for (int i = 0; i < n; i++) a[i * stride + i] = std::fabs(a[i * stride + i]) + 4.0f * n;
            }
            if (trial == 6 && n >= 3) {
                // A zero pivot in the middle: the factors so far, the rest untouched.
                a[2 * stride + 2] = 0.0f;
                // A zero on the diagonal is not enough, as the entries to its left also enter the
                // pivot. With them zero too, D2 = 0 - 0 - 0, which is exactly 0.
                a[2 * stride + 0] = 0.0f;
                a[2 * stride + 1] = 0.0f;
            }
            // Copies the whole block, so the comparison also covers the entries above the diagonal
            // and the spare column.
            std::vector<float> want(a, a + n * stride);
            Vec inv(n, 1, values);
            std::vector<float> wantInv(inv.v.p, inv.v.p + n);
            const bool wantOk = general::LDLT(want.data(), stride, wantInv.data(), n);
            ASSERT_EQ(generic.MatX_LDLTFactor(m.m, inv.v, n), wantOk) << n << " " << trial;
            ASSERT_TRUE(SameBits(a, want.data(), n * stride)) << n << " " << trial;
            ASSERT_TRUE(SameBits(inv.v.p, wantInv.data(), n)) << n << " " << trial;
        }
    }
}
