// hxForce_Spring: a spring between two body points (an end without a body is a fixed world
// point), stiffer in stretch or compression as set, with damping along its length.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/physics/Force.h"

class hxForce_Spring : public hxForce {
    HX_CLASS_PROTOTYPE(hxForce_Spring)

public:
    hxForce_Spring() = default;

    void AssignSpring(float stretch, float compress, float newDamping, float newRestLength);
    void AssignEnds(hxPhysics* newPhysics1, int index1, const hxVec3& point1, hxPhysics* newPhysics2, int index2,
                    const hxVec3& point2);

    // Coinciding ends have no direction: the damping term is zero there.
    void ActOnPhysics(int timeMsec) override;
    void ForgetPhysics(const hxPhysics* gone) override;

    static const hxClassType* TypeRecord() { return &Type; }
    // The ends are not saved; their owner sets them again.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

private:
    float stretchConstant = 100.0f;
    float compressConstant = 100.0f;
    float damping = 0.0f;
    float restLength = 0.0f;
    hxPhysics* physics1 = nullptr;
    int bodyIndex1 = 0;
    hxVec3 localPoint1{0.0f, 0.0f, 0.0f};
    hxPhysics* physics2 = nullptr;
    int bodyIndex2 = 0;
    hxVec3 localPoint2{0.0f, 0.0f, 0.0f};
};
