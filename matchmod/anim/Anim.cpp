#include "matchmod/anim/Anim.h"

#include "framework/decl/DeclManager.h"
#include "renderer/ModelManager.h"
#include "matchmod/GameLocal.h"

#include <algorithm>

hxAnimManager animationLib;
wzLipSyncData lipSyncData;
hxStr hxVisemeSetName;

void hxAnimManager::ListModelDefs(const hxCmdArgs& args) { declManager->ListType(args, DECL_MODELDEF); }
void hxAnimManager::PrintModelDefs(const hxCmdArgs& args) { declManager->PrintType(args, DECL_MODELDEF); }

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

const char* hxAnimator::JointNameOf(int joint) const { return model != nullptr ? model->GetJointName(joint) : ""; }

void hxAnimator::SetModel(const hxRenderModel* renderModel) {
    model = renderModel;
    frame.assign(model != nullptr ? size_t(std::max(model->NumJoints(), 0)) : 0, JointPose{});
}

int hxAnimator::FindJoint(const char* name) const {
    if (model == nullptr || name == nullptr) return -1;
    for (int i = 0; i < JointCount(); i++) {
        if (hxStr::Compare(model->GetJointName(i), name) == 0) return i;
    }
    return -1;
}

bool hxAnimator::JointTransformAt(int joint, int, hxVec3& offset, hxMat3& axis) const {
    if (joint < 0 || joint >= JointCount()) {
        offset.Zero();
        axis = hxMat3::IDENTITY;
        return false;
    }
    offset = frame[size_t(joint)].offset;
    axis = frame[size_t(joint)].axis;
    return true;
}

void hxAnimator::SetJointTransform(int joint, const hxVec3& newOffset, const hxMat3& newAxis) {
    if (joint < 0 || joint >= JointCount()) return;
    frame[size_t(joint)].offset = newOffset;
    frame[size_t(joint)].axis = newAxis;
}
