// wzMonsterGunner: the walking ranged monster with a nailgun and grenades. It fires nail bursts
// standing or single nails while it walks, side-steps to a clear shot and never runs.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterGunner : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterGunner)

public:
    static const hxStateCallback stateTable[];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    bool UpdateMoveMode() override;
    int FilterTacticalFlags(int kinds) override;
    void OnStopMove(int command) override;
    void AnnounceTactical(int kind) override;
    bool CheckCombatActions() override;

    // minShots plus a draw below the span, scaled by the aggression factor; maxShots itself is
    // never reached.
    int RollShotCount();
    bool CheckSideStepAction(const wzAICombatAction& action, int anim);
    bool NailgunReady() const;
    bool GrenadeReady() const;

    int State_Torso_NailgunAttack(const hxStateParms& parms);
    int State_Torso_MovingRangedAttack(const hxStateParms& parms);

    int32_t shots = 0;
    int32_t nailLoops = 0;
    hxStr nailAnimBase;
    int32_t minShots = 5;
    int32_t maxShots = 20;
    int32_t nextNailTime = 0;
    int32_t attackRate = 300;
    int32_t attackJoint = -1;
    wzAICombatAction actionGrenadeAttack;
    wzAICombatAction actionNailgunAttack;
    wzAICombatAction actionSideStepLeft;
    wzAICombatAction actionSideStepRight;
    wzAIRateTimer sideStepTimer;
};
