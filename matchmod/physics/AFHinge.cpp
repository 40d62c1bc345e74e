// The hinge, its friction and its steering: a hinge keeps body1 turning about one axis of body2
// (or of the world); it owns a cone limit, a steering and a friction sub-constraint.
#include "matchmod/physics/AFConstraint.h"

#include "matchmod/SaveGame.h"

// =============================================================================================
// Hinge
// =============================================================================================

hxAFConstraint_Hinge::hxAFConstraint_Hinge(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    type = CONSTRAINT_HINGE;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(5);
    flags.primaryAllowed = true;
    flags.noCollision = true;
    // The hinge angle counts from the pose the two bodies have now.
    if (body1 != nullptr) {
        relativeAxis = body2 != nullptr ? body1->current->worldAxis * body2->current->worldAxis.Transpose()
                                        : body1->current->worldAxis;
    }
}

hxAFConstraint_Hinge::~hxAFConstraint_Hinge() {
    delete coneLimit;
    delete frictionConstraint;
    delete steering;
}

void hxAFConstraint_Hinge::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(anchor1);
    savefile->WriteVec3(anchor2);
    savefile->WriteVec3(axis1);
    savefile->WriteVec3(axis2);
    savefile->WriteMat3(relativeAxis);
    savefile->WriteFloat(friction);
    savefile->WriteBool(coneLimit != nullptr);
    if (coneLimit != nullptr) coneLimit->Save(savefile);
    savefile->WriteBool(steering != nullptr);
    if (steering != nullptr) steering->Save(savefile);
    savefile->WriteBool(frictionConstraint != nullptr);
    if (frictionConstraint != nullptr) frictionConstraint->Save(savefile);
}

void hxAFConstraint_Hinge::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(anchor1);
    savefile->ReadVec3(anchor2);
    savefile->ReadVec3(axis1);
    savefile->ReadVec3(axis2);
    savefile->ReadMat3(relativeAxis);
    savefile->ReadFloat(friction);

    // A false flag leaves a sub-constraint the hinge already has as it is.
    bool present = false;
    savefile->ReadBool(present);
    if (present) {
        if (coneLimit == nullptr) coneLimit = new hxAFConstraint_ConeLimit;
        coneLimit->physics = physics;
        coneLimit->Restore(savefile);
    }
    present = false;
    savefile->ReadBool(present);
    if (present) {
        if (steering == nullptr) steering = new hxAFConstraint_HingeSteering;
        steering->joint = this;
        steering->body1 = body1;
        steering->body2 = body2;
        steering->Restore(savefile);
    }
    present = false;
    savefile->ReadBool(present);
    if (present) {
        if (frictionConstraint == nullptr) frictionConstraint = new hxAFConstraint_HingeFriction;
        frictionConstraint->joint = this;
        frictionConstraint->body1 = body1;
        frictionConstraint->body2 = body2;
        frictionConstraint->Restore(savefile);
    }
}

// =============================================================================================
// Friction and steering
// =============================================================================================

hxAFConstraint_HingeFriction::hxAFConstraint_HingeFriction() {
    type = CONSTRAINT_FRICTION;
    name = "hingeFriction";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

// Named like the friction, as the figure declarations have always seen it; its type is its own.
hxAFConstraint_HingeSteering::hxAFConstraint_HingeSteering() {
    type = CONSTRAINT_HINGESTEERING;
    name = "hingeFriction";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_HingeSteering::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(steerAngle);
    savefile->WriteFloat(steerSpeed);
    savefile->WriteFloat(epsilon);
}

void hxAFConstraint_HingeSteering::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(steerAngle);
    savefile->ReadFloat(steerSpeed);
    savefile->ReadFloat(epsilon);
}
