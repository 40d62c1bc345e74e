// wzMonsterStreamProtector: the heavy gunner of plasma streams, lightning and blaster loops,
// immune to its own kind's fire, that a quick series of small hits can still stagger.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterStreamProtector : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterStreamProtector)

public:
    static const hxStateCallback stateTable[];
    // Pain reactions closer together than this make one series.
    static constexpr int PAIN_SERIES_MS = 500;
    // The reaction of a series from which a small hit may stagger it.
    static constexpr int PAIN_SERIES_COUNT = 10;
    static constexpr int TURN_PAUSE_MS = 250;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    bool CanTurnNow() const override;
    bool CheckCombatActions() override;
    bool CheckPainAction() override;

    void FirePlasmaShot();
    int TurnState(const hxStateParms& parms, const char* anim);

    int State_Killed(const hxStateParms& parms);
    int State_Dead(const hxStateParms& parms);
    int State_Torso_PlasmaAttack(const hxStateParms& parms);
    int State_Torso_FinishPlasmaAttack(const hxStateParms& parms);
    int State_Torso_BlasterAttack(const hxStateParms& parms);
    int State_Torso_LightningAttack(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);

    int32_t jointPlasmaMuzzle = -1;
    int32_t attackEndTime = 0;
    int32_t nextPlasmaShotTime = 0;
    int32_t plasmaRate = 150;
    int32_t shots = 0;
    int32_t painCount = 0;
    wzAICombatAction actionPlasmaAttack;
    wzAICombatAction actionRocketAttack;
    wzAICombatAction actionBlasterAttack;
    wzAICombatAction actionHeavyBlasterAttack;
    wzAICombatAction actionLightningAttack;
    wzAICombatAction actionChaingunAttack;
};
