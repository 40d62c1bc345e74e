// The lip-sync viseme tables, in their least form, and the animator: its record, joint
// modifiers and figure pose records.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Joint.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/physics/Extrapolate.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxCmdArgs;
class hxRenderModel;

class hxAnim;
class hxDeclModelDef;
class hxEntity;
class hxRestoreGame;
class hxSaveGame;
class hxVec3;

// How a joint modifier's rotation and offset combine with the animated joint: LOCAL in the
// joint's own frame before its parent, LOCAL_OVERRIDE replacing the parent-relative value, WORLD
// after the parent (model space), WORLD_OVERRIDE replacing the model-space value. Offsets also
// have COPY: the model-space translation of another joint (collapsing).
enum hxJointModTransform {
    JOINTMOD_NONE = 0,
    JOINTMOD_LOCAL = 1,
    JOINTMOD_LOCAL_OVERRIDE = 2,
    JOINTMOD_WORLD = 3,
    JOINTMOD_WORLD_OVERRIDE = 4,
    JOINTMOD_COPY = 5,
};

// One joint's override of its animated pose, with the spin that turns it at a changing angular
// velocity (degrees a second) and the joint a collapsed joint copies its position from.
struct hxJointModifier {
    int32_t joint = 0;
    hxMat3 rotation = hxMat3::IDENTITY;
    hxVec3 offset{0.0f, 0.0f, 0.0f};
    int32_t positionMode = JOINTMOD_NONE;
    int32_t rotationMode = JOINTMOD_NONE;
    float spinStartTime = 0.0f;   // ms; 0 = no spin
    float speedUpTime = 0.0f;
    float steadyTime = 0.0f;
    float slowDownTime = 0.0f;
    hxAngles startVelocity{0.0f, 0.0f, 0.0f};
    hxAngles endVelocity{0.0f, 0.0f, 0.0f};
    hxExtrapolation<hxAngles> velocityCurve;
    int32_t lastUpdateTime = 0;
    int32_t otherJoint = 0;
};

// What the figure pose sets of a joint.
enum hxAFPoseJointModKind : int32_t {
    AF_JOINTMOD_AXIS = 0,
    AF_JOINTMOD_ORIGIN = 1,
    AF_JOINTMOD_BOTH = 2,
};

struct hxAFPoseJointMod {
    int32_t kind = AF_JOINTMOD_AXIS;
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
};

// The skeletal animation player of an animated entity: one model definition, five channels of
// three blend slots, joint modifiers, the articulated-figure pose, and the model-space joint
// frame built from them on request.
class hxAnimator {
public:
    static constexpr int NUM_SLOTS = 3;

    hxAnimator();
    ~hxAnimator();
    hxAnimator(const hxAnimator&) = delete;
    hxAnimator& operator=(const hxAnimator&) = delete;

    // ---- Binding
    void SetOwnerEntity(hxEntity* owner) { ownerEntity = owner; }
    hxEntity* OwnerEntity() const { return ownerEntity; }
    // Releases everything, then binds the definition of that name; its render model or null.
    hxRenderModel* BindModelDef(const char* name);
    const hxDeclModelDef* ModelDef() const { return boundModelDef; }
    hxRenderModel* RenderModel() const;
    void ReleaseData();

    // ---- Joints
    int JointCount() const { return jointCount; }
    void JointFrame(int& count, hxJointMat*& matrices) { count = jointCount; matrices = jointMatrices; }
    void JointFrame(int& count, const hxJointMat*& matrices) const { count = jointCount; matrices = jointMatrices; }
    int FindJoint(const char* name) const;
    const char* JointNameOf(int joint) const;
    int GetChannelForJoint(int joint) const;
    int FirstChildJoint(int joint) const;
    int FirstChildJointByName(const char* name) const;
    void GetJointList(const char* jointNames, std::vector<int>& list) const;

    // ---- Anims
    int FindAnim(const char* name) const;
    int AnimSlotCount() const;
    const hxAnim* AnimAt(int anim) const;
    bool HasAnimNamed(const char* name) const;
    hxAnimFlags AnimFlagsAt(int anim) const;
    const char* AnimFullName(int anim) const;
    const char* AnimBaseName(int anim) const;
    int AnimClipCount(int anim) const;
    const char* AnimClipFileName(int anim, int clip) const;
    int AnimFrameCount(int anim) const;
    int AnimDuration(int anim) const;
    const hxVec3& AnimTotalDelta(int anim) const;
    void SetAnimSpeed(int anim, float rate);
    void SetAnimSpeedByName(const char* name, float rate);

    // ---- Playback
    hxAnimBlend* CurrentAnim(int channel);
    // Whether an older anim of the channel still plays or fades out.
    bool GetAnimCount(int channel, int time) const;
    void PlayAnim(int channel, int anim, int time, int blendTime);
    void CycleAnim(int channel, int anim, int time, int blendTime);
    void SyncToChannel(int toChannel, int fromChannel, int time, int blendTime);
    void SetFrame(int channel, int anim, const hxFrameBlend& frame);
    void Clear(int channel, int time, int clearTime);
    void ClearAllChannels(int time, int clearTime);
    void PushChannel(int channel, int time, int fadeTime);
    bool TurnDelta(int fromTime, int toTime, hxMat3& turn) const;
    // The slot of the channel (slot 0 the current anim); null outside the channels and slots.
    const hxAnimBlend* Slot(int channel, int slot) const;

    // ---- State
    void MarkJointsDirty() {
        frameBuildTime = -1;
        rebuildForced = true;
    }
    void ClearRebuildForced() { rebuildForced = false; }
    bool StopBuildPending() const { return stopBuildPending; }
    void SetStripOriginOffset(bool strip) { stripOriginOffset = strip; }
    bool StripsOriginOffset() const { return stripOriginOffset; }
    bool FrameHasChanged(int time) const;
    bool StillAnimating(int time, bool ignorePose) const;
    int AllocatedBytes() const;
    int MemorySize() const;
    // Runs the frame commands of every blend between the times, then stops the entity's
    // animation thinking once nothing animates.
    void RunFrameCommands(int fromTime, int toTime);

    // ---- Joint modifiers
    hxJointModifier* JointModFor(int joint);
    hxJointModifier* FindJointModifier(int joint, int* position = nullptr) const;
    int JointModifierCount() const { return int(jointModifiers.size()); }
    const hxJointModifier* JointModifierAt(int index) const { return jointModifiers[size_t(index)].get(); }
    void SetJointRotation(int joint, int mode, const hxMat3& rotation);
    void SetJointOffset(int joint, int mode, const hxVec3& offset);
    void SetJointAngularVelocity(int joint, const hxAngles& velocity, int time, int changeTime);
    hxAngles JointSpinAt(int joint, int time);
    void StopJointSpin(int joint);
    void CollapseJoint(int joint, int otherJoint);
    void CollapseJointList(const char* jointNames, int otherJoint);
    void JointModRotation(int joint, hxMat3& rotation);
    void ClearJointMod(int joint);
    void ClearAllJointMods();

    // ---- Articulated-figure pose
    void BeginAFPose();
    void SetAFPoseJointMod(int joint, int kind, const hxMat3& axis, const hxVec3& origin);
    void EndAFPose(int animNum, const hxBounds& bounds, int time);
    bool MixAFPose(hxJointQuat* frame) const;
    void SetPoseBlendWeight(float weight) { poseBlendWeight = weight; }
    void ClearAFPose();
    const std::vector<int>& PoseJoints() const { return poseJoints; }

    // ---- Frames
    bool BuildFrame(int time, bool force);
    bool JointTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis);
    bool JointLocalTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis);
    void AimJointAt(int joint, const hxVec3& target, int time);
    int JointNearestDirection(const hxVec3& start, const hxVec3& end, int time, const int* joints, int count);
    bool ComputeFrameBounds(int time, hxBounds& bounds);
    void MovementDelta(int fromTime, int toTime, hxVec3& delta) const;
    void OriginAt(int time, hxVec3& origin) const;
    // The model-space frame of one anim at a time (its first clip, no blending or modifiers) into
    // the caller's count matrices; false without that anim or when count is not the joint count.
    bool CreateAnimFrame(const hxAnim* anim, int count, hxJointMat* joints, int time) const;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Multiplies the rate of every anim PlayAnim and CycleAnim start; not saved.
    float rateScale = 1.0f;

private:
    // False (after the game error) for a channel outside the five.
    static bool CheckChannel(int channel, const char* operation);
    void ApplySpin(hxJointModifier& mod, int time);
    void UpdateSpinCurve(hxJointModifier& mod, float time) const;
    void ApplyRootModifier(const hxJointModifier& mod);
    void ApplyModifier(hxJointModifier& mod, int time);
    void FreeJointMatrices();
    void FreePoseFrame();
    // Works out the figure pose the last EndAFPose left pending into poseJointFrame.
    void SettleAFPose() const;

    const hxDeclModelDef* boundModelDef = nullptr;
    hxEntity* ownerEntity = nullptr;
    hxAnimBlend channelSlots[ANIM_NUM_ANIM_CHANNELS][NUM_SLOTS];
    std::vector<std::unique_ptr<hxJointModifier>> jointModifiers;
    int jointCount = 0;
    hxJointMat* jointMatrices = nullptr;
    int frameBuildTime = -1;
    bool stopBuildPending = false;
    bool stripOriginOffset = false;
    bool rebuildForced = false;
    hxBounds frameBounds;
    float poseBlendWeight = 1.0f;
    std::vector<int> poseJoints;
    std::vector<hxAFPoseJointMod> poseJointModifiers;
    hxJointQuat* poseJointFrame = nullptr;
    int poseJointFrameCount = 0;
    hxBounds poseBounds;
    int poseTime = 0;
    // A figure's pose is taken every frame but read only when a frame is built or saved: the
    // pose frame is worked out then, from what EndAFPose kept (its anim, origin stripping, and
    // the joints it drove with their records, apart from those BeginAFPose reuses).
    mutable bool posePending = false;
    int pendingPoseAnim = 0;
    bool pendingPoseStrip = false;
    std::vector<int> pendingPoseJoints;
    std::vector<hxAFPoseJointMod> pendingPoseMods;
    // Whether the matrices hold the plain base pose of the last build; not saved.
    bool baseFrameBuilt = false;
};

// The save's images of the records, little-endian in the 32-bit layout: a joint matrix (three
// rows of rotation and translation), a figure-pose record (kind, axis rows, origin), a pose
// joint (quaternion, translation, 4 bytes of padding) and a joint modifier (its fields in
// declaration order, the velocity curve's eight fields inside).
constexpr int JOINT_MAT_BYTES = 48;
constexpr int POSE_MOD_BYTES = 52;
constexpr int JOINT_QUAT_BYTES = 32;
constexpr int JOINT_MOD_BYTES = 172;
void WriteJointModifierImage(const hxJointModifier& mod, uint8_t out[JOINT_MOD_BYTES]);
void ReadJointModifierImage(const uint8_t in[JOINT_MOD_BYTES], hxJointModifier& mod);
void WriteJointMatImage(const hxJointMat& mat, uint8_t out[JOINT_MAT_BYTES]);
void ReadJointMatImage(const uint8_t in[JOINT_MAT_BYTES], hxJointMat& mat);
void WritePoseModImage(const hxAFPoseJointMod& mod, uint8_t out[POSE_MOD_BYTES]);
void ReadPoseModImage(const uint8_t in[POSE_MOD_BYTES], hxAFPoseJointMod& mod);
void WriteJointQuatImage(const hxJointQuat& joint, uint8_t out[JOINT_QUAT_BYTES]);
void ReadJointQuatImage(const uint8_t in[JOINT_QUAT_BYTES], hxJointQuat& joint);
