// wzMonsterGrunt: the melee ground monster that closes in, leaps and evades, and below its
// "health_rageThreshold" enrages: full health again, faster, glowing, no evades and no pain.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterGrunt : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterGrunt)

public:
    static const hxStateCallback stateTable[];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void SubtractHealth(int32_t amount) override;
    void OnDeathCleanup() override;
    void AnnounceTactical(int kind) override;
    bool CheckCombatActions() override;

    // The glow, the speed, no evades, no pain, full health; the threshold is spent.
    void Enrage();

    int State_Torso_Enrage(const hxStateParms& parms);
    int State_Torso_Pain(const hxStateParms& parms);
    int State_Torso_LeapAttack(const hxStateParms& parms);

    wzAICombatAction actionMeleeMoveAttack;
    wzAICombatAction actionChaingunAttack;
    int32_t meleeStallTime = 0;
    int32_t rageThreshold = 0;
};
