// wzWeaponGauntlet: the melee weapon. A spinning blade that damages whatever lies within a short
// reach of the eye at the weapon's fire rate; an impact effect follows where the blade touches,
// and the spin sound changes with what it touches (air, wall, flesh).
#pragma once

#include "baselib/math/Angles.h"
#include "matchmod/weapon/Weapon.h"

#include <cstdint>

struct hxTrace;

class wzWeaponGauntlet : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponGauntlet)

public:
    enum SpinSound : int32_t { SPIN_LOOP = 0, SPIN_WALL = 1, SPIN_FLESH = 2 };
    static constexpr int CHANNEL_HIT = 0;
    static constexpr int CHANNEL_SPIN = 6;
    static constexpr int CHANNEL_SPIN_UP = 7;
    static constexpr int ANIM_CHANNEL = 0;
    static constexpr int BLADE_CONTENT_MASK = 0x801;
    static const hxStateCallback gauntletStates[];

    wzWeaponGauntlet() = default;
    ~wzWeaponGauntlet() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void StopWeaponEffects() override;
    void SuspendForCinematic() override {}
    void ResumeAfterCinematic() override {}

    // One frame of the attack loop: trace, effect, sound and, at the fire rate, damage.
    void Attack();
    void SpinBlade(bool fast);
    void EndContact();
    // The spin sound back to the plain loop when it was another.
    void BackToPlainLoop();
    static const char* SpinSoundKey(int sound);

    // ---- Members, in the design's order -------------------------------------------------------
    hxAngles fastSpin{0.0f, 0.0f, 0.0f};
    hxAngles slowSpin{0.0f, 0.0f, 0.0f};
    int32_t viewBladeJoint = -1;
    int32_t worldBladeJoint = -1;
    int32_t bladeAccel = 0;
    float range = 0.0f;
    hxEntityHandle impactEffect;
    int32_t impactMaterial = -1;
    int32_t spinSound = SPIN_LOOP;

private:
    int State_Raise(const hxStateParms& parms);
    int State_Lower(const hxStateParms& parms);
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
};
