// The constant force and its save record.
#include "matchmod/physics/Force_Constant.h"

#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics.h"

// Pushes one body with a fixed world-space force at a point that travels with the body; while no
// physics object is set, the frame call does nothing.
HX_CLASS_DECLARATION(hxForce, hxForce_Constant)

void hxForce_Constant::AssignPosition(hxPhysics* newPhysics, int newBodyIndex, const hxVec3& newLocalPoint) {
    physics = newPhysics;
    bodyIndex = newBodyIndex;
    localPoint = newLocalPoint;
}

void hxForce_Constant::ActOnPhysics(int) {
    if (physics == nullptr) return;
    // Rotating before adding the origin turns the body-local point into a world point, so the
    // point follows the body's turns while the force keeps its world direction.
    const hxVec3 point = localPoint * physics->AxisOf(bodyIndex) + physics->OriginOf(bodyIndex);
    physics->ApplyForceAt(bodyIndex, point, force);
}

void hxForce_Constant::ForgetPhysics(const hxPhysics* gone) {
    if (physics == gone) physics = nullptr;
}

void hxForce_Constant::Save(hxSaveGame* savefile) const {
    savefile->WriteVec3(force);
    savefile->WriteInt(bodyIndex);
    savefile->WriteVec3(localPoint);
}

void hxForce_Constant::Restore(hxRestoreGame* savefile) {
    hxVec3 readForce;
    int32_t readIndex = 0;
    hxVec3 readPoint;
    savefile->ReadVec3(readForce);
    savefile->ReadInt(readIndex);
    savefile->ReadVec3(readPoint);
    // Members change only once all three reads have succeeded.
    if (savefile->Failed()) return;
    force = readForce;
    bodyIndex = readIndex;
    localPoint = readPoint;
}
