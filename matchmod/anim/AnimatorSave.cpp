// Saving and restoring the animator. The joint matrices, modifiers and figure-pose records go
// into the file as the fixed little-endian images of the 32-bit layout, written and read field
// by field; the restore checks every count and mode before it changes the animator.
#include "matchmod/anim/Animator.h"

#include "baselib/heap/Heap.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/Entity.h"

#include <bit>
#include <climits>
#include <cstring>

namespace {


// Stores the low byte first by shifting, so the bytes come out the same whatever the host's own
// byte order. The value goes through uint32_t, which keeps the bit pattern of negatives:
// 0x12345678 becomes 78 56 34 12, and -2 becomes FE FF FF FF.
void PutInt(uint8_t* at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    at[0] = uint8_t(u);
    at[1] = uint8_t(u >> 8);
    at[2] = uint8_t(u >> 16);
    at[3] = uint8_t(u >> 24);
}
// Saves the bit pattern rather than a converted number, so a float comes back bit for bit from
// GetFloat, including negative zero.
void PutFloat(uint8_t* at, float v) { PutInt(at, std::bit_cast<int32_t>(v)); }
int32_t GetInt(const uint8_t* at) {
    // Each byte is widened to uint32_t before its shift. Left as a promoted int, a top byte of 128
    // or more shifted by 24 would not fit the signed type.
    return static_cast<int32_t>(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}
float GetFloat(const uint8_t* at) { return std::bit_cast<float>(GetInt(at)); }

// Row by row, 36 bytes in all: m[1][2] lands at byte 4 * (1 * 3 + 2) = 20. GetMat3 uses the same
// formula, so the two must change together.
void PutMat3(uint8_t* at, const hxMat3& m) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) PutFloat(at + 4 * (r * 3 + c), m[r][c]);
    }
}
hxMat3 GetMat3(const uint8_t* at) {
    hxMat3 m;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m[r][c] = GetFloat(at + 4 * (r * 3 + c));
    }
    return m;
}
void PutVec3(uint8_t* at, const hxVec3& v) {
    PutFloat(at, v.x);
    PutFloat(at + 4, v.y);
    PutFloat(at + 8, v.z);
}
hxVec3 GetVec3(const uint8_t* at) { return hxVec3(GetFloat(at), GetFloat(at + 4), GetFloat(at + 8)); }
void PutAngles(uint8_t* at, const hxAngles& a) {
    PutFloat(at, a.pitch);
    PutFloat(at + 4, a.yaw);
    PutFloat(at + 8, a.roll);
}
hxAngles GetAngles(const uint8_t* at) { return hxAngles(GetFloat(at), GetFloat(at + 4), GetFloat(at + 8)); }

}  // namespace

// The record images, shared with the tests that pin their bytes.
void WriteJointModifierImage(const hxJointModifier& m, uint8_t out[JOINT_MOD_BYTES]) {
    PutInt(out + 0, m.joint);
    PutMat3(out + 4, m.rotation);
    PutVec3(out + 40, m.offset);
    PutInt(out + 52, m.positionMode);
    PutInt(out + 56, m.rotationMode);
    PutFloat(out + 60, m.spinStartTime);
    PutFloat(out + 64, m.speedUpTime);
    PutFloat(out + 68, m.steadyTime);
    PutFloat(out + 72, m.slowDownTime);
    PutAngles(out + 76, m.startVelocity);
    PutAngles(out + 88, m.endVelocity);
    // The curve is flattened into bytes 100 to 163, including its currentTime and currentValue, so
    // a restored curve carries on with the same evaluation state it had when saved.
    const hxExtrapolation<hxAngles>& c = m.velocityCurve;
    PutInt(out + 100, c.type);
    PutFloat(out + 104, c.startTime);
    PutFloat(out + 108, c.duration);
    PutAngles(out + 112, c.startValue);
    PutAngles(out + 124, c.baseSpeed);
    PutAngles(out + 136, c.speed);
    PutFloat(out + 148, c.currentTime);
    PutAngles(out + 152, c.currentValue);
    PutInt(out + 164, m.lastUpdateTime);
    PutInt(out + 168, m.otherJoint);
}

// Only decodes; nothing is checked here. Restore tests the joint, both modes and the curve type
// afterwards, and another caller has to do the same before using the record.
void ReadJointModifierImage(const uint8_t in[JOINT_MOD_BYTES], hxJointModifier& m) {
    m.joint = GetInt(in + 0);
    m.rotation = GetMat3(in + 4);
    m.offset = GetVec3(in + 40);
    m.positionMode = GetInt(in + 52);
    m.rotationMode = GetInt(in + 56);
    m.spinStartTime = GetFloat(in + 60);
    m.speedUpTime = GetFloat(in + 64);
    m.steadyTime = GetFloat(in + 68);
    m.slowDownTime = GetFloat(in + 72);
    m.startVelocity = GetAngles(in + 76);
    m.endVelocity = GetAngles(in + 88);
    hxExtrapolation<hxAngles>& c = m.velocityCurve;
    c.type = GetInt(in + 100);
    c.startTime = GetFloat(in + 104);
    c.duration = GetFloat(in + 108);
    c.startValue = GetAngles(in + 112);
    c.baseSpeed = GetAngles(in + 124);
    c.speed = GetAngles(in + 136);
    c.currentTime = GetFloat(in + 148);
    c.currentValue = GetAngles(in + 152);
    m.lastUpdateTime = GetInt(in + 164);
    m.otherJoint = GetInt(in + 168);
}

// Twelve floats in the order of the mat array, 48 bytes.
void WriteJointMatImage(const hxJointMat& m, uint8_t out[JOINT_MAT_BYTES]) {
    for (int i = 0; i < 12; i++) PutFloat(out + 4 * i, m.mat[i]);
}

void ReadJointMatImage(const uint8_t in[JOINT_MAT_BYTES], hxJointMat& m) {
    for (int i = 0; i < 12; i++) m.mat[i] = GetFloat(in + 4 * i);
}

// The kind takes 4 bytes, the axis 36 and the origin 12, so the record ends at byte 52.
void WritePoseModImage(const hxAFPoseJointMod& m, uint8_t out[POSE_MOD_BYTES]) {
    PutInt(out, m.kind);
    PutMat3(out + 4, m.axis);
    PutVec3(out + 40, m.origin);
}

void ReadPoseModImage(const uint8_t in[POSE_MOD_BYTES], hxAFPoseJointMod& m) {
    m.kind = GetInt(in);
    m.axis = GetMat3(in + 4);
    m.origin = GetVec3(in + 40);
}

void WriteJointQuatImage(const hxJointQuat& q, uint8_t out[JOINT_QUAT_BYTES]) {
    PutFloat(out, q.rotation.x);
    PutFloat(out + 4, q.rotation.y);
    PutFloat(out + 8, q.rotation.z);
    PutFloat(out + 12, q.rotation.w);
    PutVec3(out + 16, q.translation);
    // The last four bytes carry no data. They are written as zero so that equal joints give equal
    // images, and the reader sets the field to zero without looking at them.
    PutInt(out + 28, 0);
}

void ReadJointQuatImage(const uint8_t in[JOINT_QUAT_BYTES], hxJointQuat& q) {
    q.rotation.Set(GetFloat(in), GetFloat(in + 4), GetFloat(in + 8), GetFloat(in + 12));
    q.translation = GetVec3(in + 16);
    q.unused = 0.0f;
}

// The order of the writes is the format: Restore reads the same sequence, so a field added here
// needs its read at the same place there. Each variable-length list is preceded by its count.
// rateScale is not written; Restore resets it.
void hxAnimator::Save(hxSaveGame* savefile) const {
    savefile->WriteModelDef(boundModelDef);
    savefile->WriteObject(ownerEntity);
    savefile->WriteInt(int32_t(jointModifiers.size()));
    // The list has to be in strictly ascending joint order, because Restore rejects a save where a
    // modifier's joint is not above the one before it.
    for (const auto& mod : jointModifiers) {
        uint8_t image[JOINT_MOD_BYTES];
        WriteJointModifierImage(*mod, image);
        savefile->Write(image, JOINT_MOD_BYTES);
    }
    savefile->WriteInt(jointCount);
    // With a count of 0 the loop never touches jointMatrices, so an animator holding no matrices
    // saves as a bare zero.
    for (int i = 0; i < jointCount; i++) {
        uint8_t image[JOINT_MAT_BYTES];
        WriteJointMatImage(jointMatrices[i], image);
        savefile->Write(image, JOINT_MAT_BYTES);
    }
    savefile->WriteInt(frameBuildTime);
    savefile->WriteBool(stopBuildPending);
    savefile->WriteBool(rebuildForced);
    savefile->WriteBounds(frameBounds);
    savefile->WriteFloat(poseBlendWeight);
    savefile->WriteInt(int32_t(poseJoints.size()));
    for (int joint : poseJoints) {
        uint8_t image[4];
        PutInt(image, joint);
        savefile->Write(image, 4);
    }
    savefile->WriteInt(int32_t(poseJointModifiers.size()));
    for (const hxAFPoseJointMod& mod : poseJointModifiers) {
        uint8_t image[POSE_MOD_BYTES];
        WritePoseModImage(mod, image);
        savefile->Write(image, POSE_MOD_BYTES);
    }
    // Called before the frame's count is written, so that the count and the joints after it are
    // taken from the same state.
    SettleAFPose();
    savefile->WriteInt(poseJointFrameCount);
    for (int i = 0; i < poseJointFrameCount; i++) {
        uint8_t image[JOINT_QUAT_BYTES];
        WriteJointQuatImage(poseJointFrame[i], image);
        savefile->Write(image, JOINT_QUAT_BYTES);
    }
    savefile->WriteBounds(poseBounds);
    savefile->WriteInt(poseTime);
    savefile->WriteBool(stripOriginOffset);
    for (const auto& channel : channelSlots) {
        for (const hxAnimBlend& blend : channel) blend.WriteToSave(savefile);
    }
}

namespace {

// Aligned arrays that free themselves unless handed over.
template <class T>
struct AlignedArray {
    T* data = nullptr;
    explicit AlignedArray(int count) {
        // A count of 0 allocates nothing and leaves data null, which then becomes the animator's
        // pointer through Release.
        if (count > 0) data = static_cast<T*>(MemoryAllocAligned(size_t(count) * sizeof(T), 0));
    }
    ~AlignedArray() { MemoryFreeAligned(data); }
    // Clears data as it hands the block over; otherwise the destructor would free memory that the
    // animator now owns.
    T* Release() {
        T* out = data;
        data = nullptr;
        return out;
    }
};

}  // namespace

// Reads everything into locals first and assigns members only after the last check. Any early
// return therefore leaves the animator as it was, with the locals freeing themselves.
void hxAnimator::Restore(hxRestoreGame* savefile) {
    const hxDeclModelDef* def = nullptr;
    savefile->ReadModelDef(def);
    hxClass* ownerObject = nullptr;
    savefile->ReadObject(ownerObject);
    if (savefile->Failed()) return;
    // A saved object that is not an hxEntity gives null here, and the animator is then restored
    // without an owner.
    hxEntity* owner = dynamic_cast<hxEntity*>(ownerObject);
    // Every joint the save names must lie inside the bound model. A definition removed since
    // the save restores as none; what it had stays as read (bounded by the file) and unused.
    const int modelJoints = def != nullptr ? def->JointCount() : INT_MAX;
    const char* ownerName = owner != nullptr ? owner->NameText() : "";

    const int numMods = savefile->ReadCount("joint modifiers", JOINT_MOD_BYTES);
    if (numMods < 0) return;
    // A joint carries at most one modifier, so there can't be more modifiers than joints.
    if (numMods > modelJoints) {
        savefile->Error("animator of '%s': %d joint modifiers for %d joints", ownerName, numMods, modelJoints);
        return;
    }
    std::vector<std::unique_ptr<hxJointModifier>> mods;
    mods.reserve(size_t(numMods));
    for (int i = 0; i < numMods; i++) {
        uint8_t image[JOINT_MOD_BYTES];
        savefile->Read(image, JOINT_MOD_BYTES);
        if (savefile->Failed()) return;
        auto mod = std::make_unique<hxJointModifier>();
        ReadJointModifierImage(image, *mod);
        const int type = mod->velocityCurve.type;
        if (mod->joint < 0 || mod->joint >= modelJoints) {
            savefile->Error("animator of '%s': joint modifier of joint %d out of range", ownerName, mod->joint);
            return;
        }
        // Comparing with the last entry is enough, since those before it already ascend. Joints 2,
        // 5, 5 fail at the third record and 5, 2 at the second, which also rules out duplicates.
        if (!mods.empty() && mods.back()->joint >= mod->joint) {
            savefile->Error("animator of '%s': two joint modifiers on joint %d or out of order", ownerName, mod->joint);
            return;
        }
        // The two modes have different upper limits: position stops at JOINTMOD_COPY, rotation at
        // JOINTMOD_WORLD_OVERRIDE.
        if (mod->positionMode < JOINTMOD_NONE || mod->positionMode > JOINTMOD_COPY || mod->rotationMode < JOINTMOD_NONE ||
            mod->rotationMode > JOINTMOD_WORLD_OVERRIDE) {
            savefile->Error("animator of '%s': joint modifier of joint %d has modes %d, %d", ownerName, mod->joint,
                            mod->positionMode, mod->rotationMode);
            return;
        }
        // The accepted curve types are listed one by one. If modifiers start using another type,
        // it has to be added here or their saves will be refused.
        if (type != EXTRAP_BASE_ONLY && type != EXTRAP_LINEAR && type != EXTRAP_ACCEL_LINEAR &&
            type != EXTRAP_DECEL_LINEAR) {
            savefile->Error("animator of '%s': joint modifier of joint %d has spin curve type %d", ownerName, mod->joint,
                            type);
            return;
        }
        mods.push_back(std::move(mod));
    }

    const int numMats = savefile->ReadCount("joint matrices", JOINT_MAT_BYTES);
    if (numMats < 0) return;
    // Either no matrices or a full set: for a model of 71 joints, 0 and 71 pass while 70 fails.
    // Without a definition there is nothing to compare with.
    if (def != nullptr && numMats != 0 && numMats != modelJoints) {
        savefile->Error("animator of '%s': %d joint matrices for %d joints", ownerName, numMats, modelJoints);
        return;
    }
    AlignedArray<hxJointMat> mats(numMats);
    for (int i = 0; i < numMats; i++) {
        uint8_t image[JOINT_MAT_BYTES];
        savefile->Read(image, JOINT_MAT_BYTES);
        if (savefile->Failed()) return;
        ReadJointMatImage(image, mats.data[i]);
    }

    int32_t buildTime = -1;
    bool pending = false;
    bool forced = false;
    hxBounds savedFrameBounds;
    float blendWeight = 1.0f;
    // These reads are not checked singly. The test of Failed() ahead of the assignments covers
    // them, so no value from here may reach a member before that.
    savefile->ReadInt(buildTime);
    savefile->ReadBool(pending);
    savefile->ReadBool(forced);
    savefile->ReadBounds(savedFrameBounds);
    savefile->ReadFloat(blendWeight);

    const int numPoseJoints = savefile->ReadCount("pose joints", 4);
    if (numPoseJoints < 0) return;
    if (numPoseJoints > modelJoints) {
        savefile->Error("animator of '%s': %d pose joints for %d joints", ownerName, numPoseJoints, modelJoints);
        return;
    }
    std::vector<int> joints(static_cast<size_t>(numPoseJoints));
    for (int& joint : joints) {
        uint8_t image[4];
        savefile->Read(image, 4);
        if (savefile->Failed()) return;
        joint = GetInt(image);
        if (joint < 0 || joint >= modelJoints) {
            savefile->Error("animator of '%s': pose joint %d out of range", ownerName, joint);
            return;
        }
    }
    const int numPoseMods = savefile->ReadCount("pose joint modifiers", POSE_MOD_BYTES);
    if (numPoseMods < 0) return;
    if (numPoseMods > modelJoints) {
        savefile->Error("animator of '%s': %d pose records for %d joints", ownerName, numPoseMods, modelJoints);
        return;
    }
    std::vector<hxAFPoseJointMod> poseMods(static_cast<size_t>(numPoseMods));
    for (hxAFPoseJointMod& mod : poseMods) {
        uint8_t image[POSE_MOD_BYTES];
        savefile->Read(image, POSE_MOD_BYTES);
        if (savefile->Failed()) return;
        ReadPoseModImage(image, mod);
    }
    const int numPoseFrame = savefile->ReadCount("pose joint frame", JOINT_QUAT_BYTES);
    if (numPoseFrame < 0) return;
    // A pose in use drives joints of the whole skeleton, so its frame holds them all.
    if (numPoseFrame > modelJoints || (def != nullptr && !joints.empty() && numPoseFrame != modelJoints)) {
        savefile->Error("animator of '%s': %d pose frame joints for %d joints", ownerName, numPoseFrame, modelJoints);
        return;
    }
    AlignedArray<hxJointQuat> poseFrame(numPoseFrame);
    for (int i = 0; i < numPoseFrame; i++) {
        uint8_t image[JOINT_QUAT_BYTES];
        savefile->Read(image, JOINT_QUAT_BYTES);
        if (savefile->Failed()) return;
        ReadJointQuatImage(image, poseFrame.data[i]);
    }
    hxBounds savedPoseBounds;
    int32_t savedPoseTime = 0;
    bool strip = false;
    savefile->ReadBounds(savedPoseBounds);
    savefile->ReadInt(savedPoseTime);
    savefile->ReadBool(strip);
    // The blends are read into a local array too, because a failure in the last slot must not
    // leave the animator with half of its channels replaced. They are given def, as boundModelDef
    // is still the old model at this point.
    hxAnimBlend blends[ANIM_NUM_ANIM_CHANNELS][NUM_SLOTS];
    for (auto& channel : blends) {
        for (hxAnimBlend& blend : channel) blend.ReadFromSave(savefile, def);
    }
    if (savefile->Failed()) return;

    // Everything read and checked: the animator takes it. The owner's think flags were restored
    // with the owner, so nothing here tells it to stop animating.
    FreeJointMatrices();
    FreePoseFrame();
    boundModelDef = def;
    ownerEntity = owner;
    jointModifiers = std::move(mods);
    jointCount = numMats;
    jointMatrices = mats.Release();
    frameBuildTime = buildTime;
    stopBuildPending = pending;
    rebuildForced = forced;
    frameBounds = savedFrameBounds;
    poseBlendWeight = blendWeight;
    poseJoints = std::move(joints);
    poseJointModifiers = std::move(poseMods);
    poseJointFrameCount = numPoseFrame;
    poseJointFrame = poseFrame.Release();
    poseBounds = savedPoseBounds;
    poseTime = savedPoseTime;
    stripOriginOffset = strip;
    for (int c = 0; c < ANIM_NUM_ANIM_CHANNELS; c++) {
        for (int s = 0; s < NUM_SLOTS; s++) channelSlots[c][s] = blends[c][s];
    }
    // Not part of the save, so it starts again at the neutral value instead of keeping what this
    // animator had before the restore.
    rateScale = 1.0f;
}
