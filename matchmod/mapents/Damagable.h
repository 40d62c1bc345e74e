// hxDamagable: a map object that breaks when killed or activated (a broken model, a visual
// state, its targets fired, hidden for a while) and walks a chain of damage stages, each an
// entity definition of "def_stage%d". The moveable object builds on it.
#pragma once

#include "matchmod/entity/Entity.h"

#include <cstdint>

extern const hxEventDef EV_RestoreDamagable;

class hxDamagable : public hxEntity {
    HX_CLASS_PROTOTYPE(hxDamagable)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                  int location) override;
    // Applies the current stage's definition on entering it: targets, one-shot and looping
    // effects, client debris, a push around it, then its removal or its new look and kick.
    virtual void EnterStage();

    void EnterBrokenState(hxEntity* activator);
    void AdvanceStages();
    void RestoreHealth();
    // An integer of the stage definition, drawn from "%s_min" .. "%s_max" when the range is given.
    int StageInt(const char* key, const char* defaultText) const;

    int32_t invincibleUntil = 0;
    int32_t stage = 0;
    int32_t nextStage = 0;
    const hxDict* stageDefinition = nullptr;
    int32_t stageDeadline = 0;
    int32_t stageHealthFloor = 0;
    int32_t stageSpare = 0;
    bool stageEndsOnGround = false;
    bool stageAdvancePending = false;
    int32_t count = 0;
    int32_t rearmTime = 0;

protected:
    void Event_Activate(hxEntity* activator);
    void Event_RestoreDamagable() { RestoreHealth(); }
};
