// The hinge, its friction and its steering: a hinge keeps body1 turning about one axis of body2
// (or of the world); it owns a cone limit, a steering and a friction sub-constraint.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_AF.h"

#include <algorithm>

namespace {

// Ties two bodies, or one body and the world, so that one turn stays free, by writing constraint
// rows and correction terms for the figure to solve. The setters take world-space points and
// directions and store them in each body's own frame; EvaluateRows turns them back with the
// current poses, fills three anchor rows and two axis rows, then lets the steering or the cone
// limit add its own. ApplyFriction is a separate step that either changes the bodies' spin
// directly or adds a friction row bounded by the hinge's multipliers. Friction and steering keep a
// plain pointer to the hinge, which must outlive them.
const hxVec4 COLOUR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);

hxVec3 AngularVelocityOf(const hxAFBody* body) { return body->AngularVelocity(); }

// Components 3 to 5 of the spatial velocity hold the turn rate. The first three are left alone, so
// linear motion does not change.
void SetAngularVelocity(hxAFBody* body, const hxVec3& w) {
    hxVec6& v = body->current->spatialVelocity;
    v[3] = w.x;
    v[4] = w.y;
    v[5] = w.z;
}

// An angular row (0, 0, 0, d).
void AngularRow(hxMatX& rows, int row, const hxVec3& d) {
    // The linear half is zeroed here, so callers that have only sized the matrix, as friction and
    // steering do, need not clear it first.
    for (int k = 0; k < 3; k++) {
        rows[row][k] = 0.0f;
        rows[row][3 + k] = d[k];
    }
}

}  // namespace

// =============================================================================================
// Hinge
// =============================================================================================

hxAFConstraint_Hinge::hxAFConstraint_Hinge(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    // Five rows: three hold the anchors together and two keep the axes parallel. EvaluateRows must
    // fill exactly this many.
    InitJoint(CONSTRAINT_HINGE, constraintName, b1, b2, 5);
    // The hinge angle counts from the pose the two bodies have now.
    if (body1 != nullptr) {
        // body1's orientation as seen from body2, so turning both bodies together does not count
        // as hinge movement.
        relativeAxis = body2 != nullptr ? body1->current->worldAxis * body2->current->worldAxis.Transpose()
                                        : body1->current->worldAxis;
    }
}

hxAFConstraint_Hinge::~hxAFConstraint_Hinge() {
    delete coneLimit;
    delete frictionConstraint;
    delete steering;
}

// Stores one world point in both frames, so the position error is zero in the present pose. Needs
// a body1. Without a body2, anchor2 stays a world position.
void hxAFConstraint_Hinge::SetAnchor(const hxVec3& worldPosition) {
    anchor1 = hxAFAxisTimes(body1->current->worldAxis, worldPosition - body1->current->worldOrigin);
    anchor2 = body2 != nullptr
                  ? hxAFAxisTimes(body2->current->worldAxis, worldPosition - body2->current->worldOrigin)
                  : worldPosition;
    // The cone has its own copy of the anchor and would keep the old apex without this.
    if (coneLimit != nullptr) coneLimit->SetAnchor(anchor2);
}

// Stores the same unit direction in both frames, so the axes count as aligned in the present pose.
// The zero of GetAngle does not move, since relativeAxis is left as it was.
void hxAFConstraint_Hinge::SetAxis(const hxVec3& worldAxis) {
    const hxVec3 d = hxAFNormalized(worldAxis);
    axis1 = hxAFAxisTimes(body1->current->worldAxis, d);
    axis2 = body2 != nullptr ? hxAFAxisTimes(body2->current->worldAxis, d) : d;
}

hxVec3 hxAFConstraint_Hinge::GetWorldAnchor() const {
    if (body2 == nullptr) return anchor2;
    return body2->current->worldOrigin + anchor2 * body2->current->worldAxis;
}

hxVec3 hxAFConstraint_Hinge::GetWorldAxis() const {
    return body2 != nullptr ? axis2 * body2->current->worldAxis : axis2;
}

// Takes world directions and stores the cone axis relative to body2 and body1Axis relative to
// body1. An existing cone is set up again rather than replaced. A steering, if there is one, stays
// and keeps precedence in EvaluateRows.
void hxAFConstraint_Hinge::SetLimit(const hxVec3& coneAxis, float coneAngle, const hxVec3& body1Axis) {
    if (coneLimit == nullptr) {
        coneLimit = new hxAFConstraint_ConeLimit;
        coneLimit->physics = physics;
    }
    const hxVec3 axis = body2 != nullptr ? hxAFAxisTimes(body2->current->worldAxis, coneAxis) : coneAxis;
    // Uses the current anchor2; a later SetAnchor passes the new one on.
    coneLimit->Setup(body1, body2, anchor2, axis, coneAngle, hxAFAxisTimes(body1->current->worldAxis, body1Axis));
}

void hxAFConstraint_Hinge::SetNoLimit() {
    delete coneLimit;
    coneLimit = nullptr;
}

// Has no effect before SetLimit has made a cone; the value is not remembered.
void hxAFConstraint_Hinge::SetLimitEpsilon(float e2) {
    if (coneLimit != nullptr) coneLimit->SetEpsilon(e2);
}

// Switches the hinge from limited to steered: the cone is dropped, and the steering is made on the
// first call and reused afterwards. Degrees are measured as in GetAngle.
void hxAFConstraint_Hinge::SetSteerAngle(float degrees) {
    delete coneLimit;
    coneLimit = nullptr;
    if (steering == nullptr) {
        steering = new hxAFConstraint_HingeSteering;
        steering->Setup(this);
    }
    steering->SetSteerAngle(degrees);
}

// Ignored until SetSteerAngle has created the steering, so the angle has to be set first.
void hxAFConstraint_Hinge::SetSteerSpeed(float speed) {
    if (steering != nullptr) steering->SetSteerSpeed(speed);
}

float hxAFConstraint_Hinge::GetAngle() const {
    // Without a body2 the world's axis, the identity, stands in for body2's.
    const hxMat3& axis2World = body2 != nullptr ? body2->current->worldAxis : hxMat3::IDENTITY;
    // The present relative orientation times the inverse of the stored one: the identity in the
    // starting pose, and otherwise just the turn made since.
    const hxMat3 turn = body1->current->worldAxis * axis2World.Transpose() * relativeAxis.Transpose();
    const hxRotation rotation = turn.ToRotation();
    const float angle = rotation.GetAngle();
    // A rotation vector pointing against axis1 describes the same turn seen from the other side,
    // so the sign is flipped to keep the angle counted about axis1.
    return rotation.GetVec() * axis1 < 0.0f ? -angle : angle;
}

float hxAFConstraint_Hinge::GetFriction() const {
    // A positive forced value replaces the hinge's own friction and skips scaling altogether.
    // Otherwise the figure's scale applies, and a hinge outside a figure falls back on the cvar,
    // or on 1 if that is not positive.
    if (af_forceFriction.FloatValue() > 0.0f) return af_forceFriction.FloatValue();
    if (physics != nullptr) return friction * physics->CurrentJointFrictionScale();
    return friction * (af_jointFrictionScale.FloatValue() > 0.0f ? af_jointFrictionScale.FloatValue() : 1.0f);
}

void hxAFConstraint_Hinge::EvaluateRows(float invTimeStep) {
    const hxAFBodyState& s1 = *body1->current;
    const hxVec3 a1 = axis1 * s1.worldAxis;
    hxVec3 u, v;
    // Two directions normal to the axis. A relative turn about either would tilt the hinge, so
    // each gets a row; the turn about a1 itself gets none.
    hxAFPerpendicularPair(a1, u, v);
    const hxVec3 x1 = anchor1 * s1.worldAxis;
    const hxVec3 p1 = s1.worldOrigin + x1;
    // Starting values for a hinge to the world, where anchor2 and axis2 are already in world
    // space. The x values are lever arms from a body's origin, the p values world points.
    hxVec3 x2 = anchor2;
    hxVec3 p2 = anchor2;
    hxVec3 a2 = axis2;
    if (const hxAFBody* master = Master()) {
        x2 = anchor2 * master->current->worldAxis;
        p2 = master->current->worldOrigin + x2;
        a2 = axis2 * master->current->worldAxis;
    }
    const float k = -AF_ERROR_CORRECTION * invTimeStep;

    // On the stack: a step's point rows need no allocation.
    alignas(16) float rowData[20];   // 3 x 6, in whole groups of four
    // The 18 floats of a 3 x 6 matrix are rounded up to 20. The buffer serves both bodies in turn,
    // so body1's rows must be copied into J1 before it is refilled for body2.
    hxMatX rows(3, 6, rowData);
    hxAFPointRows(rows, x1, 1.0f);
    hxAFZero(J1, 5, 6);
    for (int i = 0; i < 3; i++) {
        for (int col = 0; col < 6; col++) J1[i][col] = rows[i][col];
    }
    AngularRow(J1, 3, u);
    AngularRow(J1, 4, v);
    // Stays zero without a body2, since the world has no velocity to solve for.
    hxAFZero(J2, 5, 6);
    if (body2 != nullptr) {
        hxAFPointRows(rows, x2, -1.0f);
        for (int i = 0; i < 3; i++) {
            for (int col = 0; col < 6; col++) J2[i][col] = rows[i][col];
        }
        AngularRow(J2, 3, -u);
        AngularRow(J2, 4, -v);
    }

    const hxVec3 error = p2 - p1;
    // The cross product is zero when both axes agree and otherwise points along the turn that
    // separates them; its parts along u and v become the corrections of rows 3 and 4.
    const hxVec3 w = a1.Cross(a2);
    c1.SetSize(5);
    for (int i = 0; i < 3; i++) c1[i] = hxAFClampCorrection(k * error[i]);
    c1[3] = hxAFClampCorrection(k * (w * u));
    c1[4] = hxAFClampCorrection(k * (w * v));

    // A steering wins over a cone limit; outside a figure neither has anywhere to add its row.
    if (physics == nullptr) return;
    if (steering != nullptr) {
        steering->Add(physics, invTimeStep);
    } else if (coneLimit != nullptr) {
        coneLimit->Add(physics, invTimeStep);
    }
}

void hxAFConstraint_Hinge::ApplyFriction(float invTimeStep) {
    const float f = GetFriction();
    if (f <= 0.0f) return;
    if (af_useImpulseFriction.BoolValue() || af_useJointImpulseFriction.BoolValue()) {
        // Removes the fraction f of the relative spin, shared out by inverse mass. With f 0.5,
        // both inverse masses 1 and a relative spin of 4, w becomes 4 * 0.5 / 2 = 1; body1 loses
        // 1, body2 gains 1, and 2 remains.
        hxVec3 w = AngularVelocityOf(body1);
        float m = body1->inverseMass;
        if (body2 != nullptr) {
            w -= AngularVelocityOf(body2);
            m += body2->inverseMass;
        }
        w *= f / m;
        SetAngularVelocity(body1, AngularVelocityOf(body1) - w * body1->inverseMass);
        if (body2 != nullptr) SetAngularVelocity(body2, AngularVelocityOf(body2) + w * body2->inverseMass);
        return;
    }
    // Made on first use, so a hinge without friction, or with impulse friction, never allocates
    // one.
    if (frictionConstraint == nullptr) {
        frictionConstraint = new hxAFConstraint_HingeFriction;
        frictionConstraint->Setup(this);
    }
    if (physics != nullptr) frictionConstraint->Add(physics, invTimeStep);
}

void hxAFConstraint_Hinge::DebugDraw() {
    const hxAFBodyState& s1 = *body1->current;
    const hxVec3 c = s1.worldOrigin + anchor1 * s1.worldAxis;
    const hxVec3 a = axis1 * s1.worldAxis;
    hxVec3 u, v;
    hxAFPerpendicularPair(a, u, v);
    // The arrow is the axis, 8 units long and centred on the anchor; the two shorter lines are the
    // directions whose rows EvaluateRows constrains.
    hxAFDrawArrow(COLOUR_BLUE, c - a * 4.0f, c + a * 4.0f, 1);
    hxAFDrawLine(COLOUR_BLUE, c - u * 2.0f, c + u * 2.0f);
    hxAFDrawLine(COLOUR_BLUE, c - v * 2.0f, c + v * 2.0f);
    if (af_showLimits.BoolValue() && coneLimit != nullptr) coneLimit->DebugDraw();
}

void hxAFConstraint_Hinge::Translate(const hxVec3& translation) {
    // With a body2 the anchor is relative to that body and moves along with it; only a world
    // anchor has to be shifted.
    if (body2 == nullptr) anchor2 += translation;
    if (coneLimit != nullptr) coneLimit->Translate(translation);
}

void hxAFConstraint_Hinge::Rotate(const hxRotation& rotation) {
    if (body2 == nullptr) {
        const hxMat3& m = rotation.ToMat3();
        // Turns the anchor about the rotation's origin: with origin (10, 0, 0), a half turn about
        // z takes (12, 0, 0) to (8, 0, 0). The axis is a direction, so it turns without the
        // origin.
        anchor2 = rotation.GetOrigin() + (anchor2 - rotation.GetOrigin()) * m;
        axis2 = axis2 * m;
    }
    if (coneLimit != nullptr) coneLimit->Rotate(rotation);
}

void hxAFConstraint_Hinge::GetCenter(hxVec3& center) {
    center = body1->current->worldOrigin + anchor1 * body1->current->worldAxis;
}

// Each optional sub-constraint is preceded by a flag telling Restore whether its data follows. The
// order here and in Restore must stay the same.
void hxAFConstraint_Hinge::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(anchor1);
    savefile->WriteVec3(anchor2);
    savefile->WriteVec3(axis1);
    savefile->WriteVec3(axis2);
    savefile->WriteMat3(relativeAxis);
    savefile->WriteFloat(friction);
    savefile->WriteBool(coneLimit != nullptr);
    if (coneLimit != nullptr) coneLimit->Save(savefile);
    savefile->WriteBool(steering != nullptr);
    if (steering != nullptr) steering->Save(savefile);
    savefile->WriteBool(frictionConstraint != nullptr);
    if (frictionConstraint != nullptr) frictionConstraint->Save(savefile);
}

void hxAFConstraint_Hinge::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(anchor1);
    savefile->ReadVec3(anchor2);
    savefile->ReadVec3(axis1);
    savefile->ReadVec3(axis2);
    savefile->ReadMat3(relativeAxis);
    savefile->ReadFloat(friction);

    // A false flag leaves a sub-constraint the hinge already has as it is.
    bool present = false;
    savefile->ReadBool(present);
    if (present) {
        if (coneLimit == nullptr) coneLimit = new hxAFConstraint_ConeLimit;
        coneLimit->physics = physics;
        coneLimit->Restore(savefile);
    }
    present = false;
    savefile->ReadBool(present);
    if (present) {
        if (steering == nullptr) steering = new hxAFConstraint_HingeSteering;
        // The steering's own data holds no pointers, so the hinge and its bodies are attached
        // again here, after the base Restore has run.
        steering->joint = this;
        steering->body1 = body1;
        steering->body2 = body2;
        steering->Restore(savefile);
    }
    present = false;
    savefile->ReadBool(present);
    if (present) {
        if (frictionConstraint == nullptr) frictionConstraint = new hxAFConstraint_HingeFriction;
        frictionConstraint->joint = this;
        frictionConstraint->body1 = body1;
        frictionConstraint->body2 = body2;
        frictionConstraint->Restore(savefile);
    }
}

// =============================================================================================
// Friction and steering
// =============================================================================================

hxAFConstraint_HingeFriction::hxAFConstraint_HingeFriction() {
    type = CONSTRAINT_FRICTION;
    name = "hingeFriction";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_HingeFriction::Setup(hxAFConstraint_Hinge* owner) {
    joint = owner;
    body1 = owner->body1;
    body2 = owner->body2;
}

bool hxAFConstraint_HingeFriction::Add(hxPhysics_AF* phys, float) {
    physics = phys;
    float sum = 0.0f;
    // The length of the hinge's multiplier vector, as sum / sqrt(sum); the zero test keeps InvSqrt
    // away from 0. Multipliers (3, 4, 0, 0, 0) give 25 * 0.2 = 5, and with friction 0.5 the row
    // may act between -2.5 and 2.5.
    for (int i = 0; i < joint->lm.GetSize(); i++) sum += joint->lm[i] * joint->lm[i];
    const float forces = sum != 0.0f ? sum * hxMath::InvSqrt(sum) : 0.0f;
    const float bound = forces * joint->GetFriction();
    // A bound of zero (or below, which no bounds could hold) adds nothing.
    if (!(bound > 0.0f)) return false;
    lo[0] = -bound;
    hi[0] = bound;
    J1.SetSize(1, 6);
    // One row along the hinge axis, the turn the hinge's own five rows leave free.
    AngularRow(J1, 0, joint->axis1 * body1->current->worldAxis);
    if (body2 != nullptr) {
        J2.SetSize(1, 6);
        AngularRow(J2, 0, -(joint->axis2 * body2->current->worldAxis));
    }
    phys->AddFrameConstraint(this);
    return true;
}

// Named like the friction, as the figure declarations have always seen it; its type is its own.
hxAFConstraint_HingeSteering::hxAFConstraint_HingeSteering() {
    type = CONSTRAINT_HINGESTEERING;
    name = "hingeFriction";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_HingeSteering::Setup(hxAFConstraint_Hinge* owner) {
    joint = owner;
    // The bodies are copied, while the axes and the angle are read from the hinge on each Add.
    body1 = owner->body1;
    body2 = owner->body2;
}

bool hxAFConstraint_HingeSteering::Add(hxPhysics_AF* phys, float invTimeStep) {
    physics = phys;
    const float angle = joint->GetAngle();
    J1.SetSize(1, 6);
    AngularRow(J1, 0, joint->axis1 * body1->current->worldAxis);
    if (body2 != nullptr) {
        J2.SetSize(1, 6);
        AngularRow(J2, 0, -(joint->axis2 * body2->current->worldAxis));
    }
    // steerSpeed caps the change per step in degrees; 0 means no cap. From 10 to a target of 30
    // with speed 5, delta is 5, and at 60 steps a second the row asks for 5 * 0.01745 * 60, about
    // 5.24 radians a second.
    float delta = steerAngle - angle;
    if (steerSpeed != 0.0f) delta = delta > steerSpeed ? steerSpeed : std::max(delta, -steerSpeed);
    // Not clamped: the steering may turn as fast as it asks.
    c1[0] = delta * hxMath::DEG_TO_RAD * invTimeStep;
    phys->AddFrameConstraint(this);
    return true;
}

// Writes three floats without the base class data; Restore reads them in the same order.
void hxAFConstraint_HingeSteering::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(steerAngle);
    savefile->WriteFloat(steerSpeed);
    savefile->WriteFloat(epsilon);
}

void hxAFConstraint_HingeSteering::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(steerAngle);
    savefile->ReadFloat(steerSpeed);
    savefile->ReadFloat(epsilon);
}
