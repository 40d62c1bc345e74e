// The master walk mover: its own corner route from the AI's area to the goal's, followed corner by
// corner, then the turn, the legs animation's delta bent toward the next corner and the physics step.
#include "framework/aas/AASFile.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/mapents/Moveable.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Bounds of the one search shared by every AI.
constexpr int MAX_SEARCH_NODES = 512;
constexpr int MAX_OPEN_NODES = 255;
constexpr int MAX_OVERFLOW_NODES = 60;
// Edge vertices are only added while the table has room left for the reachabilities.
constexpr int MAX_NODES_FOR_VERTICES = 434;
constexpr float VERTEX_NEAR_DISTANCE = 150.0f;
constexpr float MIN_VERTEX_EDGE_LENGTH = 80.0f;
// Hash slots, a power of two well above the node count, so probes stay short.
constexpr int NODE_HASH_SIZE = 1024;
// A tracked entity that moved within this time is tested by its motion segment.
constexpr int MOVING_OBSTACLE_MSEC = 800;
constexpr float CORNER_CHECK_DISTANCE = 128.0f;
constexpr float CORNER_REACHED_SQR = 16.0f;
constexpr float POINT_MOVED_SQR = 20.0f;
constexpr int SEARCH_RETRY_MSEC = 10000;
constexpr int MOVE_RESULT_BLOCKED = 2;

const hxVec4 COLOR_WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 COLOR_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 COLOR_ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
const hxVec4 COLOR_RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 COLOR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);

float DistSqr2D(const hxVec3& a, const hxVec3& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

float Dist2D(const hxVec3& a, const hxVec3& b) { return std::sqrt(DistSqr2D(a, b)); }

// The tracker's records in use: those its entity table still points at.
hxList<const wzTrackedObstacle*> TrackedRecords() {
    hxList<const wzTrackedObstacle*> inUse;
    for (const wzTrackedObstacle& record : obstacleTracker.records) {
        const hxEntity* entity = record.entity.GetEntity();
        if (entity != nullptr && obstacleTracker.RecordOf(entity->entityNumber) == &record) inUse.Append(&record);
    }
    return inUse;
}

// The result of a segment test against the tracked obstacles.
struct ObstacleHit {
    hxEntity* entity = nullptr;
    hxVec3 point{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    int corner[2] = {-1, -1};
    bool usable[2] = {false, false};
    const wzTrackedObstacle* record = nullptr;
};

// The segment against the tracked obstacles within maxDist of its start (0: no limit). The
// tracker registers no outlines yet, so only records of entities that moved within 800 ms are
// seen, by their motion segments; a moving obstacle can be walked round on either side.
bool TraceAreaObstacles(const hxVec3& start, const hxVec3& end, float maxDist, const hxEntity* ignore1,
                        const hxEntity* ignore2, ObstacleHit& hit) {
    bool found = false;
    hit = ObstacleHit();
    const hxList<const wzTrackedObstacle*> inUse = TrackedRecords();
    for (int i = 0; i < inUse.Num(); i++) {
        const wzTrackedObstacle* record = inUse[i];
        const hxEntity* entity = record->entity.GetEntity();
        if (entity == ignore1 || entity == ignore2) continue;
        if (gameLocal.gameTime - record->lastMoveTime >= MOVING_OBSTACLE_MSEC) continue;
        if (DistSqr2D(record->lastOrigin, record->leadPoint) <= 0.0f) continue;   // never refreshed
        hxVec3 crossing;
        if (!hxAI::SegmentIntersection2D(start, end, record->lastOrigin, record->leadPoint, crossing)) continue;
        const float d = Dist2D(start, crossing);
        if (maxDist > 0.0f && d >= maxDist) continue;
        if (found && d >= hit.distance) continue;
        found = true;
        hit.entity = const_cast<hxEntity*>(entity);
        hit.point = crossing;
        hit.distance = d;
        hit.corner[0] = hit.corner[1] = -1;
        hit.usable[0] = hit.usable[1] = true;
        hit.record = record;
    }
    return found;
}

bool HitLeavesAWayRound(const ObstacleHit& hit) { return hit.usable[0] || hit.usable[1]; }

struct CornerNode {
    float g = 0.0f;
    float h = 0.0f;
    bool closed = false;
    int vertex = 0;
    const hxAASReachability* reach = nullptr;
    CornerNode* parent = nullptr;
    hxVec3 point{0.0f, 0.0f, 0.0f};
    float Total() const { return g + h; }
};

// The one corner search: its node table, the open list kept by falling total (best last), the
// overflow list, and the node lookups by reachability and by vertex.
struct CornerSearch {
    const hxAAS* aas = nullptr;
    const hxAASFile* file = nullptr;
    hxAIMoveState* move = nullptr;
    bool debug = false;
    CornerNode nodes[MAX_SEARCH_NODES];
    int numNodes = 0;
    CornerNode* open[MAX_OPEN_NODES];
    int numOpen = 0;
    CornerNode* overflow[MAX_OVERFLOW_NODES];
    int numOverflow = 0;
    CornerNode* bestOverflow = nullptr;
    bool resort = false;
    int reachHash[NODE_HASH_SIZE];
    int vertexHash[NODE_HASH_SIZE];

    void Reset(const hxAAS* a, hxAIMoveState* m, bool dbg) {
        aas = a;
        file = a->AreaFile();
        move = m;
        debug = dbg;
        numNodes = numOpen = numOverflow = 0;
        bestOverflow = nullptr;
        resort = false;
        std::fill(std::begin(reachHash), std::end(reachHash), -1);
        std::fill(std::begin(vertexHash), std::end(vertexHash), -1);
    }

    static uint32_t Slot(uint32_t key) { return (key * 2654435761u) & (NODE_HASH_SIZE - 1); }

    // The slot of the key in the table: the node's own or the empty one where it would go.
    int* Find(int* table, uint32_t key, bool byVertex, const hxAASReachability* reach, int vertex) {
        for (uint32_t i = Slot(key), n = 0; n < NODE_HASH_SIZE; i = (i + 1) & (NODE_HASH_SIZE - 1), n++) {
            if (table[i] < 0) return &table[i];
            const CornerNode& node = nodes[table[i]];
            if (byVertex ? node.vertex == vertex : (node.vertex == 0 && node.reach == reach)) return &table[i];
        }
        return nullptr;
    }

    void SortOpen() {
        std::stable_sort(open, open + numOpen, [](const CornerNode* a, const CornerNode* b) {
            // Totals closer than one unit keep no defined order.
            return static_cast<int>(a->Total() - b->Total()) > 0;
        });
    }

    void MergeOverflow() {
        for (int i = 0; i < numOverflow && numOpen < MAX_OPEN_NODES; i++) {
            if (!overflow[i]->closed) open[numOpen++] = overflow[i];
        }
        numOverflow = 0;
        bestOverflow = nullptr;
        SortOpen();
        resort = false;
    }

    void Queue(CornerNode* node) {
        if (numOpen < MAX_OPEN_NODES) {
            int i = numOpen;
            while (i > 0 && open[i - 1]->Total() < node->Total()) {
                open[i] = open[i - 1];
                i--;
            }
            open[i] = node;
            numOpen++;
        } else if (numOverflow < MAX_OVERFLOW_NODES) {
            overflow[numOverflow++] = node;
            if (bestOverflow == nullptr || node->Total() < bestOverflow->Total()) bestOverflow = node;
        }
    }

    void AddNode(const hxAASReachability* reach, int vertex, CornerNode* parent) {
        const hxVec3 point = vertex != 0 ? file->VertexAt(vertex) : reach->start;
        const hxVec3 from = parent != nullptr ? parent->point : move->pathStartPos;
        const float g = (parent != nullptr ? parent->g : 0.0f) + Dist2D(from, point);
        int* table = vertex != 0 ? vertexHash : reachHash;
        const uint32_t key = vertex != 0 ? static_cast<uint32_t>(vertex)
                                         : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reach) >> 3);
        int* slot = Find(table, key, vertex != 0, reach, vertex);
        if (slot != nullptr && *slot >= 0) {
            CornerNode& known = nodes[*slot];
            if (!known.closed && g < known.g) {
                known.g = g;
                known.parent = parent;
                known.reach = reach;
                resort = true;
            }
            return;
        }
        if (slot == nullptr || numNodes >= MAX_SEARCH_NODES) return;
        CornerNode& node = nodes[numNodes];
        node = CornerNode();
        node.g = g;
        node.h = Dist2D(point, move->pathGoalPos);
        node.vertex = vertex;
        node.reach = reach;
        node.parent = parent;
        node.point = point;
        *slot = numNodes++;
        Queue(&node);
    }

    // A reachability and, near the start or the goal, the two ends of its edge.
    void AddReachability(const hxAASReachability* reach, CornerNode* parent) {
        if ((reach->travelType & TFL_DISABLED) != 0 || (reach->travelType & static_cast<uint32_t>(move->travelFlags)) == 0) {
            return;
        }
        AddNode(reach, 0, parent);
        if (numNodes > MAX_NODES_FOR_VERTICES) return;
        const int a = reach->fromAreaNum;
        const int b = reach->toAreaNum;
        const bool touches = a == move->pathStartArea || a == move->pathGoalArea || b == move->pathStartArea ||
                             b == move->pathGoalArea;
        const bool near = Dist2D(reach->start, move->pathStartPos) <= VERTEX_NEAR_DISTANCE ||
                          Dist2D(reach->start, move->pathGoalPos) <= VERTEX_NEAR_DISTANCE;
        if (!touches && !near) return;
        hxVec3 s, e;
        aas->EdgeEndpoints(reach->edgeNum, s, e);
        if (Dist2D(s, e) < MIN_VERTEX_EDGE_LENGTH) return;
        int verts[2] = {0, 0};
        aas->EdgeVertexPair(reach->edgeNum, verts);
        for (const int v : verts) {
            if (v > 0 && numNodes < MAX_SEARCH_NODES) AddNode(reach, v, parent);
        }
    }

    CornerNode* TakeBest() {
        CornerNode* best = nullptr;
        bool fromOverflow = false;
        if (numOpen > 0) best = open[numOpen - 1];
        if (bestOverflow != nullptr && !bestOverflow->closed && (best == nullptr || best->Total() > bestOverflow->Total())) {
            best = bestOverflow;
            fromOverflow = true;
        }
        if (best == nullptr) return nullptr;
        if (fromOverflow) {
            for (int i = 0; i < numOverflow; i++) {
                if (overflow[i] == best) {
                    overflow[i] = overflow[--numOverflow];
                    break;
                }
            }
            bestOverflow = nullptr;
            resort = true;
        } else {
            numOpen--;
        }
        return best;
    }

    bool HasWork() const { return numOpen > 0 || numOverflow > 0; }
};

CornerSearch cornerSearch;

// The corner list from the final node back to the start: slot 1 the goal, the highest slot the
// corner nearest the AI. A route longer than the list keeps the corners nearest the goal.
void BuildCornerList(hxAIMoveState& move, const CornerNode* node) {
    move.corners[1].pos = move.pathGoalPos;
    move.corners[1].reach = node != nullptr ? node->reach : nullptr;
    int count = 1;
    for (const CornerNode* n = node; n != nullptr && count + 1 < hxAIMoveState::MAX_CORNERS; n = n->parent) {
        count++;
        move.corners[count].pos = n->point;
        move.corners[count].reach = n->reach;
    }
    move.numCorners = count;
}

void DrawSearch(const CornerSearch& search) {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    for (int i = 0; i < search.numNodes; i++) {
        const CornerNode& n = search.nodes[i];
        const hxVec3 from = n.parent != nullptr ? n.parent->point : search.move->pathStartPos;
        world->DrawDebugArrow(n.closed ? COLOR_ORANGE : COLOR_CYAN, from, n.point, 3, n.closed ? 3000 : 500);
    }
}

// Builds the corner list; false when no route was found.
bool SearchCorners(hxAI& ai, const hxAASArea& startArea) {
    hxAIMoveState& move = ai.move;
    CornerSearch& search = cornerSearch;
    search.Reset(ai.aas, &move, ai.DebugFilter(ai_debugMove));
    move.cornersGoalArea = move.pathGoalArea;
    move.cornersTime = gameLocal.gameTime;
    move.numCorners = 0;
    if (move.pathStartArea == 0 || move.pathGoalArea == 0) return false;
    const hxAASFile* file = search.file;
    if (move.pathGoalArea >= file->AreaCount() || move.pathStartArea >= file->AreaCount()) return false;
    hxEntity* goalEntity = move.goalEntity.GetEntity();
    ObstacleHit hit;
    if (move.pathStartArea == move.pathGoalArea) {
        if (!TraceAreaObstacles(move.pathStartPos, move.pathGoalPos, 0.0f, &ai, goalEntity, hit) || HitLeavesAWayRound(hit)) {
            BuildCornerList(move, nullptr);
            if (search.debug) DrawSearch(search);
            return true;
        }
    }
    for (const hxAASReachability* r = startArea.reach; r != nullptr && search.numNodes < MAX_SEARCH_NODES; r = r->next) {
        search.AddReachability(r, nullptr);
    }
    if (search.resort) search.MergeOverflow();
    while (search.HasWork()) {
        CornerNode* node = search.TakeBest();
        if (node == nullptr) break;
        if (node->reach->toAreaNum == move.pathGoalArea) {
            node->closed = true;
            if (!TraceAreaObstacles(node->point, move.pathGoalPos, 0.0f, &ai, goalEntity, hit) || HitLeavesAWayRound(hit)) {
                BuildCornerList(move, node);
                if (search.debug) DrawSearch(search);
                return true;
            }
        } else if (!node->closed) {
            node->closed = true;
            const int into = node->reach->toAreaNum;
            if (into > 0 && into < file->AreaCount()) {
                for (const hxAASReachability* r = file->AreaAt(into).reach; r != nullptr && search.numNodes < MAX_SEARCH_NODES;
                     r = r->next) {
                    if (r->toAreaNum == node->reach->fromAreaNum) continue;
                    search.AddReachability(r, node);
                }
            }
        }
        if (search.resort) search.MergeOverflow();
    }
    if (search.debug) DrawSearch(search);
    return false;
}

}  // namespace

void hxAI::MasterMove() {
    if (aas == nullptr || aas->AreaFile() == nullptr) return;
    const hxAASFile* file = aas->AreaFile();
    const int now = gameLocal.gameTime;
    bool moving = CanMoveNow() && move.command > MOVE_FACE_ENTITY;
    const bool turning = CanTurnNow() && move.command > MOVE_NONE;
    const hxMat3 oldAxis = viewAxis;
    const hxVec3 origin = physicsObj.OriginOf(0);

    hxEntity* goalEntity = move.goalEntity.GetEntity();
    hxVec3 goalPoint = move.moveDest;
    if (goalEntity != nullptr && goalEntity->physics != nullptr) {
        goalPoint = goalEntity == enemy.ent.GetEntity() ? enemy.lastKnownPosition : goalEntity->physics->OriginOf(0);
    }

    const hxVec3 previousStart = move.pathStartPos;
    bool startMoved = false;
    if (move.pathStartArea == 0 || DistSqr2D(origin, move.pathStartPos) > POINT_MOVED_SQR) {
        move.pathStartPos = origin;
        move.pathStartArea = ReachableAreaAt(origin, 2.0f);
        startMoved = true;
    }
    const int numAreas = file->AreaCount();
    const bool startKnown = move.pathStartArea > 0 && move.pathStartArea < numAreas;
    const hxAASArea& startArea = file->AreaAt(startKnown ? move.pathStartArea : 0);

    if (moving || turning) {
        if (DistSqr2D(goalPoint, move.pathGoalPos) > POINT_MOVED_SQR || move.pathGoalArea == 0) {
            move.pathGoalPos = goalPoint;
            move.pathGoalArea = ReachableAreaAt(goalPoint, 2.0f);
        }
        if (moving && ReachedPos(move.pathGoalPos, move.command, move.range)) {
            HaltMove(MOVE_STATUS_DONE);
            move.numCorners = 0;
            moving = false;
        }
    }

    bool following = false;
    if (moving) {
        bool follow = false;
        if (move.cornersGoalArea == move.pathGoalArea && move.numCorners > 0) {
            follow = true;
        } else if (move.cornersGoalArea == move.pathGoalArea && move.numCorners == 0 &&
                   move.cornersTime >= now - SEARCH_RETRY_MSEC) {
            follow = false;
        } else {
            follow = startKnown && SearchCorners(*this, startArea) && move.numCorners > 0;
        }
        if (follow) {
            move.seekPos = move.corners[move.numCorners];
            if (DistSqr2D(move.pathStartPos, move.seekPos.pos) < CORNER_REACHED_SQR) {
                move.numCorners--;
                if (move.numCorners > 0) move.seekPos = move.corners[move.numCorners];
            }
            following = true;
        } else {
            move.seekPos.pos = move.pathStartPos;
            move.seekPos.reach = nullptr;
            move.blockTime = now + 1600;
        }
    } else {
        move.seekPos.pos = move.pathGoalPos;
        move.seekPos.reach = nullptr;
    }

    move.fl.blocked = false;
    move.fl.obstacleInPath = false;
    if (following) {
        ObstacleHit hit;
        if (TraceAreaObstacles(move.pathStartPos, move.seekPos.pos, CORNER_CHECK_DISTANCE, this, goalEntity, hit)) {
            move.fl.obstacleInPath = true;
            move.obstacle = hxEntityHandle();
            if (hit.entity != nullptr) move.obstacle.Set(hit.entity);
            // A moving obstacle is tested by its motion segment: wait for it to pass.
            move.fl.blocked = true;
            move.blockTime = now + 1500;
        }
    }

    // ---- Facing, the animation's delta and the physics step ----
    if (turning) FacePointDirectional(move.seekPos.pos);
    Turn();

    hxVec3 delta(0.0f, 0.0f, 0.0f);
    if (move.fl.animMove || move.fl.animMoveAlongPath) MoveDeltaFromAnim(oldAxis, viewAxis, delta);
    const bool hasDelta = delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f;
    if (following && hasDelta) {
        const hxVec3 toCorner = move.seekPos.pos - move.pathStartPos;
        const float len = delta.Length();
        const float dist = toCorner.Length();
        if (dist < 0.5f) {
            delta.Zero();
        } else if (len > dist) {
            delta = toCorner;
        } else if (dist < 64.0f || (!move.fl.animMove && move.fl.animMoveAlongPath)) {
            delta = toCorner * (len / dist);
        }
    }

    physicsObj.AssignDelta(delta);
    physicsObj.AssignForceDeltaMove(move.fl.animateZ);
    RunPhysicsStep();
    move.fl.onGround = physicsObj.OnGround();
    const int result = physicsObj.LastMoveResult();
    hxEntity* blocker = physicsObj.LastBlocker();
    if (blocker != nullptr && blocker->IsType(hxMoveable::Type) && blocker->physics != nullptr &&
        blocker->physics->CanBePushed()) {
        KickObstacles(viewAxis[0], move.kickForce, blocker);
    }
    if ((delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f) && result != MOVE_RESULT_BLOCKED) FireTouchedTriggers();

    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    const int frame = gameLocal.frameMsec;
    const hxVec3 newOrigin = physicsObj.OriginOf(0);
    const hxVec3 up(0.0f, 0.0f, 3.0f);
    const bool debugMove = DebugFilter(ai_debugMove);
    if (debugMove) {
        world->DrawDebugBounds(COLOR_WHITE, physicsObj.LocalBoundsOf(-1), newOrigin, frame, false);
        world->DrawDebugArrow(COLOR_YELLOW, newOrigin + up, move.seekPos.pos + up, 5, frame);
        world->DrawDebugLine(COLOR_BLUE, move.pathGoalPos, move.pathGoalPos + hxVec3(0.0f, 0.0f, 60.0f), frame, false);
        if (startMoved) world->DrawDebugLine(COLOR_CYAN, previousStart, move.pathStartPos, 800, false);
        hxVec3 from = newOrigin;
        for (int i = move.numCorners; i >= 1; i--) {
            world->DrawDebugLine(COLOR_GREEN, from, move.corners[i].pos, frame, false);
            from = move.corners[i].pos;
        }
    }
    if (DebugFilter(ai_showObstacleAvoidance)) {
        if (!debugMove) world->DrawDebugArrow(COLOR_YELLOW, newOrigin + up, move.seekPos.pos + up, 5, frame);
        const hxEntity* obstacle = move.obstacle.GetEntity();
        const hxVec3 to = obstacle != nullptr && obstacle->physics != nullptr ? obstacle->physics->OriginOf(0) : move.seekPos.pos;
        if (now < move.blockTime) {
            world->DrawDebugArrow(COLOR_RED, move.pathStartPos, to, 3, frame);
        } else if (move.fl.obstacleInPath) {
            world->DrawDebugArrow(COLOR_ORANGE, move.pathStartPos, to, 3, frame);
        }
        // Once a frame for all AIs together: every tracked record's motion and outline.
        obstacleTracker.DrawObstacles();
    }
}
