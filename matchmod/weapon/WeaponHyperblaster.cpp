// wzWeaponHyperblaster: the hyperblaster's battery, clip gauge, states and save record.
#include "matchmod/weapon/WeaponHyperblaster.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

// Runs a clip-fed automatic weapon as staged states: stage 0 of a state does its one-time setup,
// and stage 1 is polled until it picks the next state. Each shot is a new entry into "Fire", so
// holding attack loops that state instead of passing through "Idle". The battery and the clip
// gauge follow the states, with batterySpinning remembering between them whether a spin-down is
// still owed.
const hxStateCallback wzWeaponHyperblaster::hyperblasterStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponHyperblaster::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponHyperblaster::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponHyperblaster::State_Reload)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponHyperblaster, wzWeaponHyperblaster::hyperblasterStates)

void wzWeaponHyperblaster::Spawn() {
    batteryJointView = FindViewJoint("joint_view_battery");
    batterySpinning = false;
    SetState("Raise", 0);
}

void wzWeaponHyperblaster::BatterySpinUp() {
    // "Fire" is entered again for each shot; without this test the spin sound would restart with
    // every one.
    if (batterySpinning) return;
    hxAnimator* animator = ViewAnimator();
    if (animator != nullptr && ValidViewJoint(batteryJointView)) {
        animator->SetJointAngularVelocity(batteryJointView, hxAngles(0.0f, 300.0f, 0.0f), gameLocal.gameTime, 50);
    }
    StopSound(BATTERY_CHANNEL, false);
    StartSound("snd_battery_spin", BATTERY_CHANNEL, 0, false, nullptr);
    batterySpinning = true;
}

void wzWeaponHyperblaster::BatterySpinDown() {
    // "Idle" and "Reload" both call this, so the wind-down sound plays once, in whichever comes
    // first after firing.
    if (!batterySpinning) return;
    StopSound(BATTERY_CHANNEL, false);
    StartSound("snd_battery_spindown", BATTERY_CHANNEL, 0, false, nullptr);
    hxAnimator* animator = ViewAnimator();
    if (animator != nullptr && ValidViewJoint(batteryJointView)) {
        animator->SetJointAngularVelocity(batteryJointView, hxAngles(0.0f, 0.0f, 0.0f), gameLocal.gameTime, 500);
    }
    batterySpinning = false;
}

void wzWeaponHyperblaster::SetClipGauge() {
    // The casts keep the fraction: 15 rounds of 60 give 0.25, where integer division would give 0.
    AssignViewShaderParm(GAUGE_PARM, ClipSize() != 0 ? float(ReadyAmmo()) / float(ClipSize()) : 1.0f);
}

void wzWeaponHyperblaster::SuspendForCinematic() {
    SetState("Idle", 4);
    // The battery's channel 4 is not in this list; stage 0 of "Idle" swaps its sound through
    // BatterySpinDown.
    for (int channel : {6, 3, 7, 0}) StopSound(channel, false);
}

int wzWeaponHyperblaster::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() > 0 ? WP_READY : WP_OUTOFAMMO);
            BatterySpinDown();
            SetClipGauge();
            PlayCycle(0, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IdleCheck();
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponHyperblaster::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            BatterySpinUp();
            SetFireInterval(false);
            FireShots(false, 1, spread, 0.0f, 1.0f);
            // Set after the shot, so the gauge shows the clip as the shot left it.
            SetClipGauge();
            PlayAnim(0, "fire", 0);
            return SRESULT_STAGE(1);
        case 1:
            if (AttackHeld() && ReadyAmmo() > 0 && !LowerRequested()) {
                // Waits here even if the animation has ended, so the battery does not wind down
                // between shots of a held trigger.
                if (gameLocal.gameTime < nextAttackTime) return SRESULT_WAIT;
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            if (AnimDone(0, 0)) {
                SetState("Idle", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponHyperblaster::State_Reload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // The flag excuses one reload from calling NetReload and is used up here, so the next
            // reload calls it again.
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                flagsA &= uint8_t(~WFA_NET_RELOAD);
            } else {
                NetReload();
            }
            BatterySpinDown();
            // The gauge reads empty during the reload; "Idle" sets it from the clip again.
            AssignViewShaderParm(GAUGE_PARM, 0.0f);
            SetStatus(WP_RELOAD);
            PlayAnim(0, "reload", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (AnimDone(0, 4)) {
                // The clip is filled when the animation is done, so a reload cut short by lowering
                // adds nothing.
                AddToClip(ClipSize());
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

void wzWeaponHyperblaster::Save(hxSaveGame* savefile) const {
    // Restore must read these in the same order.
    savefile->WriteJoint(batteryJointView);
    savefile->WriteBool(batterySpinning);
}

void wzWeaponHyperblaster::Restore(hxRestoreGame* savefile) {
    savefile->ReadJoint(batteryJointView);
    savefile->ReadBool(batterySpinning);
}
