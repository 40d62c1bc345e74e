// The master walk mover: a corner route from the AI's area to the goal's by the obstacle-aware route
// search, followed corner by corner and checked against the tracked obstacles each frame, then the
// turn, the legs animation's delta bent toward the next corner and the physics step.
#include "framework/aas/AASFile.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_routeSearch.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/mapents/Moveable.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float CORNER_CHECK_DISTANCE = 128.0f;
// Squared units: a corner counts as reached within 4 units, measured in the horizontal plane only.
constexpr float CORNER_REACHED_SQR = 16.0f;
// Squared as well, so a point has moved once it is more than about 4.5 units away: a shift of (3,
// 3) gives 18 and is ignored, a shift of (4, 3) gives 25 and counts.
constexpr float POINT_MOVED_SQR = 20.0f;
// A corner beyond the start area is not steered at directly while the hit is farther than this.
constexpr float HIT_POINT_STEER_DISTANCE = 20.0f;
// How long an empty corner list is kept for an unchanged goal area before MasterMove searches
// again.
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

// Area 0 means no area here, so numbers of 0 and below give null just as those past the end of the
// file do. Callers can pass an unchecked area number and test only the result.
const hxAASArea* AreaRecord(const hxAASFile* file, int areaNum) {
    if (file == nullptr || areaNum <= 0 || areaNum >= file->AreaCount()) return nullptr;
    return &file->AreaAt(areaNum);
}

// A hit with at least one open corner does not end a route: the search accepts such a leg, and
// MasterMove steers round the corner when the walker gets there.
bool HitLeavesAWayRound(const wzObstacleHit& hit) { return hit.startCornerOpen || hit.endCornerOpen; }

// The overflow's nodes still open join open while it has room; then open is sorted again.
void MergeOverflow(wzObstacleRouteSearch& search) {
    for (int i = 0; i < search.overflowCount && search.openCount < wzObstacleRouteSearch::MAX_OPEN; i++) {
        if (!search.overflow[i]->closed) search.open[search.openCount++] = search.overflow[i];
    }
    // The count and the best pointer are cleared together. TakeBest tests overflowBest before it
    // looks at the array, so a pointer left behind would hand out a node that is no longer listed
    // there.
    search.overflowCount = 0;
    search.overflowBest = nullptr;
    search.SortOpen();
}

// The last node of open, or the overflow's best when open is empty or its last costs more.
wzRouteNode* TakeBest(wzObstacleRouteSearch& search, bool& fromOverflow) {
    wzRouteNode* best = search.openCount > 0 ? search.open[search.openCount - 1] : nullptr;
    wzRouteNode* spare = search.overflowBest;
    // On equal totals the node from open wins. The last entry of open is its cheapest because
    // SortOpen leaves it so, which makes taking it a mere decrement of the count.
    if (spare != nullptr && (best == nullptr || best->Total() > spare->Total())) {
        for (int i = 0; i < search.overflowCount; i++) {
            if (search.overflow[i] == spare) {
                // The last entry fills the gap, so the overflow keeps no order. Its best is
                // unknown afterwards, and fromOverflow tells the caller to merge the rest into
                // open.
                search.overflow[i] = search.overflow[--search.overflowCount];
                break;
            }
        }
        search.overflowBest = nullptr;
        fromOverflow = true;
        return spare;
    }
    if (best != nullptr) search.openCount--;
    return best;
}

// The search writes its path goal first from entry 0; the corner list keeps slot 0 for the seek
// point, so the path moves up one slot. A full path loses its entry nearest the AI.
bool TakePath(wzObstacleRouteSearch& search, const wzRouteNode* last) {
    search.StorePath(last);
    hxAIMoveState& move = *search.move;
    const int count = std::min(static_cast<int>(move.numCorners), hxAIMoveState::MAX_CORNERS - 1);
    // Copied from the far end down so that no entry is overwritten before it has moved: a path of
    // three goes from slots 0, 1, 2 to slots 1, 2, 3. The goal end is then in slot 1, and
    // corners[numCorners] is the next corner to walk to.
    for (int i = count; i >= 1; i--) move.corners[i] = move.corners[i - 1];
    move.numCorners = count;
    return true;
}

void DrawSearch(const wzObstacleRouteSearch& search) {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    for (int i = 0; i < search.numNodes; i++) {
        const wzRouteNode& n = search.nodes[i];
        // A node without a parent was reached straight from the start area, so its arrow begins at
        // the path's start position.
        const hxVec3 from = n.parent != nullptr ? search.NodePoint(n.parent->reach, n.parent->vertexNum) : search.move->pathStartPos;
        world->DrawDebugArrow(n.closed ? COLOR_ORANGE : COLOR_YELLOW, from, search.NodePoint(n.reach, n.vertexNum), 3,
                              n.closed ? 3000 : 500);
    }
}

// Builds the corner list with the obstacle-aware route search; false when no route was found.
bool SearchCorners(hxAI& ai, const hxAASArea& startArea, hxEntity* goalEntity) {
    hxAIMoveState& move = ai.move;
    wzObstacleRouteSearch& search = obstacleRouteSearch;
    const hxBounds& bounds = ai.physicsObj.LocalBoundsOf(-1);
    search.aas = ai.aas;
    // Half the body's extent along x: bounds from -16 to 16 give 16.
    search.halfWidth = (bounds[1].x - bounds[0].x) * 0.5f;
    search.move = &move;
    // Neither the walker itself nor the entity it is heading for may count as an obstacle on the
    // way.
    search.ignoreA = &ai;
    search.ignoreB = goalEntity;
    search.showSearch = ai.DebugFilter(ai_debugMove);
    // The goal area and time are stamped before the first way out, so a failed search is
    // remembered too. With no corners listed, MasterMove then waits SEARCH_RETRY_MSEC instead of
    // searching every frame.
    move.cornersGoalArea = move.pathGoalArea;
    move.cornersTime = gameLocal.gameTime;
    search.Clear();
    if (move.pathStartArea == 0) return false;
    const hxAASFile* file = ai.aas->GetFile();
    const hxAASArea* goalArea = AreaRecord(file, move.pathGoalArea);
    if (goalArea == nullptr || AreaRecord(file, move.pathStartArea) == nullptr) return false;
    wzObstacleTracker& tracker = obstacleTracker;
    // Inside one area no reachability has to be crossed. If the straight segment is clear, or its
    // obstacle can be walked round, the path is taken without any route node.
    if (move.pathStartArea == move.pathGoalArea &&
        (!tracker.FindObstacleOnSegment(0.0f, &startArea, move.pathStartPos, move.pathGoalPos, 0, &ai, nullptr, goalEntity) ||
         HitLeavesAWayRound(tracker.hit))) {
        return TakePath(search, nullptr);
    }
    // The start area's reachabilities seed the search as nodes without a parent. The node pool is
    // checked before each expansion, here and in the loop below.
    for (const hxAASReachability* r = startArea.reach; r != nullptr && search.numNodes < wzObstacleRouteSearch::MAX_NODES;
         r = r->next) {
        search.ExpandReach(r, nullptr);
    }
    if (search.resortOpen) MergeOverflow(search);
    while (search.openCount > 0 || search.overflowCount > 0) {
        bool fromOverflow = false;
        wzRouteNode* node = TakeBest(search, fromOverflow);
        if (node == nullptr) break;
        const hxAASReachability* reach = node->reach;
        // Arriving in the goal area is not enough: the last leg from this node's point to the goal
        // must be clear or leave a way round. If it does not, the node stays closed and the search
        // goes on with the next best, perhaps entering the goal area elsewhere.
        if (reach->toAreaNum == move.pathGoalArea) {
            node->closed = true;
            const hxVec3 point = search.NodePoint(reach, node->vertexNum);
            if (!tracker.FindObstacleOnSegment(0.0f, goalArea, point, move.pathGoalPos, 0, &ai, nullptr, goalEntity) ||
                HitLeavesAWayRound(tracker.hit)) {
                return TakePath(search, node);
            }
        } else if (!node->closed) {
            node->closed = true;
            // Each reachability leaving the entered area becomes a candidate with this node as its
            // parent, the link that leads back to the start. Nodes already closed are passed over,
            // so none is expanded twice.
            if (const hxAASArea* into = AreaRecord(file, reach->toAreaNum)) {
                for (const hxAASReachability* r = into->reach; r != nullptr && search.numNodes < wzObstacleRouteSearch::MAX_NODES;
                     r = r->next) {
                    search.ExpandReach(r, node);
                }
            }
        }
        if (fromOverflow || search.resortOpen) MergeOverflow(search);
    }
    // Only a failed search is drawn, since a found path has returned before this point.
    if (search.showSearch) DrawSearch(search);
    return false;
}

}  // namespace

// Works in a fixed order: refresh the start and goal points, reuse or search the corner list,
// check the leg to the next corner for obstacles, then turn, bend the animation's delta and step
// the physics. Whatever the earlier stages decide reaches the later ones through move.seekPos and
// the following flag. Without an area file nothing runs, not even the turn or the physics step.
void hxAI::MasterMove() {
    if (aas == nullptr || aas->AreaFile() == nullptr) return;
    const hxAASFile* file = aas->AreaFile();
    const int now = gameLocal.gameTime;
    // The order of the move commands matters here: those up to MOVE_FACE_ENTITY stay in place, so
    // they may turn but never walk.
    bool moving = CanMoveNow() && move.command > MOVE_FACE_ENTITY;
    const bool turning = CanTurnNow() && move.command > MOVE_NONE;
    const hxMat3 oldAxis = viewAxis;
    const hxVec3 origin = physicsObj.OriginOf(0);

    hxEntity* goalEntity = move.goalEntity.GetEntity();
    hxVec3 goalPoint = move.moveDest;
    if (goalEntity != nullptr && goalEntity->physics != nullptr) {
        // An enemy is approached at its last known position, not at its real origin; another goal
        // entity is followed where it stands now.
        goalPoint = goalEntity == enemy.ent.GetEntity() ? enemy.lastKnownPosition : goalEntity->physics->OriginOf(0);
    }

    const hxVec3 previousStart = move.pathStartPos;
    bool startMoved = false;
    // The start point and its area are looked up again only after a real move, or while the area
    // is unknown. Between lookups pathStartPos may trail the true origin by up to about 4.5 units,
    // and height alone does not renew it.
    if (move.pathStartArea == 0 || DistSqr2D(origin, move.pathStartPos) > POINT_MOVED_SQR) {
        move.pathStartPos = origin;
        move.pathStartArea = ReachableAreaAt(origin, 2.0f);
        startMoved = true;
    }
    const int numAreas = file->AreaCount();
    const bool startKnown = move.pathStartArea > 0 && move.pathStartArea < numAreas;
    // Record 0 only keeps the reference valid while the start area is unknown; startKnown prevents
    // a search from it.
    const hxAASArea& startArea = file->AreaAt(startKnown ? move.pathStartArea : 0);

    if (moving || turning) {
        // A goal without an area is looked up again each frame. When the lookup gives a different
        // area, it no longer matches cornersGoalArea, which is what sets off a new search below.
        if (DistSqr2D(goalPoint, move.pathGoalPos) > POINT_MOVED_SQR || move.pathGoalArea == 0) {
            move.pathGoalPos = goalPoint;
            move.pathGoalArea = ReachableAreaAt(goalPoint, 2.0f);
        }
        if (moving && ReachedPos(move.pathGoalPos, move.command, move.range)) {
            HaltMove(MOVE_STATUS_DONE);
            // The corners belonged to the finished move. With moving false, the rest of the frame
            // takes the goal position as the point to face.
            move.numCorners = 0;
            moving = false;
        }
    }

    bool following = false;
    if (moving) {
        bool follow = false;
        // Three cases: corners for this goal area are followed, an empty list for it waits, and
        // everything else searches. After a search at time 5000 that left no corners, the wait
        // lasts through 15000 and the next search comes after that.
        if (move.cornersGoalArea == move.pathGoalArea && move.numCorners > 0) {
            follow = true;
        } else if (move.cornersGoalArea == move.pathGoalArea && move.numCorners == 0 &&
                   move.cornersTime >= now - SEARCH_RETRY_MSEC) {
            follow = false;
        } else {
            follow = startKnown && SearchCorners(*this, startArea, goalEntity) && move.numCorners > 0;
        }
        if (follow) {
            move.seekPos = move.corners[move.numCorners];
            // At most one corner is dropped a frame. When the last one goes, seekPos keeps it, so
            // the walker still closes the remaining few units in this frame.
            if (DistSqr2D(move.pathStartPos, move.seekPos.pos) < CORNER_REACHED_SQR) {
                move.numCorners--;
                if (move.numCorners > 0) move.seekPos = move.corners[move.numCorners];
            }
            following = true;
        } else {
            // With no route the seek point is the walker's own position, and a missing
            // reachability marks that no area crossing is being made.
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
        wzObstacleTracker& tracker = obstacleTracker;
        if (tracker.FindObstacleOnSegment(CORNER_CHECK_DISTANCE, &startArea, move.pathStartPos, move.seekPos.pos, 0, this, nullptr,
                                          goalEntity)) {
            const wzObstacleHit& hit = tracker.hit;
            move.fl.obstacleInPath = true;
            // Emptied first, so an obstacle whose entity is gone does not leave the previous one's
            // handle in place.
            move.obstacle = hxEntityHandle();
            if (hxEntity* entity = hit.obstacle->entity.GetEntity()) move.obstacle.Set(entity);
            const wzObstacleCorners& outline = hit.obstacle->navSet[0];
            bool outside = false;
            // The corner is outside as soon as it lies on the outer side of one edge, which holds
            // for a convex outline. The mask closes the loop, pairing corner 3 with corner 0.
            for (int i = 0; i < 4 && !outside; i++) {
                outside = ObstacleSide(outline.corners[i], outline.corners[(i + 1) & 3], move.seekPos.pos) > 0.0f;
            }
            if (!outside) {
                // The corner lies inside the obstacle: wait, and between areas search again.
                move.fl.blocked = true;
                if (move.pathStartArea != move.pathGoalArea) {
                    move.blockTime = now + 1150;
                    // Area 0 does not match a known goal area, so the next frame's test of the
                    // corner list fails and a new search runs without waiting for the retry time.
                    move.cornersGoalArea = 0;
                } else {
                    move.blockTime = now + 1050;
                }
            } else if (hit.edgeStart < 0) {
                // A moving obstacle is tested by its motion segment: wait for it to pass.
                move.fl.blocked = true;
                move.blockTime = now + 1500;
            } else if (HitLeavesAWayRound(hit)) {
                // The edge's second corner lies on the walker's left. It is taken when the first
                // cannot be used, or when the obstacle stands right of the walk line: the way
                // round goes on the side away from the obstacle, so it never flips as the walker
                // crosses the line.
                int corner = hit.edgeStart;
                if (hit.endCornerOpen && outline.cornerArea[hit.edgeEnd] == &startArea &&
                    (!hit.startCornerOpen || ObstacleSide(move.pathStartPos, move.seekPos.pos, hit.obstacle->lastOrigin) < 0.0f)) {
                    corner = hit.edgeEnd;
                }
                // A corner in another area is approached by way of the hit point first: with the
                // hit 50 units off the walker heads for it, and at 15 units it turns to the corner
                // itself.
                if (outline.cornerArea[corner] != &startArea && Dist2D(hit.point, move.pathStartPos) > HIT_POINT_STEER_DISTANCE) {
                    move.seekPos.pos = hit.point;
                } else {
                    move.seekPos.pos = outline.corners[corner];
                }
            } else {
                // No corner of the outline can be walked round: search again next frame.
                move.fl.blocked = true;
                move.blockTime = now + 3250;
                move.cornersGoalArea = 0;
            }
        }
    }

    // ---- Facing, the animation's delta and the physics step ----
    if (turning) FacePointDirectional(move.seekPos.pos);
    // The turn comes before the delta is read, because MoveDeltaFromAnim needs the axis from
    // before and after it.
    Turn();

    hxVec3 delta(0.0f, 0.0f, 0.0f);
    if (move.fl.animMove || move.fl.animMoveAlongPath) MoveDeltaFromAnim(oldAxis, viewAxis, delta);
    const bool hasDelta = delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f;
    if (following && hasDelta) {
        const hxVec3 toCorner = move.seekPos.pos - move.pathStartPos;
        const float len = delta.Length();
        const float dist = toCorner.Length();
        // Here the delta keeps the animation's length but may change direction. Below half a unit
        // it is dropped, which also keeps the division away from zero, and a step longer than the
        // way is cut to end on the corner. Within 64 units it is turned toward the corner: a step
        // of 3 at a distance of 48 scales the way by 0.0625 and is again 3 long. Farther out, a
        // walker with animMove keeps the animation's own direction.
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
    // Triggers are touched only when a movement was asked for and the step was not blocked; a
    // walker turning in place fires none.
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
        // Drawn from the highest slot down, the order in which the corners are walked, ending at
        // slot 1.
        for (int i = move.numCorners; i >= 1; i--) {
            world->DrawDebugLine(COLOR_GREEN, from, move.corners[i].pos, frame, false);
            from = move.corners[i].pos;
        }
    }
    if (DebugFilter(ai_showObstacleAvoidance)) {
        if (!debugMove) world->DrawDebugArrow(COLOR_YELLOW, newOrigin + up, move.seekPos.pos + up, 5, frame);
        // The handle is not cleared each frame, so while blockTime runs the arrow can still point
        // at the obstacle found earlier.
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
