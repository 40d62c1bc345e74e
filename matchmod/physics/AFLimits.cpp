// Cone and pyramid limits: owned by a joint, they bound body1's axis to a cone or a pyramid
// about an axis of body2 (or of the world) and join the frame constraints when they act.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_AF.h"

#include <cmath>

namespace {

// Turns each opening angle into sines and cosines at Setup, then has Add test body1's axis against
// them. While the axis is inside, Add clears the multiplier and returns false; outside, it finds a
// direction on the limit's surface, lets FillLimitRow write a one-sided row there and registers
// the limit with the figure. Anchor and axes are held in body2's space, or the world's without
// one, so Add and DebugDraw first bring them to the world through Master(). Setup has to come
// before Add, since the constructors set no geometry.
struct HalfAndQuarter {
    float cosHalf, sinQuarter, cosQuarter;
};

// The terms of a limit's opening angle in degrees, each in single precision.
HalfAndQuarter AngleTerms(float degrees) {
    // The opening runs from side to side, so an axis may lean by half of it, and the quarter terms
    // build the quaternion for a turn by that half. For 60 degrees they are cos 30 = 0.866, sin 15
    // = 0.259 and cos 15 = 0.966.
    return {std::cos(hxMath::DEG_TO_RAD * degrees * 0.5f), std::sin(hxMath::DEG_TO_RAD * degrees * 0.25f),
            std::cos(hxMath::DEG_TO_RAD * degrees * 0.25f)};
}

// The limit's row lies 32 units out along the limit's surface; its error is corrected by 0.3 of
// the inverse step.
constexpr float LIMIT_ROW_DISTANCE = 32.0f;
constexpr float LIMIT_CORRECTION = 0.3f;
constexpr float LIMIT_EPSILON = 1e-4f;
constexpr float DRAW_SIZE = 10.0f;
const hxVec4 DRAW_BODY1_AXIS(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 DRAW_LIMIT(1.0f, 0.0f, 1.0f, 1.0f);

// The turn of a quaternion whose vector part is axis x sine and whose w is the cosine.
hxMat3 TurnAbout(const hxVec3& axis, float sine, float cosine) {
    // A quaternion holds the sine and cosine of half its turn, so the quarter terms give a turn of
    // half the opening. The axis has to be a unit vector, or the quaternion is not of unit length.
    return hxQuat(axis.x * sine, axis.y * sine, axis.z * sine, cosine).ToMat3();
}

// The one row of an active limit: it pushes body1's axis back across the surface direction sv.
void FillLimitRow(hxAFConstraint& limit, const hxVec3& anchor, const hxVec3& sv, const hxVec3& n, const hxVec3& b,
                  float invTimeStep) {
    const hxVec3 p1 = anchor + sv * LIMIT_ROW_DISTANCE - limit.body1->current->worldOrigin;
    const hxVec3 t1 = p1.Cross(n);
    limit.J1.SetSize(1, 6);
    const float row1[6] = {n.x, n.y, n.z, t1.x, t1.y, t1.z};
    for (int k = 0; k < 6; k++) limit.J1[0][k] = row1[k];
    // n points inwards, so an axis outside the limit makes n * b negative. At 10 degrees past a
    // cone, 32 * -sin 10 is -5.56 and c1 becomes -1.67 times the inverse step.
    limit.c1[0] = invTimeStep * LIMIT_CORRECTION * (n * (b * LIMIT_ROW_DISTANCE));
    // Body2 takes the opposite direction at the same world point. c1 already holds the whole
    // correction, hence the zero in c2. Without a body2 the row acts on body1 alone.
    if (limit.body2 != nullptr) {
        const hxVec3 p2 = anchor + sv * LIMIT_ROW_DISTANCE - limit.body2->current->worldOrigin;
        const hxVec3 t2 = p2.Cross(-n);
        limit.J2.SetSize(1, 6);
        const float row2[6] = {-n.x, -n.y, -n.z, t2.x, t2.y, t2.z};
        for (int k = 0; k < 6; k++) limit.J2[0][k] = row2[k];
        limit.c2[0] = 0.0f;
    }
    // With zero as its lower bound the multiplier can push the axis inwards but not outwards.
    limit.lo[0] = 0.0f;
    limit.e[0] = LIMIT_EPSILON;
}

}  // namespace

// =============================================================================================
// Cone
// =============================================================================================

hxAFConstraint_ConeLimit::hxAFConstraint_ConeLimit() {
    type = CONSTRAINT_CONELIMIT;
    name = "coneLimit";
    // FillLimitRow writes c1[0], lo[0] and e[0] without resizing them, so the single row is sized
    // here. With primaryAllowed off, BuildTrees puts the limit among the auxiliary constraints.
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

// The cone's anchor and axis come in body2's space, or the world's when b2 is null, and body1Axis1
// in body1's. Both axes are normalised because Add compares their dot product directly with a
// cosine.
void hxAFConstraint_ConeLimit::Setup(hxAFBody* b1, hxAFBody* b2, const hxVec3& coneAnchor2, const hxVec3& coneAxis2,
                                     float coneAngle, const hxVec3& body1Axis1) {
    body1 = b1;
    body2 = b2;
    coneAxis = hxAFNormalized(coneAxis2);
    coneAnchor = coneAnchor2;
    body1Axis = hxAFNormalized(body1Axis1);
    const HalfAndQuarter terms = AngleTerms(coneAngle);
    cosAngle = terms.cosHalf;
    sinHalfAngle = terms.sinQuarter;
    cosHalfAngle = terms.cosQuarter;
}

// Returns true only when the limit acts and has been handed to phys. The other paths clear the
// multiplier so that no value from an earlier step remains.
bool hxAFConstraint_ConeLimit::Add(hxPhysics_AF* phys, float invTimeStep) {
    if (af_skipLimits.BoolValue()) {
        lm.Zero();
        return false;
    }
    physics = phys;
    hxVec3 ax = coneAxis;
    hxVec3 anchor = coneAnchor;
    if (const hxAFBody* master = Master()) {
        ax = coneAxis * master->current->worldAxis;
        anchor = master->current->worldOrigin + coneAnchor * master->current->worldAxis;
    }
    const hxVec3 b = body1Axis * body1->current->worldAxis;
    // The product of two unit vectors is the cosine between them. A 60-degree cone has the bound
    // 0.866: a lean of 20 degrees gives 0.940 and passes, one of 40 gives 0.766 and needs the row.
    // An axis exactly on the surface counts as outside.
    if (ax * b > cosAngle) {
        lm.Zero();
        return false;
    }
    // The cone axis turned half the opening angle towards body1's axis: the nearest direction on
    // the cone's surface.
    const hxVec3 u = hxAFNormalized(b.Cross(ax));
    const hxVec3 cv = ax * TurnAbout(u, sinHalfAngle, cosHalfAngle);
    // The double cross product keeps the part of the cone axis at right angles to cv, which points
    // from the surface into the cone.
    const hxVec3 n = hxAFNormalized(cv.Cross(ax).Cross(cv));
    FillLimitRow(*this, anchor, cv, n, b, invTimeStep);
    phys->AddFrameConstraint(this);
    return true;
}

void hxAFConstraint_ConeLimit::DebugDraw() {
    hxVec3 ax = coneAxis;
    hxVec3 anchor = coneAnchor;
    if (const hxAFBody* master = Master()) {
        ax = coneAxis * master->current->worldAxis;
        anchor = master->current->worldOrigin + coneAnchor * master->current->worldAxis;
    }
    if (body1 != nullptr) hxAFDrawLine(DRAW_BODY1_AXIS, anchor, anchor + (body1Axis * body1->current->worldAxis) * DRAW_SIZE);

    const float d = ax.x * ax.x + ax.y * ax.y;
    hxVec3 x(1.0f, 0.0f, 0.0f);
    if (d != 0.0f) {
        const float g = hxMath::InvSqrt(d);
        x = hxVec3(-ax.y * g, ax.x * g, 0.0f);
    }
    hxVec3 y = x.Cross(ax);
    const float rim = 1.0f - cosAngle * cosAngle;
    // rim times its inverse root is the root of rim, the sine of half the opening. With cosAngle
    // 0.866, rim is 0.25, the radius 5 and the circle's centre 8.66 along the axis.
    const float r = DRAW_SIZE * (rim * hxMath::InvSqrt(rim));
    x *= r;
    y *= r;
    const hxVec3 z = anchor + ax * (DRAW_SIZE * cosAngle);
    hxVec3 start = x + z;
    for (int a = 0; a < 360; a += 45) {
        const float next = hxMath::DEG_TO_RAD * float(a + 45);
        const hxVec3 end = x * std::cos(next) + y * std::sin(next) + z;
        hxAFDrawLine(DRAW_LIMIT, anchor, start);
        hxAFDrawLine(DRAW_LIMIT, start, end);
        start = end;
    }
}

// Only a limit held to the world moves with the figure; with a body2 its data are body2's.
void hxAFConstraint_ConeLimit::Translate(const hxVec3& translation) {
    if (body2 == nullptr) coneAnchor += translation;
}

// The anchor is a point and turns about the rotation's origin; the axis is a direction and takes
// the matrix alone. body1Axis is in body1's space and needs no change.
void hxAFConstraint_ConeLimit::Rotate(const hxRotation& rotation) {
    if (body2 != nullptr) return;
    const hxMat3& m = rotation.ToMat3();
    coneAnchor = rotation.GetOrigin() + (coneAnchor - rotation.GetOrigin()) * m;
    coneAxis = coneAxis * m;
}

// The opening angle itself is not kept, so its derived terms are saved. Restore must read in this
// same order.
void hxAFConstraint_ConeLimit::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(coneAnchor);
    savefile->WriteVec3(coneAxis);
    savefile->WriteVec3(body1Axis);
    savefile->WriteFloat(cosAngle);
    savefile->WriteFloat(sinHalfAngle);
    savefile->WriteFloat(cosHalfAngle);
    savefile->WriteFloat(epsilon);
}

void hxAFConstraint_ConeLimit::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(coneAnchor);
    savefile->ReadVec3(coneAxis);
    savefile->ReadVec3(body1Axis);
    savefile->ReadFloat(cosAngle);
    savefile->ReadFloat(sinHalfAngle);
    savefile->ReadFloat(cosHalfAngle);
    savefile->ReadFloat(epsilon);
}

// =============================================================================================
// Pyramid
// =============================================================================================

hxAFConstraint_PyramidLimit::hxAFConstraint_PyramidLimit() {
    type = CONSTRAINT_PYRAMIDLIMIT;
    name = "pyramidLimit";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_PyramidLimit::Setup(hxAFBody* b1, hxAFBody* b2, const hxVec3& pyramidAnchor2,
                                        const hxVec3& pyramidAxis, const hxVec3& baseAxis, float angle1, float angle2,
                                        const hxVec3& body1Axis1) {
    body1 = b1;
    body2 = b2;
    pyramidBasis[2] = hxAFNormalized(pyramidAxis);
    // The part of baseAxis along the pyramid's axis is removed so that rows 0 and 2 are at right
    // angles: axis (0,0,1) with base (1,0,1) gives row 0 = (1,0,0). A base parallel to the axis
    // would leave nothing to normalise.
    pyramidBasis[0] = hxAFNormalized(baseAxis - pyramidBasis[2] * (pyramidBasis[2] * baseAxis));
    pyramidBasis[1] = pyramidBasis[0].Cross(pyramidBasis[2]);
    pyramidAnchor = pyramidAnchor2;
    body1Axis = body1Axis1;
    const float angles[2] = {angle1, angle2};
    for (int i = 0; i < 2; i++) {
        const HalfAndQuarter terms = AngleTerms(angles[i]);
        cosAngle[i] = terms.cosHalf;
        sinHalfAngle[i] = terms.sinQuarter;
        cosHalfAngle[i] = terms.cosQuarter;
    }
}

bool hxAFConstraint_PyramidLimit::Add(hxPhysics_AF* phys, float invTimeStep) {
    if (af_skipLimits.BoolValue()) {
        lm.Zero();
        return false;
    }
    physics = phys;
    hxMat3 w = pyramidBasis;
    hxVec3 anchor = pyramidAnchor;
    if (const hxAFBody* master = Master()) {
        for (int i = 0; i < 3; i++) w[i] = pyramidBasis[i] * master->current->worldAxis;
        anchor = master->current->worldOrigin + pyramidAnchor * master->current->worldAxis;
    }
    const hxVec3 b = body1Axis * body1->current->worldAxis;
    // Angle 0 is measured in the plane of rows 0 and 2, angle 1 in that of rows 1 and 2.
    hxVec3 ax[2];
    float a[2];
    for (int i = 0; i < 2; i++) {
        // Removing b's part along the other side row projects it into the plane of angle i, and
        // a[i] is the cosine of its lean there. With angle1 = 60 and b leaning 40 degrees towards
        // row 0, a[0] is 0.766 against 0.866 and exceeded, while a[1] is 1 and passes.
        const hxVec3& side = w[1 - i];
        ax[i] = hxAFNormalized(b - side * (b * side));
        a[i] = w[2] * ax[i];
    }
    if (a[0] > cosAngle[0] && a[1] > cosAngle[1]) {
        lm.Zero();
        return false;
    }
    // Turned once per side exceeded: towards the corner when both are.
    hxVec3 pv = w[2];
    for (int i = 0; i < 2; i++) {
        if (a[i] > cosAngle[i]) continue;
        const hxVec3 v = hxAFNormalized(ax[i].Cross(w[2]));
        pv = pv * TurnAbout(v, sinHalfAngle[i], cosHalfAngle[i]);
    }
    const hxVec3 n = hxAFNormalized(pv.Cross(w[2]).Cross(pv));
    FillLimitRow(*this, anchor, pv, n, b, invTimeStep);
    phys->AddFrameConstraint(this);
    return true;
}

void hxAFConstraint_PyramidLimit::DebugDraw() {
    hxMat3 w = pyramidBasis;
    hxVec3 anchor = pyramidAnchor;
    if (const hxAFBody* master = Master()) {
        for (int i = 0; i < 3; i++) w[i] = pyramidBasis[i] * master->current->worldAxis;
        anchor = master->current->worldOrigin + pyramidAnchor * master->current->worldAxis;
    }
    if (body1 != nullptr) hxAFDrawLine(DRAW_BODY1_AXIS, anchor, anchor + (body1Axis * body1->current->worldAxis) * DRAW_SIZE);
    hxMat3 m[2];
    for (int i = 0; i < 2; i++) m[i] = TurnAbout(w[1 - i], sinHalfAngle[i], cosHalfAngle[i]);
    const hxVec3 dir = w[2] * DRAW_SIZE;
    // hxAFAxisTimes applies a turn backwards, so the corners are the four sign combinations of the
    // two turns. Neighbours differ in one turn only, which makes the lines between them the edges
    // of the base and not its diagonals.
    const hxVec3 corners[4] = {
        anchor + (dir * m[1]) * m[0],
        anchor + hxAFAxisTimes(m[1], dir) * m[0],
        anchor + hxAFAxisTimes(m[0], hxAFAxisTimes(m[1], dir)),
        anchor + hxAFAxisTimes(m[0], dir * m[1]),
    };
    for (int i = 0; i < 4; i++) {
        hxAFDrawLine(DRAW_LIMIT, anchor, corners[i]);
        hxAFDrawLine(DRAW_LIMIT, corners[i], corners[(i + 1) % 4]);
    }
}

void hxAFConstraint_PyramidLimit::Translate(const hxVec3& translation) {
    if (body2 == nullptr) pyramidAnchor += translation;
}

void hxAFConstraint_PyramidLimit::Rotate(const hxRotation& rotation) {
    if (body2 != nullptr) return;
    const hxMat3& m = rotation.ToMat3();
    pyramidAnchor = rotation.GetOrigin() + (pyramidAnchor - rotation.GetOrigin()) * m;
    // Each row is a direction, so the basis turns row by row without the origin.
    for (int i = 0; i < 3; i++) pyramidBasis[i] = pyramidBasis[i] * m;
}

void hxAFConstraint_PyramidLimit::Save(hxSaveGame* savefile) const {
    hxAFConstraint::Save(savefile);
    savefile->WriteVec3(pyramidAnchor);
    savefile->WriteMat3(pyramidBasis);
    savefile->WriteVec3(body1Axis);
    for (float v : cosAngle) savefile->WriteFloat(v);
    for (float v : sinHalfAngle) savefile->WriteFloat(v);
    for (float v : cosHalfAngle) savefile->WriteFloat(v);
    savefile->WriteFloat(epsilon);
}

void hxAFConstraint_PyramidLimit::Restore(hxRestoreGame* savefile) {
    hxAFConstraint::Restore(savefile);
    savefile->ReadVec3(pyramidAnchor);
    savefile->ReadMat3(pyramidBasis);
    savefile->ReadVec3(body1Axis);
    for (float& v : cosAngle) savefile->ReadFloat(v);
    for (float& v : sinHalfAngle) savefile->ReadFloat(v);
    for (float& v : cosHalfAngle) savefile->ReadFloat(v);
    savefile->ReadFloat(epsilon);
}
