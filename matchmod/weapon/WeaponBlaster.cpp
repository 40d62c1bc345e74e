// wzWeaponBlaster: the blaster's press timing, charge states, shot and save record.
#include "matchmod/weapon/WeaponBlaster.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"

#include <algorithm>

// Runs the blaster as named states that time one press of attack and shoot when it is let go. Idle
// and Fire both hand the press to PressHandling, which stamps fireHeldTime and moves on to Charge
// once the delay has passed, or to Fire on an earlier release. Charge measures its progress from
// the same stamp, and Fire compares it with chargeTime to pick the shot, then clears it to 0 so
// that another press can start. The names in the table must match the strings given to SetState.
const hxStateCallback wzWeaponBlaster::blasterStates[] = {
    {"Raise", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Raise)},
    {"Lower", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Lower)},
    {"Idle", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Idle)},
    {"Charge", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Charge)},
    {"Charged", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Charged)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Fire)},
    {"Flashlight", static_cast<hxStateFunc>(&wzWeaponBlaster::State_Flashlight)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponBlaster, wzWeaponBlaster::blasterStates)

namespace {

// Elapsed game time in 64 bits: a restored press time may be anything.
int64_t Since(int32_t time) { return int64_t(gameLocal.gameTime) - time; }

// False without a local player, so a release then leads to a shot.
bool LocalPlayerFocusedOnGui() {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    return local != nullptr && local->focusType == wzWeaponBlaster::FOCUS_GUI;
}

}  // namespace

void wzWeaponBlaster::Spawn() {
    AssignViewShaderParm(GLOW_PARM, 0.0f);
    SetState("Raise", 0);
    hxVec2 glow;
    spawnArgs.GetVec2("chargeGlow", "0 0", glow);
    chargeGlow[0] = glow.x;
    chargeGlow[1] = glow.y;
    // The definition gives seconds, while the states compare milliseconds of game time. A missing
    // key counts as 0.
    chargeTime = SecondsToMs(spawnArgs.GetFloat("chargeTime", "0"));
    chargeDelay = SecondsToMs(spawnArgs.GetFloat("chargeDelay", "0"));
    fireHeldTime = 0;
    fireForced = false;
    ShowFlashlightFlare(owner != nullptr && owner->flashlightOn);
}

// Going to Idle ends any charge state, but its sounds would play on: channel 7 carries the charge
// sounds and channel 3 the click, so they are stopped here by hand.
void wzWeaponBlaster::SuspendForCinematic() {
    SetState("Idle", 4);
    for (int channel : {6, 3, 7, 0}) StopSound(channel, false);
}

// Called once a frame from the waiting stage of Idle and Fire, and its result is returned as the
// state's own. SRESULT_DONE means that a new state has already been set.
int wzWeaponBlaster::PressHandling() {
    const int now = gameLocal.gameTime;
    if (fireForced) {
        if (AttackHeld()) return SRESULT_WAIT;
        fireForced = false;
    }
    // The zero test keeps the stamp at the first frame of the press. The fire interval also counts
    // from the press, not the release: with a fireRate of 400 and no modifier, a press at 1000
    // allows the next one from 1400, whenever the shot leaves.
    if (AttackHeld() && now >= nextAttackTime && fireHeldTime == 0) {
        SetFireInterval(false);
        fireHeldTime = now;
        AssignViewShaderParm(GLOW_PARM, chargeGlow[0]);
    }
    if (fireHeldTime == 0) return SRESULT_WAIT;
    // Tested before the release, so a button let go in the very frame the delay runs out still
    // passes through Charge, which then fires. With a delay of 200 and a press at 1000, 1200 is
    // not yet enough but 1201 is.
    if (Since(fireHeldTime) > chargeDelay) {
        SetState("Charge", 4);
        return SRESULT_DONE;
    }
    if (AttackHeld()) return SRESULT_WAIT;
    SetState(LocalPlayerFocusedOnGui() ? "Lower" : "Fire", 0);
    return SRESULT_DONE;
}

int wzWeaponBlaster::State_Raise(const hxStateParms& parms) { return RaiseSteps(parms, 0, parms.blendFrames); }

int wzWeaponBlaster::State_Lower(const hxStateParms& parms) { return LowerSteps(parms, 0, "putaway"); }

int wzWeaponBlaster::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(WP_READY);
            PlayCycle(0, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            if ((flagsA & WFA_FLASHLIGHT_REQUESTED) != 0) {
                SetState("Flashlight", 0);
                return SRESULT_DONE;
            }
            return PressHandling();
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponBlaster::State_Charge(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            AssignViewShaderParm(GLOW_PARM, chargeGlow[0]);
            StartSound("snd_charge", 7, 0, false, nullptr);
            PlayCycle(0, "charging", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1: {
            const int64_t elapsed = Since(fireHeldTime);
            // Leaving here also keeps a chargeTime of 0 from reaching the division below once any
            // press has been stamped at or before the current time.
            if (elapsed >= chargeTime) {
                SetState("Charged", 4);
                return SRESULT_DONE;
            }
            const float f = float(elapsed) / float(chargeTime);
            const float lo = std::min(chargeGlow[0], chargeGlow[1]);
            const float hi = std::max(chargeGlow[0], chargeGlow[1]);
            // The glow moves linearly between the two values: from 0.2 to 1.0 with a chargeTime of
            // 1000, 250 ms give 0.4. The bounds are sorted first because std::clamp needs low
            // before high and the definition may name a falling glow. The clamp holds the result
            // in range when a restored press time lies in the future.
            AssignViewShaderParm(GLOW_PARM, std::clamp(chargeGlow[0] + f * (chargeGlow[1] - chargeGlow[0]), lo, hi));
            if (AttackHeld()) return SRESULT_WAIT;
            SetState("Fire", 0);
            return SRESULT_DONE;
        }
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponBlaster::State_Charged(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            AssignViewShaderParm(GLOW_PARM, 1.0f);
            // The charge sound shares channel 7 with the loop that replaces it.
            StopSound(7, false);
            StartSound("snd_charge_loop", 7, 0, false, nullptr);
            StartSound("snd_charge_click", 3, 0, false, nullptr);
            return SRESULT_STAGE(1);
        case 1:
            if (AttackHeld()) return SRESULT_WAIT;
            // Makes PressHandling see attack released once before it stamps a new press.
            fireForced = true;
            SetState("Fire", 0);
            return SRESULT_DONE;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponBlaster::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            StopSound(7, false);
            AssignViewShaderParm(GLOW_PARM, 0.0f);
            // The shot can still be called off here. Both exits clear the press, otherwise Idle
            // would go on timing it later. Without a local player neither test applies.
            if (const hxPlayer* local = gameLocal.GetLocalPlayer()) {
                if (local->focusType == FOCUS_GUI) {
                    fireHeldTime = 0;
                    SetState("Lower", 0);
                    return SRESULT_DONE;
                }
                if (!local->weaponEnabled) {
                    fireHeldTime = 0;
                    SetState("Idle", 4);
                    return SRESULT_DONE;
                }
            }
            // The time held decides, not the state that led here. With a chargeTime of 800 and a
            // press at 5000, a shot at 5900 is the alternate one and a shot at 5300 the normal
            // one.
            if (Since(fireHeldTime) > chargeTime) {
                FireShots(true, 1, spread, 0.0f, 1.0f);
                PlayEffect("fx_chargedflash", barrelJointView, false, hxVec3(0.0f, 0.0f, 0.0f), false);
                PlayAnim(0, "chargedfire", parms.blendFrames);
            } else {
                FireShots(false, 1, spread, 0.0f, 1.0f);
                PlayEffect("fx_normalflash", barrelJointView, false, hxVec3(0.0f, 0.0f, 0.0f), false);
                PlayAnim(0, "fire", parms.blendFrames);
            }
            // Must follow the comparison above, which needs the stamp.
            fireHeldTime = 0;
            return SRESULT_STAGE(1);
        }
        case 1:
            if (AnimDone(0, 4)) {
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            if ((flagsA & WFA_FLASHLIGHT_REQUESTED) != 0) {
                SetState("Flashlight", 0);
                return SRESULT_DONE;
            }
            // A new press may start while the fire animation still plays. If the animation ends
            // first, Idle goes on timing the same stamp.
            return PressHandling();
        default:
            return SRESULT_ERROR;
    }
}

// The values carry no names, so Restore must read them in exactly this order and with the same
// types.
void wzWeaponBlaster::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(chargeTime);
    savefile->WriteInt(chargeDelay);
    savefile->WriteFloat(chargeGlow[0]);
    savefile->WriteFloat(chargeGlow[1]);
    savefile->WriteBool(fireForced);
    savefile->WriteInt(fireHeldTime);
}

void wzWeaponBlaster::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(chargeTime);
    savefile->ReadInt(chargeDelay);
    savefile->ReadFloat(chargeGlow[0]);
    savefile->ReadFloat(chargeGlow[1]);
    savefile->ReadBool(fireForced);
    savefile->ReadInt(fireHeldTime);
}
