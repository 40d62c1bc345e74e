// A view of a loaded world: the generated box room's area surfaces become the view's sorted draw
// surfaces with its light's interactions, RenderScene queues the view for the back end, and the
// areas a view reaches through a grid of portals equal those a fan of rays reaches.
#include "baselib/geometry/Winding.h"
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/renderer/world/ShadowTestSupport.h"
#include "tests/support/NullRenderModel.h"

#include <gtest/gtest.h>

#include <new>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern hxCVar r_skipDecals, r_useTurboShadow;

namespace {

std::string BoxRoomProc() {
    const std::filesystem::path source = std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path();
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("orvan_boxroom_" + std::to_string(::getpid()) + ".proc");
    const std::string make = "python3 " + (source / "scripts" / "make_boxroom_proc.py").string() + " " + out.string();
    if (std::system(make.c_str()) != 0) return "";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    return text.str();
}

// Cells of 100 units, N x N, 100 tall; area i + N j at (i, j). Every shared face is a portal,
// numbered x-faces first (j, then i), then y-faces.
std::string GridProc(int n) {
    std::ostringstream s;
    s << "PROC \"4\"\n1234\n";
    for (int a = 0; a < n * n; a++) s << "model { \"_area" << a << "\" 0 0 }\n";
    s << "interAreaPortals { " << n * n << " " << 2 * n * (n - 1) << "\n";
    for (int j = 0; j < n; j++) {
        for (int i = 0; i + 1 < n; i++) {
            const int x = 100 * (i + 1), y0 = 100 * j, y1 = y0 + 100;
            s << "4 " << i + n * j << " " << i + 1 + n * j << " ( " << x << " " << y0 << " 0 ) ( " << x << " " << y1
              << " 0 ) ( " << x << " " << y1 << " 100 ) ( " << x << " " << y0 << " 100 )\n";
        }
    }
    for (int j = 0; j + 1 < n; j++) {
        for (int i = 0; i < n; i++) {
            const int y = 100 * (j + 1), x0 = 100 * i, x1 = x0 + 100;
            s << "4 " << i + n * j << " " << i + n * (j + 1) << " ( " << x0 << " " << y << " 0 ) ( " << x0 << " " << y
              << " 100 ) ( " << x1 << " " << y << " 100 ) ( " << x1 << " " << y << " 0 )\n";
        }
    }
    s << "}\n";
    // The tree: the outside is solid, then x splits, then y splits, each node's positive side first.
    std::vector<std::string> nodes;
    const int extent = 100 * n;
    nodes.push_back("( 1 0 0 0 ) 1 0");
    nodes.push_back("( -1 0 0 " + std::to_string(extent) + " ) 2 0");
    nodes.push_back("( 0 1 0 0 ) 3 0");
    nodes.push_back("( 0 -1 0 " + std::to_string(extent) + " ) 4 0");
    // Node 4 onwards: cell (i, j) by binary splits on x then y.
    std::function<int(int, int, int, int)> build = [&](int i0, int i1, int j0, int j1) -> int {
        if (i1 - i0 == 1 && j1 - j0 == 1) return -1 - (i0 + n * j0);
        const int index = static_cast<int>(nodes.size());
        nodes.emplace_back();
        std::string line;
        int front, back;
        if (i1 - i0 > 1) {
            const int mid = (i0 + i1) / 2;
            front = build(mid, i1, j0, j1);
            back = build(i0, mid, j0, j1);
            line = "( 1 0 0 " + std::to_string(-100 * mid) + " ) ";
        } else {
            const int mid = (j0 + j1) / 2;
            front = build(i0, i1, mid, j1);
            back = build(i0, i1, j0, mid);
            line = "( 0 1 0 " + std::to_string(-100 * mid) + " ) ";
        }
        nodes[static_cast<size_t>(index)] = line + std::to_string(front) + " " + std::to_string(back);
        return index;
    };
    build(0, n, 0, n);
    s << "nodes { " << nodes.size() << "\n";
    for (const std::string& line : nodes) s << line << "\n";
    s << "}\n";
    return s.str();
}

class RenderWorldViewTest : public ModelTest {
protected:
    static void SetUpTestSuite() {
        ModelTest::SetUpTestSuite();
        boxRoom = BoxRoomProc();
    }
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
        decls.Define("textures/boxroom/floor", "{ { blend diffusemap map _white } }");
        decls.Define("textures/boxroom/wall", "{ { blend diffusemap map _white } }");
        decls.Define("textures/boxroom/ceiling", "{ sort 4 { blend add map _white } }");
        savedCrop = tr.renderCrops[0];
        tr.renderCrops[0] = hxRenderCrop{0, 0, 640, 480};
        tr.currentRenderCrop = 0;
        vertexCache.Init();
    }
    void TearDown() override {
        world.reset();
        tr.renderCrops[0] = savedCrop;
        tr.primaryWorld = nullptr;
        tr_primaryView = nullptr;
        // The area models' surfaces hold vertex-cache blocks until the frame records let them go.
        renderModelManager->Shutdown();
        ModelTest::TearDown();
        vertexCache.Shutdown();
    }
    bool Load(const std::string& name, const std::string& text) {
        TestFileSystem().Put("maps/" + name + ".proc", text, 1);
        return world->InitFromMap(("maps/" + name).c_str());
    }
    static hxRenderViewParms View(const hxVec3& origin, float yawDegrees, float fovX = 90.0f, float fovY = 73.74f) {
        hxRenderViewParms view;
        view.width = 640;
        view.height = 480;
        view.fovX = fovX;
        view.fovY = fovY;
        view.viewOrigin = origin;
        const float yaw = yawDegrees * hxMath::PI / 180.0f;
        view.viewAxis = hxMat3(hxVec3(std::cos(yaw), std::sin(yaw), 0), hxVec3(-std::sin(yaw), std::cos(yaw), 0),
                               hxVec3(0, 0, 1));
        view.time = 1500;
        return view;
    }
    std::set<std::string> DrawnMaterials(const hxViewDef* view) const {
        std::set<std::string> names;
        for (int i = 0; i < view->numDrawSurfs; i++) names.insert(view->drawSurfs[i]->material->GetName());
        return names;
    }

    static inline std::string boxRoom;
    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
    hxRenderCrop savedCrop;
};

TEST_F(RenderWorldViewTest, TheBoxRoomsFacesInFrontOfTheViewAreDrawnSorted) {
    ASSERT_FALSE(boxRoom.empty()) << "the box room's generator did not run";
    ASSERT_TRUE(Load("boxroom", boxRoom));
    // Looking along +x from the middle: the -x wall is behind, the other five faces are seen.
    hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->areaNum, 0);
    EXPECT_EQ(view->connectedAreas[0], 1);
    EXPECT_EQ(view->numDrawSurfs, 5);
    EXPECT_EQ(view->numViewEntitys, 1);
    ASSERT_NE(view->viewEntitys, nullptr);
    EXPECT_EQ(DrawnMaterials(view),
              (std::set<std::string>{"textures/boxroom/floor", "textures/boxroom/wall", "textures/boxroom/ceiling"}));
    for (int i = 0; i < view->numDrawSurfs; i++) {
        const hxDrawSurf* surf = view->drawSurfs[i];
        EXPECT_EQ(surf->space, view->viewEntitys);
        EXPECT_NE(surf->geo->ambientCache, nullptr);
        EXPECT_EQ(surf->scissor.x2, 639);
        if (i > 0) {
            EXPECT_LE(view->drawSurfs[i - 1]->sort, surf->sort);
        }
    }
    // The ceiling's sort 4 puts it last, after the opaque faces.
    EXPECT_STREQ(view->drawSurfs[4]->material->GetName(), "textures/boxroom/ceiling");
    EXPECT_FLOAT_EQ(view->floatTime, 1.5f);
    EXPECT_EQ(view->viewport.x2, 639);
    EXPECT_EQ(view->viewport.y2, 479);
    // No light in the room: no view lights.
    EXPECT_EQ(view->viewLights, nullptr);
    EXPECT_EQ(tr.viewDef, nullptr);

    // Looking down from near the ceiling: the floor and the four walls.
    hxRenderViewParms down = View(hxVec3(0, 0, 250), 0.0f, 120.0f, 120.0f);
    down.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    hxViewDef* below = R_PrepareWorldView(*world, down, 0);
    EXPECT_EQ(below->numDrawSurfs, 5);
    EXPECT_EQ(DrawnMaterials(below), (std::set<std::string>{"textures/boxroom/floor", "textures/boxroom/wall"}));
}

// r_showSurfaceInfo: the primary view's scene traces the world under the crosshair, marks the
// hit's entity and material in the view for the back end's outline and names them in debug text;
// at 2 each stage gets a line too. A view that is not primary traces nothing.
TEST_F(RenderWorldViewTest, SurfaceInfoTracesThePrimaryWorldUnderTheCrosshair) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    TestCommon().debugDraw = true;
    hxRenderViewParms down = View(hxVec3(0, 0, 64), 0.0f);
    down.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    const auto lastView = []() {
        // A view that is not primary waits on the pending list.
        const hxViewDef* last = nullptr;
        for (const hxRenderCommand* head : {R_CurrentFrameData().cmdHead, R_CurrentFrameData().pendingHead}) {
            for (const hxRenderCommand* c = head; c != nullptr; c = c->next) {
                if (c->commandId == RCMD_DRAW_VIEW) last = reinterpret_cast<const hxDrawViewCommand*>(c)->viewDef;
            }
        }
        return last;
    };
    struct Case {
        const char* mode;
        int flags;
        bool marked;
        bool stages;   // beside the model's and the material's names, one line per stage
    };
    for (const Case& c : {Case{"0", 0, false, false}, Case{"1", 0, true, false}, Case{"2", 0, true, true},
                          Case{"1", 0x20, false, false}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.flags));
        hxRealCVars::Set("r_showSurfaceInfo", c.mode);
        world->ClearDebugOlderThan(0);
        R_ClearCommandChain();
        world->RenderScene(&down, c.flags);
        const hxViewDef* view = lastView();
        ASSERT_NE(view, nullptr);
        const std::vector<hxRenderWorldLocal::hxDebugText>& texts = world->DebugTexts();
        if (!c.marked) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(view->surfaceInfoMaterial, nullptr);
            EXPECT_EQ(view->surfaceInfoEntity, nullptr);
            continue;
        }
        ASSERT_NE(view->surfaceInfoMaterial, nullptr);
        EXPECT_STREQ(view->surfaceInfoMaterial->GetName(), "textures/boxroom/floor");
        ASSERT_NE(view->surfaceInfoEntity, nullptr);
        ASSERT_NE(view->surfaceInfoEntity->model, nullptr);
        const int stages = view->surfaceInfoMaterial->GetNumStages();
        ASSERT_EQ(texts.size(), static_cast<size_t>(2 + (c.stages ? stages : 0)));
        EXPECT_EQ(texts[0].text, view->surfaceInfoEntity->model->Name());
        EXPECT_EQ(texts[0].colour, hxVec4(1, 0, 0, 1));
        EXPECT_EQ(texts[1].text, "textures/boxroom/floor");
        EXPECT_EQ(texts[1].colour, hxVec4(0, 0, 1, 1));
        EXPECT_NEAR(texts[1].origin.z, 0.0f, 1.0f);   // on the floor
        for (int i = 0; c.stages && i < stages; i++) {
            const std::string prefix = std::to_string(i) + ": ";
            EXPECT_EQ(texts[static_cast<size_t>(2 + i)].text.rfind(prefix, 0), 0u) << texts[static_cast<size_t>(2 + i)].text;
            EXPECT_EQ(texts[static_cast<size_t>(2 + i)].colour, hxVec4(0, 1, 0, 1));
        }
        // The outline finds the hit among the view's own surfaces.
        bool drawn = false;
        for (int i = 0; i < view->numDrawSurfs; i++) {
            const hxDrawSurf* surf = view->drawSurfs[i];
            const auto* def = static_cast<const hxRenderEntityLocal*>(surf->space->entityDef);
            drawn |= surf->material == view->surfaceInfoMaterial && def != nullptr &&
                     &def->parms == view->surfaceInfoEntity;
        }
        EXPECT_TRUE(drawn);
    }
    hxRealCVars::Set("r_showSurfaceInfo", "0");
    world->ClearDebugOlderThan(0);
    R_ClearCommandChain();
    TestCommon().debugDraw = false;
}

// Freeing a light's derived data always frees its interactions; its area references go too
// unless kept, and the world's own frees still work after either.
TEST_F(RenderWorldViewTest, ALightsDerivedDataFreesItsInteractionsAndUnlessKeptItsAreaRefs) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    hxRenderLightParms parms;
    parms.pointLight = true;
    parms.origin = hxVec3(0, 0, 192);
    parms.lightRadius = hxVec3(320, 320, 320);
    for (int i = 0; i < 4; i++) parms.shaderParms[i] = 1.0f;
    const int handle = world->CreateLightDef(parms);
    world->PushEntityDefs();
    R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    hxRenderLightLocal* light = world->LightDef(handle);
    ASSERT_NE(light->firstInteraction, nullptr);
    ASSERT_NE(light->references, nullptr);
    const int active = world->ActiveAreaReferences();

    light->FreeDerivedData(true);
    EXPECT_EQ(light->firstInteraction, nullptr);
    EXPECT_EQ(light->lastInteraction, nullptr);
    EXPECT_NE(light->references, nullptr);
    EXPECT_EQ(world->ActiveAreaReferences(), active);

    light->FreeDerivedData(false);
    EXPECT_EQ(light->references, nullptr);
    EXPECT_EQ(light->numAreaReferences, 0);
    EXPECT_LT(world->ActiveAreaReferences(), active);
    world->FreeLightDef(handle);
    world->PushEntityDefs();
    // Nothing of the light is left in the areas for a view to find.
    hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    EXPECT_EQ(view->viewLights, nullptr);
}

TEST_F(RenderWorldViewTest, TheRoomsLightGivesInteractionsOfTheLitSurfaces) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    hxRenderLightParms light;
    light.pointLight = true;
    light.origin = hxVec3(0, 0, 192);
    light.lightRadius = hxVec3(320, 320, 320);
    for (int i = 0; i < 4; i++) light.shaderParms[i] = 1.0f;
    const int handle = world->CreateLightDef(light);
    world->PushEntityDefs();
    hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    ASSERT_NE(view->viewLights, nullptr);
    EXPECT_EQ(view->viewLights->next, nullptr);
    int lit = 0;
    std::set<std::string> names;
    for (const hxDrawSurf* s = view->viewLights->globalInteractions; s != nullptr; s = s->nextOnLight) {
        lit++;
        names.insert(s->material->GetName());
        EXPECT_EQ(s->space, view->viewEntitys);
    }
    // The floor and the three walls in view have a diffuse stage; the ceiling has none.
    EXPECT_EQ(lit, 4);
    EXPECT_EQ(names, (std::set<std::string>{"textures/boxroom/floor", "textures/boxroom/wall"}));
    EXPECT_NEAR(view->viewLights->globalLightOrigin.z, 192.0f, 1e-4f);
    const hxRenderLightLocal* def = world->LightDef(handle);
    ASSERT_NE(def->firstInteraction, nullptr);
    EXPECT_EQ(def->firstInteraction->lightNext, nullptr);
    // A second view makes no second interaction.
    R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 90.0f), 0);
    EXPECT_EQ(def->firstInteraction->lightNext, nullptr);

    // The memory report: nothing without a primary world, then the one deferred interaction.
    TestCommon().Clear();
    tr.primaryWorld = nullptr;
    R_ShowInteractionMemory();
    EXPECT_EQ(TestCommon().printed, "");
    tr.primaryWorld = world.get();
    R_ShowInteractionMemory();
    EXPECT_EQ(TestCommon().printed, "1 entities with 1 total interactions totalling 0k\n"
                                    "1 deferred interactions, 0 empty interactions\n"
                                    "    0 indexes     0 verts in     0 light tris\n"
                                    "    0 indexes     0 verts in     0 shadow tris\n");
    world->FreeLightDef(handle);
}

// A light given to one view lights only that view; one kept out of a view lights every other.
TEST_F(RenderWorldViewTest, ALightKeptToOrOutOfAViewLightsOnlyTheViewsItMay) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    const struct {
        int suppress;
        int allow;
        int viewId;
        bool lit;
    } cases[] = {{0, 0, 3, true}, {0, 3, 3, true}, {0, 3, 4, false}, {3, 0, 3, false}, {3, 0, 4, true},
                 {0, 3, 0, false}};
    for (const auto& c : cases) {
        hxRenderLightParms light;
        light.pointLight = true;
        light.origin = hxVec3(0, 0, 192);
        light.lightRadius = hxVec3(320, 320, 320);
        for (int i = 0; i < 4; i++) light.shaderParms[i] = 1.0f;
        light.suppressInViewId = c.suppress;
        light.allowInViewId = c.allow;
        const int handle = world->CreateLightDef(light);
        world->PushEntityDefs();
        hxRenderViewParms parms = View(hxVec3(0, 0, 64), 0.0f);
        parms.viewId = c.viewId;
        const hxViewDef* view = R_PrepareWorldView(*world, parms, 0);
        EXPECT_EQ(view->viewLights != nullptr, c.lit) << c.suppress << " " << c.allow << " " << c.viewId;
        world->FreeLightDef(handle);
    }
}

// Interactions made for one kind of draw path go when the render system switches to a path with
// or without vertex programs; choosing again the same kind keeps them.
TEST_F(RenderWorldViewTest, AChangeOfDrawPathKindFreesTheInteractions) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    hxRenderLightParms light;
    light.pointLight = true;
    light.origin = hxVec3(0, 0, 192);
    light.lightRadius = hxVec3(320, 320, 320);
    const int handle = world->CreateLightDef(light);
    world->PushEntityDefs();
    R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    const hxRenderLightLocal* def = world->LightDef(handle);
    ASSERT_NE(def->firstInteraction, nullptr);
    const hxGLConfig savedConfig = glConfig;
    hxRenderWorld* const savedPrimary = tr.primaryWorld;
    const int savedPath = tr.backEndRenderer;
    const bool savedPrograms = tr.backEndRendererHasVertexPrograms;
    tr.primaryWorld = world.get();
    glConfig.allowARB2Path = true;
    tr.backEndRendererHasVertexPrograms = true;
    cvarSystem->SetCVarString("r_renderer", "arb2");
    tr.rendererChoicePending = true;
    tr.SetbackEndRenderer();
    EXPECT_NE(def->firstInteraction, nullptr);   // the same kind of path
    cvarSystem->SetCVarString("r_renderer", "arb");
    tr.SetbackEndRenderer();
    EXPECT_EQ(def->firstInteraction, nullptr);
    cvarSystem->SetCVarString("r_renderer", "best");
    cvarSystem->FindCVar("r_renderer")->ClearModified();
    tr.primaryWorld = savedPrimary;
    tr.backEndRenderer = savedPath;
    tr.backEndRendererHasVertexPrograms = savedPrograms;
    glConfig = savedConfig;
    world->FreeLightDef(handle);
}

TEST_F(RenderWorldViewTest, RenderSceneQueuesTheViewForTheBackEnd) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    R_ClearCommandChain();
    const hxRenderViewParms rv = View(hxVec3(0, 0, 64), 0.0f);
    world->RenderScene(&rv, 0);
    const hxDrawViewCommand* drawn = nullptr;
    for (const hxRenderCommand* cmd = R_CurrentFrameData().cmdHead; cmd != nullptr; cmd = cmd->next) {
        if (cmd->commandId == RCMD_DRAW_VIEW) drawn = reinterpret_cast<const hxDrawViewCommand*>(cmd);
    }
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->viewDef, nullptr);
    EXPECT_EQ(drawn->viewDef->numDrawSurfs, 5);
    EXPECT_GT(drawn->viewDef->numViewEntitys, 0);
    EXPECT_EQ(drawn->viewDef->renderWorld, world.get());
    ASSERT_NE(tr_primaryView, nullptr);
    EXPECT_EQ(tr_primaryView->renderView.viewOrigin, rv.viewOrigin);
    EXPECT_FLOAT_EQ(tr_primaryView->floatTime, drawn->viewDef->floatTime);
    EXPECT_EQ(tr_primaryView->drawSurfs, nullptr);   // the frame's lists are not kept
    EXPECT_EQ(tr.primaryWorld, world.get());
    world->RenderScene(nullptr, 0);   // nothing, no crash
    R_ClearCommandChain();
}

// A scene the engine draws for a GUI (flags 0) lies over the 2D drawn before it: that 2D goes to
// the back end first, and a GUI's backdrop no longer hides its model window. The game's views
// keep the 2D for the frame's end, where their HUD belongs.
TEST_F(RenderWorldViewTest, TwoDimensionalDrawingBeforeAnEngineSceneGoesFirst) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    const hxGLConfig saved = glConfig;
    glConfig.isInitialized = true;
    const hxMaterial* white = declManager->FindMaterial("_white");
    ASSERT_NE(white, nullptr);
    const struct {
        int flags;
        std::vector<int> viewFlags;   // of the queued views, in order (2: the 2D view)
        bool twoDimensionalLeft;
    } cases[] = {{0, {2, 1}, false}, {0x10, {0x11}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        R_ClearCommandChain();
        tr.guiModel.Clear();
        tr.guiModel.DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, white);
        ASSERT_FALSE(tr.guiModel.Surfaces().Num() == 0 || tr.guiModel.Surfaces()[0].numVerts == 0);
        const hxRenderViewParms rv = View(hxVec3(0, 0, 64), 0.0f);
        world->RenderScene(&rv, c.flags);
        std::vector<int> queued;
        for (const hxRenderCommand* cmd = R_CurrentFrameData().cmdHead; cmd != nullptr; cmd = cmd->next) {
            if (cmd->commandId == RCMD_DRAW_VIEW) queued.push_back(reinterpret_cast<const hxDrawViewCommand*>(cmd)->viewDef->flags);
        }
        EXPECT_EQ(queued, c.viewFlags);
        EXPECT_EQ(tr.guiModel.Surfaces().Num() > 0 && tr.guiModel.Surfaces()[0].numVerts > 0, c.twoDimensionalLeft);
    }
    tr.guiModel.Clear();
    R_ClearCommandChain();
    glConfig = saved;
}

TEST_F(RenderWorldViewTest, LightInteractionsWithTheEntitiesOfTheLightsAreas) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    decls.Define("lights/plain", "{ { map _white } }");
    decls.Define("lights/shadowless", "{ noShadows { map _white } }");
    const struct {
        const char* what;
        const char* lightMaterial;
        hxVec3 origin;
        int suppressShadowView;   // view 5 is being built
        bool inView;
        bool interacts;
    } cases[] = {
        {"inside the light", "lights/plain", {0, 0, 100}, 0, false, true},
        {"beyond the light's planes", "lights/plain", {200, 0, 100}, 0, false, false},
        {"its shadow kept out of this view", "lights/plain", {0, 0, 100}, 5, false, false},
        {"its shadow kept out of another view", "lights/plain", {0, 0, 100}, 6, false, true},
        {"in the view, its shadow kept out", "lights/plain", {0, 0, 100}, 5, true, true},
        {"outside the view, a shadowless light", "lights/shadowless", {0, 0, 100}, 0, false, false},
        {"in the view, a shadowless light", "lights/shadowless", {0, 0, 100}, 0, true, true},
    };
    for (const auto& c : cases) {
        hxRenderLightParms lp;
        lp.pointLight = true;
        lp.origin = hxVec3(0, 0, 100);
        lp.lightRadius = hxVec3(100, 100, 100);
        lp.material = declManager->FindMaterial(c.lightMaterial, true);
        const int light = world->CreateLightDef(lp);
        hxRenderEntityParms ep;
        ep.model = renderModelManager->DefaultModel();   // a 16-unit cube
        ep.origin = c.origin;
        ep.viewSelectors[VIEW_SELECTOR_SUPPRESS_SHADOW_VIEW] = c.suppressShadowView;
        const int entity = world->CreateEntityDef(ep);
        world->PushEntityDefs();
        hxRenderLightLocal* def = world->LightDef(light);
        if (!def->derived) def->DeriveData();

        auto* view = new (R_FrameAllocZeroed(sizeof(hxViewDef))) hxViewDef();
        view->renderView.viewId = 5;
        hxViewDef* saved = tr.viewDef;
        tr.viewDef = view;
        tr_viewCount++;
        if (c.inView) R_GetViewEntity(world->EntityDef(entity));
        R_CreateLightInteractions(def);
        tr.viewDef = saved;

        int found = 0;
        for (const hxInteraction* i = def->firstInteraction; i != nullptr; i = i->lightNext) {
            if (i->entityDef == world->EntityDef(entity)) found++;
        }
        EXPECT_EQ(found, c.interacts ? 1 : 0) << c.what;
        // A second pass makes no second interaction.
        tr.viewDef = view;
        R_CreateLightInteractions(def);
        tr.viewDef = saved;
        int again = 0;
        for (const hxInteraction* i = def->firstInteraction; i != nullptr; i = i->lightNext) {
            if (i->entityDef == world->EntityDef(entity)) again++;
        }
        EXPECT_EQ(again, found) << c.what;
        // Freeing the entity takes its interactions off the light's chain.
        const void* gone = world->EntityDef(entity);
        world->FreeEntityDef(entity);
        for (const hxInteraction* i = def->firstInteraction; i != nullptr; i = i->lightNext) {
            EXPECT_NE(static_cast<const void*>(i->entityDef), gone) << c.what;
        }
        world->FreeLightDef(light);
        world->PushEntityDefs();
    }
}

TEST_F(RenderWorldViewTest, LitEntitiesCastClosedShadowVolumesOnTheViewLight) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    decls.Define("lights/plain", "{ { map _white } }");
    decls.Define("lights/shadowless", "{ noShadows { map _white } }");
    decls.Define("textures/boxroom/crate", "{ { blend diffusemap map _white } }");
    enum Chain { NONE, GLOBAL, LOCAL };
    const struct {
        const char* what;
        const char* lightMaterial;
        hxVec3 origin;
        bool noShadow, noSelfShadow, turbo;
        Chain chain;
    } cases[] = {
        {"in the view, a turbo volume", "lights/plain", {96, 0, 40}, false, false, true, GLOBAL},
        {"behind the view, its shadow still cast", "lights/plain", {-96, 0, 40}, false, false, true, GLOBAL},
        {"clipped to the light's frustums", "lights/plain", {96, 0, 40}, false, false, false, GLOBAL},
        {"not shadowing itself", "lights/plain", {96, 0, 40}, false, true, true, LOCAL},
        {"an entity without shadows", "lights/plain", {96, 0, 40}, true, false, true, NONE},
        {"a shadowless light", "lights/shadowless", {96, 0, 40}, false, false, true, NONE},
    };
    for (const auto& c : cases) {
        r_useTurboShadow.SetBool(c.turbo);
        hxRenderLightParms lp;
        lp.pointLight = true;
        lp.origin = hxVec3(0, 0, 192);
        lp.lightRadius = hxVec3(320, 320, 320);
        lp.material = declManager->FindMaterial(c.lightMaterial, true);
        for (int i = 0; i < 4; i++) lp.shaderParms[i] = 1.0f;
        const int light = world->CreateLightDef(lp);
        hxRenderEntityParms ep;
        ep.model = renderModelManager->DefaultModel();   // a 16-unit cube
        ep.customShader = declManager->FindMaterial("textures/boxroom/crate", true);
        ep.origin = c.origin;
        ep.noShadow = c.noShadow;
        ep.noSelfShadow = c.noSelfShadow;
        const int entity = world->CreateEntityDef(ep);
        world->PushEntityDefs();
        const hxRenderLightLocal* def = world->LightDef(light);
        EXPECT_EQ(def->numShadowFrustums, 6) << c.what;

        hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
        const hxViewLight* vLight = view->viewLights;
        ASSERT_NE(vLight, nullptr) << c.what;
        EXPECT_TRUE(vLight->viewInsideLight) << c.what;
        // The room faces the light everywhere: only the cube casts.
        const hxDrawSurf* shadows[3] = {nullptr, vLight->globalShadows, vLight->localShadows};
        for (int chain = GLOBAL; chain <= LOCAL; chain++) {
            if (chain != c.chain) {
                EXPECT_EQ(shadows[chain], nullptr) << c.what << " chain " << chain;
                continue;
            }
            ASSERT_NE(shadows[chain], nullptr) << c.what;
            EXPECT_EQ(shadows[chain]->nextOnLight, nullptr) << c.what;
            const hxTriangleSurface* volume = shadows[chain]->geo;
            EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes)) << c.what;
            EXPECT_EQ(volume->capPlaneBits == 64, c.turbo) << c.what;
            EXPECT_NE(shadows[chain]->dsFlags & DSF_VIEW_INSIDE_SHADOW, 0) << c.what;
            // The interaction keeps it, and a second view draws the same volume.
            const hxInteraction* inter = world->EntityDef(entity)->firstInteraction;
            ASSERT_NE(inter, nullptr) << c.what;
            ASSERT_GT(inter->numSurfaces, 0) << c.what;
            EXPECT_EQ(inter->surfaces[0].shadowTris, volume) << c.what;
            hxViewDef* again = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
            ASSERT_NE(again->viewLights, nullptr);
            const hxDrawSurf* kept = chain == GLOBAL ? again->viewLights->globalShadows : again->viewLights->localShadows;
            ASSERT_NE(kept, nullptr) << c.what;
            EXPECT_EQ(kept->geo, volume) << c.what;
        }
        // A cube not shadowing itself is lit before the shadows it casts are drawn.
        int local = 0;
        for (const hxDrawSurf* s = vLight->localInteractions; s != nullptr; s = s->nextOnLight) local++;
        EXPECT_EQ(local > 0, c.noSelfShadow && c.origin.x > 0) << c.what;
        world->FreeEntityDef(entity);
        world->FreeLightDef(light);
        world->PushEntityDefs();
    }
    r_useTurboShadow.SetBool(true);
}

// The frame counters follow the front end's work: definitions made, updated and pushed, then the
// views, entities, culls, lights, interactions and shadow volumes of a view.
TEST_F(RenderWorldViewTest, AViewCountsItsWorkInTheFrameCounters) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    decls.Define("lights/plain", "{ { map _white } }");
    decls.Define("textures/boxroom/crate", "{ { blend diffusemap map _white } }");
    hxRenderLightParms lp;
    lp.pointLight = true;
    lp.origin = hxVec3(0, 0, 192);
    lp.lightRadius = hxVec3(320, 320, 320);
    lp.material = declManager->FindMaterial("lights/plain", true);
    for (int i = 0; i < 4; i++) lp.shaderParms[i] = 1.0f;
    tr.pc = hxFrontEndCounters{};
    const int light = world->CreateLightDef(lp);
    world->PushEntityDefs();
    EXPECT_EQ(tr.pc.c_lightDefs, 1);
    EXPECT_EQ(tr.pc.c_lightUpdates, 1);
    EXPECT_GE(tr.pc.c_lightReferences, 1);

    // The room alone: what its own surfaces cost.
    tr.pc = hxFrontEndCounters{};
    R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    const hxFrontEndCounters room = tr.pc;
    EXPECT_EQ(room.c_numViews, 0);   // a view counts once, when its draw command is added
    EXPECT_EQ(room.c_viewLights, 1);

    // A cube in front of the view and one behind it, both inside the light.
    tr.pc = hxFrontEndCounters{};
    hxRenderEntityParms ep;
    ep.model = renderModelManager->DefaultModel();
    ep.customShader = declManager->FindMaterial("textures/boxroom/crate", true);
    ep.origin = hxVec3(96, 0, 40);
    const int ahead = world->CreateEntityDef(ep);
    ep.origin = hxVec3(-96, 0, 40);
    const int behind = world->CreateEntityDef(ep);
    ep.origin = hxVec3(-96, 8, 40);
    world->UpdateEntityDef(behind, ep);
    world->UpdateEntityDef(behind, ep);   // unchanged, but counted as an update all the same
    world->PushEntityDefs();
    EXPECT_EQ(tr.pc.c_entityDefs, 2);
    EXPECT_EQ(tr.pc.c_entityUpdates, 4);
    // The frame's two updates of one definition push it once.
    EXPECT_EQ(tr.pc.c_entityPushes, 2);
    EXPECT_GE(tr.pc.c_entityReferences, 2);
    EXPECT_EQ(tr.pc.c_numViews, 0);

    tr.pc = hxFrontEndCounters{};
    R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    EXPECT_EQ(tr.pc.c_numViews, 0);
    EXPECT_EQ(tr.pc.c_visibleViewEntities, room.c_visibleViewEntities + 1);
    // the cube behind is in the view for its shadow only
    EXPECT_EQ(room.c_shadowViewEntities, 0);
    EXPECT_EQ(tr.pc.c_shadowViewEntities, 1);
    EXPECT_EQ(tr.pc.c_boxCullIn, room.c_boxCullIn + 1);
    EXPECT_EQ(tr.pc.c_boxCullOut, room.c_boxCullOut + 1);
    EXPECT_EQ(tr.pc.c_viewLights, 1);
    EXPECT_EQ(room.c_createInteractions, 1);   // the room's own area
    EXPECT_EQ(tr.pc.c_createInteractions, 2);
    EXPECT_GE(tr.pc.c_createShadowVolumes, 1);
    // A second view keeps the interactions and their volumes.
    tr.pc = hxFrontEndCounters{};
    R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    EXPECT_EQ(tr.pc.c_numViews, 0);
    EXPECT_EQ(tr.pc.c_createInteractions, 0);
    EXPECT_EQ(tr.pc.c_createShadowVolumes, 0);
    world->FreeEntityDef(ahead);
    world->FreeEntityDef(behind);
    world->FreeLightDef(light);
    world->PushEntityDefs();
    tr.pc = hxFrontEndCounters{};
}

// The areas a fan of rays inside the view's frustum reaches through open portals of the grid.
std::set<int> RayFanAreas(int n, const std::vector<bool>& open, const hxRenderViewParms& view) {
    std::set<int> reached;
    const float tx = std::tan(view.fovX * hxMath::PI / 360.0f), ty = std::tan(view.fovY * hxMath::PI / 360.0f);
    const int steps = 240;
    for (int a = 0; a <= steps; a++) {
        for (int b = 0; b <= steps; b++) {
            const double u = -1.0 + 2.0 * a / steps, v = -1.0 + 2.0 * b / steps;
            double d[3], p[3];
            for (int k = 0; k < 3; k++) {
                d[k] = view.viewAxis[0][k] - u * tx * view.viewAxis[1][k] + v * ty * view.viewAxis[2][k];
                p[k] = view.viewOrigin[k];
            }
            int ci = static_cast<int>(std::floor(p[0] / 100.0)), cj = static_cast<int>(std::floor(p[1] / 100.0));
            for (int guard = 0; guard < 4 * n; guard++) {
                reached.insert(ci + n * cj);
                // The face the ray leaves the cell by.
                double best = 1e30;
                int face = -1;
                const double lo[3] = {100.0 * ci, 100.0 * cj, 0.0}, hi[3] = {lo[0] + 100.0, lo[1] + 100.0, 100.0};
                for (int k = 0; k < 3; k++) {
                    if (d[k] > 1e-12) {
                        const double t = (hi[k] - p[k]) / d[k];
                        if (t < best) best = t, face = 2 * k + 1;
                    } else if (d[k] < -1e-12) {
                        const double t = (lo[k] - p[k]) / d[k];
                        if (t < best) best = t, face = 2 * k;
                    }
                }
                if (face < 0 || face >= 4) break;
                for (int k = 0; k < 3; k++) p[k] += d[k] * best;
                int ni = ci, nj = cj, portal;
                if (face == 1) ni++;
                if (face == 0) ni--;
                if (face == 3) nj++;
                if (face == 2) nj--;
                if (ni < 0 || nj < 0 || ni >= n || nj >= n) break;
                if (face < 2) portal = std::min(ci, ni) + (n - 1) * cj;
                else portal = n * (n - 1) + ci + n * std::min(cj, nj);
                if (!open[static_cast<size_t>(portal)]) break;
                ci = ni;
                cj = nj;
            }
        }
    }
    return reached;
}

TEST_F(RenderWorldViewTest, VisibleAreasEqualARayFanThroughTheGrid) {
    const int n = 6;
    ASSERT_TRUE(Load("grid", GridProc(n)));
    ASSERT_EQ(world->NumAreas(), n * n);
    ASSERT_EQ(world->NumPortals(), 2 * n * (n - 1));
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coord(10.0f, 100.0f * n - 10.0f), height(20.0f, 80.0f), yaw(0.0f, 360.0f);
    std::bernoulli_distribution closed(0.3);
    int differing = 0;
    for (int trial = 0; trial < 24; trial++) {
        std::vector<bool> open(static_cast<size_t>(world->NumPortals()));
        for (int p = 0; p < world->NumPortals(); p++) {
            open[static_cast<size_t>(p)] = !closed(random);
            world->SetPortalState(p + 1, open[static_cast<size_t>(p)] ? PS_BLOCK_NONE : PS_BLOCK_VIEW);
        }
        const hxRenderViewParms rv = View(hxVec3(coord(random), coord(random), height(random)), yaw(random));
        const hxViewDef* view = R_PrepareWorldView(*world, rv, 0);
        std::set<int> flooded;
        for (int a = 0; a < n * n; a++) {
            if (view->connectedAreas[a] != 0) flooded.insert(a);
        }
        const std::set<int> rays = RayFanAreas(n, open, rv);
        // Every area a ray reaches is flooded; the flood may add only a sliver the fan missed.
        for (int a : rays) EXPECT_TRUE(flooded.count(a)) << "trial " << trial << " area " << a;
        differing += static_cast<int>(flooded.size() - rays.size());
        EXPECT_EQ(flooded, rays) << "trial " << trial;
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(RenderWorldViewTest, ClosedDoorAndViewsBehindTheDoorway) {
    // Two rooms joined by a door in the x = 100 face of a 2 x 1 grid.
    ASSERT_TRUE(Load("pair", GridProc(2)));
    const struct {
        const char* what;
        float x, yaw;
        int doorBits;
        bool seesRoom1;
    } cases[] = {
        {"facing the open door", 50.0f, 0.0f, PS_BLOCK_NONE, true},
        {"facing away from the open door", 50.0f, 180.0f, PS_BLOCK_NONE, false},
        {"facing the closed door", 50.0f, 0.0f, PS_BLOCK_VIEW, false},
        {"a door closed to sound only", 50.0f, 0.0f, PS_BLOCK_AIR, true},
    };
    for (const auto& c : cases) {
        world->SetPortalState(1, c.doorBits);
        const hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(c.x, 50.0f, 50.0f), c.yaw), 0);
        EXPECT_EQ(view->connectedAreas[0], 1) << c.what;
        EXPECT_EQ(view->connectedAreas[1] != 0, c.seesRoom1) << c.what;
    }
}

// A fog light's view light carries the light's volume (its triangles in the vertex cache) and
// the fog plane the fog pass fades from; the portals wholly inside the volume are fogged by it
// until it goes, and a light too small to hold one fogs none.
TEST_F(RenderWorldViewTest, AFogLightCarriesItsVolumeAndFogsThePortalsInsideIt) {
    decls.Define("lights/fog", "{ fogLight { map _white } }");
    hxRenderLightParms lp;
    lp.pointLight = true;
    lp.material = decls.FindMaterial("lights/fog", true);
    for (int i = 0; i < 4; i++) lp.shaderParms[i] = 1.0f;

    ASSERT_TRUE(Load("boxroom", boxRoom));
    lp.origin = hxVec3(0, 0, 64);
    lp.lightRadius = hxVec3(320, 320, 320);
    const int inRoom = world->CreateLightDef(lp);
    world->PushEntityDefs();
    const hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    const hxRenderLightLocal* def = world->LightDef(inRoom);
    ASSERT_NE(def->frustumTris, nullptr);
    EXPECT_EQ(def->frustumTris->numVerts, 24);   // six faces of four corners
    ASSERT_NE(view->viewLights, nullptr);
    const hxViewLight* vLight = view->viewLights;
    EXPECT_EQ(vLight->frustumTris, def->frustumTris);
    EXPECT_NE(def->frustumTris->ambientCache, nullptr);
    for (int k = 0; k < 4; k++) EXPECT_EQ(vLight->fogPlane[k], def->frustum[3][k]) << k;
    world->FreeLightDef(inRoom);

    ASSERT_TRUE(Load("grid", GridProc(2)));
    lp.origin = hxVec3(50, 50, 50);
    lp.lightRadius = hxVec3(10, 10, 10);
    const int small = world->CreateLightDef(lp);
    lp.origin = hxVec3(100, 100, 50);
    lp.lightRadius = hxVec3(200, 200, 200);
    const int large = world->CreateLightDef(lp);
    world->PushEntityDefs();
    const hxRenderLightLocal* fog = world->LightDef(large);
    EXPECT_EQ(world->LightDef(small)->foggedPortals, nullptr);
    int fogged = 0;
    for (const hxInterAreaPortal* p = fog->foggedPortals; p != nullptr; p = p->nextFoggedPortal) {
        EXPECT_EQ(p->fogLight, fog);
        fogged++;
    }
    EXPECT_EQ(fogged, 4);
    const hxInterAreaPortal* first = fog->foggedPortals;
    ASSERT_NE(first, nullptr);
    world->FreeLightDef(large);
    EXPECT_EQ(first->fogLight, nullptr);
    world->FreeLightDef(small);

    // The same light of a material that keeps its fog off the portals fogs none.
    decls.Define("lights/fogNoPortals", "{ fogLight noPortalFog { map _white } }");
    lp.material = decls.FindMaterial("lights/fogNoPortals", true);
    ASSERT_TRUE(lp.material->IsFogLight());
    ASSERT_TRUE(lp.material->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_PORTAL_FOG));
    const int kept = world->CreateLightDef(lp);
    world->PushEntityDefs();
    EXPECT_EQ(world->LightDef(kept)->foggedPortals, nullptr);
    world->FreeLightDef(kept);
}

// A decal on the floor seen from above: drawn over the floor with each vertex's colour its depth
// fade times the life its decal has left (a stay of 2 seconds), and gone once that life is over.
TEST_F(RenderWorldViewTest, AFloorDecalIsDrawnFadingOverItsLife) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    decls.Define("decals/splat", "{ decalInfo 2 { blend filter map _white } }");
    const hxMaterial* splat = declManager->FindMaterial("decals/splat", true);
    ASSERT_EQ(splat->GetDecalStayTime(), 2000);
    hxRenderViewParms down = View(hxVec3(0, 0, 250), 0.0f, 120.0f, 120.0f);
    down.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    const struct {
        const char* what;
        int startTime;   // the view's time is 1500
        float life;      // 0: not drawn
        bool skip;
    } cases[] = {
        {"fresh", 1500, 1.0f, false},
        {"half its life gone", 500, 0.5f, false},
        {"not started yet", 2500, 1.0f, false},
        {"its life over", -600, 0.0f, false},
        {"decals skipped", 1500, 0.0f, true},
    };
    for (const auto& c : cases) {
        hxFixedWinding w;
        w.SetNumPoints(4);
        w[0] = hxVec5(-8, -8, -1, 0, 0);
        w[1] = hxVec5(8, -8, -1, 1, 0);
        w[2] = hxVec5(8, 8, -1, 1, 1);
        w[3] = hxVec5(-8, 8, -1, 0, 1);
        hxPlane plane;
        w.GetPlane(plane);
        if (plane.Normal().z < 0.0f) w.ReverseSelf();
        world->ProjectWorldDecal(w, hxVec3(0, 0, 16), true, 4.0f, splat, c.startTime);
        const hxRenderModelDecal* link = world->EntityDef(0)->decals;
        ASSERT_NE(link, nullptr) << c.what;
        ASSERT_GT(link->geometry.numIndexes, 0) << c.what;
        r_skipDecals.SetBool(c.skip);
        tr.pc = hxFrontEndCounters{};
        hxViewDef* view = R_PrepareWorldView(*world, down, 0);
        r_skipDecals.SetBool(false);
        const hxDrawSurf* decal = nullptr;
        int decals = 0;
        for (int i = 0; i < view->numDrawSurfs; i++) {
            if (view->drawSurfs[i]->material != splat) continue;
            decal = view->drawSurfs[i];
            decals++;
        }
        EXPECT_EQ(tr.pc.c_decals, decals) << c.what;
        if (c.life == 0.0f) {
            EXPECT_EQ(decals, 0) << c.what;
        } else {
            ASSERT_EQ(decals, 1) << c.what;
            EXPECT_EQ(decal->space, world->EntityDef(0)->viewEntity) << c.what;
            EXPECT_EQ(decal->geo->numIndexes, link->geometry.numIndexes) << c.what;
            EXPECT_NE(decal->geo->ambientCache, nullptr) << c.what;
            ASSERT_EQ(decal->geo->numVerts, link->geometry.numVerts) << c.what;
            bool faded = false;
            for (int v = 0; v < link->geometry.numVerts; v++) {
                const int expected = static_cast<int>(std::lround(255.0f * link->vertDepthFade[v] * c.life));
                EXPECT_EQ(decal->geo->verts[v].color[0], expected) << c.what << " vertex " << v;
                EXPECT_EQ(decal->geo->verts[v].color[3], expected) << c.what << " vertex " << v;
                EXPECT_EQ(decal->geo->verts[v].position, link->verts[v].position) << c.what;
                // The link keeps its own vertices as they were made.
                EXPECT_EQ(link->verts[v].color[0], 0) << c.what;
                if (link->vertDepthFade[v] < 1.0f) faded = true;
            }
            EXPECT_TRUE(faded) << c.what << ": the floor lies inside the fade depth";
        }
        world->ClearEntityDecals(0);
    }
}

struct CallbackRecord {
    int calls = 0;
    bool sawView = false;
    hxVec3 viewOrigin{0, 0, 0};
    bool dropModel = false;
} callbackRecord;

bool CubeCallback(hxRenderEntityParms* parms, const hxRenderViewParms* view) {
    callbackRecord.calls++;
    callbackRecord.sawView = view != nullptr;
    if (view != nullptr) callbackRecord.viewOrigin = view->viewOrigin;
    parms->model = callbackRecord.dropModel ? nullptr : renderModelManager->DefaultModel();
    return false;
}

// An entity whose model comes from its callback: the view runs the callback with itself and draws
// what it set; a callback that sets no model ends the view with an error.
TEST_F(RenderWorldViewTest, AViewRunsTheEntitysModelCallback) {
    ASSERT_TRUE(Load("boxroom", boxRoom));
    hxRenderEntityParms ep;
    ep.origin = hxVec3(64, 0, 64);
    ep.bounds = hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8));
    ep.callback = CubeCallback;
    // The default cube's own material draws nothing here.
    ep.customShader = declManager->FindMaterial("textures/boxroom/wall", true);
    const int entity = world->CreateEntityDef(ep);
    world->PushEntityDefs();
    callbackRecord = CallbackRecord{};
    const int before = tr_entityDefCallbacks;
    tr.pc = hxFrontEndCounters{};
    hxViewDef* view = R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0);
    EXPECT_EQ(callbackRecord.calls, 1);
    EXPECT_EQ(tr_entityDefCallbacks, before + 1);
    EXPECT_EQ(tr.pc.c_entityDefCallbacks, 1);
    EXPECT_TRUE(callbackRecord.sawView);
    EXPECT_EQ(callbackRecord.viewOrigin, hxVec3(0, 0, 64));
    const hxRenderEntityLocal* def = world->EntityDef(entity);
    EXPECT_TRUE(def->archived);
    int cubeFaces = 0;
    for (int i = 0; i < view->numDrawSurfs; i++) {
        if (view->drawSurfs[i]->space == def->viewEntity) cubeFaces++;
    }
    EXPECT_GT(cubeFaces, 0);

    callbackRecord.dropModel = true;
    EXPECT_THROW(R_PrepareWorldView(*world, View(hxVec3(0, 0, 64), 0.0f), 0), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("R_IssueEntityDefCallback: dynamic entity callback didn't set model"),
              std::string::npos);
    tr.viewDef = nullptr;
    callbackRecord.dropModel = false;

    // With deferred callbacks off, the update issues it at once, counted as a view's is.
    hxRealCVars::Set("r_useEntityCallbacks", "0");
    callbackRecord = CallbackRecord{};
    const int beforeUpdate = tr_entityDefCallbacks;
    ep.origin = hxVec3(72, 0, 64);   // moved: a full update
    world->UpdateEntityDef(entity, ep);
    hxRealCVars::Set("r_useEntityCallbacks", "1");
    EXPECT_EQ(callbackRecord.calls, 1);
    EXPECT_EQ(tr_entityDefCallbacks, beforeUpdate + 1);
    world->FreeEntityDef(entity);
}

// A cached dynamic model that records the surface selection of each instantiation.
class SelectionModel final : public hxNullRenderModel {
public:
    bool collisionOnly = true;
    mutable std::vector<int> selections;
    hxDynamicModelKind DynamicKind() const override { return DM_CACHED; }
    bool HasCollisionOnlySurface(const hxRenderEntityParms*) const override { return collisionOnly; }
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms*, const hxViewDef*, hxRenderModel* cached, int flags) override {
        selections.push_back(flags);
        delete cached;
        return new hxNullRenderModel;
    }
};

TEST(EntityDynamicModelTest, TheCollisionSelectionKeepsItsOwnInstance) {
    SelectionModel model;
    hxRenderEntityLocal def;
    def.parms.model = &model;
    const hxRenderModel* drawn = R_EntityDefDynamicModel(&def);
    const hxRenderModel* collision = R_EntityDefDynamicModel(&def, true);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(collision, nullptr);
    EXPECT_NE(drawn, collision);
    EXPECT_EQ(def.collisionInstance, collision);
    EXPECT_EQ(def.cachedCollisionInstance, collision);
    EXPECT_EQ(def.dynamicModel, drawn);
    // Both are kept until cleared: asking again instantiates nothing.
    EXPECT_EQ(R_EntityDefDynamicModel(&def, true), collision);
    EXPECT_EQ(R_EntityDefDynamicModel(&def), drawn);
    EXPECT_EQ(model.selections, (std::vector<int>{~0x40, 0x40}));
    R_ClearEntityDynamicModel(&def);
    EXPECT_EQ(def.collisionInstance, nullptr);
    R_EntityDefDynamicModel(&def, true);
    EXPECT_EQ(model.selections.back(), 0x40);
    // Without collision-only surfaces the flag gives the drawn instance.
    model.collisionOnly = false;
    R_ClearEntityDynamicModel(&def);
    EXPECT_EQ(R_EntityDefDynamicModel(&def, true), def.dynamicModel);
    EXPECT_EQ(model.selections.back(), ~0x40);
    delete def.cachedDynamicModel;
    delete def.cachedCollisionInstance;
}

}  // namespace
