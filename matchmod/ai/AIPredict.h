// The records of move prediction: where a simulated walk or fall ended and why, and the result of
// one of its traces.
#pragma once

#include "baselib/math/Vector.h"

class hxEntity;

// Stop reasons; the same values form the caller's mask of events that end a prediction early.
inline constexpr int MOVESTOP_BLOCKED = 1;
inline constexpr int MOVESTOP_LEDGE = 2;
inline constexpr int MOVESTOP_OBSTACLE = 4;

struct hxMovePrediction {
    hxVec3 stopPos{0.0f, 0.0f, 0.0f};
    hxVec3 stopVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 stopNormal{0.0f, 0.0f, 0.0f};
    int stopTime = 0;
    int stopReason = 0;
    hxEntity* stopEntity = nullptr;
};

struct hxMoveTrace {
    float fraction = 0.0f;
    hxVec3 end{0.0f, 0.0f, 0.0f};
    hxVec3 normal{0.0f, 0.0f, 0.0f};
    hxEntity* entity = nullptr;
};
