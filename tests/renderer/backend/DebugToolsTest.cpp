// The debug tools under the recording GL layer: batch-size colours, the overdraw precondition and
// ramp, intensity false colours, read-back sizes, unwelded vertexes, normals, the stroke text and
// the render world's debug lines with their widths and depth passes.
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Cinematic.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/backend/DrawingCommon.h"
#include "tests/support/NullCommon.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives the debug tools directly against a GL layer that records each call as text, then checks
// colours, sizes and coordinates in that text. The fixture builds one three-vertex surface and
// points backEnd at a small 3D view, so a typical test sets a cvar, calls one RB_ function and
// counts recorded calls by prefix. The recording grows until it is cleared, so a test that draws
// twice clears it in between. Cvars, glConfig and backEnd outlive each fixture, and what one test
// leaves in them reaches the next.
extern hxCVar r_showOverDraw, r_showNormals, r_showUnweld, r_debugLineWidth, r_debugLineDepthTest, r_showBatchSize;

namespace {

class DebugToolsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        // Saves the whole struct, since tests change fields of their own as well, such as
        // stencilBits in the overdraw test.
        savedConfig = glConfig;
        glConfig.vidWidth = 64;
        glConfig.vidHeight = 32;
        glConfig.stencilBits = 8;
        // One view entity makes this a 3D view; with zero, RB_RenderDebugTools stops before it
        // draws anything.
        view.numViewEntitys = 1;
        // The corners are inclusive: 0 to 63 and 0 to 31 cover the 64 by 32 window.
        view.viewport = hxPixelRect{0, 0, 63, 31, 0.0f, 1.0f};
        view.scissor = view.viewport;
        backEnd.viewDef = &view;
        backEnd.currentSpace = nullptr;
        // The member array has no initialiser, so the vertexes get known values here before a tool
        // reads them.
        for (hxDrawVert& v : verts) v = hxDrawVert{};
        tri = hxTriangleSurface{};
        tri.numVerts = 3;
        // The surface borrows the fixture's arrays and must not be freed as an allocated one.
        tri.verts = verts;
        tri.numIndexes = 3;
        tri.indexes = indexes;
        surf = hxDrawSurf{};
        surf.geo = &tri;
        surf.scissor = view.scissor;
        list[0] = &surf;
        TestCommon().Clear();
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        glConfig = savedConfig;
        // view is a member of the fixture, so this global would dangle once the test object is
        // gone.
        backEnd.viewDef = nullptr;
        for (const char* name : {"r_showOverDraw", "r_showNormals", "r_showUnweld", "r_debugLineDepthTest",
                                 "r_showBatchSize"}) {
            hxRealCVars::Set(name, "0");
        }
        // Kept out of the loop above because the neutral line width is 1, not 0.
        hxRealCVars::Set("r_debugLineWidth", "1");
    }
    // A bare call name counts that call with whatever arguments; adding arguments narrows the
    // count to matching ones.
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }

    // Built with the fixture, so recording is already in place when SetUp runs.
    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    hxViewDef view;
    hxDrawVert verts[3];
    int32_t indexes[3] = {0, 1, 2};
    hxTriangleSurface tri{};
    hxDrawSurf surf;
    hxDrawSurf* list[1] = {};
};

// Up to 30 indexes the colour is purple. From 31 to 600 red stays 1 and green is n / 600. From 601
// red is 1 - n / 1500 with green at 1, so it drops from 1 at 600 to about 0.6 at 601 and reaches 0
// at 1500, where it stays.
TEST_F(DebugToolsTest, BatchSizesRunFromPurpleThroughRedAndYellowToGreen) {
    struct Case {
        int numIndexes;
        float r, g, b;
    };
    const Case cases[] = {
        {0, 1, 0, 1},     {30, 1, 0, 1},          {31, 1, 31.0f / 600.0f, 0}, {600, 1, 1, 0},
        {601, 1 - 601.0f / 1500.0f, 1, 0},        {1500, 0, 1, 0},            {100000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const hxVec4 colour = RB_BatchSizeColor(c.numIndexes);
        EXPECT_NEAR(colour.x, c.r, 1e-5f) << c.numIndexes;
        EXPECT_NEAR(colour.y, c.g, 1e-5f) << c.numIndexes;
        EXPECT_NEAR(colour.z, c.b, 1e-5f) << c.numIndexes;
        EXPECT_EQ(colour.w, 1.0f);
    }
    // The tool draws each surface in its colour as lines.
    hxRealCVars::Set("r_showBatchSize", "1");
    // Three indexes lie in the purple range, hence the colour 1 0 1 1 expected below.
    tri.numIndexes = 3;
    RB_ShowBatchSize(list, 1);
    EXPECT_EQ(Count("glColor4f 1 0 1 1"), 1);
    EXPECT_GE(Count("glPolygonMode"), 1);
}

TEST_F(DebugToolsTest, OverdrawWithoutFourStencilBitsWarnsOnceAndSwitchesOff) {
    glConfig.stencilBits = 3;
    hxRealCVars::Set("r_showOverDraw", "1");
    // The first call warns and sets the cvar to 0, so the second must add no warning.
    RB_ShowOverdrawCount(list, 1);
    RB_ShowOverdrawCount(list, 1);
    const std::string warning = "Warning: not enough stencil bits to measure overdraw: 3\n";
    const std::string& printed = TestCommon().printed;
    ASSERT_NE(printed.find(warning), std::string::npos);
    // Searches again from one character past the first match; finding nothing proves that the
    // warning was printed once.
    EXPECT_EQ(printed.find(warning, printed.find(warning) + 1), std::string::npos);
    EXPECT_EQ(r_showOverDraw.IntegerValue(), 0);
    EXPECT_EQ(Count("glStencilFunc"), 0);
}

TEST_F(DebugToolsTest, OverdrawDrawsOneQuadPerStepAndPastTheRampUsesItsLastColour) {
    hxRealCVars::Set("r_showOverDraw", "1");
    hxRealCVars::Set("r_showOverdrawMax", "10");
    hxRealCVars::Set("r_showOverdrawDivisor", "1");
    RB_ShowOverdrawCount(list, 1);
    EXPECT_EQ(Count("glBegin " + std::to_string(GL_QUADS)), 10);
    // glStencilFunc compares the reference with the stored value, so GL_LESS with 10 passes where
    // more than 10 layers were counted.
    EXPECT_EQ(Count("glStencilFunc " + std::to_string(GL_LESS) + " 10 255"), 1);
    const hxVec3 within = RB_OverdrawRampColor(3, 1);
    EXPECT_EQ(within, hxVec3(1.0f, 0.5f, 0.0f));
    // Step 9 and 400 / 2 = 200 give the same colour: a step beyond the ramp is held at its last
    // entry instead of indexing past it.
    EXPECT_EQ(RB_OverdrawRampColor(9, 1), hxVec3(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(RB_OverdrawRampColor(400, 2), hxVec3(1.0f, 0.0f, 1.0f));
}

TEST_F(DebugToolsTest, IntensityShowsLowRedMiddleGreenHighBlue) {
    struct Case {
        uint8_t in[3];
        uint8_t out[3];
    };
    // The largest channel i decides. Below 128 red is 2 * (128 - i) and green 2 * i, so 64 gives
    // 128, 128, 0. From 128 green is 2 * (255 - i) and blue 2 * (i - 128), so 255 gives 0, 0, 254.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           // 2 * 128 wraps to black
        {{64, 10, 0}, {128, 128, 0}},     {{0, 127, 0}, {2, 254, 0}},
        {{0, 0, 128}, {0, 254, 0}},       {{255, 0, 0}, {0, 0, 254}},
    };
    for (const Case& c : cases) {
        uint8_t px[4] = {c.in[0], c.in[1], c.in[2], 77};
        RB_IntensityPixel(px);
        for (int k = 0; k < 3; k++) EXPECT_EQ(px[k], c.out[k]) << int(c.in[0]) << " " << int(c.in[1]);
    }
}

TEST_F(DebugToolsTest, ReadBackSizesAreCountedInSizeT) {
    // 40000 * 40000 * 4 is 6,400,000,000, more than 32 bits hold, so the factors must be widened
    // before they are multiplied.
    EXPECT_EQ(RB_ScreenReadBackBytes(40000, 40000, 4), size_t(40000) * 40000u * 4u);
    EXPECT_GT(RB_ScreenReadBackBytes(40000, 40000, 4), size_t(0xffffffffu));
    EXPECT_EQ(RB_ScreenReadBackBytes(0, 480, 4), 0u);
    // A negative size counts as empty; converted straight to size_t it would become enormous.
    EXPECT_EQ(RB_ScreenReadBackBytes(-1, 480, 4), 0u);
}

TEST_F(DebugToolsTest, UnweldLevelsAddTextureAndNormalMatches) {
    // Vertex 1 sits on vertex 0 with the same texture coordinates but another normal; vertex 2
    // sits there too with other texture coordinates.
    for (hxDrawVert& v : verts) v.position = hxVec3(1, 2, 3);
    verts[0].normal = hxVec3(0, 0, 1);
    verts[1].normal = hxVec3(1, 0, 0);
    verts[2].texCoords = hxVec2(0.5f, 0.5f);
    struct Case {
        int level;
        int first;
    };
    // Level 1 compares positions, so vertex 0 has two matches. Level 2 adds texture coordinates
    // and loses vertex 2; level 3 adds normals and loses vertex 1 too.
    const Case cases[] = {{1, 2}, {2, 1}, {3, 0}};
    for (const Case& c : cases) {
        int counts[3] = {-1, -1, -1};
        RB_CountUnwelded(&tri, c.level, counts);
        EXPECT_EQ(counts[0], c.first) << c.level;
    }
    EXPECT_EQ(RB_UnweldColor(1)[2], 255);
    EXPECT_EQ(RB_UnweldColor(9)[0], 255);
    EXPECT_EQ(RB_UnweldColor(9)[1], 0);
    hxRealCVars::Set("r_showUnweld", "3");
    RB_ShowUnweld(list, 1);
    // At level 3 the three vertexes all differ, so no point is drawn.
    EXPECT_EQ(Count("glVertex3f"), 0);
    hxRealCVars::Set("r_showUnweld", "1");
    hxRecordingGLScope::Clear();
    RB_ShowUnweld(list, 1);
    // Three vertexes share the spot, yet the group gets one point, not one per vertex.
    EXPECT_EQ(Count("glVertex3f"), 1);
    EXPECT_EQ(Count("glPointSize 4"), 1);
}

TEST_F(DebugToolsTest, NegativeNormalSizesDrawThatLengthAndNumberTheVertexes) {
    verts[1].position = hxVec3(10, 0, 0);
    verts[2].position = hxVec3(0, 10, 0);
    for (hxDrawVert& v : verts) v.normal = hxVec3(0, 0, 1);
    hxRealCVars::Set("r_showNormals", "2");
    RB_ShowNormals(list, 1);
    const int plain = Count("glVertex3f");
    EXPECT_EQ(plain, 3 * 3 * 2);   // normal and two tangents per vertex
    // Only vertex 0 ends here: the origin plus 2 along its +z normal. The other two normals end at
    // 10 0 2 and 0 10 2.
    EXPECT_EQ(Count("glVertex3f 0 0 2"), 1);
    hxRecordingGLScope::Clear();
    hxRealCVars::Set("r_showNormals", "-2");
    RB_ShowNormals(list, 1);
    // The sign only asks for numbers; a length taken with its sign would end at 0 0 -2.
    EXPECT_EQ(Count("glVertex3f 0 0 2"), 1);
    EXPECT_GT(Count("glVertex3f"), plain);   // the numbers' strokes
}

TEST_F(DebugToolsTest, TheLetterAIsThreeSegmentsEighteenWide) {
    EXPECT_EQ(RB_DrawTextLength("A", 1.0f, 0), 18.0f);
    EXPECT_EQ(RB_DrawTextLength(" ", 1.0f, 0), 16.0f);
    // The last argument limits the characters measured: 2 * 18 * 0.5 = 18, not 27 for all three.
    // Zero measures the whole string.
    EXPECT_EQ(RB_DrawTextLength("AAA", 0.5f, 2), 18.0f);
    // A character without strokes has no width.
    EXPECT_EQ(RB_DrawTextLength("\x01", 1.0f, 0), 0.0f);
    const hxMat3 axis = hxMat3::IDENTITY;
    RB_DrawText("A", hxVec3(0, 0, 0), 1.0f, hxVec4(1, 0, 0, 1), axis, 0);
    EXPECT_EQ(Count("glVertex3f"), 6);
    // The apex sits 21 units up at x 9, drawn against the left axis.
    EXPECT_EQ(Count("glVertex3f 0 -9 21"), 2);
    hxRecordingGLScope::Clear();
    RB_DrawText("", hxVec3(0, 0, 0), 1.0f, hxVec4(1, 0, 0, 1), axis, 0);
    EXPECT_EQ(Count("glBegin"), 0);
    // A second line starts 36 units lower; centred text moves left by half its width.
    RB_DrawText("A\nA", hxVec3(0, 0, 0), 1.0f, hxVec4(1, 1, 1, 1), axis, 1);
    // Centring shifts the 18-wide letter by 9, which cancels the apex's -9. The second line's apex
    // is at 21 - 36 = -15.
    EXPECT_EQ(Count("glVertex3f 0 0 21"), 2);
    EXPECT_EQ(Count("glVertex3f 0 0 -15"), 2);
}

TEST_F(DebugToolsTest, DebugLinesClampTheirWidthAndSplitByDepthTest) {
    hxDrawingCommon drawing;
    hxCommon* saved = hxLib::commonService;
    // The service points at a local object, so the saved pointer has to return before this test
    // ends.
    hxLib::commonService = &drawing;
    hxRenderWorldLocal world;
    world.DrawDebugLine(hxVec4(1, 0, 0, 1), hxVec3(0, 0, 0), hxVec3(1, 0, 0), 0, false);
    world.DrawDebugLine(hxVec4(0, 1, 0, 1), hxVec3(0, 0, 0), hxVec3(0, 1, 0), 0, true);
    hxLib::commonService = saved;
    struct Case {
        const char* setting;
        const char* width;
    };
    // The width is set once and put back to 1 once.
    const Case cases[] = {{"0", "glLineWidth 1"}, {"25", "glLineWidth 10"}, {"4", "glLineWidth 4"}};
    // Drawing does not use the lines up: the same two must appear again in every pass of this loop
    // and in the call after it.
    for (const Case& c : cases) {
        hxRecordingGLScope::Clear();
        hxRealCVars::Set("r_debugLineWidth", c.setting);
        world.RenderDebugLines();
        // A setting of 0 is raised to 1, so setting the width and putting it back look the same
        // and both match. std::string makes this compare text, not pointers.
        EXPECT_EQ(Count(c.width), c.width == std::string("glLineWidth 1") ? 2 : 1) << c.setting;
        EXPECT_EQ(Count("glLineWidth"), 2);
        EXPECT_EQ(Count("glColor3fv"), 1);
        EXPECT_EQ(Count("glColor4fv"), 1);
        EXPECT_EQ(Count("glDisable " + std::to_string(GL_DEPTH_TEST)), 1);
    }
    hxRecordingGLScope::Clear();
    hxRealCVars::Set("r_debugLineDepthTest", "1");
    world.RenderDebugLines();
    // With this cvar on, even the line that asked for no depth test is drawn with it.
    EXPECT_EQ(Count("glDisable " + std::to_string(GL_DEPTH_TEST)), 0);
}

TEST_F(DebugToolsTest, TwoDViewsRunNoTool) {
    view.numViewEntitys = 0;
    hxRealCVars::Set("r_showBatchSize", "1");
    RB_RenderDebugTools(list, 1);
    // The prefix matches every GL call, so even a stray state change fails the test.
    EXPECT_EQ(Count("gl"), 0);
}

// A test video gets its per-frame update for every view, before 2D views end the tools.
TEST_F(DebugToolsTest, TheTestVideoIsUpdatedForEveryView) {
    // Counts through a pointer into the test, so the count can still be read after
    // R_ClearTestImage has dropped the video. The test itself never deletes the video.
    struct CountingVideo final : hxCinematic {
        int* updates = nullptr;
        void UpdateFrame() override { (*updates)++; }
    };
    int updates = 0;
    auto* video = new CountingVideo;
    video->updates = &updates;
    R_SetTestCinematic(video, nullptr, 0.0f);
    view.numViewEntitys = 0;
    RB_RenderDebugTools(list, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Count("gl"), 0);
    R_ClearTestImage();
    RB_RenderDebugTools(list, 1);
    EXPECT_EQ(updates, 1);
}

// With the model viewer open the wireframe runs without r_showTris: highlighted surfaces green,
// the others only with r_showTris, in white.
TEST_F(DebugToolsTest, TheModelViewersWireframeShowsHighlightedSurfacesGreen) {
    // Copied before tri is highlighted, so the copy stays plain; plainSurf then needs its geo
    // moved off tri.
    hxTriangleSurface plain = tri;
    hxDrawSurf plainSurf = surf;
    plainSurf.geo = &plain;
    tri.highlighted = 1;
    hxDrawSurf* both[2] = {&surf, &plainSurf};
    // In the last row both surfaces are drawn, but neither of the two viewer colours is set.
    const struct {
        int open;
        const char* showTris;
        int green, white, draws;
    } cases[] = {{0, "0", 0, 0, 0}, {TOOL_MODEL_VIEWER, "0", 1, 0, 1}, {TOOL_MODEL_VIEWER, "1", 1, 1, 2},
                 {0, "1", 0, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + " " + c.showTris);
        hxToolsRecorder tools;
        tools.open = c.open;
        hxRealCVars::Set("r_showTris", c.showTris);
        hxRecordingGLScope::Clear();
        RB_ShowTris(both, 2);
        EXPECT_EQ(Count("glColor4f 0 1 0 1"), c.green);
        EXPECT_EQ(Count("glColor4f 1 1 1 1"), c.white);
        EXPECT_EQ(Count("glBegin"), c.draws);
    }
    // TearDown does not reset this cvar. The checks above are all EXPECTs, so this line is reached
    // even after a failure.
    hxRealCVars::Set("r_showTris", "0");
}

}  // namespace
