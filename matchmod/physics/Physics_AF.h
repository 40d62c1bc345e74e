// The articulated-figure solver in its least form: the constraint's per-row epsilon vector and the
// timers that time the figure's evaluation.
#pragma once

#include "baselib/Timer.h"

inline constexpr int AF_CONSTRAINT_ROWS = 6;
// The epsilon every constraint row starts with.
extern const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS];

class hxAFConstraint {
public:
    hxAFConstraint();
    virtual ~hxAFConstraint() = default;

    float epsilon[AF_CONSTRAINT_ROWS];
};

// Evaluation timers: the whole evaluation, primary constraints, auxiliary constraints, the LCP
// solution and collision detection.
extern hxTimer timer_total, timer_pc, timer_ac, timer_lcp, timer_collision;
