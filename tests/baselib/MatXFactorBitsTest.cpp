// The blocked and vectorised factorisations of hxMatX against the plain loops they replace:
// the same bits, the same result and the same partly factored matrix when a pivot fails, on
// tables of sizes (every size up to 20, odd sizes and the 64 rows the physics uses).
#include "baselib/math/MatX.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatXTestSeam.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The plain loops, one element at a time, on a row-major copy.
namespace general {

// The product is rounded to float before it is widened. Multiplying in double would keep bits the
// float product drops, and the sums built on it would then end in different low bits.
double Product(float a, float b) { return static_cast<double>(a * b); }

// The sum of the float products a[k] * b[k] over [0, len) in double: four partial sums, the
// one of k mod 4 taking each product in increasing k, joined as (s0 + s2) + (s1 + s3).
double Dot(const float* a, const float* b, int len) {
    // With len = 5, lane 0 takes products 0 and 4 and the other lanes one each. Floating-point
    // addition is not associative, so the joining order is part of the result.
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < len; k++) lane[k % 4] += Product(a[k], b[k]);
    return (lane[0] + lane[2]) + (lane[1] + lane[3]);
}

// Column by column in place: D lands on the diagonal, unit L below it, and the upper triangle is
// not written. [[4, 2], [2, 3]] gives D0 = 4, L10 = 2 * 0.25 = 0.5, t[0] = 0.5 * 4 = 2 and D1 = 3
// - 0.5 * 2 = 2.
bool LDLT(std::vector<float>& m, int n) {
    std::vector<float> t(n);
    for (int i = 0; i < n; i++) {
        float* rowI = &m[i * n];
        for (int j = 0; j < i; j++) t[j] = rowI[j] * m[j * n + j];
        const double d = rowI[i] - Dot(rowI, t.data(), i);
        // Negative pivots pass. The test comes before the store, so a failed pivot keeps its old
        // diagonal element while the columns before it are finished.
        if (d == 0.0) return false;
        rowI[i] = static_cast<float>(d);
        // The reciprocal comes from the double d, not from the rounded float just stored; using
        // the stored value could change the last bits of the column.
        const double s = 1.0 / d;
        for (int k = i + 1; k < n; k++) {
            float* rowK = &m[k * n];
            rowK[i] = static_cast<float>((rowK[i] - Dot(rowK, t.data(), i)) * s);
        }
    }
    return true;
}

// Row by row in place, with g[j] keeping the reciprocal of the finished diagonal element j. [[4,
// 2], [2, 5]] gives L00 = 2, L10 = 2 * 0.5 = 1, then s = 5 - 1 = 4 and L11 = 2. When row i fails,
// its elements left of the diagonal are already replaced and its diagonal is not.
bool Cholesky(std::vector<float>& m, int n) {
    std::vector<float> g(n);
    for (int i = 0; i < n; i++) {
        float* rowI = &m[i * n];
        for (int j = 0; j < i; j++) {
            const float* rowJ = &m[j * n];
            rowI[j] = static_cast<float>((rowI[j] - Dot(rowI, rowJ, j)) * g[j]);
        }
        const double s = rowI[i] - Dot(rowI, rowI, i);
        // Written as a negated comparison so that a NaN fails along with zero and negative values.
        if (!(s > 0.0)) return false;
        const float sf = static_cast<float>(s);
        g[i] = hxMath::InvSqrt(sf);
        rowI[i] = sf * g[i];
    }
    return true;
}

// Eliminates in place, leaving U on and above the diagonal and the multipliers of unit L below it.
// A null index means no row exchanges. On failure det is not written and the steps before the
// failing one stay in mat.
bool LU(std::vector<float>& mat, int rows, int columns, int* index, float* det) {
    if (index != nullptr) {
        for (int i = 0; i < rows; i++) index[i] = i;
    }
    const int n = rows < columns ? rows : columns;
    double sign = 1.0;
    for (int i = 0; i < n; i++) {
        double max = std::fabs(static_cast<double>(mat[i * columns + i]));
        int p = i;
        if (index != nullptr) {
            for (int j = i + 1; j < rows; j++) {
                const double a = std::fabs(static_cast<double>(mat[j * columns + i]));
                // The strict comparison keeps the candidate nearest the diagonal when magnitudes
                // tie.
                if (a > max) {
                    max = a;
                    p = j;
                }
            }
        }
        if (max == 0.0) return false;
        if (p != i) {
            // p differs from i only when index is not null. Whole rows move, including the
            // multipliers already stored, so L stays in step with index.
            std::swap(index[i], index[p]);
            for (int c = 0; c < columns; c++) std::swap(mat[i * columns + c], mat[p * columns + c]);
            sign = -sign;
        }
        const double r = 1.0 / static_cast<double>(mat[i * columns + i]);
        for (int j = i + 1; j < rows; j++) mat[j * columns + i] = static_cast<float>(static_cast<double>(mat[j * columns + i]) * r);
        if (i == n - 1) continue;
        const float* pivotRow = &mat[i * columns];
        for (int j = i + 1; j < rows; j++) {
            float* row = &mat[j * columns];
            // The multiplier is read back after its rounding to float. The double product of two
            // floats is exact, so only the subtraction and the final narrowing round, unlike in
            // Product.
            const double l = row[i];
            for (int k = i + 1; k < columns; k++) {
                row[k] = static_cast<float>(static_cast<double>(row[k]) - static_cast<double>(pivotRow[k]) * l);
            }
        }
    }
    if (det != nullptr) {
        double d = sign;
        for (int i = 0; i < n; i++) d *= static_cast<double>(mat[i * columns + i]);
        *det = static_cast<float>(d);
    }
    return true;
}

}  // namespace general

// kind 0: symmetric positive definite with entries of many magnitudes; 1: symmetric, not
// definite (a pivot fails part way); 2: a row that repeats an earlier one (a zero pivot);
// 3: plain random entries.
std::vector<float> Case(std::mt19937& gen, int rows, int columns, int kind) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-10, 10);
    std::vector<float> b(rows * columns);
    for (float& f : b) f = std::ldexp(u(gen), e(gen));
    // Non-square requests get the raw random entries whatever the kind.
    if (kind == 3 || rows != columns) return b;
    const int n = rows;
    std::vector<float> a(n * n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j <= i; j++) {
            double s = kind == 0 && i == j ? 1.0 : 0.0;
            for (int k = 0; k < n; k++) s += static_cast<double>(b[i * n + k]) * b[j * n + k];
            if (kind == 1) s = u(gen);
            a[i * n + j] = a[j * n + i] = static_cast<float>(s);
        }
    }
    if (kind == 2 && n >= 3) {
        // n = 3 gives r = 2 and n = 20 gives r = 11. For n = 2 it would be 2, past the last row,
        // hence the guard. Copying the column after the row keeps the matrix symmetric.
        const int r = n / 2 + 1;
        for (int c = 0; c < n; c++) a[r * n + c] = a[(r - 1) * n + c];
        for (int c = 0; c < n; c++) a[c * n + r] = a[c * n + r - 1];
    }
    return a;
}

hxMatX ToMatX(const std::vector<float>& v, int rows, int columns) {
    hxMatX m(rows, columns);
    std::memcpy(m.mat, v.data(), v.size() * sizeof(float));
    return m;
}

// Compares the whole storage, upper triangle included. Unlike ==, it tells 0.0 from -0.0 and
// accepts NaNs with equal bits.
bool SameBits(const hxMatX& m, const std::vector<float>& v) {
    return std::memcmp(m.mat, v.data(), v.size() * sizeof(float)) == 0;
}

std::vector<int> Sizes() {
    std::vector<int> sizes;
    for (int n = 1; n <= 20; n++) sizes.push_back(n);
    for (int n : {23, 31, 33, 64, 100}) sizes.push_back(n);
    return sizes;
}

}  // namespace

TEST(MatXFactorBitsTest, LDLTAndCholeskyMatchThePlainLoops) {
    // Both the AVX loops (where the processor has them) and the two-lane ones.
    for (bool wide : {true, false}) {
        hxMatXAllowWideLanes(wide);
        // Seeded again for each setting, so both passes factor the same matrices.
        std::mt19937 gen(71);
        for (int n : Sizes()) {
            for (int kind = 0; kind < 4; kind++) {
                const std::vector<float> source = Case(gen, n, n, kind);
                std::vector<float> ldlt = source, chol = source;
                const bool ldltOk = general::LDLT(ldlt, n);
                const bool cholOk = general::Cholesky(chol, n);
                hxMatX a = ToMatX(source, n, n), c = ToMatX(source, n, n);
                const bool aOk = a.LDLT_Factor(), cOk = c.Cholesky_Factor();
                // The switch outlives the test, and a failing ASSERT returns at once, so it goes
                // back to true before the checks.
                hxMatXAllowWideLanes(true);
                ASSERT_EQ(aOk, ldltOk) << n << " " << kind << " " << wide;
                ASSERT_TRUE(SameBits(a, ldlt)) << n << " " << kind << " " << wide;
                ASSERT_EQ(cOk, cholOk) << n << " " << kind << " " << wide;
                ASSERT_TRUE(SameBits(c, chol)) << n << " " << kind << " " << wide;
                hxMatXAllowWideLanes(wide);
            }
        }
    }
    hxMatXAllowWideLanes(true);
}

TEST(MatXFactorBitsTest, LUMatchesThePlainLoopsWithAndWithoutPivoting) {
    // Both the AVX-512 elimination (where the processor has it) and the two-lane one.
    for (bool wide : {true, false}) {
        std::mt19937 gen(73);
        for (int rows : Sizes()) {
            for (int columnsDelta : {0, -1, 3}) {
                // Square, one column short and three columns over. One row with delta -1 would
                // have no columns and is skipped.
                const int columns = rows + columnsDelta;
                if (columns < 1) continue;
                for (int kind = 0; kind < 4; kind++) {
                    const std::vector<float> source = Case(gen, rows, columns, kind);
                    for (bool pivoting : {true, false}) {
                        std::vector<float> want = source;
                        std::vector<int> wantIndex(rows, -1), index(rows, -1);
                        // Both start at -1, and the plain loop leaves wantDet alone on failure, so
                        // LU_Factor must leave det at -1 then too.
                        float wantDet = -1.0f, det = -1.0f;
                        const bool ok =
                            general::LU(want, rows, columns, pivoting ? wantIndex.data() : nullptr, &wantDet);
                        hxMatX m = ToMatX(source, rows, columns);
                        hxMatXAllowWideLanes(wide);
                        const bool mOk = m.LU_Factor(pivoting ? index.data() : nullptr, &det);
                        hxMatXAllowWideLanes(true);
                        ASSERT_EQ(mOk, ok) << rows << "x" << columns << " " << wide;
                        ASSERT_TRUE(SameBits(m, want))
                            << rows << "x" << columns << " " << kind << " " << pivoting << " " << wide;
                        ASSERT_EQ(index, wantIndex);
                        ASSERT_EQ(std::bit_cast<uint32_t>(det), std::bit_cast<uint32_t>(wantDet));
                    }
                }
            }
        }
    }
}
