// The portable arbitrary-size matrix operations: products with vectors and matrices, the two
// unit-triangular solves and the LDL^T factorisation the LCP solver runs on.
#include "baselib/simd/SimdGeneric.h"

#include <cstddef>

#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"
#include "baselib/simd/SimdSum.h"

namespace {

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

// One element of a matrix product: the K products a[k * aStep] * b[k * bStep]. Up to six terms
// in float; above that the float products are summed in double and rounded once.
inline float ProductSum(const float* a, int aStep, const float* b, int bStep, int K) {
    if (K <= 0) {
        return 0.0f;
    }
    if (K <= 6) {
        float sum = a[0] * b[0];
        for (int k = 1; k < K; k++) {
            sum += a[k * aStep] * b[k * bStep];
        }
        return sum;
    }
    double sum = a[0] * b[0];
    for (int k = 1; k < K; k++) {
        sum += static_cast<double>(a[k * aStep] * b[k * bStep]);
    }
    return static_cast<float>(sum);
}

// A zero of either sign, or a value that is not a number.
inline bool IsFailedPivot(double s) { return s == 0.0 || s != s; }

}  // namespace

void hxSIMD_Generic::MatX_MultiplyVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    const int rows = mat.GetNumRows();
    const int columns = mat.GetNumColumns();
    const float* m = mat.ToFloatPtr();
    for (int r = 0; r < rows; r++) {
        dst.p[r] = RowDot(m + r * columns, vec.p, columns);
    }
}

void hxSIMD_Generic::MatX_MultiplyAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    const int rows = mat.GetNumRows();
    const int columns = mat.GetNumColumns();
    const float* m = mat.ToFloatPtr();
    for (int r = 0; r < rows; r++) {
        dst.p[r] += RowDot(m + r * columns, vec.p, columns);
    }
}

void hxSIMD_Generic::MatX_MultiplySubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    const int rows = mat.GetNumRows();
    const int columns = mat.GetNumColumns();
    const float* m = mat.ToFloatPtr();
    for (int r = 0; r < rows; r++) {
        dst.p[r] -= RowDot(m + r * columns, vec.p, columns);
    }
}

void hxSIMD_Generic::MatX_TransposeMulVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    const int rows = mat.GetNumRows();
    const int columns = mat.GetNumColumns();
    for (int c = 0; c < columns; c++) {
        dst.p[c] = ColumnDot(mat.ToFloatPtr(), columns, c, vec.p, rows);
    }
}

void hxSIMD_Generic::MatX_TransposeMulAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    const int rows = mat.GetNumRows();
    const int columns = mat.GetNumColumns();
    for (int c = 0; c < columns; c++) {
        dst.p[c] += ColumnDot(mat.ToFloatPtr(), columns, c, vec.p, rows);
    }
}

void hxSIMD_Generic::MatX_TransposeMulSubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) {
    const int rows = mat.GetNumRows();
    const int columns = mat.GetNumColumns();
    for (int c = 0; c < columns; c++) {
        dst.p[c] -= ColumnDot(mat.ToFloatPtr(), columns, c, vec.p, rows);
    }
}

// The result rows are packed one after another from dst's first element.
void hxSIMD_Generic::MatX_MultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) {
    const int R = m1.GetNumRows();
    const int K = m1.GetNumColumns();
    const int N = m2.GetNumColumns();
    const float* a = m1.ToFloatPtr();
    const float* b = m2.ToFloatPtr();
    float* out = dst.ToFloatPtr();
    for (int r = 0; r < R; r++) {
        for (int c = 0; c < N; c++) {
            *out++ = ProductSum(a + r * K, 1, b + c, N, K);
        }
    }
}

void hxSIMD_Generic::MatX_TransMultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) {
    const int K = m1.GetNumRows();
    const int R = m1.GetNumColumns();
    const int N = m2.GetNumColumns();
    const float* a = m1.ToFloatPtr();
    const float* b = m2.ToFloatPtr();
    float* out = dst.ToFloatPtr();
    for (int r = 0; r < R; r++) {
        for (int c = 0; c < N; c++) {
            *out++ = ProductSum(a + r, R, b + c, N, K);
        }
    }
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
    const int singleRows = n <= 7 ? n : 4;
    int i = skip;
    for (; i < singleRows; i++) {
        const float* row = l + i * stride;
        float sum = b[i];
        for (int k = 0; k < i; k++) {
            sum -= row[k] * x[k];
        }
        x[i] = sum;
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

    if (n <= 7) {
        x[n - 1] = b[n - 1];
        for (int i = n - 2; i >= 0; i--) {
            float sum = b[i];
            for (int j = n - 1; j > i; j--) {
                sum -= at(j, i) * x[j];
            }
            x[i] = sum;
        }
        return;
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

    for (int i = 1; i < n; i++) {
        float* mi = row(i);
        for (int k = 0; k < i; k++) {
            v[k] = dg[k] * mi[k];
        }
        if (i < 4) {
            s = mi[i];
            for (int k = 0; k < i; k++) {
                s -= static_cast<double>(v[k] * mi[k]);
            }
        } else {
            s = static_cast<double>(mi[i]) - hxFourSumProducts(v, mi, i, 4);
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
            if (i < 4) {
                float t = mj[i];
                for (int k = 0; k < i; k++) {
                    t -= v[k] * mj[k];
                }
                mj[i] = static_cast<float>(t * d);
            } else {
                mj[i] = static_cast<float>((static_cast<double>(mj[i]) - hxFourSumProducts(mj, v, i, 8)) * d);
            }
        }
    }
    return true;
}
