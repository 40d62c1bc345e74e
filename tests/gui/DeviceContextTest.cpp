// The device context: scaling to the render size, clip rectangles, mirrored materials, font
// folders by language and colours that draw nothing.
#include "tests/gui/GuiFixture.h"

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
        float sx, sy;
        const char* call;
    } cases[] = {{1.0f, 1.0f, "image 0 0 64 32 0 0 1 1 none"},
                 {-1.0f, 1.0f, "image 0 0 64 32 1 0 0 1 none"},
                 {1.0f, -2.0f, "image 0 0 64 32 0 2 1 0 none"}};
    for (const auto& c : cases) {
        render.calls.clear();
        dc.DrawMaterial(0.0f, 0.0f, 64.0f, 32.0f, nullptr, white, c.sx, c.sy);
        EXPECT_EQ(render.calls.back(), c.call);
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

}  // namespace
