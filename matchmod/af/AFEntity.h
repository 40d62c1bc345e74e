// The entities articulated figures move (the figure itself, hxAF, is matchmod/af/AF.h):
// hxAFEntity_Base, an animated entity moved by a figure; hxAFEntity_Gibbable, one that can burst
// into gibs (the base of actors); hxAFEntity_Generic, the figure a map places; hxAFAttachment, a
// part such as a head that belongs to the entity of a figure; hxAFEntity_WithAttachedHead.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/af/AF.h"
#include "matchmod/physics/Physics_AF.h"

#include <vector>

class hxClipModel;
class hxRenderModel;
class wzLipSyncPhrase;

// An animated entity that carries a figure and a combat clip model shaped from its render model:
// it loads the figure at its spawn transform, routes impacts, impulses and forces to the figure
// while the figure is its physics, plays bounce sounds and saves the figure.
class hxAFEntity_Base : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(hxAFEntity_Base)

public:
    hxAFEntity_Base() { af.SetAnimator(&animator); }
    ~hxAFEntity_Base() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void DropModelDef() override;
    bool DriveJointControllers() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) override;
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) override;
    // "noPlayerImpactFX": no impact effects of a player's shots, when the rule decides.
    bool DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const override;
    void OpenEditorTool() override;

    // ---- Appended virtual operations, in slot order
    // Loads the figure the key names ("articulatedFigure" for none or "") at the spawn transform
    // and makes it the physics; false without the key.
    virtual bool LoadAF(const char* keyName);
    virtual void LinkCombatModel();
    virtual void UnlinkCombatModel();

    hxAnimator* GetAnimator() { return &animator; }
    hxAF* GetAF() { return &af; }
    hxPhysics_AF* GetAFPhysics() { return af.GetPhysics(); }
    bool IsActiveAF() const { return af.IsActive(); }
    void SetActiveAF(bool on) { af.SetActive(on); }
    int ResolveBodyId(int bodyId) const { return af.ResolveBodyId(bodyId); }
    // Every bind starts by adding them and every unbind by removing them.
    void AddBindConstraints() { af.AddBindConstraints(); }
    void DropBindConstraints() { af.DropBindConstraints(); }

    // Made from the render model, or re-shaped from it; not linked.
    void SetCombatModel();
    hxClipModel* CombatModel() const { return combatModel; }
    // Off keeps the contents aside; on gives them back. Needs a combat model.
    void EnableCombatModel(bool enable);
    // The figure's pose, its "bindConstraint " keys and the bind keys, for the map file.
    void WriteStateToDict(hxDict& out) const;
    void ReadStateFromDict(const hxDict& in) { af.ReadPoseFromDict(in); }
    // The bind-team master's rule when that is another figure entity, else this one's.
    bool TeamNoPlayerImpactFX() const;
    // Spawns the figures of the keys "def_drop<kind>AF" posed as ent's animation, then gives ent
    // its "skin_drop<kind>" skin.
    static void DropAFs(hxEntity* ent, const char* kind, std::vector<hxEntity*>* out);

    void Event_SetConstraintPosition(const char* name, const hxVec3* position);

protected:
    hxAF af;
    hxClipModel* combatModel = nullptr;   // owned
    int combatModelContents = 0;
    hxVec3 spawnOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 spawnAxis = hxMat3::IDENTITY;
    int nextSoundTime = 0;
    bool noPlayerImpactFX = false;

private:
    // The master's rule when bound to another figure entity.
    const hxAFEntity_Base* FigureMaster() const;
};

// A figure's entity that can burst into gibs: enough damage or the "gib" event swaps its look for
// the gib model, throws gib figures and dropped items off, and removes it after a delay.
class hxAFEntity_Gibbable : public hxAFEntity_Base {
    HX_CLASS_PROTOTYPE(hxAFEntity_Gibbable)

public:
    ~hxAFEntity_Gibbable() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void SubmitVisuals() override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;

    // ---- Appended virtual operations, in slot order
    virtual void SpawnGibs(const hxVec3& direction, const char* damageDefName);
    // The entry point of gibbing; once only.
    virtual void GibEffects(const hxVec3& direction, const char* damageDefName);

    // The model of "model_gib" (a model definition's, else the render model of that name).
    void InitGibModel();

    void Event_Gib(const char* damageDefName);
    // The entity deletes itself, as "<immediateremove>" would.
    void Event_Gibbed();

    bool gibbed = false;

protected:
    // The steps of GibEffects up to the removal; false when already gibbed (nothing done).
    bool GibEffectsSteps(const hxVec3& direction, const char* damageDefName);

    hxRenderModel* gibModel = nullptr;   // the render-model manager's
    int gibModelDefHandle = -1;
};

// The plain figure a mapper places or the editor spawns: loaded at spawn, at rest or falling, and
// thrown by "activate".
class hxAFEntity_Generic : public hxAFEntity_Gibbable {
    HX_CLASS_PROTOTYPE(hxAFEntity_Generic)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void Event_Activate(hxEntity* activator);

    // Only the editor's spawn hook sets it: the figure keeps simulating while edited.
    bool keepRunningPhysics = false;
};

// "activate" of the map figures: shown, woken and given "init_velocity" and "init_avelocity",
// each after its own delay.
void ActivateMapFigure(hxAFEntity_Base* figure);

extern const hxEventDef EV_Gib;
extern const hxEventDef EV_Gibbed;
// Shared with the actors, whose event family holds them.
extern const hxEventDef EV_PlayAnim;
extern const hxEventDef EV_PlayCycle;
extern const hxEventDef EV_SetConstraintPosition;

// One joint the attachment copies from its body every frame. The modes are the animator's joint
// modifier modes: 2 the body joint relative to its parent, 4 its world transform brought into the
// attachment's frame.
struct hxCopyJoint {
    int32_t mode = 2;
    int32_t bodyJoint = -1;
    int32_t attachmentJoint = -1;
};

// A part of a figure's entity that is an animated entity of its own (a head): it hangs on a joint
// of its body, copies chosen joints of it, and hits on it go to the body.
class hxAFAttachment : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(hxAFAttachment)

public:
    ~hxAFAttachment() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    bool DriveJointControllers() override;
    bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const override;
    void ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) override;
    void ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) override;
    hxEntity* DamageForwardTarget() override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    // The damage rule of "noPlayerImpactFX": false for a player's damage when the rule decides.
    bool DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const override;

    // ---- Appended virtual operations, in slot order
    virtual void LinkCombatModel();
    virtual void UnlinkCombatModel();

    void BindToOwner(hxEntity* bodyEntity, const char* modelName, int joint);
    // The body and the joint it hangs on, without the model (an actor's head has its own).
    void SetOwnerBody(hxEntity* bodyEntity, int joint = -1) {
        body.Set(bodyEntity);
        attachJoint = joint;
    }
    // The body entity it belongs to, or null once that is gone.
    hxEntity* OwnerBody() const { return body.GetEntity(); }
    int AttachJoint() const { return attachJoint; }
    int IdleAnim() const { return idleAnim; }
    int LipSyncAnim() const { return lipSyncAnim; }
    void SetupCopyJoints();
    void CopyJointsFromBody();
    const hxList<hxCopyJoint>& CopyJoints() const { return copyJoints; }
    void ClearBody();
    void PlayIdleAnim(int channel, int blendTime);
    void SetCombatModel();
    hxClipModel* CombatModel() const { return combatModel; }
    bool TeamNoPlayerImpactFX() const;

    // Ends the current phrase and starts the line's: its sound on channel 1 and its phonemes read
    // as the game time passes. The sound's length in ms; 0 for an empty name.
    int BeginLipSyncPhrase(const char* lipSyncName);
    // Holds the torso channel on the blend of the last two visemes and loops the emotion.
    void UpdateLipSync();
    // The face back to frame 0 and "emotion_idle", the phrase gone.
    void EndLipSync();
    const wzLipSyncPhrase* LipSyncPhrase() const { return lipSyncPhrase; }

    void Event_PlayAnim(int channel, const char* animName);
    void Event_PlayCycle(int channel, const char* animName);
    void Event_ClearAnims();

private:
    // The anim of the name, warning and clearing the channel when it is missing; 0 then.
    int AnimOrClear(int channel, const char* animName);
    void ReadLipSyncAnim();
    void ResetFace();
    void CycleEmotion(const char* emotion);

    hxEntityHandle body;
    hxClipModel* combatModel = nullptr;   // owned; its owner entity is the body
    int32_t idleAnim = 0;
    int32_t attachJoint = -1;
    int32_t soundJoint = -1;
    int32_t lipSyncAnim = 0;
    wzLipSyncPhrase* lipSyncPhrase = nullptr;   // owned
    hxList<hxCopyJoint> copyJoints;
    bool noPlayerImpactFX = false;
};

// A gibbable map figure with a separate head model hung on its "joint_head".
class hxAFEntity_WithAttachedHead : public hxAFEntity_Gibbable {
    HX_CLASS_PROTOTYPE(hxAFEntity_WithAttachedHead)

public:
    ~hxAFEntity_WithAttachedHead() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void Conceal() override;
    void Reveal() override;
    void ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size, const char* material) override;
    void LinkCombatModel() override;
    void UnlinkCombatModel() override;
    void GibEffects(const hxVec3& direction, const char* damageDefName) override;

    // ---- Appended virtual operations, in slot order
    // An empty name lets "def_head" decide.
    virtual void SetupHead(const char* headDefName);

    hxAFAttachment* Head() const;
    void Event_Activate(hxEntity*) { ActivateMapFigure(this); }

private:
    hxEntityHandle head;
};
