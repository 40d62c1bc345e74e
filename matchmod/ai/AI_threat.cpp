// hxAI's tactical bookkeeping: its threat value, the ranged timers' reset, forgetting the tactical
// choice, and the combat helper it follows.
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"

void hxAI::UpdateThreat() {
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
    if (old == helperInUse.GetEntity()) helperInUse = helperNearest;
}

hxEntity* hxAI::CurrentCombatHelper() const {
    return enemy.ent.GetEntity() != nullptr ? helperNearest.GetEntity() : helperInUse.GetEntity();
}

// ---- The registry's helper list ------------------------------------------------------------------------

void wzAIRegistry::AddCombatHelper(hxEntity* helper) {
    if (helper == nullptr) return;
    for (const hxEntityHandle& h : combatHelpers) {
        if (h.GetEntity() == helper) return;
    }
    combatHelpers.emplace_back(helper);
}

void wzAIRegistry::RemoveCombatHelper(hxEntity* helper) {
    for (size_t i = 0; i < combatHelpers.size(); i++) {
        if (combatHelpers[i].GetEntity() == helper) {
            combatHelpers.erase(combatHelpers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

hxEntity* wzAIRegistry::NearestCombatHelper(const hxVec3& point) const {
    hxEntity* best = nullptr;
    float bestDist = 0.0f;
    for (const hxEntityHandle& h : combatHelpers) {
        hxEntity* helper = h.GetEntity();
        if (helper == nullptr || helper->physics == nullptr) continue;
        const float d = (helper->physics->OriginOf(0) - point).LengthSqr();
        if (best == nullptr || d < bestDist) {
            best = helper;
            bestDist = d;
        }
    }
    return best;
}
