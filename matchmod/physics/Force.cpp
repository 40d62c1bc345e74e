// The force base and the module's one list of forces, in creation order.
#include "matchmod/physics/Force.h"

namespace {
constexpr int FORCE_LIST_GRANULARITY = 16;
hxList<hxForce*> forceList;
}  // namespace

HX_CLASS_DECLARATION(hxClass, hxForce)

hxForce::hxForce() {
    forceList.SetGranularity(FORCE_LIST_GRANULARITY);
    forceList.Append(this);
}

hxForce::~hxForce() { forceList.Remove(this); }

void hxForce::ActOnPhysics(int) {}

void hxForce::ForgetPhysics(const hxPhysics*) {}

void hxForce::NotifyPhysicsRemoved(const hxPhysics* physics) {
    for (int i = 0; i < forceList.Num(); i++) forceList[i]->ForgetPhysics(physics);
}

void hxForce::ClearForceList() { forceList.Clear(); }

const hxList<hxForce*>& hxForce::ForceList() { return forceList; }
