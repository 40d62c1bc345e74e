// The world commands: definition listings of the primary world, light colour scaling, the
// regeneration of every world's references, and the reload of the surface under the eye.
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewDef.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs the world's console commands from text lines and checks both what they print and what they
// leave in the world. The commands take no world as an argument: they reach it through
// tr.primaryWorld, tr.worlds and tr_primaryView, which the fixture and the tests fill in and
// TearDown clears. Definitions are created first, and PushEntityDefs then gives them their area
// references, so a test has to push before it counts references. Expected numbers follow from
// where the entity and the lights stand relative to the portal at x = 0.
extern hxCVar r_suppressMultipleUpdates;
extern hxCVar r_skipUpdates;
extern hxCVar bse_enabled;

namespace {

// One area on each side of x = 0, joined by a portal.
const char kTwoRooms[] =
    "PROC 4 0 model { \"_area0\" 0 0 } model { \"_area1\" 0 0 }\n"
    "interAreaPortals { 2 1 4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 ) }\n"
    "nodes { 1 ( 1 0 0 0 ) -1 -2 }\n";

// Has a Python script write the map to a temporary file, reads it back and removes it. The process
// id in the name keeps test runs going on at the same time apart. If the script fails the result
// is empty, which Load reports as a failure.
std::string BoxRoom() {
    const std::filesystem::path source = std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path();
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("orvan_reloadbox_" + std::to_string(::getpid()) + ".proc");
    const std::string make = "python3 " + (source / "scripts" / "make_boxroom_proc.py").string() + " " + out.string();
    if (std::system(make.c_str()) != 0) return "";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    return text.str();
}

// Parses the line as a whole, command name included, so a command can count its arguments and
// print its usage.
void Command(void (*command)(const hxCmdArgs&), const char* line) { command(hxCmdArgs(line, false)); }

class RenderWorldCommandsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
        // With this on, new and changed definitions wait in the push lists until PushEntityDefs;
        // with it off their references would be built at once.
        r_suppressMultipleUpdates.SetBool(true);
        bse_enabled.SetBool(true);
        model = renderModelManager->AllocModel();
        model->StartEmpty("models/a");
        entity.model = model;
        entity.bounds = hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4));
        // With bounds of 4 the entity spans x = 6 to 14, all on one side of the portal, so it gets
        // one reference.
        entity.origin = hxVec3(10, 0, 4);
        light.pointLight = true;
        // The light spans x = 12 to 28, also one room; tests that want two references move it to x
        // = 0.
        light.origin = hxVec3(20, 0, 4);
        light.lightRadius = hxVec3(8, 8, 8);
        for (int i = 0; i < 3; i++) light.shaderParms[i] = 1.0f;
    }
    void TearDown() override {
        // The globals are cleared before the world goes, so that none is left pointing at it. The
        // world in turn goes before the model its entities use, and the model before its manager
        // shuts down.
        tr.primaryWorld = nullptr;
        tr.worlds.Remove(world.get());
        tr_primaryView = nullptr;
        world.reset();
        renderModelManager->FreeModel(model);
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    void Load(const std::string& text) {
        ASSERT_FALSE(text.empty());
        TestFileSystem().Put("maps/cmds.proc", text, 1);
        ASSERT_TRUE(world->InitFromMap("maps/cmds"));
        // The listings and the light scaling work on the primary world, regeneration on the list
        // of worlds, so the world is entered in both.
        tr.primaryWorld = world.get();
        tr.worlds.Append(world.get());
    }
    // Counts along the chain that links the references of one entity or light; a definition not
    // yet pushed has a null chain and gives 0.
    int RefsOf(const hxAreaReference* ref) const {
        int n = 0;
        for (; ref != nullptr; ref = ref->ownerNext) n++;
        return n;
    }

    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
    hxRenderModel* model = nullptr;
    hxRenderEntityParms entity;
    hxRenderLightParms light;
};

TEST_F(RenderWorldCommandsTest, ListingsShowEverySlotOfThePrimaryWorld) {
    // Without a primary world nothing is printed.
    Command(R_ListRenderEntityDefs, "listRenderEntityDefs");
    Command(R_ListRenderLightDefs, "listRenderLightDefs");
    Command(R_ListRenderEffectDefs, "listRenderEffectDefs");
    EXPECT_EQ(TestCommon().printed, "");

    Load(kTwoRooms);
    // The map's two area models already hold slots 0 and 1, so this is slot 2 and the next one
    // slot 3.
    const int kept = world->CreateEntityDef(entity);
    const int freed = world->CreateEntityDef(entity);
    world->FreeEntityDef(freed);
    const int first = world->CreateLightDef(light);
    light.origin = hxVec3(0, 0, 4);   // over the portal: both rooms
    world->CreateLightDef(light);
    // Frees slot 0, which the next light takes again. Two lights remain, each over both rooms,
    // hence the 4 area references listed below.
    world->FreeLightDef(first);
    world->CreateLightDef(light);
    world->PushEntityDefs();
    world->UpdateEffectDef(1, hxRenderEffectParms{}, 0);   // slot 0 stays empty
    ASSERT_EQ(kept, 2);

    TestCommon().Clear();
    Command(R_ListRenderEntityDefs, "listRenderEntityDefs");
    // A freed slot is still printed but not counted: four lines, three active.
    EXPECT_EQ(TestCommon().printed,
              "   0:   0 intr  1 refs _area0\n"
              "   1:   0 intr  1 refs _area1\n"
              "   2:   0 intr  1 refs models/a\n"
              "   3: FREED\n"
              "total active: 3\n");
    TestCommon().Clear();
    // The extra word is ignored.
    Command(R_ListRenderLightDefs, "listRenderLightDefs junk");
    EXPECT_EQ(TestCommon().printed,
              "   0:   0 intr  2 refs lights/defaultPointLight\n"
              "   1:   0 intr  2 refs lights/defaultPointLight\n"
              "2 lightDefs, 0 interactions, 4 areaRefs\n");
    TestCommon().Clear();
    Command(R_ListRenderEffectDefs, "listRenderEffectDefs");
    EXPECT_EQ(TestCommon().printed, "   0: FREED\n   1:  0 refs\ntotal active: 1\n");
}

TEST_F(RenderWorldCommandsTest, ModulateLightsScalesTheColourOfEveryLight) {
    Command(R_ModulateLights, "modulateLights 1 0.5 0");
    EXPECT_EQ(TestCommon().printed, "");   // no primary world

    Load(kTwoRooms);
    const int a = world->CreateLightDef(light);
    // The world holds its own copy of the first light, so these changes reach only the second.
    light.shaderParms[0] = 0.5f;
    light.shaderParms[1] = 0.4f;
    light.shaderParms[2] = 0.2f;
    light.shaderParms[3] = 0.7f;
    const int b = world->CreateLightDef(light);
    TestCommon().Clear();
    Command(R_ModulateLights, "modulateLights 1 0.5 0");
    EXPECT_EQ(TestCommon().printed, "modulated 2 lights\n");
    const float* pa = world->GetRenderLight(a)->shaderParms;
    const float* pb = world->GetRenderLight(b)->shaderParms;
    EXPECT_FLOAT_EQ(pa[0], 1.0f);
    EXPECT_FLOAT_EQ(pa[1], 0.5f);
    EXPECT_FLOAT_EQ(pa[2], 0.0f);
    // 0.5 * 1, 0.4 * 0.5 and 0.2 * 0.
    EXPECT_FLOAT_EQ(pb[0], 0.5f);
    EXPECT_FLOAT_EQ(pb[1], 0.2f);
    EXPECT_FLOAT_EQ(pb[2], 0.0f);
    EXPECT_FLOAT_EQ(pb[3], 0.7f);   // alpha is not a colour

    // Exactly three numbers are wanted: one too few, none at all and one too many are refused.
    for (const char* line : {"modulateLights 1 0.5", "modulateLights", "modulateLights 1 2 3 4"}) {
        SCOPED_TRACE(line);
        TestCommon().Clear();
        Command(R_ModulateLights, line);
        EXPECT_EQ(TestCommon().printed, "usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
    }
    // Still the value from the first call. Had a refused line been applied, green would be 0.1 or
    // 0.4.
    EXPECT_FLOAT_EQ(world->GetRenderLight(b)->shaderParms[1], 0.2f);
}

TEST_F(RenderWorldCommandsTest, RegenerationRebuildsWhatAFreshPushGives) {
    Load(kTwoRooms);
    const int e = world->CreateEntityDef(entity);
    light.origin = hxVec3(0, 0, 4);
    const int l = world->CreateLightDef(light);
    world->PushEntityDefs();
    // Two for the area entities, one for the entity and two for the light over the portal. Each
    // rebuild below must come back to this total.
    const int references = world->ActiveAreaReferences();
    ASSERT_EQ(RefsOf(world->LightDef(l)->references), 2);

    // A made-up count, so the 0 printed below shows that the command resets it.
    staticAllocStats.staticAllocCount = 999;
    TestCommon().Clear();
    Command(R_RegenerateWorld, "regenerateWorld ignored");
    EXPECT_EQ(TestCommon().printed, "Regenerated world, staticAllocCount = 0.\n");
    EXPECT_EQ(tr.viewDef, nullptr);
    // The area entities go back to their own areas, the others through the tree at once.
    EXPECT_EQ(world->EntityDef(0)->entityRefs->area, &world->Area(0));
    EXPECT_EQ(world->EntityDef(1)->entityRefs->area, &world->Area(1));
    EXPECT_EQ(RefsOf(world->EntityDef(e)->entityRefs), 1);
    // Lights are made again and wait for the next push.
    ASSERT_NE(world->LightDef(l), nullptr);
    EXPECT_EQ(world->LightDef(l)->references, nullptr);
    // Just the light is queued; the entities already have their references.
    EXPECT_EQ(world->LightPushList(), std::vector<int>{l});
    EXPECT_FLOAT_EQ(world->GetRenderLight(l)->origin.x, 0.0f);
    world->PushEntityDefs();
    EXPECT_EQ(RefsOf(world->LightDef(l)->references), 2);
    EXPECT_EQ(world->ActiveAreaReferences(), references);

    // The world's own operation runs the same command.
    TestCommon().Clear();
    world->RegenerateWorld();
    EXPECT_EQ(TestCommon().printed, "Regenerated world, staticAllocCount = 0.\n");
    world->PushEntityDefs();
    EXPECT_EQ(world->ActiveAreaReferences(), references);

    // With updates refused the lights are kept, not freed for good.
    r_skipUpdates.SetBool(true);
    world->RegenerateWorld();
    world->PushEntityDefs();
    // Switched back before the assertions, as a failed one leaves the test at once and would keep
    // updates refused for later tests.
    r_skipUpdates.SetBool(false);
    ASSERT_NE(world->GetRenderLight(l), nullptr);
    EXPECT_EQ(world->NumLightDefs(), 1);
    EXPECT_EQ(world->ActiveAreaReferences(), references);
}

TEST_F(RenderWorldCommandsTest, ReloadSurfaceReloadsTheMaterialUnderTheEye) {
    for (const char* name : {"textures/boxroom/floor", "textures/boxroom/wall", "textures/boxroom/ceiling"}) {
        decls.Define(name, "{ }");
    }
    Command(R_ReloadSurface, "reloadSurface");
    EXPECT_EQ(TestCommon().printed, "No primary view.\n");

    Load(BoxRoom());
    // Takes the place of the floor material's declaration and counts the reloads. Its name is the
    // one the command prints.
    struct Counting final : hxNullDeclBase {
        const char* GetName() const override { return "textures/boxroom/floor"; }
        void Reload() override { reloads++; }
        int reloads = 0;
    } counting;
    auto* floor = const_cast<hxMaterial*>(declManager->FindMaterial("textures/boxroom/floor", false));
    ASSERT_NE(floor, nullptr);
    hxDeclBase* const real = floor->base;
    floor->base = &counting;

    hxViewDef eye;
    eye.renderView.viewOrigin = hxVec3(10, 20, 64);
    // The first row is the view direction: straight down at the floor from inside the room.
    // Further on it is turned straight up, from far above the room.
    eye.renderView.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    tr_primaryView = &eye;
    TestCommon().Clear();
    Command(R_ReloadSurface, "reloadSurface");
    EXPECT_EQ(TestCommon().printed, "Reloading textures/boxroom/floor\n");
    EXPECT_EQ(counting.reloads, 1);

    // Looking out of the room into nothing reloads nothing.
    eye.renderView.viewOrigin = hxVec3(10, 20, 100000);
    eye.renderView.viewAxis = hxMat3(hxVec3(0, 0, 1), hxVec3(0, 1, 0), hxVec3(-1, 0, 0));
    TestCommon().Clear();
    Command(R_ReloadSurface, "reloadSurface");
    EXPECT_EQ(TestCommon().printed, "");
    // Still the one reload from the first look.
    EXPECT_EQ(counting.reloads, 1);
    // The counting object dies with this test, while the material outlives it into TearDown.
    floor->base = real;
}

}  // namespace
