// The obstacle-aware route search's steps: segment tests against the obstacles linked into an
// area, step costs, adding and expanding nodes, the open-list order and storing the path.
#include "matchmod/ai/AI_routeSearch.h"

#include "framework/aas/AASFile.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIMoveState.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Prices and records the steps of a best-first search that goes from crossing to crossing of the
// navigation file and bends around tracked obstacles. ExpandReach filters a crossing and hands its
// start, and sometimes its edge's vertices, to AddNode. AddNode gets the price from SegmentCost,
// which relies on the tracker's segment test, and files a new node through Insert. StorePath turns
// the parent chain of the last node into the move record's corners and straightens them. The steps
// share this one object's nodes, lists and hashes, so Clear must separate two searches, and aas
// and move must be set before crossings are expanded.
wzObstacleRouteSearch obstacleRouteSearch;

namespace {

// Segment tests start this far behind the segment's start, so a walker standing on an
// obstacle's edge still sees the edge it is about to cross.
constexpr float SEGMENT_BACK_OFF = 12.0f;
// Compared with the raw cross product, which grows with both lengths, so very short or zero-length
// segments count as parallel too.
constexpr float PARALLEL_DENOMINATOR = 0.01f;
// Edge vertices are worth nodes only near the ends of the route, and on long edges.
constexpr float VERTEX_NEAR_DISTANCE = 150.0f;
// Kept squared to match FloorDistanceSqr without a root: an edge 60 long gives 3600, below 6400,
// and is too short.
constexpr float VERTEX_EDGE_MIN_LENGTH_SQR = 80.0f * 80.0f;
// A corner point moved off the neighbours' line keeps this much room from it.
constexpr float CORNER_CLEARANCE = 5.0f;

// Parameters of the crossing of A-B with C-D in the floor plan; false when they are nearly
// parallel. s runs along A-B, u along C-D.
bool FloorCrossing(const hxVec3& a, const hxVec3& b, const hxVec3& c, const hxVec3& d, float& s, float& u) {
    // Example: A (0,0), B (10,0), C (4,-5), D (4,5) give a denominator of 100, s = 0.4 and u =
    // 0.5, so the lines meet at (4,0). Values outside 0..1 mean the lines meet beyond a segment's
    // end; the caller decides whether that counts. On false, s and u are left as they were.
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float cdx = d.x - c.x;
    const float cdy = d.y - c.y;
    const float denominator = abx * cdy - aby * cdx;
    if (std::fabs(denominator) < PARALLEL_DENOMINATOR) return false;
    const float acx = c.x - a.x;
    const float acy = c.y - a.y;
    s = (acx * cdy - acy * cdx) / denominator;
    u = (acx * aby - acy * abx) / denominator;
    return true;
}

bool InUnit(float t) { return t >= 0.0f && t <= 1.0f; }

float FloorDistanceSqr(const hxVec3& a, const hxVec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Area 0 is refused along with negative and too large numbers, so callers must be ready for null.
const hxAASArea* AreaRecord(const hxAASFile* file, int areaNum) {
    if (file == nullptr || areaNum <= 0 || areaNum >= file->AreaCount()) return nullptr;
    return &file->AreaAt(areaNum);
}

wzTrackedObstacle* RecordOfEntity(const hxEntity* entity) {
    return entity != nullptr ? obstacleTracker.RecordOf(entity->entityNumber) : nullptr;
}

}  // namespace

// =============================================================================================
// Segment tests
// =============================================================================================

void wzObstacleHit::Consider(float maxDistance, const hxVec3& from, wzTrackedObstacle* candidate, const hxVec3& at,
                             int candidateEdgeStart, int candidateEdgeEnd) {
    // The distance is taken in the floor plan, so height differences do not affect which obstacle
    // is nearest.
    const float d = std::sqrt(FloorDistanceSqr(from, at));
    // A maxDistance of 0 means no limit; otherwise a hit exactly at the limit is already too far.
    if (maxDistance != 0.0f && !(maxDistance > d)) return;
    // Only a strictly nearer hit replaces the stored one, so of two equally near the first in the
    // area's list stays.
    if (obstacle != nullptr && !(d < distance)) return;
    obstacle = candidate;
    point = at;
    distance = d;
    edgeStart = candidateEdgeStart;
    edgeEnd = candidateEdgeEnd;
}

// Finds the nearest obstacle linked into the area that the segment crosses and leaves it in the
// tracker's shared hit, which the next call overwrites. After false only hit.obstacle is reset;
// the other fields may be from an earlier call. Distances count from the moved-back start, so they
// and maxDistance include the back-off.
bool wzObstacleTracker::FindObstacleOnSegment(float maxDistance, const hxAASArea* area, const hxVec3& start,
                                              const hxVec3& end, int navSet, const hxAI* self, const hxAI* other,
                                              const hxEntity* third) {
    const wzTrackedObstacle* skipped[3] = {RecordOfEntity(self), RecordOfEntity(other), RecordOfEntity(third)};
    hit.obstacle = nullptr;
    if (area == nullptr || navSet < 0 || navSet >= wzTrackedObstacle::MAX_NAV_SETS) return false;
    hxVec3 direction = end - start;
    direction.Normalize();
    const hxVec3 from = start - direction * SEGMENT_BACK_OFF;
    const int now = gameLocal.gameTime;

    // All links are tested without an early exit, because the list is not assumed to be ordered by
    // distance.
    for (const wzObstacleLink* link = LinkHead(area); link != nullptr; link = link->next) {
        wzTrackedObstacle* record = link->owner;
        // The null test comes first, so null entries in skipped can never match a record.
        if (record == nullptr || record == skipped[0] || record == skipped[1] || record == skipped[2]) continue;
        float s = 0.0f;
        float u = 0.0f;
        if (now - record->lastMoveTime < MOVING_MS) {
            // Among moving actors the lower entity number gives way, so two never both wait.
            const hxEntity* entity = record->entity.GetEntity();
            // With self 5 and a moving actor 9, 9 > 5 holds and 5 ignores it, while a search for 9
            // still tests 5.
            if (entity != nullptr && self != nullptr && entity->entityNumber > self->entityNumber &&
                entity->IsType(hxActor::Type)) {
                continue;
            }
            // A moving obstacle is tested as the line from its last origin to its lead point, not
            // as its box. It has no edge to report, hence the two -1.
            hxVec3 crossing;
            if (!hxAI::SegmentIntersection2D(from, end, record->lastOrigin, record->leadPoint, crossing)) continue;
            hit.Consider(maxDistance, from, record, crossing, -1, -1);
            continue;
        }
        const wzObstacleCorners& block = record->navSet[navSet];
        for (int i = 0; i < 4; i++) {
            // The mask wraps the last corner back to the first: 3 + 1 = 4, and 4 & 3 = 0.
            const int next = (i + 1) & 3;
            // Only edges with the start on their positive side can be hit; the first such edge
            // that is really crossed ends the loop for this obstacle.
            if (!(ObstacleSide(block.corners[i], block.corners[next], from) > 0.0f)) continue;
            if (!FloorCrossing(from, end, block.corners[i], block.corners[next], s, u) || !InUnit(s) || !InUnit(u)) continue;
            hit.Consider(maxDistance, from, record, from + (end - from) * s, i, next);
            break;
        }
    }
    if (hit.obstacle == nullptr) return false;

    // This repeats the loop's test with the same now, so a hit whose edges are -1 lands here and
    // never indexes the corner arrays.
    if (now - hit.obstacle->lastMoveTime < MOVING_MS) {
        hit.startCornerOpen = hit.endCornerOpen = true;
    } else {
        const wzObstacleCorners& block = hit.obstacle->navSet[navSet];
        // A corner is open when it lies in some area and no obstacle other than self covers it.
        const auto open = [&](int corner) {
            if (block.cornerArea[corner] == nullptr) return false;
            const wzTrackedObstacle* inside = block.cornerInside[corner];
            return inside == nullptr || (self != nullptr && inside->entity.GetEntity() == self);
        };
        hit.startCornerOpen = open(hit.edgeStart);
        hit.endCornerOpen = open(hit.edgeEnd);
    }
    return true;
}

// =============================================================================================
// Nodes
// =============================================================================================

int wzRouteNode::CompareTotal(const void* a, const void* b) {
    const wzRouteNode* first = *static_cast<const wzRouteNode* const*>(a);
    const wzRouteNode* second = *static_cast<const wzRouteNode* const*>(b);
    // The difference is cut to a whole number: totals 100.0 and 100.9 give 0, a tie, while 100
    // against 102 gives 2 and puts the 102 first.
    return static_cast<int>(second->Total() - first->Total());
}

void wzObstacleRouteSearch::SortOpen() {
    // A stable merge sort: the comparison's ties within 1 are not transitive, which a quicksort
    // may not be given.
    std::stable_sort(open, open + openCount, [](const wzRouteNode* a, const wzRouteNode* b) {
        // CompareTotal expects pointers to the list's elements, which are pointers themselves,
        // hence the addresses.
        return wzRouteNode::CompareTotal(&a, &b) < 0;
    });
    resortOpen = false;
}

void wzObstacleRouteSearch::Clear() {
    // Old node contents may stay, since AddNode writes every field of a slot before counting it.
    // The hashes must be emptied, or they would return indexes that belong to the previous search.
    numNodes = 0;
    openCount = 0;
    overflowCount = 0;
    overflowBest = nullptr;
    resortOpen = false;
    crossingHash.Clear();
    vertexHash.Clear();
    if (move != nullptr) move->numCorners = 0;
}

hxVec3 wzObstacleRouteSearch::NodePoint(const hxAASReachability* reach, int vertexNum) const {
    // Vertex number 0 is taken as the mark for the crossing's start, and a number outside the file
    // falls back to the same point.
    if (vertexNum == 0) return reach->start;
    const hxAASFile* file = aas != nullptr ? aas->GetFile() : nullptr;
    if (file == nullptr || vertexNum < 0 || vertexNum >= file->VertexCount()) return reach->start;
    return file->VertexAt(vertexNum);
}

float wzObstacleRouteSearch::SegmentCost(const hxAASReachability* reach, int vertexNum, const wzRouteNode* parent) {
    const hxAASFile* file = aas != nullptr ? aas->GetFile() : nullptr;
    const hxVec3 from = parent != nullptr ? NodePoint(parent->reach, parent->vertexNum) : move->pathStartPos;
    const hxVec3 to = NodePoint(reach, vertexNum);
    // The step runs through the area the parent's crossing leads into, or through the start area
    // for a first step. Without an area record no obstacle is found and the step costs its plain
    // length.
    const hxAASArea* area = AreaRecord(file, parent != nullptr ? parent->reach->toAreaNum : move->pathStartArea);
    float penalty = 0.0f;
    wzObstacleTracker& tracker = obstacleTracker;
    if (tracker.FindObstacleOnSegment(0.0f, area, from, to, 0, ignoreA, nullptr, ignoreB)) {
        // An obstacle with both corners shut leaves no way round on either side, and a target
        // point inside its box cannot be reached; both are reported as 0.
        if (!tracker.hit.startCornerOpen && !tracker.hit.endCornerOpen) return 0.0f;
        if (tracker.hit.obstacle->navSet[0].Contains(to)) return 0.0f;
        penalty = CROSSING_PENALTY;
    }
    float cost = (to - from).Length();
    // Example: a step of 100 after a parent with cost 300 and travel time 20 costs 420, or 548
    // with the crossing penalty.
    if (parent != nullptr) cost += static_cast<float>(parent->reach->travelTime) + parent->cost;
    return cost + penalty;
}

void wzObstacleRouteSearch::Insert(wzRouteNode* node) {
    // Appending only a smaller total keeps open in descending order with the best node last,
    // without a sort. With open ending in 500, a total of 450 is appended and 520 goes to
    // overflow, as does any node once open is full.
    if (openCount < MAX_OPEN && (openCount == 0 || open[openCount - 1]->Total() > node->Total())) {
        open[openCount++] = node;
        return;
    }
    if (overflowCount < MAX_OVERFLOW) {
        overflow[overflowCount++] = node;
        if (overflowBest == nullptr || node->Total() < overflowBest->Total()) overflowBest = node;
    }
}

void wzObstacleRouteSearch::AddNode(const hxAASReachability* reach, int vertexNum, wzRouteNode* parent) {
    // A full node array also ends the search for cheaper ways to nodes that exist already.
    if (numNodes >= MAX_NODES) return;
    const float cost = SegmentCost(reach, vertexNum, parent);
    if (cost == 0.0f) return;
    int index = -1;
    if (vertexNum != 0) {
        // A vertex has one node however many crossings share it, while a crossing's start has one
        // node per reachability.
        index = vertexHash.FindFirst(vertexNum, [&](int i) { return i < numNodes && nodes[i].vertexNum == vertexNum; });
    } else {
        // Edge numbers may be signed, so the key drops the sign; the test on reach separates
        // crossings that share an edge.
        index = crossingHash.FindFirst(std::abs(reach->edgeNum), [&](int i) {
            return i < numNodes && nodes[i].vertexNum == 0 && nodes[i].reach == reach;
        });
    }
    if (index >= 0) {
        wzRouteNode& node = nodes[index];
        if (!(cost < node.cost)) return;
        // An open node is improved in place, which can break the order of the list, so a sort is
        // asked for.
        if (!node.closed) {
            node.parent = parent;
            node.cost = cost;
            resortOpen = true;
            return;
        }
        node.closed = false;
        Insert(&node);
        return;
    }
    wzRouteNode& node = nodes[numNodes];
    node.reach = reach;
    node.vertexNum = vertexNum;
    node.estimate = (NodePoint(reach, vertexNum) - move->pathGoalPos).Length();
    node.parent = parent;
    node.cost = cost;
    node.closed = false;
    if (vertexNum != 0) vertexHash.Add(vertexNum, numNodes);
    else crossingHash.Add(std::abs(reach->edgeNum), numNodes);
    // The count rises only after the slot is filled and hashed under its index.
    numNodes++;
    Insert(&node);
}

void wzObstacleRouteSearch::ExpandReach(const hxAASReachability* reach, wzRouteNode* parent) {
    if (numNodes >= MAX_NODES || reach == nullptr) return;
    // A crossing that leads back into the area the parent came from would only undo the last step.
    if (parent != nullptr && parent->reach->fromAreaNum == reach->toAreaNum) return;
    if ((reach->travelType & TFL_DISABLED) != 0 || (reach->travelType & static_cast<uint32_t>(move->travelFlags)) == 0) return;
    AddNode(reach, 0, parent);
    // Vertex nodes stop early so that at least 76 of the 512 slots remain for crossing starts.
    if (numNodes >= VERTEX_NODE_LIMIT) return;
    const bool nearEnds = reach->fromAreaNum == move->pathStartArea || reach->toAreaNum == move->pathStartArea ||
                          reach->fromAreaNum == move->pathGoalArea || reach->toAreaNum == move->pathGoalArea ||
                          FloorDistanceSqr(reach->start, move->pathStartPos) < VERTEX_NEAR_DISTANCE * VERTEX_NEAR_DISTANCE ||
                          FloorDistanceSqr(reach->start, move->pathGoalPos) < VERTEX_NEAR_DISTANCE * VERTEX_NEAR_DISTANCE;
    if (!nearEnds) return;
    hxVec3 a;
    hxVec3 b;
    aas->EdgeEndpoints(reach->edgeNum, a, b);
    if (FloorDistanceSqr(a, b) < VERTEX_EDGE_MIN_LENGTH_SQR) return;
    int verts[2] = {0, 0};
    aas->EdgeVertexPair(reach->edgeNum, verts);
    for (int v : verts) {
        if (numNodes >= MAX_NODES) return;
        // A vertex number of 0 would mean the start again; AddNode then finds no cheaper cost and
        // changes nothing.
        AddNode(reach, v, parent);
    }
}

// =============================================================================================
// The path
// =============================================================================================

float PointSegmentDistance(const hxVec3& p, const hxVec3& s, const hxVec3& e, float& t) {
    const hxVec3 se = e - s;
    const float lengthSqr = se.LengthSqr();
    // A zero-length segment gets t = 0 and the distance to s. t is handed back unclamped: for s
    // (0,0,0), e (10,0,0) and p (13,4,0) it is 1.3 and the distance is 5.
    t = lengthSqr > 0.0f ? ((p - s) * se) / lengthSqr : 0.0f;
    if (t < 0.0f) return (p - s).Length();
    if (t > 1.0f) return (p - e).Length();
    return (p - (s + se * t)).Length();
}

// Stores the path backwards, with the goal at index 0 and the first corner at count - 1, then
// pulls each walking corner toward the straight line between its neighbours. It returns true in
// every case.
bool wzObstacleRouteSearch::StorePath(const wzRouteNode* last) {
    hxAIMoveCorner* path = move->corners;
    int count = 0;
    path[count].reach = nullptr;
    path[count].pos = move->pathGoalPos;
    count++;
    for (const wzRouteNode* node = last; node != nullptr && count < hxAIMoveState::MAX_CORNERS; node = node->parent) {
        path[count].reach = node->reach;
        path[count].pos = NodePoint(node->reach, node->vertexNum);
        count++;
    }
    move->numCorners = count;

    const hxAASFile* file = aas != nullptr ? aas->GetFile() : nullptr;
    const wzTrackedObstacle* skipA = RecordOfEntity(ignoreA);
    const wzTrackedObstacle* skipB = RecordOfEntity(ignoreB);
    // Going from the start toward the goal, each corner sees its already straightened predecessor
    // and its still unchanged successor. Index 0, the goal, is never moved.
    for (int i = count - 1; i >= 1; i--) {
        hxAIMoveCorner& entry = path[i];
        if (entry.reach == nullptr || entry.reach->travelType != static_cast<uint32_t>(TFL_WALK)) continue;
        hxVec3 a;
        hxVec3 b;
        aas->EdgeEndpoints(entry.reach->edgeNum, a, b);
        const hxVec3 from = i == count - 1 ? move->pathStartPos : path[i + 1].pos;
        const hxVec3& to = path[i - 1].pos;
        float s = 0.0f;
        float m = 0.0f;
        // Neighbours whose line misses the edge define no better point: the entry stays.
        if (!FloorCrossing(from, to, a, b, s, m) || !InUnit(s)) continue;
        const bool clean = InUnit(m);
        // m runs along the edge from a to b: with an edge 100 long, 0.3 gives the point 30 from a,
        // while 1.4 is past the end and gives b.
        const hxVec3 candidate = m > 1.0f ? b : (m < 0.0f ? a : a + (b - a) * m);
        bool covered = false;
        if (const hxAASArea* target = AreaRecord(file, entry.reach->toAreaNum)) {
            for (const wzObstacleLink* link = wzObstacleTracker::LinkHead(target); link != nullptr; link = link->next) {
                if (link->owner == nullptr || link->owner == skipA || link->owner == skipB) continue;
                if (link->owner->navSet[0].Contains(candidate)) {
                    covered = true;
                    break;
                }
            }
        }
        // A better point inside an obstacle's box is dropped and the corner keeps the position the
        // search gave it.
        if (covered) continue;
        entry.pos = candidate;
        if (!clean) {
            float t = 0.0f;
            // Only t is wanted here; it finds the nearest point of the neighbours' line, from
            // which the corner is pushed away.
            PointSegmentDistance(candidate, from, to, t);
            const hxVec3 nearest = from + (to - from) * std::clamp(t, 0.0f, 1.0f);
            hxVec3 away = candidate - nearest;
            // If the candidate lies on that line there is no direction to push in, and it stays
            // where it is.
            if (away.Normalize() > 0.0f) entry.pos = candidate + away * CORNER_CLEARANCE;
        }
    }

    hxRenderWorld* world = gameLocal.renderWorld;
    if (showSearch && world != nullptr) {
        const hxVec4 orange(1.0f, 0.5f, 0.0f, 1.0f);
        const hxVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
        for (int i = 0; i < numNodes; i++) {
            const wzRouteNode& node = nodes[i];
            const hxVec3 from = node.parent != nullptr ? NodePoint(node.parent->reach, node.parent->vertexNum) : move->pathStartPos;
            world->DrawDebugArrow(node.closed ? orange : yellow, from, NodePoint(node.reach, node.vertexNum), 3,
                                  node.closed ? 3000 : 500);
        }
    }
    return true;
}
