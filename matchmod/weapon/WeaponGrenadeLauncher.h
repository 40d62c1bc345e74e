// wzWeaponGrenadeLauncher: a single-shot weapon whose idle and fire animations show whether a
// grenade is left in the clip. It keeps nothing of its own, so it has no save record.
#pragma once

#include "matchmod/weapon/Weapon.h"

class wzWeaponGrenadeLauncher : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponGrenadeLauncher)

public:
    static const hxStateCallback grenadeLauncherStates[];

    void Spawn();

    void SuspendForCinematic() override {}
    void ResumeAfterCinematic() override {}

private:
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms) { return SingleAnimReload(parms, false); }
};
