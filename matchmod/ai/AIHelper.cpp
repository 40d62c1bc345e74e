// The helper, avoid and stance entities (AIHelper.h), the registry's helper list, and the events
// the tethers and triggers share with them.
#include "matchmod/ai/AIHelper.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mapents/Portal.h"
#include "matchmod/physics/Physics.h"

// The AI trigger answers it (AITrigger.cpp).
extern const hxEventDef EV_AppendFromSpawner;
// A namespace-scope const has internal linkage by default. The extern declaration above gives this
// object external linkage, so another source file can answer the same event object. Dropping that
// declaration would break the link.
constinit const hxEventDef EV_AppendFromSpawner(FAMILY_EVENT, "<appendFromSpawner>", "ee");
// The tethers answer these too (AITether.cpp).
extern const hxEventDef EV_TetherSetupLocation;
extern const hxEventDef EV_TetherGetLocation;
constinit const hxEventDef EV_TetherSetupLocation(FAMILY_EVENT, "tetherSetupLocation");
constinit const hxEventDef EV_TetherGetLocation(FAMILY_EVENT, "tetherGetLocation");

namespace {
const hxEventDef* const aIHelperEventList[] = {
    &EV_AppendFromSpawner,
    &EV_TetherSetupLocation,
    &EV_TetherGetLocation,
};
}  // namespace

// The family gathers the three events of the list above under one name; an event defined here but
// left out of that list is not part of the family.
constinit const hxEventFamily wzAIHelperEvents("wzAIHelper", aIHelperEventList);

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzAIHelper)
HX_EVENT(EV_Activate, wzAIHelper::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION(wzAIHelper, wzAICombatHelper)
HX_CLASS_DECLARATION(hxEntity, wzAIAvoid)

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzAIBecomePassive)
HX_EVENT(EV_Activate, wzAIBecomePassive::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzAIBecomeAggressive)
HX_EVENT(EV_Activate, wzAIBecomeAggressive::Event_Activate)
HX_END_CLASS

// ---- The registry's helper list -----------------------------------------------------------------------

void wzAIRegistry::AddHelper(wzAIHelper* helper) {
    // A helper that is already linked is left where it stands, so a repeated add neither moves it
    // to the end nor makes the AIs choose again.
    if (helper == nullptr || helper->helperNode.InList()) return;
    helper->helperNode.AddToEnd(helpers);
    UpdateAllHelpers();
}

void wzAIRegistry::RemoveHelper(wzAIHelper* helper) {
    if (helper == nullptr || !helper->helperNode.InList()) return;
    // Unlink first, then refresh: the searches that follow must no longer find this helper.
    helper->helperNode.Remove();
    UpdateAllHelpers();
}

// Linear search over the switched-on helpers, comparing squared distances to spare the root:
// helpers 3 and 4 units away compare as 9 and 16. The strict comparison lets the earlier list
// entry win a tie. The result is null when the list is empty or no helper in it has physics.
wzAIHelper* wzAIRegistry::NearestHelper(const hxVec3& point) const {
    wzAIHelper* best = nullptr;
    float bestDistance = 0.0f;
    for (wzAIHelper* helper = helpers.First(); helper != nullptr; helper = helper->helperNode.NextOwner()) {
        if (helper->physics == nullptr) continue;
        const float d = (helper->physics->OriginOf(0) - point).LengthSqr();
        if (best == nullptr || d < bestDistance) {
            best = helper;
            bestDistance = d;
        }
    }
    return best;
}

// IsCombatHelper is not tested here, so the result may also be a plain wzAIHelper.
hxEntity* wzAIRegistry::NearestCombatHelper(const hxVec3& point) const { return NearestHelper(point); }

void wzAIRegistry::UpdateAllHelpers() {
    for (hxLinkNode<hxActor>& team : teams) {
        for (hxActor* actor = team.First(); actor != nullptr; actor = actor->teamNode.NextOwner()) {
            // Concealed actors are passed over and get no update from this call. The type test has
            // to come before the static_cast, because the team lists hold hxActor, not only hxAI.
            if (actor->IsConcealed() || !actor->IsType(hxAI::Type)) continue;
            static_cast<hxAI*>(actor)->UpdateCombatHelpers();
        }
    }
}

// ---- wzAIHelper -----------------------------------------------------------------------------------------------

void wzAIHelper::Spawn() {
    // Posted instead of called, so the toggle runs from the event queue after Spawn has returned.
    if (spawnArgs.GetBool("start_on", "0")) PostEventAfterMs(&EV_Activate, 0, static_cast<hxEntity*>(this));
}

void wzAIHelper::Event_Activate(hxEntity*) {
    // Membership of the registry list is the on/off state itself; there is no separate flag to
    // keep in step. The list changes before the hook runs, so IsOn already gives the new state
    // inside OnActiveChanged.
    if (!helperNode.InList()) {
        aiRegistry.AddHelper(this);
        OnActiveChanged(true);
    } else {
        aiRegistry.RemoveHelper(this);
        OnActiveChanged(false);
    }
}

void wzAIHelper::OnActiveChanged(bool active) {
    if (active) FireTargets(this);
}

hxVec3 wzAIHelper::FacingFor(const hxAI* ai) const {
    // Without physics the facing falls back to +x. A first row of (0, 1, 0) stays as it is for
    // team 0 or a null AI and becomes (0, -1, 0) for team 1.
    const hxVec3 facing = physics != nullptr ? physics->AxisOf(0)[0] : hxVec3(1.0f, 0.0f, 0.0f);
    return ai != nullptr && ai->team != 0 ? -facing : facing;
}

// ---- wzAICombatHelper --------------------------------------------------------------------------------------

void wzAICombatHelper::OnActiveChanged(bool active) {
    if (!active) return;
    FireTargets(this);
    // Cleared before the lookup, so a helper switched on again never keeps the location of its
    // previous activation. An empty handle makes IsValidPosition skip the location test.
    location = hxEntityHandle();
    if (spawnArgs.GetBool("tetherLocation", "1") && physics != nullptr) {
        if (hxEntity* found = gameLocal.LocationForPoint(physics->OriginOf(0))) location.Set(found);
    }
}

hxVec3 wzAICombatHelper::DirectionFor(const hxAI* ai) const {
    // Same calculation as FacingFor; a change to the team rule has to be made in both.
    const hxVec3 facing = physics != nullptr ? physics->AxisOf(0)[0] : hxVec3(1.0f, 0.0f, 0.0f);
    return ai != nullptr && ai->team != 0 ? -facing : facing;
}

bool wzAICombatHelper::IsValidPosition(const hxAI* ai, const hxVec3& point) const {
    if (ai == nullptr || physics == nullptr) return false;
    if (const hxEntity* own = location.GetEntity()) {
        // The point is lifted 32 units against gravity before the lookup, so a point on the floor
        // is judged by the space above it.
        const hxVec3 raised = point - ai->physicsObj.GravityDirection() * 32.0f;
        if (gameLocal.LocationForPoint(raised) != own) return false;
    }
    const hxVec3 facing = FacingFor(ai);
    // With an enemy, the limit lies attackRange.x short of its last known position; without one,
    // it lies 32 units behind the helper.
    const hxVec3 reference = ai->enemy.ent.GetEntity() != nullptr
                                 ? ai->enemy.lastKnownPosition - facing * ai->combat.attackRange.x
                                 : physics->OriginOf(0) - facing * 32.0f;
    // The sign of the dot product tells which side of the limit the point is on. With facing (1,
    // 0, 0), an enemy at x = 500 and attackRange.x = 100, the limit is x = 400: x = 350 gives 50
    // and passes, x = 450 gives -50 and fails. A point exactly on the limit passes.
    if ((reference - point) * facing < 0.0f) return false;
    // A helper that is switched off fails here, since the search covers only the registry list.
    return aiRegistry.NearestHelper(point) == this;
}

// ---- Avoid and stance entities ----------------------------------------------------------------------------

void wzAIAvoid::Spawn() {
    // The mere presence of teamFilter decides which key is read; team counts only when teamFilter
    // is absent. Either way the default is -1.
    const int team = spawnArgs.FindKey("teamFilter") != nullptr ? spawnArgs.GetInt("teamFilter", "-1")
                                                                 : spawnArgs.GetInt("team", "-1");
    const float radius = spawnArgs.GetFloat("radius", "64");
    if (wzAIRegistry::IsActive() && physics != nullptr) aiRegistry.AddAvoid(physics->OriginOf(0), radius, team);
    // Only the registry's sphere stays; in multiplayer nothing does.
    PostEventAfterMs(&EV_Remove, 0);
}

void wzAIBecomePassive::Event_Activate(hxEntity*) {
    const int ignoreEnemies = spawnArgs.GetBool("ignoreEnemies", "1") ? 1 : 0;
    // The event is found by name at run time; if no such event exists, the activation does
    // nothing.
    const hxEventDef* passive = hxEventDef::FindEvent("becomePassive");
    if (passive == nullptr) return;
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        // Targets are held by handle, so one may no longer resolve to an entity. Null and non-AI
        // targets are skipped and the rest still get the event.
        if (target != nullptr && target->IsType(hxAI::Type)) target->ProcessEvent(passive, ignoreEnemies);
    }
}

void wzAIBecomeAggressive::Event_Activate(hxEntity*) {
    const hxEventDef* aggressive = hxEventDef::FindEvent("becomeAggressive");
    if (aggressive == nullptr) return;
    // Same walk as in wzAIBecomePassive, but this event takes no argument.
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target != nullptr && target->IsType(hxAI::Type)) target->ProcessEvent(aggressive);
    }
}
