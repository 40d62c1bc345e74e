// hxInterpolate: a value moved linearly from a start to an end value over a time span,
// caching the value of the last time asked; wzSphericalInterpolate shapes the time
// fraction and interpolates quaternions on the sphere.
#pragma once

#include "baselib/math/Quat.h"

#include <cstdint>

// start + (end - start) * fraction, component-wise for quaternions.
template <class T>
inline T hxInterpolateLinear(const T& start, const T& end, float fraction) {
    return start + (end - start) * fraction;
}

// In single precision and truncated toward zero. The difference is taken in 64 bits, and
// the sum is clamped before the conversion: float rounding can carry a value between two
// valid integers past INT32_MAX, and a NaN fraction (a NaN time) gives the start value.
template <>
inline int hxInterpolateLinear<int>(const int& start, const int& end, float fraction) {
    float value = static_cast<float>(start) + static_cast<float>(static_cast<int64_t>(end) - start) * fraction;
    if (value != value) {
        return start;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int>(value);
}

template <class T>
inline T hxInterpolateDifference(const T& a, const T& b) {
    return a - b;
}

// Wrapping 32-bit subtraction: the difference of two far-apart values must not overflow.
template <>
inline int hxInterpolateDifference<int>(const int& a, const int& b) {
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

template <class T>
class hxInterpolate {
public:
    hxInterpolate() = default;
    virtual ~hxInterpolate() = default;

    void Init(float start, float length, const T& from, const T& to) {
        startTime = start;
        duration = length;
        startValue = from;
        endValue = to;
        currentTime = start - 1.0f;
        currentValue = from;
    }

    virtual T ValueAt(float time) {
        // Exact comparison: asking twice for one time reuses the cached value.
        if (time == currentTime) {
            return currentValue;
        }
        currentTime = time;
        float delta = time - startTime;
        if (delta <= 0.0f) {
            currentValue = startValue;
        } else if (delta >= duration) {
            // A duration of 0 ends here without dividing.
            currentValue = endValue;
        } else {
            currentValue = hxInterpolateLinear(startValue, endValue, delta / duration);
        }
        return currentValue;
    }

    virtual T DeltaValue(float time1, float time2) {
        T value2 = ValueAt(time2);
        T value1 = ValueAt(time1);
        return hxInterpolateDifference(value2, value1);
    }

    float startTime = 0.0f;
    float duration = 0.0f;
    T startValue{};
    T endValue{};
    float currentTime = 0.0f;
    T currentValue{};
};

class wzSphericalInterpolate : public hxInterpolate<hxQuat> {
public:
    hxQuat ValueAt(float time) override {
        if (time == currentTime) {
            return currentValue;
        }
        currentTime = time;
        if (duration == 0.0f) {
            currentValue = endValue;
        } else {
            // Not clamped: the slerp answers the ends for fractions outside (0, 1).
            float fraction = (time - startTime) / duration;
            // An owner that has not set the shaping yet gets the plain fraction, not a crash.
            if (shapeFunc != nullptr) {
                fraction = shapeFunc(fraction);
            }
            currentValue.Slerp(startValue, endValue, fraction);
        }
        return currentValue;
    }

    float (*shapeFunc)(float) = nullptr;
};
