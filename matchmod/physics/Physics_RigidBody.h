// hxPhysics_RigidBody: the physics of free bodies, in its least form: the base's body with the
// surface values a body keeps, each only within its range, and a drop to the floor it asks for.
// It places but does not fall or collide yet.
#pragma once

#include "matchmod/physics/Physics_LeastBody.h"

class hxPhysics_RigidBody : public hxPhysics_LeastBody {
    HX_CLASS_PROTOTYPE(hxPhysics_RigidBody)

public:
    static const hxClassType* TypeRecord() { return &Type; }

    // Kept only within 0 to 1.
    void AssignBounciness(float value);
    // Kept only when all three are within 0 to 1.
    void AssignFriction(float linear, float angular, float contact);
    // The body drops to the floor on its next step.
    void RequestDropToFloor() { dropToFloor = true; }

    float Bounciness() const { return bounciness; }
    float LinearFriction() const { return linearFriction; }
    float AngularFriction() const { return angularFriction; }
    float ContactFriction() const { return contactFriction; }
    bool DropToFloorRequested() const { return dropToFloor; }

private:
    float bounciness = 0.6f;
    float linearFriction = 0.6f;
    float angularFriction = 0.6f;
    float contactFriction = 0.0f;
    bool dropToFloor = false;
};
