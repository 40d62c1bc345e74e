// The player's legs yaw, lean and aim blend.
#include "matchmod/player/Player.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/YawAxis.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr float MAX_LEGS_TWIST = 45.0f;

// fmod of an angle already inside (-360, 360) is that angle, so the division is left out there.
float Wrap180(float angle) {
    if (!(std::fabs(angle) < 360.0f)) angle = std::fmod(angle, 360.0f);
    if (angle > 180.0f) angle -= 360.0f;
    if (angle <= -180.0f) angle += 360.0f;
    return angle;
}

// Straight ahead (a forward move with no side move) is a yaw of a zero keeping its sign, which
// is what atan2 gives there.
float YawOf(float x, float y) {
    if (y == 0.0f && x > 0.0f) return y;
    return Wrap180(hxVec3(x, y, 0.0f).ToYaw());
}

// The sine and cosine of an angle in degrees; those of a zero (a player's roll, a level view)
// are known without a call.
void SinCosDegrees(float degrees, float& s, float& c) {
    const float radians = degrees * hxMath::DEG_TO_RAD;
    if (radians == 0.0f) {
        s = radians;
        c = 1.0f;
        return;
    }
    hxMath::SinCos(radians, s, c);
}

// hxAngles::ToMat3 element for element.
hxMat3 ViewAxisOf(const hxAngles& angles) {
    float sp, cp, sy, cy, sr, cr;
    SinCosDegrees(angles.pitch, sp, cp);
    SinCosDegrees(angles.yaw, sy, cy);
    SinCosDegrees(angles.roll, sr, cr);
    hxMat3 mat;
    mat[0] = hxVec3(cp * cy, cp * sy, -sp);
    mat[1] = hxVec3(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
    mat[2] = hxVec3(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
    return mat;
}

// The pitch of the forward row of a turn by degrees about axis, as
// hxRotation(origin, axis, degrees).ToMat3()[0].ToPitch() gives it, the same operations in the
// same order, without the other two rows: the legs ask it on most predicted frames.
float TurnForwardPitch(const hxVec3& axis, float degrees) {
    const float h = degrees * hxMath::DEG_TO_RAD * 0.5f;
    float s;
    float c;
    hxMath::SinCos(h, s, c);
    const float x = axis.x * s;
    const float y = axis.y * s;
    const float z = axis.z * s;
    const float y2 = y + y;
    const float z2 = z + z;
    const float yy = y * y2;
    const float zz = z * z2;
    return hxVec3(1.0f - (yy + zz), x * y2 - c * z2, x * z2 + c * y2).ToPitch();
}

// The joint a definition key names; an animator with no model has no joints, and the key is
// not looked up then.
int JointNamedBy(const hxAnimator* animator, const hxDict& args, const char* key, const char* defaultName = "") {
    if (animator == nullptr || animator->ModelDef() == nullptr) return -1;
    return animator->FindJoint(args.GetString(key, defaultName));
}

}  // namespace

bool hxPlayer::IsStandingStill(bool crouched) const {
    const bool isCrouched = (movementFlags & PLAYER_MOVEMENT_CROUCHED) != 0;
    const bool forward = (movementFlags & PLAYER_MOVEMENT_FORWARD) != 0;
    const bool backward = (movementFlags & PLAYER_MOVEMENT_BACKWARD) != 0;
    const bool left = (movementFlags & PLAYER_MOVEMENT_STRAFE_LEFT) != 0;
    const bool right = (movementFlags & PLAYER_MOVEMENT_STRAFE_RIGHT) != 0;
    const bool moving = forward != backward || left != right;
    return isCrouched == crouched && (stateFlags & PLAYER_STATE_ON_GROUND) != 0 && !moving;
}

void hxPlayer::UpdateLegsYawAndAim() {
    if (health < 0) return;
    const bool crouchedStance = physicsObj.FlagZeroSetUnbound();
    bool smooth = true;
    if ((stateFlags & PLAYER_STATE_ON_GROUND) != 0) {
        const float f = usercmd.forwardmove;
        const float r = usercmd.rightmove;
        if (f < 0.0f) {
            idealLegsYaw = YawOf(-f, r);
            legsForward = false;
        } else if (f > 0.0f) {
            idealLegsYaw = YawOf(f, -r);
            legsForward = true;
        } else if (r != 0.0f) {
            if (crouchedStance) {
                idealLegsYaw = legsForward ? YawOf(std::fabs(r), -r) : YawOf(std::fabs(r), r);
            } else {
                idealLegsYaw = 0.0f;
                legsForward = true;
            }
        } else {
            legsForward = true;
            idealLegsYaw = Wrap180(idealLegsYaw - Wrap180(viewAngles.yaw - oldViewYaw));
            if (std::fabs(idealLegsYaw - legsYaw) < 0.1f) {
                legsYaw = idealLegsYaw;
                smooth = false;
            }
        }
    } else {
        idealLegsYaw = 0.0f;
        legsForward = true;
    }
    if (!crouchedStance) legsForward = true;
    oldViewYaw = viewAngles.yaw;

    SetPlayerFlag(thirdFlags, PLAYER_THIRD_LEGS_TURNED_LEFT | PLAYER_THIRD_LEGS_TURNED_RIGHT, false);
    if (idealLegsYaw < -MAX_LEGS_TWIST) {
        idealLegsYaw = 0.0f;
        SetPlayerFlag(thirdFlags, PLAYER_THIRD_LEGS_TURNED_LEFT, true);
        smooth = true;
    } else if (idealLegsYaw > MAX_LEGS_TWIST) {
        idealLegsYaw = 0.0f;
        SetPlayerFlag(thirdFlags, PLAYER_THIRD_LEGS_TURNED_RIGHT, true);
        smooth = true;
    }
    if (smooth) legsYaw = 0.9f * legsYaw + 0.1f * idealLegsYaw;

    hxAnimator* animator = AnimatorOf();
    const int hips = JointNamedBy(animator, spawnArgs, "joint_hips");
    // The hips turn with the legs unless the lean below turns them; a joint keeps the last
    // rotation given, so only the one that stands is worked out.
    bool hipsLeaned = false;

    // The lean; a top speed of 0 or less leans nothing.
    const float lean = g_playerLean.FloatValue();
    if (lean != 0.0f && leanMaxSpeed > 0.0f) {
        hxVec3 velocity = physicsObj.LinearVelocityOf(0);
        velocity.z = 0.0f;
        const float speed = velocity.Normalize();
        const hxVec3 scaled = velocity * (std::min(speed, leanMaxSpeed) / leanMaxSpeed);
        const hxMat3& viewAxisNow = leanViewAxis.Of(viewAngles, ViewAxisOf);
        const hxVec3 inView(scaled * viewAxisNow[0], scaled * viewAxisNow[1], scaled * viewAxisNow[2]);
        leanVector = (1.0f - leanBlendRatio) * leanVector + leanBlendRatio * inView;
    } else {
        leanVector = hxVec3(0.0f, 0.0f, 0.0f);
    }
    const float leanSum = std::fabs(leanVector.x) + std::fabs(leanVector.y);
    if (leanSum > 0.001f) {
        const float angle = ((leanMaxForwardAngle * std::fabs(leanVector.x) + leanMaxLateralAngle * std::fabs(leanVector.y)) /
                             leanSum) *
                            lean;
        hxVec3 axis(leanVector.y, -leanVector.x, 0.0f);
        const float length = axis.Normalize();
        const float turn = length * angle;
        const uint32_t key[3] = {std::bit_cast<uint32_t>(axis.x), std::bit_cast<uint32_t>(axis.y),
                                 std::bit_cast<uint32_t>(turn)};
        const hxRotation chest(hxVec3(0.0f, 0.0f, 0.0f), axis, turn);
        LeanTurnPitch& kept = leanTurnPitch;
        if (!kept.known || key[0] != kept.bits[0] || key[1] != kept.bits[1] || key[2] != kept.bits[2]) {
            kept.pitch = TurnForwardPitch(axis, turn);
            for (int i = 0; i < 3; i++) kept.bits[i] = key[i];
            kept.known = true;
        }
        leanPitch = kept.pitch;
        if (animator != nullptr) {
            const int chestJoint = JointNamedBy(animator, spawnArgs, "joint_chest");
            const int neckJoint = JointNamedBy(animator, spawnArgs, "joint_neckLean", "neckcontrol");
            if (chestJoint >= 0) animator->SetJointRotation(chestJoint, JOINTMOD_WORLD, chest.ToMat3());
            if (neckJoint >= 0) {
                animator->SetJointRotation(neckJoint, JOINTMOD_WORLD,
                                           hxRotation(hxVec3(0.0f, 0.0f, 0.0f), axis, turn * leanHeadRatio).ToMat3());
            }
            if (hips >= 0) {
                animator->SetJointRotation(hips, JOINTMOD_WORLD,
                                           hxRotation(hxVec3(0.0f, 0.0f, 0.0f), axis, turn * leanHipRatio).ToMat3());
                hipsLeaned = true;
            }
        }
    } else {
        leanVector = hxVec3(0.0f, 0.0f, 0.0f);
        leanPitch = 0.0f;
    }
    if (animator != nullptr && hips >= 0 && !hipsLeaned) {
        animator->SetJointRotation(hips, JOINTMOD_WORLD, hxYawAxis(legsYaw));
    }

    const float h = (leanPitch + viewAngles.pitch) / 90.0f;
    if (h > 1.0f) {
        aimWeights[0] = 1.0f, aimWeights[1] = 0.0f, aimWeights[2] = 0.0f;
    } else if (h > 0.0f) {
        aimWeights[0] = h, aimWeights[1] = 1.0f - h, aimWeights[2] = 0.0f;
    } else if (h >= -1.0f) {
        aimWeights[0] = 0.0f, aimWeights[1] = 1.0f + h, aimWeights[2] = -h;
    } else {
        aimWeights[0] = 0.0f, aimWeights[1] = 0.0f, aimWeights[2] = 1.0f;
    }
    // Onto the anims the torso and legs channels play now.
    for (const hxChannelAnimState* channel : {&animChannels.torso, &animChannels.legs}) {
        hxAnimBlend* current = channel->animator != nullptr ? channel->animator->CurrentAnim(channel->channel) : nullptr;
        if (current != nullptr) current->SetAnimWeights(aimWeights, 3);
    }
}
