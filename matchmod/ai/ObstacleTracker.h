// wzObstacleTracker: the moving entities that walking AIs must go around, each kept as a floor
// rectangle per navigation set with a lead segment, and linked from the walkable areas it touches.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

struct hxAASArea;
class hxAASFile;
class hxAI;
class hxEntity;
struct wzTrackedObstacle;

// One entry of an area's obstacle list; the list's head is the area record's obstacleLinks.
struct wzObstacleLink {
    wzTrackedObstacle* owner = nullptr;   // null while free
    const hxAASArea* area = nullptr;
    wzObstacleLink* prev = nullptr;
    wzObstacleLink* next = nullptr;
};

// The floor rectangle of one navigation set.
struct wzObstacleCorners {
    // (min x, min y), (min x, max y), (max x, max y), (max x, min y): clockwise seen from above.
    hxVec3 corners[4];
    const hxAASArea* cornerArea[4] = {nullptr, nullptr, nullptr, nullptr};
    wzTrackedObstacle* cornerInside[4] = {nullptr, nullptr, nullptr, nullptr};

    void Clear() { *this = wzObstacleCorners(); }
    // True when every edge has the point on its inner side or on it.
    bool Contains(const hxVec3& point) const;
};

struct wzTrackedObstacle {
    static constexpr int MAX_NAV_SETS = 3;

    hxEntityHandle entity;
    hxVec3 lastOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 leadPoint{0.0f, 0.0f, 0.0f};
    int32_t lastMoveTime = 0;
    bool queued = false;
    wzObstacleCorners navSet[MAX_NAV_SETS];
    hxList<wzObstacleLink*> links;
    hxList<const hxAASArea*> areas;

    // False when the record must go back to the pool (entity gone, dead, hidden or bodiless).
    bool Update();
    void Unlink();
    void LinkToAreas();
};

// The nearest obstacle a segment meets (route search).
struct wzObstacleHit {
    wzTrackedObstacle* obstacle = nullptr;
    hxVec3 point{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    int edgeStart = -1;   // corners of the crossed edge; -1 and -1 on a lead segment
    int edgeEnd = -1;
    bool startCornerOpen = false;
    bool endCornerOpen = false;

    void Consider(float maxDistance, const hxVec3& from, wzTrackedObstacle* candidate, const hxVec3& at,
                  int candidateEdgeStart, int candidateEdgeEnd);
};

// Side of P against the directed line A to B in the floor plan: above 0 is outside a clockwise
// rectangle's edge.
inline float ObstacleSide(const hxVec3& a, const hxVec3& b, const hxVec3& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

class wzObstacleTracker {
public:
    static constexpr int MAX_RECORDS = 50;
    // One short of 256: a node is taken only while fewer than 255 are in use.
    static constexpr int MAX_LINKS = 255;
    static constexpr int MAX_ENTITY_SLOTS = 4096;
    static constexpr int UPDATE_INTERVAL_MS = 50;
    // An obstacle counts as moving this long after its last move.
    static constexpr int MOVING_MS = 800;

    wzObstacleTracker();
    wzObstacleTracker(const wzObstacleTracker&) = delete;
    wzObstacleTracker& operator=(const wzObstacleTracker&) = delete;

    // Queues the entity's record (a new one when it has none); ignored without physics or when
    // all records are in use.
    void Track(hxEntity* entity);
    // Map start and end: everything free, every area list of every navigation set empty.
    void Reset();
    // Updates every queued record, at most once per 50 ms of game time.
    void UpdatePending();
    void CollectAreas(wzTrackedObstacle* record, int nodeNum);
    // True when an obstacle linked into the area blocks the segment; the nearest is in hit.
    bool FindObstacleOnSegment(float maxDistance, const hxAASArea* area, const hxVec3& start, const hxVec3& end,
                               int navSet, const hxAI* self, const hxAI* other, const hxEntity* third);
    void DrawObstacles();

    wzObstacleLink* AllocLink();
    void FreeLink(wzObstacleLink* link);
    wzTrackedObstacle* AllocRecord();
    void FreeRecord(wzTrackedObstacle* record);
    int NumRecordsUsed() const { return recordsUsed; }
    int NumLinksUsed() const { return linksUsed; }
    int IndexOf(const wzTrackedObstacle* record) const { return static_cast<int>(record - records); }
    wzTrackedObstacle* RecordOf(int entityNum) const {
        return entityNum >= 0 && entityNum < MAX_ENTITY_SLOTS ? byEntity[entityNum] : nullptr;
    }
    // The area record's list head, which the navigation file keeps for the game.
    static wzObstacleLink*& LinkHead(const hxAASArea* area);

    hxList<wzTrackedObstacle*> pending;
    int32_t nextUpdateTime = 0;
    wzObstacleHit hit;
    hxBounds scanBounds;
    const hxAASFile* scanFile = nullptr;

    wzTrackedObstacle records[MAX_RECORDS];
    wzTrackedObstacle* freeRecords[MAX_RECORDS];
    int recordsUsed = 0;
    wzTrackedObstacle* byEntity[MAX_ENTITY_SLOTS];

    wzObstacleLink links[MAX_LINKS];
    wzObstacleLink* freeLinks[MAX_LINKS];
    int linksUsed = 0;

private:
    void FillFreeStacks();
    int32_t lastDrawTime = -1;
};

extern wzObstacleTracker obstacleTracker;
