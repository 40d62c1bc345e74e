// Obstacle avoidance: the path tree's search nodes come from one allocator of the module, in
// blocks of 128, and the movement keeps one obstacle record per blocked entity, 50 at most.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/heap/BlockAlloc.h"
#include "baselib/math/Vector.h"

class hxEntity;

// One node of the path tree around obstacles.
struct wzObstaclePathNode {
    float dir = 0.0f;
    hxVec3 pos{0.0f, 0.0f, 0.0f};
    hxVec3 delta{0.0f, 0.0f, 0.0f};
    float dist = 0.0f;
    int obstacle = -1;
    int edgeNum = 0;
    int numNodes = 0;
    wzObstaclePathNode* parent = nullptr;
    wzObstaclePathNode* children[2] = {nullptr, nullptr};
};

inline constexpr int OBSTACLE_PATH_NODE_BLOCK = 128;
using wzObstaclePathNodeAllocator = hxBlockAlloc<wzObstaclePathNode, OBSTACLE_PATH_NODE_BLOCK>;

class wzObstaclePathTree {
public:
    static wzObstaclePathNodeAllocator& NodeAllocator();
};

// A horizontal distance within 4 units of a point: compared squared.
inline constexpr float AI_MOVE_NEAR_DISTANCE_SQUARED = 16.0f;

// The obstacle records of the AI movement, reset with each map.
class hxAIObstacleRecords {
public:
    static constexpr int MAX_NODES = 255;
    static constexpr int MAX_RECORDS = 50;
    static constexpr int MAX_ENTITY_SLOTS = 4096;

    struct Node {
        int first = 0;
        Node* next = nullptr;
    };
    struct Record {
        int first = 0;
        hxList<int> blocked;
        hxList<int> touched;
    };

    hxAIObstacleRecords();
    hxAIObstacleRecords(const hxAIObstacleRecords&) = delete;
    hxAIObstacleRecords& operator=(const hxAIObstacleRecords&) = delete;

    // Everything back to its state at load.
    void Reset();
    // The record of the entity (number 0-4095), a new one when it has none; null for a number
    // outside the table or when all 50 records are in use.
    Record* RecordFor(int entityNum);
    // The index of a record in the pool.
    int IndexOf(const Record* record) const { return static_cast<int>(record - records); }
    int NumRecordsUsed() const { return recordsUsed; }
    int NumNodesUsed() const { return nodesUsed; }
    Node* AllocNode();
    const hxList<Record*>& InUse() const { return inUse; }

    Node nodes[MAX_NODES];
    Node* freeNodes[MAX_NODES + 1];
    int nodesUsed = 0;
    Record records[MAX_RECORDS];
    Record* freeRecords[MAX_RECORDS];
    int recordsUsed = 0;
    Record* byEntity[MAX_ENTITY_SLOTS];
    hxList<Record*> inUse;
    hxHashIndex blockedHash{1024, 1024};
    hxHashIndex touchedHash{1024, 1024};
};

extern hxAIObstacleRecords aiObstacleRecords;
