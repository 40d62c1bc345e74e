// The animator's frame building: channels, the figure pose and joint modifiers into model-space
// joint matrices; joint transforms at a time, aiming, frame bounds and root movement.
#include "matchmod/anim/Animator.h"

#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics.h"
#include "renderer/ModelManager.h"

namespace {

// The columns of the joint matrix become the rows of the axis, so axis[0] is the joint's own x
// direction. The products below rely on this: a row vector times an axis goes from joint space to
// the outer space.
hxMat3 AxisOf(const hxJointMat& m) {
    return hxMat3(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
}

// Model frames wider than this are worth a warning while bounds are checked.
constexpr float BIG_FRAME_BOUNDS = 2048.0f;
// Frame bounds reach this far above the animated bounds.
constexpr float FRAME_BOUNDS_HEADROOM = 4.0f;

}  // namespace

// Returns true when new model-space matrices were written. On false the matrices keep what the
// last build left, which is why the transform queries below ignore the result and read them
// anyway.
bool hxAnimator::BuildFrame(int time, bool force) {
    if (gameLocal.inCinematic && gameLocal.skipCinematic) return false;
    if (boundModelDef == nullptr || RenderModel() == nullptr) return false;
    if (!force && time == frameBuildTime) return false;
    // An unforced build is skipped once the blends in all channels have finished, because their
    // pose no longer changes. The skeleton display, a first build (frameBuildTime -1) and a
    // pending stop all prevent the skip. So does a figure pose that is not older than the asked
    // time: with poseTime 1000 a build at 1000 goes on, while one at 1016 may be skipped.
    if (!force && r_showSkel.IntegerValue() == 0 && frameBuildTime != -1 && !stopBuildPending &&
        (poseJoints.empty() || time > poseTime)) {
        bool finished = true;
        for (const auto& channel : channelSlots) {
            for (const hxAnimBlend& blend : channel) finished = finished && blend.HasFinished(time);
        }
        if (finished) return false;
    }

    // The time is stamped before the joint checks below, so a build they turn down is not tried
    // again for the same time unless it is forced.
    frameBuildTime = time;
    stopBuildPending = false;

    const bool debug = ownerEntity != nullptr && (g_debugAnim.IntegerValue() == ownerEntity->entityNumber ||
                                                  g_debugAnim.IntegerValue() == -2);
    const hxRenderModel* model = RenderModel();
    if (debug) {
        gameLocal.Printf("---------------\n%d: entity '%s':\n", gameLocal.gameTime, ownerEntity->NameText());
        gameLocal.Printf("model '%s':\n", model->Name());
    }

    const int numJoints = boundModelDef->JointCount();
    // A pose ended since the last build still has to be written into poseJointFrame, and the base
    // pose chosen next may be that very buffer.
    SettleAFPose();
    const hxJointQuat* basePose = !poseJoints.empty() ? poseJointFrame : model->DefaultPose();
    // The matrices and the definition must agree on the joints a build writes.
    if (basePose == nullptr || numJoints <= 0 || numJoints > jointCount ||
        (!poseJoints.empty() && poseJointFrameCount != numJoints)) {
        return false;
    }
    // Mixing changes the frame in place, so it works on a scratch copy and leaves the default pose
    // or the figure's pose as it was.
    hxJointQuat* frame = JointQuatScratch(JOINTSCRATCH_FRAME, numJoints);
    activeSIMD->Memcpy(frame, basePose, numJoints * int(sizeof(hxJointQuat)));

    bool animated = false;
    // The full-body channel goes first and gathers its weight here. Slots are taken in order, and
    // once the weight reaches 1 the later slots are not mixed.
    float mainWeight = 0.0f;
    for (const hxAnimBlend& blend : channelSlots[ANIMCHANNEL_ALL]) {
        if (blend.MixPose(time, ANIMCHANNEL_ALL, numJoints, frame, mainWeight, stripOriginOffset, false, debug)) {
            animated = true;
            if (mainWeight >= 1.0f) break;
        }
    }
    // The part channels share what the full-body channel left over. Each starts from its own copy
    // of mainWeight, so a full torso does not shut out the legs or head. The loop needs the
    // channel numbers from torso to head to be consecutive.
    if (mainWeight < 1.0f) {
        for (int channel = ANIMCHANNEL_TORSO; channel <= ANIMCHANNEL_HEAD; channel++) {
            if (boundModelDef->NumJointsOnChannel(channel) == 0) continue;
            float weight = mainWeight;
            for (const hxAnimBlend& blend : channelSlots[channel]) {
                if (blend.MixPose(time, channel, numJoints, frame, weight, stripOriginOffset, false, debug)) {
                    animated = true;
                    if (weight >= 1.0f) break;
                }
            }
            if (debug && poseJoints.empty() && weight == 0.0f) {
                gameLocal.Printf("%d: %s using default pose in model '%s'\n", gameLocal.gameTime, channelNames[channel],
                                 model->Name());
            }
        }
    }
    // The eyelids stand outside the mainWeight test above, so their first slots are tried even
    // when a full-body anim already fills the weight.
    if (boundModelDef->NumJointsOnChannel(ANIMCHANNEL_EYELIDS) != 0) {
        float weight = mainWeight;
        for (const hxAnimBlend& blend : channelSlots[ANIMCHANNEL_EYELIDS]) {
            if (blend.MixPose(time, ANIMCHANNEL_EYELIDS, numJoints, frame, weight, stripOriginOffset, true, debug)) {
                animated = true;
                if (weight >= 1.0f) break;
            }
        }
    }

    // With nothing to mix the frame is the base pose; once the matrices hold it a build has
    // nothing to do, but the first such build replaces a frame made with anims or modifiers
    // (a cleared modifier would otherwise stay in the frame).
    if (!MixAFPose(frame) && !animated && jointModifiers.empty()) {
        // MixAFPose stands first in the condition, so the figure's pose is blended into the frame
        // whether or not an anim was mixed.
        if (baseFrameBuilt) return false;
        baseFrameBuilt = true;
    } else {
        baseFrameBuilt = false;
    }

    // From here the matrices are relative to their parents, except joint 0, which has no parent
    // and so is already in model space.
    activeSIMD->ConvertJointQuatsToJointMats(jointMatrices, frame, numJoints);

    // The modifiers are sorted by joint, so one for the root can only be the first entry. It is
    // handled apart because the root has no parent to be combined with.
    size_t first = 0;
    if (!jointModifiers.empty() && jointModifiers[0]->joint == 0) {
        ApplyRootModifier(*jointModifiers[0]);
        first = 1;
    }
    // The offset goes in after the root modifier, so even an overridden root position is shifted
    // by it, and before the other joints are transformed, so they inherit it through the root.
    jointMatrices[0].SetTranslation(jointMatrices[0].GetTranslation() + boundModelDef->ModelOffset());

    // Joints are brought to model space in ascending order, which needs every parent to have a
    // lower number than its children. Modified joints split the work: with modifiers on 5 and 9 of
    // 20 joints, 1 to 4 are transformed, 5 is modified, then 6 to 8, then 9, then 10 to 19. The
    // children of a modified joint thus follow its changed matrix.
    const int* parents = boundModelDef->JointParentList();
    int next = 1;
    for (size_t k = first; k < jointModifiers.size(); k++) {
        hxJointModifier& mod = *jointModifiers[k];
        // Restored or stale modifiers of joints this model lacks are passed over.
        if (mod.joint < next || mod.joint >= numJoints) continue;
        TransformJointRuns(jointMatrices, parents, next, mod.joint - 1);
        ApplyModifier(mod, time);
        next = mod.joint + 1;
    }
    TransformJointRuns(jointMatrices, parents, next, numJoints - 1);
    return true;
}

// ---- Joint transforms --------------------------------------------------------------------------

namespace {

// The answer joint transforms give while they are switched off for performance tests.
void NoJointTransform(const hxEntity* entity, hxVec3& offset, hxMat3& axis) {
    if (entity != nullptr && entity->physics != nullptr) {
        offset = entity->physics->CenterOfMassWorld() - entity->physics->OriginOf(0);
    } else {
        offset.Zero();
    }
    axis = entity != nullptr ? entity->renderEntity.axis : hxMat3::IDENTITY;
}

}  // namespace

// Gives the joint in model space, building the frame for the time if needed. The joint must lie
// within both the definition and the matrix array. On false, offset and axis are left untouched.
bool hxAnimator::JointTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) {
    if (boundModelDef == nullptr || joint < 0 || joint >= boundModelDef->JointCount() || joint >= jointCount) {
        return false;
    }
    if (g_perfTest_noJointTransform.IntegerValue() != 0) {
        NoJointTransform(ownerEntity, offset, axis);
        return true;
    }
    BuildFrame(time, false);
    offset = jointMatrices[joint].GetTranslation();
    axis = AxisOf(jointMatrices[joint]);
    return true;
}

// Gives the joint relative to its parent, worked back from the model-space matrices, so modifiers
// and the figure's pose are included.
bool hxAnimator::JointLocalTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) {
    if (boundModelDef == nullptr || joint < 0 || joint >= boundModelDef->JointCount() || joint >= jointCount) {
        return false;
    }
    if (g_perfTest_noJointTransform.IntegerValue() != 0) {
        NoJointTransform(ownerEntity, offset, axis);
        return true;
    }
    BuildFrame(time, false);
    const hxMat3 a = AxisOf(jointMatrices[joint]);
    const hxVec3 t = jointMatrices[joint].GetTranslation();
    const int parent = boundModelDef->GetJoint(joint)->parentNum;
    // The root has no parent to be measured against, so its model-space transform, model offset
    // included, is the answer.
    if (joint == 0 || parent < 0) {
        offset = t;
        axis = a;
        return true;
    }
    // Model space was reached by local times parent, so the parent is taken out again: the dot
    // products turn the distance into the parent's axes, and the transposed axis undoes its
    // rotation. The transpose is the inverse only while the parent's axis is a pure rotation.
    const hxMat3 b = AxisOf(jointMatrices[parent]);
    const hxVec3 d = t - jointMatrices[parent].GetTranslation();
    offset.Set(b[0] * d, b[1] * d, b[2] * d);
    axis = a * b.Transpose();
    return true;
}

// Turns the joint so that its x axis points at a world-space target, by way of a rotation
// override. The modifier's position mode is not touched.
void hxAnimator::AimJointAt(int joint, const hxVec3& target, int time) {
    if (boundModelDef == nullptr || joint < 0 || joint >= boundModelDef->JointCount()) return;
    hxJointModifier* mod = JointModFor(joint);
    hxVec3 translation(0.0f, 0.0f, 0.0f);
    hxMat3 jointAxis;
    JointTransformAt(joint, time, translation, jointAxis);
    hxVec3 origin(0.0f, 0.0f, 0.0f);
    hxMat3 physicsAxis = hxMat3::IDENTITY;
    if (ownerEntity != nullptr && ownerEntity->physics != nullptr) {
        origin = ownerEntity->physics->OriginOf(0);
        physicsAxis = ownerEntity->physics->AxisOf(0);
    }
    // The joint's model-space position is rotated by the physics axis and moved by the physics
    // origin to reach world space, where the target is given.
    hxVec3 direction = target - (origin + translation * physicsAxis);
    const float sqrLength = direction * direction;
    // A target exactly on the joint leaves the direction zero instead of dividing by a zero
    // length.
    if (sqrLength != 0.0f) direction *= hxMath::InvSqrt16(sqrLength);
    // The override is stored in model space, so the world direction is turned back into the body's
    // axes. With the body yawed 90 degrees its forward axis is (0,1,0); a world direction of
    // (0,1,0) then becomes (1,0,0), straight ahead.
    const hxVec3 d(physicsAxis[0] * direction, physicsAxis[1] * direction, physicsAxis[2] * direction);
    mod->rotationMode = JOINTMOD_WORLD_OVERRIDE;
    mod->rotation = d.ToMat3();
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
    MarkJointsDirty();
}

// Scores a joint by the cosine of the angle between start-to-end and start-to-joint, whatever its
// distance. Joint positions are in model space, so start and end must be too. Without a list,
// joints 0 to count - 1 are tried.
int hxAnimator::JointNearestDirection(const hxVec3& start, const hxVec3& end, int time, const int* joints, int count) {
    if (boundModelDef == nullptr) return -1;
    hxVec3 dir = end - start;
    if (dir * dir != 0.0f) dir.Normalize();
    int best = -1;
    float bestScore = 0.0f;
    for (int i = 0; i < count; i++) {
        const int joint = joints != nullptr ? joints[i] : i;
        if (joint < 0 || joint >= boundModelDef->JointCount()) continue;
        hxVec3 offset;
        hxMat3 axis;
        if (!JointTransformAt(joint, time, offset, axis)) continue;
        hxVec3 v = offset - start;
        if (v * v != 0.0f) v.Normalize();
        const float score = dir * v;
        // Starting from 0 with a strict test, joints at a right angle or behind are not chosen,
        // and on a tie the earlier one stays. With start equal to end all scores are 0 and the
        // result is -1.
        if (score > bestScore) {
            bestScore = score;
            best = joint;
        }
    }
    return best;
}

// ---- Bounds and movement -----------------------------------------------------------------------

bool hxAnimator::ComputeFrameBounds(int time, hxBounds& bounds) {
    if (boundModelDef == nullptr || RenderModel() == nullptr) return false;
    hxBounds b;
    int count = 0;
    if (!poseJoints.empty()) {
        b = poseBounds;
        count = 1;
    } else {
        b.Clear();
    }
    // An idle slot (anim 0) never contributes; most of the fifteen are idle. A channel synced to
    // another plays the same anim on the same clock: its box is one already added, and adding a
    // box twice leaves the bounds as they were, so it is worked out once.
    const hxAnimBlend* added[ANIM_NUM_ANIM_CHANNELS * NUM_SLOTS];
    // One pointer per slot is enough room, since the loops visit a slot once and add it at most
    // once.
    int numAdded = 0;
    for (const auto& channel : channelSlots) {
        for (const hxAnimBlend& blend : channel) {
            if (blend.AnimIndex() == 0) continue;
            bool shared = false;
            for (int k = 0; k < numAdded && !shared; k++) shared = blend.SameBoundsAs(*added[k]);
            if (shared) continue;
            if (blend.ExtendBounds(time, b, stripOriginOffset)) {
                count++;
                added[numAdded++] = &blend;
            }
        }
    }
    // With nothing contributing, the last box worked out is given again, its offset and headroom
    // already in it. If there is none, frameBounds is still inside out (minimum above maximum),
    // and the caller gets a zero box and false.
    if (count == 0) {
        if (frameBounds[0].x > frameBounds[1].x) {
            bounds.Zero();
            return false;
        }
        bounds = frameBounds;
        return true;
    }
    b[0] += boundModelDef->ModelOffset();
    b[1] += boundModelDef->ModelOffset();
    b[1].z += FRAME_BOUNDS_HEADROOM;
    if (g_debugBounds.BoolValue()) {
        const float sx = b[1].x - b[0].x;
        const float sy = b[1].y - b[0].y;
        if (sx > BIG_FRAME_BOUNDS || sy > BIG_FRAME_BOUNDS) {
            if (ownerEntity != nullptr) {
                gameLocal.Warning("big frameBounds on entity '%s' with model '%s': %f,%f", ownerEntity->NameText(),
                                  RenderModel()->Name(), double(sx), double(sy));
            } else {
                gameLocal.Warning("big frameBounds on model '%s': %f,%f", RenderModel()->Name(), double(sx), double(sy));
            }
        }
    }
    frameBounds = b;
    bounds = b;
    return true;
}

// Gathers the root's movement between two times. Full-body slots mix first, then those of the
// channel that owns joint 0, with the same running weight. The second pass is skipped when that
// channel is the full-body one, or its slots would be mixed twice.
void hxAnimator::MovementDelta(int fromTime, int toTime, hxVec3& delta) const {
    delta.Zero();
    if (boundModelDef == nullptr || RenderModel() == nullptr || fromTime == toTime) return;
    float weight = 0.0f;
    for (const hxAnimBlend& blend : channelSlots[ANIMCHANNEL_ALL]) {
        if (blend.AnimIndex() != 0) blend.MixMoveDelta(fromTime, toTime, delta, weight);
    }
    const int rootChannel = boundModelDef->JointCount() > 0 ? boundModelDef->GetJoint(0)->channel : ANIMCHANNEL_ALL;
    if (rootChannel != ANIMCHANNEL_ALL) {
        for (const hxAnimBlend& blend : channelSlots[rootChannel]) {
            if (blend.AnimIndex() != 0) blend.MixMoveDelta(fromTime, toTime, delta, weight);
        }
    }
}

// Mixes in the same order as MovementDelta, but for a position at one time, so the model offset is
// added at the end. Without a model the result is plain zero.
void hxAnimator::OriginAt(int time, hxVec3& origin) const {
    origin.Zero();
    if (boundModelDef == nullptr || RenderModel() == nullptr) return;
    float weight = 0.0f;
    for (const hxAnimBlend& blend : channelSlots[ANIMCHANNEL_ALL]) {
        blend.MixOrigin(time, origin, weight, stripOriginOffset);
    }
    const int rootChannel = boundModelDef->JointCount() > 0 ? boundModelDef->GetJoint(0)->channel : ANIMCHANNEL_ALL;
    if (rootChannel != ANIMCHANNEL_ALL) {
        for (const hxAnimBlend& blend : channelSlots[rootChannel]) blend.MixOrigin(time, origin, weight, stripOriginOffset);
    }
    origin += boundModelDef->ModelOffset();
}

// Poses one anim alone into the caller's array, with no channels, modifiers or figure pose, and
// leaves the animator's own matrices as they are. The array, the definition and the clip must
// agree on the joint count.
bool hxAnimator::CreateAnimFrame(const hxAnim* anim, int count, hxJointMat* joints, int time) const {
    if (anim == nullptr || joints == nullptr || boundModelDef == nullptr) return false;
    const hxMD5Anim* clip = anim->MD5AnimAt(0);
    const int n = boundModelDef->JointCount();
    if (clip == nullptr || count != n || n <= 0 || clip->JointCount() != n) return false;
    hxFrameBlend fb;
    clip->TimeToFrameBlend(time, 1, fb);
    hxJointQuat* pose = JointQuatScratch(JOINTSCRATCH_POSE, n);
    clip->BlendedPose(fb, pose, boundModelDef->GetChannelJoints(ANIMCHANNEL_ALL),
                      boundModelDef->NumJointsOnChannel(ANIMCHANNEL_ALL));
    // Only the anim's own root translation is dropped; the model offset is added after the
    // conversion and so remains.
    if (stripOriginOffset) pose[0].translation.Zero();
    activeSIMD->ConvertJointQuatsToJointMats(joints, pose, n);
    joints[0].SetTranslation(joints[0].GetTranslation() + boundModelDef->ModelOffset());
    TransformJointRuns(joints, boundModelDef->JointParentList(), 1, n - 1);
    return true;
}
