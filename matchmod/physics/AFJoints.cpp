// The joint kinds: fixed, ball-and-socket and universal joints with their owned limits and
// friction. The cylindrical joint is declared only and has no code of its own.
#include "matchmod/physics/AFConstraint.h"

// =============================================================================================
// Fixed
// =============================================================================================

hxAFConstraint_Fixed::hxAFConstraint_Fixed(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    type = CONSTRAINT_FIXED;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(6);
    flags.primaryAllowed = true;
    flags.noCollision = true;
    InitOffset();
}

void hxAFConstraint_Fixed::InitOffset() {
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

// =============================================================================================
// Ball and socket
// =============================================================================================

hxAFConstraint_BallAndSocketJoint::hxAFConstraint_BallAndSocketJoint(const hxStr& constraintName, hxAFBody* b1,
                                                                     hxAFBody* b2) {
    type = CONSTRAINT_BALLANDSOCKETJOINT;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(3);
    flags.primaryAllowed = true;
    flags.noCollision = true;
}

hxAFConstraint_BallAndSocketJoint::~hxAFConstraint_BallAndSocketJoint() {
    delete coneLimit;
    delete pyramidLimit;
    delete frictionConstraint;
}

// =============================================================================================
// Universal
// =============================================================================================

hxAFConstraint_UniversalJoint::hxAFConstraint_UniversalJoint(const hxStr& constraintName, hxAFBody* b1,
                                                             hxAFBody* b2) {
    type = CONSTRAINT_UNIVERSALJOINT;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(4);
    flags.primaryAllowed = true;
    flags.noCollision = true;
}

hxAFConstraint_UniversalJoint::~hxAFConstraint_UniversalJoint() {
    delete coneLimit;
    delete pyramidLimit;
    delete frictionConstraint;
}
