// hxAASLocal: loading and keeping the navigation file, the forwards to it, and the wall edges
// of the floor around an area.
#include "matchmod/ai/AAS.h"

#include "matchmod/game/GameLocal.h"

#include <cstdlib>

// Loads the navigation file through AASFileManager and answers area, plane and edge queries by
// forwarding them to it, with neutral results from most of them while no file is loaded. Init
// builds the routing state first, then the wall-flood scratch, the floor edges and the goal
// samples, and Shutdown empties all of it again. CollectWallEdges floods outward over the per-area
// wall candidates kept since loading, and OrderWallEdges strings a list of signed edge numbers
// into connected runs, reading their direction through EdgeVertexPair.
hxAAS* hxAAS::Create() { return new hxAASLocal; }

hxAASLocal::hxAASLocal() { obstacles.SetGranularity(16); }

hxAASLocal::~hxAASLocal() {
    Shutdown();
    // Shutdown returns early when no file is loaded, so the list is emptied here in every case.
    obstacles.Clear();
}

bool hxAASLocal::Init(const hxStr& fileName, unsigned mapFileCRC) {
    // Same name, ignoring case, and same map checksum: the loaded file and all tables built from
    // it stay, and only the obstacles are dropped.
    if (file != nullptr && hxStr::CompareNoCase(file->FileName(), fileName.Text()) == 0 &&
        file->MapChecksum() == mapFileCRC) {
        gameLocal.Printf("Keeping %s\n", file->FileName());
        ClearObstacles();
        return true;
    }
    Shutdown();
    // Shutdown counts a change only when it had a file to let go; this call counts the load
    // itself, so replacing a file moves the generation twice.
    AAS_NoteAreaStateChange();
    if (AASFileManager == nullptr) {
        gameLocal.Warning("Couldn't load AAS file: '%s'", fileName.Text());
        return false;
    }
    file = AASFileManager->LoadAasFile(fileName.Text(), mapFileCRC);
    if (file == nullptr) {
        gameLocal.Warning("Couldn't load AAS file: '%s'", fileName.Text());
        return false;
    }
    if (file->FailsMapCheck(mapFileCRC)) {
        AASFileManager->FreeAasFile(file);
        file = nullptr;
        return false;
    }
    if (!InitRouting()) {
        // Routing tables point into the file's reachability records, so they are torn down before
        // the file is freed.
        ShutdownRouting();
        AASFileManager->FreeAasFile(file);
        file = nullptr;
        return false;
    }
    // One slot per area is enough for the queue, since the flood marks an area when queueing it
    // and never queues it twice.
    wallVisited.assign(static_cast<size_t>(file->AreaCount()), 0);
    wallQueue.assign(static_cast<size_t>(file->AreaCount()), 0);
    CollectFloorEdges();
    CollectGoalSamples();
    return true;
}

void hxAASLocal::Shutdown() {
    if (file == nullptr) return;
    AAS_NoteAreaStateChange();
    // The next map's areas share numbers with this one's: its first area is named again.
    AAS_ForgetShownArea();
    ShutdownRouting();
    ClearObstacles();
    if (AASFileManager != nullptr) AASFileManager->FreeAasFile(file);
    // The null pointer makes a second Shutdown a no-op and is what the queries test for "no file".
    file = nullptr;
    wallVisited.clear();
    wallQueue.clear();
    floorEdgeEnds.clear();
    floorEdgeStart.clear();
    wallEdgeNums.clear();
    wallEdgeStart.clear();
    goalSamples.clear();
    goalSampleStart.clear();
    goalLinks.clear();
    goalLinkStart.clear();
    goalEntryDistances.clear();
    reachNumberStart.clear();
    reachEndRow.clear();
    reachEndDistances.clear();
}

int hxAASLocal::MemoryUsed() const {
    if (file == nullptr) return 0;
    // Summed in 64 bits and capped at INT32_MAX, so a large file cannot wrap to a negative figure.
    // The route caches' own memory, totalCacheMemory, is not part of the sum.
    const int64_t bytes = static_cast<int64_t>(file->FileMemorySize()) +
                          static_cast<int64_t>(areaCacheIndexCount) * ROUTE_INDEX_ENTRY_BYTES +
                          static_cast<int64_t>(portalCacheIndex.size()) * ROUTE_INDEX_ENTRY_BYTES +
                          static_cast<int64_t>(areaTravelTimes.size()) * ROUTE_TRAVEL_TIME_BYTES;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

void hxAASLocal::PrintStats() const {
    if (file == nullptr) return;
    gameLocal.Printf("[%s]\n", file->FileName());
    file->PrintFileInfo();
    PrintRouteStats();
}

int hxAASLocal::ReachableAreaAtPoint(const hxVec3& origin, const hxBounds& bounds, int areaFlags) const {
    return file != nullptr ? file->ReachableAreaAtPoint(origin, bounds, areaFlags, TFL_DISABLED) : 0;
}

int hxAASLocal::ReachableAreaInBounds(const hxBounds& bounds, int areaFlags) const {
    return file != nullptr ? file->ReachableAreaInBounds(bounds, areaFlags, TFL_DISABLED) : 0;
}

void hxAASLocal::PushPointIntoArea(int areaNum, hxVec3& point) const {
    if (file != nullptr) file->PushPointIntoArea(areaNum, point);
}

hxVec3 hxAASLocal::AreaMidpoint(int areaNum) const {
    return file != nullptr ? file->AreaAt(areaNum).center : hxVec3(0, 0, 0);
}

float hxAASLocal::AreaRadius(int areaNum) const {
    return file != nullptr ? file->AreaAt(areaNum).bounds.GetRadius() : 0.0f;
}

bool hxAASLocal::TraceAreas(hxAASTrace& trace, const hxVec3& start, const hxVec3& end) const {
    // Without a file the trace reports success but ends at its start, with no areas passed; the
    // other fields of trace are left as they were.
    if (file == nullptr) {
        trace.fraction = 0.0f;
        trace.lastAreaNum = 0;
        trace.numAreas = 0;
        return true;
    }
    return file->TraceAreas(trace, start, end);
}

const hxPlane& hxAASLocal::PlaneOf(int planeNum) const {
    // Static because the method returns a reference, which must outlive the call.
    static const hxPlane zero(0.0f, 0.0f, 0.0f, 0.0f);
    return file != nullptr ? file->PlaneAt(planeNum) : zero;
}

void hxAASLocal::EdgeVertexPair(int edgeNum, int verts[2]) const {
    verts[0] = verts[1] = 0;
    // INT32_MIN has no positive counterpart, so std::abs could not give a valid index for it.
    if (file == nullptr || edgeNum == INT32_MIN) return;
    const hxAASEdge& e = file->EdgeAt(std::abs(edgeNum));
    // The sign of an edge number is its direction: if edge 12 joins vertices 5 and 9, then 12
    // gives 5, 9 and -12 gives 9, 5.
    verts[0] = e.vertexNum[edgeNum < 0 ? 1 : 0];
    verts[1] = e.vertexNum[edgeNum < 0 ? 0 : 1];
}

void hxAASLocal::EdgeEndpoints(int edgeNum, hxVec3& start, hxVec3& end) const {
    start.Zero();
    end.Zero();
    if (file == nullptr) return;
    int v[2];
    EdgeVertexPair(edgeNum, v);
    start = file->VertexAt(v[0]);
    end = file->VertexAt(v[1]);
}

// A breadth-first walk over the floor reachable from the area within the bounds; the visit
// marks and the queue are one scratch kept with the object, sized to the file's areas.
int hxAASLocal::CollectWallEdges(int areaNum, const hxBounds& bounds, int travelFlags, int* edges, int maxEdges) const {
    if (file == nullptr || areaNum <= 0 || areaNum >= file->AreaCount() || maxEdges <= 0) return 0;
    int numEdges = 0;
    int head = 0, tail = 0;
    // Both arrays are shared scratch despite the const method, so calls on one object must not
    // overlap, and every mark must be 0 on entry.
    wallQueue[static_cast<size_t>(tail++)] = areaNum;
    wallVisited[static_cast<size_t>(areaNum)] = 1;
    // Only the areas this flood queued were marked: they are cleared again on the way out.
    auto finish = [&] {
        for (int i = 0; i < tail; i++) wallVisited[static_cast<size_t>(wallQueue[static_cast<size_t>(i)])] = 0;
        return numEdges;
    };
    while (head < tail) {
        const int current = wallQueue[static_cast<size_t>(head++)];
        const hxAASArea& area = file->AreaAt(current);
        // The start table has one extra entry: with starts 0, 3, 3, area 0 owns candidates 0 to 2
        // and area 1 owns none.
        const size_t last = static_cast<size_t>(wallEdgeStart[static_cast<size_t>(current) + 1]);
        for (size_t e = static_cast<size_t>(wallEdgeStart[static_cast<size_t>(current)]); e < last; e++) {
            const int edgeNum = wallEdgeNums[e];
            const int magnitude = std::abs(edgeNum);
            bool crossed = false;
            for (const hxAASReachability* r = area.reach; r != nullptr && !crossed; r = r->next) {
                // An edge that a permitted reachability crosses is an opening, not a wall.
                // Magnitudes are compared because the two numbers may run in opposite directions.
                crossed = (static_cast<int>(r->travelType) & travelFlags) != 0 && std::abs(r->edgeNum) == magnitude;
            }
            if (crossed) continue;
            bool stored = false;
            // Signed numbers are compared, so 12 and -12 count as different edges.
            for (int k = 0; k < numEdges && !stored; k++) stored = edges[k] == edgeNum;
            if (stored) continue;
            edges[numEdges++] = edgeNum;
            // Leaving through finish matters here too, or the marks would stay set for the next
            // call.
            if (numEdges >= maxEdges) return finish();
        }
        for (const hxAASReachability* r = area.reach; r != nullptr; r = r->next) {
            if (!(static_cast<int>(r->travelType) & travelFlags) || wallVisited[static_cast<size_t>(r->toAreaNum)]) continue;
            // The bounds limit which areas are entered, not which edges are kept: a touching area
            // gives all its wall edges, and the starting area is not tested at all.
            if (!file->AreaAt(r->toAreaNum).bounds.IntersectsBounds(bounds)) continue;
            wallVisited[static_cast<size_t>(r->toAreaNum)] = 1;
            wallQueue[static_cast<size_t>(tail++)] = r->toAreaNum;
        }
    }
    return finish();
}

// Each edge starts as its own chain, and chains are joined where one's end vertex is another's
// start; edges are never turned round. Vertex pairs (1,2), (3,4), (2,3) come out as (1,2), (2,3),
// (3,4).
void hxAASLocal::OrderWallEdges(int* edges, int numEdges) const {
    if (numEdges <= 0) return;
    std::vector<int> verts(static_cast<size_t>(numEdges) * 2);
    std::vector<int> nextEdge(static_cast<size_t>(numEdges), -1);
    std::vector<int> firstOf(static_cast<size_t>(numEdges)), lastOf(static_cast<size_t>(numEdges));
    for (int i = 0; i < numEdges; i++) {
        EdgeVertexPair(edges[i], &verts[static_cast<size_t>(i) * 2]);
        firstOf[static_cast<size_t>(i)] = lastOf[static_cast<size_t>(i)] = i;
    }
    auto startOf = [&](int e) { return verts[static_cast<size_t>(e) * 2]; };
    auto endOf = [&](int e) { return verts[static_cast<size_t>(e) * 2 + 1]; };
    int numChains = numEdges;
    for (int i = 0; i < numChains; i++) {
        for (int j = i + 1; j < numChains; j++) {
            const size_t si = static_cast<size_t>(i), sj = static_cast<size_t>(j);
            bool joined = false;
            // Chain j goes in front of chain i here and behind it in the other branch. As j is
            // always above i, a closed loop is never joined to itself.
            if (endOf(lastOf[sj]) == startOf(firstOf[si])) {
                nextEdge[static_cast<size_t>(lastOf[sj])] = firstOf[si];
                firstOf[si] = firstOf[sj];
                joined = true;
            } else if (endOf(lastOf[si]) == startOf(firstOf[sj])) {
                nextEdge[static_cast<size_t>(lastOf[si])] = firstOf[sj];
                lastOf[si] = lastOf[sj];
                joined = true;
            }
            if (joined) {
                firstOf.erase(firstOf.begin() + j);
                lastOf.erase(lastOf.begin() + j);
                numChains--;
                // The loop's increment makes this 0, restarting the search because the longer
                // chain has a new end. Every join removes a chain, so there are at most numEdges -
                // 1 restarts.
                i = -1;
                break;
            }
        }
    }
    std::vector<int> ordered;
    ordered.reserve(static_cast<size_t>(numEdges));
    for (int c = 0; c < numChains; c++) {
        for (int e = firstOf[static_cast<size_t>(c)]; e >= 0 && ordered.size() < static_cast<size_t>(numEdges);
             e = nextEdge[static_cast<size_t>(e)]) {
            ordered.push_back(edges[e]);
        }
    }
    // Written back only now, since the walk above still read edges by its old positions.
    for (size_t k = 0; k < ordered.size(); k++) edges[k] = ordered[k];
}

