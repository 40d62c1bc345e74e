// Obstacle avoidance in the floor plane: obstacle outlines and their point queries, the path tree
// whose nodes come from one pool of the module in blocks of 128, and the route record. Moved
// entities are tracked by wzObstacleTracker (ObstacleTracker.h).
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Winding2D.h"
#include "baselib/heap/BlockAlloc.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxEntity;
class hxActor;
class hxPhysics;
class hxAAS;

// An obstacle in the floor plane: a convex outline already grown by the mover's half size, so
// that the mover is a point. Points run clockwise (the inside to the right of each edge).
struct wzObstacle {
    hxVec2 extent[2] = {hxVec2(0.0f, 0.0f), hxVec2(0.0f, 0.0f)};
    hxWinding2D outline;
    hxEntity* owner = nullptr;   // null for a wall of the navigation areas
    bool predicted = false;      // a look-ahead copy of the local player's box
    // Recomputes extent from the outline.
    void SetExtent() { outline.GetBounds(extent); }
};

// The program-wide obstacle array of a search.
inline constexpr int MAX_OBSTACLES = 256;

// The first obstacle (in list order) whose bounds and outline hold the point; -1 for none.
int ObstacleAtPoint(const wzObstacle* obstacles, int count, const hxVec2& point, bool skipPredicted);
// The first obstacle a move from start by delta runs into (skipIndex ignored); true when that hit
// lies before the end of the move. The index and edge are written only for an accepted hit.
bool FindBlockingObstacle(const wzObstacle* obstacles, int count, int skipIndex, const hxVec2& start,
                          const hxVec2& delta, float& scale, int& obstacleIndex, int& edgeNum);
// Moves a point that lies inside obstacles to a free point near by; the outputs (may be null)
// name the obstacle and edge it left, -1 when it was free or no free point was found.
void GetPointOutsideObstacles(const wzObstacle* obstacles, int count, hxVec2& point, int* obstacleIndex, int* edgeNum);
// The outline grown for collision with an axial box: its edges pushed out by the box, with an axial
// bevel at each corner where the edge normals turn across an axis; clockwise.
void GrowOutlineByAxialBox(hxWinding2D& outline, const hxVec2 box[2]);

// One node of the path tree around obstacles.
struct wzObstaclePathNode {
    int side = 0;   // 1 along the outline's point order, 0 against it
    hxVec2 start{0.0f, 0.0f};
    hxVec2 move{0.0f, 0.0f};
    float goalDistSqr = 0.0f;
    int obstacleIndex = -1;
    int edgeIndex = -1;   // -1 while the move heads straight for the goal
    int depth = 0;
    wzObstaclePathNode* parent = nullptr;
    wzObstaclePathNode* children[2] = {nullptr, nullptr};
    wzObstaclePathNode* next = nullptr;
};

inline constexpr int OBSTACLE_PATH_NODE_BLOCK = 128;
// Growth stops once more than this many nodes are live.
inline constexpr int MAX_OBSTACLE_PATH_NODES = 255;
using wzObstaclePathNodeAllocator = hxBlockAlloc<wzObstaclePathNode, OBSTACLE_PATH_NODE_BLOCK>;

// The result of a route around obstacles.
struct wzObstacleRoute {
    hxVec3 steerPos{0.0f, 0.0f, 0.0f};
    hxEntity* firstBlocker = nullptr;
    hxVec3 clearStart{0.0f, 0.0f, 0.0f};
    hxEntity* startBlocker = nullptr;
    hxVec3 clearGoal{0.0f, 0.0f, 0.0f};
    hxEntity* goalBlocker = nullptr;
    hxList<hxEntity*> blockers;
};

class wzObstaclePathTree {
public:
    static wzObstaclePathNodeAllocator& NodeAllocator();
    static wzObstaclePathNode* AllocPathNode() { return NodeAllocator().Alloc(); }
    static void FreePathNode(wzObstaclePathNode* node) { NodeAllocator().Free(node); }
    static int NumLiveNodes() { return NodeAllocator().GetAllocCount(); }

    static wzObstaclePathNode* GrowPathTree(const wzObstacle* obstacles, int count, const hxBounds& searchBounds,
                                            const hxVec2& startPos, const hxVec2& seekPos, wzObstacleRoute& route);
    // False when the node would only walk back over its own path.
    static bool ComputePathNodeDelta(wzObstaclePathNode* node, const wzObstacle* obstacles, const hxVec2& seekPos,
                                     bool blocked);
    static bool LineCrossesPath(const hxVec2& a, const hxVec2& b, const wzObstaclePathNode* node);
    static void TrimPathTree(wzObstaclePathNode* root, const hxVec2& seekPos);
    static void ReleasePathTree(wzObstaclePathNode* node);
    // Debug arrows from each expanded node to its first child, at the height.
    static void ShowPathTree(const wzObstaclePathNode* root, float height);
};

// A horizontal distance within 4 units of a point: compared squared.
inline constexpr float AI_MOVE_NEAR_DISTANCE_SQUARED = 16.0f;

// The obstacles near the straight line from start to seek (actors, unpushable moveables, the
// friendly fighting local player's look-ahead, then the navigation walls); 0 when the line is clear.
int CollectObstacles(const hxActor* actor, const hxPhysics* physics, const hxAAS* aas, const hxEntity* ignoreEntity,
                     int areaNum, const hxVec3& startPos, const hxVec3& seekPos, wzObstacle* obstacles, int maxObstacles,
                     hxBounds& searchBounds);

// ---- Route around obstacles ------------------------------------------------------------------
inline constexpr int MAX_STRAIGHTENED_POINTS = 64;

// The straightened points of the branch from root to leaf (point 0 the root's start); their count.
int StraightenBranch(const wzObstaclePathNode* root, const wzObstaclePathNode* leaf, const wzObstacle* obstacles,
                     int count, hxVec2 points[MAX_STRAIGHTENED_POINTS]);
// The branch's length, plus 100 when its first step points against moveDir.
float BranchLength(const hxVec2* points, int count, const hxVec2& moveDir);
// Picks the branch of a pruned tree and sets steerPos (z = height); whether the goal is reached.
// bestNode (may be null) receives the end of the chosen branch.
// With a mover whose obstacle display is on, the chosen branch is drawn.
bool ChooseBestBranch(const wzObstaclePathNode* root, const wzObstacle* obstacles, int count, float height,
                      const hxVec2& moveDir, hxVec3& steerPos, const wzObstaclePathNode** bestNode,
                      const hxEntity* mover = nullptr);
// The search part of a route once the obstacles are known: pushes start and goal out of them,
// grows, prunes, chooses and frees the tree. The route's start and goal fields must be filled.
bool RouteAmongObstacles(const wzObstacle* obstacles, int count, const hxBounds& searchBounds, float height,
                         const hxVec2& moveDir, const hxVec3& startPos, const hxVec3& seekPos, wzObstacleRoute& route,
                         const hxEntity* mover = nullptr);
// Whether the obstacle display (ai_showObstacleAvoidance, with the AI debug name filter) shows
// this mover's searches.
bool AI_ShowsObstacles(const hxEntity* mover);
// The program-wide obstacle array of the searches.
wzObstacle* AI_ObstacleArray();
