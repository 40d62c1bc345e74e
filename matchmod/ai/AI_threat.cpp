// hxAI's tactical bookkeeping: its threat value, the ranged timers' reset, forgetting the tactical
// choice, and the combat helper it follows.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"

// Recomputes the threat value and holds the small resets and helper handles used around the
// tactical selection. ClearGoalSearch and ForceTacticalUpdate zero the update time and the
// candidate mask, so the next round starts afresh without waiting for its interval.
void hxAI::UpdateThreat() {
    // Starting from the base keeps the factors from piling up: a base of 10 in melee while undying
    // gives 10 * 2 * 0.25 = 5.
    combat.threatCurrent = combat.threatBase;
    if (combat.tacticalCurrent == AITACTICAL_MELEE) {
        combat.threatCurrent *= 2.0f;
    } else if (combat.tacticalCurrent == AITACTICAL_HIDE) {
        combat.threatCurrent *= 0.5f;
    }
    if (aifl.undying) combat.threatCurrent *= 0.25f;
}

void hxAI::ResetActionTimers() {
    actionTimerRangedAttack.SetTime(actionTime);
    actionRangedAttack.timer.SetTime(actionTime);
}

void hxAI::ClearGoalSearch() {
    combat.tacticalUpdateTime = 0;
    combat.tacticalMaskUpdate = 0;
    pendingGoalSearch.reset();
}

void hxAI::ForceTacticalUpdate() {
    combat.tacticalUpdateTime = 0;
    combat.tacticalMaskUpdate = 0;
    pendingGoalSearch.reset();
}

void hxAI::UpdateCombatHelpers() {
    hxEntity* old = helperNearest.GetEntity();
    hxEntity* nearest = aiRegistry.NearestCombatHelper(physicsObj.OriginOf(0));
    helperNearest = hxEntityHandle();
    if (nearest != nullptr) helperNearest.Set(nearest);
    // The helper in use follows the nearest one only if both were the same before, empty included;
    // a different one is kept.
    if (old == helperInUse.GetEntity()) helperInUse = helperNearest;
}

hxEntity* hxAI::CurrentCombatHelper() const {
    return enemy.ent.GetEntity() != nullptr ? helperNearest.GetEntity() : helperInUse.GetEntity();
}
