// hxMat2 and hxMat3: constants, inverses, conversions to angles, quaternions and
// rotations, inertia moves and rotations about axes.
#include "baselib/math/Matrix.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix456.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"
#include "baselib/text/Str.h"

#include <cmath>

// Inverts, converts and rotates small row-major float matrices. Both inverses scale the adjugate
// by a double reciprocal of the determinant and write nothing when they refuse. ToQuat is the root
// of the compact quaternion, rotation and angular velocity conversions, so its sign convention
// reaches them all, while ToAngles reads the entries directly. The axis turns share AxisRotation
// and differ in the side it is multiplied on.
const hxMat2 hxMat2::ZERO(0.0f, 0.0f, 0.0f, 0.0f);
const hxMat2 hxMat2::IDENTITY(1.0f, 0.0f, 0.0f, 1.0f);
const hxMat3 hxMat3::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const hxMat3 hxMat3::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);

namespace {

// Fixed threshold of the closed-form inverses.
constexpr double MATRIX_INVERSE_EPSILON = 1e-14;

}  // namespace

const char* hxMat2::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 4, precision); }

const char* hxMat3::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 9, precision); }

bool hxMat2::InverseSelf() {
    // The determinant is computed in float and only then widened. The threshold is absolute, so
    // scale matters: diag(1e-8, 1e-8) gives 1e-16 and is refused.
    double det = static_cast<double>(mat[0].x * mat[1].y - mat[0].y * mat[1].x);
    if (std::fabs(det) < MATRIX_INVERSE_EPSILON) {
        return false;
    }
    double r = 1.0 / det;
    // The first entry is overwritten before the last one needs it, hence the copy; the
    // off-diagonal entries only negate and scale themselves. With rows (2, 1) and (4, 3), r is 0.5
    // and the result is (1.5, -0.5), (-2, 1).
    float m00 = mat[0].x;
    mat[0].x = static_cast<float>(mat[1].y * r);
    mat[0].y = static_cast<float>(-mat[0].y * r);
    mat[1].x = static_cast<float>(-mat[1].x * r);
    mat[1].y = static_cast<float>(m00 * r);
    return true;
}

bool hxMat2::InverseSelfQuick() { return InverseSelf(); }

float hxMat3::Determinant() const {
    return mat[0][0] * (mat[1][1] * mat[2][2] - mat[2][1] * mat[1][2]) -
           mat[0][1] * (mat[2][2] * mat[1][0] - mat[1][2] * mat[2][0]) +
           mat[0][2] * (mat[1][0] * mat[2][1] - mat[1][1] * mat[2][0]);
}

bool hxMat3::Invert() {
    const hxMat3& m = *this;
    // These three cofactors of the top row serve twice: for the determinant and, scaled, as the
    // first column of the inverse. c10 already carries its minus sign, so the determinant adds all
    // three.
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20;
    if (std::fabs(static_cast<double>(det)) < MATRIX_INVERSE_EPSILON) {
        return false;
    }
    double r = 1.0 / static_cast<double>(det);
    // m refers to this matrix, so the result is built apart; writing in place would feed new
    // entries into later cofactors.
    hxMat3 inv;
    inv[0][0] = static_cast<float>(c00 * r);
    inv[0][1] = static_cast<float>((m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r);
    inv[0][2] = static_cast<float>((m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r);
    inv[1][0] = static_cast<float>(c10 * r);
    inv[1][1] = static_cast<float>((m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r);
    inv[1][2] = static_cast<float>((m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r);
    inv[2][0] = static_cast<float>(c20 * r);
    inv[2][1] = static_cast<float>((m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r);
    inv[2][2] = static_cast<float>((m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r);
    *this = inv;
    return true;
}

bool hxMat3::InvertFast() { return Invert(); }

hxAngles hxMat3::ToAngles() const {
    float s = mat[0][2];
    // Rounding can push a unit row just past 1; asin would give NaN.
    if (s > 1.0f) {
        s = 1.0f;
    } else if (s < -1.0f) {
        s = -1.0f;
    }
    // The forward row's z is minus the sine of the pitch: a forward row of (0, 0, 1) gives pitch
    // -90.
    double theta = -std::asin(static_cast<double>(s));
    hxAngles angles;
    angles.pitch = static_cast<float>(theta * hxMath::RAD_TO_DEG);
    if (std::cos(theta) > 8192.0 * hxMath::FLOAT_EPSILON) {
        // The cosine of the pitch is a common factor of both arguments in each atan2 and cancels
        // while it is clearly above zero.
        angles.yaw = std::atan2(mat[0][1], mat[0][0]) * hxMath::RAD_TO_DEG;
        angles.roll = std::atan2(mat[1][2], mat[2][2]) * hxMath::RAD_TO_DEG;
    } else {
        // Looking almost straight up or down: yaw absorbs the roll.
        angles.yaw = -std::atan2(mat[1][0], mat[1][1]) * hxMath::RAD_TO_DEG;
        // With roll taken as zero the left row is (-sin yaw, cos yaw, 0), which is what the yaw
        // above is read from.
        angles.roll = 0.0f;
    }
    return angles;
}

// Expects an orthonormal matrix. The component used as divisor is chosen to be at least about one
// half in size, which keeps the division accurate.
hxQuat hxMat3::ToQuat() const {
    static const int next[3] = {1, 2, 0};
    hxQuat q;
    float trace = mat[0][0] + mat[1][1] + mat[2][2];
    if (trace > 0.0f) {
        // For a rotation this is 4w^2, so s is 1 / (4w). Identity: t = 4, s = 0.25, w = 1.
        float t = trace + 1.0f;
        float s = hxMath::InvSqrt(t) * 0.5f;
        q.w = t * s;
        q.x = (mat[2][1] - mat[1][2]) * s;
        q.y = (mat[0][2] - mat[2][0]) * s;
        // A 90 degree AxisRotation about z has [0][1] = 1 and [1][0] = -1, which gives w = 0.707
        // and z = -0.707: the vector part points against the turn's axis.
        q.z = (mat[1][0] - mat[0][1]) * s;
        return q;
    }
    // Here w may be near zero, so the largest diagonal entry picks the divisor. A half turn about
    // x, diag(1, -1, -1), gives i = 0, t = 4 and x = 1. The cyclic j and k keep the sign of w
    // consistent with the first branch.
    int i = mat[1][1] > mat[0][0] ? 1 : 0;
    if (mat[2][2] > mat[i][i]) {
        i = 2;
    }
    int j = next[i];
    int k = next[j];
    float t = (mat[i][i] - (mat[j][j] + mat[k][k])) + 1.0f;
    float s = hxMath::InvSqrt(t) * 0.5f;
    q[i] = t * s;
    q.w = (mat[k][j] - mat[j][k]) * s;
    q[j] = (mat[j][i] + mat[i][j]) * s;
    q[k] = (mat[k][i] + mat[i][k]) * s;
    return q;
}

hxMat4 hxMat3::ToMat4() const {
    return hxMat4(mat[0][0], mat[1][0], mat[2][0], 0.0f,
                  mat[0][1], mat[1][1], mat[2][1], 0.0f,
                  mat[0][2], mat[1][2], mat[2][2], 0.0f,
                  0.0f, 0.0f, 0.0f, 1.0f);
}

hxCQuat hxMat3::ToCompactQuat() const { return ToQuat().ToCompactQuat(); }

hxRotation hxMat3::ToRotation() const {
    hxQuat q = ToQuat();
    // This is half the turn. The range checks keep acos from returning NaN when rounding pushes w
    // past 1.
    float a = q.w <= -1.0f ? hxMath::PI : (q.w >= 1.0f ? 0.0f : std::acos(q.w));
    hxRotation r;
    if (std::fabs(a) < 1e-10f) {
        // Without a turn the quaternion's vector part has no usable direction, so a fixed unit
        // axis stands in.
        r.vec = hxVec3(0.0f, 0.0f, 1.0f);
        r.angle = 0.0f;
    } else {
        r.vec = hxVec3(q.x, q.y, q.z);
        r.vec.Normalize();
        r.vec.SnapToAxis();
        r.angle = a * (2.0f * hxMath::RAD_TO_DEG);
    }
    r.origin = hxVec3::ZERO;
    r.axis = *this;
    r.axisValid = true;
    return r;
}

hxVec3 hxMat3::ToAngularVelocity() const { return ToRotation().ToAngularVelocity(); }

hxMat3 hxMat3::TranslateInertia(float mass, const hxVec3& centerOfMass, const hxVec3& translation) const {
    hxMat3 m = *this;
    m.TranslateInertiaSelf(mass, centerOfMass, translation);
    return m;
}

hxMat3& hxMat3::TranslateInertiaSelf(float mass, const hxVec3& centerOfMass, const hxVec3& translation) {
    const hxVec3& c = centerOfMass;
    hxVec3 n = centerOfMass + translation;
    // this + m * (J(c) - J(n)), J(p) = diag(|p|^2 - p_i^2) - p p^T.
    mat[0][0] += mass * ((c.y * c.y + c.z * c.z) - (n.y * n.y + n.z * n.z));
    mat[1][1] += mass * ((c.z * c.z + c.x * c.x) - (n.z * n.z + n.x * n.x));
    mat[2][2] += mass * ((c.x * c.x + c.y * c.y) - (n.x * n.x + n.y * n.y));
    // Each product goes to both mirrored entries, so a symmetric tensor stays symmetric. A zero
    // translation makes n equal c and changes nothing.
    float xy = mass * (n.x * n.y - c.x * c.y);
    float yz = mass * (n.y * n.z - c.y * c.z);
    float xz = mass * (n.x * n.z - c.x * c.z);
    mat[0][1] += xy;
    mat[1][0] += xy;
    mat[1][2] += yz;
    mat[2][1] += yz;
    mat[0][2] += xz;
    mat[2][0] += xz;
    return *this;
}

// The transpose stands in for the inverse, so rotation must be orthonormal; any scale in it would
// enter the tensor squared.
hxMat3 hxMat3::RotateInertia(const hxMat3& rotation) const { return rotation.Transpose() * *this * rotation; }

hxMat3& hxMat3::RotateInertiaSelf(const hxMat3& rotation) {
    *this = rotation.Transpose() * *this * rotation;
    return *this;
}

namespace {

// R(axisIndex, angle): a right-handed turn of row vectors about a coordinate axis.
hxMat3 AxisRotation(int axisIndex, float angle) {
    float s;
    float c;
    hxMath::SinCos(angle * hxMath::DEG_TO_RAD, s, c);
    hxMat3 r = hxMat3::IDENTITY;
    // Another index would leave the identity. In case 1 the minus sits in the upper row because
    // the cyclic order runs from z to x: 90 degrees takes (0, 0, 1) to (1, 0, 0).
    switch (axisIndex) {
        case 0:
            r[1][1] = c; r[1][2] = s; r[2][1] = -s; r[2][2] = c;
            break;
        case 1:
            r[0][0] = c; r[0][2] = -s; r[2][0] = s; r[2][2] = c;
            break;
        case 2:
            r[0][0] = c; r[0][1] = s; r[1][0] = -s; r[1][1] = c;
            break;
    }
    return r;
}

}  // namespace

hxMat3& hxMat3::RotateAroundWorldAxisIndex(int axisIndex, float angle) {
    if (axisIndex >= 0 && axisIndex <= 2) {
        *this = *this * AxisRotation(axisIndex, angle);
    }
    return *this;
}

// Multiplying from the left mixes the rows with each other, so row axisIndex itself stays as it
// was.
hxMat3& hxMat3::RotateAroundAxisIndex(int axisIndex, float angle) {
    if (axisIndex >= 0 && axisIndex <= 2) {
        *this = AxisRotation(axisIndex, angle) * *this;
    }
    return *this;
}

hxMat3& hxMat3::RotateAboutVector(const hxVec3& axisVector, float angle) {
    float x = axisVector.x;
    float y = axisVector.y;
    float z = axisVector.z;
    for (int i = 0; i < 3; i++) {
        float a = axisVector[i];
        // Exact coordinate axes skip the general product and its rounding. A negative axis flips
        // the angle: 90 degrees about (0, 0, -1) is -90 about z.
        if ((a == 1.0f || a == -1.0f) && axisVector[(i + 1) % 3] == 0.0f && axisVector[(i + 2) % 3] == 0.0f) {
            return RotateAroundWorldAxisIndex(i, a > 0.0f ? angle : -angle);
        }
    }
    // Rx brings the axis into the xz-plane, Ry then onto +z, where Rz turns about it.
    float e = hxMath::Sqrt(y * y + z * z);
    // On the x axis without being a unit (a rounded normal) Rx would divide 0 by 0: it is the x
    // axis by its sign. No axis at all turns nothing.
    if (e == 0.0f) {
        if (x == 0.0f) return *this;
        return RotateAroundWorldAxisIndex(0, x > 0.0f ? angle : -angle);
    }
    // For the axis (0.6, 0.8, 0), e is 0.8: rx takes it to (0.6, 0, 0.8) and ry takes that to (0,
    // 0, 1). ry is a pure rotation only if x^2 + e^2 = 1, hence the need for a unit axis.
    hxMat3 rx(1.0f, 0.0f, 0.0f, 0.0f, z / e, y / e, 0.0f, -y / e, z / e);
    hxMat3 ry(e, 0.0f, x, 0.0f, 1.0f, 0.0f, -x, 0.0f, e);
    hxMat3 rz = AxisRotation(2, angle);
    hxMat3 rxInverse = rx;
    hxMat3 ryInverse = ry;
    // For a unit axis both determinants are 1 up to rounding, so the results of Invert are not
    // checked.
    rxInverse.Invert();
    ryInverse.Invert();
    // Row vectors meet the leftmost factor first, so the order is align, turn, then undo ry before
    // rx.
    hxMat3 t = rx * ry;
    t = t * rz;
    t = t * ryInverse;
    t = t * rxInverse;
    *this = *this * t;
    return *this;
}
