// The pusher's frame that follows its anchor's joint, and the conveyor's direction and push.
#include "matchmod/mover/Pusher.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/PushSolver.h"

#include <cmath>

// Drives two entities that shove others through gameLocal.push. The pusher finds its anchor by
// name, then poses the anchor's animation every frame, works out where the joint is in the world
// and pushes itself there before the base mover's frame runs. The conveyor pushes its own body one
// step along the belt and then puts it back, so it acts on what it meets without travelling. Its
// direction depends on both Spawn and ResolveTargets, which may run in either order; the spawned
// flag settles which of them reads the markers.
HX_CLASS_TYPE(hxMover, wzPusher, nullptr, hxMover::moverStates)
HX_CLASS_CREATE(wzPusher)

HX_CLASS_DECLARATION(hxEntity, wzConveyor)

// ---- Pusher ----------------------------------------------------------------------------------

void wzPusher::Spawn() { anchorEntity = hxEntityHandle(); }

// The frame that looks the anchor up only stores the handle; following the joint starts with the
// next frame.
void wzPusher::FrameUpdate() {
    EnableThinking(TH_ALL);
    hxEntity* anchor = anchorEntity.GetEntity();
    if (anchor == nullptr) {
        if (spawnArgs.FindKey("attachedEntity") != nullptr) {
            anchorEntity = hxEntityHandle(gameLocal.FindEntity(spawnArgs.GetString("attachedEntity", "")));
        }
    } else if (hxAnimator* animator = anchor->AnimatorOf()) {
        const hxKeyValue* bone = spawnArgs.FindKey("attachedBone");
        if (bone != nullptr) {
            anchorJoint = animator->FindJoint(bone->Value().Text());
            // Read before anything moves: the push below needs the distance from here to the
            // joint.
            const hxVec3 oldOrigin = physics->OriginOf(0);
            animator->BuildFrame(gameLocal.gameTime, true);
            animator->RunFrameCommands(gameLocal.previousTime, gameLocal.gameTime);
            animator->JointTransformAt(anchorJoint, gameLocal.gameTime, anchorOrigin, anchorAxis);
            // The joint comes relative to the anchor, so it is turned by the anchor's render axis
            // and then shifted by its origin. For an unturned anchor at (100, 0, 0), a joint at
            // (10, 0, 0) ends at (110, 0, 0).
            anchorAxis = anchorAxis * anchor->renderEntity.axis;
            anchorOrigin = anchor->renderEntity.origin + anchorOrigin * anchor->renderEntity.axis;
            destPosition = WorldToMasterLocal(anchorOrigin);
            BeginMove(nullptr);
            hxTrace trace{};
            gameLocal.push.PushTranslation(trace, this, 0, anchorOrigin, anchorOrigin - oldOrigin);
            // The trace is not consulted: however the push went, the origin ends exactly on the
            // joint.
            physics->PlaceOrigin(anchorOrigin, -1);
        }
    }
    hxMover::FrameUpdate();
}

// ---- Conveyor --------------------------------------------------------------------------------

void wzConveyor::Spawn() {
    beltSpeed = spawnArgs.GetFloat("speed", "100");
    if (spawnArgs.FindKey("moveAngle") != nullptr) {
        beltDirection = hxAngles(0.0f, spawnArgs.GetFloat("moveAngle", "0"), 0.0f).ToMat3()[0];
    } else {
        beltDirection = physics->AxisOf(0)[0];
    }
    physics->AssignContents(CONTENTS_SOLID, -1);
    physics->AssignClipMask(CONTENTS_SOLID, -1);
    physics->ClipOn();
    EnableThinking(TH_THINK | TH_PHYSICS);
    spawned = true;
    // Outside the map's start the entity core resolved the targets already, before the direction
    // above: the markers decide now, as the posted "<findTargets>" does at the start.
    if (targets.Num() > 0) DirectionFromMarkers();
}

void wzConveyor::ResolveTargets() {
    hxEntity::ResolveTargets();
    // While spawning, Spawn itself takes the direction from the markers once it has its own.
    if (spawned) DirectionFromMarkers();
}

void wzConveyor::DirectionFromMarkers() {
    beltDirection = physics->AxisOf(0)[0];
    hxEntity* a = TargetAt(0);
    if (a == nullptr) return;
    // The marker's own list may still be empty at this point, and the second marker is read from
    // it.
    a->ResolveTargets();
    hxEntity* b = a->TargetAt(0);
    if (b == nullptr) return;
    beltDirection = b->physics->OriginOf(0) - a->physics->OriginOf(0);
    const float lengthSqr = beltDirection.LengthSqr();
    // Markers at (0, 0, 0) and (0, 200, 0) give (0, 1, 0). Two markers on the same spot leave a
    // zero direction, and the belt then makes no step.
    if (lengthSqr != 0.0f) beltDirection *= 1.0f / std::sqrt(lengthSqr);
    // A is only a direction marker.
    a->PostEventAfterMs(&EV_Remove, 0);
}

void wzConveyor::FrameUpdate() {
    const hxVec3 origin = physics->OriginOf(0);
    const hxMat3 axis = physics->AxisOf(0);
    // At speed 100 and a 16 ms frame the step is 1.6 units.
    hxVec3 newOrigin = origin + beltDirection * (beltSpeed * (float(gameLocal.frameMsec) * 0.001f));
    hxMat3 newAxis = axis;
    hxTrace trace{};
    gameLocal.push.Push(trace, this, 0, origin, axis, newOrigin, newAxis);
    // Undoes the step, so the belt starts the next frame from the same place.
    physics->PlaceOrigin(origin, -1);
    physics->PlaceAxis(axis, -1);
    hxEntity::FrameUpdate();
}

void wzConveyor::Save(hxSaveGame* savefile) const {
    savefile->WriteVec3(beltDirection);
    savefile->WriteFloat(beltSpeed);
}

void wzConveyor::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(beltDirection);
    savefile->ReadFloat(beltSpeed);
}
