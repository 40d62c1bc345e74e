// wzTarget_LaunchProjectile: a scripted launcher that fires a projectile definition from its own
// place, at its first target or along its facing, at once, after a delay, or in a loop.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/mapents/Target.h"

class wzTarget_LaunchProjectile : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_LaunchProjectile)

public:
    void Spawn();
    // Towards the first target when it resolves (zero when it stands on the launcher), else
    // the launcher's forward axis.
    hxVec3 LaunchDirection() const;

private:
    void Event_Activate(hxEntity* activator);
    void Event_LaunchProjectile(hxEntity* activator);
};
