// hxPhysics_Parametric: the physics of movers, in its least form: the base's body and whether it
// pushes what it meets. It runs no moves yet, so its moves end at time 0.
#pragma once

#include "matchmod/physics/Physics_LeastBody.h"

class hxPhysics_Parametric : public hxPhysics_LeastBody {
    HX_CLASS_PROTOTYPE(hxPhysics_Parametric)

public:
    static const hxClassType* TypeRecord() { return &Type; }

    // Non-zero push flags make it a pusher.
    void AssignPusher(int flags) { pushFlags = flags; }
    bool IsPusher() const { return pushFlags != 0; }

private:
    int pushFlags = 0;
};
