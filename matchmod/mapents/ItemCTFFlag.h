// wzItemCTFFlag: a team's flag in the flag games. It lies at its base; a player of the other
// team (any team with one flag) takes it as the flag powerup; the carrier's death drops it where
// he fell; an own-team touch returns a dropped flag; a carrier touching his own flag at its base
// captures the one he carries.
#pragma once

#include "matchmod/Item.h"

class wzItemCTFFlag : public hxItem {
    HX_CLASS_PROTOTYPE(wzItemCTFFlag)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    bool Pickup(hxPlayer* player) override;
    // Every carrier of the kind loses it and its flag items go home; the flag state is at base.
    static void ResetFlag(int powerupKind);
    // The carrier's flag lies where he fell (his death).
    static void DropFlag(hxPlayer* carrier);
    // The flag item of a powerup kind, null when the map has none.
    static wzItemCTFFlag* FlagOfKind(int powerupKind);
    void FlagReturned(hxPlayer* player);
    void ReturnToBase();

    // The team that owns the flag (0 marine, 1 Vornak), and the powerup a carrier holds.
    int team = 0;
    int powerup = 4;
    hxVec3 baseOrigin{0.0f, 0.0f, 0.0f};
    bool atBase = true;
    bool carried = false;
};
