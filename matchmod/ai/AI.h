// The AI's least forms: the AI actor with its move type, and wzAIRegistry, where actors meet: the
// team lists, the think queue, shots, destinations that are taken and blocked reachabilities.
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "matchmod/Actor.h"
#include "matchmod/LinkList.h"
#include "matchmod/ai/AAS.h"

#include <cstdint>
#include <memory>
#include <vector>

// The AI's move type that flies; the monster physics moves such an AI by a plain slide.
inline constexpr int32_t AI_MOVE_TYPE_FLY = 3;

class wzAITether;

// The first move commands: below MOVE_TO_ENEMY an AI stays where it stands.
enum hxAIMoveCommandLeast : int32_t {
    MOVE_NONE = 0,
    MOVE_FACE_ENEMY = 1,
    MOVE_FACE_ENTITY = 2,
    MOVE_TO_ENEMY = 3,
};

class hxAI : public hxActor {
    HX_CLASS_PROTOTYPE(hxAI)

public:
    void Spawn() {}

    int32_t moveType = 0;
    // 0-4; from 2 the player can talk to it.
    int32_t talkState = 0;

    // ---- What the registry reads of an AI (least forms) -------------------------------------
    // The link of the think queue; it unlinks itself when the AI goes.
    hxLinkNode<hxAI> thinkNode{this};
    int32_t moveCommand = MOVE_NONE;
    hxVec3 moveDest{0.0f, 0.0f, 0.0f};
    // The mark the enemy-clearing operation leaves on the enemy record.
    bool enemyCleared = false;
    // The shot reaction: the shots that passed near by and who fired the last one.
    virtual void ReactToNearShot(hxEntity* shooter, const hxVec3&, const hxVec3&) {
        shotsNoticed++;
        lastShooter.Set(shooter);
    }
    int32_t shotsNoticed = 0;
    hxEntityHandle lastShooter;
    // Null or a clear tether drops the tether; an AI without navigation data cannot take one.
    virtual void SetTether(wzAITether* newTether);
    hxAAS* aas = nullptr;
    int32_t travelFlags = 0;
    // The reach distance of the current move.
    float moveRange = 0.0f;
    hxEntityHandle tether;
    // A goal search spanning frames; it goes with the AI.
    std::unique_ptr<hxAASCallback> pendingGoalSearch;
    // The enemy's position when last seen, and the attack ranges of the searches.
    hxVec3 lastKnownEnemyPos{0.0f, 0.0f, 0.0f};
    float attackRangeMin = 0.0f;
    float attackRangeMax = 0.0f;
};

// A place AI characters must not choose as a destination; team -1 applies to every team.
struct wzAIAvoidSphere {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    int32_t team = -1;
};

struct hxAASReachability;
class hxAAS;
class hxSaveGame;
class hxRestoreGame;

// A reachability switched off because actors stand in it, and where each stood.
struct wzAIBlockedReach {
    hxAAS* aas = nullptr;
    hxAASReachability* reach = nullptr;
    int32_t expireTime = 0;
    std::vector<hxEntityHandle> blockers;
    std::vector<hxVec3> blockerOrigins;
};

// The blocked entries last this long from the moment they are made.
inline constexpr int AI_BLOCKED_REACH_MSEC = 5000;
inline constexpr int AI_CHATTER_LINES = 12;

class wzAIRegistry {
public:
    wzAIRegistry() = default;
    wzAIRegistry(const wzAIRegistry&) = delete;
    wzAIRegistry& operator=(const wzAIRegistry&) = delete;
    ~wzAIRegistry() { Shutdown(); }

    // Not multiplayer: only then do avoids fill and the frame step run.
    static bool IsActive();
    // Timers, counts, blocked entries, think queue, avoids and chatter clocks; the team lists
    // stay (actors leave them themselves). Blocked reachabilities are not switched on again.
    void Clear();
    // Clear, and every actor unlinked.
    void Shutdown();

    // ---- Teams -----------------------------------------------------------------------------
    // The team lists hold actors (players and AI characters). AddToTeam appends the actor to
    // the list of its team (0 or 1) when its link is free.
    void AddToTeam(hxActor* actor);
    void Remove(hxActor* actor);
    // The first actor of team 0 or 1, null when it has none (or for another team).
    hxActor* FirstOfTeam(int team) const;
    // The first actor of the other team's list (team 0 <-> 1), null when it is empty or the team
    // is neither; each actor's teamNode leads to the next of its list.
    hxActor* FirstEnemyOfTeam(int team) const;

    // ---- Queries ---------------------------------------------------------------------------
    // False when another body stands (or is about to) where the actor's box, moved to the point
    // and grown by 16, would be (touching counts), or the point lies inside an avoid sphere.
    bool CheckDestinationFree(const hxActor* actor, const hxVec3& point, bool includeSelf,
                              const hxActor* ignoreActor) const;
    bool IsBehind(const hxActor* other, const hxActor* actor) const;
    // The enemy of the nearest live ally within range (strictly nearer than the best so far);
    // ally receives that ally. An AI ally offers its current enemy, another its healthiest one.
    hxEntity* FindAllyEnemy(const hxAI* ai, float range, bool requireInFov, bool requireVisible,
                            hxActor*& ally) const;
    // The live member of the actor's team nearest the point, below maxDistance.
    hxActor* NearestTeammate(const hxActor* actor, const hxVec3& point, bool excludePlayers, float maxDistance,
                             bool requireFov, bool requireVisible) const;
    // Whether the actor, or a teammate within teamRange of it, has an enemy within enemyRange.
    bool TeamHasEnemyNear(const hxActor* actor, float teamRange, float enemyRange, bool usePvs) const;
    void AddAvoid(const hxVec3& origin, float radius, int team);

    // ---- Shots and thinking ----------------------------------------------------------------
    // Every AI of the other side whose grown bounds the shot segment touches reacts.
    void ReactToShot(hxActor* shooter, const hxVec3& start, const hxVec3& dir);
    // True when another AI stands before it in the think queue (the AI joins the queue first).
    bool IsSimpleThink(hxAI* ai);

    // ---- Blocked reachabilities ------------------------------------------------------------
    // Switches the link off when a blocker at rest (or slower than 50 units a second) stands in
    // it; nothing for a link already off.
    void MarkReachBlocked(hxAAS* aas, hxAASReachability* reach, const std::vector<hxEntity*>& blockers);
    void UnblockAllReaches();
    void ReblockAllReaches();

    // Once a frame before the entities think, outside multiplayer.
    void RunFrame();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The speed statistics: think ("all"), tactical ("t"), enemy ("e") and move ("m").
    hxTimer thinkTimer, tacticalTimer, enemyTimer, moveTimer;
    int32_t thinkCount = 0;
    int32_t secondCount = 0;
    std::vector<wzAIBlockedReach> blockedReaches;
    hxLinkNode<hxAI> thinkQueue;
    hxLinkNode<hxActor> teams[2];
    int32_t chatterTimes[2][AI_CHATTER_LINES] = {};
    hxList<wzAIAvoidSphere> avoids;

private:
    // Whether the entry's blockers still hold it; false releases it.
    bool StillBlocked(const wzAIBlockedReach& entry) const;
};

extern wzAIRegistry aiRegistry;

// Releases the pooled nodes of the obstacle-avoidance path trees.
void AI_FreeObstacleAvoidanceNodes();
