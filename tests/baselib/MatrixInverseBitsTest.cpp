// The unrolled fixed-size inverses and determinants of hxMat4 to hxMat6 against the general
// loops they replace: the same bits on tables of matrices, singular ones included.
#include "baselib/math/Matrix456.h"
#include "baselib/math/Matrix456TestSeam.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The general loops, column sets and levels chosen at run time.
namespace general {

constexpr double kSingular = 1e-14;

bool Invertible(float det) { return std::fabs(static_cast<double>(det)) >= kSingular; }

template <int N>
struct Square {
    float a[N][N];
};

// Determinants of the square sub-blocks formed by the last rows of a row list and a set of
// columns, indexed by column set: the 1x1 and 2x2 minors of the last listed rows come first,
// then the 3x3 ones and so on, each expanded along its top row with alternating signs. Levels
// from..to are filled; the levels below must be there already (table[0] is 1).
// Column sets ordered by size, with where each size starts, built at compile time.
template <int N>
struct MaskOrder {
    unsigned masks[1 << N] = {};
    unsigned char columns[1 << N][N] = {};   // the columns of each set, ascending
    int start[N + 2] = {};
    constexpr MaskOrder() {
        int k = 0;
        for (int size = 0; size <= N; size++) {
            start[size] = k;
            for (unsigned mask = 0; mask < (1u << N); mask++) {
                if (std::popcount(mask) != size) continue;
                int p = 0;
                for (int c = 0; c < N; c++) {
                    if (mask & (1u << c)) columns[k][p++] = static_cast<unsigned char>(c);
                }
                masks[k++] = mask;
            }
        }
        start[N + 1] = k;
    }
};

template <int N>
void FillMinors(const Square<N>& m, const int* rows, int count, float* table, int from, int to) {
    static constexpr MaskOrder<N> order;
    table[0] = 1.0f;
    for (int size = from; size <= to; size++) {
        const float* row = m.a[rows[count - size]];
        for (int k = order.start[size]; k < order.start[size + 1]; k++) {
            unsigned mask = order.masks[k];
            const unsigned char* columns = order.columns[k];
            float sum = 0.0f;
            for (int p = 0; p < size; p++) {
                int c = columns[p];
                float term = row[c] * table[mask & ~(1u << c)];
                sum = (p & 1) ? sum - term : sum + term;
            }
            table[mask] = sum;
        }
    }
}

template <int N>
float Determinant(const Square<N>& m, bool expandLastRow) {
    int rows[N];
    for (int i = 0; i < N; i++) rows[i] = expandLastRow ? N - 1 - i : i;
    // Listing the rows backwards reverses an even number of pairs for N = 4, so no sign change.
    float table[1 << N];
    FillMinors<N>(m, rows, N, table, 1, N);
    return table[(1u << N) - 1];
}

// Adjugate times the double reciprocal of the determinant expanded along row `expandRow`.
// The minors of the rows below the left-out row are shared by every left-out row above them.
template <int N>
bool InverseByCofactors(Square<N>& m, int expandRow) {
    constexpr unsigned full = (1u << N) - 1;
    int natural[N];
    for (int i = 0; i < N; i++) natural[i] = i;
    float bottom[1 << N];
    FillMinors<N>(m, natural, N, bottom, 1, N - 1);

    float cof[N][N];
    for (int i = 0; i < N; i++) {
        int rows[N - 1];
        for (int k = 0, r = 0; r < N; r++) {
            if (r != i) rows[k++] = r;
        }
        float table[1 << N];
        std::memcpy(table, bottom, sizeof(table));
        FillMinors<N>(m, rows, N - 1, table, N - i, N - 1);
        for (int j = 0; j < N; j++) {
            float minor = table[full & ~(1u << j)];
            cof[i][j] = ((i + j) & 1) ? -minor : minor;
        }
    }
    float det = 0.0f;
    for (int j = 0; j < N; j++) det += m.a[expandRow][j] * cof[expandRow][j];
    if (!Invertible(det)) return false;
    double r = 1.0 / static_cast<double>(det);
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) m.a[i][j] = static_cast<float>(static_cast<double>(cof[j][i]) * r);
    return true;
}

// Small closed-form inverses of the quick path, all in single precision.
bool Inverse2(const float (&a)[2][2], float (&out)[2][2]) {
    float det = a[1][1] * a[0][0] - a[0][1] * a[1][0];
    if (!Invertible(det)) return false;
    float inv = 1.0f / det;
    out[0][0] = a[1][1] * inv;
    out[0][1] = -a[0][1] * inv;
    out[1][0] = -a[1][0] * inv;
    out[1][1] = a[0][0] * inv;
    return true;
}

bool Inverse3(const float (&a)[3][3], float (&out)[3][3]) {
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c10 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c20 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float det = a[0][0] * c00 + a[0][1] * c10 + a[0][2] * c20;
    if (!Invertible(det)) return false;
    float inv = 1.0f / det;
    out[0][0] = c00 * inv;
    out[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    out[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    out[1][0] = c10 * inv;
    out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    out[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    out[2][0] = c20 * inv;
    out[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    return true;
}

template <int K>
bool InverseSmall(const float (&a)[K][K], float (&out)[K][K]) {
    if constexpr (K == 2) {
        return Inverse2(a, out);
    } else {
        return Inverse3(a, out);
    }
}

// dst = x * y for an R x K times K x C product.
template <int R, int K, int C>
void Product(const float (&x)[R][K], const float (&y)[K][C], float (&dst)[R][C]) {
    for (int i = 0; i < R; i++) {
        for (int j = 0; j < C; j++) {
            float sum = 0.0f;
            for (int k = 0; k < K; k++) sum += x[i][k] * y[k][j];
            dst[i][j] = sum;
        }
    }
}

// Inverse by partitioning into [[A, B], [G, D]] with A of K rows; nothing is written before
// both small inverses have succeeded.
template <int N, int K>
bool InverseByBlocks(Square<N>& m) {
    constexpr int M = N - K;
    float A[K][K], B[K][M], G[M][K], D[M][M];
    for (int i = 0; i < K; i++) {
        for (int j = 0; j < K; j++) A[i][j] = m.a[i][j];
        for (int j = 0; j < M; j++) B[i][j] = m.a[i][K + j];
    }
    for (int i = 0; i < M; i++) {
        for (int j = 0; j < K; j++) G[i][j] = m.a[K + i][j];
        for (int j = 0; j < M; j++) D[i][j] = m.a[K + i][K + j];
    }

    float r0[K][K];
    if (!InverseSmall<K>(A, r0)) return false;
    float r1[K][M];
    Product<K, K, M>(r0, B, r1);
    float gr1[M][M], r2[M][M];
    Product<M, K, M>(G, r1, gr1);
    for (int i = 0; i < M; i++)
        for (int j = 0; j < M; j++) gr1[i][j] -= D[i][j];   // minus the Schur complement of A
    if (!InverseSmall<M>(gr1, r2)) return false;
    float r3[M][K];
    Product<M, K, K>(G, r0, r3);

    float newG[M][K], r1g[K][K], newB[K][M];
    Product<M, M, K>(r2, r3, newG);
    Product<K, M, K>(r1, newG, r1g);
    Product<K, M, M>(r1, r2, newB);
    for (int i = 0; i < K; i++) {
        for (int j = 0; j < K; j++) m.a[i][j] = r0[i][j] - r1g[i][j];
        for (int j = 0; j < M; j++) m.a[i][K + j] = newB[i][j];
    }
    for (int i = 0; i < M; i++) {
        for (int j = 0; j < K; j++) m.a[K + i][j] = newG[i][j];
        for (int j = 0; j < M; j++) m.a[K + i][K + j] = -r2[i][j];
    }
    return true;
}

}  // namespace general

template <int N, typename Matrix>
general::Square<N> Load(const Matrix& m) {
    general::Square<N> s;
    std::memcpy(&s, m.ToFloatPtr(), sizeof(s));
    return s;
}

template <int N, typename Matrix>
bool SameBits(const Matrix& m, const general::Square<N>& s) {
    return std::memcmp(m.ToFloatPtr(), &s, sizeof(s)) == 0;
}

// Entries over many magnitudes, exact zeros of both signs, repeated rows and columns (singular
// matrices), and near-singular leading blocks.
template <int N>
general::Square<N> Case(std::mt19937& gen, int kind) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-12, 12);
    general::Square<N> s;
    for (int r = 0; r < N; r++) {
        for (int c = 0; c < N; c++) {
            s.a[r][c] = kind == 0 ? u(gen) + (r == c ? 2.0f : 0.0f) : std::ldexp(u(gen), e(gen));
        }
    }
    switch (kind) {
        case 2: s.a[1][2] = 0.0f; s.a[0][3] = -0.0f; s.a[2][0] = -0.0f; break;
        case 3: for (int c = 0; c < N; c++) s.a[N - 1][c] = s.a[0][c]; break;
        case 4: for (int r = 0; r < N; r++) s.a[r][1] = s.a[r][0]; break;
        case 5: s.a[1][0] = s.a[0][0]; s.a[1][1] = s.a[0][1]; break;
        case 6: for (int r = 0; r < N; r++) for (int c = 0; c < N; c++) s.a[r][c] = static_cast<float>(r * N + c); break;
        case 7:
            // Mostly zeros of either sign around a nonzero diagonal: many minors are signed zeros.
            for (int r = 0; r < N; r++) {
                for (int c = 0; c < N; c++) {
                    const float v = u(gen);
                    s.a[r][c] = r == c ? std::round(v * 4.0f) + 5.0f : (v < 0.5f ? std::copysign(0.0f, v) : std::round(v * 8.0f));
                }
            }
            break;
        default: break;
    }
    return s;
}

template <typename Matrix, int N, int QuickK>
void CheckAgainstGeneral(int expandRow, bool expandLastRow) {
    std::mt19937 gen(1234 + N);
    for (int trial = 0; trial < 800; trial++) {
        const general::Square<N> source = Case<N>(gen, trial % 8);
        Matrix m;
        std::memcpy(m.ToFloatPtr(), &source, sizeof(source));

        general::Square<N> careful = source;
        const bool carefulOk = general::InverseByCofactors<N>(careful, expandRow);
        Matrix c = m;
        ASSERT_EQ(c.InverseSelf(), carefulOk) << N << " " << trial;
        ASSERT_TRUE(SameBits<N>(c, careful)) << N << " " << trial;

        general::Square<N> quick = source;
        const bool quickOk = general::InverseByBlocks<N, QuickK>(quick);
        Matrix q = m;
        ASSERT_EQ(q.InverseSelfQuick(), quickOk) << N << " " << trial;
        ASSERT_TRUE(SameBits<N>(q, quick)) << N << " " << trial;

        const float det = general::Determinant<N>(source, expandLastRow);
        ASSERT_EQ(std::bit_cast<uint32_t>(m.Determinant()), std::bit_cast<uint32_t>(det)) << N << " " << trial;
    }
}

}  // namespace

TEST(MatrixInverseBitsTest, FixedSizeInversesAndDeterminantsMatchTheGeneralLoops) {
    CheckAgainstGeneral<hxMat4, 4, 2>(3, true);
    CheckAgainstGeneral<hxMat5, 5, 3>(0, false);
    CheckAgainstGeneral<hxMat6, 6, 3>(0, false);
}

// The 4x4 inverses' four-lane forms, which a processor with AVX-512 never runs otherwise.
TEST(MatrixInverseBitsTest, FourLaneInversesMatchTheGeneralLoops) {
    hxMat4AllowWideLanes(false);
    CheckAgainstGeneral<hxMat4, 4, 2>(3, true);
    hxMat4AllowWideLanes(true);
}
