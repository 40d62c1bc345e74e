// The joints' friction sub-constraints: created by their joint on first use and entered into the
// figure's frame constraints only in steps that have friction. Their bound is the joint's
// friction times the size of the joint's last row forces.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "matchmod/physics/Physics_AF.h"

#include <cmath>

namespace {

float VectorLength(const hxVecX& v) {
    float sum = 0.0f;
    for (int i = 0; i < v.GetSize(); i++) sum += v[i] * v[i];
    return std::sqrt(sum);
}

}  // namespace

hxAFConstraint_BallAndSocketJointFriction::hxAFConstraint_BallAndSocketJointFriction() {
    type = CONSTRAINT_FRICTION;
    name = "ballAndSocketJointFriction";
    ResizeRows(3);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_BallAndSocketJointFriction::Setup(hxAFConstraint_BallAndSocketJoint* owner) {
    joint = owner;
    body1 = owner->body1;
    body2 = owner->body2;
}

bool hxAFConstraint_BallAndSocketJointFriction::Add(hxPhysics_AF* phys, float) {
    physics = phys;
    const float f = joint->GetFriction() * VectorLength(joint->lm);
    // A bound of zero (or below, which no bounds could hold) adds nothing.
    if (!(f > 0.0f)) return false;
    for (int i = 0; i < 3; i++) {
        lo[i] = -f;
        hi[i] = f;
    }
    hxAFZero(J1, 3, 6);
    for (int i = 0; i < 3; i++) J1[i][3 + i] = 1.0f;
    if (body2 != nullptr) {
        hxAFZero(J2, 3, 6);
        for (int i = 0; i < 3; i++) J2[i][3 + i] = -1.0f;
    }
    phys->AddFrameConstraint(this);
    return true;
}

hxAFConstraint_UniversalJointFriction::hxAFConstraint_UniversalJointFriction() {
    type = CONSTRAINT_FRICTION;
    name = "universalJointFriction";
    ResizeRows(2);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

void hxAFConstraint_UniversalJointFriction::Setup(hxAFConstraint_UniversalJoint* owner) {
    joint = owner;
    body1 = owner->body1;
    body2 = owner->body2;
}

bool hxAFConstraint_UniversalJointFriction::Add(hxPhysics_AF* phys, float) {
    physics = phys;
    const float f = joint->GetFriction() * VectorLength(joint->lm);
    if (!(f > 0.0f)) return false;
    for (int i = 0; i < 2; i++) {
        lo[i] = -f;
        hi[i] = f;
    }
    // Two directions normal to body1's shaft in the world.
    const hxVec3 s = joint->shaft1 * body1->current->worldAxis;
    const float d = s.x * s.x + s.y * s.y;
    hxVec3 left(1.0f, 0.0f, 0.0f);
    if (d != 0.0f) {
        const float g = hxMath::InvSqrt(d);
        left = hxVec3(-s.y * g, s.x * g, 0.0f);
    }
    const hxVec3 down = left.Cross(s);
    hxAFZero(J1, 2, 6);
    for (int k = 0; k < 3; k++) {
        J1[0][3 + k] = left[k];
        J1[1][3 + k] = down[k];
    }
    if (body2 != nullptr) {
        hxAFZero(J2, 2, 6);
        for (int k = 0; k < 3; k++) {
            J2[0][3 + k] = -left[k];
            J2[1][3 + k] = -down[k];
        }
    }
    phys->AddFrameConstraint(this);
    return true;
}
