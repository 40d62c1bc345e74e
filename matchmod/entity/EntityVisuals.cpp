// The entity's render entity in the render world: the refresh after every change, handing the
// record over and withdrawing it, the model, skin, colour and shader-parm setters, hiding, the
// model callback and the entity's own view.
#include "matchmod/entity/Entity.h"

#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/Physics_Actor.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"

// =============================================================================================
// The refresh and the render entity
// =============================================================================================

void hxEntity::RefreshVisualsAndSound() {
    RefreshModel();
    RefreshSoundEmitter();
}

// Changes only the entity's own record and sets the flag; SubmitVisuals hands the record to the
// render world later, so several changes in one frame cost one update.
void hxEntity::RefreshModel() {
    SyncRenderTransform();
    HookModelCallback();
    numPVSAreas = -1;
    EnableThinking(TH_UPDATEVISUALS);
}

// A player or other actor riding a master turns its view along with it. If the master turned 10
// degrees, a view delta of 30 becomes 40, and the undo of a blocked step subtracts the same yaw
// again.
void hxEntity::SyncFromPhysics(bool undo) {
    if (IsType(hxActor::Type) && IsAttached() && physics != nullptr && physics->IsType(hxPhysics_Actor::Type)) {
        hxActor* actor = static_cast<hxActor*>(this);
        hxAngles delta = actor->ViewAngleDelta();
        const float yaw = static_cast<const hxPhysics_Actor*>(physics)->MasterDeltaYaw();
        delta.yaw += undo ? -yaw : yaw;
        actor->SetViewAngleDelta(delta);
    }
    RefreshVisualsAndSound();
}

void hxEntity::SubmitVisuals() {
    if (!gameLocal.newFrame) return;
    // With several game frames to one drawn frame, only the last one updates. An entity without a
    // def is let through earlier, so that it gets one.
    if (!gameLocal.isLastFrame && modelDefHandle != -1) return;
    if (gameLocal.isServer) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        // Another instance than the local player's is not drawn. Returning before the flag is
        // cleared leaves a pending update pending.
        if (local != nullptr && local->CurrentInstance() != CurrentInstance()) {
            DropModelDef();
            return;
        }
    }
    // In these playbacks only instance 0 is shown.
    if (((gameLocal.demoState == 2 && gameLocal.serverDemo) || gameLocal.isRepeaterClient) && instance != 0) {
        DropModelDef();
        return;
    }
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    // Cleared before the checks below, so a hidden entity or one without a model uses up its
    // request; Reveal and AssignModel therefore ask for a new one.
    DisableThinking(TH_UPDATEVISUALS);

    // Resolved now: a camera target removed since it was named simply shows nothing.
    if (hxEntity* target = cameraTarget.GetEntity()) renderEntity.remoteRenderView = target->CameraViewOf();
    if (renderEntity.model == nullptr || HasFlag(EF_HIDDEN) || gameLocal.renderWorld == nullptr) return;
    if (modelDefHandle == -1) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    } else {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    }
}

// The flag goes first because SubmitVisuals does nothing without it. If the frame checks there
// hold the update back, the flag stays set for a later think.
void hxEntity::RequestVisualUpdate() {
    EnableThinking(TH_UPDATEVISUALS);
    SubmitVisuals();
}

void hxEntity::ReleaseVisuals() {
    DropLightDef();
    DropModelDef();
    // A request left pending would make the next SubmitVisuals create the def again.
    DisableThinking(TH_UPDATEVISUALS);
}

// The handle is -1 exactly while no def is held, which makes a second call harmless and the next
// submit create a new def.
void hxEntity::DropModelDef() {
    if (modelDefHandle == -1) return;
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandle);
    modelDefHandle = -1;
    // The list is a ring whose head is clientEntities itself, so the walk ends on coming back to
    // it. The client entities bound here give up their render handles along with the model.
    for (const hxLinkNode<wzClientEntity>* node = clientEntities.NextNode(); node != &clientEntities;
         node = node->NextNode()) {
        if (wzClientEntity* bound = node->Owner()) bound->FreeRenderHandles();
    }
}

// A null, empty or unknown name leaves the entity without a model and with zero bounds.
void hxEntity::AssignModel(const char* modelName) {
    DropModelDef();
    hxRenderModel* model = renderModelManager != nullptr && modelName != nullptr && modelName[0] != '\0'
                               ? renderModelManager->LookupModel(modelName)
                               : nullptr;
    if (model != nullptr) model->Reset();
    renderEntity.model = model;
    // The callback and joints belonged to the old model. They are cleared before GetBounds is
    // handed the record, and the refresh at the end hooks the callback again.
    renderEntity.callback = nullptr;
    renderEntity.joints = nullptr;
    renderEntity.numJoints = 0;
    renderEntity.bounds = model != nullptr ? model->GetBounds(&renderEntity) : hxBounds::ZERO;
    RefreshVisualsAndSound();
}

void hxEntity::AssignSkin(const hxDeclSkin* skin) {
    renderEntity.customSkin = skin;
    RefreshVisualsAndSound();
}

// Parms 0 to 2 are also the colour and parm 3 the fourth colour component, so writing those here
// changes what ColorVec3 and ColorVec4 return.
void hxEntity::AssignShaderParm(int index, float value) {
    // Taken as unsigned, so a negative index is out of range too.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(MAX_ENTITY_SHADER_PARMS)) {
        gameLocal.Warning("shader parm index (%d) out of range", index);
        return;
    }
    renderEntity.shaderParms[index] = value;
    RefreshVisualsAndSound();
}

// Parm 3 keeps its value; AssignColorVec4 sets it too.
void hxEntity::AssignColorRGB(float red, float green, float blue) {
    renderEntity.shaderParms[0] = red;
    renderEntity.shaderParms[1] = green;
    renderEntity.shaderParms[2] = blue;
    RefreshVisualsAndSound();
}

void hxEntity::AssignColorVec3(const hxVec3& color) {
    AssignColorRGB(color.x, color.y, color.z);
    RefreshVisualsAndSound();
}

hxVec3 hxEntity::ColorVec3() const {
    return hxVec3(renderEntity.shaderParms[0], renderEntity.shaderParms[1], renderEntity.shaderParms[2]);
}

void hxEntity::AssignColorVec4(const hxVec4& color) {
    for (int i = 0; i < 4; i++) renderEntity.shaderParms[i] = color[i];
    RefreshVisualsAndSound();
}

hxVec4 hxEntity::ColorVec4() const {
    return hxVec4(renderEntity.shaderParms[0], renderEntity.shaderParms[1], renderEntity.shaderParms[2],
                  renderEntity.shaderParms[3]);
}

void hxEntity::Conceal() {
    if (HasFlag(EF_HIDDEN)) return;
    SetFlag(EF_HIDDEN, true);
    // Withdrawn here because SubmitVisuals merely returns for a hidden entity and would leave the
    // old def in the world.
    DropModelDef();
    RefreshVisualsAndSound();
}

void hxEntity::Reveal() {
    if (!HasFlag(EF_HIDDEN)) return;
    SetFlag(EF_HIDDEN, false);
    // Conceal gave up the def, so the submit this asks for creates a new one.
    RefreshVisualsAndSound();
}

// Adds the surfaces' bits to the mask in the record alone; no update is requested here, so the
// render world sees the mask with the next submit.
void hxEntity::HideSurfaceNamed(const char* surfaceName) {
    if (renderEntity.model == nullptr || surfaceName == nullptr || surfaceName[0] == '\0') return;
    renderEntity.hideSurfaceMask |= renderEntity.model->SurfaceUsesMaterial(surfaceName);
}

void hxEntity::ShowSurfaceNamed(const char* surfaceName) {
    if (renderEntity.model == nullptr || surfaceName == nullptr || surfaceName[0] == '\0') return;
    // Clears the bits whoever set them: with one name hiding bits 5 and another bits 4, showing
    // the second leaves 1, and the first is partly visible again.
    renderEntity.hideSurfaceMask &= ~renderEntity.model->SurfaceUsesMaterial(surfaceName);
}

// The renderer hands back only the record, so the entity is found through the number stored in it.
// A null record counts as -1, and the range is checked before the table is indexed.
bool hxEntity::ModelCallback(hxRenderEntityParms* record, const hxRenderViewParms*) {
    const int number = record != nullptr ? record->entityNum : -1;
    hxEntity* entity = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (entity == nullptr) {
        gameLocal.Error("hxEntity::ModelCallback: callback with NULL game entity '%d'", number);
        return false;
    }
    return entity->BuildAnimatorFrame();
}

void hxEntity::ApplyGuiKeys(hxUserInterface* gui, const hxDict& args) {
    // The whole key is the name of the GUI state, so "gui_parm1" sets the state "gui_parm1". The
    // caller must pass a GUI that exists.
    for (const hxKeyValue* kv = args.MatchPrefix("gui_parm"); kv != nullptr; kv = args.MatchPrefix("gui_parm", kv)) {
        gui->SetStateText(kv->Key().Text(), common->GetLocalizedString(kv->Value().Text()));
    }
    gui->SetStateFlag("noninteractive", args.GetInt("gui_noninteractive", "0") != 0);
    gui->SetActive(gameLocal.gameTime, false);
}

// FireTargets calls this on each target it has fired, if that target still exists. GUI slots may
// be empty.
void hxEntity::NotifyGuisChanged() {
    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui != nullptr) gui->NotifyStateChanged(gameLocal.gameTime);
    }
}
