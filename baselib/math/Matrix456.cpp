// hxMat4, hxMat5 and hxMat6: transposes, determinants by Laplace expansion, the careful inverse
// by cofactors and the quick inverse by partitioning into blocks.
#include "baselib/math/Matrix456.h"
#include "baselib/math/Matrix456TestSeam.h"

#include "baselib/text/Str.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

const hxMat4 hxMat4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const hxMat4 hxMat4::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const hxMat5 hxMat5::ZERO(hxVec5(0, 0, 0, 0, 0), hxVec5(0, 0, 0, 0, 0), hxVec5(0, 0, 0, 0, 0), hxVec5(0, 0, 0, 0, 0),
                          hxVec5(0, 0, 0, 0, 0));
const hxMat5 hxMat5::IDENTITY(hxVec5(1, 0, 0, 0, 0), hxVec5(0, 1, 0, 0, 0), hxVec5(0, 0, 1, 0, 0),
                              hxVec5(0, 0, 0, 1, 0), hxVec5(0, 0, 0, 0, 1));
const hxMat6 hxMat6::ZERO(hxVec6(0, 0, 0, 0, 0, 0), hxVec6(0, 0, 0, 0, 0, 0), hxVec6(0, 0, 0, 0, 0, 0),
                          hxVec6(0, 0, 0, 0, 0, 0), hxVec6(0, 0, 0, 0, 0, 0), hxVec6(0, 0, 0, 0, 0, 0));
const hxMat6 hxMat6::IDENTITY(hxVec6(1, 0, 0, 0, 0, 0), hxVec6(0, 1, 0, 0, 0, 0), hxVec6(0, 0, 1, 0, 0, 0),
                              hxVec6(0, 0, 0, 1, 0, 0), hxVec6(0, 0, 0, 0, 1, 0), hxVec6(0, 0, 0, 0, 0, 1));

namespace {

bool allowWideLanes = true;

constexpr double kSingular = 1e-14;

// The guard is written so that a NaN determinant fails it too.
bool Invertible(float det) { return std::fabs(static_cast<double>(det)) >= kSingular; }

template <int N>
struct Square {
    float a[N][N];
};

template <int N, typename Matrix>
Square<N> Load(const Matrix& m) {
    static_assert(sizeof(Matrix) == sizeof(Square<N>));
    Square<N> s;
    std::memcpy(&s, static_cast<const void*>(&m), sizeof(s));
    return s;
}

template <int N, typename Matrix>
void Store(Matrix& m, const Square<N>& s) {
    std::memcpy(static_cast<void*>(&m), &s, sizeof(s));
}

// Determinants of the square sub-blocks formed by the last rows of a row list and a set of
// columns, indexed by column set: the 1x1 and 2x2 minors of the last listed rows come first,
// then the 3x3 ones and so on, each expanded along its top row with alternating signs. Levels
// From..To are filled; the levels below must be there already (table[0] is 1). Sizes, column
// sets and columns are template arguments, so every level unrolls into straight-line code.
template <unsigned Mask, int P = 0, unsigned Rest = Mask>
[[gnu::always_inline]] inline float ExpandMinor(const float* row, const float* table, float sum) {
    if constexpr (Rest == 0) {
        return sum;
    } else {
        constexpr int c = std::countr_zero(Rest);
        const float term = row[c] * table[Mask & ~(1u << c)];
        sum = (P & 1) ? sum - term : sum + term;
        return ExpandMinor<Mask, P + 1, Rest & (Rest - 1)>(row, table, sum);
    }
}

template <int Size, unsigned... Masks>
[[gnu::always_inline]] inline void FillLevel(const float* row, float* table,
                                             std::integer_sequence<unsigned, Masks...>) {
    // The sum starts from +0, so a first term of -0 gives +0.
    ((std::popcount(Masks) == Size ? void(table[Masks] = ExpandMinor<Masks>(row, table, 0.0f)) : void()), ...);
}

template <int N, int From, int To>
[[gnu::always_inline]] inline void FillMinors(const Square<N>& m, const int* rows, int count, float* table) {
    table[0] = 1.0f;
    if constexpr (From <= To) {
        FillLevel<From>(m.a[rows[count - From]], table, std::make_integer_sequence<unsigned, 1u << N>());
        FillMinors<N, From + 1, To>(m, rows, count, table);
    }
}

template <int N>
float Determinant(const Square<N>& m, bool expandLastRow) {
    int rows[N];
    for (int i = 0; i < N; i++) rows[i] = expandLastRow ? N - 1 - i : i;
    // Listing the rows backwards reverses an even number of pairs for N = 4, so no sign change.
    float table[1 << N];
    FillMinors<N, 1, N>(m, rows, N, table);
    return table[(1u << N) - 1];
}

// The cofactors of row I: the minors of the rows other than I, sharing the levels of the rows
// below I with every row above them.
template <int N, int I>
[[gnu::always_inline]] inline void CofactorRow(const Square<N>& m, const float* bottom, float (&cof)[N][N]) {
    constexpr unsigned full = (1u << N) - 1;
    int rows[N - 1];
    for (int k = 0, r = 0; r < N; r++) {
        if (r != I) rows[k++] = r;
    }
    float table[1 << N];
    std::memcpy(table, bottom, sizeof(table));
    FillMinors<N, N - I, N - 1>(m, rows, N - 1, table);
    for (int j = 0; j < N; j++) {
        float minor = table[full & ~(1u << j)];
        cof[I][j] = ((I + j) & 1) ? -minor : minor;
    }
}

template <int N, int... I>
[[gnu::always_inline]] inline void Cofactors(const Square<N>& m, const float* bottom, float (&cof)[N][N],
                                             std::integer_sequence<int, I...>) {
    (CofactorRow<N, I>(m, bottom, cof), ...);
}

// Adjugate times the double reciprocal of the determinant expanded along row `expandRow`.
template <int N>
bool InverseByCofactors(Square<N>& m, int expandRow) {
    int natural[N];
    for (int i = 0; i < N; i++) natural[i] = i;
    float bottom[1 << N];
    FillMinors<N, 1, N - 1>(m, natural, N, bottom);

    float cof[N][N];
    Cofactors<N>(m, bottom, cof, std::make_integer_sequence<int, N>());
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
[[gnu::always_inline]] inline void Product(const float (&x)[R][K], const float (&y)[K][C], float (&dst)[R][C]) {
#pragma GCC unroll 8
    for (int i = 0; i < R; i++) {
#pragma GCC unroll 8
        for (int j = 0; j < C; j++) {
            float sum = 0.0f;
#pragma GCC unroll 8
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

#if defined(__SSE2__)
// The 4x4 careful inverse with the minors of one level four (or eight) to a register: every
// lane takes the same operations in the same order as the loops above, so the bits agree.

#define HX_LANES(v, a, b, c, d) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(d, c, b, a))

// The 2x2 minors of row x over row y, column pairs 01 02 03 12 in lo and 13 23 (twice) in hi.
struct Minors2 {
    __m128 lo, hi;
};

[[gnu::always_inline]] inline Minors2 PairMinors(__m128 x, __m128 y) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 y1 = _mm_add_ps(zero, y);   // the 1x1 minors: +0 plus the entry
    Minors2 t;
    t.lo = _mm_sub_ps(_mm_add_ps(zero, _mm_mul_ps(HX_LANES(x, 0, 0, 0, 1), HX_LANES(y1, 1, 2, 3, 2))),
                      _mm_mul_ps(HX_LANES(x, 1, 2, 3, 2), HX_LANES(y1, 0, 0, 0, 1)));
    t.hi = _mm_sub_ps(_mm_add_ps(zero, _mm_mul_ps(HX_LANES(x, 1, 2, 1, 2), HX_LANES(y1, 3, 3, 3, 3))),
                      _mm_mul_ps(HX_LANES(x, 3, 3, 3, 3), HX_LANES(y1, 1, 2, 1, 2)));
    return t;
}

// The 3x3 minors of row x over the 2x2 minors t; lane j leaves out column j.
[[gnu::always_inline]] inline __m128 TripleMinors(__m128 x, const Minors2& t) {
    const __m128 zero = _mm_setzero_ps();
    // Pairs 23 23 13 12, 13 03 03 02 and 12 02 01 01.
    const __m128 u = _mm_shuffle_ps(t.hi, t.lo, _MM_SHUFFLE(3, 3, 0, 1));
    const __m128 ta = HX_LANES(u, 0, 0, 1, 2);
    const __m128 w = _mm_shuffle_ps(t.hi, t.lo, _MM_SHUFFLE(1, 2, 0, 0));
    const __m128 tb = HX_LANES(w, 0, 2, 2, 3);
    const __m128 tc = HX_LANES(t.lo, 3, 1, 0, 0);
    const __m128 first = _mm_add_ps(zero, _mm_mul_ps(HX_LANES(x, 1, 0, 0, 0), ta));
    const __m128 second = _mm_sub_ps(first, _mm_mul_ps(HX_LANES(x, 2, 2, 1, 1), tb));
    return _mm_add_ps(second, _mm_mul_ps(HX_LANES(x, 3, 3, 3, 2), tc));
}

#undef HX_LANES

// The transposed cofactor rows (the adjugate's rows) and the determinant expanded along the last
// row; false when the determinant is too small to invert.
[[gnu::always_inline]] inline bool Adjugate4(const float* m, __m128 (&adj)[4], float& det) {
    const __m128 r0 = _mm_loadu_ps(m);
    const __m128 r1 = _mm_loadu_ps(m + 4);
    const __m128 r2 = _mm_loadu_ps(m + 8);
    const __m128 r3 = _mm_loadu_ps(m + 12);
    const Minors2 m23 = PairMinors(r2, r3);
    const Minors2 m13 = PairMinors(r1, r3);
    const Minors2 m12 = PairMinors(r1, r2);
    // Cofactor rows: the minors with signs + - + - for even rows, - + - + for odd ones.
    const __m128 even = _mm_castsi128_ps(_mm_setr_epi32(0, static_cast<int>(0x80000000u), 0, static_cast<int>(0x80000000u)));
    const __m128 odd = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(0x80000000u), 0, static_cast<int>(0x80000000u), 0));
    __m128 c0 = _mm_xor_ps(TripleMinors(r1, m23), even);
    __m128 c1 = _mm_xor_ps(TripleMinors(r0, m23), odd);
    __m128 c2 = _mm_xor_ps(TripleMinors(r0, m13), even);
    __m128 c3 = _mm_xor_ps(TripleMinors(r0, m12), odd);

    // det = 0 + p0 + p1 + p2 + p3 along the last row, in that order.
    const __m128 p = _mm_mul_ps(r3, c3);
    __m128 sum = _mm_add_ss(_mm_setzero_ps(), p);
    sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_movehl_ps(p, p));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    det = _mm_cvtss_f32(sum);
    if (!Invertible(det)) return false;
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    adj[0] = c0;
    adj[1] = c1;
    adj[2] = c2;
    adj[3] = c3;
    return true;
}

bool CarefulInverse4Narrow(float* m) {
    __m128 adj[4];
    float det;
    if (!Adjugate4(m, adj, det)) return false;
    const __m128d r = _mm_set1_pd(1.0 / static_cast<double>(det));
    for (int i = 0; i < 4; i++) {
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(adj[i]), r);
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(adj[i], adj[i])), r);
        _mm_storeu_ps(m + 4 * i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
    return true;
}

// The same operations in AVX encoding, a row's four double products in one register: the same
// bits as the narrow form, in fewer instructions.
[[gnu::target("avx")]] bool CarefulInverse4Wide(float* m) {
    __m128 adj[4];
    float det;
    if (!Adjugate4(m, adj, det)) return false;
    const __m256d r = _mm256_set1_pd(1.0 / static_cast<double>(det));
    _mm_storeu_ps(m, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(adj[0]), r)));
    _mm_storeu_ps(m + 4, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(adj[1]), r)));
    _mm_storeu_ps(m + 8, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(adj[2]), r)));
    _mm_storeu_ps(m + 12, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(adj[3]), r)));
    return true;
}

// The whole careful inverse in 16-lane registers: the 18 pair minors of rows 23, 13 and 12 in
// two registers, all 16 cofactors in one, each lane gathered by one permutation. The lanes take
// the operations of the loops above in their order, with two exceptions that change no bit: the
// pair minors start from the product, not from +0 plus it, and the determinant's sum from its
// first product. The next level adds a pair minor's product to a sum that is never -0 or starts
// from +0, so no later bit depends on a pair minor's zero sign; a determinant of either zero is
// refused alike.
// GCC 12's AVX-512 intrinsics pass a deliberately undefined register to their unmasked forms,
// which its own uninitialised-use warnings then report wherever they inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace full4 {

// Lane of the pair minor of columns a < b in a row pair's six: 01 02 03 12 13 23.
constexpr int PairLane(int a, int b) { return a == 0 ? b - 1 : (a == 1 ? b + 1 : 5); }

struct Lanes {
    // Pair minors x[a] * y[b] - x[b] * y[a] of the upper row x over the lower row y: slots 0-5
    // rows 23, 6-11 rows 13, 12-17 rows 12, the last two in the second register.
    int xa[2][16], yb[2][16], xb[2][16], ya[2][16];
    // The 3x3 minor of a cofactor lane: (0 + e0 * t0 - e1 * t1) + e2 * t2 over the columns left,
    // entries of the row the minor expands along, pair minors indexed over both registers.
    int e[3][16], t[3][16];
    int sign[16];
    // Cofactor lanes are row-reversed (lane 4 * (3 - r) + c holds the cofactor of r, c), so the
    // last row's, which the determinant needs first, are the low four; this gathers the adjugate.
    int adjugate[16];

    constexpr Lanes() : xa{}, yb{}, xb{}, ya{}, e{}, t{}, sign{}, adjugate{} {
        const int upper[3] = {2, 1, 1}, lower[3] = {3, 3, 2};
        const int pa[6] = {0, 0, 0, 1, 1, 2}, pb[6] = {1, 2, 3, 2, 3, 3};
        for (int slot = 0; slot < 18; slot++) {
            const int set = slot / 6, pair = slot % 6, reg = slot / 16, lane = slot % 16;
            xa[reg][lane] = upper[set] * 4 + pa[pair];
            yb[reg][lane] = lower[set] * 4 + pb[pair];
            xb[reg][lane] = upper[set] * 4 + pb[pair];
            ya[reg][lane] = lower[set] * 4 + pa[pair];
        }
        for (int r = 0; r < 4; r++) {
            // Row 0's minors expand along row 1 over rows 23; the others along row 0 over the
            // pair of rows left.
            const int along = r == 0 ? 1 : 0;
            const int set = r <= 1 ? 0 : r - 1;
            for (int c = 0; c < 4; c++) {
                const int k = 4 * (3 - r) + c;
                int cols[3], n = 0;
                for (int q = 0; q < 4; q++) {
                    if (q != c) cols[n++] = q;
                }
                for (int p = 0; p < 3; p++) {
                    e[p][k] = along * 4 + cols[p];
                    const int a = cols[p == 0 ? 1 : 0], b = cols[p == 2 ? 1 : 2];
                    t[p][k] = set * 6 + PairLane(a, b);
                }
                sign[k] = ((r + c) & 1) ? static_cast<int>(0x80000000u) : 0;
                adjugate[4 * c + r] = k;
            }
        }
    }
};

constexpr Lanes kLanes;

[[gnu::target("avx512f")]] bool CarefulInverse4(float* m) {
    // Rows loaded one by one: a caller's row stores forward to them, a wide load would stall.
    const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
    const __m256d r01 = _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(r0), r1, 1));
    const __m256d r23 = _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(r2), r3, 1));
    const __m512 a = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(r01), r23, 1));
#define HX_GATHER(index, v) _mm512_permutexvar_ps(_mm512_loadu_si512(index), (v))
    const __m512 pairs0 = _mm512_sub_ps(_mm512_mul_ps(HX_GATHER(kLanes.xa[0], a), HX_GATHER(kLanes.yb[0], a)),
                                        _mm512_mul_ps(HX_GATHER(kLanes.xb[0], a), HX_GATHER(kLanes.ya[0], a)));
    const __m512 pairs1 = _mm512_sub_ps(_mm512_mul_ps(HX_GATHER(kLanes.xa[1], a), HX_GATHER(kLanes.yb[1], a)),
                                        _mm512_mul_ps(HX_GATHER(kLanes.xb[1], a), HX_GATHER(kLanes.ya[1], a)));
#define HX_PAIRS(index) _mm512_permutex2var_ps(pairs0, _mm512_loadu_si512(index), pairs1)
    __m512 cof = _mm512_add_ps(_mm512_setzero_ps(), _mm512_mul_ps(HX_GATHER(kLanes.e[0], a), HX_PAIRS(kLanes.t[0])));
    cof = _mm512_sub_ps(cof, _mm512_mul_ps(HX_GATHER(kLanes.e[1], a), HX_PAIRS(kLanes.t[1])));
    cof = _mm512_add_ps(cof, _mm512_mul_ps(HX_GATHER(kLanes.e[2], a), HX_PAIRS(kLanes.t[2])));
#undef HX_PAIRS
    cof = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(cof), _mm512_loadu_si512(kLanes.sign)));

    // det = p0 + p1 + p2 + p3 along the last row, in that order.
    const __m128 p = _mm_mul_ps(r3, _mm512_castps512_ps128(cof));
    __m128 sum = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_movehl_ps(p, p));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    const float det = _mm_cvtss_f32(sum);
    if (!Invertible(det)) return false;
    const __m512 adj = HX_GATHER(kLanes.adjugate, cof);
#undef HX_GATHER
    const __m512d r = _mm512_set1_pd(1.0 / static_cast<double>(det));
    const __m256 lo = _mm512_castps512_ps256(adj);
    const __m256 hi = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(adj), 1));
    _mm256_storeu_ps(m, _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(lo), r)));
    _mm256_storeu_ps(m + 8, _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(hi), r)));
    return true;
}

}  // namespace full4
#pragma GCC diagnostic pop

// 2 with AVX-512, 1 with AVX, 0 with SSE2 alone; the processor's answer, asked once.
int VectorLevel() {
    static const int level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return 2;
        return __builtin_cpu_supports("avx") ? 1 : 0;
    }();
    return level;
}

bool CarefulInverse4(float* m) {
    switch (allowWideLanes ? VectorLevel() : 0) {
        case 2: return full4::CarefulInverse4(m);
        case 1: return CarefulInverse4Wide(m);
        default: return CarefulInverse4Narrow(m);
    }
}

// ---- the 4x4 quick inverse ----
// Every lane takes the operations of InverseByBlocks<4, 2> on its element, so the bits agree,
// with some changes that keep every bit. Each rests on round-to-nearest: +0 + x is x except that
// -0 turns +0, and a sum is -0 only when both its terms are -0.
// - A block product whose result feeds only other block products drops its leading +0: such a
//   product ignores the sign of a zero factor or term, since +0 + (+/-0) is +0.
// - Minus the Schur complement is (t0 + t1) + (+0 - D): +0 - D is +0 for a D of either zero and
//   -D otherwise, so a zero product sum of either sign gives +0 - D, as (+0 + t0 + t1) - D does.
// - A product's leading +0 may go after its two terms, (t0 + t1) + 0, with the same result.
// - x * (1 / -d) is -(x * (1 / d)) and (-x) * r is -(x * r), so signs move freely between an
//   adjugate entry and the reciprocal it is scaled by.

#define HX_LANES(v, a, b, c, d) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(d, c, b, a))

// The smallest float whose double value passes the guard, so the guard can compare floats.
constexpr float SingularThreshold() {
    float f = static_cast<float>(kSingular);
    if (static_cast<double>(f) < kSingular) f = std::bit_cast<float>(std::bit_cast<uint32_t>(f) + 1u);
    return f;
}
constexpr float kSingularFloat = SingularThreshold();
static_assert(static_cast<double>(kSingularFloat) >= kSingular);
static_assert(static_cast<double>(std::bit_cast<float>(std::bit_cast<uint32_t>(kSingularFloat) - 1u)) < kSingular);

// The guard on lane 0; a NaN fails it.
[[gnu::always_inline]] inline bool Invertible(__m128 det) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), det);
    return _mm_comige_ss(magnitude, _mm_set_ss(kSingularFloat));
}

[[gnu::always_inline]] inline __m128 SignMask(bool a, bool b, bool c, bool d) {
    const int n = static_cast<int>(0x80000000u);
    return _mm_castsi128_ps(_mm_setr_epi32(a ? n : 0, b ? n : 0, c ? n : 0, d ? n : 0));
}

// A 2x2 block in one register, rows 00 01 10 11. x * y: (+0 + x00 y00) + x01 y10 and so on.
[[gnu::always_inline]] inline __m128 Product2(__m128 x, __m128 y) {
    const __m128 first = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(HX_LANES(x, 0, 0, 2, 2), HX_LANES(y, 0, 1, 0, 1)));
    return _mm_add_ps(first, _mm_mul_ps(HX_LANES(x, 1, 1, 3, 3), HX_LANES(y, 2, 3, 2, 3)));
}

// The same without the leading +0: a zero may come out -0.
[[gnu::always_inline]] inline __m128 Product2Unsigned(__m128 x, __m128 y) {
    return _mm_add_ps(_mm_mul_ps(HX_LANES(x, 0, 0, 2, 2), HX_LANES(y, 0, 1, 0, 1)),
                      _mm_mul_ps(HX_LANES(x, 1, 1, 3, 3), HX_LANES(y, 2, 3, 2, 3)));
}

// [det, -det, -det, det] of a 2x2 block, the determinant as a11 a00 - a01 a10: the signs of
// its adjugate [a11, -a01, -a10, a00]. Lane 0 is the determinant itself.
[[gnu::always_inline]] inline __m128 SignedDeterminant2(__m128 a) {
    const __m128 t = _mm_mul_ps(a, HX_LANES(a, 3, 2, 1, 0));
    return _mm_sub_ps(t, HX_LANES(t, 1, 0, 3, 2));
}

// +0 - d, the lower-right block's part of minus the Schur complement.
[[gnu::always_inline]] inline __m128 ZeroMinus(__m128 d) { return _mm_sub_ps(_mm_setzero_ps(), d); }

// Four registers of four lanes, one block each.
bool QuickInverse4Narrow(float* m) {
    const __m128 row0 = _mm_loadu_ps(m), row1 = _mm_loadu_ps(m + 4);
    const __m128 row2 = _mm_loadu_ps(m + 8), row3 = _mm_loadu_ps(m + 12);
    const __m128 A = _mm_movelh_ps(row0, row1);
    const __m128 B = _mm_movehl_ps(row1, row0);
    const __m128 G = _mm_movelh_ps(row2, row3);
    const __m128 D = _mm_movehl_ps(row3, row2);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 d1 = SignedDeterminant2(A);
    if (!Invertible(d1)) return false;
    const __m128 r0 = _mm_mul_ps(HX_LANES(A, 3, 1, 2, 0), _mm_div_ps(one, d1));
    const __m128 r1 = Product2Unsigned(r0, B);
    const __m128 gr1 = _mm_add_ps(Product2Unsigned(G, r1), ZeroMinus(D));   // minus the Schur complement
    const __m128 d2 = SignedDeterminant2(gr1);
    if (!Invertible(d2)) return false;
    const __m128 r2 = _mm_mul_ps(HX_LANES(gr1, 3, 1, 2, 0), _mm_div_ps(one, d2));
    const __m128 r3 = Product2Unsigned(G, r0);
    const __m128 newG = Product2(r2, r3);
    const __m128 newA = _mm_sub_ps(r0, Product2(r1, newG));
    const __m128 newB = Product2(r1, r2);
    const __m128 newD = _mm_xor_ps(r2, _mm_set1_ps(-0.0f));
    _mm_storeu_ps(m, _mm_movelh_ps(newA, newB));
    _mm_storeu_ps(m + 4, _mm_movehl_ps(newB, newA));
    _mm_storeu_ps(m + 8, _mm_movelh_ps(newG, newD));
    _mm_storeu_ps(m + 12, _mm_movehl_ps(newD, newG));
    return true;
}

// With AVX-512 the work up to the second reciprocal stays in four-lane registers with the
// entries it needs spread over all lanes (no shuffle waits on a division), and everything after
// it runs in 16 lanes laid out as the result's rows:
//   rows 0, 1: [r0 - r1 (r2 r3), r1 r2]  = R - ((+0 + r1[i][0] Ya) + r1[i][1] Yb), where
//              Ya = [row 0 of r2 r3, -r2 row 0], Yb = the same of row 1, and R = [r0 row i, +0, +0];
//              0 - (+0 + r1 (-r2) ...) gives r1 r2 to the bit, its zero included.
//   rows 2, 3: [r2 r3 row i, -r2 row i].
// The lanes of -r2 keep their one product through masked sums.
// The same AVX-512 intrinsics' undefined upper lanes as above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace quick4 {

constexpr int kOne = 17;   // lane of 1 in the second source of a two-source gather
constexpr int kNeg = 16;   // from the second source, -q: add to a lane of q

// Gathers from the complement block q = [q00 q01 q10 q11] and -q (r2 = [q11, -q01, -q10, q00]
// / det), zero-masked where a lane takes +0. Lanes 0-3, 4-7 and 8-11 of ya's factors give row 0
// of r2 r3 with -r2[0][j] in their last two lanes, lanes 12-15 row 1; yb's give row 1 throughout.
alignas(64) constexpr int kYa0[16] = {3, 3, kNeg + 3, 1, 3, 3, kNeg + 3, 1, 3, 3, kNeg + 3, 1,
                                      kNeg + 2, kNeg + 2, 2, kNeg + 0};
alignas(64) constexpr int kYa1[16] = {kNeg + 1, kNeg + 1, 0, 0, kNeg + 1, kNeg + 1, 0, 0,
                                      kNeg + 1, kNeg + 1, 0, 0, 0, 0, 0, 0};
alignas(64) constexpr int kYb0[16] = {kNeg + 2, kNeg + 2, 2, kNeg + 0, kNeg + 2, kNeg + 2, 2, kNeg + 0,
                                      kNeg + 2, kNeg + 2, 2, kNeg + 0, kNeg + 2, kNeg + 2, 2, kNeg + 0};
alignas(64) constexpr int kYb1[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr __mmask16 kFirstTwo = 0x3333;   // lanes 0 and 1 of each row
// The other factors from r3 = [r3 row 0, r3 row 1]: [r3[0][j], 1, 1] and [r3[1][j], +0, +0].
alignas(64) constexpr int kR3Row0[16] = {0, 1, kOne, kOne, 0, 1, kOne, kOne, 0, 1, kOne, kOne, 0, 1, kOne, kOne};
alignas(64) constexpr int kR3Row1[16] = {2, 3, 0, 0, 2, 3, 0, 0, 2, 3, 0, 0, 2, 3, 0, 0};
// r1[i][0] and r1[i][1] for rows 0 and 1, from r1's rows repeated (s0 = [r1 row 0] x 2, s1 = row 1).
alignas(64) constexpr int kR1Col0[16] = {0, 0, 0, 0, 16, 16, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(64) constexpr int kR1Col1[16] = {1, 1, 1, 1, 17, 17, 17, 17, 1, 1, 1, 1, 1, 1, 1, 1};
// [r0 row 0, +0, +0, r0 row 1, +0, +0], the rest unused.
alignas(64) constexpr int kR0Rows[16] = {0, 1, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr __mmask16 kNewDLanes = (1u << 10) | (1u << 11) | (1u << 14) | (1u << 15);
constexpr __mmask16 kNewGLanes = (1u << 8) | (1u << 9) | (1u << 12) | (1u << 13);
constexpr __mmask16 kRows01 = 0x00ff;

// The compiler would keep a register it knows to repeat one value in one lane and spread it
// again after each operation; this hides the repetition.
#define HX_OPAQUE(v) asm("" : "+x"(v))
#define HX_GATHER(index, a, b) _mm512_permutex2var_ps(_mm512_castps128_ps512(a), _mm512_load_si512(index), _mm512_castps128_ps512(b))
#define HX_PICK(keep, index, a) _mm512_maskz_permutexvar_ps((keep), _mm512_load_si512(index), _mm512_castps128_ps512(a))

[[gnu::target("avx512f")]] bool QuickInverse4(float* m) {
    const __m128 row0 = _mm_loadu_ps(m), row1 = _mm_loadu_ps(m + 4);
    const __m128 row2 = _mm_loadu_ps(m + 8), row3 = _mm_loadu_ps(m + 12);
    const __m128 one = _mm_set1_ps(1.0f), negZero = _mm_set1_ps(-0.0f);
    __m128 a00 = _mm_set1_ps(m[0]), a01 = _mm_set1_ps(m[1]), a10 = _mm_set1_ps(m[4]), a11 = _mm_set1_ps(m[5]);
    HX_OPAQUE(a00);
    HX_OPAQUE(a01);
    HX_OPAQUE(a10);
    HX_OPAQUE(a11);
    const __m128 det1 = _mm_sub_ps(_mm_mul_ps(a11, a00), _mm_mul_ps(a01, a10));
    if (!Invertible(det1)) return false;
    const __m128 inv1 = _mm_div_ps(one, det1);
    // r0's entries, each in every lane (r01 and r10 without their minus, which the sums take);
    // r1's rows, each twice.
    const __m128 r00 = _mm_mul_ps(a11, inv1), r01 = _mm_mul_ps(a01, inv1);
    const __m128 r10 = _mm_mul_ps(a10, inv1), r11 = _mm_mul_ps(a00, inv1);
    const __m128 B = _mm_movehl_ps(row1, row0);
    const __m128 B0 = _mm_movelh_ps(B, B), B1 = _mm_movehl_ps(B, B);
    const __m128 s0 = _mm_sub_ps(_mm_mul_ps(r00, B0), _mm_mul_ps(r01, B1));
    const __m128 s1 = _mm_sub_ps(_mm_mul_ps(r11, B1), _mm_mul_ps(r10, B0));
    const __m128 G0 = _mm_shuffle_ps(row2, row3, _MM_SHUFFLE(0, 0, 0, 0));   // [g00 g00 g10 g10]
    const __m128 G1 = _mm_shuffle_ps(row2, row3, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(G0, s0), _mm_mul_ps(G1, s1)),
                                ZeroMinus(_mm_movehl_ps(row3, row2)));   // minus the Schur complement
    const __m128 A = _mm_movelh_ps(row0, row1);
    const __m128 r0 = _mm_mul_ps(_mm_xor_ps(HX_LANES(A, 3, 1, 2, 0), SignMask(0, 1, 1, 0)), inv1);
    const __m128 r3 = _mm_add_ps(_mm_mul_ps(G0, _mm_movelh_ps(r0, r0)), _mm_mul_ps(G1, _mm_movehl_ps(r0, r0)));
    const __m128 t = _mm_mul_ps(q, HX_LANES(q, 3, 2, 1, 0));
    const __m128 det2 = _mm_sub_ps(t, HX_LANES(t, 1, 0, 3, 2));   // lane 0
    if (!Invertible(det2)) return false;
    const __m512 inv2 = _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_broadcastss_ps(det2));

    const __m128 consts = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    const __m128 nq = _mm_xor_ps(q, negZero);
    const __m512 ya0 = HX_GATHER(kYa0, q, nq);
    const __m512 ya1 = _mm512_maskz_permutex2var_ps(kFirstTwo, _mm512_castps128_ps512(q), _mm512_load_si512(kYa1),
                                                    _mm512_castps128_ps512(nq));
    const __m512 yb0 = HX_GATHER(kYb0, q, nq);
    const __m512 yb1 = HX_PICK(kFirstTwo, kYb1, q);
    const __m512 e0 = HX_GATHER(kR3Row0, r3, consts);
    const __m512 e1 = HX_PICK(kFirstTwo, kR3Row1, r3);
    const __m512 x0 = HX_GATHER(kR1Col0, s0, s1);
    const __m512 x1 = HX_GATHER(kR1Col1, s0, s1);
    const __m512 rows01 = HX_PICK(kFirstTwo, kR0Rows, r0);

    // r2's entries first, then their products with r3.
    const __m512 ta0 = _mm512_mul_ps(_mm512_mul_ps(ya0, inv2), e0);
    const __m512 ta1 = _mm512_mul_ps(_mm512_mul_ps(ya1, inv2), e1);
    const __m512 tb0 = _mm512_mul_ps(_mm512_mul_ps(yb0, inv2), e0);
    const __m512 tb1 = _mm512_mul_ps(_mm512_mul_ps(yb1, inv2), e1);
    const __m512 ya = _mm512_mask_add_ps(ta0, static_cast<__mmask16>(~kNewDLanes), ta0, ta1);
    const __m512 yb = _mm512_add_ps(tb0, tb1);
    const __m512 wzero = _mm512_setzero_ps();
    const __m512 p = _mm512_add_ps(_mm512_add_ps(wzero, _mm512_mul_ps(x0, ya)), _mm512_mul_ps(x1, yb));
    const __m512 lower = _mm512_mask_add_ps(ya, kNewGLanes, ya, wzero);
    _mm512_storeu_ps(m, _mm512_mask_sub_ps(lower, kRows01, rows01, p));
    return true;
}

#undef HX_PICK
#undef HX_GATHER
#undef HX_OPAQUE

}  // namespace quick4
#pragma GCC diagnostic pop

#undef HX_LANES

bool QuickInverse4(float* m) {
    return allowWideLanes && VectorLevel() == 2 ? quick4::QuickInverse4(m) : QuickInverse4Narrow(m);
}
#endif

template <int N, typename Matrix>
Matrix TransposeOf(const Matrix& src) {
    Square<N> s = Load<N>(src), t;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) t.a[r][c] = s.a[c][r];
    Matrix out;
    Store<N>(out, t);
    return out;
}

template <int N, typename Matrix>
void TransposeInPlace(Matrix& m) {
    Square<N> s = Load<N>(m);
    for (int r = 0; r < N; r++) {
        for (int c = r + 1; c < N; c++) {
            float t = s.a[r][c];
            s.a[r][c] = s.a[c][r];
            s.a[c][r] = t;
        }
    }
    Store<N>(m, s);
}

template <int N, typename Matrix>
bool CarefulInverse(Matrix& m, int expandRow) {
    Square<N> s = Load<N>(m);
    if (!InverseByCofactors<N>(s, expandRow)) return false;
    Store<N>(m, s);
    return true;
}

template <int N, int K, typename Matrix>
bool QuickInverse(Matrix& m) {
    Square<N> s = Load<N>(m);
    if (!InverseByBlocks<N, K>(s)) return false;
    Store<N>(m, s);
    return true;
}

}  // namespace

void hxMat4AllowWideLanes(bool allow) { allowWideLanes = allow; }

hxMat4 hxMat4::Transpose() const { return TransposeOf<4>(*this); }
hxMat4& hxMat4::TransposeSelf() { TransposeInPlace<4>(*this); return *this; }
float hxMat4::Determinant() const { return ::Determinant<4>(Load<4>(*this), true); }
bool hxMat4::InverseSelf() {
#if defined(__SSE2__)
    return CarefulInverse4(ToFloatPtr());
#else
    return CarefulInverse<4>(*this, 3);
#endif
}
bool hxMat4::InverseSelfQuick() {
#if defined(__SSE2__)
    return QuickInverse4(ToFloatPtr());
#else
    return QuickInverse<4, 2>(*this);
#endif
}
const char* hxMat4::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 16, precision); }

hxMat5 hxMat5::Transpose() const { return TransposeOf<5>(*this); }
hxMat5& hxMat5::TransposeSelf() { TransposeInPlace<5>(*this); return *this; }
float hxMat5::Determinant() const { return ::Determinant<5>(Load<5>(*this), false); }
bool hxMat5::InverseSelf() { return CarefulInverse<5>(*this, 0); }
bool hxMat5::InverseSelfQuick() { return QuickInverse<5, 3>(*this); }
const char* hxMat5::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 25, precision); }

hxMat6 hxMat6::Transpose() const { return TransposeOf<6>(*this); }
hxMat6& hxMat6::TransposeSelf() { TransposeInPlace<6>(*this); return *this; }
float hxMat6::Determinant() const { return ::Determinant<6>(Load<6>(*this), false); }
bool hxMat6::InverseSelf() { return CarefulInverse<6>(*this, 0); }
bool hxMat6::InverseSelfQuick() { return QuickInverse<6, 3>(*this); }
const char* hxMat6::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 36, precision); }
