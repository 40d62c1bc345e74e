// wzWeaponRailgun: the railgun's hum, states and save record.
#include "matchmod/weapon/WeaponRailgun.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

// Keeps a hum on its own sound channel next to a small cycle of gun states. Idle starts the hum
// when there is ammo, then waits for a request to lower, fire or reload; Fire makes one shot and
// returns to Idle once the attack time is reached. Cinematics stop the hum directly and bring it
// back through a posted event, outside the state cycle.
constinit const hxEventDef EV_RailgunRestoreHum(FAMILY_EVENT, "<railgunRestoreHum>", "");

namespace {
const hxEventDef* const weaponRailgunEventList[] = {
    &EV_RailgunRestoreHum,
};
}  // namespace

constinit const hxEventFamily wzWeaponRailgunEvents("wzWeaponRailgun", weaponRailgunEventList);

const hxStateCallback wzWeaponRailgun::railgunStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponRailgun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponRailgun::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponRailgun::State_Reload)},
    {nullptr, nullptr},
};

// Binds the event to its handler. The posted event and this entry must name the same
// EV_RailgunRestoreHum object.
HX_CLASS_DECLARATION_EVENTS_STATES(wzWeapon, wzWeaponRailgun, wzWeaponRailgun::railgunStates)
HX_EVENT(EV_RailgunRestoreHum, wzWeaponRailgun::Event_RestoreHum)
HX_END_CLASS

void wzWeaponRailgun::Spawn() { SetState("Raise", 0); }

void wzWeaponRailgun::StartIdleSound() {
    // Idle is entered again after every shot while the hum may still be running, so the old sound
    // is stopped before a new one starts.
    StopSound(HUM_CHANNEL, false);
    StartSound("snd_idle_hum", HUM_CHANNEL, 0, false, nullptr);
}

void wzWeaponRailgun::SuspendForCinematic() { StopSound(HUM_CHANNEL, false); }

// The posted event goes with the weapon: a weapon deleted before it runs cancels it.
void wzWeaponRailgun::ResumeAfterCinematic() { PostEventAfterMs(&EV_RailgunRestoreHum, RESTORE_HUM_DELAY_MS); }

int wzWeaponRailgun::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (AmmoAvailable() > 0) {
                StartIdleSound();
                SetStatus(WP_READY);
            } else {
                SetStatus(WP_OUTOFAMMO);
            }
            PlayCycle(0, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (LowerRequested()) {
                // The hum does not end with the state, so it is stopped by hand here. The way to
                // Fire leaves it running.
                StopSound(HUM_CHANNEL, false);
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            // The comparison is strict, while Fire ends at equality. With nextAttackTime 1500,
            // Fire hands over at 1500 and the next shot comes at 1501 at the earliest.
            if (nextAttackTime < gameLocal.gameTime && AttackHeld() && ReadyAmmo() > 0) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            if (AutoReloadEnabled() && ReadyAmmo() == 0 && AmmoAvailable() > 0) {
                SetState("reload", 2);
                return SRESULT_DONE;
            }
            // A wanted reload is looked at last, so a held trigger with a loaded clip fires first.
            if (ReloadWanted()) {
                SetState("Reload", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponRailgun::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetFireInterval(false);
            FireShots(false, 1, spread, 0.0f, 1.0f);
            PlayAnim(0, "fire", 0);
            return SRESULT_STAGE(1);
        case 1:
            // Time alone ends the state, not the animation. A lower or reload request made
            // meanwhile is served by Idle.
            if (gameLocal.gameTime >= nextAttackTime) {
                SetState("Idle", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// Restore reads exactly this one joint, so both must change together to keep the record aligned.
void wzWeaponRailgun::Save(hxSaveGame* savefile) const { savefile->WriteJoint(reservedJoint); }

void wzWeaponRailgun::Restore(hxRestoreGame* savefile) { savefile->ReadJoint(reservedJoint); }
