// hxMatX::Test, the matrix self check: every factorisation, inverse, update and eigen solver is
// compared with an independent route to the same result on one seeded 6 x 6 matrix, and each
// failed comparison is reported by one developer warning naming the routine.
#include "baselib/math/MatX.h"

#include "baselib/Lib.h"
#include "baselib/math/MatXTestSeam.h"
#include "framework/Common.h"

#include <cmath>
#include <initializer_list>

// Checks the matrix routines on one 6 x 6 symmetric matrix A by reaching each result two ways. X
// takes the routine under check, often an update of an existing inverse or factorisation, while Y
// changes the plain matrix and inverts or factors it from scratch; other checks multiply back to A
// or to the identity. Each checked routine's result passes through Tamper, where an installed hook
// can alter it before the comparison. A failed comparison warns through the common service, is
// silent without one, and does not stop the later checks.
hxMatXTestTamper hxMatXTestTamperHook = nullptr;

namespace {

// Largest allowed absolute difference per entry, not scaled by the size of the values.
constexpr float kTolerance = 1e-4f;
constexpr float kUpdateTolerance = 1e-3f;   // row/column and decrement updates
constexpr int kSize = 6;

// A literal format keeps the messages free of format directives.
#define HX_MATX_CHECK(ok, message)                                                         \
    do {                                                                                   \
        if (!(ok) && hxLib::commonService != nullptr) hxLib::commonService->DeveloperWarning(message); \
    } while (0)

// Called between a routine and its comparison, so a hook that alters the result can show that the
// check notices. The names match those in the warnings without the class prefix.
void Tamper(const char* routine, hxMatX& result) {
    if (hxMatXTestTamperHook != nullptr) hxMatXTestTamperHook(routine, result);
}

// Element-wise within t; a NaN difference fails, and so do differing dimensions.
bool Equal(const hxMatX& p, const hxMatX& q, float t) {
    if (p.numRows != q.numRows || p.numColumns != q.numColumns) return false;
    const int n = p.numRows * p.numColumns;
    for (int k = 0; k < n; k++) {
        if (!(std::fabs(p.mat[k] - q.mat[k]) <= t)) return false;
    }
    return true;
}

bool IsIdentity(const hxMatX& p, float t) {
    if (p.numRows != p.numColumns) return false;
    for (int i = 0; i < p.numRows; i++) {
        for (int j = 0; j < p.numColumns; j++) {
            const float expected = i == j ? 1.0f : 0.0f;
            if (!(std::fabs(p[i][j] - expected) <= t)) return false;
        }
    }
    return true;
}

void RandomVector(hxVecX& v, int n, int seed) { v.Random(n, seed, 0.0f, 1.0f); }

void Column(hxVecX& v, const hxMatX& m, int c) {
    v.SetSize(m.numRows);
    for (int i = 0; i < m.numRows; i++) v.p[i] = m[i][c];
}

void Row(hxVecX& v, const hxMatX& m, int r) {
    v.SetSize(m.numColumns);
    for (int j = 0; j < m.numColumns; j++) v.p[j] = m[r][j];
}

// Used to cut a triangular input from A and to leave only the lower triangle of an in-place
// symmetric factor in a comparison.
void ZeroStrictUpper(hxMatX& m) {
    for (int i = 0; i < m.numRows; i++)
        for (int j = i + 1; j < m.numColumns; j++) m[i][j] = 0.0f;
}

void ZeroStrictLower(hxMatX& m) {
    for (int i = 0; i < m.numRows; i++)
        for (int j = 0; j < i && j < m.numColumns; j++) m[i][j] = 0.0f;
}

// X * A must give the identity.
bool InverseOf(hxMatX& X, const hxMatX& A) {
    // X is overwritten by the product, so callers must be done with the inverse. For square
    // matrices a left inverse is also a right one, so one product is enough.
    X = X * A;
    return IsIdentity(X, kTolerance);
}

// Y = B' X straight into Y, as the vector processor's transposed product does.
void TransposeMultiplyInto(hxMatX& Y, const hxMatX& B, const hxMatX& X) {
    // Y must be neither B nor X, since it is resized and filled while both are read. With a
    // symmetric B the result equals B X.
    Y.SetSize(B.numColumns, X.numColumns);
    for (int i = 0; i < B.numColumns; i++) {
        for (int j = 0; j < X.numColumns; j++) {
            float sum = 0.0f;
            for (int k = 0; k < B.numRows; k++) sum += B[k][i] * X[k][j];
            Y[i][j] = sum;
        }
    }
}

// The row/column vector of the Cholesky check: small, seeded by row.
void CholeskyRowColumnVector(hxVecX& v, int r) {
    // Cholesky needs a positive definite matrix, so the vector is scaled down to entries of at
    // most about 0.1 to keep the change to row and column small.
    RandomVector(v, kSize, (r == 0 || r == 2) ? 1 : 0);
    for (int i = 0; i < v.size; i++) v.p[i] *= 0.1f;
}

// Start of the symmetric increment checks: X the leading block of B = M M', v B's last row.
void SymmetricIncrementStart(hxMatX& X, hxMatX& Y, hxMatX& B, hxVecX& v) {
    // B is the full 7 x 7 product and X its leading 6 x 6 block, so bordering X with B's last row
    // gives B again, which is positive definite whenever the random matrix is nonsingular.
    X.Random(kSize + 1, kSize + 1, 0, 0.0f, 1.0f);
    B = X * X.Transpose();
    // The row stride changes with the column count, so the block is copied afresh from B.
    X.SetSize(kSize, kSize);
    for (int i = 0; i < kSize; i++)
        for (int j = 0; j < kSize; j++) X[i][j] = B[i][j];
    Y = X;
    Row(v, B, kSize);
}

}  // namespace

void hxMatX::Test() {
    hxMatX M, A, X, Y, B, L, U, D, Q, R, Q1, R1, Q2, R2, V, W;
    hxVecX v, w, u, c, d, lambda, lambdaI;
    // One element more than kSize, because the increment checks grow the matrix to 7 rows. p1 goes
    // with the factors in X, p2 with the reference in Y.
    int p1[kSize + 1];
    int p2[kSize + 1];

    M.Random(kSize, kSize, 0, 0.0f, 1.0f);
    // M M' is symmetric, and positive definite when M is nonsingular, as the symmetric
    // factorisations and eigen solvers need. A, copied from it next, is only read after that, so
    // each check starts from the same values.
    M = M * M.Transpose();
    A = M;

    // Triangular inverses against the general inverse.
    X = A;
    ZeroStrictUpper(X);
    Y = X;
    Y.InverseSelf();
    X.LowerTriangularInverse();
    Tamper("LowerTriangularInverse", X);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::LowerTriangularInverse failed");

    X = A;
    ZeroStrictLower(X);
    Y = X;
    Y.InverseSelf();
    X.UpperTriangularInverse();
    Tamper("UpperTriangularInverse", X);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::UpperTriangularInverse failed");

    X = A;
    X.Inverse_GaussJordan();
    Tamper("Inverse_GaussJordan", X);
    HX_MATX_CHECK(InverseOf(X, A), "hxMatX::Inverse_GaussJordan failed");

    // Inverse updates.
    X = A;
    Y = A;
    RandomVector(v, kSize, 2);
    RandomVector(w, kSize, 1);
    // X is inverted first and then updated, Y is updated first and then inverted; the two orders
    // must meet in the same inverse.
    X.Inverse_GaussJordan();
    Y.UpdateRankOne(v, w, 1.0f);
    Y.Inverse_GaussJordan();
    X.Inverse_UpdateRankOne(v, w, 1.0f);
    Tamper("Inverse_UpdateRankOne", X);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Inverse_UpdateRankOne failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        RandomVector(v, kSize, 1);
        RandomVector(w, kSize, 2);
        // v is for column r and w for row r, which cross at the diagonal; zeroing w there leaves
        // that entry's change to v alone.
        w.p[r] = 0.0f;
        X.Inverse_GaussJordan();
        Y.UpdateRowColumn(v, w, r);
        Y.Inverse_GaussJordan();
        X.Inverse_UpdateRowColumn(v, w, r);
        Tamper("Inverse_UpdateRowColumn", X);
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::Inverse_UpdateRowColumn failed");
    }

    X = A;
    Y = A;
    RandomVector(v, kSize + 1, 1);
    RandomVector(w, kSize + 1, 2);
    // The seventh elements of v and w both belong to the new corner entry, so w's is zeroed and v
    // supplies it.
    w.p[kSize] = 0.0f;
    X.Inverse_GaussJordan();
    Y.UpdateIncrement(v, w);
    Y.Inverse_GaussJordan();
    X.Inverse_UpdateIncrement(v, w);
    Tamper("Inverse_UpdateIncrement", X);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Inverse_UpdateIncrement failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        // The column and row to remove are taken from A, since X will hold only the inverse by the
        // time of the update.
        Column(v, A, r);
        Row(w, A, r);
        X.Inverse_GaussJordan();
        Y.RemoveRowColumn(r);
        Y.Inverse_GaussJordan();
        X.Inverse_UpdateDecrement(v, w, r);
        Tamper("Inverse_UpdateDecrement", X);
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::Inverse_UpdateDecrement failed");
    }

    // LU.
    X = A;
    // No permutation array is passed, so L * U is compared with A directly, without reordering
    // rows.
    X.LU_Factor(nullptr);
    Tamper("LU_Factor", X);
    X.LU_UnpackFactors(L, U);
    X = L * U;
    HX_MATX_CHECK(Equal(A, X, kTolerance), "hxMatX::LU_Factor failed");

    // Reference LU factors rebuilt into the matrix they represent.
    auto luReference = [&]() {
        // The same matrix can have different LU factors under different row orders, so the update
        // checks compare products, not factors. Y goes in as a matrix and comes out as the product
        // of its factors.
        Y.LU_Factor(p2);
        Y.LU_MultiplyFactors(B, p2);
        Y = B;
    };
    auto luRebuilt = [&]() {
        X.LU_MultiplyFactors(B, p1);
        X = B;
    };

    X = A;
    Y = A;
    RandomVector(v, kSize, 2);
    RandomVector(w, kSize, 1);
    X.LU_Factor(p1);
    Y.UpdateRankOne(v, w, 1.0f);
    luReference();
    X.LU_UpdateRankOne(v, w, 1.0f, p1);
    Tamper("LU_UpdateRankOne", X);
    luRebuilt();
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::LU_UpdateRankOne failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        RandomVector(v, kSize, 1);
        RandomVector(w, kSize, 2);
        w.p[r] = 0.0f;
        X.LU_Factor(p1);
        Y.UpdateRowColumn(v, w, r);
        luReference();
        X.LU_UpdateRowColumn(v, w, r, p1);
        Tamper("LU_UpdateRowColumn", X);
        luRebuilt();
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::LU_UpdateRowColumn failed");
    }

    X = A;
    Y = A;
    RandomVector(v, kSize + 1, 1);
    RandomVector(w, kSize + 1, 2);
    w.p[kSize] = 0.0f;
    X.LU_Factor(p1);
    Y.UpdateIncrement(v, w);
    luReference();
    X.LU_UpdateIncrement(v, w, p1);
    Tamper("LU_UpdateIncrement", X);
    luRebuilt();
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::LU_UpdateIncrement failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        Column(v, A, r);
        Row(w, A, r);
        X.LU_Factor(p1);
        // u is row p1[r] of A, so it can be fetched only after LU_Factor has filled p1, and is
        // taken before the update receives p1.
        Row(u, A, p1[r]);
        Y.RemoveRowColumn(r);
        luReference();
        X.LU_UpdateDecrement(v, w, u, r, p1);
        Tamper("LU_UpdateDecrement", X);
        luRebuilt();
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::LU_UpdateDecrement failed");
    }

    Y = A;
    Y.LU_Factor(nullptr);
    Y.LU_Inverse(X, nullptr);
    Tamper("LU_Inverse", X);
    HX_MATX_CHECK(InverseOf(X, A), "hxMatX::LU_Inverse failed");

    // QR.
    c.SetSize(kSize);
    d.SetSize(kSize);
    X = A;
    X.QR_Factor(c, d);
    Tamper("QR_Factor", X);
    X.QR_UnpackFactors(Q, R, c, d);
    X = Q * R;
    HX_MATX_CHECK(Equal(A, X, kTolerance), "hxMatX::QR_Factor failed");

    // Q1 and R1 are unpacked at once, because qrReference factors Y into the same c and d.
    auto qrStart = [&]() {
        X.QR_Factor(c, d);
        X.QR_UnpackFactors(Q1, R1, c, d);
    };
    auto qrReference = [&]() {
        Y.QR_Factor(c, d);
        Y.QR_UnpackFactors(Q2, R2, c, d);
        Y = Q2 * R2;
    };

    c.SetSize(kSize);
    d.SetSize(kSize);
    X = A;
    Y = A;
    RandomVector(v, kSize, 0);
    RandomVector(w, kSize, 0);
    qrStart();
    Y.UpdateRankOne(v, w, 1.0f);
    qrReference();
    Q1.QR_UpdateRankOne(R1, v, w, 1.0f);
    Tamper("QR_UpdateRankOne", R1);
    X = Q1 * R1;
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::QR_UpdateRankOne failed");

    for (int r = 0; r < kSize; r++) {
        c.SetSize(kSize);
        d.SetSize(kSize);
        X = A;
        Y = A;
        RandomVector(v, kSize, 1);
        RandomVector(w, kSize, 2);
        w.p[r] = 0.0f;
        qrStart();
        Y.UpdateRowColumn(v, w, r);
        qrReference();
        Q1.QR_UpdateRowColumn(R1, v, w, r);
        Tamper("QR_UpdateRowColumn", R1);
        X = Q1 * R1;
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::QR_UpdateRowColumn failed");
    }

    // The reference factors a 7 x 7 matrix here, so c and d need seven elements.
    c.SetSize(kSize + 1);
    d.SetSize(kSize + 1);
    X = A;
    Y = A;
    RandomVector(v, kSize + 1, 1);
    RandomVector(w, kSize + 1, 2);
    w.p[kSize] = 0.0f;
    qrStart();
    Y.UpdateIncrement(v, w);
    qrReference();
    Q1.QR_UpdateIncrement(R1, v, w);
    Tamper("QR_UpdateIncrement", R1);
    X = Q1 * R1;
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::QR_UpdateIncrement failed");

    for (int r = 0; r < kSize; r++) {
        c.SetSize(kSize + 1);
        d.SetSize(kSize + 1);
        X = A;
        Y = A;
        Column(v, A, r);
        Row(w, A, r);
        qrStart();
        Y.RemoveRowColumn(r);
        qrReference();
        Q1.QR_UpdateDecrement(R1, v, w, r);
        Tamper("QR_UpdateDecrement", R1);
        X = Q1 * R1;
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::QR_UpdateDecrement failed");
    }

    // c and d keep the seven elements of the last check.
    Y = A;
    Y.QR_Factor(c, d);
    Y.QR_Inverse(X, c, d);
    Tamper("QR_Inverse", X);
    HX_MATX_CHECK(InverseOf(X, A), "hxMatX::QR_Inverse failed");

    // Singular value decomposition.
    X = A;
    V.Zero(kSize, kSize);
    w.Zero(kSize);
    // X becomes U here, and w and V are filled; the return value is not read, so a failure can
    // show only in the comparison.
    X.SVD_Factor(w, V);
    Tamper("SVD_Factor", X);
    W.Zero(w.size, w.size);
    for (int i = 0; i < w.size; i++) W[i][i] = w.p[i];
    // The product needs V transposed, as SVD_Factor returns V itself.
    V = V.Transpose();
    X = (X * W) * V;
    HX_MATX_CHECK(Equal(A, X, kTolerance), "hxMatX::SVD_Factor failed");

    Y = A;
    Y.SVD_Factor(w, V);
    // SVD_Inverse does not size its output; X is already 6 x 6 from the product above. SVD_Factor
    // has just overwritten the transposed V.
    Y.SVD_Inverse(X, w, V);
    Tamper("SVD_Inverse", X);
    HX_MATX_CHECK(InverseOf(X, A), "hxMatX::SVD_Inverse failed");

    // Cholesky.
    X = A;
    X.Cholesky_Factor();
    Tamper("Cholesky_Factor", X);
    X.Cholesky_MultiplyFactors(Y);
    HX_MATX_CHECK(Equal(A, Y, kTolerance), "hxMatX::Cholesky_Factor failed");

    X = A;
    Y = A;
    RandomVector(v, kSize, 0);
    X.Cholesky_Factor();
    // Only the lower triangle takes part in this comparison, so what is left above the diagonal is
    // cleared in both matrices.
    ZeroStrictUpper(X);
    Y.UpdateRankOneSymmetric(v, 1.0f);
    Y.Cholesky_Factor();
    ZeroStrictUpper(Y);
    X.Cholesky_UpdateRankOne(v, 1.0f, 0);
    Tamper("Cholesky_UpdateRankOne", X);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Cholesky_UpdateRankOne failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        CholeskyRowColumnVector(v, r);
        X.Cholesky_Factor();
        ZeroStrictUpper(X);
        Y.UpdateRowColumnSymmetric(v, r);
        Y.Cholesky_Factor();
        ZeroStrictUpper(Y);
        X.Cholesky_UpdateRowColumn(v, r);
        Tamper("Cholesky_UpdateRowColumn", X);
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::Cholesky_UpdateRowColumn failed");
    }

    // v gets seven elements, the new row's six entries and the corner, so the grown matrix is B.
    SymmetricIncrementStart(X, Y, B, v);
    X.Cholesky_Factor();
    Y.UpdateIncrementSymmetric(v);
    Y.Cholesky_Factor();
    X.Cholesky_UpdateIncrement(v);
    Tamper("Cholesky_UpdateIncrement", X);
    ZeroStrictUpper(X);
    ZeroStrictUpper(Y);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Cholesky_UpdateIncrement failed");

    // Only the two extremes are tried: removing the first row can change all of the remaining
    // factor, while removing the last leaves the leading part as it is.
    for (int r : {0, kSize - 1}) {
        X = A;
        Y = A;
        Column(v, A, r);
        X.Cholesky_Factor();
        Y.RemoveRowColumn(r);
        Y.Cholesky_Factor();
        X.Cholesky_UpdateDecrement(v, r);
        Tamper("Cholesky_UpdateDecrement", X);
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::Cholesky_UpdateDecrement failed");
    }

    Y = A;
    Y.Cholesky_Factor();
    Y.Cholesky_Inverse(X);
    Tamper("Cholesky_Inverse", X);
    HX_MATX_CHECK(InverseOf(X, A), "hxMatX::Cholesky_Inverse failed");

    // L D L'.
    X = A;
    X.LDLT_Factor();
    Tamper("LDLT_Factor", X);
    X.LDLT_MultiplyFactors(Y);
    HX_MATX_CHECK(Equal(A, Y, kTolerance), "hxMatX::LDLT_Factor failed");

    // A second route from the same packed factors: L and D are taken apart and multiplied as full
    // matrices, which checks the unpacking too.
    X.LDLT_UnpackFactors(L, D);
    Y = (L * D) * L.Transpose();
    HX_MATX_CHECK(Equal(A, Y, kTolerance), "hxMatX::LDLT_Factor failed");

    X = A;
    Y = A;
    RandomVector(v, kSize, 0);
    X.LDLT_Factor();
    ZeroStrictUpper(X);
    Y.UpdateRankOneSymmetric(v, 1.0f);
    Y.LDLT_Factor();
    ZeroStrictUpper(Y);
    X.LDLT_UpdateRankOne(v, 1.0f, 0);
    Tamper("LDLT_UpdateRankOne", X);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::LDLT_UpdateRankOne failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        // Unlike in the Cholesky check, the vector is not scaled down: L D L' takes no square
        // roots, so it can go on with a negative pivot.
        RandomVector(v, kSize, 0);
        X.LDLT_Factor();
        ZeroStrictUpper(X);
        Y.UpdateRowColumnSymmetric(v, r);
        Y.LDLT_Factor();
        ZeroStrictUpper(Y);
        X.LDLT_UpdateRowColumn(v, r);
        Tamper("LDLT_UpdateRowColumn", X);
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::LDLT_UpdateRowColumn failed");
    }

    SymmetricIncrementStart(X, Y, B, v);
    X.LDLT_Factor();
    Y.UpdateIncrementSymmetric(v);
    Y.LDLT_Factor();
    X.LDLT_UpdateIncrement(v);
    Tamper("LDLT_UpdateIncrement", X);
    ZeroStrictUpper(X);
    ZeroStrictUpper(Y);
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::LDLT_UpdateIncrement failed");

    for (int r = 0; r < kSize; r++) {
        X = A;
        Y = A;
        Column(v, A, r);
        X.LDLT_Factor();
        Y.RemoveRowColumn(r);
        Y.LDLT_Factor();
        X.LDLT_UpdateDecrement(v, r);
        Tamper("LDLT_UpdateDecrement", X);
        HX_MATX_CHECK(Equal(X, Y, kUpdateTolerance), "hxMatX::LDLT_UpdateDecrement failed");
    }

    Y = A;
    Y.LDLT_Factor();
    Y.LDLT_Inverse(X);
    Tamper("LDLT_Inverse", X);
    HX_MATX_CHECK(InverseOf(X, A), "hxMatX::LDLT_Inverse failed");

    // Eigen solvers: A E = E diag(lambda).
    B = A;
    B.ZeroOutsideTriDiagonal();
    // B keeps the matrix, because the solver replaces X with the eigenvectors.
    X = B;
    lambda.SetSize(kSize);
    X.Eigen_SolveSymmetricTriDiagonal(lambda);
    Tamper("Eigen_SolveSymmetricTriDiagonal", X);
    // B is symmetric, so B' X is B X. Multiplying column j of X by lambda[j] then gives the other
    // side of the eigenvector equation.
    TransposeMultiplyInto(Y, B, X);
    for (int i = 0; i < kSize; i++)
        for (int j = 0; j < kSize; j++) X[i][j] *= lambda.p[j];
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Eigen_SolveSymmetricTriDiagonal failed");

    B = A;
    X = B;
    lambda.SetSize(kSize);
    X.Eigen_SolveSymmetric(lambda);
    Tamper("Eigen_SolveSymmetric", X);
    TransposeMultiplyInto(Y, B, X);
    for (int i = 0; i < kSize; i++)
        for (int j = 0; j < kSize; j++) X[i][j] *= lambda.p[j];
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Eigen_SolveSymmetric failed");

    B = A;
    X = B;
    lambda.SetSize(kSize);
    lambdaI.SetSize(kSize);
    // A is symmetric, so its eigenvalues are real and the comparison needs only lambda.
    X.Eigen_Solve(lambda, lambdaI);
    Tamper("Eigen_Solve", X);
    TransposeMultiplyInto(Y, B, X);
    for (int i = 0; i < kSize; i++)
        for (int j = 0; j < kSize; j++) X[i][j] *= lambda.p[j];
    HX_MATX_CHECK(Equal(X, Y, kTolerance), "hxMatX::Eigen_Solve failed");
}
