// Three small projectile kinds that a definition chooses by its spawn class:
// wzDriftingProjectile wanders about its straight launch line (sideways, up and down, and in
// speed), wzSpawnerProjectile becomes a spawn point of its spawner once it lies at rest, and
// wzMIRVProjectile releases warheads fanned out round its flight and then explodes.
#pragma once

#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Extrapolate.h"

#include <cstdint>

class wzDriftingProjectile : public hxProjectile {
    HX_CLASS_PROTOTYPE(wzDriftingProjectile)

public:
    // Each drift movement eases in and out over a quarter of the shortest movement time.
    static constexpr float RAMP_SHARE = 0.25f;
    using Channel = hxAccelDecelInterpolation<float>;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity, float timeSinceFire,
                float power) override;
    void FrameUpdate() override;
    void UpdateVisualAxis() override;
    // A finished channel starts its next movement to the other side of zero.
    void NextMovement(Channel& channel, float magnitude);

    // ---- Members, in the design's order -------------------------------------------------------
    hxVec3 baseDir{0.0f, 0.0f, 0.0f};
    hxVec3 baseOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 baseAxis = hxMat3::IDENTITY;
    float baseSpeed = 0.0f;
    Channel sideDrift;
    Channel upDrift;
    Channel speedDrift;
    float driftOffset = 0.0f;
    float driftSpeed = 0.0f;
    int32_t driftTime = 0;
};

class wzSpawnerProjectile : public hxProjectile {
    HX_CLASS_PROTOTYPE(wzSpawnerProjectile)

public:
    ~wzSpawnerProjectile() override;
    void Spawn();
    void Save(hxSaveGame*) const {}
    // Nothing is saved: a restored projectile neither registers nor unregisters.
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void SetSpawner(hxEntity* spawner);
    void PostSpawnEvent();

    hxEntityHandle spawnerEntity;
    bool registeredWithSpawner = false;
};

class wzMIRVProjectile : public hxProjectile {
    HX_CLASS_PROTOTYPE(wzMIRVProjectile)

public:
    // Above this many warheads a definition is taken to be damaged.
    static constexpr int MAX_WARHEADS = 64;

    void Spawn();
    void LaunchWarheadsEvent();
    // The integer part of "warhead_count", clamped to 0..MAX_WARHEADS before the truncation.
    static int WarheadCount(float value);
};
