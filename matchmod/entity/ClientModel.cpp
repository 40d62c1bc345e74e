/*
 * Keeps a client-only entity's model in the render world in step with the entity's placement. The
 * code fills one record, renderEntity, and SubmitVisuals hands it over under modelDefHandle, where
 * -1 means that no render entity exists. AssignSkin and AssignCustomShader change only the record,
 * so their effect shows at the next submission. For a skeletal model the render world calls
 * ModelCallback, which finds the entity again through the record's entityNum and has its animator
 * build the frame. A change of model frees the old handle before the record is refilled.
 */
#include "matchmod/entity/ClientModel.h"

#include "baselib/geometry/Plane.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

HX_CLASS_DECLARATION(wzClientEntity, wzClientModel)
HX_CLASS_DECLARATION(wzClientModel, wzAnimatedClientEntity)

// =============================================================================================
// wzClientModel
// =============================================================================================

wzClientModel::wzClientModel() {
    worldAxis = hxMat3::IDENTITY;
    modelDefHandle = -1;
}

wzClientModel::~wzClientModel() {
    if (modelDefHandle >= 0 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandle);
    modelDefHandle = -1;
}

void wzClientModel::Spawn() {
    classname = spawnArgs.GetString("classname", "");
    RenderEntityFromSpawnArgs(spawnArgs, renderEntity);
    // ModelCallback uses this number as its index into the client-entity table, so it must be in
    // the record before the model can be drawn.
    renderEntity.entityNum = entityNumber;
    const hxStr name(spawnArgs.GetString("model", ""));
    if (name.Length() > 0) AssignModel(name.Text());
}

// Resetting the handle makes a second call harmless and lets SubmitVisuals create a new render
// entity instead of updating a freed one.
void wzClientModel::FreeRenderHandles() {
    if (modelDefHandle >= 0 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandle);
    modelDefHandle = -1;
}

void wzClientModel::AssignPlainModel(const char* modelName) {
    hxRenderModel* model = renderModelManager != nullptr ? renderModelManager->LookupModel(modelName) : nullptr;
    renderEntity.model = model;
    if (model != nullptr) model->Reset();
    // Clears what an earlier skeletal model left in the record; otherwise the render world would
    // go on using that model's callback and joints.
    renderEntity.callback = nullptr;
    renderEntity.numJoints = 0;
    renderEntity.joints = nullptr;
    renderEntity.bounds = model != nullptr ? model->GetBounds(&renderEntity) : hxBounds::ZERO;
}

void wzClientModel::AssignModel(const char* modelName) {
    FreeRenderHandles();
    AssignPlainModel(modelName);
}

bool wzClientModel::AssignCustomShader(const char* materialName) {
    if (materialName == nullptr || declManager == nullptr) return false;
    const hxMaterial* material = declManager->FindMaterial(materialName, true);
    if (material == nullptr) return false;
    // Only the record changes here; the render world sees the material at the next SubmitVisuals.
    renderEntity.customShader = material;
    return true;
}

void wzClientModel::SubmitVisuals() {
    if (const hxEntity* master = BindMasterEntity()) {
        if (master->IsConcealed()) return;
        // A master with a model but no handle is not in the render world, so this model is not
        // submitted either. A master without a model never has a handle to judge by and does not
        // hold it back.
        if (master->renderEntity.model != nullptr && master->modelDefHandle == -1) return;
    }
    renderEntity.origin = worldOrigin;
    renderEntity.axis = worldAxis;
    if (gameLocal.renderWorld == nullptr) return;
    if (modelDefHandle == -1) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    } else {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    }
}

// Following comes before submitting so that the model is drawn at this frame's placement. A
// concealed master is still followed, as only SubmitVisuals tests for that; a master outside the
// render world stops both.
void wzClientModel::FrameUpdate() {
    if (const hxEntity* master = BindMasterEntity()) {
        if (master->renderEntity.model != nullptr && master->modelDefHandle == -1) return;
    }
    FollowBindMaster();
    SubmitVisuals();
}

void wzClientModel::UpdateRenderTransform() {
    hxVec3 offset;
    hxMat3 offsetAxis;
    if (VisualOffset(offset, offsetAxis)) {
        renderEntity.axis = offsetAxis * worldAxis;
        const hxMat3& r = renderEntity.axis;
        // The offset is given in the visual model's own frame, so each component moves along a row
        // of the combined axis. With worldOrigin (10, 0, 0), r[0] = (0, 1, 0) and offset (2, 0, 0)
        // the origin becomes (10, 2, 0).
        renderEntity.origin = worldOrigin + r[0] * offset.x + r[1] * offset.y + r[2] * offset.z;
    } else {
        renderEntity.origin = worldOrigin;
        renderEntity.axis = worldAxis;
    }
}

void wzClientModel::UpdateRenderModel() {
    UpdateRenderTransform();
    hxAnimator* animator = AnimatorOf();
    if (animator != nullptr && animator->RenderModel() != nullptr) renderEntity.callback = &wzClientModel::ModelCallback;
}

// Refreshes the record and the sound position but submits nothing; the render world is updated by
// SubmitVisuals.
void wzClientModel::UpdateVisuals() {
    UpdateRenderModel();
    UpdateSoundEmitter();
}

void wzClientModel::AssignSkin(const hxDeclSkin* skin) {
    renderEntity.customSkin = skin;
    UpdateVisuals();
}

// Static because the render world passes only the record, not the object. The slot is
// range-checked before the table is indexed, and the type is checked before the cast; a null
// record is reported as slot -1.
bool wzClientModel::ModelCallback(hxRenderEntityParms* renderEntity, const hxRenderViewParms* view) {
    const int slot = renderEntity != nullptr ? renderEntity->entityNum : -1;
    wzClientEntity* entity = slot >= 0 && slot < MAX_GENTITIES ? gameLocal.clientEntities[slot] : nullptr;
    if (entity == nullptr) {
        gameLocal.Error("wzClientModel::ModelCallback: callback with NULL client entity '%d'", slot);
        return false;
    }
    if (!entity->IsType(wzClientModel::Type)) {
        gameLocal.Error("wzClientModel::ModelCallback: callback with non-client model on client entity '%d'", slot);
        return false;
    }
    return static_cast<wzClientModel*>(entity)->UpdateRenderEntity(renderEntity, view);
}

bool wzClientModel::UpdateRenderEntity(hxRenderEntityParms*, const hxRenderViewParms*) {
    // No skeleton is built while a cinematic is being skipped.
    if (gameLocal.inCinematic && gameLocal.skipCinematic) return false;
    hxAnimator* animator = AnimatorOf();
    if (animator == nullptr) return false;
    return animator->BuildFrame(gameLocal.gameTime, false);
}

void wzClientModel::ProjectOverlay(const hxVec3& origin, const hxVec3& direction, float size,
                                   const char* materialName) {
    if (modelDefHandle < 0) return;
    if (renderEntity.model == nullptr || renderEntity.model->DynamicKind() != DM_CACHED) return;
    // A size of zero or less would divide by zero below: such an overlay covers nothing.
    if (!(size > 0.0f) || gameLocal.renderWorld == nullptr) return;

    constexpr float TWO_PI = 6.28318530717958647692f;
    // Maps the random integer to a turn: 8192 gives a quarter turn, so s = 1 and c = 0, and the
    // texture axes become -up and -left.
    const float angle = TWO_PI * static_cast<float>(gameLocal.random.RandomInt()) / 32768.0f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);

    const hxVec3& d = direction;
    const hxVec3 n = -d;
    const float flat = d.x * d.x + d.y * d.y;
    // A horizontal unit vector perpendicular to the direction. A vertical direction has no
    // horizontal part, so a fixed axis replaces a division by zero. The direction should have
    // length 1, because up takes its length from it and the decal would be stretched otherwise.
    const hxVec3 left = flat != 0.0f ? hxVec3(d.y, -d.x, 0.0f) / std::sqrt(flat) : hxVec3(1.0f, 0.0f, 0.0f);
    const hxVec3 up = left.Cross(n);
    const hxVec3 texAxis[2] = {left * c - up * s, left * -s - up * c};

    const hxMat3& r = renderEntity.axis;
    const hxVec3 p = origin - renderEntity.origin;
    // Dot products with the axis rows turn the world position into model space, where the overlay
    // planes are needed; this inverts the rotation only while the rows are orthonormal.
    const hxVec3 local(p * r[0], p * r[1], p * r[2]);
    hxPlane planes[2];
    for (int i = 0; i < 2; i++) {
        const hxVec3 a = hxVec3(texAxis[i] * r[0], texAxis[i] * r[1], texAxis[i] * r[2]) / size;
        // The offset makes the texture coordinate 0.5 at the hit point, which centres the decal.
        // With size 16, a point 8 units along the axis gives 1 and one 8 units against it gives 0.
        planes[i] = hxPlane(a, 0.5f - a * local);
    }
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(materialName, true) : nullptr;
    gameLocal.renderWorld->ProjectOverlay(modelDefHandle, planes, material);
    UpdateVisuals();
}

void wzClientModel::Save(hxSaveGame* savefile) const {
    savefile->WriteRenderEntity(renderEntity);
    savefile->WriteInt(modelDefHandle);
    savefile->WriteString(classname.Text());
}

void wzClientModel::Restore(hxRestoreGame* savefile) {
    savefile->ReadRenderEntity(renderEntity);
    int32_t handle = -1;
    savefile->ReadInt(handle);
    savefile->ReadString(classname);
    // The record comes back without callback and joints; an animator with a model gives both.
    hxAnimator* animator = AnimatorOf();
    // This must precede CreateEntityDef below, which takes the callback and joints from the
    // record.
    if (animator != nullptr && animator->RenderModel() != nullptr) {
        renderEntity.callback = &wzClientModel::ModelCallback;
        animator->JointFrame(renderEntity.numJoints, renderEntity.joints);
    }
    // A saved handle only tells that the model was in the render world.
    modelDefHandle = -1;
    if (handle != -1 && !savefile->Failed() && gameLocal.renderWorld != nullptr) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    }
}

// =============================================================================================
// wzAnimatedClientEntity
// =============================================================================================

wzAnimatedClientEntity::~wzAnimatedClientEntity() { animator.ReleaseData(); }

void wzAnimatedClientEntity::Spawn() { AssignModel(spawnArgs.GetString("model", "")); }

void wzAnimatedClientEntity::AssignModel(const char* modelName) {
    FreeRenderHandles();
    // A null result means that the name is no usable model definition, and the name is then tried
    // as a plain model.
    const hxRenderModel* model = animator.BindModelDef(modelName);
    renderEntity.model = model;
    if (model == nullptr) {
        FreeRenderHandles();
        AssignPlainModel(modelName);
        return;
    }
    // A skin chosen earlier is kept; the definition's default only fills an empty place.
    if (renderEntity.customSkin == nullptr && animator.ModelDef() != nullptr) {
        renderEntity.customSkin = animator.ModelDef()->DefaultSkin();
    }
    renderEntity.callback = &wzClientModel::ModelCallback;
    const hxJointMat* joints = nullptr;
    animator.JointFrame(renderEntity.numJoints, joints);
    // The render world reads the joints the callback fills; it never writes them.
    renderEntity.joints = const_cast<hxJointMat*>(joints);
    animator.ComputeFrameBounds(gameLocal.gameTime, renderEntity.bounds);
    // Submitted at once, whereas the plain path above waits for a later SubmitVisuals.
    SubmitVisuals();
}

// Calls the base of wzClientModel directly, so its early return for a master outside the render
// world is passed over. A changed animation is submitted in StepAnimation and again by the base,
// the second time with the followed placement.
void wzAnimatedClientEntity::FrameUpdate() {
    StepAnimation();
    wzClientEntity::FrameUpdate();
}

void wzAnimatedClientEntity::StepAnimation() {
    if (animator.RenderModel() == nullptr) return;
    // Frame commands cover the time since the previous frame and run before the test for change,
    // so they are not lost when the pose stays the same.
    animator.RunFrameCommands(gameLocal.previousTime, gameLocal.gameTime);
    if (!animator.FrameHasChanged(gameLocal.gameTime)) return;
    animator.ComputeFrameBounds(gameLocal.gameTime, renderEntity.bounds);
    // A minimum above the maximum means that the bounds enclose nothing; this is only reported,
    // and the step goes on.
    if (renderEntity.bounds[0].x > renderEntity.bounds[1].x) {
        gameLocal.DeveloperPrintf("%d: inside out bounds\n", gameLocal.gameTime);
    }
    UpdateRenderTransform();
    if (AnimatorOf()->RenderModel() != nullptr) renderEntity.callback = &wzClientModel::ModelCallback;
    UpdateSoundEmitter();
    SubmitVisuals();
    animator.ClearRebuildForced();
}
