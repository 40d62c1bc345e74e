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
};

extern const hxEventDef EV_Explode;
