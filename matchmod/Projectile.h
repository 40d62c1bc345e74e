// hxProjectile: the least projectile: the index of the weapon that fired it, which radius damage
// reads for the hit statistics.
#pragma once

#include "matchmod/entity/Entity.h"

class hxProjectile : public hxEntity {
    HX_CLASS_PROTOTYPE(hxProjectile)

public:
    void Spawn() {}

    int weaponIndex = -1;
};
