// wzWeaponBlaster: the blaster fires on release. A tap gives a normal shot; held past the charge
// delay it charges, its glow (view model shader parameter 6) rising, and held for the charge
// time it stays charged until release gives the alternate shot. It needs no ammunition.
#pragma once

#include "matchmod/weapon/Weapon.h"

class wzWeaponBlaster : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponBlaster)

public:
    static const hxStateCallback blasterStates[];
    static constexpr int GLOW_PARM = 6;
    // The local player's focus type while a GUI holds it.
    static constexpr int FOCUS_GUI = 1;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void SuspendForCinematic() override;
    void ResumeAfterCinematic() override {}

    int32_t chargeTime = 0;
    int32_t chargeDelay = 0;
    float chargeGlow[2] = {0.0f, 0.0f};
    // A charged shot was released; no new press starts until attack is let go.
    bool fireForced = false;
    // Game time of the press being timed; 0 for none.
    int32_t fireHeldTime = 0;

private:
    // The press handling of "Idle" and "Fire".
    int PressHandling();
    int State_Raise(const hxStateParms& parms);
    int State_Lower(const hxStateParms& parms);
    int State_Idle(const hxStateParms& parms);
    int State_Charge(const hxStateParms& parms);
    int State_Charged(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Flashlight(const hxStateParms& parms) { return FlashlightToggle(parms); }
};
