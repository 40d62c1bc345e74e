// wzMonsterTeleportDropper: the monster that brings reinforcements. It makes its own spawner at
// spawn, hides, and fires spawner projectiles from its cannons that become that spawner's spawn
// points where they land; a side walled off within 64 units fires nothing. Close in, it leaps.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterTeleportDropper : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterTeleportDropper)

public:
    static const hxStateCallback stateTable[];
    // How far beside it a wall blocks that side's cannons.
    static constexpr float ROOM_DISTANCE = 64.0f;
    static constexpr int ROOM_TRACE_MASK = 0x20031;
    // The leap hurts only once the enemy is this close.
    static constexpr float LEAP_HIT_RANGE = 64.0f;
    static constexpr int SND_CHANNEL_LEAP = 3;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FindCannonJoints();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void FrameUpdate() override;
    hxEntity* PerformAttack(const char* attackName, const hxDict* def, int joint, hxEntity* target,
                            const hxVec3& pushVelocity) override;
    const char* IdleAnimName() const override;
    int FilterTacticalFlags(int kinds) override;
    bool CheckCombatActions() override;
    int State_CombatHide(const hxStateParms& parms) override;
    virtual bool CheckLeapAttackAction(const wzAICombatAction& action, int anim);

    bool CheckDropSpawnersAction(const wzAICombatAction& action, int anim);
    // The current leap's one blow, once the enemy is within reach.
    void ApplyLeapHit();
    // Sets blockedLeft and blockedRight from two traces beside it.
    void TestRoom();
    // The spawner while its handle resolves to one.
    class wzSpawner* Spawner() const;

    int State_Torso_DropSpawners(const hxStateParms& parms);

    hxEntityHandle spawner;
    wzAICombatAction actionDropSpawners;
    bool blockedLeft = false;
    bool blockedRight = false;
    int jointLeftFrontCannon = -1;
    int jointLeftRearCannon = -1;
    int jointRightFrontCannon = -1;
    int jointRightRearCannon = -1;
    bool leapHitDone = false;
};
