// The two folds over a shape's signed point distances that windings, 2D windings and surfaces share.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"

#include <cmath>

// PLANESIDE_FRONT, _BACK, _ON or _CROSS of points 0..count-1, each measured by distanceOf(i).
template <typename DistanceOf>
int hxPointsPlaneSide(int count, float epsilon, DistanceOf distanceOf) {
    bool front = false;
    bool back = false;
    for (int i = 0; i < count; i++) {
        float d = distanceOf(i);
        if (d < -epsilon) {
            if (front) {
                return PLANESIDE_CROSS;
            }
            back = true;
        } else if (d > epsilon) {
            if (back) {
                return PLANESIDE_CROSS;
            }
            front = true;
        }
    }
    if (back) {
        return PLANESIDE_BACK;
    }
    if (front) {
        return PLANESIDE_FRONT;
    }
    return PLANESIDE_ON;
}

// The distance nearest the plane when every point is on one side, 0 when they straddle it.
// Signs come from the sign bit, so -0 counts as behind.
template <typename DistanceOf>
float hxPointsPlaneDistance(int count, DistanceOf distanceOf) {
    float min = hxMath::INFINITE;
    float max = -hxMath::INFINITE;
    for (int i = 0; i < count; i++) {
        float d = distanceOf(i);
        if (d < min) {
            min = d;
            if (std::signbit(min) && !std::signbit(max)) {
                return 0.0f;
            }
        }
        if (d > max) {
            max = d;
            if (std::signbit(min) && !std::signbit(max)) {
                return 0.0f;
            }
        }
    }
    if (!std::signbit(min)) {
        return min;
    }
    if (!std::signbit(max)) {
        return 0.0f;
    }
    return max;
}
