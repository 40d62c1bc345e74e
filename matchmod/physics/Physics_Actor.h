// hxPhysics_Actor: the physics of actors, in its least form: the base's body, and the yaw change
// a bound actor's step records for its master, which the bind team's step hands to the actor's
// view.
#pragma once

#include "matchmod/physics/Physics_LeastBody.h"

class hxPhysics_Actor : public hxPhysics_LeastBody {
    HX_CLASS_PROTOTYPE(hxPhysics_Actor)

public:
    static const hxClassType* TypeRecord() { return &Type; }

    // Degrees the master turned in the last step; the least physics turns nothing.
    float MasterDeltaYaw() const { return masterDeltaYaw; }

protected:
    float masterDeltaYaw = 0.0f;
};
