// hxDamagable, hxMoveable and hxBarrel in least form: what a moveable releases when it goes;
// a push restricted to moveables moves only these.
#pragma once

#include "baselib/math/CurveSpline.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_RigidBody.h"

class hxDamagable : public hxEntity {
    HX_CLASS_PROTOTYPE(hxDamagable)

public:
    void Spawn() {}
};

// The members are released in reverse order: the damage definition's name, the broken model's
// name, then the rigid body.
class hxMoveable : public hxDamagable {
    HX_CLASS_PROTOTYPE(hxMoveable)

public:
    static const hxClassType* TypeRecord() { return &Type; }
    // The initial curve goes first and the default physics comes back before any member does.
    ~hxMoveable() override {
        delete initialSpline;
        initialSpline = nullptr;
        InstallPhysics(nullptr);
    }
    void Spawn() {
        brokenModel = spawnArgs.GetString("broken", "");
        damage = spawnArgs.GetString("def_damage", "");
        initialSpline = CurveFromSpawnArgs();
    }

    hxPhysics_RigidBody physicsObj;
    hxStr brokenModel;
    hxStr damage;
    hxCurve_Spline<hxVec3>* initialSpline = nullptr;
};

class hxBarrel : public hxMoveable {
    HX_CLASS_PROTOTYPE(hxBarrel)

public:
    void Spawn() {}
};

