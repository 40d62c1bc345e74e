// Articulated figures and the entities they move, in their least form: hxAF, the figure an
// entity embeds (its physics, owner and animator, and the constraints its "bindConstraint " keys
// pin to the world); hxAFEntity_Base, an animated entity moved by a figure; hxAFEntity_Gibbable,
// one that can burst into gibs (the base of actors); hxAFAttachment, a part such as a head that
// belongs to the entity of a figure.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_AF.h"

#include <vector>

// The kinds of constraint a "bindConstraint " key can name.
enum hxAFBindConstraintType : int {
    AF_BIND_FIXED = 0,
    AF_BIND_BALL_AND_SOCKET = 1,
    AF_BIND_UNIVERSAL = 2,
    AF_BIND_HINGE = 3,
};

// A constraint between one body of the figure and the world, as a key asked for it.
struct hxAFBindConstraint {
    hxStr name;
    hxAFBindConstraintType type = AF_BIND_FIXED;
    int body = -1;
    int joint = -1;   // the owner's joint the anchor sits on; -1 for a fixed constraint
};

// A body that follows a joint of the owner's animator.
struct hxAFBodyJoint {
    int body = -1;
    int joint = -1;
};

class hxAF {
public:
    hxAF() = default;
    hxAF(const hxAF&) = delete;
    hxAF& operator=(const hxAF&) = delete;

    hxPhysics_AF* GetPhysics() { return &physicsObj; }
    const hxPhysics_AF* GetPhysics() const { return &physicsObj; }
    // Set by the figure's user before it loads.
    void SetAnimator(hxAnimator* newAnimator) { animator = newAnimator; }
    hxAnimator* GetAnimator() const { return animator; }
    hxEntity* GetOwner() const { return owner; }
    bool IsLoaded() const { return loaded; }
    bool IsActive() const { return active; }
    void SetActive(bool on) { active = on; }
    // The figure declarations are not read yet: the figure takes the owner, which owns its
    // physics, and counts as loaded once its user gave it a body.
    bool Load(hxEntity* newOwner, const char* declName, bool purge);

    // The constraints named by the owner's "bindConstraint " keys, pinning bodies to the world;
    // nothing unless loaded and owned.
    void AddBindConstraints();
    // Each constraint a "bindConstraint " key names is deleted.
    void RemoveBindConstraints();
    bool HasBindConstraints() const { return hasBindConstraints; }
    int NumBindConstraints() const { return static_cast<int>(bindConstraints.size()); }
    const hxAFBindConstraint* FindBindConstraint(const char* constraintName) const;

    // The body of that name, -1 when the figure has none.
    int FindBodyByName(const char* bodyName) const;
    // Adds the body to the figure's physics as following the joint, as loading a declaration's
    // body does; the body's index, -1 when the physics refused it (the caller keeps the body).
    int AddBodyOnJoint(hxAFBody* body, int joint);
    // The joint a body follows, -1 for none; the first body that follows a joint, -1 for none.
    int JointOfBody(int body) const;
    int BodyOfJoint(int joint) const;

    // Clears the animator's channels and joint modifiers, installs the figure's physics on its
    // owner, enables and wakes it; the figure is active from then on. Nothing unless loaded and
    // owned.
    void Start();
    // The animator takes the bodies' pose; false unless loaded, owned and active, and false while
    // the physics rests since a rest time already seen.
    bool UpdateAnimation();
    // The negated origin offset of the figure's base, and its axis.
    void GetBaseOffsetAndAxis(hxVec3& offset, hxMat3& axis) const;
    // A number of 0 or more as is; a negative number n names the body of joint -1 - n (body 0
    // for a joint no body moves).
    int ResolveBodyId(int number) const;
    void ImpactInfoAt(hxEntity* other, int number, const hxVec3& point, hxImpactInfo* info);
    // The figure takes the impulse as one body: its velocity changes by impulse / mass.
    void ApplyImpulseAt(hxEntity* other, int number, const hxVec3& point, const hxVec3& impulse);
    void ApplyForceAt(hxEntity* other, int number, const hxVec3& point, const hxVec3& force);
    // Each key "body <name>" places that body at the origin and angles of its value.
    void LoadState(const hxDict& args);
    // Such a key for every body.
    void SaveState(hxDict& args) const;

private:
    hxPhysics_AF physicsObj;
    hxEntity* owner = nullptr;
    hxAnimator* animator = nullptr;
    hxStr name;
    std::vector<hxAFBindConstraint> bindConstraints;
    std::vector<hxAFBodyJoint> bodyJoints;
    bool loaded = false;
    bool active = false;
    bool hasBindConstraints = false;
    // The base's offset from the figure's origin, and its axis; no declaration moves it yet.
    hxVec3 baseOriginOffset{0.0f, 0.0f, 0.0f};
    hxMat3 baseAxis = hxMat3::IDENTITY;
    // The anim whose skeleton the bodies' pose is built on; 0 when the model has none.
    int poseAnim = 0;
    // The rest time UpdateAnimation last saw; -1 before.
    int lastRestTime = -1;
};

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
    void RemoveBindConstraints() { af.RemoveBindConstraints(); }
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
