// The player's view angles from its commands (held, eased and limited), the teleport that resets
// them, the field of view and the eye point; then hxPlayerView, the effects over that view and
// the drawing of a frame.
#include "matchmod/player/Player.h"

#include "baselib/math/Math.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Thread.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

namespace {

// One unit of a command angle in degrees.
constexpr float COMMAND_ANGLE_UNIT = 360.0f / 65536.0f;
// At influence level 3 the view turns at most this far each frame.
constexpr float INFLUENCE_TURN_DEGREES = 1.0f;
// Where a teleport puts the player above the spot: clear of the floor, and for a spectator
// clear of whoever stands there.
constexpr float TELEPORT_LIFT = 0.25f;
constexpr float SPECTATOR_TELEPORT_LIFT = 25.25f;
// A match's teleport flashes the view this long.
constexpr int TELEPORT_FLASH_MSEC = 140;
// Single player: a ground point this close below is where it lands.
constexpr float TELEPORT_GROUND_DISTANCE = 16.0f;
// The multiplayer field of view and every field of view.
constexpr float MP_FOV_MIN = 90.0f;
constexpr float MP_FOV_MAX = 175.0f;
constexpr float FOV_MIN = 1.0f;
constexpr float FOV_MAX = 179.0f;
// The wobble of the field-of-view effect.
constexpr float FX_FOV_EXTRA = 10.0f;
constexpr float FX_FOV_AMPLITUDE = 10.0f;

// Into (-180, 180]. fmod leaves an angle inside (-360, 360) as it is, so it runs only outside.
float Normalize180(float angle) {
    if (!(std::fabs(angle) < 360.0f)) angle = std::fmod(angle, 360.0f);
    if (angle > 180.0f) {
        angle -= 360.0f;
    } else if (angle <= -180.0f) {
        angle += 360.0f;
    }
    return angle;
}

float& Component(hxAngles& angles, int i) { return i == 0 ? angles.pitch : i == 1 ? angles.yaw : angles.roll; }

}  // namespace

void hxPlayer::UpdateViewAngles() {
    cmdAngles.Set(float(usercmd.angles[0]) * COMMAND_ANGLE_UNIT, float(usercmd.angles[1]) * COMMAND_ANGLE_UNIT,
                  float(usercmd.angles[2]) * COMMAND_ANGLE_UNIT);

    // A no-clip player's view stays free of every hold.
    if (!noclip && (gameLocal.inCinematic || cameraViewEntity.GetEntity() != nullptr || gameLocal.GetCamera() != nullptr ||
                    influenceLevel == 2)) {
        // Held: the command that comes now gives exactly these angles.
        deltaViewAngles = viewAngles - cmdAngles;
        return;
    }
    if (health <= 0) {
        if (pm_thirdPersonDeath.BoolValue()) {
            viewAngles.roll = 0.0f;
            viewAngles.pitch = 30.0f;
        } else {
            viewAngles.roll = 40.0f;
            viewAngles.pitch = -15.0f;
        }
        return;
    }

    for (int i = 0; i < 3; i++) {
        const float target = Normalize180(Component(cmdAngles, i) + Component(deltaViewAngles, i));
        float& view = Component(viewAngles, i);
        if (influenceLevel == 3) {
            const float change = Normalize180(target - view);
            view += std::clamp(change, -INFLUENCE_TURN_DEGREES, INFLUENCE_TURN_DEGREES);
        } else {
            view = target;
        }
    }

    const float now = float(gameLocal.gameTime);
    if (now < centerView.startTime + centerView.duration) viewAngles.pitch = centerView.ValueAt(now);

    if (noclip) {
        viewAngles.pitch = std::clamp(viewAngles.pitch, -89.0f, 89.0f);
    } else {
        viewAngles.pitch = std::min(viewAngles.pitch, pm_maxviewpitch.FloatValue());
        viewAngles.pitch = std::max(viewAngles.pitch, pm_minviewpitch.FloatValue());
    }

    // The limited angles stick: the next command starts from them.
    deltaViewAngles = viewAngles - cmdAngles;
    // The body turns with the view's yaw only; it never leans back or rolls. Turned through the
    // entity, so that a turn in place reaches its drawn model and its sound at once.
    OrientToAngles(hxAngles(0.0f, viewAngles.yaw, 0.0f));
    viewAngleHistory[uint32_t(gameLocal.frameNum) % VIEW_ANGLE_HISTORY] = viewAngles;
}

void hxPlayer::ForceViewAngles(const hxAngles& angles) {
    deltaViewAngles = angles - cmdAngles;
    viewAngles = angles;
}

void hxPlayer::SetDeltaFromAngles(const hxAngles& angles) { deltaViewAngles = angles - cmdAngles; }

void hxPlayer::TurnTowards(const hxEntity* entity, const hxEntity* other) {
    const hxEntity* facing = other != nullptr && other != this ? other : entity != nullptr && entity != this ? entity : nullptr;
    const float yaw = facing != nullptr ? (facing->physics->OriginOf(0) - physicsObj.OriginOf()).ToYaw()
                                        : viewAngles.ToForward().ToYaw();
    ForceViewAngles(hxAngles(0.0f, yaw, 0.0f));
}

void hxPlayer::RelocateTo(const hxVec3& origin, const hxAngles& angles, hxEntity* destination) {
    if (weapon != nullptr) weapon->BeginHide();

    hxVec3 spot = origin;
    spot.z += spectating ? SPECTATOR_TELEPORT_LIFT : TELEPORT_LIFT;
    PlaceAt(spot);
    if (!gameLocal.isMultiplayer) {
        hxVec3 ground;
        if (GroundPointWithin(TELEPORT_GROUND_DISTANCE, ground)) PlaceAt(ground);
    }
    // Legs a script or the last ground left out plant again at the new place.
    walkIK.EnableAllLegs();
    physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));

    ForceViewAngles(angles);
    // The body faces the new way at once: no legs turn or lean left over from before.
    legsYaw = 0.0f;
    idealLegsYaw = 0.0f;
    oldViewYaw = angles.yaw;
    leanVector.Zero();
    if (gameLocal.isMultiplayer) playerView.Flash(TELEPORT_FLASH_MSEC);
    viewOrigin = physicsObj.OriginOf();
    teleportFrame = gameLocal.frameNum;
    RefreshVisualsAndSound();
    teleportEntity = destination != nullptr ? hxEntityHandle(destination) : hxEntityHandle();

    if (gameLocal.isClient || noclip || spectating) return;
    // A named destination, and any teleport outside a match, kills what stands there; a match's
    // other relocations only note who was in the way.
    const bool killEverything = destination != nullptr || !gameLocal.isMultiplayer;
    gameLocal.Telefrag(this, !killEverything);
}

float hxPlayer::DefaultFov() const {
    const float fov = g_fov.FloatValue();
    return gameLocal.isMultiplayer ? std::clamp(fov, MP_FOV_MIN, MP_FOV_MAX) : fov;
}

// The zoom field of view of the weapon that zooms: the seat's current weapon while seated, else
// the player's own; -1 when there is none or it has no zoom (-1 held to the range would be a
// 1-degree view, so the caller takes the default then).
float hxPlayer::ZoomingWeaponFov() const {
    if (vehicleSeat.IsInVehicle()) {
        const wzVehicleWeaponZoom* seatWeapon = vehicleSeat.ActiveWeapon();
        return seatWeapon != nullptr ? float(seatWeapon->zoomFov) : -1.0f;
    }
    return weapon != nullptr ? float(weapon->zoomFov) : -1.0f;
}

float hxPlayer::CalcFov(bool honourZoom) {
    if (fxFov) {
        const float base = DefaultFov() + FX_FOV_EXTRA;
        return base + FX_FOV_AMPLITUDE * std::cos(float(gameLocal.gameTime + 2000) * 0.01f);
    }
    if (fixedFov != 0.0f) return fixedFov;

    const float now = float(gameLocal.gameTime);
    float fov;
    if (now < zoomFov.startTime + zoomFov.duration) {
        fov = zoomFov.ValueAt(now);
    } else if (const float held = honourZoom && zoomed ? ZoomingWeaponFov() : -1.0f; held >= 0.0f) {
        fov = held;
    } else {
        fov = DefaultFov();
    }
    return std::clamp(fov, FOV_MIN, FOV_MAX);
}

hxVec3 hxPlayer::WeaponLagOffset() const {
    // The history is full only after its first 64 frames.
    if (weapon == nullptr || gameLocal.frameNum < VIEW_ANGLE_HISTORY) return hxVec3(0.0f, 0.0f, 0.0f);
    int averages = 0;
    float scale = 0.0f;
    float limit = 0.0f;
    weapon->AngleOffsetParams(averages, scale, limit);
    // A count from the weapon's definition: at least the current entry, at most the history.
    const int samples = std::clamp(averages, 1, VIEW_ANGLE_HISTORY);
    const uint32_t newest = uint32_t(gameLocal.frameNum);
    const hxAngles& current = viewAngleHistory[newest % VIEW_ANGLE_HISTORY];
    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < samples; i++) {
        const hxAngles& past = viewAngleHistory[(newest - uint32_t(i)) % VIEW_ANGLE_HISTORY];
        sum += hxVec3(past.pitch - current.pitch, Normalize180(past.yaw - current.yaw), past.roll - current.roll);
    }
    hxVec3 offset = sum * (scale / float(samples));
    offset.x = std::clamp(offset.x, -limit, limit);
    offset.y = std::clamp(offset.y, -limit, limit);
    offset.z = std::clamp(offset.z, -limit, limit);
    return offset;
}

hxVec3 hxPlayer::WeaponKickOffset() const {
    hxVec3 offset(0.0f, 0.0f, 0.0f);
    if (weapon == nullptr) return offset;
    float kickTime = 0.0f;
    float amplitude = 0.0f;
    weapon->TimeOffsetParams(kickTime, amplitude);
    // No kick time, no kick: the fade divides by it.
    if (!(kickTime > 0.0f)) return offset;
    // Back from the newest kick over at most one fewer than the history holds (the slot the next
    // kick overwrites is never read); the first kick of a map counts.
    const uint32_t count = weaponKickIndex;
    const uint32_t reach = uint32_t(WEAPON_KICK_HISTORY) - 1u;
    const uint32_t stop = count > reach ? count - reach : 0u;
    for (uint32_t i = count; i-- > stop;) {
        const TimedDirection& kick = weaponKicks[i % WEAPON_KICK_HISTORY];
        const float age = float(int64_t(gameLocal.gameTime) - kick.time);
        if (!(age < kickTime)) break;
        const float f = (std::cos(2.0f * hxMath::PI * age / kickTime) - 1.0f) * 0.5f * amplitude;
        offset += f * kick.direction;
    }
    return offset;
}

void hxPlayer::RecordWeaponKick(const hxVec3& direction) {
    TimedDirection& kick = weaponKicks[weaponKickIndex % WEAPON_KICK_HISTORY];
    kick.time = gameLocal.gameTime;
    kick.direction = direction;
    weaponKickIndex++;
}

hxVec3 hxPlayer::EyePoint() const {
    // A client's eye follows the shown body, corrections faded.
    const hxVec3& base = PredictionErrorDecayActive() ? smoothedOrigin : physicsObj.OriginOf();
    return base - physicsObj.GravityDirection() * eyeHeight;
}

void hxPlayer::Event_SetViewAngles(const hxVec3* angles) {
    if (angles != nullptr) ForceViewAngles(hxAngles(angles->x, angles->y, angles->z));
}

void hxPlayer::Event_GetViewAngles() {
    hxThread::ReturnVector(hxVec3(viewAngles.pitch, viewAngles.yaw, viewAngles.roll));
}

// =============================================================================================
// hxPlayerView: timed effects
// =============================================================================================

namespace {

// Far enough in the past that no effect runs.
constexpr int EFFECTS_LONG_AGO_MSEC = 99999;
constexpr float SCREEN_WIDTH = 640.0f;
constexpr float SCREEN_HEIGHT = 480.0f;
// Render flags the scene adds for the portal sky and for the view itself.
constexpr int RENDER_PORTAL_SKY = 0x60;
constexpr int RENDER_VIEW = 0x10;
constexpr int RENDER_NOT_FOR_SKY = 128;
// Scene only, and the scene of an ordinary frame.
constexpr int SCENE_ONLY = 4;
constexpr int SCENE_FRAME = 132;
// The double vision renders into a crop of this size and copies it to this image.
constexpr int DV_CROP_WIDTH = 512;
constexpr int DV_CROP_HEIGHT = 256;
constexpr float DV_MAX_SHIFT = 0.5f;
constexpr int GAME_SOUND_WORLD = 1;
constexpr int BLOB_JITTER = 32;

// Times come from definitions and variables: a value beyond the int range is held at its end.
int ClampedMsec(double value) {
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// A time plus a duration, held inside the int range.
int TimeAfter(int now, double duration) { return ClampedMsec(double(now) + double(ClampedMsec(duration))); }

const hxMaterial* FindMaterialNamed(const char* name) {
    return declManager != nullptr ? declManager->FindMaterial(name, true) : nullptr;
}

void DrawFullScreen(const hxMaterial* material, float s1, float t1, float s2, float t2) {
    renderSystem->DrawImageRect(0.0f, 0.0f, SCREEN_WIDTH, SCREEN_HEIGHT, s1, t1, s2, t2, material);
}

}  // namespace

hxPlayerView::hxPlayerView() { ClearEffects(); }

void hxPlayerView::AttachPlayer(hxPlayer* owner) {
    player = owner;
    if (player == nullptr) return;
    const hxDict* viewDef = gameLocal.FindEntityDefDict(player->spawnArgs.GetString("def_playerView"), false);
    if (viewDef == nullptr) return;
    dvMaterial = FindMaterialNamed(viewDef->GetString("mtr_doubleVision"));
    dvMaterialBlend = FindMaterialNamed(viewDef->GetString("mtr_doubleVisionBlend"));
    tunnelMaterial = FindMaterialNamed(viewDef->GetString("mtr_tunnel"));
    armourMaterial = FindMaterialNamed(viewDef->GetString("mtr_armourEffect"));
    bloodsprayMaterial = FindMaterialNamed(viewDef->GetString("mtr_bloodspray"));
}

void hxPlayerView::ClearEffects() {
    const int now = gameLocal.gameTime;
    const int longAgo = ClampedMsec(double(now) - EFFECTS_LONG_AGO_MSEC);
    lastDamageTime = float(longAgo) / 1000.0f;
    dvFinishTime = longAgo;
    tvFinishTime = longAgo;
    tvStartTime = longAgo;
    kickFinishTime = longAgo;
    shakeFinishTime = float(now);
    for (ScreenBlob& blob : screenBlobs) blob.finishTime = now;
    fadeTime = 0;
    effectFlag = false;
}

void hxPlayerView::DamageImpulse(const hxVec3& localKickDir, const hxDict* damageDef) {
    if (damageDef == nullptr) return;
    const int now = gameLocal.gameTime;

    const float tvTime = damageDef->GetFloat("tv_time");
    if (tvTime != 0.0f) {
        tvStartTime = now;
        tvFinishTime = TimeAfter(now, tvTime);
        tvScale = damageDef->GetFloat("tv_scale", "1");
    }

    // Damage in quick succession renews the tunnel vision only.
    if (lastDamageTime > 0.0f &&
        double(now) < double(std::lround(double(lastDamageTime) * 1000.0)) + DAMAGE_GATE_MSEC) {
        return;
    }

    const float dvTime = damageDef->GetFloat("dv_time");
    if (dvTime != 0.0f) {
        dvFinishTime = TimeAfter(now, double(dvTime) * double(g_dvTime.FloatValue()));
        dvScale = damageDef->GetFloat("dv_scale", "1");
    }

    const float kickTime = damageDef->GetFloat("kick_time");
    if (kickTime != 0.0f) {
        kickFinishTime = TimeAfter(now, double(kickTime) * double(g_kickTime.FloatValue()));
        kickAngles = hxAngles(localKickDir.x + localKickDir.z, 0.5f * localKickDir.y, localKickDir.y);
        const float amplitude = damageDef->GetFloat("kick_amplitude");
        if (amplitude != 0.0f) {
            kickAngles.pitch *= amplitude;
            kickAngles.yaw *= amplitude;
            kickAngles.roll *= amplitude;
        }
    }

    const float blobTime = damageDef->GetFloat("blob_time");
    if (blobTime != 0.0f) {
        ScreenBlob* blob = &screenBlobs[0];
        for (ScreenBlob& candidate : screenBlobs) {
            if (candidate.finishTime < blob->finishTime) blob = &candidate;
        }
        blob->startFade = now;
        blob->finishTime = TimeAfter(now, double(blobTime) * double(g_blobTime.FloatValue()));
        blob->material = FindMaterialNamed(damageDef->GetString("mtr_blob"));
        blob->x = damageDef->GetFloat("blob_x") + float((gameLocal.random.RandomInt() & 63) - BLOB_JITTER);
        blob->y = damageDef->GetFloat("blob_y") + float((gameLocal.random.RandomInt() & 63) - BLOB_JITTER);
        const float scale = float((gameLocal.random.RandomInt() & 63) + 224) / 256.0f;
        blob->w = damageDef->GetFloat("blob_width") * g_blobSize.FloatValue() * scale;
        blob->h = damageDef->GetFloat("blob_height") * g_blobSize.FloatValue() * scale;
        blob->s1 = 0.0f;
        blob->t1 = 0.0f;
        blob->s2 = 1.0f;
        blob->t2 = 1.0f;
    }

    lastDamageTime = float(now) / 1000.0f;
}

void hxPlayerView::StartRecoil(const hxDict& weaponArgs) {
    const int now = gameLocal.gameTime;
    const int recoil = weaponArgs.GetInt("recoilTime", "0");
    // A longer kick already running is left alone.
    if (recoil == 0 || double(kickFinishTime) - double(now) >= double(recoil)) return;
    weaponArgs.GetAngles("recoilAngles", "5 0 0", kickAngles);
    kickFinishTime = TimeAfter(now, double(recoil) * double(g_kickTime.FloatValue()));
}

hxAngles hxPlayerView::KickAngles() const {
    const int now = gameLocal.gameTime;
    if (now >= kickFinishTime) return hxAngles(0.0f, 0.0f, 0.0f);
    // In floats: the square of a long kick's time does not fit an int.
    const float left = float(double(kickFinishTime) - double(now));
    const float factor = left * left * g_kickAmplitude.FloatValue();
    auto limit = [](float value) { return std::clamp(value, -MAX_KICK_DEGREES, MAX_KICK_DEGREES); };
    return hxAngles(limit(kickAngles.pitch * factor), limit(kickAngles.yaw * factor), limit(kickAngles.roll * factor));
}

void hxPlayerView::ShakeView(hxVec3& originOffset, hxAngles& angleOffset, const hxBounds&) const {
    originOffset = hxVec3(0.0f, 0.0f, 0.0f);
    angleOffset = hxAngles(0.0f, 0.0f, 0.0f);
    if (gameLocal.isMultiplayer || soundSystem == nullptr || player == nullptr) return;
    const float amplitude = soundSystem->ShakeAtPosition(GAME_SOUND_WORLD, gameLocal.gameTime, &player->firstPersonViewOrigin);
    auto component = [amplitude]() {
        const int v = gameLocal.random.RandomInt() & 0x7FFF;
        return (float(v) / 32768.0f - 0.5f) * 2.0f * amplitude;
    };
    angleOffset.pitch = component();
    angleOffset.yaw = component();
    angleOffset.roll = component();
}

void hxPlayerView::StartFade(float red, float green, float blue, float alpha, int duration) {
    fadeFromColor = fadeTime != 0 ? fadeColor : hxVec4(0.0f, 0.0f, 0.0f, 1.0f - alpha);
    fadeToColor = hxVec4(red, green, blue, alpha);
    if (duration < 1) {
        fadeRate = 0.0f;
        fadeColor = fadeToColor;
        duration = 0;
    } else {
        fadeRate = 1.0f / float(duration);
    }
    fadeTime = TimeAfter(gameLocal.realClientTime, duration);
    // 0 means no fade: an instant fade at time 0 ends at 1 instead.
    if (fadeTime == 0) fadeTime = 1;
}

void hxPlayerView::Flash(int duration) {
    fadeFromColor = fadeTime != 0 ? fadeColor : hxVec4(0.0f, 0.0f, 0.0f, 1.0f);
    fadeToColor = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    if (duration < 1) {
        fadeRate = 0.0f;
        fadeColor = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
        duration = 0;
    } else {
        fadeRate = 1.0f / float(duration);
    }
    fadeTime = TimeAfter(gameLocal.realClientTime, duration);
    if (fadeTime == 0) fadeTime = 1;
    fadeFromColor = hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
}

// =============================================================================================
// hxPlayerView: drawing a frame
// =============================================================================================

void hxPlayerView::ScreenFade() {
    if (fadeTime == 0) return;
    const double left = double(fadeTime) - double(gameLocal.realClientTime);
    if (left <= 0.0) {
        fadeColor = fadeToColor;
        if (fadeColor.w == 0.0f) fadeTime = 0;
    } else {
        const float t = float(left) * fadeRate;
        for (int i = 0; i < 4; i++) fadeColor[i] = (1.0f - t) * fadeToColor[i] + t * fadeFromColor[i];
    }
    if (fadeColor.w != 0.0f) {
        renderSystem->SetDrawColorVec(fadeColor);
        DrawFullScreen(FindMaterialNamed("_white"), 0.0f, 0.0f, 1.0f, 1.0f);
    }
}

void hxPlayerView::RenderPortalSky(const hxRenderViewParms* renderView, int renderFlags) {
    hxEntity* sky = gameLocal.GetPortalSky();
    if (sky == nullptr || !sky->IsType(hxCamera::Type)) return;
    hxRenderViewParms skyView = *renderView;
    static_cast<hxCamera*>(sky)->GetViewParms(&skyView);
    gameLocal.renderWorld->RenderScene(&skyView, renderFlags);
}

void hxPlayerView::DrawSceneAndOverlays(hxUserInterface* hudGui, const hxRenderViewParms* renderView, int flags) {
    if (renderView == nullptr || renderSystem == nullptr) return;
    if ((flags & DRAW_NO_SCENE) == 0 && gameLocal.renderWorld != nullptr) {
        RenderPortalSky(renderView, (flags & ~RENDER_NOT_FOR_SKY) + RENDER_PORTAL_SKY);
        gameLocal.renderWorld->RenderScene(renderView, flags + RENDER_VIEW);
    }
    if ((flags & DRAW_NO_OVERLAYS) != 0) return;

    const int now = gameLocal.gameTime;
    if (!pm_thirdPerson.BoolValue() && !g_skipViewEffects.BoolValue()) {
        for (const ScreenBlob& blob : screenBlobs) {
            if (blob.finishTime <= now) continue;
            // A blob restored with its fade start at or after its end shows at full strength.
            const double span = double(blob.finishTime) - double(blob.startFade);
            float alpha = span > 0.0 ? float((double(blob.finishTime) - double(now)) / span) : 1.0f;
            alpha = std::min(alpha, 1.0f);
            if (alpha == 0.0f) continue;
            renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, alpha);
            renderSystem->DrawImageRect(blob.x, blob.y, blob.w, blob.h, blob.s1, blob.t1, blob.s2, blob.t2,
                                        blob.material);
        }
        if (now < tvFinishTime) {
            const double span = double(tvFinishTime) - double(tvStartTime);
            const float strength = span > 0.0 ? float((double(tvFinishTime) - double(now)) / span) : 1.0f;
            renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, strength * tvScale);
            DrawFullScreen(tunnelMaterial, 0.0f, 0.0f, 1.0f, 1.0f);
        }
        if (player != nullptr) player->DrawHud(hudGui);
        if (player != nullptr && player->wristcommGui != nullptr) player->wristcommGui->DrawFrame(now);
    }

    const char* postProcess = g_testPostProcess.StringValue();
    if (postProcess[0] != '\0') {
        const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(postProcess, false) : nullptr;
        if (material == nullptr) {
            gameLocal.Printf("Material not found.\n");
            g_testPostProcess.SetString("");
        } else {
            renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
            DrawFullScreen(material, 0.0f, 0.0f, 1.0f, 1.0f);
        }
    }
}

void hxPlayerView::DrawDoubleVisionQuads(float shift) {
    renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
    DrawFullScreen(dvMaterial, shift, 1.0f, 1.0f, 0.0f);
    DrawFullScreen(dvMaterialBlend, 0.0f, 1.0f, 1.0f - shift, 0.0f);
}

void hxPlayerView::DrawDoubleVision(const hxRenderViewParms* renderView, int amount) {
    if (renderSystem == nullptr) return;
    if (!g_doubleVision.BoolValue()) {
        DrawSceneAndOverlays(nullptr, renderView, SCENE_ONLY);
        return;
    }
    const float strength = float(amount) * g_dvAmplitude.FloatValue() * dvScale;
    if (strength < 0.0f) return;
    const float shift =
        std::fabs(std::min(DV_MAX_SHIFT, strength) * std::sin(std::sqrt(float(amount)) * g_dvFrequency.FloatValue()));
    renderSystem->CropRenderSize(DV_CROP_WIDTH, DV_CROP_HEIGHT, true, false);
    DrawSceneAndOverlays(nullptr, renderView, SCENE_ONLY);
    renderSystem->CopyRenderToImage("_scratch");
    renderSystem->UnCrop();
    DrawDoubleVisionQuads(shift);
}

void hxPlayerView::DrawView(hxUserInterface* hudGui) {
    if (player == nullptr || player->renderView == nullptr || renderSystem == nullptr) return;
    const hxRenderViewParms* renderView = player->renderView.get();
    const int now = gameLocal.gameTime;
    if (soundSystem != nullptr) {
        soundSystem->SetListenerPose(renderView->viewOrigin, renderView->viewAxis, player->entityNumber + 1, now,
                                     "Undefined");
    }

    if (g_skipViewEffects.BoolValue()) {
        DrawSceneAndOverlays(hudGui, renderView, 0);
    } else {
        hxEntity* influence = player->influenceEntity.GetEntity();
        if (player->influenceMaterial != nullptr || influence != nullptr) {
            float strength = 1.0f;
            if (influence != nullptr && player->influenceRadius != 0.0f) {
                const hxVec3 origin = influence->physics != nullptr ? influence->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
                const float distance = (player->physicsObj.OriginOf() - origin).Length();
                if (player->influenceRadius > distance) {
                    strength = std::clamp(1.0f - distance / player->influenceRadius, 0.0f, 1.0f);
                }
            }
            if (player->influenceMaterial != nullptr) {
                DrawSceneAndOverlays(hudGui, renderView, 0);
                renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, strength);
                DrawFullScreen(player->influenceMaterial, 0.0f, 0.0f, 1.0f, 1.0f);
            } else {
                const int amount = int(float(int(std::sin(float(now)) + 25.0f)) * strength);
                DrawDoubleVision(renderView, amount);
            }
        } else if (g_doubleVision.BoolValue() && now < dvFinishTime) {
            DrawDoubleVision(renderView, ClampedMsec(double(dvFinishTime) - double(now)));
            DrawSceneAndOverlays(hudGui, renderView, DRAW_NO_SCENE);
        } else {
            DrawSceneAndOverlays(hudGui, renderView, SCENE_FRAME);
            DrawSceneAndOverlays(hudGui, renderView, DRAW_NO_SCENE);
        }
        ScreenFade();
    }

    // A demo played back for a server, a time demo or a relay viewer has no lag to show.
    const bool demoWithoutLag =
        gameLocal.demoState == 2 && (gameLocal.serverDemo || gameLocal.timeDemo || gameLocal.isRepeaterClient);
    if (net_clientLagOMeter.BoolValue() && gameLocal.isClient && !demoWithoutLag) gameLocal.netGraph.Draw();
}

// =============================================================================================
// hxPlayerView: the save record
// =============================================================================================

void hxPlayerView::Save(hxSaveGame* savefile) const {
    for (const ScreenBlob& blob : screenBlobs) {
        savefile->WriteMaterial(blob.material);
        savefile->WriteFloat(blob.x);
        savefile->WriteFloat(blob.y);
        savefile->WriteFloat(blob.w);
        savefile->WriteFloat(blob.h);
        savefile->WriteFloat(blob.s1);
        savefile->WriteFloat(blob.t1);
        savefile->WriteFloat(blob.s2);
        savefile->WriteFloat(blob.t2);
        savefile->WriteInt(blob.finishTime);
        savefile->WriteInt(blob.startFade);
        savefile->WriteFloat(blob.driftAmount);
    }
    savefile->WriteInt(dvFinishTime);
    savefile->WriteMaterial(dvMaterial);
    savefile->WriteMaterial(dvMaterialBlend);
    savefile->WriteFloat(dvScale);
    savefile->WriteInt(kickFinishTime);
    // Three floats, pitch, yaw, roll: the bytes the angles take.
    savefile->WriteFloat(kickAngles.pitch);
    savefile->WriteFloat(kickAngles.yaw);
    savefile->WriteFloat(kickAngles.roll);
    savefile->WriteBool(effectFlag);
    savefile->WriteMaterial(tunnelMaterial);
    savefile->WriteMaterial(armourMaterial);
    savefile->WriteMaterial(bloodsprayMaterial);
    savefile->WriteFloat(lastDamageTime);
    savefile->WriteFloat(shakeFinishTime);
    savefile->WriteFloat(shakeScale);
    savefile->WriteFloat(tvScale);
    savefile->WriteInt(tvFinishTime);
    savefile->WriteInt(tvStartTime);
    savefile->WriteVec4(fadeColor);
    savefile->WriteVec4(fadeToColor);
    savefile->WriteVec4(fadeFromColor);
    savefile->WriteFloat(fadeRate);
    savefile->WriteInt(fadeTime);
    savefile->WriteObject(player);
    savefile->WriteRenderView(renderView);
}

void hxPlayerView::Restore(hxRestoreGame* savefile) {
    for (ScreenBlob& blob : screenBlobs) {
        savefile->ReadMaterial(blob.material);
        savefile->ReadFloat(blob.x);
        savefile->ReadFloat(blob.y);
        savefile->ReadFloat(blob.w);
        savefile->ReadFloat(blob.h);
        savefile->ReadFloat(blob.s1);
        savefile->ReadFloat(blob.t1);
        savefile->ReadFloat(blob.s2);
        savefile->ReadFloat(blob.t2);
        savefile->ReadInt(blob.finishTime);
        savefile->ReadInt(blob.startFade);
        savefile->ReadFloat(blob.driftAmount);
    }
    savefile->ReadInt(dvFinishTime);
    savefile->ReadMaterial(dvMaterial);
    savefile->ReadMaterial(dvMaterialBlend);
    savefile->ReadFloat(dvScale);
    savefile->ReadInt(kickFinishTime);
    savefile->ReadFloat(kickAngles.pitch);
    savefile->ReadFloat(kickAngles.yaw);
    savefile->ReadFloat(kickAngles.roll);
    savefile->ReadBool(effectFlag);
    savefile->ReadMaterial(tunnelMaterial);
    savefile->ReadMaterial(armourMaterial);
    savefile->ReadMaterial(bloodsprayMaterial);
    savefile->ReadFloat(lastDamageTime);
    savefile->ReadFloat(shakeFinishTime);
    savefile->ReadFloat(shakeScale);
    savefile->ReadFloat(tvScale);
    savefile->ReadInt(tvFinishTime);
    savefile->ReadInt(tvStartTime);
    savefile->ReadVec4(fadeColor);
    savefile->ReadVec4(fadeToColor);
    savefile->ReadVec4(fadeFromColor);
    savefile->ReadFloat(fadeRate);
    savefile->ReadInt(fadeTime);
    hxClass* owner = nullptr;
    savefile->ReadObject(owner);
    // The owner must be a player; anything else is a damaged file.
    if (owner != nullptr && !owner->IsType(hxPlayer::Type)) {
        savefile->Error("hxPlayerView::Restore: the owner is a %s", owner->GetClassname());
        player = nullptr;
        return;
    }
    player = static_cast<hxPlayer*>(owner);
    savefile->ReadRenderView(renderView);
}
