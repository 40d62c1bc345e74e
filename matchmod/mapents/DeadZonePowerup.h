// whDeadZonePowerup: the dead-zone artefact (powerup kind 12). The copies a map places are only
// spots, hidden from spawn on; the dead-zone match shows one ("respawn"). A copy dropped by its
// dying holder shows for at most 10 s, then jumps back to a random hidden spot.
#pragma once

#include "matchmod/mapents/Item.h"


class whDeadZonePowerup : public hxItemPowerup {
    HX_CLASS_PROTOTYPE(whDeadZonePowerup)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    bool Pickup(hxPlayer* player) override;
    bool HandleImpact(const hxTrace& collision, const hxVec3& velocity) override;
    void Reveal() override;
    // Removes the dropped artefact handling it and shows one hidden spot of the kind, each
    // equally likely.
    void RespawnElsewhere(int deadZoneKind);
    void Event_ResetSpawn() { RespawnElsewhere(POWERUP_KIND_DEADZONE_ARTEFACT); }

    // The longest a dropped artefact lies before it jumps back to a spot.
    static constexpr int DROPPED_MAX_MS = 10000;
    static constexpr int POWERUP_KIND_DEADZONE_ARTEFACT = 12;

    int deadZoneKind = POWERUP_KIND_DEADZONE_ARTEFACT;
    // Set while this spot shows an artefact the match placed; cleared when a player takes it.
    bool placed = false;
};
