// The axis of a turn about the vertical alone, as the body and the drawn model of a player use
// it: hxAngles(0, yaw, 0).ToMat3() bit for bit, with one sine and cosine in place of three; and a
// turn kept with the angles it was made from, for axes asked for more often than they change.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"

#include <bit>
#include <cstdint>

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

// A turn kept with the bits of the angles it was made from, for one asked for again and again
// while its angles seldom change: made anew only when a bit differs (a zero's sign included).
struct hxAxisOfAngles {
    bool known = false;
    uint32_t bits[3] = {};
    hxMat3 axis = hxMat3::IDENTITY;

    template <class Make>
    const hxMat3& Of(const hxAngles& angles, Make make) {
        const uint32_t now[3] = {std::bit_cast<uint32_t>(angles.pitch), std::bit_cast<uint32_t>(angles.yaw),
                                 std::bit_cast<uint32_t>(angles.roll)};
        if (!known || now[0] != bits[0] || now[1] != bits[1] || now[2] != bits[2]) {
            axis = make(angles);
            for (int i = 0; i < 3; i++) bits[i] = now[i];
            known = true;
        }
        return axis;
    }
};
