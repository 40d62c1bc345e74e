#include "matchmod/physics/Physics_AF.h"

#include "matchmod/GameLocal.h"

#include <algorithm>
#include <iterator>

const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS] = {1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f};

hxTimer timer_total, timer_pc, timer_ac, timer_lcp, timer_collision;

hxAFConstraint::hxAFConstraint() {
    std::copy(std::begin(AF_CONSTRAINT_EPSILON_VECTOR), std::end(AF_CONSTRAINT_EPSILON_VECTOR), epsilon);
}

hxAFConstraint_Contact* hxAFConstraint_Contact::Create() {
    auto* contact = new hxAFConstraint_Contact;
    contact->name = "contact";
    contact->type = CONSTRAINT_CONTACT;
    contact->J1.Zero(1, 6);
    contact->J2.Zero(1, 6);
    for (hxVecX* v : {&contact->c1, &contact->c2, &contact->lo, &contact->hi}) v->Zero(1);
    contact->friction = nullptr;
    contact->flags = (contact->flags & ~AF_CONSTRAINT_FLAG_BIT0) | AF_CONSTRAINT_FLAG_BIT1;
    return contact;
}

HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_AF)

namespace {
const hxVec3 kNoBodyOrigin(0.0f, 0.0f, 0.0f);
}  // namespace

const hxVec3& hxPhysics_AF::OriginOf(int id) const {
    return id >= 0 && id < bodies.Num() ? bodies[id]->origin : kNoBodyOrigin;
}

const hxMat3& hxPhysics_AF::AxisOf(int id) const {
    return id >= 0 && id < bodies.Num() ? bodies[id]->axis : hxMat3::IDENTITY;
}

hxPhysics_AF::~hxPhysics_AF() {
    for (int i = 0; i < bodies.Num(); i++) delete bodies[i];
}

int hxPhysics_AF::AddBody(const char* name, int joint) {
    bodies.Append(new hxAFBody(name, joint));
    return bodies.Num() - 1;
}

hxAFBody* hxPhysics_AF::GetBody(int id) const {
    if (id < 0 || id >= bodies.Num()) {
        gameLocal.Error("hxPhysics_AF::GetBody: no body with index %d", id);
        return nullptr;
    }
    return bodies[id];
}
