// Cholesky factorisation L L' of a symmetric positive definite hxMatX in place, its solve, inverse
// and rebuild, the O(n^2) updates, and the positive (semi-)definiteness tests.
// Products of two stored floats are formed in float, sums and recurrences run in double, results
// are rounded once when stored; square roots come from the library's reciprocal-root table.
#include "baselib/math/MatX.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatXRowSums.h"
#include "baselib/math/MatXScratch.h"

#include <cmath>

namespace {

// Factors a symmetric positive definite matrix and keeps the factor in step when the matrix
// changes. Solve, inverse, rebuild and the updates expect the matrix to hold a finished factor,
// while the definiteness tests expect the plain matrix and leave it unchanged. The updates alter
// the factor directly instead of factoring again, and removing a row is done through the row and
// column update. A pivot that is not positive ends the work with false and can leave the factor
// partly rewritten, so a caller that needs the old one must keep a copy.
inline double Product(float a, float b) { return static_cast<double>(a * b); }

// The root is s times 1 / sqrt(s): 4 * 0.5 = 2. Callers test the pivot first, because zero has no
// reciprocal root.
inline float Root(double s) {
    const float f = static_cast<float>(s);
    return f * hxMath::InvSqrt(f);
}

// Written so that a NaN pivot fails as well as a non-positive one.
inline bool PivotPositive(double s) { return s > 0.0; }

// T = M + M' in stack storage the caller provides.
void SymmetricSum(const hxMatX& m, hxMatX& t) {
    // x'(M + M')x is twice x'Mx, so the sum has the definiteness of M even where M is not
    // symmetric. Its diagonal is doubled, and epsilon is compared with the doubled values. The
    // caller has already sized t to n x n.
    const int n = m.numRows;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) t[i][j] = m[i][j] + m[j][i];
}

// Gaussian elimination below pivot i without pivoting.
void EliminateBelow(hxMatX& t, int i) {
    // Leaves the Schur complement of pivot i in the rows and columns after it. Rows (2, 2) and (2,
    // 4) give 4 - 0.5 * 2 * 2 = 2. The pivot must not be zero.
    const int n = t.numRows;
    const float inv = 1.0f / t[i][i];
    for (int j = i + 1; j < n; j++) {
        const float f = t[j][i];
        t[j][i] = 0.0f;
        for (int k = i + 1; k < n; k++) t[j][k] -= inv * f * t[i][k];
    }
}

// The negated comparison makes a NaN in either element count as not symmetric.
bool IsSymmetric(const hxMatX& m, float epsilon) {
    const int n = m.numRows;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (!(std::fabs(m[i][j] - m[j][i]) <= epsilon)) return false;
    return true;
}

}  // namespace

namespace {

// Rows i0..i0+count-1 of the factor (count <= 8), built in scratch rows (scratchStride floats
// apart) so that their dots against each finished row j run side by side; each row reaches the
// matrix only when it is complete, as if the rows were factored one by one.
bool CholeskyBlock(bool wide, float* mat, int stride, int i0, int count, float* gp, float* scratch, int scratchStride) {
    // Works in two phases: first the columns left of i0, which need only finished rows, then the
    // columns inside the block, where each row needs the ones before it. gp[j] holds the
    // reciprocal of diagonal j, so that dividing by it becomes a product.
    const float* m0 = mat + i0 * stride;
    for (int j = 0; j < i0; j++) {
        const float* rowJ = mat + j * stride;
        double dots[8];
        int r = 0;
        // With seven rows, one group of four is followed by three single dots; both forms cover
        // columns 0 to j - 1.
        for (; r + 4 <= count; r += 4) hxRowDots4By(wide, scratch + r * scratchStride, scratchStride, rowJ, j, dots + r);
        for (; r < count; r++) dots[r] = hxRowDotBy(wide, scratch + r * scratchStride, rowJ, j);
        const double gj = gp[j];
        for (r = 0; r < count; r++) {
            // The matrix still holds the original element here, as the block's rows have been
            // written only to scratch.
            const double a = m0[r * stride + j];
            scratch[r * scratchStride + j] = static_cast<float>((a - dots[r]) * gj);
        }
    }
    // The rows' own columns, row by row.
    for (int q = 0; q < count; q++) {
        const int i = i0 + q;
        float* bq = scratch + q * scratchStride;
        const float* aq = m0 + q * stride;
        for (int p = 0; p < q; p++) {
            const int j = i0 + p;
            const double a = aq[j];
            // Row p of the block is complete in scratch by now, and gp[j] was set when its
            // diagonal was found.
            bq[j] = static_cast<float>((a - hxRowDotBy(wide, bq, scratch + p * scratchStride, j)) * gp[j]);
        }
        float* rowI = mat + i * stride;
        // What is left of the diagonal element after the squares of the row's other entries are
        // taken off is the square of the new diagonal.
        const double s = static_cast<double>(rowI[i]) - hxRowDotBy(wide, bq, bq, i);
        // Stored before the pivot is tested, so on failure this row holds its new entries beside
        // the old diagonal element.
        for (int j = 0; j < i; j++) rowI[j] = bq[j];
        if (!PivotPositive(s)) return false;
        const float sf = static_cast<float>(s);
        gp[i] = hxMath::InvSqrt(sf);
        rowI[i] = sf * gp[i];
    }
    return true;
}

}  // namespace

// Goes down the matrix in blocks of eight rows; 20 rows are done as 8, 8 and 4. Rows (4, .) and
// (2, 5) become (2, .) and (1, 2): 2 * 0.5 = 1, then 5 - 1 = 4 with root 2. On failure the rows
// above the failing one hold the factor and those below it still hold the matrix.
bool hxMatX::Cholesky_Factor() {
    const int n = numRows;
    const int stride = numColumns;
    HX_STACK_VECX(g, n);
    float* gp = g.p;
    const int scratchStride = hxRoundFloatCount(n);
    float* scratch = static_cast<float*>(HX_ALLOCA16(8 * scratchStride * sizeof(float)));
    const bool wide = hxMatXWideLanes();
    for (int i0 = 0; i0 < n; i0 += 8) {
        if (!CholeskyBlock(wide, mat, stride, i0, n - i0 < 8 ? n - i0 : 8, gp, scratch, scratchStride)) return false;
    }
    return true;
}

// Solves L y = b downwards, then L' x = y upwards, reading L by columns for its transpose. With L
// rows (2, .) and (1, 2) and b = (6, 7), y is (3, 2) and x is (1, 1). x may be b itself, as each
// b.p[i] is read before x.p[i] is written.
void hxMatX::Cholesky_Solve(hxVecX& x, const hxVecX& b) const {
    const int n = numRows;
    const int stride = numColumns;
    for (int i = 0; i < n; i++) {
        const float* row = mat + i * stride;
        double sum = b.p[i];
        for (int j = 0; j < i; j++) sum -= Product(row[j], x.p[j]);
        x.p[i] = static_cast<float>(sum / row[i]);
    }
    for (int i = n - 1; i >= 0; i--) {
        double sum = x.p[i];
        for (int j = i + 1; j < n; j++) sum -= Product(mat[j * stride + i], x.p[j]);
        x.p[i] = static_cast<float>(sum / mat[i * stride + i]);
    }
}

// Column c of the inverse is the solution for the unit vector e_c. inv must be another matrix,
// since the factor is read again for each column.
void hxMatX::Cholesky_Inverse(hxMatX& inv) const {
    const int n = numRows;
    inv.SetSize(numRows, numColumns);
    HX_STACK_VECX(e, n);
    HX_STACK_VECX(x, n);
    e.Zero();
    for (int c = 0; c < n; c++) {
        e.p[c] = 1.0f;
        Cholesky_Solve(x, e);
        for (int r = 0; r < n; r++) inv.mat[r * inv.numColumns + c] = x.p[r];
        // Cleared again so that the next column starts from a vector with a single one.
        e.p[c] = 0.0f;
    }
}

void hxMatX::Cholesky_MultiplyFactors(hxMatX& m) const {
    const int n = numRows;
    const int stride = numColumns;
    m.SetSize(numRows, numColumns);
    for (int r = 0; r < n; r++) {
        const float* rowR = mat + r * stride;
        for (int c = 0; c < stride; c++) {
            const float* rowC = mat + c * stride;
            // L is zero right of its diagonal, so the sum ends at the smaller index; this also
            // keeps the unused upper triangle from being read.
            const int last = c < r ? c : r;
            double sum = 0.0;
            for (int k = 0; k <= last; k++) sum += Product(rowR[k], rowC[k]);
            m.mat[r * m.numColumns + c] = static_cast<float>(sum);
        }
    }
}

// Turns the factor of A into that of A + alpha * v * v'. Elements of v before offset are not read
// and count as zero, so the columns before offset stay as they are.
bool hxMatX::Cholesky_UpdateRankOne(const hxVecX& v, float alpha, int offset) {
    const int n = numRows;
    const int stride = numColumns;
    HX_STACK_VECX(y, n);
    for (int i = offset; i < n; i++) y.p[i] = v.p[i];
    double a = alpha;
    for (int i = offset; i < n; i++) {
        const double p = y.p[i];
        float& diag = mat[i * stride + i];
        const double l = diag;
        // Square of the new diagonal. With a negative alpha it can fall to zero or below, which
        // means the changed matrix is no longer positive definite.
        const double s = a * p * p + l * l;
        if (!PivotPositive(s)) return false;
        const float lNew = Root(s);
        diag = lNew;
        const double beta = static_cast<float>(a / s);
        // The weight left for the remaining columns. With L rows (2, .) and (1, 2), v = (1, 0) and
        // alpha = 5, s is 9, the new diagonal 3 and the weight 4 * 5 / 9 = 20/9.
        a = static_cast<float>(l * l * beta);
        const double invL = 1.0 / l;
        for (int j = i + 1; j < n; j++) {
            float& lji = mat[j * stride + i];
            const double q = lji * invL;
            // y takes out the old column first, and the next line needs this new value. In the
            // same example q = 0.5, y becomes -0.5 and the entry (0.5 - 0.5 * 5/9) * 3 = 2/3, as 3
            // * 2/3 is the unchanged element 2.
            y.p[j] = static_cast<float>(y.p[j] - p * q);
            lji = static_cast<float>((q + y.p[j] * p * beta) * lNew);
        }
    }
    return true;
}

// Turns the factor of A into that of A with v added to row and column r, the diagonal taking v[r]
// once. Rows above r do not change; row r is rebuilt left of its diagonal, and the rest follows as
// two rank-one updates.
bool hxMatX::Cholesky_UpdateRowColumn(const hxVecX& v, int r) {
    const int n = numRows;
    const int stride = numColumns;
    if (r == 0 && n == 1) {
        const double s = Product(mat[0], mat[0]) + v.p[0];
        if (!PivotPositive(s)) return false;
        mat[0] = Root(s);
        return true;
    }
    HX_STACK_VECX(p1, n);
    HX_STACK_VECX(p2, n);
    HX_STACK_VECX(d, n);
    if (r == 0) {
        for (int c = 0; c < n; c++) d.p[c] = v.p[c];
    } else {
        // Rebuilding row r sums in float.
        HX_STACK_VECX(a, n);
        float* rowR = mat + r * stride;
        // Recovers row r of the old matrix from the factor. This has to finish before the next
        // loop overwrites rowR.
        for (int c = 0; c < n; c++) {
            const float* rowC = mat + c * stride;
            const int last = c < r ? c : r;
            float sum = 0.0f;
            for (int k = 0; k <= last; k++) sum += rowR[k] * rowC[k];
            a.p[c] = sum;
        }
        // Forward substitution against the rows above r gives the new entries left of the
        // diagonal.
        for (int c = 0; c < r; c++) {
            const float* rowC = mat + c * stride;
            float sum = a.p[c] + v.p[c];
            for (int k = 0; k < c; k++) sum -= rowR[k] * rowC[k];
            rowR[c] = sum / rowC[c];
        }
        // In the last row only the diagonal remains, so no later column needs an update.
        if (r == n - 1) {
            float s = a.p[r] + v.p[r];
            for (int c = 0; c < r; c++) s -= rowR[c] * rowR[c];
            if (!PivotPositive(s)) return false;
            rowR[r] = Root(s);
            return true;
        }
        // d is the change still owed to column r once the new left part is counted. The sum runs
        // to k = r and so includes the old diagonal and the old column r.
        for (int c = r; c < n; c++) {
            const float* rowC = mat + c * stride;
            float f = 0.0f;
            for (int k = 0; k <= r; k++) f += rowR[k] * rowC[k];
            d.p[c] = v.p[c] + a.p[c] - f;
        }
    }
    // d e_r' + e_r d' (diagonal counted once) = p1 p1' - p2 p2'.
    const float h = hxMath::SQRT_HALF;
    // For d = (2, 3), p1 is (2, 3) * h and p2 is (0, 3) * h. Half the difference of their squares
    // gives 2 on the diagonal, 3 beside it and 0 in the corner, which is the change wanted.
    p1.p[r] = (d.p[r] * 0.5f + 1.0f) * h;
    p2.p[r] = (d.p[r] * 0.5f - 1.0f) * h;
    for (int c = r + 1; c < n; c++) p1.p[c] = p2.p[c] = d.p[c] * h;

    double alpha1 = 1.0;
    double alpha2 = -1.0;
    // Both updates run in one pass, first adding p1 and then taking away p2. The diagonal between
    // them is needed only as its square s1, so each column takes one root.
    for (int i = r; i < n; i++) {
        float& diag = mat[i * stride + i];
        const double l = diag;
        const double q1 = p1.p[i];
        const double q2 = p2.p[i];
        const double s1 = alpha1 * q1 * q1 + l * l;
        if (!PivotPositive(s1)) return false;
        const double s2 = alpha2 * q2 * q2 + s1;
        if (!PivotPositive(s2)) return false;
        const float lNew = Root(s2);
        diag = lNew;
        const double b1 = alpha1 / s1;
        const double b2 = alpha2 / s2;
        const double invL = 1.0 / l;
        for (int j = i + 1; j < n; j++) {
            float& lji = mat[j * stride + i];
            double q = lji * invL;
            p1.p[j] = static_cast<float>(p1.p[j] - q1 * q);
            // q is now the multiplier after the first update, and the second must start from it.
            q = q + p1.p[j] * q1 * b1;
            p2.p[j] = static_cast<float>(p2.p[j] - q2 * q);
            lji = static_cast<float>((q + p2.p[j] * q2 * b2) * lNew);
        }
        alpha1 = l * l * b1;
        // s1 stands where l * l stood for the first weight, being the squared diagonal that the
        // second update found.
        alpha2 = s1 * b2;
    }
    return true;
}

// Appends a row and column to the matrix behind the factor: v has n + 1 elements, the last one the
// new diagonal. The old factor is kept. On failure the matrix stays at the larger size.
bool hxMatX::Cholesky_UpdateIncrement(const hxVecX& v) {
    const int n = numRows;
    Resize(n + 1, n + 1);
    const int stride = numColumns;
    // Taken after Resize, which may have moved the block and has changed the stride.
    float* rowN = mat + n * stride;
    double s = v.p[n];
    for (int k = 0; k < n; k++) {
        const float* rowK = mat + k * stride;
        double sum = v.p[k];
        for (int j = 0; j < k; j++) sum -= Product(rowK[j], rowN[j]);
        rowN[k] = static_cast<float>(sum / rowK[k]);
        // Solving L y = v gives the new row, and its squares come off the diagonal. With factor
        // (2) and v = (2, 5), the row is 2 / 2 = 1 and s is 5 - 1 = 4, so the diagonal is 2.
        s -= Product(rowN[k], rowN[k]);
    }
    if (!PivotPositive(s)) return false;
    rowN[n] = Root(s);
    return true;
}

// v must be row r of the matrix behind the factor, not of the factor itself. When the update fails
// nothing is removed and the size stays.
bool hxMatX::Cholesky_UpdateDecrement(const hxVecX& v, int r) {
    const int n = numRows;
    HX_STACK_VECX(w, n);
    {
        const hxVecX negated = -v;
        for (int i = 0; i < n; i++) w.p[i] = negated.p[i];
    }
    // Taking v away clears row and column r; the added one keeps the diagonal positive, so that
    // the factor still exists.
    w.p[r] += 1.0f;
    // Row and column r become e_r, whose factor row is zero left of a unit diagonal.
    if (!Cholesky_UpdateRowColumn(w, r)) return false;
    // Column r is now zero below its diagonal too, so what remains after the removal is the factor
    // of the smaller matrix.
    RemoveRowColumn(r);
    return true;
}

// Accepts matrices that are not symmetric, and false is the answer for one that is not square.
bool hxMatX::IsPositiveDefinite(float epsilon) const {
    if (numRows != numColumns) return false;
    const int n = numRows;
    HX_STACK_MATX(t, n, n);
    SymmetricSum(*this, t);
    for (int i = 0; i < n; i++) {
        // Each remaining diagonal element is tested at every step, which ends hopeless cases
        // early. Rows (1, 3) and (0, 1) sum to (2, 3) and (3, 2); the first step leaves 2 - 4.5 =
        // -2.5, so the answer is false although the diagonal began positive.
        for (int k = i; k < n; k++)
            if (!(t[k][k] > epsilon)) return false;
        EliminateBelow(t, i);
    }
    return true;
}

// epsilon limits only the difference between mirrored elements; the pivots of the trial
// factorisation are compared with zero.
bool hxMatX::IsSymmetricPositiveDefinite(float epsilon) const {
    if (numRows != numColumns) return false;
    if (!IsSymmetric(*this, epsilon)) return false;
    HX_STACK_MATX(copy, numRows, numColumns);
    // The factorisation works in place, so it is given a copy and this matrix stays as it was.
    copy = *this;
    return copy.Cholesky_Factor();
}

bool hxMatX::IsPositiveSemiDefinite(float epsilon) const {
    if (numRows != numColumns) return false;
    const int n = numRows;
    HX_STACK_MATX(t, n, n);
    SymmetricSum(*this, t);
    for (int i = 0; i < n; i++) {
        for (int k = i; k < n; k++) {
            const float diag = t[k][k];
            if (!(diag >= -epsilon)) return false;
            if (diag <= epsilon) {
                for (int j = 0; j < n; j++) {
                    if (!(std::fabs(t[k][j]) <= epsilon) || !(std::fabs(t[j][k]) <= epsilon)) return false;
                }
            }
        }
        // A pivot within epsilon of zero is not eliminated, because that would divide by it.
        if (t[i][i] > epsilon) EliminateBelow(t, i);
    }
    return true;
}

bool hxMatX::IsSymmetricPositiveSemiDefinite(float epsilon) const {
    if (numRows != numColumns) return false;
    if (!IsSymmetric(*this, epsilon)) return false;
    return IsPositiveSemiDefinite(epsilon);
}
