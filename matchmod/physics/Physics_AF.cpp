#include "matchmod/physics/Physics_AF.h"

#include <algorithm>
#include <iterator>

const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS] = {1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f};

hxTimer timer_total, timer_pc, timer_ac, timer_lcp, timer_collision;

hxAFConstraint::hxAFConstraint() {
    std::copy(std::begin(AF_CONSTRAINT_EPSILON_VECTOR), std::end(AF_CONSTRAINT_EPSILON_VECTOR), epsilon);
}
