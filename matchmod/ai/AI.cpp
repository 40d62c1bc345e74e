#include "matchmod/ai/AI.h"

HX_CLASS_DECLARATION(hxActor, hxAI)

wzAIRegistry aiRegistry;

void wzAIRegistry::Shutdown() {
    records.Clear();
    pending.Clear();
    simpleThink.Clear();
    thinkers.Clear();
    for (hxLinkNode<hxActor>& team : teams) team.Clear();
    numRegistered = numThinking = numSimple = 0;
}

hxActor* wzAIRegistry::FirstOfTeam(int team) const {
    return team == 0 || team == 1 ? teams[team].First() : nullptr;
}

void wzAIRegistry::AddToTeam(hxActor* actor) {
    if (actor == nullptr || actor->teamNode.InList()) return;
    if (actor->team != 0 && actor->team != 1) return;
    actor->teamNode.AddToEnd(teams[actor->team]);
}

void wzAIRegistry::Remove(hxActor* actor) {
    if (actor != nullptr) actor->teamNode.Remove();
}

hxActor* wzAIRegistry::FirstEnemyOfTeam(int team) const {
    if (team != 0 && team != 1) return nullptr;
    return teams[1 - team].First();
}
