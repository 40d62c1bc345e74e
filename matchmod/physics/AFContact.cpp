// Contact constraints and their friction: made by the figure for each touching surface, kept in
// its pool and reused from step to step.
#include "matchmod/physics/AFConstraint.h"

hxAFConstraint_Contact::hxAFConstraint_Contact() {
    type = CONSTRAINT_CONTACT;
    name = "contact";
    ResizeRows(1);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}

hxAFConstraint_Contact::~hxAFConstraint_Contact() { delete frictionConstraint; }

hxAFConstraint_ContactFriction::hxAFConstraint_ContactFriction() {
    type = CONSTRAINT_FRICTION;
    name = "contactFriction";
    ResizeRows(2);
    flags.primaryAllowed = false;
    flags.frameConstraint = true;
}
