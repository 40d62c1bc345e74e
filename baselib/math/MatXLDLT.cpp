// L D L' factorisation of a symmetric hxMatX in place (L unit lower triangular below the diagonal,
// D on it), its solve, inverse and rebuild, and the O(n^2) updates that keep the factor current.
// Products of two stored floats are formed in float, sums and recurrences run in double, and each
// result is rounded once when stored. Only the lower triangle and the diagonal are read.
#include "baselib/math/MatX.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatXRowSums.h"
#include "baselib/math/MatXScratch.h"

namespace {

// Rounding the product to float before widening is part of the result: multiplying in double would
// change the low bits of what the callers store.
inline double Product(float a, float b) { return static_cast<double>(a * b); }

}  // namespace

// Works column by column without pivoting. At step i the part of row i left of the diagonal is
// already final, so t[j] = L[i][j] * D[j] serves the pivot and the whole column below it. For the
// rows (4 2) and (2 3): D[0] = 4, L[1][0] = 2 / 4 = 0.5, D[1] = 3 - 0.5 * 2 = 2. A negative pivot
// is accepted; a zero one returns false with the earlier columns already overwritten.
bool hxMatX::LDLT_Factor() {
    const int n = numRows;
    const int stride = numColumns;
    HX_STACK_VECX(t, n);
    const bool wide = hxMatXWideLanes();
    for (int i = 0; i < n; i++) {
        float* rowI = mat + i * stride;
        for (int j = 0; j < i; j++) t.p[j] = rowI[j] * mat[j * stride + j];
        const double d = static_cast<double>(rowI[i]) - hxRowDotBy(wide, rowI, t.p, i);
        if (d == 0.0) return false;
        rowI[i] = static_cast<float>(d);
        const double s = 1.0 / d;
        const float* tp = t.p;
        int k = i + 1;
        // Four rows at a time share the loads of t.
        for (; k + 4 <= n; k += 4) {
            float* r0 = mat + k * stride;
            double dots[4];
            // The dots cover the i elements left of column i, so the four stores that follow
            // cannot disturb them.
            hxRowDots4By(wide, r0, stride, tp, i, dots);
            for (int r = 0; r < 4; r++) {
                float& l = r0[r * stride + i];
                l = static_cast<float>((static_cast<double>(l) - dots[r]) * s);
            }
        }
        // Takes the rows that do not fill a block of four: with n = 7 and i = 0 the block handles
        // rows 1 to 4 and this loop rows 5 and 6.
        for (; k < n; k++) {
            float& l = mat[k * stride + i];
            l = static_cast<float>((static_cast<double>(l) - hxRowDotBy(wide, mat + k * stride, tp, i)) * s);
        }
    }
    return true;
}

// Needs a factor for which LDLT_Factor returned true, since the middle pass divides by D. With
// L[1][0] = 0.5, D = (4, 2) and b = (8, 7), the forward pass gives (8, 3), the division (2, 1.5)
// and the backward pass (1.25, 1.5). Element i of b is read before element i of x is written, so x
// and b may be the same vector.
void hxMatX::LDLT_Solve(hxVecX& x, const hxVecX& b) const {
    const int n = numRows;
    const int stride = numColumns;
    for (int i = 0; i < n; i++) {
        const float* row = mat + i * stride;
        double sum = b.p[i];
        for (int j = 0; j < i; j++) sum -= Product(row[j], x.p[j]);
        x.p[i] = static_cast<float>(sum);
    }
    for (int i = 0; i < n; i++) x.p[i] = x.p[i] / mat[i * stride + i];
    // Starts at n - 2 because the last unknown has nothing to subtract. L' is read as column i
    // below the diagonal, so the upper triangle may hold anything.
    for (int i = n - 2; i >= 0; i--) {
        double sum = x.p[i];
        for (int j = i + 1; j < n; j++) sum -= Product(mat[j * stride + i], x.p[j]);
        x.p[i] = static_cast<float>(sum);
    }
}

// Solves for one unit vector at a time and stores the answer as a column. inv has to be another
// matrix, because later solves still read this factor.
void hxMatX::LDLT_Inverse(hxMatX& inv) const {
    const int n = numRows;
    inv.SetSize(numRows, numColumns);
    HX_STACK_VECX(e, n);
    HX_STACK_VECX(x, n);
    e.Zero();
    for (int c = 0; c < n; c++) {
        e.p[c] = 1.0f;
        LDLT_Solve(x, e);
        for (int r = 0; r < n; r++) inv.mat[r * inv.numColumns + c] = x.p[r];
        // Clearing the element again turns e back into the zero vector the next column starts
        // from.
        e.p[c] = 0.0f;
    }
}

// Element (r, c) is the sum of L[r][k] * D[k] * L[c][k] for k up to the smaller of r and c. Both
// triangles of m are written, and m must not be this matrix, whose rows are still being read.
void hxMatX::LDLT_MultiplyFactors(hxMatX& m) const {
    const int n = numRows;
    const int stride = numColumns;
    m.SetSize(numRows, numColumns);
    HX_STACK_VECX(t, n);
    for (int r = 0; r < n; r++) {
        const float* rowR = mat + r * stride;
        for (int k = 0; k < r; k++) t.p[k] = rowR[k] * mat[k * stride + k];
        for (int c = 0; c < stride; c++) {
            const float* rowC = mat + c * stride;
            double sum;
            // The term at k = min(r, c) is taken apart because L's unit diagonal is not stored: D
            // sits in its place. With L[1][0] = 0.5 and D = (4, 2), element (1, 0) is 4 * 0.5 = 2
            // and element (1, 1) is 2 + 0.5 * 2 = 3.
            if (c < r) {
                sum = Product(rowC[c], rowR[c]);
            } else if (c == r) {
                sum = rowR[r];
            } else {
                sum = Product(rowR[r], rowC[r]);
            }
            const int last = c < r ? c : r;
            for (int k = 0; k < last; k++) sum += Product(rowC[k], t.p[k]);
            m.mat[r * m.numColumns + c] = static_cast<float>(sum);
        }
    }
}

// L and D must be distinct from this matrix, as both are cleared before the factor is read.
// Elements above the diagonal are not copied, since the factorisation leaves old values there.
void hxMatX::LDLT_UnpackFactors(hxMatX& L, hxMatX& D) const {
    L.Zero(numRows, numColumns);
    D.Zero(numRows, numColumns);
    for (int i = 0; i < numRows; i++) {
        const float* row = mat + i * numColumns;
        float* rowL = L.mat + i * numColumns;
        for (int j = 0; j < i; j++) rowL[j] = row[j];
        rowL[i] = 1.0f;
        D.mat[i * numColumns + i] = row[i];
    }
}

// Turns the factor of A into that of A + alpha * v * v', taking the elements of v before offset as
// zero, so the columns before offset stay as they are. With L[1][0] = 0.5, D = (4, 2), v = (2, 0)
// and alpha = 1: D[0] = 8, beta = 0.125, y[1] = -1, L[1][0] = 0.25, the carried a = 0.5 and D[1] =
// 2.5. On false the columns up to the failing pivot have changed, so the matrix has to be factored
// afresh.
bool hxMatX::LDLT_UpdateRankOne(const hxVecX& v, float alpha, int offset) {
    const int n = numRows;
    const int stride = numColumns;
    HX_STACK_VECX(y, n);
    for (int i = offset; i < n; i++) y.p[i] = v.p[i];
    double a = alpha;
    for (int i = offset; i < n; i++) {
        const double p = y.p[i];
        const double d = mat[i * stride + i];
        const double dNew = d + a * p * p;
        mat[i * stride + i] = static_cast<float>(dNew);
        if (dNew == 0.0) return false;
        const double beta = static_cast<float>(a / dNew);
        a = static_cast<float>(d * beta);
        for (int j = i + 1; j < n; j++) {
            float& l = mat[j * stride + i];
            // y[j] needs the old l, and the new l needs the new y[j]; swapping the two statements
            // breaks the recurrence.
            y.p[j] = static_cast<float>(y.p[j] - p * l);
            l = static_cast<float>(l + y.p[j] * p * beta);
        }
    }
    return true;
}

// Adds v to row r and column r of A, with v[r] counted once on the diagonal. Rows of the factor
// above r do not change. Row r left of the diagonal is solved for directly, and what remains to
// the right and below is folded in by two rank-one sweeps that start at column r.
bool hxMatX::LDLT_UpdateRowColumn(const hxVecX& v, int r) {
    const int n = numRows;
    const int stride = numColumns;
    // A single element is its own D, so the addition is the whole update.
    if (r == 0 && n == 1) {
        mat[0] += v.p[0];
        return true;
    }
    HX_STACK_VECX(p1, n);
    HX_STACK_VECX(p2, n);
    HX_STACK_VECX(d, n);
    if (r == 0) {
        for (int c = 0; c < n; c++) d.p[c] = v.p[c];
    } else {
        HX_STACK_VECX(t, n);
        HX_STACK_VECX(a, n);
        HX_STACK_VECX(z, n);
        float* rowR = mat + r * stride;
        // The current row r of A, rebuilt from the factor as LDLT_MultiplyFactors would.
        for (int k = 0; k < r; k++) t.p[k] = rowR[k] * mat[k * stride + k];
        for (int c = 0; c < n; c++) {
            const float* rowC = mat + c * stride;
            double sum = c < r ? Product(rowC[c], rowR[c]) : (c == r ? rowR[r] : Product(rowR[r], rowC[r]));
            const int last = c < r ? c : r;
            for (int k = 0; k < last; k++) sum += Product(rowC[k], t.p[k]);
            a.p[c] = static_cast<float>(sum);
        }
        // New row r of L left of the diagonal.
        for (int c = 0; c < r; c++) {
            const float* rowC = mat + c * stride;
            double sum = static_cast<double>(a.p[c]) + v.p[c];
            for (int k = 0; k < c; k++) sum -= Product(rowC[k], z.p[k]);
            // z holds L[r][c] * D[c], not yet L itself; the division by D comes after the solve,
            // and the last pivot below uses both forms.
            z.p[c] = static_cast<float>(sum);
        }
        for (int c = 0; c < r; c++) rowR[c] = z.p[c] / mat[c * stride + c];
        // With no rows below r the new pivot finishes the job. For L[1][0] = 0.5, D = (4, 2), r =
        // 1 and v = (2, 3): a = (2, 3), z[0] = 4, L[1][0] = 1 and D[1] = 3 + 3 - 1 * 4 = 2.
        if (r == n - 1) {
            double dNew = static_cast<double>(a.p[r]) + v.p[r];
            for (int c = 0; c < r; c++) dNew -= Product(rowR[c], z.p[c]);
            if (dNew == 0.0) return false;
            rowR[r] = static_cast<float>(dNew);
            return true;
        }
        // What the factor now gives for row r is off from the wanted row by d, columns r.. only.
        for (int k = 0; k < r; k++) t.p[k] = rowR[k] * mat[k * stride + k];
        for (int c = r; c < n; c++) {
            const float* rowC = mat + c * stride;
            double f = c == r ? static_cast<double>(rowR[r]) : Product(rowR[r], rowC[r]);
            for (int k = 0; k < r; k++) f += Product(rowC[k], t.p[k]);
            d.p[c] = static_cast<float>(static_cast<double>(v.p[c]) + a.p[c] - f);
        }
    }
    // d e_r' + e_r d' (diagonal counted once) = p1 p1' - p2 p2'.
    const float h = hxMath::SQRT_HALF;
    // Halving d[r] and adding or subtracting 1 makes the squares differ by d[r]: for d[r] = 6 the
    // pair is 4h and 2h, and (16 - 4) / 2 = 6. Elsewhere p1 and p2 are equal, so their own
    // products cancel and the cross terms with r leave d[c].
    p1.p[r] = (d.p[r] * 0.5f + 1.0f) * h;
    p2.p[r] = (d.p[r] * 0.5f - 1.0f) * h;
    for (int c = r + 1; c < n; c++) p1.p[c] = p2.p[c] = d.p[c] * h;

    double alpha1 = 1.0;
    double alpha2 = -1.0;
    // Both sweeps share one pass over the columns. The second takes the pivot and the l that the
    // first has just produced, so their order within a column matters. Elements of p1 and p2
    // before r are unset and are not read.
    for (int i = r; i < n; i++) {
        float& diag = mat[i * stride + i];
        const double d0 = diag;
        const double q1 = p1.p[i];
        const double q2 = p2.p[i];
        const double d1 = d0 + alpha1 * q1 * q1;
        if (d1 == 0.0) return false;
        const double d2 = d1 + alpha2 * q2 * q2;
        diag = static_cast<float>(d2);
        if (d2 == 0.0) return false;
        const double b1 = alpha1 / d1;
        const double b2 = alpha2 / d2;
        alpha1 = d0 * b1;
        alpha2 = d1 * b2;
        for (int j = i + 1; j < n; j++) {
            float& lji = mat[j * stride + i];
            p1.p[j] = static_cast<float>(p1.p[j] - q1 * lji);
            const double l = lji + p1.p[j] * q1 * b1;
            p2.p[j] = static_cast<float>(p2.p[j] - q2 * l);
            lji = static_cast<float>(l + p2.p[j] * q2 * b2);
        }
    }
    return true;
}

// Appends a row and column to A: v holds the n new off-diagonal elements and then the corner. The
// old factor stays valid because the new row comes last, so Resize must keep its elements. With
// L[1][0] = 0.5, D = (4, 2) and v = (8, 7, 21): y = (8, 3), the new row is (2, 1.5) and its pivot
// is 21 - 16 - 4.5 = 0.5. On false the matrix has already grown.
bool hxMatX::LDLT_UpdateIncrement(const hxVecX& v) {
    const int n = numRows;
    Resize(n + 1, n + 1);
    const int stride = numColumns;
    HX_STACK_VECX(y, n);
    for (int k = 0; k < n; k++) {
        const float* rowK = mat + k * stride;
        double sum = v.p[k];
        for (int j = 0; j < k; j++) sum -= Product(rowK[j], y.p[j]);
        y.p[k] = static_cast<float>(sum);
    }
    float* rowN = mat + n * stride;
    double d = v.p[n];
    for (int k = 0; k < n; k++) {
        rowN[k] = y.p[k] / mat[k * stride + k];
        d -= Product(rowN[k], y.p[k]);
    }
    if (d == 0.0) return false;
    rowN[n] = static_cast<float>(d);
    return true;
}

// v must be row r of the current A, diagonal included. Adding e_r - v cancels that row and column
// and leaves 1 on the diagonal, so column r of L is zero below it too and dropping it changes
// nothing in the rest. On false the size is unchanged but the factor may be partly updated.
bool hxMatX::LDLT_UpdateDecrement(const hxVecX& v, int r) {
    const int n = numRows;
    HX_STACK_VECX(w, n);
    {
        const hxVecX negated = -v;
        for (int i = 0; i < n; i++) w.p[i] = negated.p[i];
    }
    w.p[r] += 1.0f;
    // Row and column r become e_r, whose factor row is zero left of D[r] = 1.
    if (!LDLT_UpdateRowColumn(w, r)) return false;
    RemoveRowColumn(r);
    return true;
}
