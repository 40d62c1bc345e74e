// wzMonsterBossBuddy: the final boss's companion behind a regenerating energy shield. The shield
// takes shielded hits at eight times their damage, drains while up, and asks the map script to
// move the monster and then recharge it as the charge runs low.
#pragma once

#include "matchmod/monster/Monster.h"
#include "matchmod/script/ScriptFuncUtility.h"

class hxUserInterface;

class wzMonsterBossBuddy : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterBossBuddy)

public:
    static const hxStateCallback stateTable[];
    static constexpr int32_t SHIELD_MAX = 8500;
    static constexpr int32_t ZONE_MOVE_BELOW = 4000;
    static constexpr int32_t WARN_BELOW = 1000;
    // A raised shield drops after this long without a hit, whatever "mShieldsLastFor" says.
    static constexpr int32_t SHIELD_IDLE_DROP_MS = 8000;
    static constexpr int32_t SHIELD_COST_PER_DAMAGE = 8;
    static constexpr float SHIELDED_DAMAGE_SCALE = 0.1f;
    static constexpr int PAIN_MIN_DAMAGE = 5;
    static constexpr float ROCKET_CLOSE_RANGE = 256.0f;
    static constexpr const char* FORCEFIELD_SURFACE = "models/monsters/bossbuddy/forcefield";

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void FrameUpdate() override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    bool CanTurnNow() const override;
    void OnWakeUp() override;
    bool CheckCombatActions() override;

    void RaiseShields();
    void DropShields();
    // Takes the amount off the charge (held inside 0..the maximum) and makes the low-charge
    // requests, each once per charge.
    void DrainShield(int64_t amount);
    // The local player's HUD; null on a dedicated server or without a HUD.
    static hxUserInterface* Hud();
    // Runs one of the class's script hooks with the monster as its parameter.
    void RunScript(wzScriptFuncUtility& func);

    void Event_RechargeShields(float amount);

    int State_Torso_RocketAttack(const hxStateParms& parms);
    int State_Torso_SlashAttack(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);
    int TurnState(const hxStateParms& parms, const char* anim);

    int32_t loopCount = 0;
    int32_t shieldHealth = SHIELD_MAX;
    int32_t shieldHealthMax = SHIELD_MAX;
    int32_t lastDamageTime = 0;
    int32_t shieldDuration = 6000;
    bool shieldsUp = false;
    bool zoneMoveRequested = false;
    bool shieldWarned = false;
    wzAICombatAction actionRocketAttack;
    wzAICombatAction actionSlashMoveAttack;
    wzAICombatAction actionLightningAttack;
    wzAICombatAction actionDmgAttack;
    wzAICombatAction actionMeleeMoveAttack;
    wzAICombatAction actionMeleeAttack;
    wzScriptFuncUtility scriptRequestRecharge;
    wzScriptFuncUtility scriptRequestZoneMove;
};
