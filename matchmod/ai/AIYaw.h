// The AI's yaw wrap into (-180, 180], inline for the joint driver that runs it a dozen times a
// frame; AI_NormalizeYaw180 (AI_Move.cpp) is the same function for every other caller.
#pragma once

#include <cmath>

// With floor, not loops, so a huge value costs no more than a small one; a NaN stays NaN for the
// caller to refuse.
inline float AI_WrapYaw180(float yaw) {
    if (yaw < 0.0f && yaw >= -360.0f && yaw <= -1e-30f) {
        // One turn back, the floor being -1 here: the same sum without the division. Tinier
        // values keep the division, whose quotient may round to zero.
        yaw += 360.0f;
    } else if (yaw >= 360.0f || yaw < 0.0f) {
        yaw -= std::floor(yaw / 360.0f) * 360.0f;
    }
    if (yaw > 180.0f) yaw -= 360.0f;
    return yaw;
}
