// hxProjectile: everything fired that then flies as an entity of its own. The entity, its save
// record and the helpers that read a definition live in ProjectileEntity.cpp; preparing,
// launching and the per-frame flight in ProjectileFlight.cpp; impacts, bouncing, fizzling,
// exploding and the damage events in ProjectileImpact.cpp.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Interpolate.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Particle.h"
#include "renderer/RenderDefs.h"

#include <cstdint>

class wzClientEffect;

class hxProjectile : public hxEntity {
    HX_CLASS_PROTOTYPE(hxProjectile)

public:
    // Life states; the value travels in 3 bits.
    enum FlightState : int32_t {
        Spawned = 0,
        Prepared = 1,
        Launched = 2,
        Fizzled = 3,
        Exploded = 4,
        ExplodedPredicted = 5,
    };

    // The bits of behaviourFlags, which the save record writes as one raw byte.
    static constexpr uint8_t DETONATE_ON_WORLD = 0x01;
    static constexpr uint8_t DETONATE_ON_ACTOR = 0x02;
    static constexpr uint8_t DETONATE_ON_BOUNCE = 0x04;
    static constexpr uint8_t RANDOM_SHADER_SPIN = 0x08;
    static constexpr uint8_t TRACER = 0x10;

    // The sound channels a projectile uses.
    static constexpr int CHANNEL_BODY = 0;
    static constexpr int CHANNEL_FLY = 3;   // flight sound, then the explosion or fizzle
    static constexpr int CHANNEL_RICOCHET = 7;

    hxProjectile();
    ~hxProjectile() override;
    hxProjectile(const hxProjectile&) = delete;
    hxProjectile& operator=(const hxProjectile&) = delete;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    // The owner while its handle still names a live entity, else null.
    hxEntity* OwnerEntity() const;
    // Flight parameters of a definition, without spawning anything; zero for no definition.
    static hxVec3 VelocityFromDef(const hxDict* def);
    static hxVec3 GravityFromDef(const hxDict* def);

    // ---- Launch and flight (ProjectileFlight.cpp) ---------------------------------------------
    // The launcher is whose collisions the flight ignores (null: the owner); the ignored entity
    // is a second one its traces pass through.
    void PrepareToLaunch(hxEntity* ownerEntity, const hxVec3& start, const hxVec3& dir, hxEntity* launcher,
                         hxEntity* ignore);
    void ChangeSpeed(float speed, int durationMs);
    void FrameUpdate() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    void DropLightDef() override;

    // ---- Impact, explosion and damage (ProjectileImpact.cpp) ----------------------------------
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    bool HandleImpactEx(const hxTrace& trace, const hxVec3& velocity, bool& touched) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir, int location) override;
    void Fizzle();
    void PlayImpactEffect(const hxTrace& trace, const hxVec3& velocity);
    void SpawnImpactEntities(const hxTrace& trace, const hxVec3& velocity);

    // ---- The operations subclasses extend, in their slot order -------------------------------
    virtual void Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity, float timeSinceFire,
                        float power);
    virtual void Explode(const hxTrace* collision, bool showDetonation, hxEntity* ignore, const char* soundKey);
    virtual void UpdateVisualAxis();
    virtual wzClientEffect* PlayDetonateEffect(const hxVec3& origin, const hxMat3& axis, bool groundTest);

    // The save record's handle: entity number in the low 12 bits, spawn identifier above.
    static int32_t RawHandle(const hxEntityHandle& handle);
    // Back from a saved raw handle; one naming no valid entity number is no handle.
    static hxEntityHandle HandleFromRaw(int32_t raw);
    // The visual orientation's easing: sin of an angle rising 0-60 degrees over the first half and
    // 60-90 over the second.
    static float OrientationEase(float t);

    // ---- Members, in the design's order -------------------------------------------------------
    int32_t statWeaponIndex = -1;
    hxEntityHandle owner;
    uint8_t behaviourFlags = 0;
    float damageScale = 1.0f;
    hxRenderLightParms lightParms;
    int32_t lightHandle = -1;
    hxVec3 lightOffset{0.0f, 0.0f, 0.0f};
    int32_t lightFadeStart = 0;
    int32_t lightFadeEnd = 0;
    hxVec3 lightColor{0.0f, 0.0f, 0.0f};
    wzPhysics_Particle flightPhysics;
    hxAngles spinAngles{0.0f, 0.0f, 0.0f};
    hxAngles spinRate{0.0f, 0.0f, 0.0f};
    hxInterpolate<float> speedCurve;
    bool speedCurveActive = false;
    wzSphericalInterpolate visualOrientation;
    hxEntityHandle flyEffect;
    float flyEffectAttenuateSpeed = 0.0f;
    int32_t bouncesLeft = 0;
    hxStr impactEntityDef;
    int32_t impactEntityCount = 0;
    int32_t impactPitchMin = 0;
    int32_t impactPitchMax = 0;
    float impactSliceFraction = 0.0f;
    bool clientPredicted = false;
    int32_t actorHits = 0;
    int32_t predictTime = 0;
    int32_t flightState = Spawned;
    bool syncPhysics = false;
    int32_t launchTime = 0;
    hxVec3 launchOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 launchDir{0.0f, 0.0f, 0.0f};
    float launchSpeed = 0.0f;
    bool impactEffectShown = false;

    // ---- Replication and client prediction (ProjectileNetwork.cpp) ----------------------------
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    void PredictOnClient() override;
    bool OnSnapshotStale() override;
    // Game ms from the launch time to now, saturated to the int range.
    int32_t MsSinceLaunch() const;
    // Where the launch record puts it now on a straight line, flying at its launch speed.
    void PlaceOnLaunchLine();
    // Back to the launch origin, then one physics step from the launch time to now.
    void ResimulateFromLaunch();
    // What a snapshot's life state does to the client's copy, the launch record already read.
    void ApplySnapshotState(const hxDeltaBitMsg& msg, int32_t state, hxEntity* snapshotOwner);

protected:
    // Ended: fizzled or exploded, or exploded by prediction on a predicted projectile.
    bool HasEnded() const;
    // The radius damage of the definition key at the physics origin.
    void RadiusDamageOf(const char* defKey, hxEntity* ignore);
    void StopFlyEffects();

    void Event_Explode();
    void Event_Fizzle();
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_RadiusDamage(hxEntity* ignore);
    void Event_ResidualDamage(hxEntity* ignore);
    void Event_EmitDamage(hxEntity* ignore);
};

extern const hxEventDef EV_Explode;
extern const hxEventDef EV_Fizzle;
extern const hxEventDef EV_Radiusdmg;
extern const hxEventDef EV_Residualdmg;
extern const hxEventDef EV_Emitdmg;
extern const hxEventDef EV_LaunchWarheads;
