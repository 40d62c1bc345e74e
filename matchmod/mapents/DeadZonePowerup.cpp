// The dead-zone artefact: its hidden spots, the dropped copy's 10 s and the jump to a random
// hidden spot.
#include "matchmod/mapents/DeadZonePowerup.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

HX_CLASS_DECLARATION_EVENTS(hxItemPowerup, whDeadZonePowerup)
HX_EVENT(EV_Resetspawn, whDeadZonePowerup::Event_ResetSpawn)
HX_END_CLASS

static_assert(whDeadZonePowerup::POWERUP_KIND_DEADZONE_ARTEFACT == POWERUP_KIND_DEADZONE);

namespace {

// Whole seconds of a key as ms, as the powerup reads its "time".
int32_t WholeSecondsMs(const char* text) { return hxItemPowerup::DurationMsec(std::atof(text)); }

}  // namespace

void whDeadZonePowerup::Spawn() {
    deadZoneKind = POWERUP_KIND_DEADZONE;
    time = WholeSecondsMs(gameLocal.serverInfo.GetString("si_deadZonePowerupTime", "0"));
    if (spawnArgs.GetInt("dropped", "0") == 0) {
        Conceal();
        return;
    }
    time = std::min(WholeSecondsMs(spawnArgs.GetString("time", "10")), DROPPED_MAX_MS);
    Reveal();
    CancelEvents(&EV_Remove);
    PostEventAfterSec(&EV_Resetspawn, float(time) / 1000.0f);
}

bool whDeadZonePowerup::Pickup(hxPlayer* player) {
    if (player != nullptr && player->PowerupActive(POWERUP_KIND_DEADZONE)) return false;
    bool result = false;
    if (!gameLocal.isClient) {
        result = hxItem::Pickup(player);
        if (unique) EnableThinking(TH_THINK);
    }
    if (spawnArgs.GetInt("dropped", "0") != 0) {
        PostEventAfterMs(&EV_Remove, 0);
        CancelEvents(&EV_Resetspawn);
    } else if (result) {
        // The spot is empty again: the match may place the next artefact here, or a long match
        // would run out of spots and end.
        placed = false;
    }
    return result;
}

bool whDeadZonePowerup::HandleImpact(const hxTrace& collision, const hxVec3&) {
    if (!gameLocal.isMultiplayer || (collision.contact.contents & ITEM_CONTENTS) == 0) return false;
    const int number = collision.contact.entityNumber;
    hxEntity* other = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (other != nullptr && !other->IsType(hxItem::Type)) PostEventAfterMs(&EV_Resetspawn, 0);
    return false;
}

void whDeadZonePowerup::Reveal() { hxItem::Reveal(); }

void whDeadZonePowerup::RespawnElsewhere(int kindToPlace) {
    whDeadZonePowerup* choice = nullptr;
    int candidates = 0;
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(whDeadZonePowerup::Type)) continue;
        auto* spot = static_cast<whDeadZonePowerup*>(entity);
        if (spot->deadZoneKind != kindToPlace) continue;
        const bool dropped = spot->spawnArgs.GetInt("dropped", "0") != 0;
        if (dropped && spot == this) {
            spot->PostEventAfterMs(&EV_Remove, 0);
            continue;
        }
        if (spot->visibleState != 0) continue;
        candidates++;
        // The platform's generator, not the game's seeded one: the match must not shift its draws.
        if (std::rand() % candidates == 0) {
            choice = spot;
            if (dropped) gameLocal.DeveloperPrintf("WARNING: Trying to spawn a powerup at a DROPPED location!\n");
        }
    }
    if (choice == nullptr) {
        gameLocal.DeveloperPrintf("WARNING: Failed to find a valid spawn spot!\n");
        return;
    }
    choice->Reveal();
    choice->PostEventAfterMs(&EV_Respawn, 0);
    // Shown as a placement is: the match's next placement looks for another spot.
    choice->placed = true;
}
