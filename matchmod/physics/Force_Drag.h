// hxForce_Drag: pulls a grabbed point of a body towards a position by setting the body's
// velocities each frame, keeping a fraction of its linear velocity.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/physics/Force.h"

class hxForce_Drag : public hxForce {
    HX_CLASS_PROTOTYPE(hxForce_Drag)

public:
    hxForce_Drag() = default;

    void Attach(hxPhysics* newPhysics, int newBodyIndex, const hxVec3& newLocalPoint);
    void AssignDragPosition(const hxVec3& position) { dragPosition = position; }
    const hxVec3& DragPosition() const { return dragPosition; }
    // Taken only within [0, 1).
    void AssignDamping(float newDamping);
    float Damping() const { return damping; }
    hxVec3 DraggedPoint() const;

    void ActOnPhysics(int timeMsec) override;
    void ForgetPhysics(const hxPhysics* gone) override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}

private:
    float damping = 0.5f;
    hxPhysics* physics = nullptr;
    int bodyIndex = 0;
    hxVec3 localPoint{0.0f, 0.0f, 0.0f};
    hxVec3 dragPosition{0.0f, 0.0f, 0.0f};
};
