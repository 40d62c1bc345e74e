// wzMonsterNetworkGuardian: the guardian that fights on foot by battle stage and, under its
// autopilot or a script, lifts off, flies with its air attacks and evades, and lands again.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterNetworkGuardian : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterNetworkGuardian)

public:
    static const hxStateCallback stateTable[];
    enum { FLIGHT_GROUNDED = 0, FLIGHT_CHANGING = 1, FLIGHT_FLYING = 2 };

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    bool CheckCombatActions() override;

    // Walking at once: no prefix, no forced delta move, physics on the ground, melee allowed.
    void EnterWalkMode();

    void Event_ForceWalkMode();
    void Event_ForceLanding();
    void Event_ForceTakeoff();
    void Event_AllowAutopilot(float allow);
    void Event_SetBattleStage(float stage);

    int State_Wait_Flying(const hxStateParms& parms);
    int State_Torso_ShotgunRocket_Attack(const hxStateParms& parms);
    int State_Torso_BlasterSweepGround_Attack(const hxStateParms& parms);
    int State_Torso_Blaster_Attack(const hxStateParms& parms);
    int State_Torso_MIRV_Attack(const hxStateParms& parms);
    int State_Torso_EvadeLeft(const hxStateParms& parms);
    int State_Torso_EvadeRight(const hxStateParms& parms);
    int State_Torso_FlyingRanged_Attack(const hxStateParms& parms);
    int State_Torso_FlyingSweep_Attack(const hxStateParms& parms);
    int State_Torso_LiftOff(const hxStateParms& parms);
    int State_Torso_Fall(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);

    int SingleAnimAttack(const hxStateParms& parms, const char* anim);
    int EvadeState(const hxStateParms& parms, float side, const char* anim);
    int TurnState(const hxStateParms& parms, const char* anim);

    int32_t shots = 0;
    int32_t flightChangeTime = 0;
    int32_t flightState = FLIGHT_GROUNDED;
    float strafeSpeed = 0.0f;
    bool allowAutopilot = false;
    int32_t battleStage = 1;
    // The stage last reported as bad, so a bad stage warns once per change.
    int32_t reportedBattleStage = 1;
    wzAICombatAction actionShotgunRocket;
    wzAICombatAction actionFlyingRangedAttack;
    wzAICombatAction actionBlasterSweepAirAttack;
    wzAICombatAction actionGuardianMeleeAttack;
    wzAICombatAction actionBlasterSweepGroundAttack;
    wzAICombatAction actionBlasterAttack;
    wzAICombatAction actionMIRVAttack;
};
