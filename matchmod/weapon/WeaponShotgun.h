// wzWeaponShotgun: a spread of hitscans a shot; its reload loads shells one at a time in a loop
// that firing breaks off, or, with the first weapon mod, the whole clip at once.
#pragma once

#include "matchmod/weapon/Weapon.h"

class wzWeaponShotgun : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponShotgun)

public:
    static const hxStateCallback shotgunStates[];
    // More hitscans than this a shot stalled the server frame.
    static constexpr int MAX_HITSCANS = 64;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void SuspendForCinematic() override {}
    void ResumeAfterCinematic() override {}

    // "hitscans" truncated into 0..MAX_HITSCANS, with a warning naming the definition above it.
    void ReadHitscans();

    int32_t hitscans = 0;

private:
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms);
};
