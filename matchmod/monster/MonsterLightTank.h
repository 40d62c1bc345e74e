// wzMonsterLightTank: the ground monster with a flamethrower arm. The arm takes the hits on its
// damage zone with a health of its own and, once destroyed, leaves a melee fighter; a power-up
// heals the tank when its health runs low.
#pragma once

#include "matchmod/monster/Monster.h"
#include "matchmod/script/ScriptFuncUtility.h"

// Declares a monster driven from two sides: overrides that take over steps of the shared hxAI
// logic, and state handlers that are entered by name through stateTable. The overrides cover
// damage, movement flags and action choice, while each State_ method takes an hxStateParms and
// returns an int result. Both sides work on the same plain fields for arm health, timers and the
// destroyed flag.
class wzMonsterLightTank : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterLightTank)

public:
    static const hxStateCallback stateTable[];
    static constexpr int MELEE_HOLD_MS = 3000;
    static constexpr int POWERUP_HEALTH = 20;
    static constexpr int POWERUP_PAIN_WAIT_MS = 500;
    static constexpr int POWERUP_MAX_MS = 3875;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // damage is a reference, so this hook can change the amount its caller goes on to use.
    void NoteDamageDealt(hxEntity* victim, hxEntity* inflictor, int& damage) override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    // Being const, it can return a scaled amount but cannot lower flamethrowerHealth itself; that
    // has to happen in a non-const method.
    int ScaleByDamageZone(int damage, int location) const override;
    bool UpdateMoveMode() override;
    int FilterTacticalFlags(int kinds) override;
    void OnStopMove(int command) override;
    void AnnounceTactical(int kind) override;
    bool CheckCombatActions() override;
    bool CheckEvadeLeftAction(const wzAICombatAction& action, int anim) override;
    bool CheckEvadeRightAction(const wzAICombatAction& action, int anim) override;

    bool CheckChargeAttackAction(const wzAICombatAction& action, int anim);
    bool CheckPowerupAction(const wzAICombatAction& action, int anim);
    void DestroyWeapon();

    int State_Killed(const hxStateParms& parms);
    int State_Torso_FlameThrower(const hxStateParms& parms);
    int State_Torso_FlameThrowerThink(const hxStateParms& parms);
    int State_Torso_Pain(const hxStateParms& parms);
    int State_Torso_RangedAttack(const hxStateParms& parms);
    int State_Torso_PowerUp(const hxStateParms& parms);

    // The defaults describe an intact arm: health above zero while weaponDestroyed is false.
    int32_t flamethrowerHealth = 160;
    int32_t meleeHoldTime = 0;
    int32_t meleeStallTime = 0;
    bool weaponDestroyed = false;
    int32_t powerupStartTime = 0;
    wzAICombatAction actionFlameThrower;
    wzAICombatAction actionPowerup;
    wzAICombatAction actionChargeAttack;
    wzScriptFuncUtility scriptPostWeaponDestroyed;
};
