// wzPhysics_Spline: the physics of spline movers, so far only its type record: a spline mover's
// physics counts as a pusher when the active list is sorted.
#pragma once

#include "matchmod/physics/Physics_LeastBody.h"

class wzPhysics_Spline : public hxPhysics_LeastBody {
    HX_CLASS_PROTOTYPE(wzPhysics_Spline)

public:
    static const hxClassType* TypeRecord() { return &Type; }
};
