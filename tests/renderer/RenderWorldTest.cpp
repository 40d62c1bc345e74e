// The render world's areas and portals from a map's render-geometry file: a point's area through
// the area tree, connections through portals and their states, one area without the file, and
// damaged files that fall back to one area with a warning.
#include "baselib/Exception.h"
#include "renderer/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Areas 0 (-200 < x <= 0), 1 (0 < x <= 100), 2 (x > 100) and 3 (unreached by the tree); solid
// at x <= -200. Portal 1 joins 0 and 1, portal 2 joins 1 and 2.
const char kFourAreas[] =
    "PROC \"4\"\n1234\n"
    "model { /* name = */ \"_area0\" /* numSurfaces = */ 0 }\n"
    "interAreaPortals { 4 2\n"
    "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )\n"
    "4 1 2 ( 100 -8 0 ) ( 100 8 0 ) ( 100 8 8 ) ( 100 -8 8 )\n}\n"
    "nodes { 3\n"
    "( 1 0 0 200 ) 1 0\n"
    "( 1 0 0 0 ) 2 -1\n"
    "( 1 0 0 -100 ) -3 -2\n}\n";

// Loads small render-geometry texts from a file system in memory into a world and asks it about
// areas, portals and definitions. InitFromMap has three outcomes here: a good file gives its
// areas, a missing one gives a single area and still returns true, and a damaged one gives a
// single area, a warning and false. Each test has its own world, but the files and the message log
// are shared, so SetUp empties both. Several tests load more than once into the same world, which
// must drop all that the previous map left.
class RenderWorldTest : public testing::Test {
protected:
    void SetUp() override {
        TestFileSystem().Clear();
        TestCommon().Clear();
    }
    void TearDown() override { TestFileSystem().Clear(); }

    hxRenderWorldLocal world;
};

TEST_F(RenderWorldTest, AreasAndPortalsOfTheGeometryFile) {
    // In a node a positive child is another node, 0 is solid and a negative child n is area -1 -
    // n; the first child is taken where the plane's distance is above 0. For x = 150 node 0 gives
    // 350 and leads to node 1, which gives 150 and leads to node 2, which gives 50 and leads to
    // -3, area 2.
    TestFileSystem().Put("maps/four.proc", kFourAreas);
    ASSERT_TRUE(world.InitFromMap("maps/four.map"));
    // The count comes from the portal section's header, since the text has a model for area 0
    // alone and the tree never reaches area 3.
    EXPECT_EQ(world.NumAreas(), 4);
    EXPECT_EQ(world.NumPortals(), 2);
    const struct {
        float x;
        int area;
    } points[] = {{-300, -1}, {-200, -1}, {-50, 0}, {0, 0}, {50, 1}, {100, 1}, {150, 2}};
    // A point on a plane has distance 0 and takes the second child: x = 100 falls in area 1, x = 0
    // in area 0, and x = -200 in the solid, reported as -1.
    for (const auto& p : points) EXPECT_EQ(world.PointInArea(hxVec3(p.x, 0, 0)), p.area) << p.x;

    // No portal joins 0 and 2 directly, so the answer needs the walk through area 1. An area is
    // connected with itself, and area numbers out of range are connected with nothing.
    EXPECT_TRUE(world.AreAreasConnected(0, 2, PS_BLOCK_LOCATION));
    EXPECT_TRUE(world.AreAreasConnected(2, 2, PS_BLOCK_LOCATION));
    EXPECT_FALSE(world.AreAreasConnected(0, 3, PS_BLOCK_LOCATION));
    EXPECT_FALSE(world.AreAreasConnected(-1, 0, PS_BLOCK_LOCATION));
    EXPECT_FALSE(world.AreAreasConnected(0, 4, PS_BLOCK_LOCATION));
    // States are bit sets, and a portal stops the walk only for the kind asked about: blocking the
    // view leaves location connected, while PS_BLOCK_ALL stops both.
    world.SetPortalState(2, PS_BLOCK_VIEW);
    EXPECT_EQ(world.GetPortalState(2), PS_BLOCK_VIEW);
    EXPECT_TRUE(world.AreAreasConnected(0, 2, PS_BLOCK_LOCATION));
    EXPECT_FALSE(world.AreAreasConnected(0, 2, PS_BLOCK_VIEW));
    world.SetPortalState(2, PS_BLOCK_ALL);
    EXPECT_FALSE(world.AreAreasConnected(2, 0, PS_BLOCK_LOCATION));
    // Portal 1 is still open, so only the way through portal 2 has closed.
    EXPECT_TRUE(world.AreAreasConnected(1, 0, PS_BLOCK_LOCATION));
    // Portals are numbered from 1; others are ignored.
    world.SetPortalState(0, PS_BLOCK_ALL);
    world.SetPortalState(3, PS_BLOCK_ALL);
    // Asking for a number out of range answers PS_BLOCK_NONE. Portal 1 is read as well, to show
    // that the two ignored calls did not land on a neighbour.
    EXPECT_EQ(world.GetPortalState(0), PS_BLOCK_NONE);
    EXPECT_EQ(world.GetPortalState(1), PS_BLOCK_NONE);
}

TEST_F(RenderWorldTest, EachAreaListsItsPortalsFacingIntoIt) {
    TestFileSystem().Put("maps/four.proc", kFourAreas);
    ASSERT_TRUE(world.InitFromMap("maps/four"));
    // Each portal is listed in both areas it joins: portal 1 under 0 and 1, portal 2 under 1 and
    // 2. Area 1 thus has two, and area 3 none.
    const int counts[] = {1, 2, 1, 0};
    for (int area = 0; area < 4; area++) EXPECT_EQ(world.NumPortalsInArea(area), counts[area]) << area;
    world.SetPortalState(2, PS_BLOCK_VIEW);
    const struct {
        int area;
        int index;
        int into;
        int handle;
        int blockingBits;
        float inside;   // x of a point of the area asked for
    } cases[] = {
        {0, 0, 1, 1, PS_BLOCK_NONE, -50}, {1, 0, 0, 1, PS_BLOCK_NONE, 50}, {1, 1, 2, 2, PS_BLOCK_VIEW, 50},
        {2, 0, 1, 2, PS_BLOCK_VIEW, 150},
    };
    for (const auto& c : cases) {
        const hxAreaPortal portal = world.GetPortalInto(c.area, c.index);
        // The pair is given from the asker's side: the area asked for comes first and the one
        // behind the portal second, whatever their order in the file.
        EXPECT_EQ(portal.areas[0], c.area);
        EXPECT_EQ(portal.areas[1], c.into);
        EXPECT_EQ(portal.portalHandle, c.handle);
        EXPECT_EQ(portal.blockingBits, c.blockingBits);
        ASSERT_NE(portal.w, nullptr);
        ASSERT_EQ(portal.w->GetNumPoints(), 4);
        hxPlane plane;
        portal.w->GetPlane(plane);
        // The same portal is wound the opposite way for each of its two areas. Portal 1 lies at x
        // = 0: seen from area 0 its plane faces -x, so x = -50 is at distance +50, and seen from
        // area 1 it faces +x, so x = 50 is at +50 too. Height 4 is the middle of the opening.
        EXPECT_GT(plane.Distance(hxVec3(c.inside, 0, 4)), 0.0f) << c.area << " " << c.index;
    }

    // A bad area here only warns and counts as having no portals, unlike GetPortalInto below,
    // which raises an error.
    EXPECT_EQ(world.NumPortalsInArea(4), 0);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("hxRenderWorld::NumPortalsInArea: bad areanum 4 (min: 0, max: 3)"),
              std::string::npos)
        << TestCommon().warnings.back();
    const struct {
        int area;
        int index;
        const char* error;
    } bad[] = {{-1, 0, "hxRenderWorld::GetPortal: areaNum > numAreas"},
               {4, 0, "hxRenderWorld::GetPortal: areaNum > numAreas"},
               {1, 2, "hxRenderWorld::GetPortal: portalNum > numPortals"},
               {3, 0, "hxRenderWorld::GetPortal: portalNum > numPortals"},
               {0, -1, "hxRenderWorld::GetPortal: portalNum > numPortals"}};
    for (const auto& b : bad) {
        TestCommon().Clear();
        // The error reaches the caller as an exception, with its text already logged. Negative
        // numbers get the same messages as numbers that are too large, and area 3 refuses even
        // index 0 because its list is empty.
        EXPECT_THROW(world.GetPortalInto(b.area, b.index), hxException) << b.area << " " << b.index;
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_EQ(TestCommon().errors.back(), b.error);
    }
}

TEST_F(RenderWorldTest, ABoxTouchesTheAreasOfTheTreeItReaches) {
    TestFileSystem().Put("maps/four.proc", kFourAreas);
    ASSERT_TRUE(world.InitFromMap("maps/four"));
    const struct {
        float from;
        float to;
        int maxAreas;
        std::vector<int> areas;
    } cases[] = {
        {-50, -50, 4, {0}},
        {-10, 10, 4, {0, 1}},
        // On the boundary between two areas: both.
        {0, 0, 4, {0, 1}},
        {-300, 300, 4, {0, 1, 2}},
        {-300, 300, 2, {0, 1}},
        {-300, 300, 0, {}},
        {-400, -300, 4, {}},
    };
    for (const auto& c : cases) {
        // Filled with -9, which is no area number, so that a write past the returned count shows
        // in the last check of the loop.
        int areas[4] = {-9, -9, -9, -9};
        // The tree's planes all cut along x, so only the box's x range decides the result; y and z
        // just give it some size.
        const int count = world.CollectAreasInBounds(hxBounds(hxVec3(c.from, -1, 0), hxVec3(c.to, 1, 4)), areas, c.maxAreas);
        std::vector<int> found(areas, areas + count);
        // Sorting hides the order in which areas are found, but not which ones are kept when room
        // runs out: with a limit of 2 the box over everything must give 0 and 1, never 2.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.areas) << c.from << " " << c.to << " max " << c.maxAreas;
        for (int k = count; k < 4; k++) EXPECT_EQ(areas[k], -9);
    }
    // Without the file, one area holds everything.
    ASSERT_TRUE(world.InitFromMap("maps/none"));
    // The box lies a million units out and is flat in x; with a single area there is no tree to
    // fall outside of, so area 0 still answers. The portals of the map loaded before must be gone
    // as well.
    int areas[2] = {-9, -9};
    EXPECT_EQ(world.CollectAreasInBounds(hxBounds(hxVec3(1e6f, 0, 0), hxVec3(1e6f, 1, 1)), areas, 2), 1);
    EXPECT_EQ(areas[0], 0);
    EXPECT_EQ(world.NumPortalsInArea(0), 0);
}

TEST_F(RenderWorldTest, WithoutTheFileTheMapIsOneArea) {
    ASSERT_TRUE(world.InitFromMap("maps/none"));
    EXPECT_EQ(world.NumAreas(), 1);
    EXPECT_EQ(world.PointInArea(hxVec3(12345, -7, 3)), 0);
    // An area reaches itself whatever the blocking bits, as no portal is crossed. Area 1 does not
    // exist here, so even PS_BLOCK_NONE does not connect it.
    EXPECT_TRUE(world.AreAreasConnected(0, 0, PS_BLOCK_ALL));
    EXPECT_FALSE(world.AreAreasConnected(0, 1, PS_BLOCK_NONE));
    EXPECT_EQ(world.NumPortals(), 0);
    // The tree alone gives the area count.
    TestFileSystem().Put("maps/tree.proc", "PROC \"4\" 0 nodes { 1 ( 0 0 1 0 ) -2 -1 }");
    ASSERT_TRUE(world.InitFromMap("maps/tree"));
    // The highest area in the tree sets the count: child -2 is area 1, so there are 1 + 1 = 2. The
    // plane faces +z, which puts z = 5 in area 1 and z = -5 in area 0.
    EXPECT_EQ(world.NumAreas(), 2);
    EXPECT_EQ(world.PointInArea(hxVec3(0, 0, 5)), 1);
    EXPECT_EQ(world.PointInArea(hxVec3(0, 0, -5)), 0);
}

TEST_F(RenderWorldTest, DamagedFilesAreOneAreaWithAWarning) {
    // Each body follows a valid start, so that the part in the body is what gets refused. In the
    // first, node 1 names itself as its front child: a walk for x = 5 would never end. Child
    // -2147483648 would be area 2147483647, where one more for the count overflows an int.
    const std::string head = "PROC \"4\" 0 ";
    const char* const bodies[] = {
        "nodes { 2 ( 1 0 0 0 ) 1 -1 ( 1 0 0 0 ) 1 -2 }",              // a node that leads back to itself
        "nodes { 2 ( 1 0 0 0 ) 5 -1 ( 1 0 0 0 ) -1 -2 }",             // a child past the tree
        "nodes { 999999999 ( 1 0 0 0 ) -1 -1 }",                      // a count the file cannot hold
        "nodes { 1 ( 1 0 0 0 ) -99999999 -1 }",                       // an area the file cannot hold
        "nodes { 1 ( 1 0 0 0 ) -2147483648 -1 }",
        "interAreaPortals { 2 1 4 0 7 ( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) }",   // an area past the count
        "interAreaPortals { 1 0 } nodes { 1 ( 1 0 0 0 ) -3 -1 }",     // a tree area past the count
        "interAreaPortals { 2 1 4 0 1 ( 0 0 0 ) }",                   // a portal cut short
        "mystery { }",
    };
    for (const char* body : bodies) {
        TestFileSystem().Put("maps/bad.proc", head + body);
        // Emptied for each body, so that the warning checked last belongs to this file and not to
        // the one before.
        TestCommon().Clear();
        // The load reports failure, yet the world must stay usable: one area, no portals and each
        // point in area 0, with nothing kept from the part read before the damage.
        EXPECT_FALSE(world.InitFromMap("maps/bad")) << body;
        EXPECT_EQ(world.NumAreas(), 1) << body;
        EXPECT_EQ(world.NumPortals(), 0) << body;
        EXPECT_EQ(world.PointInArea(hxVec3(5, 5, 5)), 0) << body;
        ASSERT_FALSE(TestCommon().warnings.empty()) << body;
        EXPECT_NE(TestCommon().warnings.back().find("maps/bad.proc is damaged; the map is one area"), std::string::npos)
            << TestCommon().warnings.back();
    }
}

}  // namespace

namespace {

// Handles are slots in a table that the caller keeps and the world may reuse, so a stale handle
// can come to name a newer definition.
TEST(RenderWorldDefsTest, DefinitionsAreCopiesByHandle) {
    hxRenderWorldLocal world;
    hxRenderEntityParms parms;
    parms.entityNum = 7;
    parms.origin = hxVec3(1, 2, 3);
    const int first = world.CreateEntityDef(parms);
    parms.entityNum = 8;
    const int second = world.CreateEntityDef(parms);
    EXPECT_NE(first, second);
    // The world keeps its own copy: a later change of the game's record does not reach it.
    EXPECT_EQ(world.EntityDefRecord(first)->entityNum, 7);
    parms.origin = hxVec3(9, 9, 9);
    // An update replaces the record under the handle. The first definition still has its old
    // origin, so the two share no storage.
    world.UpdateEntityDef(second, parms);
    EXPECT_EQ(world.EntityDefRecord(second)->origin, hxVec3(9, 9, 9));
    EXPECT_EQ(world.EntityDefRecord(first)->origin, hxVec3(1, 2, 3));
    // A freed handle names nothing until it is given out again, lowest first.
    world.FreeEntityDef(first);
    EXPECT_EQ(world.EntityDefRecord(first), nullptr);
    // Counts the definitions that are alive, not the slots: two were created and one freed.
    EXPECT_EQ(world.NumEntityDefs(), 1);
    // Updating a freed handle must not bring it back, which the unchanged count shows; only a
    // create fills the slot again.
    world.UpdateEntityDef(first, parms);   // nothing to update
    EXPECT_EQ(world.NumEntityDefs(), 1);
    EXPECT_EQ(world.CreateEntityDef(parms), first);
    // One handle below the range and one beyond it: reading gives null and freeing does nothing.
    for (int bad : {-1, 99}) {
        EXPECT_EQ(world.EntityDefRecord(bad), nullptr);
        world.FreeEntityDef(bad);
    }

    hxRenderLightParms light;
    light.lightRadius = hxVec3(300, 300, 300);
    // Lights follow the same rule: the record is read back through its handle, and the count
    // returns to 0 when it is freed.
    const int lightHandle = world.CreateLightDef(light);
    EXPECT_EQ(world.LightDefRecord(lightHandle)->lightRadius, hxVec3(300, 300, 300));
    world.FreeLightDef(lightHandle);
    EXPECT_EQ(world.NumLightDefs(), 0);

    // No renderer runs: effects are refused and end at once.
    hxRenderEffectParms effect;
    EXPECT_EQ(world.CreateEffectDef(effect, 0), -1);
    // True tells the caller that the effect is over, so code that waits for its end does not wait
    // for an effect that was never created.
    EXPECT_TRUE(world.UpdateEffectDef(-1, effect, 16));
}

}  // namespace
