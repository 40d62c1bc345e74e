// hxTrigger_Multi: the repeatable trigger. Touch filters (players, others, vehicles, spectators
// through teleporters), the item requirement, the facing test, the wait and delay locks, arming
// by a first activation, and the tremor event.
#include "matchmod/mapents/Trigger.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/vehicle/Vehicle.h"

#include <cmath>

// A touch or activation is filtered, checked against the nextTriggerTime lock, the item
// requirement and the facing test, and then goes through ArmAndFire to TriggerAction, directly or
// by a posted EV_TriggerAction. Spectators take a side path that uses a stamp per player instead
// of that lock, and the tremor event calls TriggerAction without either. Event_FindTargets has to
// run before spectators can be let through, because their permission depends on the resolved
// targets. A posted action is not filtered again when it arrives.
extern const hxEventDef EV_SpectatorTouch;

HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_Multi)
HX_EVENT(EV_FindTargets, hxTrigger_Multi::Event_FindTargets)
HX_EVENT(EV_Touch, hxTrigger_Multi::Event_Touch)
HX_EVENT(EV_SpectatorTouch, hxTrigger_Multi::Event_SpectatorTouch)
HX_EVENT(EV_Activate, hxTrigger_Multi::Event_Activate)
HX_EVENT(EV_TriggerAction, hxTrigger_Multi::Event_TriggerAction)
HX_EVENT(EV_Earthorvan, hxTrigger_Multi::Event_EarthOrvan)
HX_END_CLASS

namespace {

// A spectator sets off at most one trigger or door a second.
constexpr int SPECTATOR_TOUCH_INTERVAL_MS = 1000;
constexpr int TREMOR_SIGHT_MASK = 65538;

// setAt tells a record of an earlier map (its time lies ahead of the clock) from a live one.
struct SpectatorTouch {
    // Ties the record to one player entity, so that a later occupant of the same client slot does
    // not inherit the stamp.
    int32_t spawnId = 0;
    int32_t time = 0;
    int32_t setAt = 0;
};
// One table for all triggers of this class, held outside the objects and not written by Save, so a
// reader has to check each record for staleness.
SpectatorTouch spectatorTouches[MAX_CLIENTS];

}  // namespace

void hxTrigger_Multi::Spawn() {
    ReadRepeatTimes("hxTrigger_Multi", wait, random, delay, randomDelay);
    requiredItem = spawnArgs.GetString("requires", "");
    removeItem = spawnArgs.GetInt("removeItem", "0");
    triggerFirst = spawnArgs.GetBool("triggerFirst", "0");
    triggerWithSelf = spawnArgs.GetBool("triggerWithSelf", "0");
    buyZone = spawnArgs.GetInt("buyZone", "0");
    controlZone = spawnArgs.GetInt("controlZone", "0");
    if (buyZone == -1) gameLocal.Warning("trigger_buyzone %s has no buyZone key set!", Where().Text());
    if (controlZone == -1) gameLocal.Warning("trigger_controlzone %s has no controlZone key set!", Where().Text());

    // The first non-zero key wins: with both "anyTouch" and "noTouch" set, everything may touch.
    // The vehicle branch leaves both touch flags at their initial false, and Event_Touch does not
    // consult them in that case.
    if (spawnArgs.GetInt("onlyVehicle", "0") != 0) {
        onlyVehicle = true;
    } else if (spawnArgs.GetInt("anyTouch", "0") != 0) {
        touchClient = touchOther = true;
    } else if (spawnArgs.GetInt("noTouch", "0") != 0) {
        touchClient = touchOther = false;
    } else if (spawnArgs.GetInt("noClient", "0") != 0) {
        touchClient = false;
        touchOther = true;
    } else {
        touchClient = true;
        touchOther = false;
    }
    nextTriggerTime = 0;

    // The flashlight kind replaces the ordinary trigger bit, while the projectile kind adds to it:
    // 4096 | 512 gives 4608.
    if (spawnArgs.GetInt("flashlight_trigger", "0") != 0) {
        physics->AssignContents(TRIGGER_FLASHLIGHT_CONTENTS, -1);
    } else if (spawnArgs.GetInt("projectile_trigger", "0") != 0) {
        physics->AssignContents(TRIGGER_CONTENTS | TRIGGER_PROJECTILE_CONTENTS, -1);
    } else {
        physics->AssignContents(TRIGGER_CONTENTS, -1);
    }
    EnableThinking(TH_THINK);
}

void hxTrigger_Multi::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(wait);
    savefile->WriteFloat(random);
    savefile->WriteFloat(delay);
    savefile->WriteFloat(randomDelay);
    savefile->WriteInt(nextTriggerTime);
    savefile->WriteString(requiredItem.Text());
    savefile->WriteInt(removeItem);
    savefile->WriteBool(touchClient);
    savefile->WriteBool(touchOther);
    savefile->WriteBool(onlyVehicle);
    savefile->WriteBool(triggerFirst);
    savefile->WriteBool(triggerWithSelf);
}

void hxTrigger_Multi::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(wait);
    savefile->ReadFloat(random);
    savefile->ReadFloat(delay);
    savefile->ReadFloat(randomDelay);
    savefile->ReadInt(nextTriggerTime);
    savefile->ReadString(requiredItem);
    savefile->ReadInt(removeItem);
    savefile->ReadBool(touchClient);
    savefile->ReadBool(touchOther);
    savefile->ReadBool(onlyVehicle);
    savefile->ReadBool(triggerFirst);
    savefile->ReadBool(triggerWithSelf);
}

int hxTrigger_Multi::SpectatorTouchTime(const hxPlayer* player) {
    if (player == nullptr || player->entityNumber < 0 || player->entityNumber >= MAX_CLIENTS) return 0;
    const SpectatorTouch& touch = spectatorTouches[player->entityNumber];
    // A record left by another entity in this slot, or stamped later than the present clock, reads
    // as no touch at all.
    if (touch.spawnId != gameLocal.GetSpawnId(player) || touch.setAt > gameLocal.gameTime) return 0;
    return touch.time;
}

void hxTrigger_Multi::SetSpectatorTouchTime(const hxPlayer* player, int time) {
    if (player == nullptr || player->entityNumber < 0 || player->entityNumber >= MAX_CLIENTS) return;
    spectatorTouches[player->entityNumber] = SpectatorTouch{gameLocal.GetSpawnId(player), time, gameLocal.gameTime};
}

// =============================================================================================
// The tests a toucher or activator passes
// =============================================================================================

bool hxTrigger_Multi::PassesFacing(const hxEntity* entity) const {
    // The facing test concerns players only; other entities, and null, pass it.
    if (spawnArgs.GetInt("facing", "0") == 0 || entity == nullptr || !entity->IsType(hxPlayer::Type)) return true;
    hxVec3 reference = physics->AxisOf(0)[0];
    if (spawnArgs.FindKey("angleFacing") != nullptr) {
        reference = hxAngles(0.0f, spawnArgs.GetFloat("angleFacing", "0"), 0.0f).ToForward();
    }
    const hxVec3 view = static_cast<const hxPlayer*>(entity)->viewAngles.ToForward();
    const float dot = reference * view;
    float angle = 0.0f;
    // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos gives
    // NaN, so the ends are handled without calling it.
    if (dot <= -1.0f) {
        angle = 180.0f;
    } else if (dot < 1.0f) {
        angle = std::acos(dot) * 57.29578f;
    }
    // An angle equal to the limit passes. With the default 30, a dot product of 0.9 (about 25.8
    // degrees) passes and 0.8 (about 36.9) does not.
    return !(angle > spawnArgs.GetFloat("angleLimit", "30"));
}

// =============================================================================================
// Touches, activations and the firing
// =============================================================================================

void hxTrigger_Multi::Event_Touch(hxEntity* other, const hxTrace* trace) {
    if (triggerFirst || other == nullptr) return;
    if (onlyVehicle) {
        if (!other->IsType(wzVehicle::Type)) return;
    } else if (other->IsType(hxPlayer::Type)) {
        if (!touchClient) return;
        auto* player = static_cast<hxPlayer*>(other);
        if (player->spectating) {
            if (allowSpectators) Event_SpectatorTouch(other, trace);
            return;
        }
        // Noted ahead of the lock, item and facing tests, so a player standing in the zone is
        // registered even while the trigger waits to fire again.
        NoteZoneTouch(player);
    } else if (!touchOther) {
        return;
    }
    // Tested before RequirementMet, which is handed the removeItem flag, so a locked trigger makes
    // no claim on the toucher's item.
    if (nextTriggerTime > gameLocal.gameTime) return;
    if (!gameLocal.RequirementMet(other, requiredItem.Text(), removeItem != 0)) return;
    if (!PassesFacing(other)) return;
    // Disarms the trigger again with this firing: further touches are ignored until an activation
    // clears the flag.
    if (spawnArgs.GetInt("toggleTriggerFirst", "0") != 0) triggerFirst = true;
    const char* message = spawnArgs.GetString("message", "");
    if (developer.IntegerValue() != 0 && message[0] != '\0') gameLocal.DeveloperPrintf("Trigger: %s\n", message);
    ArmAndFire(other);
}

void hxTrigger_Multi::Event_Activate(hxEntity* activator) {
    // Arming comes ahead of the other tests, so any activation will do, even one without an
    // activator or the required item, and it fires nothing itself.
    if (triggerFirst) {
        triggerFirst = false;
        return;
    }
    if (nextTriggerTime > gameLocal.gameTime) return;
    // Without an activator there is nobody to hold the item or to face the trigger.
    if (activator == nullptr && (requiredItem.Length() != 0 || spawnArgs.GetInt("facing", "0") != 0)) return;
    if (!gameLocal.RequirementMet(activator, requiredItem.Text(), removeItem != 0)) return;
    if (!PassesFacing(activator)) return;
    ArmAndFire(activator);
}

void hxTrigger_Multi::ArmAndFire(hxEntity* activator) {
    const int now = gameLocal.gameTime;
    // Closed before TriggerAction runs, so that firing which leads back here in the same frame
    // finds the trigger locked.
    nextTriggerTime = now + 1;
    if (delay > 0.0f) {
        nextTriggerTime = now + 1 + SecondsToGameMs(Spread(delay, randomDelay));
        PostEventAfterSec(&EV_TriggerAction, delay, activator);
        return;
    }
    TriggerAction(activator);
}

void hxTrigger_Multi::TriggerAction(hxEntity* activator) {
    // In this mode the targets are not fired; each live one is handed to the script calls as their
    // parameter instead. The return skips the wait handling, so the lock stays as the caller left
    // it and a negative wait removes nothing.
    if (spawnArgs.GetInt("_callWithTargets", "0") != 0) {
        for (int t = 0; t < targets.Num(); t++) {
            if (hxEntity* target = targets[t].GetEntity()) CallScript(target);
        }
        return;
    }
    hxEntity* passed = triggerWithSelf ? static_cast<hxEntity*>(this) : activator;
    FireTargets(passed);
    CallScript(passed);
    const int now = gameLocal.gameTime;
    if (wait >= 0.0f) {
        nextTriggerTime = now + SecondsToGameMs(Spread(wait, random));
    } else {
        // The removal goes through the event queue because this object is still executing; the
        // lock keeps it from firing again at the current time.
        nextTriggerTime = now + 1;
        PostEventAfterMs(&EV_Remove, 0);
    }
}

void hxTrigger_Multi::Event_SpectatorTouch(hxEntity* other, const hxTrace*) {
    if (!allowSpectators || other == nullptr || !other->IsType(hxPlayer::Type)) return;
    auto* player = static_cast<hxPlayer*>(other);
    const int now = gameLocal.gameTime;
    // With no delay, a touch at 5000 stores 5001, so the next is accepted from 6001 on. The lock
    // in nextTriggerTime is not consulted here.
    if (!player->spectating || now - SPECTATOR_TOUCH_INTERVAL_MS < SpectatorTouchTime(player)) return;
    if (!PassesFacing(player)) return;
    SetSpectatorTouchTime(player, now + 1);
    if (delay > 0.0f) {
        // A delay pushes the stamp further ahead: with delay 2 and no spread, a touch at 5000
        // stores 7001 and the player is refused until 8001.
        SetSpectatorTouchTime(player, now + 1 + SecondsToGameMs(Spread(delay, randomDelay)));
        PostEventAfterSec(&EV_TriggerAction, delay, other);
        return;
    }
    TriggerAction(player);
}

void hxTrigger_Multi::Event_FindTargets() {
    ResolveTargets();
    // The targets must be resolved before they can be counted. A teleporter admits spectators by
    // default and other triggers do not; an explicit "noSpec" overrides either.
    const char* noSpecDefault = HasSinglePlayerStartTarget() ? "0" : "1";
    allowSpectators = spawnArgs.GetInt("noSpec", noSpecDefault) == 0;
}

void hxTrigger_Multi::Event_EarthOrvan(float lineOfSight) {
    if (spawnArgs.FindKey("orvanChance") == nullptr) return;
    const float chance = spawnArgs.GetFloat("orvanChance", "0");
    // A chance of 0.25 lets about one tremor in four through.
    if (RandomFloatRange(0.0f, 1.0f) > chance) return;
    if (lineOfSight != 0.0f) {
        // Without a local player nobody can see the trigger.
        const hxPlayer* player = gameLocal.GetLocalPlayer();
        if (player == nullptr) return;
        hxVec3 eye;
        hxMat3 axis;
        player->EyePositionAndAxis(eye, axis);
        hxTrace trace{};
        gameLocal.TracePoint(this, trace, eye, physics->OriginOf(0), TREMOR_SIGHT_MASK, player);
        // A fraction below 1 means something stopped the line between the eye and the trigger.
        if (trace.fraction < 1.0f) return;
    }
    // Goes past triggerFirst, the wait lock, the item and the facing test; the world stands in as
    // activator.
    TriggerAction(gameLocal.world);
}
