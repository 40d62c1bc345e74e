// hxMatX: single-precision row-major matrix whose dimensions are chosen at run time, with row and
// column surgery, products, plain updates, property tests, inverses and the LU family.
#pragma once

#include "baselib/math/VecX.h"

#include <cstdint>

class hxMatX {
public:
    static constexpr int TEMP_POOL_FLOATS = 1024;

    hxMatX() = default;
    hxMatX(int rows, int columns) { SetSize(rows, columns); }
    hxMatX(int rows, int columns, float* data) { SetData(rows, columns, data); }
    hxMatX(const hxMatX& other);
    // Takes over the storage, pool temporaries included; lets operators return them by value.
    hxMatX(hxMatX&& other) noexcept;
    ~hxMatX() { ReleaseStorage(); }

    // Copies the elements; the pool starts over once no temporary is alive.
    hxMatX& operator=(const hxMatX& other);

    const float* operator[](int row) const { return mat + row * numColumns; }
    float* operator[](int row) { return mat + row * numColumns; }

    // Temporaries: assign them at once.
    hxMatX operator*(const hxMatX& b) const;
    hxMatX Transpose() const;

    int GetNumRows() const { return numRows; }
    int GetNumColumns() const { return numColumns; }
    int GetAlloced() const { return alloced; }
    bool IsSquare() const { return numRows == numColumns; }
    const float* ToFloatPtr() const { return mat; }
    float* ToFloatPtr() { return mat; }

    // Inline: the solvers set the same small sizes again every step, and the call outweighed the work.
    void SetSize(int rows, int columns) {
        const int c = hxRoundFloatCount(rows * columns);
        if (alloced < c && alloced != -1) Reallocate(c);
        numRows = rows;
        numColumns = columns;
        ZeroSpare();
    }
    void Resize(int rows, int columns, bool makeZero = false);
    // Borrows 16-byte aligned storage that the caller keeps alive and large enough.
    void SetData(int rows, int columns, float* data);
    void SetTempSize(int rows, int columns);
    void Zero();
    void Zero(int rows, int columns) { SetSize(rows, columns); Zero(); }
    void Identity();
    void Identity(int rows, int columns) { SetSize(rows, columns); Identity(); }
    void Random(int seed, float lower = 0.0f, float upper = 1.0f);
    void Random(int rows, int columns, int seed, float lower = 0.0f, float upper = 1.0f) {
        SetSize(rows, columns);
        Random(seed, lower, upper);
    }
    const char* ToString(int precision = 2) const;

    // dst must already have numRows (Multiply) or numColumns (TransposeMultiply) elements.
    void Multiply(hxVecX& dst, const hxVecX& v) const;
    void TransposeMultiply(hxVecX& dst, const hxVecX& v) const;

    hxMatX& SwapRows(int r1, int r2);
    hxMatX& RemoveRow(int r);
    hxMatX& RemoveColumn(int c);
    hxMatX& RemoveRowColumn(int r);
    void UpdateDecrement(int r) { RemoveRowColumn(r); }
    void ZeroOutsideTriDiagonal();

    void UpdateRankOne(const hxVecX& v, const hxVecX& w, float alpha);
    void UpdateRankOneSymmetric(const hxVecX& v, float alpha);
    void UpdateRowColumn(const hxVecX& v, const hxVecX& w, int r);
    void UpdateRowColumnSymmetric(const hxVecX& v, int r);
    void UpdateIncrement(const hxVecX& v, const hxVecX& w);
    void UpdateIncrementSymmetric(const hxVecX& v);

    bool IsOrthogonal(float epsilon) const;
    bool IsOrthonormal(float epsilon) const;
    bool IsZMatrix(float epsilon) const;
    bool IsPMatrix(float epsilon) const;

    // Inverses; all leave the matrix unchanged on failure except where noted.
    bool InverseSelf();
    bool InverseFastSelf();
    hxMatX InverseFast() const;
    bool Invert();
    bool Inverse_GaussJordan();       // partly reduced on failure
    bool LowerTriangularInverse();    // rows above the zero pivot inverted on failure
    bool UpperTriangularInverse();
    bool Inverse_UpdateRankOne(const hxVecX& v, const hxVecX& w, float alpha);
    bool Inverse_UpdateRowColumn(const hxVecX& v, const hxVecX& w, int r);
    bool Inverse_UpdateIncrement(const hxVecX& v, const hxVecX& w);
    bool Inverse_UpdateDecrement(const hxVecX& v, const hxVecX& w, int r);

    // LU factors packed in place: U on and above the diagonal, L's multipliers below it.
    bool LU_Factor(int* index, float* det = nullptr);
    void LU_Solve(hxVecX& x, const hxVecX& b, const int* index) const;
    void LU_Inverse(hxMatX& inv, const int* index) const;
    void LU_UnpackFactors(hxMatX& L, hxMatX& U) const;
    void LU_MultiplyFactors(hxMatX& m, const int* index) const;
    float DeterminantGeneric() const;
    bool LU_UpdateRankOne(const hxVecX& v, const hxVecX& w, float alpha, int* index);
    bool LU_UpdateRowColumn(const hxVecX& v, const hxVecX& w, int r, int* index);
    bool LU_UpdateIncrement(const hxVecX& v, const hxVecX& w, int* index);
    bool LU_UpdateDecrement(const hxVecX& v, const hxVecX& w, const hxVecX& u, int r, int* index);

    // L D L' of a symmetric matrix in place: L below the diagonal (unit diagonal implied), D on
    // it; the strict upper triangle is never read. Fails only on an exactly zero pivot.
    bool LDLT_Factor();
    void LDLT_Solve(hxVecX& x, const hxVecX& b) const;
    void LDLT_Inverse(hxMatX& inv) const;
    void LDLT_MultiplyFactors(hxMatX& m) const;
    void LDLT_UnpackFactors(hxMatX& L, hxMatX& D) const;
    bool LDLT_UpdateRankOne(const hxVecX& v, float alpha, int offset);
    bool LDLT_UpdateRowColumn(const hxVecX& v, int r);
    bool LDLT_UpdateIncrement(const hxVecX& v);
    bool LDLT_UpdateDecrement(const hxVecX& v, int r);

    // Cholesky L L' in place (lower triangle and diagonal); the strict upper triangle is never
    // read. Fails when a pivot is not positive, a NaN pivot included.
    bool Cholesky_Factor();
    void Cholesky_Solve(hxVecX& x, const hxVecX& b) const;
    void Cholesky_Inverse(hxMatX& inv) const;
    void Cholesky_MultiplyFactors(hxMatX& m) const;
    bool Cholesky_UpdateRankOne(const hxVecX& v, float alpha, int offset);
    bool Cholesky_UpdateRowColumn(const hxVecX& v, int r);
    bool Cholesky_UpdateIncrement(const hxVecX& v);
    bool Cholesky_UpdateDecrement(const hxVecX& v, int r);
    bool IsPositiveDefinite(float epsilon) const;
    bool IsSymmetricPositiveDefinite(float epsilon) const;
    bool IsPositiveSemiDefinite(float epsilon) const;
    bool IsSymmetricPositiveSemiDefinite(float epsilon) const;

    // QR by Householder reflections, packed in place: the reflection vectors on and below the
    // diagonal, R's strict upper part above it, c[k] = |u_k|^2 / 2 and R's diagonal in d. The
    // updates work on an explicit Q (this) and R with Givens rotations.
    bool QR_Factor(hxVecX& c, hxVecX& d);
    void QR_Solve(hxVecX& x, const hxVecX& b, const hxVecX& c, const hxVecX& d) const;
    void QR_Solve(hxVecX& x, const hxVecX& b, const hxMatX& R) const;
    void QR_Inverse(hxMatX& inv, const hxVecX& c, const hxVecX& d) const;
    void QR_UnpackFactors(hxMatX& Q, hxMatX& R, const hxVecX& c, const hxVecX& d) const;
    void QR_MultiplyFactors(hxMatX& m, const hxVecX& c, const hxVecX& d) const;
    void QR_Rotate(hxMatX& R, int i, float a, float b);
    bool QR_UpdateRankOne(hxMatX& R, const hxVecX& v, const hxVecX& w, float alpha);
    bool QR_UpdateRowColumn(hxMatX& R, const hxVecX& v, const hxVecX& w, int r);
    bool QR_UpdateIncrement(hxMatX& R, const hxVecX& v, const hxVecX& w);
    bool QR_UpdateDecrement(hxMatX& R, const hxVecX& v, const hxVecX& w, int r);

    // A = U diag(w) V' for numRows >= numColumns; this becomes U, w is unsorted and non-negative.
    // Singular values below FLOAT_EPSILON count as zero in the solve, inverse and rebuild.
    bool SVD_Factor(hxVecX& w, hxMatX& V);
    void SVD_Solve(hxVecX& x, const hxVecX& b, const hxVecX& w, const hxMatX& V) const;
    void SVD_Inverse(hxMatX& inv, const hxVecX& w, const hxMatX& V) const;
    void SVD_MultiplyFactors(hxMatX& M, const hxVecX& w, const hxMatX& V) const;
    static float Hypotenuse(float a, float b);

    // Tridiagonal solve without pivoting, reading only the three central diagonals. Zero and NaN
    // pivots fail; the inverse stores every column and fails when any column's solve failed.
    bool TriDiagonal_Solve(hxVecX& x, const hxVecX& b) const;
    bool TriDiagonal_Inverse(hxMatX& inv) const;

    // Eigen solvers: the columns of this become the eigenvectors. The symmetric forms fail when
    // one eigenvalue needs a 32nd QL sweep; the general form on a zero matrix or when the QR
    // iteration does not converge.
    bool Eigen_SolveSymmetricTriDiagonal(hxVecX& eigenValues);
    bool Eigen_SolveSymmetric(hxVecX& eigenValues);
    bool Eigen_Solve(hxVecX& realEigenValues, hxVecX& imaginaryEigenValues);
    void SortEigenvaluesAscending(hxVecX& eigenValues);
    void SortEigenvaluesDescending(hxVecX& eigenValues);

    // The matrix self check: a developer warning names each routine that disagrees.
    static void Test();

    alignas(16) static float tempPool[TEMP_POOL_FLOATS];
    static int tempIndex;
    static int tempLiveCount;

    static bool InTempPool(const float* ptr) { return ptr >= tempPool && ptr < tempPool + TEMP_POOL_FLOATS; }

    int32_t numRows = 0;
    int32_t numColumns = 0;
    int32_t alloced = 0;   // floats in the block, or -1 when the storage is borrowed
    float* mat = nullptr;

private:
    void ReleaseStorage();
    // A fresh block of c floats in place of the old, whose elements are dropped.
    void Reallocate(int c);
    // Vector loops read whole groups of four: the at most three floats past the last are zero.
    void ZeroSpare() { hxZeroFloatSpare(mat, numRows * numColumns); }
    bool InverseSelf1x1();
    bool InverseSelf2x2();
    void SVD_ReduceToBidiagonal(hxVecX& w, hxVecX& e, float& N);
    void SVD_AccumulateTransforms(hxVecX& w, hxMatX& V, const hxVecX& e);
    void Eigen_ReduceToTridiagonal(hxVecX& d, float* e);
    bool Eigen_TridiagonalQL(hxVecX& d, float* e);
    void Eigen_ReduceToHessenberg(hxMatX& H);
    bool Eigen_HessenbergQR(hxMatX& H, hxVecX& realEigenValues, hxVecX& imaginaryEigenValues);
    static void DivideComplex(const float xr, const float xi, const float yr, const float yi, float& cdivr, float& cdivi);
};
