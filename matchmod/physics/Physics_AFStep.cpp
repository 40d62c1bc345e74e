// hxPhysics_AF: the pieces of one evaluation step: the step length with its ramp and scale, the
// friction dents, the constraint rows and friction of the step, integrating the bodies, the
// rest test and the swap of states; the step itself with its collisions and timing report.
#include "matchmod/physics/Physics_AF.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float RAD_TO_DEG_STEP = 57.29578f;
// A contact velocity into the surface is turned just past zero, so the body leaves it.
constexpr float CONTACT_VELOCITY_BIAS = 1.0001f;

// The dip of a friction window open at both ends: from 1 down to the dent at its middle and
// back; 0 outside it.
float DentScale(float dent, float start, float end, float t) {
    if (!(start < t && t < end)) return 0.0f;
    const float half = (end - start) * 0.5f;
    if (t < start + half) return 1.0f - (1.0f - dent) * (t - start) / half;
    return dent + (1.0f - dent) * (t - start - half) / half;
}

hxVec3 LinearPart(const hxVec6& v) { return hxVec3(v[0], v[1], v[2]); }
hxVec3 AngularPart(const hxVec6& v) { return hxVec3(v[3], v[4], v[5]); }

void SetParts(hxVec6& v, const hxVec3& linear, const hxVec3& angular) {
    for (int k = 0; k < 3; k++) {
        v[k] = linear[k];
        v[3 + k] = angular[k];
    }
}

// Evolve's turns of the bodies of one figure, kept so a step allocates nothing (figures step on
// the game thread only, one at a time).
std::vector<hxRotation> evolveTurns;

// Scaled down to the largest length when longer.
hxVec3 Capped(const hxVec3& v, float largest) {
    const float lengthSqr = v.LengthSqr();
    if (largest > 0.0f && lengthSqr > largest * largest) return v * (hxMath::InvSqrt(lengthSqr) * largest);
    return v;
}

}  // namespace

float hxPhysics_AF::StepSeconds(int timeStepMsec, int endTimeMsec) const {
    const float t = static_cast<float>(endTimeMsec) * 0.001f;
    const float step = static_cast<float>(timeStepMsec) * 0.001f;
    if (timeScaleRampStart < t && t < timeScaleRampEnd) {
        return (t - timeScaleRampStart) * step / (timeScaleRampEnd - timeScaleRampStart);
    }
    if (af_timeScale.FloatValue() != 1.0f) return af_timeScale.FloatValue() * step;
    return timeScale * step;
}

void hxPhysics_AF::UpdateFrictionDents(float gameSeconds) {
    jointFrictionDentScale = DentScale(jointFrictionDent, jointFrictionDentStart, jointFrictionDentEnd, gameSeconds);
    contactFrictionDentScale =
        DentScale(contactFrictionDent, contactFrictionDentStart, contactFrictionDentEnd, gameSeconds);
}

void hxPhysics_AF::EvaluateConstraints(float invTimeStep) {
    // The factoring takes J1 and J2 as they stand, so nothing is copied here.
    for (int i = 0; i < primaryConstraints.Num(); i++) primaryConstraints[i]->EvaluateRows(invTimeStep);
    for (int i = 0; i < auxiliaryConstraints.Num(); i++) auxiliaryConstraints[i]->EvaluateRows(invTimeStep);
    for (int i = 0; i < contactConstraintCount; i++) AddFrameConstraint(contactConstraints[i]);
}

void hxPhysics_AF::ApplyFrictionAndJoinFrame(float invTimeStep) {
    if (!af_skipFriction.BoolValue()) {
        for (int i = 0; i < primaryConstraints.Num(); i++) primaryConstraints[i]->ApplyFriction(invTimeStep);
        for (int i = 0; i < auxiliaryConstraints.Num(); i++) auxiliaryConstraints[i]->ApplyFriction(invTimeStep);
        // Read with its length at each index: friction added on the way is visited too.
        for (int i = 0; i < frameConstraints.Num(); i++) frameConstraints[i]->ApplyFriction(invTimeStep);
    }
    for (int i = 0; i < frameConstraints.Num(); i++) auxiliaryConstraints.Append(frameConstraints[i]);
}

namespace {

bool Finite(const hxVec6& v) {
    for (int k = 0; k < 6; k++) {
        if (!std::isfinite(v[k])) return false;
    }
    return true;
}

bool NonZero(const hxVec6& v) {
    for (int k = 0; k < 6; k++) {
        if (v[k] != 0.0f) return true;
    }
    return false;
}

// A body whose sweep was stopped moved less than its solved velocity says: once the impacts
// have taken that velocity, it keeps the velocity and acceleration of the motion it made (its
// next state still holds the start of the step). Otherwise a body held by a surface keeps a speed it never
// covers (a joint's correction of an error the sweep keeps open, a turn that would dip a
// corner), and the figure never rests by its velocities.
void KeepMotionMade(hxAFBody& body, float timeStep) {
    if (!(timeStep > 0.0f)) return;
    const hxAFBodyState& start = *body.next;
    hxAFBodyState& end = *body.current;
    const hxVec3 linear = (end.worldOrigin - start.worldOrigin) * (1.0f / timeStep);
    hxVec3 angular = AngularPart(end.spatialVelocity);
    const float intended = angular.Length() * timeStep * RAD_TO_DEG_STEP;
    if (intended > 0.0f) {
        const float made = (start.worldAxis.Transpose() * end.worldAxis).ToRotation().GetAngle();
        angular *= std::clamp(made / intended, 0.0f, 1.0f);
    }
    SetParts(end.spatialVelocity, linear, angular);
    // And the acceleration it made: the solve's would report the force the surface held back.
    for (int k = 0; k < 6; k++) body.acceleration[k] = (end.spatialVelocity[k] - start.spatialVelocity[k]) / timeStep;
}

}  // namespace

bool hxPhysics_AF::Simulate(int timeStepMsec, int endTimeMsec) {
    const float timeStep = StepSeconds(timeStepMsec, endTimeMsec);
    current.lastTimeStep = timeStep;

    const bool useLinearTime = af_useLinearTime.IntegerValue() != 0;
    if (changed || linearTime != useLinearTime) {
        BuildTrees();
        changed = false;
        collisionExclusionsValid = false;
        linearTime = useLinearTime;
    }

    if (masterBody != nullptr && owner != nullptr) {
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        owner->MasterFrame(masterOrigin, masterAxis);
        if (current.restTime >= 0 && (masterOrigin != masterBody->current->worldOrigin ||
                                      masterAxis != masterBody->current->worldAxis)) {
            WakeUp();
        }
        masterBody->current->worldOrigin = masterOrigin;
        masterBody->current->worldAxis = masterAxis;
    }

    if (current.restTime >= 0 || !(timeStep > 0.0f)) {
        DrawDebug();
        return false;
    }

    const bool pushed = NonZero(current.pushVelocity);
    if (pushed) {
        for (int i = 0; i < bodies.Num(); i++) bodies[i]->current->spatialVelocity -= current.pushVelocity;
    }

    const bool timings = af_showTimings.IntegerValue() != 0;
    if (timings) {
        timer_total.Start();
        timer_collision.Start();
    }
    RefreshContacts();
    SetupContactConstraints();
    if (timings) timer_collision.Stop();

    const float invTimeStep = 1.0f / timeStep;
    EvaluateConstraints(invTimeStep);
    UpdateFrictionDents(static_cast<float>(endTimeMsec) * 0.001f);
    ApplyFrictionAndJoinFrame(invTimeStep);

    int primaryRows = 0;
    int auxiliaryRows = 0;
    if (timings) {
        for (int i = 0; i < primaryConstraints.Num(); i++) primaryRows += primaryConstraints[i]->J1.GetNumRows();
        for (int i = 0; i < auxiliaryConstraints.Num(); i++) auxiliaryRows += auxiliaryConstraints[i]->J1.GetNumRows();
        timer_pc.Start();
    }
    PrimaryFactor();
    PrimaryForces(timeStep);
    if (timings) {
        timer_pc.Stop();
        timer_ac.Start();
    }
    AuxiliaryForces(timeStep);
    if (timings) timer_ac.Stop();

    Evolve(timeStep);
    DrawDebug();

    for (int i = 0; i < bodies.Num(); i++) {
        bodies[i]->current->externalForce.Zero();
        bodies[i]->next->externalForce.Zero();
    }
    RemoveFrameConstraints();

    // A velocity the solve blew up would be swept and linked far outside the world.
    bool blownUp = false;
    for (int i = 0; i < bodies.Num() && !blownUp; i++) blownUp = !Finite(bodies[i]->next->spatialVelocity);

    if (!blownUp) {
        if (timings) timer_collision.Start();
        CheckForCollisions(timeStep);
        if (timings) timer_collision.Stop();
        SwapStates();
        if (selfCollision && !af_skipSelfCollision.BoolValue()) ClipOff();

        if (ApplyCollisions(timeStep)) {
            current.restTime = gameLocal.gameTime;
            comeToRest = true;
        }
        for (int i = 0; i < collisions.Num(); i++) KeepMotionMade(*collisions[i].body, timeStep);
        if (comeToRest && TestIfAtRest(timeStep)) {
            SettleToRest();
        } else {
            WakeContactEntities();
        }

        for (int i = 0; i < bodies.Num(); i++) {
            hxAFBody* b = bodies[i];
            const hxVec3 weight = gravityVector * b->mass;
            for (int k = 0; k < 3; k++) b->current->externalForce[k] += weight[k];
        }
        if (pushed) {
            for (int i = 0; i < bodies.Num(); i++) bodies[i]->current->spatialVelocity += current.pushVelocity;
        }
        current.pushVelocity.Zero();
    } else {
        current.pushVelocity.Zero();
    }

    if (blownUp || LiesOutsideWorld()) {
        if (bodies.Num() > 0) {
            gameLocal.Warning("articulated figure moved outside world bounds for entity '%s' type '%s' at (%s)",
                              OwnerName(), OwnerClass(), bodies[0]->current->worldOrigin.ToString(0));
        } else {
            gameLocal.Warning("articulated figure moved outside world bounds for entity '%s' type '%s' -- no body",
                              OwnerName(), OwnerClass());
        }
        SettleToRest();
    }

    if (timings) ReportTimings(endTimeMsec, primaryRows, auxiliaryRows);
    return true;
}

void hxPhysics_AF::ReportTimings(int endTimeMsec, int primaryRows, int auxiliaryRows) {
    timer_total.Stop();
    if (af_showTimings.IntegerValue() == 1) {
        gameLocal.Printf("%12s: t %1.4f pc %2d, %1.4f ac %2d %1.4f lcp %1.4f cd %1.4f\n", OwnerName(),
                         timer_total.Milliseconds(), primaryRows, timer_pc.Milliseconds(), auxiliaryRows,
                         timer_ac.Milliseconds() - timer_lcp.Milliseconds(), timer_lcp.Milliseconds(),
                         timer_collision.Milliseconds());
    }
    if (endTimeMsec > lastTimerReset) {
        lastTimerReset = endTimeMsec;
        timer_total.Clear();
        timer_pc.Clear();
        timer_ac.Clear();
        timer_lcp.Clear();
        timer_collision.Clear();
    }
}

void hxPhysics_AF::CheckForCollisions(float /*timeStep*/) {
    collisions.SetNum(0, false);
    if (!enableCollision) return;

    StartCollisionSetup();
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* body = bodies[i];
        if (body->clipModel == nullptr) continue;
        if (body->clipMask != 0 && !fastEval && owner != nullptr) {
            const hxEntity* passEntity = SetupCollisionForBody(i);
            hxRotation rotation = (body->current->worldAxis.Transpose() * body->next->worldAxis).ToRotation();
            rotation.SetOrigin(body->current->worldOrigin);
            hxTrace trace{};
            if (gameLocal.Motion(owner, trace, body->current->worldOrigin, body->next->worldOrigin, rotation,
                                 body->clipModel, body->current->worldAxis, body->clipMask, passEntity)) {
                body->next->worldOrigin = trace.endPosition;
                body->next->worldAxis = trace.endOrientation;
                hxAFCollision collision;
                collision.trace = trace;
                collision.body = body;
                collisions.Append(collision);
            }
        }
        body->clipModel->LinkIntoSectors(owner, body->clipModel->clipId, body->next->worldOrigin,
                                         body->next->worldAxis, -1);
    }
}

bool hxPhysics_AF::ApplyCollisions(float timeStep) {
    for (int i = 0; i < collisions.Num(); i++) {
        if (CollisionImpulse(timeStep, collisions[i].body, collisions[i].trace)) return true;
    }
    return false;
}

bool hxPhysics_AF::CollisionImpulse(float /*timeStep*/, hxAFBody* body, const hxTrace& collision) {
    const int number = collision.contact.entityNumber;
    if (number < 0 || number >= MAX_GENTITIES) return false;
    hxEntity* ent = gameLocal.entities[number];
    if (ent == nullptr || ent == owner) return false;

    hxImpactInfo info;
    ent->ImpactInfoAt(owner, collision.contact.clipId, collision.contact.point, &info);

    const hxAFBodyState& cur = *body->current;
    const hxVec3& n = collision.contact.normal;
    const hxVec3 r = collision.contact.point - (cur.worldOrigin + body->centerOfMass * cur.worldAxis);
    hxVec3 v = LinearPart(cur.spatialVelocity) + AngularPart(cur.spatialVelocity).Cross(r) - info.velocity;
    // Moving away already: push along the normal only.
    if (v * n > 0.0f) v = n;
    const hxMat3 inverseWorldInertia = cur.worldAxis.Transpose() * body->inverseInertiaTensor * cur.worldAxis;
    const float numerator = -(1.0f + body->bouncyness) * (v * n);
    float denominator = body->inverseMass + (hxAFAxisTimes(inverseWorldInertia, r.Cross(n)).Cross(r) * n);
    if (info.inverseMass != 0.0f) {
        denominator +=
            info.inverseMass + (hxAFAxisTimes(info.inverseInertiaTensor, info.position.Cross(n)).Cross(info.position) * n);
    }
    if (denominator != 0.0f) {
        ent->ApplyImpulseAt(owner, collision.contact.clipId, collision.contact.point, -(numerator / denominator) * n);
    }
    return owner->HandleImpact(collision, v);
}

void hxPhysics_AF::Evolve(float timeStep) {
    // A step of no length moves nothing and has no bound to divide by.
    if (!(timeStep > 0.0f)) return;
    const float maxLinear = af_maxLinearVelocity.FloatValue() / timeStep;
    const float maxAngular = af_maxAngularVelocity.FloatValue() / timeStep;

    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* b = bodies[i];
        b->InverseWorldSpatialInertiaMultiply(b->acceleration.ToFloatPtr(), b->totalForce.ToFloatPtr());
        hxVec6 velocity = b->current->spatialVelocity;
        for (int k = 0; k < 6; k++) velocity[k] += timeStep * b->acceleration[k];
        SetParts(b->next->spatialVelocity, Capped(LinearPart(velocity), maxLinear),
                 Capped(AngularPart(velocity), maxAngular));
    }

    for (int i = 0; i < contactConstraintCount; i++) {
        const hxAFConstraint_Contact* c = contactConstraints[i];
        const hxVec3& n = c->GetContact().normal;
        // Approaching is cut only beyond what closes the contact's remaining gap; two bodies of
        // the figure share it.
        const float closing = c->body2 != nullptr ? 0.5f * c->ClosingSpeed() : c->ClosingSpeed();
        hxVec6& v1 = c->body1->next->spatialVelocity;
        const float d = n * LinearPart(v1) + closing;
        if (d <= 0.0f) SetParts(v1, LinearPart(v1) - n * (d * CONTACT_VELOCITY_BIAS), AngularPart(v1));
        if (c->body2 != nullptr) {
            hxVec6& v2 = c->body2->next->spatialVelocity;
            const float d2 = -n * LinearPart(v2) + closing;
            if (d2 <= 0.0f) SetParts(v2, LinearPart(v2) + n * (d2 * CONTACT_VELOCITY_BIAS), AngularPart(v2));
        }
    }

    // Each body's new axes are a long chain (roots, the sine and cosine, roots again) that waits
    // on itself alone: taken a stage at a time over all bodies, the bodies' chains overlap.
    const int count = bodies.Num();
    if (evolveTurns.size() < size_t(count)) evolveTurns.resize(size_t(count));
    for (int i = 0; i < count; i++) {
        hxAFBody* b = bodies[i];
        hxAFBodyState& next = *b->next;
        const hxAFBodyState& cur = *b->current;
        const hxVec3 linear = LinearPart(next.spatialVelocity);
        hxVec3 angular = AngularPart(next.spatialVelocity);
        next.worldOrigin = cur.worldOrigin + linear * timeStep;

        const float angularSqr = angular.LengthSqr();
        const float speed = angularSqr != 0.0f ? angularSqr * hxMath::InvSqrt(angularSqr) : 0.0f;
        hxRotation& turn = evolveTurns[size_t(i)];
        turn = hxRotation(hxVec3(0.0f, 0.0f, 0.0f), hxAFNormalized(angular), -timeStep * speed * RAD_TO_DEG_STEP);
        turn.Normalize180();

        angular -= angular * b->angularFriction;
        SetParts(next.spatialVelocity, linear - linear * b->linearFriction, angular);
    }
    for (int i = 0; i < count; i++) evolveTurns[size_t(i)].ToMat3();
    for (int i = 0; i < count; i++) {
        hxAFBodyState& next = *bodies[i]->next;
        hxMat3 axis = bodies[i]->current->worldAxis * evolveTurns[size_t(i)].ToMat3();
        axis[0] = hxAFNormalized(axis[0]);
        next.worldAxis = axis;
    }
    for (int i = 0; i < count; i++) {
        hxMat3& axis = bodies[i]->next->worldAxis;
        axis[2] = hxAFNormalized(axis[0].Cross(axis[1]));
    }
    for (int i = 0; i < count; i++) {
        hxMat3& axis = bodies[i]->next->worldAxis;
        axis[1] = hxAFNormalized(axis[2].Cross(axis[0]));
    }
}

bool hxPhysics_AF::TestIfAtRest(float timeStep) {
    if (current.restTime >= 0) return true;
    current.activeTime += timeStep;
    if (minMoveTime > 0.0f && current.activeTime < minMoveTime) return false;
    if (maxMoveTime > 0.0f && current.activeTime > maxMoveTime) return true;

    if (current.noMoveTime == 0.0f) {
        for (int i = 0; i < bodies.Num(); i++) {
            bodies[i]->atRestOrigin = bodies[i]->current->worldOrigin;
            bodies[i]->atRestAxis = bodies[i]->current->worldAxis;
        }
        current.noMoveTime += timeStep;
    } else if (current.noMoveTime > noMoveTime) {
        current.noMoveTime = 0.0f;
        float maxTranslationSqr = 0.0f;
        float maxRotation = 0.0f;
        for (int i = 0; i < bodies.Num(); i++) {
            const hxAFBody* b = bodies[i];
            maxTranslationSqr = std::max(maxTranslationSqr, (b->current->worldOrigin - b->atRestOrigin).LengthSqr());
            const hxRotation turn = (b->atRestAxis.Transpose() * b->current->worldAxis).ToRotation();
            maxRotation = std::max(maxRotation, turn.GetAngle());
        }
        if (maxTranslationSqr < noMoveTranslation * noMoveTranslation && maxRotation < noMoveRotation) return true;
    } else {
        current.noMoveTime += timeStep;
    }

    for (int i = 0; i < bodies.Num(); i++) {
        const hxAFBody* b = bodies[i];
        const hxVec6& v = b->current->spatialVelocity;
        if (LinearPart(v).LengthSqr() > suspendVelocity.x * suspendVelocity.x) return false;
        if (AngularPart(v).LengthSqr() > suspendVelocity.y * suspendVelocity.y) return false;
        const hxVec3 linearAcceleration(b->acceleration[0], b->acceleration[1], b->acceleration[2]);
        const hxVec3 angularAcceleration(b->acceleration[3], b->acceleration[4], b->acceleration[5]);
        if (linearAcceleration.LengthSqr() > suspendAcceleration.x * suspendAcceleration.x) return false;
        if (angularAcceleration.LengthSqr() > suspendAcceleration.y * suspendAcceleration.y) return false;
    }
    return true;
}

void hxPhysics_AF::RemoveFrameConstraints() {
    // They were appended at the end of the auxiliary list for this step.
    const int keep = std::max(0, auxiliaryConstraints.Num() - frameConstraints.Num());
    auxiliaryConstraints.SetNum(keep, false);
    frameConstraints.SetNum(0, false);
}

void hxPhysics_AF::SwapStates() {
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* b = bodies[i];
        hxAFBodyState* swap = b->current;
        b->current = b->next;
        b->next = swap;
    }
}
