// The animated map object: spawn from its keys, the anim sequence and the single anim that
// activation plays, the script object's states, direct anim events, missile bursts, the ragdoll
// and the save record.
#include "matchmod/mapents/Animated.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Runs a map object in one of two ways, chosen at spawn. With a script object, a thread runs its
// states and activation and damage become calls on that thread; without one, activation plays
// numbered anims or a single one. Each timed anim posts EV_SequenceAnimDone for its end, and that
// handler advances, removes or releases the object and fires its targets. A script's request for a
// new state just records a name, which the frame loop enters between runs of the thread. Missile
// bursts go on by posting their own event again with a falling count.
constinit const hxEventDef EV_AnimatedStart(FAMILY_EVENT, "<start>");
constinit const hxEventDef EV_LaunchMissiles(FAMILY_EVENT, "launchMissiles", "ssssdf");
// The launch joint, the target joint, the shots left and the delay in frames, in the order
// Event_LaunchMissilesStep takes them.
constinit const hxEventDef EV_DeferredLaunchMissiles(FAMILY_EVENT, "<launchMissiles>", "dddd");
constinit const hxEventDef EV_SequenceAnimDone(FAMILY_EVENT, "<AnimDone>", "d");
constinit const hxEventDef EV_StartRagdoll(FAMILY_EVENT, "startRagdoll");
constinit const hxEventDef EV_SetAnimState(FAMILY_EVENT, "setAnimState", "sd");

// The three footstep events share one handler. EV_AnimDone is the script's question about a
// channel and goes to the query handler; EV_SequenceAnimDone is the object's own timer.
HX_CLASS_DECLARATION_EVENTS(hxAFEntity_Gibbable, hxAnimated)
HX_EVENT(EV_Activate, hxAnimated::Event_Activate)
HX_EVENT(EV_AnimatedStart, hxAnimated::Event_Start)
HX_EVENT(EV_StartRagdoll, hxAnimated::Event_StartRagdoll)
HX_EVENT(EV_SequenceAnimDone, hxAnimated::Event_AnimDone)
HX_EVENT(EV_Footstep, hxAnimated::Event_Footstep)
HX_EVENT(EV_LeftFoot, hxAnimated::Event_Footstep)
HX_EVENT(EV_RightFoot, hxAnimated::Event_Footstep)
HX_EVENT(EV_LaunchMissiles, hxAnimated::Event_LaunchMissiles)
HX_EVENT(EV_DeferredLaunchMissiles, hxAnimated::Event_LaunchMissilesStep)
HX_EVENT(EV_SetAnimState, hxAnimated::Event_SetAnimState)
HX_EVENT(EV_PlayAnim, hxAnimated::Event_PlayAnim)
HX_EVENT(EV_PlayCycle, hxAnimated::Event_PlayCycle)
HX_EVENT(EV_AnimDone, hxAnimated::Event_AnimDoneQuery)
HX_EVENT(EV_PostRestore, hxAnimated::Event_PostRestore)
HX_END_CLASS

namespace {

constexpr int FOOTSTEP_SOUND_CHANNEL = 3;
constexpr int MISSILE_SOUND_CHANNEL = 6;
// A state that keeps ending or asking for another stops for the frame after this many runs.
constexpr int MAX_STATE_RUNS = 11;
constexpr int START_TIME_SHADER_PARM = 4;

// Guards the index into channelEndTime, which has CHANNEL_COUNT entries: 0 to 4 pass. Channel
// numbers come from scripts, so the play and query events check them here first.
bool ValidChannel(int channel) { return channel >= 0 && channel < hxAnimated::CHANNEL_COUNT; }

}  // namespace

// The base class is built by now, so any combat model it left is dropped; Spawn sets one when the
// "combatModel" key asks for it.
hxAnimated::hxAnimated() {
    delete combatModel;
    combatModel = nullptr;
}

hxAnimated::~hxAnimated() {
    // Cleared as well as deleted, because the base destructor runs after this one and must not
    // find the old pointer.
    delete combatModel;
    combatModel = nullptr;
    // A thread that was restored but not yet taken over by Event_PostRestore is left alone here.
    if (ownsStateThread) delete stateThread;
    stateThread = nullptr;
}

const char* hxAnimated::OriginText() const { return physics != nullptr ? physics->OriginOf(0).ToString(0) : "0 0 0"; }

// =============================================================================================
// Spawn
// =============================================================================================

void hxAnimated::Spawn() {
    const char* bone = spawnArgs.GetString("sound_bone", "origin");
    soundJointHandle = animator.FindJoint(bone);
    if (soundJointHandle == -1) {
        // A missing joint is no reason to stop: the handle stays -1, and SoundOffsetTransform uses
        // a zero offset when the lookup fails.
        gameLocal.Warning("hxAnimated '%s' at (%s): cannot find joint '%s' for sound playback", NameText(),
                          OriginText(), bone);
    }
    // Null selects the "ragdoll" key. The result is ignored since a figure is optional;
    // StartRagdoll checks for one later.
    LoadAF(nullptr);
    if (spawnArgs.GetInt("combatModel", "0") != 0) SetCombatModel();
    if (spawnArgs.GetInt("takeDamage", "0") != 0) SetFlag(EF_TAKEDAMAGE, true);
    blendInFrames = 0;

    // A scripted object returns from inside this branch, so the anim, "hide" and "wait" keys below
    // are not read for it and animCount stays 0.
    if (spawnArgs.FindKey("scriptobject") != nullptr) {
        const char* typeName = spawnArgs.GetString("scriptobject");
        if (!scriptObject.SetType(typeName)) {
            gameLocal.Error("Script object '%s' not found on entity '%s'.", typeName, NameText());
            return;
        }
        scriptObject.ClearObject();
        // Without a constructor no thread is made, and every later test of stateThread then treats
        // the object as one without a script.
        if (hxScriptFunction* constructor = scriptObject.GetConstructor()) {
            stateThread = new hxThread();
            ownsStateThread = true;
            // The same thread serves the constructor, the states and calls such as "onActivate",
            // so it has to outlive the function it is running.
            stateThread->KeepWhenDone();
            stateThread->SetThreadName(NameText());
            stateThread->CallFunction(this, constructor, true);
            // The constructor runs at once. A state it asks for waits in requestedState until the
            // first RunStateThread.
            RunOwnThread();
        }
        // Set whatever the "takeDamage" key says, so that hits can reach the script's "onDamage".
        SetFlag(EF_TAKEDAMAGE, true);
        return;
    }

    animIndex = 0;
    animCount = spawnArgs.GetInt("num_anims", "0");
    blendInFrames = spawnArgs.GetInt("blend_in", "0");
    // Only the first anim of a sequence is looked up here; "anim2" and later ones are looked up
    // when PlayNextAnim reaches them.
    const char* animName = spawnArgs.GetString(animCount != 0 ? "anim1" : "anim", "");
    baseAnim = animator.FindAnim(animName);
    // An empty name is allowed and leaves baseAnim at 0, meaning no anim. Only a name that the
    // model lacks is an error.
    if (animName[0] != '\0' && baseAnim == 0) {
        gameLocal.Error("hxAnimated '%s' at (%s): cannot find anim '%s'", NameText(), OriginText(), animName);
        return;
    }

    const hxKeyValue* startAnim = spawnArgs.FindKey("start_anim");
    // "hide" wins over "start_anim": a hidden object neither cycles an idle anim nor takes a first
    // pose.
    if (spawnArgs.GetInt("hide", "0") != 0) {
        Conceal();
        if (animCount == 0) blendInFrames = 0;
    } else if (startAnim != nullptr) {
        const hxStr startName = startAnim->Value();
        const int anim = animator.FindAnim(startName.Text());
        if (anim == 0) {
            gameLocal.Error("hxAnimated '%s' at (%s): cannot find anim '%s'", NameText(), OriginText(),
                            startName.Text());
            return;
        }
        // This idle anim repeats until an activation puts another on channel 0. The blend is kept,
        // so the change from it is smooth.
        animator.CycleAnim(0, anim, gameLocal.gameTime, 0);
    } else if (baseAnim != 0) {
        hxFrameBlend first;
        // Both frames are 0, so the object stands still in the first pose of its anim until it is
        // activated.
        first.frame = 0;
        first.nextFrame = 0;
        animator.SetFrame(0, baseAnim, first);
        // A single anim begins from the very pose already shown and needs no blend. A sequence
        // keeps its blend for the later changes of anim.
        if (animCount == 0) blendInFrames = 0;
    }

    const float wait = spawnArgs.GetFloat("wait", "-1");
    // The default of -1 means no activation of its own, while 0 still activates through a posted
    // event. The object counts as its own activator, which its targets are then given.
    if (wait >= 0.0f) PostEventAfterSec(&EV_Activate, wait, static_cast<hxEntity*>(this));
}

bool hxAnimated::LoadAF(const char* keyName) {
    if (keyName == nullptr || keyName[0] == '\0') keyName = "ragdoll";
    const hxKeyValue* kv = spawnArgs.FindKey(keyName);
    if (kv == nullptr) return false;
    const hxStr fileName = kv->Value();
    af.SetAnimator(&animator);
    return af.Load(this, fileName.Text(), false);
}

// =============================================================================================
// The anim sequence and the single anim
// =============================================================================================

void hxAnimated::DebugCinematic(const char* what, int anim) const {
    if (g_debugCinematic.IntegerValue() == 0) return;
    const char* animName = anim != 0 ? animator.AnimFullName(anim) : "";
    gameLocal.Printf("%d: '%s' %s anim '%s'\n", gameLocal.frameNum, NameText(), what, animName);
}

void hxAnimated::RefreshStartedAnim() {
    // The start time is stored negated in seconds: at 2500 ms the parameter is -2.5, so a material
    // that adds it to the current time counts from zero.
    AssignShaderParm(START_TIME_SHADER_PARM, -static_cast<float>(gameLocal.gameTime) * 0.001f);
    EnableThinking(TH_ANIMATE);
    // The joints are marked before the step, so the pose is rebuilt now and the visuals submitted
    // below show the new anim.
    animator.MarkJointsDirty();
    StepAnimation();
    RefreshVisualsAndSound();
    SubmitVisuals();
}

void hxAnimated::Event_Activate(hxEntity* activator) {
    if (stateThread != nullptr) {
        // A scripted object decides for itself what activation means; lastActivator and
        // sequenceRunning are not touched.
        CallScriptFunction("onActivate");
        return;
    }
    if (animCount > 0) {
        // Each activation moves a sequence on by one anim, even while one is playing. Storing the
        // activator afterwards is in time, because the end of the anim arrives by a posted event.
        PlayNextAnim();
        lastActivator = hxEntityHandle(activator);
        return;
    }
    // A single anim plays once through before another activation counts.
    if (sequenceRunning) return;
    sequenceRunning = true;
    lastActivator = hxEntityHandle(activator);
    // Handled at once, within this activation, so the flag above must already be set.
    ProcessEvent(&EV_AnimatedStart);
}

void hxAnimated::Event_Start() {
    Reveal();
    if (animCount > 0) {
        PlayNextAnim();
        return;
    }
    if (baseAnim != 0) {
        DebugCinematic("start", baseAnim);
        animator.CycleAnim(0, baseAnim, gameLocal.gameTime, FramesToMs(blendInFrames));
        if (hxAnimBlend* blend = animator.CurrentAnim(0)) {
            // The cycle count goes in before the duration is asked for, since the duration covers
            // all the cycles.
            blend->SetCycleCount(spawnArgs.GetInt("cycle", "1"));
            const int duration = blend->PlayedDuration();
            // A negative duration means the anim has no end, so no end event is posted. The index
            // 1 is past an animCount of 0, so Event_AnimDone treats the single anim as the last
            // one and honours "remove".
            if (duration >= 0) PostEventAfterMs(&EV_SequenceAnimDone, duration, 1);
        }
    }
    RefreshStartedAnim();
}

// Steps the sequence. With num_anims 2 the first call plays "anim1" and the second "anim2"; the
// third finds 2 >= 2, hides the object and rewinds to 0, and a fourth plays "anim1" again.
void hxAnimated::PlayNextAnim() {
    if (animIndex >= animCount) {
        Conceal();
        if (spawnArgs.GetInt("remove", "0") != 0) {
            // Removal is posted, not done here, because callers such as Event_AnimDone still use
            // the object after this returns.
            PostEventAfterMs(&EV_Remove, 0);
        } else {
            animIndex = 0;
        }
        return;
    }
    Reveal();
    // Raised before the lookup, so the number matches the key, and a missing anim is passed over
    // by the next call instead of being tried again.
    animIndex++;
    hxStr key;
    FormatToStr(key, "anim%d", static_cast<int>(animIndex));
    const hxKeyValue* kv = spawnArgs.FindKey(key.Text());
    if (kv == nullptr) {
        baseAnim = 0;
        // A gap in the numbered keys blends channel 0 out. No end event is posted, so the sequence
        // rests here until something calls for the next anim.
        animator.Clear(0, gameLocal.gameTime, FramesToMs(blendInFrames));
        return;
    }
    const hxStr animName = kv->Value();
    baseAnim = animator.FindAnim(animName.Text());
    if (baseAnim == 0) {
        gameLocal.Warning("missing anim '%s' on %s", animName.Text(), NameText());
        return;
    }
    DebugCinematic("start", baseAnim);
    int cycles = spawnArgs.GetInt("cycle", "1");
    // The last anim then repeats without end and posts no end event, so its targets do not fire
    // and "remove" does not follow from it.
    if (animIndex == animCount && spawnArgs.GetInt("loop_last_anim", "0") != 0) cycles = -1;
    animator.CycleAnim(0, baseAnim, gameLocal.gameTime, FramesToMs(blendInFrames));
    if (hxAnimBlend* blend = animator.CurrentAnim(0)) {
        blend->SetCycleCount(cycles);
        const int duration = blend->PlayedDuration();
        // The index travels with the event, so the handler knows which anim ended even if
        // animIndex has moved on since.
        if (duration >= 0) PostEventAfterMs(&EV_SequenceAnimDone, duration, static_cast<int>(animIndex));
    }
    RefreshStartedAnim();
}

void hxAnimated::Event_AnimDone(int index) {
    DebugCinematic("end", baseAnim);
    // Taken after the last anim of a sequence, and for the single anim, whose index of 1 is above
    // an animCount of 0.
    if (index >= animCount && spawnArgs.GetInt("remove", "0") != 0) {
        Conceal();
        PostEventAfterMs(&EV_Remove, 0);
    } else if (spawnArgs.GetInt("auto_advance", "0") != 0) {
        // After the last anim this call hides and rewinds without posting a new end event, so an
        // automatic sequence plays through once per start.
        PlayNextAnim();
    } else {
        // Lets the next activation start the single anim again.
        sequenceRunning = false;
    }
    // Runs on every path, so each finished anim of a sequence fires the targets. On the removal
    // path the object still exists, as its removal is only posted.
    FireTargets(lastActivator.GetEntity());
}

// =============================================================================================
// The script object's states
// =============================================================================================

bool hxAnimated::RunOwnThread() {
    const bool finished = stateThread->Execute();
    // The entity runs its thread each frame: a wait posts no wake-up of the thread's own.
    stateThread->CancelEvents(&EV_Execute);
    return finished;
}

// False has three causes: no thread, no such function, or a function that started and is still
// waiting.
bool hxAnimated::CallScriptFunction(const char* functionName) {
    if (stateThread == nullptr) return false;
    hxScriptFunction* function = scriptObject.GetFunction(functionName);
    if (function == nullptr) return false;
    // A call keeps the state below it to return to; a thread whose state has ended has nothing
    // there and would refuse to run it, so it starts afresh.
    const bool ended = stateThread->Interpreter().threadDying;
    // The last argument clears the stack. It is false while a state is live, so that state resumes
    // when the called function returns.
    stateThread->CallFunction(this, function, ended);
    return RunOwnThread();
}

void hxAnimated::EnterState(const char* functionName, int blendFrames) {
    hxScriptFunction* function = scriptObject.GetFunction(functionName);
    if (function == nullptr) {
        // Copied first, because functionName may point into requestedState, which the next line
        // empties.
        const hxStr name = functionName;
        requestedState.SetEmpty();
        gameLocal.Error("Can't find function '%s' in object '%s'", name.Text(), scriptObject.TypeName());
        return;
    }
    // The stack is cleared here, unlike in CallScriptFunction: a new state replaces the old one
    // and does not return to it.
    if (stateThread != nullptr) stateThread->CallFunction(this, function, true);
    // Assigned before requestedState is emptied, for the same reason as the copy above.
    currentState = functionName;
    blendInFrames = blendFrames;
    requestedState.SetEmpty();
}

void hxAnimated::Event_SetAnimState(const char* state, int blendFrames) {
    // Checked at the script's own call, so a wrong name is reported there and the present state
    // carries on.
    if (scriptObject.GetFunction(state) == nullptr) {
        gameLocal.Error("Can't find function '%s' in object '%s'", state, scriptObject.TypeName());
        return;
    }
    requestedState = state;
    blendInFrames = blendFrames;
    // The script calls this from inside the running thread, so the state cannot be swapped here.
    // Pausing ends the run, and RunStateThread then enters the requested state.
    if (stateThread != nullptr) stateThread->Pause();
}

void hxAnimated::RunStateThread() {
    if (requestedState.Length() > 0) {
        // EnterState empties requestedState, so it is given a copy and not the string's own text.
        const hxStr next = requestedState;
        EnterState(next.Text(), blendInFrames);
    }
    // Nothing runs before a first state is set, or while the thread is in a wait.
    if (currentState.Length() == 0 || stateThread->IsWaiting()) return;
    for (int run = 0; run < MAX_STATE_RUNS; run++) {
        const bool finished = RunOwnThread();
        // The state has merely paused until a later frame. If it had asked for another, that one
        // is entered below and runs in this same frame: A asks for B on run 0, and B starts on run
        // 1.
        if (!finished && requestedState.Length() == 0) return;
        if (requestedState.Length() > 0) {
            const hxStr next = requestedState;
            EnterState(next.Text(), blendInFrames);
        }
    }
}

void hxAnimated::FrameUpdate() {
    // States run once for each new game frame, and before the base update, so anims they start are
    // already on their channels when it runs.
    if (stateThread != nullptr && gameLocal.newFrame) RunStateThread();
    hxAFEntity_Gibbable::FrameUpdate();
}

// The script gets the bare call; who did the damage and how much are not passed on.
void hxAnimated::ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char*, float, int) {
    if (stateThread != nullptr) CallScriptFunction("onDamage");
}

// =============================================================================================
// Sounds, ragdoll and the direct anim events
// =============================================================================================

bool hxAnimated::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    hxMat3 jointAxis;
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    // The lookup is not const while this override is, hence the cast.
    if (!const_cast<hxAnimator&>(animator).JointTransformAt(soundJointHandle, gameLocal.gameTime, origin, jointAxis)) {
        // Cleared again, as a failed lookup may have written to it.
        origin = hxVec3(0.0f, 0.0f, 0.0f);
    }
    // Only the joint's position counts; the direction is the entity's own and the joint's is
    // dropped.
    axis = renderEntity.axis;
    return true;
}

void hxAnimated::Event_Footstep() { StartSoundByKey("snd_footstep", FOOTSTEP_SOUND_CHANNEL, 0, false, nullptr); }

bool hxAnimated::StartRagdoll() {
    if (!af.IsLoaded() || af.GetPhysics() == nullptr) return false;
    // Already limp counts as success, and the figure is not started a second time.
    if (af.IsActive()) return true;
    // The object's own clip goes off before the figure's bodies take over, or they would collide
    // with it.
    if (physics != nullptr) physics->ClipOff();
    af.StartFromAnimPose(spawnArgs.GetInt("velocityTime", "0"));
    return true;
}

void hxAnimated::Event_StartRagdoll() { StartRagdoll(); }

// The channel must have passed ValidChannel, since a failure writes to channelEndTime. The end
// time of 0 makes a later "animDone" answer yes, so a script does not wait for an anim that never
// started.
int hxAnimated::ChannelAnimOrClear(int channel, const char* animName, int blendMs) {
    const int anim = animator.FindAnim(animName);
    if (anim != 0) return anim;
    gameLocal.Warning("missing '%s' animation on '%s' (%s)", animName, NameText(), DefNameOf());
    animator.Clear(channel, gameLocal.gameTime, blendMs);
    channelEndTime[channel] = 0;
    return 0;
}

void hxAnimated::Event_PlayAnim(int channel, const char* animName) {
    const int blendMs = FramesToMs(blendInFrames);
    // A blend serves one anim: after setAnimState with 4 frames the first anim blends over 166 ms
    // and the next over 0, unless the script sets it again.
    blendInFrames = 0;
    // The end times are kept for five channels: another one plays nothing.
    if (!ValidChannel(channel)) {
        hxThread::ReturnFloat(0.0f);
        return;
    }
    const int anim = ChannelAnimOrClear(channel, animName, blendMs);
    if (anim == 0) {
        hxThread::ReturnFloat(0.0f);
        return;
    }
    const int now = gameLocal.gameTime;
    animator.PlayAnim(channel, anim, now, blendMs);
    const hxAnimBlend* current = animator.CurrentAnim(channel);
    channelEndTime[channel] = current != nullptr ? current->FinishTime() : now;
    // The script gets the seconds left, which it can wait for: an end at 3500 with the clock at
    // 2000 gives 1.5. The failures above return 0, so there is nothing to wait for.
    hxThread::ReturnFloat(static_cast<float>(channelEndTime[channel] - now) * 0.001f);
}

void hxAnimated::Event_PlayCycle(int channel, const char* animName) {
    const int blendMs = FramesToMs(blendInFrames);
    blendInFrames = 0;
    if (!ValidChannel(channel)) return;
    const int anim = ChannelAnimOrClear(channel, animName, blendMs);
    if (anim == 0) return;
    animator.CycleAnim(channel, anim, gameLocal.gameTime, blendMs);
    const hxAnimBlend* current = animator.CurrentAnim(channel);
    // Without a blend on the channel the anim counts as ended now, as in Event_PlayAnim.
    channelEndTime[channel] = current != nullptr ? current->FinishTime() : gameLocal.gameTime;
}

void hxAnimated::Event_AnimDoneQuery(int channel, int blendFrames) {
    if (!ValidChannel(channel)) {
        // An unknown channel counts as done, or a script that loops until the anim ends would
        // hang.
        hxThread::ReturnInt(1);
        return;
    }
    // In 64 bits: a saved end time may lie anywhere.
    const int64_t end = static_cast<int64_t>(channelEndTime[channel]) - FramesToMs(blendFrames);
    // Asked with 12 frames, which is 500 ms, an anim ending at 3000 counts as done from 2500 on,
    // leaving time to blend into the next.
    hxThread::ReturnInt(end <= gameLocal.gameTime ? 1 : 0);
}

// =============================================================================================
// Missiles
// =============================================================================================

void hxAnimated::Event_LaunchMissiles(const char* projectile, const char* sound, const char* launchJoint,
                                      const char* targetJoint, int shots, float frameDelay) {
    if (gameLocal.FindEntityDefDict(projectile, false) == nullptr) {
        gameLocal.Warning("hxAnimated '%s' at (%s): unknown projectile '%s'", NameText(), OriginText(), projectile);
        return;
    }
    const int launch = animator.FindJoint(launchJoint);
    if (launch == -1) {
        gameLocal.Warning("hxAnimated '%s' at (%s): unknown launch joint '%s'", NameText(), OriginText(),
                          launchJoint);
        gameLocal.Error("Unknown joint '%s'", launchJoint);
        return;
    }
    // Unlike the launch joint, this one may be missing: at -1 the shots follow the launch joint's
    // own direction.
    const int target = animator.FindJoint(targetJoint);
    // The posted event carries just four ints, so each later shot reads the projectile's name back
    // from this key.
    spawnArgs.Set("projectilename", projectile);
    spawnArgs.Set("missilesound", sound);
    // Ends any burst still under way. The two would share the key above, and the old one would
    // fire the new projectile.
    CancelEvents(&EV_DeferredLaunchMissiles);
    // The delay counts whole frames: a fraction goes to the nearest one.
    const float rounded = std::nearbyint(std::clamp(frameDelay, 0.0f, 1.0e6f));
    // In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4. The
    // cap of a million frames also keeps FramesToMs within 32 bits, as it multiplies by 1000
    // first.
    const int delay = static_cast<int>(rounded);
    if (shots == 1 && delay == 0) {
        Event_LaunchMissilesStep(launch, target, 0, 0);
    } else {
        // The first shot goes now, so 3 shots leave 2 to post. A count below one still fires this
        // first shot.
        Event_LaunchMissilesStep(launch, target, shots - 1, delay);
    }
}

void hxAnimated::Event_LaunchMissilesStep(int launchJoint, int targetJoint, int shotsLeft, int frameDelay) {
    const char* projectileName = spawnArgs.GetString("projectilename");
    // Looked up again for every shot, as only the name is kept between them.
    const hxDict* def = gameLocal.FindEntityDefDict(projectileName, false);
    if (def == nullptr) {
        gameLocal.Warning("hxAnimated '%s' at (%s): 'launchMissiles' called with unknown projectile '%s'",
                          NameText(), OriginText(), projectileName);
        return;
    }
    StartSoundByKey("snd_missile", MISSILE_SOUND_CHANNEL, 0, false, nullptr);

    hxVec3 offset;
    hxMat3 jointAxis;
    // A saved joint the model no longer has launches nothing.
    if (!animator.JointTransformAt(launchJoint, gameLocal.gameTime, offset, jointAxis)) return;
    // The joint's offset is in model space: it is turned by the entity's axis, then moved to its
    // origin.
    const hxVec3 start = renderEntity.origin + offset * renderEntity.axis;
    hxVec3 dir;
    hxVec3 targetOffset;
    hxMat3 targetAxis;
    if (targetJoint != -1 && animator.JointTransformAt(targetJoint, gameLocal.gameTime, targetOffset, targetAxis)) {
        // From the launch point to the target joint, both in world space, made unit length below.
        dir = renderEntity.origin + targetOffset * renderEntity.axis - start;
        dir.Normalize();
    } else {
        // Row 0 of the joint's axis, turned into world space, is its forward direction.
        dir = (jointAxis * renderEntity.axis)[0];
    }

    hxEntity* entity = nullptr;
    gameLocal.SpawnEntityDef(*def, &entity);
    if (entity == nullptr || !entity->IsType(hxProjectile::Type)) {
        // Nothing else owns it: it goes rather than lie in the map unlaunched.
        delete entity;
        gameLocal.Error("hxAnimated '%s' at (%s): in 'launchMissiles' call '%s' is not an hxProjectile", NameText(),
                        OriginText(), projectileName);
        return;
    }
    auto* projectile = static_cast<hxProjectile*>(entity);
    projectile->PrepareToLaunch(this, start, dir, nullptr, nullptr);
    projectile->Launch(start, dir, hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    if (shotsLeft > 0) {
        // Posted last, so any failure above ends the burst. The joints go along as numbers and are
        // looked up afresh, so each shot follows the pose of its moment.
        PostEventAfterMs(&EV_DeferredLaunchMissiles, FramesToMs(frameDelay), launchJoint, targetJoint, shotsLeft - 1,
                         frameDelay);
    }
}

// =============================================================================================
// The save record
// =============================================================================================

void hxAnimated::Save(hxSaveGame* savefile) const {
    // Restore reads these four back by position, so the order here and the indices there must
    // change together.
    for (int32_t value : {animCount, animIndex, baseAnim, blendInFrames}) savefile->WriteInt(value);
    savefile->WriteJoint(soundJointHandle);
    savefile->WriteInt(lastActivator.GetSpawnId());
    savefile->WriteBool(sequenceRunning);
    savefile->WriteObject(stateThread);
    savefile->WriteString(currentState.Text());
    savefile->WriteString(requestedState.Text());
    for (int32_t end : channelEndTime) savefile->WriteInt(end);
}

// Everything is read into locals first, in the order Save wrote it. Members change after the
// Failed test, so a record cut short leaves them as they were.
void hxAnimated::Restore(hxRestoreGame* savefile) {
    int32_t ints[4] = {};
    for (int32_t& value : ints) savefile->ReadInt(value);
    int32_t joint = -1;
    savefile->ReadJoint(joint);
    int32_t activator = 0;
    savefile->ReadInt(activator);
    bool running = false;
    savefile->ReadBool(running);
    hxClass* thread = nullptr;
    savefile->ReadObject(thread);
    hxStr current;
    hxStr requested;
    savefile->ReadString(current);
    savefile->ReadString(requested);
    int32_t ends[CHANNEL_COUNT] = {};
    for (int32_t& end : ends) savefile->ReadInt(end);
    if (savefile->Failed()) return;
    animCount = ints[0];
    animIndex = ints[1];
    // An anim the model lacks is never played.
    baseAnim = animator.AnimAt(ints[2]) != nullptr ? ints[2] : 0;
    blendInFrames = ints[3];
    // A joint the model lacks is no joint.
    soundJointHandle = joint >= 0 && joint < animator.JointCount() ? joint : -1;
    lastActivator.SetSpawnId(activator);
    sequenceRunning = running;
    // Only a thread is taken as the state thread; the save's object list owns nothing else here.
    stateThread = thread != nullptr && thread->IsType(hxThread::Type) ? static_cast<hxThread*>(thread) : nullptr;
    // A restore that fails later deletes every object it made, the thread too: the entity owns
    // the thread only once the whole restore has held, so a failure never frees it twice.
    ownsStateThread = false;
    // The event runs once the restore is over, and ownership passes to the entity then.
    if (stateThread != nullptr) PostEventAfterMs(&EV_PostRestore, 0);
    currentState = current;
    requestedState = requested;
    std::copy(std::begin(ends), std::end(ends), std::begin(channelEndTime));
}

void hxAnimated::Event_PostRestore() { ownsStateThread = stateThread != nullptr; }
