// The AI movement's obstacle records: fixed pools, so a request past the last record is refused
// rather than written beyond them.
#include "matchmod/ai/AI_pathing.h"

hxAIObstacleRecords aiObstacleRecords;

hxAIObstacleRecords::hxAIObstacleRecords() {
    for (int i = 0; i < MAX_NODES; i++) freeNodes[i] = &nodes[i];
    freeNodes[MAX_NODES] = nullptr;
    for (int i = 0; i < MAX_RECORDS; i++) freeRecords[i] = &records[i];
    for (Record*& slot : byEntity) slot = nullptr;
}

void hxAIObstacleRecords::Reset() {
    for (int i = 0; i < MAX_NODES; i++) {
        nodes[i] = Node();
        freeNodes[i] = &nodes[i];
    }
    freeNodes[MAX_NODES] = nullptr;
    nodesUsed = 0;
    for (int i = 0; i < MAX_RECORDS; i++) {
        records[i].first = 0;
        records[i].blocked.Clear();
        records[i].touched.Clear();
        freeRecords[i] = &records[i];
    }
    recordsUsed = 0;
    for (Record*& slot : byEntity) slot = nullptr;
    inUse.Clear();
    blockedHash.Free();
    touchedHash.Free();
}

hxAIObstacleRecords::Record* hxAIObstacleRecords::RecordFor(int entityNum) {
    if (entityNum < 0 || entityNum >= MAX_ENTITY_SLOTS) return nullptr;
    if (byEntity[entityNum] != nullptr) return byEntity[entityNum];
    if (recordsUsed >= MAX_RECORDS) return nullptr;
    Record* record = freeRecords[recordsUsed++];
    byEntity[entityNum] = record;
    inUse.Append(record);
    return record;
}

hxAIObstacleRecords::Node* hxAIObstacleRecords::AllocNode() {
    if (nodesUsed >= MAX_NODES) return nullptr;
    return freeNodes[nodesUsed++];
}
