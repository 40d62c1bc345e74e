// wzObstacleRouteSearch: the steps of the best-first search over the navigation file's crossings
// that plans a walking AI's path around the tracked obstacles; the driver loop is the mover's.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/math/Vector.h"

struct hxAASReachability;
class hxAAS;
class hxAI;
class hxAIMoveState;
class hxEntity;

// Twenty-four bytes in the 32-bit layout; nothing of it is saved or sent, so this build's size
// is free.
struct wzRouteNode {
    float estimate = 0.0f;   // straight distance from the node's point to the goal
    float cost = 0.0f;       // best known cost from the start
    bool closed = false;
    int vertexNum = 0;   // 0: the crossing's start point; else that vertex of the crossing's edge
    const hxAASReachability* reach = nullptr;
    wzRouteNode* parent = nullptr;

    float Total() const { return estimate + cost; }
    // For sorting open: largest total first, so the best node is last; totals within 1 tie.
    static int CompareTotal(const void* a, const void* b);
};

class wzObstacleRouteSearch {
public:
    static constexpr int MAX_OPEN = 255;
    static constexpr int MAX_OVERFLOW = 60;
    static constexpr int MAX_NODES = 512;
    // Edge vertices are added only below this many nodes.
    static constexpr int VERTEX_NODE_LIMIT = 435;
    static constexpr float CROSSING_PENALTY = 128.0f;

    wzObstacleRouteSearch() = default;
    wzObstacleRouteSearch(const wzObstacleRouteSearch&) = delete;
    wzObstacleRouteSearch& operator=(const wzObstacleRouteSearch&) = delete;

    // The cost of the step to the point (crossing start or vertex) from the parent's point, or
    // from the start position without a parent; 0 when the step is blocked.
    float SegmentCost(const hxAASReachability* reach, int vertexNum, const wzRouteNode* parent);
    void AddNode(const hxAASReachability* reach, int vertexNum, wzRouteNode* parent);
    void ExpandReach(const hxAASReachability* reach, wzRouteNode* parent);
    // Writes the move record's path from the goal back along the chain (48 entries at most).
    bool StorePath(const wzRouteNode* last);
    // Empties the nodes, both lists and both indexes, and the move record's path.
    void Clear();
    // The point a node stands at.
    hxVec3 NodePoint(const hxAASReachability* reach, int vertexNum) const;
    // The sort that the driver runs when resortOpen is set.
    void SortOpen();

    hxAAS* aas = nullptr;
    float halfWidth = 0.0f;
    hxAIMoveState* move = nullptr;
    const hxAI* ignoreA = nullptr;
    const hxEntity* ignoreB = nullptr;
    bool showSearch = false;
    wzRouteNode* open[MAX_OPEN] = {};
    int openCount = 0;
    bool resortOpen = false;
    wzRouteNode* overflow[MAX_OVERFLOW] = {};
    wzRouteNode* overflowBest = nullptr;
    int overflowCount = 0;
    wzRouteNode nodes[MAX_NODES];
    int numNodes = 0;
    hxHashIndex crossingHash{1024, 1024};
    hxHashIndex vertexHash{1024, 1024};

private:
    void Insert(wzRouteNode* node);
};

// Distance from P to the segment S-E; t is the projection parameter along it.
float PointSegmentDistance(const hxVec3& p, const hxVec3& s, const hxVec3& e, float& t);

extern wzObstacleRouteSearch obstacleRouteSearch;
