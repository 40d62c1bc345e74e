// Slider windows: dragging with snapping, flipping and paging, key steps, named events and the
// console-variable link.
#include "tests/gui/GuiFixture.h"

#include "framework/console/CVar.h"
#include "gui/ListWindow.h"
#include "gui/SliderWindow.h"
#include "sys/Sys.h"
#include "tests/support/RealCVars.h"

namespace {

// Each test builds one slider from GUI text, drives it with pointer, key and named events, and
// reads back its value, its flags, the state key and the console variable. The real
// console-variable system starts once for the suite and is shared by its tests, so MakeSlider puts
// gui_testSlider back to 0 before each load. Press events carry no position, so a test places the
// cursor before it sends one. Paging depends on where the thumb is, so that test also draws a
// frame before each press.
class SliderWindowTest : public GuiTest {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    // Sets the console variable before the load, so that a body naming it finds it defined and at
    // 0. Returns null when the child is not a slider, which callers must check; the GUI goes to
    // out when a test also has to draw or move the cursor.
    hxSliderWindow* MakeSlider(const std::string& body, hxUserInterfaceLocal** out = nullptr) {
        hxRealCVars::Set("gui_testSlider", "0");
        hxUserInterfaceLocal* gui = Load("guis/slider.gui", "windowDef Desktop { rect 0,0,640,480\n sliderDef s { " + body + " }\n}\n");
        if (out != nullptr) *out = gui;
        return dynamic_cast<hxSliderWindow*>(Child(gui, "s"));
    }
    // The key number goes in the first value and the press state, 1 or 0, in the second.
    static hxSysEvent Key(int key, bool down = true) { return hxSysEvent{SE_KEY, key, down ? 1 : 0, 0, nullptr}; }
};

TEST_F(SliderWindowTest, ParsedAsItsClass) {
    hxSliderWindow* s = MakeSlider("rect 0,0,100,20 low 2 high 8 step 0.5 pagesize 3 vertical 1 verticalflip 1 cvar \"gui_testSlider\"");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->low, 2.0f);
    EXPECT_EQ(s->high, 8.0f);
    EXPECT_EQ(s->stepSize, 0.5f);
    EXPECT_EQ(s->pageSize, 3.0f);
    EXPECT_TRUE(s->vertical && s->verticalFlip);
    // Nothing in the body asks for focus and it has no action script; the slider is focusable by
    // its class.
    EXPECT_NE(s->flags & HX_WIN_FOCUSABLE, 0u);
    EXPECT_NE(s->BoundCVar(), nullptr);
    // The capitals are deliberate: the lookup ignores case and returns the slider's own member,
    // not a variable made from the keyword.
    EXPECT_EQ(s->FindVariable("CVAR", false), &s->cvarStr);
}

// The pointer's share of the length is scaled to the range and then rounded to the nearest step:
// 43 of 100 over 0 to 10 gives 4.3, which step 1 turns into 4, while 46 gives 4.6 and so 5. Step 0
// leaves 4.3 alone. Positions outside the rectangle stop at the nearer end, and verticalflip puts
// the high value at the top.
TEST_F(SliderWindowTest, DragMapsThePointerToTheValue) {
    const struct {
        const char* body;
        float px, py;
        float expected;
    } cases[] = {
        {"rect 0,0,100,20 low 0 high 10 step 1", 43.0f, 5.0f, 4.0f},
        {"rect 0,0,100,20 low 0 high 10 step 1", 46.0f, 5.0f, 5.0f},
        {"rect 0,0,100,20 low 0 high 10 step 0", 43.0f, 5.0f, 4.3f},
        {"rect 0,0,100,20 low 0 high 10 step 1", -5.0f, 5.0f, 0.0f},
        {"rect 0,0,100,20 low 0 high 10 step 1", 150.0f, 5.0f, 10.0f},
        {"rect 0,0,20,100 low 0 high 10 step 1 vertical 1", 5.0f, 20.0f, 2.0f},
        {"rect 0,0,20,100 low 0 high 10 step 1 vertical 1 verticalflip 1", 5.0f, 0.0f, 10.0f},
        {"rect 0,0,20,100 low 0 high 10 step 1 vertical 1 verticalflip 1", 5.0f, 100.0f, 0.0f},
        {"rect 0,0,20,100 low 0 high 10 step 1 vertical 1 verticalflip 1", 5.0f, -10.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " at " + std::to_string(c.px) + "," + std::to_string(c.py));
        hxUserInterfaceLocal* gui = nullptr;
        hxSliderWindow* s = MakeSlider(std::string(c.body) + " cvar \"gui_testSlider\"", &gui);
        ASSERT_NE(s, nullptr);
        gui->PlaceCursor(c.px, c.py);
        const hxSysEvent press = Key(319);
        s->ProcessEvent(&press, nullptr);
        // No pagesize is given here, so the press itself sets the value and takes the capture for
        // a drag.
        EXPECT_NE(s->flags & HX_WIN_HASCAPTURE, 0u);
        // 4.3 has no exact float form and the state key holds it as text, so all three comparisons
        // allow a small difference.
        EXPECT_NEAR(s->Value(), c.expected, 1e-4f);
        // The state key and the console variable follow.
        EXPECT_NEAR(std::atof(gui->StateText("gui_testSlider")), c.expected, 1e-4);
        EXPECT_NEAR(cvarSystem->GetCVarFloat("gui_testSlider"), c.expected, 1e-4f);
    }
}

// With pagesize 5 the press at 80 moves the value by one page, from 0 to 5, instead of jumping to
// 80.
TEST_F(SliderWindowTest, PagingBesideTheThumbOnce) {
    hxUserInterfaceLocal* gui = nullptr;
    hxSliderWindow* s = MakeSlider("rect 0,0,20,100 low 0 high 100 step 1 vertical 1 pagesize 5 cvar \"gui_testSlider\"", &gui);
    ASSERT_NE(s, nullptr);
    gui->DrawFrame(0);
    // The thumb is drawn at the top (value 0); a press below it pages once and lets go.
    gui->PlaceCursor(5.0f, 80.0f);
    const hxSysEvent press = Key(319);
    s->ProcessEvent(&press, nullptr);
    EXPECT_EQ(s->Value(), 5.0f);
    EXPECT_EQ(s->flags & HX_WIN_HASCAPTURE, 0u);
    // The cursor still rests at 80, so a capture kept by mistake would drag the value away from 5
    // here.
    s->RoutePointerMove(0.0f, 10.0f);
    EXPECT_EQ(s->Value(), 5.0f);
    // A press on the thumb drags.
    gui->DrawFrame(0);
    gui->PlaceCursor(5.0f, s->ThumbRect().y);
    s->ProcessEvent(&press, nullptr);
    EXPECT_NE(s->flags & HX_WIN_HASCAPTURE, 0u);
    gui->PlaceCursor(5.0f, 50.0f);
    // The value comes from the cursor's position, 50 of 100, and not from the one unit of movement
    // passed in.
    s->RoutePointerMove(0.0f, 1.0f);
    EXPECT_EQ(s->Value(), 50.0f);
}

// A key step is not limited by itself: from 10 it goes to 11, and the next frame brings it back to
// high. The step down therefore starts at 10 and ends at 9.
TEST_F(SliderWindowTest, KeysStepAndDrawingClamps) {
    hxUserInterfaceLocal* gui = nullptr;
    hxSliderWindow* s = MakeSlider("rect 0,0,100,20 low 0 high 10 step 1 cvar \"gui_testSlider\" liveUpdate 0", &gui);
    ASSERT_NE(s, nullptr);
    s->SetValue(10.0f);
    const hxSysEvent right = Key(337);
    s->ProcessEvent(&right, nullptr);
    EXPECT_EQ(s->Value(), 11.0f);
    gui->DrawFrame(0);
    EXPECT_EQ(s->Value(), 10.0f);
    const hxSysEvent left = Key(350);
    s->ProcessEvent(&left, nullptr);
    EXPECT_EQ(s->Value(), 9.0f);
    // A release, unlike the two presses above, must leave the value alone.
    const hxSysEvent up = Key(336, false);
    s->ProcessEvent(&up, nullptr);
    EXPECT_EQ(s->Value(), 9.0f);
}

// Scrolling down raises the value by one step of 2, and the extra "2" in the event name does not
// prevent it. The two upward events together end at 0, not below it. A "cvar read" copies the
// console variable into the state key, and a "cvar write" goes the other way.
TEST_F(SliderWindowTest, NamedEvents) {
    hxUserInterfaceLocal* gui = nullptr;
    hxSliderWindow* s = MakeSlider("rect 0,0,100,20 low 0 high 10 step 2 cvar \"gui_testSlider\" cvarGroup \"Video\" liveUpdate 0", &gui);
    ASSERT_NE(s, nullptr);
    s->FireNamedEvent("scrollDown2");
    EXPECT_EQ(s->Value(), 2.0f);
    s->FireNamedEvent("scrollUpward");
    s->FireNamedEvent("scrollUp");
    EXPECT_EQ(s->Value(), 0.0f);
    hxRealCVars::Set("gui_testSlider", "7");
    // Group names are compared with case, so "video" does not reach a slider of group "Video" and
    // the state key is not yet 7.
    s->FireNamedEvent("cvar read video");
    EXPECT_STRNE(gui->StateText("gui_testSlider"), "7.000000");
    s->FireNamedEvent("cvar read Video");
    EXPECT_STREQ(gui->StateText("gui_testSlider"), "7.000000");
    gui->SetStateText("gui_testSlider", "3");
    s->FireNamedEvent("cvar write Video");
    EXPECT_EQ(cvarSystem->GetCVarFloat("gui_testSlider"), 3.0f);
}

// An empty range, such as 5 to 5, draws nothing; a slider with no usable console variable draws
// nothing and also warns.
TEST_F(SliderWindowTest, NothingDrawnWithoutRangeOrBinding) {
    const struct {
        const char* body;
        const char* warning;
        bool draws;
    } cases[] = {
        {"rect 0,0,100,20 low 0 high 10 cvar \"gui_testSlider\"", nullptr, true},
        {"rect 0,0,100,20 low 5 high 5 cvar \"gui_testSlider\"", nullptr, false},
        {"rect 0,0,100,20 low 0 high 10", "has an empty cvar string", false},
        {"rect 0,0,100,20 low 0 high 10 cvar \"gui_noSuchVar\"", "references undefined cvar 'gui_noSuchVar'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The binding warnings come during the load, so old ones have to go before MakeSlider
        // runs.
        TestCommon().Clear();
        hxUserInterfaceLocal* gui = nullptr;
        hxSliderWindow* s = MakeSlider(c.body, &gui);
        ASSERT_NE(s, nullptr);
        if (c.warning != nullptr) {
            EXPECT_TRUE(Warned(c.warning));
        }
        render.calls.clear();
        gui->DrawFrame(0);
        // rfind with position 0 tests whether the call starts with "color".
        bool drew = false;
        // The thumb has no image here, so it is clipped away once its colour is set.
        for (const std::string& call : render.calls) drew = drew || call.rfind("color", 0) == 0;
        EXPECT_EQ(drew, c.draws) << testing::PrintToString(render.calls);
    }
}

TEST_F(SliderWindowTest, ListBuddyGivesThePageSize) {
    hxUserInterfaceLocal* gui = Load("guis/sliderlist.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     " listDef l { rect 0,0,100,104 itemHeight 10 listname \"rows\" }\n}\n");
    hxListWindow* list = dynamic_cast<hxListWindow*>(Child(gui, "l"));
    ASSERT_NE(list, nullptr);
    // Built by hand on the list's device context instead of being parsed, so the page size can
    // only come from the buddy.
    hxSliderWindow bar(list->Dc(), gui);
    bar.AttachBuddy(list);
    // Only whole rows count: 102 / 10 is 10.2, which gives 10.
    EXPECT_EQ(bar.PageSize(), 10.0f);   // text area 102 high over rows of 10
    EXPECT_EQ(bar.Buddy(), list);
}

}  // namespace
