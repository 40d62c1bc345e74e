// QR factorisation of a square hxMatX by Householder reflections, packed in place with two
// vectors, its solves, inverse and unpacking, and the Givens-rotation updates of explicit Q and R.
// Sums run in double and stored values are float; square roots come from the library's table.
#include "baselib/math/MatX.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatXScratch.h"

#include <cmath>

namespace {

// Explicit Q of the packed reflections: Q = H_0 H_1 ... H_{n-2}, built up as Q := Q H_j.
void BuildQ(const hxMatX& packed, float* q, const hxVecX& c) {
    const int n = packed.numColumns;
    for (int i = 0; i < n * n; i++) q[i] = 0.0f;
    for (int i = 0; i < n; i++) q[i * n + i] = 1.0f;
    for (int j = 0; j < n - 1; j++) {
        // c[j] = 0 marks a column that QR_Factor skipped, whose reflection is the identity; going
        // on would divide by zero.
        if (c.p[j] == 0.0f) continue;
        for (int l = 0; l < packed.numRows; l++) {
            float* rowQ = q + l * n;
            double s = 0.0;
            // The reflection vector is zero above row j, so columns of Q left of j are unaffected
            // and both loops can start at j.
            for (int m = j; m < n; m++) s += static_cast<double>(packed[m][j]) * rowQ[m];
            const double t = s / c.p[j];
            for (int m = j; m < n; m++) rowQ[m] = static_cast<float>(rowQ[m] - packed[m][j] * t);
        }
    }
}

// Gives cosine = a / length and sine = b / length. Dividing the smaller magnitude by the larger
// keeps f within -1 to 1, so its square cannot overflow. For (3, 4): f = 0.75, the root is 1.25,
// sine = 0.8 and cosine = 0.6. Taking a = 0 first also keeps the pair (0, 0) from dividing by
// zero.
void GivensAngles(float a, float b, float& cosine, float& sine) {
    if (a == 0.0f) {
        cosine = 0.0f;
        sine = b >= 0.0f ? 1.0f : -1.0f;
    } else if (std::fabs(a) > std::fabs(b)) {
        const float f = b / a;
        cosine = std::fabs(1.0f / hxMath::Sqrt(1.0f + f * f));
        if (a < 0.0f) cosine = -cosine;
        sine = f * cosine;
    } else {
        const float f = a / b;
        sine = std::fabs(1.0f / hxMath::Sqrt(1.0f + f * f));
        if (b < 0.0f) sine = -sine;
        cosine = f * sine;
    }
}

// Length of (a, b) without overflow; b's magnitude wins a tie.
float PairLength(float a, float b) {
    // Once a is known to be nonzero the larger of the two is nonzero as well, so the division
    // below is defined.
    if (a == 0.0f) return std::fabs(b);
    float g = a, h = b;
    if (!(std::fabs(a) > std::fabs(b))) {
        g = b;
        h = a;
    }
    const float r = h / g;
    return std::fabs(g) * hxMath::Sqrt(1.0f + r * r);
}

}  // namespace

// Column k from the diagonal down is replaced by its reflection vector, so R's diagonal goes to d,
// while R's other elements stay above the diagonal. A column (3, 4) is scaled to (0.75, 1), sigma
// is 1.25, the vector becomes (2, 1), c is 2.5 and d is -5.
bool hxMatX::QR_Factor(hxVecX& c, hxVecX& d) {
    const int n = numRows;
    const int stride = numColumns;
    bool singular = false;
    for (int k = 0; k < n - 1; k++) {
        double scale = 0.0;
        for (int i = k; i < n; i++) {
            const double a = std::fabs(static_cast<double>(mat[i * stride + k]));
            if (a > scale) scale = a;
        }
        // A zero column makes the result false, but the work goes on, so the packed factors are
        // still complete enough for unpacking.
        if (scale == 0.0) {
            singular = true;
            c.p[k] = d.p[k] = 0.0f;
            continue;
        }
        // After scaling the largest element has magnitude 1, so the sum of squares neither
        // overflows nor vanishes and sigma is nonzero.
        const double inv = 1.0 / scale;
        for (int i = k; i < n; i++) mat[i * stride + k] = static_cast<float>(mat[i * stride + k] * inv);
        double sum = 0.0;
        for (int i = k; i < n; i++) sum += static_cast<double>(mat[i * stride + k]) * mat[i * stride + k];
        float sigma = hxMath::Sqrt(static_cast<float>(sum));
        // Giving sigma the pivot's sign makes the next addition grow in magnitude, so no digits
        // cancel.
        if (mat[k * stride + k] < 0.0f) sigma = -sigma;
        mat[k * stride + k] += sigma;
        c.p[k] = sigma * mat[k * stride + k];
        d.p[k] = static_cast<float>(-scale * sigma);
        for (int j = k + 1; j < n; j++) {
            double s = 0.0;
            for (int i = k; i < n; i++) s += static_cast<double>(mat[i * stride + k]) * mat[i * stride + j];
            // c[k] is half the squared length of the reflection vector, which is why tau has no
            // factor of 2.
            const double tau = s / c.p[k];
            for (int i = k; i < n; i++) {
                mat[i * stride + j] = static_cast<float>(mat[i * stride + j] - tau * mat[i * stride + k]);
            }
        }
    }
    // The last column needs no reflection; its remaining element is R's last diagonal entry, and
    // c[n - 1] is not set.
    if (n > 0) d.p[n - 1] = mat[(n - 1) * stride + n - 1];
    // An empty matrix has nothing to factor.
    return n == 0 || (!singular && d.p[n - 1] != 0.0f);
}

// Applies the reflections to b in the order they were made, giving Q'b, then substitutes back
// through R. Needs a QR_Factor that returned true: both c and d are divided by.
void hxMatX::QR_Solve(hxVecX& x, const hxVecX& b, const hxVecX& c, const hxVecX& d) const {
    const int n = numRows;
    const int stride = numColumns;
    for (int i = 0; i < n; i++) x.p[i] = b.p[i];
    for (int j = 0; j < n - 1; j++) {
        double s = 0.0;
        for (int k = j; k < n; k++) s += static_cast<double>(mat[k * stride + j]) * x.p[k];
        const double t = s / c.p[j];
        for (int k = j; k < n; k++) x.p[k] = static_cast<float>(x.p[k] - t * mat[k * stride + j]);
    }
    for (int i = n - 1; i >= 0; i--) {
        double sum = x.p[i];
        for (int j = i + 1; j < n; j++) sum -= static_cast<double>(mat[i * stride + j]) * x.p[j];
        // The divisor is d[i] because the matrix diagonal holds part of a reflection vector.
        x.p[i] = static_cast<float>(sum / d.p[i]);
    }
}

// For explicit factors: this matrix is Q and R is passed in, with its diagonal in place and
// nonzero. Since Q is orthogonal, multiplying by its transpose undoes it.
void hxMatX::QR_Solve(hxVecX& x, const hxVecX& b, const hxMatX& R) const {
    const int n = numRows;
    TransposeMultiply(x, b);
    for (int i = n - 1; i >= 0; i--) {
        double sum = x.p[i];
        for (int k = i + 1; k < n; k++) sum -= static_cast<double>(R[i][k]) * x.p[k];
        x.p[i] = static_cast<float>(sum / R[i][i]);
    }
}

// Needs factors that QR_Solve can use, and an inv separate from this matrix, whose reflections are
// read again for every column.
void hxMatX::QR_Inverse(hxMatX& inv, const hxVecX& c, const hxVecX& d) const {
    const int n = numRows;
    inv.SetSize(numRows, numColumns);
    HX_STACK_VECX(b, n);
    HX_STACK_VECX(x, n);
    b.Zero();
    for (int i = 0; i < n; i++) {
        b.p[i] = 1.0f;
        QR_Solve(x, b, c, d);
        for (int j = 0; j < n; j++) inv.mat[j * inv.numColumns + i] = x.p[j];
        b.p[i] = 0.0f;
    }
}

// Q and R must differ from this matrix and from each other, since both are cleared before the
// packed factors are read.
void hxMatX::QR_UnpackFactors(hxMatX& Q, hxMatX& R, const hxVecX& c, const hxVecX& d) const {
    Q.Zero(numRows, numColumns);
    R.Zero(numRows, numColumns);
    BuildQ(*this, Q.mat, c);
    for (int i = 0; i < numRows; i++) {
        R[i][i] = d.p[i];
        for (int j = i + 1; j < numColumns; j++) R[i][j] = mat[i * numColumns + j];
    }
}

// m must arrive with its size set and must not be this matrix, which is read throughout. Q is
// built in a temporary buffer, freed at the end.
void hxMatX::QR_MultiplyFactors(hxMatX& m, const hxVecX& c, const hxVecX& d) const {
    const int n = numRows;
    float* q = hxAllocFloats(hxRoundFloatCount(n * numColumns));
    BuildQ(*this, q, c);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < numColumns; j++) {
            double sum = 0.0;
            // R is zero below its diagonal, so the sum stops at k = j, where the value comes from
            // d.
            for (int k = 0; k <= j && k < n; k++) {
                const float r = k == j ? d.p[k] : mat[k * numColumns + j];
                sum += static_cast<double>(q[i * numColumns + k]) * r;
            }
            m.mat[i * m.numColumns + j] = static_cast<float>(sum);
        }
    }
    hxFreeFloats(q);
}

// Rotates rows i and i + 1 of R and the same two columns of this matrix, Q, by one angle. The two
// rotations cancel in the product, so Q * R is unchanged.
void hxMatX::QR_Rotate(hxMatX& R, int i, float a, float b) {
    float cosine, sine;
    GivensAngles(a, b, cosine, sine);
    const int n = R.numColumns;
    // Both rows must already be zero left of column i, as they are in the sweeps of
    // QR_UpdateRankOne.
    for (int j = i; j < n; j++) {
        const float y = R[i][j];
        const float z = R[i + 1][j];
        R[i][j] = cosine * y - sine * z;
        R[i + 1][j] = sine * y + cosine * z;
    }
    for (int k = 0; k < numRows; k++) {
        float* row = mat + k * numColumns;
        const float y = row[i];
        const float z = row[i + 1];
        row[i] = cosine * y - sine * z;
        row[i + 1] = sine * y + cosine * z;
    }
}

// A + alpha * v * w' equals Q * (R + alpha * y * w') with y = Q'v. Once y is rotated down to its
// first element, the added term touches row 0 of R alone. No step divides by a diagonal element of
// R, so the result is true even if the matrix has become singular.
bool hxMatX::QR_UpdateRankOne(hxMatX& R, const hxVecX& v, const hxVecX& w, float alpha) {
    const int n = numRows;
    HX_STACK_VECX(y, v.size);
    TransposeMultiply(y, v);
    for (int i = 0; i < y.size; i++) y.p[i] *= alpha;

    // Trailing zeros of y need no rotation, so k stops at its last nonzero element and bounds both
    // sweeps.
    int k = n - 1;
    while (k > 0 && y.p[k] == 0.0f) k--;
    if (k < 0) k = 0;
    // Rotations that fold y onto e_0 leave R upper Hessenberg.
    for (int i = k - 1; i >= 0; i--) {
        QR_Rotate(R, i, y.p[i], -y.p[i + 1]);
        y.p[i] = PairLength(y.p[i], y.p[i + 1]);
    }
    for (int j = 0; j < R.numColumns; j++) R[0][j] += y.p[0] * w.p[j];
    // Goes from the top down, clearing the elements just below the diagonal that the first sweep
    // filled in; R is upper triangular again afterwards.
    for (int i = 0; i < k; i++) QR_Rotate(R, i, -R[i][i], R[i + 1][i]);
    return true;
}

bool hxMatX::QR_UpdateRowColumn(hxMatX& R, const hxVecX& v, const hxVecX& w, int r) {
    const int size = numRows > numColumns ? numRows : numColumns;
    HX_STACK_VECX(e, size);
    e.Zero();
    e.p[r] = 1.0f;
    // e selects column r here and row r in the next call. The element at (r, r) receives both v[r]
    // and w[r].
    QR_UpdateRankOne(R, v, e, 1.0f);
    QR_UpdateRankOne(R, e, w, 1.0f);
    return true;
}

bool hxMatX::QR_UpdateIncrement(hxMatX& R, const hxVecX& v, const hxVecX& w) {
    const int n = numRows;
    Resize(n + 1, n + 1, true);
    mat[n * numColumns + n] = 1.0f;
    R.Resize(n + 1, n + 1, true);
    R[n][n] = 1.0f;
    HX_STACK_VECX(v2, n + 1);
    for (int i = 0; i <= n; i++) v2.p[i] = v.p[i];
    // Extending Q and R by a unit corner already puts 1 in the new corner of the product, so v
    // contributes one less: a corner of 5 is reached as 1 + 4. w[n] is added to that same element.
    v2.p[n] -= 1.0f;
    return QR_UpdateRowColumn(R, v2, w, n);
}

// v must be column r and w row r of the current matrix. Cancelling both makes row and column r of
// Q and R unit vectors up to sign, so all three can shrink together.
bool hxMatX::QR_UpdateDecrement(hxMatX& R, const hxVecX& v, const hxVecX& w, int r) {
    const int n = numRows;
    HX_STACK_VECX(v2, n);
    HX_STACK_VECX(w2, n);
    {
        const hxVecX nv = -v;
        const hxVecX nw = -w;
        for (int i = 0; i < n; i++) {
            v2.p[i] = nv.p[i];
            w2.p[i] = nw.p[i];
        }
    }
    v2.p[r] += 1.0f;
    // v2 already takes the corner to 1; a nonzero w2[r] would move it away again.
    w2.p[r] = 0.0f;
    // Row and column r of A become unit vectors, which the removal then drops.
    QR_UpdateRowColumn(R, v2, w2, r);
    RemoveRowColumn(r);
    R.RemoveRowColumn(r);
    return true;
}
