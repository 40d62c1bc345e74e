// The player in a camera cinematic (hidden, frozen, weaponless, with an overlay GUI) and under a
// map's influence level, which takes the weapon and, by level, movement or free looking.
#include "matchmod/player/Player.h"

#include "framework/console/CVarSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/script/Event.h"
#include "sound/SoundEmitter.h"

namespace {

// The overlay of a cinematic: its own GUI, shared state with nobody.
hxUserInterface* LoadOverlay(const char* name) {
    // A null result is a normal outcome: EnterCinematic then runs the scene without an overlay.
    if (uiManager == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    return uiManager->LookupGui(name, true, false, true);
}

}  // namespace

// Hides the player, loads the overlay, stops him and suspends the weapon, then resets the
// per-frame flags. ExitCinematic undoes the hiding, the fixed field of view and the weapon's
// suspension.
void hxPlayer::EnterCinematic() {
    Conceal();
    r_fixedHorizFOV.SetBool(true);
    if (hud != nullptr) hud->ForwardNamedEvent("radioChatterDown");

    // Cleared first, so that an overlay from an earlier cinematic does not stay when neither the
    // camera nor the player names one.
    cinematicHud = nullptr;
    const hxEntity* camera = gameLocal.GetCamera();
    // The camera's own GUI wins. The player's "cinematicHud" key is read only when the camera
    // names none, not when the camera's GUI fails to load.
    const char* cameraGui = camera != nullptr ? camera->spawnArgs.GetString("guiCinematic") : "";
    if (cameraGui[0] != '\0') {
        cinematicHud = LoadOverlay(cameraGui);
    } else if (spawnArgs.FindKey("cinematicHud") != nullptr) {
        cinematicHud = LoadOverlay(spawnArgs.GetString("cinematicHud"));
    }
    if (cinematicHud != nullptr) {
        cinematicHud->SetActive(gameLocal.gameTime, true);
        cinematicHud->ForwardNamedEvent("cinematicStart");
        if (cvarSystem->GetCVarInteger("r_aspectRatio") != 0) cinematicHud->ForwardNamedEvent("hideLetterbox");
    }

    physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
    if (weaponEnabled && weapon != nullptr) {
        weapon->SuspendForCinematic();
        weapon->EnterCinematic();
    }

    // The per-frame bytes start afresh; the third holds what scripts set and stays.
    movementFlags = 0;
    // A plain assignment drops the other state bits, the dead one included, so the next line sets
    // that again from health.
    stateFlags = PLAYER_STATE_ON_GROUND;
    if (health <= 0) SetPlayerFlag(stateFlags, PLAYER_STATE_DEAD, true);
}

void hxPlayer::ExitCinematic() {
    Reveal();
    r_fixedHorizFOV.SetBool(false);
    if (weaponEnabled && weapon != nullptr) {
        weapon->ResumeAfterCinematic();
        weapon->ExitCinematic();
    }
    // Torso and legs go back to idle before the state thread runs, so that it starts from these
    // states.
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    RunStateThread();
}

bool hxPlayer::SkipCinematic() {
    StartSoundByKey("snd_skipcinematic", SND_CHANNEL_ANY, 0, false, nullptr);
    return gameLocal.SkipCinematic();
}

bool hxPlayer::SkipCinematicIfActive() {
    if (!gameLocal.inCinematic) return false;
    return SkipCinematic();
}

// Acts on a change of level only. Any nonzero level removes the projectiles in flight and lowers
// the weapon; level 0 stops the player and gives it back.
void hxPlayer::SetInfluenceLevel(int level) {
    if (level == influenceLevel) return;
    if (level != 0) {
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            // Removal is posted as an event, not done here, because the loop still needs this
            // entity's spawnNode to reach the next one.
            if (entity->IsType(hxProjectile::Type)) entity->PostEventAfterMs(&EV_Remove, 0);
        }
        if (weaponEnabled && weapon != nullptr) weapon->EnterCinematic();
    } else {
        physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
        if (weaponEnabled && weapon != nullptr) weapon->ExitCinematic();
    }
    influenceLevel = level;
}
