// hxMat2 and hxMat3: constants, inverses, conversions to angles, quaternions and
// rotations, inertia moves and rotations about axes.
#include "baselib/math/Matrix.h"

#include "baselib/math/Angles.h"

#include <cmath>

const hxMat2 hxMat2::ZERO(0.0f, 0.0f, 0.0f, 0.0f);
const hxMat2 hxMat2::IDENTITY(1.0f, 0.0f, 0.0f, 1.0f);
const hxMat3 hxMat3::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const hxMat3 hxMat3::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);

namespace {

// Fixed threshold of the closed-form inverses.
constexpr double MATRIX_INVERSE_EPSILON = 1e-14;

}  // namespace

bool hxMat2::InverseSelf() {
    double det = static_cast<double>(mat[0].x * mat[1].y - mat[0].y * mat[1].x);
    if (std::fabs(det) < MATRIX_INVERSE_EPSILON) {
        return false;
    }
    double r = 1.0 / det;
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
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20;
    if (std::fabs(static_cast<double>(det)) < MATRIX_INVERSE_EPSILON) {
        return false;
    }
    double r = 1.0 / static_cast<double>(det);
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
