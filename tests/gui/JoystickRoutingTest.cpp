// The pad in a GUI: its buttons run the joystick scripts of the nearest window that has one,
// the D-pad moves the hover to the window in that direction, the accept button clicks it, and a
// GUI without a pointer gets its first window chosen when the pad is on.
#include "tests/gui/GuiFixture.h"

#include "gui/ChoiceWindow.h"
#include "sys/Sys.h"

#include <string>

namespace {

// Four buttons on a square, a choice window below them.
const char* const PAD_GUI =
    "windowDef Desktop { rect 0, 0, 640, 480 nocursor 1\n"
    "  onJoyStart { set \"cmd\" \"start\"; } onJoyBack { set \"cmd\" \"back\"; }\n"
    "  onJoyLShoulder { set \"cmd\" \"lshoulder\"; } onJoyBackButton { set \"cmd\" \"backbutton\"; }\n"
    "  windowDef a { rect 100, 100, 80, 40 onMouseEnter { set \"gui::entered\" \"a\"; } onAction { set \"cmd\" \"act a\"; } }\n"
    "  windowDef b { rect 300, 100, 80, 40 onMouseEnter { set \"gui::entered\" \"b\"; } onAction { set \"cmd\" \"act b\"; }\n"
    "    onJoyButton1 { set \"cmd\" \"b one\"; } }\n"
    "  windowDef c { rect 100, 300, 80, 40 onMouseEnter { set \"gui::entered\" \"c\"; } onAction { set \"cmd\" \"act c\"; } }\n"
    "  windowDef d { rect 300, 300, 80, 40 onMouseEnter { set \"gui::entered\" \"d\"; } onAction { set \"cmd\" \"act d\"; } }\n"
    "  choiceDef pick { rect 300, 400, 80, 20 choices \"One;Two;Three\" gui \"picked\" } }\n";

constexpr int BUTTON_A = 274;
constexpr int BUTTON_B = 275;
constexpr int BUTTON_X = 277;
constexpr int BUTTON_START = 278;
constexpr int BUTTON_BACK = 279;
constexpr int LEFT_SHOULDER = 272;
constexpr int DPAD_UP = 280;
constexpr int DPAD_DOWN = 281;
constexpr int DPAD_RIGHT = 282;
constexpr int DPAD_LEFT = 283;

class JoystickRoutingTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        TestCVars().Set("in_joystick", "1");
        gui = Load("guis/pad.gui", PAD_GUI);
        ASSERT_NE(gui, nullptr);
        gui->DrawFrame(16);
    }
    std::string Press(int key) {
        const hxSysEvent down{SE_KEY, key, 1, 0, nullptr};
        const std::string answer = gui->ProcessEvent(&down, 32);
        gui->DrawFrame(48);
        return answer;
    }
    const char* Hovered() {
        hxWindow* w = gui->Desktop()->hoverWindow;
        return w != nullptr ? w->Name() : "";
    }

    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(JoystickRoutingTest, TheFirstFrameChoosesAWindowAndTheDPadMovesOn) {
    EXPECT_STREQ(Hovered(), "a");
    EXPECT_STREQ(gui->StateText("entered"), "a");
    const struct {
        int key;
        const char* hovered;
    } steps[] = {
        {DPAD_RIGHT, "b"}, {DPAD_RIGHT, "b"},   // nothing further right
        {DPAD_DOWN, "d"},  {DPAD_LEFT, "c"}, {DPAD_UP, "a"}, {DPAD_UP, "a"}, {DPAD_DOWN, "c"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(Press(s.key), "");
        EXPECT_STREQ(Hovered(), s.hovered);
        EXPECT_STREQ(gui->StateText("entered"), s.hovered);
    }
    // The cursor sits on the chosen window, so pointer actions find it too.
    EXPECT_FLOAT_EQ(gui->CursorPosX(), 140.0f);
    EXPECT_FLOAT_EQ(gui->CursorPosY(), 320.0f);
}

TEST_F(JoystickRoutingTest, TheDebugSettingTellsHowTheRouteWasChosen) {
    TestCVars().Set("gui_debug", "1");
    TestCommon().Clear();
    Press(DPAD_RIGHT);
    TestCVars().Set("gui_debug", "0");
    const std::string& said = TestCommon().printed;
    size_t at = 0;
    for (const char* line : {"Examing b at (", "   Best Yet\n", "FINAL: b (", "RoutJoystickChange: Desktop has overChild b (",
                             "Setting Desktop to have overchild b ("}) {
        const size_t found = said.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << said;
        at = found;
    }
    EXPECT_NE(said.find(") at (300,100)\n", at), std::string::npos) << said;
}

TEST_F(JoystickRoutingTest, ButtonsRunTheNearestScript) {
    const struct {
        int key;
        bool onB;   // pressed with the hover on "b" rather than "a"
        const char* answer;
    } cases[] = {
        {BUTTON_START, false, "start"},     {BUTTON_B, false, "back"},
        {LEFT_SHOULDER, false, "lshoulder"}, {BUTTON_BACK, false, "backbutton"},
        {BUTTON_X, false, ""},               {BUTTON_X, true, "b one"},
        {BUTTON_A, false, "act a"},          {BUTTON_A, true, "act b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.onB != (std::string(Hovered()) == "b")) Press(c.onB ? DPAD_RIGHT : DPAD_LEFT);
        ASSERT_STREQ(Hovered(), c.onB ? "b" : "a");
        EXPECT_EQ(Press(c.key), c.answer);
    }
}

TEST_F(JoystickRoutingTest, TheAcceptButtonReachesAWindowClassThatAnswersIt) {
    Press(DPAD_RIGHT);
    Press(DPAD_DOWN);
    Press(DPAD_DOWN);
    ASSERT_STREQ(Hovered(), "pick");
    auto* pick = dynamic_cast<hxChoiceWindow*>(Child(gui, "pick"));
    ASSERT_NE(pick, nullptr);
    Press(BUTTON_A);
    EXPECT_STREQ(gui->StateText("picked"), "1");
    EXPECT_EQ(gui->Desktop()->FocusedWindow(), pick);
    // The focused choice keeps the accept button; the D-pad still leaves it.
    Press(BUTTON_A);
    EXPECT_STREQ(gui->StateText("picked"), "2");
    Press(DPAD_UP);
    EXPECT_STREQ(Hovered(), "d");
    EXPECT_EQ(Press(BUTTON_A), "act d");
    EXPECT_STREQ(gui->StateText("picked"), "2");
}

TEST_F(JoystickRoutingTest, WithoutThePadOrWithAPointerNothingIsChosen) {
    const struct {
        const char* joystick;
        const char* desktopFlags;
    } cases[] = {{"0", "nocursor 1"}, {"1", "nocursor 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktopFlags);
        TestCVars().Set("in_joystick", c.joystick);
        hxUserInterfaceLocal* other =
            Load("guis/other.gui", std::string("windowDef Desktop { rect 0, 0, 640, 480 ") + c.desktopFlags +
                                       " windowDef a { rect 10, 10, 40, 40 onAction { set \"cmd\" \"a\"; } } }");
        ASSERT_NE(other, nullptr);
        other->DrawFrame(16);
        EXPECT_EQ(other->Desktop()->hoverWindow, nullptr);
    }
}

TEST_F(JoystickRoutingTest, TheBuyMenuKeepsThePadsChoiceForItsNextStart) {
    const struct {
        const char* file;
        const char* hideFirst;   // a window hidden before the restart, or ""
        const char* kept;        // "childsel" after the move right
        const char* restart;     // the window chosen when the hover starts again
    } cases[] = {
        {"guis/buymenu.gui", "", "b", "b"},
        {"guis/buymenu.gui", "b", "b", "a"},   // the kept item can no longer be chosen
        {"guis/pad.gui", "", "", "a"},          // other GUIs keep nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.hideFirst);
        gui = Load(c.file, PAD_GUI);
        ASSERT_NE(gui, nullptr);
        gui->DrawFrame(16);
        ASSERT_STREQ(Hovered(), "a");
        Press(DPAD_RIGHT);
        ASSERT_STREQ(Hovered(), "b");
        EXPECT_STREQ(gui->StateText("childsel"), c.kept);
        // The game refreshes or reopens the menu: no hover, the pad starts over.
        if (c.hideFirst[0] != '\0') Child(gui, c.hideFirst)->visible.SetText("0");
        gui->Desktop()->hoverWindow->hover = false;
        gui->Desktop()->hoverWindow = nullptr;
        gui->DrawFrame(64);
        EXPECT_STREQ(Hovered(), c.restart);
    }
}

}  // namespace
