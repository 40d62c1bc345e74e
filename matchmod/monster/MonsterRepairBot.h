// wzMonsterRepairBot: a robot that fights nothing; a script hands it a "Repair" action and it
// loops its repair anim for the action's "duration" while each arm flickers a repair beam.
#pragma once

#include "matchmod/monster/Monster.h"

// One arm: its effect joint (-1 switches it off for good), its beam's on/off schedule and the
// effects it shows, held as client-entity handles.
struct wzRepairBotArm {
    int32_t joint = -1;
    int32_t nextToggleTime = 0;
    bool active = false;
    hxEntityHandle beamEffect;
    hxEntityHandle impactEffect;
    int32_t nextImpactTime = -1;

    // Both effects stopped and forgotten; no burst pending.
    void StopEffects();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
};

class wzMonsterRepairBot : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterRepairBot)

public:
    static const hxStateCallback stateTable[];
    static constexpr int ON_MAX_MS = 2500;
    static constexpr int OFF_MAX_MS = 500;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void FrameUpdate() override;
    void OnDeathCleanup() override;
    bool CheckCombatActions() override { return false; }

    void UpdateArm(wzRepairBotArm& arm);
    // Until the repair's end has passed.
    bool Repairing() const;

    int State_Legs_Move(const hxStateParms& parms);
    int State_TorsoAction_Repair(const hxStateParms& parms);
    int State_TorsoAction_RepairDone(const hxStateParms& parms);

    int32_t repairEndTime = 0;
    float repairEffectDist = 64.0f;
    wzRepairBotArm leftArm;
    wzRepairBotArm rightArm;
};
