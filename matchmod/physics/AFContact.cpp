// Contact constraints and their friction: made by the figure for each touching surface, kept in
// its pool and reused from step to step. A contact pushes along its normal only; its friction
// is bounded by the contact's normal force.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/Physics_AF.h"

#include <algorithm>

namespace {

constexpr float CONTACT_EPSILON = 1e-6f;
// A body's sweep stops this far short of a surface, so a body lying on one is found this far
// above it: that part of a gap is never closed and must not become an approaching speed.
constexpr float SWEEP_CLEARANCE = 0.25f;
const hxVec4 COLOUR_WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// A row (d, r x d) of a force along d at the point r from the body's origin.
void ForceRow(hxMatX& rows, int row, const hxVec3& d, const hxVec3& r) {
    const hxVec3 t = r.Cross(d);
    const float values[6] = {d.x, d.y, d.z, t.x, t.y, t.z};
    for (int k = 0; k < 6; k++) rows[row][k] = values[k];
}

float RowTimesVelocity(const hxMatX& rows, int row, const hxVec6& v) {
    float sum = 0.0f;
    for (int k = 0; k < 6; k++) sum += rows[row][k] * v[k];
    return sum;
}

// Two directions of the plane normal to n; (1, 0, 0) first for a normal along z.
void PlaneDirections(const hxVec3& n, hxVec3& t1, hxVec3& t2) {
    const float d = n.x * n.x + n.y * n.y;
    t1 = hxVec3(1.0f, 0.0f, 0.0f);
    if (d != 0.0f) {
        const float s = hxMath::InvSqrt(d);
        t1 = hxVec3(-n.y * s, n.x * s, 0.0f);
    }
    t2 = t1.Cross(n);
}

float ContactFrictionScale(const hxPhysics_AF* physics) {
    if (physics != nullptr) return physics->CurrentContactFrictionScale();
    return af_contactFrictionScale.FloatValue() > 0.0f ? af_contactFrictionScale.FloatValue() : 1.0f;
}

// The direction in the contact plane, unit length (zero when it lies along the normal).
hxVec3 InContactPlane(const hxVec3& direction, const hxVec3& n) {
    return hxAFNormalized(direction - n * (direction * n));
}

}  // namespace

// =============================================================================================
// Contact
// =============================================================================================

hxAFConstraint_Contact::hxAFConstraint_Contact() : hxAFConstraint(rowStorage) {
    type = CONSTRAINT_CONTACT;
    name = "contact";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_Contact::Setup(hxAFBody* b1, hxAFBody* b2, const hxContactInfo& contactInfo,
                                   float invTimeStep) {
    body1 = b1;
    body2 = b2;
    contact = contactInfo;
    const hxVec3& p = contact.point;
    const hxVec3& n = contact.normal;

    J1.SetSize(1, 6);
    ForceRow(J1, 0, n, p - body1->current->worldOrigin);
    float w = RowTimesVelocity(J1, 0, body1->current->spatialVelocity);
    if (body2 != nullptr) {
        J2.SetSize(1, 6);
        ForceRow(J2, 0, -n, p - body2->current->worldOrigin);
        w += RowTimesVelocity(J2, 0, body2->current->spatialVelocity);
        c2[0] = 0.0f;
    }
    // Only body1's bouncyness counts; no correction of the depth. A gap still open may be closed
    // within the step, or the body would hover where the contact was found; the sweep's clearance
    // stays open, or a body lying still would keep a speed into the surface it never covers.
    const float gap = contact.separation - SWEEP_CLEARANCE;
    closingSpeed = gap > 0.0f && invTimeStep > 0.0f ? gap * invTimeStep : 0.0f;
    c1[0] = (body1->bouncyness > 0.0f ? -w * body1->bouncyness : 0.0f) + closingSpeed;
    e[0] = CONTACT_EPSILON;
    lo[0] = 0.0f;
    hi[0] = hxMath::INFINITE;
    boxConstraint = nullptr;
    boxIndex[0] = -1;
}

void hxAFConstraint_Contact::ApplyFriction(float invTimeStep) {
    float mu = body1->contactFriction;
    if (body2 != nullptr) mu = std::min(mu, body2->contactFriction);
    const float f = mu * ContactFrictionScale(physics);
    if (f <= 0.0f) return;

    if (!af_useImpulseFriction.BoolValue()) {
        frictionConstraint = &friction;
        frictionConstraint->Setup(this);
        if (physics != nullptr) frictionConstraint->Add(physics, invTimeStep);
        return;
    }

    // Impulse friction on body1 alone, opposing the tangential speed of its contact point.
    const hxAFBodyState& s1 = *body1->current;
    const hxVec3& n = contact.normal;
    const hxVec3 r = contact.point - s1.worldOrigin;
    const hxVec3 v = body1->LinearVelocity() + body1->AngularVelocity().Cross(r);
    const hxVec3 vt = v - n * (v * n);
    const float speedSqr = vt.LengthSqr();
    const hxVec3 d = hxAFNormalized(-vt);
    const float speed = speedSqr != 0.0f ? speedSqr * hxMath::InvSqrt(speedSqr) : 0.0f;
    const hxMat3 worldInverseInertia = s1.worldAxis.Transpose() * body1->inverseInertiaTensor * s1.worldAxis;
    const float denominator = body1->inverseMass + d * hxAFAxisTimes(worldInverseInertia, r.Cross(d)).Cross(r);
    if (denominator == 0.0f) return;
    const hxVec3 impulse = d * (speed * f / denominator);
    const hxVec3 angularImpulse = r.Cross(impulse);
    const float spatial[6] = {impulse.x, impulse.y, impulse.z, angularImpulse.x, angularImpulse.y, angularImpulse.z};
    float change[6];
    body1->InverseWorldSpatialInertiaMultiply(change, spatial);
    for (int k = 0; k < 6; k++) body1->current->spatialVelocity[k] += change[k];
}

void hxAFConstraint_Contact::DebugDraw() {
    const hxVec3& p = contact.point;
    const hxVec3& n = contact.normal;
    hxVec3 t1, t2;
    PlaneDirections(n, t1, t2);
    hxAFDrawLine(COLOUR_WHITE, p, p + n * 6.0f);
    hxAFDrawLine(COLOUR_WHITE, p - t1 * 2.0f, p + t1 * 2.0f);
    hxAFDrawLine(COLOUR_WHITE, p - t2 * 2.0f, p + t2 * 2.0f);
}

void hxAFConstraint_Contact::GetCenter(hxVec3& center) { center = contact.point; }

// =============================================================================================
// Contact friction
// =============================================================================================

hxAFConstraint_ContactFriction::hxAFConstraint_ContactFriction() : hxAFConstraint(rowStorage) {
    type = CONSTRAINT_FRICTION;
    name = "contactFriction";
    ResizeRows(2);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_ContactFriction::Setup(hxAFConstraint_Contact* owner) {
    contactConstraint = owner;
    body1 = owner->body1;
    body2 = owner->body2;
}

bool hxAFConstraint_ContactFriction::Add(hxPhysics_AF* phys, float) {
    physics = phys;
    const hxContactInfo& c = contactConstraint->GetContact();
    const hxVec3& n = c.normal;
    const hxVec3 r1 = c.point - body1->current->worldOrigin;
    const hxVec3 r2 = body2 != nullptr ? c.point - body2->current->worldOrigin : hxVec3(0.0f, 0.0f, 0.0f);
    float f = body1->contactFriction * phys->CurrentContactFrictionScale();

    hxVec3 directions[2];
    int frictionRows = 2;
    hxVec3 given;
    if (body1->GetFrictionDirection(given)) {
        frictionRows = 1;
        directions[0] = InContactPlane(given, n);
    } else {
        PlaneDirections(n, directions[0], directions[1]);
        if (body2 != nullptr) f = std::min(f, body2->contactFriction);
    }
    hxVec3 motor;
    const bool hasMotor = body1->GetContactMotorDirection(motor) && body1->contactMotorForce > 0.0f;
    const int rows = frictionRows + (hasMotor ? 1 : 0);

    // Every row of J1 and J2 is written below, so they are only sized.
    J1.SetSize(rows, 6);
    hxAFZero(c1, rows);
    if (body2 != nullptr) {
        J2.SetSize(rows, 6);
        hxAFZero(c2, rows);
    }
    hxAFZero(s, rows);
    hxAFZero(lm, rows);
    for (int i = 0; i < frictionRows; i++) {
        ForceRow(J1, i, directions[i], r1);
        if (body2 != nullptr) ForceRow(J2, i, -directions[i], r2);
        // Bounds as factors of the contact's normal force.
        lo[i] = -f;
        hi[i] = f;
        boxIndex[i] = 0;
    }
    boxConstraint = contactConstraint;
    if (hasMotor) {
        const int i = frictionRows;
        const hxVec3 m = InContactPlane(motor, n);
        ForceRow(J1, i, -m, r1);
        c1[i] = body1->contactMotorVelocity;
        if (body2 != nullptr) ForceRow(J2, i, m, r2);
        lo[i] = -body1->contactMotorForce;
        hi[i] = body1->contactMotorForce;
        boxIndex[i] = -1;
    }
    phys->AddFrameConstraint(this);
    return true;
}
