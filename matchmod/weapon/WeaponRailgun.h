// wzWeaponRailgun: a single-shot weapon with a clip whose idle hum ("snd_idle_hum" on channel 4)
// survives cinematics: it restarts 10 ms after one ends.
#pragma once

#include "matchmod/weapon/Weapon.h"

extern const hxEventDef EV_RailgunRestoreHum;

class wzWeaponRailgun : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponRailgun)

public:
    static const hxStateCallback railgunStates[];
    static constexpr int HUM_CHANNEL = 4;
    static constexpr int RESTORE_HUM_DELAY_MS = 10;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void StartIdleSound() override;
    void SuspendForCinematic() override;
    void ResumeAfterCinematic() override;

    // Kept only for the save record.
    int32_t reservedJoint = -1;

private:
    void Event_RestoreHum() { StartIdleSound(); }
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms) { return SingleAnimReload(parms, true); }
};
