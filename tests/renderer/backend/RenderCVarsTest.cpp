// The render commands and the debug graph: the view-size steps and the graph's newest column.
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "baselib/heap/Heap.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "sys/Platform.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestRenderModel.h"
#include "tests/support/TestServices.h"
#include "tests/renderer/image/ImageTestSupport.h"
#include "tests/support/RealCVars.h"
#include "tests/support/NullGame.h"
#include "tests/support/MediaRecorders.h"
#include "gui/UserInterface.h"
#include "framework/GameBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> completed;
// The completion callback carries no context argument, so the matches go into the vector above.
// Each use has to clear that vector first, because this only appends.
void Collect(const char* text) { completed.emplace_back(text); }

class RenderCVarsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    // The commands create variables of their own (fs_restrict): they go with the system.
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    // Runs before each test although the variables start only once, so registering the same
    // commands again has to be harmless.
    void SetUp() override { R_RegisterRenderCommands(); }
    // The size commands change this fraction and the variable outlives the test; without the reset
    // a later test would start from a shrunken view.
    void TearDown() override { hxRealCVars::Set("r_screenFraction", "100"); }
};

// A declaration manager that only records the materials asked for.
class MaterialRecorder final : public hxNullDeclManager {
public:
    // Only "_default" can yield a material; other names get null, which shows that start-up
    // carries on when the graph or a precached material is not found. The flag is joined to the
    // name, so one string comparison checks name, flag and order together.
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        finds.push_back(std::string(name) + (makeDefault ? " default" : ""));
        return std::string(name) == "_default" && hasDefault ? &defaultMaterial : nullptr;
    }
    std::vector<std::string> finds;
    bool hasDefault = true;
    // Handed out by address, so that pointer is good only while the recorder lives.
    const hxMaterial defaultMaterial;
};

TEST_F(RenderCVarsTest, DeclarationsWithoutTheDefaultMaterialEndTheStart) {
    MaterialRecorder recorder;
    recorder.hasDefault = false;
    hxDeclManager* const saved = declManager;
    declManager = &recorder;
    // The error log is shared between tests; an entry left by an earlier one would break the exact
    // comparison below.
    TestCommon().errors.clear();
    // The expectation catches the exception, so the next line still runs and the global does not
    // keep pointing at the recorder.
    EXPECT_THROW(R_InitMaterials(), hxTestFatalError);
    declManager = saved;
    EXPECT_EQ(TestCommon().errors, std::vector<std::string>{"_default material not found"});
}

TEST_F(RenderCVarsTest, TheMaterialsOfThePrecacheListAreFoundAtStartUp) {
    MaterialRecorder recorder;
    hxDeclManager* const saved = declManager;
    declManager = &recorder;
    // The second name is quoted because it contains a space: it must arrive as the single material
    // "textures/b c", not as two.
    TestFileSystem().Put("materials/precache.lst", "textures/a\n\"textures/b c\"\n");
    R_InitMaterials();
    TestFileSystem().RemoveFile("materials/precache.lst", nullptr);
    // The second start has no list file. It must ask for the two fixed materials only, which are
    // the last two entries expected below, and must not fail.
    R_InitMaterials();
    declManager = saved;
    const char* graph = "textures/common/debuggraph default";
    EXPECT_EQ(recorder.finds, (std::vector<std::string>{"_default", graph, "textures/a default", "textures/b c default",
                                                         "_default", graph}));
}

// The graph's image is drawn white at (10, 380), 256 by 64, whole.
TEST_F(RenderCVarsTest, TheDebugGraphIsDrawnWithItsMaterial) {
    const hxMaterial graph;
    const hxMaterial* const savedMaterial = tr.debugGraphMaterial;
    const bool savedGL = glConfig.isInitialized;
    tr.debugGraphMaterial = &graph;
    // Without this flag the GUI model would collect no vertices, and the case that expects a quad
    // would fail.
    glConfig.isInitialized = true;
    for (const char* show : {"0", "1"}) {
        SCOPED_TRACE(show);
        hxRealCVars::Set("r_showDebugGraph", show);
        tr.guiModel.Clear();
        // The colour is set to zero first, so the white found below can only have been set by the
        // draw call itself.
        tr.SetDrawColor(0.0f, 0.0f, 0.0f, 0.0f);
        tr.DrawDebugGraphImage();
        const auto& verts = tr.guiModel.Verts();
        if (show[0] == '0') {
            EXPECT_EQ(verts.Num(), 0);
            continue;
        }
        ASSERT_EQ(verts.Num(), 4);
        // The quad is looked up in the last surface, the one the model was filling when the draw
        // call returned.
        const hxGuiModelSurface& drawn = tr.guiModel.Surfaces()[tr.guiModel.Surfaces().Num() - 1];
        EXPECT_EQ(drawn.material, &graph);
        for (const float c : drawn.color) EXPECT_EQ(c, 1.0f);
        // The extents start inverted so the first vertex replaces all four. The quad then has to
        // span 10 to 10 + 256 = 266 across and 380 to 380 + 64 = 444 down.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (int i = 0; i < verts.Num(); i++) {
            minX = std::min(minX, verts[i].position.x);
            maxX = std::max(maxX, verts[i].position.x);
            minY = std::min(minY, verts[i].position.y);
            maxY = std::max(maxY, verts[i].position.y);
        }
        EXPECT_FLOAT_EQ(minX, 10.0f);
        EXPECT_FLOAT_EQ(maxX, 266.0f);
        EXPECT_FLOAT_EQ(minY, 380.0f);
        EXPECT_FLOAT_EQ(maxY, 444.0f);
    }
    hxRealCVars::Set("r_showDebugGraph", "0");
    // The surfaces point at the local material, so the model is emptied before that material goes
    // out of scope.
    tr.guiModel.Clear();
    tr.debugGraphMaterial = savedMaterial;
    glConfig.isInitialized = savedGL;
}

TEST_F(RenderCVarsTest, SizeStepsStayWithinTenAndAHundred) {
    // A step is ten, then held to the range: 15 - 10 = 5 becomes 10, and 95 + 10 = 105 becomes
    // 100. Starting at 10 or 100 shows that a step at the limit changes nothing.
    const struct {
        const char* start;
        const char* command;
        int result;
    } cases[] = {{"15", "sizeDown", 10}, {"10", "sizeDown", 10}, {"20", "sizeDown", 10}, {"50", "sizeDown", 40},
                 {"95", "sizeUp", 100}, {"100", "sizeUp", 100}, {"40", "sizeUp", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.start);
        hxRealCVars::Set("r_screenFraction", c.start);
        // CMDMODE_NOW runs the command inside this call, so the variable can be read straight
        // after it; a queued command would not have taken effect yet.
        cmdSystem->BufferCommandText(CMDMODE_NOW, c.command);
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_screenFraction"), c.result);
    }
}

// A near plane of 0 divides by zero in the projection; a fine debug sphere asks for billions of
// triangles: both are held to their ranges.
TEST_F(RenderCVarsTest, NearPlaneAndSphereSubdivisionStayInTheirRanges) {
    // Each variable is tried below, above and inside its range. The value read back is the held
    // one: "500" for the near plane gives 200, while 1.5 passes unchanged.
    const struct {
        const char* name;
        const char* value;
        float result;
    } cases[] = {{"r_znear", "0", 0.001f},  {"r_znear", "-4", 0.001f},  {"r_znear", "500", 200.0f},
                 {"r_znear", "1.5", 1.5f},  {"r_debugSphereSubdivision", "15", 5.0f},
                 {"r_debugSphereSubdivision", "0", 2.0f}, {"r_debugSphereSubdivision", "4", 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
        hxRealCVars::Set(c.name, c.value);
        EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat(c.name), c.result);
    }
    // The variables live on after this test, so the last values tried are replaced here.
    hxRealCVars::Set("r_znear", "3");
    hxRealCVars::Set("r_debugSphereSubdivision", "2");
}

TEST_F(RenderCVarsTest, VariablesCompleteTheirValues) {
    // The values are listed in the order completion must offer them. Integer ranges count upwards
    // from their lower end, negative values included, and the renderer names keep the order of
    // their list.
    const struct {
        const char* name;
        std::vector<std::string> values;
    } cases[] = {{"r_useVertexBuffers", {"0", "1"}},
                 {"r_useIndexBuffers", {"0", "1"}},
                 {"r_showSafeArea", {"0", "1"}},
                 {"r_useInteractionScissors", {"-2", "-1", "0", "1", "2"}},
                 {"r_showShadowCount", {"0", "1", "2", "3", "4"}},
                 {"r_showSkel", {"0", "1", "2", "3"}},
                 {"r_renderer", {"best", "arb", "arb2", "nv10", "nv20", "r200"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completed.clear();
        cvarSystem->CompleteVariableArguments(c.name, Collect);
        std::vector<std::string> expected;
        // Completion hands back the whole argument line, variable name first, as in "r_showSkel
        // 0", not the bare value.
        for (const std::string& v : c.values) expected.push_back(std::string(c.name) + " " + v);
        EXPECT_EQ(completed, expected);
    }
}

TEST_F(RenderCVarsTest, EveryRenderCommandTakesOddArguments) {
    // Each command is run with each argument string, 29 times 11 or 319 lines. The check is that
    // none of them throws; what a command prints or does is not compared. A new render command has
    // to be added here by hand to be covered.
    const char* const commands[] = {
        "MakeMegaTexture", "sizeUp", "sizeDown", "reloadGuis", "listGuis", "touchGui", "screenshot",
        "screenshotJpeg", "envshot", "makeAmbientMap", "benchmark", "gfxInfo", "testImage", "testVideo",
        "testStandaloneVideo", "showInteractionMemory", "showTriSurfMemory", "vid_restart", "listModes",
        "reloadShaders", "reloadARBprograms", "reportImageDuplication", "reportSurfaceAreas", "modulateLights",
        "regenerateWorld", "listRenderEntityDefs", "listRenderLightDefs", "listRenderEffectDefs", "reloadSurface"};
    const std::string longWord(300, 'x');
    // Each string brings its own leading space, so joining it to a command gives a complete line,
    // and the empty one gives the bare command. Among them are an empty quoted word, negative and
    // huge numbers, paths that leave the base directory, a 300-character word and non-finite
    // floats.
    const std::string arguments[] = {"", " \"\"", " junk", " -1 -1", " 0 0 0", " 99999999 99999999 99999999",
                                     " ../outside", " /absolute", " partial windowed junk", " " + longWord,
                                     " nan inf -inf"};
    for (const char* command : commands) {
        for (const std::string& args : arguments) {
            const std::string line = command + args;
            SCOPED_TRACE(line);
            EXPECT_NO_THROW(cmdSystem->BufferCommandText(CMDMODE_NOW, line.c_str()));
        }
    }
    // a refused or odd size leaves the view size a valid fraction
    const int fraction = cvarSystem->GetCVarInteger("r_screenFraction");
    // sizeUp and sizeDown were among the commands just run, so the fraction may have moved, but it
    // must still lie in the range the steps keep.
    EXPECT_GE(fraction, 10);
    EXPECT_LE(fraction, 100);
}

TEST_F(RenderCVarsTest, TouchGuiLoadsTheNamedGuiAndANamelessOneOnlyPrintsTheUsage) {
    hxRecordingUiManager recorder;
    hxUserInterfaceManager* const saved = uiManager;
    uiManager = &recorder;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "touchGui");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "touchGui guis/hud.gui");
    uiManager = saved;
    // Exactly one entry shows both halves: the call without a name loaded nothing, and the named
    // one loaded its GUI once.
    EXPECT_EQ(recorder.touched, std::vector<std::string>{"guis/hud.gui"});
}

TEST_F(RenderCVarsTest, TheFrameReportPrintsWhatItsVariablesAskAndZeroesTheCounters) {
    // The lines follow from the counters set in the loop. Draws are 5 + 2 = 7, triangles (300 +
    // 30) / 3 = 110, shadow triangles 30 / 3 = 10 and buffered ones 12 / 3 = 4. In the short form
    // the second figure of a pair leaves out the reused part: (300 - 30) / 3 = 90 triangles and 40
    // - 5 = 35 vertices.
    const struct {
        const char* variable;
        const char* value;
        const char* line;
    } cases[] = {
        {"r_showPrimitives", "1", "views:2 draws:7 tris:110 (shdw:10) (vbo:4) image:  0.0 MB\n"},
        {"r_showPrimitives", "2", "v:2 ds:5 t:100/90 v:40/35 st:10 sv:8 image:  0.0 MB\n"},
        {"r_showDynamic", "1", "callback:3 md5:0 dfrmVerts:0 dfrmTris:0 tangTris:0 guis:0 decals:0\n"},
        {"r_showCull", "1", "4 sin 0 sclip  0 sout 0 bin 5 bout\n"},
        {"r_showAlloc", "1", "alloc:6 free:0\n"},
        {"r_showInteractions", "1", "createInteractions:0 createLightTris:0 createShadowVolumes:0\n"},
        {"r_showDefs", "1", "viewEnts:0  shadowEnts:0  viewLghts:9  pushes:0  viewEff:0  culledEff:0\n"},
        {"r_showUpdates", "1", "ents:  0/  0/  0 lights:  0/  0/  0 effects:  0/  0/  1\n"},
        {"r_showLightScale", "1", "lightScale: 1.500000\n"},
        {"r_showRenderTrace", "1", "Num render model polys trace tested: 12\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable << " " << c.value);
        // The report zeroes both counter sets, so they are filled again for each case.
        tr.pc = hxFrontEndCounters{};
        tr.pc.c_numViews = 2;
        tr.pc.c_entityDefCallbacks = 3;
        tr.pc.c_sphereCullIn = 4;
        tr.pc.c_boxCullOut = 5;
        tr.pc.c_alloc = 6;
        tr.pc.c_viewLights = 9;
        tr.pc.c_effectDefs = 1;
        backEnd.pc = hxBackEndCounters{};
        backEnd.pc.c_drawElements = 5;
        backEnd.pc.c_shadowElements = 2;
        backEnd.pc.c_drawIndexes = 300;
        backEnd.pc.c_drawRefIndexes = 30;
        backEnd.pc.c_drawVertexes = 40;
        backEnd.pc.c_drawRefVertexes = 5;
        backEnd.pc.c_shadowIndexes = 30;
        backEnd.pc.c_shadowVertexes = 8;
        backEnd.pc.c_indexBufferIndexes = 12;
        backEnd.pc.c_traceTestedPolys = 12;
        backEnd.pc.maxLightValue = 1.5f;
        hxRealCVars::Set(c.variable, c.value);
        TestCommon().Clear();
        R_PerformanceCounters();
        // Switched off before the next case, because a variable left on would add its own line to
        // every later report and break the exact match.
        hxRealCVars::Set(c.variable, "0");
        EXPECT_EQ(TestCommon().printed, c.line);
        // One front-end and one back-end counter stand for the two sets: the report has to reset
        // both, or the next frame would add to this one.
        EXPECT_EQ(tr.pc.c_numViews, 0);
        EXPECT_EQ(backEnd.pc.c_drawIndexes, 0);
    }
    TestCommon().Clear();
    R_PerformanceCounters();   // nothing asked: nothing printed
    EXPECT_EQ(TestCommon().printed, "");
}

TEST_F(RenderCVarsTest, TheAllocationCountsAreTheFramesStaticAllocationsAndReleases) {
    // Reporting also resets, so allocations made by earlier tests do not enter the counts below.
    R_PerformanceCounters();   // starts the counts afresh
    void* kept[3];
    for (void*& block : kept) block = R_StaticAlloc(64);
    R_StaticRelease(kept[0]);
    R_StaticRelease(kept[1]);
    hxRealCVars::Set("r_showAlloc", "1");
    TestCommon().Clear();
    R_PerformanceCounters();
    // Three blocks were allocated and two released since the last reset. The third is kept for the
    // next report.
    EXPECT_EQ(TestCommon().printed, "alloc:3 free:2\n");
    TestCommon().Clear();
    R_StaticRelease(kept[2]);
    R_PerformanceCounters();
    hxRealCVars::Set("r_showAlloc", "0");
    // Only the release made since the previous report is counted. The allocation it belongs to was
    // already reported, so releases can exceed allocations within one frame.
    EXPECT_EQ(TestCommon().printed, "alloc:0 free:1\n");
}

// A game that keeps what the render system hands its debug HUD.
class HudGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    // Appending keeps order and repeats, so the comparison also fails if a value is sent twice or
    // in another order.
    void DebugHudSetInt(const char* key, int value) override { hud.emplace_back(key, value); }
    std::vector<std::pair<std::string, int>> hud;
};

TEST_F(RenderCVarsTest, TheFrameCountsGoToTheGamesDebugHudWhileItIsOn) {
    HudGame hudGame;
    hxGame* savedGame = game;
    game = &hudGame;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        hudGame.hud.clear();
        tr.pc = hxFrontEndCounters{};
        tr.pc.c_numViews = 2;
        tr.pc.c_visibleViewEntities = 11;
        tr.pc.c_shadowViewEntities = 4;
        tr.pc.c_viewLights = 3;
        backEnd.pc = hxBackEndCounters{};
        backEnd.pc.c_drawElements = 5;
        backEnd.pc.c_shadowElements = 2;
        backEnd.pc.c_drawIndexes = 300;
        backEnd.pc.c_drawVertexes = 40;
        backEnd.pc.c_shadowIndexes = 30;
        // The flag is raised only around the report and lowered at once, since the shared test
        // object outlives this test.
        TestCommon().debugHudActive = on;
        R_PerformanceCounters();
        TestCommon().debugHudActive = false;
        // Draws and triangles include the shadow share: 5 + 2 = 7 draws and (300 + 30) / 3 = 110
        // triangles, of which 30 / 3 = 10 are shadow. Vertices are the drawn 40 alone.
        const std::vector<std::pair<std::string, int>> expected = {
            {"r_views", 2},   {"r_draws", 7},    {"r_verts", 40},      {"r_tris", 110},       {"r_shadowtris", 10},
            {"r_mbytes", 0},  {"r_viewEnts", 11}, {"r_shadowEnts", 4}, {"r_viewLights", 3}};
        EXPECT_EQ(hudGame.hud, on ? expected : decltype(expected){});
        // The counters go back to zero whether or not the HUD took them.
        EXPECT_EQ(tr.pc.c_numViews, 0);
    }
    game = savedGame;
}

TEST_F(RenderCVarsTest, TheFrameDataKeepsTheFinishedFramesCountsWhileTheNextStartsAtZero) {
    tr.pc = hxFrontEndCounters{};
    tr.pc.c_numViews = 2;
    tr.pc.c_guiSurfs = 7;
    tr.pc.c_effectDefs = 5;
    R_PerformanceCounters();
    // This is a reference into the frame record, not a copy. The next report overwrites what it
    // refers to, so the finished frame's values are checked before that call.
    const hxFrontEndCounters& kept = R_CurrentFrameDataRecord()->pc;
    EXPECT_EQ(kept.c_numViews, 2);
    EXPECT_EQ(kept.c_guiSurfs, 7);
    EXPECT_EQ(kept.c_effectDefs, 5);
    EXPECT_EQ(tr.pc.c_numViews, 0);
    EXPECT_EQ(tr.pc.c_guiSurfs, 0);
    // A frame that counted nothing replaces the copy, it does not add to it.
    R_PerformanceCounters();
    EXPECT_EQ(R_CurrentFrameDataRecord()->pc.c_numViews, 0);
    EXPECT_EQ(R_CurrentFrameDataRecord()->pc.c_effectDefs, 0);
}

TEST_F(RenderCVarsTest, TheGraphsNewestColumnFollowsTheValue) {
    // The half tests rounding: 0.5 * 255 = 127.5 has to be stored as 128.
    const hxVec4 colour(1.0f, 0.5f, 0.0f, 1.0f);
    // The range plotted is 0 to 10 over 64 rows. A value of 7.5 fills 7.5 / 10 * 64 = 48 rows and
    // leaves 16 clear; 5 leaves 32. Values outside the range are held to it, so 25 fills the
    // column and -3 leaves it empty.
    const struct {
        float value;
        int transparentRows;
    } cases[] = {{10.0f, 0}, {0.0f, 64}, {25.0f, 0}, {-3.0f, 64}, {5.0f, 32}, {7.5f, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        tr.PlotDebugGraphValue(c.value, 0.0f, 10.0f, colour);
        int transparent = 0;
        for (int row = 0; row < hxRenderSystemLocal::GRAPH_HEIGHT; row++) {
            // The newest sample is in the last column; each plot moves the older ones left to make
            // room.
            const uint8_t* pixel = tr.debugGraph[row][hxRenderSystemLocal::GRAPH_WIDTH - 1];
            const bool clear = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0;
            if (clear) {
                transparent++;
                // Clear rows may only lie above the bar, because row 0 is the top and the bar
                // grows from the bottom row. The total checked after the loop could not show a gap
                // inside the bar.
                EXPECT_LT(row, c.transparentRows);
            } else {
                EXPECT_EQ(pixel[0], 255);
                EXPECT_EQ(pixel[1], 128);
                EXPECT_EQ(pixel[2], 0);
            }
        }
        EXPECT_EQ(transparent, c.transparentRows);
    }
    // the older samples moved one pixel to the left
    EXPECT_EQ(tr.debugGraph[0][hxRenderSystemLocal::GRAPH_WIDTH - 2][0], 0);
    // The column beside the newest holds the previous case, 5.0, which filled the lower half: its
    // top row is clear and its bottom row is coloured.
    EXPECT_EQ(tr.debugGraph[63][hxRenderSystemLocal::GRAPH_WIDTH - 2][0], 255);
}

// The budget overlay's bars and texts and the safe-area bars, read back from the GUI models.
class OverlayTest : public RenderCVarsTest {
protected:
    void SetUp() override {
        RenderCVarsTest::SetUp();
        // The whole configuration is copied before the flag is changed, so one assignment in
        // TearDown restores it.
        savedConfig = glConfig;
        glConfig.isInitialized = true;   // the GUI model collects only with GL running
        savedDecls = declManager;
        declManager = &decls;
        tr.overlayGuiModel.Clear();
        backEnd.pc = hxBackEndCounters{};
    }
    void TearDown() override {
        // Surfaces keep pointers to their materials, so both models are emptied while this
        // fixture's declaration manager is still in place. The base class is torn down last, the
        // reverse of SetUp.
        tr.overlayGuiModel.Clear();
        tr.guiModel.Clear();
        backEnd.pc = hxBackEndCounters{};
        hxRealCVars::Set("com_Limits", "0");
        hxRealCVars::Set("r_aspectRatio", "0");
        declManager = savedDecls;
        glConfig = savedConfig;
        RenderCVarsTest::TearDown();
    }
    // The widest surface of that colour, in virtual units; 0 when none.
    static float WidthOf(float r, float g, float b) {
        const hxGuiModel& model = tr.overlayGuiModel;
        float width = 0.0f;
        for (int i = 0; i < model.Surfaces().Num(); i++) {
            const hxGuiModelSurface& s = model.Surfaces()[i];
            // The colours are compared exactly, which works because the tests ask only for
            // components of 0 and 1. A surface without vertices is skipped, since its extents
            // would keep their inverted start values.
            if (s.numVerts == 0 || s.color[0] != r || s.color[1] != g || s.color[2] != b) continue;
            float lo = 640.0f, hi = 0.0f;
            for (int v = s.firstVert; v < s.firstVert + s.numVerts; v++) {
                lo = std::min(lo, model.Verts()[v].position.x);
                hi = std::max(hi, model.Verts()[v].position.x);
            }
            width = std::max(width, hi - lo);
        }
        return width;
    }
    static int VertsOf(float r, float g, float b) {
        int count = 0;
        for (int i = 0; i < tr.overlayGuiModel.Surfaces().Num(); i++) {
            const hxGuiModelSurface& s = tr.overlayGuiModel.Surfaces()[i];
            // Counts are summed over all matching surfaces, so text split between several surfaces
            // is still counted whole. Each drawn character adds four vertices.
            if (s.color[0] == r && s.color[1] == g && s.color[2] == b) count += s.numVerts;
        }
        return count;
    }
    static std::string Clipboard() {
        // The text is a separate allocation that the caller frees, so it is copied into a string
        // first. No text at all reads as an empty string.
        char* text = Sys_ClipboardText();
        const std::string copy = text != nullptr ? text : "";
        MemoryFree(text);
        return copy;
    }

    hxGLConfig savedConfig;
    hxTestDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
};

TEST_F(OverlayTest, TheSceneBarFillsWithTheTrianglesOverBudget) {
    // The budget is 100000 triangles and the bar is full at 50000 over it. At 125000 the excess is
    // 25000, half of the 100 units, printed with five characters. At 400000 the fill stays at 100
    // while the text shows the true excess, 300000. Exactly on budget, or with the variable at 0,
    // nothing is drawn.
    const struct {
        const char* limits;
        int triangles;
        float fillWidth;   // of the 100-unit bar
        int valueChars;    // the excess as text
    } cases[] = {{"0", 150000, 0.0f, 0}, {"1", 100000, 0.0f, 0}, {"1", 125000, 50.0f, 5},
                 {"1", 150000, 100.0f, 5}, {"1", 400000, 100.0f, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limits << " " << c.triangles);
        hxRealCVars::Set("com_Limits", c.limits);
        tr.overlayGuiModel.Clear();
        // The indexes are split between the drawn and shadow counters, so a total that leaves out
        // either one fails. For 125000 triangles that is 374700 + 300 = 375000 indexes, divided by
        // three.
        backEnd.pc.c_drawIndexes = c.triangles * 3 - 300;
        backEnd.pc.c_shadowIndexes = 300;
        EXPECT_EQ(R_FrameTriangles(), c.triangles);
        R_DrawBudgetOverlay();
        EXPECT_FLOAT_EQ(WidthOf(1.0f, 0.0f, 0.0f), c.fillWidth);
        // The black backing keeps the full 100 units whatever the fill, and is drawn only together
        // with it.
        EXPECT_FLOAT_EQ(WidthOf(0.0f, 0.0f, 0.0f), c.fillWidth > 0.0f ? 100.0f : 0.0f);
        // white text: "Scene Tris" draws nine characters, then the value
        const int textVerts = c.valueChars > 0 ? (9 + c.valueChars) * 4 : 0;
        // The space in the label draws no quad. At 125000 the text is nine letters and five
        // digits, 14 * 4 = 56 vertices.
        EXPECT_EQ(VertsOf(1.0f, 1.0f, 1.0f), textVerts);
    }
}

TEST_F(OverlayTest, AtTwoTheReportGoesToTheClipboardOnce) {
    Sys_CopyToClipboard("");
    hxRealCVars::Set("com_Limits", "2");
    // Shadow indexes are zero from SetUp, so this is 450000 / 3 = 150000 triangles, 50000 over the
    // budget.
    backEnd.pc.c_drawIndexes = 450000;
    R_DrawBudgetOverlay();
    EXPECT_EQ(Clipboard(), "Scene Tris Over: 50000");   // the clipboard reads up to the line break
    // Writing the report lowers the variable from 2 to 1. That is what makes it happen once: later
    // frames draw the bar but leave the clipboard alone.
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_Limits"), 1);
    // Emptied so that anything found after the second draw could only have come from that draw.
    Sys_CopyToClipboard("");
    R_DrawBudgetOverlay();
    EXPECT_EQ(Clipboard(), "");
}

TEST_F(OverlayTest, TheSafeAreaBarsCoverTheEdgesByTheAspectRatio) {
    // The bars take the same share of both directions. At aspect 0 it is 7.5 percent, 36 of 480
    // and 48 of 640; at 1 and 2 it is 5 percent, 24 and 32.
    const struct {
        const char* aspect;
        float v, h;   // bar heights at top and bottom, widths at the sides
    } cases[] = {{"0", 36.0f, 48.0f}, {"1", 24.0f, 32.0f}, {"2", 24.0f, 32.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        hxRealCVars::Set("r_aspectRatio", c.aspect);
        tr.guiModel.Clear();
        tr.DrawSafeArea();
        const hxGuiModel& model = tr.guiModel;
        ASSERT_EQ(model.Verts().Num(), 16);
        // The bars are expected in drawing order: top, bottom, left, right. The side bars start
        // below the top one and end above the bottom one, so no two overlap. At aspect 0 the left
        // bar runs from (0, 36) to (48, 444).
        const float expected[4][4] = {{0.0f, 0.0f, 640.0f, c.v},
                                      {0.0f, 480.0f - c.v, 640.0f, 480.0f},
                                      {0.0f, c.v, c.h, 480.0f - c.v},
                                      {640.0f - c.h, c.v, 640.0f, 480.0f - c.v}};
        for (int bar = 0; bar < 4; bar++) {
            float lo[2] = {640.0f, 480.0f}, hi[2] = {0.0f, 0.0f};
            // Every bar owns four consecutive vertices, so its place in the drawing order gives
            // its range in the shared list.
            for (int v = bar * 4; v < bar * 4 + 4; v++) {
                for (int axis = 0; axis < 2; axis++) {
                    lo[axis] = std::min(lo[axis], model.Verts()[v].position[axis]);
                    hi[axis] = std::max(hi[axis], model.Verts()[v].position[axis]);
                }
            }
            EXPECT_FLOAT_EQ(lo[0], expected[bar][0]);
            EXPECT_FLOAT_EQ(lo[1], expected[bar][1]);
            EXPECT_FLOAT_EQ(hi[0], expected[bar][2]);
            EXPECT_FLOAT_EQ(hi[1], expected[bar][3]);
        }
        const hxGuiModelSurface& surf = model.Surfaces()[model.Surfaces().Num() - 1];
        EXPECT_EQ(surf.numVerts, 16);   // one colour and material: one surface
        EXPECT_FLOAT_EQ(surf.color[1], 0.75f);
    }
}

// Source files read back for the duplication report.
class ImageDuplicationTest : public ImageManagerFixture {
protected:
    void SetUp() override {
        ImageManagerFixture::SetUp();
        // This fixture does not derive from RenderCVarsTest, so it has to register the render
        // commands itself before the report can be run by name.
        R_RegisterRenderCommands();
    }
    // Stores the file under the image's name with the extension added, so the report can read the
    // pixels back, and marks the image as used by this level. The image is returned so a caller
    // can change what would make it count.
    hxImage* Referenced(const char* name, const std::string& file) {
        TestFileSystem().Put(std::string(name) + ".tga", file);
        hxImage* image = manager->AllocImage(name);
        image->referencedThisLevel = true;
        return image;
    }
};

TEST_F(ImageDuplicationTest, SamePixelsOfReferencedFileImagesAreReported) {
    Referenced("textures/a", Tga(4, 4, 10));
    Referenced("textures/b", Tga(4, 4, 20));
    Referenced("textures/c", Tga(4, 4, 10));    // a's pixels
    // 8 by 2 and 4 by 4 both make 16 pixels with equal contents, so only a comparison that
    // includes the dimensions keeps this one apart from the first.
    Referenced("textures/d", Tga(8, 2, 10));    // a's bytes, another shape
    Referenced("textures/e", Tga(4, 4, 20));    // b's pixels
    Referenced("textures/f", Tga(4, 4, 10))->referencedThisLevel = false;
    // Its pixels match the first image too, but an image with a generator is not treated as loaded
    // from a file and is left out.
    Referenced("textures/g", Tga(4, 4, 10))->generator = [](hxImage*) {};
    // Referenced, but no file was stored for it, so there is nothing to compare: it neither fails
    // the report nor adds to its total.
    manager->AllocImage("textures/missing")->referencedThisLevel = true;
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "reportImageDuplication");
    // Five images are compared, a to e. The later image of a pair is named first, followed by the
    // earlier one it repeats, and each pair counts as one collision.
    EXPECT_EQ(TestCommon().printed, "Images with duplicated contents:\n"
                                    "textures/c == textures/a\n"
                                    "textures/e == textures/b\n"
                                    "2 / 5 collisions\n");
}

TEST_F(RenderCVarsTest, SurfaceAreasAreSummedPerMaterialLargestFirst) {
    hxTestDeclManager decls;
    const hxMaterial* wall = decls.FindMaterial("textures/wall", true);
    const hxMaterial* floor = decls.FindMaterial("textures/floor", true);
    const hxMaterial* effect = decls.FindMaterial("gfx/effects/smoke", true);
    const hxMaterial* gui = decls.FindMaterial("GFX/GUIS/screen", true);
    const hxMaterial* unused = decls.FindMaterial("textures/unused", true);
    // The area is added in two parts, here and after the floor's, so the 12.00 in the file shows
    // that areas accumulate per material.
    wall->AddToSurfaceArea(6.0f);
    floor->AddToSurfaceArea(24.0f);
    wall->AddToSurfaceArea(6.0f);
    // Larger than the other sums, so it would head the list if it were not excluded by its path.
    effect->AddToSurfaceArea(486.0f);   // left out
    gui->AddToSurfaceArea(486.0f);      // left out, any case
    TestCommon().Clear();
    // The list also holds a material with no area and a null entry. Both are passed over without a
    // line in the output.
    R_ReportSurfaceAreas({wall, floor, effect, gui, unused, nullptr});
    EXPECT_EQ(TestCommon().printed, "Dumped cumulative surface areas to maps/MaterialSurfaceArea.txt\n");
    // The console only names the file; the table itself is written there. The floor leads with 24
    // although the wall comes first in the list passed in, so the order comes from the area.
    EXPECT_EQ(TestFileSystem().Get("maps/MaterialSurfaceArea.txt"),
              "   24.00        1 textures/floor\n"
              "   12.00        2 textures/wall\n");
}

}  // namespace
