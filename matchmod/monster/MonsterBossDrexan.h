// wzMonsterBossDrexan: the final boss. On foot it fights by itself or one ordered action at a
// time; its first death separates it from its legs and it fights on as a flier until the
// second. The attack states live in MonsterBossDrexanAttacks.cpp.
#pragma once

#include "matchmod/monster/Monster.h"
#include "matchmod/script/ScriptFuncUtility.h"

class wzMonsterBossDrexan : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterBossDrexan)

public:
    static const hxStateCallback stateTable[];
    enum {
        ACTION_DMG = 0,
        ACTION_MELEE,
        ACTION_CANNON,
        ACTION_CANNON_SWEEP,
        ACTION_GRENADE,
        ACTION_LIGHTNING1,
        ACTION_LIGHTNING2,
        ACTION_STOMP,
        ACTION_HEAL,
        ACTION_CHARGE,
        ACTION_KILL_PLAYER,
        NUM_ACTIONS
    };
    static constexpr int CORNER_TELEPORT_COUNT = 3;
    static constexpr float TURN_START_FRACTION = 0.75f;
    static constexpr int RESURRECTION_DELAY_MS = 5000;
    static constexpr int STOMP_MAX_ENTITIES = 1024;
    static constexpr float STOMP_HEIGHT_LIMIT = 16.0f;
    static constexpr float SWEEP_TRACE_LENGTH = 25600.0f;
    static constexpr int SWEEP_TRACE_CONTENTS = 2049;
    // The fan of a lightning sweep: the aim 2400 ahead, the sides 1800 out.
    static constexpr float SWEEP_FORWARD = 2400.0f;
    static constexpr float SWEEP_SIDE = 1800.0f;

    wzMonsterBossDrexan();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    // The keys read at spawn and again at restore.
    void ReadSpawnKeys();
    void FillActionTable();

    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    bool CanTurnNow() const override;
    bool CheckCombatActions() override;

    void StartActionState(const char* stateName, int blendFrames);
    // The yaw still to turn, in (-180, 180].
    static float YawDelta(float ideal, float current);
    bool TryTurnInPlace();
    bool PerformPatternAction();
    void SpawnLegs();
    void BecomeFlying();
    // Runs one of the class's script hooks with the boss as its parameter.
    void RunScript(wzScriptFuncUtility& func);
    // The damage definition an attack key names, null when it names none (warned at spawn).
    const char* DamageDefKey(const char* key) const;

    // ---- Attacks (MonsterBossDrexanAttacks.cpp) ----
    void SetupLightningSweep(const hxVec3& target);
    void UpdateLightningBeam(const hxVec3& direction, hxEntityHandle& beamEffect, hxEntityHandle& impactEffect);
    void StopSweepEffects();
    void UpdateLightningPattern();
    void StompWave(const hxVec3& origin);
    // The ring's next step: "stompAttack" posted to the boss after the seconds.
    void PostStompWave(const hxVec3& origin, float seconds);
    int OneShotAttack(const hxStateParms& parms, const char* anim);

    void Event_AllowMoreSpawns();
    void Event_SetNextAction(const char* name);
    void Event_EnablePatternMode();
    void Event_DisablePatternMode();
    void Event_StompAttack(const hxVec3* origin);
    void Event_Separate();
    void Event_FlyingRotate(const hxVec3* point);
    void Event_ScriptedFace(hxEntity* entity, int endFlag);
    void Event_ToggleCornerState(float state);

    int State_Torso_DMGAttack(const hxStateParms& parms);
    int State_Torso_MeleeAttack(const hxStateParms& parms);
    int State_Torso_CannonAttack(const hxStateParms& parms);
    int State_Torso_GrenadeAttack(const hxStateParms& parms);
    int State_Torso_CannonSweepAttack(const hxStateParms& parms);
    int State_Torso_Lightning1Attack(const hxStateParms& parms);
    int State_Torso_Lightning2Attack(const hxStateParms& parms);
    int State_Torso_StompAttack(const hxStateParms& parms);
    int State_Torso_Recharge(const hxStateParms& parms);
    int State_Torso_Charge(const hxStateParms& parms);
    int State_Torso_KillPlayer(const hxStateParms& parms);
    int State_Torso_FirstDeath(const hxStateParms& parms);
    int State_Torso_Resurrection(const hxStateParms& parms);
    int State_Killed(const hxStateParms& parms);
    int State_Torso_Teleport(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);
    int State_Torso_RotateToAngle(const hxStateParms& parms);
    int Frame_BeginLightningSweep2(const hxStateParms& parms);
    int Frame_EndLightningSweep2(const hxStateParms& parms);
    int Frame_StompAttack(const hxStateParms& parms);
    int Frame_Teleport(const hxStateParms& parms);
    int State_ScriptedFace(const hxStateParms& parms);
    int TurnState(const hxStateParms& parms, const char* anim);

    int32_t loopCount = 0;
    bool skipTorsoIdle = false;
    bool patternMode = false;
    float rotateTargetYaw = 0.0f;
    float rotateStartTime = 0.0f;
    float flyTurnRate = 180.0f;
    bool cornerState = false;
    int32_t cornerCount = 0;
    bool teleportPending = false;
    bool flying = false;
    bool passive = false;
    int32_t junior = 0;
    hxEntityHandle hoverEffect;
    int32_t hoverJoint = -1;
    float stompMaxRange = 1600.0f;
    float stompWidth = 32.0f;
    float stompSpeed = 32.0f;
    float stompRadius = 0.0f;
    hxEntityHandle sweepBeamEffects[2];
    hxEntityHandle sweepImpactEffects[2];
    hxEntityHandle sweepMuzzleEffect;
    hxStr reservedText;
    hxVec3 sweepDirs[2] = {hxVec3(0, 0, 0), hxVec3(0, 0, 0)};
    hxVec3 sweepStartDir{0.0f, 0.0f, 0.0f};
    hxVec3 sweepEndDir{0.0f, 0.0f, 0.0f};
    hxMat3 sweepAxis = hxMat3::IDENTITY;
    bool sweepDone = false;
    float sweepTime = 3.0f;
    float sweepWaitTime = 1.0f;
    float sweepStartTime = 0.0f;
    float sweepElapsed = 0.0f;
    float sweepNextStageTime = 0.0f;
    int32_t sweepStage = 0;
    int32_t lightningJoint = -1;
    bool allowMoreSpawns = false;
    wzAICombatAction actionDMGAttack;
    wzAICombatAction actionMeleeAttack;
    wzAICombatAction actionCannonAttack;
    wzAICombatAction actionCannonSweepAttack;
    wzAICombatAction actionGrenadeAttack;
    wzAICombatAction actionLightningPattern1Attack;
    wzAICombatAction actionLightningPattern2Attack;
    wzAICombatAction actionStompAttack;
    wzAICombatAction actionHeal;
    wzAICombatAction actionCharge;
    wzAICombatAction actionLightningPattern3Attack;
    wzAICombatAction* actionTable[NUM_ACTIONS] = {};
    int32_t nextAction = -1;
    wzScriptFuncUtility scriptRecharge;
    wzScriptFuncUtility scriptTeleport;

    // Whether the current cannon volley is fired while flying and moving; one for the class, as
    // each volley sets it at its start.
    static bool cannonVolleyFast;
};
