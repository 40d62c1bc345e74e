// Solve and inverse of a tridiagonal hxMatX by forward elimination and back substitution
// (the Thomas algorithm) without pivoting. Only the three central diagonals are read.
#include "baselib/math/MatX.h"

#include "baselib/math/MatXScratch.h"

#include <cmath>

namespace {

// Written so that a NaN pivot fails as well as a zero one.
inline bool UsablePivot(float p) { return std::fabs(p) > 0.0f; }

}  // namespace

bool hxMatX::TriDiagonal_Solve(hxVecX& x, const hxVecX& b) const {
    const int n = numRows;
    const int stride = numColumns;
    if (n == 0) return true;
    if (!UsablePivot(mat[0])) return false;
    HX_STACK_VECX(g, n);
    float beta = 1.0f / mat[0];
    x.p[0] = beta * b.p[0];
    for (int i = 1; i < n; i++) {
        const float* row = mat + i * stride;
        const float a = row[i - 1];
        g.p[i] = beta * mat[(i - 1) * stride + i];
        const float pivot = row[i] - g.p[i] * a;
        if (!UsablePivot(pivot)) return false;
        beta = 1.0f / pivot;
        x.p[i] = (b.p[i] - a * x.p[i - 1]) * beta;
    }
    for (int i = n - 2; i >= 0; i--) x.p[i] = x.p[i] - g.p[i + 1] * x.p[i + 1];
    return true;
}

bool hxMatX::TriDiagonal_Inverse(hxMatX& inv) const {
    const int n = numRows;
    inv.SetSize(numRows, numColumns);
    HX_STACK_VECX(e, n);
    HX_STACK_VECX(x, n);
    e.Zero();
    // A solve that fails at its first pivot writes nothing: its column is then zero, not stack.
    x.Zero();
    bool solved = true;
    for (int k = 0; k < n; k++) {
        e.p[k] = 1.0f;
        // A failed column is still stored, but the inverse as a whole reports the failure.
        if (!TriDiagonal_Solve(x, e)) solved = false;
        for (int r = 0; r < n; r++) inv.mat[r * inv.numColumns + k] = x.p[r];
        e.p[k] = 0.0f;
    }
    return solved;
}
