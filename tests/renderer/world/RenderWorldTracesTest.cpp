// The world's ray questions on the generated box room: the first triangle of an entity's model,
// of any entity (with the player's muzzle smoke skipped), the first solid leaf of the area tree,
// GUI traces refused or placed on the drawn repeat, and points and bounds on the virtual screen.
#include "baselib/Exception.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelManager.h"
#include "baselib/geometry/Winding.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks the world's ray and projection queries against a square room whose geometry is easy to
// work out by hand: floor at z = 0, ceiling at z = 256, walls 256 units out from the middle. A
// script writes the room once per suite, and its text is kept in a static string that tests copy
// or load but do not change. The fixture prepares the model manager and the materials before a
// test loads a map, then drops the world before the manager shuts down. Expected fractions are
// distance to the surface over length of the ray, so moving an endpoint means working them out
// again.
std::string BoxRoom() {
    // Two steps up from the test data directory give the source root, so the data path has to stay
    // exactly two levels below it.
    const std::filesystem::path source = std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path();
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's output.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("orvan_tracebox_" + std::to_string(::getpid()) + ".proc");
    const std::string make = "python3 " + (source / "scripts" / "make_boxroom_proc.py").string() + " " + out.string();
    // A failed script gives an empty string, which Load reports as a failed assertion.
    if (std::system(make.c_str()) != 0) return "";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    return text.str();
}

class RenderWorldTracesTest : public ModelTest {
protected:
    // This hides the base class's static function of the same name, so the base has to be called
    // by hand. Running the generator here starts Python once for the suite instead of once per
    // test.
    static void SetUpTestSuite() {
        ModelTest::SetUpTestSuite();
        room = BoxRoom();
    }
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
        // These are the names the map text refers to, plus the one the smoke test puts in place of
        // the ceiling's.
        for (const char* name : {"textures/boxroom/floor", "textures/boxroom/wall", "textures/boxroom/ceiling",
                                 "muzzlesmokepuff"}) {
            decls.Define(name, "{ { blend diffusemap map _white } }");
        }
    }
    void TearDown() override {
        // The world goes first, while the manager that holds its models is still running.
        world.reset();
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    // The text is stored under the name with .proc added, while InitFromMap takes the name without
    // it. A failed ASSERT leaves only this helper, and the calling test carries on with its next
    // line.
    void Load(const std::string& text) {
        ASSERT_FALSE(text.empty()) << "the box room's generator did not run";
        TestFileSystem().Put("maps/room.proc", text, 1);
        ASSERT_TRUE(world->InitFromMap("maps/room"));
    }
    static inline std::string room;
    // gtest builds a new fixture for each test, so each starts with its own world and handles
    // count from scratch.
    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
};

TEST_F(RenderWorldTracesTest, TheAreaModelsFloorIsTheFirstTriangleDown) {
    Load(room);
    hxModelTraceResult result;
    // Entity 0 is the model of the room's only area. The ray is 128 long and meets the floor after
    // 64, hence the fraction 0.5.
    ASSERT_TRUE(world->TraceEntityModel(result, 0, hxVec3(10, 20, 64), hxVec3(10, 20, -64), 0.0f));
    EXPECT_FLOAT_EQ(result.fraction, 0.5f);
    EXPECT_NEAR(result.point.z, 0.0f, 1e-3f);
    EXPECT_NEAR(result.point.x, 10.0f, 1e-3f);
    EXPECT_NEAR(result.normal.z, 1.0f, 2e-3f);   // as the planes store it, from a one-step square root
    ASSERT_NE(result.material, nullptr);
    EXPECT_STREQ(result.material->GetName(), "textures/boxroom/floor");
    EXPECT_EQ(result.entity, world->GetRenderEntity(0));
    // From below the floor the ray meets only its back: no hit.
    EXPECT_FALSE(world->TraceEntityModel(result, 0, hxVec3(10, 20, -64), hxVec3(10, 20, 64), 0.0f));
    // The result still held the earlier hit, so this also shows that a miss puts the fraction back
    // to 1.
    EXPECT_EQ(result.fraction, 1.0f);
    // Bad handles are no hit, silently.
    TestCommon().Clear();
    EXPECT_FALSE(world->TraceEntityModel(result, -1, hxVec3(0, 0, 64), hxVec3(0, 0, -64), 0.0f));
    EXPECT_FALSE(world->TraceEntityModel(result, 500, hxVec3(0, 0, 64), hxVec3(0, 0, -64), 0.0f));
    EXPECT_EQ(TestCommon().printed, "");
}

TEST_F(RenderWorldTracesTest, AllEntitiesSkipTheMuzzleSmokeOnlyForThePlayer) {
    std::string smoky = room;
    // Each search starts again from the front; it ends because the replacement does not contain
    // the text being looked for.
    for (size_t at = smoky.find("textures/boxroom/ceiling"); at != std::string::npos;
         at = smoky.find("textures/boxroom/ceiling")) {
        smoky.replace(at, std::strlen("textures/boxroom/ceiling"), "muzzlesmokepuff");
    }
    Load(smoky);
    const hxVec3 start(0, 0, 64), up(0, 0, 300);
    hxModelTraceResult result;
    // Only the last argument differs between this call and the next. With it set, the smoke
    // surface is passed over and nothing else lies above.
    ASSERT_TRUE(world->TraceAllEntities(result, start, up, 0.0f, false, false));
    EXPECT_NEAR(result.point.z, 256.0f, 1e-3f);
    EXPECT_STREQ(result.material->GetName(), "muzzlesmokepuff");
    EXPECT_FALSE(world->TraceAllEntities(result, start, up, 0.0f, false, true));
    EXPECT_EQ(result.fraction, 1.0f);
    // A miss reports the end of the ray as its point.
    EXPECT_EQ(result.point, up);
    // Sideways the wall is still hit with the player skipped; the nearest of two walls wins.
    ASSERT_TRUE(world->TraceAllEntities(result, hxVec3(100, 0, 64), hxVec3(-400, 0, 64), 0.0f, true, true));
    EXPECT_NEAR(result.point.x, -256.0f, 1e-3f);
    // From x = 100 to the wall at -256 is 356 units of a 500-unit ray, a fraction of 0.712.
    EXPECT_NEAR(result.fraction, 356.0f / 500.0f, 1e-5f);
}

TEST_F(RenderWorldTracesTest, TheAreaTreesFirstSolidLeaf) {
    hxModelTraceResult result;
    hxRenderWorldLocal empty;
    empty.InitFromMap("");
    // Leftover values are planted so the checks below prove that a trace without a hit clears the
    // result. The point comes back as the origin here, not as the end of the ray.
    result.point = hxVec3(5, 5, 5);
    result.jointNumber = 9;
    EXPECT_FALSE(empty.TraceWorldAreas(result, hxVec3(0, 0, 0), hxVec3(0, 0, -100)));
    EXPECT_EQ(result.fraction, 1.0f);
    EXPECT_EQ(result.point, hxVec3(0, 0, 0));
    EXPECT_EQ(result.jointNumber, 0);
    EXPECT_EQ(result.material, nullptr);

    Load(room);
    const struct {
        const char* what;
        hxVec3 start, end;
        bool hit;
        float fraction;
        hxVec3 normal;
    } cases[] = {
        {"inside the room", {0, 0, 10}, {100, 100, 200}, false, 1.0f, {0, 0, 0}},
        {"down through the floor", {0, 0, 100}, {0, 0, -100}, true, 0.5f, {0, 0, 1}},
        {"out through the +x wall", {0, 0, 64}, {512, 0, 64}, true, 0.5f, {-1, 0, 0}},
        {"starting in the solid", {0, 0, -50}, {0, 0, 100}, true, 0.0f, {0, 0, 0}},
    };
    // Both crossings fall halfway: 100 of 200 units down to the floor, and 256 of 512 out to the
    // wall.
    for (const auto& c : cases) {
        EXPECT_EQ(world->TraceWorldAreas(result, c.start, c.end), c.hit) << c.what;
        EXPECT_NEAR(result.fraction, c.fraction, 1e-5f) << c.what;
        // A ray that starts in the solid has a fraction of 0 and has crossed no plane, so its
        // normal is not compared.
        if (c.hit && c.fraction > 0.0f) {
            for (int k = 0; k < 3; k++) EXPECT_NEAR(result.normal[k], c.normal[k], 1e-5f) << c.what;
        }
        // The overload without a result has to give the same answer.
        EXPECT_EQ(world->TraceWorldAreas(c.start, c.end), c.hit) << c.what;
    }
}

TEST_F(RenderWorldTracesTest, GuiTracesOfBadHandlesAndGuiLessEntitiesFindNothing) {
    Load(room);
    TestCommon().Clear();
    hxGuiHit hit = world->GuiTrace(-2, hxVec3(0, 0, 64), hxVec3(0, 0, -64));
    EXPECT_EQ(hit.x, -1.0f);
    EXPECT_EQ(hit.guiId, 0);
    // Unlike TraceEntityModel, which stays silent on a bad handle, GuiTrace prints a message.
    EXPECT_NE(TestCommon().printed.find("hxRenderWorld::GuiTrace: invalid handle -2\n"), std::string::npos);
    // This handle is valid and the ray does cross the floor, but the entity has no GUI, so the
    // answer is the same -1, -1 and id 0.
    hit = world->GuiTrace(0, hxVec3(0, 0, 64), hxVec3(0, 0, -64));
    EXPECT_EQ(hit.x, -1.0f);
    EXPECT_EQ(hit.y, -1.0f);
    EXPECT_EQ(hit.guiId, 0);
}

// A panel 64 x 48 in the z = 0 plane facing up, its texture running from (s0, t0) at the origin
// to (s0 + 1, t0 + 1) at (64, 48): the cursor's place is the same whichever repeat it maps onto.
TEST_F(RenderWorldTracesTest, AGuiHitIsItsPlaceOnTheDrawnRepeat) {
    decls.Define("guis/panel", "{ guisurf entity }");
    const struct {
        float s0, t0;
    } repeats[] = {{0, 0}, {2, 2}, {-3, 5}};
    for (const auto& r : repeats) {
        hxRenderModel* model = renderModelManager->AllocModel();
        model->StartEmpty("models/panel");
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, 4);
        R_AllocSurfaceIndices(tri, 6);
        tri->numVerts = 4;
        tri->numIndexes = 6;
        const float corners[4][2] = {{0, 0}, {0, 48}, {64, 48}, {64, 0}};
        for (int i = 0; i < 4; i++) {
            tri->verts[i] = hxDrawVert{};
            tri->verts[i].position = hxVec3(corners[i][0], corners[i][1], 0.0f);
            // With the repeat (2, 2), the far corner (64, 48) gets (3, 3).
            tri->verts[i].texCoords = hxVec2(r.s0 + corners[i][0] / 64.0f, r.t0 + corners[i][1] / 48.0f);
        }
        // Seen from above, both triangles run clockwise, which is the order that makes the panel
        // face up.
        const int indexes[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i++) tri->indexes[i] = indexes[i];
        // The bounds are taken from the vertices, so the positions have to be set first.
        R_ComputeSurfaceBounds(tri);
        hxModelSurface surface;
        surface.material = declManager->FindMaterial("guis/panel", true);
        surface.geometry = tri;
        model->AppendSurface(surface);

        hxStateGui gui;
        hxRenderEntityParms parms;
        parms.model = model;
        parms.bounds = hxBounds(hxVec3(0, 0, -1), hxVec3(64, 48, 1));
        parms.origin = hxVec3(100, 0, 0);
        // The entity holds only the GUI's address, so it must be freed before this local goes out
        // of scope. Slot 0 comes back as guiId 1, leaving 0 to mean no GUI.
        parms.guis[0] = &gui;
        const int handle = world->CreateEntityDef(parms);
        // With the entity at x = 100 the ray meets the panel at local (16, 36), that is 16 / 64 =
        // 0.25 and 36 / 48 = 0.75. For the repeat (-3, 5) the raw coordinates are -2.75 and 5.75,
        // and dropping the whole repeats gives the same place.
        const hxGuiHit hit = world->GuiTrace(handle, hxVec3(116, 36, 10), hxVec3(116, 36, -10));
        EXPECT_NEAR(hit.x, 0.25f, 1e-5f) << r.s0;
        EXPECT_NEAR(hit.y, 0.75f, 1e-5f) << r.t0;
        EXPECT_EQ(hit.guiId, 1);
        world->FreeEntityDef(handle);
        renderModelManager->FreeModel(model);
    }
}

TEST_F(RenderWorldTracesTest, PointsAndBoundsOnTheVirtualScreen) {
    hxRenderViewParms view;
    view.fovX = 90.0f;
    // Half of this angle has a tangent of about 0.75, matching 480 / 640, so both axes have the
    // same scale.
    view.fovY = 73.74f;
    view.viewOrigin = hxVec3(10, 20, 30);
    hxVec3 screen;
    // The point lies straight ahead of the view, so it lands in the middle of the 640 x 480
    // screen.
    world->ProjectPointToScreen(&view, hxVec3(110, 20, 30), screen);
    EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 240.0f, 1e-3f);
    EXPECT_GT(screen.z, 0.0f);
    EXPECT_LT(screen.z, 1.0f);
    // Left of the view (+y) is left on the screen, up is up.
    world->ProjectPointToScreen(&view, hxVec3(110, 60, 70), screen);
    EXPECT_LT(screen.x, 320.0f);
    EXPECT_LT(screen.y, 240.0f);

    hxBounds out;
    // The box spans 20 units to each side of the view's axis in y and z. Its projection is
    // therefore centred, and each pair of opposite edges adds up to the full width or height.
    world->ProjectBoundsToScreen(&view, hxBounds(hxVec3(110, 0, 10), hxVec3(130, 40, 50)), out);
    EXPECT_LT(out[0].x, 320.0f);
    EXPECT_GT(out[1].x, 320.0f);
    EXPECT_LT(out[0].y, 240.0f);
    EXPECT_GT(out[1].y, 240.0f);
    EXPECT_NEAR(out[0].x + out[1].x, 640.0f, 1e-2f);
    EXPECT_NEAR(out[0].y + out[1].y, 480.0f, 1e-2f);
}

TEST_F(RenderWorldTracesTest, AWorldDecalLandsOnTheFloorOfTheAreaModel) {
    Load(room);
    const hxMaterial* blood = declManager->FindMaterial("decals/blood", true);
    hxFixedWinding w;
    w.SetNumPoints(4);
    w[0] = hxVec5(-8, -8, -1, 0, 0);
    w[1] = hxVec5(8, -8, -1, 1, 0);
    w[2] = hxVec5(8, 8, -1, 1, 1);
    w[3] = hxVec5(-8, 8, -1, 0, 1);
    hxPlane plane;
    w.GetPlane(plane);
    // The winding faces up, as the floor does, just below it: the volume runs from the origin
    // 16 above the floor to the winding's plane.
    if (plane.Normal().z < 0.0f) w.ReverseSelf();
    w.GetPlane(plane);
    ASSERT_GT(plane.Normal().z, 0.99f);
    // The count is compared as a difference, so decals alive before this test do not matter.
    const int live = hxRenderModelDecal::LiveDecals();
    world->ProjectWorldDecal(w, hxVec3(0, 0, 16), true, 4.0f, blood, 100);
    const hxRenderEntityLocal* area = world->EntityDef(0);
    ASSERT_NE(area->decals, nullptr);
    EXPECT_EQ(hxRenderModelDecal::LiveDecals(), live + 1);
    EXPECT_EQ(area->decals->material, blood);
    EXPECT_GT(area->decals->geometry.numIndexes, 0);
    for (int i = 0; i < area->decals->geometry.numVerts; i++) {
        const hxVec3& p = area->decals->verts[i].position;
        EXPECT_NEAR(p.z, 0.0f, 1e-3f);
        // The decal is cut to the winding's half-width of 8, with 0.2 to spare, and does not cover
        // the whole floor triangle.
        EXPECT_LE(std::fabs(p.x), 8.2f);
        EXPECT_LE(std::fabs(p.y), 8.2f);
    }
    // A three-point winding adds nothing; clearing frees the chain.
    hxFixedWinding three;
    three.SetNumPoints(3);
    world->ProjectEntityDecal(0, three, hxVec3(0, 0, 16), true, 4.0f, blood, 100);
    world->ClearEntityDecals(0);
    EXPECT_EQ(area->decals, nullptr);
    EXPECT_EQ(hxRenderModelDecal::LiveDecals(), live);
    // An index out of range throws here, where the traces merely report no hit.
    EXPECT_THROW(world->ClearEntityDecals(9999), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("hxRenderWorld::ProjectOverlay: index = 9999"),
              std::string::npos);
}

}  // namespace
