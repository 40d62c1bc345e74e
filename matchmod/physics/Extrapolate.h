// hxExtrapolation and hxAccelDecelInterpolation: movement of a value along stages of constant
// acceleration or speed, for float, int and vector values. Only what a saved record needs to
// come back is here: the stage set-up and the cached value.
#pragma once

#include "baselib/math/Vector.h"

enum {
    EXTRAPOLATION_NONE = 0x01,
    EXTRAPOLATION_LINEAR = 0x02,
    EXTRAPOLATION_ACCELLINEAR = 0x04,
    EXTRAPOLATION_DECELLINEAR = 0x08,
};

template <class T>
class hxExtrapolation {
public:
    void Init(float start, float length, const T& from, const T& base, const T& speedPerSecond, int kind) {
        type = kind;
        startTime = start;
        duration = length;
        startValue = from;
        baseSpeed = base;
        speed = speedPerSecond;
        currentTime = -1.0f;
        currentValue = from;
    }

    int type = EXTRAPOLATION_NONE;
    float startTime = 0.0f;
    float duration = 0.0f;
    T startValue{};
    T baseSpeed{};
    T speed{};
    float currentTime = -1.0f;
    T currentValue{};
};

template <class T>
class hxAccelDecelInterpolation {
public:
    // A duration shorter than the two ramps shares it between them in their ratio.
    void Init(float start, float accel, float decel, float length, const T& from, const T& to) {
        startTime = start;
        accelTime = accel;
        decelTime = decel;
        startValue = from;
        endValue = to;
        if (length <= 0.0f) return;
        if (accelTime + decelTime > length) {
            accelTime = accelTime * length / (accelTime + decelTime);
            decelTime = length - accelTime;
        }
        linearTime = length - accelTime - decelTime;
        const T speedPerSecond = (endValue - startValue) * (1000.0f / ((accelTime + decelTime) * 0.5f + linearTime));
        if (accelTime != 0.0f) {
            extrapolate.Init(startTime, accelTime, startValue, startValue - startValue, speedPerSecond,
                             EXTRAPOLATION_ACCELLINEAR);
        } else if (linearTime != 0.0f) {
            extrapolate.Init(startTime, linearTime, startValue, startValue - startValue, speedPerSecond,
                             EXTRAPOLATION_LINEAR);
        } else {
            extrapolate.Init(startTime, decelTime, startValue, startValue - startValue, speedPerSecond,
                             EXTRAPOLATION_DECELLINEAR);
        }
    }

    float GetDuration() const { return accelTime + linearTime + decelTime; }

    float startTime = 0.0f;
    float accelTime = 0.0f;
    float linearTime = 0.0f;
    float decelTime = 0.0f;
    T startValue{};
    T endValue{};
    hxExtrapolation<T> extrapolate;
};
