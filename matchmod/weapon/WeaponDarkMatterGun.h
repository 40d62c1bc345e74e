// wzWeaponDarkMatterGun: the dark matter gun, a slow single-shot launcher whose view model
// spins three rings round a glowing core while it charges; and wzDarkMatterProjectile, the slow
// ball it fires, which deals radius damage around itself at a fixed rate while it flies.
#pragma once

#include "baselib/math/Angles.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/weapon/Weapon.h"

#include <cstdint>

class wzClientEffect;

class wzWeaponDarkMatterGun : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponDarkMatterGun)

public:
    static constexpr int NUM_RINGS = 3;
    enum { RING_OUTER, RING_MIDDLE, RING_INNER };
    static constexpr int CHANNEL_RINGS = 1;
    static const hxStateCallback darkMatterStates[];

    struct Ring {
        hxAngles angularVelocity{0.0f, 0.0f, 0.0f};   // degrees per second
        int32_t joint = -1;
    };

    wzWeaponDarkMatterGun() = default;
    ~wzWeaponDarkMatterGun() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void SuspendForCinematic() override;
    void ResumeAfterCinematic() override;

    // The hum, the core effects and the ring spin: a charge spins the rings up over half the
    // charge duration, otherwise they run at full speed at once. Needs the view model.
    void StartRings(bool charge);
    void StopRings();
    wzClientEffect* CoreEffect() const;
    wzClientEffect* CoreStartEffect() const;

    // ---- Members, in the design's order -------------------------------------------------------
    Ring rings[NUM_RINGS];
    int32_t reserved = 0;   // carried by the save record only
    int32_t ringHumStartTime = -1;
    int32_t chargeDuration = 0;
    bool reloadDone = false;
    hxEntityHandle coreEffect;   // over the client-entity table; 0 none
    hxEntityHandle coreStartEffect;
    int32_t coreJoint = -1;

private:
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms);
};

class wzDarkMatterProjectile : public hxProjectile {
    HX_CLASS_PROTOTYPE(wzDarkMatterProjectile)

public:
    // What it moves through: solids and the large-shot clip.
    static constexpr int CLIP_MASK = 0x20001;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The flight, then a pulse of radius damage whenever the next damage time has passed.
    void FrameUpdate() override;

    int32_t nextDamageTime = 0;

private:
    // The damage definition loaded ahead of the first pulse.
    void LoadRadiusDamageDef() const;
};
