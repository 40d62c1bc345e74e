// Animated client models with an articulated figure inside. wzClientAFEntity is a client-side
// ragdoll with a combat model that traces can hit and a bounce sound; wzClientAFAttachment is a
// client-side part of a body entity (a player's locally shown head) that follows one joint of
// the body, copies the pose of chosen body joints and hands pushes and wounds to the body.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/entity/ClientModel.h"

class hxClipModel;

class wzClientAFEntity : public wzAnimatedClientEntity {
    HX_CLASS_PROTOTYPE(wzClientAFEntity)

public:
    wzClientAFEntity();
    // Deletes the combat model, then the figure, then the animated model's teardown.
    ~wzClientAFEntity() override;

    void Spawn();

    void FrameUpdate() override;
    // The figure's physics steps once the figure is active.
    hxPhysics* PhysicsOf() const override;
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    // Unlinks the combat model; the render entity stays in the render world.
    void FreeRenderHandles() override;
    void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) override;
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) override;
    bool UpdateFromPhysics() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) override;

    // ---- Appended virtual operations, in slot order ------------------------------------------
    virtual bool UsesArticulatedFigure() const { return true; }
    // Loads the figure the key names ("articulatedFigure" for none) and puts it at the spawn
    // placement; false without the key.
    virtual bool LoadAF(const char* keyName);
    virtual void LinkCombatModel();
    virtual void UnlinkCombatModel();

    int ResolveBodyId(int number) const { return af.ResolveBodyId(number); }
    void LoadState(const hxDict& args) { af.ReadPoseFromDict(args); }
    // The bodies, then the bind keys of the spawn arguments.
    void SaveState(hxDict& args) const;
    void AddBindConstraints() { af.AddBindConstraints(); }
    void DropBindConstraints() { af.DropBindConstraints(); }
    void SetCombatModel();
    hxClipModel* CombatModelOf() const { return combatModel; }
    void SetCombatModelContents(bool on);

    hxAF af;
    hxClipModel* combatModel = nullptr;
    int32_t combatModelContents = 0;
    hxVec3 spawnOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 spawnAxis = hxMat3::IDENTITY;
    int32_t nextBounceSoundTime = 0;

protected:
    // A combat model's contents switched off or back on, the clip world told.
    static void SwitchContents(hxClipModel* model, int32_t& stored, bool on);
};

// One joint of the body whose pose the attachment copies every frame.
struct wzCopyJoint {
    int32_t mode = JOINTMOD_LOCAL_OVERRIDE;
    int32_t from = -1;
    int32_t to = -1;
};

class wzClientAFAttachment : public wzClientAFEntity {
    HX_CLASS_PROTOTYPE(wzClientAFAttachment)

public:
    wzClientAFAttachment();
    ~wzClientAFAttachment() override;

    void Spawn();

    void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) override;
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) override;
    bool UpdateFromPhysics() override;
    void LinkCombatModel() override;
    void UnlinkCombatModel() override;

    // ---- Appended virtual operations, in slot order ------------------------------------------
    virtual void HideCombatModel() { UnlinkCombatModel(); }
    virtual void ShowCombatModel() { LinkCombatModel(); }
    // The wound is shown on the body, at the attachment's joint.
    virtual void ShowDamageEffect(const hxTrace& collision, const hxVec3& velocity, const char* damageDefName,
                                  hxEntity* inflictor);

    void BindToOwner(hxEntity* bodyEntity, const char* modelName, int joint);
    void ClearBody();
    hxEntity* OwnerBody() const { return body.GetEntity(); }
    // Appends an entry for every "copy_joint" key whose joints both models have.
    void SetupCopyJoints();
    void CopyJointsFromBody();
    void PlayIdleAnim(int channel, int blendFrames);
    void SetCombatModel();
    hxClipModel* CombatModelOf() const { return attachmentCombatModel; }
    // The clip-model number the body knows the attachment by.
    int BodyClipNumber() const { return -1 - attachJoint; }

    hxEntityHandle body;
    hxClipModel* attachmentCombatModel = nullptr;
    int32_t idleAnim = 0;
    int32_t attachJoint = -1;
    hxList<wzCopyJoint> copyJoints;
};
