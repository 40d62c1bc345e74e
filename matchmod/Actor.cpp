// hxActor: the base class of characters: eyes, feet, animation channels, pain, enemies and
// vehicles.
#include "matchmod/Actor.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Runs a character's animation channels, combat box, death push and repeating damage. The channel
// code keeps a queue of named states for head, torso and legs; states start anims by name, and an
// idle torso or legs channel is kept in step with its neighbour. SetupAnimChannels in the header
// has to run before anims can play, since lookups yield 0 without an animator. Repeating damage
// and its effect keep themselves going by posting their own event again until the end time. The
// events defined first are gathered into one family, and the class declaration binds two of them
// to methods.
constinit const hxEventDef EV_EnableEyeFocus(FAMILY_EVENT, "enableEyeFocus");
constinit const hxEventDef EV_DisableEyeFocus(FAMILY_EVENT, "disableEyeFocus");
constinit const hxEventDef EV_EnableBlinking(FAMILY_EVENT, "enableBlinking");
constinit const hxEventDef EV_DisableBlinking(FAMILY_EVENT, "disableBlinking");
constinit const hxEventDef EV_Footstep(FAMILY_EVENT, "footstep");
constinit const hxEventDef EV_LeftFoot(FAMILY_EVENT, "leftFoot");
constinit const hxEventDef EV_RightFoot(FAMILY_EVENT, "rightFoot");
constinit const hxEventDef EV_EnableWalkIK(FAMILY_EVENT, "EnableWalkIK");
constinit const hxEventDef EV_DisableWalkIK(FAMILY_EVENT, "DisableWalkIK");
constinit const hxEventDef EV_EnableLegIK(FAMILY_EVENT, "EnableLegIK", "d");
constinit const hxEventDef EV_DisableLegIK(FAMILY_EVENT, "DisableLegIK", "d");
constinit const hxEventDef EV_StopAnim(FAMILY_EVENT, "stopAnim", "dd");
constinit const hxEventDef EV_PlayAnim(FAMILY_EVENT, "playAnim", "ds", 'd');
constinit const hxEventDef EV_PlayCycle(FAMILY_EVENT, "playCycle", "ds", 'd');
constinit const hxEventDef EV_IdleAnim(FAMILY_EVENT, "idleAnim", "ds", 'd');
constinit const hxEventDef EV_SetSyncedAnimWeight(FAMILY_EVENT, "setSyncedAnimWeight", "ddf");
constinit const hxEventDef EV_SetBlendFrames(FAMILY_EVENT, "setBlendFrames", "dd");
constinit const hxEventDef EV_GetBlendFrames(FAMILY_EVENT, "getBlendFrames", "d", 'd');
constinit const hxEventDef EV_AnimDone(FAMILY_EVENT, "animDone", "dd", 'd');
constinit const hxEventDef EV_OverrideAnim(FAMILY_EVENT, "overrideAnim", "d");
constinit const hxEventDef EV_EnableAnim(FAMILY_EVENT, "enableAnim", "dd");
constinit const hxEventDef EV_PreventPain(FAMILY_EVENT, "preventPain", "f");
constinit const hxEventDef EV_DisablePain(FAMILY_EVENT, "disablePain");
constinit const hxEventDef EV_EnablePain(FAMILY_EVENT, "enablePain");
constinit const hxEventDef EV_SetAnimPrefix(FAMILY_EVENT, "setAnimPrefix", "s");
constinit const hxEventDef EV_HasEnemies(FAMILY_EVENT, "hasEnemies", nullptr, 'd');
constinit const hxEventDef EV_NextEnemy(FAMILY_EVENT, "nextEnemy", "E", 'e');
constinit const hxEventDef EV_ClosestEnemyToPoint(FAMILY_EVENT, "closestEnemyToPoint", "v", 'e');
constinit const hxEventDef EV_GetHead(FAMILY_EVENT, "getHead", nullptr, 'e');
constinit const hxEventDef EV_Flashlight(FAMILY_EVENT, "flashlight", "d");
constinit const hxEventDef EV_Teleport(FAMILY_EVENT, "teleport", "vv");
constinit const hxEventDef EV_EnterVehicle(FAMILY_EVENT, "enterVehicle", "e");
constinit const hxEventDef EV_ExitVehicle(FAMILY_EVENT, "exitVehicle", "d");
constinit const hxEventDef EV_DeferredExitVehicle(FAMILY_EVENT, "<exitVehicle>", "d");
constinit const hxEventDef EV_SetAnimRate(FAMILY_EVENT, "setAnimRate", "f");
// The letters follow the handler's parameters in order: two ints, two entities, a vector, a
// string, a float and an int. A change to DamageOverTimeEvent's signature needs the same change
// here and in the repost.
constinit const hxEventDef EV_DamageOverTime(FAMILY_EVENT, "damageOverTime", "ddEEvsfd");
constinit const hxEventDef EV_DamageOverTimeEffect(FAMILY_EVENT, "damageOverTimeEffect", "dds");
constinit const hxEventDef EV_JointCrawlEffect(FAMILY_EVENT, "jointCrawlEffect", "sf");

namespace {
// The family below is built from this list, so an event defined above belongs to it only once it
// is entered here.
const hxEventDef* const actorEventList[] = {
    &EV_EnableEyeFocus,
    &EV_DisableEyeFocus,
    &EV_EnableBlinking,
    &EV_DisableBlinking,
    &EV_Footstep,
    &EV_LeftFoot,
    &EV_RightFoot,
    &EV_EnableWalkIK,
    &EV_DisableWalkIK,
    &EV_EnableLegIK,
    &EV_DisableLegIK,
    &EV_StopAnim,
    &EV_PlayAnim,
    &EV_PlayCycle,
    &EV_IdleAnim,
    &EV_SetSyncedAnimWeight,
    &EV_SetBlendFrames,
    &EV_GetBlendFrames,
    &EV_AnimDone,
    &EV_OverrideAnim,
    &EV_EnableAnim,
    &EV_PreventPain,
    &EV_DisablePain,
    &EV_EnablePain,
    &EV_SetAnimPrefix,
    &EV_HasEnemies,
    &EV_NextEnemy,
    &EV_ClosestEnemyToPoint,
    &EV_GetHead,
    &EV_Flashlight,
    &EV_Teleport,
    &EV_EnterVehicle,
    &EV_ExitVehicle,
    &EV_DeferredExitVehicle,
    &EV_SetAnimRate,
    &EV_DamageOverTime,
    &EV_DamageOverTimeEffect,
    &EV_JointCrawlEffect,
};
}  // namespace

constinit const hxEventFamily hxActorEvents("hxActor", actorEventList);

// State queues find their functions by these names, so a renamed state must be changed wherever
// its name is posted. The pair of nulls ends the table.
const hxStateCallback hxActor::actorStateTable[] = {
    {"Wait_TorsoAnim", static_cast<hxStateFunc>(&hxActor::State_Wait_TorsoAnim)},
    {nullptr, nullptr},
};
HX_CLASS_DECLARATION_EVENTS_STATES(hxAFEntity_Gibbable, hxActor, hxActor::actorStateTable)
HX_EVENT(EV_DamageOverTime, hxActor::DamageOverTimeEvent)
HX_EVENT(EV_DamageOverTimeEffect, hxActor::Event_damageOverTimeEffect)
HX_END_CLASS

hxActor::hxActor() {
    // This lets the thread call into the actor from the start; SetupAnimChannels later replaces
    // the plain thread name with the entity's own.
    stateThread.SetOwner(this);
    stateThread.SetName("actor");
}

hxActor::~hxActor() {
    // The threads stop before the object they call into goes.
    stateThread.Clear(true);
    // The channel threads have this actor as their owner too once the channels are set up, so
    // their queues are emptied while it is still whole.
    animChannels.head.ClearQueue();
    animChannels.torso.ClearQueue();
    animChannels.legs.ClearQueue();
    // The actor owns the box through a raw pointer; deleting null does nothing, so an actor that
    // never set one up needs no test.
    delete combatModel;
    combatModel = nullptr;
}

void hxActor::SubtractHealth(int32_t amount) {
    // The subtraction is done in 64 bits because it can leave the 32-bit range: health -2000000000
    // less 1000000000 is -3000000000, which is then held at -2147483648. A negative amount raises
    // the health.
    const int64_t remaining = static_cast<int64_t>(health) - static_cast<int64_t>(amount);
    health = static_cast<int>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
}

namespace {

// The first attachment whose entity name begins with "hxAFAttachment_" and the name.
hxEntity* FindAttachment(const std::vector<hxEntityHandle>& attachments, const char* name) {
    hxStr prefix;
    FormatToStr(prefix, "hxAFAttachment_%s", name);
    for (const hxEntityHandle& handle : attachments) {
        hxEntity* ent = handle.GetEntity();
        // Only the length of the prefix is compared, so "head" matches both "hxAFAttachment_head"
        // and "hxAFAttachment_head_2", and the earlier one in the list wins. Handles whose entity
        // is gone are skipped.
        if (ent != nullptr && hxStr::CompareLimited(ent->NameText(), prefix.Text(), prefix.Length()) == 0) return ent;
    }
    return nullptr;
}

}  // namespace

void hxActor::HideAttachment(const char* name) {
    if (hxEntity* ent = FindAttachment(attachments, name)) ent->Conceal();
}

void hxActor::ShowAttachment(const char* name) {
    if (hxEntity* ent = FindAttachment(attachments, name)) ent->Reveal();
}

// ---- Animation channels -------------------------------------------------------------------------

namespace {

// A blend of n frames at 24 a second, truncated as the frame counts have always been.
int FramesToMs(int frames) { return frames * 1000 / 24; }

}  // namespace

void hxChannelAnimState::Init(hxEntity* newOwner, hxAnimator* newAnimator, int newChannel) {
    owner = newOwner;
    animator = newAnimator;
    channel = newChannel;
    hxStr threadName;
    FormatToStr(threadName, "%s_anim_%d", owner != nullptr ? owner->name.Text() : "", newChannel);
    thread.SetName(threadName.Text());
    thread.SetOwner(owner);
}

void hxChannelAnimState::SetState(const char* stateName, int blend, int flags) {
    // A non-zero result means the name was not found. The blend and the flags below are then left
    // as they were, so a bad name does not wake a disabled channel.
    if (thread.SetState(stateName, blend, 0, flags) != 0) {
        gameLocal.Error("Could not find state function '%s' for entity '%s'", stateName,
                        owner != nullptr ? owner->name.Text() : "");
        return;
    }
    // The blend is kept twice: blendFrames is spent by the next anim, while lastBlendFrames
    // outlives it so that a neighbour can still be synced over the same blend.
    blendFrames = blend;
    lastBlendFrames = blend;
    disabled = false;
    idle = false;
}

// Unlike SetState this leaves the channel's blend frames and idle flag alone; the blend is handed
// to the thread with the queued state, which reads it from its parameters.
void hxChannelAnimState::PostState(const char* stateName, int blend, int delay, int flags) {
    if (thread.PostState(stateName, blend, delay, flags) != 0) {
        gameLocal.Error("Could not find state function '%s' for entity '%s'", stateName,
                        owner != nullptr ? owner->name.Text() : "");
        return;
    }
    disabled = false;
}

// A disabled channel keeps its queue but does not advance it. True means that the queue was run,
// not that a state was waiting in it.
bool hxChannelAnimState::Run() {
    if (disabled) return false;
    thread.Execute();
    return true;
}

void hxChannelAnimState::PlayAnim(int anim) {
    if (anim != 0 && animator != nullptr) {
        // The animator takes milliseconds: a blend of 4 frames becomes 4 * 1000 / 24 = 166.
        animator->PlayAnim(channel, anim, gameLocal.gameTime, FramesToMs(blendFrames));
    }
    // The blend is spent even when the anim number is 0 and nothing played, so it cannot leak into
    // a later, unrelated anim.
    blendFrames = 0;
}

void hxChannelAnimState::CycleAnim(int anim) {
    if (anim != 0 && animator != nullptr) {
        animator->CycleAnim(channel, anim, gameLocal.gameTime, FramesToMs(blendFrames));
    }
    blendFrames = 0;
}

bool hxChannelAnimState::AnimDone(int blend) const {
    const hxAnimBlend* current = animator != nullptr ? animator->Slot(channel, 0) : nullptr;
    // With no current anim the end is 0, which counts as finished from the start of the game; a
    // negative end marks an anim that never finishes.
    const int end = current != nullptr ? current->FinishTime() : 0;
    // An anim ending at 2000 with a blend of 6 frames (250 ms) is done from 1750 on, which leaves
    // the next anim time to blend in before this one runs out.
    return end >= 0 && gameLocal.gameTime >= end - FramesToMs(blend);
}

void hxAnimChannels::Init(hxEntity* newOwner, hxAnimator* animator) {
    owner = newOwner;
    head.Init(newOwner, animator, ANIMCHANNEL_HEAD);
    torso.Init(newOwner, animator, ANIMCHANNEL_TORSO);
    legs.Init(newOwner, animator, ANIMCHANNEL_LEGS);
}

hxChannelAnimState& hxAnimChannels::State(int channel) {
    switch (channel) {
        case ANIMCHANNEL_HEAD: return head;
        case ANIMCHANNEL_TORSO: return torso;
        case ANIMCHANNEL_LEGS: return legs;
        default: break;
    }
    gameLocal.Error("hxActor::GetAnimState: Unknown anim channel");
    // The torso stands in for an unknown channel so that the reference handed back is always a
    // valid record.
    return torso;
}

void hxAnimChannels::ChangeChannelState(int channel, const char* stateName, int blendFrames, int delay) {
    hxChannelAnimState& state = State(channel);
    // The old queue has to go before the new state is posted, or the new one would wait behind it.
    state.thread.Clear(false);
    // Torso and legs are each other's partner; the head has none.
    hxChannelAnimState* other = channel == ANIMCHANNEL_LEGS ? &torso : channel == ANIMCHANNEL_TORSO ? &legs : nullptr;
    // A disabled partner would not run its queue. It wakes with the same blend, so that both
    // halves of the body change over the same time.
    if (other != nullptr && other->disabled) {
        other->disabled = false;
        other->blendFrames = blendFrames;
        other->lastBlendFrames = blendFrames;
    }
    state.PostState(stateName, blendFrames, delay);
}

void hxAnimChannels::PostChannelState(int channel, const char* stateName, int blendFrames, int delay, int flags) {
    State(channel).PostState(stateName, blendFrames, delay, flags);
}

int hxAnimChannels::LookupChannelAnim(int channel, const char* name) const {
    // The head is a separate entity that the least actor does not have.
    if (channel == ANIMCHANNEL_HEAD || owner == nullptr || name == nullptr) return 0;
    const hxAnimator* animator = (channel == ANIMCHANNEL_LEGS ? legs : torso).animator;
    if (animator == nullptr) return 0;
    hxStr key;
    FormatToStr(key, "anim %s", name);
    // The spawn arguments can swap an anim per entity: with the key "anim run" set to "run_hurt",
    // a request for "run" finds "run_hurt". Without the key the name itself is used.
    const char* remapped = owner->spawnArgs.GetString(key.Text(), name);
    return animator->FindAnim(remapped);
}

bool hxAnimChannels::PreventsIdleOverride(const hxChannelAnimState& state) const {
    if (state.animator == nullptr) return false;
    const hxAnimBlend* current = state.animator->Slot(state.channel, 0);
    // Anim index 0 means that nothing plays in the slot, so there are no flags to read.
    if (current == nullptr || current->AnimIndex() == 0) return false;
    return (state.animator->AnimFlagsAt(current->AnimIndex()).bits & ANIMFLAG_PREVENT_IDLE_OVERRIDE) != 0;
}

void hxAnimChannels::Sync(hxChannelAnimState& to, const hxChannelAnimState& from, int frames) {
    // The head would copy onto its own entity; the least actor has none.
    if (to.channel == ANIMCHANNEL_HEAD || from.channel == ANIMCHANNEL_HEAD || to.animator == nullptr) return;
    to.animator->SyncToChannel(to.channel, from.channel, gameLocal.gameTime, FramesToMs(frames));
}

void hxAnimChannels::MissingAnim(const char* name) {
    if (name == nullptr) return;
    // The list holds names without their channel, so one missing on both torso and legs is warned
    // about once per character.
    for (const hxStr& reported : reportedMissing) {
        if (reported == name) return;
    }
    reportedMissing.emplace_back(name);
    gameLocal.Warning("missing '%s' animation on '%s' (%s)", name, owner != nullptr ? owner->name.Text() : "",
                      owner != nullptr ? owner->spawnArgs.GetString("classname") : "");
}

int hxAnimChannels::PlayChannelAnim(int channel, const char* name, int blendFrames) {
    hxChannelAnimState& state = State(channel);
    if (blendFrames != -1) {
        // The blend is stored before the lookup, so it stays pending for the next anim even when
        // this one turns out to be missing.
        state.blendFrames = blendFrames;
        state.lastBlendFrames = blendFrames;
    }
    const int anim = LookupChannelAnim(channel, name);
    // The head channel ends here, because its lookup yields 0; the code below deals with torso and
    // legs. The idle flag is not touched on this path.
    if (anim == 0) {
        MissingAnim(name);
        return 0;
    }
    state.idle = false;
    state.PlayAnim(anim);
    if (!PreventsIdleOverride(state)) {
        hxChannelAnimState& other = channel == ANIMCHANNEL_LEGS ? torso : legs;
        // An idle or disabled neighbour follows this anim, so that the whole body moves as one; a
        // busy one keeps its own.
        if (other.IsIdle()) {
            other.blendFrames = state.lastBlendFrames;
            // PlayAnim has already reset blendFrames to 0, so the sync has to use lastBlendFrames.
            Sync(other, state, state.lastBlendFrames);
        }
    }
    // The animator is not null here, since a non-zero anim number can only have come from it.
    const hxAnimBlend* current = state.animator->Slot(channel, 0);
    return current != nullptr ? current->PlayedDuration() : 0;
}

// Follows the same steps as PlayChannelAnim but loops the anim, and so reports success instead of
// a length.
bool hxAnimChannels::CycleChannelAnim(int channel, const char* name, int blendFrames) {
    hxChannelAnimState& state = State(channel);
    if (blendFrames != -1) {
        state.blendFrames = blendFrames;
        state.lastBlendFrames = blendFrames;
    }
    const int anim = LookupChannelAnim(channel, name);
    if (anim == 0) {
        MissingAnim(name);
        return false;
    }
    state.idle = false;
    state.CycleAnim(anim);
    if (!PreventsIdleOverride(state)) {
        hxChannelAnimState& other = channel == ANIMCHANNEL_LEGS ? torso : legs;
        if (other.IsIdle()) {
            other.blendFrames = state.lastBlendFrames;
            Sync(other, state, state.lastBlendFrames);
        }
    }
    return true;
}

void hxAnimChannels::SetBlendAndPlayIdle(int channel, const char* name, int blendFrames) {
    hxChannelAnimState& state = State(channel);
    // The blend is taken as given; -1 does not mean "keep" here as it does when playing or
    // cycling.
    state.blendFrames = blendFrames;
    state.lastBlendFrames = blendFrames;
    const int anim = LookupChannelAnim(channel, name);
    // The flag is set before the missing-anim test, so the channel counts as idle, and a neighbour
    // may drive it, even without an idle anim of its own.
    state.idle = true;
    if (anim == 0) {
        MissingAnim(name);
        return;
    }
    if (channel == ANIMCHANNEL_HEAD) return;
    hxChannelAnimState& other = channel == ANIMCHANNEL_LEGS ? torso : legs;
    // The neighbour's anim asks not to be spread to an idle channel, so this channel loops its own
    // idle and the neighbour is left alone.
    if (PreventsIdleOverride(other)) {
        state.CycleAnim(anim);
    } else if (other.IsIdle()) {
        // When both are idle this channel leads and the neighbour is synced to it, so the two
        // idles do not drift apart.
        state.CycleAnim(anim);
        other.blendFrames = state.lastBlendFrames;
        Sync(other, state, state.lastBlendFrames);
    } else {
        // The busy neighbour leads: the idle channel takes its anim.
        Sync(state, other, state.blendFrames);
    }
}

void hxAnimChannels::UpdateAnimStates() {
    head.Run();
    // The torso runs before the legs, so a legs state sees what the torso started in the same
    // frame.
    torso.Run();
    legs.Run();
}

// =============================================================================================
// The combat model
// =============================================================================================

void hxActor::SetupCombatModel() {
    if (physics == nullptr) return;
    const hxBounds bounds = physics->LocalBoundsOf(-1);
    // The box is rebuilt rather than resized, so pointers to the old one must not be kept across
    // this call.
    delete combatModel;
    combatModel = new hxClipModel(bounds, CONTENTS_BODY);
    // The contents are remembered so that EnableCombatModel can put them back after a switch-off.
    combatModelContents = combatModel->contents;
    LinkCombatModel();
}

void hxActor::EnableCombatModel(bool on) {
    if (combatModel == nullptr) return;
    if (on) {
        combatModel->contents = combatModelContents;
        LinkCombatModel();
    } else {
        // Switching off saves the contents before clearing them and keeps the object, so switching
        // on only restores the value and links the box where the actor now stands.
        combatModelContents = combatModel->contents;
        combatModel->contents = 0;
        combatModel->RefreshSectorContents();
    }
}

void hxActor::LinkCombatModel() {
    // SetupCombatModel and EnableCombatModel both link through here, so disableCombatModel holds
    // the box back on either path.
    if (combatModel == nullptr || disableCombatModel || physics == nullptr) return;
    combatModel->LinkIntoSectors(this, 0, physics->OriginOf(0), physics->AxisOf(0));
}

bool hxActor::ReactToPain(hxEntity*, hxEntity*, int, const hxVec3&, int) { return true; }

void hxActor::ApplyDeathPush(const hxVec3& direction, int, const hxDict* damageDef, float scale) {
    if (damageDef == nullptr || physics == nullptr) return;
    // A definition without the key reads as 0 and pushes nothing.
    if (damageDef->GetInt("deathPush", "0") <= 0) return;
    const float low = damageDef->GetFloat("deathPushMin", "0");
    const float high = damageDef->GetFloat("deathPushMax", "0");
    // With a minimum of 10 and a maximum of 30, a draw of 0.5 gives 20; a scale of 2 then adds 40
    // along the direction to the velocity the body already has.
    const float strength = low + (high - low) * gameLocal.random.RandomFloat();
    // The direction is normalised in a copy, so its length does not change the strength of the
    // push.
    hxVec3 along = direction;
    along.Normalize();
    const hxVec3 velocity = physics->LinearVelocityOf(0) + along * (strength * scale);
    // A definition's absurd strength must not hand the physics a velocity it cannot move by.
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) return;
    physics->AssignLinearVelocity(velocity, 0);
}

// ---- Damage over time ---------------------------------------------------------------------------

namespace {

// Whether a chain of ticks or effects goes on after one at now: for ever with the end time -1,
// else while the next one would not come after the end.
bool RepeatsAgain(int endTime, int interval) {
    // This test comes first, so even an endless chain stops when its interval is zero or negative.
    if (interval <= 0) return false;
    // At 1000 with an interval of 500 an end time of 1500 goes on and 1499 stops. The sum is made
    // in 64 bits because a late time plus a long interval could overflow an int.
    return endTime == -1 || int64_t(endTime) >= int64_t(gameLocal.gameTime) + interval;
}

// Reposts go out as the registered definition of the name, which the queue's look-ups compare.
const hxEventDef* Registered(const hxEventDef& event) {
    const hxEventDef* registered = hxEventDef::EventAt(event.GetEventNum());
    return registered != nullptr ? registered : &event;
}

}  // namespace

void hxActor::DamageOverTimeEvent(int endTime, int interval, hxEntity* inflictor, hxEntity* attacker,
                                  const hxVec3* direction, const char* damageDefName, float damageScale,
                                  int location) {
    // The event may carry no direction or name; a zero vector and an empty string take their
    // place, for this tick and for the repost.
    const hxVec3 along = direction != nullptr ? *direction : hxVec3(0.0f, 0.0f, 0.0f);
    const char* defName = damageDefName != nullptr ? damageDefName : "";
    // The flag must cover exactly this call: ReceiveDamage has to see it set, and damage from
    // elsewhere must not find it still set.
    damageOverTimeTick = true;
    ReceiveDamage(inflictor, attacker, along, defName, damageScale, location);
    damageOverTimeTick = false;
    // Damage comes before this test, so the first tick lands whatever the end time. Begun at 0
    // with an interval of 500 and an end of 1200, ticks fall at 0, 500 and 1000.
    if (!RepeatsAgain(endTime, interval)) return;
    PostEventAfterMs(Registered(EV_DamageOverTime), interval, endTime, interval, inflictor, attacker, along, defName,
                     damageScale, location);
}

void hxActor::Event_damageOverTimeEffect(int endTime, int interval, const char* damageDefName) {
    const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
    // An unknown definition ends the chain here, whereas one without an "fx_dot" effect only skips
    // the visual and is still posted again.
    if (def == nullptr) return;
    if (const wzDeclEffect* effect = gameLocal.GetEffect(*def, "fx_dot", nullptr)) {
        // Each round starts a fresh crawl with the interval passed to it, so a long chain is a row
        // of short effects.
        auto* crawl = new wzClientCrawlEffect(effect, this, interval, nullptr);
        crawl->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
    }
    if (!RepeatsAgain(endTime, interval)) return;
    PostEventAfterMs(Registered(EV_DamageOverTimeEffect), interval, endTime, interval, damageDefName);
}
