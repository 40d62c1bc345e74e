// wzMonsterIronMaiden: the phasing monster whose banshee scream hurts every actor before it, and
// which, once the scream has hurt its enemy, phases out, moves hidden and phases back in where
// it has room.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterIronMaiden : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterIronMaiden)

public:
    static const hxStateCallback stateTable[];
    static constexpr int PHASE_OUT_WINDOW_MS = 1500;
    static constexpr int PHASE_IN_EARLIEST_MS = 3000;
    static constexpr int PHASE_IN_LATEST_MS = 10000;
    // The banshee's reach is bounded: it hurts at most this many entities in one scream.
    static constexpr int MAX_BANSHEE_TARGETS = 1024;

    wzMonsterIronMaiden();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    // No other damageable entity's clip model overlaps its bounds.
    bool HasRoomToBecomeSolid() const;
    bool CheckPhaseIn();
    bool CheckPhaseOut();
    void PhaseIn();
    void PhaseOut();
    void PlayPhaseEffect();
    void FaceEnemyPosition();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    int FilterTacticalFlags(int kinds) override;
    void OnDeathCleanup() override;
    bool CheckCombatActions() override;

    int State_Phased(const hxStateParms& parms);
    int State_Torso_PhaseOut(const hxStateParms& parms);
    int State_Torso_PhaseIn(const hxStateParms& parms);
    int State_Torso_BansheeAttack(const hxStateParms& parms);
    int State_Torso_BansheeAttackDone(const hxStateParms& parms);
    int Frame_PhaseIn(const hxStateParms& parms);
    int Frame_PhaseOut(const hxStateParms& parms);
    int Frame_BansheeAttack(const hxStateParms& parms);
    int Frame_EndBansheeAttack(const hxStateParms& parms);

    int32_t phaseTime = 0;
    int32_t bansheeJoint = -1;
    int32_t bansheeHitTime = 0;
    wzAICombatAction actionBansheeAttack;
    // "def_banshee_damage" names a damage definition; read again at restore, never saved.
    bool bansheeDamageKnown = false;
};
