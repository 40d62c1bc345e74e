// The rigid body's step: an explicit Euler step of the motion, a sweep to the new pose, the
// impulse answer to the first collision, the contact probe and friction, rest detection, the
// drop to the floor, the step of a bound body and the debug drawing.
#include "matchmod/physics/Physics_RigidBody.h"

#include "baselib/geometry/Winding.h"
#include "baselib/math/Ode.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/GravityArea.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/player/Player.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Approach speeds along the normal slower than this get it as a fixed numerator.
constexpr float MIN_IMPACT_SPEED = 10.0f;
constexpr float REST_MAX_SPEED_ACROSS = 10.0f;
constexpr float REST_MAX_SPEED_ALONG = 20.0f;
constexpr float REST_MAX_ANGULAR_SPEED_SQR = 10.0f;
constexpr float LIQUID_FRICTION_SCALE = 20.0f;
// A collision this early in the sweep halves both momenta.
constexpr float STUCK_FRACTION = 0.0001f;
// The average contact normal must point this much against gravity.
constexpr float REST_MAX_SUPPORT_DOT = -0.7f;
constexpr int REST_MIN_CONTACTS = 3;
// A body that for this long (seconds) stays within a small reach of where it was (units, and
// matrix elements for the turn, about a degree) is at rest.
constexpr float REST_STILL_TIME = 0.25f;
constexpr float STILL_MOVE = 0.5f;
constexpr float STILL_TURN = 0.02f;
constexpr float SUPPORT_HULL_EPSILON = 0.1f;
constexpr int MAX_CONTACTS = 10;
constexpr float CONTACT_DEPTH = 0.25f;
constexpr float FLOOR_DROP_LENGTH = 128.0f;
// The liquid contents bit the collision answer tests.
constexpr int LIQUID_CONTENTS = 4;
constexpr int MOTION_FLOATS = 18;

// The motion as the integrator's floats: position, orientation row by row, the two momenta,
// which is the record's own layout (its size is pinned in the header), so a copy of its bytes.
static_assert(std::is_trivially_copyable_v<hxRigidBodyMotion>);
void MotionToFloats(const hxRigidBodyMotion& m, float* out) { std::memcpy(out, &m, sizeof(hxRigidBodyMotion)); }

void FloatsToMotion(const float* in, hxRigidBodyMotion& m) {
    std::memcpy(static_cast<void*>(&m), in, sizeof(hxRigidBodyMotion));
}

// Whether every element of the two matrices is within epsilon.
bool SameAxis(const hxMat3& a, const hxMat3& b, float epsilon) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            if (std::fabs(a[r][c] - b[r][c]) > epsilon) return false;
        }
    }
    return true;
}

hxEntity* EntityByNumber(int number) {
    return number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
}

}  // namespace

void hxPhysics_RigidBody::RigidBodyStateRates(const float, const void* clientData, const float* state, float* rates) {
    const auto* body = static_cast<const hxPhysics_RigidBody*>(clientData);
    hxRigidBodyMotion s;
    FloatsToMotion(state, s);
    const hxMat3& r = s.orientation;
    const hxVec3 omega =
        MatrixTimesColumn(r * body->inverseInertiaTensor * r.Transpose(), s.angularMomentum);
    const hxMat3 cross(0.0f, -omega.z, omega.y, omega.z, 0.0f, -omega.x, -omega.y, omega.x, 0.0f);
    hxRigidBodyMotion d;
    d.position = s.linearMomentum * body->inverseMass;
    d.orientation = cross * r;
    d.linearMomentum = s.linearMomentum * -body->linearFriction + body->current.externalForce;
    d.angularMomentum = s.angularMomentum * -body->angularFriction + body->current.externalTorque;
    MotionToFloats(d, rates);
}

void hxPhysics_RigidBody::AdvanceState(float step, hxRigidBodyState& next) {
    const hxVec3 keptPosition = current.motion.position;
    current.motion.position = CenterOfMassWorld();
    current.motion.orientation.TransposeSelf();

    float from[MOTION_FLOATS];
    float to[MOTION_FLOATS];
    MotionToFloats(current.motion, from);
    integrator->Evaluate(from, to, 0.0f, step);
    FloatsToMotion(to, next.motion);

    hxMat3& o = next.motion.orientation;
    o[0].Normalize();
    o[2] = o[0].Cross(o[1]);
    o[2].Normalize();
    o[1] = o[2].Cross(o[0]);
    o[1].Normalize();

    next.motion.linearMomentum += gravityVector * (step * mass);

    current.motion.orientation.TransposeSelf();
    next.motion.orientation.TransposeSelf();
    current.motion.position = keptPosition;
    next.motion.position -= centerOfMass * next.motion.orientation;
    next.restTime = current.restTime;
}

bool hxPhysics_RigidBody::SweepToNextState(hxRigidBodyState& next, hxTrace& collision) {
    hxRotation rotation = (current.motion.orientation.Transpose() * next.motion.orientation).ToRotation();
    rotation.SetOrigin(current.motion.position);
    // The answer, not the fraction, tells a hit: a blocked turn after a free translation reports
    // the larger fraction, 1.
    if (gameLocal.Motion(owner, collision, current.motion.position, next.motion.position, rotation, clipModel,
                         current.motion.orientation, clipMask, owner)) {
        next.motion.position = collision.endPosition;
        next.motion.orientation = collision.endOrientation;
        next.motion.linearMomentum = current.motion.linearMomentum;
        next.motion.angularMomentum = current.motion.angularMomentum;
        return true;
    }
    return false;
}

bool hxPhysics_RigidBody::RespondToCollision(const hxTrace& collision, hxVec3& impulse) {
    const hxVec3& point = collision.contact.point;
    const hxVec3& normal = collision.contact.normal;
    // An empty slot answers as a body that does not react.
    hxImpactInfo info;
    hxEntity* hit = EntityByNumber(collision.contact.entityNumber);
    if (hit != nullptr) {
        hit->ImpactInfoAt(owner, collision.contact.clipId, point, &info);
        if (hit->physics != nullptr && (hit->physics->ContentsOf(-1) & LIQUID_CONTENTS)) {
            clipMask &= ~LIQUID_CONTENTS;
            linearFriction *= LIQUID_FRICTION_SCALE;
            angularFriction *= LIQUID_FRICTION_SCALE;
        }
    }

    const hxVec3 c = CenterOfMassWorld();
    const hxMat3 w = WorldInverseInertia();
    const hxVec3 r = point - c;
    const hxVec3 v = current.motion.linearMomentum * inverseMass;
    const hxVec3 omega = MatrixTimesColumn(w, current.motion.angularMomentum);
    const hxVec3 u = v + omega.Cross(r) - info.velocity;
    const float approach = u * normal;
    const float numerator = approach > -MIN_IMPACT_SPEED ? MIN_IMPACT_SPEED : -(1.0f + bounciness) * approach;
    float denominator = inverseMass + MatrixTimesColumn(w, r.Cross(normal)).Cross(r) * normal;
    if (info.inverseMass != 0.0f) {
        denominator += info.inverseMass +
                       MatrixTimesColumn(info.inverseInertiaTensor, info.position.Cross(normal)).Cross(info.position) *
                           normal;
    }
    impulse = normal * (numerator / denominator);
    current.motion.linearMomentum += impulse;
    current.motion.angularMomentum += r.Cross(impulse);
    if (collision.fraction < STUCK_FRACTION) {
        current.motion.linearMomentum *= 0.5f;
        current.motion.angularMomentum *= 0.5f;
    }
    return owner != nullptr && owner->HandleImpact(collision, u);
}

bool hxPhysics_RigidBody::RefreshContacts() { return ProbeContacts(false); }

bool hxPhysics_RigidBody::ProbeContacts(bool sinceOwnMotion) {
    DropContacts();
    if (clipModel == nullptr) return false;
    contacts.SetNum(MAX_CONTACTS, false);
    // The clip world's contact query takes the translation direction only: the turn is not asked.
    hxVec3 along = current.motion.linearMomentum + gravityVector * (current.lastStep * mass);
    if (along.LengthSqr() != 0.0f) along.Normalize();
    const int found = gameLocal.Contacts(owner, contacts.Ptr(), MAX_CONTACTS, clipModel->origin, along,
                                         CONTACT_DEPTH, clipModel, clipModel->axis, clipMask, owner,
                                         sinceOwnMotion && owner != nullptr && clipModel->entity == owner);
    contacts.SetNum(found > 0 ? (found < MAX_CONTACTS ? found : MAX_CONTACTS) : 0, false);
    NoteContactEntitiesOfContacts();
    return contacts.Num() != 0;
}

void hxPhysics_RigidBody::ApplyContactFriction() {
    const hxVec3 c = CenterOfMassWorld();
    const hxMat3 w = WorldInverseInertia();
    for (int i = 0; i < contacts.Num(); i++) {
        const hxVec3& normal = contacts[i].normal;
        const hxVec3 r = contacts[i].point - c;
        const hxVec3 v = current.motion.linearMomentum * inverseMass;
        const hxVec3 omega = MatrixTimesColumn(w, current.motion.angularMomentum);
        const hxVec3 u = v + omega.Cross(r);
        const hxVec3 un = normal * (u * normal);
        hxVec3 d = -(u - un);
        const float m = d.Length();
        if (m != 0.0f) d.Normalize();
        const float den = inverseMass + MatrixTimesColumn(w, r.Cross(d)).Cross(r) * d;
        if (m != 0.0f && den != 0.0f) {
            const hxVec3 j = d * (contactFriction * m / den);
            current.motion.linearMomentum += j;
            current.motion.angularMomentum += r.Cross(j);
        }
        if (u * normal < 0.0f) {
            hxVec3 d2 = -un;
            const float m2 = d2.Length();
            d2.Normalize();
            const float den2 = inverseMass + MatrixTimesColumn(w, r.Cross(d2)).Cross(r) * d2;
            if (den2 != 0.0f) {
                const hxVec3 j2 = d2 * (m2 / den2);
                current.motion.linearMomentum += j2;
                current.motion.angularMomentum += r.Cross(j2);
            }
        }
    }
}

bool hxPhysics_RigidBody::QualifiesForRest() const {
    if (current.restTime >= 0) return true;
    if (contacts.Num() < REST_MIN_CONTACTS) return false;
    if (AverageContactNormal() * gravityNormal > REST_MAX_SUPPORT_DOT) return false;

    const hxVec3& g = gravityNormal;
    hxFixedWinding hull;
    for (int i = 0; i < contacts.Num(); i++) {
        const hxVec3& p = contacts[i].point;
        hull.MergeIntoConvexHull(p - g * (p * g), g, SUPPORT_HULL_EPSILON);
    }
    if (hull.GetNumPoints() < REST_MIN_CONTACTS) return false;
    const hxVec3 c = CenterOfMassWorld();
    if (!hull.PointInside(g, c - g * (c * g), 0.0f)) return false;

    const hxVec3 v = current.motion.linearMomentum * inverseMass;
    const float along = v * g;
    if ((v - g * along).Length() > REST_MAX_SPEED_ACROSS) return false;
    if (along > REST_MAX_SPEED_ALONG || along < -REST_MAX_SPEED_ALONG) return false;
    const hxVec3 omega = MatrixTimesColumn(WorldInverseInertia(), current.motion.angularMomentum);
    return omega.LengthSqr() <= REST_MAX_ANGULAR_SPEED_SQR;
}

void hxPhysics_RigidBody::SettleOnFloor() {
    bool report = true;
    if (solidTestPending) {
        solidTestPending = false;
        if (gameLocal.Contents(owner, current.motion.position, clipModel, current.motion.orientation, clipMask,
                               owner) != 0) {
            gameLocal.DeveloperWarning("rigid body in solid for entity '%s' type '%s' at (%s)", OwnerName(),
                                       OwnerClassName(), current.motion.position.ToString(0));
            report = false;
        }
    }
    if (report) {
        hxTrace down;
        gameLocal.Translation(owner, down, current.motion.position,
                              current.motion.position + gravityNormal * FLOOR_DROP_LENGTH, clipModel,
                              current.motion.orientation, clipMask, owner);
        current.motion.position = down.endPosition;
        LinkAtPose();
        if (down.fraction != 0.0f) {
            if (!LiesOutsideWorld()) return;   // still falling: the drop goes on next step
            gameLocal.Warning("rigid body outside world bounds for entity '%s' type '%s' at (%s)", OwnerName(),
                              OwnerClassName(), current.motion.position.ToString(0));
        } else {
            RefreshContacts();
            if (!QualifiesForRest()) {
                gameLocal.DeveloperWarning("rigid body not at rest for entity '%s' type '%s' at (%s)", OwnerName(),
                                           OwnerClassName(), current.motion.position.ToString(0));
            }
        }
    }
    ComeToRest();
    floorDropPending = false;
}

bool hxPhysics_RigidBody::BoundStep(float step) {
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    MasterFrameOf(masterOrigin, masterAxis);
    const hxVec3 oldPosition = current.motion.position;
    const hxMat3 oldOrientation = current.motion.orientation;
    current.motion.position = masterOrigin + current.localOrigin * masterAxis;
    current.motion.orientation = masterOrientated ? current.localAxis * masterAxis : current.localAxis;
    LinkAtPose();
    // A step of no length moves nothing and divides nothing: the momenta stay.
    if (step > 0.0f) {
        current.motion.linearMomentum = (current.motion.position - oldPosition) * (mass / step);
        const hxVec3 spin = (current.motion.orientation * oldOrientation.Transpose()).ToAngularVelocity();
        current.motion.angularMomentum = (spin * (1.0f / step)) * inertiaTensor;
    }
    current.externalForce.Zero();
    current.externalTorque.Zero();
    return current.motion.position != oldPosition || current.motion.orientation != oldOrientation;
}

void hxPhysics_RigidBody::FollowAreaGravity() {
    const int index = gameLocal.GetGravityAreaIndexForPoint(&current.motion.position);
    if (index >= 0) {
        AssignGravity(gameLocal.gravityAreas[index]->GravityForPhysics(this));
        areaGravity = true;
    } else if (areaGravity) {
        AssignGravity(gameLocal.GetGravity());
        areaGravity = false;
    }
}

bool hxPhysics_RigidBody::MasterFrameOf(hxVec3& origin, hxMat3& axis) const {
    if (owner == nullptr) {
        origin.Zero();
        axis = hxMat3::IDENTITY;
        return false;
    }
    return owner->MasterFrame(origin, axis);
}

bool hxPhysics_RigidBody::Simulate(int stepMsec, int) {
    const float step = static_cast<float>(stepMsec) * 0.001f;
    current.lastStep = step;
    if (boundToMaster) return BoundStep(step);
    if (current.restTime >= 0 || step <= 0.0f || clipModel == nullptr) {
        DrawDebug();
        return false;
    }
    if (floorDropPending) {
        SettleOnFloor();
        current.externalForce.Zero();
        current.externalTorque.Zero();
        return true;
    }

    const bool driven = drivenNextStep;
    drivenNextStep = false;
    FollowAreaGravity();
    // The model stays linked through the sweep: the queries pass over the owner's own models,
    // and the relink after the step then keeps the links of a body that stays in its sectors.
    hxRigidBodyState next = current;
    AdvanceState(step, next);
    hxTrace collision{};
    const bool hit = SweepToNextState(next, collision);
    // A body balanced on an edge or corner, or jostled in place between others, neither passes
    // the rest test nor falls; that it stays where it is for a while is its rest.
    if (driven) {
        stillTime = 0.0f;
    } else if (stillTime > 0.0f && (next.motion.position - stillOrigin).LengthSqr() <= STILL_MOVE * STILL_MOVE &&
        SameAxis(next.motion.orientation, stillAxis, STILL_TURN)) {
        stillTime += step;
    } else {
        stillOrigin = next.motion.position;
        stillAxis = next.motion.orientation;
        stillTime = hit ? step : 0.0f;
    }
    current = next;

    hxVec3 impulse(0.0f, 0.0f, 0.0f);
    if (hit && RespondToCollision(collision, impulse)) current.restTime = gameLocal.gameTime;
    LinkAtPose();
    DrawDebug();

    bool restedNow = false;
    if (!contactsIgnored) {
        // Without a hit no impact answer ran: only this body's relink followed its sweep.
        ProbeContacts(!hit);
        // A driven body still stops when its owner's answer to an impact asked for it.
        if (current.restTime >= 0 || (!driven && (QualifiesForRest() || stillTime >= REST_STILL_TIME))) {
            ComeToRest();
            restedNow = true;
        } else {
            ApplyContactFriction();
        }
    }
    if (current.restTime < 0) WakeContactEntities();

    if (hit) {
        hxEntity* other = EntityByNumber(collision.contact.entityNumber);
        if (other != nullptr && (!restedNow || !other->PhysicsResting())) {
            other->ApplyImpulseAt(owner, collision.contact.clipId, collision.contact.point, -impulse);
        }
    }

    current.pushVelocity.Zero();
    current.lastStep = step;
    current.externalForce.Zero();
    current.externalTorque.Zero();

    if (LiesOutsideWorld()) {
        gameLocal.Warning("rigid body moved outside world bounds for entity '%s' type '%s' at (%s)", OwnerName(),
                          OwnerClassName(), current.motion.position.ToString(0));
        ComeToRest();
    }
    return true;
}

void hxPhysics_RigidBody::DrawDebug() const {
    if (clipModel == nullptr) return;
    if (rb_showBodies.BoolValue() || (rb_showActive.BoolValue() && current.restTime < 0)) {
        // Boxes and cylinders too: their model comes from the trace-model cache, not by name.
        const hxCollisionModelHandle model = clipModel->GetCollisionModel();
        if (collisionModelManager != nullptr && model != nullptr) {
            collisionModelManager->DrawModel(model, clipModel->origin, clipModel->axis, hxVec3(0.0f, 0.0f, 0.0f),
                                             hxMat3::IDENTITY, 0.0f);
        }
    }
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    // The text faces the local player's view; a dedicated server has none: the world axes.
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    const hxMat3 facing = local != nullptr ? local->viewAngles.ToMat3() : hxMat3::IDENTITY;
    const hxVec4 cyan(0.0f, 1.0f, 1.0f, 1.0f);
    char text[256];
    if (rb_showMass.BoolValue()) {
        std::snprintf(text, sizeof(text), "\n%1.2f", mass);
        world->DrawDebugText(text, CenterOfMassWorld(), 0.08f, cyan, facing, 1, 0, false);
    }
    if (rb_showInertia.BoolValue()) {
        const hxMat3& i = inertiaTensor;
        std::snprintf(text, sizeof(text), "\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", i[0].x,
                      i[0].y, i[0].z, i[1].x, i[1].y, i[1].z, i[2].x, i[2].y, i[2].z);
        world->DrawDebugText(text, current.motion.position, 0.05f, cyan, facing, 1, 0, false);
    }
    if (rb_showVelocity.BoolValue()) DrawVelocityArrows(clipModel->clipId, 0.1f, 4.0f);
    if (rb_showContacts.BoolValue()) {
        const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
        for (int k = 0; k < contacts.Num(); k++) {
            const hxVec3& p = contacts[k].point;
            const hxVec3& n = contacts[k].normal;
            hxVec3 x(-n.y, n.x, 0.0f);
            if (n.x == 0.0f && n.y == 0.0f) {
                x.Set(1.0f, 0.0f, 0.0f);
            } else {
                x.Normalize();
            }
            const hxVec3 y = x.Cross(n);
            world->DrawDebugLine(white, p, p + n * 6.0f, 0, false);
            world->DrawDebugLine(white, p - x * 2.0f, p + x * 2.0f, 0, false);
            world->DrawDebugLine(white, p - y * 2.0f, p + y * 2.0f, 0, false);
        }
    }
}
