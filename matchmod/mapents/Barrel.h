// hxBarrel, a moveable whose model visibly rolls about its long axis while it moves on its side,
// and hxExplodingBarrel, which burns when killed or activated, then explodes with splash damage;
// splash from elsewhere sets it off 400 ms later, so barrels chain-react.
#pragma once

#include "matchmod/mapents/Moveable.h"
#include "renderer/RenderDefs.h"

class hxBarrel : public hxMoveable {
    HX_CLASS_PROTOTYPE(hxBarrel)

public:
    hxBarrel();

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    void PredictOnClient() override;

    // The physics step, then the visual roll for the distance moved across the long axis.
    void UpdateRoll();

    float rollRadius = 1.0f;
    int32_t rollAxisIndex = 0;
    hxVec3 previousOrigin = hxVec3(0.0f, 0.0f, 0.0f);
    hxMat3 previousAxis = hxMat3::IDENTITY;
    float rollAngle = 0.0f;
    hxMat3 rollAxis = hxMat3::IDENTITY;
};

enum hxBarrelState : int32_t {
    BARREL_INTACT = 0,
    BARREL_BURNING = 1,
    BARREL_BURNT_OUT = 2,
    BARREL_BLOWING_UP = 3,
    BARREL_BLOWN_UP = 4,
};

class hxExplodingBarrel : public hxBarrel {
    HX_CLASS_PROTOTYPE(hxExplodingBarrel)

public:
    static constexpr int STATE_BITS = 3;
    static constexpr int SPLASH_FUSE_MS = 400;
    static constexpr int REMOVE_AFTER_MS = 5000;

    hxExplodingBarrel();

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                  int location) override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    void PlayExplosionEffects();
    void Respawn();
    // The splash damage definition's name; empty for none.
    const char* SplashDamageName() const { return spawnArgs.GetString("def_splash_damage", "damage_explosion"); }

    int32_t explodeState = BARREL_INTACT;
    hxVec3 homeOrigin = hxVec3(0.0f, 0.0f, 0.0f);
    hxMat3 homeAxis = hxMat3::ZERO;
    int32_t particleHandle = -1;
    int32_t lightHandle = -1;
    hxRenderEntityParms particleEntity{};
    hxRenderLightParms burnLight{};
    int32_t particleTime = 0;
    int32_t lightTime = 0;
    float timeKeyValue = 0.0f;
    int32_t blastEndTime = 0;

protected:
    void Event_Activate(hxEntity* activator);
    void Event_Respawn() { Respawn(); }
    void Event_Explode();
    void Event_TriggerTargets() { FireTargets(this); }
};
