// The portable arbitrary-size matrix operations: products with vectors and matrices, the two
// unit-triangular solves and the LDL^T factorisation the LCP solver runs on.
#include "baselib/simd/SimdGeneric.h"

#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"
#include "baselib/simd/SimdSum.h"

namespace {

enum class Store { Set, Add, Sub };

template <Store S>
[[gnu::always_inline]] inline void Put(float& dst, float sum) {
    if constexpr (S == Store::Set) {
        dst = sum;
    } else if constexpr (S == Store::Add) {
        dst += sum;
    } else {
        dst -= sum;
    }
}

#if defined(__SSE2__)
// Four results at once: each lane is one sum, formed exactly as the scalar loops form it.
template <Store S>
[[gnu::always_inline]] inline void Put4(float* dst, __m128 sum) {
    if constexpr (S == Store::Set) {
        _mm_storeu_ps(dst, sum);
    } else if constexpr (S == Store::Add) {
        _mm_storeu_ps(dst, _mm_add_ps(_mm_loadu_ps(dst), sum));
    } else {
        _mm_storeu_ps(dst, _mm_sub_ps(_mm_loadu_ps(dst), sum));
    }
}

// Columns c.. of the transposed product in blocks of eight and then four, summing down the
// rows in increasing r; returns the first column left.
template <Store S>
int TransMulVecColumns(float* dst, const float* m, const float* vec, int rows, int columns) {
    int c = 0;
    for (; c + 16 <= columns; c += 16) {
        const __m128 x0 = _mm_set1_ps(vec[0]);
        __m128 s0 = _mm_mul_ps(_mm_loadu_ps(m + c), x0);
        __m128 s1 = _mm_mul_ps(_mm_loadu_ps(m + c + 4), x0);
        __m128 s2 = _mm_mul_ps(_mm_loadu_ps(m + c + 8), x0);
        __m128 s3 = _mm_mul_ps(_mm_loadu_ps(m + c + 12), x0);
        for (int r = 1; r < rows; r++) {
            const float* row = m + r * columns + c;
            const __m128 x = _mm_set1_ps(vec[r]);
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(row), x));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(row + 4), x));
            s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(row + 8), x));
            s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(row + 12), x));
        }
        Put4<S>(dst + c, s0);
        Put4<S>(dst + c + 4, s1);
        Put4<S>(dst + c + 8, s2);
        Put4<S>(dst + c + 12, s3);
    }
    for (; c + 8 <= columns; c += 8) {
        const __m128 x0 = _mm_set1_ps(vec[0]);
        __m128 s0 = _mm_mul_ps(_mm_loadu_ps(m + c), x0);
        __m128 s1 = _mm_mul_ps(_mm_loadu_ps(m + c + 4), x0);
        for (int r = 1; r < rows; r++) {
            const float* row = m + r * columns + c;
            const __m128 x = _mm_set1_ps(vec[r]);
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(row), x));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(row + 4), x));
        }
        Put4<S>(dst + c, s0);
        Put4<S>(dst + c + 4, s1);
    }
    for (; c + 4 <= columns; c += 4) {
        __m128 s0 = _mm_mul_ps(_mm_loadu_ps(m + c), _mm_set1_ps(vec[0]));
        for (int r = 1; r < rows; r++) {
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(m + r * columns + c), _mm_set1_ps(vec[r])));
        }
        Put4<S>(dst + c, s0);
    }
    return c;
}

// A 4x4 tile of rows r..r+3, columns c..c+3, turned so that each column is one register.
struct Tile {
    __m128 c0, c1, c2, c3;
};

[[gnu::always_inline]] inline Tile LoadTurned(const float* m0, int stride, int c) {
    Tile t{_mm_loadu_ps(m0 + c), _mm_loadu_ps(m0 + stride + c), _mm_loadu_ps(m0 + 2 * stride + c),
           _mm_loadu_ps(m0 + 3 * stride + c)};
    _MM_TRANSPOSE4_PS(t.c0, t.c1, t.c2, t.c3);
    return t;
}

[[gnu::always_inline]] inline __m128 Column4(const float* m0, int stride, int c) {
    return _mm_setr_ps(m0[c], m0[stride + c], m0[2 * stride + c], m0[3 * stride + c]);
}

// Eight rows of the plain product, two sets of four lanes; each lane adds its row's products
// in increasing column.
template <Store S>
void RowSums8(float* dst, const float* m0, int stride, const float* vec, int columns) {
    const float* m4 = m0 + 4 * stride;
    const __m128 x0 = _mm_set1_ps(vec[0]);
    __m128 s0 = _mm_mul_ps(Column4(m0, stride, 0), x0);
    __m128 s1 = _mm_mul_ps(Column4(m4, stride, 0), x0);
    int c = 1;
    for (; c + 4 <= columns; c += 4) {
        const Tile a = LoadTurned(m0, stride, c);
        const Tile b = LoadTurned(m4, stride, c);
        __m128 x = _mm_set1_ps(vec[c]);
        s0 = _mm_add_ps(s0, _mm_mul_ps(a.c0, x));
        s1 = _mm_add_ps(s1, _mm_mul_ps(b.c0, x));
        x = _mm_set1_ps(vec[c + 1]);
        s0 = _mm_add_ps(s0, _mm_mul_ps(a.c1, x));
        s1 = _mm_add_ps(s1, _mm_mul_ps(b.c1, x));
        x = _mm_set1_ps(vec[c + 2]);
        s0 = _mm_add_ps(s0, _mm_mul_ps(a.c2, x));
        s1 = _mm_add_ps(s1, _mm_mul_ps(b.c2, x));
        x = _mm_set1_ps(vec[c + 3]);
        s0 = _mm_add_ps(s0, _mm_mul_ps(a.c3, x));
        s1 = _mm_add_ps(s1, _mm_mul_ps(b.c3, x));
    }
    for (; c < columns; c++) {
        const __m128 x = _mm_set1_ps(vec[c]);
        s0 = _mm_add_ps(s0, _mm_mul_ps(Column4(m0, stride, c), x));
        s1 = _mm_add_ps(s1, _mm_mul_ps(Column4(m4, stride, c), x));
    }
    Put4<S>(dst, s0);
    Put4<S>(dst + 4, s1);
}
#endif

// a[0]*b[0] + a[step]*b[1] + ... over C terms, left to right in float, unrolled.
template <int C>
[[gnu::always_inline]] inline float DotN(const float* a, int step, const float* b) {
    float sum = a[0] * b[0];
    [&]<int... k>(std::integer_sequence<int, k...>) {
        ((sum += a[(k + 1) * step] * b[k + 1]), ...);
    }(std::make_integer_sequence<int, C - 1>());
    return sum;
}

// Row r of mat times vec, left to right in float. A matrix without columns gives 0.
inline float RowDot(const float* row, const float* vec, int columns) {
    if (columns <= 0) {
        return 0.0f;
    }
    float sum = row[0] * vec[0];
    for (int c = 1; c < columns; c++) {
        sum += row[c] * vec[c];
    }
    return sum;
}

inline float ColumnDot(const float* mat, int stride, int column, const float* vec, int rows) {
    if (rows <= 0) {
        return 0.0f;
    }
    float sum = mat[column] * vec[0];
    for (int r = 1; r < rows; r++) {
        sum += mat[r * stride + column] * vec[r];
    }
    return sum;
}

template <Store S, int C>
void MulVecFixed(float* dst, const float* m, const float* vec, int rows) {
    float v[C];
    for (int c = 0; c < C; c++) {
        v[c] = vec[c];
    }
    for (int r = 0; r < rows; r++) {
        Put<S>(dst[r], DotN<C>(m + r * C, 1, v));
    }
}

template <Store S>
void MulVec(float* dst, const float* m, const float* vec, int rows, int columns) {
    switch (columns) {
        case 1: MulVecFixed<S, 1>(dst, m, vec, rows); return;
        case 2: MulVecFixed<S, 2>(dst, m, vec, rows); return;
        case 3: MulVecFixed<S, 3>(dst, m, vec, rows); return;
        case 4: MulVecFixed<S, 4>(dst, m, vec, rows); return;
        case 5: MulVecFixed<S, 5>(dst, m, vec, rows); return;
        case 6: MulVecFixed<S, 6>(dst, m, vec, rows); return;
        default: break;
    }
    int r = 0;
#if defined(__SSE2__)
    if (columns > 0) {
        // Eight rows at a time, two sets of four lanes, so the additions overlap.
        for (; r + 8 <= rows; r += 8) {
            RowSums8<S>(dst + r, m + r * columns, columns, vec, columns);
        }
    }
#endif
    if (columns > 0) {
        // Four rows at a time: four independent sums, each still left to right.
        for (; r + 4 <= rows; r += 4) {
            const float* m0 = m + r * columns;
            const float* m1 = m0 + columns;
            const float* m2 = m1 + columns;
            const float* m3 = m2 + columns;
            float s0 = m0[0] * vec[0], s1 = m1[0] * vec[0], s2 = m2[0] * vec[0], s3 = m3[0] * vec[0];
            for (int c = 1; c < columns; c++) {
                const float x = vec[c];
                s0 += m0[c] * x;
                s1 += m1[c] * x;
                s2 += m2[c] * x;
                s3 += m3[c] * x;
            }
            Put<S>(dst[r], s0);
            Put<S>(dst[r + 1], s1);
            Put<S>(dst[r + 2], s2);
            Put<S>(dst[r + 3], s3);
        }
    }
    for (; r < rows; r++) {
        Put<S>(dst[r], RowDot(m + r * columns, vec, columns));
    }
}

template <Store S, int R>
void TransMulVecFixed(float* dst, const float* m, const float* vec, int columns, int c) {
    float v[R];
    for (int r = 0; r < R; r++) {
        v[r] = vec[r];
    }
    for (; c < columns; c++) {
        Put<S>(dst[c], DotN<R>(m + c, columns, v));
    }
}

template <Store S>
void TransMulVec(float* dst, const float* m, const float* vec, int rows, int columns) {
    int c = 0;
#if defined(__SSE2__)
    if (rows > 0) {
        c = TransMulVecColumns<S>(dst, m, vec, rows, columns);
    }
#endif
    switch (rows) {
        case 1: TransMulVecFixed<S, 1>(dst, m, vec, columns, c); return;
        case 2: TransMulVecFixed<S, 2>(dst, m, vec, columns, c); return;
        case 3: TransMulVecFixed<S, 3>(dst, m, vec, columns, c); return;
        case 4: TransMulVecFixed<S, 4>(dst, m, vec, columns, c); return;
        case 5: TransMulVecFixed<S, 5>(dst, m, vec, columns, c); return;
        case 6: TransMulVecFixed<S, 6>(dst, m, vec, columns, c); return;
        default: break;
    }
    if (rows > 0) {
        // Four columns at a time, walking the rows once for all four sums.
        for (; c + 4 <= columns; c += 4) {
            const float x0 = vec[0];
            float s0 = m[c] * x0, s1 = m[c + 1] * x0, s2 = m[c + 2] * x0, s3 = m[c + 3] * x0;
            for (int r = 1; r < rows; r++) {
                const float* row = m + r * columns + c;
                const float x = vec[r];
                s0 += row[0] * x;
                s1 += row[1] * x;
                s2 += row[2] * x;
                s3 += row[3] * x;
            }
            Put<S>(dst[c], s0);
            Put<S>(dst[c + 1], s1);
            Put<S>(dst[c + 2], s2);
            Put<S>(dst[c + 3], s3);
        }
    }
    for (; c < columns; c++) {
        Put<S>(dst[c], ColumnDot(m, columns, c, vec, rows));
    }
}

// The R x N result of a product whose row r takes its K factors from a + r * rowStep, every
// step floats apart, and the other factors from the K x N matrix b: up to six terms summed in
// float left to right, with the result width fixed when N is given.
template <int K, int N>
void ProductFloat(float* out, const float* a, int rowStep, int step, const float* b, int R, int columns) {
    const int width = N > 0 ? N : columns;
    for (int r = 0; r < R; r++) {
        const float* ar = a + r * rowStep;
        float f[K];
        for (int k = 0; k < K; k++) {
            f[k] = ar[k * step];
        }
        int c = 0;
#if defined(__SSE2__)
        for (; c + 4 <= width; c += 4) {
            __m128 sum = _mm_mul_ps(_mm_set1_ps(f[0]), _mm_loadu_ps(b + c));
            for (int k = 1; k < K; k++) {
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(f[k]), _mm_loadu_ps(b + k * width + c)));
            }
            _mm_storeu_ps(out, sum);
            out += 4;
        }
#endif
        for (; c < width; c++) {
            float sum = f[0] * b[c];
            [&]<int... k>(std::integer_sequence<int, k...>) {
                ((sum += f[k + 1] * b[(k + 1) * width + c]), ...);
            }(std::make_integer_sequence<int, K - 1>());
            *out++ = sum;
        }
    }
}

template <int K>
void ProductFloatShapes(float* out, const float* a, int rowStep, int step, const float* b, int R, int N) {
    if (N == 6) {
        ProductFloat<K, 6>(out, a, rowStep, step, b, R, N);
    } else {
        ProductFloat<K, 0>(out, a, rowStep, step, b, R, N);
    }
}

// Longer sums: float products added in double in increasing k, rounded once; four result
// columns at a time so that the four sums do not wait on each other.
void ProductDouble(float* out, const float* a, int rowStep, int step, const float* b, int R, int N, int K) {
    for (int r = 0; r < R; r++) {
        const float* ar = a + r * rowStep;
        int c = 0;
#if defined(__SSE2__)
        for (; c + 8 <= N; c += 8) {
            const __m128 a0 = _mm_set1_ps(ar[0]);
            const __m128 p0 = _mm_mul_ps(a0, _mm_loadu_ps(b + c));
            const __m128 p1 = _mm_mul_ps(a0, _mm_loadu_ps(b + c + 4));
            __m128d s0 = _mm_cvtps_pd(p0), s1 = _mm_cvtps_pd(_mm_movehl_ps(p0, p0));
            __m128d s2 = _mm_cvtps_pd(p1), s3 = _mm_cvtps_pd(_mm_movehl_ps(p1, p1));
            for (int k = 1; k < K; k++) {
                const __m128 x = _mm_set1_ps(ar[k * step]);
                const float* bk = b + k * N + c;
                const __m128 q0 = _mm_mul_ps(x, _mm_loadu_ps(bk));
                const __m128 q1 = _mm_mul_ps(x, _mm_loadu_ps(bk + 4));
                s0 = _mm_add_pd(s0, _mm_cvtps_pd(q0));
                s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(q0, q0)));
                s2 = _mm_add_pd(s2, _mm_cvtps_pd(q1));
                s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(q1, q1)));
            }
            _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(s0), _mm_cvtpd_ps(s1)));
            _mm_storeu_ps(out + 4, _mm_movelh_ps(_mm_cvtpd_ps(s2), _mm_cvtpd_ps(s3)));
            out += 8;
        }
#endif
        for (; c + 4 <= N; c += 4) {
            const float a0 = ar[0];
            double s0 = a0 * b[c], s1 = a0 * b[c + 1], s2 = a0 * b[c + 2], s3 = a0 * b[c + 3];
            for (int k = 1; k < K; k++) {
                const float x = ar[k * step];
                const float* bk = b + k * N + c;
                s0 += static_cast<double>(x * bk[0]);
                s1 += static_cast<double>(x * bk[1]);
                s2 += static_cast<double>(x * bk[2]);
                s3 += static_cast<double>(x * bk[3]);
            }
            *out++ = static_cast<float>(s0);
            *out++ = static_cast<float>(s1);
            *out++ = static_cast<float>(s2);
            *out++ = static_cast<float>(s3);
        }
        for (; c < N; c++) {
            double sum = ar[0] * b[c];
            for (int k = 1; k < K; k++) {
                sum += static_cast<double>(ar[k * step] * b[k * N + c]);
            }
            *out++ = static_cast<float>(sum);
        }
    }
}

void Product(float* out, const float* a, int rowStep, int step, const float* b, int R, int N, int K) {
    switch (K) {
        case 1: ProductFloatShapes<1>(out, a, rowStep, step, b, R, N); return;
        case 2: ProductFloatShapes<2>(out, a, rowStep, step, b, R, N); return;
        case 3: ProductFloatShapes<3>(out, a, rowStep, step, b, R, N); return;
        case 4: ProductFloatShapes<4>(out, a, rowStep, step, b, R, N); return;
        case 5: ProductFloatShapes<5>(out, a, rowStep, step, b, R, N); return;
        case 6: ProductFloatShapes<6>(out, a, rowStep, step, b, R, N); return;
        default: break;
    }
    if (K <= 0) {
        for (int i = 0; i < R * N; i++) {
            out[i] = 0.0f;
        }
        return;
    }
    ProductDouble(out, a, rowStep, step, b, R, N, K);
}

// Forward solve of up to seven unknowns, every row unrolled: x[I] = b[I] - L[I][0] x[0] - ...
// in float, subtracting in increasing k.
template <int N>
void ForwardSmall(const float* l, int stride, float* x, const float* b, int skip) {
    float xs[N];
    for (int k = 0; k < skip; k++) {
        xs[k] = x[k];
    }
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (([&] {
             if (I < skip) {
                 return;
             }
             const float* row = l + I * stride;
             float s = b[I];
             [&]<int... k>(std::integer_sequence<int, k...>) {
                 ((s -= row[k] * xs[k]), ...);
             }(std::make_integer_sequence<int, I>());
             xs[I] = s;
             x[I] = s;
         }()),
         ...);
    }(std::make_integer_sequence<int, N>());
}

// Backward solve of up to seven unknowns: x[I] = b[I] - L[N-1][I] x[N-1] - ... - L[I+1][I] x[I+1]
// in float, subtracting in decreasing j.
template <int N>
void BackwardSmall(const float* l, int stride, float* x, const float* b) {
    float xs[N];
    [&]<int... J>(std::integer_sequence<int, J...>) {
        (([&] {
             constexpr int i = N - 1 - J;
             float s = b[i];
             [&]<int... t>(std::integer_sequence<int, t...>) {
                 ((s -= l[(N - 1 - t) * stride + i] * xs[N - 1 - t]), ...);
             }(std::make_integer_sequence<int, J>());
             xs[i] = s;
             x[i] = s;
         }()),
         ...);
    }(std::make_integer_sequence<int, N>());
}

// Pivot of column I < 4: v[k] = dg[k] m[I][k] in float, then m[I][I] minus the float products
// v[k] m[I][k] in double, in increasing k.
template <int I>
[[gnu::always_inline]] inline double SmallPivot(const float* mi, const float* dg, float* v) {
    double s = mi[I];
    [&]<int... k>(std::integer_sequence<int, k...>) {
        ((v[k] = dg[k] * mi[k]), ...);
        ((s -= static_cast<double>(v[k] * mi[k])), ...);
    }(std::make_integer_sequence<int, I>());
    return s;
}

// Row j of column I < 4 before scaling: m[j][I] minus v[k] m[j][k] in float, in increasing k.
template <int I>
[[gnu::always_inline]] inline float SmallRow(const float* mj, const float* v) {
    float t = mj[I];
    [&]<int... k>(std::integer_sequence<int, k...>) {
        ((t -= v[k] * mj[k]), ...);
    }(std::make_integer_sequence<int, I>());
    return t;
}

// A zero of either sign, or a value that is not a number.
inline bool IsFailedPivot(double s) { return s == 0.0 || s != s; }

}  // namespace

void hxSIMD_Generic::MatX_MultiplyVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    MulVec<Store::Set>(dst.p, mat.ToFloatPtr(), vec.p, mat.GetNumRows(), mat.GetNumColumns());
}

void hxSIMD_Generic::MatX_MultiplyAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    MulVec<Store::Add>(dst.p, mat.ToFloatPtr(), vec.p, mat.GetNumRows(), mat.GetNumColumns());
}

void hxSIMD_Generic::MatX_MultiplySubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    MulVec<Store::Sub>(dst.p, mat.ToFloatPtr(), vec.p, mat.GetNumRows(), mat.GetNumColumns());
}

void hxSIMD_Generic::MatX_TransposeMulVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    TransMulVec<Store::Set>(dst.p, mat.ToFloatPtr(), vec.p, mat.GetNumRows(), mat.GetNumColumns());
}

void hxSIMD_Generic::MatX_TransposeMulAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    TransMulVec<Store::Add>(dst.p, mat.ToFloatPtr(), vec.p, mat.GetNumRows(), mat.GetNumColumns());
}

void hxSIMD_Generic::MatX_TransposeMulSubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    TransMulVec<Store::Sub>(dst.p, mat.ToFloatPtr(), vec.p, mat.GetNumRows(), mat.GetNumColumns());
}

// The result rows are packed one after another from dst's first element.
void hxSIMD_Generic::MatX_MultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) {
    const int K = m1.GetNumColumns();
    Product(dst.ToFloatPtr(), m1.ToFloatPtr(), K, 1, m2.ToFloatPtr(), m1.GetNumRows(), m2.GetNumColumns(), K);
}

void hxSIMD_Generic::MatX_TransMultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) {
    const int R = m1.GetNumColumns();
    Product(dst.ToFloatPtr(), m1.ToFloatPtr(), 1, R, m2.ToFloatPtr(), R, m2.GetNumColumns(), m1.GetNumRows());
}

// Rows below skip are only read. From eight unknowns on, rows from 4 are summed by the
// four-sum accumulation in double.
void hxSIMD_Generic::MatX_LowerTriangularSolve(const hxMatX& L, float* x, const float* b, const int n,
                                               int skip) {
    if (skip < 0) {
        skip = 0;
    }
    if (skip >= n) {
        return;
    }
    const int stride = L.GetNumColumns();
    const float* l = L.ToFloatPtr();
    switch (n) {
        case 1: ForwardSmall<1>(l, stride, x, b, skip); return;
        case 2: ForwardSmall<2>(l, stride, x, b, skip); return;
        case 3: ForwardSmall<3>(l, stride, x, b, skip); return;
        case 4: ForwardSmall<4>(l, stride, x, b, skip); return;
        case 5: ForwardSmall<5>(l, stride, x, b, skip); return;
        case 6: ForwardSmall<6>(l, stride, x, b, skip); return;
        case 7: ForwardSmall<7>(l, stride, x, b, skip); return;
        default: break;
    }
    const int singleRows = 4;
    int i = skip;
    for (; i < singleRows; i++) {
        const float* row = l + i * stride;
        float sum = b[i];
        for (int k = 0; k < i; k++) {
            sum -= row[k] * x[k];
        }
        x[i] = sum;
    }
    // Four rows at a time: the blocks that all four have run side by side; each row then adds
    // its own further blocks and tail once the rows above it in the four are solved.
    for (; i + 4 <= n; i += 4) {
        const float* r[4] = {l + i * stride, l + (i + 1) * stride, l + (i + 2) * stride, l + (i + 3) * stride};
        hxFourSum s[4];
        for (int q = 0; q < 4; q++) {
            s[q].Start(r[q], x);
        }
        const int shared = hxFourSumBlocksEnd(i, 8);
        for (int k = 4; k < shared; k += 4) {
            s[0].AddGroup(r[0], x, k);
            s[1].AddGroup(r[1], x, k);
            s[2].AddGroup(r[2], x, k);
            s[3].AddGroup(r[3], x, k);
        }
        for (int q = 0; q < 4; q++) {
            const int m = i + q;
            const int end = hxFourSumBlocksEnd(m, 8);
            s[q].AddGroups(r[q], x, shared, end);
            x[m] = static_cast<float>(static_cast<double>(b[m]) - s[q].Finish(r[q], x, end, m));
        }
    }
    for (; i < n; i++) {
        const double total = hxFourSumProducts(l + i * stride, x, i, 8);
        x[i] = static_cast<float>(static_cast<double>(b[i]) - total);
    }
}

void hxSIMD_Generic::MatX_LowerTriangularSolveT(const hxMatX& L, float* x, const float* b, const int n) {
    if (n <= 0) {
        return;
    }
    const int stride = L.GetNumColumns();
    const float* l = L.ToFloatPtr();
    auto at = [&](int row, int column) { return l[row * stride + column]; };

    switch (n) {
        case 1: BackwardSmall<1>(l, stride, x, b); return;
        case 2: BackwardSmall<2>(l, stride, x, b); return;
        case 3: BackwardSmall<3>(l, stride, x, b); return;
        case 4: BackwardSmall<4>(l, stride, x, b); return;
        case 5: BackwardSmall<5>(l, stride, x, b); return;
        case 6: BackwardSmall<6>(l, stride, x, b); return;
        case 7: BackwardSmall<7>(l, stride, x, b); return;
        default: break;
    }

    // Blocks of four rows from the bottom, solved inside in double with the unrounded sums.
    int e = n;
    for (; e >= 4; e -= 4) {
        double s[4];
        for (int k = 0; k < 4; k++) {
            s[k] = b[e - 4 + k];
        }
        for (int j = e; j < n; j++) {
            for (int k = 0; k < 4; k++) {
                s[k] -= static_cast<double>(x[j] * at(j, e - 4 + k));
            }
        }
        s[0] -= at(e - 1, e - 4) * s[3];
        s[1] -= at(e - 1, e - 3) * s[3];
        s[2] -= at(e - 1, e - 2) * s[3];
        s[0] -= at(e - 2, e - 4) * s[2];
        s[1] -= at(e - 2, e - 3) * s[2];
        s[0] -= at(e - 3, e - 4) * s[1];
        for (int k = 0; k < 4; k++) {
            x[e - 4 + k] = static_cast<float>(s[k]);
        }
    }
    for (int i = e - 1; i >= 0; i--) {
        double sum = b[i];
        for (int j = i + 1; j < n; j++) {
            sum -= static_cast<double>(x[j] * at(j, i));
        }
        x[i] = static_cast<float>(sum);
    }
}

// Reads and writes only the diagonal and below. A pivot that is zero or not a number stops
// the factorisation at once, with that column and the later ones untouched: a NaN pivot
// would otherwise pass every later comparison and fill the factors with NaN.
bool hxSIMD_Generic::MatX_LDLTFactor(hxMatX& mat, hxVecX& invDiag, const int n) {
    if (n <= 0) {
        return true;
    }
    const int stride = mat.GetNumColumns();
    float* m = mat.ToFloatPtr();
    float* inv = invDiag.ToFloatPtr();
    float* dg = static_cast<float*>(HX_ALLOCA16(n * sizeof(float)));
    float* v = static_cast<float*>(HX_ALLOCA16(n * sizeof(float)));
    auto row = [&](int r) { return m + r * stride; };

    double s = row(0)[0];
    if (IsFailedPivot(s)) {
        return false;
    }
    dg[0] = static_cast<float>(s);
    double d = 1.0 / s;
    inv[0] = static_cast<float>(d);
    if (n == 1) {
        return true;
    }
    for (int j = 1; j < n; j++) {
        row(j)[0] = static_cast<float>(row(j)[0] * d);
    }

    // Columns 1 to 3, unrolled: the pivot subtracts float products in double, the rows below
    // subtract them in float.
    int i = 1;
    for (; i < 4 && i < n; i++) {
        float* mi = row(i);
        switch (i) {
            case 1: s = SmallPivot<1>(mi, dg, v); break;
            case 2: s = SmallPivot<2>(mi, dg, v); break;
            default: s = SmallPivot<3>(mi, dg, v); break;
        }
        if (IsFailedPivot(s)) {
            return false;
        }
        mi[i] = static_cast<float>(s);
        dg[i] = static_cast<float>(s);
        d = 1.0 / s;
        inv[i] = static_cast<float>(d);
        if (i == n - 1) {
            return true;
        }
        for (int j = i + 1; j < n; j++) {
            float* mj = row(j);
            switch (i) {
                case 1: mj[1] = static_cast<float>(SmallRow<1>(mj, v) * d); break;
                case 2: mj[2] = static_cast<float>(SmallRow<2>(mj, v) * d); break;
                default: mj[3] = static_cast<float>(SmallRow<3>(mj, v) * d); break;
            }
        }
    }

    for (; i < n; i++) {
        float* mi = row(i);
        for (int k = 0; k < i; k++) {
            v[k] = dg[k] * mi[k];
        }
        s = static_cast<double>(mi[i]) - hxFourSumProducts(v, mi, i, 4);
        if (IsFailedPivot(s)) {
            return false;
        }
        mi[i] = static_cast<float>(s);
        dg[i] = static_cast<float>(s);
        d = 1.0 / s;
        inv[i] = static_cast<float>(d);
        if (i == n - 1) {
            return true;
        }
        // Every row below has the same i products, so four rows run their four-sums side by
        // side over the shared v.
        const int end = hxFourSumBlocksEnd(i, 8);
        int j = i + 1;
        for (; j + 4 <= n; j += 4) {
            float* r0 = row(j);
            float* r1 = r0 + stride;
            float* r2 = r1 + stride;
            float* r3 = r2 + stride;
            hxFourSum s0, s1, s2, s3;
            s0.Start(r0, v);
            s1.Start(r1, v);
            s2.Start(r2, v);
            s3.Start(r3, v);
            for (int k = 4; k < end; k += 4) {
                s0.AddGroup(r0, v, k);
                s1.AddGroup(r1, v, k);
                s2.AddGroup(r2, v, k);
                s3.AddGroup(r3, v, k);
            }
            r0[i] = static_cast<float>((static_cast<double>(r0[i]) - s0.Finish(r0, v, end, i)) * d);
            r1[i] = static_cast<float>((static_cast<double>(r1[i]) - s1.Finish(r1, v, end, i)) * d);
            r2[i] = static_cast<float>((static_cast<double>(r2[i]) - s2.Finish(r2, v, end, i)) * d);
            r3[i] = static_cast<float>((static_cast<double>(r3[i]) - s3.Finish(r3, v, end, i)) * d);
        }
        for (; j < n; j++) {
            float* mj = row(j);
            mj[i] = static_cast<float>((static_cast<double>(mj[i]) - hxFourSumProducts(mj, v, i, 8)) * d);
        }
    }
    return true;
}
