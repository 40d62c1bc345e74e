// The render world's share of render demos on this build: the load-map record, written when a
// recording starts and read back to load the same map. Frames and definitions come with the
// renderer's front end.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "framework/DemoTokens.h"
#include "framework/files/DemoFile.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/PathValidator.h"
#include "renderer/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "framework/decl/DeclSkin.h"

#include <memory>

void hxRenderWorldLocal::WriteWorldToDemo(hxDemoFile* demo) {
    if (demo == nullptr) return;
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteInt(RDEMO_CMD_LOADMAP);
    demo->WriteIndexedString(mapName.c_str());
}

bool hxRenderWorldLocal::PlayDemoCommand(hxDemoFile* demo, hxRenderViewParms*, hxRenderViewParms*, int*) {
    int32_t command = -1;
    if (demo == nullptr || demo->ReadInt(command) != 4) return false;
    if (command != RDEMO_CMD_LOADMAP) {
        hxLib::Error("hxRenderWorld::PlayDemoCommand: unknown command %i", int(command));
        return false;
    }
    const char* name = demo->ReadIndexedString();
    // The name comes from a file: it stays below the search path.
    if (name != nullptr && hxIsSafeRelativePath(name)) InitFromMap(name);
    return false;
}

// The record holds borrowed pointers, so each is a word saying whether there is one, and its
// name follows the record.
void hxRenderWorldLocal::SaveRenderLightToFile(hxDemoFile* file, const hxRenderLightParms& light) const {
    if (file == nullptr) return;
    file->WriteMat3(light.axis);
    file->WriteVec3(light.origin);
    file->WriteInt(light.suppressInViewId);
    file->WriteInt(light.allowInViewId);
    file->WriteFloat(light.detailLevel);
    file->WriteBool(light.noShadows);
    file->WriteBool(light.noSpecular);
    file->WriteBool(light.pointLight);
    file->WriteBool(light.parallel);
    for (const hxVec3* v : {&light.lightRadius, &light.lightCenter, &light.target, &light.right, &light.up, &light.start,
                            &light.end}) {
        file->WriteVec3(*v);
    }
    file->WriteInt(light.prelightModel != nullptr ? 1 : 0);
    file->WriteInt(light.lightId);
    file->WriteInt(light.material != nullptr ? 1 : 0);
    for (float parm : light.shaderParms) file->WriteFloat(parm);
    file->WriteInt(light.soundEmitter);
    if (light.prelightModel != nullptr) file->WriteIndexedString(light.prelightModel->Name());
    if (light.material != nullptr) file->WriteIndexedString(light.material->GetName());
}

void hxRenderWorldLocal::LoadRenderLightFromFile(hxDemoFile* file, hxRenderLightParms& light) const {
    if (file == nullptr) return;
    file->ReadMat3(light.axis);
    file->ReadVec3(light.origin);
    int32_t value = 0;
    file->ReadInt(value);
    light.suppressInViewId = value;
    file->ReadInt(value);
    light.allowInViewId = value;
    file->ReadFloat(light.detailLevel);
    file->ReadBool(light.noShadows);
    file->ReadBool(light.noSpecular);
    file->ReadBool(light.pointLight);
    file->ReadBool(light.parallel);
    for (hxVec3* v : {&light.lightRadius, &light.lightCenter, &light.target, &light.right, &light.up, &light.start,
                      &light.end}) {
        file->ReadVec3(*v);
    }
    int32_t hasModel = 0;
    int32_t hasMaterial = 0;
    file->ReadInt(hasModel);
    file->ReadInt(value);
    light.lightId = value;
    file->ReadInt(hasMaterial);
    for (float& parm : light.shaderParms) file->ReadFloat(parm);
    file->ReadInt(value);
    light.soundEmitter = value;
    light.prelightModel = nullptr;
    light.material = nullptr;
    if (hasModel != 0) {
        const char* name = file->ReadIndexedString();
        if (name != nullptr && renderModelManager != nullptr) light.prelightModel = renderModelManager->LookupModel(name);
    }
    if (hasMaterial != 0) {
        const char* name = file->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) light.material = declManager->FindMaterial(name, true);
    }
}

namespace {

// A joint is a 3x4 matrix of floats in the record.
constexpr int JOINT_FLOATS = 12;

int32_t Presence(const void* pointer) { return pointer != nullptr ? 1 : 0; }

}  // namespace

void hxRenderWorldLocal::WriteRenderEntity(hxDemoFile* demo, int handle, const hxRenderEntityParms& p) const {
    if (demo == nullptr) return;
    demo->WriteInt(handle);
    demo->WriteInt(Presence(p.model));
    demo->WriteInt(p.entityNum);
    demo->WriteInt(p.bodyId);
    demo->WriteVec3(p.bounds[1]);   // the maximum first
    demo->WriteVec3(p.bounds[0]);
    demo->WriteInt(p.callback != nullptr ? 1 : 0);
    demo->WriteInt(Presence(p.callbackData));
    for (int selector : p.viewSelectors) demo->WriteInt(selector);
    demo->WriteInt(static_cast<int32_t>(p.hideSurfaceMask));
    demo->WriteVec3(p.origin);
    demo->WriteMat3(p.axis);
    demo->WriteInt(Presence(p.customShader));
    demo->WriteInt(Presence(p.material2));
    demo->WriteInt(Presence(p.material3));
    demo->WriteInt(Presence(p.customSkin));
    demo->WriteInt(p.selector);
    for (float parm : p.shaderParms) demo->WriteFloat(parm);
    for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) demo->WriteInt(0);
    demo->WriteInt(Presence(p.remoteRenderView));
    const int numJoints = p.joints != nullptr ? p.numJoints : 0;
    demo->WriteInt(numJoints);
    demo->WriteInt(Presence(p.joints));
    demo->WriteFloat(p.modelDepthOffset);
    demo->WriteBool(p.noSelfShadow);
    demo->WriteBool(p.noShadow);
    demo->WriteBool(p.noDynamicInteractions);
    demo->WriteBool(p.forceUpdate);
    demo->WriteInt(p.viewSelector5);
    demo->WriteFloat(p.shadowLodDistanceSq);
    demo->WriteInt(p.last);
    if (p.model != nullptr) demo->WriteIndexedString(p.model->Name());
    for (const hxMaterial* m : {p.customShader, p.material2, p.material3}) {
        if (m != nullptr) demo->WriteIndexedString(m->GetName());
    }
    if (p.customSkin != nullptr) demo->WriteIndexedString(p.customSkin->GetName());
    for (int j = 0; j < numJoints; j++) {
        for (int k = 0; k < JOINT_FLOATS; k++) demo->WriteFloat(p.joints[j].mat[k]);
    }
}

void hxRenderWorldLocal::ReadRenderEntity(hxDemoFile* demo) {
    if (demo == nullptr) return;
    int32_t handle = 0;
    demo->ReadInt(handle);
    if (handle < 0) hxLib::Error("ReadRenderEntity: index < 0");
    if (handle > MAX_RENDER_DEF_HANDLE) hxLib::Error("ReadRenderEntity: index %i > %i", int(handle), MAX_RENDER_DEF_HANDLE);
    hxRenderEntityParms p;
    int32_t value = 0;
    int32_t hasModel = 0;
    demo->ReadInt(hasModel);
    demo->ReadInt(value);
    p.entityNum = value;
    demo->ReadInt(value);
    p.bodyId = value;
    hxVec3 maxs;
    hxVec3 mins;
    demo->ReadVec3(maxs);
    demo->ReadVec3(mins);
    p.bounds = hxBounds(mins, maxs);
    demo->ReadInt(value);   // the callback and its data are the game's, never the demo's
    demo->ReadInt(value);
    for (int& selector : p.viewSelectors) {
        demo->ReadInt(value);
        selector = value;
    }
    demo->ReadInt(value);
    p.hideSurfaceMask = static_cast<uint32_t>(value);
    demo->ReadVec3(p.origin);
    demo->ReadMat3(p.axis);
    int32_t hasMaterial[3] = {};
    for (int32_t& has : hasMaterial) demo->ReadInt(has);
    int32_t hasSkin = 0;
    demo->ReadInt(hasSkin);
    demo->ReadInt(value);
    p.selector = value;
    for (float& parm : p.shaderParms) demo->ReadFloat(parm);
    for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) demo->ReadInt(value);
    demo->ReadInt(value);   // the remote view is the game's
    int32_t numJoints = 0;
    demo->ReadInt(numJoints);
    demo->ReadInt(value);
    demo->ReadFloat(p.modelDepthOffset);
    demo->ReadBool(p.noSelfShadow);
    demo->ReadBool(p.noShadow);
    demo->ReadBool(p.noDynamicInteractions);
    demo->ReadBool(p.forceUpdate);
    demo->ReadInt(value);
    p.viewSelector5 = value;
    demo->ReadFloat(p.shadowLodDistanceSq);
    demo->ReadInt(value);
    p.last = value;
    if (hasModel != 0) {
        const char* name = demo->ReadIndexedString();
        if (name != nullptr && renderModelManager != nullptr) p.model = renderModelManager->LookupModel(name);
    }
    const hxMaterial** materials[3] = {&p.customShader, &p.material2, &p.material3};
    for (int i = 0; i < 3; i++) {
        if (hasMaterial[i] == 0) continue;
        const char* name = demo->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) *materials[i] = declManager->FindMaterial(name, true);
    }
    if (hasSkin != 0) {
        const char* name = demo->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) p.customSkin = declManager->FindSkin(name, true);
    }
    // The joints are the model's: a count it does not have is a damaged record, refused before
    // anything is allocated.
    const int modelJoints = p.model != nullptr ? p.model->JointCount() : 0;
    if (numJoints < 0 || numJoints > modelJoints) {
        hxLib::Error("ReadRenderEntity: %i joints for a model of %i", int(numJoints), modelJoints);
    }
    if (static_cast<int>(demoJoints.size()) <= handle) demoJoints.resize(static_cast<size_t>(handle) + 1);
    demoJoints[static_cast<size_t>(handle)].reset();
    if (numJoints > 0) {
        auto joints = std::make_unique<hxJointMat[]>(static_cast<size_t>(numJoints));
        for (int j = 0; j < numJoints; j++) {
            for (int k = 0; k < JOINT_FLOATS; k++) demo->ReadFloat(joints[j].mat[k]);
        }
        p.joints = joints.get();
        p.numJoints = numJoints;
        demoJoints[static_cast<size_t>(handle)] = std::move(joints);
    }
    if (p.model == nullptr) return;   // an entity without a model cannot be updated
    UpdateEntityDef(handle, p);
}
