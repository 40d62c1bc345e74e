// The joints' friction sub-constraints: created by their joint on first use and entered into the
// figure's frame constraints only in steps that have friction.
#include "matchmod/physics/AFConstraint.h"

hxAFConstraint_BallAndSocketJointFriction::hxAFConstraint_BallAndSocketJointFriction() {
    type = CONSTRAINT_FRICTION;
    name = "ballAndSocketJointFriction";
    ResizeRows(3);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

hxAFConstraint_UniversalJointFriction::hxAFConstraint_UniversalJointFriction() {
    type = CONSTRAINT_FRICTION;
    name = "universalJointFriction";
    ResizeRows(2);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}
