// wzWeaponRocketLauncher: one rocket per shot, a magazine that a second state thread reloads one
// rocket at a time (view-model channel 1, the gun itself on channel 2), and guided rockets that
// steer towards the point under the crosshair while the owner is zoomed.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/script/StateThread.h"
#include "matchmod/weapon/Weapon.h"

class hxGuidedProjectile;

class wzWeaponRocketLauncher : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponRocketLauncher)

public:
    static constexpr int GUIDED_GRANULARITY = 16;
    static constexpr int CHANNEL_RELOAD = 1;
    static constexpr int CHANNEL_GUN = 2;
    // What the lock trace stops at: solids and rendered models.
    static constexpr int LOCK_CONTENT_MASK = 0x801;
    static const hxStateCallback rocketStates[];

    wzWeaponRocketLauncher();
    ~wzWeaponRocketLauncher() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Think() override;
    void SuspendForCinematic() override {}
    void ResumeAfterCinematic() override {}
    void OnProjectileLaunched(hxProjectile* projectile) override;

    // The rocket behind a list entry while it still exists and is guided, else null.
    static hxGuidedProjectile* RocketOf(const hxEntityHandle& handle);
    // Entries whose rockets no longer exist leave the list.
    void DropVanishedRockets();
    // Milliseconds to ease to the guided speed from v, or back from it (share of the lock time).
    int SlowdownMs(float v) const;
    int SpeedupMs(float v) const;

    // ---- Members, in the design's order -------------------------------------------------------
    hxEntityHandle guideEffect;
    hxList<hxEntityHandle> guidedRockets;
    float guidedSpeed = 0.0f;
    float rocketSpeed = 0.0f;
    float lockRange = 0.0f;
    float lockAccelTime = 0.0f;
    wzStateThread rocketThread;
    float reloadTime = 0.0f;
    bool idleEmpty = false;

private:
    void GuideZoomed();
    void ReleaseGuided();
    // Reload animations last the reload time (scaled by the fire-interval powerup).
    void FitAnimToReload(const char* animName, float scale);

    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    int State_Raise(const hxStateParms& parms);
    int State_Lower(const hxStateParms& parms);
    int State_RocketIdle(const hxStateParms& parms);
    int State_RocketReload(const hxStateParms& parms);
    int State_AddToClip(const hxStateParms& parms);
};
