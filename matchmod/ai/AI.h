// The AI's least forms: the AI actor with its move type and the registry of actors by team.
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "matchmod/Actor.h"
#include "matchmod/LinkList.h"

#include <cstdint>

// The AI's move type that flies; the monster physics moves such an AI by a plain slide.
inline constexpr int32_t AI_MOVE_TYPE_FLY = 3;

class hxAI : public hxActor {
    HX_CLASS_PROTOTYPE(hxAI)

public:
    void Spawn() {}

    int32_t moveType = 0;
};

// The registry of live AIs: by team, with the timers of the think statistics.
class wzAIRegistry {
public:
    wzAIRegistry() = default;
    wzAIRegistry(const wzAIRegistry&) = delete;
    wzAIRegistry& operator=(const wzAIRegistry&) = delete;
    ~wzAIRegistry() { Shutdown(); }

    void Clear() { numRegistered = 0; }
    // Frees the lists and unlinks every AI.
    void Shutdown();
    // The first actor of team 0 or 1, null when it has none (or for another team).
    hxActor* FirstOfTeam(int team) const;

    // The think statistics: all, think, event and move time.
    hxTimer timerAll, timerThink, timerEvent, timerMove;
    struct Record {
        hxList<int> first;
        hxList<int> second;
    };
    hxList<Record> records;
    hxLinkNode<hxAI> simpleThink;
    hxLinkNode<hxAI> thinkers;
    hxLinkNode<hxActor> teams[2];
    hxList<hxAI*> pending;
    int numRegistered = 0;
    int numThinking = 0;
    int numSimple = 0;

    // The team lists hold actors (players and AI characters). AddToTeam appends the actor to
    // the list of its team (0 or 1) when its link is free.
    void AddToTeam(hxActor* actor);
    void Remove(hxActor* actor);
    // The first actor of the other team's list (team 0 <-> 1), null when it is empty or the team
    // is neither; each actor's teamNode leads to the next of its list.
    hxActor* FirstEnemyOfTeam(int team) const;
};

extern wzAIRegistry aiRegistry;

// Releases the pooled nodes of the obstacle-avoidance path trees.
void AI_FreeObstacleAvoidanceNodes();
