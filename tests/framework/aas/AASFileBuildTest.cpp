// The box compiler's flights: between fly cells that no walk joins, a flight crosses level at the
// bottom of the shared opening when the agent fits through it; cells not open to fliers, openings
// too low for the agent and plain walks get none. Its clusters hold the routing's rules however
// one-way the links between cells are.
#include "framework/aas/AASFileBuild.h"
#include "framework/aas/AASFileLocal.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned CRC = 4321;

hxAASBoxCell Cell(float x0, float z0, float x1, float z1, bool fly) {
    hxAASBoxCell c;
    c.box = hxBounds(hxVec3(x0, -64, z0), hxVec3(x1, 64, z1));
    c.fly = fly;
    return c;
}

struct Reaches {
    int fly = 0;
    int other = 0;
    hxVec3 flyStart, flyEnd;
};

// The reachabilities from area `from` to area `to`.
Reaches Between(const hxAASFileLocal& file, int from, int to) {
    Reaches r;
    for (const hxAASReachability* x = file.AreaAt(from).reach; x != nullptr; x = x->next) {
        if (x->toAreaNum != to) continue;
        if (x->travelType == static_cast<uint32_t>(TFL_FLY)) {
            r.fly++;
            r.flyStart = x->start;
            r.flyEnd = x->end;
        } else {
            r.other++;
        }
    }
    return r;
}

// A tall room (area 1), a sill in its wall (area 2) and the room beyond (area 3), in a row along x.
TEST(AASFileBuildTest, FliersCrossWhereWalkersCannotWhenTheyFit) {
    const struct {
        const char* what;
        bool fly;
        float sill;        // the sill's floor
        float lintel;      // the top of the opening
        int upFlights;     // room -> sill
        int downFlights;   // sill -> room and sill -> far room
        int downOther;     // the walks off the sill's ledge
    } cases[] = {
        {"a sill 100 up, 140 of opening", true, 100.0f, 240.0f, 1, 1, 1},
        {"the same, not open to fliers", false, 100.0f, 240.0f, 0, 0, 1},
        {"an opening lower than the agent", true, 100.0f, 160.0f, 0, 0, 1},
        {"a sill a walker steps onto", true, 8.0f, 240.0f, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const std::vector<hxAASBoxCell> cells = {Cell(-400, 0, -16, 512, c.fly), Cell(-16, c.sill, 0, c.lintel, c.fly),
                                                 Cell(0, 0, 400, 256, c.fly)};
        std::string text, error;
        ASSERT_TRUE(hxAASBoxCompiler().Compile(cells, CRC, text, error)) << c.what << ": " << error;
        hxAASFileLocal file;
        TestCommon().Clear();
        ASSERT_EQ(file.Load("maps/flight.aas48", text.c_str(), static_cast<int>(text.size()), CRC, false),
                  hxAASFileLocal::LoadResult::Ok)
            << c.what;
        EXPECT_EQ(file.FileSettings().allowFlyReachabilities, c.fly) << c.what;
        for (int a = 1; a <= 3; a++) EXPECT_EQ((file.AreaAt(a).flags & AREA_REACHABLE_FLY) != 0, c.fly) << c.what;

        const Reaches up = Between(file, 1, 2);
        EXPECT_EQ(up.fly, c.upFlights) << c.what;
        // The climb itself is a step (8 up) or nothing (100 up, past the jump height).
        EXPECT_EQ(up.other, c.sill <= hxAASBoxCompiler::STEP_HEIGHT ? 1 : 0) << c.what;
        for (const int far : {1, 3}) {
            const Reaches down = Between(file, 2, far);
            EXPECT_EQ(down.fly, c.downFlights) << c.what << " to " << far;
            EXPECT_EQ(down.other, c.downOther) << c.what << " to " << far;
        }
        if (up.fly == 1) {
            // Level at the sill, either side of the wall, each end in its own area.
            EXPECT_EQ(up.flyStart, hxVec3(-17, 0, c.sill)) << c.what;
            EXPECT_EQ(up.flyEnd, hxVec3(-15, 0, c.sill)) << c.what;
            EXPECT_EQ(file.AreaAtPoint(up.flyStart), 1);
            EXPECT_EQ(file.AreaAtPoint(up.flyEnd), 2);
            const Reaches out = Between(file, 2, 3);
            EXPECT_EQ(out.flyStart, hxVec3(-1, 0, c.sill)) << c.what;
            EXPECT_EQ(file.AreaAtPoint(out.flyEnd), 3);
        }
        // The walks off the sill join it to both rooms in one cluster, though none leads back up.
        EXPECT_EQ(file.ClusterCount(), 2) << c.what;
        EXPECT_EQ(file.AreaAt(1).cluster, file.AreaAt(3).cluster) << c.what;
    }
}

// The clusters an area belongs to: its own, or both of its portal's.
std::set<int> ClustersOf(const hxAASFileLocal& file, int area) {
    const int c = file.AreaAt(area).cluster;
    if (c > 0) return {c};
    if (c < 0 && -c < file.PortalCount()) {
        const hxAASPortal& p = file.PortalAt(-c);
        return {p.clusters[0], p.clusters[1]};
    }
    return {};
}

// What routing relies on in the cluster and portal records; empty when all holds.
std::vector<std::string> ClusterFaults(const hxAASFileLocal& file) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& what) { faults.push_back(what); };
    const int clusters = file.ClusterCount();
    std::set<std::pair<int, int>> numbers;   // (cluster, area number inside it) taken
    auto take = [&](int cluster, int number, int area) {
        if (cluster <= 0 || cluster >= clusters) return fault("area " + std::to_string(area) + " in no cluster");
        if (number < 0 || number >= file.ClusterAt(cluster).numReachableAreas) {
            fault("area " + std::to_string(area) + " numbered past its cluster's areas");
        }
        if (!numbers.insert({cluster, number}).second) fault("area " + std::to_string(area) + " shares its number");
    };
    for (int a = 1; a < file.AreaCount(); a++) {
        const hxAASArea& area = file.AreaAt(a);
        const bool portalContents = (area.contents & AREACONTENTS_CLUSTERPORTAL) != 0;
        if (area.cluster >= 0) {
            take(area.cluster, area.clusterAreaNum, a);
            if (portalContents) fault("area " + std::to_string(a) + " marked a portal outside the portal list");
        } else if (-area.cluster >= file.PortalCount() || file.PortalAt(-area.cluster).areaNum != a || !portalContents) {
            fault("area " + std::to_string(a) + " names a portal that is not its own");
        }
    }
    for (int p = 1; p < file.PortalCount(); p++) {
        const hxAASPortal& portal = file.PortalAt(p);
        if (portal.clusters[0] == portal.clusters[1]) fault("portal " + std::to_string(p) + " joins a cluster to itself");
        for (int k = 0; k < 2; k++) {
            take(portal.clusters[k], portal.clusterAreaNum[k], portal.areaNum);
            if (portal.clusters[k] <= 0 || portal.clusters[k] >= clusters) continue;
            const hxAASCluster& c = file.ClusterAt(portal.clusters[k]);
            bool listed = false;
            for (int i = c.firstPortal; i < c.firstPortal + c.numPortals && i < file.PortalIndexCount(); i++) {
                listed = listed || file.PortalIndexAt(i) == p;
            }
            if (!listed) fault("portal " + std::to_string(p) + " missing from cluster " + std::to_string(portal.clusters[k]));
        }
    }
    for (int c = 1; c < clusters; c++) {
        const hxAASCluster& cluster = file.ClusterAt(c);
        if (cluster.firstPortal < 0 || cluster.firstPortal + cluster.numPortals > file.PortalIndexCount()) {
            fault("cluster " + std::to_string(c) + " lists portals past the index");
            continue;
        }
        for (int i = cluster.firstPortal; i < cluster.firstPortal + cluster.numPortals; i++) {
            const int p = file.PortalIndexAt(i);
            if (p <= 0 || p >= file.PortalCount() ||
                (file.PortalAt(p).clusters[0] != c && file.PortalAt(p).clusters[1] != c)) {
                fault("cluster " + std::to_string(c) + " lists a portal not its own");
            }
        }
    }
    // Every link stays inside a cluster that holds both of its ends: a link between clusters
    // leaves or enters through a portal area of both.
    for (int a = 1; a < file.AreaCount(); a++) {
        const std::set<int> from = ClustersOf(file, a);
        for (const hxAASReachability* r = file.AreaAt(a).reach; r != nullptr; r = r->next) {
            bool shared = false;
            for (int c : ClustersOf(file, r->toAreaNum)) shared = shared || from.count(c) != 0;
            if (!shared) fault("link " + std::to_string(a) + " -> " + std::to_string(r->toAreaNum) + " crosses no portal");
        }
    }
    return faults;
}

hxAASBoxCell Box(float x0, float y0, float z0, float x1, float y1, float z1, bool door = false) {
    hxAASBoxCell c;
    c.box = hxBounds(hxVec3(x0, y0, z0), hxVec3(x1, y1, z1));
    c.door = door;
    return c;
}

// Walks off a ledge go one way only; the cluster split must still leave every link inside one
// cluster or through a portal, whatever the order of the cells.
TEST(AASFileBuildTest, OneWayDropsKeepClustersWhole) {
    const hxAASBoxCell high = Box(-512, -128, 128, 0, 128, 384);      // floor 128 up
    const hxAASBoxCell low = Box(0, -128, 0, 512, 128, 256);          // a drop of 128, no way back
    const hxAASBoxCell highWest = Box(-1024, -128, 128, -576, 128, 384);
    const hxAASBoxCell highDoor = Box(-576, -64, 128, -512, 64, 256, true);   // between highWest and high
    const hxAASBoxCell lowDoor = Box(-64, -64, 0, 64, 64, 128, true);         // a drop into a door
    const hxAASBoxCell lowWest = Box(-512, -128, 128, -64, 128, 384);
    const hxAASBoxCell lowEast = Box(64, -128, 0, 512, 128, 256);
    const hxAASBoxCell north = Box(-32, 64, 0, 32, 512, 256);
    const struct {
        const char* what;
        std::vector<hxAASBoxCell> cells;
        int clusters;   // expected count
        int portals;
    } cases[] = {
        {"the high room listed first", {high, low}, 1, 0},
        {"the low room listed first", {low, high}, 1, 0},
        {"a door in the high side, the low room first", {low, high, highDoor, highWest}, 2, 1},
        {"a door in the high side, the door first", {highDoor, low, highWest, high}, 2, 1},
        {"a drop into a door", {lowEast, lowDoor, lowWest}, 2, 1},
        {"a drop into a door, the high room first", {lowWest, lowDoor, lowEast}, 2, 1},
        // A door that opens on three rooms cannot be a portal of two: its rooms share a cluster.
        {"a door between three rooms", {lowEast, lowDoor, Box(-512, -128, 0, -64, 128, 256), north}, 1, 0},
    };
    for (const auto& c : cases) {
        std::string text, error;
        ASSERT_TRUE(hxAASBoxCompiler().Compile(c.cells, CRC, text, error)) << c.what << ": " << error;
        hxAASFileLocal file;
        TestCommon().Clear();
        ASSERT_EQ(file.Load("maps/drop.aas48", text.c_str(), static_cast<int>(text.size()), CRC, false),
                  hxAASFileLocal::LoadResult::Ok)
            << c.what;
        for (const std::string& f : ClusterFaults(file)) ADD_FAILURE() << c.what << ": " << f;
        EXPECT_EQ(file.ClusterCount() - 1, c.clusters) << c.what;
        EXPECT_EQ(file.PortalCount() - 1, c.portals) << c.what;
    }
}

// The arena and grids keep their split: one cluster per room, the door the portal between them.
TEST(AASFileBuildTest, RoomsSplitAtTheirDoor) {
    const hxAASBoxCell west = Box(-512, -256, 0, -64, 256, 256);
    const hxAASBoxCell door = Box(-64, -64, 0, 64, 64, 128, true);
    const hxAASBoxCell east = Box(64, -256, 0, 512, 256, 256);
    const hxAASBoxCell farDoor = Box(512, -64, 0, 576, 64, 128, true);
    const hxAASBoxCell farRoom = Box(576, -256, 0, 1024, 256, 256);
    const struct {
        const char* what;
        std::vector<hxAASBoxCell> cells;
        std::vector<int> clusterOfArea;   // per area from 1; -p for the area of portal p
    } cases[] = {
        {"two rooms and their door", {west, door, east}, {1, -1, 2}},
        {"the door listed first", {door, east, west}, {-1, 1, 2}},
        {"three rooms in a row", {west, door, east, farDoor, farRoom}, {1, -1, 2, -2, 3}},
        // The first of two doors in a row joins its room; the second is the portal.
        {"two doors in a row", {west, Box(-64, -64, 0, 0, 64, 128, true), Box(0, -64, 0, 64, 64, 128, true), east},
         {1, 1, -1, 2}},
        {"a door that leads nowhere joins its room", {west, door, east, farDoor}, {1, -1, 2, 2}},
        {"a door alone", {farDoor}, {1}},
    };
    for (const auto& c : cases) {
        std::string text, error;
        ASSERT_TRUE(hxAASBoxCompiler().Compile(c.cells, CRC, text, error)) << c.what << ": " << error;
        hxAASFileLocal file;
        TestCommon().Clear();
        ASSERT_EQ(file.Load("maps/rooms.aas48", text.c_str(), static_cast<int>(text.size()), CRC, false),
                  hxAASFileLocal::LoadResult::Ok)
            << c.what;
        for (const std::string& f : ClusterFaults(file)) ADD_FAILURE() << c.what << ": " << f;
        ASSERT_EQ(file.AreaCount() - 1, static_cast<int>(c.clusterOfArea.size())) << c.what;
        for (int a = 1; a < file.AreaCount(); a++) {
            EXPECT_EQ(file.AreaAt(a).cluster, c.clusterOfArea[static_cast<size_t>(a) - 1]) << c.what << ", area " << a;
        }
    }
}

// Grids of cells at random floor heights (steps, jumps and drops of every kind between them),
// some of them doors: the clusters hold the routing's rules in every one.
TEST(AASFileBuildTest, RandomFloorsAndDoorsKeepTheClusterRules) {
    std::mt19937 random(2026);
    const float floors[] = {0, 8, 48, 100, 128};
    int portals = 0;
    for (int round = 0; round < 150; round++) {
        const int w = 2 + static_cast<int>(random() % 5), h = 1 + static_cast<int>(random() % 4);
        std::vector<hxAASBoxCell> cells;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const float z = floors[random() % 5];
                cells.push_back(Box(64.0f * x, 64.0f * y, z, 64.0f * (x + 1), 64.0f * (y + 1), z + 256, random() % 4 == 0));
            }
        }
        std::string text, error;
        ASSERT_TRUE(hxAASBoxCompiler().Compile(cells, CRC, text, error)) << "round " << round << ": " << error;
        hxAASFileLocal file;
        TestCommon().Clear();
        ASSERT_EQ(file.Load("maps/random.aas48", text.c_str(), static_cast<int>(text.size()), CRC, false),
                  hxAASFileLocal::LoadResult::Ok)
            << "round " << round;
        for (const std::string& f : ClusterFaults(file)) ADD_FAILURE() << "round " << round << ": " << f;
        portals += file.PortalCount() - 1;
    }
    EXPECT_GT(portals, 20);   // the doors do split clusters, so the portal rules were exercised
}

}  // namespace
