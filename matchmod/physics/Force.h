// hxForce: the base of every force. Each force is on the module's force list from its
// construction to its destruction, so the forces hear of a physics object that goes away.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/script/Class.h"

class hxPhysics;

class hxForce : public hxClass {
    HX_CLASS_PROTOTYPE(hxForce)

public:
    hxForce();
    ~hxForce() override;
    hxForce(const hxForce&) = delete;
    hxForce& operator=(const hxForce&) = delete;

    // Applies the force for this frame.
    virtual void ActOnPhysics(int timeMsec);
    // Drops every reference to the physics object.
    virtual void ForgetPhysics(const hxPhysics* physics);

    // Tells every force, in list order, that the physics object is gone.
    static void NotifyPhysicsRemoved(const hxPhysics* physics);
    // Frees the list (game shutdown).
    static void ClearForceList();
    static const hxList<hxForce*>& ForceList();
};
