// wzWeaponLightningGun: the lightning gun. A beam instead of projectiles: while attack is held
// its frame update traces from the eye, shows the beam and, once per fire interval, damages what
// it hits and up to two further enemies of chain lightning. Three tubes on the view model show
// the ammunition left. The class is in WeaponLightningGun.cpp, its beam in LightningBolt.cpp.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Interpolate.h"
#include "baselib/math/Vector.h"
#include "matchmod/weapon/LightningBolt.h"
#include "matchmod/weapon/Weapon.h"

extern const hxEventDef EV_LightninggunRestoreHum;

class wzWeaponLightningGun : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzWeaponLightningGun)

public:
    static constexpr int NUM_TUBES = 3;
    static constexpr int MAX_CHAIN_BOLTS = 2;
    // The chain list grows by this many bolts at a time.
    static constexpr int CHAIN_GRANULARITY = 16;
    // Each further chain bolt deals this share of the one before.
    static constexpr float CHAIN_DAMAGE_FALLOFF = 0.75f;
    // The beam hits what can be hit and shot; chain bolts are stopped by solids and bodies.
    static constexpr int BEAM_CONTENT_MASK = 0xA05;
    static constexpr int CHAIN_CONTENT_MASK = 0x801;
    // View-model sound channels.
    static constexpr int CHANNEL_TUBE = 0;
    static constexpr int CHANNEL_FIRE_LOOP = 4;
    static constexpr int CHANNEL_IDLE_HUM = 5;
    static constexpr int CHANNEL_FIRE = 6;
    static constexpr int CHANNEL_FIRE_STEREO = 7;
    static constexpr int RESTORE_HUM_DELAY_MS = 10;
    static const hxStateCallback lightningStates[];

    wzWeaponLightningGun();
    ~wzWeaponLightningGun() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- Overrides, in the framework's order ----------------------------------------------------
    void Think() override;
    void StopLoopingEffects() override;
    void StartIdleSound() override;
    bool StopsFireOnPendingSwitch() const override { return true; }
    void SuspendForCinematic() override;
    void ResumeAfterCinematic() override;

    // The tubes' glow and slide from the ammunition left.
    void UpdateTubes();
    // The beam part of the frame update (LightningBolt.cpp).
    void UpdateBeam();
    void UpdateChainLightning();
    void UpdateBeamEffects(const hxVec3& beamStart);
    void DamagePulse(const hxVec3& beamStart, const hxVec3& traceEnd);
    void DamageTarget(const hxEntityHandle& target, const hxVec3& direction, float scale);
    // Every bolt's effects gone and the chain emptied, its storage freed.
    void ClearChain();

    // ---- Members, in the design's order -------------------------------------------------------
    hxEntityHandle tubeEffects[NUM_TUBES];
    hxInterpolate<float> tubeOffsets[NUM_TUBES];
    int32_t tubeJoints[NUM_TUBES] = {-1, -1, -1};
    float tubeOffset = 0.0f;
    float ammoPerTube = 0.0f;
    int32_t tubeTime = 0;
    hxEntityHandle viewBeam;
    int32_t nextCrawlTime = 0;
    float range = 0.0f;
    int32_t spireJoint = -1;
    int32_t hideGunFlashJoint = -1;
    wzLightningBolt mainBolt;
    hxList<wzLightningBolt> chain;
    hxVec2 chainLightningRange{0.0f, 0.0f};

private:
    int State_Raise(const hxStateParms& parms);
    int State_Lower(const hxStateParms& parms);
    int State_Idle(const hxStateParms& parms);
    int State_Fire(const hxStateParms& parms);
    void Event_RestoreHum() { StartIdleSound(); }
    // Plays "fx_tube" on the tube's joint; the handle, 0 when nothing played.
    void StartTubeEffect(int tube);
};
