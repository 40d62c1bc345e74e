// Where an actor looks from and what it sees: eye, chest and look joints, the field-of-view and
// line-of-sight tests, the enemy list and its queries, and taking and leaving a vehicle seat.
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Thread.h"
#include "matchmod/vehicle/Vehicle.h"

#include <cmath>

namespace {

// Works out an actor's eye, chest and facing, and answers from them what it can see. Setup turns
// heights into offsets against gravity, which counts as straight down without physics, and view
// angles into cosines. The sight tests compare directions with the forward row of viewAxis, and
// the line-of-sight ones then trace to the target. The enemy queries walk enemyList and pass over
// concealed actors, and script events return their answers through hxThread. Leaving a vehicle by
// script takes two steps, a request and a queued event, except for a dead actor, who leaves at
// once.
hxVec3 GravityDir(const hxPhysics* physics) {
    return physics != nullptr ? physics->GravityDirection() : hxVec3(0.0f, 0.0f, -1.0f);
}

// The joint a key names, taken from the head's keys when the head has that key.
int LookupJoint(const hxActor& actor, const char* key) {
    // With a head, the returned index belongs to the head's animator even when the key was found
    // on the body; the body's animator serves only when there is no head. An empty name or a
    // missing animator gives -1.
    const hxEntity* headEntity = actor.head.GetEntity();
    const hxEntity* source = headEntity != nullptr && headEntity->spawnArgs.FindKey(key) != nullptr ? headEntity : &actor;
    const hxAnimator* animator =
        headEntity != nullptr ? const_cast<hxEntity*>(headEntity)->AnimatorOf() : const_cast<hxActor&>(actor).AnimatorOf();
    const char* jointName = source->spawnArgs.GetString(key, "");
    return animator != nullptr && jointName[0] != '\0' ? animator->FindJoint(jointName) : -1;
}

// Reads the body's keys and animator even when there is a head, so the index fits the body's
// skeleton.
int OwnJoint(hxActor& actor, const char* key) {
    const hxAnimator* animator = actor.AnimatorOf();
    const char* jointName = actor.spawnArgs.GetString(key, "");
    return animator != nullptr && jointName[0] != '\0' ? animator->FindJoint(jointName) : -1;
}

// The delta with its gravity part taken off, made unit length unless it is zero.
hxVec3 FlatDirection(hxVec3 delta, const hxVec3& gravityDir) {
    // With gravity 0 0 -1, a delta of 3 4 5 has a gravity part of -5 and becomes 3 4 0, then 0.6
    // 0.8 0 at unit length. A delta straight along gravity ends as zero.
    delta -= gravityDir * (delta * gravityDir);
    if (delta.LengthSqr() != 0.0f) delta.Normalize();
    return delta;
}

}  // namespace

// ---- Setup ------------------------------------------------------------------------------------------

void hxActor::SetEyeHeight(float height) {
    // Height is measured against gravity: with gravity 0 0 -1, a height of 68 gives 0 0 68. The
    // result is stored, so a later change of gravity does not reach it without a new call.
    eyeOffset = GravityDir(physics) * -height;
}

void hxActor::SetChestHeight(float height) { chestOffset = GravityDir(physics) * -height; }

void hxActor::SetFieldOfView(float fov, float closeFov) {
    // The cosine of half the angle is stored, so a wider view gives a smaller number: 90 degrees
    // gives about 0.707 and 360 gives -1. An angle of 0 gives 1, which the sight tests take as no
    // limit at all.
    fovDot = std::cos(fov * 0.5f * (hxMath::PI / 180.0f));
    closeFovDot = std::cos(closeFov * 0.5f * (hxMath::PI / 180.0f));
}

void hxActor::SetupEyesAndChannels() {
    hxAnimator* animator = AnimatorOf();
    if (animator != nullptr && animator->ModelDef() != nullptr) {
        animator->ClearAllChannels(gameLocal.gameTime, 0);
        animator->ClearAllJointMods();
    }
    // LookupJoint asks the head the actor has now, so the head must be set up before this; joint
    // numbers taken from one skeleton do not fit another.
    leftEyeJoint = LookupJoint(*this, "joint_leftEye");
    rightEyeJoint = LookupJoint(*this, "joint_rightEye");
    // A height key wins, and the joint is looked up only when the key is missing. The chest
    // follows the same rule but searches the body alone.
    if (spawnArgs.FindKey("eye_height") != nullptr) {
        SetEyeHeight(spawnArgs.GetFloat("eye_height", "0"));
    } else {
        eyeOffsetJoint = LookupJoint(*this, "joint_eyeOffset");
    }
    if (spawnArgs.FindKey("chest_height") != nullptr) {
        SetChestHeight(spawnArgs.GetFloat("chest_height", "0"));
    } else {
        chestOffsetJoint = OwnJoint(*this, "joint_chestOffset");
    }
    neckLookJoint = OwnJoint(*this, "joint_look_neck");
    headLookJoint = OwnJoint(*this, "joint_look_head");
    animChannels.Init(this, animator);
    stateThread.SetOwner(this);
    stateThread.SetName(name.Text());
}

// ---- Positions ---------------------------------------------------------------------------------------

hxVec3 hxActor::EyePoint() const {
    if (physics == nullptr) return hxVec3(0.0f, 0.0f, 0.0f);
    return physics->OriginOf(0) + eyeOffset * viewAxis;
}

hxVec3 hxActor::ChestPosition() const {
    if (physics == nullptr) return hxVec3(0.0f, 0.0f, 0.0f);
    return physics->OriginOf(0) + chestOffset * viewAxis;
}

void hxActor::EyePositionAndAxis(hxVec3& origin, hxMat3& axis) const {
    origin = EyePoint();
    axis = viewAxis;
}

hxRenderViewParms* hxActor::CameraViewOf() {
    hxRenderViewParms* view = hxAFEntity_Gibbable::CameraViewOf();
    view->viewOrigin = EyePoint();
    view->viewAxis = viewAxis;
    return view;
}

// The first case that applies wins: an active articulated figure, then a vehicle seat, then the
// actor's own offset and facing. An actor in a seat whose articulated figure is active therefore
// takes its pose from the figure.
bool hxActor::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    if (IsActiveAF()) {
        const_cast<hxActor*>(this)->GetAF()->GetBaseOffsetAndAxis(origin, axis);
        return true;
    }
    if (vehicleSeat.IsInVehicle()) {
        vehicleSeat.GetPositionTransform(origin, axis);
        return true;
    }
    origin = modelOffset;
    axis = viewAxis;
    return true;
}

bool hxActor::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    // Without a sound joint the sound comes from eye height: gravity 0 0 -1 and an eyeOffset.z of
    // 68 give 0 0 68. With one, the joint gives the place but its axis is dropped for viewAxis.
    if (soundJoint == -1) {
        origin = GravityDir(physics) * -eyeOffset.z;
        axis = hxMat3::IDENTITY;
        return true;
    }
    auto* self = const_cast<hxActor*>(this);
    hxAnimator* animator = self->AnimatorOf();
    hxMat3 jointAxis;
    if (animator != nullptr) animator->JointTransformAt(soundJoint, gameLocal.gameTime, origin, jointAxis);
    origin += modelOffset;
    axis = viewAxis;
    return true;
}

// ---- Sight -------------------------------------------------------------------------------------------

bool hxActor::PointInFieldOfView(const hxVec3& point, float fov) const {
    // A fov of -1 asks for the actor's own stored view; other values are full angles in degrees,
    // and 0 again means no limit.
    float dot = fov == -1.0f ? fovDot : std::cos(fov * 0.5f * (hxMath::PI / 180.0f));
    if (dot == 1.0f) return true;
    if (physics == nullptr) return false;
    const hxVec3 delta = point - EyePoint();
    // The distance matters only to an explicit field of view: the own one has no close range.
    if (fov != -1.0f && closeFovRange > delta.Length()) dot = closeFovDot;
    // Height plays no part in the angle. For a 90 degree view the limit is about 0.707, so a point
    // 30 degrees aside gives 0.866 and is in, while one at 60 gives 0.5 and is out. A point
    // straight overhead gives 0, which fails that limit.
    return dot <= FlatDirection(delta, physics->GravityDirection()) * viewAxis[0];
}

bool hxActor::CanSeeEntity(const hxEntity* entity, bool useFov) const { return CanSeeFrom(EyePoint(), entity, useFov); }

// An actor is looked for at its eye point, other entities at the centre of their physics bounds. A
// concealed entity is not seen, nor is a non-actor without physics.
bool hxActor::CanSeeFrom(const hxVec3& eye, const hxEntity* entity, bool useFov) const {
    if (entity == nullptr || entity->IsConcealed()) return false;
    hxVec3 target;
    if (entity->IsActor()) {
        target = static_cast<const hxActor*>(entity)->EyePoint();
    } else if (entity->physics != nullptr) {
        target = entity->physics->WorldBoundsOf(-1).GetCenter();
    } else {
        return false;
    }
    return PointVisibleFrom(eye, target, useFov);
}

bool hxActor::PointVisibleFrom(const hxVec3& eye, const hxVec3& point, bool useFov) const {
    if (useFov && fovDot != 1.0f) {
        if (physics == nullptr) return false;
        // The angle is measured from the actor's own eye even when eye is another place; only the
        // trace starts at eye. A point outside the view is turned down here without the cost of a
        // trace.
        if (FlatDirection(point - EyePoint(), physics->GravityDirection()) * viewAxis[0] < fovDot) return false;
    }
    // With this cvar on, a point that passed the angle test counts as visible whatever stands
    // between.
    if (g_perfTest_aiNoVisTrace.BoolValue()) return true;
    hxTrace trace{};
    gameLocal.TracePoint(this, trace, eye, point, CONTENTS_OPAQUE | CONTENTS_SIGHTCLIP, this);
    // A fraction of 1 means the trace reached the point; less means something stopped it on the
    // way.
    return trace.fraction >= 1.0f;
}

// ---- Enemies ----------------------------------------------------------------------------------------

bool hxActor::HasVisibleEnemies() const {
    for (const hxActor* e = enemyList.First(); e != nullptr; e = e->enemyNode.NextOwner()) {
        if (!e->IsConcealed()) return true;
    }
    return false;
}

hxActor* hxActor::NextVisibleEnemy(hxEntity* from) const {
    hxActor* start = enemyList.First();
    if (from != nullptr && from != this) {
        if (!from->IsActor()) {
            gameLocal.Error("'%s' cannot be an enemy", from->NameText());
            return nullptr;
        }
        auto* fromActor = static_cast<hxActor*>(from);
        bool listed = false;
        // Membership is checked first because following enemyNode from an actor on another list
        // would hand out that list's actors.
        for (const hxActor* e = enemyList.First(); e != nullptr && !listed; e = e->enemyNode.NextOwner()) {
            listed = e == fromActor;
        }
        if (!listed) {
            gameLocal.Error("'%s' is not in '%s' enemy list", from->NameText(), name.Text());
            return nullptr;
        }
        // The walk begins at this actor itself, not after it, so a listed actor that is not
        // concealed is returned as the answer.
        start = fromActor;
    }
    for (hxActor* e = start; e != nullptr; e = e->enemyNode.NextOwner()) {
        if (!e->IsConcealed()) return e;
    }
    return nullptr;
}

hxActor* hxActor::ClosestEnemyToPoint(const hxVec3& point) const {
    hxActor* best = nullptr;
    float bestDist = 1e30f;
    for (hxActor* e = enemyList.First(); e != nullptr; e = e->enemyNode.NextOwner()) {
        if (e->IsConcealed() || e->physics == nullptr) continue;
        const float d = (e->physics->OriginOf(0) - point).LengthSqr();
        // Only the order of the distances counts, so they stay squared: 30 and 50 units compare as
        // 900 and 2500. On a tie the earlier one in the list stays.
        if (d < bestDist) {
            bestDist = d;
            best = e;
        }
    }
    return best;
}

hxActor* hxActor::ClosestEnemyWithin(const hxVec3& point, float maxDistance, bool firstOnly, bool usePvs) const {
    hxPVSHandle pvs;
    auto* self = const_cast<hxActor*>(this);
    if (usePvs) pvs = gameLocal.gamePVS.AllocCurrentPVS(self->PvsAreaList(), self->PvsAreaCount(), PVS_DEFAULT);
    // A maxDistance of 0 means no limit. Otherwise 100 becomes 10000, and an enemy at exactly that
    // distance is left out. In a full search the limit then shrinks to each new best.
    float limit = maxDistance != 0.0f ? maxDistance * maxDistance : 1e30f;
    hxActor* found = nullptr;
    for (hxActor* e = enemyList.First(); e != nullptr; e = e->enemyNode.NextOwner()) {
        if (e->IsConcealed() || e->physics == nullptr) continue;
        const float d = (e->physics->OriginOf(0) - point).LengthSqr();
        if (d >= limit) continue;
        // If the handle's index is outside 1 to 63 the PVS test is skipped, and enemies pass on
        // distance alone.
        if (usePvs && pvs.index >= 1 && pvs.index <= 63 &&
            !gameLocal.gamePVS.InCurrentPVS(pvs, e->PvsAreaList(), e->PvsAreaCount())) {
            continue;
        }
        found = e;
        // The first enemy in list order within range is taken, not the nearest. Leaving by break
        // rather than return lets the PVS handle be freed below.
        if (firstOnly) break;
        limit = d;
    }
    if (usePvs) gameLocal.gamePVS.FreeCurrentPVS(pvs);
    return found;
}

hxActor* hxActor::HealthiestEnemy() const {
    hxActor* best = nullptr;
    // The low start lets an enemy at zero or negative health be chosen when no other is better.
    // Equal health keeps the earlier one.
    int bestHealth = -9999;
    for (hxActor* e = enemyList.First(); e != nullptr; e = e->enemyNode.NextOwner()) {
        if (e->IsConcealed()) continue;
        if (e->health > bestHealth) {
            bestHealth = e->health;
            best = e;
        }
    }
    return best;
}

void hxActor::Event_HasEnemies() { hxThread::ReturnInt(HasVisibleEnemies() ? 1 : 0); }

void hxActor::Event_NextEnemy(hxEntity* from) { hxThread::ReturnEntity(NextVisibleEnemy(from)); }

void hxActor::Event_ClosestEnemyToPoint(const hxVec3* point) {
    hxThread::ReturnEntity(point != nullptr ? ClosestEnemyToPoint(*point) : nullptr);
}

// ---- Vehicles -----------------------------------------------------------------------------------------

bool hxActor::TryEnterVehicle(hxEntity* entity) {
    if (vehicleSeat.IsInVehicle()) return false;
    return entity != nullptr && entity->IsType(wzVehicle::Type) && vehicleSeat.SeatIn(entity, this);
}

bool hxActor::ExitVehicle(bool force) {
    if (!vehicleSeat.IsInVehicle()) return false;
    if (vehicleSeat.VehicleLocked()) {
        if (!force) return false;
        // A forced exit has to open the lock first; without force a locked seat keeps the actor
        // in.
        vehicleSeat.Unlock();
    }
    hxVec3 exitOrigin;
    hxMat3 exitAxis;
    if (!vehicleSeat.ExitTransform(exitOrigin, exitAxis)) {
        if (!force) return false;
        // The fallback offset runs along the world axes and is not turned by the facing: from 500
        // 200 0 the default puts the actor at 400 200 0.
        hxVec3 offset(-100.0f, 0.0f, 0.0f);
        spawnArgs.GetVector("forced_exit_offset", "-100 0 0", offset);
        exitOrigin = (physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f)) + offset;
        exitAxis = physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY;
    }
    // The exit place is worked out while the actor is still seated but applied only once the seat
    // has let go, so a refusal here leaves the actor unmoved.
    if (!vehicleSeat.ExitVehicle(force)) return false;
    if (physics != nullptr) {
        physics->PlaceOrigin(exitOrigin);
        physics->PlaceAxis(hxMat3::IDENTITY);
        physics->AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f), 0);
    }
    // The facing is rebuilt from the exit's forward row alone, so any roll in the exit axis is
    // lost. The physics axis stays at identity, and the facing lives in viewAxis.
    viewAxis = exitAxis[0].ToMat3();
    return true;
}

void hxActor::Event_EnterVehicle(hxEntity* vehicle) {
    if (!vehicleSeat.IsInVehicle()) TryEnterVehicle(vehicle);
}

void hxActor::Event_ExitVehicle(int force) {
    hxEntity* vehicle = vehicleSeat.Vehicle();
    if (!vehicleSeat.IsInVehicle()) return;
    // The exit script runs when the exit is asked for, before any delay; it runs once per stay.
    if (vehicle != nullptr && vehicle->IsType(wzVehicle::Type)) static_cast<wzVehicle*>(vehicle)->RunExitScript();
    // A dead actor does not wait for the vehicle's delay and is forced out past a lock.
    if (health <= 0) {
        ExitVehicle(true);
        return;
    }
    const int delay = vehicle != nullptr ? vehicle->spawnArgs.GetInt("exit_vehicle_delay", "0") : 0;
    // Posted as the registered definition of the name, which the queue's look-ups compare.
    PostEventAfterMs(hxEventDef::FindEvent("<exitVehicle>"), delay, force);
}

void hxActor::Event_DeferredExitVehicle(int force) {
    // The actor may have left the vehicle between the request and this event, so the seat is
    // checked again.
    if (vehicleSeat.IsInVehicle()) ExitVehicle(force != 0);
}

// ---- Navigation -----------------------------------------------------------------------------------------

void hxActor::NavigationLocation(const hxAAS* aas, hxVec3& point, int& area) const {
    // A ground point is preferred; when none is found, the physics origin stands in.
    if (!GroundPointWithin(64.0f, point) && physics != nullptr) point = physics->OriginOf(0);
    if (aas == nullptr || aas->AreaSettings() == nullptr) {
        area = 0;
        return;
    }
    const hxVec3& s = aas->AreaSettings()->boundingBoxes[0][1];
    // The search box mirrors the first AAS box's upper corner downwards but stops at 32 above the
    // point: a corner of 16 16 72 gives -16 -16 -72 to 16 16 32.
    const hxBounds bounds(hxVec3(-s.x, -s.y, -s.z), hxVec3(s.x, s.y, 32.0f));
    area = aas->ReachableAreaAtPoint(point, bounds, AREA_REACHABLE_WALK);
    // Area 0 means none was found, and the point then stays where it was.
    if (area != 0) aas->PushPointIntoArea(area, point);
}
