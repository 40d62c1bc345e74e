// hxForce: the base of every force. Each force is on the module's force list from its
// construction to its destruction, so the forces hear of a physics object that goes away.
#pragma once

#include "baselib/containers/List.h"

class hxPhysics;

class hxForce {
public:
    hxForce();
    virtual ~hxForce();
    hxForce(const hxForce&) = delete;
    hxForce& operator=(const hxForce&) = delete;

    // Tells every force that the physics object is gone.
    static void NotifyPhysicsRemoved(const hxPhysics* physics);
    static const hxList<hxForce*>& ForceList();

protected:
    // A force drops what it holds of the physics object.
    virtual void RemovePhysics(const hxPhysics*) {}
};
