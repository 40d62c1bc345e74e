#include "matchmod/ai/AI.h"

HX_CLASS_DECLARATION(hxActor, hxAI)

wzAIRegistry aiRegistry;

void wzAIRegistry::Shutdown() {
    records.Clear();
    pending.Clear();
    simpleThink.Clear();
    thinkers.Clear();
    for (hxLinkNode<hxAI>& team : teams) team.Clear();
    numRegistered = numThinking = numSimple = 0;
}

hxAI* wzAIRegistry::FirstOfTeam(int team) const {
    return team == 0 || team == 1 ? teams[team].First() : nullptr;
}

