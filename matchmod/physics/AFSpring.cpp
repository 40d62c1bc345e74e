// The spring: a force along the line between an anchor of each body, with a shortest and a
// longest length. The force goes into the bodies' external forces; only the length limits are
// rows of the solve.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_AF.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

namespace {

// Applies a spring's pull or push directly to the bodies, and asks for a solver row only while its
// length is out of bounds. SetAnchor, SetSpring and SetLimit supply the settings; EvaluateRows
// then places both anchors in the world, measures length and speed between them, adds to
// externalForce and either writes a row or empties J1 and J2. hxAFTree::CalculateForces reads
// externalForce, so within a step the rows must be evaluated first. The far end follows body2,
// else the figure's master body, else stays fixed in the world.
const hxVec4 COLOUR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOUR_WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 COLOUR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 COLOUR_RED(1.0f, 0.0f, 0.0f, 1.0f);
constexpr int CIRCLE_STEPS = 10;

void DrawCircle(const hxVec4& colour, const hxVec3& origin, const hxVec3& normal, float radius) {
    if (gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugCircle(colour, origin, normal, radius, CIRCLE_STEPS, 0, false);
    }
}

// Floats 0 to 2 of externalForce are force and 3 to 5 torque about the body's origin. The values
// are added to what is there, so a second evaluation in one step would apply the spring twice.
void AddForceAt(hxAFBody* body, const hxVec3& arm, const hxVec3& force) {
    const hxVec3 torque = arm.Cross(force);
    hxVec6& f = body->current->externalForce;
    for (int k = 0; k < 3; k++) {
        f[k] += force[k];
        f[3 + k] += torque[k];
    }
}

}  // namespace

hxAFConstraint_Spring::hxAFConstraint_Spring(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    type = CONSTRAINT_SPRING;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(1);
    // BuildTrees therefore lists a spring with the auxiliary constraints.
    flags.primaryAllowed = false;
}

// Each anchor is kept in its body's space so that it moves with the body; without a body2 the
// second stays a world position. body1 must be set.
void hxAFConstraint_Spring::SetAnchor(const hxVec3& worldPosition1, const hxVec3& worldPosition2) {
    anchor1 = hxAFAxisTimes(body1->current->worldAxis, worldPosition1 - body1->current->worldOrigin);
    anchor2 = body2 != nullptr
                  ? hxAFAxisTimes(body2->current->worldAxis, worldPosition2 - body2->current->worldOrigin)
                  : worldPosition2;
}

void hxAFConstraint_Spring::SetSpring(float stretchConstant, float compressConstant, float dampingConstant,
                                      float rest) {
    stretch = stretchConstant;
    compress = compressConstant;
    damping = dampingConstant;
    restLength = rest;
}

// A maximum of zero or less means no upper limit, and a minimum of zero never acts because a
// length cannot be below it.
void hxAFConstraint_Spring::SetLimit(float minimum, float maximum) {
    minLength = minimum;
    maxLength = maximum;
}

namespace {

// The two world anchors; the second on the master (body2 or the figure's master body).
void SpringEnds(const hxAFConstraint_Spring& spring, hxAFBody* master, hxVec3& p1, hxVec3& p2) {
    p1 = spring.body1->current->worldOrigin + spring.anchor1 * spring.body1->current->worldAxis;
    p2 = master != nullptr ? master->current->worldOrigin + spring.anchor2 * master->current->worldAxis
                           : spring.anchor2;
}

// physics may still be null, and then the second anchor is taken as a world position.
hxAFBody* MasterOf(const hxAFConstraint_Spring& spring) {
    if (spring.body2 != nullptr) return spring.body2;
    return spring.physics != nullptr ? spring.physics->MasterBody() : nullptr;
}

}  // namespace

void hxAFConstraint_Spring::EvaluateRows(float invTimeStep) {
    hxAFBody* master = MasterOf(*this);
    hxVec3 p1, p2;
    SpringEnds(*this, master, p1, p2);
    const hxVec3 arm1 = p1 - body1->current->worldOrigin;
    // An anchor's speed is its body's linear velocity plus the part that comes from spinning about
    // the origin.
    const hxVec3 q1 = body1->LinearVelocity() + body1->AngularVelocity().Cross(arm1);
    hxVec3 q2(0.0f, 0.0f, 0.0f);
    hxVec3 arm2(0.0f, 0.0f, 0.0f);
    if (master != nullptr) {
        arm2 = p2 - master->current->worldOrigin;
        q2 = master->LinearVelocity() + master->AngularVelocity().Cross(arm2);
    }

    const hxVec3 d = p2 - p1;
    const float lengthSqr = d * d;
    float dampingForce = 0.0f;
    float length = 0.0f;
    hxVec3 n(0.0f, 0.0f, 0.0f);
    // Anchors at the same point give no direction: n stays zero, the force comes out as zero and
    // no division by zero takes place.
    if (lengthSqr != 0.0f) {
        const float inverse = hxMath::InvSqrt(lengthSqr);
        dampingForce = damping * std::fabs((q2 - q1) * d) / lengthSqr;
        length = lengthSqr * inverse;
        n = d * inverse;
    }

    // A quadratic law; a constant of zero or less switches that side off, damping included.
    float k;
    hxVec3 force;
    if (length > restLength) {
        k = stretch;
        const float stretched = length - restLength;
        // The force on body1 points to the other anchor when stretched and away from it when
        // compressed. With rest length 10 and both constants 5, a length of 12 pulls with 5 * 2 *
        // 2 = 20 and one of 7 pushes with 5 * 3 * 3 = 45, less the damping.
        force = n * (k * stretched * stretched - dampingForce);
    } else {
        k = compress;
        const float compressed = restLength - length;
        force = -(n * (k * compressed * compressed - dampingForce));
    }
    if (k > 0.0f) {
        AddForceAt(body1, arm1, force);
        // The opposite force goes to the figure's master body too, whereas the limit row below has
        // a second half only for a body2.
        if (master != nullptr) AddForceAt(master, arm2, -force);
    }

    float beyond;
    hxVec3 rowDirection;
    if (length < minLength) {
        // The row points the way body1 has to move: away from the other anchor when too short,
        // towards it when too long. A minimum of 8 and a length of 6 give beyond = 2.
        beyond = minLength - length;
        rowDirection = -n;
    } else if (maxLength > 0.0f && length > maxLength) {
        beyond = length - maxLength;
        rowDirection = n;
    } else {
        // Inside the limits: no row this step.
        J1.SetSize(0, 0);
        J2.SetSize(0, 0);
        c1[0] = hxAFClampCorrection(c1[0]);
        return;
    }
    const hxVec3 t1 = arm1.Cross(rowDirection);
    J1.SetSize(1, 6);
    const float row1[6] = {rowDirection.x, rowDirection.y, rowDirection.z, t1.x, t1.y, t1.z};
    for (int i = 0; i < 6; i++) J1[0][i] = row1[i];
    if (body2 != nullptr) {
        const hxVec3 t2 = (p2 - body2->current->worldOrigin).Cross(-rowDirection);
        J2.SetSize(1, 6);
        const float row2[6] = {-rowDirection.x, -rowDirection.y, -rowDirection.z, t2.x, t2.y, t2.z};
        for (int i = 0; i < 6; i++) J2[0][i] = row2[i];
    }
    c1[0] = hxAFClampCorrection(-AF_ERROR_CORRECTION * invTimeStep * beyond);
    // A lower bound of zero makes the limit one-sided, so it cannot hold the spring at its limit
    // against a return.
    lo[0] = 0.0f;
}

void hxAFConstraint_Spring::DebugDraw() {
    hxVec3 p1, p2;
    SpringEnds(*this, MasterOf(*this), p1, p2);
    const hxVec3 d = p2 - p1;
    const hxVec3 m = p1 + d * 0.5f;
    const float lengthSqr = d.LengthSqr();
    const float length = lengthSqr != 0.0f ? lengthSqr * hxMath::InvSqrt(lengthSqr) : 0.0f;
    const hxVec3 n = hxAFNormalized(d);
    hxAFDrawLine(COLOUR_GREEN, p1, p2);
    // Lengths are drawn centred on the spring's midpoint: a rest length of 10 puts a circle 5
    // units to either side, whatever the present length.
    DrawCircle(COLOUR_WHITE, m + n * (0.5f * restLength), n, 1.0f);
    DrawCircle(COLOUR_WHITE, m - n * (0.5f * restLength), n, 1.0f);
    if (restLength > length) {
        hxAFDrawLine(COLOUR_WHITE, p2, m + n * (0.5f * restLength));
        hxAFDrawLine(COLOUR_WHITE, p1, m - n * (0.5f * restLength));
    }
    if (minLength > 0.0f) {
        DrawCircle(COLOUR_BLUE, m + n * (0.5f * minLength), n, 2.0f);
        DrawCircle(COLOUR_BLUE, m - n * (0.5f * minLength), n, 2.0f);
    }
    if (maxLength > 0.0f) {
        DrawCircle(COLOUR_RED, m + n * (0.5f * maxLength), n, 2.0f);
        DrawCircle(COLOUR_RED, m - n * (0.5f * maxLength), n, 2.0f);
    }
}

void hxAFConstraint_Spring::Translate(const hxVec3& translation) {
    if (body2 == nullptr) anchor2 += translation;
}

// Only a world anchor has to turn; anchors in a body's space follow the body.
void hxAFConstraint_Spring::Rotate(const hxRotation& rotation) {
    if (body2 == nullptr) anchor2 = rotation.GetOrigin() + (anchor2 - rotation.GetOrigin()) * rotation.ToMat3();
}

void hxAFConstraint_Spring::GetCenter(hxVec3& center) {
    hxVec3 p1, p2;
    SpringEnds(*this, MasterOf(*this), p1, p2);
    center = (p1 + p2) * 0.5f;
}

void hxAFConstraint_Spring::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(anchor1);
    savefile->WriteVec3(anchor2);
    for (float v : {stretch, compress, damping, restLength, minLength, maxLength}) savefile->WriteFloat(v);
}

void hxAFConstraint_Spring::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(anchor1);
    savefile->ReadVec3(anchor2);
    // The list holds pointers because a braced list of the floats would hold copies, and the
    // values read would be lost. The order must match Save.
    for (float* v : {&stretch, &compress, &damping, &restLength, &minLength, &maxLength}) savefile->ReadFloat(*v);
}
