// The render world's map geometry and its area and portal queries: the ".proc" sections and
// their faults, the retained map, the area tree, connectivity and its flood, each area's
// portals, the visibility flood, and connectivity against a breadth-first search.
#include "baselib/Exception.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVar.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// Empty area models for areas 0 .. count - 1.
std::string AreaModels(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "model { \"_area" + std::to_string(i) + "\" 0 0 }\n";
    return text;
}

// Areas 0 (-200 < x <= 0), 1 (0 < x <= 100), 2 (x > 100) and 3 (unreached by the tree); solid
// at x <= -200. Portal 1 joins 0 and 1, portal 2 joins 1 and 2.
const std::string kFourAreas = "PROC \"4\"\n1234\n" + AreaModels(4) +
                               "interAreaPortals { 4 2\n"
                               "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )\n"
                               "4 1 2 ( 100 -8 0 ) ( 100 8 0 ) ( 100 8 8 ) ( 100 -8 8 )\n}\n"
                               "nodes { 3\n"
                               "( 1 0 0 200 ) 1 0\n"
                               "( 1 0 0 0 ) 2 -1\n"
                               "( 1 0 0 -100 ) -3 -2\n}\n";

class RenderWorldTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
    }
    void TearDown() override {
        world.reset();
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    hxRenderWorldLocal& World() { return *world; }
    // Loads the text as maps/<name>.proc; the error text when a load error ended it.
    std::string Load(const std::string& name, const std::string& text, bool* result = nullptr, uint32_t time = 1) {
        TestFileSystem().Put("maps/" + name + ".proc", text, time);
        try {
            const bool loaded = world->InitFromMap(("maps/" + name).c_str());
            if (result != nullptr) *result = loaded;
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }

    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
};

// The area of a point is the leaf the plain walk of the tree reaches, whatever the planes (on an
// axis with unit or other scales, tilted, a negative zero coefficient), wherever the leaves lie
// (solid and areas at odd and even depths), on the planes themselves and for points that are not
// finite.
TEST_F(RenderWorldTest, PointInAreaMatchesThePlainWalkOfTheTree) {
    const std::string text = "PROC \"4\"\n1234\n" + AreaModels(4) +
                             "interAreaPortals { 4 2\n"
                             "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )\n"
                             "4 1 2 ( 100 -8 0 ) ( 100 8 0 ) ( 100 8 8 ) ( 100 -8 8 )\n}\n"
                             "nodes { 7\n"
                             "( 1 0 0 0 ) 1 2\n"
                             "( 0 -1 0 50 ) 3 -1\n"
                             "( 0.6 0.8 0 -10 ) 4 0\n"
                             "( 0 0 0.5 -4 ) -2 5\n"
                             "( -0 0 1 0 ) -3 6\n"
                             "( 0 1 -0 -20 ) -4 0\n"
                             "( 1 1 1 5 ) -1 -2\n}\n";
    ASSERT_EQ(Load("walk", text), "");
    const std::vector<hxAreaNode>& nodes = World().AreaNodes();
    ASSERT_EQ(nodes.size(), 7u);
    auto walk = [&](const hxVec3& p) {
        int n = 0;
        do {
            n = nodes[size_t(n)].plane.Distance(p) > 0.0f ? nodes[size_t(n)].children[0] : nodes[size_t(n)].children[1];
        } while (n > 0);
        return n == 0 ? -1 : -1 - n;
    };
    std::vector<hxVec3> points;
    // Whole and half units, so that many points lie on the planes.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-120, 120);
    for (int i = 0; i < 20000; i++) {
        points.emplace_back(coordinate(random) * 0.5f, coordinate(random) * 0.5f, coordinate(random) * 0.5f);
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (float odd : {inf, -inf, nan}) {
        for (const hxVec3& base : {hxVec3(5, 10, 20), hxVec3(5, 60, 2), hxVec3(-5, 0, 1), hxVec3(-5, 30, -1)}) {
            for (int axis = 0; axis < 3; axis++) {
                hxVec3 p = base;
                p[axis] = odd;
                points.push_back(p);
            }
        }
    }
    std::vector<int> reached(5, 0);
    for (const hxVec3& p : points) {
        const int area = walk(p);
        ASSERT_EQ(World().PointInArea(p), area) << p.x << " " << p.y << " " << p.z;
        reached[size_t(area + 1)]++;
    }
    // Solid and every area are reached.
    for (int count : reached) EXPECT_GT(count, 0);
}

TEST_F(RenderWorldTest, AreasAndPortalsOfTheGeometryFile) {
    bool loaded = false;
    ASSERT_EQ(Load("four", kFourAreas, &loaded), "");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(World().NumAreas(), 4);
    EXPECT_EQ(World().NumPortals(), 2);
    // A point on a plane goes to its negative side.
    const struct {
        float x;
        int area;
    } points[] = {{-300, -1}, {-200, -1}, {-50, 0}, {0, 0}, {50, 1}, {100, 1}, {150, 2}};
    for (const auto& p : points) EXPECT_EQ(World().PointInArea(hxVec3(p.x, 0, 0)), p.area) << p.x;
    // Every area holds its model's entity, and "_area0" is the manager's.
    EXPECT_EQ(World().NumEntityDefs(), 4);
    EXPECT_EQ(World().ActiveAreaReferences(), 4);
    ASSERT_NE(renderModelManager->LookupModelNoDefault("_area0"), nullptr);
    EXPECT_TRUE(renderModelManager->LookupModelNoDefault("_area0")->IsWorldModel());
    // The tree's common areas: node 2 holds areas 2 and 1, node 0 several.
    EXPECT_EQ(World().AreaNodes()[2].commonChildrenArea, -2);
}

TEST_F(RenderWorldTest, ConnectivityFollowsThePortalStates) {
    ASSERT_EQ(Load("four", kFourAreas), "");
    EXPECT_TRUE(World().AreAreasConnected(0, 2, PS_BLOCK_LOCATION));
    EXPECT_TRUE(World().AreAreasConnected(2, 2, PS_BLOCK_LOCATION));
    EXPECT_FALSE(World().AreAreasConnected(0, 3, PS_BLOCK_LOCATION));
    EXPECT_FALSE(World().AreAreasConnected(-1, 0, PS_BLOCK_LOCATION));
    EXPECT_FALSE(World().AreAreasConnected(0, -1, 1));
    // A closed door blocks only its bit.
    World().SetPortalState(2, PS_BLOCK_VIEW);
    EXPECT_EQ(World().GetPortalState(2), PS_BLOCK_VIEW);
    EXPECT_FALSE(World().AreAreasConnected(0, 2, PS_BLOCK_VIEW));
    for (int bit : {2, 4, 8}) EXPECT_TRUE(World().AreAreasConnected(0, 2, bit)) << bit;
    EXPECT_TRUE(World().AreAreasConnected(0, 1, PS_BLOCK_VIEW));
    // Connection 8 is the fourth counter.
    World().SetPortalState(1, 8);
    EXPECT_FALSE(World().AreAreasConnected(0, 1, 8));
    EXPECT_TRUE(World().AreAreasConnected(0, 1, 1));
    World().SetPortalState(2, 0);
    World().SetPortalState(1, 0);
    EXPECT_TRUE(World().AreAreasConnected(0, 2, PS_BLOCK_VIEW));
    EXPECT_TRUE(World().AreAreasConnected(0, 2, 8));
    // Handle 0 is nobody's; the same bits again change nothing.
    World().SetPortalState(0, 7);
    EXPECT_EQ(World().GetPortalState(0), 0);
    World().SetPortalState(1, 0);
    EXPECT_TRUE(World().AreAreasConnected(0, 1, 1));

    const struct {
        int a, b, connection;
        const char* text;
    } errors[] = {{0, 4, 1, "hxRenderWorldLocal::AreAreasConnected: bad parms: 0, 4"},
                  {-2, 0, 1, "hxRenderWorldLocal::AreAreasConnected: bad parms: -2, 0"},
                  {0, 1, 3, "hxRenderWorldLocal::AreasAreConnected: bad connection number: 3"},
                  {0, 1, 0, "hxRenderWorldLocal::AreasAreConnected: bad connection number: 0"},
                  {0, 1, 16, "hxRenderWorldLocal::AreasAreConnected: bad connection number: 16"}};
    for (const auto& e : errors) {
        EXPECT_THROW(World().AreAreasConnected(e.a, e.b, e.connection), hxException) << e.text;
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(e.text), std::string::npos) << TestCommon().LastErrorText();
    }
    EXPECT_THROW(World().SetPortalState(3, 1), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("SetPortalState: bad portal number 3"), std::string::npos);
    EXPECT_THROW(World().GetPortalState(-1), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("GetPortalState: bad portal number -1"), std::string::npos);
}

TEST_F(RenderWorldTest, EachAreaListsItsPortalsLastReadFirst) {
    ASSERT_EQ(Load("four", kFourAreas), "");
    EXPECT_EQ(World().NumPortalsInArea(1), 2);
    EXPECT_EQ(World().NumPortalsInArea(3), 0);
    EXPECT_EQ(World().NumPortalsInArea(4), 0);
    EXPECT_NE(TestCommon().warnings.back().find("hxRenderWorld::NumPortalsInArea: bad areanum 4 (min: 0, max: 3)"),
              std::string::npos);
    // Area 1: portal 2 was read last, so it comes first; each winding faces into the area asked.
    const hxAreaPortal first = World().GetPortal(1, 0);
    EXPECT_EQ(first.portalHandle, 2);
    EXPECT_EQ(first.areas[1], 2);
    const hxAreaPortal second = World().GetPortal(1, 1);
    EXPECT_EQ(second.portalHandle, 1);
    EXPECT_EQ(second.areas[1], 0);
    hxPlane plane;
    second.w->GetPlane(plane);
    EXPECT_GT(plane.Distance(hxVec3(50, 0, 4)), 0.0f);

    hxPortalInfo infos[4];
    EXPECT_EQ(World().GetPortalsOfArea(1, infos, 4), 2);
    EXPECT_EQ(World().GetPortalsOfArea(1, infos, 1), 1);
    EXPECT_EQ(World().GetPortalsOfArea(-1, infos, 4), 0);
    // The walk form gives the same records, step by step or after being reset.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < 2; i++) {
            hxPortalInfo info{};
            World().GetPortalInto(1, i, &info);
            EXPECT_EQ(info.portalHandle, World().GetPortal(1, i).portalHandle);
            EXPECT_EQ(info.w, World().GetPortal(1, i).w);
        }
        World().GetPortalInto(0, 0, nullptr);
    }
    const struct {
        int area, index;
        const char* text;
    } bad[] = {{-1, 0, "hxRenderWorld::GetPortal: areaNum > numAreas"},
               {4, 0, "hxRenderWorld::GetPortal: areaNum > numAreas"},
               {1, 2, "hxRenderWorld::GetPortal: portalNum > numPortals"},
               {3, 0, "hxRenderWorld::GetPortal: portalNum > numPortals"}};
    for (const auto& b : bad) {
        EXPECT_THROW(World().GetPortal(b.area, b.index), hxException);
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(b.text), std::string::npos) << b.area << " " << b.index;
        EXPECT_THROW(World().GetPortalInto(b.area, b.index), hxException);
    }
    // A freed world leaves no walk position behind: the next map's walk starts afresh.
    hxPortalInfo info{};
    World().GetPortalInto(1, 0, &info);
    ASSERT_EQ(Load("four", kFourAreas + " ", nullptr, 2), "");
    World().GetPortalInto(1, 1, &info);
    EXPECT_EQ(info.portalHandle, 1);
}

TEST_F(RenderWorldTest, BoxesCollectTheAreasTheTreeReaches) {
    ASSERT_EQ(Load("four", kFourAreas), "");
    const struct {
        float from, to;
        int maxAreas;
        std::vector<int> areas;   // sorted
    } cases[] = {{-50, -40, 4, {0}}, {-50, 50, 4, {0, 1}}, {-50, 150, 4, {0, 1, 2}}, {-50, 150, 1, {0}},
                 {-400, -300, 4, {}}, {120, 130, 4, {2}}};
    for (const auto& c : cases) {
        int areas[4] = {-9, -9, -9, -9};
        const int count = World().CollectAreasInBounds(hxBounds(hxVec3(c.from, -1, 0), hxVec3(c.to, 1, 4)), areas, c.maxAreas);
        std::vector<int> found(areas, areas + count);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.areas) << c.from << " " << c.to << " max " << c.maxAreas;
        for (int k = count; k < 4; k++) EXPECT_EQ(areas[k], -9);
    }
    EXPECT_EQ(World().FindPortalByBounds(hxBounds(hxVec3(99, -1, 1), hxVec3(100, 1, 2))), 2);
    EXPECT_EQ(World().FindPortalByBounds(hxBounds(hxVec3(-1, 8, 8), hxVec3(0, 9, 9))), 1);   // touching
    EXPECT_EQ(World().FindPortalByBounds(hxBounds(hxVec3(40, 40, 40), hxVec3(50, 50, 50))), 0);
}

TEST_F(RenderWorldTest, VisibilityFloodsThroughOpenPortalsFacingTheOrigin) {
    ASSERT_EQ(Load("four", kFourAreas), "");
    std::vector<uint8_t> seen(4, 0);
    World().FindAreaVisibility(hxVec3(50, 0, 4), -1, seen.data());
    EXPECT_EQ(seen, std::vector<uint8_t>({1, 1, 1, 1}));
    seen.assign(4, 0);
    World().FindAreaVisibility(hxVec3(-50, 0, 4), 0, seen.data());
    EXPECT_EQ(seen, std::vector<uint8_t>({1, 1, 1, 0}));
    World().SetPortalState(1, PS_BLOCK_VIEW);
    seen.assign(4, 0);
    World().FindAreaVisibility(hxVec3(-50, 0, 4), 0, seen.data());
    EXPECT_EQ(seen, std::vector<uint8_t>({1, 0, 0, 0}));
    World().SetPortalState(1, 0);
    // Portal 2 seen from x = 150 faces area 2; an origin far behind portal 1's side in area 1 is not passed.
    seen.assign(4, 0);
    World().FindAreaVisibility(hxVec3(150, 0, 4), 2, seen.data());
    EXPECT_EQ(seen, std::vector<uint8_t>({1, 1, 1, 0}));
    seen.assign(4, 0);
    World().FindAreaVisibility(hxVec3(-50, 0, 4), 2, seen.data());
    EXPECT_EQ(seen, std::vector<uint8_t>({0, 0, 1, 0}));
}

TEST_F(RenderWorldTest, AMissingFileFailsWithTheOneAreaWorld) {
    bool loaded = true;
    ASSERT_EQ(Load("four", kFourAreas), "");
    TestCommon().Clear();
    ASSERT_EQ(World().InitFromMap("maps/none"), false);
    EXPECT_NE(TestCommon().printed.find("hxRenderWorldLocal::InitFromMap: maps/none.proc not found"), std::string::npos);
    EXPECT_EQ(World().NumAreas(), 1);
    EXPECT_EQ(World().NumPortals(), 0);
    EXPECT_EQ(World().PointInArea(hxVec3(12345, -7, 3)), 0);
    EXPECT_EQ(World().NumEntityDefs(), 0);
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("_area1"), nullptr);
    // The empty name is the one-area world and no failure.
    EXPECT_TRUE(World().InitFromMap(""));
    EXPECT_EQ(World().NumAreas(), 1);
    ASSERT_EQ(World().AreaNodes().size(), 1u);
    EXPECT_EQ(World().AreaNodes()[0].children[0], -1);
    EXPECT_EQ(World().AreaNodes()[0].children[1], -1);
    (void)loaded;
}

// Asked to read binary token forms, a load reads the text form's token file and is stamped by
// it: a text file touched alone keeps the world, a new token file reloads it.
TEST_F(RenderWorldTest, TheTokenFormOfTheTextIsReadAndStampsTheWorld) {
    TestFileSystem().Put("maps/four.proc", kFourAreas, 5);
    hxLexer::WriteBinaryFile("maps/four.proc");
    const std::string tokens = TestFileSystem().Get("maps/four.procc");
    ASSERT_FALSE(tokens.empty());
    TestFileSystem().Put("maps/four.procc", tokens, 7);
    hxRealCVars::Set("com_BinaryRead", "1");
    // The text is damaged past its header, so only the token form can give four areas.
    std::string damaged(kFourAreas);
    std::replace(damaged.begin() + 12, damaged.end(), '{', '@');
    ASSERT_EQ(Load("four", damaged, nullptr, 5), "");
    EXPECT_EQ(World().NumAreas(), 4);
    TestCommon().Clear();
    TestFileSystem().Put("maps/four.proc", damaged, 9);
    ASSERT_TRUE(World().InitFromMap("maps/four"));
    EXPECT_NE(TestCommon().printed.find("retaining existing map"), std::string::npos);
    TestCommon().Clear();
    TestFileSystem().Put("maps/four.procc", tokens, 8);
    ASSERT_TRUE(World().InitFromMap("maps/four"));
    EXPECT_NE(TestCommon().printed.find("timestamp has changed, reloading."), std::string::npos);
    EXPECT_EQ(World().NumAreas(), 4);
    // The token file alone is a whole map.
    TestFileSystem().RemoveFile("maps/four.proc", nullptr);
    world = std::make_unique<hxRenderWorldLocal>();
    EXPECT_TRUE(World().InitFromMap("maps/four"));
    EXPECT_EQ(World().NumAreas(), 4);
    hxRealCVars::Set("com_BinaryRead", "0");
    // Read as text again, the damaged text is refused.
    bool loaded = true;
    Load("four", damaged, &loaded, 10);
    EXPECT_NE(World().NumAreas(), 4);
}

TEST_F(RenderWorldTest, TheSameUnchangedMapIsRetained) {
    ASSERT_EQ(Load("four", kFourAreas, nullptr, 5), "");
    World().SetPortalState(1, PS_BLOCK_ALL);
    const hxRenderModel* area0 = renderModelManager->LookupModelNoDefault("_area0");
    TestCommon().Clear();
    ASSERT_TRUE(World().InitFromMap("maps/four"));
    EXPECT_NE(TestCommon().printed.find("hxRenderWorldLocal::InitFromMap: retaining existing map"), std::string::npos);
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("_area0"), area0);
    EXPECT_EQ(World().GetPortalState(1), 0);
    EXPECT_EQ(World().NumEntityDefs(), 4);
    // Another letter case, or a new time stamp, reloads.
    TestCommon().Clear();
    TestFileSystem().Put("maps/FOUR.proc", kFourAreas, 5);
    ASSERT_TRUE(World().InitFromMap("maps/FOUR"));
    EXPECT_EQ(TestCommon().printed.find("retaining"), std::string::npos);
    TestCommon().Clear();
    ASSERT_EQ(Load("FOUR", kFourAreas, nullptr, 6), "");
    EXPECT_NE(TestCommon().printed.find("hxRenderWorldLocal::InitFromMap: timestamp has changed, reloading."),
              std::string::npos);
    EXPECT_EQ(World().NumAreas(), 4);
}

TEST_F(RenderWorldTest, SectionsOfTheFile) {
    // A quoted version; no portal section gives one area and a single node of area 0.
    bool loaded = false;
    ASSERT_EQ(Load("plain", "PROC \"\\\"4\\\"\" 7 " + AreaModels(1), &loaded), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(World().ProcVersion(), 4);
    EXPECT_EQ(World().NumAreas(), 1);
    ASSERT_EQ(World().AreaNodes().size(), 1u);
    EXPECT_EQ(World().AreaNodes()[0].children[0], -1);

    // 8 values give the colour (0, 0, 0, 255); 12 values read the bytes.
    const std::string surfaces =
        "PROC \"4\" 7 model { \"_area0\" 2 0\n"
        "{ \"textures/a\" 3 3 ( 0 0 0 0 0 0 0 1 ) ( 1 0 0 1 0 0 0 1 ) ( 0 1 0 0 1 0 0 1 ) 0 1 2 }\n"
        "{ \"textures/b\" 3 3 ( 0 0 5 0 0 0 0 1 255 128 0 255 ) ( 1 0 5 1 0 0 0 1 0 0 0 0 ) "
        "( 0 1 5 0 1 0 0 1 1 2 3 4 ) 0 1 2 } }\n";
    ASSERT_EQ(Load("surfaces", surfaces), "");
    const hxRenderModel* model = World().LocalModels().at(0);
    ASSERT_EQ(model->SurfaceCount(), 2);
    const hxDrawVert* plain = model->SurfaceAt(0)->geometry->verts;
    EXPECT_EQ(std::vector<int>(plain[0].color, plain[0].color + 4), std::vector<int>({0, 0, 0, 255}));
    const hxDrawVert* coloured = model->SurfaceAt(1)->geometry->verts;
    EXPECT_EQ(std::vector<int>(coloured[0].color, coloured[0].color + 4), std::vector<int>({255, 128, 0, 255}));
    EXPECT_EQ(std::vector<int>(coloured[2].color, coloured[2].color + 4), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(model->GetBounds(nullptr)[1].z, 5.0f);
    // Each surface holds a reference on its material, so the memory reports count the world's use.
    EXPECT_EQ(model->SurfaceAt(0)->material->GetRefCount(), 1);
    EXPECT_EQ(model->SurfaceAt(1)->material->GetRefCount(), 1);

    // Fades: version 3 reads two floats; version 4 an optional group, else the default.
    const std::string quad = "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )";
    const std::string tree = " nodes { 1 ( 1 0 0 0 ) -2 -1 }";
    ASSERT_EQ(Load("v3", "PROC 3 0 " + AreaModels(2) + "interAreaPortals { 2 1 " + quad + " 100 200 }" + tree), "");
    EXPECT_EQ(World().Area(0).portals->fadeDistanceNear, 100.0f);
    EXPECT_EQ(World().Area(1).portals->fadeDistanceFar, 200.0f);
    ASSERT_EQ(Load("v4", "PROC 4 0 " + AreaModels(2) + "interAreaPortals { 2 2 " + quad + " ( \"fade\" 10 20 ) " + quad +
                             " }" + tree),
              "");
    // Portal 2 is first in its areas' lists: it read the default fade.
    EXPECT_EQ(World().Area(0).portals->fadeDistanceNear, DEFAULT_PORTAL_FADE);
    EXPECT_EQ(World().Area(0).portals->next->fadeDistanceNear, 10.0f);
    EXPECT_EQ(World().Area(0).portals->next->fadeDistanceFar, 20.0f);

    // A solid child counts for nothing below a node; two areas make -2.
    ASSERT_EQ(Load("common", "PROC 4 0 " + AreaModels(4) + "interAreaPortals { 4 0 } nodes { 2 ( 1 0 0 0 ) 1 -1 ( 0 1 0 0 ) 0 -3 }"),
              "");
    EXPECT_EQ(World().AreaNodes()[1].commonChildrenArea, 2);
    EXPECT_EQ(World().AreaNodes()[0].commonChildrenArea, -2);
}

TEST_F(RenderWorldTest, DamagedFilesEndTheLoad) {
    const std::string head = "PROC \"4\" 0 ";
    const struct {
        std::string body;
        const char* text;
    } bad[] = {
        {"model { \"_area0\" 1 0 { \"m\" 1 0 ( 0 0 0 0 0 0 0 1 9 ) } }", "R_ParseModel: bad vertex read"},
        {"model { \"_area0\" -1 0 }", "R_ParseModel: bad numSurfaces"},
        {"interAreaPortals { -1 0 }", "R_ParseInterAreaPortals: bad numPortalAreas"},
        {"interAreaPortals { 1 -1 }", "R_ParseInterAreaPortals: bad numInterAreaPortals"},
        {"nodes { -1 }", "R_ParseNodes: bad numAreaNodes"},
        {"nodes { 999999999 ( 1 0 0 0 ) -1 -1 }", "R_ParseNodes: bad numAreaNodes"},
        {"mystery { }", "hxRenderWorldLocal::InitFromMap: bad token \"mystery\""},
        // Areas and nodes beyond the counts read.
        {"interAreaPortals { 2 1 4 0 7 ( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) }", "names areas 0 and 7 of 2"},
        {"nodes { 2 ( 1 0 0 0 ) 1 -1 ( 1 0 0 0 ) 1 -2 }", "node 1 names node 1"},
        {"nodes { 2 ( 1 0 0 0 ) 5 -1 ( 1 0 0 0 ) -1 -2 }", "node 0 names node 5"},
        {AreaModels(1) + "interAreaPortals { 1 0 } nodes { 1 ( 1 0 0 0 ) -3 -1 }", "node 0 names area 2"},
        {AreaModels(1) + "interAreaPortals { 1 0 } nodes { 1 ( 1 0 0 0 ) -2147483648 -1 }", "node 0 names area"},
        // Every area needs its model once the file has models.
        {AreaModels(1) + "interAreaPortals { 2 0 }", "hxRenderWorldLocal::InitFromMap: bad area model lookup (_area1)"},
    };
    for (const auto& b : bad) {
        TestCommon().Clear();
        const std::string error = Load("bad", head + b.body);
        EXPECT_NE(error.find(b.text), std::string::npos) << b.body << " -> " << error;
        // The next good map loads.
        ASSERT_EQ(Load("four", kFourAreas), "") << b.body;
        EXPECT_EQ(World().NumAreas(), 4);
    }
    // The head's own faults are a failed load, not an error.
    const struct {
        const char* text;
        const char* message;
    } heads[] = {{"PRUC 4 0", "hxRenderWorldLocal::InitFromMap: bad id 'PRUC' instead of 'PROC'"},
                 {"PROC", "maps/bad.proc is missing version"},
                 {"PROC 4 x", "maps/bad.proc has no map file CRC"}};
    for (const auto& h : heads) {
        TestCommon().Clear();
        bool loaded = true;
        ASSERT_EQ(Load("bad", h.text, &loaded), "") << h.text;
        EXPECT_FALSE(loaded);
        const std::string all = TestCommon().printed + (TestCommon().warnings.empty() ? "" : TestCommon().warnings.back());
        EXPECT_NE(all.find(h.message), std::string::npos) << all;
    }
    // A failed file is read again, not retained, however unchanged.
    TestCommon().Clear();
    bool loaded = true;
    ASSERT_EQ(Load("bad", "PRUC 4 0", &loaded), "");
    ASSERT_EQ(Load("bad", "PRUC 4 0", &loaded), "");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(TestCommon().printed.find("retaining"), std::string::npos);
}

TEST_F(RenderWorldTest, FreeingAWorldThatStillHoldsAReferenceIsAnError) {
    ASSERT_EQ(Load("four", kFourAreas), "");
    hxRenderEntityLocal stray;
    World().AddEntityRefToArea(&stray, const_cast<hxPortalArea*>(&World().Area(3)));
    EXPECT_THROW(World().FreeWorld(), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("FreeWorld: unexpected remaining entityRefs"), std::string::npos);
    EXPECT_THROW(World().AddEntityRefToArea(nullptr, const_cast<hxPortalArea*>(&World().Area(0))), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("hxRenderWorldLocal::AddEntityRefToArea: NULL def"), std::string::npos);
}

// An N x N grid of areas with a portal between each pair of neighbours, some closed at random:
// the connectivity numbers agree with a breadth-first search over the open portals.
TEST_F(RenderWorldTest, GridConnectivityMatchesABreadthFirstSearch) {
    constexpr int N = 8;
    std::vector<std::pair<int, int>> joins;
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            if (x + 1 < N) joins.emplace_back(y * N + x, y * N + x + 1);
            if (y + 1 < N) joins.emplace_back(y * N + x, (y + 1) * N + x);
        }
    }
    std::string text = "PROC 4 0 " + AreaModels(N * N) + "interAreaPortals { " + std::to_string(N * N) + " " +
                       std::to_string(joins.size()) + "\n";
    for (const auto& [a, b] : joins) {
        text += "3 " + std::to_string(a) + " " + std::to_string(b) + " ( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 )\n";
    }
    text += "}\n";
    ASSERT_EQ(Load("grid", text), "");
    std::mt19937 random(80);
    std::vector<int> state(joins.size(), 0);
    for (int round = 0; round < 6; round++) {
        for (size_t p = 0; p < joins.size(); p++) {
            state[p] = (random() % 3 == 0) ? PS_BLOCK_AIR : 0;
            World().SetPortalState(static_cast<int>(p) + 1, state[p]);
        }
        for (int start : {0, N * N / 2 + 3}) {
            std::vector<bool> reached(N * N, false);
            std::queue<int> open;
            open.push(start);
            reached[start] = true;
            while (!open.empty()) {
                const int area = open.front();
                open.pop();
                for (size_t p = 0; p < joins.size(); p++) {
                    if (state[p] != 0) continue;
                    int other = -1;
                    if (joins[p].first == area) other = joins[p].second;
                    if (joins[p].second == area) other = joins[p].first;
                    if (other >= 0 && !reached[other]) {
                        reached[other] = true;
                        open.push(other);
                    }
                }
            }
            for (int area = 0; area < N * N; area++) {
                EXPECT_EQ(World().AreAreasConnected(start, area, PS_BLOCK_AIR), reached[area]) << start << " " << area;
                EXPECT_TRUE(World().AreAreasConnected(start, area, PS_BLOCK_VIEW));
            }
        }
    }
}

}  // namespace
