// The axis of a turn about the vertical alone, as the body and the drawn model of a player use
// it: hxAngles(0, yaw, 0).ToMat3() bit for bit, with one sine and cosine in place of three.
#pragma once

#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"

// The products of the full rotation with the sine and cosine of the zero pitch and roll written
// in, so that every element (signed zeros included) rounds as the full one does.
inline hxMat3 hxYawAxis(float yaw) {
    float sy, cy;
    hxMath::SinCos(yaw * hxMath::DEG_TO_RAD, sy, cy);
    const float sp = 0.0f, cp = 1.0f, sr = 0.0f, cr = 1.0f;
    hxMat3 mat;
    mat[0] = hxVec3(cp * cy, cp * sy, -sp);
    mat[1] = hxVec3(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
    mat[2] = hxVec3(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
    return mat;
}
