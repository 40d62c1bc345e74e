#include "matchmod/physics/Force.h"

namespace {
hxList<hxForce*> forceList;
}  // namespace

hxForce::hxForce() { forceList.Append(this); }

hxForce::~hxForce() { forceList.Remove(this); }

void hxForce::NotifyPhysicsRemoved(const hxPhysics* physics) {
    for (int i = 0; i < forceList.Num(); i++) forceList[i]->RemovePhysics(physics);
}

const hxList<hxForce*>& hxForce::ForceList() { return forceList; }
