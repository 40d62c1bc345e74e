// The vehicle monster's rigid body: the rigid-body step flattened to its yaw, and a gravity of
// its own along the world's vertical.
#include "matchmod/physics/Physics_VehicleMonster.h"

#include "baselib/math/Angles.h"
#include "matchmod/game/GameLocal.h"

HX_CLASS_DECLARATION(hxPhysics_RigidBody, wzPhysics_VehicleMonster)

bool wzPhysics_VehicleMonster::Simulate(int stepMsec, int endTimeMsec) {
    if (!hxPhysics_RigidBody::Simulate(stepMsec, endTimeMsec)) return false;
    // Only the orientation is flattened: the momenta, local axis and clip link stay.
    const float yaw = current.motion.orientation.ToAngles().yaw;
    current.motion.orientation = hxAngles(0.0f, yaw, 0.0f).ToMat3();
    return true;
}

void wzPhysics_VehicleMonster::AssignGravity(const hxVec3& gravity) {
    gravityVector = gravity;
    gravityNormal = gameLocal.GetGravity();
    if (gravityNormal.LengthSqr() != 0.0f) gravityNormal.Normalize();
}
