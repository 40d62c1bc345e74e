// The PVS build and the current-PVS queries over the generated test maps and over layouts given
// in code: the figures a map load prints, the rows of known layouts, a line-of-sight oracle on
// the grid, row widths, the 64 slots and their handles, closed portals, and the layouts the
// build refuses.
#include "matchmod/game/Pvs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/SmallMapFixture.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/support/PortalWorld.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Areas = std::set<int>;

// A square portal in the plane x = at, facing -x (into the area of lower x) unless flipped.
hxWinding SquareAt(float at, bool facesPlusX = false) {
    hxWinding w(4);
    w.SetNumPoints(4);
    const float y[4] = {-8, 8, 8, -8};
    const float z[4] = {0, 0, 16, 16};
    for (int k = 0; k < 4; k++) w[k] = hxVec5(at, y[k], z[k], 0, 0);
    if (facesPlusX) w.ReverseSelf();
    return w;
}

class PvsTest : public SmallMapFixture {
protected:
    void SetUp() override {
        SmallMapFixture::SetUp();
        decls.DefineEntity("pvs_sync", {{"spawnclass", "hxStaticEntity"}});
        // The default box room's wall panels and its speaker.
        decls.DefineEntity("func_static", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("speaker", {{"spawnclass", "hxSound"}});
    }
    hxPVS& Pvs() { return gameLocal.gamePVS; }
    std::string LoadTestMap(const std::string& name) {
        PutTestMap(name);
        return Load(("maps/pvs/" + name).c_str());
    }
    static Areas RowOf(const hxPVS& pvs, int area) {
        Areas out;
        const uint32_t* row = pvs.AreaRow(area);
        for (int b = 0; row != nullptr && b < pvs.AreaCount(); b++) {
            if ((row[b >> 5] >> (b & 31)) & 1u) out.insert(b);
        }
        return out;
    }
    static Areas SlotAreas(const hxPVS& pvs, hxPVSHandle handle) {
        Areas out;
        for (int b = 0; b < pvs.AreaCount(); b++) {
            if (pvs.InCurrentPVS(handle, b)) out.insert(b);
        }
        return out;
    }
    // The printed lines in order, whole lines; MSEC_LINE stands for the build's time, whatever it is.
    void ExpectLinesInOrder(const std::vector<std::string>& lines) {
        const std::string& text = TestCommon().printed;
        size_t at = 0;
        for (const std::string& line : lines) {
            if (line == MSEC_LINE) {
                const std::string tail = " msec to calculate PVS\n";
                const size_t found = text.find(tail, at);
                ASSERT_NE(found, std::string::npos) << text;
                const size_t start = text.rfind('\n', found) + 1;
                const std::string figure = text.substr(start, found - start);
                EXPECT_EQ(figure.find_first_not_of(" 0123456789"), std::string::npos) << figure;
                EXPECT_GE(figure.size(), 5u) << figure;
                at = found + tail.size();
                continue;
            }
            const size_t found = text.find("\n" + line + "\n", at > 0 ? at - 1 : 0);
            ASSERT_NE(found, std::string::npos) << line << "\n" << text;
            at = found + line.size() + 2;
        }
    }
    static constexpr const char* MSEC_LINE = "<msec>";
};

// =============================================================================================
// The build
// =============================================================================================

TEST_F(PvsTest, MapLoadPrintsTheBuildFigures) {
    const std::string msec = MSEC_LINE;
    ASSERT_EQ(LoadTestMap("joined"), "");
    ExpectLinesInOrder({"    0 bytes passage memory used to build PVS", msec, "    2 areas", "    2 portals",
                        "    2 areas visible on average", "    8 bytes PVS data"});
    gameLocal.ShutdownMap();

    // The default box room, as the default pak holds it: one area, no portals.
    PutDefaultBoxRoom();
    TestCommon().Clear();
    ASSERT_EQ(Load("maps/mp/boxroom"), "");
    ExpectLinesInOrder({"    0 bytes passage memory used to build PVS", msec, "    1 areas", "    0 portals",
                        "    0 areas visible on average", "    4 bytes PVS data"});
    EXPECT_EQ(RowOf(Pvs(), 0), Areas({0}));
}

// The build of a map's load shows the loading line again every 64 portals or areas of each pass,
// so the engine's load update (and a loading client's keep-alive) runs through a long build.
TEST_F(PvsTest, AMapsBuildShowsTheLoadingLineAgainAsItGoes) {
    hxRecordingNetworkSystem net;
    hxNetworkSystem* saved = networkSystem;
    networkSystem = &net;
    const std::string error = LoadTestMap("grid");
    networkSystem = saved;
    ASSERT_EQ(error, "");
    const int portals = Pvs().PortalCount();
    ASSERT_EQ(portals, 960);
    // The load's own lines (the map, then its collision step: this test has no language table),
    // then the last again through the build: two passes over the portals for the front sets, one
    // for the passages, one for the flood, and one over the 256 areas.
    const size_t again = 4 * (960 / 64) + 256 / 64;
    std::vector<std::string> expected(2 + again, "#str_107668");
    expected[0] = "maps/pvs/grid";
    EXPECT_EQ(net.loadingInfo, expected);
}

TEST_F(PvsTest, RowsOfTheTestMaps) {
    const struct {
        const char* map;
        std::vector<Areas> rows;
    } cases[] = {
        {"joined", {{0, 1}, {0, 1}}},
        // A and C lie in the plane of B's top wall: neither sees the other.
        {"u", {{0, 1}, {0, 1, 2}, {1, 2}}},
        // Around the square: a line from A bends through B into C but no further; D is beside A
        // with no door.
        {"ring", {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3}}},
        // No portals: every row stays whole.
        {"apart", {{0, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        ASSERT_EQ(LoadTestMap(c.map), "");
        ASSERT_EQ(Pvs().AreaCount(), int(c.rows.size()));
        for (size_t a = 0; a < c.rows.size(); a++) EXPECT_EQ(RowOf(Pvs(), int(a)), c.rows[a]) << "area " << a;
        gameLocal.ShutdownMap();
    }
}

TEST_F(PvsTest, UnjoinedRoomsSeeOnlyThemselvesThroughTheirPortals) {
    ASSERT_EQ(LoadTestMap("apart"), "");
    for (int area = 0; area < 2; area++) {
        const hxPVSHandle handle = Pvs().AllocCurrentPVS(area, PVS_DEFAULT);
        EXPECT_EQ(SlotAreas(Pvs(), handle), Areas({area}));
        Pvs().FreeCurrentPVS(handle);
    }
    // The origin is in room A, with every spawn spot.
    EXPECT_EQ(Pvs().PointArea(hxVec3(0, 0, 0)), 0);
    const hxPVSHandle atOrigin = Pvs().AllocViewPVS(hxBounds(hxVec3(0, 0, 0)));
    EXPECT_EQ(SlotAreas(Pvs(), atOrigin), Areas({0}));
    Pvs().FreeCurrentPVS(atOrigin);
}

// Geometry of the generated grid (scripts/make_test_maps.py): cells 528 apart, rooms 512 wide,
// doorways 128 wide centred in each wall, room (i, j) is area 16 j + i and centred at 528 (i, j).
constexpr int GRID = 16;
constexpr double PITCH = 528.0;
constexpr double HALF_ROOM = 256.0;
// The portals are the doorways in the plane of the wall's middle; a line that crosses that plane
// a unit inside one goes through it.
constexpr double DOOR_REACH = 64.0 - 1.0;

// The rooms a straight line at doorway height passes through from (x, y) along (dx, dy), until a
// wall stops it or it leaves the grid.
std::vector<int> RoomsAlong(double x, double y, double dx, double dy) {
    int i = int(std::floor((x + PITCH / 2) / PITCH));
    int j = int(std::floor((y + PITCH / 2) / PITCH));
    std::vector<int> rooms{j * GRID + i};
    for (;;) {
        // The next wall middle along each axis.
        const double tx = dx > 0 ? ((i * PITCH + PITCH / 2) - x) / dx : dx < 0 ? ((i * PITCH - PITCH / 2) - x) / dx : 1e30;
        const double ty = dy > 0 ? ((j * PITCH + PITCH / 2) - y) / dy : dy < 0 ? ((j * PITCH - PITCH / 2) - y) / dy : 1e30;
        const double t = std::min(tx, ty);
        x += dx * t;
        y += dy * t;
        if (tx < ty) {
            if (std::fabs(y - j * PITCH) > DOOR_REACH) break;
            i += dx > 0 ? 1 : -1;
        } else {
            if (std::fabs(x - i * PITCH) > DOOR_REACH) break;
            j += dy > 0 ? 1 : -1;
        }
        if (i < 0 || j < 0 || i >= GRID || j >= GRID) break;
        rooms.push_back(j * GRID + i);
    }
    return rooms;
}

TEST_F(PvsTest, GridRowsHoldEveryRoomALineOfSightReaches) {
    PutTestMap("grid", false);
    ASSERT_TRUE(renderWorld.InitFromMap("maps/pvs/grid"));
    hxPVS pvs;
    pvs.Init(&renderWorld);
    ASSERT_EQ(pvs.AreaCount(), GRID * GRID);
    EXPECT_EQ(pvs.PortalCount(), 2 * 2 * GRID * (GRID - 1));
    EXPECT_TRUE(Printed(" 960 portals\n"));

    std::mt19937 random(34);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int far = 0;
    for (int ray = 0; ray < 4000; ray++) {
        const int i = int(unit(random) * GRID) % GRID;
        const int j = int(unit(random) * GRID) % GRID;
        const double x = i * PITCH + (unit(random) * 2 - 1) * (HALF_ROOM - 1);
        const double y = j * PITCH + (unit(random) * 2 - 1) * (HALF_ROOM - 1);
        const double angle = unit(random) * 2 * M_PI;
        const std::vector<int> rooms = RoomsAlong(x, y, std::cos(angle), std::sin(angle));
        const Areas row = RowOf(pvs, rooms[0]);
        for (int room : rooms) ASSERT_EQ(row.count(room), 1u) << "room " << room << " seen from " << rooms[0];
        far += rooms.size() > 3;
    }
    EXPECT_GT(far, 100);
    // The flood narrows: no room of the grid sees every other.
    for (int a = 0; a < pvs.AreaCount(); a++) EXPECT_LT(RowOf(pvs, a).size(), size_t(GRID * GRID)) << a;
}

TEST_F(PvsTest, RowsAreWholeWords) {
    const struct {
        int areas;
        int rowBytes;
        const char* size;
    } cases[] = {
        {1, 4, "    4 bytes PVS data\n"},    {32, 4, "  128 bytes PVS data\n"}, {33, 8, "  264 bytes PVS data\n"},
        {64, 8, "  512 bytes PVS data\n"},   {65, 12, "  780 bytes PVS data\n"}, {300, 40, "   11 KB PVS data\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.areas);
        TestCommon().Clear();
        hxPortalWorld world(c.areas);
        hxPVS pvs;
        pvs.Init(&world);
        EXPECT_EQ(pvs.AreaRowBytes(), c.rowBytes);
        EXPECT_TRUE(Printed(c.size)) << TestCommon().printed;
        // The last area's bit, in the row's last word.
        const int last = c.areas - 1;
        const hxPVSHandle reach = pvs.AllocCurrentPVS(last, PVS_REACHABLE_AREAS);
        const hxPVSHandle seen = pvs.AllocCurrentPVS(last, PVS_IGNORE_PORTAL_STATE);
        EXPECT_EQ(SlotAreas(pvs, reach), Areas({last}));
        EXPECT_EQ(SlotAreas(pvs, seen).size(), size_t(c.areas));
    }
    // Portal rows likewise: 32 one-sided portals (a chain of 17 areas) take one word, 33 two.
    for (const auto& [links, rowBytes] : {std::pair{16, 4}, std::pair{17, 8}}) {
        hxPortalWorld world(18);
        for (int a = 0; a < 16; a++) {
            world.AddPortal(a, a + 1, SquareAt(float(a) * 100.0f));
            world.AddPortal(a + 1, a, SquareAt(float(a) * 100.0f, true));
        }
        if (links == 17) world.AddPortal(17, 16, SquareAt(1700.0f, true));
        hxPVS pvs;
        pvs.Init(&world);
        EXPECT_EQ(pvs.PortalCount(), 2 * 16 + (links - 16)) << links;
        EXPECT_EQ(pvs.PortalRowBytes(), rowBytes) << links;
    }
}

TEST_F(PvsTest, BadLayoutsLeaveWholeRowsAndTheMapLoads) {
    // A portal into an area the world does not have.
    {
        hxPortalWorld world(2);
        world.AddPortal(0, 1, SquareAt(0));
        world.AddPortal(1, 5, SquareAt(0, true));
        hxPVS pvs;
        pvs.Init(&world);
        ASSERT_FALSE(TestCommon().warnings.empty());
        EXPECT_NE(TestCommon().warnings.back().find("leads to area 5, outside the map"), std::string::npos)
            << TestCommon().warnings.back();
        EXPECT_EQ(RowOf(pvs, 0), Areas({0, 1}));
        EXPECT_EQ(RowOf(pvs, 1), Areas({0, 1}));
        EXPECT_TRUE(Printed("    2 portals\n"));
    }
    // Areas 0, 1 and 2 along x, joined by two round portals of 71 corners, each facing -x: the
    // passage between them has a plane through every edge of either, 142 in all.
    auto roundPortal = [](float x, const char* areas) {
        std::string text = std::string("71 ") + areas;
        for (int k = 0; k < 71; k++) {
            const double angle = 2 * M_PI * k / 71;
            text += " ( " + std::to_string(x) + " " + std::to_string(64 * std::cos(angle)) + " " +
                    std::to_string(64 + 64 * std::sin(angle)) + " )";
        }
        return text + "\n";
    };
    TestCommon().Clear();
    TestFileSystem().Put("maps/wide.proc", "PROC \"4\" 0 interAreaPortals { 3 2\n" + roundPortal(0, "0 1") + roundPortal(100, "1 2") +
                                               "}\n");
    PutMap("wide", {{{"classname", "worldspawn"}}, {{"classname", "info_player_deathmatch"}}});
    ASSERT_EQ(Load("maps/wide"), "");
    ASSERT_EQ(Pvs().AreaCount(), 3);
    const std::vector<std::string>& warnings = TestCommon().warnings;
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "max passage boundaries."), warnings.end());
    // The passage keeps its first 128 planes and the build goes on to its end.
    EXPECT_NE(TestCommon().printed.find("passage memory used to build PVS"), std::string::npos) << TestCommon().printed;
    for (int a = 0; a < 3; a++) EXPECT_EQ(RowOf(Pvs(), a), Areas({0, 1, 2})) << a;
}

TEST_F(PvsTest, APortalIntoItsOwnAreaEndsTheFlood) {
    // The ring with its first portal turned from A-B into B-B, one corner off its plane: the
    // passage from it back into itself never narrows, and a flood that went through a portal
    // twice would not end.
    std::string text = TestMapText("maps/pvs/ring.proc");
    const std::string from = "4 0 1 ( 264 -64 0 )";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "4 1 1 ( 262 -64 0 )");
    TestFileSystem().Put("maps/loop.proc", text);
    ASSERT_TRUE(renderWorld.InitFromMap("maps/loop"));
    hxPVS pvs;
    pvs.Init(&renderWorld);
    EXPECT_TRUE(Printed("    4 areas\n    6 portals\n"));
    for (int a = 0; a < 4; a++) EXPECT_EQ(RowOf(pvs, a).count(a), 1u) << a;
    // A has no portal left: it sees only itself.
    EXPECT_EQ(RowOf(pvs, 0), Areas({0}));
}

TEST_F(PvsTest, InitAgainFreesEverySlot) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    for (int i = 0; i < 10; i++) Pvs().AllocCurrentPVS(i % 4, PVS_DEFAULT);
    Pvs().Init(&renderWorld);
    for (int i = 0; i < hxPVS::MAX_CURRENT_PVS; i++) EXPECT_EQ(Pvs().AllocCurrentPVS(1, PVS_DEFAULT).index, i);
    // Released, the map has no areas: a slot is still handed out, and nothing is in it.
    hxPVS pvs;
    pvs.Init(&renderWorld);
    pvs.Release();
    const hxPVSHandle handle = pvs.AllocCurrentPVS(1, PVS_DEFAULT);
    EXPECT_EQ(handle.index, 0);
    EXPECT_FALSE(pvs.InCurrentPVS(handle, 1));
}

TEST_F(PvsTest, AWorldWithoutAreasBuildsNothing) {
    hxPortalWorld world(0);
    hxPVS pvs;
    pvs.Init(&world);
    EXPECT_EQ(pvs.AreaCount(), 0);
    EXPECT_FALSE(Printed("PVS data"));
    const int areas[] = {0};
    const hxPVSHandle handle = pvs.AllocCurrentPVS(areas, 1, PVS_REACHABLE_AREAS);
    EXPECT_EQ(handle.index, 0);
    EXPECT_FALSE(pvs.InCurrentPVS(handle, 0));
}

// =============================================================================================
// Current-PVS queries
// =============================================================================================

TEST_F(PvsTest, SixtyFourSlotsThenAnError) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    std::vector<hxPVSHandle> handles;
    for (int i = 0; i < hxPVS::MAX_CURRENT_PVS; i++) handles.push_back(Pvs().AllocCurrentPVS(i % 4, PVS_DEFAULT));
    for (int i = 0; i < hxPVS::MAX_CURRENT_PVS; i++) EXPECT_EQ(handles[size_t(i)].index, i);
    EXPECT_THROW(Pvs().AllocCurrentPVS(2, PVS_DEFAULT), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxPVS::AllocCurrentPVS: no free PVS left");
    EXPECT_THROW(Pvs().MergeCurrentPVS(handles[0], handles[1]), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxPVS::AllocCurrentPVS: no free PVS left");
    // The refused allocations touched no row.
    EXPECT_EQ(SlotAreas(Pvs(), handles[3]), Areas({1, 2, 3}));
    Pvs().FreeCurrentPVS(handles[5]);
    EXPECT_EQ(Pvs().AllocCurrentPVS(0, PVS_DEFAULT).index, 5);
}

TEST_F(PvsTest, CheckValuesOfEachAllocation) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    const int list[] = {1, 2, 3};
    const int outside[] = {-3, 7};
    struct Case {
        const char* name;
        std::function<hxPVSHandle()> alloc;
        int check;
        Areas areas;
    } const table[] = {
        {"one area", [&] { return Pvs().AllocCurrentPVS(2, PVS_DEFAULT); }, 2, {0, 1, 2, 3}},
        {"an area outside", [&] { return Pvs().AllocCurrentPVS(-1, PVS_DEFAULT); }, -1, {}},
        {"a list", [&] { return Pvs().AllocCurrentPVS(list, 3, PVS_IGNORE_PORTAL_STATE); }, 1 ^ 2 ^ 3, {0, 1, 2, 3}},
        {"an empty list", [&] { return Pvs().AllocCurrentPVS(list, 0, PVS_DEFAULT); }, 0, {}},
        {"a list outside", [&] { return Pvs().AllocCurrentPVS(outside, 2, PVS_DEFAULT); }, -3 ^ 7, {}},
        {"a point in D", [&] { return Pvs().AllocCurrentPVS(hxVec3(0, 528, 64), PVS_DEFAULT); }, 3, {1, 2, 3}},
        {"a point in the void", [&] { return Pvs().AllocCurrentPVS(hxVec3(0, 0, -500), PVS_DEFAULT); }, -1, {}},
        // Over the wall between A and D: both rooms.
        {"a box", [&] { return Pvs().AllocCurrentPVS(hxBounds(hxVec3(-8, 250, 8), hxVec3(8, 280, 24)), PVS_DEFAULT); },
         0 ^ 3, {0, 1, 2, 3}},
    };
    for (const Case& c : table) {
        const hxPVSHandle handle = c.alloc();
        EXPECT_EQ(handle.check, c.check) << c.name;
        EXPECT_EQ(SlotAreas(Pvs(), handle), c.areas) << c.name;
        Pvs().FreeCurrentPVS(handle);
    }
    const hxPVSHandle a = Pvs().AllocCurrentPVS(0, PVS_DEFAULT);
    const hxPVSHandle d = Pvs().AllocCurrentPVS(3, PVS_DEFAULT);
    const hxPVSHandle merged = Pvs().MergeCurrentPVS(a, d);
    EXPECT_EQ(merged.check, 0 ^ 3);
    EXPECT_EQ(SlotAreas(Pvs(), merged), Areas({0, 1, 2, 3}));
    // The sources stay taken.
    EXPECT_EQ(merged.index, 2);
    EXPECT_EQ(SlotAreas(Pvs(), a), Areas({0, 1, 2}));
}

TEST_F(PvsTest, InvalidHandlesAreErrors) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    const hxPVSHandle good = Pvs().AllocCurrentPVS(1, PVS_DEFAULT);
    const hxPVSHandle badChecks[] = {{-1, 0}, {64, 0}, {good.index, good.check + 5}, {-7, 1}};
    const struct {
        const char* message;
        std::function<void(hxPVSHandle)> call;
    } cases[] = {
        {"hxPVS::FreeCurrentPVS: invalid handle", [&](hxPVSHandle h) { Pvs().FreeCurrentPVS(h); }},
        {"hxPVS::InCurrentPVS: invalid handle", [&](hxPVSHandle h) { Pvs().InCurrentPVS(h, 1); }},
        {"hxPVS::InCurrentPVS: invalid handle", [&](hxPVSHandle h) { Pvs().InCurrentPVS(h, hxVec3(0, 0, 64)); }},
        {"hxPVS::MergeCurrentPVS: invalid handle", [&](hxPVSHandle h) { Pvs().MergeCurrentPVS(good, h); }},
        {"hxPVS::DrawCurrentPVS: invalid handle", [&](hxPVSHandle h) { Pvs().DrawCurrentPVS(h, hxVec3(0, 0, 64)); }},
    };
    for (const auto& c : cases) {
        for (const hxPVSHandle& handle : badChecks) {
            TestCommon().Clear();
            EXPECT_THROW(c.call(handle), hxException) << c.message << " " << handle.index;
            ASSERT_FALSE(TestCommon().errors.empty());
            EXPECT_EQ(TestCommon().errors.back(), c.message);
        }
    }
    EXPECT_TRUE(Pvs().InCurrentPVS(good, 1));
}

TEST_F(PvsTest, FreeingTwicePassesAndLeavesTheSlotFree) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    const hxPVSHandle handle = Pvs().AllocCurrentPVS(1, PVS_DEFAULT);
    Pvs().FreeCurrentPVS(handle);
    TestCommon().Clear();
    Pvs().FreeCurrentPVS(handle);
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_EQ(Pvs().AllocCurrentPVS(2, PVS_DEFAULT).index, handle.index);
}

TEST_F(PvsTest, ClosedPortalsForEachType) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    // Portals 1 A-B, 2 B-C, 3 C-D; areas A 0, B 1, C 2, D 3.
    const struct {
        int closed;
        int blockingBits;
        int source;
        hxPVSType type;
        Areas areas;
    } cases[] = {
        {0, 0, 0, PVS_DEFAULT, {0, 1, 2}},
        {0, 0, 0, PVS_IGNORE_PORTAL_STATE, {0, 1, 2}},
        // Reachable: D too, which the row of A has not.
        {0, 0, 0, PVS_REACHABLE_AREAS, {0, 1, 2, 3}},
        {2, PS_BLOCK_VIEW, 1, PVS_DEFAULT, {0, 1}},
        {2, PS_BLOCK_VIEW, 1, PVS_IGNORE_PORTAL_STATE, {0, 1, 2, 3}},
        {2, PS_BLOCK_VIEW, 1, PVS_REACHABLE_AREAS, {0, 1}},
        {2, PS_BLOCK_VIEW, 3, PVS_DEFAULT, {2, 3}},
        {2, PS_BLOCK_ALL, 2, PVS_DEFAULT, {2, 3}},
        // Only the view bit closes a portal to sight.
        {2, PS_BLOCK_LOCATION | PS_BLOCK_AIR, 1, PVS_DEFAULT, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        for (int portal = 1; portal <= renderWorld.NumPortals(); portal++) {
            renderWorld.SetPortalState(portal, portal == c.closed ? c.blockingBits : PS_BLOCK_NONE);
        }
        const hxPVSHandle handle = Pvs().AllocCurrentPVS(c.source, c.type);
        EXPECT_EQ(SlotAreas(Pvs(), handle), c.areas) << "closed " << c.closed << " from " << c.source << " type " << c.type;
        Pvs().FreeCurrentPVS(handle);
    }
}

TEST_F(PvsTest, AreaListsPassOverAreasOutsideTheMap) {
    ASSERT_EQ(LoadTestMap("ring"), "");
    // The first listed areas are outside: the list still gives D's PVS, reading no row past the
    // last area.
    const int sources[] = {-5, 99, 4, 3};
    const hxPVSHandle handle = Pvs().AllocCurrentPVS(sources, 4, PVS_DEFAULT);
    EXPECT_EQ(handle.check, -5 ^ 99 ^ 4 ^ 3);
    EXPECT_EQ(SlotAreas(Pvs(), handle), Areas({1, 2, 3}));
    const int tests[] = {-1, 50, 0, 2};
    EXPECT_TRUE(Pvs().InCurrentPVS(handle, tests, 4));
    EXPECT_FALSE(Pvs().InCurrentPVS(handle, tests, 3));
    EXPECT_FALSE(Pvs().InCurrentPVS(handle, tests, 0));
    EXPECT_FALSE(Pvs().InCurrentPVS(handle, 4));
    EXPECT_FALSE(Pvs().InCurrentPVS(handle, -1));
}

}  // namespace
