// The actor's animation channels: the per-channel anim-state records, anim lookup with the prefix
// and the "anim %s" remapping keys, playing, cycling and idling with idle neighbours following,
// the wait states, blinking and the walk-IK and footstep events.
#include "matchmod/actor/Actor.h"
#include "framework/decl/DeclMatType.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Thread.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// A blend of n frames at 24 a second, truncated as the frame counts have always been.
int FramesToMs(int frames) { return frames * 1000 / 24; }

// Gives nullptr for a null entity as well as for one that is not an actor, so callers holding a
// plain owner pointer need a single test. An owner that is no actor simply has no head and no anim
// prefix.
hxActor* ActorOf(hxEntity* entity) {
    return entity != nullptr && entity->IsActor() ? static_cast<hxActor*>(entity) : nullptr;
}

// Null covers three cases alike: the owner is no actor, it has no head entity, or the head has no
// animator. Callers take any of them as having no separate head to play on.
hxAnimator* HeadAnimator(hxEntity* owner) {
    const hxActor* actor = ActorOf(owner);
    hxEntity* headEntity = actor != nullptr ? actor->head.GetEntity() : nullptr;
    return headEntity != nullptr ? headEntity->AnimatorOf() : nullptr;
}

// The head entity plays the body's anims on its own channel 2.
constexpr int HEAD_ENTITY_CHANNEL = ANIMCHANNEL_LEGS;

}  // namespace

// ---- One channel's record ---------------------------------------------------------------------------

void hxChannelAnimState::Init(hxEntity* newOwner, hxAnimator* newAnimator, int newChannel) {
    owner = newOwner;
    animator = newAnimator;
    channel = newChannel;
    hxStr threadName;
    // The channel number keeps the three threads of one entity apart: an owner named guard with
    // channel 2 gives guard_anim_2. A null owner leaves the part before _anim_ empty.
    FormatToStr(threadName, "%s_anim_%d", owner != nullptr ? owner->name.Text() : "", newChannel);
    thread.SetName(threadName.Text());
    thread.SetOwner(owner);
}

// Switches the thread to the named state and, only if that succeeds, resets the record.
// blendFrames is spent by the next PlayAnim or CycleAnim, while lastBlendFrames outlives it so
// that neighbours can be synced with the same blend. On failure every field keeps its old value.
void hxChannelAnimState::SetState(const char* stateName, int blend, int flags) {
    if (thread.SetState(stateName, blend, 0, flags) != 0) {
        gameLocal.Error("Could not find state function '%s' for entity '%s'", stateName,
                        owner != nullptr ? owner->name.Text() : "");
        return;
    }
    blendFrames = blend;
    lastBlendFrames = blend;
    disabled = false;
    idle = false;
}

// Unlike SetState this leaves blendFrames, lastBlendFrames and idle as they are and hands the
// blend to the thread alone. A successful post also brings a disabled channel back to life, since
// Run skips disabled ones.
void hxChannelAnimState::PostState(const char* stateName, int blend, int delay, int flags) {
    if (thread.PostState(stateName, blend, delay, flags) != 0) {
        gameLocal.Error("Could not find state function '%s' for entity '%s'", stateName,
                        owner != nullptr ? owner->name.Text() : "");
        return;
    }
    disabled = false;
}

// A disabled channel does not execute its thread at all. The result tells whether the thread was
// run, not what its state returned.
bool hxChannelAnimState::Run() {
    if (disabled) return false;
    thread.Execute();
    return true;
}

// Anim 0 stands for no anim and plays nothing. The blend is dropped in either case, so it serves
// one request only: with 4 blend frames the first anim blends over 166 ms, and the next one starts
// with no blend unless a new value is set.
void hxChannelAnimState::PlayAnim(int anim) {
    if (anim != 0 && animator != nullptr) {
        animator->PlayAnim(channel, anim, gameLocal.gameTime, FramesToMs(blendFrames));
    }
    blendFrames = 0;
}

void hxChannelAnimState::CycleAnim(int anim) {
    if (anim != 0 && animator != nullptr) {
        animator->CycleAnim(channel, anim, gameLocal.gameTime, FramesToMs(blendFrames));
    }
    blendFrames = 0;
}

// A looping anim has a negative end and is never done. Otherwise it counts as done early by the
// blend, so the next anim can fade in over its tail: with an end at 5000 and 4 frames (166 ms) the
// answer turns true at 4834. With no animator or no blend in the slot the end is 0, which reads as
// done.
bool hxChannelAnimState::AnimDone(int blend) const {
    const hxAnimBlend* current = animator != nullptr ? animator->Slot(channel, 0) : nullptr;
    const int end = current != nullptr ? current->FinishTime() : 0;
    return end >= 0 && gameLocal.gameTime >= end - FramesToMs(blend);
}

// Reports flags only while the anim still counts. A disabled channel, an empty slot and an anim
// past its end all give 0, whereas a looping anim, whose end is negative, keeps its flags for as
// long as it plays.
int hxChannelAnimState::CurrentAnimFlags() const {
    if (disabled || animator == nullptr) return 0;
    const hxAnimBlend* current = animator->Slot(channel, 0);
    if (current == nullptr || current->AnimIndex() == 0) return 0;
    const int end = current->FinishTime();
    if (end >= 0 && gameLocal.gameTime >= end) return 0;
    return static_cast<int>(animator->AnimFlagsAt(current->AnimIndex()).bits);
}

// Does nothing on a channel that is already enabled, so a blend waiting there is not overwritten
// by a caller who only wants to be sure that the channel runs.
void hxChannelAnimState::Enable(int blend) {
    if (!disabled) return;
    disabled = false;
    blendFrames = blend;
    lastBlendFrames = blend;
}

// ---- The three channels --------------------------------------------------------------------------

void hxAnimChannels::Init(hxEntity* newOwner, hxAnimator* animator) {
    owner = newOwner;
    head.Init(newOwner, animator, ANIMCHANNEL_HEAD);
    torso.Init(newOwner, animator, ANIMCHANNEL_TORSO);
    legs.Init(newOwner, animator, ANIMCHANNEL_LEGS);
}

namespace {

// Accepts just the three channels that have a record here. The caller must leave on false, because
// State would otherwise hand it the torso for an unknown number.
bool ValidChannel(int channel) {
    if (channel == ANIMCHANNEL_HEAD || channel == ANIMCHANNEL_TORSO || channel == ANIMCHANNEL_LEGS) return true;
    gameLocal.Error("Unknown anim group");
    return false;
}

}  // namespace

hxChannelAnimState& hxAnimChannels::State(int channel) {
    switch (channel) {
        case ANIMCHANNEL_HEAD: return head;
        case ANIMCHANNEL_TORSO: return torso;
        case ANIMCHANNEL_LEGS: return legs;
        default: break;
    }
    // A reference has to come back whatever the number, so an unknown channel reports the error
    // and yields the torso. Callers that must not touch the torso by mistake test with
    // ValidChannel first.
    gameLocal.Error("hxActor::GetAnimState: Unknown anim channel");
    return torso;
}

void hxAnimChannels::ChangeChannelState(int channel, const char* stateName, int blendFrames, int delay) {
    hxChannelAnimState& state = State(channel);
    // The thread is cleared before the post, so the new state does not line up behind the old
    // ones. PostChannelState leaves out this step and adds to whatever is queued.
    state.thread.Clear(false);
    // Legs and torso wake each other: a new state on one enables the other with the same blend, if
    // it was disabled. The head has no such partner, so setting its state leaves both body
    // channels as they were.
    hxChannelAnimState* other = channel == ANIMCHANNEL_LEGS ? &torso : channel == ANIMCHANNEL_TORSO ? &legs : nullptr;
    if (other != nullptr) other->Enable(blendFrames);
    if (hxActor* actor = ActorOf(owner)) actor->OnChannelStateSet(channel);
    state.PostState(stateName, blendFrames, delay);
}

void hxAnimChannels::PostChannelState(int channel, const char* stateName, int blendFrames, int delay, int flags) {
    State(channel).PostState(stateName, blendFrames, delay, flags);
}

// An empty prefix is a valid answer, for an owner that is no actor or an actor without one.
// FindWithPrefix then skips the prefixed name and looks up the plain one.
const char* hxAnimChannels::Prefix() const {
    const hxActor* actor = ActorOf(owner);
    return actor != nullptr ? actor->animPrefix.Text() : "";
}

namespace {

// The three texts joined, cut where the formatter's buffer would cut them: the lookups run
// several times a frame for each AI, and the formatter is the dearer part of them.
void JoinCut(hxStr& out, const char* a, const char* b, const char* c) {
    constexpr int32_t FORMAT_CUT = 32000 - 2;
    out.SetEmpty();
    for (const char* part : {a, b, c}) {
        // The limit holds for the joined text as a whole, not for each part. Once the 5 characters
        // of "anim " are in, a name has room for 31993 more, and when nothing is left the
        // remaining parts are dropped.
        const int32_t room = FORMAT_CUT - out.Length();
        if (room <= 0) break;
        out.AppendCounted(part, room);
    }
}

// Steps 2-4 of a lookup: the remapping key, the prefixed name, the name itself.
int FindWithPrefix(const hxAnimator* animator, const hxEntity* owner, const char* prefix, const char* name,
                   bool exactPrefix) {
    if (animator == nullptr || name == nullptr) return 0;
    hxStr key;
    JoinCut(key, "anim ", name, "");
    // The name is its own default, so a missing key changes nothing. With the name idle, the
    // prefix rifle and the key "anim idle" set to stand, the search tries rifle_stand and then
    // stand. The original idle is no longer tried.
    const char* remapped = owner != nullptr ? owner->spawnArgs.GetString(key.Text(), name) : name;
    if (prefix != nullptr && prefix[0] != '\0') {
        hxStr prefixed;
        JoinCut(prefixed, prefix, "_", remapped);
        const int anim = animator->FindAnim(prefixed.Text());
        if (anim != 0) return anim;
        // exactPrefix forbids the fall back to the plain name, but only where there is a prefix.
        // With an empty prefix this line is not reached and the plain name is still looked up.
        if (exactPrefix) return 0;
    }
    return animator->FindAnim(remapped);
}

}  // namespace

// Head anims are searched on the head entity's animator, so an actor without a separate head finds
// none and gets 0. Legs use their own record, and every other channel value uses the torso's.
int hxAnimChannels::LookupChannelAnim(int channel, const char* name, bool exactPrefix) const {
    if (owner == nullptr || name == nullptr) return 0;
    const hxAnimator* animator =
        channel == ANIMCHANNEL_HEAD ? HeadAnimator(owner) : (channel == ANIMCHANNEL_LEGS ? legs : torso).animator;
    return FindWithPrefix(animator, owner, Prefix(), name, exactPrefix);
}

// Judges the anim that is in the channel's front slot at this moment. A caller asking about an
// anim it has just started must therefore play it first, as PlayChannelAnim and CycleChannelAnim
// do. An empty slot prevents nothing.
bool hxAnimChannels::PreventsIdleOverride(const hxChannelAnimState& state) const {
    if (state.animator == nullptr) return false;
    const hxAnimBlend* current = state.animator->Slot(state.channel, 0);
    if (current == nullptr || current->AnimIndex() == 0) return false;
    return (state.animator->AnimFlagsAt(current->AnimIndex()).bits & ANIMFLAG_PREVENT_IDLE_OVERRIDE) != 0;
}

namespace {

// The new anim runs in step with the one it copies: its cycle count and start time.
void TakeOverTiming(hxAnimator* animator, int channel, const hxAnimBlend* source) {
    if (animator == nullptr || source == nullptr) return;
    // Works on the channel's current anim, so the copy must already have been started with
    // PlayAnim. Called earlier, it would retime the anim that is about to be replaced.
    hxAnimBlend* played = animator->CurrentAnim(channel);
    if (played == nullptr) return;
    played->SetCycleCount(source->Cycles());
    played->SetBeginTime(source->BeginTime());
}

}  // namespace

// Makes one channel follow another by one of three routes. Body to head finds the same anim on the
// head's own model, body to body lets the shared animator copy it, and head to body searches the
// body's anims. Where there is no source anim, or no match on the body, the target keeps what it
// has.
void hxAnimChannels::Sync(hxChannelAnimState& to, const hxChannelAnimState& from, int frames) {
    const int blendTime = FramesToMs(frames);
    hxAnimator* body = to.animator != nullptr ? to.animator : from.animator;
    if (body == nullptr) return;
    if (to.channel == ANIMCHANNEL_HEAD) {
        hxAnimator* headAnimator = HeadAnimator(owner);
        if (headAnimator == nullptr || from.channel == ANIMCHANNEL_HEAD) return;
        const hxAnimBlend* source = body->Slot(from.channel, 0);
        if (source == nullptr || source->AnimIndex() == 0) return;
        // Animator indices belong to one model, so the anim crosses over by name: first the full
        // name, then the base name.
        int anim = headAnimator->FindAnim(source->AnimFullName());
        if (anim == 0) anim = headAnimator->FindAnim(source->AnimBaseName());
        if (anim == 0) {
            // Nothing of the body's anim on the head: it goes back to its own idle.
            const hxActor* actor = ActorOf(owner);
            hxEntity* headEntity = actor != nullptr ? actor->head.GetEntity() : nullptr;
            if (headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type)) {
                static_cast<hxAFAttachment*>(headEntity)->PlayIdleAnim(HEAD_ENTITY_CHANNEL, blendTime);
            }
            return;
        }
        headAnimator->PlayAnim(HEAD_ENTITY_CHANNEL, anim, gameLocal.gameTime, blendTime);
        TakeOverTiming(headAnimator, HEAD_ENTITY_CHANNEL, source);
        return;
    }
    if (from.channel != ANIMCHANNEL_HEAD) {
        // Both channels live on the same animator here, so no search by name is needed.
        body->SyncToChannel(to.channel, from.channel, gameLocal.gameTime, blendTime);
        return;
    }
    hxAnimator* headAnimator = HeadAnimator(owner);
    if (headAnimator == nullptr) return;
    const hxAnimBlend* source = headAnimator->Slot(HEAD_ENTITY_CHANNEL, 0);
    if (source == nullptr || source->AnimIndex() == 0) return;
    // Going from head to body the name runs through the remapping keys and the prefix, so the body
    // may answer with its own variant. The base name is tried only when the full name finds
    // nothing by any of those steps.
    int anim = FindWithPrefix(body, owner, Prefix(), source->AnimFullName(), false);
    if (anim == 0) anim = FindWithPrefix(body, owner, Prefix(), source->AnimBaseName(), false);
    if (anim == 0) return;
    body->PlayAnim(to.channel, anim, gameLocal.gameTime, blendTime);
    TakeOverTiming(body, to.channel, source);
}

void hxAnimChannels::SyncChannelFrom(int channel, int fromChannel, int blendFrames) {
    Sync(State(channel), State(fromChannel), blendFrames);
}

void hxAnimChannels::MissingAnim(int channel, const char* name) {
    if (name == nullptr) return;
    // Once per name: a state asks for its anim every frame, and a warning each time would flood
    // the console.
    for (const hxStr& reported : reportedMissing) {
        if (reported == name) return;
    }
    reportedMissing.emplace_back(name);
    // A head's anim is looked up on the head's own model, so the warning names that definition.
    const hxActor* actor = ActorOf(owner);
    const bool onHead = channel == ANIMCHANNEL_HEAD && actor != nullptr && actor->head.GetEntity() != nullptr;
    const char* where = owner == nullptr ? "" : onHead ? owner->spawnArgs.GetString("def_head") : owner->spawnArgs.GetString("classname");
    gameLocal.Warning("missing '%s' animation on '%s' (%s)", name, owner != nullptr ? owner->name.Text() : "", where);
}

int hxAnimChannels::PlayChannelAnim(int channel, const char* name, int blendFrames) {
    if (!ValidChannel(channel)) return 0;
    hxChannelAnimState& state = State(channel);
    // A value of -1 keeps the blend already stored, for instance by SetState or
    // Event_SetBlendFrames. Any other value replaces both fields, and it stays in place even if
    // the lookup below fails.
    if (blendFrames != -1) {
        state.blendFrames = blendFrames;
        state.lastBlendFrames = blendFrames;
    }
    const int anim = LookupChannelAnim(channel, name);
    if (ai_animShow.BoolValue() && owner != nullptr) {
        gameLocal.DeveloperPrintf("Playing animation '%s' on '%s' (%s)\n", name != nullptr ? name : "",
                                  owner->name.Text(), owner->spawnArgs.GetString("head"));
    }
    if (anim == 0) {
        MissingAnim(channel, name);
        return 0;
    }
    // The channel stops being idle only once an anim has been found. A missing anim returns
    // earlier, so an idle channel stays idle and goes on following its neighbours.
    state.idle = false;
    state.PlayAnim(anim);
    // Idle neighbours follow unless the new anim forbids it. Legs pull the torso, and the head
    // only through an idle torso; the head likewise pulls the torso and then the legs; the torso
    // pulls each of the other two independently. lastBlendFrames is used throughout, because
    // playing the anim has just set blendFrames to 0.
    if (!PreventsIdleOverride(state)) {
        if (channel == ANIMCHANNEL_LEGS) {
            if (torso.IsIdle()) {
                torso.blendFrames = legs.lastBlendFrames;
                Sync(torso, legs, legs.lastBlendFrames);
                if (head.IsIdle()) Sync(head, legs, legs.lastBlendFrames);
            }
        } else if (channel == ANIMCHANNEL_HEAD) {
            if (torso.IsIdle()) {
                Sync(torso, head, head.lastBlendFrames);
                if (legs.IsIdle()) Sync(legs, head, head.lastBlendFrames);
            }
        } else {
            if (head.IsIdle()) Sync(head, torso, torso.lastBlendFrames);
            if (legs.IsIdle()) {
                legs.blendFrames = torso.lastBlendFrames;
                Sync(legs, torso, torso.lastBlendFrames);
            }
        }
    }
    // Read back from the slot after playing, so the length in milliseconds is that of the anim
    // actually started there. With no animator or an empty slot the answer is 0, the same as for a
    // missing anim.
    const hxAnimBlend* current = state.animator != nullptr ? state.animator->Slot(channel, 0) : nullptr;
    return current != nullptr ? current->PlayedDuration() : 0;
}

bool hxAnimChannels::CycleChannelAnim(int channel, const char* name, int blendFrames) {
    if (!ValidChannel(channel)) return false;
    hxChannelAnimState& state = State(channel);
    if (blendFrames != -1) {
        state.blendFrames = blendFrames;
        state.lastBlendFrames = blendFrames;
    }
    const int anim = LookupChannelAnim(channel, name);
    if (anim == 0) {
        MissingAnim(channel, name);
        return false;
    }
    state.idle = false;
    state.CycleAnim(anim);
    const bool prevented = PreventsIdleOverride(state);
    if (channel == ANIMCHANNEL_LEGS) {
        if (!prevented && torso.IsIdle()) {
            torso.blendFrames = legs.lastBlendFrames;
            Sync(torso, legs, legs.lastBlendFrames);
            if (head.IsIdle()) Sync(head, legs, legs.lastBlendFrames);
        }
    } else if (channel == ANIMCHANNEL_HEAD) {
        // For a cycle the head leads only when torso and legs are both idle. In PlayChannelAnim an
        // idle torso follows the head even while the legs are busy.
        if (!prevented && torso.IsIdle() && legs.IsIdle()) {
            Sync(torso, head, head.lastBlendFrames);
            Sync(legs, head, head.lastBlendFrames);
        }
    } else if (!prevented) {
        if (head.IsIdle()) Sync(head, torso, torso.lastBlendFrames);
        if (legs.IsIdle()) {
            legs.blendFrames = torso.lastBlendFrames;
            Sync(legs, torso, torso.lastBlendFrames);
        }
    }
    return true;
}

bool hxAnimChannels::PlayIdleOnChannel(int channel, const char* name) {
    if (!ValidChannel(channel)) return false;
    hxChannelAnimState& state = State(channel);
    const int anim = LookupChannelAnim(channel, name);
    // Set before the lookup is judged, so a channel whose idle anim is missing still counts as
    // idle and can be led by a neighbour later.
    state.idle = true;
    if (anim == 0) {
        MissingAnim(channel, name);
        return false;
    }
    if (channel == ANIMCHANNEL_LEGS) {
        // A torso anim that forbids overriding is neither copied nor replaced: the legs cycle
        // their own idle and the torso is left alone. Only after that is it asked whether the
        // torso is idle and should follow.
        if (PreventsIdleOverride(torso)) {
            legs.CycleAnim(anim);
        } else if (torso.IsIdle()) {
            legs.CycleAnim(anim);
            torso.blendFrames = legs.lastBlendFrames;
            Sync(torso, legs, legs.lastBlendFrames);
            if (head.IsIdle()) Sync(head, legs, legs.lastBlendFrames);
        } else {
            // The busy neighbour leads: the idle channel takes its anim.
            Sync(legs, torso, legs.blendFrames);
        }
    } else if (channel == ANIMCHANNEL_HEAD) {
        if (PreventsIdleOverride(torso)) {
            head.CycleAnim(anim);
        } else if (torso.IsIdle() && legs.IsIdle()) {
            // With the whole body idle the head's idle leads, and torso and legs both copy it with
            // the head's blend.
            head.CycleAnim(anim);
            torso.blendFrames = head.lastBlendFrames;
            Sync(torso, head, head.lastBlendFrames);
            legs.blendFrames = head.lastBlendFrames;
            Sync(legs, head, head.lastBlendFrames);
        } else if (torso.IsIdle()) {
            // Here only the legs are busy, so they lead both others. The torso is synced from the
            // legs as well, not from the head, which may not have had a match for the legs' anim.
            Sync(head, legs, head.blendFrames);
            Sync(torso, legs, head.lastBlendFrames);
        } else {
            Sync(head, torso, head.blendFrames);
        }
    } else {
        if (PreventsIdleOverride(legs)) {
            torso.CycleAnim(anim);
        } else if (legs.IsIdle()) {
            torso.CycleAnim(anim);
            legs.blendFrames = torso.lastBlendFrames;
            Sync(legs, torso, torso.lastBlendFrames);
        } else {
            Sync(torso, legs, torso.blendFrames);
        }
        // This must come after the torso has settled on its anim, whether its own idle or the one
        // taken from the legs. Done earlier, the head would copy the anim that the torso is just
        // leaving.
        if (head.IsIdle()) Sync(head, torso, torso.lastBlendFrames);
    }
    return true;
}

void hxAnimChannels::SetBlendAndPlayIdle(int channel, const char* name, int blendFrames) {
    if (!ValidChannel(channel)) return;
    hxChannelAnimState& state = State(channel);
    state.blendFrames = blendFrames;
    state.lastBlendFrames = blendFrames;
    PlayIdleOnChannel(channel, name);
}

// A disabled channel no longer runs its states, so it is handed a neighbour's anim at once. Legs
// and torso take each other's, and the head takes the torso's, or the legs' while the torso is
// idle.
void hxAnimChannels::DisableAnimChannel(int channel) {
    switch (channel) {
        case ANIMCHANNEL_LEGS:
            legs.Disable();
            Sync(legs, torso, torso.lastBlendFrames);
            return;
        case ANIMCHANNEL_HEAD:
            head.Disable();
            if (torso.IsIdle()) {
                Sync(head, legs, legs.lastBlendFrames);
            } else {
                Sync(head, torso, torso.lastBlendFrames);
            }
            return;
        case ANIMCHANNEL_TORSO:
            torso.Disable();
            Sync(torso, legs, legs.lastBlendFrames);
            // The torso has just changed to the legs' anim, so an idle head that follows it has to
            // be synced again.
            if (head.IsIdle()) Sync(head, torso, torso.lastBlendFrames);
            return;
        default: gameLocal.Error("Unknown anim group");
    }
}

// The order matters when a state on one channel alters another: what the head's state does to
// torso or legs is already in place when those run in the same update.
void hxAnimChannels::UpdateAnimStates() {
    head.Run();
    torso.Run();
    legs.Run();
}

// ---- The actor's channel operations -----------------------------------------------------------------


void hxActor::OnChannelStateSet(int channel) {
    // ChangeChannelState calls this before it posts, so a state that turned off eye focus or pain
    // cannot leave them off for its successor. A head state restores only the eye focus and does
    // not touch the pain setting.
    allowEyeFocus = true;
    if (channel != ANIMCHANNEL_HEAD) painDisabled = false;
}

void hxActor::StopChannelAnim(int channel, int frames) {
    if (!ValidChannel(channel)) return;
    hxChannelAnimState& state = animChannels.State(channel);
    // Drops the blend stored for the next anim. The frames passed in serve only to fade out the
    // one that is stopping.
    state.blendFrames = 0;
    if (state.animator != nullptr) state.animator->Clear(channel, gameLocal.gameTime, FramesToMs(frames));
}

void hxActor::EnableChannelDefaultBlend(int channel) {
    // Four frames make a blend of 166 ms. A channel that is already enabled keeps its own blend.
    if (ValidChannel(channel)) animChannels.State(channel).Enable(4);
}

int hxActor::State_Wait_Frame(const hxStateParms&) { return SRESULT_DONE_WAIT; }

namespace {

// Waits while the anim loops (end time negative) or ends later than the blend frames from now.
int WaitForAnim(const hxChannelAnimState& state, int blendFrames) {
    // With no animator or an empty slot the end is 0, so the wait is over at once and a state
    // cannot hang on an anim that never started. For an anim ending at 6000 with 12 blend frames
    // (500 ms) it waits until 5500.
    const hxAnimBlend* current = state.animator != nullptr ? state.animator->Slot(state.channel, 0) : nullptr;
    const int end = current != nullptr ? current->FinishTime() : 0;
    if (end < 0 || gameLocal.gameTime < end - FramesToMs(blendFrames)) return SRESULT_WAIT;
    return SRESULT_DONE;
}

}  // namespace

int hxActor::State_Wait_TorsoAnim(const hxStateParms& parms) { return WaitForAnim(animChannels.torso, parms.blendFrames); }

int hxActor::State_Wait_LegsAnim(const hxStateParms& parms) { return WaitForAnim(animChannels.legs, parms.blendFrames); }

// ---- Blinking and eye focus ------------------------------------------------------------------------

void hxActor::ScheduleBlink() {
    // Picks a moment between blinkMin and blinkMax from now. At time 10000 with limits of 1000 and
    // 5000, a draw of 0.5 gives 13000.
    const float r = gameLocal.random.RandomFloat();
    const float next = static_cast<float>(gameLocal.gameTime) + static_cast<float>(blinkMin) +
                       r * static_cast<float>(blinkMax - blinkMin);
    // Converting a float outside the int range is undefined in C++, so the sum is clamped first.
    // The upper bound is the largest float below 2^31; INT32_MAX itself would round up to 2^31 and
    // overflow.
    blinkTime = static_cast<int32_t>(std::clamp(next, float(INT32_MIN), 2147483520.0f));
}

void hxActor::UpdateEyelidBlink() {
    if (blinkAnim == 0 || health <= 0 || gameLocal.gameTime < blinkTime || !HasFlag(EF_ALLOW_AUTO_BLINK)) return;
    hxEntity* headEntity = head.GetEntity();
    hxAnimator* animator = headEntity != nullptr ? headEntity->AnimatorOf() : AnimatorOf();
    // The eyelids are on the separate head if there is one, otherwise on the body. The next blink
    // is scheduled even when no animator was found, so the attempt is not repeated every frame.
    if (animator != nullptr) animator->PlayAnim(ANIMCHANNEL_EYELIDS, blinkAnim, gameLocal.gameTime, 1);
    ScheduleBlink();
}

void hxActor::Event_EnableEyeFocus() {
    allowEyeFocus = true;
    // Draws a new blink time, which replaces one that may have run out in the meantime.
    ScheduleBlink();
}

void hxActor::Event_DisableEyeFocus() {
    allowEyeFocus = false;
    hxEntity* headEntity = head.GetEntity();
    hxAnimator* animator = headEntity != nullptr ? headEntity->AnimatorOf() : AnimatorOf();
    // Clears whatever plays on the eyelids over 2 frames, which is 83 ms, so that a blink under
    // way fades out and is not cut off.
    if (animator != nullptr) animator->Clear(ANIMCHANNEL_EYELIDS, gameLocal.gameTime, FramesToMs(2));
}

// ---- Footsteps -------------------------------------------------------------------------------------

void hxActor::PlayFootstep() {
    if (physics == nullptr || !physics->TouchesGround()) return;
    // The ground's surface type picks a step sound of its own when the actor names one.
    const hxMaterial* ground = physics->ContactCount() > 0 ? physics->ContactAt(0).material : nullptr;
    // Only the first contact decides the surface. Type 0 counts as no particular surface and goes
    // straight to the common step sound, as does a contact without a material.
    if (ground != nullptr && ground->GetSurfaceType() != 0) {
        char key[64];
        // The fixed part takes 13 of the 64 bytes and the terminator one, which leaves 50
        // characters for the surface name. A longer name is cut, and the cut key is then the one
        // looked up.
        std::snprintf(key, sizeof(key), "snd_footstep_%s", SurfaceTypeName(ground->GetSurfaceType()));
        if (spawnArgs.GetString(key, "")[0] != '\0') {
            StartSoundByKey(key, 3, 0, false, nullptr);
            return;
        }
    }
    const char* sound = spawnArgs.GetString("snd_footstep", "");
    if (sound[0] == '\0') return;
    StartSoundByKey("snd_footstep", 3, 0, false, nullptr);
}

// ---- Script events of the channels ------------------------------------------------------------------

void hxActor::Event_SetSyncedAnimWeight(int channel, int anim, float weight) {
    if (!ValidChannel(channel)) return;
    hxAnimator* animator = AnimatorOf();
    if (animator == nullptr) return;
    auto weigh = [&](hxAnimator* on, int ch) {
        if (on == nullptr) return;
        // The weight goes to the anim current on that channel, and a channel without one is passed
        // over.
        if (hxAnimBlend* blend = on->CurrentAnim(ch)) blend->SetAnimWeight(anim, weight);
    };
    hxAnimator* headAnimator = HeadAnimator(this);
    const hxChannelAnimState& headState = animChannels.head;
    const hxChannelAnimState& torsoState = animChannels.torso;
    const hxChannelAnimState& legsState = animChannels.legs;
    if (channel == ANIMCHANNEL_LEGS) {
        weigh(animator, ANIMCHANNEL_LEGS);
        // The same idle tests as in PlayChannelAnim pick the channels that follow the legs, so a
        // copied anim gets the same weight as the one it was copied from. If those tests change
        // there, they must change here too.
        if (torsoState.IsIdle()) {
            weigh(animator, ANIMCHANNEL_TORSO);
            if (headAnimator != nullptr && headState.IsIdle()) weigh(headAnimator, HEAD_ENTITY_CHANNEL);
        }
    } else if (channel == ANIMCHANNEL_HEAD) {
        weigh(animator, headAnimator != nullptr ? ANIMCHANNEL_LEGS : ANIMCHANNEL_HEAD);
        if (torsoState.IsIdle()) {
            weigh(animator, ANIMCHANNEL_TORSO);
            if (legsState.IsIdle()) weigh(animator, ANIMCHANNEL_LEGS);
        }
    } else {
        weigh(animator, ANIMCHANNEL_TORSO);
        if (legsState.IsIdle()) weigh(animator, ANIMCHANNEL_LEGS);
        if (headAnimator != nullptr && headState.IsIdle()) weigh(headAnimator, HEAD_ENTITY_CHANNEL);
    }
}

void hxActor::Event_SetBlendFrames(int channel, int frames) {
    if (!ValidChannel(channel)) return;
    hxChannelAnimState& state = animChannels.State(channel);
    state.blendFrames = frames;
    state.lastBlendFrames = frames;
}

void hxActor::Event_GetBlendFrames(int channel) {
    if (!ValidChannel(channel)) return;
    // Returns the blend still waiting to be used, which is 0 once an anim has been played or
    // cycled. The last blend used stays in lastBlendFrames and is not reported here.
    hxThread::ReturnInt(animChannels.State(channel).blendFrames);
}

void hxActor::Event_EnableAnim(int channel, int frames) {
    if (ValidChannel(channel)) animChannels.State(channel).Enable(frames);
}

void hxActor::Event_SetAnimRate(float rate) {
    // Sets the rate for the actor's own animator as a whole, not for one channel. The head
    // entity's animator is not touched.
    if (hxAnimator* animator = AnimatorOf()) animator->rateScale = rate;
}

void hxActor::Event_PlayAnim(int channel, const char* anim) {
    // Scripts get seconds: a length of 1500 ms is returned as 1.5, and a missing anim as 0. The -1
    // keeps the blend set beforehand.
    hxThread::ReturnFloat(static_cast<float>(PlayChannelAnim(channel, anim, -1)) * 0.001f);
}

// ---- Joint controllers ------------------------------------------------------------------------------

namespace {

const hxVec4 EYE_ARROW_COLOUR(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 CHEST_ARROW_COLOUR(0.73f, 0.40f, 0.48f, 1.0f);

// The joint's place as an offset from the origin in the view axis; false when it has none now.
bool JointOffsetInView(hxAnimatedEntity& owner, int joint, const hxVec3& origin, const hxMat3& viewAxis,
                       hxVec3& offset) {
    hxVec3 at;
    hxMat3 axis;
    // On failure the offset is left as it was, so a caller that ignores the result goes on with
    // the last known value.
    if (!owner.JointWorldTransform(joint, gameLocal.gameTime, at, axis)) return false;
    const hxVec3 delta = at - origin;
    // Each component is the distance along one view axis. If the first axis points along world y,
    // a joint 10 units away in y gives an offset of 10 in x.
    offset = hxVec3(delta * viewAxis[0], delta * viewAxis[1], delta * viewAxis[2]);
    return true;
}

}  // namespace

bool hxActor::DriveJointControllers() {
    // An active articulated figure poses the body itself, so the base class takes over and nothing
    // below runs. In every other case a pose left over from the figure is cleared before anything
    // else.
    if (IsActiveAF()) return hxAFEntity_Gibbable::DriveJointControllers();
    GetAnimator()->ClearAFPose();
    if (walkIK.IsUsable()) {
        // With a usable walk IK the function ends here, so the eye and chest offsets below are not
        // refreshed on this path.
        walkIK.Evaluate();
        return true;
    }
    if (physics == nullptr) return false;
    const hxVec3 origin = physics->OriginOf(0);
    bool debug = false;
    if (health > 0 && ai_debugMove.BoolValue() && gameLocal.renderWorld != nullptr) {
        const char* filter = ai_debugFilterString.StringValue();
        // An empty filter shows the arrows for every living actor. Otherwise the name must match
        // in full, regardless of case.
        debug = filter == nullptr || filter[0] == '\0' || hxStr::CompareNoCase(filter, NameText()) == 0;
    }
    if (eyeOffsetJoint != -1) {
        hxEntity* headEntity = head.GetEntity();
        hxAnimatedEntity* source = this;
        if (headEntity != nullptr && headEntity->IsType(hxAnimatedEntity::Type)) {
            // The joint number is read on the head when there is an animated one, so
            // eyeOffsetJoint must be an index into that entity's skeleton and not the body's.
            source = static_cast<hxAnimatedEntity*>(headEntity);
        }
        JointOffsetInView(*source, eyeOffsetJoint, origin, viewAxis, eyeOffset);
    }
    if (debug) {
        const hxVec3 eye = EyePoint();
        gameLocal.renderWorld->DrawDebugArrow(EYE_ARROW_COLOUR, eye, eye + viewAxis[0] * 32.0f, 4, gameLocal.frameMsec);
    }
    // The chest is always read on the actor itself, even when it has a separate head. A joint of
    // -1 means there is none, and the stored offset stays as it is.
    if (chestOffsetJoint != -1) JointOffsetInView(*this, chestOffsetJoint, origin, viewAxis, chestOffset);
    if (debug) {
        const hxVec3 chest = ChestPosition();
        gameLocal.renderWorld->DrawDebugArrow(CHEST_ARROW_COLOUR, chest, chest + viewAxis[0] * 32.0f, 4,
                                              gameLocal.frameMsec);
    }
    // The offsets are only read from the joints, which are not moved here; true is kept for the
    // walk IK path.
    return false;
}

// ---- Debug values --------------------------------------------------------------------------------

namespace {

const char* FrontStateName(const wzStateThread& thread) {
    // Both an empty thread and an entry without a state give the same placeholder, so the callback
    // is never handed a null name from here.
    const wzStateEntry* entry = thread.FirstState();
    return entry != nullptr && entry->state != nullptr ? entry->state->name : "<none>";
}

}  // namespace

void hxActor::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    // The base class reports first, so its values come before the actor's own in the listing.
    hxAFEntity_Gibbable::EnumDebugValues(callback, data);
    // The animator answers its playing anims only through its mutable side.
    hxAnimator* animator = const_cast<hxActor*>(this)->GetAnimator();
    auto playing = [animator](int channel) -> const char* {
        const hxAnimBlend* blend = animator->CurrentAnim(channel);
        // A channel can hold a blend whose anim index is 0, meaning that nothing plays. It is
        // reported like an empty channel, and so is an anim without a name.
        if (blend == nullptr || blend->AnimIndex() == 0) return "<none>";
        const char* name = blend->AnimFullName();
        return name != nullptr && name[0] != '\0' ? name : "<none>";
    };
    auto flag = [](bool value) { return value ? "true" : "false"; };
    const char* g = "hxActor";
    callback(g, "state", FrontStateName(stateThread), data);
    // The legs key has no final d: tools that read these values expect it so.
    callback(g, "legs_state", FrontStateName(animChannels.legs.thread), data);
    callback(g, "legs_disable", flag(animChannels.legs.disabled), data);
    callback(g, "legs_anim", playing(ANIMCHANNEL_LEGS), data);
    callback(g, "torso_state", FrontStateName(animChannels.torso.thread), data);
    callback(g, "torso_disabled", flag(animChannels.torso.disabled), data);
    callback(g, "torso_anim", playing(ANIMCHANNEL_TORSO), data);
    callback(g, "head_state", FrontStateName(animChannels.head.thread), data);
    callback(g, "head_disabled", flag(animChannels.head.disabled), data);
    callback(g, "head_anim", playing(ANIMCHANNEL_HEAD), data);
    // The texts are passed as pointers into the actor's own strings, so a callback that wants to
    // keep them must make a copy.
    callback(g, "painAnim", painAnim.Text(), data);
    callback(g, "animPrefix", animPrefix.Text(), data);
}
