// The joint kinds: fixed, ball-and-socket and universal joints with their owned limits and
// friction. The cylindrical joint is declared only and has no code of its own.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_AF.h"

#include <cmath>

namespace {

// Fills the constraint rows that hold a body rigidly, at a point, or at a point with coupled
// shafts, against a second body or the world. Setters convert world-space input into the bodies'
// frames; for a joint without a body2, the second side is kept in world space and has to be moved
// by Translate and Rotate. On each evaluation the stored values are turned back with the current
// poses, the gap between both sides becomes a clamped correction, and a cone or pyramid limit may
// then add its row. The ball and universal joints share the helpers for anchors and friction and
// own at most one limit at a time, since setting one deletes the other.
const hxVec4 COLOUR_RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 COLOUR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOUR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 COLOUR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);

hxVec3 AngularVelocityOf(const hxAFBody* body) { return body->AngularVelocity(); }

// Writes only the angular half of the spatial velocity, components 3 to 5; the linear half keeps
// its value.
void SetAngularVelocity(hxAFBody* body, const hxVec3& w) {
    hxVec6& v = body->current->spatialVelocity;
    v[3] = w.x;
    v[4] = w.y;
    v[5] = w.z;
}

// Joint friction acting as an impulse on the bodies' relative rotation.
void ImpulseJointFriction(hxAFBody* body1, hxAFBody* body2, float f) {
    // The relative spin falls to 1 - f of what it was. With f 0.25, inverse masses 1 and 3 and a
    // relative spin of 8, w becomes 8 * 0.25 / 4 = 0.5; body1 loses 0.5 and body2 gains 1.5, which
    // leaves 6. Without a body2, body1 takes the whole change.
    hxVec3 w = AngularVelocityOf(body1);
    float m = body1->inverseMass;
    if (body2 != nullptr) {
        w -= AngularVelocityOf(body2);
        m += body2->inverseMass;
    }
    w *= f / m;
    SetAngularVelocity(body1, AngularVelocityOf(body1) - w * body1->inverseMass);
    if (body2 != nullptr) SetAngularVelocity(body2, AngularVelocityOf(body2) + w * body2->inverseMass);
}

// The effective joint friction: the forced value, or the joint's own times the figure's scale.
float EffectiveJointFriction(float friction, const hxPhysics_AF* physics) {
    // The forced value wins unscaled when positive. The cvar scale is consulted only for a joint
    // outside a figure, and a scale of zero or less there counts as 1.
    if (af_forceFriction.FloatValue() > 0.0f) return af_forceFriction.FloatValue();
    if (physics != nullptr) return friction * physics->CurrentJointFrictionScale();
    return friction * (af_jointFrictionScale.FloatValue() > 0.0f ? af_jointFrictionScale.FloatValue() : 1.0f);
}

// The lines follow the world's axes, 10 units each, so the cross marks a place and shows nothing
// of the body's orientation.
void ThreeBlueCrossLines(const hxVec3& a) {
    hxAFDrawLine(COLOUR_BLUE, a - hxVec3(5, 0, 0), a + hxVec3(5, 0, 0));
    hxAFDrawLine(COLOUR_BLUE, a - hxVec3(0, 5, 0), a + hxVec3(0, 5, 0));
    hxAFDrawLine(COLOUR_BLUE, a - hxVec3(0, 0, 5), a + hxVec3(0, 0, 5));
}

// Where a point or direction held in the master's frame lies in the world.
struct MasterFrame {
    // The defaults describe the world itself. Callers test present before using the frame, because
    // without a master their stored values are world values already.
    bool present = false;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
};

// Copies the pose, so the result does not follow the body if it moves afterwards.
MasterFrame FrameOf(const hxAFBody* master) {
    MasterFrame frame;
    if (master != nullptr) {
        frame.present = true;
        frame.origin = master->current->worldOrigin;
        frame.axis = master->current->worldAxis;
    }
    return frame;
}

// The universal joint's body2 cross axis turned by the twist between the shafts, so that it is
// compared with body1's in the same plane.
hxVec3 TurnedCrossAxis(const hxVec3& s1, const hxVec3& s2, const hxVec3& d2) {
    const hxVec3 cross = s1.Cross(s2);
    // Parallel shafts span no plane and give no axis to turn about, and normalizing the zero
    // vector would be meaningless; d2 is used as it is.
    if (cross.LengthSqr() == 0.0f) return d2;
    const hxVec3 v = hxAFNormalized(cross);
    // Two frames that share v, the normal of both shafts; the first starts from s1, the second
    // from the reversed s2, because the shafts point opposite ways when the joint is straight.
    const hxMat3 m1(s1, v, v.Cross(s1));
    const hxMat3 m2(-s2, v, v.Cross(-s2));
    // Reads d2 in the second frame and rebuilds it in the first, which carries -s2 onto s1 and
    // leaves v fixed. With s1 (1, 0, 0) and s2 (0, 1, 0), v is (0, 0, 1), and a d2 of (1, 0, 0),
    // normal to s2, becomes (0, 1, 0), normal to s1.
    return d2 * (m2.Transpose() * m1);
}

// The anchor in each body's frame (the world's for a joint to the world), which the joint's
// limits take as their own.
template <class Joint>
void SetJointAnchor(Joint& joint, const hxVec3& worldPosition) {
    const hxAFBodyState& s1 = *joint.body1->current;
    // Both anchors describe the same world point, so the joint has no position error right after
    // this call.
    joint.anchor1 = hxAFAxisTimes(s1.worldAxis, worldPosition - s1.worldOrigin);
    joint.anchor2 = joint.body2 != nullptr ? hxAFAxisTimes(joint.body2->current->worldAxis,
                                                           worldPosition - joint.body2->current->worldOrigin)
                                           : worldPosition;
    // Has to follow the assignment of anchor2, as the limits work from the anchor passed to them.
    if (joint.coneLimit != nullptr) joint.coneLimit->SetAnchor(joint.anchor2);
    if (joint.pyramidLimit != nullptr) joint.pyramidLimit->SetAnchor(joint.anchor2);
}

}  // namespace

// =============================================================================================
// Fixed
// =============================================================================================

hxAFConstraint_Fixed::hxAFConstraint_Fixed(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    // Six rows, three for position and three for orientation, leave no relative movement free.
    InitJoint(CONSTRAINT_FIXED, constraintName, b1, b2, 6);
    CaptureOffset();
}

// Takes the present pose as the one to hold: body1's origin and orientation relative to body2, or
// in the world without one. EvaluateRows corrects any later departure from it.
void hxAFConstraint_Fixed::CaptureOffset() {
    // Without a body1 there is no pose to keep; the defaults stand.
    if (body1 == nullptr) return;
    const hxAFBodyState& s1 = *body1->current;
    if (body2 != nullptr) {
        const hxAFBodyState& s2 = *body2->current;
        offset = hxAFAxisTimes(s2.worldAxis, s1.worldOrigin - s2.worldOrigin);
        relativeAxis = s1.worldAxis * s2.worldAxis.Transpose();
    } else {
        offset = s1.worldOrigin;
        relativeAxis = s1.worldAxis;
    }
}

void hxAFConstraint_Fixed::SetBody1(hxAFBody* body) {
    // An unchanged body returns before the capture; otherwise drift between the two bodies would
    // be accepted as the new pose to hold.
    if (body1 == body) return;
    body1 = body;
    // The stored offset belongs to the former pair of bodies, so it is measured anew before the
    // figure is told of the change.
    CaptureOffset();
    if (physics != nullptr) physics->SetChanged();
}

void hxAFConstraint_Fixed::SetBody2(hxAFBody* body) {
    if (body2 == body) return;
    body2 = body;
    // The frame of reference itself has changed here, so both the offset and the relative
    // orientation must be taken again.
    CaptureOffset();
    if (physics != nullptr) physics->SetChanged();
}

void hxAFConstraint_Fixed::EvaluateRows(float invTimeStep) {
    const MasterFrame master = FrameOf(Master());
    // Without a master, offset and relativeAxis already are the world pose to reach.
    hxVec3 a2(0.0f, 0.0f, 0.0f);
    hxVec3 targetOrigin = offset;
    hxMat3 targetAxis = relativeAxis;
    if (master.present) {
        a2 = offset * master.axis;
        targetOrigin = a2 + master.origin;
        targetAxis = relativeAxis * master.axis;
    }

    // The rows read body1's linear and angular velocity directly, as the joint holds body1's own
    // origin and has no lever arm on that side.
    J1.Identity(6, 6);
    hxAFZero(J2, 6, 6);
    if (body2 != nullptr) {
        // The cross product matrix of a2. Together with the -1 entries, a row reads minus the
        // velocity of the point that body2 carries at a2. For a2 (2, 0, 0) and a spin of (0, 0, 3)
        // that point moves at (0, 6, 0), and the block gives (0, -6, 0).
        const float skew[3][3] = {{0.0f, -a2.z, a2.y}, {a2.z, 0.0f, -a2.x}, {-a2.y, a2.x, 0.0f}};
        for (int i = 0; i < 3; i++) {
            J2[i][i] = -1.0f;
            J2[3 + i][3 + i] = -1.0f;
            for (int k = 0; k < 3; k++) J2[i][3 + k] = skew[i][k];
        }
    }

    const hxAFBodyState& s1 = *body1->current;
    const float k = invTimeStep * AF_ERROR_CORRECTION;
    const hxVec3 positionError = targetOrigin - s1.worldOrigin;
    // The world-space turn that takes body1's present orientation to the wanted one; it is the
    // identity when they agree.
    const hxRotation turn = (s1.worldAxis.Transpose() * targetAxis).ToRotation();
    // Axis times angle, with degrees converted to radians to match the angular velocity the rows
    // work on.
    const hxVec3 angular = turn.GetVec() * (k * hxMath::DEG_TO_RAD * turn.GetAngle());
    c1.SetSize(6);
    for (int i = 0; i < 3; i++) {
        // Clamped per component, so a large error is worked off over several steps instead of in
        // one jump.
        c1[i] = hxAFClampCorrection(-k * positionError[i]);
        c1[3 + i] = hxAFClampCorrection(angular[i]);
    }
}

void hxAFConstraint_Fixed::DebugDraw() {
    if (body1 == nullptr) return;
    const hxAFBody* master = Master();
    // Without a master the line runs to the world's origin.
    const hxVec3 end = master != nullptr ? master->current->worldOrigin : hxVec3(0.0f, 0.0f, 0.0f);
    hxAFDrawLine(COLOUR_RED, body1->current->worldOrigin, end);
}

void hxAFConstraint_Fixed::Translate(const hxVec3& translation) {
    // With a body2 the offset is relative to that body and needs no shift.
    if (body2 == nullptr) offset += translation;
}

void hxAFConstraint_Fixed::Rotate(const hxRotation& rotation) {
    if (body2 != nullptr) return;
    const hxMat3& m = rotation.ToMat3();
    // The held position turns about the rotation's origin, while the held orientation only turns.
    // Changing one without the other would make the next evaluation pull the body away from the
    // rotated pose.
    offset = rotation.GetOrigin() + (offset - rotation.GetOrigin()) * m;
    relativeAxis = relativeAxis * m;
}

void hxAFConstraint_Fixed::GetCenter(hxVec3& center) {
    center = body1 != nullptr ? body1->current->worldOrigin : hxVec3(0.0f, 0.0f, 0.0f);
}

void hxAFConstraint_Fixed::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    // Restore reads these in the same order after the base data. The pose is saved rather than
    // captured on load, so an error present at saving is still corrected afterwards.
    savefile->WriteVec3(offset);
    savefile->WriteMat3(relativeAxis);
}

void hxAFConstraint_Fixed::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(offset);
    savefile->ReadMat3(relativeAxis);
}

// =============================================================================================
// Ball and socket
// =============================================================================================

hxAFConstraint_BallAndSocketJoint::hxAFConstraint_BallAndSocketJoint(const hxStr& constraintName, hxAFBody* b1,
                                                                     hxAFBody* b2) {
    // Three rows hold the anchors together and leave all three turns free; limits and friction act
    // on those.
    InitJoint(CONSTRAINT_BALLANDSOCKETJOINT, constraintName, b1, b2, 3);
}

// The joint owns its sub-constraints; those that were never made are null, which delete accepts.
hxAFConstraint_BallAndSocketJoint::~hxAFConstraint_BallAndSocketJoint() {
    delete coneLimit;
    delete pyramidLimit;
    delete frictionConstraint;
}

void hxAFConstraint_BallAndSocketJoint::SetAnchor(const hxVec3& worldPosition) {
    SetJointAnchor(*this, worldPosition);
}

void hxAFConstraint_BallAndSocketJoint::SetConeLimit(const hxVec3& coneAxis, float coneAngle,
                                                     const hxVec3& body1Axis) {
    // Cone and pyramid exclude each other, and EvaluateRows relies on it by evaluating one of them
    // at most.
    delete pyramidLimit;
    pyramidLimit = nullptr;
    if (coneLimit == nullptr) {
        coneLimit = new hxAFConstraint_ConeLimit;
        coneLimit->physics = physics;
    }
    const hxVec3 axis = body2 != nullptr ? hxAFAxisTimes(body2->current->worldAxis, coneAxis) : coneAxis;
    // Directions arrive in world space and are stored per body: the cone's axis with body2, the
    // limited axis with body1. The current anchor2 becomes the apex, and a later SetAnchor updates
    // it.
    coneLimit->Setup(body1, body2, anchor2, axis, coneAngle, hxAFAxisTimes(body1->current->worldAxis, body1Axis));
}

void hxAFConstraint_BallAndSocketJoint::SetPyramidLimit(const hxVec3& pyramidAxis, const hxVec3& baseAxis,
                                                        float angle1, float angle2, const hxVec3& body1Axis) {
    // Replaces a cone if there is one; an existing pyramid is kept and set up again below.
    delete coneLimit;
    coneLimit = nullptr;
    if (pyramidLimit == nullptr) {
        pyramidLimit = new hxAFConstraint_PyramidLimit;
        pyramidLimit->physics = physics;
    }
    hxVec3 axis = pyramidAxis;
    hxVec3 base = baseAxis;
    // Both the pyramid's axis and its base direction belong to body2's frame, so they turn with
    // it. For a joint to the world they stay as given.
    if (body2 != nullptr) {
        axis = hxAFAxisTimes(body2->current->worldAxis, pyramidAxis);
        base = hxAFAxisTimes(body2->current->worldAxis, baseAxis);
    }
    pyramidLimit->Setup(body1, body2, anchor2, axis, base, angle1, angle2,
                        hxAFAxisTimes(body1->current->worldAxis, body1Axis));
}

void hxAFConstraint_BallAndSocketJoint::SetNoLimit() {
    delete coneLimit;
    coneLimit = nullptr;
    delete pyramidLimit;
    pyramidLimit = nullptr;
}

// Reaches only a limit that already exists, so it has to be called after the limit is set.
void hxAFConstraint_BallAndSocketJoint::SetLimitEpsilon(float e2) {
    if (coneLimit != nullptr) coneLimit->SetEpsilon(e2);
    if (pyramidLimit != nullptr) pyramidLimit->SetEpsilon(e2);
}

hxVec3 hxAFConstraint_BallAndSocketJoint::GetWorldAnchor() const {
    if (body2 == nullptr) return anchor2;
    return body2->current->worldOrigin + anchor2 * body2->current->worldAxis;
}

float hxAFConstraint_BallAndSocketJoint::GetFriction() const { return EffectiveJointFriction(friction, physics); }

void hxAFConstraint_BallAndSocketJoint::EvaluateRows(float invTimeStep) {
    const MasterFrame master = FrameOf(Master());
    const hxAFBodyState& s1 = *body1->current;
    // Lever arm from body1's origin to the anchor in world directions; adding the origin gives the
    // world point compared below.
    const hxVec3 a1 = anchor1 * s1.worldAxis;
    const float k = invTimeStep * AF_ERROR_CORRECTION;
    hxVec3 a2 = anchor2;
    hxVec3 error = anchor2 - (a1 + s1.worldOrigin);
    if (master.present) {
        a2 = anchor2 * master.axis;
        error = (a2 + master.origin) - (a1 + s1.worldOrigin);
    }
    c1.SetSize(3);
    for (int i = 0; i < 3; i++) c1[i] = hxAFClampCorrection(-k * error[i]);
    // The point rows make up the whole matrix here, so they go straight into J1 and J2 without the
    // copy that the universal joint needs for its fourth row.
    hxAFPointRows(J1, a1, 1.0f);
    if (body2 != nullptr) {
        hxAFPointRows(J2, a2, -1.0f);
    } else {
        // The world side contributes no velocity, but rows left from an earlier step must not
        // remain.
        hxAFZero(J2, 3, 6);
    }
    // A limit that is violated adds its own row; one outside a figure has nowhere to add it.
    if (physics == nullptr) return;
    if (coneLimit != nullptr) {
        coneLimit->Add(physics, invTimeStep);
    } else if (pyramidLimit != nullptr) {
        pyramidLimit->Add(physics, invTimeStep);
    }
}

void hxAFConstraint_BallAndSocketJoint::ApplyFriction(float invTimeStep) {
    const float f = GetFriction();
    if (f <= 0.0f) return;
    if (af_useImpulseFriction.BoolValue() || af_useJointImpulseFriction.BoolValue()) {
        // Acts on the velocities at once and adds no row, so the friction constraint is neither
        // made nor used on this path.
        ImpulseJointFriction(body1, body2, f);
        return;
    }
    // Created on the first step that needs it and kept until the joint is destroyed.
    if (frictionConstraint == nullptr) {
        frictionConstraint = new hxAFConstraint_BallAndSocketJointFriction;
        frictionConstraint->Setup(this);
    }
    if (physics != nullptr) frictionConstraint->Add(physics, invTimeStep);
}

void hxAFConstraint_BallAndSocketJoint::DebugDraw() {
    ThreeBlueCrossLines(body1->current->worldOrigin + anchor1 * body1->current->worldAxis);
    if (!af_showLimits.BoolValue()) return;
    if (coneLimit != nullptr) coneLimit->DebugDraw();
    if (pyramidLimit != nullptr) pyramidLimit->DebugDraw();
}

void hxAFConstraint_BallAndSocketJoint::Translate(const hxVec3& translation) {
    // A world anchor is moved by hand; one relative to body2 follows that body.
    if (body2 == nullptr) anchor2 += translation;
    if (coneLimit != nullptr) {
        coneLimit->Translate(translation);
    } else if (pyramidLimit != nullptr) {
        pyramidLimit->Translate(translation);
    }
}

void hxAFConstraint_BallAndSocketJoint::Rotate(const hxRotation& rotation) {
    // Turns about the rotation's origin rather than the world's: the distance from that origin is
    // turned, then the origin is added back.
    if (body2 == nullptr) anchor2 = rotation.GetOrigin() + (anchor2 - rotation.GetOrigin()) * rotation.ToMat3();
    if (coneLimit != nullptr) {
        coneLimit->Rotate(rotation);
    } else if (pyramidLimit != nullptr) {
        pyramidLimit->Rotate(rotation);
    }
}

void hxAFConstraint_BallAndSocketJoint::GetCenter(hxVec3& center) {
    // The anchor as body1 carries it, which may differ from GetWorldAnchor by the joint's present
    // error.
    center = body1->current->worldOrigin + anchor1 * body1->current->worldAxis;
}

void hxAFConstraint_BallAndSocketJoint::Save(hxSaveGame* savefile) const {
    // Base data, both anchors, then the friction; Restore must read the same sequence. The limits
    // are not part of it, and Restore leaves those the joint has untouched.
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(anchor1);
    savefile->WriteVec3(anchor2);
    savefile->WriteFloat(friction);
}

void hxAFConstraint_BallAndSocketJoint::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(anchor1);
    savefile->ReadVec3(anchor2);
    savefile->ReadFloat(friction);
}

// =============================================================================================
// Universal
// =============================================================================================

hxAFConstraint_UniversalJoint::hxAFConstraint_UniversalJoint(const hxStr& constraintName, hxAFBody* b1,
                                                             hxAFBody* b2) {
    // Four rows, three for the anchor and one coupling the turns about the shafts, leave two turns
    // free.
    InitJoint(CONSTRAINT_UNIVERSALJOINT, constraintName, b1, b2, 4);
}

hxAFConstraint_UniversalJoint::~hxAFConstraint_UniversalJoint() {
    delete coneLimit;
    delete pyramidLimit;
    delete frictionConstraint;
}

void hxAFConstraint_UniversalJoint::SetAnchor(const hxVec3& worldPosition) {
    SetJointAnchor(*this, worldPosition);
}

// Derives a common cross axis from the two world shafts and stores it with each body, so that
// EvaluateRows can later measure how far the two copies have twisted apart.
void hxAFConstraint_UniversalJoint::SetShafts(const hxVec3& worldShaft1, const hxVec3& worldShaft2) {
    shaft1 = hxAFNormalized(worldShaft1);
    shaft2 = hxAFNormalized(worldShaft2);
    // Normal to both shafts. It must be worked out while both are still in world space, before
    // they are converted below.
    hxVec3 cardan = shaft1.Cross(shaft2);
    if (cardan.LengthSqr() != 0.0f) {
        cardan = hxAFNormalized(cardan);
    } else {
        // Parallel or zero shafts: any axis normal to shaft1.
        const hxVec3& s = shaft1;
        // Chooses two components that cannot both be near zero: for a unit shaft, l is above 0.49
        // in this branch and at least 0.51 in the other, so the division is well behaved.
        if (std::fabs(s.z) > 0.7f) {
            const float l = s.y * s.y + s.z * s.z;
            const float g = hxMath::InvSqrt(l);
            // The dot product with s cancels to zero. A shaft of (0, 0, 1) gives l = 1, g = 1 and
            // the cross axis (1, 0, 0).
            cardan = hxVec3(l * g, -s.x * s.y * g, -s.x * s.z * g);
        } else {
            const float l = s.x * s.x + s.y * s.y;
            const float g = hxMath::InvSqrt(l);
            // Lies in the xy plane at a right angle to s; a shaft of (1, 0, 0) gives (0, 1, 0).
            cardan = hxVec3(-s.y * g, s.x * g, 0.0f);
        }
        cardan = hxAFNormalized(cardan);
    }
    shaft1 = hxAFAxisTimes(body1->current->worldAxis, shaft1);
    // The same world direction goes into axis1 and axis2, each in its own body's frame, so the
    // twist is measured from the present pose.
    axis1 = hxAFAxisTimes(body1->current->worldAxis, cardan);
    if (body2 != nullptr) {
        shaft2 = hxAFAxisTimes(body2->current->worldAxis, shaft2);
        axis2 = hxAFAxisTimes(body2->current->worldAxis, cardan);
    } else {
        axis2 = cardan;
    }
    // The limits act on body1's shaft and have to be told when it changes; this lets SetShafts
    // come before or after the limit.
    if (coneLimit != nullptr) coneLimit->SetBody1Axis(shaft1);
    if (pyramidLimit != nullptr) pyramidLimit->SetBody1Axis(shaft1);
}

void hxAFConstraint_UniversalJoint::SetConeLimit(const hxVec3& coneAxis, float coneAngle) {
    delete pyramidLimit;
    pyramidLimit = nullptr;
    if (coneLimit == nullptr) {
        coneLimit = new hxAFConstraint_ConeLimit;
        coneLimit->physics = physics;
    }
    const hxVec3 axis = body2 != nullptr ? hxAFAxisTimes(body2->current->worldAxis, coneAxis) : coneAxis;
    // Takes no body1 axis from the caller: the limited axis is shaft1, which is already in body1's
    // frame.
    coneLimit->Setup(body1, body2, anchor2, axis, coneAngle, shaft1);
}

void hxAFConstraint_UniversalJoint::SetPyramidLimit(const hxVec3& pyramidAxis, const hxVec3& baseAxis, float angle1,
                                                    float angle2) {
    // The cone has to go first, as EvaluateRows, Translate and Rotate would otherwise pick it over
    // the pyramid.
    delete coneLimit;
    coneLimit = nullptr;
    if (pyramidLimit == nullptr) {
        pyramidLimit = new hxAFConstraint_PyramidLimit;
        pyramidLimit->physics = physics;
    }
    hxVec3 axis = pyramidAxis;
    hxVec3 base = baseAxis;
    if (body2 != nullptr) {
        axis = hxAFAxisTimes(body2->current->worldAxis, pyramidAxis);
        base = hxAFAxisTimes(body2->current->worldAxis, baseAxis);
    }
    pyramidLimit->Setup(body1, body2, anchor2, axis, base, angle1, angle2, shaft1);
}

void hxAFConstraint_UniversalJoint::SetNoLimit() {
    delete coneLimit;
    coneLimit = nullptr;
    delete pyramidLimit;
    pyramidLimit = nullptr;
}

void hxAFConstraint_UniversalJoint::SetLimitEpsilon(float e2) {
    if (coneLimit != nullptr) coneLimit->SetEpsilon(e2);
    if (pyramidLimit != nullptr) pyramidLimit->SetEpsilon(e2);
}

hxVec3 hxAFConstraint_UniversalJoint::GetWorldAnchor() const {
    if (body2 == nullptr) return anchor2;
    return body2->current->worldOrigin + anchor2 * body2->current->worldAxis;
}

float hxAFConstraint_UniversalJoint::GetFriction() const { return EffectiveJointFriction(friction, physics); }

void hxAFConstraint_UniversalJoint::EvaluateRows(float invTimeStep) {
    const MasterFrame master = FrameOf(Master());
    const hxAFBodyState& s1 = *body1->current;
    const hxVec3 a1 = anchor1 * s1.worldAxis;
    const hxVec3 w1 = shaft1 * s1.worldAxis;
    // At right angles to both the shaft and body1's cross axis, so its dot product with body2's
    // cross axis is zero when the two cross axes line up.
    const hxVec3 d1 = w1.Cross(axis1 * s1.worldAxis);
    const float k = invTimeStep * AF_ERROR_CORRECTION;
    hxVec3 a2 = anchor2;
    // World values for a joint without a master; otherwise they are replaced below by the master's
    // frame turned into the world.
    hxVec3 w2 = shaft2;
    hxVec3 d2 = axis2;
    hxVec3 error = anchor2 - (a1 + s1.worldOrigin);
    if (master.present) {
        a2 = anchor2 * master.axis;
        w2 = shaft2 * master.axis;
        d2 = axis2 * master.axis;
        error = (a2 + master.origin) - (a1 + s1.worldOrigin);
    }

    // Rows 0 to 2 hold the anchors together; row 3 couples the turns about the shafts.
    // On the stack: a step's point rows need no allocation.
    alignas(16) float rowData[20];   // 3 x 6, in whole groups of four
    hxMatX rows(3, 6, rowData);
    hxAFPointRows(rows, a1, 1.0f);
    hxAFZero(J1, 4, 6);
    for (int i = 0; i < 3; i++) {
        for (int col = 0; col < 6; col++) J1[i][col] = rows[i][col];
    }
    // Reads the spin about w1 plus the spin about w2. The second term is not negated as the point
    // rows are, because the shafts point opposite ways in a straight joint: with w2 = -w1 the sum
    // is the difference of the two spins.
    J1[3][3] = w1.x;
    J1[3][4] = w1.y;
    J1[3][5] = w1.z;
    hxAFZero(J2, 4, 6);
    if (body2 != nullptr) {
        // Refills the same buffer, which is possible because body1's rows were copied into J1
        // above.
        hxAFPointRows(rows, a2, -1.0f);
        for (int i = 0; i < 3; i++) {
            for (int col = 0; col < 6; col++) J2[i][col] = rows[i][col];
        }
        J2[3][3] = w2.x;
        J2[3][4] = w2.y;
        J2[3][5] = w2.z;
    }

    // Must come before the twist is measured: bending the joint tilts d2 out of the plane of d1
    // and would otherwise be read as twist.
    d2 = TurnedCrossAxis(w1, w2, d2);
    c1.SetSize(4);
    for (int i = 0; i < 3; i++) c1[i] = hxAFClampCorrection(-k * error[i]);
    // The dot product is the sine of the twist. With w1 along x and body1's cross axis along y, d1
    // is along z, and a d2 twisted by 0.1 radians gives about 0.0998.
    c1[3] = hxAFClampCorrection(-k * (d1 * d2));

    if (physics == nullptr) return;
    if (coneLimit != nullptr) {
        coneLimit->Add(physics, invTimeStep);
    } else if (pyramidLimit != nullptr) {
        pyramidLimit->Add(physics, invTimeStep);
    }
}

void hxAFConstraint_UniversalJoint::ApplyFriction(float invTimeStep) {
    // Zero friction ends here, before any impulse is applied or any constraint created.
    const float f = GetFriction();
    if (f <= 0.0f) return;
    if (af_useImpulseFriction.BoolValue() || af_useJointImpulseFriction.BoolValue()) {
        ImpulseJointFriction(body1, body2, f);
        return;
    }
    if (frictionConstraint == nullptr) {
        frictionConstraint = new hxAFConstraint_UniversalJointFriction;
        frictionConstraint->Setup(this);
    }
    if (physics != nullptr) frictionConstraint->Add(physics, invTimeStep);
}

void hxAFConstraint_UniversalJoint::DebugDraw() {
    const MasterFrame master = FrameOf(Master());
    const hxAFBodyState& s1 = *body1->current;
    // Here a1 and a2 are world points and d1 is the cross axis itself, unlike the values of the
    // same names in EvaluateRows.
    const hxVec3 a1 = body1->current->worldOrigin + anchor1 * s1.worldAxis;
    const hxVec3 w1 = shaft1 * s1.worldAxis;
    const hxVec3 d1 = axis1 * s1.worldAxis;
    hxVec3 a2 = anchor2;
    hxVec3 w2 = shaft2;
    hxVec3 d2 = axis2;
    if (master.present) {
        a2 = master.origin + anchor2 * master.axis;
        w2 = shaft2 * master.axis;
        d2 = axis2 * master.axis;
    }
    // Turned as in EvaluateRows, so the two green lines run parallel when there is no twist to
    // correct.
    d2 = TurnedCrossAxis(w1, w2, d2);
    hxAFDrawArrow(COLOUR_CYAN, a1, a1 + w1 * 5.0f, 1);
    hxAFDrawArrow(COLOUR_BLUE, a2, a2 + w2 * 5.0f, 1);
    hxAFDrawLine(COLOUR_GREEN, a1, a1 + d1 * 5.0f);
    hxAFDrawLine(COLOUR_GREEN, a2, a2 + d2 * 5.0f);
    if (!af_showLimits.BoolValue()) return;
    if (coneLimit != nullptr) coneLimit->DebugDraw();
    if (pyramidLimit != nullptr) pyramidLimit->DebugDraw();
}

void hxAFConstraint_UniversalJoint::Translate(const hxVec3& translation) {
    if (body2 == nullptr) anchor2 += translation;
    // The setters leave one limit at most, so one branch is enough.
    if (coneLimit != nullptr) {
        coneLimit->Translate(translation);
    } else if (pyramidLimit != nullptr) {
        pyramidLimit->Translate(translation);
    }
}

void hxAFConstraint_UniversalJoint::Rotate(const hxRotation& rotation) {
    if (body2 == nullptr) {
        const hxMat3& m = rotation.ToMat3();
        anchor2 = rotation.GetOrigin() + (anchor2 - rotation.GetOrigin()) * m;
        // Directions turn without the origin. shaft2 and axis2 must turn together, or the twist
        // measured against body1 would change.
        shaft2 = shaft2 * m;
        axis2 = axis2 * m;
    }
    if (coneLimit != nullptr) {
        coneLimit->Rotate(rotation);
    } else if (pyramidLimit != nullptr) {
        pyramidLimit->Rotate(rotation);
    }
}

void hxAFConstraint_UniversalJoint::GetCenter(hxVec3& center) {
    center = body1->current->worldOrigin + anchor1 * body1->current->worldAxis;
}

void hxAFConstraint_UniversalJoint::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    // The list fixes the order of the six vectors, and Restore walks an identical list. Reordering
    // one without the other would swap anchors, shafts and axes on load.
    for (const hxVec3* v : {&anchor1, &anchor2, &shaft1, &shaft2, &axis1, &axis2}) savefile->WriteVec3(*v);
    savefile->WriteFloat(friction);
}

void hxAFConstraint_UniversalJoint::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    for (hxVec3* v : {&anchor1, &anchor2, &shaft1, &shaft2, &axis1, &axis2}) savefile->ReadVec3(*v);
    savefile->ReadFloat(friction);
}
