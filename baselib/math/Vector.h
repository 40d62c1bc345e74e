// hxVec2 .. hxVec6: the fixed-size float vectors; hxVec3 adds the direction conversions
// (yaw, pitch, angles, polar form, axis matrix) and spherical interpolation.
#pragma once

#include "baselib/math/Math.h"

#include <cstddef>

// Defines small value types whose arithmetic is inline and works component by component, while
// formatting, interpolation and the angle and matrix conversions are only declared. The types
// share one pattern: a default constructor that leaves the floats unset, vector times vector as a
// dot product, exact comparison, and access by index or float pointer straight into the
// components. That access relies on the components lying side by side, which the assertions at the
// end check. hxAngles and hxMat3 are only named in signatures here, so forward declarations are
// enough.
class hxAngles;
class hxMat3;

// ---------------------------------------------------------------------------------------
// hxVec2: also a range, x the lower and y the upper value

class hxVec2 {
public:
    float x;
    float y;

    // Leaves both components unset, so a local vector must be written before it is read.
    hxVec2() = default;
    constexpr hxVec2(float x, float y) : x(x), y(y) {}

    void Set(float nx, float ny) { x = nx; y = ny; }
    void Zero() { x = y = 0.0f; }

    // Steps from x to its neighbours in memory, so the declaration order of the members is the
    // index order. The index is not checked; only 0 and 1 are valid here.
    float operator[](int index) const { return (&x)[index]; }
    float& operator[](int index) { return (&x)[index]; }

    hxVec2 operator-() const { return hxVec2(-x, -y); }
    hxVec2 operator+(const hxVec2& a) const { return hxVec2(x + a.x, y + a.y); }
    hxVec2 operator-(const hxVec2& a) const { return hxVec2(x - a.x, y - a.y); }
    // Between two vectors, * is the dot product and yields a float: (1, 2) * (3, 4) is 11. Scaling
    // is the overload taking a float.
    float operator*(const hxVec2& a) const { return x * a.x + y * a.y; }
    hxVec2 operator*(float s) const { return hxVec2(x * s, y * s); }
    // A divisor of 0 is not caught; the components then become infinite or NaN.
    hxVec2 operator/(float s) const { return hxVec2(x / s, y / s); }
    friend hxVec2 operator*(float s, const hxVec2& a) { return hxVec2(s * a.x, s * a.y); }

    hxVec2& operator+=(const hxVec2& a) { x += a.x; y += a.y; return *this; }
    hxVec2& operator-=(const hxVec2& a) { x -= a.x; y -= a.y; return *this; }
    // s is passed by value, so v *= v.x scales both components by the old x even though x is
    // overwritten first.
    hxVec2& operator*=(float s) { x *= s; y *= s; return *this; }
    hxVec2& operator/=(float s) { x /= s; y /= s; return *this; }

    // Exact comparison without a tolerance: 0 equals -0, and a vector holding a NaN is not even
    // equal to itself.
    bool operator==(const hxVec2& a) const { return x == a.x && y == a.y; }
    bool operator!=(const hxVec2& a) const { return !(*this == a); }

    // Points into the vector itself, so it is valid only as long as the vector lives.
    const float* ToFloatPtr() const { return &x; }
    float* ToFloatPtr() { return &x; }
    // Through hxStr::FormatFloatArray: one of its four rotating buffers.
    const char* ToString(int precision = 2) const;

    // l is held to 0 through 1, so there is no extrapolation: l = 1.5 gives v2. The vector may
    // itself be v1 or v2, as the sum is complete before it is stored.
    void Lerp(const hxVec2& v1, const hxVec2& v2, float l);

    // A constexpr constructor with literal arguments makes this constant-initialised, so other
    // static objects can already read it during start-up.
    static const hxVec2 ZERO;
};

// ---------------------------------------------------------------------------------------
// hxVec3

class hxVec3 {
public:
    // Order and type are fixed by the index operator, ToFloatPtr and the layout assertions; a
    // member put between these would break all three.
    float x;
    float y;
    float z;

    hxVec3() = default;
    constexpr hxVec3(float x, float y, float z) : x(x), y(y), z(z) {}

    void Set(float nx, float ny, float nz) { x = nx; y = ny; z = nz; }
    void Zero() { x = y = z = 0.0f; }

    float operator[](int index) const { return (&x)[index]; }
    float& operator[](int index) { return (&x)[index]; }

    hxVec3 operator-() const { return hxVec3(-x, -y, -z); }
    hxVec3 operator+(const hxVec3& a) const { return hxVec3(x + a.x, y + a.y, z + a.z); }
    hxVec3 operator-(const hxVec3& a) const { return hxVec3(x - a.x, y - a.y, z - a.z); }
    float operator*(const hxVec3& a) const { return x * a.x + y * a.y + z * a.z; }
    hxVec3 operator*(float s) const { return hxVec3(x * s, y * s, z * s); }
    hxVec3 operator/(float s) const { return hxVec3(x / s, y / s, z / s); }
    friend hxVec3 operator*(float s, const hxVec3& a) { return hxVec3(s * a.x, s * a.y, s * a.z); }

    hxVec3& operator+=(const hxVec3& a) { x += a.x; y += a.y; z += a.z; return *this; }
    hxVec3& operator-=(const hxVec3& a) { x -= a.x; y -= a.y; z -= a.z; return *this; }
    hxVec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    hxVec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    bool operator==(const hxVec3& a) const { return x == a.x && y == a.y && z == a.z; }
    bool operator!=(const hxVec3& a) const { return !(*this == a); }

    // Right-handed and dependent on order: (1, 0, 0).Cross((0, 1, 0)) is (0, 0, 1), and swapping
    // the two flips the sign. The result is of unit length only when both inputs are unit and
    // perpendicular.
    hxVec3 Cross(const hxVec3& a) const {
        return hxVec3(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x);
    }
    // Saves the square root where only comparisons are needed; the other side must then be squared
    // as well.
    float LengthSqr() const { return x * x + y * y + z * z; }
    float Length() const { return hxMath::Sqrt(LengthSqr()); }
    // Makes the vector unit length and gives back its former length; a zero vector stays zero.
    float Normalize();
    // Snaps a unit rotation axis that is nearly a coordinate axis onto it.
    void SnapToAxis();
    // When two components are exactly 0 the third becomes exactly +1 or -1; when one has
    // magnitude exactly 1 the others become 0. True when anything changed.
    bool FixDegenerateNormal();

    const float* ToFloatPtr() const { return &x; }
    float* ToFloatPtr() { return &x; }
    // Through hxStr::FormatFloatArray: one of its four rotating buffers.
    const char* ToString(int precision = 2) const;

    // Degrees, with negative headings moved up by 360; a vertical or zero vector gives 0.
    float ToYaw() const;
    // Degrees above the horizontal, with downward directions moved up by 360: (1, 0, -1) gives
    // 315.
    float ToPitch() const;
    hxAngles ToAngles() const;
    hxAngles ToAnglesRadians() const;
    // Returns length, yaw and pitch in x, y and z, the angles in degrees and the pitch signed as
    // in ToAngles.
    hxVec3 ToPolar() const;
    // The vector becomes element 0 of the matrix unscaled, so it has to be of unit length for the
    // result to be a pure rotation.
    hxMat3 ToMat3() const;
    // Fills the caller's matrix and returns that same one, so the call can be used inside an
    // expression.
    hxMat3& ToMat3(hxMat3& mat) const;
    hxMat3 ToMat3WithAxis(int axis) const;
    void ProjectSelfOntoSphere(float radius);

    void Lerp(const hxVec3& v1, const hxVec3& v2, float l);
    // t is held to 0 through 1 as in Lerp, but the blend follows the arc between the directions,
    // not the chord.
    void SLerp(const hxVec3& v1, const hxVec3& v2, float t);

    static const hxVec3 ZERO;
};

inline float hxVec3::Normalize() {
    float sqrLength = x * x + y * y + z * z;
    // Leaves before InvSqrt would be asked for the inverse root of 0; the returned 0 lets a caller
    // detect a vector without direction.
    if (sqrLength == 0.0f) {
        return 0.0f;
    }
    float invLength = hxMath::InvSqrt(sqrLength);
    x *= invLength;
    y *= invLength;
    z *= invLength;
    // The squared length times the inverse length is the length, without a second root: for (3, 4,
    // 0) that is 25 * 0.2 = 5.
    return sqrLength * invLength;
}

inline void hxVec3::SnapToAxis() {
    // These tests are exact: (0.9999, 0, 0) becomes (1, 0, 0) and (1, 0.0001, 0) loses its y, but
    // (0.9999, 0.001, 0) matches no branch and stays as it is.
    if (x != 0.0f && y == 0.0f && z == 0.0f) {
        x = x > 0.0f ? 1.0f : -1.0f;
    } else if (x == 0.0f && y != 0.0f && z == 0.0f) {
        y = y > 0.0f ? 1.0f : -1.0f;
    } else if (x == 0.0f && y == 0.0f) {
        // z is not tested here, so the zero vector also ends up in this branch and becomes (0, 0,
        // -1).
        z = z > 0.0f ? 1.0f : -1.0f;
    } else if (hxMath::Fabs(x) == 1.0f) {
        y = z = 0.0f;
    } else if (hxMath::Fabs(y) == 1.0f) {
        x = z = 0.0f;
    } else if (hxMath::Fabs(z) == 1.0f) {
        x = y = 0.0f;
    }
}

inline bool hxVec3::FixDegenerateNormal() {
    if (x == 0.0f) {
        if (y == 0.0f) {
            // A zero vector takes this path too: it becomes (0, 0, -1) and counts as changed.
            float fixed = z > 0.0f ? 1.0f : -1.0f;
            // Compared before z is overwritten, so an exact (0, 0, 1) reports no change while (0,
            // 0, 0.9999) does.
            bool changed = z != fixed;
            z = fixed;
            return changed;
        }
        if (z == 0.0f) {
            float fixed = y > 0.0f ? 1.0f : -1.0f;
            bool changed = y != fixed;
            y = fixed;
            return changed;
        }
    } else if (y == 0.0f && z == 0.0f) {
        float fixed = x > 0.0f ? 1.0f : -1.0f;
        bool changed = x != fixed;
        x = fixed;
        return changed;
    }
    // Vectors with two zero components have returned by now, so at least two components are
    // nonzero here, and any match below has something to clear.
    if (hxMath::Fabs(x) == 1.0f) {
        bool changed = y != 0.0f || z != 0.0f;
        y = z = 0.0f;
        return changed;
    }
    if (hxMath::Fabs(y) == 1.0f) {
        bool changed = x != 0.0f || z != 0.0f;
        x = z = 0.0f;
        return changed;
    }
    if (hxMath::Fabs(z) == 1.0f) {
        bool changed = x != 0.0f || y != 0.0f;
        x = y = 0.0f;
        return changed;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// hxVec4: also a colour (red, green, blue, alpha)

class hxVec4 {
public:
    float x;
    float y;
    float z;
    float w;

    hxVec4() = default;
    constexpr hxVec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    void Set(float nx, float ny, float nz, float nw) { x = nx; y = ny; z = nz; w = nw; }
    void Zero() { x = y = z = w = 0.0f; }

    float operator[](int index) const { return (&x)[index]; }
    float& operator[](int index) { return (&x)[index]; }

    hxVec4 operator-() const { return hxVec4(-x, -y, -z, -w); }
    hxVec4 operator+(const hxVec4& a) const { return hxVec4(x + a.x, y + a.y, z + a.z, w + a.w); }
    hxVec4 operator-(const hxVec4& a) const { return hxVec4(x - a.x, y - a.y, z - a.z, w - a.w); }
    // All four components take part, so w, or the alpha of a colour, weighs in the dot product as
    // well.
    float operator*(const hxVec4& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
    hxVec4 operator*(float s) const { return hxVec4(x * s, y * s, z * s, w * s); }
    hxVec4 operator/(float s) const { return hxVec4(x / s, y / s, z / s, w / s); }
    friend hxVec4 operator*(float s, const hxVec4& a) { return hxVec4(s * a.x, s * a.y, s * a.z, s * a.w); }

    hxVec4& operator+=(const hxVec4& a) { x += a.x; y += a.y; z += a.z; w += a.w; return *this; }
    hxVec4& operator-=(const hxVec4& a) { x -= a.x; y -= a.y; z -= a.z; w -= a.w; return *this; }
    hxVec4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    hxVec4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    // w is compared too, so two colours differing only in alpha are unequal.
    bool operator==(const hxVec4& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
    bool operator!=(const hxVec4& a) const { return !(*this == a); }

    const float* ToFloatPtr() const { return &x; }
    float* ToFloatPtr() { return &x; }
    // Through hxStr::FormatFloatArray: one of its four rotating buffers.
    const char* ToString(int precision = 2) const;

    static const hxVec4 ZERO;
    static const hxVec4 ONE;  // also the neutral white colour
};

// ---------------------------------------------------------------------------------------
// hxVec5: a position and two further coordinates (winding points)

class hxVec5 {
public:
    float x;
    float y;
    float z;
    // s and t follow the position directly, so they are indices 3 and 4 and the float pointer runs
    // over all five.
    float s;
    float t;

    hxVec5() = default;
    constexpr hxVec5(float x, float y, float z, float s, float t) : x(x), y(y), z(z), s(s), t(t) {}
    // A bare position gets s and t of 0.
    constexpr explicit hxVec5(const hxVec3& xyz) : x(xyz.x), y(xyz.y), z(xyz.z), s(0.0f), t(0.0f) {}

    void Zero() { x = y = z = s = t = 0.0f; }

    float operator[](int index) const { return (&x)[index]; }
    float& operator[](int index) { return (&x)[index]; }

    // Drops s and t; assigning the result back to an hxVec5 would therefore set them to 0.
    hxVec3 ToVec3() const { return hxVec3(x, y, z); }
    // Clears s and t, so store the position first and the two coordinates after it. The usual copy
    // from another hxVec5 still exists beside this overload.
    hxVec5& operator=(const hxVec3& a) {
        x = a.x; y = a.y; z = a.z; s = t = 0.0f;
        return *this;
    }

    hxVec5 operator-() const { return hxVec5(-x, -y, -z, -s, -t); }
    hxVec5 operator+(const hxVec5& a) const { return hxVec5(x + a.x, y + a.y, z + a.z, s + a.s, t + a.t); }
    hxVec5 operator-(const hxVec5& a) const { return hxVec5(x - a.x, y - a.y, z - a.z, s - a.s, t - a.t); }
    float operator*(const hxVec5& a) const { return x * a.x + y * a.y + z * a.z + s * a.s + t * a.t; }
    // The factor is called f here because s is already a component.
    hxVec5 operator*(float f) const { return hxVec5(x * f, y * f, z * f, s * f, t * f); }
    hxVec5 operator/(float f) const { return hxVec5(x / f, y / f, z / f, s / f, t / f); }
    friend hxVec5 operator*(float f, const hxVec5& a) { return hxVec5(f * a.x, f * a.y, f * a.z, f * a.s, f * a.t); }

    hxVec5& operator+=(const hxVec5& a) { x += a.x; y += a.y; z += a.z; s += a.s; t += a.t; return *this; }
    hxVec5& operator-=(const hxVec5& a) { x -= a.x; y -= a.y; z -= a.z; s -= a.s; t -= a.t; return *this; }
    hxVec5& operator*=(float f) { x *= f; y *= f; z *= f; s *= f; t *= f; return *this; }
    hxVec5& operator/=(float f) { x /= f; y /= f; z /= f; s /= f; t /= f; return *this; }

    bool operator==(const hxVec5& a) const { return x == a.x && y == a.y && z == a.z && s == a.s && t == a.t; }
    bool operator!=(const hxVec5& a) const { return !(*this == a); }

    const float* ToFloatPtr() const { return &x; }
    float* ToFloatPtr() { return &x; }
    // Through hxStr::FormatFloatArray: one of its four rotating buffers.
    const char* ToString(int precision = 2) const;

    // s and t are blended along with the position: halfway between s = 0 and s = 1 the result has
    // s = 0.5.
    void Lerp(const hxVec5& v1, const hxVec5& v2, float l);

    static const hxVec5 ZERO;
};

// ---------------------------------------------------------------------------------------
// hxVec6: six components (the constraint quantities of the articulated-figure solver)

class hxVec6 {
public:
    // A real array, so indexing and ToFloatPtr do not depend on neighbouring members as in the
    // smaller vectors.
    float p[6];

    hxVec6() = default;
    constexpr hxVec6(float a0, float a1, float a2, float a3, float a4, float a5) : p{a0, a1, a2, a3, a4, a5} {}

    void Zero() {
        for (float& v : p) {
            v = 0.0f;
        }
    }

    float operator[](int index) const { return p[index]; }
    float& operator[](int index) { return p[index]; }

    hxVec6 operator-() const { return hxVec6(-p[0], -p[1], -p[2], -p[3], -p[4], -p[5]); }
    hxVec6 operator+(const hxVec6& a) const {
        return hxVec6(p[0] + a.p[0], p[1] + a.p[1], p[2] + a.p[2], p[3] + a.p[3], p[4] + a.p[4], p[5] + a.p[5]);
    }
    hxVec6 operator-(const hxVec6& a) const {
        return hxVec6(p[0] - a.p[0], p[1] - a.p[1], p[2] - a.p[2], p[3] - a.p[3], p[4] - a.p[4], p[5] - a.p[5]);
    }
    float operator*(const hxVec6& a) const {
        return p[0] * a.p[0] + p[1] * a.p[1] + p[2] * a.p[2] + p[3] * a.p[3] + p[4] * a.p[4] + p[5] * a.p[5];
    }
    hxVec6 operator*(float f) const { return hxVec6(p[0] * f, p[1] * f, p[2] * f, p[3] * f, p[4] * f, p[5] * f); }
    hxVec6 operator/(float f) const { return hxVec6(p[0] / f, p[1] / f, p[2] / f, p[3] / f, p[4] / f, p[5] / f); }
    // Forwards to the member operator, as the order of the factors does not change a float
    // product.
    friend hxVec6 operator*(float f, const hxVec6& a) { return a * f; }

    hxVec6& operator+=(const hxVec6& a) {
        for (int i = 0; i < 6; i++) {
            p[i] += a.p[i];
        }
        return *this;
    }
    // Each pass touches one index only, so v -= v works and leaves zeros for finite components.
    hxVec6& operator-=(const hxVec6& a) {
        for (int i = 0; i < 6; i++) {
            p[i] -= a.p[i];
        }
        return *this;
    }
    hxVec6& operator*=(float f) {
        for (float& v : p) {
            v *= f;
        }
        return *this;
    }
    hxVec6& operator/=(float f) {
        for (float& v : p) {
            v /= f;
        }
        return *this;
    }

    // Stops at the first difference; as in the other vectors, a NaN in any component makes the two
    // unequal.
    bool operator==(const hxVec6& a) const {
        for (int i = 0; i < 6; i++) {
            if (p[i] != a.p[i]) {
                return false;
            }
        }
        return true;
    }
    bool operator!=(const hxVec6& a) const { return !(*this == a); }

    const float* ToFloatPtr() const { return p; }
    float* ToFloatPtr() { return p; }
    // Through hxStr::FormatFloatArray: one of its four rotating buffers.
    const char* ToString(int precision = 2) const;

    static const hxVec6 ZERO;
    static const hxVec6 INFINITE;  // the solvers' "no limit"
};

// Fixed layouts: arrays of these are read as plain floats.
static_assert(sizeof(hxVec2) == 2 * sizeof(float) && offsetof(hxVec2, y) == 4);
// The size rules out padding and the offset pins the last member. A virtual function or an added
// member would fail to compile here before it could shift the floats in an array.
static_assert(sizeof(hxVec3) == 3 * sizeof(float) && offsetof(hxVec3, z) == 8);
static_assert(sizeof(hxVec4) == 4 * sizeof(float) && offsetof(hxVec4, w) == 12);
static_assert(sizeof(hxVec5) == 5 * sizeof(float) && offsetof(hxVec5, t) == 16);
// The components are one array, so the size alone settles the layout.
static_assert(sizeof(hxVec6) == 6 * sizeof(float));
