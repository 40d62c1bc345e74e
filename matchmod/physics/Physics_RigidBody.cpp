#include "matchmod/physics/Physics_RigidBody.h"

HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_RigidBody)

namespace {
bool InUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }
}  // namespace

void hxPhysics_RigidBody::AssignBounciness(float value) {
    if (InUnitRange(value)) bounciness = value;
}

void hxPhysics_RigidBody::AssignFriction(float linear, float angular, float contact) {
    if (!InUnitRange(linear) || !InUnitRange(angular) || !InUnitRange(contact)) return;
    linearFriction = linear;
    angularFriction = angular;
    contactFriction = contact;
}
