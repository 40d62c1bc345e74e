// wzMonsterHarvester: the many-legged walker whose arms, legs and rocket hoppers are damage
// zones with healths of their own; each part shot off takes its attacks away, and a second leg
// lost kills it.
#pragma once

#include "matchmod/monster/Monster.h"

// Declares an AI whose body is split into eight parts, each known by one index that is shared by
// partLocation, partSurface, partJoint and partHealth. The health at that index is what
// PartAlive() tests, so the four arrays have to be kept in step. Attack choice goes through the
// Check methods and the wzAICombatAction fields, while the State methods carry out the behaviour
// in stages. Whip handles and the shot, spray and turn counters are members, so they outlast a
// single state call.
class wzMonsterHarvester : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterHarvester)

public:
    // Declared without a bound, so code that sees only this header cannot take its size.
    static const hxStateCallback stateTable[];
    // Parts 0-1 the arms, 2-5 the legs, 6-7 the rocket hoppers.
    static constexpr int NUM_PARTS = 8;
    // These numbers are array indices, and IsLeg() tests a range, so the four legs must stay
    // consecutive. A part inserted between 2 and 5 would count as a leg.
    static constexpr int PART_RIGHT_ARM = 0;
    static constexpr int PART_LEFT_ARM = 1;
    static constexpr int PART_FRONT_RIGHT_LEG = 2;
    static constexpr int PART_FRONT_LEFT_LEG = 3;
    static constexpr int PART_BACK_RIGHT_LEG = 4;
    static constexpr int PART_BACK_LEFT_LEG = 5;
    static constexpr int PART_RIGHT_HOPPER = 6;
    static constexpr int PART_LEFT_HOPPER = 7;
    static constexpr int NUM_WHIPS = 3;
    static constexpr int TURN_PAUSE_MS = 250;
    // A thrown-off leg cannot be hurt for this long.
    static constexpr int LEG_INVULNERABLE_MS = 5000;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    static bool IsArm(int part) { return part == PART_RIGHT_ARM || part == PART_LEFT_ARM; }
    static bool IsLeg(int part) { return part >= PART_FRONT_RIGHT_LEG && part <= PART_BACK_LEFT_LEG; }
    // The range test comes first, so a failed lookup such as -1, or an index of 8, gives false
    // without touching the array. A part with exactly 0 health is already gone.
    bool PartAlive(int part) const { return part >= 0 && part < NUM_PARTS && partHealth[part] > 0; }
    void DestroyPart(int part);
    void SpawnLegPart(int part);
    // The enemy's yaw in the view frame, in (-180, 180]: positive to the left.
    float EnemyBearing() const;
    bool EnemyTracked() const;
    void FireGrenadeSalvo();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    bool AbsorbsImpulseFrom(hxEntity* entity, int body) override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    // Being const, this can scale a hit but cannot take health from partHealth; that has to happen
    // in a non-const method.
    int ScaleByDamageZone(int damage, int location) const override;
    bool LoadAttackDef(const char* attackName, int joint, hxEntity* target, const hxVec3& pushVelocity) override;
    bool CanTurnNow() const override;
    int FilterTacticalFlags(int kinds) override;
    bool CheckCombatActions() override;
    bool CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) override;
    bool CheckFovAction(const wzAICombatAction& action, int anim) override;
    bool CheckSprayAction(const wzAICombatAction& action, int anim);
    bool CheckRocketAction(const wzAICombatAction& action, int anim);
    bool CheckGrenadeAction(const wzAICombatAction& action, int anim);
    bool CheckWhipAction(const wzAICombatAction& action, int anim);

    // The parms are const in each state, so a state reports its progress through the int it
    // returns, not by writing to them.
    int State_Killed(const hxStateParms& parms);
    int State_Dead(const hxStateParms& parms);
    int State_Torso_WhipAttack(const hxStateParms& parms);
    int State_Torso_ClawAttack(const hxStateParms& parms);
    int State_Torso_RangedAttack(const hxStateParms& parms);
    int State_Torso_TurnRight90(const hxStateParms& parms);
    int State_Torso_TurnLeft90(const hxStateParms& parms);
    int State_Torso_SprayAttack(const hxStateParms& parms);
    int State_Torso_RocketAttack(const hxStateParms& parms);

    int TurnState(const hxStateParms& parms, const char* anim);
    void DeleteWhips();

    hxStr partLocation[NUM_PARTS];
    hxStr partSurface[NUM_PARTS];
    hxStr partJoint[NUM_PARTS];
    // Zeroed at construction, so PartAlive() is false for each part until its health is filled in.
    int32_t partHealth[NUM_PARTS] = {};
    wzAICombatAction actionWhipAttack;
    wzAICombatAction actionSprayAttack;
    wzAICombatAction actionRocketAttack;
    wzAICombatAction actionGrenadeAttack;
    int32_t jointWhipLeft = -1;
    int32_t jointWhipCenter = -1;
    int32_t jointWhipRight = -1;
    hxEntityHandle whips[NUM_WHIPS];
    int32_t jointMuzzleLeftArm = -1;
    int32_t jointMuzzleRightArm = -1;
    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    int32_t nextTurnTime = 0;
    int32_t sprayLoops = 0;
};
