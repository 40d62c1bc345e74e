// hxMoveable: a map object simulated as one rigid body. It falls, tumbles, can be pushed, plays
// an effect and a bounce sound on hard impacts, may hurt what it hits, and can follow a short
// initial path once activated. The barrels (Barrel.h) build on it.
#pragma once

#include "baselib/math/CurveSpline.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/mapents/Damagable.h"
#include "matchmod/physics/Physics_RigidBody.h"

// Moveable events that the barrels answer too.
extern const hxEventDef EV_RadiusDamage;
extern const hxEventDef EV_BarrelRespawn;
extern const hxEventDef EV_Triggertargets;
extern const hxEventDef EV_BecomeNonSolid;

class hxMoveable : public hxDamagable {
    HX_CLASS_PROTOTYPE(hxMoveable)

public:
    static constexpr int BOUNCE_SOUND_CHANNEL = 3;
    static constexpr int MOVEABLE_CLIP_MASK = 0x525;
    static constexpr int NONSOLID_CONTENTS = 0xC00;
    static constexpr int NONSOLID_CLIP_MASK = 0x421;
    static constexpr float IMPACT_EFFECT_MIN_SPEED = 80.0f;
    static constexpr float IMPACT_FULL_VOLUME_SPEED = 400.0f;

    static const hxClassType* TypeRecord() { return &Type; }

    // The initial curve goes first and the default physics comes back before the body does.
    ~hxMoveable() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    bool HandleImpact(const hxTrace& collision, const hxVec3& velocity) override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    // Reaching zero health does nothing by itself.
    void OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) override {}
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    // A stage that names splash damage deals it around the object, from whoever hurt it last.
    void EnterStage() override;

    void MakeNonSolid();
    void AssignCanDamage(bool enable, float delaySeconds);
    void PrepareInitialSpline(int startTime);
    const hxMaterial* ClipMaterial() const;

    // Volume factor of the bounce sound for an impact at that speed.
    static float BounceVolume(float speed);
    // Damage scale of an impact at that speed; 0 when it deals none.
    float ImpactDamageScale(float speed) const;

    hxPhysics_RigidBody body;
    hxStr brokenModelName;
    hxStr impactDamageDef;
    int32_t nextImpactEffectTime = 0;
    float impactDamageMinSpeed = 100.0f;
    float impactDamageMaxSpeed = 200.0f;
    hxCurve_Spline<hxVec3>* initialSpline = nullptr;
    hxVec3 initialSplineDir = hxVec3(0.0f, 0.0f, 0.0f);
    bool unbindOnDeath = false;
    bool allowStep = false;
    bool canDamage = false;
    hxEntityHandle lastInflictor;

protected:
    void SteerAlongSpline();

    void Event_Activate(hxEntity* activator);
    void Event_BecomeNonSolid() { MakeNonSolid(); }
    void Event_SetOwnerFromSpawnArgs();
    void Event_IsAtRest();
    void Event_CanDamage(float enable) { canDamage = enable != 0.0f; }
    void Event_SetHealth(float value);
    void Event_RadiusDamage(hxEntity* attacker, const char* damageDefName);
};
