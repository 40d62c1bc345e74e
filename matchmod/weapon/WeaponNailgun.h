// wzWeaponNailgun: the nailgun. Its drum runs at one of three speeds (stopped, slow, fast): it
// spins up before the first nail of a burst, fires while fast and spins down afterwards. With
// the first mod it reloads as two half clips. Zoomed it tracks an actor and steers its nails to
// it (the lock-on guide, WeaponNailgunGuide.cpp).
#pragma once

#include "matchmod/weapon/Weapon.h"

class wzWeaponNailgun : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponNailgun)

public:
    static const hxStateCallback nailgunStates[];
    enum { DRUM_STOPPED = 0, DRUM_SLOW = 1, DRUM_FAST = 2 };
    static constexpr int ANIM_CHANNEL = 2;
    static constexpr int CLASP_CHANNEL = 1;
    static constexpr int DRUM_SOUND_CHANNEL = 4;
    // The lock-on trace's contents: solids and bodies.
    static constexpr int LOCK_CONTENT_MASK = 257;

    wzWeaponNailgun() = default;
    // Stops the marker and the drum sound.
    ~wzWeaponNailgun() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Think() override;
    void SuspendForCinematic() override;
    void ResumeAfterCinematic() override;
    void OnProjectileLaunched(hxProjectile* projectile) override;

    // Drives the drum to a speed; true when it queued a state.
    bool SpinDrum(int speed, int blendFrames);

    // ---- The lock-on guide (WeaponNailgunGuide.cpp)
    void UpdateGuidance();
    void DropTrack();
    void UpdateGuide(float range);

    hxEntityHandle guideEnt;
    int32_t guideTime = 0;
    int32_t guideStartTime = 0;
    hxEntityHandle guideEffect;
    bool guideLocked = false;
    float guideRange = 0.0f;
    int32_t guideHoldTime = 0;
    int32_t guideAquireTime = 0;
    int32_t drumJointView = -1;
    int32_t pinsJointView = -1;
    int32_t steamRightJointView = -1;
    int32_t steamLeftJointView = -1;
    int32_t guideJoint = -1;
    int32_t drumSpeed = DRUM_STOPPED;
    int32_t drumSpeedIdeal = DRUM_STOPPED;
    float drumMultiplier = 0.0f;

private:
    void DriveJoint(int joint, float rate, int transitionMs);
    bool FirstMod() const { return (mods & 1) != 0; }
    int State_Raise(const hxStateParms& parms);
    int State_Lower(const hxStateParms& parms);
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Reload(const hxStateParms& parms);
    int State_DrumSpinDown(const hxStateParms& parms);
    int State_DrumSpinUp(const hxStateParms& parms);
    int State_ClaspOpen(const hxStateParms& parms);
    int State_ClaspClose(const hxStateParms& parms);
};
