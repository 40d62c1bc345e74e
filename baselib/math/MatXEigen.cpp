// hxMatX eigen solvers: Householder tridiagonal reduction with implicit QL for symmetric
// matrices, Hessenberg reduction with the Francis double-shift QR for general ones, and sorts.
#include "baselib/math/MatX.h"
#include "baselib/math/Math.h"

#include <algorithm>
#include <cstring>

namespace {

// QR sweeps allowed for one eigenvalue (or pair) before the general solver gives up; the
// exceptional shifts come at sweeps 10 and 30, so well-behaved matrices never get near it.
constexpr int MAX_HESSENBERG_SWEEPS = 100;
// Symmetric QL gets a separate, smaller budget, counted afresh for each starting row l in
// Eigen_TridiagonalQL.
constexpr int MAX_QL_SWEEPS = 32;

inline float Sqrt(float x) { return hxMath::Sqrt(x); }
inline float Abs(float x) { return hxMath::Fabs(x); }

}  // namespace

// Computes (xr + i xi) / (yr + i yi) by first dividing the smaller part of the divisor by the
// larger, so no squared magnitude is formed that could overflow or underflow. For (1 + 2i) / (3 +
// 4i) the else branch gives r = 0.75, d = 6.25 and the result 0.44 + 0.08i. The inputs are passed
// by value, so the outputs may be elements that also appear in the arguments, as
// Eigen_HessenbergQR does. A divisor of zero ends in 0 / 0.
void hxMatX::DivideComplex(const float xr, const float xi, const float yr, const float yi, float& cdivr, float& cdivi) {
    float r, d;
    if (Abs(yr) > Abs(yi)) {
        r = yi / yr;
        d = yr + r * yi;
        cdivr = (xr + r * xi) / d;
        cdivi = (xi - r * xr) / d;
    } else {
        r = yr / yi;
        d = yi + r * yr;
        cdivr = (r * xr + xi) / d;
        cdivi = (r * xi - xr) / d;
    }
}

// Reads just the diagonal and the subdiagonal; the superdiagonal is taken to mirror the latter and
// is not looked at. On success column j of this holds the eigenvector for eigenValues[j], in no
// particular order until one of the sorts is run.
bool hxMatX::Eigen_SolveSymmetricTriDiagonal(hxVecX& eigenValues) {
    const int n = numRows;
    eigenValues.SetSize(n);
    // One float more than n keeps the request non-zero for an empty matrix.
    float* e = static_cast<float*>(HX_ALLOCA16((n + 1) * sizeof(float)));
    for (int i = 0; i < n; i++) {
        eigenValues[i] = (*this)[i][i];
        // e[i] couples rows i and i + 1, the layout Eigen_TridiagonalQL expects, with a zero
        // closing the array.
        e[i] = i < n - 1 ? (*this)[i + 1][i] : 0.0f;
    }
    // Must follow the loop above, which still reads the matrix. The QL rotations are multiplied
    // into this, so starting from identity makes the result the eigenvectors of the tridiagonal
    // matrix itself.
    Identity();
    return Eigen_TridiagonalQL(eigenValues, e);
}

// The reduction leaves its transform in this and QL multiplies its rotations onto it, so the
// columns end up as eigenvectors of the original matrix rather than of the tridiagonal one.
bool hxMatX::Eigen_SolveSymmetric(hxVecX& eigenValues) {
    const int n = numRows;
    eigenValues.SetSize(n);
    float* e = static_cast<float*>(HX_ALLOCA16((n + 1) * sizeof(float)));
    Eigen_ReduceToTridiagonal(eigenValues, e);
    return Eigen_TridiagonalQL(eigenValues, e);
}

// Householder reduction, last row first; this becomes the accumulated orthogonal transform.
void hxMatX::Eigen_ReduceToTridiagonal(hxVecX& d, float* e) {
    // Works from the lower triangle and the diagonal; the upper triangle is never read as input
    // and serves as storage for the scaled Householder vectors.
    const int n = numRows;
    hxMatX& a = *this;
    for (int i = n - 1; i > 0; i--) {
        const int l = i - 1;
        float h = 0.0f;
        if (l > 0) {
            float scale = 0.0f;
            for (int k = 0; k <= l; k++) scale += Abs(a[i][k]);
            // The row is already zero left of the diagonal, so no reflection is needed. h stays 0,
            // which the accumulation loop later reads from d[i] as "nothing to apply".
            if (scale == 0.0f) {
                e[i] = a[i][l];
            } else {
                // Scaling by the sum of magnitudes keeps the squares in h within float range; e[i]
                // is multiplied back by scale below.
                const float invScale = 1.0f / scale;
                for (int k = 0; k <= l; k++) {
                    a[i][k] *= invScale;
                    h += a[i][k] * a[i][k];
                }
                float f = a[i][l];
                // g takes the sign opposite to f, so f - g adds magnitudes and cannot cancel. For
                // the row part (3, 4), scale is 7, f = 4/7 and g = -5/7, giving e[i] = -5, the
                // length of the part with its sign flipped.
                float g = f > 0.0f ? -Sqrt(h) : Sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a[i][l] = f - g;
                const float hinv = 1.0f / h;
                f = 0.0f;
                for (int j = 0; j <= l; j++) {
                    // Column i keeps the vector divided by h while row i keeps the plain vector;
                    // the accumulation below needs both.
                    a[j][i] = a[i][j] * hinv;
                    g = 0.0f;
                    // Product of the symmetric block with the vector. For k > j the element is
                    // fetched as a[k][j], because only the lower half is kept up to date.
                    for (int k = 0; k <= j; k++) g += a[j][k] * a[i][k];
                    for (int k = j + 1; k <= l; k++) g += a[k][j] * a[i][k];
                    // e[0..l] is free scratch at this point, since the final values are written
                    // from the last index down.
                    e[j] = g * hinv;
                    f += e[j] * a[i][j];
                }
                const float hh = 0.5f * f * hinv;
                for (int j = 0; j <= l; j++) {
                    f = a[i][j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    // Symmetric rank-two update of the remaining block, lower half only. It reads
                    // e[k] for k <= j, which are already corrected at this point, so j has to run
                    // upwards.
                    for (int k = 0; k <= j; k++) a[j][k] -= f * e[k] + g * a[i][k];
                }
            }
        } else {
            e[i] = a[i][l];
        }
        d[i] = h;
    }
    if (n > 0) {
        d[0] = 0.0f;
        e[0] = 0.0f;
    }
    // Builds the orthogonal transform in place, from the smallest block outwards. At step i the
    // leading i by i block holds the product so far, and row and column i still hold that step's
    // vector.
    for (int i = 0; i < n; i++) {
        if (d[i] != 0.0f && i > 0) {
            for (int j = 0; j < i; j++) {
                float g = 0.0f;
                for (int k = 0; k < i; k++) g += a[i][k] * a[k][j];
                for (int k = 0; k < i; k++) a[k][j] -= g * a[k][i];
            }
        }
        d[i] = a[i][i];
        a[i][i] = 1.0f;
        // The vector has been used; clearing its row and column extends the finished block by an
        // identity row for the next step.
        for (int j = 0; j < i; j++) a[j][i] = a[i][j] = 0.0f;
    }
    // The reduction stored the coupling of rows i - 1 and i in e[i]; QL wants it in e[i - 1].
    for (int i = 1; i < n; i++) e[i - 1] = e[i];
    if (n > 0) e[n - 1] = 0.0f;
}

// Implicit-shift QL on the tridiagonal d, e; the rotations accumulate into this.
bool hxMatX::Eigen_TridiagonalQL(hxVecX& d, float* e) {
    const int n = numRows;
    hxMatX& z = *this;
    for (int l = 0; l < n; l++) {
        int sweeps = 0;
        for (;;) {
            int m = l;
            // Finds the first negligible coupling at or after l. The test asks whether adding e[m]
            // changes the float sum of its neighbours, so the tolerance follows their size. With
            // no such entry m stops at n - 1.
            for (; m < n - 1; m++) {
                const float dd = Abs(d[m]) + Abs(d[m + 1]);
                const float sum = Abs(e[m]) + dd;
                if (sum == dd) break;
            }
            // Row l is decoupled, so d[l] is final and the sweep count starts over for the next
            // row.
            if (m == l) break;
            // The shift is the eigenvalue of the leading 2x2 block nearer to d[l]; e[l] is
            // non-zero here, or m would equal l. For diagonal 2, 2 and coupling 1, g = 0 and r =
            // 1, so g becomes 1, which means a shift of 1. A single sweep then yields d = 1, 3 and
            // e[0] = 0.
            float g = (d[l + 1] - d[l]) / (2.0f * e[l]);
            float r = Sqrt(g * g + 1.0f);
            g = d[m] - d[l] + e[l] / (g + (g < 0.0f ? -r : r));
            float s = 1.0f, c = 1.0f, p = 0.0f;
            // Chases the rotations from m up to l. s, c and p carry over from one rotation to the
            // next, so the order cannot change.
            for (int i = m - 1; i >= l; i--) {
                float f = s * e[i];
                const float b = c * e[i];
                // Dividing the smaller value by the larger keeps t within -1..1, so t * t cannot
                // overflow.
                if (Abs(g) <= Abs(f)) {
                    const float t = g / f;
                    r = Sqrt(t * t + 1.0f);
                    e[i + 1] = f * r;
                    s = 1.0f / r;
                    c = t * s;
                } else {
                    const float t = f / g;
                    r = Sqrt(t * t + 1.0f);
                    e[i + 1] = g * r;
                    c = 1.0f / r;
                    s = t * c;
                }
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0f * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                // Applies the same rotation to columns i and i + 1 of the accumulated transform,
                // which keeps column j paired with d[j].
                for (int k = 0; k < n; k++) {
                    f = z[k][i + 1];
                    z[k][i + 1] = s * z[k][i] + c * f;
                    z[k][i] = c * z[k][i] - s * f;
                }
            }
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0f;
            // Checked before the next convergence test, so false comes back straight after the
            // 32nd sweep. d and the columns then hold unfinished values.
            if (++sweeps >= MAX_QL_SWEEPS) return false;
        }
    }
    return true;
}

// For a real eigenvalue column j of this is its eigenvector. A complex pair occupies neighbouring
// entries, the positive imaginary part first, and its two columns hold the real and imaginary
// parts of the vector for that first entry; the second eigenvector is the conjugate.
bool hxMatX::Eigen_Solve(hxVecX& realEigenValues, hxVecX& imaginaryEigenValues) {
    const int n = numRows;
    realEigenValues.SetSize(n);
    imaginaryEigenValues.SetSize(n);
    // The iteration runs on a copy because this is overwritten with the transform.
    hxMatX H;
    H.SetSize(n, numColumns);
    if (n > 0) std::memcpy(H.mat, mat, static_cast<size_t>(n) * numColumns * sizeof(float));
    Eigen_ReduceToHessenberg(H);
    return Eigen_HessenbergQR(H, realEigenValues, imaginaryEigenValues);
}

// Orthogonal similarity to upper Hessenberg form (orthes); this becomes the transform (ortran).
void hxMatX::Eigen_ReduceToHessenberg(hxMatX& H) {
    const int n = numRows;
    hxMatX& V = *this;
    float* ort = static_cast<float*>(HX_ALLOCA16((n + 1) * sizeof(float)));
    for (int i = 0; i < n; i++) ort[i] = 0.0f;
    for (int m = 1; m <= n - 2; m++) {
        float scale = 0.0f;
        for (int i = m; i < n; i++) scale += Abs(H[i][m - 1]);
        // A column that is already clear from row m down needs no reflection; the zero left in
        // H[m][m - 1] tells the accumulation loop to skip it.
        if (scale != 0.0f) {
            float h = 0.0f;
            for (int i = n - 1; i >= m; i--) {
                ort[i] = H[i][m - 1] / scale;
                h += ort[i] * ort[i];
            }
            float g = Sqrt(h);
            // The sign is chosen so that ort[m] - g adds magnitudes instead of cancelling.
            if (ort[m] > 0.0f) g = -g;
            h = h - ort[m] * g;
            ort[m] = ort[m] - g;
            // Reflection from the left, then from the right below; both are required for a
            // similarity transform that preserves the eigenvalues. Column m - 1 is left out
            // because its outcome is known and stored directly afterwards.
            for (int j = m; j < n; j++) {
                float f = 0.0f;
                for (int i = n - 1; i >= m; i--) f += ort[i] * H[i][j];
                f = f / h;
                for (int i = m; i < n; i++) H[i][j] -= f * ort[i];
            }
            for (int i = 0; i < n; i++) {
                float f = 0.0f;
                for (int j = n - 1; j >= m; j--) f += ort[j] * H[i][j];
                f = f / h;
                for (int j = m; j < n; j++) H[i][j] -= f * ort[j];
            }
            // The entries of column m - 1 below row m still hold the unscaled vector, so its first
            // component is scaled back to match them. The loop that builds V picks the rest up
            // from there.
            ort[m] = scale * ort[m];
            H[m][m - 1] = scale * g;
        }
    }
    V.Identity();
    // Going from the last reflection to the first means each step touches only rows and columns
    // from m on; the rest of V is still identity.
    for (int m = n - 2; m >= 1; m--) {
        if (H[m][m - 1] != 0.0f) {
            for (int i = m + 1; i < n; i++) ort[i] = H[i][m - 1];
            for (int j = m; j < n; j++) {
                float g = 0.0f;
                for (int i = m; i < n; i++) g += ort[i] * V[i][j];
                // The product of ort[m] and H[m][m - 1] is minus the h of this reflection.
                // Dividing in two steps avoids forming that product, which could underflow, and
                // its sign is why the update below adds.
                g = (g / ort[m]) / H[m][m - 1];
                for (int i = m; i < n; i++) V[i][j] += g * ort[i];
            }
        }
    }
}

// Francis double-shift QR to real Schur form (hqr2), then back substitution for the vectors.
bool hxMatX::Eigen_HessenbergQR(hxMatX& H, hxVecX& realEigenValues, hxVecX& imaginaryEigenValues) {
    const int n = numRows;
    hxMatX& V = *this;
    float* d = realEigenValues.ToFloatPtr();
    float* e = imaginaryEigenValues.ToFloatPtr();
    const float eps = 2e-16f;
    // Sum of the shifts taken off the diagonal by the exceptional steps; it is added back when an
    // eigenvalue is split off.
    float exshift = 0.0f;
    float p = 0.0f, q = 0.0f, r = 0.0f, s = 0.0f, z = 0.0f, t, w, x, y;

    float norm = 0.0f;
    for (int i = 0; i < n; i++) {
        // Starts at the subdiagonal because the entries below it are leftover Householder vectors,
        // not part of the Hessenberg matrix.
        for (int j = std::max(i - 1, 0); j < n; j++) norm += Abs(H[i][j]);
    }
    if (norm == 0.0f) {
        // every element is zero: so is every eigenvalue, and the iteration would never move
        for (int i = 0; i < n; i++) d[i] = e[i] = 0.0f;
        return false;
    }

    int k = n - 1;
    int iter = 0;
    while (k >= 0) {
        int l = k;
        // Walks up from k to the start of the active block: l is the first row whose coupling to
        // the row above is negligible, or 0. If both neighbouring diagonals are zero, norm serves
        // as the scale instead.
        while (l > 0) {
            s = Abs(H[l - 1][l - 1]) + Abs(H[l][l]);
            if (s == 0.0f) s = norm;
            if (Abs(H[l][l - 1]) < eps * s) break;
            l--;
        }
        // A 1x1 block has split off and yields one real eigenvalue.
        if (l == k) {
            H[k][k] = H[k][k] + exshift;
            d[k] = H[k][k];
            e[k] = 0.0f;
            k--;
            iter = 0;
        } else if (l == k - 1) {
            // A 2x2 block has split off. For the block 4 2 / 1 3, w = 2, p = 0.5 and q = 2.25, so
            // z becomes 0.5 + 1.5 = 2 and the eigenvalues are 3 + 2 = 5 and 3 - 2 / 2 = 2.
            w = H[k][k - 1] * H[k - 1][k];
            p = (H[k - 1][k - 1] - H[k][k]) * 0.5f;
            q = p * p + w;
            z = Sqrt(Abs(q));
            H[k][k] = H[k][k] + exshift;
            H[k - 1][k - 1] = H[k - 1][k - 1] + exshift;
            x = H[k][k];
            if (q >= 0.0f) {
                // Adding the root with the sign of p avoids cancellation; the second eigenvalue
                // then comes from w / z rather than from a difference. With z = 0 both are equal.
                z = p >= 0.0f ? p + z : p - z;
                d[k - 1] = x + z;
                d[k] = d[k - 1];
                if (z != 0.0f) d[k] = x - w / z;
                e[k - 1] = 0.0f;
                e[k] = 0.0f;
                // Rotation that makes the block upper triangular. It is applied to rows, columns
                // and V alike, and over the full width of H, because the back substitution needs
                // the entire triangle and not just the block.
                x = H[k][k - 1];
                s = Abs(x) + Abs(z);
                p = x / s;
                q = z / s;
                r = Sqrt(p * p + q * q);
                p = p / r;
                q = q / r;
                for (int j = k - 1; j < n; j++) {
                    z = H[k - 1][j];
                    H[k - 1][j] = q * z + p * H[k][j];
                    H[k][j] = q * H[k][j] - p * z;
                }
                for (int i = 0; i <= k; i++) {
                    z = H[i][k - 1];
                    H[i][k - 1] = q * z + p * H[i][k];
                    H[i][k] = q * H[i][k] - p * z;
                }
                for (int i = 0; i < n; i++) {
                    z = V[i][k - 1];
                    V[i][k - 1] = q * z + p * V[i][k];
                    V[i][k] = q * V[i][k] - p * z;
                }
            } else {
                // Negative q means a conjugate pair. The signs of e matter later: a negative entry
                // marks the second row of a 2x2 block.
                d[k - 1] = x + p;
                d[k] = x + p;
                e[k - 1] = z;
                e[k] = -z;
            }
            k -= 2;
            iter = 0;
        } else {
            x = H[k][k];
            y = 0.0f;
            w = 0.0f;
            if (l < k) {
                // x, y and w describe the trailing 2x2 block. Its two eigenvalues act together as
                // the shifts, so a complex pair is handled in real arithmetic.
                y = H[k - 1][k - 1];
                w = H[k][k - 1] * H[k - 1][k];
            }
            // Exceptional shift to break a stalled cycle: x is moved off the diagonal into
            // exshift, and the usual shift data are replaced by values built from the last two
            // subdiagonals.
            if (iter == 10) {
                exshift += x;
                for (int i = 0; i <= k; i++) H[i][i] -= x;
                s = Abs(H[k][k - 1]) + Abs(H[k - 1][k - 2]);
                x = y = 0.75f * s;
                w = -0.4375f * s * s;
            }
            if (iter == 30) {
                s = (y - x) / 2.0f;
                s = s * s + w;
                if (s > 0.0f) {
                    s = Sqrt(s);
                    if (y < x) s = -s;
                    // Eigenvalue of the trailing block nearer to x; giving the root the sign of y
                    // - x makes the denominator larger. With s not positive the step is skipped
                    // and the ordinary shifts stay in use.
                    s = x - w / ((y - x) / 2.0f + s);
                    for (int i = 0; i <= k; i++) H[i][i] -= s;
                    exshift += s;
                    x = y = w = 0.964f;
                }
            }
            iter++;
            if (iter > MAX_HESSENBERG_SWEEPS) {
                // not converging (or NaN in the matrix): report it instead of sweeping on
                return false;
            }

            // Looks upwards for a row m where the sweep can start inside the block because two
            // successive subdiagonals are small together. p, q and r are the scaled first column
            // of the double-shift product there.
            int m = k - 2;
            while (m >= l) {
                z = H[m][m];
                r = x - z;
                s = y - z;
                p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
                q = H[m + 1][m + 1] - z - r - s;
                r = H[m + 2][m + 1];
                s = Abs(p) + Abs(q) + Abs(r);
                p = p / s;
                q = q / s;
                r = r / s;
                // Has to precede the test below: at m = l = 0 that test would read column -1.
                if (m == l) break;
                if (Abs(H[m][m - 1]) * (Abs(q) + Abs(r)) <
                    eps * (Abs(p) * (Abs(H[m - 1][m - 1]) + Abs(z) + Abs(H[m + 1][m + 1])))) {
                    break;
                }
                m--;
            }
            // Clears what lies below the subdiagonal, including leftovers of the reduction, since
            // the sweep reads and fills these positions.
            for (int i = m + 2; i <= k; i++) {
                H[i][i - 2] = 0.0f;
                if (i > m + 2) H[i][i - 3] = 0.0f;
            }
            // Chases the bulge down the block with three-row reflections; the last step has just
            // two rows left, hence notlast.
            for (int j = m; j <= k - 1; j++) {
                const bool notlast = j != k - 1;
                if (j != m) {
                    p = H[j][j - 1];
                    q = H[j + 1][j - 1];
                    r = notlast ? H[j + 2][j - 1] : 0.0f;
                    x = Abs(p) + Abs(q) + Abs(r);
                    if (x != 0.0f) {
                        p = p / x;
                        q = q / x;
                        r = r / x;
                    }
                }
                if (x == 0.0f) break;
                s = Sqrt(p * p + q * q + r * r);
                if (p < 0.0f) s = -s;
                if (s != 0.0f) {
                    // x undoes the scaling of p, q and r. In the first step the entry left of the
                    // block merely changes sign, and only if the sweep started below l.
                    if (j != m) {
                        H[j][j - 1] = -s * x;
                    } else if (l != m) {
                        H[j][j - 1] = -H[j][j - 1];
                    }
                    p = p + s;
                    x = p / s;
                    y = q / s;
                    z = r / s;
                    q = q / p;
                    r = r / p;
                    // Runs to column n - 1, beyond the active block, to keep the whole Schur form
                    // valid for the eigenvectors.
                    for (int c = j; c < n; c++) {
                        p = H[j][c] + q * H[j + 1][c];
                        if (notlast) {
                            p = p + r * H[j + 2][c];
                            H[j + 2][c] = H[j + 2][c] - p * z;
                        }
                        H[j][c] = H[j][c] - p * x;
                        H[j + 1][c] = H[j + 1][c] - p * y;
                    }
                    // With the bulge, columns j to j + 2 reach no lower than row j + 3, so later
                    // rows hold nothing to update. For k = 5 and j = 1 the loop ends at row 4.
                    const int last = std::min(k, j + 3);
                    for (int i = 0; i <= last; i++) {
                        p = x * H[i][j] + y * H[i][j + 1];
                        if (notlast) {
                            p = p + z * H[i][j + 2];
                            H[i][j + 2] = H[i][j + 2] - p * r;
                        }
                        H[i][j] = H[i][j] - p;
                        H[i][j + 1] = H[i][j + 1] - p * q;
                    }
                    for (int i = 0; i < n; i++) {
                        p = x * V[i][j] + y * V[i][j + 1];
                        if (notlast) {
                            p = p + z * V[i][j + 2];
                            V[i][j + 2] = V[i][j + 2] - p * r;
                        }
                        V[i][j] = V[i][j] - p;
                        V[i][j + 1] = V[i][j + 1] - p * q;
                    }
                }
            }
        }
    }

    // back substitution into the upper triangle of H
    for (k = n - 1; k >= 0; k--) {
        p = d[k];
        q = e[k];
        if (q == 0.0f) {
            int l = k;
            // An eigenvector's scale is free, so its last component is fixed at 1 and the rows
            // above are solved upwards.
            H[k][k] = 1.0f;
            for (int i = k - 1; i >= 0; i--) {
                w = H[i][i] - p;
                r = 0.0f;
                for (int j = l; j <= k; j++) r = r + H[i][j] * H[j][k];
                // Second row of a 2x2 block: it cannot be solved alone, so its pivot and right
                // side are saved in z and s until row i - 1 is reached.
                if (e[i] < 0.0f) {
                    z = w;
                    s = r;
                } else {
                    l = i;
                    if (e[i] == 0.0f) {
                        // A zero pivot means a repeated eigenvalue; a tiny value relative to norm
                        // replaces it, so the division stays finite.
                        H[i][k] = w != 0.0f ? -r / w : -r / (eps * norm);
                    } else {
                        x = H[i][i + 1];
                        y = H[i + 1][i];
                        const float qq = (d[i] - p) * (d[i] - p) + e[i] * e[i];
                        // Cramer's rule for the two rows of the block; qq is its determinant. The
                        // other unknown comes from whichever row has the larger divisor.
                        t = (x * s - z * r) / qq;
                        H[i][k] = t;
                        H[i + 1][k] = Abs(x) > Abs(z) ? (-r - w * t) / x : (-s - y * t) / z;
                    }
                    t = Abs(H[i][k]);
                    // Rescales the partial vector once its newest component is large enough to
                    // endanger later sums. The direction is unaffected.
                    if ((eps * t) * t > 1.0f) {
                        for (int j = i; j <= k; j++) H[j][k] = H[j][k] / t;
                    }
                }
            }
        } else if (q < 0.0f) {
            int l = k - 1;
            if (Abs(H[k][k - 1]) > Abs(H[k - 1][k])) {
                H[k - 1][k - 1] = q / H[k][k - 1];
                H[k - 1][k] = -(H[k][k] - p) / H[k][k - 1];
            } else {
                DivideComplex(0.0f, -H[k - 1][k], H[k - 1][k - 1] - p, q, H[k - 1][k - 1], H[k - 1][k]);
            }
            // Fixes the last component of the complex vector at 0 + 1i, which leaves this element
            // of the triangle zero.
            H[k][k - 1] = 0.0f;
            H[k][k] = 1.0f;
            for (int i = k - 2; i >= 0; i--) {
                float ra = 0.0f, sa = 0.0f;
                for (int j = l; j <= k; j++) {
                    ra = ra + H[i][j] * H[j][k - 1];
                    sa = sa + H[i][j] * H[j][k];
                }
                w = H[i][i] - p;
                if (e[i] < 0.0f) {
                    z = w;
                    r = ra;
                    s = sa;
                } else {
                    l = i;
                    if (e[i] == 0.0f) {
                        DivideComplex(-ra, -sa, w, q, H[i][k - 1], H[i][k]);
                    } else {
                        x = H[i][i + 1];
                        y = H[i + 1][i];
                        float vr = (d[i] - p) * (d[i] - p) + e[i] * e[i] - q * q;
                        const float vi = (d[i] - p) * 2.0f * q;
                        // The complex determinant vanishes when another pair has the same
                        // eigenvalue; the small replacement keeps the division finite.
                        if (vr == 0.0f && vi == 0.0f) {
                            vr = eps * norm * (Abs(w) + Abs(q) + Abs(x) + Abs(y) + Abs(z));
                        }
                        DivideComplex(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, H[i][k - 1], H[i][k]);
                        if (Abs(x) > (Abs(z) + Abs(q))) {
                            H[i + 1][k - 1] = (-ra - w * H[i][k - 1] + q * H[i][k]) / x;
                            H[i + 1][k] = (-sa - w * H[i][k] - q * H[i][k - 1]) / x;
                        } else {
                            DivideComplex(-r - y * H[i][k - 1], -s - y * H[i][k], z, q, H[i + 1][k - 1], H[i + 1][k]);
                        }
                    }
                    // Both columns are divided by the same t, as they are the real and imaginary
                    // parts of a single vector.
                    t = std::max(Abs(H[i][k - 1]), Abs(H[i][k]));
                    if ((eps * t) * t > 1.0f) {
                        for (int j = i; j <= k; j++) {
                            H[j][k - 1] = H[j][k - 1] / t;
                            H[j][k] = H[j][k] / t;
                        }
                    }
                }
            }
        }
    }

    // back transformation to the eigenvectors of the original matrix
    for (int j = n - 1; j >= 0; j--) {
        for (int i = 0; i < n; i++) {
            z = 0.0f;
            for (int kk = 0; kk <= j; kk++) z = z + V[i][kk] * H[kk][j];
            V[i][j] = z;
        }
    }
    return true;
}

namespace {

void SwapColumns(hxMatX& m, int a, int b) {
    for (int r = 0; r < m.GetNumRows(); r++) std::swap(m[r][a], m[r][b]);
}

}  // namespace

// Selection sort, chosen cost being column swaps: at most n - 1 are made. Values 3, 1, 2 become 1,
// 3, 2 and then 1, 2, 3. Columns move with their values so the pairing survives, and equal values
// cause no swap by themselves.
void hxMatX::SortEigenvaluesAscending(hxVecX& eigenValues) {
    const int n = numRows;
    for (int i = 0; i < n - 1; i++) {
        int best = i;
        for (int j = i + 1; j < n; j++) {
            if (eigenValues[j] < eigenValues[best]) best = j;
        }
        if (best != i) {
            std::swap(eigenValues[i], eigenValues[best]);
            SwapColumns(*this, i, best);
        }
    }
}

// Same scheme with the comparison reversed; it too expects one eigenvector per column in this.
void hxMatX::SortEigenvaluesDescending(hxVecX& eigenValues) {
    const int n = numRows;
    for (int i = 0; i < n - 1; i++) {
        int best = i;
        for (int j = i + 1; j < n; j++) {
            if (eigenValues[j] > eigenValues[best]) best = j;
        }
        if (best != i) {
            std::swap(eigenValues[i], eigenValues[best]);
            SwapColumns(*this, i, best);
        }
    }
}
