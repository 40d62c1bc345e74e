// wzWeapon: the least weapon, with what the game core asks of it: its index among the
// player's weapons, the names of its ammunition types, and the cinematic pause around a save.
#pragma once

#include "baselib/text/Str.h"

class wzWeapon {
public:
    static constexpr int MAX_AMMO_TYPES = 16;

    // The ammunition name of a type 0-15; empty for a type it does not know.
    const char* AmmoNameForType(int type) const {
        return type >= 0 && type < MAX_AMMO_TYPES ? ammoNames[type].Text() : "";
    }
    // The least weapon has no animation or sound to hold.
    void SuspendForCinematic() {}
    void ResumeAfterCinematic() {}

    int weaponIndex = -1;
    hxStr ammoNames[MAX_AMMO_TYPES];
};
