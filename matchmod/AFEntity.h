// The entities articulated figures move, in their least form (the figure itself, hxAF, is
// matchmod/af/AF.h): hxAFEntity_Base, an animated entity moved by a figure; hxAFEntity_Gibbable,
// one that can burst into gibs (the base of actors); hxAFAttachment, a part such as a head that
// belongs to the entity of a figure.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/af/AF.h"
#include "matchmod/physics/Physics_AF.h"

#include <vector>

// Its figure poses the animated entity's animator.
class hxAFEntity_Base : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(hxAFEntity_Base)

public:
    hxAFEntity_Base() { af.SetAnimator(&animator); }
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    hxAnimator* GetAnimator() { return &animator; }
    hxAF* GetAF() { return &af; }
    hxPhysics_AF* GetAFPhysics() { return af.GetPhysics(); }
    bool IsActiveAF() const { return af.IsActive(); }
    void SetActiveAF(bool on) { af.SetActive(on); }
    // The body for a contact's clip-model number (joint -1 - number), -1 when no body moves
    // that joint.
    int ResolveBodyId(int clipModelNumber) const;
    // Every bind starts by adding them and every unbind by removing them.
    void AddBindConstraints() { af.AddBindConstraints(); }
    void DropBindConstraints() { af.DropBindConstraints(); }
    // The least gib keeps the damage definition it was given; nothing breaks apart yet.
    void Event_Gib(const char* damageDefName) {
        gibbed = true;
        gibDamageDef = damageDefName != nullptr ? damageDefName : "";
    }
    bool gibbed = false;
    hxStr gibDamageDef;

private:
    hxAF af;
};

// A figure's entity that can burst into gibs. The least form adds only its type record: the gib
// flag and the damage definition that set it are the base's.
class hxAFEntity_Gibbable : public hxAFEntity_Base {
    HX_CLASS_PROTOTYPE(hxAFEntity_Gibbable)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
};

extern const hxEventDef EV_Gib;

// A part of a figure's entity that is an entity of its own (a head): damage to it goes to the
// body it belongs to.
class hxAFAttachment : public hxEntity {
    HX_CLASS_PROTOTYPE(hxAFAttachment)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    void SetOwnerBody(hxEntity* bodyEntity) { body.Set(bodyEntity); }
    // The body entity it belongs to, or null once that is gone.
    hxEntity* OwnerBody() const { return body.GetEntity(); }

private:
    hxEntityHandle body;
};
