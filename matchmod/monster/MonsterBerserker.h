// wzMonsterBerserker: the melee monster with the electrified mace. Besides the base actions it
// has a pop-up and a charge attack, fires a ring of spikes from an anim, and takes a pain action
// after ten quick hits as well as at its pain threshold.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterBerserker : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterBerserker)

public:
    static const hxStateCallback stateTable[];
    static constexpr int SPIKE_COUNT = 32;
    static constexpr float SPIKE_STEP_DEGREES = 360.0f / SPIKE_COUNT;
    // Hits closer together than this count toward the ten that force a pain action.
    static constexpr int QUICK_HIT_MS = 500;
    static constexpr int QUICK_HITS_FOR_PAIN = 10;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    int FilterTacticalFlags(int kinds) override;
    void AnnounceTactical(int kind) override;
    bool CheckCombatActions() override;
    bool CheckPainAction() override;
    bool CheckEnemyVisibleAction(const wzAICombatAction& action, int anim) override;

    // The class's say on the ranged kind before the base filters the set.
    int OfferRanged(int kinds) const;
    bool CheckChargeAction(const wzAICombatAction& action, int anim);
    bool CanHitEnemyFromAttackPoint(int anim);
    // The spike directions of one ring: yaw plus one step, two steps, ... up to a full turn.
    static void SpikeYaws(float yaw, float out[SPIKE_COUNT]);

    int State_Killed(const hxStateParms& parms);
    int State_Torso_ChargeAttack(const hxStateParms& parms);
    int State_Torso_Pain(const hxStateParms& parms);
    int Frame_ChargeGroundImpact(const hxStateParms& parms);
    int Frame_DoBlastAttack(const hxStateParms& parms);

    int32_t meleeStallTime = 0;
    int32_t painHitCount = 0;
    wzAICombatAction actionPopupAttack;
    wzAICombatAction actionChargeAttack;
};
