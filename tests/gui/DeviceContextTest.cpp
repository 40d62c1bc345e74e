// The device context: scaling to the render size, clip rectangles, mirrored materials, font
// folders by language, colours that draw nothing, icon escapes, the edit cursor and the GUI sort
// its materials and the windows' backgrounds take.
#include "tests/gui/GuiFixture.h"

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "gui/FieldWindow.h"
#include "renderer/backend/Font.h"
#include "tests/support/RealCVars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using DeviceContextTest = GuiTest;

TEST_F(DeviceContextTest, SizeScalesEveryCoordinate) {
    hxDeviceContext dc;
    dc.Init();
    dc.SetSize(320.0f, 240.0f);
    render.calls.clear();
    dc.DrawFilledRect(10.0f, 20.0f, 30.0f, 40.0f, hxVec4(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(render.calls.size(), 2u);
    EXPECT_EQ(render.calls[1], "image 20 40 60 80 0 0 0 0 none");
    dc.Shutdown();
}

TEST_F(DeviceContextTest, OnlyTheSecondClipRectangleClips) {
    hxDeviceContext dc;
    dc.Init();
    const hxVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    dc.PushClipRect(0.0f, 0.0f, 50.0f, 50.0f);
    render.calls.clear();
    dc.DrawFilledRect(10.0f, 10.0f, 100.0f, 100.0f, red);
    EXPECT_EQ(render.calls.back(), "image 10 10 100 100 0 0 0 0 none");
    dc.PushClipRect(20.0f, 0.0f, 30.0f, 40.0f);
    dc.DrawFilledRect(10.0f, 10.0f, 100.0f, 100.0f, red);
    EXPECT_EQ(render.calls.back(), "image 20 10 30 30 0 0 0 0 none");
    dc.PopClipRect();
    dc.PopClipRect();
    dc.Shutdown();
}

TEST_F(DeviceContextTest, ANegativeScaleMirrors) {
    hxDeviceContext dc;
    dc.Init();
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const struct {
        float w, h, sx, sy;
        const char* call;
    } cases[] = {{64.0f, 32.0f, 1.0f, 1.0f, "image 0 0 64 32 0 0 1 1 none"},
                 {64.0f, 32.0f, -1.0f, 1.0f, "image 0 0 64 32 1 0 0 1 none"},
                 {64.0f, 32.0f, 1.0f, -2.0f, "image 0 0 64 32 0 2 1 0 none"},
                 // A negative size from the caller mirrors over the positive size...
                 {-64.0f, 32.0f, 1.0f, 1.0f, "image 0 0 64 32 1 0 0 1 none"},
                 {64.0f, -32.0f, 1.0f, 2.0f, "image 0 0 64 32 0 2 1 0 none"},
                 // ...and with a negative scale the two mirrors cancel.
                 {-64.0f, 32.0f, -1.0f, 1.0f, "image 0 0 64 32 0 0 1 1 none"},
                 {-64.0f, -32.0f, -3.0f, -2.0f, "image 0 0 64 32 0 0 3 2 none"}};
    for (const auto& c : cases) {
        render.calls.clear();
        dc.DrawMaterial(0.0f, 0.0f, c.w, c.h, nullptr, white, c.sx, c.sy);
        ASSERT_FALSE(render.calls.empty()) << c.w << " " << c.h << " " << c.sx << " " << c.sy;
        EXPECT_EQ(render.calls.back(), c.call) << c.w << " " << c.h << " " << c.sx << " " << c.sy;
    }
    dc.Shutdown();
}

TEST_F(DeviceContextTest, NothingDrawsWithAlphaZero) {
    hxDeviceContext dc;
    dc.Init();
    render.calls.clear();
    dc.DrawRect(0.0f, 0.0f, 10.0f, 10.0f, 1.0f, hxVec4(1.0f, 1.0f, 1.0f, 0.0f));
    dc.DrawFilledRect(0.0f, 0.0f, 10.0f, 10.0f, hxVec4(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(render.calls.empty());
    dc.DrawRect(0.0f, 0.0f, 10.0f, 10.0f, 1.0f, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(render.calls.size(), 5u);   // the colour and four bars
    dc.Shutdown();
}

// The recording render system loads no font: the failure names the folder it looked in.
TEST_F(DeviceContextTest, FontsComeFromTheLanguageFolder) {
    const struct {
        const char* language;
        const char* path;
    } cases[] = {{"german", "fonts/english/chain"}, {"French", "fonts/english/chain"},
                 {"Klingon", "fonts/klingon/chain"}, {"english", "fonts/english/chain"}};
    for (const auto& c : cases) {
        TestCVars().Set("sys_lang", c.language);
        TestCommon().printed.clear();
        hxDeviceContext dc;
        dc.Init();
        EXPECT_NE(TestCommon().printed.find(std::string("Could not register font fonts/chain [") + c.path + "]"),
                  std::string::npos)
            << TestCommon().printed;
        dc.Shutdown();
    }
}

TEST_F(DeviceContextTest, AnInvisibleWindowDrawsNothing) {
    hxUserInterfaceLocal* gui = Load("guis/hidden.gui",
                                     "windowDef Desktop { rect 0,0,640,480 windowDef w { rect 0,0,10,10 backcolor 1,0,0,1 visible \"gui::show\" } }");
    gui->SetStateText("show", "0");
    render.calls.clear();
    gui->DrawFrame(0);
    EXPECT_TRUE(render.calls.empty());
    gui->SetStateText("show", "1");
    gui->DrawFrame(16);
    ASSERT_EQ(render.calls.size(), 2u);
    EXPECT_EQ(render.calls[0], "color 1 0 0 1");
}

TEST_F(DeviceContextTest, ChildrenDrawInsideTheirParent) {
    hxUserInterfaceLocal* gui = Load("guis/nest.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef outer { rect 100, 50, 200, 100 backcolor 0,0,1,1 bordersize 4 bordercolor 1,1,1,1\n"
                                     "    windowDef inner { rect 10, 10, 500, 20 backcolor 0,1,0,1 } } }");
    render.calls.clear();
    gui->DrawFrame(0);
    const std::vector<std::string> expected = {
        "color 0 0 1 1",         "image 100 50 200 100 0 0 0 0 none",
        "color 1 1 1 1",         "image 100 50 4 100 0 0 0 0 none",
        "image 296 50 4 100 0 0 0 0 none", "image 100 50 200 4 0 0 0 0 none",
        "image 100 146 200 4 0 0 0 0 none",
        "color 0 1 0 1",         "image 114 64 186 20 0 0 0 0 none",   // clipped at the outer right edge
    };
    EXPECT_EQ(render.calls, expected);
}

}  // namespace

namespace {

// The 2D view draws low sorts first: a white or cursor material left at its blended default
// would cover the glyphs drawn before it.
TEST_F(DeviceContextTest, ItsMaterialsTakeTheGuiSort) {
    hxRecordingDeclManager materials;
    declManager = &materials;
    hxDeviceContext dc;
    dc.Init();
    for (const char* name : {"gfx/guis/white.tga", "gfx/guis/guicursor_arrow.tga", "gfx/guis/guicursor_hand.tga",
                             "gfx/guis/scrollbarh.tga", "gfx/guis/scrollbarv.tga", "gfx/guis/scrollbar_thumb.tga",
                             "gfx/guis/scrollbar_right.tga", "gfx/guis/scrollbar_left.tga",
                             "gfx/guis/scrollbar_up.tga", "gfx/guis/scrollbar_down.tga"}) {
        EXPECT_EQ(materials.SortOf(name), recorders::F(-2.0f)) << name;
    }
    EXPECT_EQ(dc.WhiteMaterial()->GetSort(), hxMaterial::SORT_GUI);
    dc.Shutdown();
    declManager = &decls;
}

// A level load returns the materials it found to their blended default (sort 4); the context
// finds its own again, so the white behind the windows sorts before the glyphs once more.
TEST_F(DeviceContextTest, ItsMaterialsAreFoundAgainAfterALevelLoad) {
    hxRecordingDeclManager materials;
    declManager = &materials;
    hxDeviceContext dc;
    dc.Init();
    const char* const names[] = {"gfx/guis/white.tga", "gfx/guis/guicursor_arrow.tga", "gfx/guis/scrollbar_down.tga"};
    for (const char* name : names) const_cast<hxMaterial*>(materials.FindMaterial(name, true))->sort = 4.0f;
    materials.finds.clear();
    dc.RefindMaterials();
    for (const char* name : names) {
        EXPECT_EQ(materials.SortOf(name), recorders::F(-2.0f)) << name;
        EXPECT_NE(std::find(materials.finds.begin(), materials.finds.end(), std::string("material ") + name + " default"),
                  materials.finds.end())
            << name;
    }
    EXPECT_EQ(dc.WhiteMaterial()->GetSort(), hxMaterial::SORT_GUI);
    dc.Shutdown();
    declManager = &decls;
}

}  // namespace

namespace {

// A font of three equal sizes whose glyph scale of 48 draws text at scale 1 in its own units:
// "A" 8 x 12 advancing 10, "_" a low bar and "|" a full-height bar.
class DeviceContextTextTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::memset(&font, 0, sizeof(font));
        for (hxFontInfo* size : {&font.fontInfoSmall, &font.fontInfoMedium, &font.fontInfoLarge}) {
            size->glyphScale = 48.0f;
            size->glyphs['A'] = Glyph(8.0f, 12.0f, 12.0f);
            size->glyphs['_'] = Glyph(8.0f, 2.0f, 2.0f);
            size->glyphs['|'] = Glyph(2.0f, 12.0f, 12.0f);
        }
        font.maxHeightSmall = font.maxHeightMedium = font.maxHeightLarge = 12.0f;
        font.maxWidthSmall = font.maxWidthMedium = font.maxWidthLarge = 10.0f;
        render.loadFont = [this](hxFontInfoEx& out) {
            out = font;
            return true;
        };
        dc.Init();
        dc.DefineIcon("abc", "gfx/icons/abc", 0, 0, 16, 16);
        render.calls.clear();
    }
    void TearDown() override {
        dc.Shutdown();
        render.loadFont = nullptr;
        GuiTest::TearDown();
    }
    static hxGlyphInfo Glyph(float w, float h, float top) {
        hxGlyphInfo g{};
        g.width = w;
        g.height = h;
        g.xSkip = 10.0f;
        g.top = top;
        return g;
    }
    bool Drew(const std::string& start) const {
        for (const std::string& call : render.calls) {
            if (call.rfind(start, 0) == 0) return true;
        }
        return false;
    }

    hxFontInfoEx font;
    hxDeviceContext dc;
    const hxVec4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const hxRectangle rect{100.0f, 100.0f, 300.0f, 50.0f};
};

TEST_F(DeviceContextTextTest, AnIconEscapeCountsAndDrawsAsItsIcon) {
    int width = 0;
    ASSERT_TRUE(dc.TextExtent("A^iabcA", -1, 1.0f, &width));
    EXPECT_EQ(width, 10 + 16 + 10);
    ASSERT_TRUE(dc.TextExtent("A^ixyzA", -1, 1.0f, &width));   // no such icon: nothing
    EXPECT_EQ(width, 20);
    dc.DrawText("A^iabc", 1.0f, 0, white, rect, false);
    EXPECT_TRUE(Drew("image 100 100 8 12 ")) << render.calls.size();
    // Standing on the baseline (112) after the glyph's advance.
    EXPECT_TRUE(Drew("image 110 96 16 16 "));
    // Centred, the icon's width is part of the line.
    render.calls.clear();
    dc.DrawText("A^iabc", 1.0f, 1, white, rect, false);
    EXPECT_TRUE(Drew("image 237 100 8 12 "));
}

// A line goes down by the widest advance, but never by less than an edit window's line, a
// quarter more than the tallest glyph: the project's pixel letters are narrower than tall, and
// their lines drew into each other.
TEST_F(DeviceContextTextTest, LinesNeverOverlapTheirGlyphs) {
    const struct {
        float widest, tallest;
        const char* secondLine;
    } cases[] = {{10.0f, 12.0f, "image 100 115 8 12 "}, {20.0f, 12.0f, "image 100 121 8 12 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondLine);
        dc.Shutdown();
        font.maxWidthSmall = font.maxWidthMedium = font.maxWidthLarge = c.widest;
        font.maxHeightSmall = font.maxHeightMedium = font.maxHeightLarge = c.tallest;
        dc.Init();
        render.calls.clear();
        EXPECT_EQ(dc.DrawText("A\nA", 1.0f, 0, white, rect, false), 2);
        EXPECT_TRUE(Drew("image 100 100 8 12 "));
        EXPECT_TRUE(Drew(c.secondLine));
    }
}

TEST_F(DeviceContextTextTest, TheEditCursorStandsAtItsPosition) {
    const struct {
        const char* text;
        int cursor;
        bool overStrike;
        const char* call;
    } cases[] = {{"", 0, true, "image 100 111 8 2 "},   {"", 0, false, "image 100 101 2 12 "},
                 {"AA", 1, true, "image 110 111 8 2 "}, {"AA", 2, true, "image 120 111 8 2 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.cursor));
        dc.SetOverStrike(c.overStrike);
        render.calls.clear();
        dc.DrawText(c.text, 1.0f, 0, white, rect, false, c.cursor);
        EXPECT_TRUE(Drew(c.call));
    }
    render.calls.clear();
    dc.DrawText("", 1.0f, 0, white, rect, false, -1);
    EXPECT_TRUE(render.calls.empty());
    EXPECT_EQ(dc.LastTextRect().ToVec4(), rect.ToVec4());
}

// A spacing widens every advance: the glyphs, a centred line's placement and the edit cursor.
TEST_F(DeviceContextTextTest, SpacingWidensEveryAdvance) {
    dc.SetOverStrike(false);
    dc.DrawText("AA", 1.0f, 0, white, rect, false, 2, false, nullptr, 0, 4, 7);
    EXPECT_TRUE(Drew("image 100 100 8 12 "));
    EXPECT_TRUE(Drew("image 114 100 8 12 "));
    EXPECT_TRUE(Drew("image 128 101 2 12 ")) << "cursor after two advances of 14";
    EXPECT_EQ(dc.LastTextStyle(), 7);
    render.calls.clear();
    dc.DrawText("AA", 1.0f, 1, white, rect, false, -1, false, nullptr, 0, 4);
    EXPECT_TRUE(Drew("image 236 100 8 12 "));   // (300 - 28) / 2 from 100
    EXPECT_EQ(dc.LastTextStyle(), 0);
    // Wrapping measures with the spacing too: two advances of 14 do not fit in 20.
    EXPECT_EQ(dc.DrawText("AA", 1.0f, 0, white, hxRectangle(0.0f, 0.0f, 20.0f, 50.0f), true), 1);
    EXPECT_EQ(dc.DrawText("AA", 1.0f, 0, white, hxRectangle(0.0f, 0.0f, 20.0f, 50.0f), true, -1, true, nullptr, 0, 4), 2);
}

// The windows hand their "textSpacing" (whole units) and "textStyle" to the device context.
class WindowTextSpacingTest : public DeviceContextTextTest {
protected:
    void SetUp() override {
        DeviceContextTextTest::SetUp();
        // The manager's device context loads its fonts as it starts.
        UiManagerLocal().Shutdown();
        UiManagerLocal().Init();
    }
    // The x of every glyph quad of the last frame, left to right.
    std::vector<float> GlyphXs() const {
        std::vector<float> xs;
        for (const std::string& call : render.calls) {
            float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
            if (std::sscanf(call.c_str(), "image %f %f %f %f", &x, &y, &w, &h) == 4 && w == 8.0f && h == 12.0f) {
                xs.push_back(x);
            }
        }
        return xs;
    }
};

TEST_F(WindowTextSpacingTest, EveryWindowKindDrawsWiderByItsSpacing) {
    const struct {
        const char* def;
        const char* extra;
        const char* kind;
    } kinds[] = {{"windowDef", "", "simple"},
                 {"windowDef", "onNamedEvent go { evalRegs; }", "full"},
                 {"fieldDef", "", "field"}};
    for (const auto& k : kinds) {
        std::vector<float> advances[2];
        const char* spacings[] = {"0", "4.7"};
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(std::string(k.kind) + " spacing " + spacings[i]);
            hxUserInterfaceLocal* gui =
                Load("guis/spacing.gui", std::string("windowDef Desktop { rect 0,0,640,480 ") + k.def +
                                             " w { rect 0,0,300,50 text \"AAA\" textscale 1 textstyle 3 textSpacing " +
                                             spacings[i] + " " + k.extra + " } }");
            ASSERT_NE(gui, nullptr);
            const bool simple = Simple(gui, "w") != nullptr;
            ASSERT_EQ(simple, std::string(k.kind) == "simple");
            if (std::string(k.kind) == "field") {
                ASSERT_NE(dynamic_cast<hxFieldWindow*>(Child(gui, "w")), nullptr);
            }
            render.calls.clear();
            gui->DrawFrame(0);
            const std::vector<float> xs = GlyphXs();
            ASSERT_EQ(xs.size(), 3u);
            for (size_t j = 1; j < xs.size(); j++) advances[i].push_back(xs[j] - xs[j - 1]);
            EXPECT_EQ(UiManagerLocal().Dc().LastTextStyle(), 3);
        }
        SCOPED_TRACE(k.kind);
        ASSERT_EQ(advances[0].size(), 2u);
        ASSERT_EQ(advances[1].size(), 2u);
        for (size_t j = 0; j < 2; j++) EXPECT_EQ(advances[1][j], advances[0][j] + 4.0f);
    }
}

}  // namespace

namespace {

// Window backgrounds, simple-window backgrounds and the materials a script sets as background
// draw among the GUI's other surfaces; one already sorted for post-processing keeps its sort.
TEST_F(DeviceContextTest, BackgroundsTakeTheGuiSort) {
    hxRecordingDeclManager materials;
    declManager = &materials;
    const_cast<hxMaterial*>(materials.FindMaterial("gfx/post", true))->sort = hxMaterial::SORT_POST_PROCESS;
    hxUserInterfaceLocal* gui =
        Load("guis/sorts.gui",
             "windowDef Desktop { rect 0,0,640,480\n"
             "  windowDef plain { rect 0,0,10,10 background \"gfx/simple\" }\n"
             "  windowDef full { rect 0,0,10,10 background \"gfx/full\" onAction { set \"background\" \"gfx/scripted\"; } }\n"
             "  windowDef kept { rect 0,0,10,10 background \"gfx/post\" onAction { set \"cmd\" \"x\"; } }\n"
             "}\n");
    ASSERT_NE(gui, nullptr);
    EXPECT_NE(Simple(gui, "plain"), nullptr);
    for (const char* name : {"gfx/simple", "gfx/full", "gfx/scripted"}) {
        EXPECT_EQ(materials.SortOf(name), recorders::F(-2.0f)) << name;
    }
    EXPECT_EQ(materials.SortOf("gfx/post"), recorders::F(100.0f));
    // A restored simple window sets the sort again, whatever the material held.
    hxFile_Memory saved("s");
    ASSERT_TRUE(gui->SaveStateToSaveGame(&saved));
    const_cast<hxMaterial*>(materials.FindMaterial("gfx/simple", true))->sort = hxMaterial::SORT_POST_PROCESS;
    saved.Rewind();
    ASSERT_TRUE(gui->LoadStateFromSaveGame(&saved));
    EXPECT_EQ(materials.SortOf("gfx/simple"), recorders::F(-2.0f));
    UiManagerLocal().Shutdown();
    UiManagerLocal().Init();
    declManager = &decls;
}

}  // namespace

namespace {

// The font size a text scale picks, with the limits the console variables hold.
class FontLimitTest : public GuiTest {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        GuiTest::SetUp();
        // Each size tells itself by its width metric.
        render.loadFont = [](hxFontInfoEx& out) {
            std::memset(&out, 0, sizeof(out));
            out.maxWidthSmall = 1.0f;
            out.maxWidthMedium = 2.0f;
            out.maxWidthLarge = 3.0f;
            return true;
        };
    }
    void TearDown() override {
        render.loadFont = nullptr;
        hxRealCVars::Set("gui_smallFontLimit", "0.30");
        hxRealCVars::Set("gui_mediumFontLimit", "0.60");
        GuiTest::TearDown();
    }
};

TEST_F(FontLimitTest, TheLimitsAreRegisteredAndChooseTheSize) {
    ASSERT_NE(cvarSystem->FindCVar("gui_smallFontLimit"), nullptr);
    ASSERT_NE(cvarSystem->FindCVar("gui_mediumFontLimit"), nullptr);
    EXPECT_EQ(cvarSystem->GetCVarFloat("gui_smallFontLimit"), 0.30f);
    EXPECT_EQ(cvarSystem->GetCVarFloat("gui_mediumFontLimit"), 0.60f);
    for (const char* name : {"gui_debug", "gui_edit", "gui_debugScript"}) {
        EXPECT_NE(cvarSystem->FindCVar(name), nullptr) << name;
    }
    hxDeviceContext dc;
    dc.Init();
    ASSERT_GT(dc.FontCount(), 0);
    const struct {
        const char* small;
        const char* medium;
        float scale;
        float width;
    } cases[] = {{"0.30", "0.60", 0.30f, 1.0f}, {"0.30", "0.60", 0.31f, 2.0f}, {"0.30", "0.60", 0.60f, 2.0f},
                 {"0.30", "0.60", 0.61f, 3.0f}, {"0.20", "0.60", 0.25f, 2.0f}, {"0.30", "0.40", 0.50f, 3.0f}};
    for (const auto& c : cases) {
        hxRealCVars::Set("gui_smallFontLimit", c.small);
        hxRealCVars::Set("gui_mediumFontLimit", c.medium);
        EXPECT_EQ(dc.SetFontByScale(c.scale), c.width) << c.small << " " << c.medium << " " << c.scale;
    }
    dc.Shutdown();
}

}  // namespace
