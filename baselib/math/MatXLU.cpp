// LU factorisation of hxMatX in place, with optional partial pivoting, solves, inverse, determinant
// and the updates that keep the factors current when the factored matrix changes.
// Pivots, reciprocals, multipliers and sums are double; stored elements are float.
#include "baselib/math/MatX.h"

#include "baselib/math/MatXRowSums.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Stack vector of n elements, rounded and aligned like every hxVecX block.
#define HX_STACK_VECX(name, n)                                                                 \
    hxVecX name;                                                                               \
    name.SetData((n), static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(n) * sizeof(float))))

// row[k] = row[k] - pivot[k] * l for k in from..end-1, each element widened to double and
// rounded back once; pivot holds the pivot row already widened. Two elements per step where
// the processor has two-lane doubles.
[[gnu::always_inline]] inline void EliminateRow(float* row, const double* pivot, int from, int end, double l) {
    // The tail loop continues from the k the wide loop leaves, at most three elements short of
    // end, and does the whole range where SSE2 is absent.
    int k = from;
#if defined(__SSE2__)
    const __m128d lv = _mm_set1_pd(l);
    for (; k + 4 <= end; k += 4) {
        // Loads are unaligned because from can be any column. movehl brings the upper two floats
        // down for widening, and movelh joins the two narrowed halves again.
        const __m128 r = _mm_loadu_ps(row + k);
        const __m128d lo = _mm_sub_pd(_mm_cvtps_pd(r), _mm_mul_pd(_mm_loadu_pd(pivot + k), lv));
        const __m128d hi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(r, r)), _mm_mul_pd(_mm_loadu_pd(pivot + k + 2), lv));
        _mm_storeu_ps(row + k, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
#endif
    for (; k < end; k++) {
        row[k] = static_cast<float>(static_cast<double>(row[k]) - pivot[k] * l);
    }
}

#if defined(__SSE2__)
// The same elimination sixteen elements a step in eight-lane doubles, then eight, then the loop
// above: every element takes the same operations, so the bits agree.
// GCC 12's AVX-512 intrinsics pass a deliberately undefined register to their unmasked forms,
// which its own uninitialised-use warnings then report wherever they inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("avx512f"), gnu::always_inline]] inline void EliminateRow16(float* row, const double* pivot, int from,
                                                                         int end, double l) {
    const __m512d lv = _mm512_set1_pd(l);
    int k = from;
    for (; k + 16 <= end; k += 16) {
        const __m512 r = _mm512_loadu_ps(row + k);
        // The upper eight floats are extracted through a cast to double because the float form of
        // this extract needs AVX512DQ, while this function is compiled for the foundation set
        // alone.
        const __m256 rhi = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(r), 1));
        const __m256 rlo = _mm512_castps512_ps256(r);
        const __m512d lo = _mm512_sub_pd(_mm512_cvtps_pd(rlo), _mm512_mul_pd(_mm512_loadu_pd(pivot + k), lv));
        const __m512d hi = _mm512_sub_pd(_mm512_cvtps_pd(rhi), _mm512_mul_pd(_mm512_loadu_pd(pivot + k + 8), lv));
        _mm256_storeu_ps(row + k, _mm512_cvtpd_ps(lo));
        _mm256_storeu_ps(row + k + 8, _mm512_cvtpd_ps(hi));
    }
    // At most fifteen elements remain, so one step of eight is enough. A range of 31 elements goes
    // as 16, then 8, then 7 in the narrower loop.
    if (k + 8 <= end) {
        const __m256 r = _mm256_loadu_ps(row + k);
        const __m512d d = _mm512_sub_pd(_mm512_cvtps_pd(r), _mm512_mul_pd(_mm512_loadu_pd(pivot + k), lv));
        _mm256_storeu_ps(row + k, _mm512_cvtpd_ps(d));
        k += 8;
    }
    // Inlined, so the rest runs in the same encoding and the wide registers are cleared once on
    // return: a jump to the two-lane loop left them dirty and slowed every later two-lane step.
    EliminateRow(row, pivot, k, end, l);
}

// Rows first..last-1 of a matrix of `columns` columns eliminated by the pivot row from column
// `from`, each by its multiplier in column from - 1: one call, one clearing of the registers.
[[gnu::target("avx512f")]] void EliminateRows16(float* mat, int columns, const double* pivot, int from, int first,
                                                int last) {
    for (int j = first; j < last; j++) {
        float* row = mat + j * columns;
        // The multiplier lies one column left of the range being changed, so the elimination
        // leaves it stored as the element of L. Rows from first on must not include the pivot row.
        EliminateRow16(row, pivot, from, columns, row[from - 1]);
    }
}
#pragma GCC diagnostic pop

// Whether the running processor (and the system) has AVX-512's foundation instructions.
bool HasAVX512() {
    // The static local runs the probe once and keeps the answer. The explicit init lets the probe
    // work even when it is reached before the runtime's own constructors have run.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
#endif

// The factor position whose index entry is row, or -1.
int FindIndexPosition(const int* index, int count, int row) {
    for (int i = 0; i < count; i++) {
        if (index[i] == row) return i;
    }
    return -1;
}

}  // namespace

// Leaves U on and above the diagonal and the multipliers of L below it, L's unit diagonal being
// implied. With index, row i of the factors belongs to row index[i] of the original matrix; a null
// index turns pivoting off. For the rows (1 2) and (4 6): index = (1, 0), the multiplier is 0.25,
// U is (4 6) and (0 0.5), and det is -(4 * 0.5) = -2. On false the matrix is partly factored and
// det is not written.
bool hxMatX::LU_Factor(int* index, float* det) {
    if (index != nullptr) {
        for (int i = 0; i < numRows; i++) index[i] = i;
    }
    int n = numRows < numColumns ? numRows : numColumns;
    double sign = 1.0;
    double* pivot = static_cast<double*>(HX_ALLOCA16(static_cast<size_t>(numColumns) * sizeof(double)));
#if defined(__SSE2__)
    const bool widest = hxMatXWideLanes() && HasAVX512();
#endif
    for (int i = 0; i < n; i++) {
        double max = std::fabs(static_cast<double>(mat[i * numColumns + i]));
        int p = i;
        if (index != nullptr) {
            for (int j = i + 1; j < numRows; j++) {
                double a = std::fabs(static_cast<double>(mat[j * numColumns + i]));
                // A strict comparison keeps the earlier row on a tie, so equal candidates cause no
                // swap.
                if (a > max) {
                    max = a;
                    p = j;
                }
            }
        }
        if (max == 0.0) return false;
        // p can differ from i only when the search above ran, so index is not null here.
        if (p != i) {
            int t = index[i];
            index[i] = index[p];
            index[p] = t;
            // The swap must also carry the multipliers stored left of column i, or L would no
            // longer match the reordered rows.
            SwapRows(i, p);
            sign = -sign;
        }
        double r = 1.0 / static_cast<double>(mat[i * numColumns + i]);
        for (int j = i + 1; j < numRows; j++) {
            mat[j * numColumns + i] = static_cast<float>(static_cast<double>(mat[j * numColumns + i]) * r);
        }
        // At the last pivot there are either no rows below or no columns to the right, so nothing
        // is left to eliminate. The multipliers had to be stored first, as a tall matrix still
        // needs them.
        if (i == n - 1) continue;
        const float* pivotRow = mat + i * numColumns;
        // The pivot row is widened once here and reused for every row below. Elements of the
        // buffer up to column i are not read.
        for (int k = i + 1; k < numColumns; k++) pivot[k] = pivotRow[k];
#if defined(__SSE2__)
        if (widest) {
            EliminateRows16(mat, numColumns, pivot, i + 1, i + 1, numRows);
            continue;
        }
#endif
        for (int j = i + 1; j < numRows; j++) {
            EliminateRow(mat + j * numColumns, pivot, i + 1, numColumns, mat[j * numColumns + i]);
        }
    }
    // Each row swap flipped the sign, so the product of the pivots becomes the determinant of the
    // original matrix. An empty matrix gives 1.
    if (det != nullptr) {
        double d = sign;
        for (int i = 0; i < n; i++) d *= static_cast<double>(mat[i * numColumns + i]);
        *det = static_cast<float>(d);
    }
    return true;
}

// index must be the one LU_Factor filled, or null if it was given none. With the factors of (1 2),
// (4 6) and b = (5, 14): the forward pass reads b in the order 14, 5 and gives (14, 1.5), and the
// backward pass gives x[1] = 1.5 / 0.5 = 3 and x[0] = (14 - 18) / 4 = -1. With an index, x must
// not share storage with b, since b is read out of order while x is being written.
void hxMatX::LU_Solve(hxVecX& x, const hxVecX& b, const int* index) const {
    int n = numRows;
    for (int i = 0; i < n; i++) {
        const float* row = mat + i * numColumns;
        double sum = b.p[index != nullptr ? index[i] : i];
        for (int j = 0; j < i; j++) sum -= static_cast<double>(row[j]) * static_cast<double>(x.p[j]);
        x.p[i] = static_cast<float>(sum);
    }
    for (int i = n - 1; i >= 0; i--) {
        const float* row = mat + i * numColumns;
        double sum = x.p[i];
        for (int j = i + 1; j < n; j++) sum -= static_cast<double>(row[j]) * static_cast<double>(x.p[j]);
        x.p[i] = static_cast<float>(sum / static_cast<double>(row[i]));
    }
}

// LU_Solve applies the row order to each unit vector, so the columns form the inverse of the
// original matrix and not of its reordered form. inv must be another matrix, because the factors
// are read for every column.
void hxMatX::LU_Inverse(hxMatX& inv, const int* index) const {
    inv.SetSize(numRows, numColumns);
    HX_STACK_VECX(x, numRows);
    HX_STACK_VECX(b, numRows);
    b.Zero();
    for (int i = 0; i < numRows; i++) {
        b.p[i] = 1.0f;
        LU_Solve(x, b, index);
        for (int j = 0; j < numRows; j++) inv.mat[j * inv.numColumns + i] = x.p[j];
        b.p[i] = 0.0f;
    }
}

// The product of L and U has its rows in factor order; LU_MultiplyFactors is the one that puts
// them back by index. Both outputs are cleared first, so neither may be this matrix.
void hxMatX::LU_UnpackFactors(hxMatX& L, hxMatX& U) const {
    L.Zero(numRows, numColumns);
    U.Zero(numRows, numColumns);
    for (int i = 0; i < numRows; i++) {
        for (int j = 0; j < numColumns; j++) {
            float e = mat[i * numColumns + j];
            if (j < i) {
                L.mat[i * numColumns + j] = e;
            } else {
                if (j == i) L.mat[i * numColumns + j] = 1.0f;
                U.mat[i * numColumns + j] = e;
            }
        }
    }
}

void hxMatX::LU_MultiplyFactors(hxMatX& m, const int* index) const {
    m.SetSize(numRows, numColumns);
    for (int k = 0; k < numRows; k++) {
        // Factor row k is written back to the place its row had before pivoting.
        int target = index != nullptr ? index[k] : k;
        for (int l = 0; l < numColumns; l++) {
            double s = l >= k ? static_cast<double>(mat[k * numColumns + l]) : 0.0;
            // Terms run to min(l, k - 1); the term c = k uses L's implied 1 and is the starting
            // value of s when l >= k. With U = (4 6), (0 0.5) and multiplier 0.25, element (1, 1)
            // is 0.5 + 0.25 * 6 = 2.
            int last = l < k - 1 ? l : k - 1;
            for (int c = 0; c <= last; c++) {
                s += static_cast<double>(mat[k * numColumns + c]) * static_cast<double>(mat[c * numColumns + l]);
            }
            m.mat[target * numColumns + l] = static_cast<float>(s);
        }
    }
}

// Factors a copy, since LU_Factor overwrites its matrix. The copy's storage is on the stack, so
// stack use grows with the number of elements.
float hxMatX::DeterminantGeneric() const {
    hxMatX copy;
    copy.SetData(numRows, numColumns,
                 static_cast<float*>(HX_ALLOCA16(hxRoundFloatCount(numRows * numColumns) * sizeof(float))));
    copy = *this;
    int* index = static_cast<int*>(HX_ALLOCA16(static_cast<size_t>(numRows) * sizeof(int)));
    float det;
    // A failed factorisation means a zero pivot column, hence determinant 0; det is unset in that
    // case and must not be returned.
    if (!copy.LU_Factor(index, &det)) return 0.0f;
    return det;
}

// Turns the factors of A into those of A + alpha * v * w' and keeps the row order: index is read
// to permute v, and no new pivoting is done. With multiplier 0.25, U = (4 6), (0 0.5), index = (1,
// 0), v = (0, 1), w = (4, 0) and alpha = 1: y = (1, 0), the first pivot becomes 8, beta 0.5, the
// multiplier 0.125, and the second pivot 0.5 + 0.25 * 3 = 1.25. On false the factors are partly
// updated and need factoring again.
bool hxMatX::LU_UpdateRankOne(const hxVecX& v, const hxVecX& w, float alpha, int* index) {
    HX_STACK_VECX(y, numRows);
    HX_STACK_VECX(z, numColumns);
    for (int i = 0; i < numRows; i++) y.p[i] = alpha * v.p[index != nullptr ? index[i] : i];
    for (int j = 0; j < numColumns; j++) z.p[j] = w.p[j];

    int n = numRows < numColumns ? numRows : numColumns;
    for (int i = 0; i < n; i++) {
        float* rowI = mat + i * numColumns;
        double d = static_cast<double>(rowI[i]) + static_cast<double>(y.p[i]) * static_cast<double>(z.p[i]);
        if (d == 0.0) return false;
        rowI[i] = static_cast<float>(d);
        double beta = static_cast<double>(z.p[i]) / d;
        double yi = y.p[i];
        for (int j = i + 1; j < numColumns; j++) {
            double t = static_cast<double>(rowI[j]) + yi * static_cast<double>(z.p[j]);
            // z[j] is reduced by the new element of U, so t is computed first.
            z.p[j] = static_cast<float>(static_cast<double>(z.p[j]) - beta * t);
            rowI[j] = static_cast<float>(t);
        }
        for (int j = i + 1; j < numRows; j++) {
            float* e = mat + j * numColumns + i;
            double l = *e;
            // y[j] takes the old multiplier, and the new multiplier takes the new y[j].
            y.p[j] = static_cast<float>(static_cast<double>(y.p[j]) - yi * l);
            *e = static_cast<float>(l + beta * static_cast<double>(y.p[j]));
        }
    }
    return true;
}

// Two rank-one terms swept together: v into column r (y1 z1') and w into row r (y2 z2').
bool hxMatX::LU_UpdateRowColumn(const hxVecX& v, const hxVecX& w, int r, int* index) {
    HX_STACK_VECX(y1, numRows);
    HX_STACK_VECX(z1, numColumns);
    HX_STACK_VECX(y2, numRows);
    HX_STACK_VECX(z2, numColumns);

    // Columns are not permuted but rows are, so the unit vector for the column sits at r and the
    // one for the row at q, the factor position of row r. The element where row and column r meet
    // receives both v[r] and w[r].
    int q = r;
    if (index != nullptr) {
        int found = FindIndexPosition(index, numRows, r);
        if (found >= 0) q = found;
    }
    for (int i = 0; i < numRows; i++) y1.p[i] = v.p[index != nullptr ? index[i] : i];
    z1.Zero();
    z1.p[r] = 1.0f;
    y2.Zero();
    y2.p[q] = 1.0f;
    for (int j = 0; j < numColumns; j++) z2.p[j] = w.p[j];

    int first = r < q ? r : q;
    // Before the smaller of r and q both unit vectors are still zero, so the pivots do not change:
    // row i of U changes in column r alone and column i of L in row q alone. This shortcut gives
    // what the full sweep below would.
    for (int i = 0; i < first; i++) {
        float* rowI = mat + i * numColumns;
        // Has to come before the loop on z2, which must see the updated row.
        rowI[r] += y1.p[i];
        double beta = static_cast<double>(z2.p[i]) / static_cast<double>(rowI[i]);
        for (int j = i + 1; j < numColumns; j++) {
            z2.p[j] = static_cast<float>(static_cast<double>(z2.p[j]) - static_cast<double>(rowI[j]) * beta);
        }
        for (int j = i + 1; j < numRows; j++) {
            y1.p[j] = static_cast<float>(static_cast<double>(y1.p[j]) -
                                         static_cast<double>(mat[j * numColumns + i]) * static_cast<double>(y1.p[i]));
        }
        // Stored last because the loop on y1 needs the old multiplier of row q.
        mat[q * numColumns + i] = static_cast<float>(static_cast<double>(mat[q * numColumns + i]) + beta);
    }

    int n = numRows < numColumns ? numRows : numColumns;
    for (int i = first; i < n; i++) {
        float* rowI = mat + i * numColumns;
        // d1 is the pivot after the column term and d2 after the row term. Both are divided by, so
        // a zero in either ends the update, with the earlier columns already changed.
        double d1 = static_cast<double>(rowI[i]) + static_cast<double>(y1.p[i]) * static_cast<double>(z1.p[i]);
        if (d1 == 0.0) return false;
        double d2 = d1 + static_cast<double>(y2.p[i]) * static_cast<double>(z2.p[i]);
        if (d2 == 0.0) return false;
        double beta1 = static_cast<double>(z1.p[i]) / d1;
        double beta2 = static_cast<double>(z2.p[i]) / d2;
        rowI[i] = static_cast<float>(d2);
        double y1i = y1.p[i];
        double y2i = y2.p[i];
        for (int j = i + 1; j < numColumns; j++) {
            double t = static_cast<double>(rowI[j]) + y1i * static_cast<double>(z1.p[j]);
            z1.p[j] = static_cast<float>(static_cast<double>(z1.p[j]) - beta1 * t);
            double t2 = t + y2i * static_cast<double>(z2.p[j]);
            z2.p[j] = static_cast<float>(static_cast<double>(z2.p[j]) - beta2 * t2);
            rowI[j] = static_cast<float>(t2);
        }
        for (int j = i + 1; j < numRows; j++) {
            float* e = mat + j * numColumns + i;
            double l = *e;
            y1.p[j] = static_cast<float>(static_cast<double>(y1.p[j]) - y1i * l);
            // l1 is the multiplier between the two terms; the second recurrence must start from it
            // and not from the stored l.
            double l1 = l + beta1 * static_cast<double>(y1.p[j]);
            y2.p[j] = static_cast<float>(static_cast<double>(y2.p[j]) - y2i * l1);
            *e = static_cast<float>(l1 + beta2 * static_cast<double>(y2.p[j]));
        }
    }
    return true;
}

// w is the new row without its corner, v the new column with the corner as its last element. The
// old factors stay as they are, so Resize has to preserve them, and index needs room for one more
// entry. With multiplier 0.25, U = (4 6), (0 0.5), index = (1, 0), w = (4, 8) and v = (2, 4, 11):
// the new row of L is (1, 4), the new column of U is (4, 1) and the new pivot is 11 - 4 - 4 = 3.
bool hxMatX::LU_UpdateIncrement(const hxVecX& v, const hxVecX& w, int* index) {
    Resize(numRows + 1, numColumns + 1, true);
    int n = numRows;
    float* last = mat + (n - 1) * numColumns;
    for (int i = 0; i < n - 1; i++) {
        float sum = w.p[i];
        for (int k = 0; k < i; k++) sum -= last[k] * mat[k * numColumns + i];
        last[i] = sum / mat[i * numColumns + i];
    }
    // Must be set before the next loop, which reads index[n - 1] to fetch the corner.
    if (index != nullptr) index[n - 1] = n - 1;
    for (int i = 0; i < n; i++) {
        float sum = v.p[index != nullptr ? index[i] : i];
        for (int k = 0; k < i; k++) sum -= mat[i * numColumns + k] * mat[k * numColumns + n - 1];
        mat[i * numColumns + n - 1] = sum;
    }
    return true;
}

// v is column r and w is row r of the current matrix. With an index, u is the row that index[r]
// names on entry. The update turns row r of the factors into a unit row, so it can be removed
// without touching the product of the rest.
bool hxMatX::LU_UpdateDecrement(const hxVecX& v, const hxVecX& w, const hxVecX& u, int r, int* index) {
    int n = numRows;
    HX_STACK_VECX(v1, n);
    HX_STACK_VECX(w1, n);

    if (index == nullptr) {
        v1 = -v;
        w1 = -w;
        v1.p[r] += 1.0f;
        // The corner is cancelled through v1 alone; leaving it in w1 as well would subtract it
        // twice instead of ending at 1.
        w1.p[r] = 0.0f;
        if (!LU_UpdateRowColumn(v1, w1, r, nullptr)) return false;
        RemoveRowColumn(r);
        return true;
    }

    // An index that does not hold r is not a permutation; nothing sensible can be removed.
    int q = FindIndexPosition(index, n, r);
    // Returns before anything has been modified.
    if (q < 0) return false;

    v1 = -v;
    // Factor position r really holds the row index[r] named on entry, so that row, and not w, has
    // to be cancelled there.
    w1 = -u;
    if (q != r) {
        // Label factor position r with row r; the row it really holds is repaired below.
        float t = v1.p[index[q]];
        // Swapping these two elements along with the index entries keeps each factor position
        // reading the same element of v as before the relabelling.
        v1.p[index[q]] = v1.p[index[r]];
        v1.p[index[r]] = t;
        int ti = index[r];
        index[r] = index[q];
        index[q] = ti;
    }
    v1.p[r] += 1.0f;
    w1.p[r] = 0.0f;
    if (!LU_UpdateRowColumn(v1, w1, r, index)) return false;

    if (q != r) {
        v1.Zero();
        v1.p[index[q]] = 1.0f;
        // Position q still holds row r but now carries the other row's label. Adding u - w turns
        // its contents into the row the label names.
        for (int i = 0; i < n; i++) w1.p[i] = u.p[i] - w.p[i];
        if (!LU_UpdateRankOne(v1, w1, 1.0f, index)) return false;
    }

    // Drops the entry at position r and then closes the gap in the row numbers. With index = (2,
    // 0, 1) and r = 1, the relabelling gives (2, 1, 0), the shift leaves (2, 0) and the
    // renumbering (1, 0).
    for (int i = r; i < n - 1; i++) index[i] = index[i + 1];
    for (int i = 0; i < n - 1; i++) {
        if (index[i] > r) index[i]--;
    }
    RemoveRowColumn(r);
    return true;
}
