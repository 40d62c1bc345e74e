// The slider and the plane constraint: body1 kept on a line or a plane of body2 (or of the
// world). The line constraint is declared only and has no code of its own.
#include "matchmod/physics/AFConstraint.h"

hxAFConstraint_Slider::hxAFConstraint_Slider(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    type = CONSTRAINT_SLIDER;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(5);
    flags.primaryAllowed = true;
    flags.noCollision = true;
    // The rest pose is the one the bodies have now.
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

hxAFConstraint_Plane::hxAFConstraint_Plane(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2) {
    type = CONSTRAINT_PLANE;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(1);
    flags.primaryAllowed = true;
    flags.noCollision = true;
}
