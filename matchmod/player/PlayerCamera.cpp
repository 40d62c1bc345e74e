// What replaces or colours the player's own view: a scripted influence, a camera that takes the
// view (and with it where the player's sounds come from), the seat it rides in, and the views its
// own shadow stays out of.
#include "matchmod/player/Player.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/ClientModel.h"
#include "matchmod/script/Thread.h"
#include "sound/SoundSystem.h"

namespace {

// The render entity's view selector that keeps its shadow out of one view.
constexpr int SHADOW_SUPPRESS_SELECTOR = 1;
// The shader parameter that offsets a model's material time.
constexpr int TIME_OFFSET_PARM = 4;
// The game's sound world, the class the hearing loss turns down and the channel of its sound.
constexpr int GAME_SOUND_WORLD = 1;
constexpr int HEARING_LOSS_CLASS = 0;
constexpr int HEARING_LOSS_CHANNEL = 9;

}  // namespace

void hxPlayer::SetInfluence(const char* materialName, const char* skinName, float radius, hxEntity* entity) {
    influenceEntity = hxEntityHandle();
    influenceMaterial = nullptr;
    influenceSkin = nullptr;
    if (declManager != nullptr) {
        if (materialName != nullptr && materialName[0] != '\0') influenceMaterial = declManager->FindMaterial(materialName);
        if (skinName != nullptr && skinName[0] != '\0') influenceSkin = declManager->FindSkin(skinName);
    }
    // The skin's effect starts now on the head: the match's head model, else the actor's head.
    if (hxRenderEntityParms* head = influenceSkin != nullptr ? HeadRenderEntity() : nullptr) {
        head->shaderParms[TIME_OFFSET_PARM] = -(float(gameLocal.gameTime) * 0.001f);
        RequestVisualUpdate();
    }
    influenceRadius = radius;
    if (radius > 0.0f && entity != nullptr) influenceEntity = hxEntityHandle(entity);
}

void hxPlayer::SetCameraViewEntity(hxEntity* camera) {
    cameraViewEntity = camera != nullptr ? hxEntityHandle(camera) : hxEntityHandle();
    if (camera != nullptr) {
        SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_ATTACK_HELD | PLAYER_MOVEMENT_WEAPON_FIRED, false);
        SetPlayerFlag(stateFlags, PLAYER_STATE_RELOADING, false);
        if (weapon != nullptr) weapon->ReleaseAttack();
        Conceal();
        return;
    }
    if (!spectating) Reveal();
}

bool hxPlayer::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    hxEntity* camera = cameraViewEntity.GetEntity();
    if (camera == nullptr) camera = gameLocal.GetCamera();
    if (camera == nullptr) return hxEntity::SoundOffsetTransform(origin, axis);
    const hxRenderViewParms* view = camera->CameraViewOf();
    if (view == nullptr) return hxEntity::SoundOffsetTransform(origin, axis);
    // The sound origin is the physics origin plus the offset through the axis: the offset that
    // lands on the camera's own origin, so the player is heard where its view is.
    axis = view->viewAxis;
    origin = (view->viewOrigin - physics->OriginOf(0)) * axis.Transpose();
    return true;
}

bool hxPlayer::MasterFrame(hxVec3& origin, hxMat3& axis) const {
    if (vehicleSeat.IsInVehicle()) {
        vehicleSeat.GetPositionTransform(origin, axis);
        return true;
    }
    return hxEntity::MasterFrame(origin, axis);
}

void hxPlayer::UpdateShadowSuppression(hxRenderEntityParms* extra) {
    int view = 0;
    if (gameLocal.isMultiplayer) {
        if (g_skipPlayerShadowsMP.BoolValue()) view = gameLocal.localClientNum + 1;
    } else if (!g_showPlayerShadow.BoolValue() && !pm_thirdPerson.BoolValue()) {
        view = entityNumber + 1;
    }
    renderEntity.viewSelectors[SHADOW_SUPPRESS_SELECTOR] = view;
    if (extra != nullptr) extra->viewSelectors[SHADOW_SUPPRESS_SELECTOR] = view;
}

void hxPlayer::StartFxFov(float seconds) {
    fxFov = true;
    PostEventAfterSec(&EV_StopFxFov, seconds);
}

void hxPlayer::Event_GetViewPos() {
    hxVec3 origin;
    hxMat3 axis;
    EyePositionAndAxis(origin, axis);
    hxThread::ReturnVector(origin);
}

void hxPlayer::Event_FinishHearingLoss(float seconds) {
    if (seconds > 0.0f) {
        if (soundSystem != nullptr) soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, HEARING_LOSS_CLASS, 0.0f, seconds);
        PostEventAfterSec(&EV_FinishHearingLoss, seconds, 0.0f);
        return;
    }
    HaltSoundChannel(HEARING_LOSS_CHANNEL, false);
    SetPlayerFlag(thirdFlags, PLAYER_THIRD_HEARING_LOSS, false);
}
