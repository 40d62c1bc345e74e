// wzMonsterHarvesterDispersal: the harvester's fixed relative that never turns, fires ahead at an
// enemy it sees and sprays, vents and triggers its targets at one in view it cannot see.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterHarvesterDispersal : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterHarvesterDispersal)

public:
    static const hxStateCallback stateTable[];
    static constexpr int TURN_PAUSE_MS = 250;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();
    // The enemy resolves and was seen directly within the lost-sight time.
    bool EnemySeen() const;

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    bool AbsorbsImpulseFrom(hxEntity* entity, int body) override;
    bool CanTurnNow() const override;
    int FilterTacticalFlags(int kinds) override;
    bool CheckCombatActions() override;
    bool CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) override;
    virtual bool CheckSprayScream(const wzAICombatAction& action, int anim);

    int State_Torso_RangedAttack(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);
    int State_SprayScream(const hxStateParms& parms);
    int TurnState(const hxStateParms& parms, const char* anim);

    wzAICombatAction actionSprayScream;
    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    int32_t nextTurnTime = 0;
    int32_t sprayLoops = 0;
};
