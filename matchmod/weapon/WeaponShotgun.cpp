// wzWeaponShotgun: the shotgun's spawn, states and (empty) save record.
#include "matchmod/weapon/WeaponShotgun.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

#include <cmath>

// Runs the shotgun as named states, each a function called again with a stage number until it
// names the next stage or hands over with SetState. Idle leaves through IdleCheck, Fire shoots in
// its first stage and then waits, and Reload walks from an opening animation through one loop per
// shell to a closing one. The pellet count comes from the spawn arguments, which have to be filled
// before ReadHitscans runs at spawn or restore.
const hxStateCallback wzWeaponShotgun::shotgunStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponShotgun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponShotgun::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponShotgun::State_Reload)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponShotgun, wzWeaponShotgun::shotgunStates)

void wzWeaponShotgun::ReadHitscans() {
    const float count = spawnArgs.GetFloat("hitscans", "0");
    // Written as a negated test so that NaN lands here with the negatives. Further down 11.7
    // becomes 11 and 64.9 becomes 64 without a warning, while 65 warns and is cut to 64; the
    // conversion to int thus sees no value out of its range.
    if (!(count >= 0.0f)) {
        hitscans = 0;
    } else if (count >= float(MAX_HITSCANS + 1)) {
        gameLocal.Warning("wzWeaponShotgun::Spawn() - 'hitscans' of '%s' is %g, using %d",
                          weaponDef != nullptr ? weaponDef->GetName() : "", double(count), MAX_HITSCANS);
        hitscans = MAX_HITSCANS;
    } else {
        hitscans = int32_t(std::trunc(count));
    }
}

void wzWeaponShotgun::Spawn() {
    ReadHitscans();
    SetState("Raise", 0);
}

int wzWeaponShotgun::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() > 0 ? WP_READY : WP_OUTOFAMMO);
            PlayCycle(0, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IdleCheck();
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponShotgun::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetFireInterval(false);
            FireShots(false, hitscans, spread, 0.0f, 1.0f);
            PlayAnim(0, "fire", 0);
            return SRESULT_STAGE(1);
        case 1:
            if (AnimDone(0, 0)) {
                SetState("Idle", 0);
                return SRESULT_DONE;
            }
            if (AttackHeld() && gameLocal.gameTime >= nextAttackTime && ReadyAmmo() > 0) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            // Without a clip there is nothing to reload, so the state just waits for the animation
            // to end.
            if (ClipSize() == 0) return SRESULT_WAIT;
            if (ReloadWanted()) {
                SetState("Reload", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponShotgun::State_Reload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // The flag means a network event asked for this reload. It is used up here and not
            // announced again; otherwise NetReload tells the clients.
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                flagsA &= uint8_t(~WFA_NET_RELOAD);
            } else {
                NetReload();
            }
            SetStatus(WP_RELOAD);
            if ((mods & 1) != 0) {
                PlayAnim(0, "reload_clip", parms.blendFrames);
                return SRESULT_STAGE(1);
            }
            PlayAnim(0, "reload_start", parms.blendFrames);
            return SRESULT_STAGE(2);
        case 1:
        case 2:
            // The clip reload ends 4 blend frames early, so that the idle animation blends in over
            // its tail; the shell reload plays its opening to the end.
            if (AnimDone(0, parms.stage == 1 ? 4 : 0)) {
                if (parms.stage == 2) return SRESULT_STAGE(3);
                AddToClip(ClipSize());
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        case 3:
            if (AttackHeld() && ReadyAmmo() > 0) return SRESULT_STAGE(5);
            // Another shell needs ammunition beyond the clip and room in it. With a clip size of
            // 8, 3 loaded of 20 available goes on, while 3 of 3 or 8 of 20 closes the reload.
            if (ReadyAmmo() < AmmoAvailable() && ReadyAmmo() != ClipSize()) {
                PlayAnim(0, "reload_loop", 0);
                return SRESULT_STAGE(4);
            }
            return SRESULT_STAGE(5);
        case 4:
            if (AttackHeld() && ReadyAmmo() > 0) return SRESULT_STAGE(5);
            if ((flagsA & WFA_NET_END_RELOAD) != 0) return SRESULT_STAGE(5);
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            if (AnimDone(0, 0)) {
                // A shell counts once its loop has played out; breaking off above leaves the clip
                // without it.
                AddToClip(1);
                return SRESULT_STAGE(3);
            }
            return SRESULT_WAIT;
        case 5:
            NetEndReload();
            PlayAnim(0, "reload_end", 0);
            return SRESULT_STAGE(6);
        case 6:
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            if (AttackHeld() && ReadyAmmo() > 0 && nextAttackTime < gameLocal.gameTime) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            if (AnimDone(0, 4)) {
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// Nothing of its own is written; the count is the definition's again.
void wzWeaponShotgun::Save(hxSaveGame*) const {}

void wzWeaponShotgun::Restore(hxRestoreGame*) { ReadHitscans(); }
