// The animated entity: its type record and joint events, the animation step of its think, model
// assignment through the animator, the joint queries, and saving the animator.
#include "matchmod/entity/AnimatedEntity.h"

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Joint.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/script/Thread.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"

#include <vector>

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxAnimatedEntity)
    HX_EVENT(EV_GetJointHandle, hxAnimatedEntity::Event_GetJointHandle)
    HX_EVENT(EV_ClearAllJoints, hxAnimatedEntity::Event_ClearAllJoints)
    HX_EVENT(EV_ClearJoint, hxAnimatedEntity::Event_ClearJoint)
    HX_EVENT(EV_SetJointPos, hxAnimatedEntity::Event_SetJointPos)
    HX_EVENT(EV_SetJointAngle, hxAnimatedEntity::Event_SetJointAngle)
    HX_EVENT(EV_SetJointAngularVelocity, hxAnimatedEntity::Event_SetJointAngularVelocity)
    HX_EVENT(EV_CollapseJoints, hxAnimatedEntity::Event_CollapseJoints)
    HX_EVENT(EV_GetJointPos, hxAnimatedEntity::Event_GetJointPos)
    HX_EVENT(EV_GetJointAngle, hxAnimatedEntity::Event_GetJointAngle)
    HX_END_CLASS

hxAnimatedEntity::hxAnimatedEntity() { animator.SetOwnerEntity(this); }

hxAnimatedEntity::~hxAnimatedEntity() {
    while (recordList != nullptr) {
        // The link is read before the delete, since the record that holds it is gone afterwards.
        Record* next = recordList->next;
        delete recordList;
        recordList = next;
    }
}

// =============================================================================================
// Animation for any entity
// =============================================================================================

bool hxEntity::BuildAnimatorFrame() {
    // While a cinematic is being skipped no pose is built, and the caller gets the same false as
    // for an entity without an animator.
    if (gameLocal.inCinematic && gameLocal.skipCinematic) return false;
    hxAnimator* animator = AnimatorOf();
    if (animator == nullptr) return false;
    return animator->BuildFrame(gameLocal.gameTime, false);
}

// Any skin set on the entity is overwritten, unlike in AssignModel, which fills in the default
// only where customSkin is null. Without an animator or a model definition the skin becomes null.
void hxEntity::RestoreDefaultSkin() {
    const hxAnimator* animator = AnimatorOf();
    const hxDeclModelDef* def = animator != nullptr ? animator->ModelDef() : nullptr;
    renderEntity.customSkin = def != nullptr ? def->DefaultSkin() : nullptr;
    RefreshVisualsAndSound();
}

// =============================================================================================
// The think
// =============================================================================================

void hxAnimatedEntity::FrameUpdate() {
    RunPhysicsStep();
    StepAnimation();
    SubmitVisuals();
}

void hxAnimatedEntity::RefreshAfterPose() { RefreshVisualsAndSound(); }

void hxAnimatedEntity::StepAnimation(bool frameCommands) {
    if ((thinkFlags & TH_ANIMATE) == 0 || animator.RenderModel() == nullptr) return;
    // Hidden entities keep their pose but run no frame commands, unless asked to.
    if (frameCommands && (!HasFlag(EF_HIDDEN) || HasFlag(EF_TRIGGER_ANIM))) {
        // The span since the previous game frame is passed, not just the current time, so commands
        // falling between two frames are run too. This precedes the check below because commands
        // can be due even when the pose has not changed.
        animator.RunFrameCommands(gameLocal.previousTime, gameLocal.gameTime);
    }
    if (!animator.FrameHasChanged(gameLocal.gameTime)) return;
    animator.ComputeFrameBounds(gameLocal.gameTime, renderEntity.bounds);
    // A minimum above the maximum marks bounds that enclose nothing, for example x from 8 to -8.
    // Only x is compared, and the finding is just printed: the refresh still goes ahead.
    if (renderEntity.bounds[0].x > renderEntity.bounds[1].x && !HasFlag(EF_HIDDEN)) {
        gameLocal.DeveloperPrintf("%d: inside out bounds\n", gameLocal.gameTime);
    }
    RefreshAfterPose();
    animator.ClearRebuildForced();
}

void hxAnimatedEntity::ClearAnimChannel0() { animator.Clear(0, gameLocal.gameTime, gameLocal.gameTime); }

// =============================================================================================
// The model
// =============================================================================================

void hxAnimatedEntity::HookModelCallback() {
    if (animator.RenderModel() != nullptr) renderEntity.callback = &hxEntity::ModelCallback;
}

// The name is tried first as a model definition, which gives an animated model, then as a plain
// render model, which gets no callback or joints. A null or empty name ends with a null model and
// zero bounds. Both routes finish in the same refresh.
void hxAnimatedEntity::AssignModel(const char* modelName) {
    DropModelDef();
    renderEntity.model = animator.BindModelDef(modelName);
    if (renderEntity.model != nullptr) {
        // A skin already chosen for the entity survives the change of model.
        if (renderEntity.customSkin == nullptr && animator.ModelDef() != nullptr) {
            renderEntity.customSkin = animator.ModelDef()->DefaultSkin();
        }
        renderEntity.callback = &hxEntity::ModelCallback;
        // The render entity reads the animator's own matrices, which each callback rebuilds.
        animator.JointFrame(renderEntity.numJoints, renderEntity.joints);
        animator.ComputeFrameBounds(gameLocal.gameTime, renderEntity.bounds);
    } else {
        DropModelDef();
        renderEntity.model = renderModelManager != nullptr && modelName != nullptr && modelName[0] != '\0'
                                  ? renderModelManager->LookupModel(modelName)
                                  : nullptr;
        // These fields may still refer to the animator from an earlier model. The joint count has
        // to fall to 0 together with the matrix pointer.
        renderEntity.callback = nullptr;
        renderEntity.numJoints = 0;
        renderEntity.joints = nullptr;
        renderEntity.bounds = renderEntity.model != nullptr ? renderEntity.model->GetBounds(&renderEntity) : hxBounds::ZERO;
    }
    RefreshAfterPose();
}

// =============================================================================================
// Joint queries
// =============================================================================================

bool hxAnimatedEntity::JointWorldTransform(int joint, int time, hxVec3& origin, hxMat3& axis) {
    // With the cvar set the joint number is not looked at: any joint reports the centre of mass,
    // or the render origin without physics, and the call succeeds.
    if (g_perfTest_noJointTransform.IntegerValue() != 0) {
        origin = physics != nullptr ? physics->CenterOfMassWorld() : renderEntity.origin;
        axis = renderEntity.axis;
        return true;
    }
    // The animator answers in model space and ModelToWorld then converts both values in place.
    // After a false return the outputs must not be used.
    if (!animator.JointTransformAt(joint, time, origin, axis)) return false;
    ModelToWorld(origin, axis);
    return true;
}

bool hxAnimatedEntity::JointTransformForAnim(int joint, int animNum, int frameTime, hxVec3& offset, hxMat3& axis) {
    if (g_perfTest_noJointTransform.IntegerValue() != 0) {
        // An offset is wanted here, not a world position, hence the subtraction: a centre of mass
        // at (10, 0, 40) with the origin at (10, 0, 0) gives (0, 0, 40).
        offset = physics != nullptr ? physics->CenterOfMassWorld() - physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
        axis = renderEntity.axis;
        return true;
    }
    const hxAnim* anim = animator.AnimAt(animNum);
    if (anim == nullptr) return false;
    // One count sizes the frame and bounds the joint, so the joint is always inside the frame.
    const int count = animator.JointCount();
    if (joint < 0 || joint >= count) return false;
    // The whole skeleton is built into a local buffer though one joint is wanted, so asking for
    // several joints of the same frame repeats the full work.
    std::vector<hxJointMat> frame(static_cast<size_t>(count));
    if (!animator.CreateAnimFrame(anim, count, frame.data(), frameTime)) return false;
    const hxJointMat& m = frame[static_cast<size_t>(joint)];
    offset = m.GetTranslation();
    // Column i of the joint matrix becomes vector i of the axis: axis[1] is (m(0,1), m(1,1),
    // m(2,1)). Copying rows straight across would give the inverse rotation.
    for (int i = 0; i < 3; i++) axis[i] = hxVec3(m(0, i), m(1, i), m(2, i));
    return true;
}

// =============================================================================================
// Script events
// =============================================================================================

void hxAnimatedEntity::Event_GetJointHandle(const char* jointName) { hxThread::ReturnInt(animator.FindJoint(jointName)); }

void hxAnimatedEntity::Event_ClearAllJoints() { animator.ClearAllJointMods(); }

void hxAnimatedEntity::Event_ClearJoint(int joint) { animator.ClearJointMod(joint); }

void hxAnimatedEntity::Event_SetJointPos(int joint, int mode, const hxVec3* offset) {
    animator.SetJointOffset(joint, mode, *offset);
}

void hxAnimatedEntity::Event_SetJointAngle(int joint, int mode, const hxVec3* angles) {
    animator.SetJointRotation(joint, mode, hxAngles(angles->x, angles->y, angles->z).ToMat3());
}

void hxAnimatedEntity::Event_SetJointAngularVelocity(const char* jointName, float x, float y, float z, int duration) {
    const int joint = animator.FindJoint(jointName);
    // An unknown joint name is ignored without a warning, unlike a bad joint number in the two
    // queries below.
    if (joint == -1) return;
    animator.SetJointAngularVelocity(joint, hxAngles(x, y, z), gameLocal.gameTime, duration);
}

void hxAnimatedEntity::Event_CollapseJoints(const char* jointNames, const char* targetName) {
    const int target = animator.FindJoint(targetName);
    if (target == -1) return;
    animator.CollapseJointList(jointNames, target);
}

void hxAnimatedEntity::Event_GetJointPos(int joint) {
    hxVec3 origin;
    hxMat3 axis;
    if (!JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) {
        gameLocal.Warning("Joint # %d out of range on entity '%s'", joint, NameText());
        // The script still gets a reply for a bad joint: the zero vector, set here because the
        // failed query may not have written origin.
        origin.Zero();
    }
    hxThread::ReturnVector(origin);
}

void hxAnimatedEntity::Event_GetJointAngle(int joint) {
    hxVec3 origin;
    hxMat3 axis;
    if (!JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) {
        gameLocal.Warning("Joint # %d out of range on entity '%s'", joint, NameText());
        hxThread::ReturnVector(hxVec3(0.0f, 0.0f, 0.0f));
        return;
    }
    const hxAngles angles = axis.ToAngles();
    hxThread::ReturnVector(hxVec3(angles.pitch, angles.yaw, angles.roll));
}

// =============================================================================================
// Save and restore
// =============================================================================================

void hxAnimatedEntity::Save(hxSaveGame* savefile) const { animator.Save(savefile); }

void hxAnimatedEntity::Restore(hxRestoreGame* savefile) {
    // The animator comes first, since the joint pointer and the bounds below are taken from it.
    animator.Restore(savefile);
    if (animator.RenderModel() == nullptr) return;
    renderEntity.callback = &hxEntity::ModelCallback;
    animator.JointFrame(renderEntity.numJoints, renderEntity.joints);
    animator.ComputeFrameBounds(gameLocal.gameTime, renderEntity.bounds);
    // A handle of -1 means there is no render world definition to update; an existing one is
    // handed the refreshed joints and bounds.
    if (modelDefHandle != -1 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    }
}
