// hxAI's focus: which thing it looks at by a fixed priority, how long that holds, and the point
// it turns into; then the joint driver easing the head, neck and eyes toward that point on top of
// the body animation.
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/YawAxis.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIHelper.h"
#include "matchmod/ai/AIYaw.h"
#include "matchmod/ai/SameBits.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/Animator.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <cstdint>

bool hxAI::AtCover() const {
    if (!AI_IsCoverKind(combat.tacticalCurrent) || aasSensor == nullptr || !aasSensor->HasReserved() || !move.fl.done) {
        return false;
    }
    // During an action the distance is not tested. Otherwise the AI must stand within 4 units of
    // the reserved spot.
    return aifl.action || DistanceAcrossGravity(aasSensor->ReservedOrigin()) < 4.0f;
}

namespace {

// The AI's nearest helper when it is a live combat helper.
const wzAICombatHelper* NearestCombatHelper(const hxEntityHandle& helperNearest) {
    const hxEntity* entity = helperNearest.GetEntity();
    // Each type test guards the cast after it, so their order matters.
    if (entity == nullptr || !entity->IsType(wzAIHelper::Type)) return nullptr;
    if (!static_cast<const wzAIHelper*>(entity)->IsCombatHelper()) return nullptr;
    return static_cast<const wzAICombatHelper*>(entity);
}

}  // namespace

// The first rule that matches wins, so the order of the tests is the priority. Paths that return
// without set or drop leave the earlier focus in place, and it then runs until focusEndTime, which
// UpdateFocus checks.
void hxAI::ChooseFocus() {
    const int now = gameLocal.gameTime;
    auto set = [this, now](int kind, int ms) {
        focusType = kind;
        focusEndTime = now + ms;
    };
    auto drop = [this, now]() {
        focusType = AIFOCUS_NONE;
        focusEndTime = now;
    };
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    // A lastVisibleTime of zero is treated as no sighting, so it cannot pass for a recent one
    // early in the game.
    const bool seenLately = enemyEntity != nullptr && combat.fl.seenEnemyDirectly && enemy.lastVisibleTime != 0;
    const hxVec3 origin = physicsObj.OriginOf(0);
    const bool atCover = AtCover();
    if (!focusEnabled || !allowEyeFocus) return drop();
    // In cover with no action running and no line being spoken, the AI looks at nothing, even if
    // an enemy was just seen.
    if (atCover && !aifl.action && (speakTime == 0 || speakTime <= now)) return drop();
    // The attack test needs no enemy handle, so the look holds for a second after an attack even
    // if the enemy was cleared. With maxLostVisTime at 500, a sighting 999 ms old still counts and
    // one 1000 ms old does not.
    if (!aifl.scripted && ((seenLately && now - enemy.lastVisibleTime < 2 * combat.maxLostVisTime) || now - lastAttackTime <= 999)) {
        return set(AIFOCUS_ENEMY, 1000);
    }
    // Nearing its reserved cover, the AI already looks the way the spot faces. UpdateFocus takes
    // that direction from the reserved feature, not from the nearest one.
    if (move.fl.moving && AI_IsCoverKind(combat.tacticalCurrent) && aasSensor != nullptr && aasSensor->HasReserved() &&
        (aasSensor->ReservedOrigin() - origin).Length() < 2.0f * move.range) {
        return set(AIFOCUS_COVER, 1000);
    }
    // On the way somewhere while alert, the AI glances along the feature it passes, unless its
    // enemy was in sight a moment ago. The combat flag set's second bit names no flag and nothing
    // sets it, so awareness alone decides.
    if (!atCover && !aifl.action && move.fl.moving && combat.fl.aware && aasSensor != nullptr &&
        aasSensor->NearFeature() != nullptr && combat.tacticalCurrent != AITACTICAL_MELEE &&
        combat.tacticalCurrent != AITACTICAL_HIDE &&
        !(seenLately && static_cast<float>(now - enemy.lastVisibleTime) < 0.2f * static_cast<float>(combat.maxLostVisTime))) {
        // For a positive maxLostVisTime, the sighting test above matters only to a scripted AI,
        // since any other with so fresh a sighting has already taken the enemy focus.
        return set(AIFOCUS_COVERLOOK, 1000);
    }
    // The 100 ms holds are renewed on each call while the condition lasts, so the look ends soon
    // after the talk time passes or the target goes.
    if (talkTarget.GetEntity() != nullptr && now < passive.talkTime) return set(AIFOCUS_TALK, 100);
    if (lookTarget.GetEntity() != nullptr) return set(AIFOCUS_TARGET, 100);
    if (!atCover && tether.GetEntity() != nullptr && (move.moveDest - origin).Length() < 2.0f * move.range) {
        return set(AIFOCUS_TETHER, 100);
    }
    // Stops a tethered AI that is moving or in cover from glancing at helpers, its leader or the
    // player.
    if (IsTethered() && (move.fl.moving || atCover)) return drop();
    if (const wzAICombatHelper* helper = NearestCombatHelper(helperNearest)) {
        if (helper->physics != nullptr) return set(AIFOCUS_HELPER, 100);
    }
    // Returns without dropping, so a focus chosen before the move or script began plays out its
    // remaining time.
    if (aifl.scripted || move.fl.moving) return;
    hxEntity* candidate = nullptr;
    int kind = AIFOCUS_NONE;
    if (hxEntity* leaderEntity = leader.GetEntity()) {
        // The dot product with the view direction is zero or less when the leader is beside or
        // behind. A focus on the leader then ends at once instead of running out its second, and
        // the player is not tried in its place.
        if ((leaderEntity->physics->OriginOf(0) - origin) * viewAxis[0] <= 0.0f) {
            if (focusType == AIFOCUS_LEADER) drop();
            return;
        }
        candidate = leaderEntity;
        kind = AIFOCUS_LEADER;
    } else {
        if (!aifl.lookAtPlayer) return;
        candidate = gameLocal.GetLocalPlayer();
        kind = AIFOCUS_PLAYER;
    }
    if (candidate == nullptr || candidate->physics == nullptr) return;
    const hxVec3 where = candidate->physics->OriginOf(0);
    // Held for a second, so brief loss of range or view does not make the head flick away.
    if ((where - origin).Length() < focusRange && PointInFieldOfView(where, -1.0f)) set(kind, 1000);
}

// Chooses the focus, then turns it into a world point in focusPosition and returns the eye point
// the look starts from. Every path writes focusPosition, so the joint driver never works with a
// point left from an earlier frame.
hxVec3 hxAI::UpdateFocus(const hxMat3& baseAxis) {
    ChooseFocus();
    // Nothing below moves the body: one eye point serves every kind.
    const hxVec3 eye = EyePoint();
    // The fallback point, 64 units straight ahead of the base axis, which brings the head back to
    // level.
    const hxVec3 ahead = eye + baseAxis[0] * 64.0f;
    const hxAASFeature* nearFeature = aasSensor != nullptr ? aasSensor->NearFeature() : nullptr;
    const hxAASFeature* reservedFeature = aasSensor != nullptr ? aasSensor->ReservedFeature() : nullptr;
    // Must come before the switch, which dereferences the features and the tether. A focus can
    // outlive the frame that chose it, so the thing it depends on may have gone since.
    if ((focusType == AIFOCUS_COVERLOOK && nearFeature == nullptr) || (focusType == AIFOCUS_COVER && reservedFeature == nullptr) ||
        (focusType == AIFOCUS_HELPER && helperNearest.GetEntity() == nullptr) ||
        (focusType == AIFOCUS_TETHER && tether.GetEntity() == nullptr)) {
        // What the kind looks along is gone; the end time stays for the next choice.
        focusType = AIFOCUS_NONE;
        focusPosition = ahead;
        return eye;
    }
    // The comparison is strict, so a focus still holds in the frame whose time equals its end
    // time.
    if (focusType == AIFOCUS_NONE || focusEndTime < gameLocal.gameTime) {
        focusType = AIFOCUS_NONE;
        focusPosition = ahead;
        return eye;
    }
    hxEntity* subject = nullptr;
    switch (focusType) {
        case AIFOCUS_LEADER: subject = leader.GetEntity(); break;
        case AIFOCUS_TARGET: subject = lookTarget.GetEntity(); break;
        case AIFOCUS_TALK: subject = talkTarget.GetEntity(); break;
        case AIFOCUS_PLAYER: subject = gameLocal.GetLocalPlayer(); break;
        // Reads the stored eye position, so the look does not depend on the enemy handle still
        // resolving.
        case AIFOCUS_ENEMY: focusPosition = enemy.lastEyePosition; return eye;
        // A feature gives only a direction, so the point is placed 64 units along it from the eye.
        case AIFOCUS_COVER: focusPosition = eye + FeatureNormal(*reservedFeature) * 64.0f; return eye;
        case AIFOCUS_COVERLOOK: focusPosition = eye + FeatureNormal(*nearFeature) * 64.0f; return eye;
        case AIFOCUS_HELPER: {
            const wzAICombatHelper* helper = NearestCombatHelper(helperNearest);
            if (helper == nullptr || helper->physics == nullptr) {
                focusType = AIFOCUS_NONE;
                focusPosition = ahead;
            } else {
                focusPosition = helper->physics->OriginOf(0) + helper->DirectionFor(this);
            }
            return eye;
        }
        case AIFOCUS_TETHER: focusPosition = eye + tether.GetEntity()->physics->AxisOf(0)[0] * 64.0f; return eye;
        default: focusPosition = ahead; return eye;
    }
    // A subject that has gone leaves the kind set but sends the look ahead until the hold ends.
    if (subject == nullptr) {
        focusPosition = ahead;
    } else if (!subject->IsActor()) {
        focusPosition = subject->physics->OriginOf(0);
    } else {
        // Subtracting along gravity raises the point for a positive offset: with gravity (0, 0,
        // -1) and an offset of 5, the AI looks 5 units above the actor's eyes.
        focusPosition = subject->EyePoint() - subject->physics->GravityDirection() * eyeVerticalOffset;
    }
    return eye;
}

// =============================================================================================
// Joint driver
// =============================================================================================

namespace {

const hxVec4 FOCUS_SET_COLOUR(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 FOCUS_NONE_COLOUR(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 EYE_LINE_COLOUR(1.0f, 1.0f, 0.0f, 1.0f);

// World rotation added over the animation; the eyes' world rotation replaced outright.
constexpr int LOOK_JOINT_MODE = JOINTMOD_WORLD;
constexpr int EYE_JOINT_MODE = JOINTMOD_WORLD_OVERRIDE;

hxAngles WrapAngles180(const hxAngles& a) {
    return hxAngles(AI_WrapYaw180(a.pitch), AI_WrapYaw180(a.yaw), AI_WrapYaw180(a.roll));
}

// A NaN fails both comparisons and comes back unchanged, so callers must filter it out beforehand.
float ClampTo(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

void DrawEyeLine(hxAnimatedEntity& owner, int joint) {
    hxRenderWorld* world = gameLocal.renderWorld;
    hxVec3 origin;
    hxMat3 axis;
    if (world == nullptr || !owner.JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) return;
    world->DrawDebugLine(EYE_LINE_COLOUR, origin, origin + axis[0] * 32.0f, gameLocal.frameMsec, true);
}

}  // namespace

// Runs in a fixed order: find the base yaw, choose the focus, work out goal angles, ease toward
// them, then write the joints. Between calls look.yaw and eyeAngles.yaw are world yaws. From the
// easing until the base yaw is added back they are relative to the body, which is what the limits
// and joint shares need.
bool hxAI::DriveJointControllers() {
    // The rate is the share of the remaining angle closed per call, not degrees per second. At 0.2
    // a 50-degree error shrinks by 10, then by 8. An unaware AI turns its head at half the rate.
    const float rate = combat.fl.aware ? headFocusRate : headFocusRate * 0.5f;
    if (aifl.dead) return hxActor::DriveJointControllers();

    hxMat3 baseAxis = viewAxis;
    hxVec3 baseOrigin = physicsObj.OriginOf(0);
    float baseYaw = move.yaw_current;
    // An orientation joint replaces the physics pose as the base, so the look follows what the
    // animation shows. Only its yaw is used, which keeps the base upright. If the transform fails,
    // the view axis and current yaw stay in use.
    if (orientationJoint != -1) {
        hxVec3 jointOrigin;
        hxMat3 jointAxis;
        if (JointWorldTransform(orientationJoint, gameLocal.gameTime, jointOrigin, jointAxis)) {
            baseYaw = jointAxis[2].ToYaw();
            baseAxis = hxYawAxis(baseYaw);
            baseOrigin = jointOrigin;
        }
    }

    hxActor::DriveJointControllers();
    const hxVec3 eye = UpdateFocus(baseAxis);
    if (DebugFilter(ai_debugMove) && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugLine(focusType != AIFOCUS_NONE ? FOCUS_SET_COLOUR : FOCUS_NONE_COLOUR, eye,
                                             focusPosition, gameLocal.frameMsec, true);
    }

    const int torsoFlags = GetAnimState(ANIMCHANNEL_TORSO).CurrentAnimFlags();
    const bool noLookAnim = (torsoFlags & ANIMFLAG_AI_NO_LOOK) != 0;
    bool lookAtFocus = true;
    if (noLookAnim || aifl.noLook) {
        // Overwrites the member as well, so the directional facing code also sees a point straight
        // ahead during such an animation.
        focusPosition = eye + baseAxis[0] * 64.0f;
        lookAtFocus = false;
    }

    float goalYaw;
    float goalPitch;
    LookGoalCache& goal = lookGoal;
    // Reuses the last goal only if every input matches. An input added to the formula below must
    // also join this test and the cache, or a stale goal would be returned.
    if (goal.valid && goal.lookAtFocus == lookAtFocus && SameBits(goal.focus, focusPosition) &&
        SameBits(goal.origin, baseOrigin) && SameBits(goal.eye, eye) && SameBits(goal.forward, baseAxis[0]) &&
        SameBits(goal.left, baseAxis[1]) && SameBits(goal.up, baseAxis[2])) {
        goalYaw = goal.yaw;
        goalPitch = goal.pitch;
    } else if (lookAtFocus) {
        // Yaw is measured from the base origin but pitch from the eye.
        goalYaw = (focusPosition - baseOrigin).ToYaw();
        hxVec3 toFocus = focusPosition - eye;
        // A focus inside the eye point has no direction: level, straight ahead.
        if (toFocus.LengthSqr() > 0.0f) {
            toFocus.Normalize();
            // Projecting onto the base axes makes the pitch relative to the base instead of the
            // world.
            const hxVec3 local(toFocus * baseAxis[0], toFocus * baseAxis[1], toFocus * baseAxis[2]);
            goalPitch = -AI_WrapYaw180(local.ToPitch());
        } else {
            goalPitch = 0.0f;
        }
    } else {
        goalYaw = baseAxis[0].ToYaw();
        goalPitch = 0.0f;
    }
    // Stored before the finite test, so a cached NaN goal goes through that test again when it is
    // reused.
    goal = LookGoalCache{true, lookAtFocus, focusPosition, baseOrigin, eye, baseAxis[0], baseAxis[1], baseAxis[2],
                         goalYaw, goalPitch};
    // A NaN from a script-set point or rate cannot be eased toward: the look stays where it was.
    if (!std::isfinite(goalYaw) || !std::isfinite(goalPitch)) {
        goalYaw = look.yaw;
        goalPitch = look.pitch;
    }

    const float c = baseYaw;
    LookEaseCache& ease = lookEase;
    hxAngles eyeOffset;
    bool settled;
    // The angles first: they are what changes while the look moves.
    if (ease.valid && SameBits(ease.lookIn, look) && SameBits(ease.eyeIn, eyeAngles) && SameBits(ease.goalYaw, goalYaw) &&
        SameBits(ease.goalPitch, goalPitch) && SameBits(ease.baseYaw, c) && SameBits(ease.rate, rate) &&
        SameBits(ease.eyeRate, eyeFocusRate) && SameBits(ease.lookMin, lookMin) && SameBits(ease.lookMax, lookMax) &&
        SameBits(ease.eyeMin, eyeTurnMin) && SameBits(ease.eyeMax, eyeTurnMax)) {
        // The cached angles are relative to the body like freshly eased ones, so the code below
        // treats both alike.
        look = ease.look;
        eyeAngles = ease.eye;
        eyeOffset = ease.eyeOffset;
        settled = ease.settled;
    } else {
        // The incoming angles are saved before the easing changes them, as they are part of the
        // key the next call compares. The other inputs do not change and are stored at the end.
        ease.lookIn = look;
        ease.eyeIn = eyeAngles;
        // Limits spanning a full turn each way leave the relative yaw unwrapped. With the look at
        // 170 and the body at -170 it is then 340 instead of -20.
        const bool openYaw = lookMin.yaw <= -360.0f && lookMax.yaw >= 360.0f;
        const float relative = openYaw ? look.yaw - c : AI_WrapYaw180(look.yaw - c);
        // Adds a share of the world error to the body-relative yaw. With the body at 90, the look
        // at 100, the goal at 140 and a rate of 0.25, the result is 10 + 10 = 20, which is 110 in
        // the world.
        look.yaw = relative + AI_WrapYaw180(goalYaw - look.yaw) * rate;
        look.pitch += AI_WrapYaw180(goalPitch - look.pitch) * rate;
        for (int i = 0; i < 3; i++) look[i] = ClampTo(look[i], lookMin[i], lookMax[i]);

        const float eyeRelative = AI_WrapYaw180(eyeAngles.yaw - c);
        eyeAngles.yaw = eyeRelative + AI_WrapYaw180(goalYaw - eyeAngles.yaw) * eyeFocusRate;
        eyeAngles.pitch += AI_WrapYaw180(goalPitch - eyeAngles.pitch) * eyeFocusRate;
        // The eyes may lead the head only within their own limits. With the eyes at 40, the head
        // at 20 and a limit of 15, the offset is cut to 15 and the eyes end at 35.
        eyeOffset = WrapAngles180(eyeAngles - look);
        for (int i = 0; i < 3; i++) eyeOffset[i] = ClampTo(eyeOffset[i], eyeTurnMin[i], eyeTurnMax[i]);
        eyeAngles = WrapAngles180(look + eyeOffset);

        settled = goalPitch == look.pitch && goalYaw == look.yaw && look.roll == 0.0f;
        ease.valid = true;
        ease.settled = settled;
        ease.goalYaw = goalYaw;
        ease.goalPitch = goalPitch;
        ease.baseYaw = c;
        ease.rate = rate;
        ease.eyeRate = eyeFocusRate;
        ease.lookMin = lookMin;
        ease.lookMax = lookMax;
        ease.eyeMin = eyeTurnMin;
        ease.eyeMax = eyeTurnMax;
        ease.look = look;
        ease.eye = eyeAngles;
        ease.eyeOffset = eyeOffset;
    }
    // Spreads the look over the chain: with the look yaw at 40, a joint whose yaw share is 0.5
    // turns by 20. Roll is left out.
    const auto factored = [this](int i) {
        const hxAngles& share = lookJointAngles[i];
        return hxAngles(look.pitch * share.pitch, look.yaw * share.yaw, 0.0f).ToMat3();
    };
    // The joint and share lists can differ in length; the shorter one bounds every loop below.
    const int numLook = lookJoints.Num() < lookJointAngles.Num() ? lookJoints.Num() : lookJointAngles.Num();
    if (lookAtFocus && (torsoFlags & ANIMFLAG_AI_LOOK_HEAD_ONLY) != 0) {
        const bool hasNeck = neckLookJoint != -1;
        const bool hasHead = headLookJoint != -1;
        if (hasNeck || hasHead) {
            // Neck and head each take half the look when both exist, and a lone joint takes it
            // all. The eye roll is not split.
            const float factor = hasNeck && hasHead ? 0.5f : 1.0f;
            const hxMat3 rotation = hxAngles(factor * look.pitch, factor * look.yaw, eyeOffset.roll).ToMat3();
            if (hasNeck) animator.SetJointRotation(neckLookJoint, LOOK_JOINT_MODE, rotation);
            if (hasHead) animator.SetJointRotation(headLookJoint, LOOK_JOINT_MODE, rotation);
        }
        // The rest of the chain lets go: eased out by a quarter each frame, or at once when settled.
        for (int i = 0; i < numLook; i++) {
            const int joint = lookJoints[i];
            if (joint == neckLookJoint || joint == headLookJoint) continue;
            if (settled) {
                animator.ClearJointMod(joint);
                continue;
            }
            hxMat3 current = hxMat3::IDENTITY;
            animator.JointModRotation(joint, current);
            const hxAngles eased = current.ToAngles() * 0.75f;
            // Scaling by 0.75 never reaches zero, so the modifier is removed once all three angles
            // are under a degree: 1.3 becomes 0.975 and is cleared.
            if (std::fabs(eased.pitch) < 1.0f && std::fabs(eased.yaw) < 1.0f && std::fabs(eased.roll) < 1.0f) {
                animator.ClearJointMod(joint);
            } else {
                animator.SetJointRotation(joint, LOOK_JOINT_MODE, eased.ToMat3());
            }
        }
    } else if (lookAtFocus || !settled) {
        for (int i = 0; i < numLook; i++) animator.SetJointRotation(lookJoints[i], LOOK_JOINT_MODE, factored(i));
    } else {
        for (int i = 0; i < numLook; i++) animator.ClearJointMod(lookJoints[i]);
    }

    // Back to world yaw, so the head stays on its target while the body turns beneath it before
    // the next call. A base of 170 plus a relative 30 gives -160.
    look.yaw = AI_WrapYaw180(c + look.yaw);
    eyeAngles.yaw = AI_WrapYaw180(c + eyeAngles.yaw);

    if (move.moveType == MOVETYPE_FLY || move.fl.flyTurning) UpdateFlyTilt();

    if (leftEyeJoint != -1 && rightEyeJoint != -1) {
        // Eyes on a separate head entity are driven through that entity's animator; otherwise the
        // joints belong to this AI's own.
        hxEntity* headEntity = head.GetEntity();
        if (headEntity != nullptr && headEntity->IsType(hxAnimatedEntity::Type)) {
            hxAnimatedEntity* headAnimated = static_cast<hxAnimatedEntity*>(headEntity);
            hxAnimator* headAnimator = headAnimated->AnimatorOf();
            if (focusType != AIFOCUS_NONE && allowEyeFocus && lookAtFocus) {
                // The transpose undoes the head's world rotation, turning the world-space eye
                // angles into the head's own space.
                const hxMat3 toHead = headEntity->physics->AxisOf(0).Transpose();
                // The eyes converge a little: the left half a degree in, both a few degrees down.
                eyeAngles.yaw -= 0.5f;
                eyeAngles.pitch += 3.25f;
                headAnimator->SetJointRotation(leftEyeJoint, EYE_JOINT_MODE, eyeAngles.ToMat3() * toHead);
                // Builds on the half degree already taken off, so the right eye ends 2.5 degrees
                // from the eased yaw. The left eye must be written first.
                eyeAngles.yaw += 3.0f;
                headAnimator->SetJointRotation(rightEyeJoint, EYE_JOINT_MODE, eyeAngles.ToMat3() * toHead);
                if (ai_debugEyeFocus.BoolValue()) {
                    DrawEyeLine(*headAnimated, rightEyeJoint);
                    DrawEyeLine(*headAnimated, leftEyeJoint);
                }
            } else {
                headAnimator->ClearJointMod(leftEyeJoint);
                headAnimator->ClearJointMod(rightEyeJoint);
            }
        } else if (!allowEyeFocus || focusType == AIFOCUS_NONE || noLookAnim || aifl.noLook) {
            animator.ClearJointMod(rightEyeJoint);
            animator.ClearJointMod(leftEyeJoint);
        } else {
            // Without a separate head, both eyes share one rotation relative to the physics axis,
            // with no offset for each eye.
            const hxMat3 rotation = eyeAngles.ToMat3() * physicsObj.AxisOf(0).Transpose();
            animator.SetJointRotation(rightEyeJoint, EYE_JOINT_MODE, rotation);
            animator.SetJointRotation(leftEyeJoint, EYE_JOINT_MODE, rotation);
        }
    }
    return true;
}
