// The game-local view services: the cinematic camera, the field of view for the render aspect,
// timed effects on the local player's view, the views of clients for the engine and the texts
// and hints on the local player's HUD.
#include "baselib/math/Math.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/GameConstants.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "sound/SoundSystem.h"
#include "sys/Sys.h"

#include <cmath>

namespace {

// Tool bits of a frame's input: an editor is open and the cinematic must not take the view.
constexpr int TOOLS_INPUT_EDITORS = 0x1000 | 0x2000;

// Any slot without a player gives null, including one out of range, so -1 can be passed for
// nobody.
hxPlayer* PlayerInSlot(int slot) {
    hxEntity* entity = (slot >= 0 && slot < MAX_GENTITIES) ? gameLocal.entities[slot] : nullptr;
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return nullptr;
    return static_cast<hxPlayer*>(entity);
}

// Takes a plain function pointer, so a lambda passed in cannot capture anything.
void ForEachClientPlayer(void (*action)(hxPlayer*)) {
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (hxPlayer* player = PlayerInSlot(i)) action(player);
    }
}

// Whether the cinematic removes the entity: AI fighting someone, projectiles, and whatever the
// map marks for removal.
bool RemovedForCinematic(hxEntity* entity) {
    if (entity->IsType(hxActor::Type) && !entity->IsType(hxPlayer::Type)) {
        const hxActor* actor = static_cast<const hxActor*>(entity);
        // Both are required: an AI with an enemy but not on the active list goes on to the tests
        // below.
        if (actor->enemy.GetEntity() != nullptr && entity->activeNode.InList()) {
            gameLocal.DeveloperPrintf("removing '%s' for cinematic\n", entity->NameText());
            return true;
        }
    }
    if (entity->IsType(hxProjectile::Type)) return true;
    return entity->spawnArgs.GetBool("cinematic_remove");
}

// The error ends the map; inside the editor it only warns, and the view keeps the base fov.
void FovError(const char* message, float baseFov, float& horizontalFov, float& verticalFov) {
    gameLocal.Printf("%s", sys->DescribeFPUState());
    gameError("%s", message);
    horizontalFov = baseFov;
    verticalFov = baseFov;
}

}  // namespace

void hxGameLocal::SetCamera(hxEntity* newCamera) {
    const hxPlayer* player = GetLocalPlayer();
    // Without a living local player nothing changes, not even for a null camera.
    // hxCameraAnim::IsPlaying relies on its think flag for the case with no local player.
    if (player == nullptr || player->health <= 0 || player->IsDead()) return;

    camera = newCamera;
    inCinematic = false;
    if (camera == nullptr) {
        // Set one frame ahead so that cameras following each other count as one cinematic.
        // Stopping at 1000 with 16 ms frames gives 1016: a camera started by then keeps the skip
        // time below, a later one gets a new one.
        cinematicStopTime = gameTime + frameMsec;
        cvarSystem->SetCVarFloat("r_znear", 3.0f);
        ForEachClientPlayer([](hxPlayer* p) { p->ExitCinematic(); });
        return;
    }

    inCinematic = (toolsInput & TOOLS_INPUT_EDITORS) == 0;
    if (skipCinematic && camera->spawnArgs.GetInt("disconnect") != 0) {
        // Clearing the key keeps the command from being queued again by another call. The command
        // is appended to the buffer, and the players do not enter the cinematic.
        camera->spawnArgs.Set("disconnect", "0");
        cvarSystem->SetCVarFloat("r_znear", 3.0f);
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "disconnect\n");
        skipCinematic = false;
        return;
    }
    if (gameTime > cinematicStopTime) cinematicSkipTime = gameTime + CAMERA_START_DELAY_MS;
    cvarSystem->SetCVarFloat("r_znear", 1.0f);
    ForEachClientPlayer([](hxPlayer* p) { p->EnterCinematic(); });

    if (camera->spawnArgs.GetInt("ignore_enemies") != 0) return;
    for (hxEntity* entity = spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        // Entities that take part in the cinematic, by flag or by key, and dormant ones are kept.
        if (entity->cinematic || entity->spawnArgs.GetBool("cinematic") || entity->HasFlag(EF_IS_DORMANT)) continue;
        // Removal is posted instead of done here because the loop still reads the next link from
        // this entity.
        if (RemovedForCinematic(entity)) entity->PostEventAfterMs(&EV_Remove, 0);
    }
}

// Returns true when the cinematic is to be run through in skip mode, and false when the camera was
// stopped or a disconnect was queued instead.
bool hxGameLocal::SkipCinematic() {
    if (camera != nullptr) {
        if (camera->spawnArgs.GetInt("disconnect") != 0) {
            camera->spawnArgs.Set("disconnect", "0");
            cvarSystem->SetCVarFloat("r_znear", 3.0f);
            cmdSystem->BufferCommandText(CMDMODE_APPEND, "disconnect\n");
            skipCinematic = false;
            return false;
        }
        if (camera->spawnArgs.GetInt("instantSkip") != 0) {
            // Goes through Stop instead of SetCamera(nullptr) so that view and animated cameras
            // still fire their targets.
            if (camera->IsType(hxCamera::Type)) static_cast<hxCamera*>(camera)->Stop();
            return false;
        }
    }
    if (soundSystem != nullptr) soundSystem->SetMute(true);
    // The limit is set only by the first request, so asking again does not push it back. 2.5
    // seconds become 2500 ms.
    if (!skipCinematic) {
        skipCinematic = true;
        cinematicMaxSkipTime = gameTime + int(std::lround(g_cinematicMaxSkipTime.FloatValue() * 1000.0f));
    }
    return true;
}

void hxGameLocal::CalcFov(float baseFov, float& horizontalFov, float& verticalFov) const {
    if (!sys->IsFpuStackEmpty()) {
        FovError("hxGameLocal::CalcFov: FPU stack not empty", baseFov, horizontalFov, verticalFov);
        return;
    }

    const int aspect = cvarSystem->GetCVarInteger("r_aspectRatio");
    const float pi = hxMath::PI;
    if (r_fixedHorizFOV.IntegerValue() != 0) {
        float rx = 4.0f;
        float ry = 3.0f;
        if (aspect == 1) {
            rx = 16.0f;
            ry = 9.0f;
        } else if (aspect == 2) {
            rx = 16.0f;
            ry = 10.0f;
        }
        // Half of baseFov in radians is baseFov / 360 * pi, and the last factor doubles the result
        // and returns it to degrees. A baseFov of 90 at 16:9 gives about 58.7 vertically, at 4:3
        // about 73.7.
        verticalFov = std::atan2(ry, rx / std::tan(baseFov / 360.0f * pi)) * 360.0f / pi;
        horizontalFov = baseFov;
        return;
    }

    // Here baseFov is the horizontal angle of a 4:3 picture, which fixes the vertical one: 90
    // gives about 73.7.
    float vertical = std::atan2(480.0f, 640.0f / std::tan(baseFov / 360.0f * pi)) * 360.0f / pi;
    // Written as a negation so that NaN fails the test as well.
    if (!(vertical > 0.0f)) {
        FovError("hxGameLocal::CalcFov: bad result", baseFov, horizontalFov, verticalFov);
        return;
    }
    float horizontal = baseFov;
    if (aspect == 1 || aspect == 2) {
        const float ry = aspect == 1 ? 9.0f : 10.0f;
        // A wide screen keeps the vertical angle and gains width: 73.7 vertically at 16:9 gives
        // about 106.3 across.
        horizontal = std::atan2(16.0f, ry / std::tan(vertical / 360.0f * pi)) * 360.0f / pi;
        // The width never drops below baseFov; if it would, baseFov is kept and the height is
        // worked out from it.
        if (baseFov > horizontal) {
            horizontal = baseFov;
            vertical = std::atan2(ry, 16.0f / std::tan(baseFov / 360.0f * pi)) * 360.0f / pi;
        }
    }
    if (!(horizontal > 0.0f) || !(vertical > 0.0f)) {
        FovError("hxGameLocal::CalcFov: bad result", baseFov, horizontalFov, verticalFov);
        return;
    }
    horizontalFov = horizontal;
    verticalFov = vertical;
}

void hxGameLocal::SetViewEffect(int type, float time, float value) {
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr) return;
    hxPlayerView& view = player->playerView;
    switch (type) {
        case 0:   // double vision: time is the end, in game seconds
            view.dvFinishTime = static_cast<int>(std::lround(time * 1000.0f));
            view.dvScale = value;
            break;
        case 1:   // shake
            // Shake is ignored in multiplayer, and no warning is given.
            if (isMultiplayer) break;
            view.shakeFinishTime = static_cast<float>(std::lround(time * 1000.0f));
            view.shakeScale = value;
            break;
        case 2:   // tunnel vision: time is a duration in ms
            view.tvStartTime = gameTime;
            // Unlike the two cases above, time is added to the present: 500 at game time 10000
            // ends at 10500.
            view.tvFinishTime = static_cast<int>(static_cast<float>(gameTime) + time);
            // Stored as the reciprocal, so a value of 4 gives a scale of 0.25.
            view.tvScale = 1.0f / value;
            break;
        default:
            Warning("Invalid view effect");
            break;
    }
}

bool hxGameLocal::GetClientView(hxVec3* origin, hxMat3* axis, int clientNum, hxVec3* angleDelta, int askingClient) {
    // -1 stands for the local client and MAX_CLIENTS for nobody; any other number outside the
    // connected clients falls back to slot 0.
    const auto slotFor = [this](int num) -> int {
        if (num == -1) return localClientNum == MAX_CLIENTS ? NO_ENTITY_NUM : localClientNum;
        if (num == NO_ENTITY_NUM) return NO_ENTITY_NUM;
        if (num == MAX_CLIENTS) return -1;
        if (num < 0 || num >= numClients) return 0;
        return num;
    };
    const hxPlayer* viewed = PlayerInSlot(slotFor(clientNum));
    // For the asking client -1 means nobody, not the local client, so it is handled before
    // slotFor.
    const int askingSlot = (askingClient == -1 || askingClient == MAX_CLIENTS) ? -1 : slotFor(askingClient);
    const hxPlayer* asking = PlayerInSlot(askingSlot);
    // Instances are compared only when both players are known; without an asking player the view
    // is given whatever the instance.
    if (viewed != nullptr && asking != nullptr && viewed->CurrentInstance() != asking->CurrentInstance()) {
        return false;
    }
    if (viewed == nullptr) return false;
    if (axis != nullptr) {
        hxVec3 eye;
        // Only the axis is taken from the eye. The origin below is that of the body where it has a
        // clip model.
        viewed->EyePositionAndAxis(eye, *axis);
    }
    if (origin != nullptr) {
        *origin = viewed->physics->ClipModelCount() > 0 ? viewed->physics->OriginOf(0) : viewed->viewOrigin;
    }
    if (angleDelta != nullptr) {
        const hxAngles& delta = viewed->ViewAngleDelta();
        *angleDelta = hxVec3(delta.pitch, delta.yaw, delta.roll);
    }
    return true;
}

void hxGameLocal::GetPlayerView(hxVec3* origin, hxMat3* axis) {
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr || !player->IsType(hxPlayer::Type)) {
        // Without a player the caller still gets defined values: the zero point and no rotation.
        if (origin != nullptr) origin->Zero();
        if (axis != nullptr) *axis = hxMat3::IDENTITY;
        return;
    }
    const hxRenderViewParms* view = player->CameraViewOf();
    // The player's own view stands in when there is no camera view record.
    if (origin != nullptr) *origin = view != nullptr ? view->viewOrigin : player->viewOrigin;
    if (axis != nullptr) *axis = view != nullptr ? view->viewAxis : player->viewAxis;
}

void hxGameLocal::SetClientView(const hxVec3* origin, const hxMat3* axis, int clientNum) {
    if (origin == nullptr || axis == nullptr || clientNum == MAX_CLIENTS) return;
    int slot = clientNum;
    if (clientNum == -1) {
        slot = localClientNum == MAX_CLIENTS ? NO_ENTITY_NUM : localClientNum;
    } else if (clientNum != NO_ENTITY_NUM && (clientNum < 0 || clientNum >= numClients)) {
        slot = 0;
    }
    hxPlayer* player = PlayerInSlot(slot);
    if (player == nullptr) return;
    // The move comes first, because the views built below are those of the new place.
    player->RelocateTo(*origin, axis->ToAngles(), nullptr);
    // Names the player as the thinking entity while its views are built; afterwards the field is
    // set to null, not to its earlier value.
    currentThinkingEntity = player;
    player->CalculateRenderView();
    player->BuildRenderView();
    currentThinkingEntity = nullptr;
}

void hxGameLocal::SetViewComments(const char* text) {
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr || !player->IsType(hxPlayer::Type) || player->hud == nullptr) return;
    player->hud->SetStateText("viewcomments", text != nullptr ? text : "");
    // Null text hides the comments, whereas an empty string still shows them, with nothing in
    // them.
    player->hud->ForwardNamedEvent(text != nullptr ? "showViewComments" : "hideViewComments");
}

void hxGameLocal::ShowExitHint() {
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr || !player->IsType(hxPlayer::Type)) return;
    // In a vehicle the hint goes to the vehicle's HUD and not to the player's own; if the chosen
    // one is null, nothing is shown.
    hxUserInterface* hud = player->vehicleSeat.IsInVehicle() ? player->vehicleSeat.GetVehicleHud() : player->hud;
    if (hud != nullptr) hud->ForwardNamedEvent("showExit");
}
