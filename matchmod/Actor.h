// hxActor: the least character: what the game-local object asks of it, its enemy, its team, its
// view (the axis it looks along and the angle delta added to its view), its attachments, the
// state threads of its animation channels and of its own behaviour, and its combat model.
// hxChannelAnimState: the state thread of one animation channel.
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

// The animation state of one channel (torso, legs or head): a state thread over the state
// functions of its actor's class chain, run once a frame.
class hxChannelAnimState {
public:
    hxChannelAnimState() = default;
    hxChannelAnimState(const hxChannelAnimState&) = delete;
    hxChannelAnimState& operator=(const hxChannelAnimState&) = delete;

    void Init(hxActor* actor, int animChannel, const char* threadName);
    // Replaces whatever runs by the named state; false when the actor has no state of that name.
    bool SetState(const char* stateName, int blendFrames);
    // One run of the thread; nothing while disabled.
    void Update();
    // Drops every queued state without running its exit.
    void Shutdown() { thread.Clear(true); }
    bool CurrentStateIs(const char* stateName) const { return thread.CurrentStateIs(stateName); }
    int Channel() const { return channel; }
    const wzStateThread& Thread() const { return thread; }

    bool disabled = false;
    // The blend frames of the last state set; the state's animation blends in over them.
    int blendFrames = 0;

private:
    hxActor* owner = nullptr;
    int channel = 0;
    wzStateThread thread;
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

    // ---- Animation channels and the state thread ---------------------------------------------
    // Channel 1 torso, 2 legs, 3 head; another channel is "Unknown anim channel" and a name the
    // class chain has no state function for is the game's error.
    void ChangeChannelState(int animChannel, const char* stateName, int blendFrames);
    // The channel's state, null for a channel other than 1, 2 or 3.
    hxChannelAnimState* ChannelState(int animChannel);
    // Runs the torso, legs and head states once each.
    void UpdateAnimStates();
    // Runs the actor's own state thread once.
    void RunStateThread() { stateThread.Execute(); }
    wzStateThread stateThread;
    hxChannelAnimState torsoAnim;
    hxChannelAnimState legsAnim;
    hxChannelAnimState headAnim;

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

private:
    hxAngles viewAngleDelta{0.0f, 0.0f, 0.0f};
};
