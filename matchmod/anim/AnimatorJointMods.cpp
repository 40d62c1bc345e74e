// The animator's joint modifiers (overrides, spins, collapses) and the articulated-figure pose
// it blends over the animated skeleton.
#include "matchmod/anim/Animator.h"

#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/entity/Entity.h"
#include "renderer/ModelManager.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The rotation part of a joint matrix read as an axis (rows = the joint's axes), and back.
hxMat3 AxisOf(const hxJointMat& m) {
    return hxMat3(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
}

// Writes only the three rotation columns, so the matrix keeps its translation.
void SetAxis(hxJointMat& m, const hxMat3& axis) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m(r, c) = axis[c][r];
    }
}

}  // namespace

// ---- Joint modifiers ---------------------------------------------------------------------------

hxJointModifier* hxAnimator::FindJointModifier(int joint, int* position) const {
    // The list is sorted by joint, so the search can stop at the first higher one. The position is
    // where the joint is or would have to go: with modifiers on 3, 7 and 12, joint 7 gives 1,
    // joint 9 gives null and 2, and joint 20 gives null and 3, the end.
    size_t i = 0;
    for (; i < jointModifiers.size(); i++) {
        if (jointModifiers[i]->joint == joint) break;
        if (jointModifiers[i]->joint > joint) {
            if (position != nullptr) *position = int(i);
            return nullptr;
        }
    }
    if (position != nullptr) *position = int(i);
    return i < jointModifiers.size() ? jointModifiers[i].get() : nullptr;
}

// Finds the joint's modifier or makes one, without checking the joint number. The list holds
// owning pointers, so the returned address survives later insertions; it ends when the modifier is
// cleared.
hxJointModifier* hxAnimator::JointModFor(int joint) {
    int position = 0;
    hxJointModifier* found = FindJointModifier(joint, &position);
    if (found != nullptr) return found;
    auto mod = std::make_unique<hxJointModifier>();
    mod->joint = joint;
    // The type is none of the three phases UpdateSpinCurve tests for, so the first update puts a
    // real phase in its place.
    mod->velocityCurve.Assign(0.0f, 0.0f, hxAngles(0.0f, 0.0f, 0.0f), hxAngles(0.0f, 0.0f, 0.0f),
                              hxAngles(0.0f, 0.0f, 0.0f), EXTRAP_BASE_ONLY);
    hxJointModifier* made = mod.get();
    if (jointModifiers.capacity() == 0) jointModifiers.reserve(16);
    // Inserting at the found position keeps the list in ascending order, which both the search
    // above and the frame build depend on.
    jointModifiers.insert(jointModifiers.begin() + position, std::move(mod));
    return made;
}

namespace {

// Checked before JointModFor, which would otherwise add a modifier for any number it is given.
bool ValidJoint(const hxAnimator& animator, int joint) {
    return animator.ModelDef() != nullptr && animator.RenderModel() != nullptr && joint >= 0 &&
           joint < animator.JointCount();
}

}  // namespace

// Only the rotation half of the modifier changes, so an offset set earlier on the same joint stays
// in force. Thinking is switched on so that an entity at rest still gets to animate.
void hxAnimator::SetJointRotation(int joint, int mode, const hxMat3& rotation) {
    if (!ValidJoint(*this, joint)) return;
    hxJointModifier* mod = JointModFor(joint);
    mod->rotation = rotation;
    mod->rotationMode = mode;
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
    MarkJointsDirty();
}

// The mode decides which space the offset is read in, as ApplyModifier shows: the parent's axes
// for the local modes, model space for the world modes.
void hxAnimator::SetJointOffset(int joint, int mode, const hxVec3& offset) {
    if (!ValidJoint(*this, joint)) return;
    hxJointModifier* mod = JointModFor(joint);
    mod->offset = offset;
    mod->positionMode = mode;
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
    MarkJointsDirty();
}

// Puts the velocity curve on the phase the time falls in; a phase already entered keeps its
// cache.
void hxAnimator::UpdateSpinCurve(hxJointModifier& mod, float time) const {
    // The curve gives the angular velocity, in three phases from s on: speeding up its change for
    // a milliseconds, changing steadily for l, then easing off for d. Each new phase passes on
    // curve.speed, so the rate set by SetJointAngularVelocity holds through all three.
    hxExtrapolation<hxAngles>& curve = mod.velocityCurve;
    const float s = mod.spinStartTime;
    const float a = mod.speedUpTime;
    const float l = mod.steadyTime;
    const float d = mod.slowDownTime;
    if (a > time - s) {
        if (curve.type != EXTRAP_ACCEL_LINEAR) {
            curve.Assign(s, a, mod.startVelocity, curve.baseSpeed, curve.speed, EXTRAP_ACCEL_LINEAR);
        }
    } else if (time - s < a + l) {
        if (curve.type != EXTRAP_LINEAR) {
            // A ramp from nothing to full rate covers half of rate times duration. For a change of
            // 90 at a rate of 180 per second with a = 500, the ramp covers 180 * 0.5 * 0.5 = 45,
            // so this phase starts 45 above the start velocity.
            curve.Assign(s + a, l, mod.startVelocity + curve.speed * (a * 0.001f * 0.5f), curve.baseSpeed, curve.speed,
                         EXTRAP_LINEAR);
        }
    } else if (curve.type != EXTRAP_DECEL_LINEAR) {
        // The last phase is counted back from the end velocity by the same half ramp, so it starts
        // 45 short of it in that example and joins on to the phase before.
        curve.Assign(s + a + l, d, mod.endVelocity - curve.speed * (d * 0.001f * 0.5f), curve.baseSpeed, curve.speed,
                     EXTRAP_DECEL_LINEAR);
    }
}

// Returns the angular velocity at the time, not the angle turned. A joint without a modifier is
// given one by the asking.
hxAngles hxAnimator::JointSpinAt(int joint, int time) {
    hxJointModifier* mod = JointModFor(joint);
    UpdateSpinCurve(*mod, float(time));
    return mod->velocityCurve.ValueAt(float(time));
}

void hxAnimator::SetJointAngularVelocity(int joint, const hxAngles& velocity, int time, int changeTime) {
    hxJointModifier* mod = JointModFor(joint);
    // Zero means the modifier has not been applied yet. Stamping it with the present time keeps
    // the first ApplySpin from turning the joint for all the time since zero.
    if (mod->lastUpdateTime == 0) {
        mod->lastUpdateTime = time;
        mod->rotation = hxMat3::IDENTITY;
    }
    mod->rotationMode = JOINTMOD_LOCAL;
    // The velocity has to be read before the phase times below are overwritten, as it comes from
    // the old curve. A new change thus goes on from the present speed, even halfway through an
    // earlier one.
    const hxAngles current = JointSpinAt(joint, time);
    mod->spinStartTime = float(time);
    mod->startVelocity = current;
    mod->endVelocity = velocity;
    hxAngles speed;
    int kind;
    float duration;
    // An immediate change is still a curve: one steady millisecond at a rate of a thousand times
    // the difference, after which the base is the end velocity itself.
    if (changeTime <= 0) {
        mod->speedUpTime = 0.0f;
        mod->slowDownTime = 0.0f;
        mod->steadyTime = 1.0f;
        speed = (velocity - current) * 1000.0f;
        kind = EXTRAP_LINEAR;
        duration = 1.0f;
    } else {
        // Integer halving leaves the odd millisecond to the steady phase: 1001 gives 500, 1 and
        // 500, and 1 gives 0, 1 and 0.
        const int half = changeTime / 2;
        mod->speedUpTime = float(half);
        mod->slowDownTime = float(half);
        mod->steadyTime = float(changeTime - 2 * half);
        // The two ramps count half, since they average half the rate. For 1000 ms the span is 500,
        // so a change of 90 needs a rate of 90 * 1000 / 500 = 180 per second.
        const float span = (mod->speedUpTime + mod->slowDownTime) / 2.0f + mod->steadyTime;
        const hxAngles change = velocity - current;
        speed = hxAngles(change.pitch * 1000.0f / span, change.yaw * 1000.0f / span, change.roll * 1000.0f / span);
        kind = half != 0 ? EXTRAP_ACCEL_LINEAR : EXTRAP_LINEAR;
        duration = half != 0 ? float(half) : mod->steadyTime;
    }
    // The kind is the phase UpdateSpinCurve would pick at this time, so the next update keeps this
    // curve instead of assigning it anew.
    mod->velocityCurve.Assign(float(time), duration, current, hxAngles(0.0f, 0.0f, 0.0f), speed, kind);
    if (ownerEntity != nullptr) ownerEntity->EnableThinking(TH_ANIMATE);
    MarkJointsDirty();
}

// The rotation reached so far stays on the joint; only the turning ends, because ApplyModifier
// takes a start time of zero to mean no spin.
void hxAnimator::StopJointSpin(int joint) {
    hxJointModifier* mod = JointModFor(joint);
    mod->spinStartTime = 0.0f;
    mod->speedUpTime = 0.0f;
    mod->slowDownTime = 0.0f;
    mod->startVelocity = hxAngles(0.0f, 0.0f, 0.0f);
    mod->endVelocity = hxAngles(0.0f, 0.0f, 0.0f);
}

// A zero rotation squeezes whatever hangs on the joint into one point, placed at the other joint.
// Descendants without modifiers of their own follow: their offsets are multiplied by the zero
// axis, so they land on the same point. The other joint's number is tested when the modifier is
// applied, not here.
void hxAnimator::CollapseJoint(int joint, int otherJoint) {
    if (!ValidJoint(*this, joint)) return;
    hxJointModifier* mod = JointModFor(joint);
    mod->positionMode = JOINTMOD_COPY;
    mod->rotationMode = JOINTMOD_WORLD_OVERRIDE;
    mod->rotation = hxMat3::ZERO;
    mod->otherJoint = otherJoint;
}

void hxAnimator::CollapseJointList(const char* jointNames, int otherJoint) {
    if (boundModelDef == nullptr || jointNames == nullptr) return;
    std::vector<int> joints;
    boundModelDef->ParseJointList(jointNames, joints);
    for (int joint : joints) CollapseJoint(joint, otherJoint);
}

// For an invalid joint the caller's rotation is left as it was. Going through JointModFor means
// that a joint without a modifier gains one.
void hxAnimator::JointModRotation(int joint, hxMat3& rotation) {
    if (!ValidJoint(*this, joint)) return;
    rotation = JointModFor(joint)->rotation;
}

void hxAnimator::ClearJointMod(int joint) {
    if (!ValidJoint(*this, joint)) return;
    int position = 0;
    if (FindJointModifier(joint, &position) == nullptr) return;
    // Erasing destroys the modifier, so a pointer got earlier from JointModFor must not be used
    // after this.
    jointModifiers.erase(jointModifiers.begin() + position);
    MarkJointsDirty();
}

void hxAnimator::ClearAllJointMods() {
    const bool had = !jointModifiers.empty();
    // Swapping with an empty vector gives back the list's storage too, which clear() need not do.
    // JointModFor reserves afresh when it finds no capacity.
    std::vector<std::unique_ptr<hxJointModifier>>().swap(jointModifiers);
    if (had) MarkJointsDirty();
}

// ---- Applying modifiers in the frame build ----------------------------------------------------

void hxAnimator::ApplyRootModifier(const hxJointModifier& mod) {
    // The root matrix is already in model space, so no parent enters here. Modes without a case,
    // such as a copied position, leave that part of the root as the animation made it.
    hxJointMat& root = jointMatrices[0];
    const hxMat3 axis = AxisOf(root);
    switch (mod.rotationMode) {
        // Order matters: on the left the modifier turns about the joint's own axes, on the right
        // about the model's.
        case JOINTMOD_LOCAL: SetAxis(root, mod.rotation * axis); break;
        case JOINTMOD_WORLD: SetAxis(root, axis * mod.rotation); break;
        case JOINTMOD_LOCAL_OVERRIDE:
        case JOINTMOD_WORLD_OVERRIDE: SetAxis(root, mod.rotation); break;
        default: break;
    }
    switch (mod.positionMode) {
        case JOINTMOD_LOCAL: root.SetTranslation(root.GetTranslation() + mod.offset); break;
        case JOINTMOD_LOCAL_OVERRIDE:
        case JOINTMOD_WORLD:
        case JOINTMOD_WORLD_OVERRIDE: root.SetTranslation(mod.offset); break;
        default: break;
    }
}

// Adds the turn since the last update to the stored rotation, so the result depends on the builds
// before it. A second build at the same time has a dt of 0 and turns nothing.
void hxAnimator::ApplySpin(hxJointModifier& mod, int time) {
    UpdateSpinCurve(mod, float(time));
    const hxAngles velocity = mod.velocityCurve.ValueAt(float(time));
    // The times are subtracted as integers first; as floats, large game times would lose single
    // milliseconds. At 90 degrees per second, 16 ms give a turn of 1.44 degrees.
    const float dt = float(int64_t(time) - mod.lastUpdateTime) * 0.001f;
    hxAngles turned = velocity * dt;
    turned.WrapTo360();
    mod.rotation = mod.rotation * turned.ToMat3();
}

// The joint's parent is already in model space; the joint leaves it finished in model space.
void hxAnimator::ApplyModifier(hxJointModifier& mod, int time) {
    const int joint = mod.joint;
    hxJointMat& m = jointMatrices[joint];
    const int parent = boundModelDef->JointParentList()[joint];
    // Both parts are still relative to the parent and are copied now, because the switches below
    // overwrite the matrix they come from.
    const hxMat3 own = AxisOf(m);
    const hxVec3 t = m.GetTranslation();
    hxMat3 parentAxis = hxMat3::IDENTITY;
    hxVec3 parentOrigin(0.0f, 0.0f, 0.0f);
    if (parent >= 0) {
        parentAxis = AxisOf(jointMatrices[parent]);
        parentOrigin = jointMatrices[parent].GetTranslation();
    }
    // The spin has to advance before the rotation is used, or the joint would lag one build
    // behind.
    if (mod.spinStartTime != 0.0f) ApplySpin(mod, time);
    switch (mod.rotationMode) {
        case JOINTMOD_NONE: SetAxis(m, own * parentAxis); break;
        case JOINTMOD_LOCAL: SetAxis(m, mod.rotation * (own * parentAxis)); break;
        case JOINTMOD_LOCAL_OVERRIDE: SetAxis(m, mod.rotation * parentAxis); break;
        case JOINTMOD_WORLD: SetAxis(m, (own * parentAxis) * mod.rotation); break;
        case JOINTMOD_WORLD_OVERRIDE: SetAxis(m, mod.rotation); break;
        default: break;
    }
    // Suppose the parent is at the origin, yawed 90 degrees, with t (2,0,0) and an offset of
    // (1,0,0). Local adds before the parent's turn and gives (0,3,0); world adds after it and
    // gives (1,2,0).
    switch (mod.positionMode) {
        case JOINTMOD_NONE: m.SetTranslation(parentOrigin + t * parentAxis); break;
        case JOINTMOD_LOCAL: m.SetTranslation(parentOrigin + (t + mod.offset) * parentAxis); break;
        case JOINTMOD_LOCAL_OVERRIDE: m.SetTranslation(parentOrigin + mod.offset * parentAxis); break;
        case JOINTMOD_WORLD: m.SetTranslation(parentOrigin + t * parentAxis + mod.offset); break;
        case JOINTMOD_WORLD_OVERRIDE: m.SetTranslation(mod.offset); break;
        case JOINTMOD_COPY:
            // An other joint outside the frame has no translation to copy.
            if (mod.otherJoint >= 0 && mod.otherJoint < jointCount) {
                // The build goes up through the joints, so the other joint's matrix is in model
                // space by now only if its number is lower than this joint's.
                m.SetTranslation(jointMatrices[mod.otherJoint].GetTranslation());
            }
            break;
        default: break;
    }
    // Stamped for modifiers without a spin as well, so a spin started later counts from the last
    // build that applied them.
    mod.lastUpdateTime = time;
}

// ---- Articulated-figure pose -------------------------------------------------------------------

void hxAnimator::BeginAFPose() {
    // A figure's pose is given in three steps: this call sizes the buffers, SetAFPoseJointMod
    // fills in joints, and EndAFPose hands the pose over.
    if (boundModelDef == nullptr) return;
    const int n = boundModelDef->JointCount();
    poseJoints.reserve(size_t(n));
    poseJoints.clear();
    // Entries from an earlier pose may remain, but they are not read: only joints listed in
    // poseJoints are looked up, and listing a joint also writes its entry.
    poseJointModifiers.resize(size_t(n));
    // The frame is made anew only when the joint count changes, and then starts with identity
    // rotations and zero translations.
    if (poseJointFrame == nullptr || poseJointFrameCount != n) {
        FreePoseFrame();
        poseJointFrame = static_cast<hxJointQuat*>(MemoryAllocAligned(size_t(std::max(n, 1)) * sizeof(hxJointQuat), 0));
        poseJointFrameCount = n;
        for (int i = 0; i < n; i++) {
            poseJointFrame[i].rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
            poseJointFrame[i].translation.Zero();
            poseJointFrame[i].unused = 0.0f;
        }
    }
}

void hxAnimator::SetAFPoseJointMod(int joint, int kind, const hxMat3& axis, const hxVec3& origin) {
    // The figure's joints come from this model; one outside what BeginAFPose sized is dropped.
    if (joint < 0 || joint >= int(poseJointModifiers.size())) return;
    // A joint set twice keeps the later values, and the search below keeps it listed once. The
    // ascending order is needed by SettleAFPose, which works from parents to children.
    poseJointModifiers[size_t(joint)] = hxAFPoseJointMod{kind, axis, origin};
    auto at = std::lower_bound(poseJoints.begin(), poseJoints.end(), joint);
    if (at == poseJoints.end() || *at != joint) poseJoints.insert(at, joint);
}

// Only records the pose; the costly part waits for SettleAFPose. If several poses end before the
// next build, only the last one is worked out.
void hxAnimator::EndAFPose(int animNum, const hxBounds& bounds, int time) {
    if (boundModelDef == nullptr) return;
    const hxAnim* anim = boundModelDef->AnimAt(animNum);
    const int n = boundModelDef->JointCount();
    if (anim == nullptr || n == 0) return;
    const hxMD5Anim* clip = anim->MD5AnimAt(0);
    if (clip == nullptr) return;
    if (clip->JointCount() != n) {
        gameLocal.Warning("Model '%s' has different # of joints (%d) than anim '%s' (%d)", boundModelDef->ModelName(), n,
                          clip->FileName(), clip->JointCount());
        return;
    }
    // A pose made for another joint count (a rebind since BeginAFPose) has nowhere to go.
    if (poseJointFrame == nullptr || poseJointFrameCount != n || int(poseJointModifiers.size()) != n) return;

    pendingPoseAnim = animNum;
    // The strip setting is kept with the pose, so changing it before the pose is worked out has no
    // effect on this one.
    pendingPoseStrip = stripOriginOffset;
    pendingPoseJoints.swap(poseJoints);
    // The modifiers are copied in the order of the pending joints, so one index serves both lists,
    // and the next pose can overwrite poseJointModifiers freely.
    pendingPoseMods.clear();
    for (int j : pendingPoseJoints) pendingPoseMods.push_back(poseJointModifiers[size_t(j)]);
    posePending = true;
    const int* parents = boundModelDef->JointParentList();

    // The figure drives its joints and, through them, every ancestor up to the root. A moving
    // figure ends a pose every frame, so the marks reuse one buffer (game thread only).
    static std::vector<uint8_t> marked;
    marked.assign(size_t(n), 0);
    for (int j : pendingPoseJoints) {
        // The climb stops at a marked joint, as its ancestors are marked already. With 7 under 4,
        // 1 and 0, and 5 also under 4, joint 7 marks all four and joint 5 then marks just itself.
        for (int a = j; a >= 0 && marked[size_t(a)] == 0; a = parents[a]) marked[size_t(a)] = 1;
    }
    poseJoints.clear();
    for (int i = 0; i < n; i++) {
        if (marked[size_t(i)]) poseJoints.push_back(i);
    }
    poseBounds = bounds;
    poseTime = time;
    MarkJointsDirty();
}

void hxAnimator::SettleAFPose() const {
    if (!posePending) return;
    // Cleared before the checks, so a pose that no longer fits the model is dropped once and not
    // tried at every build.
    posePending = false;
    if (boundModelDef == nullptr) return;
    const int n = boundModelDef->JointCount();
    const hxAnim* anim = boundModelDef->AnimAt(pendingPoseAnim);
    const hxMD5Anim* clip = anim != nullptr ? anim->MD5AnimAt(0) : nullptr;
    if (clip == nullptr || n == 0 || clip->JointCount() != n || poseJointFrame == nullptr || poseJointFrameCount != n) {
        return;
    }
    hxJointQuat* base = JointQuatScratch(JOINTSCRATCH_POSE, n);
    // Joints the figure does not drive take their place relative to the parent from the anim's
    // first frame.
    clip->FramePose(0, base, boundModelDef->GetChannelJoints(ANIMCHANNEL_ALL),
                    boundModelDef->NumJointsOnChannel(ANIMCHANNEL_ALL));
    if (pendingPoseStrip) base[0].translation.Zero();
    hxJointMat* mats = JointMatScratch(n);
    activeSIMD->ConvertJointQuatsToJointMats(mats, base, n);
    const int* parents = boundModelDef->JointParentList();

    size_t k = 0;
    int next = 1;
    if (!pendingPoseJoints.empty() && pendingPoseJoints[0] == 0) {
        const hxAFPoseJointMod& mod = pendingPoseMods[0];
        if (mod.kind == AF_JOINTMOD_AXIS || mod.kind == AF_JOINTMOD_BOTH) SetAxis(mats[0], mod.axis);
        if (mod.kind == AF_JOINTMOD_ORIGIN || mod.kind == AF_JOINTMOD_BOTH) mats[0].SetTranslation(mod.origin);
        k = 1;
    }
    // The same ascending walk as in BuildFrame: the joints between two driven ones are transformed
    // first, so the parent is in model space when a driven joint needs it.
    for (; k < pendingPoseJoints.size(); k++) {
        const int j = pendingPoseJoints[k];
        TransformJointRuns(mats, parents, next, j - 1);
        const hxAFPoseJointMod& mod = pendingPoseMods[k];
        const int p = parents[j];
        const hxMat3 parentAxis = p >= 0 ? AxisOf(mats[p]) : hxMat3::IDENTITY;
        const hxVec3 parentOrigin = p >= 0 ? mats[p].GetTranslation() : hxVec3(0.0f, 0.0f, 0.0f);
        const hxMat3 own = AxisOf(mats[j]);
        const hxVec3 t = mats[j].GetTranslation();
        switch (mod.kind) {
            // The figure's axes and origins are in model space and go in directly. The part it
            // does not give comes from the first frame by way of the parent: here the rotation, in
            // the default case the position.
            case AF_JOINTMOD_ORIGIN:
                SetAxis(mats[j], own * parentAxis);
                mats[j].SetTranslation(mod.origin);
                break;
            case AF_JOINTMOD_BOTH:
                SetAxis(mats[j], mod.axis);
                mats[j].SetTranslation(mod.origin);
                break;
            default:
                SetAxis(mats[j], mod.axis);
                mats[j].SetTranslation(parentOrigin + t * parentAxis);
                break;
        }
        next = j + 1;
    }
    TransformJointRuns(mats, parents, next, n - 1);
    // The frames that BuildFrame mixes are relative to the parent, so the finished pose is turned
    // back into that form before it is stored. Joint 0 needs no change.
    UntransformJointRuns(mats, parents, 1, n - 1);
    activeSIMD->ConvertJointMatsToJointQuats(poseJointFrame, mats, n);
}

bool hxAnimator::MixAFPose(hxJointQuat* frame) const {
    // A pose ended since the last build is worked out first, or the frame would take the old one.
    SettleAFPose();
    if (poseJoints.empty()) return false;
    // Only the driven joints and their ancestors are blended, so the others keep what the anims
    // gave them. Returning true tells BuildFrame that the frame is more than the base pose.
    activeSIMD->BlendJoints(frame, poseJointFrame, poseBlendWeight, poseJoints.data(), int(poseJoints.size()));
    return true;
}

void hxAnimator::ClearAFPose() {
    // The pose frame outlives the pose (a save writes it), so the pending one is worked out.
    SettleAFPose();
    // Tested before the list is emptied, so the joints are marked dirty only when there was a pose
    // to remove.
    if (!poseJoints.empty()) MarkJointsDirty();
    poseBlendWeight = 1.0f;
    poseJoints.clear();
    poseBounds.Clear();
    poseTime = 0;
}
