// hxAAS: the game's area-awareness object of one agent size, over the navigation file the
// engine loads for the map; hxAASLocal adds routing caches, path walking, area states and
// obstacles.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "framework/aas/AASFile.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct hxAASPath {
    int type = 0;   // 0 plain; 1, 2, 3 at a reachability of travel type 8, 16, 32
    hxVec3 moveGoal;
    int moveAreaNum = 0;
    hxVec3 secondaryGoal;
    const hxAASReachability* reachability = nullptr;
};

struct hxAASGoal {
    int areaNum = 0;
    hxVec3 origin;
};

struct hxAASObstacle {
    hxBounds absBounds;
    hxBounds expAbsBounds;
};

class hxAAS;

// The goal-search callback: asked about each area the search reaches and about candidate points
// in it (AAS_goals.cpp); the first accepted point by travel time is the goal.
class hxAASCallback {
public:
    virtual ~hxAASCallback() = default;
    virtual void Init() {}
    virtual void Finish() {}
    virtual bool TestArea(const hxAAS*, int, const hxAASArea&) { return true; }
    // ceiling: the area's ceiling for points the search makes, 0 for the caller's own point.
    virtual bool TestPoint(const hxAAS*, const hxVec3&, float) { return true; }
    // 0 a goal found (goal set), 1 the area refused (or no file), 2 allowed but no point taken.
    static int Test(hxAASCallback& callback, hxAAS* aas, int areaNum, const hxVec3& origin, float minDistance,
                    float maxDistance, const hxVec3* point, hxAASGoal& goal);
};

// The memory figures of routing are accounting constants of the design, not this build's sizes.
inline constexpr int ROUTE_CACHE_ENTRY_BYTES = 3;     // a reachability number and a 16-bit time
inline constexpr int ROUTE_CACHE_RECORD_BYTES = 48;
inline constexpr int ROUTE_INDEX_ENTRY_BYTES = 4;
inline constexpr int ROUTE_TRAVEL_TIME_BYTES = 2;
inline constexpr int MAX_ROUTING_CACHE_MEMORY = 2 * 1024 * 1024;
// Largest area travel-time block accepted (outgoing times incoming reachabilities, summed over
// areas): 16M entries, 32 MB; a file asking for more is refused as invalid data.
inline constexpr int64_t MAX_AREA_TRAVEL_TIMES = int64_t{1} << 24;
inline constexpr int LEDGE_TRAVEL_PENALTY = 250;

class hxAAS {
public:
    static hxAAS* Create();
    virtual ~hxAAS() = default;

    virtual bool Init(const hxStr& fileName, unsigned mapFileCRC) = 0;
    virtual int MemoryUsed() const = 0;
    virtual void PrintStats() const = 0;
    virtual void DebugTest(const hxVec3& origin) = 0;
    virtual const hxAASSettings* AreaSettings() const = 0;
    virtual int AreaAtPoint(const hxVec3& point) const = 0;
    virtual int ReachableAreaAtPoint(const hxVec3& origin, const hxBounds& bounds, int areaFlags) const = 0;
    virtual int ReachableAreaInBounds(const hxBounds& bounds, int areaFlags) const = 0;
    virtual void PushPointIntoArea(int areaNum, hxVec3& point) const = 0;
    virtual hxVec3 AreaMidpoint(int areaNum) const = 0;
    virtual float AreaRadius(int areaNum) const = 0;
    virtual const hxBounds& AreaBoundsOf(int areaNum) const = 0;
    virtual float AreaCeiling(int areaNum) const = 0;
    virtual int AreaFlagsOf(int areaNum) const = 0;
    virtual int AreaTravelFlagsOf(int areaNum) const = 0;
    virtual bool TraceAreas(hxAASTrace& trace, const hxVec3& start, const hxVec3& end) const = 0;
    virtual const hxPlane& PlaneOf(int planeNum) const = 0;
    virtual int CollectWallEdges(int areaNum, const hxBounds& bounds, int travelFlags, int* edges, int maxEdges) const = 0;
    virtual void OrderWallEdges(int* edges, int numEdges) const = 0;
    virtual void EdgeVertexPair(int edgeNum, int verts[2]) const = 0;
    virtual void EdgeEndpoints(int edgeNum, hxVec3& start, hxVec3& end) const = 0;
    virtual bool SetAreaStateInBounds(const hxBounds& bounds, int areaContents, bool disabled) = 0;
    virtual int AddObstacleBounds(const hxBounds& bounds) = 0;
    virtual void RemoveObstacleByHandle(int handle) = 0;
    virtual void ClearObstacles() = 0;
    virtual int TravelTimeToArea(int areaNum, const hxVec3& origin, int goalAreaNum, int travelFlags) = 0;
    virtual bool RouteToGoalArea(int areaNum, hxVec3 origin, int goalAreaNum, int travelFlags, int& travelTime,
                                 const hxAASReachability** reach) = 0;
    virtual bool WalkPathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum,
                                const hxVec3& goalOrigin, int travelFlags) = 0;
    virtual bool TestWalkPath(int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin,
                              int travelFlags, hxVec3& endPos, int& endAreaNum) const = 0;
    virtual bool FlyPathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum,
                               const hxVec3& goalOrigin, int travelFlags) = 0;
    virtual bool TestFlyPath(int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin,
                             int travelFlags, hxVec3& endPos, int& endAreaNum) const = 0;
    virtual void DebugShowWalkPath(const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) = 0;
    virtual void DebugShowFlyPath(const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) = 0;
    virtual bool FindNearestGoal(hxAASGoal& goal, int areaNum, hxVec3 origin, const hxVec3& target, int travelFlags,
                                 float minDistance, float maxDistance, hxAASObstacle* obstacles, int numObstacles,
                                 hxAASCallback& callback) = 0;
    // The wrapped navigation file; null when none loaded.
    virtual hxAASFile* GetFile() const = 0;
    virtual void SetReachabilityEnabled(hxAASReachability* reach, bool enable) = 0;
    virtual void DebugShowAreas(const hxVec3& origin, int mode) = 0;
    virtual bool IsValid() const = 0;
    virtual void Shutdown() = 0;

    // The older names of the two accessors, kept for their callers.
    hxAASFile* AreaFile() const { return GetFile(); }
    bool HasFile() const { return IsValid(); }
};

// Counts every switch of an area on or off and every navigation file taken or let go, so that an
// area found once for a point can be known to be still right.
uint32_t AAS_AreaStateGeneration();
void AAS_NoteAreaStateChange();
// Forgets the area the debug display last named, so that the next file's area is named again.
void AAS_ForgetShownArea();

struct hxRouteCache {
    int type = 0;   // 1 area cache, 2 portal cache
    int size = 0;
    int cluster = 0;
    int areaNum = 0;
    int travelFlags = 0;
    hxRouteCache* next = nullptr;
    hxRouteCache* prev = nullptr;
    hxRouteCache* lruNext = nullptr;
    hxRouteCache* lruPrev = nullptr;
    uint16_t startTravelTime = 1;
    std::vector<uint8_t> reachabilities;
    std::vector<uint16_t> travelTimes;
};

struct hxRouteUpdate {
    int cluster = 0;
    int areaNum = 0;
    uint16_t tmpTravelTime = 0;
    const uint16_t* areaTravelTimes = nullptr;
    hxVec3 start;
    hxRouteUpdate* next = nullptr;
    hxRouteUpdate* prev = nullptr;
    bool isInList = false;
};

struct hxRouteObstacle {
    hxBounds bounds;
    hxList<int> areas;
};

class hxAASLocal final : public hxAAS {
public:
    hxAASLocal();
    ~hxAASLocal() override;

    bool Init(const hxStr& fileName, unsigned mapFileCRC) override;
    int MemoryUsed() const override;
    void PrintStats() const override;
    // The navigation debug display of the aas_ variables (AAS_debug.cpp).
    void DebugTest(const hxVec3& origin) override;
    const hxAASSettings* AreaSettings() const override { return file != nullptr ? &file->FileSettings() : nullptr; }
    int AreaAtPoint(const hxVec3& point) const override { return file != nullptr ? file->AreaAtPoint(point) : 0; }
    int ReachableAreaAtPoint(const hxVec3& origin, const hxBounds& bounds, int areaFlags) const override;
    int ReachableAreaInBounds(const hxBounds& bounds, int areaFlags) const override;
    void PushPointIntoArea(int areaNum, hxVec3& point) const override;
    hxVec3 AreaMidpoint(int areaNum) const override;
    float AreaRadius(int areaNum) const override;
    const hxBounds& AreaBoundsOf(int areaNum) const override { return file->AreaAt(areaNum).bounds; }
    float AreaCeiling(int areaNum) const override { return file->AreaAt(areaNum).ceiling; }
    int AreaFlagsOf(int areaNum) const override { return file != nullptr ? file->AreaAt(areaNum).flags : 0; }
    int AreaTravelFlagsOf(int areaNum) const override {
        return file != nullptr ? static_cast<int>(file->AreaAt(areaNum).travelFlags) : 0;
    }
    bool TraceAreas(hxAASTrace& trace, const hxVec3& start, const hxVec3& end) const override;
    const hxPlane& PlaneOf(int planeNum) const override;
    int CollectWallEdges(int areaNum, const hxBounds& bounds, int travelFlags, int* edges, int maxEdges) const override;
    void OrderWallEdges(int* edges, int numEdges) const override;
    void EdgeVertexPair(int edgeNum, int verts[2]) const override;
    void EdgeEndpoints(int edgeNum, hxVec3& start, hxVec3& end) const override;
    bool SetAreaStateInBounds(const hxBounds& bounds, int areaContents, bool disabled) override;
    int AddObstacleBounds(const hxBounds& bounds) override;
    void RemoveObstacleByHandle(int handle) override;
    void ClearObstacles() override;
    int TravelTimeToArea(int areaNum, const hxVec3& origin, int goalAreaNum, int travelFlags) override;
    bool RouteToGoalArea(int areaNum, hxVec3 origin, int goalAreaNum, int travelFlags, int& travelTime,
                         const hxAASReachability** reach) override;
    bool WalkPathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin,
                        int travelFlags) override;
    bool TestWalkPath(int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin, int travelFlags,
                      hxVec3& endPos, int& endAreaNum) const override;
    bool FlyPathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin,
                       int travelFlags) override;
    bool TestFlyPath(int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin, int travelFlags,
                     hxVec3& endPos, int& endAreaNum) const override;
    void DebugShowWalkPath(const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) override;
    void DebugShowFlyPath(const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) override;
    bool FindNearestGoal(hxAASGoal& goal, int areaNum, hxVec3 origin, const hxVec3& target, int travelFlags,
                         float minDistance, float maxDistance, hxAASObstacle* obstacles, int numObstacles,
                         hxAASCallback& callback) override;
    hxAASFile* GetFile() const override;
    void SetReachabilityEnabled(hxAASReachability* reach, bool enable) override;
    void DebugShowAreas(const hxVec3& origin, int mode) override;
    bool IsValid() const override;
    void Shutdown() override;
    // The walking bounds of the file's settings; only with a file loaded.
    const hxBounds& SettingsBounds() const;
    // Every reachability of the file numbered from 0 by area and list order: the number of the
    // first of an area's list, -1 outside the file.
    int FirstReachNumber(int areaNum) const {
        return areaNum >= 0 && static_cast<size_t>(areaNum) + 1 < reachNumberStart.size()
                   ? reachNumberStart[static_cast<size_t>(areaNum)]
                   : -1;
    }
    // The distances from the end of reachability number n to the ends of the reachabilities
    // leaving its target area, in their list order; null when the target is outside the file.
    const float* ReachEndDistances(int n) const {
        if (n < 0 || static_cast<size_t>(n) >= reachEndRow.size() || reachEndRow[static_cast<size_t>(n)] < 0) return nullptr;
        return reachEndDistances.data() + reachEndRow[static_cast<size_t>(n)];
    }

    // Routing (AAS_routing.cpp).
    uint16_t TravelTimeInsideArea(int areaNum, const hxVec3& start, const hxVec3& end) const;
    // The in-area time of a straight distance in an area of the given travel flags.
    static uint16_t TravelTimeOfDistance(uint32_t areaTravelFlags, float distance) {
        if (!(areaTravelFlags & 4u)) distance *= (areaTravelFlags & 0x200000u) ? 0.6666667f : 0.33333334f;
        if (distance < 1.0f) return 1;
        const float rounded = std::floor(distance + 0.5f);
        return static_cast<uint16_t>(rounded >= 65535.0f ? 65535u : static_cast<uint32_t>(rounded));
    }
    hxRouteCache* GetAreaCache(int clusterNum, int areaNum, int travelFlags);
    hxRouteCache* GetPortalCache(int clusterNum, int areaNum, int travelFlags);
    void InvalidateAreaCaches(int areaNum);
    void PrintRouteStats() const;
    int CacheCount() const;
    int CacheMemory() const { return totalCacheMemory; }
    int CacheMemoryRecount() const;
    int NumObstacleSlots() const { return obstacles.Num(); }

private:
    bool InitRouting();
    void ShutdownRouting();
    int ClusterAreaNum(int clusterNum, int areaNum) const;
    void FillAreaCache(hxRouteCache* cache);
    void FillPortalCache(hxRouteCache* cache);
    void LinkCache(hxRouteCache* cache);
    void DeleteCache(hxRouteCache* cache);
    void DeleteClusterCaches(int clusterNum);
    void DeletePortalCaches();
    const hxAASReachability* ReachByNumber(int areaNum, int number) const;
    // Area states and obstacles (AAS_obstacles.cpp).
    void AreasInBounds(const hxBounds& bounds, hxList<int>& out) const;
    hxBounds ExpandedBox(const hxBounds& bounds) const;
    bool ReachCovered(const hxAASReachability* reach, const hxBounds& box) const;
    void ReleaseObstacle(hxRouteObstacle* obstacle);
    void NoteTravelType(const hxAASReachability* reach);
    // Path walking (AAS_pathing.cpp).
    void SubSample(const hxVec3& from, const hxVec3& to, int areaNum, const hxVec3& origin, int travelFlags,
                   hxVec3& point, int& pointArea) const;
    bool FloorCrossing(int areaNum, const hxPlane& pathPlane, const hxPlane& frontPlane, bool nearest, hxVec3& point) const;
    void CollectFloorEdges();
    // Goal searches (AAS_goals.cpp).
    void CollectGoalSamples();

    // The flood's view of one incoming reachability: what every visit reads, laid out per area
    // in list order. Travel flags can change while the file is loaded: each flood reads the
    // areas' flags afresh; a reachability is switched only here (obstacles and
    // SetReachabilityEnabled), which copies its travel type into its link.
    struct RouteLink {
        const uint16_t* areaTravelTimes;   // the reachability's in-area times, never null
        uint32_t travelType;
        int32_t fromArea;
        int16_t fromCluster;
        int16_t fromClusterAreaNum;
        uint16_t travelTime;
        uint8_t number;
        bool fromLedge;
    };

    hxAASFile* file = nullptr;
    // Routing state.
    std::vector<std::vector<hxRouteCache*>> areaCacheIndex;   // per cluster, per cluster area
    int areaCacheIndexCount = 0;
    std::vector<hxRouteCache*> portalCacheIndex;   // per goal area
    std::vector<hxRouteUpdate> areaUpdate;   // kept for the goal search; the area flood uses floodNodes
    std::vector<hxRouteUpdate> portalUpdate;
    std::vector<uint16_t> goalAreaTravelTimes;
    std::vector<uint16_t> areaTravelTimes;
    std::vector<uint16_t> zeroTravelTimes;   // the goal's in-area times: one per incoming reachability
    std::vector<RouteLink> routeLinks;
    std::vector<int> routeLinkStart;   // per area its first link; one more entry ends the last area
    std::vector<const hxAASReachability*> routeLinkReach;   // each link's reachability, for its switches
    // The area flood's nodes by cluster area number and its first-in first-out work list, a
    // ring of cluster area numbers (an area is in it at most once).
    struct FloodNode {
        const uint16_t* inAreaTimes;
        int32_t areaNum;
        uint16_t running;
        bool listed;
    };
    std::vector<FloodNode> floodNodes;
    std::vector<int> floodQueue;
    std::vector<const hxAASArea*> routeAreas;   // the file's area records by number
    // Per area, twice the number of the flood that last looked at its travel flags, plus 1 when
    // they were not all allowed: a flood reads an area's flags once, when it first needs them.
    std::vector<uint32_t> floodBlocked;
    uint32_t floodNumber = 0;
    hxRouteCache* cacheListStart = nullptr;   // oldest
    hxRouteCache* cacheListEnd = nullptr;     // newest
    int totalCacheMemory = 0;
    // Obstacles by handle; a removed one leaves its slot empty so later handles stay valid.
    hxList<hxRouteObstacle*> obstacles;
    // Per area, the two ends of each edge of its floor faces in the order the floor crossing
    // reads them (faces and edges from last to first), made once a file is loaded: every walk
    // path test steps through areas by their floor crossings, and the file's records lie behind
    // virtual calls.
    std::vector<hxVec3> floorEdgeEnds;
    std::vector<int> floorEdgeStart;   // per area its first edge; one more entry ends the last area
    // Per area, the signed numbers of its floor edges that no other floor face of the area
    // shares (the wall candidates), in face and edge order; made with the floor edges.
    std::vector<int> wallEdgeNums;
    std::vector<int> wallEdgeStart;   // per area its first candidate; one more entry ends the last area
    // Per area, the candidate points a goal search tests after its centre, in the order it tests
    // them, made with the floor edges: an attack search visits every area in reach, and
    // several monsters start one on the same frame.
    std::vector<hxVec3> goalSamples;
    std::vector<int> goalSampleStart;   // per area its first point; one more entry ends the last area
    bool goalSamplesCached = true;      // false: too many to keep, the searches step the edges themselves
    // Per area its outgoing reachabilities in list order as the goal search walks them, with the
    // distances its in-area times come from: from each entry point of the area (the ends of its
    // incoming reachabilities, in their list order) to the link's start, and from the link's end
    // to the target area's centre. Times are made from them during the search, since an area's
    // travel flags can change while the file is loaded.
    struct GoalLink {
        const hxAASReachability* reach;
        int32_t toArea;
        int32_t entry;             // the reachability's place in its target's incoming list, -1 when absent
        int32_t firstEntryDistance;   // one distance per incoming reachability of the area left
        float centreDistance;
    };
    std::vector<GoalLink> goalLinks;
    std::vector<int> goalLinkStart;   // per area its first link; one more entry ends the last area
    std::vector<float> goalEntryDistances;
    // The reachability numbers' tables behind FirstReachNumber and ReachEndDistances: a walking
    // flood pays its step from one reachability's end to the next one's.
    std::vector<int> reachNumberStart;   // per area; one more entry ends the last area
    std::vector<int> reachEndRow;        // per reachability number its first distance, -1 for none
    std::vector<float> reachEndDistances;
    // Scratch of CollectWallEdges, sized to the area count once a file is loaded.
    mutable std::vector<uint8_t> wallVisited;
    mutable std::vector<int> wallQueue;
};
