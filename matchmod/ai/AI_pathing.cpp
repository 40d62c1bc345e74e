// The obstacle path tree: grown breadth first around obstacle outlines from a pooled node store,
// then pruned so that every leaf ends where its branch came closest to the goal.
#include "matchmod/ai/AI_pathing.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

namespace {

// The live count of this one pool caps growth, so a tree that is not released leaves less room for
// the next search.
wzObstaclePathNodeAllocator pathNodeAllocator;

// Holds until a goal is reached: nodes deeper than twice this, 128, are not expanded. A goal
// reached from depth 3 lowers that limit to 6.
constexpr int INITIAL_BEST_DEPTH = 64;
constexpr float BOUNDS_MARGIN = 10.0f;

// Callers fill only some fields and rely on the struct's defaults for the rest, such as edgeIndex
// -1 and null children.
wzObstaclePathNode* FreshNode() { return pathNodeAllocator.Alloc(); }

// The line through a and b evaluated at p: its sign tells the side.
float LineValue(const hxVec2& a, const hxVec2& b, const hxVec2& p) {
    // The result is positive left of the direction a to b and negative right of it: a (0,0), b
    // (1,0), p (0,1) gives 1.
    const float nx = a.y - b.y;
    const float ny = b.x - a.x;
    return nx * p.x + ny * p.y - (nx * a.x + a.y * ny);
}

}  // namespace

wzObstaclePathNodeAllocator& wzObstaclePathTree::NodeAllocator() { return pathNodeAllocator; }

void AI_FreeObstacleAvoidanceNodes() { pathNodeAllocator.Shutdown(); }

// Needs the next chain as GrowPathTree leaves it. TrimPathTree frees nodes without relinking that
// chain, so draw before trimming.
void wzObstaclePathTree::ShowPathTree(const wzObstaclePathNode* root, float height) {
    hxRenderWorld* world = gameLocal.renderWorld;
    if (world == nullptr) return;
    const hxVec4 straight(1.0f, 1.0f, 0.0f, 1.0f);
    const hxVec4 against(1.0f, 0.0f, 0.0f, 1.0f);
    const hxVec4 along(0.0f, 0.0f, 1.0f, 1.0f);
    // The expanded nodes are chained through next from the root in the order they grew.
    for (const wzObstaclePathNode* node = root; node != nullptr; node = node->next) {
        // Both children start where the node's move ends, so one arrow serves a fork as well.
        const int side = node->children[0] != nullptr ? 0 : (node->children[1] != nullptr ? 1 : -1);
        if (side < 0) continue;
        const hxVec2& to = node->children[side]->start;
        const hxVec4& colour = node->edgeIndex == -1 ? straight : (side == 0 ? against : along);
        world->DrawDebugArrow(colour, hxVec3(node->start.x, node->start.y, height), hxVec3(to.x, to.y, height), 1, 0);
    }
}

// Tests a-b against the legs from node back to the root. Two segments cross when the ends of each
// lie on different sides of the other.
bool wzObstaclePathTree::LineCrossesPath(const hxVec2& a, const hxVec2& b, const wzObstaclePathNode* node) {
    for (const wzObstaclePathNode* m = node; m != nullptr && m->parent != nullptr; m = m->parent) {
        const hxVec2& p = m->start;
        const hxVec2& q = m->parent->start;
        if (std::signbit(LineValue(a, b, p)) == std::signbit(LineValue(a, b, q))) continue;
        if (std::signbit(LineValue(p, q, a)) != std::signbit(LineValue(p, q, b))) return true;
    }
    return false;
}

// Expects start, side, parent, obstacleIndex and edgeIndex to be set. It fills move and may step
// edgeIndex on or set it to -1. After false the node stays in the tree as a leaf, because
// GrowPathTree does not queue it.
bool wzObstaclePathTree::ComputePathNodeDelta(wzObstaclePathNode* node, const wzObstacle* obstacles,
                                              const hxVec2& seekPos, bool blocked) {
    const hxWinding2D& w = obstacles[node->obstacleIndex].outline;
    const int n = w.GetNumPoints();
    if (n <= 0) return false;
    // A corner that coincides with the node's position is skipped; a degenerate outline ends
    // after one lap.
    for (int step = 0; step <= n; step++) {
        // Edge k runs from point k to point k + 1, so side 1 heads for its second point and side 0
        // for its first.
        const hxVec2& target = w[(node->edgeIndex + node->side) % n];
        node->move = target - node->start;
        if (node->move * node->move > 0.01f) break;
        // Adding n keeps the index from going negative: side 0 on edge 0 of 4 gives (0 + 4 - 1) %
        // 4 = 3.
        node->edgeIndex = (node->edgeIndex + n + 2 * node->side - 1) % n;
    }
    if (!blocked) {
        const hxVec2 seekDelta = seekPos - node->start;
        // Not negative when the goal lies on the outer side of the edge: left of the move for side
        // 1, right of it for side 0. Side 1 moving by (1,0) with the goal at (0,5) gives 5.
        const float facing = float(2 * node->side - 1) * (node->move.x * seekDelta.y - node->move.y * seekDelta.x);
        // The check begins at the parent because the latest leg ends at node->start and would
        // touch the line.
        if (facing >= 0.0f && !LineCrossesPath(node->start, seekPos, node->parent)) {
            node->move = seekDelta;
            node->edgeIndex = -1;
        }
    }
    if (node->edgeIndex != -1) {
        const hxVec2 end = node->start + node->move;
        for (const wzObstaclePathNode* a = node->parent; a != nullptr; a = a->parent) {
            if (a->obstacleIndex != node->obstacleIndex || a->edgeIndex != node->edgeIndex) continue;
            // Both moves are compared as intervals along this move. Against a move from 0 to 10,
            // an earlier one from 12 to 20 is apart, while one from 5 to 15 overlaps and ends the
            // branch.
            const bool apart = a->start * node->move > end * node->move ||
                               node->start * node->move > (a->start + a->move) * node->move;
            if (!apart) return false;
        }
    }
    return true;
}

// The caller owns the returned tree and gives it back through ReleasePathTree. Blockers are added
// to route without clearing it first.
wzObstaclePathNode* wzObstaclePathTree::GrowPathTree(const wzObstacle* obstacles, int count, const hxBounds& searchBounds,
                                                     const hxVec2& startPos, const hxVec2& seekPos, wzObstacleRoute& route) {
    wzObstaclePathNode* root = FreshNode();
    root->start = startPos;
    root->move = seekPos - startPos;
    if (NumLiveNodes() > MAX_OBSTACLE_PATH_NODES) return root;

    int bestDepth = INITIAL_BEST_DEPTH;
    wzObstaclePathNode* queueHead = root;
    wzObstaclePathNode* queueTail = root;
    wzObstaclePathNode* expandedTail = nullptr;
    const auto enqueue = [&](wzObstaclePathNode* child) {
        child->next = nullptr;
        // With the queue empty, queueTail still names a node already expanded, so the child must
        // become the new head.
        if (queueHead == nullptr) {
            queueHead = queueTail = child;
        } else {
            queueTail->next = child;
            queueTail = child;
        }
    };
    const auto makeChild = [&](wzObstaclePathNode* node, int side) {
        wzObstaclePathNode* child = FreshNode();
        child->side = side;
        child->parent = node;
        // The move must already be cut to the hit point here, or the child would start inside the
        // obstacle.
        child->start = node->start + node->move;
        child->depth = node->depth + 1;
        node->children[side] = child;
        return child;
    };

    while (queueHead != nullptr) {
        wzObstaclePathNode* node = queueHead;
        queueHead = node->next;
        // The one next link serves the queue first and the expanded chain afterwards, so it is
        // cleared between the two.
        node->next = nullptr;
        if (expandedTail != nullptr) expandedTail->next = node;
        expandedTail = node;

        if (node->depth > 2 * bestDepth) goto nextNode;
        {
            const hxVec2 end = node->start + node->move;
            // The end of the uncut move must lie 10 units inside the bounds: with 0 to 100 on an
            // axis, 10 to 90 passes. Otherwise the node stays a leaf.
            if (!(searchBounds[0].x <= end.x - BOUNDS_MARGIN && end.x + BOUNDS_MARGIN <= searchBounds[1].x &&
                  searchBounds[0].y <= end.y - BOUNDS_MARGIN && end.y + BOUNDS_MARGIN <= searchBounds[1].y)) {
                goto nextNode;
            }
            float scale = 0.0f;
            int blocker = -1;
            int edge = -1;
            if (FindBlockingObstacle(obstacles, count, node->obstacleIndex, node->start, node->move, scale, blocker, edge)) {
                hxEntity* owner = obstacles[blocker].owner;
                // A wall has a null owner, so a later entity can still become firstBlocker.
                if (route.firstBlocker == nullptr) route.firstBlocker = owner;
                if (route.blockers.FindIndex(owner) < 0) route.blockers.Append(owner);
                node->move *= scale;
                // Only a straight run forks; a node already following an outline keeps its side on
                // the next obstacle.
                if (node->edgeIndex == -1) {
                    wzObstaclePathNode* kids[2] = {makeChild(node, 0), makeChild(node, 1)};
                    for (wzObstaclePathNode* child : kids) {
                        child->obstacleIndex = blocker;
                        child->edgeIndex = edge;
                    }
                    for (wzObstaclePathNode* child : kids) {
                        if (ComputePathNodeDelta(child, obstacles, seekPos, true)) enqueue(child);
                    }
                } else {
                    wzObstaclePathNode* child = makeChild(node, node->side);
                    child->obstacleIndex = blocker;
                    child->edgeIndex = edge;
                    if (ComputePathNodeDelta(child, obstacles, seekPos, true)) enqueue(child);
                }
            } else {
                wzObstaclePathNode* child = makeChild(node, node->side);
                if (node->edgeIndex == -1) {
                    // The goal is reached: the child at the goal stays an unqueued leaf, and the
                    // depth limit tightens.
                    if (node->depth < bestDepth) bestDepth = node->depth;
                } else {
                    const int n = obstacles[node->obstacleIndex].outline.GetNumPoints();
                    child->obstacleIndex = node->obstacleIndex;
                    child->edgeIndex = (node->edgeIndex + n + 2 * node->side - 1) % n;
                    if (ComputePathNodeDelta(child, obstacles, seekPos, false)) enqueue(child);
                }
            }
        }
    nextNode:
        // Tested after each expansion, which adds at most two nodes, so 255 live nodes can still
        // grow to 257.
        if (NumLiveNodes() > MAX_OBSTACLE_PATH_NODES) break;
    }
    // Nodes still queued stay in the tree as leaves; their queue links are cleared.
    for (wzObstaclePathNode* q = queueHead; q != nullptr;) {
        wzObstaclePathNode* following = q->next;
        q->next = nullptr;
        q = following;
    }
    return root;
}

// Children go first because the node's links must be read before it is freed. The caller clears
// its own pointer.
void wzObstaclePathTree::ReleasePathTree(wzObstaclePathNode* node) {
    if (node == nullptr) return;
    ReleasePathTree(node->children[0]);
    ReleasePathTree(node->children[1]);
    pathNodeAllocator.Free(node);
}

// Walks depth first without a stack, climbing back by the parent links.
void wzObstaclePathTree::TrimPathTree(wzObstaclePathNode* root, const hxVec2& seekPos) {
    wzObstaclePathNode* node = root;
    while (node != nullptr) {
        const hxVec2 d = seekPos - node->start;
        node->goalDistSqr = d * d;
        if (node->children[0] != nullptr) {
            node = node->children[0];
            continue;
        }
        if (node->children[1] != nullptr) {
            node = node->children[1];
            continue;
        }
        // A leaf: cut the branch below its node nearest the goal (ties keep the one nearer the leaf).
        wzObstaclePathNode* best = nullptr;
        float bestDist = 1e30f;
        for (wzObstaclePathNode* m = node; m != nullptr; m = m->parent) {
            // Stops below a fork, since a cut at or above it would take the sibling branch too.
            if (m->children[0] != nullptr && m->children[1] != nullptr) break;
            if (m->goalDistSqr < bestDist) {
                bestDist = m->goalDistSqr;
                best = m;
            }
        }
        if (best == nullptr) best = node;
        for (wzObstaclePathNode*& child : best->children) {
            ReleasePathTree(child);
            child = nullptr;
        }
        // Climb to the first ancestor with a second branch not yet visited.
        wzObstaclePathNode* from = best;
        node = nullptr;
        for (wzObstaclePathNode* up = best->parent; up != nullptr; from = up, up = up->parent) {
            // Child 0 is entered first, so a second child other than the one climbed from is still
            // unvisited.
            if (up->children[1] != nullptr && up->children[1] != from) {
                node = up->children[1];
                break;
            }
        }
    }
}
