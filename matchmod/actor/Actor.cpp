// hxActor's core: its script events, construction, spawn from its keys, the main state thread
// and the save-game record; the other concerns live in ActorAnim, ActorHead, ActorDamage and
// ActorSight.
#include "matchmod/actor/Actor.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI_moveDestinations.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/mapents/Animated.h"
#include "matchmod/mover/Elevator.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/physics/Physics_Actor.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Builds a character from its spawn keys, routes script events to its handlers and carries its
// state in and out of a saved game. Events reach hxActor through the class table, while the state
// table lets the state thread find its functions by name. Spawn reads the keys, then adds props,
// head and light; CompleteSpawnSetup and FinishBodySetup repeat the last of those steps.
// ChangeState, QueueState and InterruptWithState all feed the one stateThread. Save and Restore
// are a matched pair: a field added to one must be added at the same place in the other.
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
// The format string has one letter per handler parameter and must change with the handler's
// signature. Here "ddEEvsfd" lines up with the eight of DamageOverTimeEvent: two ints, two
// entities, a vector, a string, a float and an int. Where an event gives a result, a last
// character such as 'd' or 'e' names its type, though the handlers themselves return void.
constinit const hxEventDef EV_DamageOverTime(FAMILY_EVENT, "damageOverTime", "ddEEvsfd");
constinit const hxEventDef EV_DamageOverTimeEffect(FAMILY_EVENT, "damageOverTimeEffect", "dds");
constinit const hxEventDef EV_JointCrawlEffect(FAMILY_EVENT, "jointCrawlEffect", "sf");

namespace {
// A new event has to be defined above and listed here to join the family, and it needs an HX_EVENT
// row below before this class answers it.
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

// constinit makes the compiler insist on constant initialisation, so the family and its events are
// ready before any dynamic initialiser of another source file runs.
constinit const hxEventFamily hxActorEvents("hxActor", actorEventList);

// States are found by these strings, so renaming one breaks whoever asks for it by name. The null
// pair marks the end and has to stay last.
const hxStateCallback hxActor::actorStateTable[] = {
    {"Wait_Frame", static_cast<hxStateFunc>(&hxActor::State_Wait_Frame)},
    {"Wait_LegsAnim", static_cast<hxStateFunc>(&hxActor::State_Wait_LegsAnim)},
    {"Wait_TorsoAnim", static_cast<hxStateFunc>(&hxActor::State_Wait_TorsoAnim)},
    {nullptr, nullptr},
};
// The left and right foot events share the plain footstep's handler, so the handler cannot tell
// which foot came down.
HX_CLASS_DECLARATION_EVENTS_STATES(hxAFEntity_Gibbable, hxActor, hxActor::actorStateTable)
HX_EVENT(EV_EnableEyeFocus, hxActor::Event_EnableEyeFocus)
HX_EVENT(EV_DisableEyeFocus, hxActor::Event_DisableEyeFocus)
HX_EVENT(EV_EnableBlinking, hxActor::Event_EnableBlinking)
HX_EVENT(EV_DisableBlinking, hxActor::Event_DisableBlinking)
HX_EVENT(EV_Footstep, hxActor::Event_Footstep)
HX_EVENT(EV_LeftFoot, hxActor::Event_Footstep)
HX_EVENT(EV_RightFoot, hxActor::Event_Footstep)
HX_EVENT(EV_EnableWalkIK, hxActor::Event_EnableWalkIK)
HX_EVENT(EV_DisableWalkIK, hxActor::Event_DisableWalkIK)
HX_EVENT(EV_EnableLegIK, hxActor::Event_EnableLegIK)
HX_EVENT(EV_DisableLegIK, hxActor::Event_DisableLegIK)
HX_EVENT(EV_PreventPain, hxActor::Event_PreventPain)
HX_EVENT(EV_DisablePain, hxActor::Event_DisablePain)
HX_EVENT(EV_EnablePain, hxActor::Event_EnablePain)
HX_EVENT(EV_SetAnimPrefix, hxActor::Event_SetAnimPrefix)
HX_EVENT(EV_SetSyncedAnimWeight, hxActor::Event_SetSyncedAnimWeight)
HX_EVENT(EV_SetBlendFrames, hxActor::Event_SetBlendFrames)
HX_EVENT(EV_GetBlendFrames, hxActor::Event_GetBlendFrames)
HX_EVENT(EV_OverrideAnim, hxActor::Event_OverrideAnim)
HX_EVENT(EV_EnableAnim, hxActor::Event_EnableAnim)
HX_EVENT(EV_HasEnemies, hxActor::Event_HasEnemies)
HX_EVENT(EV_NextEnemy, hxActor::Event_NextEnemy)
HX_EVENT(EV_ClosestEnemyToPoint, hxActor::Event_ClosestEnemyToPoint)
HX_EVENT(EV_GetHead, hxActor::Event_GetHead)
HX_EVENT(EV_StopSound, hxActor::Event_StopSound)
HX_EVENT(EV_Flashlight, hxActor::Event_Flashlight)
HX_EVENT(EV_Teleport, hxActor::Event_Teleport)
HX_EVENT(EV_EnterVehicle, hxActor::Event_EnterVehicle)
HX_EVENT(EV_ExitVehicle, hxActor::Event_ExitVehicle)
HX_EVENT(EV_DeferredExitVehicle, hxActor::Event_DeferredExitVehicle)
HX_EVENT(EV_SetAnimRate, hxActor::Event_SetAnimRate)
HX_EVENT(EV_PlayAnim, hxActor::Event_PlayAnim)
HX_EVENT(EV_DamageOverTime, hxActor::DamageOverTimeEvent)
HX_EVENT(EV_DamageOverTimeEffect, hxActor::Event_damageOverTimeEffect)
HX_EVENT(EV_JointCrawlEffect, hxActor::Event_JointCrawlEffect)
HX_END_CLASS

hxActor::hxActor() {
    stateThread.SetOwner(this);
    // A placeholder name: Spawn puts the entity's own name here once it is known.
    stateThread.SetName("actor");
}

// Takes the actor apart in order: light, list links, head, attachments, threads, and the combat
// model last. The head and the attachments are entities of their own, so they are asked to remove
// themselves and are not deleted here.
hxActor::~hxActor() {
    // A handle of -1 means no light. The render world may already be gone at shutdown, in which
    // case the handle is simply dropped.
    if (flashlight.handle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(flashlight.handle);
    flashlight.handle = -1;
    // The lists that hold this actor must not point at it once it is gone.
    teamNode.Remove();
    wzDestinationSearch::Forget();
    enemyNode.Remove();
    enemyList.Clear();
    if (hxEntity* headEntity = head.GetEntity()) {
        // Detached: the head stops pointing at its body before it hides.
        if (headEntity->IsType(hxAFAttachment::Type)) {
            auto* attachment = static_cast<hxAFAttachment*>(headEntity);
            attachment->SetOwnerBody(nullptr, attachment->AttachJoint());
        }
        headEntity->Conceal();
        // Removal is posted as an event with no delay, so the head goes when events are next
        // served and not in the middle of this destructor; it is concealed first so that it does
        // not show until then.
        headEntity->PostEventAfterMs(&EV_Remove, 0);
    }
    for (const hxActorAttachment& attachment : attachments) {
        // The handle resolves to null for an attachment that has already gone, and such a one is
        // skipped.
        if (hxEntity* ent = attachment.ent.GetEntity()) ent->PostEventAfterMs(&EV_Remove, 0);
    }
    // The threads stop before the object they call into goes.
    stateThread.Clear(true);
    animChannels.head.ClearQueue();
    animChannels.torso.ClearQueue();
    animChannels.legs.ClearQueue();
    delete combatModel;
    combatModel = nullptr;
}

// The difference is taken in 64 bits because an int subtraction could overflow, which is
// undefined. With health at -2147483600 and an amount of 100 the result, -2147483700, is held at
// -2147483648. A negative amount adds health, and no maximum health is applied here.
void hxActor::SubtractHealth(int32_t amount) {
    const int64_t remaining = static_cast<int64_t>(health) - static_cast<int64_t>(amount);
    health = static_cast<int>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
}

// ---- Spawn ----------------------------------------------------------------------------------------

namespace {

// Seconds from a key to milliseconds, rounded to the nearest and held inside an int.
int32_t KeySecondsToMs(float seconds) {
    // Default keys give 0.5 -> 500 and 8 -> 8000. The clamp comes before the cast because casting
    // a double outside the int range is undefined: 3000000 seconds would be 3000000000 ms and is
    // held at 2147483647.
    const double ms = std::round(static_cast<double>(seconds) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// Runs once the spawn keys are in place. The order counts: the pose for the walk IK must be set
// before its Init and cleared afterwards, the head must exist before the blink anim is looked up,
// and the flashlight record must be read before the light is switched on.
void hxActor::Spawn() {
    animPrefix.SetEmpty();
    rank = spawnArgs.GetInt("rank", "0");
    // A player's team comes from its user info, which may already have been applied.
    if (!IsType(hxPlayer::Type) || spawnArgs.FindKey("team") != nullptr) team = spawnArgs.GetInt("team", "0");
    spawnArgs.GetVector("offsetModel", "0 0 0", modelOffset);
    useCombatBounds = spawnArgs.GetBool("use_combat_bbox", "0");
    // The view starts out along the axis the physics was spawned with; without a physics it stays
    // the identity.
    if (physics != nullptr) viewAxis = physics->AxisOf(0);

    SetFieldOfView(spawnArgs.GetFloat("fov", "90"), spawnArgs.GetFloat("fovClose", "200"));
    closeFovRange = spawnArgs.GetFloat("fovCloseRange", "180");

    painDebounceTime = 0;
    painDelay = KeySecondsToMs(spawnArgs.GetFloat("pain_delay", "0"));

    LoadRagdollFigure(nullptr, false);

    hxAnimator* animator = AnimatorOf();
    if (animator != nullptr && animator->ModelDef() != nullptr) {
        animator->ClearAllChannels(gameLocal.gameTime, 0);
        // Anim number 0 stands for "not found". A model without the pose skips the loop, but
        // walkIK.Init is still called.
        const int pose = animator->FindAnim("ik_pose");
        if (pose != 0) {
            hxFrameBlend frame{};
            for (int channel = ANIMCHANNEL_ALL; channel <= ANIMCHANNEL_EYELIDS; channel++) {
                // The pose goes on all channels from ANIMCHANNEL_ALL to ANIMCHANNEL_EYELIDS, so
                // the whole body holds it when walkIK.Init runs. It stays on until the second
                // ClearAllChannels further down.
                animator->SetFrame(channel, pose, frame);
            }
        }
        walkIK.Init(this, "ik_pose", modelOffset);
    }

    // Visits each key that begins with "def_attach", so "def_attach" and "def_attach2" give two
    // props. Passing the last match back in continues the search after it; without that the loop
    // would find the first key for ever.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_attach"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("def_attach", kv)) {
        hxDict args;
        args.Set("classname", kv->Value().Text());
        args.Set("no_touch", "1");
        args.Set("dropToFloor", "0");
        hxEntity* ent = nullptr;
        if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
            gameLocal.Error("Couldn't spawn '%s' to attach to entity '%s'", kv->Value().Text(), name.Text());
            // Should Error come back, the rest of the spawn is abandoned: no damage zones, head,
            // flashlight or eye set-up follow.
            return;
        }
        AttachEntity(ent);
    }

    BuildDamageZones();

    // A player in multiplayer gets no head here, and CompleteSpawnSetup gives it none either;
    // other actors get theirs in both kinds of game.
    if (!gameLocal.isMultiplayer || !IsType(hxPlayer::Type)) SetupHead("", hxVec3(0.0f, 0.0f, 0.0f));

    // Takes the IK pose off again, so the actor does not begin play frozen in it.
    if (animator != nullptr && animator->ModelDef() != nullptr) animator->ClearAllChannels(gameLocal.gameTime, 0);

    const hxAnimator* blinkAnimator = animator;
    // Once there is a head, the blink is looked up on the head alone. A head without an animator,
    // or without a "blink" anim, leaves blinkAnim at 0 even if the body has one.
    if (hxEntity* headEntity = head.GetEntity()) blinkAnimator = headEntity->AnimatorOf();
    blinkAnim = blinkAnimator != nullptr ? blinkAnimator->FindAnim("blink") : 0;
    blinkTime = 0;
    blinkMin = KeySecondsToMs(spawnArgs.GetFloat("blink_min", "0.5"));
    blinkMax = KeySecondsToMs(spawnArgs.GetFloat("blink_max", "8"));
    SetFlag(EF_ALLOW_AUTO_BLINK, spawnArgs.GetInt("allowAutoBlink", "1") != 0);

    // Without the key soundJoint keeps its -1. A named joint that the model lacks, or a missing
    // animator, also gives -1, but with a warning; the spawn carries on either way.
    if (const char* bone = spawnArgs.GetString("sound_bone", nullptr)) {
        soundJoint = animator != nullptr ? animator->FindJoint(bone) : -1;
        if (soundJoint == -1) {
            gameLocal.Warning("hxAnimated '%s' at (%s): cannot find joint '%s' for sound playback", name.Text(),
                              physics != nullptr ? physics->OriginOf(0).ToString(0) : "0 0 0", bone);
        }
    }

    finalBoss = spawnArgs.GetInt("finalBoss", "0") != 0;

    // Fills the flashlight record from the keys, which SetFlashlight below relies on.
    SetupFlashlight();

    stateThread.SetName(name.Text());
    stateThread.SetOwner(this);
    SetFlag(EF_NOKNOCKBACK, true);

    if (spawnArgs.GetInt("flashlight", "0") != 0) SetFlashlight(true);

    SetupEyesAndChannels();
}

// In single player this sets the head up a second time after Spawn; in multiplayer that is skipped
// and just the light, eyes and channels are done again.
void hxActor::CompleteSpawnSetup() {
    if (!gameLocal.isMultiplayer) SetupHead("", hxVec3(0.0f, 0.0f, 0.0f));
    FinishBodySetup();
}

// Split from CompleteSpawnSetup so that the closing steps can be run without touching the head. A
// "flashlight" key of 0 leaves the light as it is; it does not switch it off.
void hxActor::FinishBodySetup() {
    if (spawnArgs.GetInt("flashlight", "0") != 0) SetFlashlight(true);
    SetupEyesAndChannels();
}

// ---- The main state thread --------------------------------------------------------------------------

void hxActor::ChangeState(const char* stateName, int flags) {
    // The hook runs before the queue is cleared, so an override can still look at the state being
    // left. It is also told of names that turn out to be unknown.
    OnStateChange(stateName, flags);
    stateThread.Clear(false);
    // An unknown name leaves the queue empty: the callers ask for states that may not exist.
    stateThread.SetState(stateName, 0, 0, flags);
}

// Clears nothing, unlike ChangeState: the new state joins what is already queued. A result other
// than 0 from the thread means the name was not found, and here that is an error because callers
// are expected to name a real state.
void hxActor::QueueState(const char* stateName, int delay, int flags) {
    if (stateThread.PostState(stateName, 0, delay, flags) != 0) {
        gameLocal.Error("unknown state '%s' on entity '%s'", stateName, name.Text());
    }
}

void hxActor::InterruptWithState(const char* stateName, int delay, int flags) {
    if (stateThread.InterruptState(stateName, 0, delay, flags) != 0) {
        gameLocal.Error("unknown state '%s' on entity '%s'", stateName, name.Text());
    }
}

// ---- Moving and the core's small operations -----------------------------------------------------

void hxActor::RelocateTo(const hxVec3& origin, const hxAngles& angles, hxEntity*) {
    // Without a physics nothing happens at all, and the view keeps its old direction too.
    if (physics == nullptr) return;
    // The actor arrives a quarter unit above the given point, so a destination at z 64 puts it at
    // 64.25. The speed it had is dropped on the next line, or it would carry on moving after the
    // jump.
    physics->PlaceOrigin(origin + hxVec3(0.0f, 0.0f, 0.25f));
    physics->AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f), 0);
    viewAxis = angles.ToMat3();
    SyncRenderTransform();
    // Comes after the move because it acts on whatever is at the new place. A concealed actor
    // harms nobody by arriving.
    if (!IsConcealed()) gameLocal.Telefrag(this, false);
}

// Missing arguments fall back to the world origin and to facing along +x. The roll is cleared so
// that the actor lands upright whatever the direction gives.
void hxActor::Event_Teleport(const hxVec3* origin, const hxVec3* direction) {
    const hxVec3 to = origin != nullptr ? *origin : hxVec3(0.0f, 0.0f, 0.0f);
    const hxVec3 along = direction != nullptr ? *direction : hxVec3(1.0f, 0.0f, 0.0f);
    hxAngles angles = along.ToAngles();
    angles.roll = 0.0f;
    RelocateTo(to, angles, nullptr);
}

void hxActor::NoteGuidedThreat(hxEntity* projectile) {
    // The warning is passed to the vehicle the actor sits in; on foot it is ignored.
    if (hxEntity* vehicle = vehicleSeat.Vehicle()) vehicle->NoteGuidedThreat(projectile);
}

// Answers true when the impulse should not move this actor. The dead and the gibbed absorb all of
// them; a living one absorbs those from actors and projectiles, and lets others through unless the
// base class absorbs them. A null entity counts as neither kind.
bool hxActor::AbsorbsImpulseFrom(hxEntity* entity, int body) {
    if (hxAFEntity_Gibbable::AbsorbsImpulseFrom(entity, body)) return true;
    if (health <= 0 || gibbed) return true;
    return entity != nullptr && (entity->IsActor() || entity->IsType(hxProjectile::Type));
}

hxEntity* hxActor::StandingOn() const {
    // dynamic_cast gives null both for a null physics and for one of another kind, so an actor
    // that is not moved by actor physics stands on nothing.
    const auto* actorPhysics = dynamic_cast<const hxPhysics_Actor*>(physics);
    return actorPhysics != nullptr ? actorPhysics->GroundEntity() : nullptr;
}

namespace {

// Climbs the bind chain to its top: for a lamp bound to a platform bound to an elevator it answers
// the elevator. An unbound entity answers itself, and null answers null.
hxEntity* TopMaster(hxEntity* ent) {
    // Bind chains are short and acyclic; the bound guards a damaged one.
    for (int depth = 0; ent != nullptr && depth < MAX_GENTITIES; depth++) {
        hxEntity* master = ent->bindMaster.GetEntity();
        if (master == nullptr) break;
        ent = master;
    }
    return ent;
}

}  // namespace

hxEntity* hxActor::ElevatorUnderfoot(const hxEntity* ignore) const {
    hxEntity* ground = TopMaster(StandingOn());
    if (ground == nullptr || !ground->IsType(hxElevator::Type)) return nullptr;
    // A caller that passes some other entity to ignore skips the corner test and accepts the
    // elevator as soon as the ground belongs to it.
    if (ignore != nullptr && ignore != ground) return ground;
    // physics cannot be null from here on: StandingOn would have answered null and the function
    // returned above.
    const hxBounds& bounds = physics->WorldBoundsOf(-1);
    const float top = physics->OriginOf(0).z + 1.0f;
    for (int xi = 0; xi < 2; xi++) {
        for (int yi = 0; yi < 2; yi++) {
            const hxVec3 start(bounds[xi].x, bounds[yi].y, top);
            hxTrace trace;
            // Each ray starts 1 above the origin's height and runs 65 down, so with the origin at
            // z 100 it goes from 101 to 36. The actor passes itself so that the ray does not stop
            // on its own body.
            gameLocal.TracePoint(this, trace, start, start - hxVec3(0.0f, 0.0f, 65.0f), physics->ClipMaskOf(-1), this);
            const int number = trace.contact.entityNumber;
            // The number indexes the entity table, so it is range-checked first. One corner over
            // nothing settles the answer at once, even if the others are over the elevator.
            if (number < 0 || number >= MAX_GENTITIES || gameLocal.entities[number] == nullptr) return nullptr;
            hxEntity* under = TopMaster(gameLocal.entities[number]);
            // The first corner that differs wins, in the order of the loops, so an actor half on
            // the elevator gets the entity beside it.
            if (under != ground) return under;
        }
    }
    return ground;
}

// ---- Save and restore ------------------------------------------------------------------------------

namespace {

void SaveChannel(hxSaveGame* savefile, const hxChannelAnimState& state, const hxActor* actor) {
    savefile->WriteBool(state.idle);
    savefile->WriteInt(state.blendFrames);
    savefile->WriteInt(state.lastBlendFrames);
    savefile->WriteObject(state.owner);
    // An animator is no saved object, so the actor is written in its place, or null when there was
    // none. RestoreChannel asks that entity for its animator again.
    savefile->WriteObject(state.animator != nullptr ? actor : nullptr);
    savefile->WriteInt(state.channel);
    savefile->WriteBool(state.disabled);
    state.thread.Save(savefile);
}

void RestoreChannel(hxRestoreGame* savefile, hxChannelAnimState& state, hxActor* actor) {
    savefile->ReadBool(state.idle);
    savefile->ReadInt(state.blendFrames);
    savefile->ReadInt(state.lastBlendFrames);
    hxClass* owner = nullptr;
    hxClass* animated = nullptr;
    savefile->ReadObject(owner);
    savefile->ReadObject(animated);
    savefile->ReadInt(state.channel);
    savefile->ReadBool(state.disabled);
    // An object of another class is treated as no owner, since the cast below would be wrong for
    // it. The thread then falls back to the actor as its owner.
    state.owner = owner != nullptr && owner->IsType(hxEntity::Type) ? static_cast<hxEntity*>(owner) : nullptr;
    hxEntity* animatedEntity =
        animated != nullptr && animated->IsType(hxEntity::Type) ? static_cast<hxEntity*>(animated) : nullptr;
    state.animator = animatedEntity != nullptr ? animatedEntity->AnimatorOf() : nullptr;
    state.thread.Restore(savefile, state.owner != nullptr ? static_cast<hxClass*>(state.owner) : actor);
}

}  // namespace

void hxActor::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(team);
    savefile->WriteInt(rank);
    savefile->WriteMat3(viewAxis);
    // The count goes first because Restore needs it to know how many objects follow; the same
    // holds for the damage groups, scales and attachments.
    savefile->WriteInt(enemyList.Num());
    for (const hxActor* enemyActor = enemyList.First(); enemyActor != nullptr;
         enemyActor = enemyActor->enemyNode.NextOwner()) {
        savefile->WriteObject(enemyActor);
    }
    savefile->WriteInt(lightningEffectTime);
    savefile->WriteInt(lightningEffectCount);
    savefile->WriteFloat(fovDot);
    savefile->WriteFloat(closeFovDot);
    savefile->WriteFloat(closeFovRange);
    savefile->WriteVec3(eyeOffset);
    savefile->WriteVec3(chestOffset);
    savefile->WriteVec3(modelOffset);
    savefile->WriteAngles(viewAngleDelta);
    savefile->WriteInt(painDebounceTime);
    savefile->WriteInt(painDelay);
    savefile->WriteInt(static_cast<int32_t>(damageGroups.size()));
    for (const hxStr& group : damageGroups) savefile->WriteString(group.Text());
    savefile->WriteInt(static_cast<int32_t>(damageScales.size()));
    for (float scale : damageScales) savefile->WriteFloat(scale);
    savefile->WriteBool(damageOverTimeTick);
    savefile->WriteBool(useCombatBounds);
    for (int32_t joint : {leftEyeJoint, rightEyeJoint, soundJoint, eyeOffsetJoint, chestOffsetJoint, neckLookJoint,
                          headLookJoint}) {
        savefile->WriteJoint(joint);
    }
    walkIK.Save(savefile);
    savefile->WriteString(animPrefix.Text());
    savefile->WriteString(painKind.Text());
    savefile->WriteString(painAnim.Text());
    savefile->WriteInt(blinkAnim);
    savefile->WriteInt(blinkTime);
    savefile->WriteInt(blinkMin);
    savefile->WriteInt(blinkMax);
    SaveChannel(savefile, animChannels.head, this);
    SaveChannel(savefile, animChannels.torso, this);
    SaveChannel(savefile, animChannels.legs, this);
    stateThread.Save(savefile);
    // Entity handles are saved as spawn ids, not pointers, so they can resolve again after loading
    // whatever order the entities are restored in.
    savefile->WriteInt(head.GetSpawnId());
    savefile->WriteBool(painDisabled);
    savefile->WriteBool(allowEyeFocus);
    savefile->WriteBool(finalBoss);
    savefile->WriteInt(painTime);
    savefile->WriteInt(static_cast<int32_t>(attachments.size()));
    for (const hxActorAttachment& attachment : attachments) {
        savefile->WriteInt(attachment.ent.GetSpawnId());
        savefile->WriteInt(attachment.channel);
    }
    vehicleSeat.Save(savefile);
    savefile->WriteInt(flashlight.handle);
    savefile->WriteJoint(flashlight.joint);
    savefile->WriteVec3(flashlight.offset);
    savefile->WriteRenderLight(flashlight.light);
    savefile->WriteInt(deathPushTime);
    savefile->WriteVec3(deathPushForce);
    savefile->WriteJoint(deathPushJoint);
}

// Plain fields are written as they are read, while the lists are gathered in locals and moved in
// at the end. If the read fails, damage groups, scales, attachments and enemies therefore keep
// what they held before.
void hxActor::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(team);
    savefile->ReadInt(rank);
    savefile->ReadMat3(viewAxis);
    // Enemies are linked only once the whole record has been read.
    std::vector<hxActor*> restoredEnemies;
    const int numEnemies = savefile->ReadCount("actor enemies", 4);
    for (int i = 0; i < numEnemies && !savefile->Failed(); i++) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        // An enemy saved as null is skipped, so the restored list may be shorter than the count.
        if (object == nullptr) continue;
        if (!object->IsType(hxActor::Type)) {
            savefile->Error("hxActor::Restore: enemy %d of '%s' is not an actor", i, name.Text());
            return;
        }
        restoredEnemies.push_back(static_cast<hxActor*>(object));
    }
    savefile->ReadInt(lightningEffectTime);
    savefile->ReadInt(lightningEffectCount);
    savefile->ReadFloat(fovDot);
    savefile->ReadFloat(closeFovDot);
    savefile->ReadFloat(closeFovRange);
    savefile->ReadVec3(eyeOffset);
    savefile->ReadVec3(chestOffset);
    savefile->ReadVec3(modelOffset);
    savefile->ReadAngles(viewAngleDelta);
    savefile->ReadInt(painDebounceTime);
    savefile->ReadInt(painDelay);
    const int numGroups = savefile->ReadCount("actor damage groups", 4);
    // A negative count is taken as 0; cast to size_t it would ask for an enormous vector.
    std::vector<hxStr> groups(static_cast<size_t>(std::max(numGroups, 0)));
    for (hxStr& group : groups) savefile->ReadString(group);
    const int numScales = savefile->ReadCount("actor damage scales", 4);
    std::vector<float> scales(static_cast<size_t>(std::max(numScales, 0)));
    for (float& scale : scales) savefile->ReadFloat(scale);
    savefile->ReadBool(damageOverTimeTick);
    savefile->ReadBool(useCombatBounds);
    for (int32_t* joint : {&leftEyeJoint, &rightEyeJoint, &soundJoint, &eyeOffsetJoint, &chestOffsetJoint,
                           &neckLookJoint, &headLookJoint}) {
        savefile->ReadJoint(*joint);
    }
    walkIK.Restore(savefile);
    savefile->ReadString(animPrefix);
    savefile->ReadString(painKind);
    savefile->ReadString(painAnim);
    savefile->ReadInt(blinkAnim);
    savefile->ReadInt(blinkTime);
    savefile->ReadInt(blinkMin);
    savefile->ReadInt(blinkMax);
    // A restored actor never spawned: its channels answer anim look-ups for it from here on.
    animChannels.Init(this, AnimatorOf());
    // Follows Init, because each record overwrites the owner, animator and channel number that
    // Init has just set.
    RestoreChannel(savefile, animChannels.head, this);
    RestoreChannel(savefile, animChannels.torso, this);
    RestoreChannel(savefile, animChannels.legs, this);
    stateThread.Restore(savefile, this);
    int32_t headId = 0;
    savefile->ReadInt(headId);
    head.SetSpawnId(headId);
    savefile->ReadBool(painDisabled);
    savefile->ReadBool(allowEyeFocus);
    savefile->ReadBool(finalBoss);
    savefile->ReadInt(painTime);
    const int numAttachments = savefile->ReadCount("actor attachments", 8);
    std::vector<hxActorAttachment> restoredAttachments(static_cast<size_t>(std::max(numAttachments, 0)));
    for (hxActorAttachment& attachment : restoredAttachments) {
        int32_t id = 0;
        savefile->ReadInt(id);
        attachment.ent.SetSpawnId(id);
        savefile->ReadInt(attachment.channel);
    }
    vehicleSeat.Restore(savefile);
    int32_t savedHandle = -1;
    savefile->ReadInt(savedHandle);
    savefile->ReadJoint(flashlight.joint);
    savefile->ReadVec3(flashlight.offset);
    savefile->ReadRenderLight(flashlight.light);
    savefile->ReadInt(deathPushTime);
    savefile->ReadVec3(deathPushForce);
    savefile->ReadJoint(deathPushJoint);
    // Everything up to here has consumed the record; what follows links lists and creates a light,
    // which must not be done from a partly read one.
    if (savefile->Failed()) return;

    damageGroups = std::move(groups);
    damageScales = std::move(scales);
    attachments = std::move(restoredAttachments);
    enemyList.Clear();
    // Adding at the end keeps the saved order. An enemy already in some other actor's list leaves
    // it, as it has a single link.
    for (hxActor* enemyActor : restoredEnemies) enemyActor->enemyNode.AddToEnd(enemyList);
    // The saved handle only says that a light existed: the render world is a new one.
    flashlight.handle = -1;
    if (savedHandle != -1 && gameLocal.renderWorld != nullptr) {
        flashlight.handle = gameLocal.renderWorld->CreateLightDef(flashlight.light);
    }
    // The light is brought up to date when it was created, has a radius and sits on a joint;
    // without a joint it keeps the position saved in its parameters.
    if (flashlight.handle != -1 && flashlight.light.lightRadius.x != 0.0f && flashlight.joint != -1) {
        RefreshFlashlight(false);
    }
}
