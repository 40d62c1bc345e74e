// hxActor: the least character: what the game-local object asks of it, its enemy, its team, its
// view (the axis it looks along and the angle delta added to its view), its attachments, the
// state threads of its animation channels and of its own behaviour, and its combat model.
// hxChannelAnimState, hxAnimChannels: the anim states of one channel and of a character's three.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/AFEntity.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/StateThread.h"

#include <vector>

class hxActor;
class hxClipModel;
class hxAnimator;

// ---- Animation channels: the per-channel anim states (least form) -----------------------------
// One channel's queue of anim states, whether it plays its idle or is driven by a neighbour, and
// the blend frames (24 a second) its next anim starts with.
class hxChannelAnimState {
public:
    // Names the thread "%s_anim_%d" after the owner and makes the owner its state owner.
    void Init(hxEntity* owner, hxAnimator* animator, int channel);
    // Replaces the queue; an unknown name is the game error.
    void SetState(const char* name, int blendFrames, int flags = 0);
    void PostState(const char* name, int blendFrames = 0, int delay = 0, int flags = 0);
    void ClearQueue() { thread.Clear(true); }
    // False while disabled, else runs the queue once.
    bool Run();
    bool IsIdle() const { return disabled || idle; }
    // Plays (or loops) the anim number over the pending blend frames, which are then spent.
    void PlayAnim(int anim);
    void CycleAnim(int anim);
    // The channel's anim ends within the blend frames: never for a loop, at once with none.
    bool AnimDone(int blendFrames) const;

    hxEntity* owner = nullptr;
    hxAnimator* animator = nullptr;
    int32_t channel = 0;
    bool idle = true;
    bool disabled = true;
    int32_t blendFrames = 0;
    int32_t lastBlendFrames = 0;
    wzStateThread thread;
};

// The head, torso and legs channels of a character and the operations on them; the actor's own
// channel operations are these.
class hxAnimChannels {
public:
    void Init(hxEntity* owner, hxAnimator* animator);
    // The record of channel 1-3; otherwise the error and the torso's.
    hxChannelAnimState& State(int channel);
    // Clears the channel's queue (running state exits), wakes the other body channel when it
    // was disabled, then queues the state.
    void ChangeChannelState(int channel, const char* name, int blendFrames, int delay = 0);
    void PostChannelState(int channel, const char* name, int blendFrames, int delay = 0, int flags = 0);
    // The anim number of the name on the channel ("anim %s" keys remap it); 0 when none.
    int LookupChannelAnim(int channel, const char* name) const;
    bool HasChannelAnim(int channel, const char* name) const { return LookupChannelAnim(channel, name) != 0; }
    // The length in ms of what then plays; 0 (after the warning) for a missing anim. A blend of -1
    // keeps the channel's own.
    int PlayChannelAnim(int channel, const char* name, int blendFrames);
    bool CycleChannelAnim(int channel, const char* name, int blendFrames);
    void SetBlendAndPlayIdle(int channel, const char* name, int blendFrames);
    bool IsChannelAnimFinished(int channel, int blendFrames) { return State(channel).AnimDone(blendFrames); }
    // Head, torso, then legs, each unless disabled.
    void UpdateAnimStates();

    hxChannelAnimState head;
    hxChannelAnimState torso;
    hxChannelAnimState legs;

private:
    void Sync(hxChannelAnimState& to, const hxChannelAnimState& from, int frames);
    bool PreventsIdleOverride(const hxChannelAnimState& state) const;
    void MissingAnim(const char* name);
    hxEntity* owner = nullptr;
    // A state asks for its animation every frame: each missing one is reported once.
    std::vector<hxStr> reportedMissing;
};

class hxActor : public hxAFEntity_Gibbable {
    HX_CLASS_PROTOTYPE(hxActor)

public:
    hxActor();
    // The combat model goes with the actor.
    ~hxActor() override;
    void Spawn() {}
    bool IsActor() const override { return true; }

    // Subtracts from the health, held at the ends of its range rather than wrapping.
    virtual void SubtractHealth(int32_t amount);
    // A query the AI answers; an actor has nothing to report.
    virtual bool UnboundQuery() const { return false; }

    // Hide or show the first attachment whose entity name begins with "hxAFAttachment_" and the
    // name (case-sensitive); nothing when none does.
    void HideAttachment(const char* name);
    void ShowAttachment(const char* name);

    const hxAngles& ViewAngleDelta() const { return viewAngleDelta; }
    void SetViewAngleDelta(const hxAngles& delta) { viewAngleDelta = delta; }

    // The entity it fights; resolves to nothing while it has none.
    hxEntityHandle enemy;
    int32_t team = 0;
    // An entity with actor physics keeps its orientation here, the spawn axis included.
    hxMat3 viewAxis = hxMat3::IDENTITY;
    // The entities attached to it (heads, props), in the order they were attached.
    std::vector<hxEntityHandle> attachments;

    // ---- Animation channels and the state threads -------------------------------------------
    static const hxStateCallback actorStateTable[];
    // Sets the channels up on this actor and the animator.
    void SetupAnimChannels(hxAnimator* animator) {
        animChannels.Init(this, animator);
        stateThread.SetOwner(this);
        stateThread.SetName(name.Text());
    }
    void ChangeChannelState(int channel, const char* state, int blendFrames, int delay = 0) {
        animChannels.ChangeChannelState(channel, state, blendFrames, delay);
    }
    void PostChannelState(int channel, const char* state, int blendFrames, int delay = 0, int flags = 0) {
        animChannels.PostChannelState(channel, state, blendFrames, delay, flags);
    }
    int PlayChannelAnim(int channel, const char* anim, int blendFrames) {
        return animChannels.PlayChannelAnim(channel, anim, blendFrames);
    }
    bool CycleChannelAnim(int channel, const char* anim, int blendFrames) {
        return animChannels.CycleChannelAnim(channel, anim, blendFrames);
    }
    void SetBlendAndPlayIdle(int channel, const char* anim, int blendFrames) {
        animChannels.SetBlendAndPlayIdle(channel, anim, blendFrames);
    }
    bool IsChannelAnimFinished(int channel, int blendFrames) {
        return animChannels.IsChannelAnimFinished(channel, blendFrames);
    }
    bool HasChannelAnim(int channel, const char* anim) const { return animChannels.HasChannelAnim(channel, anim); }
    void UpdateAnimStates() { animChannels.UpdateAnimStates(); }
    // The main state thread once; 5 when nothing is queued.
    int RunStateThread() { return stateThread.Execute(); }
    // Waits until the torso's anim ends within the blend frames.
    int State_Wait_TorsoAnim(const hxStateParms& parms) {
        return animChannels.torso.AnimDone(parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    hxAnimChannels animChannels;
    wzStateThread stateThread;
    hxStr painAnim;   // the pain anim now asked for; empty for the plain "pain"

    // ---- The combat model ----------------------------------------------------------------------
    // The box that shots hit: the physics' bounds with the body contents, linked where the actor
    // stands. Made on the first call, reshaped on later ones; nothing without a physics.
    void SetupCombatModel();
    // On gives the box back the contents it had and links it; off keeps them and clears them.
    void EnableCombatModel(bool on);
    // Links the box where the actor stands, unless it is switched off.
    virtual void LinkCombatModel();
    hxClipModel* combatModel = nullptr;
    int32_t combatModelContents = 0;
    // The switch-off flag: while set the combat model is not linked.
    bool disableCombatModel = false;

    // ---- What the characters' code reads --------------------------------------------------------
    float EyeHeight() const { return eyeHeight; }
    // Height of the eyes above the origin.
    float eyeHeight = 0.0f;
    // The head attachment, none until a head is set up.
    hxEntityHandle head;
    // When a lightning hit's effect started and how many of its flashes ran.
    int32_t lightningEffectTime = 0;
    int32_t lightningEffectCount = 0;
    // Set while a damage-over-time tick applies its damage.
    bool damageOverTimeTick = false;

    // ---- Pain, death push, ragdoll and damage zones (least forms) ----------------------------
    // An actor that was hurt and still stands is in pain; no sound or anim plays yet.
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    // A definition with a "deathPush" above 0 throws the body along the direction: its velocity
    // changes by a strength drawn between "deathPushMin" and "deathPushMax", times the scale.
    virtual void ApplyDeathPush(const hxVec3& direction, int location, const hxDict* damageDef, float scale);
    // No actor has a figure that runs as a ragdoll yet.
    virtual bool StartRagdoll() { return false; }
    virtual void StopRagdoll() {}
    // Every zone scales damage by 1 until damage zones are read.
    virtual int ScaleByDamageZone(int damage, int) const { return damage; }

private:
    hxAngles viewAngleDelta{0.0f, 0.0f, 0.0f};

public:
    // The AI registry's team lists: the link of this actor into the list of its team.
    hxLinkNode<hxActor> teamNode{this};

    // ---- Damage over time: the repeating tick and its effect ----------------------------------
    // One tick: the same damage again with the tick flag set (so it starts no chain of its own),
    // then posted again after the interval while the end time (-1 never) is not before now +
    // interval. A non-positive interval ticks once: it would repost within the same frame.
    void DamageOverTimeEvent(int endTime, int interval, hxEntity* inflictor, hxEntity* attacker,
                             const hxVec3* direction, const char* damageDefName, float damageScale, int location);
    // The definition's "fx_dot" crawls over the actor for one interval, again each interval until
    // the end time; the player shows it on its view weapon instead.
    void Event_damageOverTimeEffect(int endTime, int interval, const char* damageDefName);
};
