// The render system's 2D operations: crops and their failures, fixed-size text with colour
// escapes, and, on a real context, rectangles, crops and captures read back as pixels.
#include "framework/console/CVar.h"
#include "framework/files/DemoFile.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
#include "tests/renderer/image/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Drives the global tr through crops, text, image rectangles and captures, then checks the state
// each call leaves behind. The first fixture fakes an initialized 800 x 600 configuration, so its
// tests inspect the crop stack, the gui model's vertices and surfaces, the frame's command chain
// and demo records without reading pixels. 2D calls gather geometry in tr.guiModel, and a capture
// turns it into a view command ahead of its own command. The tests on GLMaterialFixture read
// rendered pixels back instead. Since tr, glConfig and the command chain are shared by the whole
// process, each crop has to be undone and the globals reset between tests.
extern hxCVar r_showDemo;

namespace {

class RenderSystem2DTest : public MaterialFixture {
protected:
    // The base fixture runs first, because the material load relies on it. The window is then
    // sized and the gui model and command chain emptied, so a test counts just the vertices and
    // commands it causes itself.
    void SetUp() override {
        MaterialFixture::SetUp();
        // The whole struct is copied before the three fields below are overwritten, so TearDown
        // can put everything back.
        saved = glConfig;
        glConfig.isInitialized = true;   // crops and collecting issue commands but call no GL
        glConfig.vidWidth = 800;
        glConfig.vidHeight = 600;
        Load(SOLID_MATERIALS);
        solid = declManagerLocal.FindMaterial("textures/solid", false);
        ASSERT_NE(solid, nullptr);
        Window(800, 600);
        tr.guiModel.Clear();
        R_ClearCommandChain();
    }
    void TearDown() override {
        R_ClearCommandChain();
        tr.guiModel.Clear();
        Window(0, 0);
        // Restored before the base TearDown, which therefore no longer sees the pretended
        // initialized state.
        glConfig = saved;
        MaterialFixture::TearDown();
    }
    // Sets the window size and resets the crop stack to its base: slot 0 covers the whole window
    // and index 0 is current. Crops left over from a failed test are dropped this way too.
    static void Window(int width, int height) {
        tr.windowWidth = width;
        tr.windowHeight = height;
        tr.renderCrops[0] = hxRenderCrop{0, 0, width, height};
        tr.currentRenderCrop = 0;
    }
    // The error text of the call, or "" when it returned.
    template <typename F>
    static std::string ErrorOf(F f) {
        try {
            f();
        } catch (const hxException&) {
            // "?" marks a throw that recorded no text, so it can't be mistaken for the "" of a
            // normal return.
            return TestCommon().errors.empty() ? "?" : TestCommon().errors.back();
        }
        return "";
    }

    hxGLConfig saved;
    // Looked up in the declaration manager and not deleted here.
    const hxMaterial* solid = nullptr;
};

// Without force, sizes are virtual 640 x 480 units scaled to the window: 512 * 800 / 640 = 640 and
// 256 * 600 / 480 = 320. With force they are taken as pixels. Width and height are halved
// separately, so the shape can change: 2000 goes to 1000 and then 500, while 1000 needs one
// halving to 500. In the last case 800 x 600 rounds down to 512 x 512.
TEST_F(RenderSystem2DTest, CropSizesScaleRoundToPowersOfTwoAndHalveToFit) {
    const struct {
        int w, h;
        bool pow2, force;
        int cropW, cropH;
    } cases[] = {
        {512, 256, true, false, 512, 256},     // 640 x 320 pixels, rounded down
        {320, 240, false, false, 400, 300},    // half the virtual screen
        {2000, 1000, false, true, 500, 500},   // pixels, halved until inside 800 x 600
        {640, 480, true, false, 512, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        tr.CropRenderSize(c.w, c.h, c.pow2, c.force);
        ASSERT_EQ(tr.currentRenderCrop, 1);
        EXPECT_EQ(tr.renderCrops[1].width, c.cropW);
        EXPECT_EQ(tr.renderCrops[1].height, c.cropH);
        EXPECT_EQ(tr.renderCrops[1].x, 0);
        tr.UnCrop();
        EXPECT_EQ(tr.currentRenderCrop, 0);
    }
}

TEST_F(RenderSystem2DTest, FailedCropsAndUncropsLeaveTheStackAsItWas) {
    EXPECT_EQ(ErrorOf([] { tr.UnCrop(); }), "hxRenderSystemLocal::UnCrop: currentRenderCrop < 1");
    EXPECT_EQ(tr.currentRenderCrop, 0);
    EXPECT_EQ(ErrorOf([] { tr.CropRenderSize(0, 10, false, false); }), "CropRenderSize: bad sizes");
    EXPECT_EQ(tr.currentRenderCrop, 0);
    // Slot 0 is the window itself, so seven crops fill slots 1 to 7 and the next one must fail.
    for (int i = 1; i <= 7; i++) {
        EXPECT_EQ(ErrorOf([] { tr.CropRenderSize(320, 240, false, false); }), "");
        EXPECT_EQ(tr.currentRenderCrop, i);
    }
    // Copied by value, so the comparison after the failed call would notice if slot 7 had been
    // overwritten.
    const hxRenderCrop top = tr.renderCrops[7];
    EXPECT_EQ(ErrorOf([] { tr.CropRenderSize(64, 64, false, true); }),
              "hxRenderSystemLocal::CropRenderSize: currentRenderCrop == MAX_RENDER_CROPS");
    EXPECT_EQ(tr.currentRenderCrop, 7);
    EXPECT_EQ(tr.renderCrops[7].width, top.width);
    for (int i = 0; i < 7; i++) tr.UnCrop();
    EXPECT_EQ(tr.currentRenderCrop, 0);
}

// Both scales are 800 / 640 = 600 / 480 = 1.25. The x range starts at 160 * 1.25 = 200 and ends at
// 480 * 1.25 - 1 = 599, as the upper bounds are inclusive. The view's bottom edge at virtual 360
// is pixel 450 from the top, hence 600 - 450 = 150 from the bottom.
TEST_F(RenderSystem2DTest, ViewRectanglesBecomePixelRectanglesOfTheCrop) {
    hxRenderViewParms view;
    view.x = 160;
    view.y = 120;
    view.width = 320;
    view.height = 240;
    hxPixelRect r{};
    R_RenderViewToViewport(view, r);
    // 800 x 600: x 200..599, and y measured from the bottom: 150..449.
    EXPECT_EQ(r.x1, 200);
    EXPECT_EQ(r.x2, 599);
    EXPECT_EQ(r.y1, 150);
    EXPECT_EQ(r.y2, 449);
    // The last pair shows a ceiling: 4194304 is the largest power of two below 5000000, yet the
    // result stops at 1048576.
    const int powers[][2] = {{1, 1}, {2, 2}, {3, 2}, {1000, 512}, {1024, 1024}, {5000000, 1048576}};
    for (const auto& p : powers) EXPECT_EQ(R_RoundDownToPowerOfTwo(p[0]), p[1]) << p[0];
}

TEST_F(RenderSystem2DTest, TextSkipsColourEscapesAndChangesColourUnlessForced) {
    const hxVec4 white(1, 1, 1, 0.5f);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force);
        tr.guiModel.Clear();
        tr.DrawTextSmall(10, 20, "a^1b", white, force, solid);
        const hxGuiModel& m = tr.guiModel;
        // Each character is a quad of four vertices, so vertex 4 starts the 'b', one 8-unit
        // advance to the right of the 'a'.
        ASSERT_EQ(m.Verts().Num(), 8);   // two characters, the escape drew nothing
        EXPECT_FLOAT_EQ(m.Verts()[0].position.x, 10.0f);
        EXPECT_FLOAT_EQ(m.Verts()[4].position.x, 18.0f);
        EXPECT_FLOAT_EQ(m.Verts()[2].position.y, 36.0f);   // 16 units high
        // 'a' is 97: column 1, row 6 of the sheet.
        EXPECT_FLOAT_EQ(m.Verts()[0].texCoords.x, 0.0625f);
        EXPECT_FLOAT_EQ(m.Verts()[0].texCoords.y, 6 * 0.0625f);
        // Surfaces with vertices: one per colour used.
        int drawn = 0;
        const hxGuiModelSurface* second = nullptr;
        for (int i = 0; i < m.Surfaces().Num(); i++) {
            // A colour change can leave a surface that holds no vertices, such as the one for the
            // closing white, so empty ones are not counted.
            if (m.Surfaces()[i].numVerts == 0) continue;
            drawn++;
            if (drawn == 2) second = &m.Surfaces()[i];
        }
        EXPECT_EQ(drawn, force ? 1 : 2);
        // Stays null when the colour is forced, because both characters then share one surface.
        if (second != nullptr) {
            const hxVec4& red = hxStr::ColorOfCode(1);
            EXPECT_FLOAT_EQ(second->color[0], red.x);
            EXPECT_FLOAT_EQ(second->color[1], red.y);
            EXPECT_FLOAT_EQ(second->color[3], 0.5f);   // the caller's alpha
        }
        // The text ends in opaque white.
        const hxGuiModelSurface& last = m.Surfaces()[m.Surfaces().Num() - 1];
        EXPECT_FLOAT_EQ(last.color[3], 1.0f);
    }
    tr.guiModel.Clear();
    tr.DrawCharTiny(0, -9, 'x', solid);     // above the screen: not drawn
    tr.DrawCharLarge(0, 0, ' ', solid);    // blank: not drawn
    EXPECT_EQ(tr.guiModel.Verts().Num(), 0);
}

TEST_F(RenderSystem2DTest, CopyRenderToImageDrawsWhatCameBeforeAndCopiesTheCrop) {
    tr.CropRenderSize(256, 128, false, true);
    tr.DrawImageRect(0, 0, 10, 10, 0, 0, 1, 1, solid);
    tr.CopyRenderToImage("_currentRenderTest");
    int views = 0;
    const hxCopyRenderCommand* copy = nullptr;
    // Commands form a linked list in issue order, so counting views on the way shows what precedes
    // the copy.
    for (const hxRenderCommand* c = R_CurrentFrameData().cmdHead; c != nullptr; c = c->next) {
        if (c->commandId == RCMD_DRAW_VIEW) views++;
        if (c->commandId == RCMD_COPY_RENDER) {
            EXPECT_EQ(views, 1);   // the rectangle's view comes first
            copy = reinterpret_cast<const hxCopyRenderCommand*>(c);
        }
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->imageWidth, 256);
    EXPECT_EQ(copy->imageHeight, 128);
    ASSERT_NE(copy->image, nullptr);
    EXPECT_EQ(copy->image, imageManager->LookupImage("_currentRenderTest"));
    // The capture has moved the pending rectangle into the view, leaving nothing to be drawn a
    // second time.
    EXPECT_EQ(tr.guiModel.Verts().Num(), 0);
    tr.UnCrop();
}

TEST_F(RenderSystem2DTest, DemoRecordsOfCropsAndTheGuiModel) {
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/crops.demo"));
    R_SetRenderDemoFile(&demo);
    tr.CropRenderSize(512, 256, true, false);
    tr.UnCrop();
    tr.DrawImageRect(0, 0, 10, 10, 0, 0, 1, 1, solid);
    tr.WriteGuiModelToDemo();
    // Recording is detached before the file closes, so later render calls don't write to it.
    R_SetRenderDemoFile(nullptr);
    demo.Close();

    ASSERT_TRUE(demo.OpenForReading("demos/crops.demo"));
    // Each record is the render stream byte 1 and its command byte, as playback reads them.
    auto readChar = [&] {
        // Starts at a value no record here contains, so a failed read can't pass for a match.
        char c = -1;
        EXPECT_EQ(demo.ReadChar(c), 1);
        return int(c);
    };
    auto readInt = [&] {
        int32_t v = -1;
        demo.ReadInt(v);
        return v;
    };
    EXPECT_EQ(readChar(), 1);
    EXPECT_EQ(readChar(), 14);
    EXPECT_EQ(readInt(), 512);
    EXPECT_EQ(readInt(), 256);
    // The power-of-two argument, written as an integer. The uncrop record follows directly.
    EXPECT_EQ(readInt(), 1);
    EXPECT_EQ(readChar(), 1);
    EXPECT_EQ(readChar(), 15);
    EXPECT_EQ(readChar(), 1);
    EXPECT_EQ(readChar(), 20);
    hxGuiModel back;
    EXPECT_TRUE(back.ReadFromDemo(&demo));
    EXPECT_EQ(back.Verts().Num(), 4);
    demo.Close();
}

// Played back, the crop, capture and uncrop records do what recording them did, and with
// r_showDemo each names itself.
TEST_F(RenderSystem2DTest, CropRecordsPlayBackIntoTheCropStack) {
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/crops.demo"));
    R_SetRenderDemoFile(&demo);
    tr.CropRenderSize(512, 256, true, false);
    tr.CopyRenderToImage("_currentRenderTest");
    tr.UnCrop();
    R_SetRenderDemoFile(nullptr);
    demo.Close();
    // Recording also issued its commands for real. Dropping them leaves the copy counted below as
    // the one playback produces.
    R_ClearCommandChain();
    ASSERT_EQ(tr.currentRenderCrop, 0);

    ASSERT_TRUE(demo.OpenForReading("demos/crops.demo"));
    hxRenderWorldLocal world;
    hxRenderViewParms view;
    r_showDemo.SetInteger(1);
    TestCommon().Clear();
    // Takes the stream byte off first, since PlayDemoCommand expects to start at the command byte.
    // Call it once per record, in recorded order.
    const auto play = [&] {
        char stream = 0;
        EXPECT_EQ(demo.ReadChar(stream), 1);
        EXPECT_FALSE(world.PlayDemoCommand(&demo, &view, nullptr, nullptr));
    };
    play();
    EXPECT_EQ(tr.currentRenderCrop, 1);
    EXPECT_EQ(tr.renderCrops[1].width, 512);
    EXPECT_EQ(tr.renderCrops[1].height, 256);
    play();
    int copies = 0;
    for (const hxRenderCommand* c = R_CurrentFrameData().cmdHead; c != nullptr; c = c->next) {
        if (c->commandId != RCMD_COPY_RENDER) continue;
        copies++;
        EXPECT_EQ(reinterpret_cast<const hxCopyRenderCommand*>(c)->imageWidth, 512);
    }
    EXPECT_EQ(copies, 1);
    play();
    EXPECT_EQ(tr.currentRenderCrop, 0);
    r_showDemo.SetInteger(0);
    const std::string& said = TestCommon().printed;
    const size_t crop = said.find("DC_CROP_RENDER\n");
    const size_t capture = said.find("DC_CAPTURE_RENDER\n");
    const size_t uncrop = said.find("DC_UNCROP\n");
    // Checking the last name is enough: npos is the largest size_t, so a missing crop or capture
    // name fails one of the two comparisons below.
    ASSERT_NE(uncrop, std::string::npos) << said;
    EXPECT_LT(crop, capture);
    EXPECT_LT(capture, uncrop);
    demo.Close();
}

// ---- on a real context ---------------------------------------------------------------------

using Draw2DReadBackTest = GLMaterialFixture;

TEST_F(Draw2DReadBackTest, AFilledRectangleShowsItsColourInsideAndTheClearOutside) {
    tr.SetDrawColor(1.0f, 0.0f, 0.0f, 1.0f);
    tr.DrawImageRect(100, 100, 200, 100, 0, 0, 1, 1, solid);
    tr.SetDrawColor(0.0f, 1.0f, 0.0f, 1.0f);
    tr.DrawImageRect(-50, 400, 100, 80, 0, 0, 1, 1, solid);   // clipped at the left
    const std::vector<uint8_t> rgba = Read();
    // Rows are read from the bottom up while virtual y runs down, so virtual y 150 is row 480 -
    // 150 = 330.
    const uint8_t* inside = At(rgba, 640, 200, 480 - 150);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(inside[3], 255);
    const uint8_t* outside = At(rgba, 640, 320, 480 - 300);
    EXPECT_EQ(outside[0], 0);
    EXPECT_EQ(outside[2], 255);
    const uint8_t* corner = At(rgba, 640, 10, 10);   // virtual (10, 470)
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(corner[2], 0);
    // Just beyond the rectangle's right edge at x 300.
    EXPECT_EQ(At(rgba, 640, 302, 480 - 150)[0], 0);
}

TEST_F(Draw2DReadBackTest, ACropDrawsTheWholeVirtualScreenIntoItsPixels) {
    hxRealCVars::Set("r_clear", "0 0 0");
    tr.CropRenderSize(320, 240, false, false);
    ASSERT_EQ(tr.renderCrops[1].width, 320);
    // Full-screen in virtual units lands in the 320 x 240 crop at the bottom left.
    tr.SetDrawColor(1.0f, 1.0f, 0.0f, 1.0f);
    // The crop shows 640 x 480 virtual units in 320 x 240 pixels, so this covers its rows 120 to
    // 239 counted from the bottom.
    tr.DrawImageRect(0, 0, 640, 240, 0, 0, 1, 1, solid);   // the top half of the crop
    const std::vector<uint8_t> rgba = Read();
    // The row width passed is 320, as reading inside the crop yields the crop's pixels and not the
    // window's.
    EXPECT_EQ(At(rgba, 320, 160, 200)[0], 255);   // top half: yellow
    EXPECT_EQ(At(rgba, 320, 160, 200)[1], 255);
    EXPECT_EQ(At(rgba, 320, 160, 40)[0], 0);      // bottom half: not drawn
    tr.UnCrop();
    // The window above the crop was not touched.
    const std::vector<uint8_t> whole = Read();
    EXPECT_EQ(At(whole, 640, 160, 200)[0], 255);
    EXPECT_EQ(At(whole, 640, 160, 300)[0], 0);
}

TEST_F(Draw2DReadBackTest, WriteRenderToFileRefusesUnsafeNamesAndWritesTheCrop) {
    tr.SetDrawColor(0.0f, 1.0f, 0.0f, 1.0f);
    tr.DrawImageRect(0, 0, 640, 480, 0, 0, 1, 1, solid);
    for (const char* bad : {"../escape.tga", "/abs.tga", ""}) {
        // Cleared for each name, so the message for an earlier one can't satisfy the check.
        TestCommon().Clear();
        tr.WriteRenderToFile(bad, false);
        EXPECT_NE(TestCommon().printed.find("refusing"), std::string::npos) << bad;
    }
    tr.WriteRenderToFile("captures/green.tga", false);
    const std::string file = TestFileSystem().Get("captures/green.tga");
    // An 18-byte TGA header and four bytes per pixel: 18 + 640 * 480 * 4 = 1228818.
    ASSERT_EQ(file.size(), 18u + 640u * 480u * 4u);
    // Byte 16 of a TGA header is the pixel depth in bits.
    EXPECT_EQ(static_cast<uint8_t>(file[16]), 32);
    EXPECT_EQ(static_cast<uint8_t>(file[18 + 1]), 255);   // BGRA: green
    EXPECT_EQ(static_cast<uint8_t>(file[18 + 0]), 0);
}

}  // namespace
