// hxAnimatedEntity: the base of every entity whose model a skeletal animator poses. It steps the
// animation between physics and visuals each think and answers the joint queries and the joint
// script events.
#pragma once

#include "matchmod/anim/Animator.h"
#include "matchmod/entity/Entity.h"

// The animated entity's own entity event: a damage effect (point, direction, damage definition,
// surface material).
constexpr int ENTITY_EVENT_DAMAGE_EFFECT = 5;

class hxAnimatedEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxAnimatedEntity)

public:
    hxAnimatedEntity();
    // Frees the record list, then the animator.
    ~hxAnimatedEntity() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- Overrides of hxEntity ------------------------------------------------------------------
    // The physics step, the animation step, the visuals.
    void FrameUpdate() override;
    void AssignModel(const char* modelName) override;
    void HookModelCallback() override;
    const hxAnimator* AnimatorConst() const override { return &animator; }
    hxAnimator* AnimatorOf() override { return &animator; }
    void PredictOnClient() override { FrameUpdate(); }
    // Event 5 to clients, then the world splat and the wound on its model where a view exists.
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    // Event 5; the others go to the base.
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override;

    // ---- Added after hxEntity's operations --------------------------------------------------------
    virtual int AnimChannelCount() const { return 1; }
    virtual void ProjectDecalOnClientModel(const hxVec3&, const hxVec3&, float, const char*) {}

    // The joint's world origin and axis at the time; false for a joint the model does not have.
    bool JointWorldTransform(int joint, int time, hxVec3& origin, hxMat3& axis);
    // The joint's model-space pose in one frame of an anim, leaving the current pose alone.
    bool JointTransformForAnim(int joint, int animNum, int frameTime, hxVec3& offset, hxMat3& axis);
    // The animation step of the think; an entity whose think runs on the server alone steps its
    // pose on a client without the frame commands, whose effects the server sends.
    void StepAnimation(bool frameCommands = true);
    void ClearAnimChannel0();


    // Records that belong to the entity; nothing in this module adds any.
    struct Record {
        Record* next = nullptr;
    };

    hxAnimator animator;
    Record* recordList = nullptr;

private:
    // The refresh after the pose changed.
    void RefreshAfterPose();

    void Event_GetJointHandle(const char* jointName);
    void Event_ClearAllJoints();
    void Event_ClearJoint(int joint);
    void Event_SetJointPos(int joint, int mode, const hxVec3* offset);
    void Event_SetJointAngle(int joint, int mode, const hxVec3* angles);
    void Event_SetJointAngularVelocity(const char* jointName, float x, float y, float z, int duration);
    void Event_CollapseJoints(const char* jointNames, const char* targetName);
    void Event_GetJointPos(int joint);
    void Event_GetJointAngle(int joint);
};
