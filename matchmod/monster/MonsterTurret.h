// The gun turrets: wzMonsterTurret stands where it was placed and turns to fire bursts;
// wzMonsterTurretFlying arrives from the air closed and invulnerable, opens on landing and then
// fights the same way with a top and a bottom gun. Both carry a shield that takes hits first.
#pragma once

#include "matchmod/monster/Monster.h"

// The shield's effect key for a hit of this much, spending the shield; null once it is down.
const char* Monster_ShieldHit(int32_t& shieldHealth, int damage);
// minShots plus a draw below (max - min + 1), scaled by the aggression; a burst plays at least one anim.
int Monster_TurretBurst(int32_t minShots, int32_t maxShots, float aggression);

class wzMonsterTurret : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterTurret)

public:
    static const hxStateCallback stateTable[];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    bool CheckCombatActions() override;
    void ReadSpawnKeys();

    int State_Combat(const hxStateParms& parms);
    int State_Killed(const hxStateParms& parms);
    int State_Torso_BlasterAttack(const hxStateParms& parms);

    int32_t shieldHealth = 0;
    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    wzAICombatAction actionBlasterAttack;
};

class wzMonsterTurretFlying : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterTurretFlying)

public:
    static const hxStateCallback stateTable[];
    static constexpr int SND_CHANNEL_FALL = 1;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    bool CheckCombatActions() override;
    void ReadSpawnKeys();

    int State_Combat(const hxStateParms& parms);
    int State_Fall(const hxStateParms& parms);
    int State_Killed(const hxStateParms& parms);
    int State_Torso_Idle(const hxStateParms& parms);
    int State_Legs_Idle(const hxStateParms& parms);
    int State_Torso_BlasterAttack(const hxStateParms& parms);

    int32_t shieldHealth = 0;
    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    wzAICombatAction actionBlasterAttack;
    // Set once it has opened. A turret placed on the ground never falls, so without this it
    // would keep the invulnerability its spawn gave it; it opens where it stands instead.
    bool opened = false;
};
