// The slider and the plane constraint: body1 kept on a line or a plane of body2 (or of the
// world). The line constraint is declared only and has no code of its own.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/SaveGame.h"

namespace {

// Holds body1 to body2, or to the world, through rows that EvaluateRows writes afresh on each
// call. The slider takes its rest pose from the bodies at construction and its free direction from
// SetAxis; the plane needs SetPlane before it is evaluated. Both keep their geometry in body2's
// space when there is one, and the GeometryOf overloads bring it to the world. Position and angle
// errors become corrections scaled by AF_ERROR_CORRECTION and the inverse step, then clamped.
const hxVec4 COLOUR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOUR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

// =============================================================================================
// Slider
// =============================================================================================

hxAFConstraint_Slider::hxAFConstraint_Slider(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    // Five rows leave one of six freedoms open, the motion along the axis.
    InitJoint(CONSTRAINT_SLIDER, constraintName, b1, b2, 5);
    // The rest pose is the one the bodies have now.
    if (body1 == nullptr) return;
    const hxAFBodyState& s1 = *body1->current;
    if (body2 != nullptr) {
        const hxAFBodyState& s2 = *body2->current;
        // World differences go into body2's space here, and GeometryOf undoes it with offset * am
        // and relativeAxis * am. If neither body has moved since, toRest is zero and wantedAxis
        // equals body1's present axis.
        offset = hxAFAxisTimes(s2.worldAxis, s1.worldOrigin - s2.worldOrigin);
        relativeAxis = s1.worldAxis * s2.worldAxis.Transpose();
    } else {
        offset = s1.worldOrigin;
        relativeAxis = s1.worldAxis;
    }
}

// The direction is given in the world and stored in body2's space, so it turns with body2
// afterwards. It is converted with body2's pose at the time of the call.
void hxAFConstraint_Slider::SetAxis(const hxVec3& worldAxis) {
    const hxVec3 d = hxAFNormalized(worldAxis);
    axis = body2 != nullptr ? hxAFAxisTimes(body2->current->worldAxis, d) : d;
}

namespace {

// The slide axis in the world, body1's way to its rest origin and its wanted world axis.
struct SliderGeometry {
    hxVec3 axis;
    hxVec3 toRest;
    hxMat3 wantedAxis;
};

// Without a master the stored values are already in the world. toRest runs from body1's origin to
// its rest origin, so it also contains whatever distance body1 has slid along the axis.
SliderGeometry GeometryOf(const hxAFConstraint_Slider& slider) {
    const hxVec3& o1 = slider.body1->current->worldOrigin;
    if (const hxAFBody* master = slider.Master()) {
        const hxMat3& am = master->current->worldAxis;
        return {slider.axis * am, master->current->worldOrigin + slider.offset * am - o1, slider.relativeAxis * am};
    }
    return {slider.axis, slider.offset - o1, slider.relativeAxis};
}

}  // namespace

void hxAFConstraint_Slider::EvaluateRows(float invTimeStep) {
    const SliderGeometry g = GeometryOf(*this);
    hxVec3 u, v;
    hxAFPerpendicularPair(g.axis, u, v);
    // The inverse of the present axis times the wanted one is the turn still missing; its vector
    // times its angle in radians spreads that error over the angular rows. A miss of 10 degrees
    // enters as 0.175.
    const hxRotation turn = (body1->current->worldAxis.Transpose() * g.wantedAxis).ToRotation();

    // Rows 0 to 2 lock the turn, rows 3 and 4 the motion across the axis.
    hxAFZero(J1, 5, 6);
    for (int i = 0; i < 3; i++) {
        J1[i][3 + i] = 1.0f;
        J1[3][i] = u[i];
        J1[4][i] = v[i];
    }
    hxAFZero(J2, 5, 6);
    if (body2 != nullptr) {
        for (int i = 0; i < 3; i++) {
            J2[i][3 + i] = -1.0f;
            J2[3][i] = -u[i];
            J2[4][i] = -v[i];
        }
    }
    const float k = AF_ERROR_CORRECTION * invTimeStep;
    const hxVec3 angular = turn.GetVec() * (k * hxMath::DEG_TO_RAD * turn.GetAngle());
    c1.SetSize(5);
    for (int i = 0; i < 3; i++) c1[i] = hxAFClampCorrection(angular[i]);
    // Only the parts of toRest along u and v are corrected; the part along the axis is left alone,
    // which is what lets body1 slide. If body1 sits 2 units out along u, g.toRest * u is -2 and
    // c1[3] is 2k before the clamp.
    c1[3] = hxAFClampCorrection(-k * (g.toRest * u));
    c1[4] = hxAFClampCorrection(-k * (g.toRest * v));
}

void hxAFConstraint_Slider::DebugDraw() {
    const SliderGeometry g = GeometryOf(*this);
    hxAFDrawLine(COLOUR_GREEN, g.toRest, g.toRest + axis * body1->current->worldAxis);
}

// offset is a world position only without a body2; otherwise it follows body2 by itself.
void hxAFConstraint_Slider::Translate(const hxVec3& translation) {
    if (body2 == nullptr) offset += translation;
}

void hxAFConstraint_Slider::Rotate(const hxRotation& rotation) {
    if (body2 == nullptr) offset = rotation.GetOrigin() + (offset - rotation.GetOrigin()) * rotation.ToMat3();
}

void hxAFConstraint_Slider::GetCenter(hxVec3& center) { center = GeometryOf(*this).toRest; }

void hxAFConstraint_Slider::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(axis);
    savefile->WriteVec3(offset);
    savefile->WriteMat3(relativeAxis);
}

void hxAFConstraint_Slider::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(axis);
    savefile->ReadVec3(offset);
    savefile->ReadMat3(relativeAxis);
}

// =============================================================================================
// Plane
// =============================================================================================

hxAFConstraint_Plane::hxAFConstraint_Plane(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    InitJoint(CONSTRAINT_PLANE, constraintName, b1, b2, 1);
}

// The same world point is stored as an anchor in body1 and as a point of the plane. body1 must be
// set. The normal is kept as given, so it should be a unit vector for EvaluateRows to measure a
// true distance.
void hxAFConstraint_Plane::SetPlane(const hxVec3& normal, const hxVec3& worldPosition) {
    anchor1 = hxAFAxisTimes(body1->current->worldAxis, worldPosition - body1->current->worldOrigin);
    if (body2 != nullptr) {
        anchor2 = hxAFAxisTimes(body2->current->worldAxis, worldPosition - body2->current->worldOrigin);
        planeNormal = hxAFAxisTimes(body2->current->worldAxis, normal);
    } else {
        anchor2 = worldPosition;
        planeNormal = normal;
    }
}

namespace {

// x1 is the arm from body1's origin to its anchor in world axes, p1 that anchor's world position,
// p2 a world point of the plane and n its world normal.
struct PlaneGeometry {
    hxVec3 x1, p1, p2, n;
};

PlaneGeometry GeometryOf(const hxAFConstraint_Plane& plane) {
    PlaneGeometry g;
    const hxAFBodyState& s1 = *plane.body1->current;
    g.x1 = plane.anchor1 * s1.worldAxis;
    g.p1 = s1.worldOrigin + g.x1;
    g.p2 = plane.anchor2;
    g.n = plane.planeNormal;
    if (const hxAFBody* master = plane.Master()) {
        g.p2 = master->current->worldOrigin + plane.anchor2 * master->current->worldAxis;
        g.n = plane.planeNormal * master->current->worldAxis;
    }
    return g;
}

}  // namespace

void hxAFConstraint_Plane::EvaluateRows(float invTimeStep) {
    const PlaneGeometry g = GeometryOf(*this);
    const hxVec3 t1 = g.x1.Cross(g.n);
    J1.SetSize(1, 6);
    const float row1[6] = {g.n.x, g.n.y, g.n.z, t1.x, t1.y, t1.z};
    for (int k = 0; k < 6; k++) J1[0][k] = row1[k];
    if (body2 != nullptr) {
        // The arm on body2 goes to p1, not p2, because body1 may have moved far along the plane;
        // forces at one shared point are equal and opposite without a stray torque.
        const hxVec3 t2 = -(g.p1 - body2->current->worldOrigin).Cross(g.n);
        J2.SetSize(1, 6);
        const float row2[6] = {-g.n.x, -g.n.y, -g.n.z, t2.x, t2.y, t2.z};
        for (int k = 0; k < 6; k++) J2[0][k] = row2[k];
    }
    // The dot product is p1's signed distance from the plane, so 2 units out on the normal's side
    // gives -2 times the factor. Distance along the plane does not count.
    c1[0] = hxAFClampCorrection(-AF_ERROR_CORRECTION * invTimeStep * ((g.p1 - g.p2) * g.n));
}

void hxAFConstraint_Plane::DebugDraw() {
    const PlaneGeometry g = GeometryOf(*this);
    const float d = g.n.x * g.n.x + g.n.y * g.n.y;
    hxVec3 t1(1.0f, 0.0f, 0.0f);
    // A vertical normal has no horizontal part to build t1 from, so the x direction is used.
    if (d != 0.0f) {
        const float s = hxMath::InvSqrt(d);
        t1 = hxVec3(-g.n.y * s, g.n.x * s, 0.0f);
    }
    const hxVec3 t2 = t1.Cross(g.n);
    hxAFDrawLine(COLOUR_CYAN, g.p1 - t1 * 4.0f, g.p1 + t1 * 4.0f);
    hxAFDrawLine(COLOUR_CYAN, g.p1 - t2 * 4.0f, g.p1 + t2 * 4.0f);
    hxAFDrawArrow(COLOUR_CYAN, g.p1, g.p1 + g.n * 4.0f, 1);
}

void hxAFConstraint_Plane::Translate(const hxVec3& translation) {
    if (body2 == nullptr) anchor2 += translation;
}

// anchor1 is in body1's space and stays as it is; only the plane's world point and normal have to
// turn.
void hxAFConstraint_Plane::Rotate(const hxRotation& rotation) {
    if (body2 != nullptr) return;
    const hxMat3& m = rotation.ToMat3();
    anchor2 = rotation.GetOrigin() + (anchor2 - rotation.GetOrigin()) * m;
    planeNormal = planeNormal * m;
}

void hxAFConstraint_Plane::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(anchor1);
    savefile->WriteVec3(anchor2);
    savefile->WriteVec3(planeNormal);
}

void hxAFConstraint_Plane::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(anchor1);
    savefile->ReadVec3(anchor2);
    savefile->ReadVec3(planeNormal);
}
