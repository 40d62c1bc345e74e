// Singular value decomposition A = U diag(w) V' of an m x n hxMatX (m >= n) by the Golub-Reinsch
// procedure: Householder bidiagonalisation, accumulation of both sides, implicit-shift QR sweeps.
// Stored values are float; the Householder, shift and rotation formulas run in double.
#include "baselib/math/MatX.h"

#include "baselib/math/Math.h"
#include "baselib/math/MatXScratch.h"

#include <cmath>

namespace {

// Turns a matrix with at least as many rows as columns into U, w and V, with U written over the
// input, and uses those factors to solve, invert or rebuild. SVD_Factor drives it:
// SVD_ReduceToBidiagonal leaves the diagonal in w, the superdiagonal in e and the reflection
// vectors in the matrix, SVD_AccumulateTransforms expands those vectors into U and V, and QR
// sweeps then shrink e while rotating both. Solve, inverse and rebuild need the w and V of a
// factorisation that returned true, with this matrix still holding U.
constexpr int kMaxPasses = 30;   // pass 30 gives up, so one value gets at most 29 sweeps

inline double Root(double s) { return hxMath::Sqrt(static_cast<float>(s)); }

// sqrt(a^2 + b^2) scaled by the larger magnitude, as hxMatX::Hypotenuse.
double Hypot(double a, double b) {
    const double fa = std::fabs(a);
    const double fb = std::fabs(b);
    // The ratio is at most 1, so the root's argument stays in [1, 2]. For a = 3, b = 4 the second
    // branch gives r = 0.75, Root(1.5625) = 1.25 and 4 * 1.25 = 5.
    if (fa > fb) {
        const double r = fb / fa;
        return fa * Root(1.0 + r * r);
    }
    if (fb == 0.0) return 0.0;
    const double r = fa / fb;
    return fb * Root(1.0 + r * r);
}

// Columns p and q of a row-major matrix turned by (c, s).
void RotateColumns(hxMatX& m, int p, int q, double c, double s) {
    for (int r = 0; r < m.numRows; r++) {
        float* row = m[r];
        const double y = row[p];
        const double z = row[q];
        row[p] = static_cast<float>(y * c + z * s);
        row[q] = static_cast<float>(z * c - y * s);
    }
}

}  // namespace

float hxMatX::Hypotenuse(float a, float b) { return static_cast<float>(Hypot(a, b)); }

void hxMatX::SVD_ReduceToBidiagonal(hxVecX& w, hxVecX& e, float& N) {
    const int m = numRows;
    const int n = numColumns;
    hxMatX& A = *this;
    double g = 0.0, s = 0.0, scale = 0.0;
    N = 0.0f;
    for (int i = 0; i < n; i++) {
        const int l = i + 1;
        // scale and g still belong to the previous row's reflection, so this stores the entry
        // above the diagonal in column i. In the first round both are 0, which makes e[0] zero.
        e.p[i] = static_cast<float>(scale * g);
        g = s = scale = 0.0;
        for (int k = i; k < m; k++) scale += std::fabs(A[k][i]);
        if (scale != 0.0) {
            s = 0.0;
            for (int k = i; k < m; k++) {
                A[k][i] = static_cast<float>(A[k][i] / scale);
                s += static_cast<double>(A[k][i]) * A[k][i];
            }
            const double f = A[i][i];
            // g takes the sign opposite to f so that f - g adds magnitudes and loses no digits.
            // For column (3, 4): scale = 7, g = -5/7, and after scaling back the column holds the
            // vector (8, 4) and w[i] = -5.
            g = f >= 0.0 ? -Root(s) : Root(s);
            const double h = f * g - s;
            A[i][i] = static_cast<float>(f - g);
            if (i != n - 1) {
                for (int j = l; j < n; j++) {
                    double sum = 0.0;
                    for (int k = i; k < m; k++) sum += static_cast<double>(A[k][i]) * A[k][j];
                    const double t = sum / h;
                    for (int k = i; k < m; k++) A[k][j] = static_cast<float>(A[k][j] + t * A[k][i]);
                }
            }
            for (int k = i; k < m; k++) A[k][i] = static_cast<float>(A[k][i] * scale);
        }
        w.p[i] = static_cast<float>(scale * g);

        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; k++) scale += std::fabs(A[i][k]);
            if (scale != 0.0) {
                s = 0.0;
                for (int k = l; k < n; k++) {
                    A[i][k] = static_cast<float>(A[i][k] / scale);
                    s += static_cast<double>(A[i][k]) * A[i][k];
                }
                const double f = A[i][l];
                g = f >= 0.0 ? -Root(s) : Root(s);
                const double h = f * g - s;
                A[i][l] = static_cast<float>(f - g);
                const double invH = 1.0 / h;
                // From index l on, e is only scratch for the row vector over h; later rounds
                // overwrite each entry before it is read as a superdiagonal.
                for (int k = l; k < n; k++) e.p[k] = static_cast<float>(A[i][k] * invH);
                for (int j = l; j < m; j++) {
                    double sum = 0.0;
                    for (int k = l; k < n; k++) sum += static_cast<double>(A[j][k]) * A[i][k];
                    for (int k = l; k < n; k++) A[j][k] = static_cast<float>(A[j][k] + sum * e.p[k]);
                }
                for (int k = l; k < n; k++) A[i][k] = static_cast<float>(A[i][k] * scale);
            }
        }
        // Column i of the bidiagonal form holds just these two values, so N ends as the largest
        // column sum, the yardstick for negligible terms in SVD_Factor.
        const float norm = std::fabs(w.p[i]) + std::fabs(e.p[i]);
        if (norm > N) N = norm;
    }
}

void hxMatX::SVD_AccumulateTransforms(hxVecX& w, hxMatX& V, const hxVecX& e) {
    const int m = numRows;
    const int n = numColumns;
    hxMatX& A = *this;
    for (int i = n - 1; i >= 0; i--) {
        const int l = i + 1;
        if (i < n - 1) {
            const double g = e.p[l];
            if (g != 0.0) {
                // Two divisions keep the quotient from underflowing.
                for (int j = l; j < n; j++) V[j][i] = static_cast<float>((A[i][j] / static_cast<double>(A[i][l])) / g);
                for (int j = l; j < n; j++) {
                    double sum = 0.0;
                    for (int k = l; k < n; k++) sum += static_cast<double>(A[i][k]) * V[k][j];
                    for (int k = l; k < n; k++) V[k][j] = static_cast<float>(V[k][j] + sum * V[k][i]);
                }
            }
            for (int j = l; j < n; j++) V[i][j] = V[j][i] = 0.0f;
        }
        V[i][i] = 1.0f;
    }
    // This loop must follow the one for V: it clears the entries right of the diagonal, which hold
    // the row vectors V was built from.
    for (int i = n - 1; i >= 0; i--) {
        const int l = i + 1;
        const double g = w.p[i];
        for (int j = l; j < n; j++) A[i][j] = 0.0f;
        if (g != 0.0) {
            const double invG = 1.0 / g;
            for (int j = l; j < n; j++) {
                double sum = 0.0;
                for (int k = l; k < m; k++) sum += static_cast<double>(A[k][i]) * A[k][j];
                const double t = (sum / A[i][i]) * invG;
                for (int k = i; k < m; k++) A[k][j] = static_cast<float>(A[k][j] + t * A[k][i]);
            }
            // With the 1 added below, this turns the stored vector into column i of U. For the (3,
            // 4) column, (8, 4) / -5 is (-1.6, -0.8), the 1 makes it (-0.6, -0.8), and times w[i]
            // = -5 that is (3, 4) again.
            for (int j = i; j < m; j++) A[j][i] = static_cast<float>(A[j][i] * invG);
        } else {
            for (int j = i; j < m; j++) A[j][i] = 0.0f;
        }
        A[i][i] += 1.0f;
    }
}

bool hxMatX::SVD_Factor(hxVecX& w, hxMatX& V) {
    const int m = numRows;
    const int n = numColumns;
    // Fails before w, V or the matrix is touched; a failure to converge comes after all three have
    // been overwritten.
    if (m < n) return false;
    w.SetSize(n);
    w.Zero();
    V.SetSize(n, n);
    V.Zero();
    HX_STACK_VECX(e, n);
    e.Zero();
    float N;
    SVD_ReduceToBidiagonal(w, e, N);
    SVD_AccumulateTransforms(w, V, e);

    hxMatX& U = *this;
    for (int k = n - 1; k >= 0; k--) {
        for (int pass = 1; pass <= kMaxPasses; pass++) {
            // Split test in float: a term too small to change the norm counts as zero.
            bool cancel = true;
            int l = k;
            // Walks up from k to find the block l..k that can be treated alone: it ends where e[l]
            // is negligible, or where w[l - 1] is, and then e[l] must still be cancelled.
            for (; l >= 0; l--) {
                // e[0] is always 0; the explicit test keeps a NaN norm from reading w[-1].
                if (l == 0 || N + std::fabs(e.p[l]) == N) {
                    cancel = false;
                    break;
                }
                if (N + std::fabs(w.p[l - 1]) == N) break;
            }
            if (cancel) {
                double c = 0.0, s = 1.0;
                // Row l - 1 has no usable diagonal, so e[l] is rotated away against each w[i] in
                // turn. With f = 3 and w[i] = 4, w[i] becomes 5, c = 0.8, s = -0.6, and -0.6 * e[i
                // + 1] is what remains to cancel next.
                for (int i = l; i <= k; i++) {
                    const double f = s * e.p[i];
                    e.p[i] = static_cast<float>(c * e.p[i]);
                    if (N + std::fabs(static_cast<float>(f)) == N) break;
                    const double g = w.p[i];
                    const double h = Hypot(f, g);
                    w.p[i] = static_cast<float>(h);
                    c = g / h;
                    s = -f / h;
                    RotateColumns(U, l - 1, i, c, s);
                }
            }
            double z = w.p[k];
            if (l == k) {
                // Singular values are non-negative by convention; flipping the matching column of
                // V keeps the product U diag(w) V' the same.
                if (z < 0.0) {
                    w.p[k] = static_cast<float>(-z);
                    for (int r = 0; r < n; r++) V[r][k] = -V[r][k];
                }
                break;
            }
            if (pass == kMaxPasses) return false;

            double x = w.p[l];
            double y = w.p[k - 1];
            double g = e.p[k - 1];
            double h = e.p[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Hypot(f, 1.0);
            // g takes the sign of f, so the inner divisor has magnitude 1 or more. The shift comes
            // from the bottom 2 x 2 corner, and the new f sets the first rotation of the sweep.
            f = ((x - z) * (x + z) + h * (y / (f + (f < 0.0 ? -g : g)) - h)) / x;

            double c = 1.0, s = 1.0;
            // Each round first turns columns of V, which puts a stray entry h below the diagonal,
            // then turns columns of U to remove it, which pushes a stray entry one column on,
            // picked up there as s * g.
            for (int j = l; j < k; j++) {
                const int i = j + 1;
                g = e.p[i];
                y = w.p[i];
                h = s * g;
                g = c * g;
                z = Hypot(f, h);
                e.p[j] = static_cast<float>(z);
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                RotateColumns(V, j, i, c, s);
                z = Hypot(f, h);
                w.p[j] = static_cast<float>(z);
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                RotateColumns(U, j, i, c, s);
            }
            // The first round of the chase stored z in e[l], which lies outside the block, so it
            // is reset.
            e.p[l] = 0.0f;
            e.p[k] = static_cast<float>(f);
            w.p[k] = static_cast<float>(x);
        }
    }
    return true;
}

void hxMatX::SVD_Solve(hxVecX& x, const hxVecX& b, const hxVecX& w, const hxMatX& V) const {
    const int m = numRows;
    const int n = numColumns;
    HX_STACK_VECX(t, n);
    // Forms diag(1/w) U' b with a 0 for each tiny value. The threshold is absolute, not relative
    // to the largest value.
    for (int k = 0; k < n; k++) {
        double sum = 0.0;
        if (w.p[k] >= hxMath::FLOAT_EPSILON) {
            for (int r = 0; r < m; r++) sum += static_cast<double>(mat[r * n + k]) * b.p[r];
            sum /= w.p[k];
        }
        t.p[k] = static_cast<float>(sum);
    }
    for (int i = 0; i < n; i++) {
        double sum = 0.0;
        for (int k = 0; k < n; k++) sum += static_cast<double>(V[i][k]) * t.p[k];
        x.p[i] = static_cast<float>(sum);
    }
}

void hxMatX::SVD_Inverse(hxMatX& inv, const hxVecX& w, const hxMatX& V) const {
    const int n = numColumns;
    float* v2 = hxAllocFloats(hxRoundFloatCount(n * n));
    for (int i = 0; i < n * n; i++) v2[i] = V.mat[i];
    for (int k = 0; k < n; k++) {
        const float scale = w.p[k] < hxMath::FLOAT_EPSILON ? 0.0f : 1.0f / w.p[k];
        for (int i = 0; i < n; i++) v2[i * n + k] *= scale;
    }
    // inv must already be n x n and must not be this matrix, whose entries are read while inv is
    // written.
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            double sum = 0.0;
            for (int k = 0; k < n; k++) sum += static_cast<double>(v2[i * n + k]) * mat[j * n + k];
            inv[i][j] = static_cast<float>(sum);
        }
    }
    hxFreeFloats(v2);
}

void hxMatX::SVD_MultiplyFactors(hxMatX& M, const hxVecX& w, const hxMatX& V) const {
    const int m = numRows;
    const int n = numColumns;
    M.SetSize(m, n);
    for (int i = 0; i < m; i++) {
        for (int j = 0; j < n; j++) {
            double sum = 0.0;
            for (int k = 0; k < n; k++) {
                // Skips the values that SVD_Solve and SVD_Inverse treat as zero, so the rebuilt
                // matrix matches what they inverted.
                if (w.p[k] < hxMath::FLOAT_EPSILON) continue;
                sum += static_cast<double>(mat[i * n + k]) * w.p[k] * V[j][k];
            }
            M[i][j] = static_cast<float>(sum);
        }
    }
}
