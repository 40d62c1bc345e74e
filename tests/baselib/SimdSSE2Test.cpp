// The SSE2 processor's triangular solves and L D L' factorisation: the same bits with four and
// eight lanes, the generic processor's answers within rounding, and the generic edge cases.
#include "baselib/simd/SimdSSE2.h"

#if defined(HX_SIMD_HAS_SSE2)

#include "baselib/math/Math.h"
#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

hxSIMD_Generic generic;
hxSIMD_SSE2 sse2;
hxSIMD_SSE2 narrow(false);

// A row-major matrix over its own floats, with a wider stride than rows where asked.
struct Mat {
    std::vector<float> data;
    hxMatX m;
    Mat(int rows, int columns) : data(static_cast<size_t>(rows * columns), 0.0f) {
        m.numRows = rows;
        m.numColumns = columns;
        m.alloced = -1;
        m.mat = data.data();
    }
    Mat(const Mat& other) : data(other.data) {
        m.numRows = other.m.numRows;
        m.numColumns = other.m.numColumns;
        m.alloced = -1;
        m.mat = data.data();
    }
    Mat& operator=(const Mat&) = delete;
    ~Mat() { m.mat = nullptr; }
    float& operator()(int r, int c) { return data[static_cast<size_t>(r * m.numColumns + c)]; }
};

struct Vec {
    std::vector<float> data;
    hxVecX v;
    explicit Vec(int size) : data(static_cast<size_t>(size > 0 ? size : 1), 0.0f) {
        v.size = size;
        v.alloced = -1;
        v.p = data.data();
    }
    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;
    ~Vec() { v.p = nullptr; }
    float& operator[](int i) { return data[static_cast<size_t>(i)]; }
};

// B B' + n I in the lower triangle of an n x (n + 3) block; the rest holds a marker.
Mat SymmetricPositive(int n, hxRandom& random) {
    std::vector<float> b(static_cast<size_t>(n * n));
    for (float& f : b) f = random.RandomFloatSigned();
    Mat a(n, n + 3);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n + 3; j++) {
            if (j > i) {
                a(i, j) = -777.0f;
                continue;
            }
            double s = i == j ? n : 0.0;
            for (int k = 0; k < n; k++) s += static_cast<double>(b[size_t(i * n + k)]) * b[size_t(j * n + k)];
            a(i, j) = static_cast<float>(s);
        }
    }
    return a;
}

bool SameBits(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++) {
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
    }
    return true;
}

}  // namespace

// Factor, forward solve from a skipped row, scale and backward solve, as the LCP runs them:
// four and eight lanes give the same bits, and the answers are the generic processor's within
// rounding, for sizes on both sides of every unrolled and blocked edge.
TEST(SimdSSE2Test, SolvesAgreeAcrossLaneWidthsAndWithTheGenericCode) {
    EXPECT_STREQ(sse2.GetName(), "SSE2");
    hxRandom random(7);
    for (int n = 1; n <= 40; n++) {
        const Mat a = SymmetricPositive(n, random);
        Mat fw(a), fn(a), fg(a);
        Vec iw(n), in(n), ig(n);
        ASSERT_TRUE(sse2.MatX_LDLTFactor(fw.m, iw.v, n));
        ASSERT_TRUE(narrow.MatX_LDLTFactor(fn.m, in.v, n));
        ASSERT_TRUE(generic.MatX_LDLTFactor(fg.m, ig.v, n));
        EXPECT_TRUE(SameBits(fw.data.data(), fn.data.data(), static_cast<int>(fw.data.size()))) << n;
        EXPECT_TRUE(SameBits(iw.data.data(), in.data.data(), n)) << n;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(fw(i, n + 2), -777.0f);   // above the diagonal: untouched
            EXPECT_NEAR(iw[i], ig[i], 1e-5f * std::fabs(ig[i])) << n << " " << i;
            for (int j = 0; j < i; j++) EXPECT_NEAR(fw(i, j), fg(i, j), 1e-4f) << n << " " << i << " " << j;
        }

        std::vector<float> rhs(static_cast<size_t>(n));
        for (float& f : rhs) f = random.RandomFloatSigned() * 8.0f;
        const int skip = n / 3;
        std::vector<float> yw(size_t(n), 0.0f), yn(size_t(n), 0.0f), yg(size_t(n), 0.0f);
        // The skipped rows are taken as solved: all three start from the same values there.
        generic.MatX_LowerTriangularSolve(fg.m, yg.data(), rhs.data(), skip, 0);
        for (int i = 0; i < skip; i++) yw[size_t(i)] = yn[size_t(i)] = yg[size_t(i)];
        sse2.MatX_LowerTriangularSolve(fw.m, yw.data(), rhs.data(), n, skip);
        narrow.MatX_LowerTriangularSolve(fw.m, yn.data(), rhs.data(), n, skip);
        generic.MatX_LowerTriangularSolve(fg.m, yg.data(), rhs.data(), n, skip);
        EXPECT_TRUE(SameBits(yw.data(), yn.data(), n)) << n;

        std::vector<float> sw(static_cast<size_t>(n)), sg(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            sw[size_t(i)] = yw[size_t(i)] * iw[i];
            sg[size_t(i)] = yg[size_t(i)] * ig[i];
        }
        std::vector<float> xw(static_cast<size_t>(n)), xn(static_cast<size_t>(n)), xg(static_cast<size_t>(n));
        sse2.MatX_LowerTriangularSolveT(fw.m, xw.data(), sw.data(), n);
        narrow.MatX_LowerTriangularSolveT(fw.m, xn.data(), sw.data(), n);
        generic.MatX_LowerTriangularSolveT(fg.m, xg.data(), sg.data(), n);
        EXPECT_TRUE(SameBits(xw.data(), xn.data(), n)) << n;
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(xw[size_t(i)], xg[size_t(i)], 1e-4f * (1.0f + std::fabs(xg[size_t(i)]))) << n << " " << i;
        }
        // And it solves the system: A x = rhs, A taken from its lower triangle.
        for (int i = 0; i < n; i++) {
            double s = 0.0;
            for (int j = 0; j < n; j++) s += static_cast<double>(j <= i ? a.data[size_t(i * (n + 3) + j)] : a.data[size_t(j * (n + 3) + i)]) * xw[size_t(j)];
            EXPECT_NEAR(s, rhs[size_t(i)], 1e-3 * (1.0 + std::fabs(rhs[size_t(i)]))) << n << " " << i;
        }
    }
}

// The forward solve from every first row: the blocks of four end at the last row wherever the
// solve starts, so each start meets its own mix of single rows, unknowns read from memory and
// the last block's in registers. Rows before the start are read, never written.
TEST(SimdSSE2Test, ForwardSolveFromEveryStartRowMatchesTheGenericCode) {
    hxRandom random(19);
    for (int n : {4, 5, 11, 16, 23, 38}) {
        Mat f = SymmetricPositive(n, random);
        Vec inv(n);
        ASSERT_TRUE(generic.MatX_LDLTFactor(f.m, inv.v, n));
        std::vector<float> rhs(static_cast<size_t>(n));
        for (float& v : rhs) v = random.RandomFloatSigned() * 8.0f;
        std::vector<float> full(static_cast<size_t>(n));
        generic.MatX_LowerTriangularSolve(f.m, full.data(), rhs.data(), n, 0);
        for (int skip = 0; skip <= n; skip++) {
            for (hxSIMD_SSE2* p : {&sse2, &narrow}) {
                std::vector<float> x(full);
                for (int i = skip; i < n; i++) x[size_t(i)] = 12345.0f;
                const std::vector<float> before(x);
                p->MatX_LowerTriangularSolve(f.m, x.data(), rhs.data(), n, skip);
                EXPECT_TRUE(SameBits(x.data(), before.data(), skip)) << n << " " << skip;
                for (int i = skip; i < n; i++) {
                    EXPECT_NEAR(x[size_t(i)], full[size_t(i)], 1e-4f * (1.0f + std::fabs(full[size_t(i)])))
                        << n << " " << skip << " " << i;
                }
            }
        }
    }
}

// The dot product, the multiply-add by a constant and the element-wise product: the same bits with four and eight lanes,
// the generic answers within rounding, for counts on both sides of the groups of eight.
TEST(SimdSSE2Test, DotAndMulAddAgreeAcrossLaneWidthsAndWithTheGenericCode) {
    hxRandom random(11);
    for (int n = 0; n <= 37; n++) {
        std::vector<float> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
        for (float& f : a) f = random.RandomFloatSigned() * 4.0f;
        for (float& f : b) f = random.RandomFloatSigned() * 4.0f;
        float dw = -1.0f, dn = -2.0f, dg = -3.0f;
        sse2.Dot(dw, a.data(), b.data(), n);
        narrow.Dot(dn, a.data(), b.data(), n);
        generic.Dot(dg, a.data(), b.data(), n);
        EXPECT_EQ(std::bit_cast<uint32_t>(dw), std::bit_cast<uint32_t>(dn)) << n;
        EXPECT_NEAR(dw, dg, 1e-4f * (1.0f + std::fabs(dg))) << n;

        std::vector<float> mw(b), mn(b), mg(b);
        sse2.MulAdd(mw.data(), 0.37f, a.data(), n);
        narrow.MulAdd(mn.data(), 0.37f, a.data(), n);
        generic.MulAdd(mg.data(), 0.37f, a.data(), n);
        EXPECT_TRUE(SameBits(mw.data(), mn.data(), n + 1)) << n;
        EXPECT_EQ(mw[static_cast<size_t>(n)], b[static_cast<size_t>(n)]);   // past the count: untouched
        for (int i = 0; i < n; i++) EXPECT_NEAR(mw[size_t(i)], mg[size_t(i)], 1e-5f * (1.0f + std::fabs(mg[size_t(i)])));

        // Element-wise products are exact: the generic bits, in place too.
        std::vector<float> pw(b), pg(b);
        sse2.Mul(pw.data(), pw.data(), a.data(), n);
        generic.Mul(pg.data(), pg.data(), a.data(), n);
        EXPECT_TRUE(SameBits(pw.data(), pg.data(), n + 1)) << n;
    }
}

TEST(SimdSSE2Test, SolvesWriteOnlyTheRowsAsked) {
    Mat l(5, 5);
    hxRandom random(3);
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < i; j++) l(i, j) = random.RandomFloatSigned();
    }
    const float b[5] = {1, 2, 3, 4, 5};
    for (hxSIMD_SSE2* p : {&sse2, &narrow}) {
        float x[5] = {9, 8, 7, 6, 5};
        p->MatX_LowerTriangularSolve(l.m, x, b, 5, 5);   // skip = n: nothing
        p->MatX_LowerTriangularSolve(l.m, x, b, 0, 0);
        p->MatX_LowerTriangularSolveT(l.m, x, b, 0);
        EXPECT_EQ(x[0], 9.0f);
        EXPECT_EQ(x[4], 5.0f);
        p->MatX_LowerTriangularSolve(l.m, x, b, 5, 2);   // rows 0 and 1 only read
        EXPECT_EQ(x[0], 9.0f);
        EXPECT_EQ(x[1], 8.0f);
        EXPECT_EQ(x[2], 3.0f - l(2, 0) * 9.0f - l(2, 1) * 8.0f);
        float one[1];
        p->MatX_LowerTriangularSolveT(l.m, one, b, 1);
        EXPECT_EQ(one[0], 1.0f);
    }
}

// The generic factorisation's fixtures: a zero or NaN pivot fails with the columns before it
// factored and the failing column and later ones as they were.
TEST(SimdSSE2Test, FactorFixturesAndFailedPivots) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (hxSIMD_SSE2* p : {&sse2, &narrow}) {
        Mat zero(1, 1);
        Vec inv1(1);
        inv1[0] = 3.0f;
        EXPECT_FALSE(p->MatX_LDLTFactor(zero.m, inv1.v, 1));
        EXPECT_EQ(inv1[0], 3.0f);
        zero(0, 0) = 4.0f;
        EXPECT_TRUE(p->MatX_LDLTFactor(zero.m, inv1.v, 1));
        EXPECT_EQ(inv1[0], 0.25f);
        Vec none(0);
        EXPECT_TRUE(p->MatX_LDLTFactor(zero.m, none.v, 0));

        Mat two(2, 2);
        two(0, 0) = 4.0f;
        two(0, 1) = 1234.0f;
        two(1, 0) = 2.0f;
        two(1, 1) = 5.0f;
        Vec inv2(2);
        EXPECT_TRUE(p->MatX_LDLTFactor(two.m, inv2.v, 2));
        EXPECT_EQ(two(1, 0), 0.5f);
        EXPECT_EQ(two(1, 1), 4.0f);
        EXPECT_EQ(two(0, 1), 1234.0f);
        EXPECT_EQ(inv2[1], 0.25f);

        for (float m22 : {4.0f, nan}) {
            Mat m(4, 4);
            const float rows[4][4] = {{4, 0, 0, 0}, {2, 2, 0, 0}, {4, 2, m22, 0}, {1, 3, 5, 9}};
            std::memcpy(m.data.data(), rows, sizeof(rows));
            Vec inv(4);
            for (int i = 0; i < 4; i++) inv[i] = -1.0f;
            EXPECT_FALSE(p->MatX_LDLTFactor(m.m, inv.v, 4));
            EXPECT_EQ(inv[0], 0.25f);
            EXPECT_EQ(inv[1], 1.0f);
            EXPECT_EQ(inv[2], -1.0f);
            EXPECT_EQ(m(3, 1), 2.5f);
            EXPECT_EQ(std::bit_cast<uint32_t>(m(2, 2)), std::bit_cast<uint32_t>(m22));
            EXPECT_EQ(m(3, 2), 5.0f);
            EXPECT_EQ(m(3, 3), 9.0f);
        }
    }
}

#endif
