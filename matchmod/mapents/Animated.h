// hxAnimated: a skinned map object that plays a sequence of anims when activated, or runs the
// states of its script object, fires projectiles from its joints and can go limp as a ragdoll.
// The events it answers are declared here, once, with one name each.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/af/AFEntity.h"

#include <cstdint>

class hxThread;

// Its own events, in the order of their family (matchmod/mapents/Misc.cpp numbers them).
extern const hxEventDef EV_AnimatedStart;          // "<start>"
extern const hxEventDef EV_LaunchMissiles;         // "launchMissiles"
extern const hxEventDef EV_DeferredLaunchMissiles; // "<launchMissiles>"
extern const hxEventDef EV_SequenceAnimDone;       // "<AnimDone>": a sequence anim has ended
extern const hxEventDef EV_StartRagdoll;           // "startRagdoll"
extern const hxEventDef EV_SetAnimState;           // "setAnimState"
// Shared with the actors, whose family holds them (matchmod/actor/Actor.cpp defines them).
extern const hxEventDef EV_Footstep;               // "footstep"
extern const hxEventDef EV_LeftFoot;               // "leftFoot"
extern const hxEventDef EV_RightFoot;              // "rightFoot"
extern const hxEventDef EV_AnimDone;               // "animDone": a channel's anim is within some frames of its end
// "playAnim" and "playCycle" are declared with the figure entities (matchmod/af/AFEntity.h).

class hxAnimated : public hxAFEntity_Gibbable {
    HX_CLASS_PROTOTYPE(hxAnimated)

public:
    static constexpr int CHANNEL_COUNT = 5;

    hxAnimated();
    ~hxAnimated() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const override;
    // Only a script object hears of damage ("onDamage"); health never changes.
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    bool WantsScriptObjectOnSpawn() const override { return false; }
    // The figure the key names, "ragdoll" for none or ""; false without the key.
    bool LoadAF(const char* keyName) override;

    bool StartRagdoll();
    // The next anim of the sequence; past the last it hides, and removes or rewinds.
    void PlayNextAnim();
    // Enters the function on the state thread keeping the stack and runs it; false without one.
    bool CallScriptFunction(const char* functionName);
    void EnterState(const char* functionName, int blendFrames);
    void RunStateThread();

    // A count of frames at 24 a second in milliseconds, in integers.
    static int FramesToMs(int frames) { return frames * 1000 / 24; }

    int AnimCount() const { return animCount; }
    int AnimIndex() const { return animIndex; }
    int BaseAnim() const { return baseAnim; }
    int BlendInFrames() const { return blendInFrames; }
    bool SequenceRunning() const { return sequenceRunning; }
    const hxThread* StateThread() const { return stateThread; }
    const char* CurrentState() const { return currentState.Text(); }
    int ChannelEndTime(int channel) const { return channelEndTime[channel]; }

    void Event_Activate(hxEntity* activator);
    void Event_Start();
    void Event_StartRagdoll();
    void Event_AnimDone(int index);
    void Event_Footstep();
    void Event_LaunchMissiles(const char* projectile, const char* sound, const char* launchJoint,
                              const char* targetJoint, int shots, float frameDelay);
    void Event_LaunchMissilesStep(int launchJoint, int targetJoint, int shotsLeft, int frameDelay);
    void Event_SetAnimState(const char* state, int blendFrames);
    void Event_PlayAnim(int channel, const char* animName);
    void Event_PlayCycle(int channel, const char* animName);
    void Event_AnimDoneQuery(int channel, int blendFrames);
    void Event_PostRestore();

private:
    // Shader parameter 4 from now, the pose rebuilt and shown.
    void RefreshStartedAnim();
    void DebugCinematic(const char* what, int anim) const;
    // The anim on the channel, or a warning and the channel cleared; 0 for none.
    int ChannelAnimOrClear(int channel, const char* animName, int blendMs);
    const char* OriginText() const;
    // One run of the state thread; true when it finished.
    bool RunOwnThread();

    int32_t animCount = 0;
    int32_t animIndex = 0;
    int32_t baseAnim = 0;
    int32_t blendInFrames = 0;
    int32_t soundJointHandle = -1;
    hxEntityHandle lastActivator;
    bool sequenceRunning = false;
    hxThread* stateThread = nullptr;   // owned once spawned or once its restore has held
    bool ownsStateThread = false;      // not saved
    hxStr currentState;
    hxStr requestedState;
    int32_t channelEndTime[CHANNEL_COUNT] = {};
};
