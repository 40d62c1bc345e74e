// The entity's render entity and sound emitter as far as its base needs them: the refresh after
// every change, handing the render entity to the render world, the model and colour setters,
// hiding, and starting and placing its sounds.
#include "matchmod/entity/Entity.h"

#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/entity/ClientEntity.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderWorld.h"
#include "sound/SoundSystem.h"

namespace {

// The sound world the game plays in.
constexpr int GAME_SOUND_WORLD = 1;
// Surfaces a hide mask can name.
constexpr int MAX_MASKED_SURFACES = 32;

// Bit i for every surface i (of the first 32) whose material has the name.
uint32_t SurfacesUsingMaterial(const hxRenderModel* model, const char* materialName) {
    uint32_t mask = 0;
    const int count = model->NumSurfaces() < MAX_MASKED_SURFACES ? model->NumSurfaces() : MAX_MASKED_SURFACES;
    for (int i = 0; i < count; i++) {
        const hxMaterial* material = model->SurfaceMaterial(i);
        if (material != nullptr && hxStr::Compare(material->GetName(), materialName) == 0) mask |= 1u << i;
    }
    return mask;
}

hxSoundEmitter* GameEmitter(int handle) {
    return soundSystem != nullptr ? soundSystem->EmitterForIndex(GAME_SOUND_WORLD, handle) : nullptr;
}

// A local player in another instance than the entity sees and hears nothing of it.
bool LocalPlayerElsewhere(const hxEntity* entity) {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    return gameLocal.isMultiplayer && local != nullptr && local->CurrentInstance() != entity->CurrentInstance();
}

}  // namespace

// =============================================================================================
// The refresh and the render entity
// =============================================================================================

void hxEntity::RefreshVisualsAndSound() {
    SyncRenderTransform();
    HookModelCallback();
    numPVSAreas = -1;
    EnableThinking(TH_UPDATEVISUALS);
    RefreshSoundEmitter();
}

void hxEntity::SubmitVisuals() {
    if (!gameLocal.newFrame) return;
    if (!gameLocal.isLastFrame && modelDefHandle != -1) return;
    if (gameLocal.isServer) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        if (local != nullptr && local->CurrentInstance() != CurrentInstance()) {
            DropModelDef();
            return;
        }
    }
    if (((gameLocal.demoState == 2 && gameLocal.serverDemo) || gameLocal.isRepeaterClient) && instance != 0) {
        DropModelDef();
        return;
    }
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    DisableThinking(TH_UPDATEVISUALS);

    // Resolved now: a camera target removed since it was named simply shows nothing.
    if (hxEntity* target = cameraTarget.GetEntity()) renderEntity.remoteRenderView = target->CameraViewOf();
    if (renderEntity.hModel == nullptr || HasFlag(EF_HIDDEN) || gameLocal.renderWorld == nullptr) return;
    if (modelDefHandle == -1) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    } else {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    }
}

void hxEntity::RequestVisualUpdate() {
    EnableThinking(TH_UPDATEVISUALS);
    SubmitVisuals();
}

void hxEntity::ReleaseVisuals() {
    DropLightDef();
    DropModelDef();
    DisableThinking(TH_UPDATEVISUALS);
}

void hxEntity::DropModelDef() {
    if (modelDefHandle == -1) return;
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandle);
    modelDefHandle = -1;
}

void hxEntity::AssignModel(const char* modelName) {
    DropModelDef();
    renderEntity.hModel = renderModelManager != nullptr && modelName != nullptr && modelName[0] != '\0'
                              ? renderModelManager->LookupModel(modelName)
                              : nullptr;
    renderEntity.callback = nullptr;
    renderEntity.numJoints = 0;
    renderEntity.bounds = renderEntity.hModel != nullptr ? renderEntity.hModel->GetBounds() : hxBounds::ZERO;
    RefreshVisualsAndSound();
}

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
    DropModelDef();
    RefreshVisualsAndSound();
}

void hxEntity::Reveal() {
    if (!HasFlag(EF_HIDDEN)) return;
    SetFlag(EF_HIDDEN, false);
    RefreshVisualsAndSound();
}

void hxEntity::HideSurfaceNamed(const char* surfaceName) {
    if (renderEntity.hModel == nullptr || surfaceName == nullptr || surfaceName[0] == '\0') return;
    renderEntity.hideSurfaceMask |= SurfacesUsingMaterial(renderEntity.hModel, surfaceName);
}

void hxEntity::ShowSurfaceNamed(const char* surfaceName) {
    if (renderEntity.hModel == nullptr || surfaceName == nullptr || surfaceName[0] == '\0') return;
    renderEntity.hideSurfaceMask &= ~SurfacesUsingMaterial(renderEntity.hModel, surfaceName);
}

void hxEntity::ApplyGuiKeys(hxUserInterface* gui, const hxDict& args) {
    for (const hxKeyValue* kv = args.MatchPrefix("gui_parm"); kv != nullptr; kv = args.MatchPrefix("gui_parm", kv)) {
        gui->SetStateText(kv->Key().Text(), common->GetLocalizedString(kv->Value().Text()));
    }
    gui->SetStateFlag("noninteractive", args.GetInt("gui_noninteractive", "0") != 0);
    gui->SetActive(gameLocal.gameTime, false);
}

void hxEntity::NotifyGuisChanged() {
    for (hxUserInterface* gui : renderEntity.gui) {
        if (gui != nullptr) gui->NotifyStateChanged(gameLocal.gameTime);
    }
}

// =============================================================================================
// Sound
// =============================================================================================

bool hxEntity::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    if (physics->ClipModelCount() <= 0) return false;
    origin = physics->LocalBoundsOf(-1).GetCenter();
    axis = hxMat3::IDENTITY;
    return true;
}

void hxEntity::RefreshSoundEmitter() {
    hxSoundEmitter* emitter = GameEmitter(refSound.emitterHandle);
    if (emitter == nullptr) return;
    hxVec3 offset;
    hxMat3 axis;
    if (SoundOffsetTransform(offset, axis)) {
        // Each component is the offset's dot product with a column of the axis.
        refSound.origin = physics->OriginOf(0) + offset * axis;
    } else {
        refSound.origin = physics->OriginOf(0);
    }
    refSound.velocity = physics->LinearVelocityOf(0);
    emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
}

// Starting a sound on a server with broadcast also sends the entity event that makes the
// clients play it; that event belongs to the entity's network events, which are not built yet.
bool hxEntity::StartSoundShaderOnChannel(const hxSoundShader* shader, int channel, int flags, bool, int* length) {
    if (length != nullptr) *length = 0;
    if (shader == nullptr) return false;
    if (!gameLocal.newFrame) return true;
    if (LocalPlayerElsewhere(this)) return false;
    // A dedicated server plays nothing.
    if (gameLocal.isMultiplayer && gameLocal.isServer && !gameLocal.isClient && !gameLocal.isListenServer) return false;
    if (soundSystem == nullptr) return false;

    float diversity = refSound.diversity;
    if (diversity < 0.0f) diversity = gameLocal.random.RandomFloat();
    if (GameEmitter(refSound.emitterHandle) == nullptr) {
        refSound.emitterHandle = soundSystem->AllocSoundEmitter(GAME_SOUND_WORLD);
    }
    RefreshSoundEmitter();
    hxSoundEmitter* emitter = GameEmitter(refSound.emitterHandle);
    if (emitter == nullptr) return false;
    emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
    const int started = emitter->StartSound(shader, channel, diversity, flags);
    if (length != nullptr) *length = started;
    renderEntity.selector = refSound.emitterHandle;
    return true;
}

int hxEntity::FreeSoundEmitter(bool immediate) {
    int result = 0;
    if (soundSystem != nullptr && refSound.emitterHandle != -1) {
        result = soundSystem->FreeSoundEmitter(GAME_SOUND_WORLD, refSound.emitterHandle, immediate);
    }
    refSound.emitterHandle = -1;
    return result;
}
