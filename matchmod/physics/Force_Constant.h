// hxForce_Constant: one world-space force applied at a point of a body every frame.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/physics/Force.h"

class hxForce_Constant : public hxForce {
    HX_CLASS_PROTOTYPE(hxForce_Constant)

public:
    hxForce_Constant() = default;

    void AssignPosition(hxPhysics* newPhysics, int newBodyIndex, const hxVec3& newLocalPoint);
    void AssignForce(const hxVec3& newForce) { force = newForce; }
    void AssignPhysics(hxPhysics* newPhysics) { physics = newPhysics; }
    const hxVec3& ForceVector() const { return force; }
    int BodyIndex() const { return bodyIndex; }
    const hxVec3& LocalPoint() const { return localPoint; }

    void ActOnPhysics(int timeMsec) override;
    void ForgetPhysics(const hxPhysics* gone) override;

    static const hxClassType* TypeRecord() { return &Type; }
    // The body is not saved; its owner sets it again.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

private:
    hxVec3 force{0.0f, 0.0f, 0.0f};
    hxPhysics* physics = nullptr;
    int bodyIndex = 0;
    hxVec3 localPoint{0.0f, 0.0f, 0.0f};
};
