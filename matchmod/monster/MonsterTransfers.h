// The transfers: wzMonsterFailedTransfer splits into a legs ragdoll and a separate torso when
// its legs are shot away; wzMonsterSlimyTransfer vomits a stream between two frame commands.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterFailedTransfer : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterFailedTransfer)

public:
    static constexpr float TORSO_LIFT = 50.0f;
    // A blow this hard or harder to the legs is a normal death.
    static constexpr int SPLIT_DAMAGE_MAX = 998;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    void OnDeathCleanup() override;

    // The torso's spawn arguments: its definition, placed above the body against gravity and
    // turned the body's way.
    void TorsoSpawnArgs(hxDict& args) const;
    void Split();

    bool spawnTorso = false;
};

class wzMonsterSlimyTransfer : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterSlimyTransfer)

public:
    static const hxStateCallback stateTable[];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void OnDeathCleanup() override;
    bool CheckCombatActions() override;

    int State_Torso_VomitAttack(const hxStateParms& parms);
    int State_Torso_FinishVomitAttack(const hxStateParms& parms);
    int State_Frame_StartVomit(const hxStateParms& parms);
    int State_Frame_StopVomit(const hxStateParms& parms);

    int32_t vomitJoint = -1;
    int32_t nextVomitTime = 0;
    int32_t vomitRate = 150;
    wzAICombatAction actionVomitAttack;

private:
    void StopVomit();
};
