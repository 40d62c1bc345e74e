// hxMover's own machinery: construction and spawn, the move and rotation profiles stage by stage,
// the stage sounds, what a blocker suffers, the frame update and the snapshot and save records.
#include "matchmod/mover/Mover.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "gui/UserInterface.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

#include <cmath>

namespace {

// The stage sounds: the continuous one on 3, one-shots on 4.
constexpr int MOVE_CHANNEL = 3;
constexpr int SHOT_CHANNEL = 4;
// Signal 10: threads waiting for the mover's motion.
constexpr int SIG_MOVER_DONE = 10;
constexpr int PORTAL_OPEN = 0;
constexpr int PORTAL_CLOSED = 7;
constexpr const char* CRUSH_DAMAGE = "damage_moverCrush";

const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);
const hxAngles ZERO_ANG(0.0f, 0.0f, 0.0f);

// Lets the debug messages print a null entity as an empty name.
const char* NameOf(const hxEntity* entity) { return entity != nullptr ? entity->NameText() : ""; }

}  // namespace

// Ties the state names to the methods that run them. The null pair marks the end of the table.
const hxStateCallback hxMover::moverStates[] = {
    {"Accel", static_cast<hxStateFunc>(&hxMover::State_Accel)},
    {"Linear", static_cast<hxStateFunc>(&hxMover::State_Linear)},
    {"Decel", static_cast<hxStateFunc>(&hxMover::State_Decel)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(hxEntity, hxMover, hxMover::moverStates)
HX_EVENT(EV_FindGuiTargets, hxMover::Event_FindGuiTargets)
HX_EVENT(EV_Script_setcallback, hxMover::Event_SetCallback)
HX_EVENT(EV_Teamblocked, hxMover::Event_TeamBlocked)
HX_EVENT(EV_Partblocked, hxMover::Event_PartBlocked)
HX_EVENT(EV_Reachedpos, hxMover::Event_ReachedPos)
HX_EVENT(EV_Reachedang, hxMover::Event_ReachedAng)
HX_EVENT(EV_Postrestore, hxMover::Event_PostRestore)
HX_EVENT(EV_StopMoving, hxMover::Event_StopMoving)
HX_EVENT(EV_StopRotating, hxMover::Event_StopRotating)
HX_EVENT(EV_Speed, hxMover::Event_SetMoveSpeed)
HX_EVENT(EV_Time, hxMover::Event_SetMoveTime)
HX_EVENT(EV_AccelTime, hxMover::Event_SetAccelerationTime)
HX_EVENT(EV_DecelTime, hxMover::Event_SetDecelerationTime)
HX_EVENT(EV_MoveTo, hxMover::Event_MoveTo)
HX_EVENT(EV_MoveToPos, hxMover::Event_MoveToPos)
HX_EVENT(EV_Move, hxMover::Event_MoveDir)
HX_EVENT(EV_AccelTo, hxMover::Event_MoveAccelerateTo)
HX_EVENT(EV_DecelTo, hxMover::Event_MoveDecelerateTo)
HX_EVENT(EV_RotateDownTo, hxMover::Event_RotateDownTo)
HX_EVENT(EV_RotateUpTo, hxMover::Event_RotateUpTo)
HX_EVENT(EV_RotateTo, hxMover::Event_RotateTo)
HX_EVENT(EV_Rotate, hxMover::Event_Rotate)
HX_EVENT(EV_RotateOnce, hxMover::Event_RotateOnce)
HX_EVENT(EV_Bob, hxMover::Event_Bob)
HX_EVENT(EV_Sway, hxMover::Event_Sway)
HX_EVENT(EV_OpenPortal, hxMover::Event_OpenPortal)
HX_EVENT(EV_ClosePortal, hxMover::Event_ClosePortal)
HX_EVENT(EV_AccelSound, hxMover::Event_SoundKeyUnused)
HX_EVENT(EV_DecelSound, hxMover::Event_SoundKeyUnused)
HX_EVENT(EV_StoppedSound, hxMover::Event_SoundKeyUnused)
HX_EVENT(EV_MoveSound, hxMover::Event_SoundKeyUnused)
HX_EVENT(EV_Initguitargets, hxMover::Event_InitGuiTargets)
HX_EVENT(EV_EnableSplineAngles, hxMover::Event_EnableSplineAngles)
HX_EVENT(EV_DisableSplineAngles, hxMover::Event_DisableSplineAngles)
HX_EVENT(EV_RemoveInitialSplineAngles, hxMover::Event_RemoveInitialSplineAngles)
HX_EVENT(EV_StartSpline, hxMover::Event_StartSpline)
HX_EVENT(EV_StopSpline, hxMover::Event_StopSpline)
HX_EVENT(EV_Activate, hxMover::Event_Activate)
HX_EVENT(EV_IsMoving, hxMover::Event_IsMoving)
HX_EVENT(EV_IsRotating, hxMover::Event_IsRotating)
HX_EVENT(EV_GetSplineEntity, hxMover::Event_GetSplineEntity)
HX_EVENT(EV_MoveAlongVector, hxMover::Event_MoveAlongVector)
HX_END_CLASS

// =============================================================================================
// Construction and spawn
// =============================================================================================

hxMover::hxMover() {
    guiTargets.SetGranularity(16);
    SetFlag(EF_NETWORK_SYNC, true);
}

hxMover::~hxMover() {
    // physicsObj is a member and is gone before the base class destructor runs, so the entity must
    // stop using it first.
    InstallPhysics(nullptr);
    guiTargets.Clear();
}

void hxMover::Spawn() {
    moveThreadNum = 0;
    rotateThreadNum = 0;
    stopRotationAtEnd = false;
    lastCommand = MOVER_NONE;

    // Seconds in, truncated milliseconds held.
    accelTimeMs = int(spawnArgs.GetFloat("accel_time", "0") * 1000.0f);
    decelTimeMs = int(spawnArgs.GetFloat("decel_time", "0") * 1000.0f);
    // The move time defaults to one second and the speed to zero. Both are handed to
    // SplitMoverProfile when a move begins.
    moveTimeMs = int(spawnArgs.GetFloat("move_time", "1") * 1000.0f);
    moveSpeed = spawnArgs.GetFloat("move_speed", "0");
    damage = spawnArgs.GetFloat("damage", "0");

    // The targets start as the spawn pose, read from the physics the entity already has, before
    // physicsObj takes over. A BeginMove without a new target therefore finds no distance to cover
    // and finishes at once.
    destPosition = physics->OriginOf(0);
    destAngles = physics->AxisOf(0).ToAngles();

    physicsObj.SetOwnerEntity(this);
    const hxClipModel* spawned = physics->ClipModelAt(0);
    // The clip model is copied, so the physics being replaced keeps its own.
    physicsObj.SetClipModel(spawned != nullptr ? new hxClipModel(*spawned) : nullptr, 1.0f, 0, true);
    physicsObj.PlaceOrigin(physics->OriginOf(0), -1);
    physicsObj.PlaceAxis(physics->AxisOf(0), -1);
    physicsObj.AssignClipMask(CONTENTS_SOLID, -1);
    if (!spawnArgs.GetBool("solid", "1")) physicsObj.AssignContents(0, -1);
    // The "nopush" key only counts for a mover with a model; one without a model is set up as a
    // pusher regardless.
    if (renderEntity.model == nullptr || !spawnArgs.GetBool("nopush", "0")) physicsObj.AssignPusher(0);
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destPosition, ZERO_VEC, ZERO_VEC);
    physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destAngles, ZERO_ANG, ZERO_ANG);
    InstallPhysics(&physicsObj);

    // The portal is found from the mover's bounds at its spawn position, so this comes after
    // physicsObj has been posed and installed. Without a render world the result is 0, which
    // stands for no portal.
    areaPortal = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->FindPortalByBounds(physics->WorldBoundsOf(-1))
                                                  : 0;

    if (spawnArgs.MatchPrefix("guiTarget") != nullptr) {
        // At map startup the targets may not exist yet, so the search waits for an event.
        if (gameLocal.GameState() == GAMESTATE_STARTUP) {
            PostEventAfterMs(&EV_FindGuiTargets, 0);
        } else {
            FindGuiTargets();
        }
    }

    health = spawnArgs.GetInt("health", "0");
    // Any health other than zero makes the mover damageable. Without the key it takes no damage,
    // and OnKilled is not meant to come up.
    if (health != 0) SetFlag(EF_TAKEDAMAGE, true);

    if (spawnArgs.GetBool("removeGimbleLock", "0")) {
        // The spawn rotation is moved out of the physics into axisOffset, and the physics axis
        // starts again from identity. VisualOffset supplies the rotation again, so turning angles
        // and placed orientation are kept apart.
        hxMat3 rotation = hxMat3::IDENTITY;
        spawnArgs.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", rotation);
        physicsObj.axisOffset = rotation;
        physicsObj.useAxisOffset = true;
        physicsObj.PlaceAxis(hxMat3::IDENTITY, -1);
        RefreshVisualsAndSound();
    }

    if (spawnArgs.GetBool("attenuate", "0")) {
        attenuate = true;
        maxAttenuation = spawnArgs.GetFloat("maxAttenuation", "3");
        attenuationScale = spawnArgs.GetFloat("attenuationScale", "100");
        // FrameUpdate divides by this value. Written as a negated comparison, the test catches
        // zero, negative numbers and also a NaN, which a plain <= 0 would let through.
        if (!(attenuationScale > 0.0f)) attenuationScale = 100.0f;
        // The first sample for the speed measurement, so that the first FrameUpdate measures from
        // the spawn position and not from the world origin.
        lastOrigin = physics->OriginOf(0);
        lastAttenuationTime = gameLocal.gameTime;
    } else {
        attenuate = false;
        maxAttenuation = 0.0f;
        attenuationScale = 1.0f;
    }

    const char* idle = spawnArgs.GetString("snd_idle", "");
    // With an idle sound present, PlayMoveStageSound and DoneMoving leave the movement channel
    // alone, so a straight move neither replaces nor stops the idle sound.
    idleSoundPlaying = idle[0] != '\0';
    if (idleSoundPlaying) StartSoundByKey("snd_idle", MOVE_CHANNEL, 0, false, nullptr);

    splineStateThread.SetName("SplineStateThread");
    // The thread needs its owner before FrameUpdate first executes it, as the states are methods
    // of this mover.
    splineStateThread.SetOwner(this);
    // The result is not used. The call makes the lookup happen at spawn and not first when
    // something blocks the mover.
    gameLocal.FindEntityDef(CRUSH_DAMAGE, false);
}

// =============================================================================================
// GUI state and portal
// =============================================================================================

void hxMover::SetGuiState(const char* key, const char* value) {
    gameLocal.Printf("Setting %s to %s\n", key, value);
    for (int i = 0; i < guiTargets.Num(); i++) {
        hxEntity* target = guiTargets[i].GetEntity();
        // A target may have been removed since the list was built, and then its handle gives null.
        if (target == nullptr) continue;
        for (hxUserInterface* gui : target->renderEntity.guis) {
            if (gui == nullptr) continue;
            gui->SetStateText(key, value);
            gui->SetActive(gameLocal.gameTime, true);
        }
        target->RefreshVisualsAndSound();
    }
}

void hxMover::FindGuiTargets() { gameLocal.GetTargets(spawnArgs, guiTargets, "guiTarget"); }

void hxMover::SetPortalState(bool open) {
    // Mover portals are optional: 0 means that none was found at spawn.
    if (areaPortal != 0) gameLocal.SetPortalState(areaPortal, open ? PORTAL_OPEN : PORTAL_CLOSED);
}

// =============================================================================================
// Stage sounds
// =============================================================================================

void hxMover::PlayMoveStageSound(int stage) {
    switch (stage) {
        case ACCELERATION_STAGE:
            StartSoundByKey("snd_accel", SHOT_CHANNEL, 0, false, nullptr);
            if (!idleSoundPlaying) StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
            break;
        case LINEAR_STAGE:
            // A move without an acceleration stage enters here, so the continuous sound has to be
            // started in this stage as well.
            if (!idleSoundPlaying) StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
            break;
        case DECELERATION_STAGE:
            // The continuous sound ends as braking begins, and the one-shot goes out on the other
            // channel, so halting the first does not cut off the second.
            if (!idleSoundPlaying) HaltSoundChannel(MOVE_CHANNEL, false);
            StartSoundByKey("snd_decel", SHOT_CHANNEL, 0, false, nullptr);
            break;
        case FINISHED_STAGE:
            if (!idleSoundPlaying) HaltSoundChannel(MOVE_CHANNEL, false);
            StartSoundByKey("snd_stopped", SHOT_CHANNEL, 0, false, nullptr);
            break;
        default:
            break;
    }
}

void hxMover::PlayRotationStageSound(int stage) {
    switch (stage) {
        case ACCELERATION_STAGE:
            StartSoundByKey("snd_accel", SHOT_CHANNEL, 0, false, nullptr);
            StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
            break;
        case LINEAR_STAGE:
            StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
            break;
        case DECELERATION_STAGE:
            HaltSoundChannel(MOVE_CHANNEL, false);
            StartSoundByKey("snd_decel", SHOT_CHANNEL, 0, false, nullptr);
            break;
        case FINISHED_STAGE:
            HaltSoundChannel(MOVE_CHANNEL, false);
            StartSoundByKey("snd_stopped", MOVE_CHANNEL, 0, false, nullptr);
            break;
        default:
            break;
    }
}

// =============================================================================================
// The move and rotation machine
// =============================================================================================

void hxMover::BeginMove(hxThread*) {
    // Set before the test for zero distance, because DoneMoving leaves the physics untouched while
    // the last command is MOVER_SPLINE. An old spline command must not carry over into this move.
    lastCommand = MOVER_MOVING;
    moveThreadNum = 0;

    hxVec3 org;
    // The local origin is used, so destPosition has to be in the same frame, relative to the
    // master while the mover is bound.
    physicsObj.LocalOriginOf(org);
    moveDelta = destPosition - org;
    // The comparison is exact, so even a tiny distance starts a real move. Ending through
    // DoneMoving gives the signal and the sound handling of a finished move, and a zero length
    // does not reach the split.
    if (moveDelta.x == 0.0f && moveDelta.y == 0.0f && moveDelta.z == 0.0f) {
        DoneMoving();
        return;
    }

    hxMoverTiming timing{moveTimeMs, accelTimeMs, decelTimeMs, moveSpeed};
    // The split works on a copy of the timing that is read back afterwards, so any times it
    // adjusts also become the mover's own settings and the starting values of the next move.
    const hxMoverSplit split = SplitMoverProfile(timing, true, moveDelta.Length());
    moveTimeMs = timing.moveTimeMs;
    accelTimeMs = timing.accelTimeMs;
    decelTimeMs = timing.decelTimeMs;

    // Until here moveDelta is the whole displacement. The scale turns it into the velocity that
    // the stages share, so afterwards it can no longer be read as a distance.
    moveDelta *= split.scale;
    moveProfile.stage = split.firstStage;
    moveProfile.accelMs = split.accelMs;
    moveProfile.linearMs = split.linearMs;
    moveProfile.decelMs = split.decelMs;
    moveProfile.velocity = moveDelta;

    // Nothing has been reached yet: the event is used to start the first stage, so that the first
    // stage and the later ones go through the same code in Event_ReachedPos. The profile must be
    // complete before this line.
    ProcessEvent(&EV_Reachedpos);
}

void hxMover::BeginRotation(hxThread*, bool stopWhenDone) {
    lastCommand = MOVER_ROTATING;
    rotateThreadNum = 0;
    // A zero time is raised to 1 ms, so the split has a span to turn the angle in.
    if (moveTimeMs == 0) moveTimeMs = 1;

    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    // No wrap is asked for, so turns beyond a full circle survive: from yaw 10 to a target of 730
    // the difference is 720, two whole turns. Wrapping destAngles before this point would lose
    // them.
    angleDelta = destAngles - ang;
    if (angleDelta.pitch == 0.0f && angleDelta.yaw == 0.0f && angleDelta.roll == 0.0f) {
        // Once there is nothing left to turn, the target can be wrapped, since it now only names a
        // pose.
        destAngles.WrapTo360();
        physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destAngles, ZERO_ANG, ZERO_ANG);
        stopRotationAtEnd = false;
        DoneRotating();
        return;
    }

    hxMoverTiming timing{moveTimeMs, accelTimeMs, decelTimeMs, 0.0f};
    // Speed and distance are passed as zero, so a rotation is timed by the move time and the ramps
    // alone.
    const hxMoverSplit split = SplitMoverProfile(timing, false, 0.0f);
    moveTimeMs = timing.moveTimeMs;
    accelTimeMs = timing.accelTimeMs;
    decelTimeMs = timing.decelTimeMs;

    angleDelta *= split.scale;
    // A deceleration stage ends at rest, so having one forces the stop even when the caller did
    // not ask for it. With neither, the mover goes on spinning after the angle has been reached.
    stopRotationAtEnd = stopWhenDone || split.decelMs != 0;
    rotationProfile.stage = split.firstStage;
    rotationProfile.accelMs = split.accelMs;
    rotationProfile.linearMs = split.linearMs;
    rotationProfile.decelMs = split.decelMs;
    rotationProfile.velocity = angleDelta;

    // As in BeginMove, the arrival event starts the first stage from the profile just filled in.
    ProcessEvent(&EV_Reachedang);
}

void hxMover::Event_ReachedPos() {
    hxVec3 org;
    physicsObj.LocalOriginOf(org);
    // The sound belongs to the stage about to start, so it is played before the switch moves the
    // profile on.
    PlayMoveStageSound(moveProfile.stage);
    const int now = gameLocal.gameTime;
    switch (moveProfile.stage) {
        case ACCELERATION_STAGE:
            // Each stage starts from the position the mover has really reached, so no stage begins
            // with a jump. Small errors that add up over the stages are removed at the end, when
            // DoneMoving sets destPosition itself.
            physicsObj.AssignLinearExtrapolation(EXTRAP_ACCEL_LINEAR, now, moveProfile.accelMs, org,
                                                 moveProfile.velocity, ZERO_VEC);
            // The profile holds the stage due next, while the physics runs the current one. With
            // all three times set, the handler is entered four times: for acceleration, linear
            // motion, deceleration and the finish.
            moveProfile.stage = NextMoverStage(ACCELERATION_STAGE, moveProfile.linearMs, moveProfile.decelMs);
            break;
        case LINEAR_STAGE:
            physicsObj.AssignLinearExtrapolation(EXTRAP_LINEAR, now, moveProfile.linearMs, org, moveProfile.velocity,
                                                 ZERO_VEC);
            // A move without deceleration still needs one more arrival event, which finds the
            // finished stage and ends the move.
            moveProfile.stage = NextMoverStage(LINEAR_STAGE, moveProfile.linearMs, moveProfile.decelMs);
            break;
        case DECELERATION_STAGE:
            physicsObj.AssignLinearExtrapolation(EXTRAP_DECEL_LINEAR, now, moveProfile.decelMs, org,
                                                 moveProfile.velocity, ZERO_VEC);
            moveProfile.stage = FINISHED_STAGE;
            break;
        case FINISHED_STAGE:
            // The move ends here and not when the last stage is set up, so waiting scripts
            // continue only after the motion is over.
            if (g_debugMover.BoolValue()) gameLocal.Printf("%d: '%s' move done\n", now, NameText());
            DoneMoving();
            break;
        default:
            break;
    }
}

void hxMover::Event_ReachedAng() {
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    PlayRotationStageSound(rotationProfile.stage);
    const int now = gameLocal.gameTime;
    switch (rotationProfile.stage) {
        case ACCELERATION_STAGE:
            physicsObj.AssignAngularExtrapolation(EXTRAP_ACCEL_LINEAR, now, rotationProfile.accelMs, ang,
                                                  rotationProfile.velocity, ZERO_ANG);
            rotationProfile.stage =
                NextMoverStage(ACCELERATION_STAGE, rotationProfile.linearMs, rotationProfile.decelMs);
            break;
        case LINEAR_STAGE: {
            // EXTRAP_NO_STOP is added only if the spin is to go on, which means no stop was asked
            // for and no deceleration follows. Otherwise the turn would run past the angle at
            // which the next stage starts.
            const int type = stopRotationAtEnd || rotationProfile.decelMs != 0 ? EXTRAP_LINEAR
                                                                                : EXTRAP_LINEAR | EXTRAP_NO_STOP;
            physicsObj.AssignAngularExtrapolation(type, now, rotationProfile.linearMs, ang, rotationProfile.velocity,
                                                  ZERO_ANG);
            rotationProfile.stage = NextMoverStage(LINEAR_STAGE, rotationProfile.linearMs, rotationProfile.decelMs);
            break;
        }
        case DECELERATION_STAGE:
            physicsObj.AssignAngularExtrapolation(EXTRAP_DECEL_LINEAR, now, rotationProfile.decelMs, ang,
                                                  rotationProfile.velocity, ZERO_ANG);
            rotationProfile.stage = FINISHED_STAGE;
            break;
        case FINISHED_STAGE:
            lastCommand = MOVER_NONE;
            // A stopping rotation is pinned to its wrapped target: 730 becomes 10, the same pose
            // in small numbers. A rotation that goes on and had only an acceleration stage is
            // switched to constant speed, which is recognised by the type the physics still holds.
            // One that was already linear keeps spinning as set.
            if (stopRotationAtEnd) {
                destAngles.WrapTo360();
                physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, now, 0, destAngles, ZERO_ANG, ZERO_ANG);
                stopRotationAtEnd = false;
            } else if (physicsObj.AngularExtrapolationType() == EXTRAP_ACCEL_LINEAR) {
                // Spinning on at full speed.
                physicsObj.AssignAngularExtrapolation(EXTRAP_LINEAR | EXTRAP_NO_STOP, now, 0, ang,
                                                      rotationProfile.velocity, ZERO_ANG);
            }
            if (g_debugMover.BoolValue()) gameLocal.Printf("%d: '%s' rotation done\n", now, NameText());
            DoneRotating();
            break;
        default:
            break;
    }
}

void hxMover::DoneMoving() {
    // This test must come before lastCommand is cleared. After a spline the physics stays as it
    // is; any other move is fixed exactly at destPosition, which removes the rounding of the
    // stages.
    if (lastCommand != MOVER_SPLINE) {
        physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destPosition, ZERO_VEC,
                                             ZERO_VEC);
    }
    lastCommand = MOVER_NONE;
    FireSignal(SIG_MOVER_DONE);
    // The waiting thread is told first and its number cleared afterwards, so that a later finish
    // cannot wake it again.
    hxThread::ObjectMoveDone(moveThreadNum, this);
    moveThreadNum = 0;
    if (!idleSoundPlaying) HaltSoundChannel(MOVE_CHANNEL, false);
}

void hxMover::DoneRotating() {
    // Unlike DoneMoving this does not touch the physics, because Event_ReachedAng and
    // BeginRotation have already settled the final angles or left the mover spinning.
    lastCommand = MOVER_NONE;
    FireSignal(SIG_MOVER_DONE);
    hxThread::ObjectMoveDone(rotateThreadNum, this);
    rotateThreadNum = 0;
    HaltSoundChannel(MOVE_CHANNEL, false);
}

// =============================================================================================
// Blocking
// =============================================================================================

void hxMover::Event_PartBlocked(hxEntity* blockingEntity) {
    // The "damage" key is the scale for the crush damage. At zero or below, the blocker is not
    // hurt and only the debug line remains.
    if (damage > 0.0f && blockingEntity != nullptr) {
        blockingEntity->ReceiveDamage(this, this, ZERO_VEC, CRUSH_DAMAGE, damage, -1);
    }
    if (g_debugMover.BoolValue()) {
        gameLocal.Printf("%d: '%s' blocked by '%s'\n", gameLocal.gameTime, NameText(), NameOf(blockingEntity));
    }
}

bool CrushOrRemoveBlocker(hxEntity* mover, hxEntity* blockingEntity) {
    if (blockingEntity == nullptr) return false;
    enum { LEAVE, GIB_RULE, CRUSH, REMOVE } action = LEAVE;
    const bool takes = blockingEntity->HasFlag(EF_TAKEDAMAGE);
    // The first type that matches decides, so the order is part of the rule. An actor that is not
    // an AI is left alone even if it would also pass the hxAFEntity_Base test further down.
    if (blockingEntity->IsType(hxAI::Type)) {
        if (!takes) {
            action = REMOVE;
        } else if (blockingEntity->health <= 0) {
            action = GIB_RULE;
        }
    } else if (blockingEntity->IsType(hxMoveable::Type) || blockingEntity->IsType(hxMoveableItem::Type)) {
        // Moveables that can take damage are crushed, and the others, which damage would not
        // affect, are removed.
        action = takes ? CRUSH : REMOVE;
    } else if (blockingEntity->IsType(hxActor::Type)) {
        action = LEAVE;
    } else if (blockingEntity->IsType(hxAFEntity_Base::Type)) {
        action = takes ? GIB_RULE : REMOVE;
    }
    // GIB_RULE is only a step on the way: the blocker's own "gib" key turns it into one of the two
    // real actions. A dead AI with "gib" set takes crush damage, and one without it is removed.
    if (action == GIB_RULE) action = blockingEntity->spawnArgs.GetBool("gib", "0") ? CRUSH : REMOVE;
    if (action == CRUSH) blockingEntity->ReceiveDamage(mover, mover, ZERO_VEC, CRUSH_DAMAGE, 20.0f, -1);
    if (action == REMOVE) blockingEntity->ProcessEvent(&EV_Remove);
    // True means that the blocker has been damaged or removed, so a caller should not go on using
    // it.
    return action != LEAVE;
}

void hxMover::Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity) {
    // The part is held by handle because crushing or removing the blocker can set off other
    // changes. If the part is gone by the time of the message, the handle gives null and NameOf
    // prints an empty name.
    const hxEntityHandle part(blockedPart);
    if (CrushOrRemoveBlocker(this, blockingEntity)) return;
    if (g_debugMover.BoolValue()) {
        gameLocal.Printf("%d: '%s' stopped due to team member '%s' blocked by '%s'\n", gameLocal.gameTime, NameText(),
                         NameOf(part.GetEntity()), NameOf(blockingEntity));
    }
}

// =============================================================================================
// Frame, visibility, damage
// =============================================================================================

void hxMover::FrameUpdate() {
    // The spline states run only while the physics has a spline, so the thread rests at all other
    // times.
    if (physicsObj.SplineOf() != nullptr) splineStateThread.Execute();

    if (attenuate) {
        const int dt = gameLocal.gameTime - lastAttenuationTime;
        // Turns the distance of one interval into units per second. If no time has passed, the
        // interval counts as 1 ms, which avoids a division by zero.
        const float rate = dt != 0 ? 1000.0f / float(dt) : 1000.0f;
        const hxVec3& org = physics->OriginOf(0);
        const float speed = (org - lastOrigin).Length() * rate;
        // Below this speed the mover counts as standing, and the last frequency shift stays as it
        // was.
        if (speed >= 0.001f) {
            // The shift grows with speed from a base of 0.8. Moving 10 units in 20 ms is 500 units
            // a second, and with a scale of 100 that gives 500 / 100 * 0.2 + 0.8 = 1.8. The
            // default limit of 3 is reached at 1100 units a second.
            float factor = speed / attenuationScale * 0.2f + 0.8f;
            if (factor > maxAttenuation) factor = maxAttenuation;
            // Comes after the upper limit, so a negative "maxAttenuation" ends at zero too.
            if (factor < 0.0f) factor = 0.0f;
            if (soundSystem != nullptr) {
                if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(1, refSound.emitterHandle)) {
                    // The move sound plays on channel 3: the shift goes to what is playing there.
                    hxSoundParms parms = refSound.parms;
                    parms.frequencyShift = factor;
                    emitter->ModifySound(3, &parms);
                }
            }
        }
        // The sample is taken even when no sound was changed, so the next speed covers one update
        // and not all the time since the last change.
        lastOrigin = org;
        lastAttenuationTime = gameLocal.gameTime;
    }

    hxEntity::FrameUpdate();
}

void hxMover::Conceal() {
    hxEntity::Conceal();
    // Contents of 0 keep the hidden mover from blocking anything.
    physicsObj.AssignContents(0, -1);
}

void hxMover::Reveal() {
    hxEntity::Reveal();
    // The same test as in Spawn, so a mover that was never solid does not become solid by being
    // hidden and shown.
    if (spawnArgs.GetBool("solid", "1")) physicsObj.AssignContents(CONTENTS_SOLID, -1);
    InstallPhysics(&physicsObj);
}

bool hxMover::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    origin = ZERO_VEC;
    // Both outputs are written in either case. The return value says whether the offset is to be
    // applied, and it is true only after the "removeGimbleLock" set-up.
    axis = physicsObj.axisOffset;
    return physicsObj.useAxisOffset;
}

void hxMover::OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    // Cleared before the targets fire, so that damage caused by one of them cannot kill the mover
    // a second time. The mover passes itself on as the activator, not the attacker.
    SetFlag(EF_TAKEDAMAGE, false);
    FireTargets(this);
}

// =============================================================================================
// Snapshots
// =============================================================================================

void hxMover::PackSnapshot(hxDeltaBitMsg& msg) const {
    // UnpackSnapshot reads the same fields in the same order and widths, so a change here needs
    // the matching change there.
    msg.WriteBits((thinkFlags & TH_PHYSICS) != 0 ? 1 : 0, 1);
    physicsObj.PackSnapshot(msg);
    // This is the stage due next, not the one the physics is running, since the arrival handlers
    // advance it as they start a stage.
    msg.WriteBits(moveProfile.stage, 3);
    msg.WriteBits(rotationProfile.stage, 3);
    PackBindState(msg);
    PackGuiNetworkState(msg);
}

void hxMover::UnpackSnapshot(hxDeltaBitMsg& msg) {
    // The flag is set or cleared outright, so the receiving side follows the sender in both
    // directions.
    if (msg.ReadBits(1) != 0) {
        thinkFlags |= TH_PHYSICS;
    } else {
        thinkFlags &= ~TH_PHYSICS;
    }
    physicsObj.UnpackSnapshot(msg);
    // The old stages must be taken before the read overwrites them, since the sounds below depend
    // on a change.
    const int oldMoveStage = moveProfile.stage;
    const int oldRotationStage = rotationProfile.stage;
    moveProfile.stage = msg.ReadBits(3);
    rotationProfile.stage = msg.ReadBits(3);
    UnpackBindState(msg);
    UnpackGuiNetworkState(msg);
    if (msg.HasChanged()) {
        if (moveProfile.stage != oldMoveStage) PlayMoveStageSound(oldMoveStage);
        if (rotationProfile.stage != oldRotationStage) PlayRotationStageSound(oldRotationStage);
        RefreshVisualsAndSound();
    }
}

// =============================================================================================
// Save games
// =============================================================================================

namespace {

void WriteProfile(hxSaveGame* savefile, int32_t stage, int32_t accel, int32_t linear, int32_t decel,
                  const float* velocity) {
    uint8_t bytes[MOVER_PROFILE_BYTES];
    // The profile goes out as one block of fixed size. The velocity pointer must lead to
    // consecutive floats, which the callers ensure by passing the first component of a vector or
    // of the angles.
    WriteMoverProfileBytes(stage, accel, linear, decel, velocity, bytes);
    savefile->Write(bytes, MOVER_PROFILE_BYTES);
}

void ReadProfile(hxRestoreGame* savefile, int32_t& stage, int32_t& accel, int32_t& linear, int32_t& decel,
                 float* velocity) {
    // Zeroed first, so that a read that delivers too little decodes to zeros and not to leftover
    // stack contents.
    uint8_t bytes[MOVER_PROFILE_BYTES] = {};
    savefile->Read(bytes, MOVER_PROFILE_BYTES);
    ReadMoverProfileBytes(bytes, stage, accel, linear, decel, velocity);
}

}  // namespace

void hxMover::Save(hxSaveGame* savefile) const {
    // Restore reads these values in the same order and under the same conditions. The record holds
    // no names, so one value more or less shifts everything after it.
    savefile->WriteStaticObject(physicsObj);
    WriteProfile(savefile, moveProfile.stage, moveProfile.accelMs, moveProfile.linearMs, moveProfile.decelMs,
                 &moveProfile.velocity.x);
    WriteProfile(savefile, rotationProfile.stage, rotationProfile.accelMs, rotationProfile.linearMs,
                 rotationProfile.decelMs, rotationProfile.velocity.ToFloatPtr());
    savefile->WriteInt(moveThreadNum);
    savefile->WriteInt(rotateThreadNum);
    savefile->WriteAngles(destAngles);
    savefile->WriteAngles(angleDelta);
    savefile->WriteVec3(destPosition);
    savefile->WriteVec3(moveDelta);
    savefile->WriteFloat(moveSpeed);
    savefile->WriteInt(moveTimeMs);
    savefile->WriteInt(decelTimeMs);
    savefile->WriteInt(accelTimeMs);
    savefile->WriteBool(stopRotationAtEnd);
    savefile->WriteBool(useSplineAngles);
    savefile->WriteInt(lastCommand);
    savefile->WriteFloat(damage);
    savefile->WriteInt(areaPortal);
    // Restore repeats this test on the areaPortal it has just read, and the two must stay alike.
    if (areaPortal > 0) {
        savefile->WriteInt(gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->GetPortalState(areaPortal) : 0);
    }
    savefile->WriteInt(guiTargets.Num());
    for (int i = 0; i < guiTargets.Num(); i++) savefile->WriteInt(guiTargets[i].GetSpawnId());

    const hxCurve_Spline<hxVec3>* spline = physicsObj.SplineOf();
    // The curve itself is not saved, only what is needed to build it again from its entity. That
    // takes a living spline entity and at least one knot, and otherwise the false flag tells
    // Restore to skip the block.
    if (splineEntity.GetEntity() != nullptr && spline != nullptr && spline->keyTimes.Num() > 0) {
        savefile->WriteBool(true);
        savefile->WriteInt(splineEntity.GetSpawnId());
        const float first = spline->keyTimes[0];
        const float last = spline->keyTimes[spline->keyTimes.Num() - 1];
        // Only the first time and the span are kept: knots from 5000 to 9000 are saved as 5000 and
        // 4000. Event_PostRestore spreads the knots evenly over that span.
        savefile->WriteInt(int(first));
        savefile->WriteInt(int(last - first));
        savefile->WriteInt(physicsObj.SplineAccelTime());
        savefile->WriteInt(physicsObj.SplineDecelTime());
        savefile->WriteInt(physicsObj.UsesSplineAngles() ? 1 : 0);
    } else {
        savefile->WriteBool(false);
    }

    savefile->WriteBool(attenuate);
    savefile->WriteFloat(maxAttenuation);
    savefile->WriteFloat(attenuationScale);
    savefile->WriteVec3(lastOrigin);
    savefile->WriteInt(lastAttenuationTime);
    savefile->WriteBool(idleSoundPlaying);
    splineStateThread.Save(savefile);
    savefile->WriteInt(splineStartTime);
}

void hxMover::Restore(hxRestoreGame* savefile) {
    savefile->ReadStaticObject(physicsObj);
    // The base class pointer has to lead to the member again, as its address is not part of the
    // record.
    StorePhysicsPointer(&physicsObj);
    ReadProfile(savefile, moveProfile.stage, moveProfile.accelMs, moveProfile.linearMs, moveProfile.decelMs,
                &moveProfile.velocity.x);
    ReadProfile(savefile, rotationProfile.stage, rotationProfile.accelMs, rotationProfile.linearMs,
                rotationProfile.decelMs, rotationProfile.velocity.ToFloatPtr());
    savefile->ReadInt(moveThreadNum);
    savefile->ReadInt(rotateThreadNum);
    savefile->ReadAngles(destAngles);
    savefile->ReadAngles(angleDelta);
    savefile->ReadVec3(destPosition);
    savefile->ReadVec3(moveDelta);
    savefile->ReadFloat(moveSpeed);
    savefile->ReadInt(moveTimeMs);
    savefile->ReadInt(decelTimeMs);
    savefile->ReadInt(accelTimeMs);
    savefile->ReadBool(stopRotationAtEnd);
    savefile->ReadBool(useSplineAngles);
    savefile->ReadInt(lastCommand);
    savefile->ReadFloat(damage);
    savefile->ReadInt(areaPortal);
    if (areaPortal > 0) {
        int portalState = 0;
        savefile->ReadInt(portalState);
        // Sets the portal as it was when the game was saved, since a mover at rest would not set
        // it again.
        gameLocal.SetPortalState(areaPortal, portalState);
    }

    // A count the rest of the file cannot hold is a corrupt save: the reader refuses it.
    const int count = savefile->ReadCount("guiTargets", 4);
    // After a failed count the list is not touched and the rest of the record is not read.
    if (savefile->Failed()) return;
    guiTargets.Clear();
    if (count > 0) {
        guiTargets.SetNum(count);
        for (int i = 0; i < count; i++) {
            int32_t id = 0;
            savefile->ReadInt(id);
            // Only the id is stored. SetGuiState resolves it later, so the target need not exist
            // at this moment.
            guiTargets[i].SetSpawnId(id);
        }
    }

    bool hasSpline = false;
    savefile->ReadBool(hasSpline);
    if (hasSpline) {
        int32_t id = 0;
        int start = 0, total = 0, accel = 0, decel = 0, turn = 0;
        savefile->ReadInt(id);
        splineEntity.SetSpawnId(id);
        savefile->ReadInt(start);
        savefile->ReadInt(total);
        savefile->ReadInt(accel);
        savefile->ReadInt(decel);
        savefile->ReadInt(turn);
        // The spline is rebuilt by an event and not in the middle of this read. Event_PostRestore
        // needs the spline entity and destPosition, and the event carries the timing values, which
        // are not stored in the mover.
        PostEventAfterMs(&EV_Postrestore, 0, start, total, accel, decel, turn);
    }

    savefile->ReadBool(attenuate);
    savefile->ReadFloat(maxAttenuation);
    savefile->ReadFloat(attenuationScale);
    savefile->ReadVec3(lastOrigin);
    savefile->ReadInt(lastAttenuationTime);
    savefile->ReadBool(idleSoundPlaying);
    // The mover is passed along so that the thread gets its owner back.
    splineStateThread.Restore(savefile, this);
    savefile->ReadInt(splineStartTime);
    gameLocal.FindEntityDef(CRUSH_DAMAGE, false);
}

void hxMover::Event_PostRestore(int start, int total, int accel, int decel, int useSplineAng) {
    // The entity may have gone between save and restore. In that case the mover gets no spline and
    // only a warning is printed.
    hxEntity* source = splineEntity.GetEntity();
    if (source == nullptr) {
        common->Warning("Invalid spline entity during restore\n");
        return;
    }
    hxCurve_Spline<hxVec3>* spline = source->CurveFromSpawnArgs();
    if (spline == nullptr) return;
    const int n = spline->keyTimes.Num();
    // One knot leaves nothing to spread: the mover stays where it is.
    if (n < 2) {
        // The curve has not been handed to the physics on this path, so it is freed here.
        delete spline;
        physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destPosition, ZERO_VEC,
                                             ZERO_VEC);
        return;
    }
    // The product is formed in 64 bits, because the knot index times the span can exceed an int.
    // Dividing by n - 1 puts the last knot exactly at the end: five knots over 4000 ms fall at 0,
    // 1000, 2000, 3000 and 4000.
    for (int i = 0; i < n; i++) spline->keyTimes[i] = float(int64_t(i) * total / (n - 1));
    // The first knot is at 0 after the spread, so the shift equals the saved start. With a start
    // of 5000, the five knots end up at 5000, 6000, 7000, 8000 and 9000.
    const float shift = float(start) - spline->keyTimes[0];
    for (int i = 0; i < n; i++) spline->keyTimes[i] += shift;
    // The times must be final before this call. From here on the curve is left to the physics and
    // is not freed in this method.
    physicsObj.AssignSpline(spline, accel, decel, useSplineAng != 0);
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destPosition, ZERO_VEC, ZERO_VEC);
}
