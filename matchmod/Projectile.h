// hxProjectile: the least projectile: the index of the weapon that fired it, which radius damage
// reads for the hit statistics, and its detonation on "<explode>" (a pusher it blocks sends it).
#pragma once

#include "matchmod/entity/Entity.h"

class hxProjectile : public hxEntity {
    HX_CLASS_PROTOTYPE(hxProjectile)

public:
    void Spawn() {}

    int weaponIndex = -1;
    // The entity that fired it; a push it gives is credited to a player owner.
    hxEntityHandle owner;
    // The least detonation only marks it; nothing of the blast exists yet.
    void Event_Explode() { exploded = true; }
    bool exploded = false;

    // Launch by a weapon: the least preparing and launching, placing it and keeping where it went
    int32_t statWeaponIndex = -1;
    float damageScale = 1.0f;
    int32_t flightState = 0;
    hxVec3 launchOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 launchDir{0.0f, 0.0f, 0.0f};
    void PrepareToLaunch(hxEntity* newOwner, const hxVec3& start, const hxVec3& dir, hxEntity*, hxEntity*) {
        owner = hxEntityHandle();
        if (newOwner != nullptr) owner.Set(newOwner);
        physics->PlaceOrigin(start);
        physics->PlaceAxis(dir.ToMat3());
        flightState = 1;
    }
    virtual void Launch(const hxVec3& start, const hxVec3& dir, const hxVec3&, float, float power) {
        damageScale = power;
        physics->PlaceOrigin(start);
        physics->PlaceAxis(dir.ToMat3());
        launchOrigin = physics->OriginOf();
        launchDir = dir;
        flightState = 2;
    }
};

extern const hxEventDef EV_Explode;
