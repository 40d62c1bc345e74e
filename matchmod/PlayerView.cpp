// The player's view angles from its commands (held, eased and limited), the teleport that resets
// them, the field of view and the eye point.
#include "matchmod/Player.h"

#include "baselib/math/Math.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/script/Thread.h"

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

// Into (-180, 180].
float Normalize180(float angle) {
    angle = std::fmod(angle, 360.0f);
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

    if ((!noclip && gameLocal.inCinematic) || cameraViewEntity.GetEntity() != nullptr || gameLocal.GetCamera() != nullptr ||
        influenceLevel == 2) {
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
    // The body turns with the view's yaw only; it never leans back or rolls.
    actorViewAxis = hxAngles(0.0f, viewAngles.yaw, 0.0f).ToMat3();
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
    physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));

    ForceViewAngles(angles);
    // The body faces the new way at once: no legs turn or lean left over from before.
    legsYaw = 0.0f;
    idealLegsYaw = 0.0f;
    oldViewYaw = angles.yaw;
    leanVector.Zero();
    if (gameLocal.isMultiplayer) playerView.Flash(TELEPORT_FLASH_MSEC, gameLocal.gameTime);
    viewOrigin = physicsObj.OriginOf();
    teleportFrame = gameLocal.frameNum;
    RefreshVisualsAndSound();
    teleportDestination = destination != nullptr ? hxEntityHandle(destination) : hxEntityHandle();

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
    } else if (honourZoom && zoomed && weapon != nullptr) {
        // Seats are never taken yet, so the zooming weapon is the player's own.
        fov = weapon->zoomFov;
    } else {
        fov = DefaultFov();
    }
    return std::clamp(fov, FOV_MIN, FOV_MAX);
}

hxVec3 hxPlayer::WeaponLagOffset() const {
    // The history is full only after its first 64 frames.
    if (weapon == nullptr || gameLocal.frameNum < VIEW_ANGLE_HISTORY) return hxVec3(0.0f, 0.0f, 0.0f);
    // A count from the weapon's definition: at least the current entry, at most the history.
    const int samples = std::clamp(weapon->weaponAngleOffsetAverages, 1, VIEW_ANGLE_HISTORY);
    const uint32_t newest = uint32_t(gameLocal.frameNum);
    const hxAngles& current = viewAngleHistory[newest % VIEW_ANGLE_HISTORY];
    hxVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < samples; i++) {
        const hxAngles& past = viewAngleHistory[(newest - uint32_t(i)) % VIEW_ANGLE_HISTORY];
        sum += hxVec3(past.pitch - current.pitch, Normalize180(past.yaw - current.yaw), past.roll - current.roll);
    }
    const float limit = weapon->weaponAngleOffsetMax;
    hxVec3 offset = sum * (weapon->weaponAngleOffsetScale / float(samples));
    offset.x = std::clamp(offset.x, -limit, limit);
    offset.y = std::clamp(offset.y, -limit, limit);
    offset.z = std::clamp(offset.z, -limit, limit);
    return offset;
}

hxVec3 hxPlayer::WeaponKickOffset() const {
    hxVec3 offset(0.0f, 0.0f, 0.0f);
    // No kick time, no kick: the fade divides by it.
    if (weapon == nullptr || weapon->kickTime <= 0) return offset;
    const float kickTime = float(weapon->kickTime);
    for (int i = 1; i < WEAPON_KICK_HISTORY; i++) {
        const TimedDirection& kick = weaponKicks[(weaponKickIndex - uint32_t(i)) % WEAPON_KICK_HISTORY];
        const int age = gameLocal.gameTime - kick.time;
        if (age >= weapon->kickTime) break;
        offset += kick.direction * ((std::cos(float(age) / kickTime * 2.0f * hxMath::PI) - 1.0f) * 0.5f *
                                    weapon->kickAmplitude);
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
    const bool smoothed = gameLocal.isClient && net_predictionErrorDecay.FloatValue() > 0.0f;
    const hxVec3& base = smoothed ? smoothedOrigin : physicsObj.OriginOf();
    return base - physicsObj.GravityDirection() * eyeHeight;
}

void hxPlayer::Event_SetViewAngles(const hxVec3* angles) {
    if (angles != nullptr) ForceViewAngles(hxAngles(angles->x, angles->y, angles->z));
}

void hxPlayer::Event_GetViewAngles() {
    hxThread::ReturnVector(hxVec3(viewAngles.pitch, viewAngles.yaw, viewAngles.roll));
}
