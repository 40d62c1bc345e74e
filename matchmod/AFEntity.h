// hxAFEntity_Base: an entity moved by an articulated figure, in its least form: its animator,
// the figure's physics and whether the figure is active.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/physics/Physics_AF.h"

class hxAFEntity_Base : public hxEntity {
    HX_CLASS_PROTOTYPE(hxAFEntity_Base)

public:
    void Spawn() {}

    hxAnimator* GetAnimator() { return &animator; }
    hxPhysics_AF* GetAFPhysics() { return &afPhysics; }
    bool IsActiveAF() const { return active; }
    void SetActiveAF(bool on) { active = on; }
    // The body for a contact's clip-model number (joint -1 - number), -1 when no body moves
    // that joint.
    int ResolveBodyId(int clipModelNumber) const;

private:
    hxAnimator animator;
    hxPhysics_AF afPhysics;
    bool active = false;
};
