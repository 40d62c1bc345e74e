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
