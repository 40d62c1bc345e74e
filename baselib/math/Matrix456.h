// hxMat4, hxMat5 and hxMat6: dense row-major square matrices. hxMat4 is the homogeneous
// transform (column vectors); the larger two are the blocks of the constraint solvers.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

// ---------------------------------------------------------------------------------------
// hxMat4

class hxMat4 {
public:
    // Adds no initialisation beyond what hxVec4's own default constructor does, so call Zero() or
    // Identity(), or write each row, before reading elements.
    hxMat4() = default;
    // Copies element by element, with the first index of src as the row. Explicit, so a float
    // array never turns into a matrix unasked.
    explicit hxMat4(const float src[4][4]) {
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) mat[r][c] = src[r][c];
    }
    // The four vectors become rows, not columns. With column vectors a translation therefore goes
    // into the fourth component of x, y and z, not into w.
    constexpr hxMat4(const hxVec4& x, const hxVec4& y, const hxVec4& z, const hxVec4& w) : mat{x, y, z, w} {}
    // Arguments run row by row, so xw, yw and zw are the translation of a homogeneous transform,
    // and its last row is normally 0, 0, 0, 1.
    constexpr hxMat4(float xx, float xy, float xz, float xw, float yx, float yy, float yz, float yw,
                     float zx, float zy, float zz, float zw, float wx, float wy, float wz, float ww)
        : mat{hxVec4(xx, xy, xz, xw), hxVec4(yx, yy, yz, yw), hxVec4(zx, zy, zz, zw), hxVec4(wx, wy, wz, ww)} {}
    // The transposed rotation with the translation as the last column.
    hxMat4(const hxMat3& rotation, const hxVec3& translation)
        : mat{hxVec4(rotation[0][0], rotation[1][0], rotation[2][0], translation[0]),
              hxVec4(rotation[0][1], rotation[1][1], rotation[2][1], translation[1]),
              hxVec4(rotation[0][2], rotation[1][2], rotation[2][2], translation[2]),
              hxVec4(0.0f, 0.0f, 0.0f, 1.0f)} {}
    // Returns a row, so m[r][c] reads as row then column, and m[0][3] is the x translation. The
    // index is not checked here and must be 0 to 3.
    const hxVec4& operator[](int index) const { return mat[index]; }
    hxVec4& operator[](int index) { return mat[index]; }

    hxMat4 operator+(const hxMat4& a) const {
        // Needs no initial value, because the loop assigns all four rows.
        hxMat4 m;
        for (int r = 0; r < 4; r++) m.mat[r] = mat[r] + a.mat[r];
        return m;
    }
    hxMat4 operator-(const hxMat4& a) const {
        hxMat4 m;
        for (int r = 0; r < 4; r++) m.mat[r] = mat[r] - a.mat[r];
        return m;
    }
    hxMat4 operator*(float s) const {
        hxMat4 m;
        for (int r = 0; r < 4; r++) m.mat[r] = mat[r] * s;
        return m;
    }
    // Lets the scalar stand on the left, and forwards to the member form so that both orders give
    // the same result.
    friend hxMat4 operator*(float s, const hxMat4& a) { return a * s; }
    // Under the column-vector convention (A * B) * v matches A * (B * v) up to rounding, so the
    // right-hand transform acts first. Swapping the operands generally gives a different matrix.
    hxMat4 operator*(const hxMat4& a) const {
        hxMat4 m;
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                // Terms are added in order of k. Float addition is not associative, so reordering
                // this sum can change the last bits of the result.
                float sum = 0.0f;
                for (int k = 0; k < 4; k++) sum += mat[r][k] * a.mat[k][c];
                m.mat[r][c] = sum;
            }
        }
        return m;
    }
    // Matrix times column vector.
    hxVec4 operator*(const hxVec4& v) const {
        hxVec4 out;
        // Each output element is the dot product of a row with v. Row (1, 0, 0, 5) times (2, 0, 0,
        // 1) gives 7, while a fourth component of 0 gives 2, which leaves the translation out.
        for (int r = 0; r < 4; r++) out[r] = mat[r] * v;
        return out;
    }
    hxMat4& operator+=(const hxMat4& a) {
        for (int r = 0; r < 4; r++) mat[r] += a.mat[r];
        return *this;
    }
    hxMat4& operator-=(const hxMat4& a) {
        for (int r = 0; r < 4; r++) mat[r] -= a.mat[r];
        return *this;
    }
    hxMat4& operator*=(float s) {
        for (int r = 0; r < 4; r++) mat[r] *= s;
        return *this;
    }
    // Multiplies on the right, so a is applied before the transform already held. The product is
    // built in a separate matrix before the assignment, which makes m *= m work.
    hxMat4& operator*=(const hxMat4& a) {
        *this = *this * a;
        return *this;
    }

    // Stops at the first row that hxVec4's != reports as different; no tolerance is added at this
    // level.
    bool operator==(const hxMat4& a) const {
        for (int r = 0; r < 4; r++) {
            if (mat[r] != a.mat[r]) return false;
        }
        return true;
    }
    // Defined through ==, so the two operators cannot disagree.
    bool operator!=(const hxMat4& a) const { return !(*this == a); }

    void Zero() { *this = ZERO; }
    void Identity() { *this = IDENTITY; }

    hxMat4 Transpose() const;
    // Changes this matrix and returns a reference to it for chaining, whereas Transpose() is const
    // and hands back a new one.
    hxMat4& TransposeSelf();
    // Grows with the fourth power of a uniform scale: 0.0001 times the identity has determinant
    // 1e-16, which is under the 1e-14 limit of the inverses although the matrix is invertible.
    float Determinant() const;
    // Both inverses return false and leave the matrix unchanged when a determinant they test
    // is below 1e-14 in magnitude (or not a number). The quick one also refuses matrices whose
    // leading 2x2 block or its complement is near-singular.
    bool InverseSelf();
    // Can refuse a matrix that has an inverse. Exchanging axes 0 and 1 with axes 2 and 3 has
    // determinant 1, yet its leading 2x2 block is all zeros. Check the result before using the
    // matrix as an inverse.
    bool InverseSelfQuick();

    const char* ToString(int precision = 2) const;

    // Exposes the 16 elements in row-major order, with element (r, c) at offset r * 4 + c, so
    // [1][3] is at 7. The pointer is valid only as long as the matrix lives.
    const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
    float* ToFloatPtr() { return mat[0].ToFloatPtr(); }

    // Only declared here, since the class is still incomplete inside its own body; Zero() and
    // Identity() copy from these constants.
    static const hxMat4 ZERO;
    static const hxMat4 IDENTITY;

private:
    // Rows, top to bottom. An identity rotation with translation (5, 6, 7) has mat[0] = (1, 0, 0,
    // 5).
    hxVec4 mat[4];
};

// ToFloatPtr() relies on the rows being packed without gaps. Any padding or extra member in hxVec4
// or hxMat4 stops the build here.
static_assert(sizeof(hxMat4) == 4 * 4 * sizeof(float));

// ---------------------------------------------------------------------------------------
// hxMat5

class hxMat5 {
public:
    hxMat5() = default;
    explicit hxMat5(const float src[5][5]) {
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 5; c++) mat[r][c] = src[r][c];
    }
    // Takes the rows from top to bottom.
    constexpr hxMat5(const hxVec5& v0, const hxVec5& v1, const hxVec5& v2, const hxVec5& v3, const hxVec5& v4)
        : mat{v0, v1, v2, v3, v4} {}
    // Selects a row; the index must be 0 to 4 and is not checked.
    const hxVec5& operator[](int index) const { return mat[index]; }
    hxVec5& operator[](int index) { return mat[index]; }

    hxMat5 operator+(const hxMat5& a) const {
        hxMat5 m;
        for (int r = 0; r < 5; r++) m.mat[r] = mat[r] + a.mat[r];
        return m;
    }
    hxMat5 operator-(const hxMat5& a) const {
        hxMat5 m;
        for (int r = 0; r < 5; r++) m.mat[r] = mat[r] - a.mat[r];
        return m;
    }
    hxMat5 operator*(float s) const {
        hxMat5 m;
        for (int r = 0; r < 5; r++) m.mat[r] = mat[r] * s;
        return m;
    }
    friend hxMat5 operator*(float s, const hxMat5& a) { return a * s; }
    // Every element of the result needs a whole row of this matrix and a whole column of a, so the
    // output goes to a separate matrix and both operands stay intact.
    hxMat5 operator*(const hxMat5& a) const {
        hxMat5 m;
        for (int r = 0; r < 5; r++) {
            for (int c = 0; c < 5; c++) {
                float sum = 0.0f;
                for (int k = 0; k < 5; k++) sum += mat[r][k] * a.mat[k][c];
                m.mat[r][c] = sum;
            }
        }
        return m;
    }
    // Matrix times column vector.
    hxVec5 operator*(const hxVec5& v) const {
        hxVec5 out;
        for (int r = 0; r < 5; r++) out[r] = mat[r] * v;
        return out;
    }
    hxMat5& operator+=(const hxMat5& a) {
        for (int r = 0; r < 5; r++) mat[r] += a.mat[r];
        return *this;
    }
    hxMat5& operator-=(const hxMat5& a) {
        for (int r = 0; r < 5; r++) mat[r] -= a.mat[r];
        return *this;
    }
    hxMat5& operator*=(float s) {
        for (int r = 0; r < 5; r++) mat[r] *= s;
        return *this;
    }
    hxMat5& operator*=(const hxMat5& a) {
        *this = *this * a;
        return *this;
    }

    bool operator==(const hxMat5& a) const {
        for (int r = 0; r < 5; r++) {
            if (mat[r] != a.mat[r]) return false;
        }
        return true;
    }
    bool operator!=(const hxMat5& a) const { return !(*this == a); }

    void Zero() { *this = ZERO; }
    void Identity() { *this = IDENTITY; }

    hxMat5 Transpose() const;
    hxMat5& TransposeSelf();
    // The fifth power of a uniform scale enters here, so 0.001 times the identity gives 1e-15,
    // already too small for the inverses.
    float Determinant() const;
    // Both inverses return false and leave the matrix unchanged when a determinant they test
    // is below 1e-14 in magnitude (or not a number). The quick one also refuses matrices whose
    // leading 3x3 block or its complement is near-singular.
    bool InverseSelf();
    // Exchanging axes 0 and 3 gives determinant -1 but leaves a zero row in the leading 3x3 block,
    // so this form refuses a matrix that is invertible.
    bool InverseSelfQuick();

    const char* ToString(int precision = 2) const;

    const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
    float* ToFloatPtr() { return mat[0].ToFloatPtr(); }

    static const hxMat5 ZERO;
    static const hxMat5 IDENTITY;

private:
    hxVec5 mat[5];
};

// Guards against rows being padded for alignment: rows widened to 8 floats would take 160 bytes
// instead of 100 and break offsets of the form r * 5 + c.
static_assert(sizeof(hxMat5) == 5 * 5 * sizeof(float));

// ---------------------------------------------------------------------------------------
// hxMat6

class hxMat6 {
public:
    hxMat6() = default;
    explicit hxMat6(const float src[6][6]) {
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 6; c++) mat[r][c] = src[r][c];
    }
    // The vectors are rows; v0 to v2 supply the upper two 3x3 blocks and v3 to v5 the lower two.
    constexpr hxMat6(const hxVec6& v0, const hxVec6& v1, const hxVec6& v2, const hxVec6& v3, const hxVec6& v4,
                     const hxVec6& v5)
        : mat{v0, v1, v2, v3, v4, v5} {}
    const hxVec6& operator[](int index) const { return mat[index]; }
    hxVec6& operator[](int index) { return mat[index]; }

    hxMat6 operator+(const hxMat6& a) const {
        hxMat6 m;
        for (int r = 0; r < 6; r++) m.mat[r] = mat[r] + a.mat[r];
        return m;
    }
    hxMat6 operator-(const hxMat6& a) const {
        hxMat6 m;
        for (int r = 0; r < 6; r++) m.mat[r] = mat[r] - a.mat[r];
        return m;
    }
    hxMat6 operator*(float s) const {
        hxMat6 m;
        for (int r = 0; r < 6; r++) m.mat[r] = mat[r] * s;
        return m;
    }
    friend hxMat6 operator*(float s, const hxMat6& a) { return a * s; }
    // Costs 216 multiplications, against 36 for a matrix times a vector, so A * (B * v) is much
    // cheaper than (A * B) * v when only the vector is wanted.
    hxMat6 operator*(const hxMat6& a) const {
        hxMat6 m;
        for (int r = 0; r < 6; r++) {
            for (int c = 0; c < 6; c++) {
                float sum = 0.0f;
                for (int k = 0; k < 6; k++) sum += mat[r][k] * a.mat[k][c];
                m.mat[r][c] = sum;
            }
        }
        return m;
    }
    // Matrix times column vector.
    hxVec6 operator*(const hxVec6& v) const {
        hxVec6 out;
        for (int r = 0; r < 6; r++) out[r] = mat[r] * v;
        return out;
    }
    hxMat6& operator+=(const hxMat6& a) {
        for (int r = 0; r < 6; r++) mat[r] += a.mat[r];
        return *this;
    }
    hxMat6& operator-=(const hxMat6& a) {
        for (int r = 0; r < 6; r++) mat[r] -= a.mat[r];
        return *this;
    }
    hxMat6& operator*=(float s) {
        for (int r = 0; r < 6; r++) mat[r] *= s;
        return *this;
    }
    hxMat6& operator*=(const hxMat6& a) {
        *this = *this * a;
        return *this;
    }

    bool operator==(const hxMat6& a) const {
        for (int r = 0; r < 6; r++) {
            if (mat[r] != a.mat[r]) return false;
        }
        return true;
    }
    bool operator!=(const hxMat6& a) const { return !(*this == a); }

    void Zero() { *this = ZERO; }
    void Identity() { *this = IDENTITY; }

    hxMat6 Transpose() const;
    hxMat6& TransposeSelf();
    float Determinant() const;
    // Both inverses return false and leave the matrix unchanged when a determinant they test
    // is below 1e-14 in magnitude (or not a number). The quick one also refuses matrices whose
    // leading 3x3 block or its complement is near-singular.
    bool InverseSelf();
    // A matrix whose leading 3x3 block is zero is refused even when the whole is invertible, as
    // when the first three axes are exchanged with the last three.
    bool InverseSelfQuick();

    const char* ToString(int precision = 2) const;

    const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
    float* ToFloatPtr() { return mat[0].ToFloatPtr(); }

    static const hxMat6 ZERO;
    static const hxMat6 IDENTITY;

private:
    // Six packed rows, so element (r, c) lies r * 6 + c floats from the start.
    hxVec6 mat[6];
};

static_assert(sizeof(hxMat6) == 6 * 6 * sizeof(float));
