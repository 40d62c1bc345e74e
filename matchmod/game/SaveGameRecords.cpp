// The render entity, render light and sound reference in save games. Their records hold
// pointers to objects the engine owns, so every field is written on its own and every borrowed
// object by name; reading looks the names up again.
#include "matchmod/game/SaveGame.h"

#include "baselib/containers/Dict.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclMatType.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclTable.h"
#include "matchmod/anim/DeclModelDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderDefs.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundShader.h"

namespace {

// Saves engine records as a plain run of values and reads them back. Each writer has a reader that
// makes the matching calls in the same order; no field names are passed, so a field added, dropped
// or moved on one side must change on the other at the same place. The larger records open with a
// sync id that the reader checks under its own name. A null object is written as an empty name,
// which reads back as null. Many of the lookups are also skipped once the restore's failed flag is
// set.
const char* DeclName(const hxDecl* decl) { return decl != nullptr ? decl->GetName() : ""; }

// An empty name stands for a null material, so it returns null without a lookup. The same goes for
// a missing declaration manager.
const hxMaterial* MaterialNamed(const hxStr& name) {
    if (name.Length() == 0 || declManager == nullptr) return nullptr;
    return declManager->FindMaterial(name.Text(), true);
}

}  // namespace

// The callback, its data, the remote view and the joints are not written; ReadRenderEntity clears
// them instead.
void hxSaveGame::WriteRenderEntity(const hxRenderEntityParms& r) {
    WriteSyncId();
    WriteModel(r.model);
    WriteInt(r.entityNum);
    WriteInt(r.bodyId);
    WriteBounds(r.bounds);
    // No count goes before the values. The reader loops over its own array, so a change to the
    // array's length changes the record.
    for (int selector : r.viewSelectors) WriteInt(selector);
    // The cast keeps the bits: a mask of 0xFFFFFFFF is passed on as -1, and the reader's cast back
    // to unsigned gives 0xFFFFFFFF again.
    WriteInt(static_cast<int32_t>(r.hideSurfaceMask));
    WriteVec3(r.origin);
    WriteMat3(r.axis);
    WriteString(DeclName(r.customShader));
    WriteString(DeclName(r.material2));
    WriteString(DeclName(r.material3));
    WriteString(DeclName(r.customSkin));
    WriteInt(r.selector);
    for (float parm : r.shaderParms) WriteFloat(parm);
    // A GUI slot takes a varying amount of the file: an empty slot is a sync id and an empty name,
    // a filled one also carries a flag and the GUI's own state.
    for (const hxUserInterface* gui : r.guis) WriteUserInterface(gui);
    WriteFloat(r.modelDepthOffset);
    WriteBool(r.noSelfShadow);
    WriteBool(r.noShadow);
    WriteBool(r.noDynamicInteractions);
    WriteBool(r.forceUpdate);
    WriteInt(r.viewSelector5);
    WriteFloat(r.shadowLodDistanceSq);
    WriteInt(r.last);
}

// Fields that are not assigned here keep what the caller left in them. The spawn arguments are
// only handed on to the GUIs and may be null.
void hxRestoreGame::ReadRenderEntity(hxRenderEntityParms& r, const hxDict* spawnArgs) {
    ReadSyncId("ReadRenderEntity");
    // Pointers into the game and the animator mean nothing in a new session: the owner's own
    // restore hooks its callback and joints again.
    r.callback = nullptr;
    r.callbackData = nullptr;
    r.remoteRenderView = nullptr;
    r.joints = nullptr;
    // The count is cleared together with the joint pointer, so that it never describes an array
    // that is gone.
    r.numJoints = 0;
    ReadModel(r.model);
    hxStr name;
    ReadInt(r.entityNum);
    ReadInt(r.bodyId);
    ReadBounds(r.bounds);
    for (int& selector : r.viewSelectors) ReadInt(selector);
    // The mask is read into a signed value first because it was written as one.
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
    // Each GUI slot is overwritten, with null where the record holds an empty name. The spawn
    // arguments let the GUI's parameters be set again over its loaded state.
    for (hxUserInterface*& gui : r.guis) ReadUserInterface(gui, spawnArgs);
    ReadFloat(r.modelDepthOffset);
    ReadBool(r.noSelfShadow);
    ReadBool(r.noShadow);
    ReadBool(r.noDynamicInteractions);
    ReadBool(r.forceUpdate);
    ReadInt(r.viewSelector5);
    ReadFloat(r.shadowLodDistanceSq);
    ReadInt(r.last);
}

// The prelight model has no place in the record. The sound emitter is written as a number, not as
// an object.
void hxSaveGame::WriteRenderLight(const hxRenderLightParms& l) {
    WriteSyncId();
    WriteMat3(l.axis);
    WriteVec3(l.origin);
    WriteInt(l.suppressInViewId);
    WriteInt(l.allowInViewId);
    WriteBool(l.noShadows);
    WriteBool(l.noSpecular);
    WriteBool(l.noDynamicShadows);
    WriteBool(l.pointLight);
    WriteBool(l.parallel);
    WriteBool(l.globalLight);
    WriteFloat(l.detailLevel);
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
    ReadSyncId("ReadRenderLight");
    // Nothing in the record can refill this pointer, so it is cleared rather than left as the
    // caller had it.
    l.prelightModel = nullptr;
    ReadMat3(l.axis);
    ReadVec3(l.origin);
    ReadInt(l.suppressInViewId);
    ReadInt(l.allowInViewId);
    ReadBool(l.noShadows);
    ReadBool(l.noSpecular);
    ReadBool(l.noDynamicShadows);
    ReadBool(l.pointLight);
    ReadBool(l.parallel);
    ReadBool(l.globalLight);
    ReadFloat(l.detailLevel);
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

// The reserved float, the frequency shift and the spare ints stay as the owner has them.
void hxSaveGame::WriteRefSound(const hxRefSoundParms& sound) {
    WriteSyncId();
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
    WriteFloat(sound.parms.shakes);
    WriteInt(sound.parms.soundShaderFlags);
    WriteInt(sound.parms.soundClass);
}

// Reads straight into the owner's structure, so the fields the record leaves out are neither read
// nor reset here.
void hxRestoreGame::ReadRefSound(hxRefSoundParms& sound) {
    ReadSyncId("ReadRefSound");
    ReadInt(sound.emitterHandle);
    ReadVec3(sound.origin);
    ReadVec3(sound.velocity);
    ReadInt(sound.listenerId);
    hxStr shaderName;
    ReadString(shaderName);
    // The name is read before this test, so the fields after it are found whether or not a shader
    // is looked up.
    sound.shader = shaderName.Length() > 0 && declManager != nullptr ? declManager->FindSound(shaderName.Text(), true)
                                                                     : nullptr;
    ReadFloat(sound.diversity);
    ReadBool(sound.waitForTrigger);
    ReadFloat(sound.parms.minDistance);
    ReadFloat(sound.parms.maxDistance);
    ReadFloat(sound.parms.volume);
    ReadFloat(sound.parms.shakes);
    ReadInt(sound.parms.soundShaderFlags);
    ReadInt(sound.parms.soundClass);
}

// ---- Declarations and GUIs by name ------------------------------------------------------------

void hxSaveGame::WriteSkin(const hxDeclSkin* skin) { WriteString(DeclName(skin)); }

// The single-name records have no sync id of their own. A call out of step with its reader is
// therefore not caught here, only at a later sync check.
void hxSaveGame::WriteMaterial(const hxMaterial* material) { WriteString(DeclName(material)); }

// The kind of declaration is not written, only its name: the reader called decides which kind is
// looked up.
void hxSaveGame::WriteMaterialType(const wzDeclMatType* materialType) { WriteString(DeclName(materialType)); }

void hxSaveGame::WriteTable(const hxDeclTable* table) { WriteString(DeclName(table)); }

void hxSaveGame::WriteSoundShader(const hxSoundShader* shader) { WriteString(DeclName(shader)); }

void hxSaveGame::WriteModelDef(const hxDeclModelDef* modelDef) { WriteString(DeclName(modelDef)); }

// A model gives its name through Name(), so DeclName does not serve here, but null becomes the
// same empty name.
void hxSaveGame::WriteModel(const hxRenderModel* model) { WriteString(model != nullptr ? model->Name() : ""); }

// The effect declaration's name comes last, which lets the reader return early after it without
// leaving fields unread.
void hxSaveGame::WriteRenderEffect(const hxRenderEffectParms& r) {
    WriteSyncId();
    WriteFloat(r.startTime);
    WriteInt(r.hideInViewId);
    WriteInt(r.showOnlyInViewId);
    WriteInt(r.ownerEntityId);
    WriteVec3(r.origin);
    WriteMat3(r.axis);
    WriteVec3(r.auxVector);
    WriteVec3(r.endOrigin);
    WriteFloat(r.attenuation);
    WriteBool(r.hasEndOrigin);
    WriteBool(r.loop);
    WriteBool(r.fromEffectEntity);
    WriteBool(r.inConnectedPvs);
    WriteInt(r.depthHackViewId);
    WriteFloat(r.auxValue);
    WriteInt(r.soundEmitter);
    for (float parm : r.shaderParms) WriteFloat(parm);
    WriteString(DeclName(r.declEffect));
}

// Takes the unique flag from the GUI itself. The null test comes first, as IsUniqueGui cannot be
// called without an object; the false it gives for null is never written.
void hxSaveGame::WriteUserInterface(const hxUserInterface* gui) {
    WriteUserInterface(gui, gui != nullptr && gui->IsUniqueGui());
}

// The order is sync id, source name, unique flag, state. The flag is what the reader passes to
// LookupGui, so it settles how the GUI is asked for on loading.
void hxSaveGame::WriteUserInterface(const hxUserInterface* gui, bool unique) {
    WriteSyncId();
    if (gui == nullptr) {
        // The empty name ends the record. ReadUserInterface returns on it before it reads a flag
        // or state.
        WriteString("");
        return;
    }
    WriteString(gui->SourceName());
    WriteBool(unique);
    if (!gui->SaveStateToSaveGame(file)) gameLocal.Error("hxSaveGame::WriteUserInterface: ui failed to write properly\n");
}

// The name is read before any test, so the file position moves on even when no lookup follows. The
// caller's pointer is cleared and never keeps an older skin.
void hxRestoreGame::ReadSkin(const hxDeclSkin*& skin) {
    hxStr name;
    ReadString(name);
    skin = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    skin = declManager->FindSkin(name.Text(), true);
}

// MaterialNamed already handles the empty name and the missing manager, leaving only the failed
// flag to test.
void hxRestoreGame::ReadMaterial(const hxMaterial*& material) {
    hxStr name;
    ReadString(name);
    material = failed ? nullptr : MaterialNamed(name);
}

void hxRestoreGame::ReadMaterialType(const wzDeclMatType*& materialType) {
    hxStr name;
    ReadString(name);
    materialType = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    materialType = declManager->FindMaterialType(name.Text(), true);
}

void hxRestoreGame::ReadTable(const hxDeclTable*& table) {
    hxStr name;
    ReadString(name);
    table = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    table = declManager->FindTable(name.Text(), true);
}

void hxRestoreGame::ReadSoundShader(const hxSoundShader*& shader) {
    hxStr name;
    ReadString(name);
    shader = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    shader = declManager->FindSound(name.Text(), true);
}

void hxRestoreGame::ReadModelDef(const hxDeclModelDef*& modelDef) {
    hxStr name;
    ReadString(name);
    modelDef = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    // FindType serves all kinds of declaration, so its result is narrowed here; a null or an
    // object of another class becomes null.
    modelDef = dynamic_cast<const hxDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name.Text(), false));
}

// Models come from the model manager, so this lookup depends on that manager and not on the
// declaration manager.
void hxRestoreGame::ReadModel(const hxRenderModel*& model) {
    hxStr name;
    ReadString(name);
    model = nullptr;
    if (failed || name.Length() == 0 || renderModelManager == nullptr) return;
    model = renderModelManager->LookupModel(name.Text());
}

void hxRestoreGame::ReadRenderEffect(hxRenderEffectParms& r) {
    ReadSyncId("ReadRenderEffect");
    ReadFloat(r.startTime);
    ReadInt(r.hideInViewId);
    ReadInt(r.showOnlyInViewId);
    ReadInt(r.ownerEntityId);
    ReadVec3(r.origin);
    ReadMat3(r.axis);
    ReadVec3(r.auxVector);
    ReadVec3(r.endOrigin);
    ReadFloat(r.attenuation);
    ReadBool(r.hasEndOrigin);
    ReadBool(r.loop);
    ReadBool(r.fromEffectEntity);
    ReadBool(r.inConnectedPvs);
    ReadInt(r.depthHackViewId);
    ReadFloat(r.auxValue);
    ReadInt(r.soundEmitter);
    for (float& parm : r.shaderParms) ReadFloat(parm);
    hxStr name;
    ReadString(name);
    // Cleared before the tests, so each way out leaves either the effect found or null.
    r.declEffect = nullptr;
    if (failed || name.Length() == 0 || declManager == nullptr) return;
    r.declEffect = declManager->FindEffect(name.Text(), true);
}

// The pointer is null on return unless the GUI was found and its state loaded. The spawn arguments
// are applied last, over that state; with null arguments the loaded state stands.
void hxRestoreGame::ReadUserInterface(hxUserInterface*& gui, const hxDict* args) {
    gui = nullptr;
    ReadSyncId("ReadUserInterface");
    hxStr name;
    ReadString(name);
    if (failed || name.Length() == 0) return;
    bool unique = false;
    ReadBool(unique);
    // Tested again because the flag just read decides which GUI is asked for.
    if (failed) return;
    gui = uiManager != nullptr ? uiManager->LookupGui(name.Text(), true, unique, false) : nullptr;
    // The GUI's state has no length of its own: without the GUI to read it the rest of the file
    // cannot be found.
    if (gui == nullptr || !gui->LoadStateFromSaveGame(file)) {
        // The GUI may have been found and only its state have failed; the caller then gets null,
        // not a half-loaded GUI.
        gui = nullptr;
        Error("hxSaveGame::ReadUserInterface: ui failed to read properly\n");
        return;
    }
    if (args != nullptr) {
        // Passing the last match back continues the search, so gui_parm1 and gui_parm2 are both
        // set. Their text is localized anew instead of coming from the save.
        for (const hxKeyValue* kv = args->MatchPrefix("gui_parm"); kv != nullptr; kv = args->MatchPrefix("gui_parm", kv))
            gui->SetStateText(kv->Key().Text(), common->GetLocalizedString(kv->Value().Text()));
        // Set whether or not the key is present, so the value loaded with the state never remains.
        gui->SetStateFlag("noninteractive", args->GetBool("gui_noninteractive"));
    }
    // Comes after the last change, so the GUI is notified once with everything in place.
    gui->NotifyStateChanged(gameLocal.gameTime);
}

// The global material is not part of the record; the reader sets it to null.
void hxSaveGame::WriteRenderView(const hxRenderViewParms& view) {
    WriteSyncId();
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
}

void hxRestoreGame::ReadRenderView(hxRenderViewParms& view) {
    ReadSyncId("ReadRenderView");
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
    // As in the other records, the number of values comes from the array itself.
    for (float& parm : view.shaderParms) ReadFloat(parm);
    // The global material is the game's, set again when the view is next built.
    view.globalMaterial = nullptr;
}
