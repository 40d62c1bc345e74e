// The push solver: a pusher's translation and rotation, what each entity in the way does, and
// the table of moved entities with their stashed states.
#include "matchmod/physics/PushSolver.h"

#include "baselib/math/Math.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/physics/Physics_Actor.h"

namespace {

// Carries out a pusher's move in two stages, slide then turn, each gathering the entities in the
// swept bounds, filtering them and trying them one by one. An entity not riding the pusher is
// swept backwards against the pusher's clip model, then forwards against the world without it.
// Before an entity moves, its state goes into the saved table, which all pushes of a step share. A
// block leaves entities already moved where they are; the caller puts them back with
// RestoreSavedPositions, and calls ClearSavedPositions before a new step.
void ResetTrace(hxTrace& trace, const hxVec3& endPosition, const hxMat3& endAxis) {
    trace = hxTrace{};
    trace.fraction = 1.0f;
    trace.endPosition = endPosition;
    trace.endOrientation = endAxis;
}

// The contact as seen from the pusher: towards it rather than towards the entity.
void FlipContact(hxTrace& trace) {
    // The plane stays the same and only its facing changes, so both parts flip: normal (0, 0, 1)
    // with dist 64 becomes (0, 0, -1) with dist -64.
    trace.contact.normal = -trace.contact.normal;
    trace.contact.dist = -trace.contact.dist;
}

// The pusher's clip model of body 0; null for a pusher without one, which pushes nothing. The
// model is asked for, not counted: the spline physics answers its one model while its count
// stays 0. A single body without a model answers the shared scratch box, which is no pusher.
hxClipModel* PusherModel(const hxEntity* pusher) {
    if (pusher == nullptr || pusher->physics == nullptr) return nullptr;
    hxClipModel* model = pusher->physics->ClipModelAt(0);
    return model == &hxClipModel::ScratchBoxModel() ? nullptr : model;
}

// Orthonormal again, tiny components zero and nearly axial rows exactly axial, so that repeated
// turning does not wear the axis down.
void CleanAxis(hxMat3& axis) {
    // Row 0 is the reference; row 2 is rebuilt square to rows 0 and 1, then row 1 from the other
    // two, so skew is taken out of rows 1 and 2.
    axis[0].Normalize();
    axis[2] = axis[0].Cross(axis[1]);
    axis[2].Normalize();
    axis[1] = axis[2].Cross(axis[0]);
    axis[1].Normalize();
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            if (hxMath::Fabs(axis[row][col]) < 1e-30f) axis[row][col] = 0.0f;
        }
        axis[row].FixDegenerateNormal();
    }
}

bool IsActorPhysics(const hxEntity* entity) {
    return entity->physics != nullptr && entity->physics->IsType(hxPhysics_Actor::Type);
}

}  // namespace

float hxPushSolver::Push(hxTrace& results, hxEntity* pusher, int flags, const hxVec3& oldOrigin,
                         const hxMat3& oldAxis, hxVec3& newOrigin, hxMat3& newAxis) {
    ResetTrace(results, newOrigin, newAxis);
    hxClipModel* model = PusherModel(pusher);
    if (model == nullptr) return 0.0f;

    float mass = 0.0f;
    const hxVec3 translation = newOrigin - oldOrigin;
    if (translation != hxVec3::ZERO) {
        mass += PushTranslation(results, pusher, flags, newOrigin, translation);
        // A blocked slide skips the turn; the mass pushed so far is still returned.
        if (results.fraction < 1.0f) {
            newOrigin = oldOrigin;
            newAxis = oldAxis;
            return mass;
        }
    } else {
        newOrigin = oldOrigin;
    }

    // The turn that satisfies newAxis = oldAxis * turn. The transpose stands in for the inverse,
    // which holds only while oldAxis is orthonormal.
    const hxMat3 turn = oldAxis.Transpose() * newAxis;
    // No turn at all, the common case of a pusher that only slides: its rotation would have
    // angle 0, so the axis stays as it was.
    if (turn == hxMat3::IDENTITY) {
        newAxis = oldAxis;
        return mass;
    }
    hxRotation rotation = turn.ToRotation();
    // Takes the shorter way round, so 270 degrees sweeps as -90. The turn is centred on the origin
    // the slide has reached, which is why it leaves newOrigin alone.
    rotation.Normalize180();
    rotation.Set(newOrigin, rotation.GetVec(), rotation.GetAngle());
    if (rotation.GetAngle() == 0.0f) {
        newAxis = oldAxis;
        return mass;
    }
    newAxis = oldAxis * rotation.ToMat3();
    CleanAxis(newAxis);

    // PushTranslation leaves the model at the old origin, and PushRotation reads origin and axis
    // from the model, so it must stand at the new origin, still unturned, before the turn starts.
    model->Place(newOrigin, oldAxis);
    mass += PushRotation(results, pusher, flags, newAxis, rotation);
    if (results.fraction < 1.0f) {
        newOrigin = oldOrigin;
        newAxis = oldAxis;
    }
    return mass;
}

float hxPushSolver::PushTranslation(hxTrace& results, hxEntity* pusher, int flags, const hxVec3& newOrigin,
                                    const hxVec3& translation) {
    hxClipModel* c = PusherModel(pusher);
    if (c == nullptr) {
        ResetTrace(results, newOrigin, hxMat3::IDENTITY);
        return 0.0f;
    }
    ResetTrace(results, newOrigin, c->axis);
    if (translation == hxVec3::ZERO) return 0.0f;

    // The unit push direction plus one unit up, times ten: a slide along x gives (10, 0, 10).
    // Adding after normalizing keeps the lift independent of the length of the slide.
    hxVec3 pushDirection = translation;
    if (pushDirection.LengthSqr() != 0.0f) pushDirection.Normalize();
    pushDirection.z += 1.0f;
    pushDirection *= 10.0f;

    if (c->bounds[0].x >= c->bounds[1].x) return 0.0f;
    hxBounds sweep;
    sweep.FromBoundsTranslation(c->bounds, c->origin, c->axis, translation);

    // The model is out of clipping while candidates are gathered and the pusher's own sweep runs;
    // wasEnabled lets each later exit put back the state it was found in.
    const bool wasEnabled = c->enabled;
    c->enabled = false;
    hxEntity* candidates[MAX_GENTITIES];
    int count = gameLocal.EntitiesTouchingBounds(pusher, sweep, -1, candidates, MAX_GENTITIES);
    count = FilterPushable(candidates, count, flags, pusher);

    hxVec3 clipMove = translation;
    hxVec3 clipOrigin = newOrigin;
    if ((flags & PUSH_CLIP_MOVE) != 0) {
        // The pusher's own sweep should stop only at what it may not push, so the pushable
        // candidates are switched off meanwhile.
        for (int i = 0; i < count; i++) candidates[i]->physics->ClipOff();
        gameLocal.Translation(pusher, results, c->origin, c->origin + translation, c, c->axis,
                              pusher->physics->ClipMaskOf(-1), nullptr);
        for (int i = 0; i < count; i++) candidates[i]->physics->ClipOn();
        if (results.fraction == 0.0f) {
            if (wasEnabled) c->enabled = true;
            return 0.0f;
        }
        // Entities are pushed only as far as the pusher can go: a slide of 8 units stopped at
        // fraction 0.5 pushes by 4.
        clipMove = results.endPosition - c->origin;
        clipOrigin = results.endPosition;
    }

    // The entity tests below need the model enabled even if it was found disabled.
    c->enabled = true;
    const hxVec3 oldOrigin = c->origin;
    float totalMass = 0.0f;
    for (int i = 0; i < count; i++) {
        hxEntity* entity = candidates[i];
        hxTrace entityTrace;
        entity->physics->ClipOff();
        const hxPushResult result = TryTranslateEntity(entityTrace, entity, c, flags, clipOrigin, clipMove);
        entity->physics->ClipOn();

        if (result == PUSH_RESULT_MOVED) {
            // Its contacts are rebuilt against the pusher where it is going.
            c->LinkIntoSectors(c->entity, c->clipId, newOrigin, c->axis);
            entity->physics->RefreshContacts();
            // The next candidate is again measured against the pusher before its move, so the
            // model goes back.
            c->LinkIntoSectors(c->entity, c->clipId, oldOrigin, c->axis);
            const float mass = entity->physics->MassOf(-1);
            // Scaled by mass, so each entity gets the same impulse per unit of mass: mass 5 and a
            // slide along x give (50, 0, 50). Without the flag the call is still made, with a zero
            // impulse.
            const hxVec3 impulse = (flags & PUSH_IMPULSE) != 0 ? pushDirection * mass : hxVec3::ZERO;
            entity->ApplyImpulseAt(c->entity, c->clipId, c->origin, impulse);
            totalMass += mass;
        } else if (result == PUSH_RESULT_BLOCKED && BlockStopsPush(entity, c, entityTrace, flags, true)) {
            // One stopper fails the whole push: fraction 0 and the pose the pusher still has.
            // Entities moved earlier in the loop stay moved, and their mass stays in the sum.
            results = entityTrace;
            results.fraction = 0.0f;
            results.endOrientation = c->axis;
            results.endPosition = c->origin;
            results.contact.entityNumber = entity->entityNumber;
            results.contact.clipId = 0;
            break;
        }
    }
    if (!wasEnabled) c->enabled = false;
    return totalMass;
}

// Turns about the model's present origin, so the model must be placed there first and the rotation
// centred on the same point.
float hxPushSolver::PushRotation(hxTrace& results, hxEntity* pusher, int flags, const hxMat3& newAxis,
                                 const hxRotation& rotation) {
    hxClipModel* c = PusherModel(pusher);
    if (c == nullptr) {
        ResetTrace(results, hxVec3::ZERO, newAxis);
        return 0.0f;
    }
    ResetTrace(results, c->origin, newAxis);
    if (rotation.GetAngle() == 0.0f) return 0.0f;
    if (c->bounds[0].x >= c->bounds[1].x) return 0.0f;
    hxBounds sweep;
    sweep.FromBoundsRotation(c->bounds, c->origin, c->axis, rotation);

    const bool wasEnabled = c->enabled;
    c->enabled = false;
    hxEntity* candidates[MAX_GENTITIES];
    int count = gameLocal.EntitiesTouchingBounds(pusher, sweep, -1, candidates, MAX_GENTITIES);
    count = FilterPushable(candidates, count, flags, pusher);

    hxRotation clipRotation = rotation;
    hxMat3 clipAxis = newAxis;
    if ((flags & PUSH_CLIP_MOVE) != 0) {
        for (int i = 0; i < count; i++) candidates[i]->physics->ClipOff();
        gameLocal.Rotation(pusher, results, c->origin, rotation, c, c->axis, pusher->physics->ClipMaskOf(-1),
                           nullptr);
        for (int i = 0; i < count; i++) candidates[i]->physics->ClipOn();
        if (results.fraction == 0.0f) {
            if (wasEnabled) c->enabled = true;
            return 0.0f;
        }
        // Only the angle shrinks: 90 degrees stopped at fraction 0.5 turns the candidates by 45.
        clipRotation.SetAngle(rotation.GetAngle() * results.fraction);
        clipAxis = results.endOrientation;
    }

    c->enabled = true;
    const hxMat3 oldAxis = c->axis;
    float totalMass = 0.0f;
    for (int i = 0; i < count; i++) {
        hxEntity* entity = candidates[i];
        hxTrace entityTrace;
        entity->physics->ClipOff();
        const hxPushResult result = TryRotateEntity(entityTrace, entity, c, flags, clipAxis, clipRotation);
        entity->physics->ClipOn();

        if (result == PUSH_RESULT_MOVED) {
            c->LinkIntoSectors(c->entity, c->clipId, c->origin, newAxis);
            entity->physics->RefreshContacts();
            // TryRotateEntity and the contact refresh both leave the model linked at a turned
            // axis, so it is turned back before the next candidate is tested.
            c->LinkIntoSectors(c->entity, c->clipId, c->origin, oldAxis);
            const float mass = entity->physics->MassOf(-1);
            entity->ApplyImpulseAt(c->entity, c->clipId, c->origin, hxVec3::ZERO);
            totalMass += mass;
        } else if (result == PUSH_RESULT_BLOCKED && BlockStopsPush(entity, c, entityTrace, flags, false)) {
            results = entityTrace;
            results.fraction = 0.0f;
            results.endOrientation = c->axis;
            results.endPosition = c->origin;
            results.contact.entityNumber = entity->entityNumber;
            results.contact.clipId = 0;
            break;
        }
    }
    if (!wasEnabled) c->enabled = false;
    return totalMass;
}

// The order of the tests matters: a projectile explodes even in a crushing push, and neither it
// nor a crushed entity stops the pusher.
bool hxPushSolver::BlockStopsPush(hxEntity* entity, hxClipModel* pusherModel, const hxTrace& entityTrace, int flags,
                                  bool translation) {
    if (entity->IsType(hxProjectile::Type)) {
        entity->ProcessEvent(&EV_Explode);
        return false;
    }
    if ((flags & PUSH_CRUSH) != 0) {
        const int id = entityTrace.contact.clipId;
        // A negative clip id encodes a damage location, counted from -1 for location 0: id -5
        // gives 4. Ids from 0 up carry none, and -1 is passed.
        const int location = id < 0 ? -1 - id : -1;
        entity->ReceiveDamage(pusherModel->entity, pusherModel->entity, hxVec3::ZERO, "damage_crush", 1.0f, location);
        return false;
    }
    // Gibbing does not free the way for this push, which still reports a block.
    if (entity->IsType(hxAFEntity_Base::Type)) {
        auto* figure = static_cast<hxAFEntity_Base*>(entity);
        if (figure->spawnArgs.GetInt("gib", "0") != 0 && figure->IsActiveAF()) figure->ProcessEvent(&EV_Gib, "damage_Gib");
    } else if (translation && entity->IsType(hxMoveableItem::Type)) {
        if (entity->spawnArgs.GetInt("gib", "0") != 0) entity->ProcessEvent(&EV_Gib, "damage_Gib");
    }
    return true;
}

hxPushResult hxPushSolver::TryTranslateEntity(hxTrace& results, hxEntity* entity, hxClipModel* pusherModel,
                                              int, const hxVec3& newOrigin, const hxVec3& move) {
    ResetTrace(results, newOrigin, pusherModel->axis);
    hxPhysics* physics = entity->physics;
    hxVec3 entityMove = move;
    if (physics->StandsOnClipModel(pusherModel->entity != nullptr ? pusherModel->entity->entityNumber : NO_ENTITY_NUM,
                                   pusherModel->clipId)) {
        // A rider goes the whole way unless the world stops it, and then must still fit.
        hxTrace worldTrace;
        ClipEntityTranslation(worldTrace, entity, nullptr, pusherModel, move);
        if (worldTrace.fraction < 1.0f) {
            // A rider held up at fraction 0.6 of a 10 unit move goes 6 while the pusher goes 10.
            // The missing 4 are swept backwards against the pusher, and a hit means the two would
            // overlap.
            entityMove = move * worldTrace.fraction;
            ClipEntityTranslation(results, entity, pusherModel, nullptr, -(move - entityMove));
            if (results.fraction < 1.0f) {
                FlipContact(results);
                return PUSH_RESULT_BLOCKED;
            }
        }
    } else {
        // Sweeping the entity back equals sweeping the pusher forward. If they touch at fraction
        // 0.3 of 10 units, the pusher covers 3 alone and the entity has to go the other 7.
        ClipEntityTranslation(results, entity, pusherModel, nullptr, -move);
        if (results.fraction >= 1.0f) return PUSH_RESULT_NONE;
        entityMove = move * (1.0f - results.fraction);
        hxTrace worldTrace;
        ClipEntityTranslation(worldTrace, entity, nullptr, pusherModel, entityMove);
        // No partial move here: anything short of the full distance would leave the entity inside
        // the pusher. The reported contact is the one with the pusher, not the one with the world.
        if (worldTrace.fraction < 1.0f) {
            FlipContact(results);
            return PUSH_RESULT_BLOCKED;
        }
    }
    // Not stashed, it could not be put back if the push is blocked later: it is not moved.
    if (!SaveEntityPosition(entity)) return PUSH_RESULT_BLOCKED;
    physics->ShiftBy(entityMove, -1);
    return PUSH_RESULT_MOVED;
}

hxPushResult hxPushSolver::TryRotateEntity(hxTrace& results, hxEntity* entity, hxClipModel* pusherModel, int,
                                           const hxMat3& newAxis, const hxRotation& rotation) {
    ResetTrace(results, pusherModel->origin, newAxis);
    hxPhysics* physics = entity->physics;
    const int pusherNumber = pusherModel->entity != nullptr ? pusherModel->entity->entityNumber : NO_ENTITY_NUM;
    const bool rides = physics->StandsOnClipModel(pusherNumber, pusherModel->clipId);
    const float angle = rotation.GetAngle();
    float turned = angle;
    hxVec3 point;
    if (rides) {
        hxTrace worldTrace;
        ClipEntityRotation(worldTrace, entity, nullptr, pusherModel, rotation);
        if (worldTrace.fraction < 1.0f) {
            // A 90 degree turn stopped by the world at fraction 0.5 carries the rider 45 degrees;
            // the other 45 are swept back against the pusher.
            turned = angle * worldTrace.fraction;
            const hxRotation back(rotation.GetOrigin(), rotation.GetVec(), -(angle - turned));
            ClipEntityRotation(results, entity, pusherModel, nullptr, back);
            if (results.fraction < 1.0f) {
                FlipContact(results);
                return PUSH_RESULT_BLOCKED;
            }
        }
        point = physics->OriginOf(0);
    } else {
        const hxRotation against(rotation.GetOrigin(), rotation.GetVec(), -angle);
        ClipEntityRotation(results, entity, pusherModel, nullptr, against);
        if (results.fraction >= 1.0f) return PUSH_RESULT_NONE;
        point = results.contact.point;
        turned = angle * (1.0f - results.fraction);
        hxTrace worldTrace;
        ClipEntityRotation(worldTrace, entity, nullptr, pusherModel,
                           hxRotation(rotation.GetOrigin(), rotation.GetVec(), turned));
        if (worldTrace.fraction < 1.0f) {
            FlipContact(results);
            return PUSH_RESULT_BLOCKED;
        }
    }

    // Not stashed, it could not be put back if the push is blocked later: it is not moved.
    if (!SaveEntityPosition(entity)) return PUSH_RESULT_BLOCKED;
    const hxRotation applied(rotation.GetOrigin(), rotation.GetVec(), turned);
    // The pivot goes through the same turn, so it keeps its place relative to the entity once
    // TurnBy has moved that.
    point = applied.GetOrigin() + (point - applied.GetOrigin()) * applied.ToMat3();
    physics->TurnBy(applied, -1);
    // RotatePushedAxis tests against the whole clip world, which includes the pusher, so the
    // pusher must already stand at its turned pose.
    pusherModel->LinkIntoSectors(pusherModel->entity, pusherModel->clipId, pusherModel->origin, newAxis);

    if (IsActorPhysics(entity)) {
        if (!RotatePushedAxis(entity, point)) return PUSH_RESULT_BLOCKED;
        // A rider's view turns with what it stands on.
        if (entity->IsType(hxActor::Type) && rides) {
            auto* actor = static_cast<hxActor*>(entity);
            hxAngles delta = actor->ViewAngleDelta();
            // Only the heading is taken over: a 30 degree turn about the vertical adds 30 to yaw,
            // and a tilt adds no pitch or roll. An actor merely shoved aside keeps its view.
            delta.yaw += applied.ToMat3()[0].ToYaw();
            actor->SetViewAngleDelta(delta);
        }
    }
    return PUSH_RESULT_MOVED;
}

void hxPushSolver::ClipEntityTranslation(hxTrace& results, const hxEntity* entity, const hxClipModel* model,
                                         hxClipModel* skip, const hxVec3& translation) const {
    // It is set to true afterwards, not to its earlier value, so a model passed as skip must be
    // enabled on entry; both push loops see to that.
    if (skip != nullptr) skip->enabled = false;
    entity->physics->ClipTranslation(results, translation, model);
    if (skip != nullptr) skip->enabled = true;
}

void hxPushSolver::ClipEntityRotation(hxTrace& results, const hxEntity* entity, const hxClipModel* model,
                                      hxClipModel* skip, const hxRotation& rotation) const {
    if (skip != nullptr) skip->enabled = false;
    entity->physics->ClipRotation(results, rotation, model);
    if (skip != nullptr) skip->enabled = true;
}

// Rotates the model against its tilt up to four times, each later try about the point that stopped
// the one before. A failure leaves the model wherever the last partial turn brought it.
bool hxPushSolver::RotatePushedAxis(hxEntity* entity, const hxVec3& point) {
    hxPhysics* physics = entity->physics;
    const hxMat3& axis = physics->AxisOf(0);
    if (axis[0][0] == 1.0f && axis[1][1] == 1.0f && axis[2][2] == 1.0f) return true;
    const hxVec3 up = -physics->GravityDirection();
    hxVec3 pivot = point;
    for (int i = 0; i < 4; i++) {
        const hxRotation tilt = physics->AxisOf(0)[2].ToMat3WithAxis(2).ToRotation();
        const hxRotation back(pivot, tilt.GetVec(), -tilt.GetAngle());
        if (back.GetAngle() == 0.0f) {
            physics->PlaceAxis(up.ToMat3WithAxis(2), -1);
            return true;
        }
        hxTrace trace;
        physics->ClipRotation(trace, back, nullptr);
        if (trace.fraction >= 1.0f) {
            physics->PlaceOrigin(trace.endPosition, -1);
            // Set outright from the up direction instead of taken from the trace, which drops
            // rounding and any heading the clip model had.
            physics->PlaceAxis(up.ToMat3WithAxis(2), -1);
            return true;
        }
        // A partial turn is kept, and the next try measures the smaller tilt that is left. At
        // fraction 0 only the pivot changes.
        if (trace.fraction > 0.0f) {
            physics->PlaceOrigin(trace.endPosition, -1);
            physics->PlaceAxis(trace.endOrientation, -1);
        }
        pivot = trace.contact.point;
    }
    return false;
}

// Compacts in place: kept does not run ahead of i, so no unread entry is overwritten. Three
// candidates with the second refused become first and third, count 2; entries beyond the count are
// stale.
int hxPushSolver::FilterPushable(hxEntity** entities, int count, int flags, const hxEntity* pusher) const {
    const hxPhysics* pusherPhysics = pusher->physics;
    int kept = 0;
    for (int i = 0; i < count; i++) {
        hxEntity* entity = entities[i];
        const hxPhysics* physics = entity->physics;
        // The push loops use entity->physics unchecked and rely on this test.
        if (physics == nullptr || !physics->CanBePushed()) continue;
        // An entity whose clip mask shares no bit with the pusher's contents does not collide with
        // it, so it is not pushed.
        if ((physics->ClipMaskOf(-1) & pusherPhysics->ContentsOf(-1)) == 0) continue;
        if (entity->IsType(hxPlayer::Type) && static_cast<const hxPlayer*>(entity)->noclip) continue;
        if ((flags & PUSH_MOVEABLES_ONLY) != 0 && !entity->IsType(hxMoveable::Type)) continue;
        if ((flags & PUSH_SKIP_GROUND) != 0 && pusherPhysics->StandsOnEntity(entity->entityNumber)) continue;
        entities[kept++] = entity;
    }
    return kept;
}

bool hxPushSolver::SaveEntityPosition(hxEntity* entity) {
    if (entity == nullptr || entity->physics == nullptr) return false;
    const hxEntityHandle handle(entity);
    for (int i = 0; i < savedCount; i++) {
        // An entity pushed by the slide and again by the turn keeps its first stash, so a restore
        // goes back to before the first push rather than in between.
        if (saved[i].entity == handle) return true;
    }
    if (savedCount >= MAX_GENTITIES) {
        gameLocal.Error("more than MAX_GENTITIES pushed entities");
        return false;
    }
    hxPushedEntity& entry = saved[savedCount];
    entry.entity = handle;
    if (entity->IsType(hxActor::Type)) entry.viewAngleDelta = static_cast<hxActor*>(entity)->ViewAngleDelta();
    entity->physics->StashState();
    savedCount++;
    return true;
}

void hxPushSolver::RestoreSavedPositions() {
    for (int i = 0; i < savedCount; i++) {
        hxEntity* entity = saved[i].entity.GetEntity();
        if (entity == nullptr || entity->physics == nullptr) continue;
        // TryRotateEntity may have turned the view, which is kept apart from the stashed physics
        // state.
        if (entity->IsType(hxActor::Type)) static_cast<hxActor*>(entity)->SetViewAngleDelta(saved[i].viewAngleDelta);
        entity->physics->UnstashState();
        entity->RefreshVisualsAndSound();
    }
}

// Null also answers an index outside the table, so it does not prove that an entity was removed.
hxEntity* hxPushSolver::SavedEntityAt(int index) const {
    return index >= 0 && index < savedCount ? saved[index].entity.GetEntity() : nullptr;
}
