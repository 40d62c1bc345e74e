// hxExtrapolation and hxAccelDecelInterpolation: a value (vector, angles or float) as a function of
// game time, for the movers' parametric physics. Plain value records: no allocation, copied whole.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"

#include <cmath>

// The type codes; one of the first six, optionally with EXTRAP_NO_STOP.
enum {
    EXTRAP_BASE_ONLY = 0x01,
    EXTRAP_LINEAR = 0x02,
    EXTRAP_ACCEL_LINEAR = 0x04,
    EXTRAP_DECEL_LINEAR = 0x08,
    EXTRAP_ACCEL_SINE = 0x10,
    EXTRAP_DECEL_SINE = 0x20,
    EXTRAP_NO_STOP = 0x40,
};

// Single-precision π/2 and √½ of the sine profiles.
inline constexpr float EXTRAP_HALF_PI = 1.5707964f;
inline constexpr float EXTRAP_SQRT_HALF = 0.70710677f;

// Times are game milliseconds as floats; speeds are per second.
template <class T>
class hxExtrapolation {
public:
    void Assign(float start, float length, const T& from, const T& base, const T& speedPerSecond, int kind) {
        type = kind;
        startTime = start;
        duration = length;
        startValue = from;
        baseSpeed = base;
        speed = speedPerSecond;
        currentTime = -1.0f;
        currentValue = from;
    }

    // Cached: asking twice at one time costs one comparison. An unknown type computes nothing
    // and answers the cached value.
    T ValueAt(float time) {
        if (time == currentTime) return currentValue;
        currentTime = time;
        if (time < startTime) {
            currentValue = startValue;
            return currentValue;
        }
        if (!(type & EXTRAP_NO_STOP) && time > startTime + duration) time = startTime + duration;
        switch (type & ~EXTRAP_NO_STOP) {
            case EXTRAP_BASE_ONLY: {
                const float s = (time - startTime) * 0.001f;
                currentValue = startValue + baseSpeed * s;
                break;
            }
            case EXTRAP_LINEAR: {
                const float s = (time - startTime) * 0.001f;
                currentValue = startValue + (baseSpeed + speed) * s;
                break;
            }
            case EXTRAP_ACCEL_LINEAR:
            case EXTRAP_DECEL_LINEAR:
            case EXTRAP_ACCEL_SINE:
            case EXTRAP_DECEL_SINE:
                currentValue = ProfiledValue(time);
                break;
            default:
                break;
        }
        return currentValue;
    }

    // The zero value before the start, for a duration of 0 and (stopping types) past the end.
    T SpeedAt(float time) const {
        if (time < startTime || duration == 0.0f) return T{};
        if (!(type & EXTRAP_NO_STOP) && time > startTime + duration) return T{};
        const float f = (time - startTime) / duration;
        switch (type & ~EXTRAP_NO_STOP) {
            case EXTRAP_BASE_ONLY: return baseSpeed;
            case EXTRAP_LINEAR: return baseSpeed + speed;
            case EXTRAP_ACCEL_LINEAR: return baseSpeed + speed * f;
            case EXTRAP_DECEL_LINEAR: return baseSpeed + speed * (1.0f - f);
            case EXTRAP_ACCEL_SINE: return baseSpeed + speed * std::sin(f * EXTRAP_HALF_PI);
            case EXTRAP_DECEL_SINE: return baseSpeed + speed * std::cos(f * EXTRAP_HALF_PI);
            default: return baseSpeed;
        }
    }

    void AssignStartTime(float time) {
        startTime = time;
        currentTime = -1.0f;
    }
    void AssignStartValue(const T& value) {
        startValue = value;
        currentTime = -1.0f;
    }
    // 0 for a motion without an end (no-stop, or no positive duration).
    float EndTime() const { return (!(type & EXTRAP_NO_STOP) && duration > 0.0f) ? startTime + duration : 0.0f; }
    bool IsDone(float time) const { return !(type & EXTRAP_NO_STOP) && time >= startTime + duration; }

    int type = EXTRAP_BASE_ONLY;
    float startTime = 0.0f;
    float duration = 0.0f;
    T startValue{};
    T baseSpeed{};
    T speed{};
    float currentTime = -1.0f;
    T currentValue{};

private:
    // The four profiles over normalised time; the base speed scales with f, not with seconds.
    T ProfiledValue(float time) const {
        if (duration == 0.0f) return startValue;
        const float f = (time - startTime) / duration;
        const float seconds = duration * 0.001f;
        switch (type & ~EXTRAP_NO_STOP) {
            case EXTRAP_ACCEL_LINEAR: return startValue + baseSpeed * f + speed * ((0.5f * f * f) * seconds);
            case EXTRAP_DECEL_LINEAR:
                return startValue + baseSpeed * f + speed * ((f - 0.5f * f * f) * seconds);
            case EXTRAP_ACCEL_SINE:
                return startValue + baseSpeed * f +
                       speed * ((1.0f - std::cos(f * EXTRAP_HALF_PI)) * seconds * EXTRAP_SQRT_HALF);
            default:
                return startValue + baseSpeed * f + speed * (std::sin(f * EXTRAP_HALF_PI) * seconds * EXTRAP_SQRT_HALF);
        }
    }
};

// Start to end in three phases (accelerate, constant speed, decelerate), each run by the embedded
// extrapolation, which is re-assigned only when the asked time enters another phase.
template <class T>
class hxAccelDecelInterpolation {
public:
    // A duration of 0 or less keeps the earlier linear time and phase. Ramps longer than the
    // duration share it in their ratio.
    void Assign(float start, float accel, float decel, float length, const T& from, const T& to) {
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
        // The speed that covers the whole move with half-speed ramps.
        const T speedPerSecond = (endValue - startValue) * (1000.0f / (linearTime + (accelTime + decelTime) * 0.5f));
        if (accelTime != 0.0f) {
            extrapolate.Assign(startTime, accelTime, startValue, startValue - startValue, speedPerSecond,
                               EXTRAP_ACCEL_LINEAR);
        } else if (linearTime != 0.0f) {
            extrapolate.Assign(startTime, linearTime, startValue, startValue - startValue, speedPerSecond,
                               EXTRAP_LINEAR);
        } else {
            extrapolate.Assign(startTime, decelTime, startValue, startValue - startValue, speedPerSecond,
                               EXTRAP_DECEL_LINEAR);
        }
    }

    // A time exactly at a phase's end belongs to the next phase.
    T ValueAt(float time) {
        const float dt = time - startTime;
        const T& p = extrapolate.speed;
        if (dt < accelTime) {
            if (extrapolate.type != EXTRAP_ACCEL_LINEAR) {
                extrapolate.Assign(startTime, accelTime, startValue, extrapolate.baseSpeed, p, EXTRAP_ACCEL_LINEAR);
            }
        } else if (dt < accelTime + linearTime) {
            if (extrapolate.type != EXTRAP_LINEAR) {
                extrapolate.Assign(startTime + accelTime, linearTime, startValue + p * (accelTime * 0.001f * 0.5f),
                                   extrapolate.baseSpeed, p, EXTRAP_LINEAR);
            }
        } else if (extrapolate.type != EXTRAP_DECEL_LINEAR) {
            extrapolate.Assign(startTime + accelTime + linearTime, decelTime,
                               endValue - p * (decelTime * 0.001f * 0.5f), extrapolate.baseSpeed, p,
                               EXTRAP_DECEL_LINEAR);
        }
        return extrapolate.ValueAt(time);
    }

    float Duration() const { return accelTime + linearTime + decelTime; }
    float EndTime() const { return startTime + accelTime + linearTime + decelTime; }
    bool IsDone(float time) const { return time >= EndTime(); }
    // The next value query chooses its phase afresh.
    void Invalidate() {
        extrapolate.Assign(0.0f, 0.0f, extrapolate.startValue, extrapolate.baseSpeed, extrapolate.speed,
                           EXTRAP_BASE_ONLY);
    }
    void AssignStartTime(float time) {
        startTime = time;
        Invalidate();
    }
    void AssignStartValue(const T& value) {
        startValue = value;
        Invalidate();
    }

    float startTime = 0.0f;
    float accelTime = 0.0f;
    float linearTime = 0.0f;
    float decelTime = 0.0f;
    T startValue{};
    T endValue{};
    hxExtrapolation<T> extrapolate;
};
