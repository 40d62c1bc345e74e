#include "matchmod/anim/Animator.h"

#include "framework/decl/DeclManager.h"
#include "renderer/ModelManager.h"
#include "matchmod/GameLocal.h"
#include "matchmod/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "baselib/geometry/Joint.h"
#include "baselib/math/Angles.h"
#include "baselib/geometry/Bounds.h"

#include <algorithm>
#include <string>

wzLipSyncData lipSyncData;
hxStr hxVisemeSetName;


void wzLipSyncData::CreateTables() {
    FreeTables();
    for (hxHashIndex*& table : tables) table = new hxHashIndex(256, 256);
}

void wzLipSyncData::FreeTables() {
    for (hxHashIndex*& table : tables) {
        delete table;
        table = nullptr;
    }
}

bool wzLipSyncData::LoadVisemes() { return TablesExist(); }

void wzLipSyncData::ReloadCommand(const hxCmdArgs&) {
    hxVisemeSetName.Reset();
    if (!lipSyncData.LoadVisemes()) gameLocal.Warning("Failed to load viseme file");
}

// =============================================================================================
// The animator
// =============================================================================================

hxAnimator::~hxAnimator() { ReleaseData(); }

void hxAnimator::ReleaseData() {
    mods.clear();
    rest.clear();
    framePose.clear();
    frame.clear();
    model = nullptr;
    modelDef = nullptr;
    builtTime = -1;
    jointsDirty = true;
}

const hxRenderModel* hxAnimator::BindModelDef(const char* name) {
    ReleaseData();
    if (name == nullptr || name[0] == '\0' || declManager == nullptr) return nullptr;
    hxDecl* decl = declManager->FindType(DECL_MODELDEF, name, false);
    const auto* def = dynamic_cast<const hxDeclModelDef*>(decl);
    if (def == nullptr) return nullptr;
    modelDef = def;
    SetModel(def->RenderModel());
    return model;
}

const char* hxAnimator::JointNameOf(int joint) const { return model != nullptr ? model->GetJointName(joint) : ""; }

void hxAnimator::SetModel(const hxRenderModel* renderModel) {
    model = renderModel;
    rest.assign(model != nullptr ? size_t(std::max(model->NumJoints(), 0)) : 0, JointPose{});
    mods.clear();
    // The joint buffer has its size from the start: the render entity takes it before any build.
    frame.clear();
    framePose.clear();
    jointsDirty = true;
    BuildFrame(0, true);
    builtTime = -1;
    jointsDirty = true;
}

int hxAnimator::FindJoint(const char* name) const {
    if (model == nullptr || name == nullptr) return -1;
    for (int i = 0; i < JointCount(); i++) {
        if (hxStr::Compare(model->GetJointName(i), name) == 0) return i;
    }
    return -1;
}

int hxAnimator::FirstChildJoint(int joint) const {
    if (!IsValidJoint(joint)) return joint;
    for (int i = 0; i < JointCount(); i++) {
        if (i != joint && model->JointParent(i) == joint) return i;
    }
    return joint;
}

void hxAnimator::SetJointTransform(int joint, const hxVec3& newOffset, const hxMat3& newAxis) {
    if (!IsValidJoint(joint)) return;
    rest[size_t(joint)].offset = newOffset;
    rest[size_t(joint)].axis = newAxis;
    jointsDirty = true;
}

// ---- Modifiers ---------------------------------------------------------------------------------

hxAnimator::JointMod& hxAnimator::ModFor(int joint) {
    for (JointMod& mod : mods) {
        if (mod.joint == joint) return mod;
    }
    JointMod mod;
    mod.joint = joint;
    mods.push_back(mod);
    return mods.back();
}

void hxAnimator::SetJointOffset(int joint, int mode, const hxVec3& offset) {
    if (!IsValidJoint(joint)) return;
    JointMod& mod = ModFor(joint);
    mod.offsetMode = std::clamp(mode, int(JOINTMOD_NONE), int(JOINTMOD_WORLD_OVERRIDE));
    mod.offset = offset;
    jointsDirty = true;
}

void hxAnimator::SetJointRotation(int joint, int mode, const hxMat3& rotation) {
    if (!IsValidJoint(joint)) return;
    JointMod& mod = ModFor(joint);
    mod.rotationMode = std::clamp(mode, int(JOINTMOD_NONE), int(JOINTMOD_WORLD_OVERRIDE));
    mod.rotation = rotation;
    jointsDirty = true;
}

void hxAnimator::SetJointAngularVelocity(int joint, const hxVec3& velocity, int startTime, int duration) {
    if (!IsValidJoint(joint)) return;
    JointMod& mod = ModFor(joint);
    mod.spinning = true;
    mod.angularVelocity = velocity;
    mod.spinStart = startTime;
    mod.spinDuration = std::max(duration, 0);
    jointsDirty = true;
}

void hxAnimator::ClearJointMod(int joint) {
    for (size_t i = 0; i < mods.size(); i++) {
        if (mods[i].joint == joint) {
            mods.erase(mods.begin() + std::ptrdiff_t(i));
            jointsDirty = true;
            return;
        }
    }
}

void hxAnimator::ClearAllJointMods() {
    mods.clear();
    jointsDirty = true;
}

void hxAnimator::CollapseJoints(const char* jointNames, int targetJoint) {
    if (!IsValidJoint(targetJoint) || jointNames == nullptr) return;
    const char* p = jointNames;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') p++;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') p++;
        if (p == start) continue;
        const std::string name(start, size_t(p - start));
        const int joint = FindJoint(name.c_str());
        if (joint >= 0 && joint != targetJoint) ModFor(joint).collapseTo = targetJoint;
    }
    jointsDirty = true;
}

// ---- The frame ---------------------------------------------------------------------------------

bool hxAnimator::SpinsAt(int time) const {
    for (const JointMod& mod : mods) {
        if (mod.spinning && (mod.spinDuration == 0 || time <= mod.spinStart + mod.spinDuration)) return true;
    }
    return false;
}

void hxAnimator::PoseAt(int time, std::vector<JointPose>& pose) const {
    pose = rest;
    for (const JointMod& mod : mods) {
        JointPose& p = pose[size_t(mod.joint)];
        if (mod.offsetMode == JOINTMOD_LOCAL || mod.offsetMode == JOINTMOD_WORLD) p.offset += mod.offset;
        if (mod.offsetMode == JOINTMOD_LOCAL_OVERRIDE || mod.offsetMode == JOINTMOD_WORLD_OVERRIDE) p.offset = mod.offset;
        if (mod.rotationMode == JOINTMOD_LOCAL || mod.rotationMode == JOINTMOD_WORLD) p.axis = mod.rotation * p.axis;
        if (mod.rotationMode == JOINTMOD_LOCAL_OVERRIDE || mod.rotationMode == JOINTMOD_WORLD_OVERRIDE) {
            p.axis = mod.rotation;
        }
        if (mod.spinning) {
            int elapsed = time - mod.spinStart;
            if (mod.spinDuration > 0) elapsed = std::min(elapsed, mod.spinDuration);
            elapsed = std::max(elapsed, 0);
            const float seconds = static_cast<float>(elapsed) * 0.001f;
            const hxVec3 turned = mod.angularVelocity * seconds;
            p.axis = hxAngles(turned.x, turned.y, turned.z).ToMat3() * p.axis;
        }
    }
    // Collapsed joints take their target's pose after the target's own modifiers.
    for (const JointMod& mod : mods) {
        if (mod.collapseTo >= 0) pose[size_t(mod.joint)] = pose[size_t(mod.collapseTo)];
    }
}

namespace {

// The axis rows become the columns of the rotation part; the translation is column 3.
void ToJointMat(const hxVec3& offset, const hxMat3& axis, hxJointMat& out) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out(r, c) = axis[c][r];
    }
    out.SetTranslation(offset);
}

}  // namespace

bool hxAnimator::BuildFrame(int time, bool force) const {
    if (model == nullptr || rest.empty()) return false;
    if (!force && !jointsDirty && builtTime == time) return false;
    if (!force && !jointsDirty && builtTime >= 0 && !SpinsAt(time) && !SpinsAt(builtTime)) {
        builtTime = time;
        return false;
    }
    PoseAt(time, framePose);
    frame.resize(framePose.size());
    for (size_t i = 0; i < framePose.size(); i++) ToJointMat(framePose[i].offset, framePose[i].axis, frame[i]);
    builtTime = time;
    jointsDirty = false;
    return true;
}

void hxAnimator::JointFrame(int& numJoints, const hxJointMat*& joints) const {
    numJoints = static_cast<int>(frame.size());
    joints = frame.empty() ? nullptr : frame.data();
}

bool hxAnimator::JointTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) const {
    if (!IsValidJoint(joint)) {
        offset.Zero();
        axis = hxMat3::IDENTITY;
        return false;
    }
    BuildFrame(time, false);
    offset = framePose[size_t(joint)].offset;
    axis = framePose[size_t(joint)].axis;
    return true;
}

bool hxAnimator::JointLocalTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) const {
    if (!JointTransformAt(joint, time, offset, axis)) return false;
    const int parent = model->JointParent(joint);
    if (!IsValidJoint(parent)) return true;
    const JointPose& p = framePose[size_t(parent)];
    offset = (offset - p.offset) * p.axis.Transpose();
    axis = axis * p.axis.Transpose();
    return true;
}

void hxAnimator::ComputeFrameBounds(int time, hxBounds& bounds) const {
    if (model == nullptr) {
        bounds = hxBounds::ZERO;
        return;
    }
    bounds = model->GetBounds();
    if (BuildFrame(time, false) || !framePose.empty()) {
        for (const JointPose& p : framePose) bounds.AddPoint(p.offset);
    }
}

bool hxAnimator::IsAnimating(int time) const {
    if (model == nullptr || rest.empty()) return false;
    // A spin that ended since the last build still moves the joint to its final pose.
    return forceUpdate || jointsDirty || (builtTime != time && (SpinsAt(time) || SpinsAt(builtTime)));
}

void hxAnimator::RunFrameCommands(int, int) { frameCommandRuns++; }

bool hxAnimator::CreateAnimFrame(const hxAnim* anim, int numJoints, hxJointMat* joints, int time) const {
    if (anim == nullptr || joints == nullptr || numJoints != JointCount()) return false;
    std::vector<JointPose> pose;
    PoseAt(time, pose);
    for (int i = 0; i < numJoints; i++) ToJointMat(pose[size_t(i)].offset, pose[size_t(i)].axis, joints[i]);
    return true;
}

// ---- Save and restore --------------------------------------------------------------------------

void hxAnimator::Save(hxSaveGame* savefile) const {
    savefile->WriteString(modelDef != nullptr ? modelDef->GetName() : "");
    savefile->WriteBool(forceUpdate);
    savefile->WriteInt(static_cast<int32_t>(mods.size()));
    for (const JointMod& mod : mods) {
        savefile->WriteJoint(mod.joint);
        savefile->WriteInt(mod.offsetMode);
        savefile->WriteVec3(mod.offset);
        savefile->WriteInt(mod.rotationMode);
        savefile->WriteMat3(mod.rotation);
        savefile->WriteBool(mod.spinning);
        savefile->WriteVec3(mod.angularVelocity);
        savefile->WriteInt(mod.spinStart);
        savefile->WriteInt(mod.spinDuration);
        savefile->WriteJoint(mod.collapseTo);
    }
}

void hxAnimator::Restore(hxRestoreGame* savefile) {
    hxStr defName;
    savefile->ReadString(defName);
    if (defName.Length() > 0) {
        BindModelDef(defName.Text());
    } else {
        ReleaseData();
    }
    savefile->ReadBool(forceUpdate);
    // Each modifier is at least its 22 fields of 4 bytes.
    constexpr int MOD_BYTES = 4 * 22;
    const int count = savefile->ReadCount("joint modifiers", MOD_BYTES);
    for (int i = 0; i < count; i++) {
        JointMod mod;
        savefile->ReadJoint(mod.joint);
        savefile->ReadInt(mod.offsetMode);
        savefile->ReadVec3(mod.offset);
        savefile->ReadInt(mod.rotationMode);
        savefile->ReadMat3(mod.rotation);
        savefile->ReadBool(mod.spinning);
        savefile->ReadVec3(mod.angularVelocity);
        savefile->ReadInt(mod.spinStart);
        savefile->ReadInt(mod.spinDuration);
        savefile->ReadJoint(mod.collapseTo);
        // A modifier of a joint the model lacks would index past the pose.
        if (!IsValidJoint(mod.joint) || (mod.collapseTo != -1 && !IsValidJoint(mod.collapseTo))) {
            savefile->Error("joint modifier of joint %d out of range", mod.joint);
            return;
        }
        mods.push_back(mod);
    }
    jointsDirty = true;
}
