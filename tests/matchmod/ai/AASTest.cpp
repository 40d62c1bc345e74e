// The game's area-awareness object over compiled navigation files: loading and keeping a
// file, routing against a plain Dijkstra, path walking, wall edges, area states and obstacles.
#include "matchmod/ai/AAS.h"

#include "framework/aas/AASFileLocal.h"
#include "matchmod/game/GameLocal.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned CRC = 4242;
constexpr int WALKER = TFL_WALK | TFL_AIR;
constexpr int JUMPER = TFL_WALK | TFL_AIR | TFL_JUMP | TFL_WALKOFFLEDGE;

class AASTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
    }
    void TearDown() override {
        aas.reset();
        AASFileManager = savedManager;
        for (const char* name : {"maps/mp/arena.aas48", "maps/mp/grid.aas48"}) TestFileSystem().files.erase(name);
        GameFixture::TearDown();
    }
    hxAASLocal& Load(const std::vector<hxAASBoxCell>& cells, const char* name = "maps/mp/arena.aas48") {
        TestFileSystem().Put(name, AASCompileText(cells, CRC));
        aas = std::make_unique<hxAASLocal>();
        EXPECT_TRUE(aas->Init(name, CRC));
        return *aas;
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

// The shortest time over the reachability graph with the routing's time rules (Dijkstra over
// "arrived through reachability r" states): each reachability costs its own time, each area
// passed costs the time inside it from the entry to the exit, walkers pay 250 for every ledge
// area passed, and a route starts at 1. 0 when the goal cannot be reached.
int OracleTime(hxAASLocal& aas, int start, const hxVec3& origin, int goal, int travelFlags) {
    hxAASFile* file = aas.AreaFile();
    const uint32_t allowed = static_cast<uint32_t>(travelFlags);
    auto usable = [&](const hxAASReachability* r) {
        return !(r->travelType & ~allowed) && !(file->AreaAt(r->fromAreaNum).travelFlags & ~allowed);
    };
    std::map<const hxAASReachability*, uint64_t> cost;
    using Item = std::pair<uint64_t, const hxAASReachability*>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (const hxAASReachability* r = file->AreaAt(goal).rev_reach; r; r = r->rev_next) {
        if (usable(r)) open.push({0, r});
    }
    while (!open.empty()) {
        const auto [c, r] = open.top();
        open.pop();
        if (cost.count(r)) continue;
        cost[r] = c;
        const int x = r->fromAreaNum;
        if (x == goal) continue;
        const uint64_t ledge = !(allowed & TFL_FLY) && (file->AreaAt(x).flags & AREA_LEDGE) ? LEDGE_TRAVEL_PENALTY : 0;
        for (const hxAASReachability* q = file->AreaAt(x).rev_reach; q; q = q->rev_next) {
            if (!usable(q) || cost.count(q)) continue;
            open.push({c + r->travelTime + aas.TravelTimeInsideArea(x, q->end, r->start) + ledge, q});
        }
    }
    uint64_t best = UINT64_MAX;
    for (const hxAASReachability* r = file->AreaAt(start).reach; r; r = r->next) {
        auto found = cost.find(r);
        if (found == cost.end()) continue;
        best = std::min<uint64_t>(best, 1 + found->second + r->travelTime + aas.TravelTimeInsideArea(start, origin, r->start));
    }
    return best == UINT64_MAX ? 0 : static_cast<int>(std::min<uint64_t>(best, 0xffff));
}

// A grid whose columns and rows have random widths, so that two ways rarely cost the same.
std::vector<hxAASBoxCell> JitteredGrid(int w, int h, std::mt19937& random) {
    std::vector<float> xs{0}, ys{0};
    for (int i = 0; i < w; i++) xs.push_back(xs.back() + 40.0f + static_cast<float>(random() % 97));
    for (int j = 0; j < h; j++) ys.push_back(ys.back() + 40.0f + static_cast<float>(random() % 89));
    std::vector<hxAASBoxCell> cells;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            hxAASBoxCell c;
            c.box = hxBounds(hxVec3(xs[static_cast<size_t>(i)], ys[static_cast<size_t>(j)], 0),
                             hxVec3(xs[static_cast<size_t>(i) + 1], ys[static_cast<size_t>(j) + 1], 128));
            cells.push_back(c);
        }
    }
    return cells;
}

// Reachability numbers are one byte: the routing takes 256 from one area and refuses a 257th with
// the game's error, naming the area and its centre.
TEST_F(AASTest, RoutingTakes256ReachabilitiesFromAnAreaAndEndsTheMapAtThe257th) {
    const std::string arena = AASCompileText(AASArenaCells(), CRC);
    TestFileSystem().Put("maps/mp/arena.aas48", AASArenaWithReaches(arena, MAX_REACH_PER_AREA));
    {
        hxAASLocal most;
        EXPECT_TRUE(most.Init("maps/mp/arena.aas48", CRC));
        EXPECT_TRUE(most.HasFile());
    }
    TestFileSystem().Put("maps/mp/arena.aas48", AASArenaWithReaches(arena, MAX_REACH_PER_AREA + 1));
    hxAASLocal tooMany;
    TestCommon().Clear();
    bool ended = false;
    try {
        tooMany.Init("maps/mp/arena.aas48", CRC);
    } catch (const hxException&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_STREQ(TestCommon().LastErrorText(), "i >= MAX_REACH_PER_AREA on area 1 at -288,0,128");
}

// The default map's navigation file as the pak holds it: a walker, who takes no jump, goes from
// either hall's floor up its steps to its gallery and down again, and through the corridor from
// one gallery to the other.
TEST_F(AASTest, TheDefaultMapJoinsItsHallsAndGalleriesForAWalker) {
    const std::string proc = PutDefaultPakMap("zvdm1", {".aas48", ".proc"});
    const unsigned crc = static_cast<unsigned>(std::stoul(proc.substr(proc.find('\n') + 1)));
    hxAASLocal a;
    ASSERT_TRUE(a.Init("maps/mp/zvdm1.aas48", crc));
    const hxVec3 points[] = {hxVec3(416, 352, 1), hxVec3(928, 320, 121), hxVec3(0, 0, 1), hxVec3(-416, -352, 1),
                             hxVec3(-928, -320, 121)};
    for (const hxVec3& from : points) {
        for (const hxVec3& to : points) {
            const int start = a.AreaAtPoint(from), goal = a.AreaAtPoint(to);
            ASSERT_GT(start, 0) << from.x << " " << from.y;
            ASSERT_GT(goal, 0) << to.x << " " << to.y;
            int travelTime = -1;
            const hxAASReachability* reach = nullptr;
            EXPECT_TRUE(a.RouteToGoalArea(start, from, goal, WALKER, travelTime, &reach))
                << from.x << " " << from.y << " -> " << to.x << " " << to.y;
        }
    }
    for (const char* ext : {".aas48", ".proc"}) TestFileSystem().files.erase(std::string("maps/mp/zvdm1") + ext);
}

TEST_F(AASTest, InitKeepsTheSameFileAndRefusesAMissingOne) {
    hxAASLocal& a = Load(AASArenaCells());
    EXPECT_TRUE(a.HasFile());
    EXPECT_NE(TestCommon().printed.find("[Load AAS]"), std::string::npos);
    TestCommon().Clear();
    EXPECT_TRUE(a.Init("MAPS/mp/ARENA.aas48", CRC));
    EXPECT_NE(TestCommon().printed.find("Keeping maps/mp/arena.aas48\n"), std::string::npos);
    EXPECT_FALSE(a.Init("maps/mp/arena.aas48", CRC + 1));   // reloaded: out of date
    EXPECT_FALSE(a.HasFile());
    EXPECT_EQ(a.MemoryUsed(), 0);
    hxAASLocal none;
    TestCommon().Clear();
    EXPECT_FALSE(none.Init("maps/mp/missing.aas48", CRC));
    bool warned = false;
    for (const std::string& w : TestCommon().warnings) warned |= w == "Couldn't load AAS file: 'maps/mp/missing.aas48'";
    EXPECT_TRUE(warned);
    int travelTime = 5;
    const hxAASReachability* reach = nullptr;
    EXPECT_FALSE(none.RouteToGoalArea(1, hxVec3(0, 0, 0), 2, WALKER, travelTime, &reach));
    EXPECT_EQ(none.AddObstacleBounds(hxBounds(hxVec3(0, 0, 0), hxVec3(1, 1, 1))), -1);
    EXPECT_EQ(none.AreaSettings(), nullptr);
}

// The area flood as its rules read, step by step over the file's incoming lists: a first-in
// first-out work list, each area keeping its last improvement. Times and reachability numbers
// per cluster area of the goal's cluster.
struct Flood {
    std::vector<uint16_t> times;
    std::vector<uint8_t> numbers;
};
Flood LiteralFlood(hxAASLocal& aas, int cluster, int goal, int travelFlags) {
    const hxAASFile* file = aas.AreaFile();
    const uint32_t allowed = static_cast<uint32_t>(travelFlags);
    auto clusterAreaNum = [&](int area) {
        const hxAASArea& a = file->AreaAt(area);
        if (a.cluster > 0) return static_cast<int>(a.clusterAreaNum);
        const hxAASPortal& p = file->PortalAt(-a.cluster);
        return static_cast<int>(p.clusters[0] == cluster ? p.clusterAreaNum[0] : p.clusterAreaNum[1]);
    };
    const size_t size = static_cast<size_t>(file->ClusterAt(cluster).numReachableAreas);
    Flood out{std::vector<uint16_t>(size, 0), std::vector<uint8_t>(size, 0)};
    struct Node {
        int area = 0;
        uint32_t running = 0;
        const uint16_t* inArea = nullptr;
    };
    std::vector<Node> nodes(size);
    std::vector<bool> listed(size, false);
    std::deque<size_t> work;
    const std::vector<uint16_t> zeros(1024, 0);
    const size_t g = static_cast<size_t>(clusterAreaNum(goal));
    out.times[g] = 1;
    nodes[g] = {goal, 1, zeros.data()};
    work.push_back(g);
    listed[g] = true;
    while (!work.empty()) {
        const Node node = nodes[work.front()];
        listed[work.front()] = false;
        work.pop_front();
        int i = 0;
        for (const hxAASReachability* r = file->AreaAt(node.area).rev_reach; r; r = r->rev_next, i++) {
            const hxAASArea& from = file->AreaAt(r->fromAreaNum);
            if ((r->travelType & ~allowed) || (from.travelFlags & ~allowed)) continue;
            if (from.cluster > 0 && from.cluster != cluster) continue;
            const size_t c = static_cast<size_t>(clusterAreaNum(r->fromAreaNum));
            if (c >= size) continue;
            const uint16_t t = static_cast<uint16_t>(std::min<uint32_t>(node.running + node.inArea[i] + r->travelTime, 0xffff));
            if (out.times[c] != 0 && t >= out.times[c]) continue;
            out.times[c] = t;
            out.numbers[c] = r->number;
            const uint32_t ledge = !(allowed & TFL_FLY) && (from.flags & AREA_LEDGE) ? LEDGE_TRAVEL_PENALTY : 0;
            nodes[c] = {r->fromAreaNum, std::min<uint32_t>(t + ledge, 0xffff),
                        r->areaTravelTimes != nullptr ? r->areaTravelTimes : zeros.data()};
            if (!listed[c]) {
                work.push_back(c);
                listed[c] = true;
            }
        }
    }
    return out;
}

TEST_F(AASTest, AreaCachesHoldTheLiteralFloodsTimesAndSteps) {
    std::mt19937 random(91);
    for (int round = 0; round <= 40; round++) {
        SCOPED_TRACE(round);
        const bool arena = round == 0;
        hxAASLocal& a = Load(arena ? AASArenaCells() : JitteredGrid(3 + static_cast<int>(random() % 6),
                                                                      3 + static_cast<int>(random() % 6), random));
        hxAASFile* file = a.AreaFile();
        const int n = file->AreaCount();
        const int flags = arena ? JUMPER : WALKER;
        for (int g = 1; g < n; g++) {
            if (round > 0 && g % 3 == 0) {
                // Areas and reachabilities switched off after routing started, and obstacles
                // put and taken away, are seen by the next floods.
                const int area = 1 + static_cast<int>(random() % (n - 1));
                file->AddAreaTravelFlag(area, TFL_DISABLED);
                a.InvalidateAreaCaches(g);
                if (hxAASReachability* r = file->AreaAt(area).reach) a.SetReachabilityEnabled(r, random() % 2 == 0);
                const hxVec3 at = file->AreaAt(1 + static_cast<int>(random() % (n - 1))).center;
                const int handle = a.AddObstacleBounds(hxBounds(at - hxVec3(8, 8, 8), at + hxVec3(8, 8, 8)));
                if (random() % 2 == 0) a.RemoveObstacleByHandle(handle);
            }
            const int cluster = file->AreaAt(g).cluster > 0 ? file->AreaAt(g).cluster : file->PortalAt(-file->AreaAt(g).cluster).clusters[0];
            const hxRouteCache* cache = a.GetAreaCache(cluster, g, flags);
            ASSERT_NE(cache, nullptr);
            const Flood expected = LiteralFlood(a, cluster, g, flags);
            EXPECT_EQ(cache->travelTimes, expected.times) << "goal " << g;
            EXPECT_EQ(cache->reachabilities, expected.numbers) << "goal " << g;
        }
    }
}

TEST_F(AASTest, RoutingAgainstDijkstraOnTheArenaAndRandomGrids) {
    std::mt19937 random(57);
    for (int round = 0; round <= 200; round++) {
        const bool arena = round == 0;
        const int w = 2 + static_cast<int>(random() % 4), h = 2 + static_cast<int>(random() % 4);
        hxAASLocal& a = Load(arena ? AASArenaCells() : JitteredGrid(w, h, random));
        hxAASFile* file = a.AreaFile();
        const int n = file->AreaCount();
        if (!arena) {
            for (int k = 0; k < n / 5; k++) file->AddAreaTravelFlag(1 + static_cast<int>(random() % (n - 1)), TFL_DISABLED);
        }
        const int flags = arena ? JUMPER : WALKER;
        for (int s = 1; s < n; s++) {
            for (int g = 1; g < n; g++) {
                if (!arena && random() % 4 != 0) continue;
                int travelTime = -1;
                const hxAASReachability* reach = nullptr;
                const hxVec3 origin = file->AreaAt(s).center;
                const bool found = a.RouteToGoalArea(s, origin, g, flags, travelTime, &reach);
                if (s == g) {
                    EXPECT_TRUE(found);
                    EXPECT_EQ(travelTime, 0);
                    continue;
                }
                // Across the arena's door the portal's largest in-area time stands in for the real one.
                if (arena && file->AreaAt(s).cluster != file->AreaAt(g).cluster) {
                    EXPECT_TRUE(found) << s << " -> " << g;
                    continue;
                }
                // The flood keeps for each area the exit of its last improvement, so its time is
                // that of a real way: never below the shortest one, and there exactly when one exists.
                const int shortest = OracleTime(a, s, origin, g, flags);
                EXPECT_EQ(found, shortest != 0) << "round " << round << ": " << s << " -> " << g;
                if (found) {
                    EXPECT_GE(travelTime, shortest) << "round " << round << ": " << s << " -> " << g;
                    ASSERT_NE(reach, nullptr);
                    EXPECT_EQ(reach->fromAreaNum, s);
                    // Taking the first step again and again arrives without a loop.
                    int at = s, steps = 0;
                    const hxAASReachability* step = reach;
                    while (at != g && step != nullptr && steps++ < n) {
                        at = step->toAreaNum;
                        int rest = 0;
                        if (at != g) {
                            EXPECT_TRUE(a.RouteToGoalArea(at, step->end, g, flags, rest, &step));
                        }
                    }
                    EXPECT_EQ(at, g) << "round " << round << ": " << s << " -> " << g;
                    const int caches = a.CacheCount();
                    int again = 0;
                    EXPECT_TRUE(a.RouteToGoalArea(s, origin, g, flags, again, &reach));
                    EXPECT_EQ(again, travelTime);
                    EXPECT_EQ(a.CacheCount(), caches);   // a repeated query makes no cache
                }
                EXPECT_EQ(a.CacheMemory(), a.CacheMemoryRecount());
                EXPECT_LE(a.CacheMemory(), MAX_ROUTING_CACHE_MEMORY + 4 * (n * 3 + 48));
            }
        }
        int travelTime = 0;
        const hxAASReachability* reach = nullptr;
        EXPECT_FALSE(a.RouteToGoalArea(0, hxVec3(0, 0, 0), 1, flags, travelTime, &reach));
        EXPECT_FALSE(a.RouteToGoalArea(1, hxVec3(0, 0, 0), 0, flags, travelTime, &reach));
        EXPECT_TRUE(a.RouteToGoalArea(0, hxVec3(0, 0, 0), 0, flags, travelTime, &reach));
        EXPECT_EQ(travelTime, 0);
    }
}

TEST_F(AASTest, LongWaysSaturateInsteadOfWrapping) {
    // A corridor of 400 cells of 1024 units: each crossing costs about 341 units.
    std::vector<hxAASBoxCell> cells;
    for (int i = 0; i < 400; i++) {
        hxAASBoxCell c;
        c.box = hxBounds(hxVec3(1024.0f * i, 0, 0), hxVec3(1024.0f * (i + 1), 64, 128));
        cells.push_back(c);
    }
    hxAASLocal& a = Load(cells);
    int near = 0, far = 0;
    const hxAASReachability* reach = nullptr;
    ASSERT_TRUE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 100, WALKER, near, &reach));
    ASSERT_TRUE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 400, WALKER, far, &reach));
    EXPECT_GT(near, 30000);
    EXPECT_EQ(far, 65535);
}

TEST_F(AASTest, DoorAreaStateCutsTheRouteBetweenTheRooms) {
    hxAASLocal& a = Load(AASArenaCells());
    const hxBounds door(hxVec3(-10, -10, 0), hxVec3(10, 10, 10));
    int t = 0;
    const hxAASReachability* reach = nullptr;
    ASSERT_TRUE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 3, WALKER, t, &reach));
    EXPECT_FALSE(a.SetAreaStateInBounds(door, AREACONTENTS_OBSTACLE, true));   // contents differ
    EXPECT_TRUE(a.SetAreaStateInBounds(door, AREACONTENTS_CLUSTERPORTAL, true));
    EXPECT_TRUE(a.SetAreaStateInBounds(door, AREACONTENTS_CLUSTERPORTAL, true));
    EXPECT_FALSE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 3, WALKER, t, &reach));
    EXPECT_TRUE(a.SetAreaStateInBounds(door, AREACONTENTS_CLUSTERPORTAL, false));
    EXPECT_TRUE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 3, WALKER, t, &reach));
}

// A walk off a ledge has no way back up. Routing takes it down, across a door on the high side
// or into a door at the bottom, and finds nothing back up, whatever the order of the cells.
TEST_F(AASTest, RoutesGoDownOneWayDropsAndNeverBackUp) {
    auto box = [](float x0, float z0, float x1, float z1, float halfWidth = 128.0f, bool door = false) {
        hxAASBoxCell c;
        c.box = hxBounds(hxVec3(x0, -halfWidth, z0), hxVec3(x1, halfWidth, z1));
        c.door = door;
        return c;
    };
    const hxAASBoxCell high = box(-512, 128, 0, 384);   // 128 above the low room: a drop, no jump back
    const hxAASBoxCell low = box(0, 0, 512, 256);
    const hxAASBoxCell highDoor = box(-576, 128, -512, 256, 64, true);
    const hxAASBoxCell highWest = box(-1024, 128, -576, 384);
    const hxAASBoxCell lowDoor = box(-64, 0, 64, 128, 64, true);
    const struct {
        const char* what;
        std::vector<hxAASBoxCell> cells;
        int top, bottom;   // the areas at the two ends of the way down
    } cases[] = {
        {"two rooms, the low one first", {low, high}, 2, 1},
        {"two rooms, the high one first", {high, low}, 1, 2},
        {"a door on the high side", {low, high, highDoor, highWest}, 4, 1},
        {"a drop into a door", {box(64, 0, 512, 256), lowDoor, box(-512, 128, -64, 384)}, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxAASLocal& a = Load(c.cells);
        hxAASFile* file = a.AreaFile();
        const int n = file->AreaCount();
        int travelTime = 0;
        const hxAASReachability* reach = nullptr;
        EXPECT_TRUE(a.RouteToGoalArea(c.top, a.AreaMidpoint(c.top), c.bottom, JUMPER, travelTime, &reach));
        EXPECT_GT(travelTime, 100);   // the drop's own time is in it
        EXPECT_FALSE(a.RouteToGoalArea(c.bottom, a.AreaMidpoint(c.bottom), c.top, JUMPER, travelTime, &reach));
        EXPECT_EQ(travelTime, 0);
        EXPECT_EQ(reach, nullptr);
        // Every pair agrees with the plain search on whether a way exists, and the first steps
        // taken one after another arrive.
        for (int s = 1; s < n; s++) {
            for (int g = 1; g < n; g++) {
                if (s == g) continue;
                const hxVec3 origin = file->AreaAt(s).center;
                const bool found = a.RouteToGoalArea(s, origin, g, JUMPER, travelTime, &reach);
                EXPECT_EQ(found, OracleTime(a, s, origin, g, JUMPER) != 0) << s << " -> " << g;
                if (!found) continue;
                ASSERT_NE(reach, nullptr);
                int at = s, steps = 0;
                const hxAASReachability* step = reach;
                while (at != g && step != nullptr && steps++ < n) {
                    at = step->toAreaNum;
                    int rest = 0;
                    if (at != g) {
                        EXPECT_TRUE(a.RouteToGoalArea(at, step->end, g, JUMPER, rest, &step)) << s << " -> " << g;
                    }
                }
                EXPECT_EQ(at, g) << s << " -> " << g;
            }
        }
    }
}

TEST_F(AASTest, ObstaclesRestoreWhatTheyCoveredAndKeepTheirHandles) {
    hxAASLocal& a = Load(AASGridCells(4, 4), "maps/mp/grid.aas48");
    hxAASFile* file = a.AreaFile();
    auto states = [&] {
        std::vector<uint32_t> out;
        for (int i = 1; i < file->AreaCount(); i++) {
            for (const hxAASReachability* r = file->AreaAt(i).reach; r; r = r->next) out.push_back(r->travelType | r->disableCount << 24);
        }
        return out;
    };
    const auto before = states();
    const int h0 = a.AddObstacleBounds(hxBounds(hxVec3(90, 90, 0), hxVec3(100, 100, 10)));
    const int h1 = a.AddObstacleBounds(hxBounds(hxVec3(150, 150, 0), hxVec3(160, 160, 10)));
    const int h2 = a.AddObstacleBounds(hxBounds(hxVec3(30, 200, 0), hxVec3(40, 210, 10)));
    EXPECT_EQ(h0, 0);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);
    EXPECT_NE(states(), before);
    const auto withAll = states();
    a.RemoveObstacleByHandle(h1);
    a.RemoveObstacleByHandle(h1);   // stale: nothing
    a.RemoveObstacleByHandle(99);
    a.RemoveObstacleByHandle(-1);
    // The third obstacle's handle still names it: removing it and the first restores the file.
    a.RemoveObstacleByHandle(h2);
    a.RemoveObstacleByHandle(h0);
    EXPECT_EQ(states(), before);
    EXPECT_EQ(a.AddObstacleBounds(hxBounds(hxVec3(90, 90, 0), hxVec3(100, 100, 10))), 3);
    a.ClearObstacles();
    EXPECT_EQ(a.NumObstacleSlots(), 0);
    EXPECT_EQ(states(), before);
    (void)withAll;

    hxAASReachability* r = file->AreaAt(1).reach;
    a.SetReachabilityEnabled(r, false);
    a.SetReachabilityEnabled(r, false);
    a.SetReachabilityEnabled(r, true);
    EXPECT_FALSE(r->travelType & TFL_DISABLED);
    EXPECT_EQ(r->disableCount, 0);
}

// The game's sets: one without its file before and after the loaded one. The obstacle's handle is
// the loaded set's, so it can be taken away again, and the door's switch is reported although the
// last set found nothing.
TEST_F(AASTest, TheGameAnswersForTheSetsThatHoldTheirFile) {
    hxAASLocal& a = Load(AASArenaCells());
    std::unique_ptr<hxAAS> before(hxAAS::Create());
    std::unique_ptr<hxAAS> after(hxAAS::Create());
    gameLocal.aasList.Append(before.get());
    gameLocal.aasList.Append(&a);
    gameLocal.aasList.Append(after.get());
    hxAASFile* file = a.AreaFile();
    auto disabled = [&] {
        int n = 0;
        for (int i = 1; i < file->AreaCount(); i++) {
            for (const hxAASReachability* r = file->AreaAt(i).reach; r; r = r->next) n += (r->travelType & TFL_DISABLED) ? 1 : 0;
        }
        return n;
    };
    const hxBounds door(hxVec3(-10, -10, 0), hxVec3(10, 10, 10));
    const int handle = gameLocal.AddAASObstacle(door);
    EXPECT_EQ(handle, 0);
    EXPECT_GT(disabled(), 0);
    gameLocal.RemoveAASObstacle(handle);
    EXPECT_EQ(disabled(), 0);

    int t = 0;
    const hxAASReachability* reach = nullptr;
    EXPECT_FALSE(gameLocal.SetAASAreaState(door, AREACONTENTS_OBSTACLE, true));   // contents differ
    EXPECT_TRUE(gameLocal.SetAASAreaState(door, AREACONTENTS_CLUSTERPORTAL, true));
    EXPECT_FALSE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 3, WALKER, t, &reach));
    EXPECT_TRUE(gameLocal.SetAASAreaState(door, AREACONTENTS_CLUSTERPORTAL, false));
    EXPECT_TRUE(a.RouteToGoalArea(1, a.AreaMidpoint(1), 3, WALKER, t, &reach));

    // The look-up by name stops at the first set of that name: a set without its file hides a
    // loaded one of the same name behind it, and a loaded one is found by its own name.
    for (const char* name : {"aas48", "aas48", "aas96"}) gameLocal.aasNames.Append(hxStr(name));
    EXPECT_EQ(gameLocal.FindAASByName("aas48"), nullptr);
    gameLocal.aasNames[0] = "aas32";
    EXPECT_EQ(gameLocal.FindAASByName("aas48"), &a);
    EXPECT_EQ(gameLocal.FindAASByName("aas96"), nullptr);
    gameLocal.aasNames.Clear();
    gameLocal.aasList.Clear();
}

TEST_F(AASTest, WallEdgesAndPaths) {
    hxAASLocal& a = Load(AASArenaCells());
    hxAASFile* file = a.AreaFile();
    // The floor of area 1 is a loop of four edges; three in a row given out of order.
    const hxAASFace& floor = file->FaceAt(std::abs(file->FaceIndexAt(file->AreaAt(1).firstFace)));
    ASSERT_TRUE(floor.flags & FACE_FLOOR);
    const int e1 = file->EdgeIndexAt(floor.firstEdge), e2 = file->EdgeIndexAt(floor.firstEdge + 1),
              e3 = file->EdgeIndexAt(floor.firstEdge + 2);
    int edges[3] = {e3, e1, e2};
    a.OrderWallEdges(edges, 3);
    EXPECT_EQ(edges[0], e1);
    EXPECT_EQ(edges[1], e2);
    EXPECT_EQ(edges[2], e3);
    int v[2], w[2];
    a.EdgeVertexPair(5, v);
    a.EdgeVertexPair(-5, w);
    EXPECT_EQ(v[0], w[1]);
    EXPECT_EQ(v[1], w[0]);
    int collected[16];
    const hxBounds all(hxVec3(-1000, -1000, -100), hxVec3(1000, 1000, 300));
    EXPECT_EQ(a.CollectWallEdges(1, all, WALKER, collected, 1), 1);
    const int n = a.CollectWallEdges(1, hxBounds(hxVec3(-600, -300, 0), hxVec3(-500, 300, 10)), WALKER, collected, 16);
    EXPECT_EQ(n, 3);   // the fourth side of room A is crossed toward the corridor

    hxAASPath path;
    // Up to the platform: the first reachability is a jump.
    ASSERT_TRUE(a.WalkPathToGoal(path, 3, hxVec3(400, 0, 1), 5, hxVec3(600, 0, 49), JUMPER));
    ASSERT_NE(path.reachability, nullptr);
    EXPECT_EQ(path.type, 3);
    EXPECT_EQ(path.moveGoal, path.reachability->start);
    EXPECT_EQ(path.secondaryGoal, path.reachability->end);
    // Same area: the goal itself.
    ASSERT_TRUE(a.WalkPathToGoal(path, 1, hxVec3(-600, 0, 1), 1, hxVec3(-500, 0, 1), WALKER));
    EXPECT_EQ(path.moveGoal, hxVec3(-500, 0, 1));
    EXPECT_EQ(path.type, 0);
    // From room A through the corridor into room B in a straight line.
    ASSERT_TRUE(a.WalkPathToGoal(path, 1, hxVec3(-300, 0, 0), 3, hxVec3(200, 0, 0), WALKER));
    EXPECT_EQ(path.moveGoal, hxVec3(200, 0, 0));
    // From a corner of room A the line to the door's far side hits the door frame: the walk
    // stops at the last 8-unit sample that still passes.
    const hxVec3 corner(-300, 200, 0);
    ASSERT_TRUE(a.WalkPathToGoal(path, 1, corner, 3, hxVec3(200, 0, 0), WALKER));
    hxVec3 reached;
    int reachedArea = 0;
    EXPECT_GT(path.moveGoal.x, -63.0f);
    EXPECT_LT(path.moveGoal.x, 63.0f);
    EXPECT_TRUE(a.TestWalkPath(1, corner, 0, path.moveGoal, WALKER, reached, reachedArea));
    EXPECT_FALSE(a.TestWalkPath(1, corner, 0, hxVec3(63, 0, 0), WALKER, reached, reachedArea));
    EXPECT_FALSE(a.TestWalkPath(1, corner, 0, path.moveGoal + hxVec3(126.0f / 16.0f, 0, 0), WALKER, reached, reachedArea));
    // A sample: a whole number of 126 / 16 steps from the door's near side.
    const float steps = (path.moveGoal.x + 63.0f) / (126.0f / 16.0f);
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
    EXPECT_EQ(path.moveGoal.y, 0.0f);
    EXPECT_EQ(path.moveAreaNum, 2);
    // The walk test never steps onto the ledge lip.
    hxVec3 end;
    int endArea = 0;
    EXPECT_FALSE(a.TestWalkPath(3, hxVec3(400, 0, 0), 5, hxVec3(600, 0, 48), JUMPER, end, endArea));
    EXPECT_TRUE(a.TestWalkPath(1, hxVec3(-300, 0, 0), 3, hxVec3(200, 0, 0), WALKER, end, endArea));
    EXPECT_EQ(endArea, 3);
}

// A flood cut short by its edge limit leaves no area marked: the next floods over the grid, from
// each of its corners, find every edge they found before it.
TEST_F(AASTest, AWallFloodCutShortLeavesTheNextFloodsWhole) {
    hxAASLocal& a = Load(AASGridCells(4, 4));
    const hxBounds all(hxVec3(-1000, -1000, -100), hxVec3(1000, 1000, 300));
    const int corners[] = {1, 4, 13, 16};
    std::vector<std::vector<int>> before;
    int edges[64];
    for (const int area : corners) {
        const int n = a.CollectWallEdges(area, all, WALKER, edges, 64);
        EXPECT_EQ(n, 16) << area;   // the grid's outline: four edges a side
        before.emplace_back(edges, edges + n);
    }
    EXPECT_EQ(a.CollectWallEdges(6, all, WALKER, edges, 2), 2);
    for (size_t i = 0; i < std::size(corners); i++) {
        const int n = a.CollectWallEdges(corners[i], all, WALKER, edges, 64);
        EXPECT_EQ(std::vector<int>(edges, edges + n), before[i]) << corners[i];
    }
}

}  // namespace
