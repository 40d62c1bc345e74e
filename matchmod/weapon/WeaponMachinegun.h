// wzWeaponMachinegun: the machinegun. Unzoomed it fires from its "Fire" state for as long as
// attack is held; zoomed it fires one alternate shot a press. It carries the flashlight.
#pragma once

#include "matchmod/weapon/Weapon.h"

class wzWeaponMachinegun : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponMachinegun)

public:
    static const hxStateCallback machinegunStates[];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Think() override;
    void SuspendForCinematic() override {}
    void ResumeAfterCinematic() override {}

    float spreadZoom = 0.0f;
    // A zoomed shot was fired; cleared once attack is released.
    bool zoomShotLatch = false;

private:
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms) { return SingleAnimReload(parms, false); }
    int State_Flashlight(const hxStateParms& parms) { return FlashlightToggle(parms); }
};
