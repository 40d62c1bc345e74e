// The player's movement flags for its animation states, and the landing check after each move:
// the speed at impact from the fall, its delta against the four thresholds, and the bits, view
// dip, damage and sounds a landing gives.
#include "matchmod/player/Player.h"

#include "collision/CollisionModel.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/YawAxis.h"
#include "renderer/Material.h"

#include <cmath>
#include <cstdint>

namespace {

// The movement flags follow the body rather than the command this long after damage, so that a
// player knocked back while pressing forward moves backwards.
constexpr int DAMAGE_FOLLOW_MSEC = 500;
// Slower than this along the view is no direction.
constexpr float DIRECTION_SPEED = 20.01f;
// Across gravity at or below this a player stands still for the flags.
constexpr float STANDING_SPEED = 5.0f;
// A delta is the impact speed squared scaled to the thresholds' unit.
constexpr float DELTA_SCALE = 0.0001f;
// Farther than this between the shown body and its snapshot is a jump, not a fall (the
// prediction's own bound for a correction it shows at once).
constexpr float SKIPPED_FALL_REACH = 64.0f;

}  // namespace

hxLandingJudgement JudgeLanding(const hxLandingFall& fall, const hxLandingThresholds& thresholds) {
    hxLandingJudgement result;
    // The fall's own identity: the impact speed is -sqrt(disc), with no division by the
    // acceleration, which is zero under zero gravity.
    const float disc = fall.speedBefore * fall.speedBefore - 2.0f * fall.gravity * fall.distance;
    if (disc < 0.0f) return result;
    const float impact = -std::sqrt(disc);
    float delta = impact * impact * DELTA_SCALE;
    if (fall.waterLevel == 2) {
        delta *= 0.25f;
    } else if (fall.waterLevel == 1) {
        delta *= 0.5f;
    }
    result.delta = delta;
    if (delta < 1.0f) return result;

    if (fall.multiplayer) {
        // Still falling fast after the contact: no landing yet.
        const float after = fall.speedAfter * fall.speedAfter - 2.0f * fall.gravity * fall.distance;
        if (after < 0.0f) return result;
        const float afterImpact = -std::sqrt(after);
        if (afterImpact * afterImpact * DELTA_SCALE > thresholds.soft) return result;
    }

    struct Band {
        float threshold;
        hxLandingBand band;
        int offset;
        bool hard;
        const char* damageDef;
    };
    const Band bands[] = {
        {thresholds.fatal, hxLandingBand::Fatal, -32, true, "damage_fatalfall"},
        {thresholds.hard, hxLandingBand::Hard, -24, true, "damage_hardfall"},
        {thresholds.soft, hxLandingBand::Soft, -16, false, "damage_softfall"},
        {thresholds.noise, hxLandingBand::Noise, -8, false, nullptr},
    };
    for (const Band& b : bands) {
        // A threshold of 0 or less disables its band; the next lower one is tried.
        if (b.threshold <= 0.0f || !(delta > b.threshold)) continue;
        result.band = b.band;
        result.offset = b.offset;
        result.hard = b.hard;
        result.damageDef = b.damageDef;
        break;
    }
    return result;
}

void hxPlayer::UpdateMovementFlags() {
    const hxVec3 v = physicsObj.LinearVelocityOf() - physicsObj.PushedLinearVelocity();
    const bool onGround = (stateFlags & PLAYER_STATE_ON_GROUND) != 0;
    uint8_t directions = 0;
    if (influenceLevel != 0) {
        directions = 0;
    } else if (gameLocal.gameTime - lastDamageTime < DAMAGE_FOLLOW_MSEC) {
        const hxMat3 body = hxYawAxis(viewAngles.yaw);
        const float f = v * body[0];
        const float l = v * body[1];
        if (onGround) {
            if (f > DIRECTION_SPEED) directions |= PLAYER_MOVEMENT_FORWARD;
            if (f < -DIRECTION_SPEED) directions |= PLAYER_MOVEMENT_BACKWARD;
            if (l > DIRECTION_SPEED) directions |= PLAYER_MOVEMENT_STRAFE_LEFT;
            if (l < -DIRECTION_SPEED) directions |= PLAYER_MOVEMENT_STRAFE_RIGHT;
        }
    } else if (xySpeed > STANDING_SPEED && onGround) {
        if (usercmd.forwardmove > 0) directions |= PLAYER_MOVEMENT_FORWARD;
        if (usercmd.forwardmove < 0) directions |= PLAYER_MOVEMENT_BACKWARD;
        if (usercmd.rightmove < 0) directions |= PLAYER_MOVEMENT_STRAFE_LEFT;
        if (usercmd.rightmove > 0) directions |= PLAYER_MOVEMENT_STRAFE_RIGHT;
    }
    movementFlags = static_cast<uint8_t>((movementFlags & ~PLAYER_MOVEMENT_DIRECTIONS) | directions);
    SetPlayerFlag(stateFlags, PLAYER_STATE_RUN, true);
    SetPlayerFlag(stateFlags, PLAYER_STATE_DEAD, health <= 0);
}

void hxPlayer::CheckLanding(const hxVec3& oldOrigin, const hxVec3& oldVelocity) {
    SetPlayerFlag(stateFlags, PLAYER_STATE_HARD_LANDING | PLAYER_STATE_SOFT_LANDING, false);
    if (!physicsObj.TouchesGround()) return;
    const hxVec3 up = -physicsObj.GravityDirection();
    if (oldVelocity * up >= 0.0f) return;
    const int waterLevel = physicsObj.WaterLevelOf();
    if (waterLevel == 3) return;

    bool noDamage = false;
    for (int i = 0; i < physicsObj.ContactCount(); i++) {
        const hxMaterial* material = physicsObj.ContactAt(i).material;
        if (material != nullptr && (material->GetSurfaceFlags() & hxMaterial::SURF_NODAMAGE) != 0) noDamage = true;
    }
    if ((thirdFlags & PLAYER_THIRD_NO_FALL_DAMAGE) != 0) return;

    hxLandingFall fall;
    fall.distance = (physicsObj.OriginOf() - oldOrigin) * up;
    fall.speedBefore = oldVelocity * up;
    fall.speedAfter = physicsObj.LinearVelocityOf() * up;
    fall.gravity = physicsObj.GravityVector().Length();
    fall.waterLevel = waterLevel;
    fall.multiplayer = gameLocal.isMultiplayer;
    hxLandingThresholds thresholds;
    thresholds.fatal = fatalFallDelta;
    thresholds.hard = hardFallDelta;
    thresholds.soft = softFallDelta;
    thresholds.noise = noFallDelta;
    const hxLandingJudgement judged = JudgeLanding(fall, thresholds);
    if (judged.band == hxLandingBand::None) return;

    SetPlayerFlag(stateFlags, judged.hard ? PLAYER_STATE_HARD_LANDING : PLAYER_STATE_SOFT_LANDING, true);
    landingOffset = judged.offset;
    landingTime = gameLocal.gameTime;
    if (judged.damageDef != nullptr && !noDamage) {
        painDebounceTime = gameLocal.gameTime + painDelay + 1;
        ReceiveDamage(nullptr, nullptr, hxVec3(0.0f, 0.0f, -1.0f), judged.damageDef, 1.0f, 0);
    }
    if (movingOnRemoteClock && !LandingIsNewOnRemoteClock()) return;
    if (judged.hard) {
        StartSoundByKey("snd_land_hard", 0, 0, false, nullptr);
        StartSoundByKey("snd_land_hard_pain", 0, 0, false, nullptr);
    } else {
        StartSoundByKey("snd_land_soft", 0, 0, false, nullptr);
    }
}

// A snapshot puts the body back by at most the client's prediction ahead of it: a landing that
// far before the last one heard, or at it, is that one again; anything else (a map whose clock
// started over included) is new.
bool hxPlayer::LandingIsNewOnRemoteClock() {
    const int64_t since = int64_t(remoteLandingHeardTime) - remoteMoveTime;
    if (since >= 0 && since <= net_clientMaxPrediction.IntegerValue()) return false;
    remoteLandingHeardTime = remoteMoveTime;
    return true;
}

// A fall in free flight has the same impact speed from any point of it, so the shown point
// stands in for the skipped ones. A body shown standing, rising or far from where the snapshot
// puts it (a teleport, a respawn) has no fall to carry over.
void hxPlayer::NoteSkippedFall(const hxVec3& shownOrigin, const hxVec3& shownVelocity, int shownTime) {
    const float reach = SKIPPED_FALL_REACH * SKIPPED_FALL_REACH;
    // Snapshots that come before the next move leave the fall shown as it was.
    if (remoteFallShown) {
        remoteFallShown = (physicsObj.OriginOf() - remoteFallOrigin).LengthSqr() <= reach;
        return;
    }
    if (!gameLocal.isClient || remoteMoveTime <= shownTime) return;
    if ((stateFlags & PLAYER_STATE_ON_GROUND) != 0) return;
    if (shownVelocity * -physicsObj.GravityDirection() >= 0.0f) return;
    if ((physicsObj.OriginOf() - shownOrigin).LengthSqr() > reach) return;
    remoteFallShown = true;
    remoteFallOrigin = shownOrigin;
    remoteFallVelocity = shownVelocity;
}

void hxPlayer::Event_AllowFallDamage(int allow) { SetPlayerFlag(thirdFlags, PLAYER_THIRD_NO_FALL_DAMAGE, allow == 0); }
