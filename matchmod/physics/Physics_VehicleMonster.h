// wzPhysics_VehicleMonster: the rigid body of vehicle monsters. It stays upright (only its yaw
// survives a step), and its sense of down is the world's whatever gravity accelerates it.
#pragma once

#include "matchmod/physics/Physics_RigidBody.h"

class wzPhysics_VehicleMonster : public hxPhysics_RigidBody {
    HX_CLASS_PROTOTYPE(wzPhysics_VehicleMonster)

public:
    bool Simulate(int stepMsec, int endTimeMsec) override;
    // The vector drives the fall; the rest test and the floor drop keep the world's down.
    void AssignGravity(const hxVec3& gravity) override;

    static const hxClassType* TypeRecord() { return &Type; }
};
