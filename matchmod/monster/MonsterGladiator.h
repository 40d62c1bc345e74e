// wzMonsterGladiator: the heavy soldier with a railgun that can be shot off, a wrist blaster
// and an energy shield (an attached entity) that only electric damage wears down.
#pragma once

#include "matchmod/monster/Monster.h"
#include "matchmod/script/ScriptFuncUtility.h"

class wzMonsterGladiator : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterGladiator)

public:
    static const hxStateCallback stateTable[];
    static constexpr int SHIELD_HEALTH = 250;
    static constexpr int SHIELD_HIT_BURST = 20;
    static constexpr int SHIELD_HIT_WINDOW_MS = 1500;
    static constexpr int MELEE_ONLY_MS = 6000;
    static constexpr int TURN_PAUSE_MS = 250;
    static constexpr int SND_CHANNEL_SHIELD = 7;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void RaiseShield();
    void DropShield(int delay);
    void DestroyRailgun();
    // The shield entity when it exists and is up.
    hxEntity* ShieldUp() const;

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    // A hit on the shield's no-damage surface shows nothing and holds back the next ranged attack.
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* inflictor) override;
    int ScaleByDamageZone(int damage, int location) const override;
    bool CanTurnNow() const override;
    bool UpdateMoveMode() override;
    int FilterTacticalFlags(int kinds) override;
    bool CheckCombatActions() override;

    int State_Killed(const hxStateParms& parms);
    int State_Torso_BlasterAttack(const hxStateParms& parms);
    int State_Torso_RailgunAttack(const hxStateParms& parms);
    int State_Torso_ShieldStart(const hxStateParms& parms);
    int State_Torso_ShieldEnd(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);
    int State_Torso_ShieldFire(const hxStateParms& parms);

    // minShots + a draw over the span, times the aggression scale, inside int range.
    int32_t RollShots();
    // The torso's anim is done within the blend frames, or it no longer plays that anim.
    bool TorsoAnimDone(const char* anim, int blendFrames);
    int TurnState(const hxStateParms& parms, const char* anim);

    wzAICombatAction actionRailgunAttack;
    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    int32_t lastShieldFireTime = 0;
    bool usingShield = false;
    hxEntityHandle shield;
    int32_t shieldHitTime = 0;
    int32_t nextShieldTime = 0;
    int32_t shieldHitDelay = 1000;
    int32_t shieldHealth = SHIELD_HEALTH;
    int32_t shieldHitCount = 0;
    int32_t shieldHitCountTime = 0;
    int32_t railgunHealth = 100;
    int32_t railgunDestroyedTime = 0;
    int32_t nextTurnTime = 0;
    wzScriptFuncUtility scriptPostWeaponDestroyed;
};
