// The spring: a force along the line between an anchor of each body, with a shortest and a
// longest length.
#include "matchmod/physics/AFConstraint.h"

hxAFConstraint_Spring::hxAFConstraint_Spring(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    type = CONSTRAINT_SPRING;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(1);
    flags.primaryAllowed = false;
}
