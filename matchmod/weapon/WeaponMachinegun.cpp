// wzWeaponMachinegun: the machinegun's spawn, frame update, states and save record.
#include "matchmod/weapon/WeaponMachinegun.h"

#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"

// Runs the weapon as named states. A state function is called with a stage number, does that
// stage's work and answers with the next stage, a wait, or done after naming the state that
// follows. Idle watches the player's requests and hands over to Fire, Reload, Flashlight or Lower,
// and Fire shoots one round, then restarts itself or falls back to Idle. The two share
// zoomShotLatch, which Fire sets on a zoomed shot and Idle clears, so a held trigger gives one
// zoomed round.
const hxStateCallback wzWeaponMachinegun::machinegunStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponMachinegun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponMachinegun::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponMachinegun::State_Reload)},
    {"Flashlight", static_cast<hxStateFunc>(&wzWeaponMachinegun::State_Flashlight)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponMachinegun, wzWeaponMachinegun::machinegunStates)

void wzWeaponMachinegun::Spawn() {
    // Without a spreadZoom key, zoomed shots go out with a spread of 0.
    spreadZoom = spawnArgs.GetFloat("spreadZoom", "0");
    zoomShotLatch = false;
    SetState("Raise", 0);
    const bool flashlight = owner != nullptr && owner->flashlightOn;
    if (owner != nullptr) owner->SetFlashlightOn(flashlight);
    ShowFlashlightFlare(flashlight);
}

void wzWeaponMachinegun::Think() {
    wzWeapon::Think();
    // The yaw is pushed every frame, but just for the local player's own weapon, since the zoom
    // gui is drawn from that view.
    if (zoomGui != nullptr && owner != nullptr && owner == gameLocal.GetLocalPlayer()) {
        zoomGui->SetStateReal("playerYaw", playerViewAxis.ToAngles().yaw);
    }
}

int wzWeaponMachinegun::State_Idle(const hxStateParms& parms) {
    const int now = gameLocal.gameTime;
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() > 0 ? WP_READY : WP_OUTOFAMMO);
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
            // This has to come before the fire tests: a release seen this frame drops the latch,
            // and the next press can then shoot.
            if (zoomShotLatch && !AttackHeld()) zoomShotLatch = false;
            // A clip size of 0 means there is no clip, so the code after this block tests
            // AmmoAvailable() instead of ReadyAmmo() and has no reload branch.
            if (ClipSize() != 0) {
                if (!zoomShotLatch && nextAttackTime < now && AttackHeld() && ReadyAmmo() > 0) {
                    SetState("Fire", 0);
                    return SRESULT_DONE;
                }
                // The latch is not tested here, so a zoomed shot that empties the clip can still
                // lead to an automatic reload while attack stays held.
                if ((AttackHeld() && AutoReloadEnabled() && ReadyAmmo() == 0 && AmmoAvailable() > 0) || ReloadWanted()) {
                    SetState("Reload", 4);
                    return SRESULT_DONE;
                }
                return SRESULT_WAIT;
            }
            if (zoomShotLatch) return SRESULT_WAIT;
            if (nextAttackTime < now && AttackHeld() && AmmoAvailable() > 0) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponMachinegun::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (Zoomed()) {
                SetFireInterval(true);
                FireShots(true, 1, spreadZoom, 0.0f, 1.0f);
                zoomShotLatch = true;
            } else {
                SetFireInterval(false);
                FireShots(false, 1, spread, 0.0f, 1.0f);
            }
            PlayAnim(0, "fire", 0);
            return SRESULT_STAGE(1);
        case 1:
            // Unzoomed fire restarts the state as soon as nextAttackTime is reached, without
            // waiting for the animation, so the interval sets the rate. A latched zoomed shot
            // fails this test and plays on until the animation ends in Idle.
            if (!zoomShotLatch && AttackHeld() && gameLocal.gameTime >= nextAttackTime && ReadyAmmo() > 0 &&
                !LowerRequested()) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            if (AnimDone(0, 0)) {
                SetState("Idle", 0);
                return SRESULT_DONE;
            }
            if ((flagsA & WFA_FLASHLIGHT_REQUESTED) != 0) {
                SetState("Flashlight", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

void wzWeaponMachinegun::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(spreadZoom);
    savefile->WriteBool(zoomShotLatch);
}

// The reads must keep the order of the writes in Save: the float first, then the bool.
void wzWeaponMachinegun::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(spreadZoom);
    savefile->ReadBool(zoomShotLatch);
}
