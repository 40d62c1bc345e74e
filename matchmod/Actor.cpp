// hxActor: the base class of characters: eyes, feet, animation channels, pain, enemies and
// vehicles.
#include "matchmod/Actor.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/anim/DeclModelDef.h"

#include <algorithm>
#include <cstdint>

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
constinit const hxEventDef EV_DamageOverTime(FAMILY_EVENT, "damageOverTime", "ddEEvsfd");
constinit const hxEventDef EV_DamageOverTimeEffect(FAMILY_EVENT, "damageOverTimeEffect", "dds");
constinit const hxEventDef EV_JointCrawlEffect(FAMILY_EVENT, "jointCrawlEffect", "sf");

namespace {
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

HX_CLASS_DECLARATION(hxAFEntity_Gibbable, hxActor)

hxActor::hxActor() {
    stateThread.SetOwner(this);
    stateThread.SetName("actor");
    torsoAnim.Init(this, ANIMCHANNEL_TORSO, "torso");
    legsAnim.Init(this, ANIMCHANNEL_LEGS, "legs");
    headAnim.Init(this, ANIMCHANNEL_HEAD, "head");
}

hxActor::~hxActor() {
    // The threads stop before the object they call into goes.
    stateThread.Clear(true);
    torsoAnim.Shutdown();
    legsAnim.Shutdown();
    headAnim.Shutdown();
    delete combatModel;
    combatModel = nullptr;
}

void hxActor::SubtractHealth(int32_t amount) {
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

// =============================================================================================
// Animation channels
// =============================================================================================

void hxChannelAnimState::Init(hxActor* actor, int animChannel, const char* threadName) {
    owner = actor;
    channel = animChannel;
    thread.SetOwner(actor);
    thread.SetName(threadName);
}

bool hxChannelAnimState::SetState(const char* stateName, int frames) {
    if (owner == nullptr || stateName == nullptr || owner->FindStateFunction(stateName) == nullptr) return false;
    blendFrames = frames;
    thread.SetState(stateName, frames);
    return true;
}

void hxChannelAnimState::Update() {
    if (disabled) return;
    thread.Execute();
}

hxChannelAnimState* hxActor::ChannelState(int animChannel) {
    switch (animChannel) {
        case ANIMCHANNEL_TORSO:
            return &torsoAnim;
        case ANIMCHANNEL_LEGS:
            return &legsAnim;
        case ANIMCHANNEL_HEAD:
            return &headAnim;
        default:
            return nullptr;
    }
}

void hxActor::ChangeChannelState(int animChannel, const char* stateName, int blendFrames) {
    hxChannelAnimState* state = ChannelState(animChannel);
    if (state == nullptr) {
        gameLocal.Error("Unknown anim channel");
        return;
    }
    if (!state->SetState(stateName, blendFrames)) {
        gameLocal.Error("Could not find state function '%s' for entity '%s'", stateName != nullptr ? stateName : "",
                        NameText());
    }
}

void hxActor::UpdateAnimStates() {
    torsoAnim.Update();
    legsAnim.Update();
    headAnim.Update();
}

// =============================================================================================
// The combat model
// =============================================================================================

void hxActor::SetupCombatModel() {
    if (physics == nullptr) return;
    const hxBounds bounds = physics->LocalBoundsOf(-1);
    delete combatModel;
    combatModel = new hxClipModel(bounds, CONTENTS_BODY);
    combatModelContents = combatModel->contents;
    LinkCombatModel();
}

void hxActor::EnableCombatModel(bool on) {
    if (combatModel == nullptr) return;
    if (on) {
        combatModel->contents = combatModelContents;
        LinkCombatModel();
    } else {
        combatModelContents = combatModel->contents;
        combatModel->contents = 0;
        combatModel->RefreshSectorContents();
    }
}

void hxActor::LinkCombatModel() {
    if (combatModel == nullptr || disableCombatModel || physics == nullptr) return;
    combatModel->LinkIntoSectors(this, 0, physics->OriginOf(0), physics->AxisOf(0));
}
