// wzWeaponGrenadeLauncher: the grenade launcher's spawn and states.
#include "matchmod/weapon/WeaponGrenadeLauncher.h"

#include "matchmod/game/GameLocal.h"

const hxStateCallback wzWeaponGrenadeLauncher::grenadeLauncherStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponGrenadeLauncher::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponGrenadeLauncher::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponGrenadeLauncher::State_Reload)},
    {nullptr, nullptr},
};

// No save or restore of its own: the record names the framework's, which the save runs once,
// for the framework's level only.
HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponGrenadeLauncher, wzWeaponGrenadeLauncher::grenadeLauncherStates)

void wzWeaponGrenadeLauncher::Spawn() { SetState("Raise", 0); }

int wzWeaponGrenadeLauncher::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() > 0 ? WP_READY : WP_OUTOFAMMO);
            PlayCycle(0, ReadyAmmo() > 0 ? "idle" : "idle_empty", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Without a clip it fires whenever attack is held, not waiting for the interval.
            if (ClipSize() == 0 && !LowerRequested()) {
                if (AttackHeld() && AmmoAvailable() > 0) {
                    SetState("Fire", 0);
                    return SRESULT_DONE;
                }
                return SRESULT_WAIT;
            }
            return IdleCheck();
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponGrenadeLauncher::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetFireInterval(false);
            FireShots(false, 1, spread, 0.0f, 1.0f);
            PlayAnim(0, ReadyAmmo() > 0 ? "fire" : "fire_empty", 0);
            return SRESULT_STAGE(1);
        case 1:
            if (AttackHeld() && gameLocal.gameTime >= nextAttackTime && ReadyAmmo() > 0 && !LowerRequested()) {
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
