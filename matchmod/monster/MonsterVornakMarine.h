// wzMonsterVornakMarine: the enemy foot soldier. It fires bursts standing or while it runs,
// sprays fire across a moving target, dives to fire its shotgun, crouches, strafes, and evades
// for a while after it was hurt.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterVornakMarine : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterVornakMarine)

public:
    static const hxStateCallback stateTable[];
    // A marine hurt this recently may evade or jump back without a registered danger.
    static constexpr int RECENT_PAIN_MS = 1500;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void OnStopMove(int command) override;
    bool CheckCombatActions() override;
    bool CheckEvadeLeftAction(const wzAICombatAction& action, int anim) override;
    bool CheckEvadeRightAction(const wzAICombatAction& action, int anim) override;
    bool CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) override;
    bool CheckAnimMoveAction(const wzAICombatAction& action, int anim) override;

    // minShots plus a draw over the inclusive span, scaled by the aggression factor.
    int ChooseShotCount();
    // False when a range-chance key refuses the attack at this distance.
    bool PassesRangeChance(const wzAICombatAction& action);
    bool EnemyRecentlySeenNearby() const;
    bool EnemyDriftsRight() const;
    bool HurtRecently() const;
    bool CheckCrouchAction(const wzAICombatAction& action, int anim);
    bool CheckRollAction(const wzAICombatAction& action, int anim);
    bool CheckSprayAction(const wzAICombatAction& action, int anim);
    bool CheckStrafeAction(const wzAICombatAction& action, int anim);
    bool CheckFacingEnemyAction(const wzAICombatAction& action, int anim);

    int State_Torso_RollAttack(const hxStateParms& parms);
    int State_Torso_RangedAttack(const hxStateParms& parms);
    int State_Torso_MovingRangedAttack(const hxStateParms& parms);
    int State_Torso_SprayAttack(const hxStateParms& parms);

    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    int32_t shotsFired = 0;
    int32_t attackVariant = 1;
    bool sprayRight = false;
    int32_t sprayCount = 0;
    int32_t nextShotTime = 0;
    int32_t attackRate = 200;
    int32_t attackJoint = -1;
    wzAICombatAction actionStrafe;
    wzAICombatAction actionCrouchRangedAttack;
    wzAICombatAction actionRollAttack;
    wzAICombatAction actionSprayAttack;
    wzAICombatAction actionAngry;
    wzAICombatAction actionReload;
};
