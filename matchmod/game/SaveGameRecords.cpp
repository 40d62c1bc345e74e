// The render entity, render light and sound reference in save games. Their records hold
// pointers to objects the engine owns, so every field is written on its own and every borrowed
// object by name; reading looks the names up again.
#include "matchmod/game/SaveGame.h"

#include "baselib/containers/Dict.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "gui/UserInterface.h"
#include "matchmod/entity/Entity.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderDefs.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundShader.h"

namespace {

const char* DeclName(const hxDecl* decl) { return decl != nullptr ? decl->GetName() : ""; }

const hxMaterial* MaterialNamed(const hxStr& name) {
    if (name.Length() == 0 || declManager == nullptr) return nullptr;
    return declManager->FindMaterial(name.Text(), true);
}

}  // namespace

void hxSaveGame::WriteRenderEntity(const hxRenderEntityParms& r) {
    WriteString(r.model != nullptr ? r.model->Name() : "");
    WriteInt(r.entityNum);
    WriteInt(r.bodyId);
    WriteBounds(r.bounds);
    // The callback is the entity's model callback or none; its data is never set by the game.
    WriteBool(r.callback != nullptr);
    for (int selector : r.viewSelectors) WriteInt(selector);
    WriteInt(static_cast<int32_t>(r.hideSurfaceMask));
    WriteVec3(r.origin);
    WriteMat3(r.axis);
    WriteString(DeclName(r.customShader));
    WriteString(DeclName(r.material2));
    WriteString(DeclName(r.material3));
    WriteString(DeclName(r.customSkin));
    WriteInt(r.selector);
    for (float parm : r.shaderParms) WriteFloat(parm);
    for (const hxUserInterface* gui : r.guis) {
        WriteBool(gui != nullptr);
        if (gui == nullptr) continue;
        WriteString(gui->SourceName());
        WriteDict(&gui->State());
    }
    WriteInt(r.numJoints);
    WriteFloat(r.modelDepthOffset);
    WriteBool(r.noSelfShadow);
    WriteBool(r.noShadow);
    WriteBool(r.noDynamicInteractions);
    WriteBool(r.forceUpdate);
    WriteInt(r.viewSelector5);
    WriteFloat(r.shadowLodDistanceSq);
    WriteInt(r.last);
}

void hxRestoreGame::ReadRenderEntity(hxRenderEntityParms& r, const hxDict* spawnArgs) {
    r = hxRenderEntityParms{};
    hxStr name;
    ReadString(name);
    if (name.Length() > 0 && renderModelManager != nullptr) r.model = renderModelManager->LookupModel(name.Text());
    ReadInt(r.entityNum);
    ReadInt(r.bodyId);
    ReadBounds(r.bounds);
    bool callback = false;
    ReadBool(callback);
    r.callback = callback ? &hxEntity::ModelCallback : nullptr;
    for (int& selector : r.viewSelectors) ReadInt(selector);
    int32_t mask = 0;
    ReadInt(mask);
    r.hideSurfaceMask = static_cast<uint32_t>(mask);
    ReadVec3(r.origin);
    ReadMat3(r.axis);
    ReadString(name);
    r.customShader = MaterialNamed(name);
    ReadString(name);
    r.material2 = MaterialNamed(name);
    ReadString(name);
    r.material3 = MaterialNamed(name);
    ReadString(name);
    r.customSkin = name.Length() > 0 && declManager != nullptr ? declManager->FindSkin(name.Text(), true) : nullptr;
    ReadInt(r.selector);
    for (float& parm : r.shaderParms) ReadFloat(parm);
    // Parms or a non-interactive state made the GUI a private copy when it spawned.
    const bool unique = spawnArgs != nullptr &&
                        (spawnArgs->MatchPrefix("gui_parm") != nullptr || spawnArgs->GetInt("gui_noninteractive") != 0);
    for (hxUserInterface*& gui : r.guis) {
        bool present = false;
        ReadBool(present);
        if (!present || failed) continue;
        ReadString(name);
        hxDict state;
        ReadDict(&state);
        if (failed || name.Length() == 0 || uiManager == nullptr) continue;
        gui = uiManager->LookupGui(name.Text(), true, unique, false);
        if (gui == nullptr) continue;
        for (int i = 0; i < state.Count(); i++) {
            const hxKeyValue* pair = state.PairAt(i);
            gui->SetStateText(pair->Key().Text(), pair->Value().Text());
        }
    }
    // The joints belong to the animator, which sets them again in its own restore.
    int32_t joints = 0;
    ReadInt(joints);
    ReadFloat(r.modelDepthOffset);
    ReadBool(r.noSelfShadow);
    ReadBool(r.noShadow);
    ReadBool(r.noDynamicInteractions);
    ReadBool(r.forceUpdate);
    ReadInt(r.viewSelector5);
    ReadFloat(r.shadowLodDistanceSq);
    ReadInt(r.last);
}

void hxSaveGame::WriteRenderLight(const hxRenderLightParms& l) {
    WriteMat3(l.axis);
    WriteVec3(l.origin);
    WriteInt(l.suppressInViewId);
    WriteInt(l.allowInViewId);
    WriteFloat(l.detailLevel);
    WriteBool(l.noShadows);
    WriteBool(l.noSpecular);
    WriteBool(l.noDynamicShadows);
    WriteBool(l.pointLight);
    WriteBool(l.parallel);
    WriteBool(l.globalLight);
    WriteVec3(l.lightRadius);
    WriteVec3(l.lightCenter);
    WriteVec3(l.target);
    WriteVec3(l.right);
    WriteVec3(l.up);
    WriteVec3(l.start);
    WriteVec3(l.end);
    WriteInt(l.lightId);
    WriteString(DeclName(l.material));
    for (float parm : l.shaderParms) WriteFloat(parm);
    WriteInt(l.soundEmitter);
}

void hxRestoreGame::ReadRenderLight(hxRenderLightParms& l) {
    l = hxRenderLightParms{};
    ReadMat3(l.axis);
    ReadVec3(l.origin);
    ReadInt(l.suppressInViewId);
    ReadInt(l.allowInViewId);
    ReadFloat(l.detailLevel);
    ReadBool(l.noShadows);
    ReadBool(l.noSpecular);
    ReadBool(l.noDynamicShadows);
    ReadBool(l.pointLight);
    ReadBool(l.parallel);
    ReadBool(l.globalLight);
    ReadVec3(l.lightRadius);
    ReadVec3(l.lightCenter);
    ReadVec3(l.target);
    ReadVec3(l.right);
    ReadVec3(l.up);
    ReadVec3(l.start);
    ReadVec3(l.end);
    ReadInt(l.lightId);
    hxStr material;
    ReadString(material);
    l.material = MaterialNamed(material);
    for (float& parm : l.shaderParms) ReadFloat(parm);
    ReadInt(l.soundEmitter);
}

void hxSaveGame::WriteRefSound(const hxRefSoundParms& sound) {
    WriteInt(sound.emitterHandle);
    WriteVec3(sound.origin);
    WriteVec3(sound.velocity);
    WriteInt(sound.listenerId);
    WriteString(sound.shader != nullptr ? sound.shader->GetName() : "");
    WriteFloat(sound.diversity);
    WriteBool(sound.waitForTrigger);
    WriteFloat(sound.parms.minDistance);
    WriteFloat(sound.parms.maxDistance);
    WriteFloat(sound.parms.volume);
    WriteFloat(sound.parms.frequencyShift);
    WriteFloat(sound.parms.shakes);
    WriteInt(sound.parms.soundShaderFlags);
    WriteInt(sound.parms.soundClass);
}

void hxRestoreGame::ReadRefSound(hxRefSoundParms& sound) {
    ReadInt(sound.emitterHandle);
    ReadVec3(sound.origin);
    ReadVec3(sound.velocity);
    ReadInt(sound.listenerId);
    hxStr shaderName;
    ReadString(shaderName);
    sound.shader = shaderName.Length() > 0 && declManager != nullptr ? declManager->FindSound(shaderName.Text(), true)
                                                                     : nullptr;
    ReadFloat(sound.diversity);
    ReadBool(sound.waitForTrigger);
    ReadFloat(sound.parms.minDistance);
    ReadFloat(sound.parms.maxDistance);
    ReadFloat(sound.parms.volume);
    ReadFloat(sound.parms.frequencyShift);
    ReadFloat(sound.parms.shakes);
    ReadInt(sound.parms.soundShaderFlags);
    ReadInt(sound.parms.soundClass);
}

// ---- Declarations and GUIs by name ------------------------------------------------------------

void hxSaveGame::WriteSkin(const hxDeclSkin* skin) { WriteString(DeclName(skin)); }

void hxSaveGame::WriteMaterial(const hxMaterial* material) { WriteString(DeclName(material)); }

void hxSaveGame::WriteUserInterface(const hxUserInterface* gui) {
    WriteBool(gui != nullptr);
    if (gui == nullptr) return;
    WriteString(gui->SourceName());
    WriteDict(&gui->State());
}

void hxRestoreGame::ReadSkin(const hxDeclSkin*& skin) {
    hxStr name;
    ReadString(name);
    skin = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    skin = declManager->FindSkin(name.Text(), true);
}

void hxRestoreGame::ReadMaterial(const hxMaterial*& material) {
    hxStr name;
    ReadString(name);
    material = failed ? nullptr : MaterialNamed(name);
}

void hxRestoreGame::ReadUserInterface(hxUserInterface*& gui) {
    gui = nullptr;
    bool present = false;
    ReadBool(present);
    if (!present || failed) return;
    hxStr name;
    ReadString(name);
    hxDict state;
    ReadDict(&state);
    if (failed || name.Length() == 0 || uiManager == nullptr) return;
    gui = uiManager->LookupGui(name.Text(), true, true, false);
    if (gui == nullptr) return;
    // Emptied first, so the state is the saved one, in the saved order.
    for (int i = gui->State().Count() - 1; i >= 0; i--) {
        const hxStr key = gui->State().PairAt(i)->Key();
        gui->RemoveStateKey(key.Text());
    }
    for (int i = 0; i < state.Count(); i++) {
        const hxKeyValue* pair = state.PairAt(i);
        gui->SetStateText(pair->Key().Text(), pair->Value().Text());
    }
}

void hxSaveGame::WriteRenderView(const hxRenderViewParms& view) {
    WriteInt(view.viewId);
    WriteInt(view.x);
    WriteInt(view.y);
    WriteInt(view.width);
    WriteInt(view.height);
    WriteFloat(view.fovX);
    WriteFloat(view.fovY);
    WriteVec3(view.viewOrigin);
    WriteMat3(view.viewAxis);
    WriteBool(view.cramZNear);
    WriteInt(view.time);
    for (float parm : view.shaderParms) WriteFloat(parm);
    WriteMaterial(view.globalMaterial);
}

void hxRestoreGame::ReadRenderView(hxRenderViewParms& view) {
    ReadInt(view.viewId);
    ReadInt(view.x);
    ReadInt(view.y);
    ReadInt(view.width);
    ReadInt(view.height);
    ReadFloat(view.fovX);
    ReadFloat(view.fovY);
    ReadVec3(view.viewOrigin);
    ReadMat3(view.viewAxis);
    ReadBool(view.cramZNear);
    ReadInt(view.time);
    for (float& parm : view.shaderParms) ReadFloat(parm);
    ReadMaterial(view.globalMaterial);
}
