// wzWeaponHyperblaster: an automatic weapon with a clip; the battery on its view model spins
// while it fires and winds down in "Idle" and "Reload", and shader parameter 6 shows the clip.
#pragma once

#include "matchmod/weapon/Weapon.h"

class wzWeaponHyperblaster : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponHyperblaster)

public:
    static const hxStateCallback hyperblasterStates[];
    static constexpr int GAUGE_PARM = 6;
    static constexpr int BATTERY_CHANNEL = 4;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void SuspendForCinematic() override;
    void ResumeAfterCinematic() override {}

    void BatterySpinUp();
    void BatterySpinDown();
    // Clip ammo / clip size, 1 without a clip.
    void SetClipGauge();

    int32_t batteryJointView = -1;
    bool batterySpinning = false;

private:
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms);
};
