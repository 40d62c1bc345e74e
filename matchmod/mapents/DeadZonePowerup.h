// whDeadZonePowerup: the dead-zone artefact (powerup kind 12) at one of the map's spots. The
// dead-zone state places it ("respawn") at a spot it has not used yet; a copy a player dropped
// goes away when the powerups are placed again.
#pragma once

#include "matchmod/Item.h"

class whDeadZonePowerup : public hxItemPowerup {
    HX_CLASS_PROTOTYPE(whDeadZonePowerup)

public:
    // Hidden until placed, unless dropped by a player.
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    // A placed spot hides once taken and waits to be placed again; a dropped copy goes.
    bool Pickup(hxPlayer* player) override;
    bool placed = false;
};
