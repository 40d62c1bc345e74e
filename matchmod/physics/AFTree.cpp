// The constraint trees of a figure: the split into primary and auxiliary constraints, the body
// order, and the linear-time factoring and solving of the primary constraints along each tree.
#include "matchmod/physics/AFTree.h"

#include "baselib/simd/Simd.h"
#include "baselib/simd/SimdWide.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics_AF.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORVAN_AF_LANES_AVX2 1
#endif

namespace {

// Off only in a test comparing lane widths.
bool allowWidestLanes = true;

// out (R x W) = a b for a read as a[r * rowStep + k * step] and b as K rows of W, all sizes
// fixed so the whole product unrolls into registers. Each element is the library's sum: the
// first product, then the others added in increasing k.
template <int R, int K, int W>
void FixedProduct(float* out, const float* a, int rowStep, int step, const float* b) {
#if defined(__SSE2__)
    // Rows of six: each a four-lane and a two-lane register, every lane the same sum in the
    // same order.
    if constexpr (W == 6) {
        const auto high = [](const float* p) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)); };
#pragma GCC unroll 6
        for (int r = 0; r < R; r++) {
            const float* ar = a + r * rowStep;
            __m128 f = _mm_set1_ps(ar[0]);
            __m128 lo = _mm_mul_ps(f, _mm_loadu_ps(b));
            __m128 hi = _mm_mul_ps(f, high(b + 4));
#pragma GCC unroll 6
            for (int k = 1; k < K; k++) {
                f = _mm_set1_ps(ar[k * step]);
                lo = _mm_add_ps(lo, _mm_mul_ps(f, _mm_loadu_ps(b + k * 6)));
                hi = _mm_add_ps(hi, _mm_mul_ps(f, high(b + k * 6 + 4)));
            }
            _mm_storeu_ps(out + r * 6, lo);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + r * 6 + 4), hi);
        }
        return;
    }
#endif
#pragma GCC unroll 6
    for (int r = 0; r < R; r++) {
        const float* ar = a + r * rowStep;
        float sum[W];
#pragma GCC unroll 6
        for (int c = 0; c < W; c++) sum[c] = ar[0] * b[c];
#pragma GCC unroll 6
        for (int k = 1; k < K; k++) {
            const float f = ar[k * step];
#pragma GCC unroll 6
            for (int c = 0; c < W; c++) sum[c] += f * b[k * W + c];
        }
#pragma GCC unroll 6
        for (int c = 0; c < W; c++) out[r * W + c] = sum[c];
    }
}

// The factoring's shapes: a body's 6 x 6 block and a joint's n rows (n up to 6), each of R, K
// and W being 6 or n. False for any other shape.
template <int N>
bool FixedShapeOf(float* out, const float* a, int rowStep, int step, const float* b, int R, int K, int W) {
    if (R == 6 && K == 6 && W == N) {
        FixedProduct<6, 6, N>(out, a, rowStep, step, b);
    } else if (R == N && K == 6 && W == N) {
        FixedProduct<N, 6, N>(out, a, rowStep, step, b);
    } else if (R == N && K == N && W == 6) {
        FixedProduct<N, N, 6>(out, a, rowStep, step, b);
    } else if (R == 6 && K == N && W == 6) {
        FixedProduct<6, N, 6>(out, a, rowStep, step, b);
    } else {
        return false;
    }
    return true;
}

bool FixedShape(float* out, const float* a, int rowStep, int step, const float* b, int R, int K, int W) {
    const int n = R != 6 ? R : K != 6 ? K : W;
    switch (n) {
        case 1: return FixedShapeOf<1>(out, a, rowStep, step, b, R, K, W);
        case 2: return FixedShapeOf<2>(out, a, rowStep, step, b, R, K, W);
        case 3: return FixedShapeOf<3>(out, a, rowStep, step, b, R, K, W);
        case 4: return FixedShapeOf<4>(out, a, rowStep, step, b, R, K, W);
        case 5: return FixedShapeOf<5>(out, a, rowStep, step, b, R, K, W);
        case 6: return FixedShapeOf<6>(out, a, rowStep, step, b, R, K, W);
        default: return false;
    }
}

// dst = a b and dst = transpose(a) b; dst is sized here and must be neither operand. The
// factoring's small blocks take the fixed-size product, anything else the library's.
void Multiply(hxMatX& dst, const hxMatX& a, const hxMatX& b) {
    dst.SetSize(a.GetNumRows(), b.GetNumColumns());
    if (b.GetNumRows() == a.GetNumColumns() &&
        FixedShape(dst.ToFloatPtr(), a.ToFloatPtr(), a.GetNumColumns(), 1, b.ToFloatPtr(), a.GetNumRows(),
                   a.GetNumColumns(), b.GetNumColumns())) {
        return;
    }
    activeSIMD->MatX_MultiplyMatX(dst, a, b);
}

void TransposeMultiply(hxMatX& dst, const hxMatX& a, const hxMatX& b) {
    dst.SetSize(a.GetNumColumns(), b.GetNumColumns());
    if (b.GetNumRows() == a.GetNumRows() &&
        FixedShape(dst.ToFloatPtr(), a.ToFloatPtr(), 1, a.GetNumColumns(), b.ToFloatPtr(), a.GetNumColumns(),
                   a.GetNumRows(), b.GetNumColumns())) {
        return;
    }
    activeSIMD->MatX_TransMultiplyMatX(dst, a, b);
}

// dst = src. The factoring's blocks (n x 6, 6 x n and n x n for n up to 6) are copied by a few
// moves of a known size: the assignment's library copy cost more than the copying.
template <int N>
inline void CopyFloats(float* dst, const float* src) {
    std::memcpy(dst, src, size_t(N) * sizeof(float));
}

void CopyBlock(hxMatX& dst, const hxMatX& src) {
    dst.SetSize(src.GetNumRows(), src.GetNumColumns());
    float* d = dst.ToFloatPtr();
    const float* s = src.ToFloatPtr();
    switch (src.GetNumRows() * src.GetNumColumns()) {
        case 6: return CopyFloats<6>(d, s);
        case 9: return CopyFloats<9>(d, s);
        case 12: return CopyFloats<12>(d, s);
        case 16: return CopyFloats<16>(d, s);
        case 18: return CopyFloats<18>(d, s);
        case 24: return CopyFloats<24>(d, s);
        case 25: return CopyFloats<25>(d, s);
        case 30: return CopyFloats<30>(d, s);
        case 36: return CopyFloats<36>(d, s);
        default: dst = src; return;
    }
}

// out (N x N) = -(rows (N x 6) times J (6 x N)), the lower triangle summed as FixedProduct
// sums it and negated, the upper one copied from it: the symmetric K of a joint, whose inverse
// reads the lower triangle only. Negated as it is stored, where a pass after the product read it
// back as vectors just after it was stored float by float.
template <int N>
void NegatedSymmetricProductFixed(float* out, const float* rows, const float* J) {
#pragma GCC unroll 6
    for (int r = 0; r < N; r++) {
        const float* a = rows + r * 6;
#pragma GCC unroll 6
        for (int c = 0; c <= r; c++) {
            float sum = a[0] * J[c];
#pragma GCC unroll 6
            for (int k = 1; k < 6; k++) sum += a[k] * J[k * N + c];
            out[r * N + c] = -sum;
            out[c * N + r] = -sum;
        }
    }
}

// K = -(rows J) for a joint's n x 6 rows and its child's 6 x n transformed rows.
void NegatedProduct(hxMatX& K, const hxMatX& rows, const hxMatX& J) {
    const int n = rows.GetNumRows();
    if (rows.GetNumColumns() == 6 && J.GetNumRows() == 6 && J.GetNumColumns() == n) {
        K.SetSize(n, n);
        float* out = K.ToFloatPtr();
        switch (n) {
            case 1: return NegatedSymmetricProductFixed<1>(out, rows.ToFloatPtr(), J.ToFloatPtr());
            case 2: return NegatedSymmetricProductFixed<2>(out, rows.ToFloatPtr(), J.ToFloatPtr());
            case 3: return NegatedSymmetricProductFixed<3>(out, rows.ToFloatPtr(), J.ToFloatPtr());
            case 4: return NegatedSymmetricProductFixed<4>(out, rows.ToFloatPtr(), J.ToFloatPtr());
            case 5: return NegatedSymmetricProductFixed<5>(out, rows.ToFloatPtr(), J.ToFloatPtr());
            case 6: return NegatedSymmetricProductFixed<6>(out, rows.ToFloatPtr(), J.ToFloatPtr());
            default: break;
        }
    }
    Multiply(K, rows, J);
    float* negated = K.ToFloatPtr();
    const int elements = K.GetNumRows() * K.GetNumColumns();
    for (int e = 0; e < elements; e++) negated[e] = -negated[e];
}

// m = inverse x m, in place, through the caller's scratch.
void LeftMultiplyInPlace(const hxMatX& inverse, hxMatX& m, hxMatX& product) {
    Multiply(product, inverse, m);
    CopyBlock(m, product);
}

// out = m in for an N x N m; out may be in. Every row's sum runs beside the others.
template <int N>
inline void SquareTimes(float* out, const float* e, const float* in) {
    float data[N];
    for (int r = 0; r < N; r++) data[r] = e[r * N] * in[0];
    for (int c = 1; c < N; c++) {
        for (int r = 0; r < N; r++) data[r] += e[r * N + c] * in[c];
    }
    for (int r = 0; r < N; r++) out[r] = data[r];
}

// v = m v, in place. Called for every body of every response, so a product of a constraint's or
// a body's few rows stays on the stack and is copied back without resizing v.
inline void MultiplyInPlace(const hxMatX& m, hxVecX& v) {
    constexpr int STACK_ROWS = 8;
    const int rows = m.GetNumRows();
    const int columns = m.GetNumColumns();
    if (rows > STACK_ROWS || rows != v.GetSize() || columns != v.GetSize() || columns == 0) {
        hxVecX product(rows);
        activeSIMD->MatX_MultiplyVecX(product, m, v);
        v = product;
        return;
    }
    float data[STACK_ROWS];
    const float* e = m.ToFloatPtr();
    const float* in = v.ToFloatPtr();
    // The square blocks of the joints (3 to 5 rows) and bodies (6) with their size fixed, so the
    // sums unroll; the same order as the loop below.
    switch (rows) {
        case 3: SquareTimes<3>(v.ToFloatPtr(), e, in); return;
        case 4: SquareTimes<4>(v.ToFloatPtr(), e, in); return;
        case 5: SquareTimes<5>(v.ToFloatPtr(), e, in); return;
        case 6: SquareTimes<6>(v.ToFloatPtr(), e, in); return;
        default: break;
    }
    for (int r = 0; r < rows; r++, e += columns) {
        float sum = e[0] * in[0];
        for (int c = 1; c < columns; c++) sum += e[c] * in[c];
        data[r] = sum;
    }
    float* out = v.ToFloatPtr();
    for (int r = 0; r < rows; r++) out[r] = data[r];
}

// The library's quick inverses fail on a determinant below this; here each pivot is held to it.
// Dependent rows fail either way, while a sound block of heavy bodies, whose determinants are
// products of several small pivots, is not refused.
constexpr float SYMMETRIC_PIVOT_EPSILON = 1e-14f;

// a = inverse(a) for a symmetric N x N a (its lower triangle is read) by L D L': the factoring's
// inverses are of symmetric blocks (a body's 6 x 6 inertia, a joint's n x n -J I J), and these
// factors are about a third of the general inverse's work. The inverse written is exactly
// symmetric. False, a unchanged, when a pivot is zero or nearly so (or not a number).
template <int N>
[[gnu::always_inline]] inline bool SymmetricInverseFixed(const float* a, float* out) {
    // Unrolled whole (the sizes are fixed), so the factors stay in registers.
    float L[N][N] = {};   // unit lower triangle; the diagonal is not stored
    float D[N];
    float invD[N];
#pragma GCC unroll 6
    for (int j = 0; j < N; j++) {
        float v[N];
        float d = a[j * N + j];
#pragma GCC unroll 6
        for (int k = 0; k < j; k++) {
            v[k] = L[j][k] * D[k];
            d -= L[j][k] * v[k];
        }
        if (!(std::fabs(d) >= SYMMETRIC_PIVOT_EPSILON)) return false;
        D[j] = d;
        invD[j] = 1.0f / d;
#pragma GCC unroll 6
        for (int i = j + 1; i < N; i++) {
            float sum = a[i * N + j];
#pragma GCC unroll 6
            for (int k = 0; k < j; k++) sum -= L[i][k] * v[k];
            L[i][j] = sum * invD[j];
        }
    }
    // X = inverse(L), unit lower triangular like L.
    float X[N][N] = {};
#pragma GCC unroll 6
    for (int i = 0; i < N; i++) {
        X[i][i] = 1.0f;
#pragma GCC unroll 6
        for (int j = 0; j < i; j++) {
            float sum = -L[i][j];
#pragma GCC unroll 6
            for (int k = j + 1; k < i; k++) sum -= L[i][k] * X[k][j];
            X[i][j] = sum;
        }
    }
    // inverse(a) = transpose(X) inverse(D) X; element (i, j) sums over k from the larger index.
#pragma GCC unroll 6
    for (int i = 0; i < N; i++) {
#pragma GCC unroll 6
        for (int j = 0; j <= i; j++) {
            float sum = invD[i] * X[i][j];   // X[i][i] is 1
#pragma GCC unroll 6
            for (int k = i + 1; k < N; k++) sum += X[k][i] * invD[k] * X[k][j];
            out[i * N + j] = sum;
            out[j * N + i] = sum;
        }
    }
    return true;
}

// m = inverse(m) for a symmetric m; blocks of more than six rows take the library's inverse.
bool SymmetricInverseSelf(hxMatX& m) {
    if (!m.IsSquare()) return false;
    float* a = m.ToFloatPtr();
    switch (m.GetNumRows()) {
        case 1: return SymmetricInverseFixed<1>(a, a);
        case 2: return SymmetricInverseFixed<2>(a, a);
        case 3: return SymmetricInverseFixed<3>(a, a);
        case 4: return SymmetricInverseFixed<4>(a, a);
        case 5: return SymmetricInverseFixed<5>(a, a);
        case 6: return SymmetricInverseFixed<6>(a, a);
        default: return m.InverseFastSelf();
    }
}

// dst = inverse(src) for a symmetric src, as dst = src and SymmetricInverseSelf(dst) give it
// (src itself where it cannot be inverted), without the copy first: a body's 6 x 6 block is
// inverted straight into its place.
bool SymmetricInverseInto(hxMatX& dst, const hxMatX& src) {
    if (src.IsSquare() && src.GetNumRows() == 6) {
        dst.SetSize(6, 6);
        if (SymmetricInverseFixed<6>(src.ToFloatPtr(), dst.ToFloatPtr())) return true;
    }
    CopyBlock(dst, src);
    return SymmetricInverseSelf(dst);
}

// I (6 x 6) -= transpose(product) J0 for the N x 6 product and J0: the reduction is symmetric,
// and the inverse reads the lower triangle only; the factoring copies the upper triangle from
// the lower one once the body's children are reduced, so the block ends exactly symmetric.
template <int N>
void ReduceInertiaFixed(float* I, const float* product, const float* J0) {
#if defined(__SSE2__)
    // Whole rows in a four-lane and a two-lane register: the lower triangle's sums are the ones
    // below, and the upper one is written over from it after.
    const auto high = [](const float* p) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)); };
#pragma GCC unroll 6
    for (int r = 0; r < 6; r++) {
        __m128 f = _mm_set1_ps(product[r]);
        __m128 lo = _mm_mul_ps(f, _mm_loadu_ps(J0));
        __m128 hi = _mm_mul_ps(f, high(J0 + 4));
#pragma GCC unroll 6
        for (int q = 1; q < N; q++) {
            f = _mm_set1_ps(product[q * 6 + r]);
            lo = _mm_add_ps(lo, _mm_mul_ps(f, _mm_loadu_ps(J0 + q * 6)));
            hi = _mm_add_ps(hi, _mm_mul_ps(f, high(J0 + q * 6 + 4)));
        }
        float* row = I + r * 6;
        _mm_storeu_ps(row, _mm_sub_ps(_mm_loadu_ps(row), lo));
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 4), _mm_sub_ps(high(row + 4), hi));
    }
#else
#pragma GCC unroll 6
    for (int r = 0; r < 6; r++) {
#pragma GCC unroll 6
        for (int k = 0; k <= r; k++) {
            float sum = product[r] * J0[k];
#pragma GCC unroll 6
            for (int q = 1; q < N; q++) sum += product[q * 6 + r] * J0[q * 6 + k];
            I[r * 6 + k] -= sum;
        }
    }
#endif
}

// The upper triangle of a 6 x 6 block written over from the lower one. Once per body after
// all its children's reductions: mirrored after each, the next reduction's whole-row loads waited
// on the mirror's stores of single floats.
void MirrorLower(hxMatX& I) {
    if (I.GetNumRows() != 6 || I.GetNumColumns() != 6) return;
    float* e = I.ToFloatPtr();
#pragma GCC unroll 6
    for (int r = 1; r < 6; r++) {
#pragma GCC unroll 6
        for (int k = 0; k < r; k++) e[k * 6 + r] = e[r * 6 + k];
    }
}

// False for shapes other than a joint's few rows against a body's six.
bool ReduceInertia(hxMatX& I, const hxMatX& product, const hxMatX& J0) {
    const int n = product.GetNumRows();
    if (I.GetNumRows() != 6 || I.GetNumColumns() != 6 || product.GetNumColumns() != 6 || J0.GetNumRows() != n ||
        J0.GetNumColumns() != 6) {
        return false;
    }
    switch (n) {
        case 1: ReduceInertiaFixed<1>(I.ToFloatPtr(), product.ToFloatPtr(), J0.ToFloatPtr()); return true;
        case 2: ReduceInertiaFixed<2>(I.ToFloatPtr(), product.ToFloatPtr(), J0.ToFloatPtr()); return true;
        case 3: ReduceInertiaFixed<3>(I.ToFloatPtr(), product.ToFloatPtr(), J0.ToFloatPtr()); return true;
        case 4: ReduceInertiaFixed<4>(I.ToFloatPtr(), product.ToFloatPtr(), J0.ToFloatPtr()); return true;
        case 5: ReduceInertiaFixed<5>(I.ToFloatPtr(), product.ToFloatPtr(), J0.ToFloatPtr()); return true;
        case 6: ReduceInertiaFixed<6>(I.ToFloatPtr(), product.ToFloatPtr(), J0.ToFloatPtr()); return true;
        default: return false;
    }
}

// body.J = transpose(rows) for a primary constraint's n x 6 rows.
void TransposeRows(hxMatX& J, const hxMatX& rows) {
    const int n = rows.GetNumRows();
    J.SetSize(6, n);
    for (int r = 0; r < n; r++) {
        for (int k = 0; k < 6; k++) J[k][r] = rows[r][k];
    }
}

// out (6 x n) = inverse (6 x 6) times transpose(rows) for a primary constraint's N x 6 rows: the
// product LeftMultiplyInPlace makes of the transposed rows, each element the same sum in the
// same order, without writing the transpose first.
template <int N>
void TimesTransposedRowsFixed(float* out, const float* inverse, const float* rows) {
#pragma GCC unroll 6
    for (int r = 0; r < 6; r++) {
        const float* a = inverse + r * 6;
        float sum[N];
#pragma GCC unroll 6
        for (int c = 0; c < N; c++) sum[c] = a[0] * rows[c * 6];
#pragma GCC unroll 6
        for (int k = 1; k < 6; k++) {
#pragma GCC unroll 6
            for (int c = 0; c < N; c++) sum[c] += a[k] * rows[c * 6 + k];
        }
#pragma GCC unroll 6
        for (int c = 0; c < N; c++) out[r * N + c] = sum[c];
    }
}

// body.J = inverse times transpose(rows); any shape the fixed products do not cover goes
// through the transpose and the general product.
void TimesTransposedRows(hxMatX& J, const hxMatX& inverse, const hxMatX& rows, hxMatX& product) {
    const int n = rows.GetNumRows();
    if (inverse.GetNumRows() == 6 && inverse.GetNumColumns() == 6 && rows.GetNumColumns() == 6) {
        J.SetSize(6, n);
        switch (n) {
            case 1: return TimesTransposedRowsFixed<1>(J.ToFloatPtr(), inverse.ToFloatPtr(), rows.ToFloatPtr());
            case 2: return TimesTransposedRowsFixed<2>(J.ToFloatPtr(), inverse.ToFloatPtr(), rows.ToFloatPtr());
            case 3: return TimesTransposedRowsFixed<3>(J.ToFloatPtr(), inverse.ToFloatPtr(), rows.ToFloatPtr());
            case 4: return TimesTransposedRowsFixed<4>(J.ToFloatPtr(), inverse.ToFloatPtr(), rows.ToFloatPtr());
            case 5: return TimesTransposedRowsFixed<5>(J.ToFloatPtr(), inverse.ToFloatPtr(), rows.ToFloatPtr());
            case 6: return TimesTransposedRowsFixed<6>(J.ToFloatPtr(), inverse.ToFloatPtr(), rows.ToFloatPtr());
            default: break;
        }
    }
    TransposeRows(J, rows);
    LeftMultiplyInPlace(inverse, J, product);
}

// A leaf's J = inverse world spatial inertia times the transpose of its primary constraint's
// rows. A sparse inverse is the inverse mass on the linear rows and the 3 x 3 inverse inertia on
// the angular ones: the product keeps the sums of the full one (the zeros add nothing) without
// the zero terms.
void LeafInverseInertiaTimes(hxAFBody& body, const hxMatX& rows, hxMatX& product) {
    const hxMatX& inverse = body.inverseWorldSpatialInertia;
    hxMatX& J = body.J;
    const int n = rows.GetNumRows();
    if (!body.HasFlag(AF_BODY_SPATIAL_INERTIA_SPARSE) || inverse.GetNumRows() != 6 || inverse.GetNumColumns() != 6 ||
        rows.GetNumColumns() != 6 || n > 8) {
        TimesTransposedRows(J, inverse, rows, product);
        return;
    }
    J.SetSize(6, n);
    for (int r = 0; r < 3; r++) {
        const float m = inverse[r][r];
        for (int c = 0; c < n; c++) J[r][c] = rows[c][r] * m;
    }
    const float* e0 = inverse[3] + 3;
    const float* e1 = inverse[4] + 3;
    const float* e2 = inverse[5] + 3;
    for (int c = 0; c < n; c++) {
        const float* row = rows[c];
        J[3][c] = e0[0] * row[3] + e0[1] * row[4] + e0[2] * row[5];
        J[4][c] = e1[0] * row[3] + e1[1] * row[4] + e1[2] * row[5];
        J[5][c] = e2[0] * row[3] + e2[1] * row[4] + e2[2] * row[5];
    }
}

// The few floats of a solution vector, cleared in place: a library call per vector would cost
// more than the clearing, and every response clears every body's.
[[maybe_unused]] void ClearSmall(float* p, int n) {
    for (int i = 0; i < n; i++) p[i] = 0.0f;
}

// A vector's storage holds whole groups of four floats, the spare ones kept zero, so it is
// cleared group by group; a loop of a few floats would become a library call.
void ClearSmall(hxVecX& v) {
#if defined(__SSE2__)
    float* p = v.ToFloatPtr();
    const int groups = hxRoundFloatCount(v.GetSize());
    // The blocks' vectors have at most eight floats; written out, the stores are not turned into
    // a library call per vector.
    if (groups == 4) {
        _mm_storeu_ps(p, _mm_setzero_ps());
        return;
    }
    if (groups == 8) {
        _mm_storeu_ps(p, _mm_setzero_ps());
        _mm_storeu_ps(p + 4, _mm_setzero_ps());
        return;
    }
    for (int i = 0; i < groups; i += 4) _mm_storeu_ps(p + i, _mm_setzero_ps());
#else
    ClearSmall(v.ToFloatPtr(), v.GetSize());
#endif
}

// A response slot, all AF_RESPONSE_SLOT_FLOATS of it.
void ClearSlot(float* slot) {
#if defined(__SSE2__)
    static_assert(AF_RESPONSE_SLOT_FLOATS == 8, "a slot is two groups of four");
    _mm_store_ps(slot, _mm_setzero_ps());
    _mm_store_ps(slot + 4, _mm_setzero_ps());
#else
    ClearSmall(slot, AF_RESPONSE_SLOT_FLOATS);
#endif
}

// dst = src for two vectors of one size (the constraint's multipliers each response).
void CopySmall(hxVecX& dst, const hxVecX& src) {
    if (dst.GetSize() != src.GetSize()) {
        dst = src;
        return;
    }
    float* out = dst.ToFloatPtr();
    const float* in = src.ToFloatPtr();
    for (int i = 0; i < src.GetSize(); i++) out[i] = in[i];
}

// The products of one tree solve, written out for the few rows and columns of a body's or a
// constraint's blocks: a response runs them for every body of the tree, where a call through
// the vector processor cost more than the arithmetic. Sum order: columns (or rows) in turn.
// Negate is a subtraction from a block never cleared: 0 - sum, the bits a cleared block's Sub
// would give, without the clearing.
enum class Op { Set, Add, Sub, Negate };

template <Op O>
inline void Put(float& dst, float value) {
    if constexpr (O == Op::Set) {
        dst = value;
    } else if constexpr (O == Op::Add) {
        dst += value;
    } else if constexpr (O == Op::Sub) {
        dst -= value;
    } else {
        dst = 0.0f - value;
    }
}

// Rows of C columns; C fixed so the compiler unrolls the sum. Four rows at a time, each its own
// chain of additions in column order, so no row waits on another's.
template <Op O, int C>
inline void MulVecColumns(float* out, const float* e, int rows, const float* v) {
    int r = 0;
    for (; r + 4 <= rows; r += 4, e += 4 * C) {
        float s0 = e[0] * v[0];
        float s1 = e[C] * v[0];
        float s2 = e[2 * C] * v[0];
        float s3 = e[3 * C] * v[0];
        for (int c = 1; c < C; c++) {
            s0 += e[c] * v[c];
            s1 += e[C + c] * v[c];
            s2 += e[2 * C + c] * v[c];
            s3 += e[3 * C + c] * v[c];
        }
        Put<O>(out[r], s0);
        Put<O>(out[r + 1], s1);
        Put<O>(out[r + 2], s2);
        Put<O>(out[r + 3], s3);
    }
    if (rows - r == 3) {
        float s0 = e[0] * v[0];
        float s1 = e[C] * v[0];
        float s2 = e[2 * C] * v[0];
        for (int c = 1; c < C; c++) {
            s0 += e[c] * v[c];
            s1 += e[C + c] * v[c];
            s2 += e[2 * C + c] * v[c];
        }
        Put<O>(out[r], s0);
        Put<O>(out[r + 1], s1);
        Put<O>(out[r + 2], s2);
        return;
    }
    for (; r < rows; r++, e += C) {
        float sum = e[0] * v[0];
        for (int c = 1; c < C; c++) sum += e[c] * v[c];
        Put<O>(out[r], sum);
    }
}

// dst (rows of m) op= m v.
template <Op O>
inline void MulVec(hxVecX& dst, const hxMatX& m, const float* v) {
    const int rows = m.GetNumRows();
    const int columns = m.GetNumColumns();
    const float* e = m.ToFloatPtr();
    float* out = dst.ToFloatPtr();
    switch (columns) {
        case 6: MulVecColumns<O, 6>(out, e, rows, v); return;
        // A body's transformed rows: six rows of its primary constraint's 3 to 5 columns.
        case 5: MulVecColumns<O, 5>(out, e, rows, v); return;
        case 4: MulVecColumns<O, 4>(out, e, rows, v); return;
        case 3: MulVecColumns<O, 3>(out, e, rows, v); return;
        case 0: return;
        default: break;
    }
    for (int r = 0; r < rows; r++, e += columns) {
        float sum = e[0] * v[0];
        for (int c = 1; c < columns; c++) sum += e[c] * v[c];
        Put<O>(out[r], sum);
    }
}

// The C sums of transpose(m) v side by side, each still over the rows in turn.
template <Op O, int C>
inline void TransMulVecColumns(float* out, const float* e, int rows, const float* v) {
    float sum[C];
    for (int c = 0; c < C; c++) sum[c] = e[c] * v[0];
    for (int r = 1; r < rows; r++) {
        const float* row = e + r * C;
        for (int c = 0; c < C; c++) sum[c] += row[c] * v[r];
    }
    for (int c = 0; c < C; c++) Put<O>(out[c], sum[c]);
}

#if defined(__SSE2__)
// Six columns in one four-lane and one two-lane register; each lane sums its rows in turn, as
// the plain loop does.
template <Op O>
inline void TransMulVecSix(float* out, const float* e, int rows, const float* v) {
    static_assert(O != Op::Negate, "set, add or subtract only");
    const auto high = [](const float* p) { return _mm_setr_ps(p[0], p[1], 0.0f, 0.0f); };
    __m128 v0 = _mm_set1_ps(v[0]);
    __m128 lo = _mm_mul_ps(_mm_loadu_ps(e), v0);
    __m128 hi = _mm_mul_ps(high(e + 4), v0);
    for (int r = 1; r < rows; r++) {
        const float* row = e + r * 6;
        const __m128 vr = _mm_set1_ps(v[r]);
        lo = _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(row), vr));
        hi = _mm_add_ps(hi, _mm_mul_ps(high(row + 4), vr));
    }
    if constexpr (O == Op::Set) {
        alignas(16) float sum[8];
        _mm_store_ps(sum, lo);
        _mm_store_ps(sum + 4, hi);
        for (int c = 0; c < 6; c++) out[c] = sum[c];
    } else {
        // out[c] op sum[c] lane by lane: the same one rounding per element as the plain loop.
        const __m128 outLo = _mm_loadu_ps(out);
        const __m128 outHi = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(out + 4));
        const __m128 newLo = O == Op::Add ? _mm_add_ps(outLo, lo) : _mm_sub_ps(outLo, lo);
        const __m128 newHi = O == Op::Add ? _mm_add_ps(outHi, hi) : _mm_sub_ps(outHi, hi);
        _mm_storeu_ps(out, newLo);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), newHi);
    }
}
#endif

// dst (columns of m) op= transpose(m) v.
template <Op O>
inline void TransMulVec(float* out, const hxMatX& m, const float* v) {
    const int rows = m.GetNumRows();
    const int columns = m.GetNumColumns();
    const float* e = m.ToFloatPtr();
    if (rows == 0) return;
    switch (columns) {
#if defined(__SSE2__)
        case 6: TransMulVecSix<O>(out, e, rows, v); return;
#else
        case 6: TransMulVecColumns<O, 6>(out, e, rows, v); return;
#endif
        case 5: TransMulVecColumns<O, 5>(out, e, rows, v); return;
        case 4: TransMulVecColumns<O, 4>(out, e, rows, v); return;
        case 3: TransMulVecColumns<O, 3>(out, e, rows, v); return;
        default: break;
    }
    for (int c = 0; c < columns; c++) {
        float sum = e[c] * v[0];
        for (int r = 1; r < rows; r++) sum += e[r * columns + c] * v[r];
        Put<O>(out[c], sum);
    }
}

// out (C) op= transpose(t) v for the first R rows of t, each row eight floats with zeros past C:
// lane c sums t[0][c] v[0], then t[1][c] v[1] and so on, the order in which the row-major
// product sums row c of the matrix t transposes.
template <Op O>
inline void TransposedTimes(float* out, const float (*t)[8], int R, int C, const float* v) {
    static_assert(O != Op::Negate, "set, add or subtract only");
#if defined(__SSE2__)
    __m128 v0 = _mm_set1_ps(v[0]);
    __m128 lo = _mm_mul_ps(_mm_load_ps(t[0]), v0);
    __m128 hi = _mm_mul_ps(_mm_load_ps(t[0] + 4), v0);
    for (int r = 1; r < R; r++) {
        const __m128 vr = _mm_set1_ps(v[r]);
        lo = _mm_add_ps(lo, _mm_mul_ps(_mm_load_ps(t[r]), vr));
        hi = _mm_add_ps(hi, _mm_mul_ps(_mm_load_ps(t[r] + 4), vr));
    }
    // out is a solution vector, whole groups of four with its spare floats zero; the lanes past
    // C sum to zero, so they keep the spares zero.
    if constexpr (O == Op::Set) {
        _mm_storeu_ps(out, lo);
        if (C > 4) _mm_storeu_ps(out + 4, hi);
    } else {
        const auto apply = [](__m128 a, __m128 b) { return O == Op::Add ? _mm_add_ps(a, b) : _mm_sub_ps(a, b); };
        _mm_storeu_ps(out, apply(_mm_loadu_ps(out), lo));
        if (C > 4) _mm_storeu_ps(out + 4, apply(_mm_loadu_ps(out + 4), hi));
    }
#else
    float sum[8];
    for (int c = 0; c < 8; c++) sum[c] = t[0][c] * v[0];
    for (int r = 1; r < R; r++) {
        for (int c = 0; c < 8; c++) sum[c] += t[r][c] * v[r];
    }
    for (int c = 0; c < C; c++) Put<O>(out[c], sum[c]);
#endif
}

// TransposeInto of an R x C block, its size fixed so the copy unrolls: every factoring
// transposes each joint's and body's blocks.
template <int R, int C>
void TransposeFixed(float (*t)[8], const float* e) {
#pragma GCC unroll 6
    for (int c = 0; c < C; c++) {
#pragma GCC unroll 6
        for (int r = 0; r < R; r++) t[c][r] = e[r * C + c];
#pragma GCC unroll 8
        for (int r = R; r < 8; r++) t[c][r] = 0.0f;
    }
}

// t = transpose(m) in rows of eight floats, zero past m's rows; false when m does not fit.
bool TransposeInto(float (*t)[8], const hxMatX& m) {
    const int rows = m.GetNumRows();
    const int columns = m.GetNumColumns();
    if (rows < 1 || rows > 6 || columns < 1 || columns > 6) return false;
    // The blocks' shapes: six by n, n by six or n by n, n being a joint's 3 to 5 rows (or 6).
#define HX_TRANSPOSE_CASE(r, c)                          \
    if (rows == (r) && columns == (c)) {                 \
        TransposeFixed<r, c>(t, m.ToFloatPtr());         \
        return true;                                     \
    }
    HX_TRANSPOSE_CASE(6, 6);
    HX_TRANSPOSE_CASE(6, 3);
    HX_TRANSPOSE_CASE(3, 6);
    HX_TRANSPOSE_CASE(3, 3);
    HX_TRANSPOSE_CASE(6, 4);
    HX_TRANSPOSE_CASE(4, 6);
    HX_TRANSPOSE_CASE(4, 4);
    HX_TRANSPOSE_CASE(6, 5);
    HX_TRANSPOSE_CASE(5, 6);
    HX_TRANSPOSE_CASE(5, 5);
#undef HX_TRANSPOSE_CASE
    // Cleared first: the columns are then copied without a test per element.
    for (int c = 0; c < columns; c++) {
        for (int r = 0; r < 8; r++) t[c][r] = 0.0f;
    }
    const float* e = m.ToFloatPtr();
    for (int r = 0; r < rows; r++, e += columns) {
        for (int c = 0; c < columns; c++) t[c][r] = e[c];
    }
    return true;
}

// TransposeInto for the factoring's inverses, which are exactly symmetric (the symmetric
// inverse writes each element and its mirror from one sum): the transpose is the block itself,
// copied by whole rows. Blocks of more rows than the fixed inverses take are transposed.
bool SymmetricInto(float (*t)[8], const hxMatX& m) {
    const int n = m.GetNumRows();
    if (n < 1 || n > 6 || m.GetNumColumns() != n) return TransposeInto(t, m);
    const float* e = m.ToFloatPtr();
    // Each row cleared, then its floats stored over it: a row gathered on the stack and copied
    // whole was read back as vectors just after its single floats were stored.
    for (int r = 0; r < n; r++) {
#pragma GCC unroll 8
        for (int c = 0; c < 8; c++) t[r][c] = 0.0f;
#pragma GCC unroll 6
        for (int c = 0; c < n; c++) t[r][c] = e[r * n + c];
    }
    return true;
}

bool SymmetryOn() { return af_useSymmetry.IntegerValue() != 0; }

// A primary constraint's s = J1 a1 + J2 a2 + (c1 + c2) / step for its bodies' accelerations,
// row by row in one pass, each row's sum in the order the block products and the correction
// added it: written back once, where the correction's pass read every row back as vectors just
// after the products had stored it float by float.
void ConstraintRightHandSide(hxAFConstraint& c, float invStep) {
    const int n = c.s.GetSize();
    if (c.J1.GetNumColumns() != 6 || c.J2.GetNumColumns() != 6 || c.J1.GetNumRows() != n || c.J2.GetNumRows() != n) {
        MulVec<Op::Set>(c.s, c.J1, c.body1->acceleration.ToFloatPtr());
        MulVec<Op::Add>(c.s, c.J2, c.body2->acceleration.ToFloatPtr());
        for (int k = 0; k < n; k++) c.s[k] += invStep * (c.c1[k] + c.c2[k]);
        return;
    }
    const float* a1 = c.body1->acceleration.ToFloatPtr();
    const float* a2 = c.body2->acceleration.ToFloatPtr();
    const float* e1 = c.J1.ToFloatPtr();
    const float* e2 = c.J2.ToFloatPtr();
    const float* c1 = c.c1.ToFloatPtr();
    const float* c2 = c.c2.ToFloatPtr();
    float* s = c.s.ToFloatPtr();
    for (int r = 0; r < n; r++, e1 += 6, e2 += 6) {
        float sum1 = e1[0] * a1[0];
        float sum2 = e2[0] * a2[0];
#pragma GCC unroll 6
        for (int k = 1; k < 6; k++) {
            sum1 += e1[k] * a1[k];
            sum2 += e2[k] * a2[k];
        }
        s[r] = (sum1 + sum2) + invStep * (c1[r] + c2[r]);
    }
}

// The body's next response, written as its slot, into its runs where it has them.
void PutColumns(hxAFBody& body, const float* slot) {
    if (body.responseColumns == nullptr) return;
    const size_t stride = size_t(body.responseColumnStride);
    float* at = body.responseColumns + size_t(body.numResponses);
    for (int q = 0; q < 6; q++) at[size_t(q) * stride] = slot[q];
}

}  // namespace

// =============================================================================================
// Building the trees
// =============================================================================================

void hxPhysics_AF::BuildTrees() {
    primaryConstraints.Clear();
    auxiliaryConstraints.Clear();
    trees.DeleteAll();

    totalMass = 0.0f;
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* b = bodies[i];
        b->parent = nullptr;
        b->primaryConstraint = nullptr;
        b->tree = nullptr;
        b->constraints.Clear();
        b->children.Clear();
        totalMass += b->mass;
    }

    if (forceTotalMass > 0.0f && totalMass > 0.0f) {
        const float scale = forceTotalMass / totalMass;
        for (int i = 0; i < bodies.Num(); i++) {
            hxAFBody* b = bodies[i];
            b->mass *= scale;
            b->inverseMass = 1.0f / b->mass;
            b->inertiaTensor *= scale;
            b->inverseInertiaTensor = b->inertiaTensor;
            b->inverseInertiaTensor.Invert();   // unchanged when singular
        }
        totalMass = forceTotalMass;
    }

    if (af_useLinearTime.IntegerValue() != 0) {
        for (int i = 0; i < constraints.Num(); i++) {
            hxAFConstraint* c = constraints[i];
            c->body1->constraints.Append(c);
            if (c->body2 != nullptr) c->body2->constraints.Append(c);
            // A second primary for body1, a world constraint or one that would close a loop is solved
            // with the auxiliary constraints.
            if (c->body1->primaryConstraint != nullptr || !c->flags.primaryAllowed || c->body2 == nullptr ||
                InSameTree(c->body1, c->body2)) {
                c->flags.isPrimary = false;
                auxiliaryConstraints.Append(c);
            } else {
                c->flags.isPrimary = true;
                c->firstIndex = 0;
                c->body1->primaryConstraint = c;
                c->body1->parent = c->body2;
                c->body2->children.Append(c->body1);
                primaryConstraints.Append(c);
            }
        }
        for (int i = 0; i < bodies.Num(); i++) {
            hxAFBody* b = bodies[i];
            if (b->parent != nullptr) continue;
            auto* tree = new hxAFTree;
            tree->sortedBodies.Append(b);
            b->tree = tree;
            trees.Append(tree);
        }
        for (int i = 0; i < bodies.Num(); i++) {
            hxAFBody* b = bodies[i];
            if (b->parent == nullptr) continue;
            const hxAFBody* ancestor = b->parent;
            while (ancestor->tree == nullptr) ancestor = ancestor->parent;
            ancestor->tree->sortedBodies.Append(b);
            b->tree = ancestor->tree;
        }
        if (trees.Num() > 1) {
            gameLocal.Warning("Articulated figure has multiple seperate tree structures for entity '%s' type '%s'.",
                              OwnerName(), OwnerClass());
        }
        for (int i = 0; i < trees.Num(); i++) trees[i]->SortBodies();
    } else {
        for (int i = 0; i < bodies.Num(); i++) {
            auto* tree = new hxAFTree;
            tree->sortedBodies.Append(bodies[i]);
            bodies[i]->tree = tree;
            trees.Append(tree);
        }
        for (int i = 0; i < constraints.Num(); i++) {
            hxAFConstraint* c = constraints[i];
            c->body1->constraints.Append(c);
            if (c->body2 != nullptr) c->body2->constraints.Append(c);
            c->flags.isPrimary = false;
            auxiliaryConstraints.Append(c);
        }
    }
}

void hxAFTree::SortBodies() {
    hxAFBody* root = nullptr;
    for (int i = 0; i < sortedBodies.Num(); i++) {
        if (sortedBodies[i]->parent == nullptr) {
            root = sortedBodies[i];
            break;
        }
    }
    if (root == nullptr) {
        gameLocal.Error("Articulated figure tree has no root.");
        return;
    }
    sortedBodies.Clear();
    sortedBodies.Append(root);
    SortSubtree(root);
    placesFor = -1;
}

void hxAFTree::SortSubtree(hxAFBody* body) {
    for (int i = 0; i < body->children.Num(); i++) sortedBodies.Append(body->children[i]);
    for (int i = 0; i < body->children.Num(); i++) SortSubtree(body->children[i]);
}

// =============================================================================================
// Factoring and solving
// =============================================================================================

void hxAFTree::Factor() const {
    for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
        hxAFBody* body = sortedBodies[i];
        if (body->children.Num() > 0) {
            for (int j = 0; j < body->children.Num(); j++) {
                hxAFBody* child = body->children[j];
                hxAFConstraint* c = child->primaryConstraint;
                // K = -transpose(J) I J of the child, as the child's own factoring left both.
                // The child's J is the inverse of its I times transpose(J1), so I J is
                // transpose(J1) and K is -J1 J: no product with I.
                NegatedProduct(c->invI, c->J1, child->J);
                if (!SymmetricInverseSelf(c->invI)) {
                    gameLocal.Warning("hxAFTree::Factor: couldn't invert %dx%d matrix for constraint '%s'",
                                      c->invI.GetNumRows(), c->invI.GetNumColumns(), c->name.Text());
                }
                // The body's inertia loses transpose(J) K J of the transformed rows J = inverse(K)
                // J0 (J0 the rows on the parent, J2), which is transpose(J) J0: K times the
                // transformed rows gives back J0. They are made straight into their place.
                Multiply(c->J, c->invI, c->J2);
                if (!ReduceInertia(body->I, c->J, c->J2)) {
                    TransposeMultiply(reduction, c->J, c->J2);
                    for (int r = 0; r < 6; r++) {
                        for (int k = 0; k < 6; k++) body->I[r][k] -= reduction[r][k];
                    }
                }
            }
            MirrorLower(body->I);
            if (!SymmetricInverseInto(body->invI, body->I)) {
                gameLocal.Warning("hxAFTree::Factor: couldn't invert %dx%d matrix for body %s",
                                  body->invI.GetNumRows(), body->invI.GetNumColumns(), body->name.Text());
            }
            // The body's transformed rows: its inverse times the transpose of its primary rows.
            if (body->primaryConstraint != nullptr) {
                TimesTransposedRows(body->J, body->invI, body->primaryConstraint->J1, product);
            }
        } else if (body->primaryConstraint != nullptr) {
            LeafInverseInertiaTimes(*body, body->primaryConstraint->J1, product);
        }
    }
    TransposeBlocks();
}

// The blocks alternate between bodies and their primary constraints: a body's transformed
// matrix J (6 x n) joins it to its primary constraint, a constraint's J (n x 6) joins it to its
// body2, the parent.
void hxAFTree::Solve(int auxiliaryIndex) const { Solve(auxiliaryIndex, SymmetryOn()); }

void hxAFTree::Solve(int auxiliaryIndex, bool symmetry) const {

    // Leaves up.
    for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
        hxAFBody* body = sortedBodies[i];
        for (int j = 0; j < body->children.Num(); j++) {
            hxAFBody* child = body->children[j];
            hxAFConstraint* c = child->primaryConstraint;
            if (!child->HasFlag(AF_BODY_SOLUTION_ZERO)) {
                TransMulVec<Op::Sub>(c->s.ToFloatPtr(), child->J, child->s.ToFloatPtr());
                c->flags.isZero = false;
            }
            if (!c->flags.isZero) {
                TransMulVec<Op::Sub>(body->s.ToFloatPtr(), c->J, c->s.ToFloatPtr());
                body->SetFlag(AF_BODY_SOLUTION_ZERO, false);
            }
        }
    }

    // Root down.
    if (blocksValid && transposed.Num() == sortedBodies.Num()) {
        SolveDownTransposed(auxiliaryIndex, symmetry);
        return;
    }
    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        hxAFConstraint* c = body->primaryConstraint;
        if (c == nullptr) {
            if (body->children.Num() > 0) MultiplyInPlace(body->invI, body->s);
            continue;
        }
        if (symmetry && body->parent->maxSubTreeAuxiliaryIndex < auxiliaryIndex) continue;
        if (!c->flags.isZero) MultiplyInPlace(c->invI, c->s);
        // The constraint's multipliers take the parent's finished solution through the block
        // that joins them: s (n) loses J (n x 6) times the parent's solution (6).
        if (!c->body2->HasFlag(AF_BODY_SOLUTION_ZERO)) {
            MulVec<Op::Sub>(c->s, c->J, c->body2->s.ToFloatPtr());
            c->flags.isZero = false;
        }
        CopySmall(c->lm, c->s);
        if (symmetry && body->maxSubTreeAuxiliaryIndex < auxiliaryIndex) continue;
        if (body->children.Num() > 0) {
            if (!body->HasFlag(AF_BODY_SOLUTION_ZERO)) MultiplyInPlace(body->invI, body->s);
            MulVec<Op::Sub>(body->s, body->J, c->s.ToFloatPtr());
            body->SetFlag(AF_BODY_SOLUTION_ZERO, false);
        }
    }
}

// The root-down half of Solve through the transposed blocks: the same products, summed in the
// same order.
void hxAFTree::SolveDownTransposed(int auxiliaryIndex, bool symmetry) const {
    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        const TransposedBlocks& t = transposed[i];
        hxAFConstraint* c = body->primaryConstraint;
        float* bodyS = body->s.ToFloatPtr();
        if (c == nullptr) {
            if (body->children.Num() > 0) TransposedTimes<Op::Set>(bodyS, t.bodyInvI, 6, 6, bodyS);
            continue;
        }
        if (symmetry && body->parent->maxSubTreeAuxiliaryIndex < auxiliaryIndex) continue;
        const int n = c->s.GetSize();
        float* cS = c->s.ToFloatPtr();
        if (!c->flags.isZero) TransposedTimes<Op::Set>(cS, t.invI, n, n, cS);
        if (!c->body2->HasFlag(AF_BODY_SOLUTION_ZERO)) {
            TransposedTimes<Op::Sub>(cS, t.J, 6, n, c->body2->s.ToFloatPtr());
            c->flags.isZero = false;
        }
        CopySmall(c->lm, c->s);
        if (symmetry && body->maxSubTreeAuxiliaryIndex < auxiliaryIndex) continue;
        if (body->children.Num() > 0) {
            if (!body->HasFlag(AF_BODY_SOLUTION_ZERO)) TransposedTimes<Op::Set>(bodyS, t.bodyInvI, 6, 6, bodyS);
            TransposedTimes<Op::Sub>(bodyS, t.bodyJ, n, 6, cS);
            body->SetFlag(AF_BODY_SOLUTION_ZERO, false);
        }
    }
}

int hxAFTree::SortedIndex(const hxAFBody* body) const {
    for (int i = 0; i < sortedBodies.Num(); i++) {
        if (sortedBodies[i] == body) return i;
    }
    return -1;
}

void hxAFTree::TransposeBlocks() const {
    blocksValid = false;
    transposed.SetNum(sortedBodies.Num(), false);
    // The places of parents and children stay from the sorting to the tree's end (a figure
    // changed in its bodies or constraints builds new trees), so they are found once.
    if (placesFor != sortedBodies.Num()) {
        placesFor = -1;
        parentIndex.SetNum(sortedBodies.Num(), false);
        childFirst.SetNum(sortedBodies.Num() + 1, false);
        childIndex.SetNum(0, false);
        for (int i = 0; i < sortedBodies.Num(); i++) {
            const hxAFBody* body = sortedBodies[i];
            parentIndex[i] = body->parent != nullptr ? SortedIndex(body->parent) : -1;
            if (body->parent != nullptr && parentIndex[i] < 0) return;
            childFirst[i] = childIndex.Num();
            for (int j = 0; j < body->children.Num(); j++) {
                const int child = SortedIndex(body->children[j]);
                if (child < 0) return;
                childIndex.Append(child);
            }
        }
        childFirst[sortedBodies.Num()] = childIndex.Num();
        placesFor = sortedBodies.Num();
    }
    for (int i = 0; i < sortedBodies.Num(); i++) {
        const hxAFBody* body = sortedBodies[i];
        TransposedBlocks& t = transposed[i];
        if (body->s.GetSize() != 6) return;
        const bool parent = body->children.Num() > 0;
        if (parent && (!body->invI.IsSquare() || body->invI.GetNumRows() != 6 || !SymmetricInto(t.bodyInvI, body->invI))) {
            return;
        }
        const hxAFConstraint* c = body->primaryConstraint;
        if (c == nullptr) continue;
        const int n = c->s.GetSize();
        if (c->invI.GetNumRows() != n || c->invI.GetNumColumns() != n || !SymmetricInto(t.invI, c->invI)) return;
        if (c->J.GetNumRows() != n || c->J.GetNumColumns() != 6 || !TransposeInto(t.J, c->J)) return;
        if (parent && (body->J.GetNumRows() != 6 || body->J.GetNumColumns() != n || !TransposeInto(t.bodyJ, body->J))) {
            return;
        }
    }
    blocksValid = true;
}

void hxAFTree::Response(const hxAFConstraint* constraint, int row, int auxiliaryIndex) const {
    if (sortedBodies.Num() == 1) {
        hxAFBody* body = constraint->body1 != nullptr && constraint->body1->tree == this ? constraint->body1
                                                                                          : constraint->body2;
        if (body == nullptr) return;
        const hxMatX& rows = body == constraint->body1 ? constraint->J1 : constraint->J2;
        float* slot = body->response + body->numResponses * AF_RESPONSE_SLOT_FLOATS;
        for (int k = 0; k < 6; k++) slot[k] = rows[row][k];
        PutColumns(*body, slot);
        body->responseIndex[body->numResponses++] = auxiliaryIndex;
        return;
    }

    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        if (body->primaryConstraint != nullptr) {
            ClearSmall(body->primaryConstraint->s);
            body->primaryConstraint->flags.isZero = true;
        }
        ClearSmall(body->s);
        body->SetFlag(AF_BODY_SOLUTION_ZERO, true);
        ClearSlot(body->response + body->numResponses * AF_RESPONSE_SLOT_FLOATS);
    }

    // The row's force enters as the constrained body's own right-hand side (negated, as the
    // solve keeps it): the leaves-up sweep carries it to the primary constraints through the
    // factored blocks, the same multipliers as the force's product with the inverse inertia and
    // each meeting constraint's rows, without those products.
    // A constraint's two bodies are never one (the figure refuses such a constraint).
    const auto seed = [&](hxAFBody* body, const float* rowForce) {
        float* s = body->s.ToFloatPtr();
        for (int k = 0; k < 6; k++) s[k] = -rowForce[k];
        body->SetFlag(AF_BODY_SOLUTION_ZERO, false);
        float* slot = body->response + body->numResponses * AF_RESPONSE_SLOT_FLOATS;
        for (int k = 0; k < 6; k++) slot[k] = rowForce[k];
    };
    if (constraint->body1 != nullptr && constraint->body1->tree == this) seed(constraint->body1, constraint->J1[row]);
    if (constraint->body2 != nullptr && constraint->body2->tree == this) seed(constraint->body2, constraint->J2[row]);

    const bool symmetry = SymmetryOn();
    Solve(auxiliaryIndex, symmetry);
    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        if (symmetry && body->maxAuxiliaryIndex < auxiliaryIndex) continue;
        float* slot = body->response + body->numResponses * AF_RESPONSE_SLOT_FLOATS;
        slot[6] = slot[7] = 0.0f;
        if (hxAFConstraint* p = body->primaryConstraint) TransMulVec<Op::Add>(slot, p->J1, p->lm.ToFloatPtr());
        for (int j = 0; j < body->children.Num(); j++) {
            hxAFConstraint* q = body->children[j]->primaryConstraint;
            TransMulVec<Op::Add>(slot, q->J2, q->lm.ToFloatPtr());
        }
        PutColumns(*body, slot);
        body->responseIndex[body->numResponses++] = auxiliaryIndex;
    }
}

#if defined(__SSE2__)
namespace {

// A lane block holds H registers per row (H = 1 or 2: four or eight lanes); register h of row r
// is at r * H + h.

// Sets, adds or subtracts the column sums into out.
template <Op O>
inline void StoreLanes(__m128* out, const __m128* sum, int count) {
#pragma GCC unroll 12
    for (int c = 0; c < count; c++) {
        if constexpr (O == Op::Set) {
            out[c] = sum[c];
        } else if constexpr (O == Op::Add) {
            out[c] = _mm_add_ps(out[c], sum[c]);
        } else if constexpr (O == Op::Sub) {
            out[c] = _mm_sub_ps(out[c], sum[c]);
        } else {
            out[c] = _mm_sub_ps(_mm_setzero_ps(), sum[c]);
        }
    }
}

// out[c] op= the sum over r < R of e[r * stride + c] v[r] for c < C, one row per lane: lane by
// lane the sums of TransMulVec and TransposedTimes, each over r in turn. out may be v for Set.
// The H registers of a row share each element's broadcast.
template <Op O, int R, int C, int H>
inline void LanesTimesFixed(__m128* out, const float* e, int stride, const __m128* v) {
    // Unrolled whole, so the sums stay in registers: as loops (which -O2 keeps) every addition
    // went through the stack and waited on the store before it.
    __m128 sum[C * H];
#pragma GCC unroll 6
    for (int c = 0; c < C; c++) {
        const __m128 ec = _mm_set1_ps(e[c]);
#pragma GCC unroll 4
        for (int h = 0; h < H; h++) sum[c * H + h] = _mm_mul_ps(ec, v[h]);
    }
#pragma GCC unroll 6
    for (int r = 1; r < R; r++) {
        const float* row = e + r * stride;
#pragma GCC unroll 6
        for (int c = 0; c < C; c++) {
            const __m128 ec = _mm_set1_ps(row[c]);
#pragma GCC unroll 4
            for (int h = 0; h < H; h++) sum[c * H + h] = _mm_add_ps(sum[c * H + h], _mm_mul_ps(ec, v[r * H + h]));
        }
    }
    StoreLanes<O>(out, sum, C * H);
}

template <Op O>
void LanesTimesAny(__m128* out, const float* e, int stride, int R, int C, int H, const __m128* v) {
    __m128 sum[8 * 4];
    for (int c = 0; c < C; c++) {
        for (int h = 0; h < H; h++) {
            __m128 acc = _mm_mul_ps(_mm_set1_ps(e[c]), v[h]);
            for (int r = 1; r < R; r++) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(e[r * stride + c]), v[r * H + h]));
            sum[c * H + h] = acc;
        }
    }
    StoreLanes<O>(out, sum, C * H);
}

// The blocks' shapes: six by n, n by six or n by n, n being a joint's 3 to 5 rows (or 6).
// The block shapes a figure's constraints and bodies make, each with a product unrolled for it.
#define HX_LANES_SHAPES(X) \
    X(6, 6) X(6, 3) X(3, 6) X(3, 3) X(6, 4) X(4, 6) X(4, 4) X(6, 5) X(5, 6) X(5, 5)

template <Op O>
inline void LanesTimes(__m128* out, const float* e, int stride, int R, int C, int H, const __m128* v) {
    if (R <= 0 || C <= 0) return;
#define HX_LANES_CASE(r, c)                                                     \
    if (R == (r) && C == (c)) {                                                 \
        if (H == 4) return LanesTimesFixed<O, r, c, 4>(out, e, stride, v);      \
        if (H == 2) return LanesTimesFixed<O, r, c, 2>(out, e, stride, v);      \
        return LanesTimesFixed<O, r, c, 1>(out, e, stride, v);                  \
    }
    HX_LANES_SHAPES(HX_LANES_CASE)
#undef HX_LANES_CASE
    LanesTimesAny<O>(out, e, stride, R, C, H, v);
}

#if defined(ORVAN_AF_LANES_AVX2)
// Eight lanes (H = 2) as one register where the processor has AVX2: lane by lane the same
// products and sums, in the same order, as LanesTimesFixed's two four-lane registers, in half
// the operations. No fused multiply-add: the products round as they do there.
template <Op O, int R, int C>
[[gnu::target("avx2"), gnu::always_inline]] inline void LanesTimesWideFixed(__m128* out, const float* e, int stride,
                                                                           const __m128* v) {
    const float* in = reinterpret_cast<const float*>(v);
    __m256 sum[C];
    const __m256 v0 = _mm256_loadu_ps(in);
#pragma GCC unroll 6
    for (int c = 0; c < C; c++) sum[c] = _mm256_mul_ps(_mm256_set1_ps(e[c]), v0);
#pragma GCC unroll 6
    for (int r = 1; r < R; r++) {
        const float* row = e + r * stride;
        const __m256 vr = _mm256_loadu_ps(in + 8 * r);
#pragma GCC unroll 6
        for (int c = 0; c < C; c++) sum[c] = _mm256_add_ps(sum[c], _mm256_mul_ps(_mm256_set1_ps(row[c]), vr));
    }
    float* to = reinterpret_cast<float*>(out);
#pragma GCC unroll 6
    for (int c = 0; c < C; c++) {
        if constexpr (O == Op::Set) {
            _mm256_storeu_ps(to + 8 * c, sum[c]);
        } else if constexpr (O == Op::Add) {
            _mm256_storeu_ps(to + 8 * c, _mm256_add_ps(_mm256_loadu_ps(to + 8 * c), sum[c]));
        } else if constexpr (O == Op::Sub) {
            _mm256_storeu_ps(to + 8 * c, _mm256_sub_ps(_mm256_loadu_ps(to + 8 * c), sum[c]));
        } else {
            _mm256_storeu_ps(to + 8 * c, _mm256_sub_ps(_mm256_setzero_ps(), sum[c]));
        }
    }
}

template <Op O>
[[gnu::target("avx2")]] void LanesTimesWide(__m128* out, const float* e, int stride, int R, int C, const __m128* v) {
#define HX_LANES_CASE(r, c) \
    if (R == (r) && C == (c)) return LanesTimesWideFixed<O, r, c>(out, e, stride, v);
    HX_LANES_SHAPES(HX_LANES_CASE)
#undef HX_LANES_CASE
    LanesTimesAny<O>(out, e, stride, R, C, 2, v);
}

// Sixteen lanes (H = 4) as one register where the processor has AVX-512: lane by lane the same
// products and sums, in the same order, as the four-lane registers.
template <Op O, int R, int C>
[[gnu::target("avx512f"), gnu::always_inline]] inline void LanesTimesWidestFixed(__m128* out, const float* e,
                                                                                int stride, const __m128* v) {
    const float* in = reinterpret_cast<const float*>(v);
    __m512 sum[C];
    const __m512 v0 = _mm512_loadu_ps(in);
#pragma GCC unroll 6
    for (int c = 0; c < C; c++) sum[c] = _mm512_mul_ps(_mm512_set1_ps(e[c]), v0);
#pragma GCC unroll 6
    for (int r = 1; r < R; r++) {
        const float* row = e + r * stride;
        const __m512 vr = _mm512_loadu_ps(in + 16 * r);
#pragma GCC unroll 6
        for (int c = 0; c < C; c++) sum[c] = _mm512_add_ps(sum[c], _mm512_mul_ps(_mm512_set1_ps(row[c]), vr));
    }
    float* to = reinterpret_cast<float*>(out);
#pragma GCC unroll 6
    for (int c = 0; c < C; c++) {
        if constexpr (O == Op::Set) {
            _mm512_storeu_ps(to + 16 * c, sum[c]);
        } else if constexpr (O == Op::Add) {
            _mm512_storeu_ps(to + 16 * c, _mm512_add_ps(_mm512_loadu_ps(to + 16 * c), sum[c]));
        } else if constexpr (O == Op::Sub) {
            _mm512_storeu_ps(to + 16 * c, _mm512_sub_ps(_mm512_loadu_ps(to + 16 * c), sum[c]));
        } else {
            _mm512_storeu_ps(to + 16 * c, _mm512_sub_ps(_mm512_setzero_ps(), sum[c]));
        }
    }
}

template <Op O>
[[gnu::target("avx512f")]] void LanesTimesWidest(__m128* out, const float* e, int stride, int R, int C,
                                                 const __m128* v) {
#define HX_LANES_CASE(r, c) \
    if (R == (r) && C == (c)) return LanesTimesWidestFixed<O, r, c>(out, e, stride, v);
    HX_LANES_SHAPES(HX_LANES_CASE)
#undef HX_LANES_CASE
    LanesTimesAny<O>(out, e, stride, R, C, 4, v);
}
#endif

// The registers a batch's lanes go through.
enum class Width { Narrow, Wide, Widest };

// LanesTimes, by the eight-lane register for H = 2 where wide, the sixteen-lane one for H = 4
// where widest.
template <Op O>
inline void LanesTimesBy(Width width, __m128* out, const float* e, int stride, int R, int C, int H, const __m128* v) {
#if defined(ORVAN_AF_LANES_AVX2)
    if (width == Width::Wide) {
        if (R > 0 && C > 0) LanesTimesWide<O>(out, e, stride, R, C, v);
        return;
    }
    if (width == Width::Widest) {
        if (R > 0 && C > 0) LanesTimesWidest<O>(out, e, stride, R, C, v);
        return;
    }
#else
    (void)width;
#endif
    LanesTimes<O>(out, e, stride, R, C, H, v);
}

#if defined(ORVAN_AF_LANES_AVX2)
// One product of a body's slots: the rows (rows x 6, rows up to six) of a primary constraint
// that meets the body, and the constraint's lanes.
struct SlotTerm {
    const float* rows;
    int count;
    const float* lanes;
};

// A body's slots in sixteen lanes where the processor has AVX-512: the start (its seed lanes, or
// zero), then each term's product added whole, the products' sums as LanesTimesWidestFixed's
// Add makes them; the slots stay in registers from the start to the runs (row q to the run at
// q * stride), where a call per product stored and loaded them between.
[[gnu::target("avx512f")]] void SlotsWidest(float* at, size_t stride, const float* start, const SlotTerm* terms,
                                            int numTerms) {
    __m512 slot[6];
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) slot[q] = start != nullptr ? _mm512_loadu_ps(start + 16 * q) : _mm512_setzero_ps();
    for (int t = 0; t < numTerms; t++) {
        const float* e = terms[t].rows;
        const float* v = terms[t].lanes;
        __m512 sum[6];
        const __m512 v0 = _mm512_loadu_ps(v);
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) sum[c] = _mm512_mul_ps(_mm512_set1_ps(e[c]), v0);
        for (int r = 1; r < terms[t].count; r++) {
            const float* row = e + r * 6;
            const __m512 vr = _mm512_loadu_ps(v + 16 * r);
#pragma GCC unroll 6
            for (int c = 0; c < 6; c++) sum[c] = _mm512_add_ps(sum[c], _mm512_mul_ps(_mm512_set1_ps(row[c]), vr));
        }
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) slot[c] = _mm512_add_ps(slot[c], sum[c]);
    }
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) _mm512_storeu_ps(at + size_t(q) * stride, slot[q]);
}
#endif

// One block of the root-down sweep in sixteen lanes (C rows, up to six, a row per register),
// kept in registers through both of its products: first, where set, block = square (C x C,
// rows of eight) times the block; then, where v is given, the block loses e (R x C, rows of
// eight) times v, or becomes 0 minus it where it was never written (clean false). Each product
// sums as LanesTimesWidestFixed's, so the lanes are those of the two calls it replaces.
[[gnu::target("avx512f")]] void DownWidest(float* block, int C, const float* square, bool set, const float* e, int R,
                                           const float* v, bool clean) {
    // Cleared first so no register is read unset; the clearing of those that are set goes.
    __m512 cur[6];
#pragma GCC unroll 6
    for (int c = 0; c < 6; c++) cur[c] = _mm512_setzero_ps();
    if (set) {
        const __m512 v0 = _mm512_loadu_ps(block);
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) {
            if (c < C) cur[c] = _mm512_mul_ps(_mm512_set1_ps(square[c]), v0);
        }
#pragma GCC unroll 6
        for (int r = 1; r < 6; r++) {
            if (r >= C) break;
            const __m512 vr = _mm512_loadu_ps(block + 16 * r);
#pragma GCC unroll 6
            for (int c = 0; c < 6; c++) {
                if (c < C) cur[c] = _mm512_add_ps(cur[c], _mm512_mul_ps(_mm512_set1_ps(square[r * 8 + c]), vr));
            }
        }
    } else if (v != nullptr && clean) {
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) {
            if (c < C) cur[c] = _mm512_loadu_ps(block + 16 * c);
        }
    }
    if (v != nullptr) {
        __m512 sum[6];
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) sum[c] = _mm512_setzero_ps();
        const __m512 v0 = _mm512_loadu_ps(v);
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) {
            if (c < C) sum[c] = _mm512_mul_ps(_mm512_set1_ps(e[c]), v0);
        }
        for (int r = 1; r < R; r++) {
            const __m512 vr = _mm512_loadu_ps(v + 16 * r);
#pragma GCC unroll 6
            for (int c = 0; c < 6; c++) {
                if (c < C) sum[c] = _mm512_add_ps(sum[c], _mm512_mul_ps(_mm512_set1_ps(e[r * 8 + c]), vr));
            }
        }
#pragma GCC unroll 6
        for (int c = 0; c < 6; c++) {
            if (c < C) cur[c] = _mm512_sub_ps(clean ? cur[c] : _mm512_setzero_ps(), sum[c]);
        }
    }
    if (!set && v == nullptr) return;
#pragma GCC unroll 6
    for (int c = 0; c < 6; c++) {
        if (c < C) _mm512_storeu_ps(block + 16 * c, cur[c]);
    }
}

// One lane per row of every body's and primary constraint's solution (six rows of up to four
// four-lane registers each), for the batched responses. Shared by every tree: a batch is
// solved whole before the next, on the game thread only, and one set stays in the cache where
// one per figure would not.
struct Lanes {
    alignas(64) float body[6 * 16];
    alignas(64) float constraint[6 * 16];
    // A seeded body's row forces in their lanes (zero in the others), the start of its slots.
    alignas(64) float seed[6 * 16];
};
std::vector<Lanes> lanes;

// A lane block of the tree's storage as registers (the vector type may alias floats).
inline __m128* Reg(float* lanes) { return reinterpret_cast<__m128*>(lanes); }

// The 6 H registers of a block cleared one by one: a loop of stores would become a call to
// clear memory.
template <int H>
inline void ClearLanesOf(__m128* v) {
    const __m128 zero = _mm_setzero_ps();
#pragma GCC unroll 24
    for (int k = 0; k < 6 * H; k++) v[k] = zero;
}

#if defined(ORVAN_AF_LANES_AVX2)
// A block's six rows cleared or copied as one register each, for the widths whose products load
// a row whole: a row stored as four-lane registers and read back as one wider register waits on
// the stores, where stores of its own width pass their floats on at once.
[[gnu::target("avx2")]] void ClearLanesWide(__m128* v) {
    float* p = reinterpret_cast<float*>(v);
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) _mm256_storeu_ps(p + 8 * q, _mm256_setzero_ps());
}

[[gnu::target("avx512f")]] void ClearLanesWidest(__m128* v) {
    float* p = reinterpret_cast<float*>(v);
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) _mm512_storeu_ps(p + 16 * q, _mm512_setzero_ps());
}

[[gnu::target("avx2")]] void CopyLanesWide(__m128* to, const __m128* from) {
    float* p = reinterpret_cast<float*>(to);
    const float* f = reinterpret_cast<const float*>(from);
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) _mm256_storeu_ps(p + 8 * q, _mm256_loadu_ps(f + 8 * q));
}

[[gnu::target("avx512f")]] void CopyLanesWidest(__m128* to, const __m128* from) {
    float* p = reinterpret_cast<float*>(to);
    const float* f = reinterpret_cast<const float*>(from);
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) _mm512_storeu_ps(p + 16 * q, _mm512_loadu_ps(f + 16 * q));
}
#endif

inline void ClearLanes(Width width, __m128* v, int H) {
#if defined(ORVAN_AF_LANES_AVX2)
    if (width == Width::Widest) return ClearLanesWidest(v);
    if (width == Width::Wide) return ClearLanesWide(v);
#else
    (void)width;
#endif
    if (H == 4) return ClearLanesOf<4>(v);
    if (H == 2) return ClearLanesOf<2>(v);
    ClearLanesOf<1>(v);
}

// The 6 H registers of a block copied one by one.
template <int H>
inline void CopyLanesOf(__m128* to, const __m128* from) {
#pragma GCC unroll 24
    for (int k = 0; k < 6 * H; k++) to[k] = from[k];
}

inline void CopyLanes(Width width, __m128* to, const __m128* from, int H) {
#if defined(ORVAN_AF_LANES_AVX2)
    if (width == Width::Widest) return CopyLanesWidest(to, from);
    if (width == Width::Wide) return CopyLanesWide(to, from);
#else
    (void)width;
#endif
    if (H == 4) return CopyLanesOf<4>(to, from);
    if (H == 2) return CopyLanesOf<2>(to, from);
    CopyLanesOf<1>(to, from);
}

// Row q of a slot block (H registers) to the run at q * stride, the registers stored one by one:
// a loop over H became a string copy per row, slower than the stores.
template <int H>
inline void StoreRunsOf(float* at, size_t stride, const __m128* slot) {
#pragma GCC unroll 6
    for (int q = 0; q < 6; q++) {
#pragma GCC unroll 4
        for (int h = 0; h < H; h++) _mm_storeu_ps(at + size_t(q) * stride + size_t(4 * h), slot[q * H + h]);
    }
}

inline void StoreRuns(float* at, size_t stride, const __m128* slot, int H) {
    if (H == 4) return StoreRunsOf<4>(at, stride, slot);
    if (H == 2) return StoreRunsOf<2>(at, stride, slot);
    StoreRunsOf<1>(at, stride, slot);
}

}  // namespace
#endif

void hxAFTree::AllowWidestLanes(bool allow) { allowWidestLanes = allow; }

int hxAFTree::ResponseBatch() {
#if defined(ORVAN_AF_LANES_AVX2)
    if (allowWidestLanes && hxSimdHasAVX2() && hxSimdHasAVX512F()) return RESPONSE_BATCH;
#endif
    return 8;
}

void hxAFTree::Responses(const hxAFConstraint* const* constraints, const int* rows, const int* auxiliaryIndexes,
                         int count) const {
    const int numBodies = sortedBodies.Num();
    bool batched = count > 1 && count <= RESPONSE_BATCH && numBodies > 1 && blocksValid &&
                   transposed.Num() == numBodies && parentIndex.Num() == numBodies &&
                   sortedBodies[0]->responseColumns != nullptr;
#if !defined(__SSE2__)
    batched = false;
#endif
    if (!batched) {
        for (int n = 0; n < count; n++) Response(constraints[n], rows[n], auxiliaryIndexes[n]);
        return;
    }
#if defined(__SSE2__)
    static_assert(RESPONSE_BATCH == 16, "a batch is the lanes of at most four registers");
    // Registers per row: one for up to four rows, two for up to eight, four for more.
    const int H = count > 8 ? 4 : count > 4 ? 2 : 1;
    const int rowFloats = 4 * H;
#if defined(ORVAN_AF_LANES_AVX2)
    const Width wide = H == 2 && hxSimdHasAVX2()                                           ? Width::Wide
                       : H == 4 && allowWidestLanes && hxSimdHasAVX2() && hxSimdHasAVX512F() ? Width::Widest
                                                                                           : Width::Narrow;
#else
    const Width wide = Width::Narrow;
#endif
    lanes.resize(size_t(numBodies));
    // The storage of the lanes and the tree's lists, taken once: a register store may alias
    // anything, so through the containers every address reloaded their storage after each one.
    Lanes* const lane = lanes.data();
    hxAFBody* const* const sorted = sortedBodies.Ptr();
    const TransposedBlocks* const blocks = transposed.Ptr();
    const int* const parentAt = parentIndex.Ptr();
    const int* const childAt = childIndex.Ptr();
    const int* const childFrom = childFirst.Ptr();
    // A figure has at most 255 bodies.
    uint8_t bodyZero[256];
    uint8_t constraintZero[256];
    if (numBodies > 256) {
        for (int n = 0; n < count; n++) Response(constraints[n], rows[n], auxiliaryIndexes[n]);
        return;
    }
    // A block is cleared only where it is read before it is written: a zero block's first
    // subtraction writes 0 - sum instead, and most blocks are never read as zero.
    uint8_t bodyClean[256];
    uint8_t constraintClean[256];
    // Bodies a row of the batch is seeded in: only their slots gather forces.
    uint8_t seededBody[256];
    for (int i = 0; i < numBodies; i++) {
        bodyZero[i] = 1;
        constraintZero[i] = 1;
        bodyClean[i] = 0;
        constraintClean[i] = 0;
        seededBody[i] = 0;
    }
    const auto cleanBody = [&](int i) {
        if (!bodyClean[i]) ClearLanes(wide, Reg(lane[i].body), H);
        bodyClean[i] = 1;
    };
    const auto cleanConstraint = [&](int i) {
        if (!constraintClean[i]) ClearLanes(wide, Reg(lane[i].constraint), H);
        constraintClean[i] = 1;
    };
    // out -= the product, or out = 0 - the product into a block not yet written.
    const auto subtract = [&](uint8_t& clean, __m128* out, const float* e, int stride, int R, int C,
                              const __m128* v) {
        if (clean) {
            LanesTimesBy<Op::Sub>(wide, out, e, stride, R, C, H, v);
        } else {
            LanesTimesBy<Op::Negate>(wide, out, e, stride, R, C, H, v);
        }
        clean = 1;
    };

    // The seeds, lane by lane, as Response makes them: the negated force in the body's lane of
    // its solution, and the force itself in the same lane of the body's slot start.
    const hxAFBody* lastSeeded[2] = {nullptr, nullptr};
    int lastSeededIndex[2] = {-1, -1};
    for (int n = 0; n < count; n++) {
        const hxAFConstraint* constraint = constraints[n];
        const auto seed = [&](const hxAFBody* body, const float* rowForce) {
            // A constraint's rows come together, so most rows seed the bodies the last one did.
            int i;
            if (body == lastSeeded[0]) {
                i = lastSeededIndex[0];
            } else if (body == lastSeeded[1]) {
                i = lastSeededIndex[1];
            } else {
                i = SortedIndex(body);
                lastSeeded[1] = lastSeeded[0];
                lastSeededIndex[1] = lastSeededIndex[0];
                lastSeeded[0] = body;
                lastSeededIndex[0] = i;
            }
            if (i < 0) return;
            cleanBody(i);
            if (!seededBody[i]) ClearLanes(wide, Reg(lane[i].seed), H);
            seededBody[i] = 1;
            float* s = lane[i].body;
            float* start = lane[i].seed;
            for (int k = 0; k < 6; k++) {
                s[k * rowFloats + n] = -rowForce[k];
                start[k * rowFloats + n] = rowForce[k];
            }
            bodyZero[i] = 0;
        };
        if (constraint->body1 != nullptr && constraint->body1->tree == this) {
            seed(constraint->body1, constraint->J1[rows[n]]);
        }
        if (constraint->body2 != nullptr && constraint->body2->tree == this) {
            seed(constraint->body2, constraint->J2[rows[n]]);
        }
    }

    // Leaves up, as Solve.
    for (int i = numBodies - 1; i >= 0; i--) {
        Lanes& own = lane[i];
        for (int j = childFrom[i]; j < childFrom[i + 1]; j++) {
            const int child = childAt[j];
            const hxAFBody* childBody = sorted[child];
            const hxAFConstraint* c = childBody->primaryConstraint;
            Lanes& below = lane[child];
            const int n = c->s.GetSize();
            if (!bodyZero[(child)]) {
                subtract(constraintClean[child], Reg(below.constraint), childBody->J.ToFloatPtr(), n, 6, n,
                         Reg(below.body));
                constraintZero[(child)] = 0;
            }
            if (!constraintZero[(child)]) {
                subtract(bodyClean[i], Reg(own.body), c->J.ToFloatPtr(), 6, n, 6, Reg(below.constraint));
                bodyZero[(i)] = 0;
            }
        }
    }

    // Root down, as SolveDownTransposed; the lowest index of the batch decides what is skipped,
    // so every lane has at least what its own response would have.
    const bool symmetry = SymmetryOn();
    const int lowest = auxiliaryIndexes[0];
    for (int i = 0; i < numBodies; i++) {
        const hxAFBody* body = sorted[i];
        const TransposedBlocks& t = blocks[i];
        const hxAFConstraint* c = body->primaryConstraint;
        Lanes& own = lane[i];
        const bool parent = childFrom[i + 1] > childFrom[i];
        if (c == nullptr) {
            if (parent) {
                cleanBody(i);
                LanesTimesBy<Op::Set>(wide, Reg(own.body), &t.bodyInvI[0][0], 8, 6, 6, H, Reg(own.body));
            }
            continue;
        }
        if (symmetry && body->parent->maxSubTreeAuxiliaryIndex < lowest) continue;
        const int n = c->s.GetSize();
#if defined(ORVAN_AF_LANES_AVX2)
        if (wide == Width::Widest && n >= 1 && n <= 6) {
            const int up = parentAt[i];
            const bool fromParent = !bodyZero[up];
            DownWidest(own.constraint, n, &t.invI[0][0], !constraintZero[i], &t.J[0][0], 6,
                       fromParent ? lane[up].body : nullptr, constraintClean[i] != 0);
            if (fromParent) {
                constraintClean[i] = 1;
                constraintZero[i] = 0;
            }
            if (symmetry && body->maxSubTreeAuxiliaryIndex < lowest) continue;
            if (parent) {
                cleanConstraint(i);
                DownWidest(own.body, 6, &t.bodyInvI[0][0], !bodyZero[i], &t.bodyJ[0][0], n, own.constraint,
                           bodyClean[i] != 0);
                bodyClean[i] = 1;
                bodyZero[i] = 0;
            }
            continue;
        }
#endif
        if (!constraintZero[(i)]) {
            LanesTimesBy<Op::Set>(wide, Reg(own.constraint), &t.invI[0][0], 8, n, n, H, Reg(own.constraint));
        }
        const int up = parentAt[i];
        if (!bodyZero[(up)]) {
            subtract(constraintClean[i], Reg(own.constraint), &t.J[0][0], 8, 6, n, Reg(lane[up].body));
            constraintZero[(i)] = 0;
        }
        if (symmetry && body->maxSubTreeAuxiliaryIndex < lowest) continue;
        if (parent) {
            if (!bodyZero[(i)]) LanesTimesBy<Op::Set>(wide, Reg(own.body), &t.bodyInvI[0][0], 8, 6, 6, H, Reg(own.body));
            cleanConstraint(i);
            subtract(bodyClean[i], Reg(own.body), &t.bodyJ[0][0], 8, n, 6, Reg(own.constraint));
            bodyZero[(i)] = 0;
        }
    }

    // The slots: the seed's force (or nothing), then what the body's primary constraint and its
    // children's apply, each sum added whole as Response adds it. The slots are made and written
    // out by whole registers: lane stores read back as vectors (and the reverse) would stall on
    // every body. A seeded body's slots start from its seed lanes, written beside its solution's
    // seeds long before: a lane-by-lane merge of the rows' forces here cost a test per row of
    // the batch for every seeded body.
    for (int i = 0; i < numBodies; i++) {
        hxAFBody* body = sorted[i];
        if (symmetry && body->maxAuxiliaryIndex < lowest) continue;
        int numKept = count;
        if (symmetry && body->maxAuxiliaryIndex < auxiliaryIndexes[count - 1]) {
            numKept = 0;
            while (body->maxAuxiliaryIndex >= auxiliaryIndexes[numKept]) numKept++;
        }
#if defined(ORVAN_AF_LANES_AVX2)
        if (wide == Width::Widest && numKept > 0) {
            SlotTerm terms[16];
            int numTerms = 0;
            const int lastTerm = childFrom[i + 1] - childFrom[i] + (body->primaryConstraint != nullptr ? 1 : 0);
            if (lastTerm <= 16) {
                if (const hxAFConstraint* p = body->primaryConstraint) {
                    cleanConstraint(i);
                    if (p->J1.GetNumRows() > 0) terms[numTerms++] = {p->J1.ToFloatPtr(), p->J1.GetNumRows(), lane[i].constraint};
                }
                for (int j = childFrom[i]; j < childFrom[i + 1]; j++) {
                    const int child = childAt[j];
                    const hxAFConstraint* q = sorted[child]->primaryConstraint;
                    cleanConstraint(child);
                    if (q->J2.GetNumRows() > 0) terms[numTerms++] = {q->J2.ToFloatPtr(), q->J2.GetNumRows(), lane[child].constraint};
                }
                int responses = body->numResponses;
                SlotsWidest(body->responseColumns + size_t(responses), size_t(body->responseColumnStride),
                            seededBody[i] ? lane[i].seed : nullptr, terms, numTerms);
                for (int j = 0; j < numKept; j++) body->responseIndex[responses++] = auxiliaryIndexes[j];
                body->numResponses = responses;
                continue;
            }
        }
#endif
        // Most bodies carry none of the batch's rows: their slots start at zero.
        __m128 slot[6 * 4];
        if (seededBody[i]) {
            CopyLanes(wide, slot, Reg(lane[i].seed), H);
        } else {
            ClearLanes(wide, slot, H);
        }

        if (const hxAFConstraint* p = body->primaryConstraint) {
            cleanConstraint(i);
            LanesTimesBy<Op::Add>(wide, slot, p->J1.ToFloatPtr(), 6, p->J1.GetNumRows(), 6, H, Reg(lane[i].constraint));
        }
        for (int j = childFrom[i]; j < childFrom[i + 1]; j++) {
            const int child = childAt[j];
            const hxAFConstraint* q = sorted[child]->primaryConstraint;
            cleanConstraint(child);
            LanesTimesBy<Op::Add>(wide, slot, q->J2.ToFloatPtr(), 6, q->J2.GetNumRows(), 6, H,
                                Reg(lane[child].constraint));
        }
        // Row q of the lanes is float q of the batch's responses, so each row goes whole to the
        // body's run q. The indexes rise, so the lanes the body keeps are the first ones; the
        // lanes past them land where the body's next responses go (or in the runs' spare floats
        // past the last), and are written over or never read.
        if (numKept == 0) continue;
        int responses = body->numResponses;
        StoreRuns(body->responseColumns + size_t(responses), size_t(body->responseColumnStride), slot, H);
        for (int j = 0; j < numKept; j++) body->responseIndex[responses++] = auxiliaryIndexes[j];
        body->numResponses = responses;
    }
#endif
}

void hxAFTree::CalculateForces(float timeStep) const {
    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        const hxVec6& external = body->current->externalForce;
        const float* aux = body->auxForce.ToFloatPtr();
        float* total = body->totalForce.ToFloatPtr();
        for (int k = 0; k < 6; k++) total[k] = external[k] + aux[k];
    }
    if (sortedBodies.Num() == 1) return;

    // A step of no length has no velocity term to divide by.
    const float invStep = timeStep > 0.0f ? 1.0f / timeStep : 0.0f;
    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        float* acceleration = body->acceleration.ToFloatPtr();
        body->InverseWorldSpatialInertiaMultiply(acceleration, body->totalForce.ToFloatPtr());
        const hxVec6& velocity = body->current->spatialVelocity;
        for (int k = 0; k < 6; k++) acceleration[k] += velocity[k] * invStep;
        if (hxAFConstraint* c = body->primaryConstraint) {
            ConstraintRightHandSide(*c, invStep);
            c->flags.isZero = false;
        }
        ClearSmall(body->s);
        body->SetFlag(AF_BODY_SOLUTION_ZERO, true);
    }

    Solve(0);

    for (int i = 0; i < sortedBodies.Num(); i++) {
        hxAFBody* body = sortedBodies[i];
        if (hxAFConstraint* p = body->primaryConstraint) {
            TransMulVec<Op::Add>(body->totalForce.ToFloatPtr(), p->J1, p->lm.ToFloatPtr());
        }
        for (int j = 0; j < body->children.Num(); j++) {
            hxAFConstraint* q = body->children[j]->primaryConstraint;
            TransMulVec<Op::Add>(body->totalForce.ToFloatPtr(), q->J2, q->lm.ToFloatPtr());
        }
    }
}

void hxAFTree::UpdateSubtreeAuxiliaryIndex() const {
    for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
        hxAFBody* body = sortedBodies[i];
        body->maxSubTreeAuxiliaryIndex = body->maxAuxiliaryIndex;
        for (int j = 0; j < body->children.Num(); j++) {
            const int childIndex = body->children[j]->maxSubTreeAuxiliaryIndex;
            if (childIndex > body->maxSubTreeAuxiliaryIndex) body->maxSubTreeAuxiliaryIndex = childIndex;
        }
    }
}

void hxAFTree::DebugDraw(const hxVec4& color) const {
    if (gameLocal.renderWorld == nullptr) return;
    for (int i = 1; i < sortedBodies.Num(); i++) {
        const hxAFBody* body = sortedBodies[i];
        gameLocal.renderWorld->DrawDebugArrow(color, body->parent->current->worldOrigin, body->current->worldOrigin,
                                              1, 0);
    }
}
