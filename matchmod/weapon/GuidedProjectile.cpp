// hxGuidedProjectile: launch with its delay, drift and turn-rate ramp, the aim point of each guide
// mode, the per-frame turn towards it and the save record.
#include "matchmod/weapon/GuidedProjectile.h"

#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Steers a projectile in flight by giving it a new velocity each frame in which there is something
// to steer to. The setters choose the guide mode, and Launch reads the tuning values from the
// definition. FrameUpdate then asks SteerTowardsTarget for a direction, lets TurnTowards bend the
// flight direction by the current rate, and scales the result by the speed curve. Guidance and
// drift delays both count from guideLaunchTime, which Launch sets. Save and Restore must list the
// same fields in the same order.
HX_CLASS_DECLARATION(hxProjectile, hxGuidedProjectile)

namespace {

// The frame rate the turn rate is divided by; a game without one yet counts 60 frames.
float TicRate() { return gameLocal.ticRate > 0 ? float(gameLocal.ticRate) : 60.0f; }

// Milliseconds between two game times, in 64 bits: restored times may lie far apart.
int64_t Since(int32_t time) { return int64_t(gameLocal.gameTime) - int64_t(time); }

bool IsZero(const hxVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

hxGuidedProjectile::hxGuidedProjectile() {
    turnRate.Init(float(gameLocal.gameTime), 0.0f, 0.0f, 0.0f);
}

// A null target still selects entity mode; the first steering after the delay then finds no entity
// and ends guidance.
void hxGuidedProjectile::SetGuideEntity(hxEntity* target, int joint, const hxVec3& offset) {
    guideMode = GuideEntity;
    guideEntity = hxEntityHandle(target);
    guideJoint = joint;
    // guidePoint depends on the mode: here an offset in the joint's own axes, in the other modes a
    // world position. With joint -1 the offset is not used.
    guidePoint = offset;
    if (target != nullptr) target->NoteGuidedThreat(this);
}

void hxGuidedProjectile::SetGuidePoint(const hxVec3& point) {
    guideMode = GuidePoint;
    guidePoint = point;
}

void hxGuidedProjectile::SetGuideLine(const hxVec3& point, const hxVec3& unitDir) {
    guideMode = GuideLine;
    guidePoint = point;
    // Must be of unit length, because SteerTowardsTarget projects onto it without dividing by its
    // length.
    guideLineDir = unitDir;
}

// Only the mode is cleared. The handle keeps its entity, so later code must go by guideMode to
// know whether homing is on.
void hxGuidedProjectile::EndGuidance() {
    guideMode = GuideNone;
    if (hxEntity* target = guideEntity.GetEntity()) target->NoteGuidedThreat(nullptr);
}

void hxGuidedProjectile::Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity,
                                float timeSinceFire, float power) {
    hxProjectile::Launch(start, dir, pushVelocity, timeSinceFire, power);
    const hxDict& def = spawnArgs;
    const int now = gameLocal.gameTime;
    guideLaunchTime = now;

    hxEntity* ownerEntity = OwnerEntity();
    // An AI owner's current enemy replaces any guide target set before the launch; for other
    // owners the earlier choice stands.
    if (ownerEntity != nullptr && ownerEntity->IsType(hxAI::Type)) {
        hxEntity* enemy = static_cast<hxActor*>(ownerEntity)->enemy.GetEntity();
        SetGuideEntity(enemy, -1, hxVec3(0.0f, 0.0f, 0.0f));
    }

    minDist = def.GetFloat("min_dist", "128");
    // With delayGuide 0.5, delayGuide_random 0.2 and a draw of 0.5, the wait is 0.6 seconds.
    const float delaySeconds =
        def.GetFloat("delayGuide", "0") + gameLocal.random.RandomFloat() * def.GetFloat("delayGuide_random", "0");
    guideDelay = SecondsToMs(delaySeconds);

    if (guideDelay != 0 && def.FindKey("delaySpeed") != nullptr) {
        const char* delaySpeed = def.GetString("delaySpeed");
        const float from = def.GetFloat("delaySpeed");
        // Without delaySpeed_end the curve ends at its starting speed, so the speed stays constant
        // during the delay.
        const float to = def.GetFloat("delaySpeed_end", delaySpeed);
        const int length = SecondsToMs(def.GetFloat("delaySpeed_duration", "0"));
        speedCurve.Init(float(now), float(length), from, to);
        flightPhysics.AssignLinearVelocity(dir * speedCurve.ValueAt(float(now)) + pushVelocity);
    }

    // Zero makes the first drifting frame pick a radius, since any later game time exceeds it.
    nextDriftChange = 0;
    driftRate = SecondsToMs(def.GetFloat("driftRate", "0"));
    driftRange = def.GetFloat("driftRange", "0");
    driftDiversity = def.GetFloat("driftDiversity", ".5");
    driftAngle = gameLocal.random.RandomFloat() * 360.0f;
    const float rotate = def.GetFloat("driftRotate", "0");
    const float spread = 2.0f * gameLocal.random.RandomFloat() - 1.0f;
    const float sign = gameLocal.random.RandomFloat() < 0.5f ? -1.0f : 1.0f;
    // Degrees per second, varied by up to driftDiversity either way: a driftRotate of 90 with
    // diversity 0.5, spread 0.4 and sign -1 gives 90 - 18 = 72.
    driftRotate = rotate + spread * rotate * driftDiversity * sign;
    driftDelay = SecondsToMs(def.GetFloat("driftDelay", "0"));
    driftProjectRange = def.GetFloat("driftProjectRange", "128");

    const int accel = SecondsToMs(def.GetFloat("turn_accel", "0"));
    // turn_max is in degrees per second and the stored rate in degrees per frame: 180 at 60 frames
    // a second ramps from 0 up to 3.
    turnRate.Init(float(now), float(accel), 0.0f, def.GetFloat("turn_max", "180") / TicRate());
    RefreshVisualsAndSound();
}

bool hxGuidedProjectile::EntityAimPoint(hxVec3& aim) {
    hxEntity* target = guideEntity.GetEntity();
    // Health counts only for a target that accepts damage, so an indestructible one with zero
    // health can still be homed on.
    if (target == nullptr || (target->AcceptsDamage() && target->health <= 0)) {
        EndGuidance();
        return false;
    }
    if (guideJoint == -1) {
        aim = target->physics != nullptr ? target->physics->WorldBoundsOf(-1).GetCenter() : target->renderEntity.origin;
        // Actors are aimed at halfway between the centre of their bounds and their eyes: heights
        // 40 and 70 give 55.
        if (target->IsType(hxActor::Type)) aim = (aim + target->EyePoint()) * 0.5f;
        return true;
    }
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    hxAnimator* animator = target->AnimatorOf();
    // A target whose joint cannot be answered is aimed at where it stands.
    if (animator == nullptr || !animator->JointTransformAt(guideJoint, gameLocal.gameTime, jointOrigin, jointAxis)) {
        aim = target->physics != nullptr ? target->physics->OriginOf(0) : target->renderEntity.origin;
        return true;
    }
    const hxMat3& renderAxis = target->renderEntity.axis;
    // The joint is given relative to the model, so the render axis and origin carry it into the
    // world; the offset below passes through the joint's axis first and then the same render axis.
    aim = target->renderEntity.origin + jointOrigin * renderAxis;
    if (!IsZero(guidePoint)) aim += guidePoint * (jointAxis * renderAxis);
    return true;
}

bool hxGuidedProjectile::SteerTowardsTarget(hxVec3& dir, float& dist) {
    const int64_t sinceLaunch = Since(guideLaunchTime);
    if (sinceLaunch < guideDelay) return false;
    const hxVec3 origin = flightPhysics.OriginOf(0);
    hxVec3 aim;
    switch (guideMode) {
        case GuidePoint:
            aim = guidePoint;
            break;
        case GuideLine:
            // The nearest point on the line, moved ahead by 1.1 times min_dist. For a line along x
            // through zero, a projectile at (100, 50, 0) and min_dist 128, the aim is (240.8, 0,
            // 0). Before drift the aim thus stays farther off than min_dist, and the passing test
            // in FrameUpdate does not end homing.
            aim = guidePoint + guideLineDir * ((origin - guidePoint) * guideLineDir) + guideLineDir * (1.1f * minDist);
            break;
        case GuideEntity:
            if (!EntityAimPoint(aim)) return false;
            break;
        default:
            return false;
    }
    dir = aim - origin;

    // Drift moves the aim onto a circle around the line to the target, at most driftProjectRange
    // ahead. A driftRate of 0 turns it off.
    if (driftRate != 0 && int64_t(driftDelay) < sinceLaunch) {
        dist = dir.Normalize();
        const hxMat3 frame = dir.ToMat3();
        const int now = gameLocal.gameTime;
        if (now > nextDriftChange) {
            // Between driftRange and driftRange * (1 + driftDiversity): 20 with 0.5 gives 20 to
            // 30. The angle rests on the frame that picks a radius.
            driftRadius = driftRange + gameLocal.random.RandomFloat() * driftRange * driftDiversity;
            // Added in 64 bits and capped, so a late game time plus a long interval cannot
            // overflow.
            nextDriftChange = int32_t(std::min<int64_t>(int64_t(now) + driftRate, INT32_MAX));
        } else {
            driftAngle += float(gameLocal.frameMsec) * 0.001f * driftRotate;
        }
        const float angle = driftAngle * hxMath::DEG_TO_RAD;
        const hxVec3 drifted = origin + dir * std::min(dist, driftProjectRange) +
                               std::sin(angle) * driftRadius * frame[2] + std::cos(angle) * driftRadius * frame[1];
        dir = drifted - origin;
    }
    // Measured to the drifted point, not the target: a target 1000 away, with a projection of 128
    // and a radius of 30, reports about 131. A zero distance leaves a zero direction, which
    // TurnTowards answers with an unchanged velocity.
    dist = dir.Length();
    if (dist != 0.0f) dir *= 1.0f / dist;
    return true;
}

hxVec3 hxGuidedProjectile::TurnTowards(const hxVec3& v, const hxVec3& dir, float maxDegrees) {
    // The cosine of the angle between the two, as both are unit vectors.
    const float dot = v * dir;
    // A turn surely wider than the rate is capped at the rate, and its angle is never needed:
    // 1 - x^2/2 lies below cos x, and the margin outweighs the rounding of the arc cosine.
    const double maxRadians = double(maxDegrees) * (std::numbers::pi / 180.0);
    float theta;
    // For a rate of 3 degrees the bound is about 0.9986, so a dot of 0.9 (some 26 degrees) takes
    // the cap without an arc cosine.
    if (maxDegrees > 0.0f && maxDegrees < 180.0f && double(dot) < 1.0 - 0.5 * maxRadians * maxRadians - 1e-5) {
        theta = maxDegrees;
    } else {
        // Rounding can push the dot product slightly past 1 or -1, where the arc cosine is not a
        // number.
        const float angle = dot <= -1.0f ? 180.0f : dot >= 1.0f ? 0.0f : std::acos(dot) * hxMath::RAD_TO_DEG;
        // A rate of 0 or below (or not a number) from a definition turns nothing; clamping to
        // an inverted range is undefined.
        const float limit = maxDegrees > 0.0f ? maxDegrees : 0.0f;
        theta = std::clamp(angle, -limit, limit);
    }
    // The half-angle quaternion about the unnormalised cross product: a target behind (zero
    // cross product) leaves the direction as it is.
    const hxVec3 k = dir.Cross(v);
    // The length of k is the sine of the angle between the directions, so the real turn shrinks
    // away from perpendicular: with theta 3 it is 3 degrees at 90 but about 0.5 at 10. The order
    // dir cross v matches the row-vector product below; swapping it would turn away from the
    // target.
    const float half = theta * 0.5f * hxMath::DEG_TO_RAD;
    const float s = std::sin(half);
    // The quaternion's matrix, formed term by term as hxQuat::ToMat3 forms it, applied in place:
    // the same roundings, with nothing stored between.
    const float x = k.x * s, y = k.y * s, z = k.z * s, w = std::cos(half);
    const float x2 = x + x, y2 = y + y, z2 = z + z;
    const float xx = x * x2, xy = x * y2, xz = x * z2;
    const float yy = y * y2, yz = y * z2, zz = z * z2;
    const float wx = w * x2, wy = w * y2, wz = w * z2;
    const float m00 = 1.0f - (yy + zz), m01 = xy - wz, m02 = xz + wy;
    const float m10 = xy + wz, m11 = 1.0f - (xx + zz), m12 = yz - wx;
    const float m20 = xz - wy, m21 = yz + wx, m22 = 1.0f - (xx + yy);
    return hxVec3(v.x * m00 + v.y * m10 + v.z * m20, v.x * m01 + v.y * m11 + v.z * m21, v.x * m02 + v.y * m12 + v.z * m22);
}

void hxGuidedProjectile::FrameUpdate() {
    if (flightState == Launched) {
        const int now = gameLocal.gameTime;
        // The same limit as in SteerTowardsTarget, so steering starts in the very frame that the
        // flight speed curve replaces the delay's. Zeroing guideDelay afterwards keeps the curve
        // from restarting each frame.
        if (guideDelay != 0 && Since(guideLaunchTime) >= guideDelay) {
            const hxDict& def = spawnArgs;
            const char* speed = def.GetString("speed", "0");
            const int length = SecondsToMs(def.GetFloat("speed_duration", "0"));
            speedCurve.Init(float(now), float(length), def.GetFloat("speed", "0"), def.GetFloat("speed_end", speed));
            guideDelay = 0;
        }
        hxVec3 dir;
        float dist = 0.0f;
        if (SteerTowardsTarget(dir, dist)) {
            hxVec3 v = flightPhysics.LinearVelocityOf(0);
            if (!IsZero(v)) v.Normalize();
            const float rate = turnRate.ValueAt(float(now));
            const hxVec3 origin = flightPhysics.OriginOf(0);
            if (g_debugWeapon.IntegerValue() != 0 && gameLocal.renderWorld != nullptr) {
                gameLocal.renderWorld->DrawDebugArrow(hxVec4(0, 1, 1, 1), origin, origin + DEBUG_ARROW_LENGTH * v,
                                                      DEBUG_ARROW_SIZE, 0);
                gameLocal.renderWorld->DrawDebugArrow(hxVec4(1, 0, 1, 1), origin, origin + DEBUG_ARROW_LENGTH * dir,
                                                      DEBUG_ARROW_SIZE, 0);
            }
            const hxVec3 turned = TurnTowards(v, dir, rate);
            // The curve sets the whole speed; a push given at launch survives only through the
            // direction it lent.
            flightPhysics.AssignLinearVelocity(turned * speedCurve.ValueAt(float(now)));

            // A min_dist of 0 turns this test off. Otherwise, inside that distance, a heading more
            // than about 45.6 degrees off the aim counts as having passed it, and the projectile
            // flies on instead of turning back.
            if (minDist != 0.0f && minDist > dist) {
                hxVec3 heading = turned;
                // TurnTowards does not promise unit length, and the comparison with a cosine needs
                // it.
                if (!IsZero(heading)) heading.Normalize();
                if (heading * dir < PASSED_TARGET_COS) guideMode = GuideNone;
            }
        }
    }
    hxProjectile::FrameUpdate();
}

void hxGuidedProjectile::OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir,
                                  int location) {
    // Goes by the handle and not the mode, so a target whose homing ended by being passed is told
    // as well.
    if (hxEntity* target = guideEntity.GetEntity()) target->NoteGuidedThreat(nullptr);
    hxProjectile::OnKilled(inflictor, attacker, damage, dir, location);
}

void hxGuidedProjectile::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(guideMode);
    // The handle as it stands: its spawn id makes a slot taken by another entity no target.
    savefile->WriteInt(RawHandle(guideEntity));
    savefile->WriteVec3(guideLineDir);
    savefile->WriteVec3(guidePoint);
    savefile->WriteJoint(guideJoint);
    savefile->WriteFloat(minDist);
    savefile->WriteInt(nextDriftChange);
    savefile->WriteInt(driftRate);
    savefile->WriteFloat(driftRange);
    // Saved because a new radius is picked only when nextDriftChange has gone by.
    savefile->WriteFloat(driftRadius);
    savefile->WriteFloat(driftDiversity);
    savefile->WriteFloat(driftAngle);
    savefile->WriteFloat(driftRotate);
    savefile->WriteFloat(driftProjectRange);
    savefile->WriteFloat(turnRate.startTime);
    savefile->WriteFloat(turnRate.duration);
    savefile->WriteFloat(turnRate.startValue);
    savefile->WriteFloat(turnRate.endValue);
    savefile->WriteInt(guideLaunchTime);
    savefile->WriteInt(guideDelay);
    savefile->WriteInt(driftDelay);
}

void hxGuidedProjectile::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(guideMode);
    // A mode outside the enumeration becomes no guidance.
    if (guideMode < GuideNone || guideMode > GuideLine) guideMode = GuideNone;
    int32_t rawTarget = 0;
    savefile->ReadInt(rawTarget);
    guideEntity = HandleFromRaw(rawTarget);
    savefile->ReadVec3(guideLineDir);
    savefile->ReadVec3(guidePoint);
    savefile->ReadJoint(guideJoint);
    savefile->ReadFloat(minDist);
    savefile->ReadInt(nextDriftChange);
    savefile->ReadInt(driftRate);
    savefile->ReadFloat(driftRange);
    savefile->ReadFloat(driftRadius);
    savefile->ReadFloat(driftDiversity);
    savefile->ReadFloat(driftAngle);
    savefile->ReadFloat(driftRotate);
    savefile->ReadFloat(driftProjectRange);
    float rate[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (float& value : rate) savefile->ReadFloat(value);
    // Start time, duration, start value, end value: the order in which Save wrote them.
    turnRate.Init(rate[0], rate[1], rate[2], rate[3]);
    savefile->ReadInt(guideLaunchTime);
    savefile->ReadInt(guideDelay);
    savefile->ReadInt(driftDelay);
}
