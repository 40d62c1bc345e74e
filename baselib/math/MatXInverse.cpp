// Inverses of hxMatX: the size dispatch to the closed-form fixed-size inverses, the general
// LU inverse, Gauss-Jordan, the triangular inverses and the inverse updates.
#include "baselib/math/MatX.h"

#include "baselib/math/Matrix.h"
#include "baselib/math/Matrix456.h"

#include <cmath>
#include <cstring>

namespace {

// A macro because the stack memory must belong to the calling function; a helper's allocation
// would vanish on return. It expands to several statements and evaluates n twice, so use it as a
// plain declaration with a simple count.
#define HX_STACK_VECX(name, n)                                                                 \
    hxVecX name;                                                                               \
    name.SetData((n), static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n) * sizeof(float))))

// Runs a fixed-size inverse on a copy of the packed storage, which has the fixed type's layout,
// and writes the result back only on success.
template <typename Matrix, typename Inverse>
bool InvertFixed(float* storage, Inverse inverse) {
    Matrix m;
    static_assert(sizeof(Matrix) % sizeof(float) == 0);
    std::memcpy(static_cast<void*>(&m), storage, sizeof(Matrix));
    if (!inverse(m)) return false;
    std::memcpy(storage, static_cast<const void*>(&m), sizeof(Matrix));
    return true;
}

}  // namespace

// A zero or NaN element has no usable reciprocal: the test is written so that NaN fails it.
bool hxMatX::InverseSelf1x1() {
    if (!(std::fabs(static_cast<double>(mat[0])) >= 1e-14)) return false;
    mat[0] = 1.0f / mat[0];
    return true;
}

// For 4 7 / 2 6 the determinant is 10 and the result 0.6 -0.7 / -0.2 0.4. A determinant below the
// threshold, or NaN, returns false with the matrix unchanged.
bool hxMatX::InverseSelf2x2() {
    // hxMat2::InverseSelf written out: the reciprocal and the products in double, so both
    // give the same bits.
    float d = mat[0] * mat[3] - mat[1] * mat[2];
    if (!(std::fabs(static_cast<double>(d)) >= 1e-14)) return false;
    double r = 1.0 / static_cast<double>(d);
    // mat[0] is overwritten first but is still needed for mat[3].
    float m00 = mat[0];
    mat[0] = static_cast<float>(mat[3] * r);
    mat[1] = static_cast<float>(-mat[1] * r);
    mat[2] = static_cast<float>(-mat[2] * r);
    mat[3] = static_cast<float>(m00 * r);
    return true;
}

// Chooses by row count alone, so the matrix must be square. Sizes 1 to 6 keep their contents on
// failure, because nothing is written back before success.
bool hxMatX::InverseSelf() {
    switch (numRows) {
        case 1: return InverseSelf1x1();
        case 2: return InverseSelf2x2();
        case 3: return InvertFixed<hxMat3>(mat, [](hxMat3& m) { return m.Invert(); });
        case 4: return InvertFixed<hxMat4>(mat, [](hxMat4& m) { return m.InverseSelf(); });
        case 5: return InvertFixed<hxMat5>(mat, [](hxMat5& m) { return m.InverseSelf(); });
        case 6: return InvertFixed<hxMat6>(mat, [](hxMat6& m) { return m.InverseSelf(); });
        default: return Invert();
    }
}

// Differs from InverseSelf only for sizes 2 to 6; size 1 and sizes above 6 take the same path in
// both.
bool hxMatX::InverseFastSelf() {
    switch (numRows) {
        case 1: return InverseSelf1x1();
        case 2: return InvertFixed<hxMat2>(mat, [](hxMat2& m) { return m.InverseSelfQuick(); });
        case 3: return InvertFixed<hxMat3>(mat, [](hxMat3& m) { return m.InvertFast(); });
        case 4: return InvertFixed<hxMat4>(mat, [](hxMat4& m) { return m.InverseSelfQuick(); });
        case 5: return InvertFixed<hxMat5>(mat, [](hxMat5& m) { return m.InverseSelfQuick(); });
        case 6: return InvertFixed<hxMat6>(mat, [](hxMat6& m) { return m.InverseSelfQuick(); });
        default: return Invert();
    }
}

hxMatX hxMatX::InverseFast() const {
    hxMatX inv;
    inv.SetTempSize(numRows, numColumns);
    int n = numRows * numColumns;
    if (n > 0) std::memcpy(inv.mat, mat, static_cast<size_t>(n) * sizeof(float));
    inv.InverseFastSelf();
    return inv;
}

bool hxMatX::Invert() {
    hxMatX factors;
    factors.SetData(numRows, numColumns,
                    static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(numRows * numColumns) * sizeof(float))));
    // The factors need their own storage: mat is overwritten column by column below while they are
    // still being used for solving.
    factors = *this;
    int* index = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(numRows) * sizeof(int)));
    if (!factors.LU_Factor(index, nullptr)) return false;

    HX_STACK_VECX(x, numRows);
    HX_STACK_VECX(b, numRows);
    b.Zero();
    // Solves against one unit vector after another; each solution is column i of the inverse.
    // Resetting b.p[i] afterwards leaves b zero for the next round.
    for (int i = 0; i < numRows; i++) {
        b.p[i] = 1.0f;
        factors.LU_Solve(x, b, index);
        b.p[i] = 0.0f;
        for (int j = 0; j < numRows; j++) mat[j * numColumns + i] = x.p[j];
    }
    return true;
}

// In-place elimination with full pivoting. For 0 2 / 4 0 the pivot 4 is swapped to the top, the
// elimination gives 0.25 0 / 0 0.5, and the final column swap gives 0 0.25 / 0.5 0. A false return
// leaves the matrix partly reduced.
bool hxMatX::Inverse_GaussJordan() {
    int n = numRows;
    int* colIndex = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    int* rowIndex = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(n) * sizeof(int)));
    bool* used = static_cast<bool*>(HX_ALLOCA16(static_cast<size_t>(n)));
    std::memset(colIndex, 0, static_cast<size_t>(n) * sizeof(int));
    std::memset(rowIndex, 0, static_cast<size_t>(n) * sizeof(int));
    std::memset(used, 0, static_cast<size_t>(n));

    for (int i = 0; i < n; i++) {
        float max = 0.0f;
        int row = 0;
        int column = 0;
        // Searches the rows and columns not yet pivoted for the largest magnitude, which limits
        // rounding growth.
        for (int j = 0; j < n; j++) {
            if (used[j]) continue;
            for (int k = 0; k < n; k++) {
                if (used[k]) continue;
                float a = std::fabs(mat[j * numColumns + k]);
                if (a > max) {
                    max = a;
                    row = j;
                    column = k;
                }
            }
        }
        if (max == 0.0f) return false;

        used[column] = true;
        // Brings the pivot onto the diagonal. The swap is recorded because it permutes the columns
        // of the inverse.
        if (row != column) SwapRows(row, column);
        rowIndex[i] = row;
        colIndex[i] = column;

        float* pivotRow = mat + column * numColumns;
        float r = 1.0f / pivotRow[column];
        // The pivot column would become a unit column, so its place is reused for the inverse: put
        // 1 here, or 0 in the other rows, then apply the row operation to it as well.
        pivotRow[column] = 1.0f;
        for (int k = 0; k < n; k++) pivotRow[k] *= r;

        for (int l = 0; l < n; l++) {
            if (l == column) continue;
            float* other = mat + l * numColumns;
            float f = other[column];
            other[column] = 0.0f;
            for (int k = 0; k < n; k++) other[k] -= f * pivotRow[k];
        }
    }

    // Undoes the row swaps as column swaps, in reverse order because later swaps were made on top
    // of earlier ones.
    for (int i = n - 1; i >= 0; i--) {
        if (rowIndex[i] == colIndex[i]) continue;
        for (int k = 0; k < n; k++) {
            float* row = mat + k * numColumns;
            float t = row[rowIndex[i]];
            row[rowIndex[i]] = row[colIndex[i]];
            row[colIndex[i]] = t;
        }
    }
    return true;
}

// Forward substitution in place, reading and writing only the lower triangle. Rows above i already
// hold the inverse. For 2 0 / 1 4 the first row gives 0.5, the second 0.25 and -1 * 0.5 * 0.25 =
// -0.125. A zero diagonal returns false with the earlier rows already converted.
bool hxMatX::LowerTriangularInverse() {
    int n = numRows;
    for (int i = 0; i < n; i++) {
        float* rowI = mat + i * numColumns;
        float d = rowI[i];
        if (d == 0.0f) return false;
        double r = 1.0 / static_cast<double>(d);
        rowI[i] = static_cast<float>(r);
        // j must ascend: the sum for j reads rowI[j] onwards, which still hold original values.
        for (int j = 0; j < i; j++) {
            double sum = 0.0;
            for (int k = j; k < i; k++) {
                sum -= static_cast<double>(rowI[k]) * static_cast<double>(mat[k * numColumns + j]);
            }
            rowI[j] = static_cast<float>(sum * r);
        }
    }
    return true;
}

// Mirror of the lower case: rows go bottom up so those below are already inverted, and k descends
// so that rowI[l] for l <= k is still original.
bool hxMatX::UpperTriangularInverse() {
    int n = numRows;
    for (int i = n - 1; i >= 0; i--) {
        float* rowI = mat + i * numColumns;
        float d = rowI[i];
        if (d == 0.0f) return false;
        double r = 1.0 / static_cast<double>(d);
        rowI[i] = static_cast<float>(r);
        for (int k = n - 1; k > i; k--) {
            double sum = 0.0;
            for (int l = i + 1; l <= k; l++) {
                sum -= static_cast<double>(rowI[l]) * static_cast<double>(mat[l * numColumns + k]);
            }
            rowI[k] = static_cast<float>(sum * r);
        }
    }
    return true;
}

// Given the inverse of A in this, produces the inverse of A + alpha * v * w^T by the
// Sherman-Morrison formula, without a new factorization. A beta of zero means the changed matrix
// is singular; that returns false before anything is written.
bool hxMatX::Inverse_UpdateRankOne(const hxVecX& v, const hxVecX& w, float alpha) {
    HX_STACK_VECX(y, numRows);
    HX_STACK_VECX(z, numRows);
    // Both products need the old inverse, so they are finished before the update loop starts.
    Multiply(y, v);
    TransposeMultiply(z, w);

    float dot = 0.0f;
    for (int i = 0; i < w.size; i++) dot += w.p[i] * y.p[i];
    float beta = 1.0f + alpha * dot;
    if (beta == 0.0f) return false;

    float s = alpha / beta;
    for (int i = 0; i < numRows; i++) {
        float f = s * y.p[i];
        for (int j = 0; j < numColumns; j++) mat[i * numColumns + j] -= f * z.p[j];
    }
    return true;
}

// Inverse after adding v to column r and w to row r of the original matrix, as two rank-one
// updates. Element (r, r) receives both v[r] and w[r]. If the second update fails, the first
// remains applied.
bool hxMatX::Inverse_UpdateRowColumn(const hxVecX& v, const hxVecX& w, int r) {
    int n = numRows > numColumns ? numRows : numColumns;
    HX_STACK_VECX(e, n);
    e.Zero();
    e.p[r] = 1.0f;
    if (!Inverse_UpdateRankOne(v, e, 1.0f)) return false;
    return Inverse_UpdateRankOne(e, w, 1.0f);
}

bool hxMatX::Inverse_UpdateIncrement(const hxVecX& v, const hxVecX& w) {
    Resize(numRows + 1, numColumns + 1, true);
    int n = numRows;
    // With the new row and column otherwise zero, a 1 in the corner makes this the inverse of the
    // old matrix bordered by identity.
    mat[(n - 1) * numColumns + n - 1] = 1.0f;
    HX_STACK_VECX(v1, n);
    v1 = v;
    // The bordered matrix already has 1 in its corner, so that is taken off v; the corner ends up
    // as v[n - 1] + w[n - 1].
    v1.p[n - 1] -= 1.0f;
    return Inverse_UpdateRowColumn(v1, w, n - 1);
}

// v and w are column r and row r of the original matrix. Subtracting them turns that row and
// column into identity ones, after which they can be dropped without affecting the rest of the
// inverse.
bool hxMatX::Inverse_UpdateDecrement(const hxVecX& v, const hxVecX& w, int r) {
    HX_STACK_VECX(v1, numRows);
    HX_STACK_VECX(w1, numRows);
    v1 = -v;
    w1 = -w;
    // Leaves 1 on the diagonal: with v[r] = 5 the update adds -4. w1 is zeroed at r so the shared
    // element is not subtracted twice.
    v1.p[r] += 1.0f;
    w1.p[r] = 0.0f;
    if (!Inverse_UpdateRowColumn(v1, w1, r)) return false;
    RemoveRowColumn(r);
    return true;
}
