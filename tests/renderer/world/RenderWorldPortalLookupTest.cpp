// Finding the portal a box touches: a door's bounds across a portal's winding find that portal,
// the first of two it touches wins, and a box clear of every winding or a world without the
// geometry file finds none.
#include "baselib/geometry/Bounds.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace {

// Areas 0 (x <= 0), 1 (0 < x <= 100) and 2 (x > 100); portal 1 at x = 0 and portal 2 at x = 100,
// each 16 wide on y and 8 tall.
const char kThreeAreas[] =
    "PROC \"4\"\n1234\n"
    "interAreaPortals { 3 2\n"
    "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )\n"
    "4 1 2 ( 100 -8 0 ) ( 100 8 0 ) ( 100 8 8 ) ( 100 -8 8 )\n}\n"
    "nodes { 2\n"
    "( 1 0 0 0 ) 1 -1\n"
    "( 1 0 0 -100 ) -3 -2\n}\n";

// Loading reads the renderer's variables through their static handles: the system behind them is
// started here, not left to whichever suite ran before.
class RenderWorldPortalLookupTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
};

TEST_F(RenderWorldPortalLookupTest, ABoxFindsThePortalWhoseWindingItTouches) {
    TestFileSystem().Clear();
    TestCommon().Clear();
    TestFileSystem().Put("maps/three.proc", kThreeAreas);
    hxRenderWorldLocal world;
    ASSERT_TRUE(world.InitFromMap("maps/three.map"));
    ASSERT_EQ(world.NumPortals(), 2);
    const struct {
        const char* what;
        hxBounds box;
        int portal;
    } cases[] = {
        {"a door across the first", hxBounds(hxVec3(-4, -8, 0), hxVec3(4, 8, 8)), 1},
        {"a door across the second", hxBounds(hxVec3(96, -4, 2), hxVec3(104, 4, 6)), 2},
        {"a box over both: the first", hxBounds(hxVec3(-10, -10, 0), hxVec3(110, 10, 8)), 1},
        {"clear of both", hxBounds(hxVec3(40, -8, 0), hxVec3(60, 8, 8)), 0},
        {"above the windings", hxBounds(hxVec3(-4, -8, 20), hxVec3(4, 8, 30)), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(world.FindPortalByBounds(c.box), c.portal) << c.what;

    hxRenderWorldLocal bare;
    bare.InitFromMap("maps/none.map");
    EXPECT_EQ(bare.FindPortalByBounds(hxBounds(hxVec3(-4, -8, 0), hxVec3(4, 8, 8))), 0);
    TestFileSystem().Clear();
}

}  // namespace
