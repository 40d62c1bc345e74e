// hxAASLocal routing: the in-area travel times, the area and portal caches flooded backward
// from a goal, their index chains and last-use list, and the route query over them.
#include "matchmod/ai/AAS.h"

#include "matchmod/game/GameLocal.h"

#include <algorithm>
#include <cmath>

namespace {

// Sums run in 32 bits and saturate: a 16-bit wrap would make a far goal look near, and 0 must
// stay "unreachable".
uint16_t SaturatedTime(uint32_t t) { return static_cast<uint16_t>(t > 0xffffu ? 0xffffu : (t == 0 ? 1u : t)); }

// Used both when a cache is added to the total and when it is taken out, so a cache's size must
// not change in between.
int CacheBytes(const hxRouteCache* c) { return c->size * ROUTE_CACHE_ENTRY_BYTES + ROUTE_CACHE_RECORD_BYTES; }

}  // namespace

uint16_t hxAASLocal::TravelTimeInsideArea(int areaNum, const hxVec3& start, const hxVec3& end) const {
    if (file == nullptr) return 1;
    return TravelTimeOfDistance(file->AreaAt(areaNum).travelFlags, (end - start).Length());
}

// Builds the tables the floods run on, in two passes: one counts and checks, the other fills.
// Caches from an earlier run must already be gone through ShutdownRouting, because the indexes and
// the list are reset here without freeing anything. On false the tables have not been rebuilt.
bool hxAASLocal::InitRouting() {
    const int numAreas = file->AreaCount();
    int64_t total = 0;
    size_t maxIncoming = 0;
    for (int a = 1; a < numAreas; a++) {
        const hxAASArea& area = file->AreaAt(a);
        int64_t out = 0, in = 0;
        for (const hxAASReachability* r = area.reach; r; r = r->next) out++;
        for (const hxAASReachability* r = area.rev_reach; r; r = r->rev_next) in++;
        // Taken over areas that are not reachable too, since the table of zeros is indexed by
        // incoming link for whatever area it stands in for.
        maxIncoming = std::max(maxIncoming, static_cast<size_t>(in));
        if (!(area.flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY))) continue;
        // Numbers are one byte. Refused while counting, before the block is sized: the file
        // bounds an area's count only by its length.
        if (out > MAX_REACH_PER_AREA) {
            gameLocal.Error("i >= MAX_REACH_PER_AREA on area %d at %g,%g,%g", a, static_cast<double>(area.center.x),
                            static_cast<double>(area.center.y), static_cast<double>(area.center.z));
            return false;
        }
        // A row for each way out and a column for each way in: two ways out and three ways in take
        // six times. The sum is 64-bit so that it can be compared with the limit before it
        // overflows.
        total += out * in;
    }
    if (total > MAX_AREA_TRAVEL_TIMES) {
        gameLocal.Warning("error loading %s (invalid data).\n", file->FileName());
        return false;
    }
    // Sized once and not grown afterwards: the reachabilities and links keep pointers into this
    // block.
    areaTravelTimes.assign(static_cast<size_t>(total), 0);
    zeroTravelTimes.assign(std::max<size_t>(maxIncoming, 1), 0);
    size_t used = 0;
    for (int a = 1; a < numAreas; a++) {
        const hxAASArea& area = file->AreaAt(a);
        if (!(area.flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY))) continue;
        int number = 0;
        uint16_t maxTime = 0;
        for (hxAASReachability* r = area.reach; r; r = r->next, number++) {
            // The number is the position in the area's outgoing chain, which is how ReachByNumber
            // finds the reachability again. Reordering the chain later would make cached numbers
            // point to the wrong one.
            r->number = static_cast<uint8_t>(number);
            r->disableCount = 0;
            r->areaTravelTimes = areaTravelTimes.data() + used;
            int l = 0;
            for (const hxAASReachability* in = area.rev_reach; in; in = in->rev_next, l++) {
                // The time from where an incoming reachability lands to where this one begins.
                // Columns follow the rev_reach order, which FillAreaCache relies on when it uses
                // the link index as the column.
                const uint16_t t = TravelTimeInsideArea(a, in->end, r->start);
                r->areaTravelTimes[l] = t;
                maxTime = std::max(maxTime, t);
            }
            used += static_cast<size_t>(l);
        }
        // A negative cluster marks a portal area, and its negation is the portal number. The
        // longest crossing is kept because the portal flood does not know where the area is
        // entered.
        if (area.cluster < 0) file->SetPortalTravelLimit(-area.cluster, maxTime);
    }
    // The links are a flat copy of the incoming chains in the same order, with the facts about the
    // source area alongside. They come after the loop above because they copy the numbers and
    // table pointers it sets.
    routeLinks.clear();
    routeLinks.reserve(static_cast<size_t>(file->ReachabilityCount()));
    routeLinkReach.clear();
    routeLinkReach.reserve(static_cast<size_t>(file->ReachabilityCount()));
    routeLinkStart.assign(static_cast<size_t>(numAreas) + 1, 0);
    routeAreas.resize(static_cast<size_t>(numAreas));
    floodBlocked.assign(static_cast<size_t>(numAreas), 0);
    floodNumber = 0;
    floodNodes.assign(static_cast<size_t>(numAreas), FloodNode{nullptr, 0, 0, false});
    floodQueue.assign(static_cast<size_t>(numAreas), 0);
    for (int a = 0; a < numAreas; a++) {
        routeAreas[static_cast<size_t>(a)] = &file->AreaAt(a);
        routeLinkStart[static_cast<size_t>(a)] = static_cast<int>(routeLinks.size());
        for (const hxAASReachability* r = file->AreaAt(a).rev_reach; r; r = r->rev_next) {
            const hxAASArea& from = file->AreaAt(r->fromAreaNum);
            routeLinks.push_back({r->areaTravelTimes != nullptr ? r->areaTravelTimes : zeroTravelTimes.data(),
                                  r->travelType, r->fromAreaNum, from.cluster, from.clusterAreaNum, r->travelTime,
                                  r->number, (from.flags & AREA_LEDGE) != 0});
            routeLinkReach.push_back(r);
        }
    }
    routeLinkStart[static_cast<size_t>(numAreas)] = static_cast<int>(routeLinks.size());
    const int numClusters = file->ClusterCount();
    areaCacheIndex.assign(static_cast<size_t>(numClusters), {});
    areaCacheIndexCount = 0;
    for (int c = 0; c < numClusters; c++) {
        const int n = std::max(0, file->ClusterAt(c).numReachableAreas);
        // One chain head for each numbered area of the cluster; a negative count gives an empty
        // row.
        areaCacheIndex[static_cast<size_t>(c)].assign(static_cast<size_t>(n), nullptr);
        areaCacheIndexCount += n;
    }
    portalCacheIndex.assign(static_cast<size_t>(numAreas), nullptr);
    areaUpdate.assign(static_cast<size_t>(numAreas), hxRouteUpdate{});
    // The extra last element is the start node of FillPortalCache, as the goal need not be a
    // portal.
    portalUpdate.assign(static_cast<size_t>(file->PortalCount()) + 1, hxRouteUpdate{});
    goalAreaTravelTimes.assign(static_cast<size_t>(numAreas), 0);
    cacheListStart = cacheListEnd = nullptr;
    totalCacheMemory = 0;
    return true;
}

// Caches go first: DeleteCache still needs the indexes, and ClusterAreaNum still needs the file,
// so this must run before the file is let go.
void hxAASLocal::ShutdownRouting() {
    while (cacheListStart != nullptr) DeleteCache(cacheListStart);
    areaTravelTimes.clear();
    zeroTravelTimes.clear();
    routeLinks.clear();
    routeLinkStart.clear();
    routeLinkReach.clear();
    routeAreas.clear();
    floodBlocked.clear();
    floodNodes.clear();
    floodQueue.clear();
    areaCacheIndex.clear();
    areaCacheIndexCount = 0;
    portalCacheIndex.clear();
    areaUpdate.clear();
    portalUpdate.clear();
    goalAreaTravelTimes.clear();
    totalCacheMemory = 0;
}

// Copies a changed travel type into the flat link of the reachability. Call it after each write to
// travelType. Before InitRouting the start array is empty and the range test returns at once.
void hxAASLocal::NoteTravelType(const hxAASReachability* reach) {
    if (reach->toAreaNum < 0 || static_cast<size_t>(reach->toAreaNum) + 1 >= routeLinkStart.size()) return;
    const size_t to = static_cast<size_t>(reach->toAreaNum);
    for (int i = routeLinkStart[to]; i < routeLinkStart[to + 1]; i++) {
        if (routeLinkReach[static_cast<size_t>(i)] == reach) routeLinks[static_cast<size_t>(i)].travelType = reach->travelType;
    }
}

// A portal area has a number in each of its two clusters. For a portal between clusters 3 and 5,
// asking with 5 gives clusterAreaNum[1]. A cluster that is neither of the two also gives the
// second number, so callers must pass one the portal borders.
int hxAASLocal::ClusterAreaNum(int clusterNum, int areaNum) const {
    const hxAASArea& area = file->AreaAt(areaNum);
    if (area.cluster > 0) return area.clusterAreaNum;
    const hxAASPortal& portal = file->PortalAt(-area.cluster);
    return portal.clusters[0] == clusterNum ? portal.clusterAreaNum[0] : portal.clusterAreaNum[1];
}

// Null when the chain is shorter than the number, which callers check.
const hxAASReachability* hxAASLocal::ReachByNumber(int areaNum, int number) const {
    const hxAASReachability* r = file->AreaAt(areaNum).reach;
    for (int i = 0; r != nullptr && i < number; i++) r = r->next;
    return r;
}

// Moves the cache to the newest end of the last-use list.
void hxAASLocal::LinkCache(hxRouteCache* cache) {
    // A cache alone in the list has no neighbours either, so the list start has to be compared as
    // well. The memory is counted only on first entry; later calls just move the cache.
    const bool listed = cache->lruPrev != nullptr || cache->lruNext != nullptr || cacheListStart == cache;
    if (listed) {
        if (cache->lruPrev) cache->lruPrev->lruNext = cache->lruNext;
        else cacheListStart = cache->lruNext;
        if (cache->lruNext) cache->lruNext->lruPrev = cache->lruPrev;
        else cacheListEnd = cache->lruPrev;
    } else {
        totalCacheMemory += CacheBytes(cache);
    }
    cache->lruNext = nullptr;
    cache->lruPrev = cacheListEnd;
    if (cacheListEnd) cacheListEnd->lruNext = cache;
    else cacheListStart = cache;
    cacheListEnd = cache;
}

// Takes the cache out of both structures, the last-use list and its index chain, before freeing
// it. Pointers to it held elsewhere are dead afterwards.
void hxAASLocal::DeleteCache(hxRouteCache* cache) {
    if (cache->lruPrev) cache->lruPrev->lruNext = cache->lruNext;
    else if (cacheListStart == cache) cacheListStart = cache->lruNext;
    if (cache->lruNext) cache->lruNext->lruPrev = cache->lruPrev;
    else if (cacheListEnd == cache) cacheListEnd = cache->lruPrev;
    totalCacheMemory -= CacheBytes(cache);
    if (cache->next) cache->next->prev = cache->prev;
    // Without a predecessor it is the head of its chain, so the index slot must move on to the
    // next one. The slot is found from cluster and areaNum, which therefore must stay as they were
    // when the cache was made.
    if (cache->prev) {
        cache->prev->next = cache->next;
    } else if (cache->type == 1) {
        areaCacheIndex[static_cast<size_t>(cache->cluster)][static_cast<size_t>(ClusterAreaNum(cache->cluster, cache->areaNum))] =
            cache->next;
    } else {
        portalCacheIndex[static_cast<size_t>(cache->areaNum)] = cache->next;
    }
    delete cache;
}

void hxAASLocal::DeleteClusterCaches(int clusterNum) {
    if (clusterNum <= 0 || static_cast<size_t>(clusterNum) >= areaCacheIndex.size()) return;
    // The reference matters: DeleteCache writes the new head into this same slot, which is what
    // lets the inner loop advance and end.
    for (hxRouteCache*& head : areaCacheIndex[static_cast<size_t>(clusterNum)]) {
        while (head != nullptr) DeleteCache(head);
    }
}

void hxAASLocal::DeletePortalCaches() {
    for (hxRouteCache*& head : portalCacheIndex) {
        while (head != nullptr) DeleteCache(head);
    }
}

// Drops what could depend on the area. A portal area counts in two clusters, so both lose their
// caches. The portal caches go in every case, because their times are sums that may run through
// any cluster.
void hxAASLocal::InvalidateAreaCaches(int areaNum) {
    if (file == nullptr || areaNum <= 0 || areaNum >= file->AreaCount()) return;
    const hxAASArea& area = file->AreaAt(areaNum);
    if (area.cluster < 0) {
        const hxAASPortal& portal = file->PortalAt(-area.cluster);
        DeleteClusterCaches(portal.clusters[0]);
        DeleteClusterCaches(portal.clusters[1]);
    } else {
        DeleteClusterCaches(area.cluster);
    }
    DeletePortalCaches();
}

// Finds or builds the times from the cluster's areas to one goal area. Travel flags must match
// exactly; each different set gets its own cache in the chain. Returns null if the goal has no
// slot in the cluster.
hxRouteCache* hxAASLocal::GetAreaCache(int clusterNum, int areaNum, int travelFlags) {
    const int g = ClusterAreaNum(clusterNum, areaNum);
    std::vector<hxRouteCache*>& chain = areaCacheIndex[static_cast<size_t>(clusterNum)];
    if (g < 0 || static_cast<size_t>(g) >= chain.size()) return nullptr;
    hxRouteCache* cache = chain[static_cast<size_t>(g)];
    while (cache != nullptr && cache->travelFlags != travelFlags) cache = cache->next;
    if (cache == nullptr) {
        cache = new hxRouteCache;
        cache->type = 1;
        cache->size = file->ClusterAt(clusterNum).numReachableAreas;
        cache->cluster = clusterNum;
        cache->areaNum = areaNum;
        cache->travelFlags = travelFlags;
        cache->reachabilities.assign(static_cast<size_t>(cache->size), 0);
        cache->travelTimes.assign(static_cast<size_t>(cache->size), 0);
        cache->next = chain[static_cast<size_t>(g)];
        if (cache->next) cache->next->prev = cache;
        chain[static_cast<size_t>(g)] = cache;
        FillAreaCache(cache);
    }
    // Linking may take the total above the limit, but nothing is evicted here. Caches are evicted
    // only at the start of RouteToGoalArea, so pointers fetched during a query stay good until it
    // ends.
    LinkCache(cache);
    return cache;
}

// The work list is first in, first out, and an area keeps the last time that improved it. The
// links give the same reachabilities in the same order as the incoming list; a link whose time
// does not improve is skipped before its travel flags are looked at, which skips the same links.
void hxAASLocal::FillAreaCache(hxRouteCache* cache) {
    // Floods backward from the goal over incoming links. A stored time runs from the start of the
    // chosen reachability to the goal; the way through the area to that start is left for the
    // query to add. Areas not reached keep 0.
    const int g = ClusterAreaNum(cache->cluster, cache->areaNum);
    if (g >= cache->size) return;
    uint16_t* const times = cache->travelTimes.data();
    uint8_t* const numbers = cache->reachabilities.data();
    const int size = cache->size;
    const int clusterNum = cache->cluster;
    const uint32_t allowed = static_cast<uint32_t>(cache->travelFlags);
    const bool walker = !(allowed & TFL_FLY);
    const RouteLink* const links = routeLinks.data();
    const int* const linkStart = routeLinkStart.data();
    // The number is doubled below, so it must fit in 31 bits. On reaching the limit the marks are
    // wiped and counting restarts at 1, which keeps 0 free to mean never checked.
    if (++floodNumber >= 0x80000000u) {
        std::fill(floodBlocked.begin(), floodBlocked.end(), 0u);
        floodNumber = 1;
    }
    const uint32_t seen = floodNumber * 2;
    uint32_t* const blocked = floodBlocked.data();
    const hxAASArea* const* const areaRecords = routeAreas.data();
    auto isBlocked = [&](int areaNum) {
        uint32_t& mark = blocked[areaNum];
        // A mark holds the flood number and one result bit. In flood 5, 10 means checked and open,
        // 11 means blocked, and anything else is left from an earlier flood. Each area's flags are
        // thus tested at most once per flood.
        if ((mark & ~1u) != seen) mark = seen | ((areaRecords[areaNum]->travelFlags & ~allowed) != 0 ? 1u : 0u);
        return (mark & 1u) != 0;
    };
    // Every flood ends with every node out of the list, so the marks need no clearing here.
    FloodNode* const nodes = floodNodes.data();
    int* const queue = floodQueue.data();
    const int capacity = static_cast<int>(floodQueue.size());
    times[g] = cache->startTravelTime;
    // The goal uses the table of zeros: arriving at any point of the area counts as being there.
    nodes[g] = {zeroTravelTimes.data(), cache->areaNum, cache->startTravelTime, true};
    queue[0] = g;
    int head = 0, queued = 1;
    while (queued > 0) {
        FloodNode& node = nodes[queue[head]];
        if (++head == capacity) head = 0;
        queued--;
        node.listed = false;
        const uint32_t running = node.running;
        const uint16_t* const inArea = node.inAreaTimes;
        const RouteLink* const first = links + linkStart[node.areaNum];
        const int count = linkStart[node.areaNum + 1] - linkStart[node.areaNum];
        for (int i = 0; i < count; i++) {
            const RouteLink& link = first[i];
            // Areas of other clusters are left to the portal flood. Portal areas pass, since they
            // have a negative cluster, and are numbered for this cluster.
            if (link.fromCluster > 0 && link.fromCluster != clusterNum) continue;
            const int c = link.fromCluster > 0 ? link.fromClusterAreaNum : ClusterAreaNum(clusterNum, link.fromArea);
            if (c < 0 || c >= size) continue;
            // Time onward from this area, plus crossing it from where the link lands, plus the
            // link itself: 100 + 20 + 30 stores 150.
            const uint16_t t = SaturatedTime(running + inArea[i] + link.travelTime);
            uint16_t& stored = times[c];
            if (stored != 0 && t >= stored) continue;
            // A disabled link or area fails here unless the caller's flags include TFL_DISABLED.
            if ((link.travelType & ~allowed) || isBlocked(link.fromArea)) continue;
            stored = t;
            numbers[c] = link.number;
            FloodNode& next = nodes[c];
            next.areaNum = link.fromArea;
            // The ledge penalty goes into the running time but not the stored one, so it weighs on
            // the areas behind the ledge area and not on its own entry.
            next.running = SaturatedTime(walker && link.fromLedge ? uint32_t{t} + LEDGE_TRAVEL_PENALTY : t);
            // The row that belongs to the reachability just chosen, ready to be indexed by the
            // links into its source area.
            next.inAreaTimes = link.areaTravelTimes;
            // An area already waiting only has its values replaced. It is therefore queued at most
            // once, which bounds the slots the ring needs.
            if (!next.listed) {
                // The ring wraps: with capacity 10, head 8 and 3 queued, slot 11 becomes slot 1.
                int at = head + queued;
                if (at >= capacity) at -= capacity;
                queue[at] = c;
                queued++;
                next.listed = true;
            }
        }
    }
}

// Chains are kept per goal area, and clusterNum is not compared. That works because
// RouteToGoalArea derives the cluster from the goal area in the same way each time.
hxRouteCache* hxAASLocal::GetPortalCache(int clusterNum, int areaNum, int travelFlags) {
    hxRouteCache*& chain = portalCacheIndex[static_cast<size_t>(areaNum)];
    hxRouteCache* cache = chain;
    while (cache != nullptr && cache->travelFlags != travelFlags) cache = cache->next;
    if (cache == nullptr) {
        cache = new hxRouteCache;
        cache->type = 2;
        cache->size = file->PortalCount();
        cache->cluster = clusterNum;
        cache->areaNum = areaNum;
        cache->travelFlags = travelFlags;
        cache->reachabilities.assign(static_cast<size_t>(cache->size), 0);
        cache->travelTimes.assign(static_cast<size_t>(cache->size), 0);
        cache->next = chain;
        if (cache->next) cache->next->prev = cache;
        chain = cache;
        FillPortalCache(cache);
    }
    LinkCache(cache);
    return cache;
}

// A coarser flood that goes from portal to portal. For each node it takes the area cache toward
// that node's area, gives every portal of the cluster a time, and continues in the cluster on the
// portal's other side. Entries are indexed by portal number, and 0 means not reached.
void hxAASLocal::FillPortalCache(hxRouteCache* cache) {
    for (hxRouteUpdate& u : portalUpdate) u.isInList = false;
    hxRouteUpdate* start = &portalUpdate.back();
    start->cluster = cache->cluster;
    start->areaNum = cache->areaNum;
    start->tmpTravelTime = cache->startTravelTime;
    start->next = start->prev = nullptr;
    start->isInList = true;
    hxRouteUpdate* head = start;
    hxRouteUpdate* tail = start;
    while (head != nullptr) {
        hxRouteUpdate* node = head;
        head = node->next;
        if (head) head->prev = nullptr;
        else tail = nullptr;
        node->isInList = false;
        if (node->cluster <= 0 || node->cluster >= file->ClusterCount()) continue;
        const hxRouteCache* areaCache = GetAreaCache(node->cluster, node->areaNum, cache->travelFlags);
        if (areaCache == nullptr) continue;
        const hxAASCluster& cluster = file->ClusterAt(node->cluster);
        for (int i = 0; i < cluster.numPortals; i++) {
            const int portalNum = file->PortalIndexAt(cluster.firstPortal + i);
            const hxAASPortal& portal = file->PortalAt(portalNum);
            const int c = ClusterAreaNum(node->cluster, portal.areaNum);
            if (c < 0 || c >= cluster.numReachableAreas || c >= areaCache->size) continue;
            const uint16_t areaTime = areaCache->travelTimes[static_cast<size_t>(c)];
            if (areaTime == 0) continue;
            const uint16_t t = SaturatedTime(static_cast<uint32_t>(areaTime) + node->tmpTravelTime);
            uint16_t& stored = cache->travelTimes[static_cast<size_t>(portalNum)];
            if (stored != 0 && t >= stored) continue;
            stored = t;
            // The way out of the portal area is the one the area cache chose, so a query starting
            // in a portal area can use it directly.
            cache->reachabilities[static_cast<size_t>(portalNum)] = areaCache->reachabilities[static_cast<size_t>(c)];
            hxRouteUpdate* next = &portalUpdate[static_cast<size_t>(portalNum)];
            next->cluster = portal.clusters[0] == node->cluster ? portal.clusters[1] : portal.clusters[0];
            next->areaNum = portal.areaNum;
            // Going on past the portal costs its longest crossing as well: a stored 140 with a
            // limit of 25 continues as 165.
            next->tmpTravelTime = SaturatedTime(static_cast<uint32_t>(t) + portal.maxAreaTravelTime);
            if (!next->isInList) {
                next->next = nullptr;
                next->prev = tail;
                if (tail) tail->next = next;
                else head = next;
                tail = next;
                next->isInList = true;
            }
        }
    }
}

// Gives the first reachability to take and the whole travel time. Being in the goal area already
// is a success with time 0 and a null reachability, so callers must check for null even on true.
// Old caches are evicted before any is fetched.
bool hxAASLocal::RouteToGoalArea(int areaNum, hxVec3 origin, int goalAreaNum, int travelFlags, int& travelTime,
                                 const hxAASReachability** reach) {
    travelTime = 0;
    *reach = nullptr;
    if (file == nullptr) return false;
    if (areaNum == goalAreaNum) return true;
    if (areaNum <= 0 || areaNum >= file->AreaCount() || goalAreaNum <= 0 || goalAreaNum >= file->AreaCount()) {
        return false;
    }
    while (totalCacheMemory > MAX_ROUTING_CACHE_MEMORY && cacheListStart != nullptr) DeleteCache(cacheListStart);

    const hxAASArea& startArea = file->AreaAt(areaNum);
    const hxAASArea& goalArea = file->AreaAt(goalAreaNum);
    const int goalCluster = goalArea.cluster > 0 ? goalArea.cluster : file->PortalAt(-goalArea.cluster).clusters[0];
    auto finish = [&](const hxAASReachability* r, uint32_t time) {
        if (r == nullptr) return false;
        *reach = r;
        travelTime = SaturatedTime(time);
        return true;
    };

    // A start in a portal area has its own entry in the portal cache; only the way from origin to
    // the chosen reachability is added.
    if (startArea.cluster < 0) {
        const hxRouteCache* portalCache = GetPortalCache(goalCluster, goalAreaNum, travelFlags);
        const int portalNum = -startArea.cluster;
        const uint16_t t = portalCache->travelTimes[static_cast<size_t>(portalNum)];
        if (t == 0) return false;
        const hxAASReachability* r = ReachByNumber(areaNum, portalCache->reachabilities[static_cast<size_t>(portalNum)]);
        if (r == nullptr) return false;
        return finish(r, static_cast<uint32_t>(t) + TravelTimeInsideArea(areaNum, origin, r->start));
    }

    const int S = startArea.cluster;
    int G = goalArea.cluster;
    if (G < 0) {
        const hxAASPortal& p = file->PortalAt(-G);
        // A goal portal that borders the start's cluster is treated as part of it, so the direct
        // route inside the cluster is considered.
        if (p.clusters[0] == S || p.clusters[1] == S) G = S;
    }
    const hxAASReachability* bestReach = nullptr;
    uint32_t bestTime = 0;
    if (S != 0 && G == S) {
        const hxRouteCache* areaCache = GetAreaCache(S, goalAreaNum, travelFlags);
        const int s = ClusterAreaNum(S, areaNum);
        if (areaCache != nullptr && s >= 0 && s < areaCache->size && areaCache->travelTimes[static_cast<size_t>(s)] != 0) {
            bestReach = ReachByNumber(areaNum, areaCache->reachabilities[static_cast<size_t>(s)]);
            if (bestReach != nullptr) {
                bestTime = static_cast<uint32_t>(areaCache->travelTimes[static_cast<size_t>(s)]) +
                           TravelTimeInsideArea(areaNum, origin, bestReach->start);
            }
        }
    }
    const bool haveLocal = bestReach != nullptr;
    const hxRouteCache* portalCache = GetPortalCache(goalCluster, goalAreaNum, travelFlags);
    const int s = ClusterAreaNum(S, areaNum);
    const hxAASCluster& cluster = file->ClusterAt(S);
    // Without a slot in the cluster the start has no entry in its area caches, so the portals
    // cannot be tried.
    if (s < 0 || s >= cluster.numReachableAreas) return finish(bestReach, bestTime);
    for (int i = 0; i < cluster.numPortals; i++) {
        const int portalNum = file->PortalIndexAt(cluster.firstPortal + i);
        const uint16_t portalTime = portalCache->travelTimes[static_cast<size_t>(portalNum)];
        if (portalTime == 0) continue;
        const hxAASPortal& portal = file->PortalAt(portalNum);
        const hxRouteCache* areaCache = GetAreaCache(S, portal.areaNum, travelFlags);
        if (areaCache == nullptr || s >= areaCache->size || areaCache->travelTimes[static_cast<size_t>(s)] == 0) continue;
        // Once a route inside the cluster is known, a portal competes only if its next step enters
        // an ordinary area of another cluster. One that leads back into this cluster or into
        // another portal area is passed over.
        if (haveLocal) {
            const hxAASReachability* out =
                ReachByNumber(portal.areaNum, portalCache->reachabilities[static_cast<size_t>(portalNum)]);
            if (out != nullptr) {
                const int toCluster = file->AreaAt(out->toAreaNum).cluster;
                if (toCluster < 0 || toCluster == S) continue;
            }
        }
        // From the portal to the goal, from here to the portal, and across the portal area: 300 +
        // 120 + 25 gives 445.
        const uint32_t t = static_cast<uint32_t>(portalTime) + areaCache->travelTimes[static_cast<size_t>(s)] +
                           portal.maxAreaTravelTime;
        // On equal times the route found first stays, so the one inside the cluster wins over a
        // portal.
        if (bestReach == nullptr || t < bestTime) {
            const hxAASReachability* r = ReachByNumber(areaNum, areaCache->reachabilities[static_cast<size_t>(s)]);
            if (r == nullptr) continue;
            bestReach = r;
            bestTime = t;
        }
    }
    return finish(bestReach, bestTime);
}

// The result 0 stands both for being in the goal area and for having no route; RouteToGoalArea
// tells the two apart.
int hxAASLocal::TravelTimeToArea(int areaNum, const hxVec3& origin, int goalAreaNum, int travelFlags) {
    int travelTime = 0;
    const hxAASReachability* reach = nullptr;
    hxAAS* self = this;
    return self->RouteToGoalArea(areaNum, origin, goalAreaNum, travelFlags, travelTime, &reach) ? travelTime : 0;
}

int hxAASLocal::CacheCount() const {
    int n = 0;
    for (const hxRouteCache* c = cacheListStart; c; c = c->lruNext) n++;
    return n;
}

// Adds the sizes up afresh from the list, for comparison with the running totalCacheMemory.
int hxAASLocal::CacheMemoryRecount() const {
    int bytes = 0;
    for (const hxRouteCache* c = cacheListStart; c; c = c->lruNext) bytes += CacheBytes(c);
    return bytes;
}

// Area and portal figures are counted from the list, while the total line shows the running sum.
// Sizes are rounded down to whole KB, so 1023 bytes print as 0.
void hxAASLocal::PrintRouteStats() const {
    int areaCaches = 0, areaBytes = 0, portalCaches = 0, portalBytes = 0;
    for (const hxRouteCache* c = cacheListStart; c; c = c->lruNext) {
        if (c->type == 1) {
            areaCaches++;
            areaBytes += CacheBytes(c);
        } else {
            portalCaches++;
            portalBytes += CacheBytes(c);
        }
    }
    const int travelTimes = static_cast<int>(areaTravelTimes.size());
    const int portalEntries = static_cast<int>(portalCacheIndex.size());
    gameLocal.Printf("%6d area cache (%d KB)\n", areaCaches, areaBytes >> 10);
    gameLocal.Printf("%6d portal cache (%d KB)\n", portalCaches, portalBytes >> 10);
    gameLocal.Printf("%6d total cache (%d KB)\n", areaCaches + portalCaches, totalCacheMemory >> 10);
    gameLocal.Printf("%6d area travel times (%d KB)\n", travelTimes, (travelTimes * ROUTE_TRAVEL_TIME_BYTES) >> 10);
    gameLocal.Printf("%6d area cache entries (%d KB)\n", areaCacheIndexCount,
                     (areaCacheIndexCount * ROUTE_INDEX_ENTRY_BYTES) >> 10);
    gameLocal.Printf("%6d portal cache entries (%d KB)\n", portalEntries, (portalEntries * ROUTE_INDEX_ENTRY_BYTES) >> 10);
}
