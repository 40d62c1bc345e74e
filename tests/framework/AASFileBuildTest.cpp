// The box compiler's flights: between fly cells that no walk joins, a flight crosses level at the
// bottom of the shared opening when the agent fits through it; cells not open to fliers, openings
// too low for the agent and plain walks get none.
#include "framework/AASFileBuild.h"
#include "framework/AASFileLocal.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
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
        // Flights join the cells into one cluster, as the walks off the ledge alone would not.
        if (c.fly && c.upFlights == 1) {
            EXPECT_EQ(file.AreaAt(1).cluster, file.AreaAt(3).cluster) << c.what;
        }
    }
}

}  // namespace
