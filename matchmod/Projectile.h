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

    // Launch as weapons call it (least forms until the flight lands): the owner and the place
    // it starts from, then the start, direction and push; it does not fly yet.
    void PrepareToLaunch(hxEntity* newOwner, const hxVec3& start, const hxVec3& dir, hxEntity* launcher,
                         hxEntity* ignore);
    virtual void Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity, float timeSinceFire,
                        float power);
    // Actors its damage hit, for the hit statistics.
    int actorHits = 0;
};

extern const hxEventDef EV_Explode;
