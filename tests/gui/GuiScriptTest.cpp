// GUI scripts: "set" and its command text, sound precaching, expressions stopped by "set", the
// state a named event reads, input refusal, transitions towards a component, "runScript" and the
// commands GUIs return.
#include "tests/gui/GuiFixture.h"

#include "framework/files/File.h"
#include "gui/GuiScript.h"
#include "gui/ListWindow.h"
#include "gui/SliderWindow.h"
#include "sys/Sys.h"
#include "tests/support/ToolsRecorder.h"

#include <algorithm>
#include <cstring>

namespace {

using GuiScriptTest = GuiTest;

constexpr int KEY_MOUSE1 = 319;

TEST_F(GuiScriptTest, SetCmdBuildsQuotedCommandsAndPrecachesSounds) {
    hxUserInterfaceLocal* gui = Load("guis/cmd.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef b { rect 0,0,100,100 onAction { set \"cmd\" \"play\" \"gui_click\"; "
                                     "set \"cmd\" \"play gui_beep\"; } } }");
    EXPECT_TRUE(decls.Found("sound gui_click"));
    EXPECT_TRUE(decls.Found("sound gui_beep"));
    hxSysEvent move{SE_MOUSE, 50, 50, 0, nullptr};
    gui->ProcessEvent(&move, 0);
    hxSysEvent click{SE_KEY, KEY_MOUSE1, 1, 0, nullptr};
    EXPECT_STREQ(gui->ProcessEvent(&click, 10), "play \"gui_click\" ; play gui_beep");
}

// The command tokenizer takes characters the precache scan's lexer refuses: such a command loads,
// the sounds before the character are precached, a warning names the file and the window, and
// the command runs as written.
TEST_F(GuiScriptTest, ACommandTheSoundScanCannotReadStillLoadsAndRuns) {
    const struct {
        const char* command;     // as it stands inside the file's quotes
        const char* precached;   // a sound found before the bad character, or null
        const char* missed;      // a sound after it, or null
    } cases[] = {
        {"play `", nullptr, nullptr},
        {"play gui_a ; echo `x` ; play gui_b", "sound gui_a", "sound gui_b"},
        {"say hi` there", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TestCommon().warnings.clear();
        TestCommon().errors.clear();
        decls.finds.clear();
        hxUserInterfaceLocal* gui = nullptr;
        EXPECT_NO_THROW(gui = Load("guis/tick.gui", std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                                 "  windowDef b { rect 0,0,100,100 onAction { set \"cmd\" \"") +
                                                         c.command + "\"; } } }"));
        ASSERT_NE(gui, nullptr);
        EXPECT_TRUE(TestCommon().errors.empty());
        EXPECT_EQ(WarnCount("Window b in gui guis/tick.gui: command"), 1);
        if (c.precached != nullptr) {
            EXPECT_TRUE(decls.Found(c.precached));
        }
        if (c.missed != nullptr) {
            EXPECT_FALSE(decls.Found(c.missed));
        }
        hxSysEvent move{SE_MOUSE, 50, 50, 0, nullptr};
        gui->ProcessEvent(&move, 0);
        hxSysEvent click{SE_KEY, KEY_MOUSE1, 1, 0, nullptr};
        EXPECT_STREQ(gui->ProcessEvent(&click, 10), c.command);
    }
}

TEST_F(GuiScriptTest, SetStopsTheExpressionThatDroveAVariable) {
    hxUserInterfaceLocal* gui = Load("guis/set.gui",
                                     "windowDef Desktop { rect 0,0,640,480 windowDef meter { definefloat level \"gui::level\" * 2 }\n"
                                     "  onNamedEvent fix { set \"meter::level\" \"7\"; } }");
    gui->SetStateText("level", "2");
    gui->DrawFrame(0);
    hxWinVar* level = Child(gui, "meter")->FindVariable("level", false);
    EXPECT_EQ(level->FloatValue(), 4.0f);
    gui->ForwardNamedEvent("fix");
    gui->SetStateText("level", "5");
    gui->DrawFrame(16);
    EXPECT_EQ(level->FloatValue(), 7.0f);
}

// A game sets a state key and fires a named event at once, several times in one frame (the HUD's
// chat lines): each run of the script reads the value just set, not the one of the last frame.
TEST_F(GuiScriptTest, ANamedEventReadsTheStateSetJustBeforeIt) {
    hxUserInterfaceLocal* gui = Load("guis/chat.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  onNamedEvent add { set \"gui::line2\" \"$gui::line1\"; "
                                     "set \"gui::line1\" \"$gui::chattext\"; } }");
    gui->SetStateText("chattext", "old");
    gui->DrawFrame(0);
    for (const char* line : {"first", "second"}) {
        gui->SetStateText("chattext", line);
        gui->ForwardNamedEvent("add");
    }
    EXPECT_STREQ(gui->StateText("line1"), "second");
    EXPECT_STREQ(gui->StateText("line2"), "first");
}

TEST_F(GuiScriptTest, NonInteractiveRefusesInput) {
    const struct {
        const char* step;
        bool accepts;
    } cases[] = {{"nonInteractive;", false}, {"nonInteractive 1;", false}, {"nonInteractive 0;", true}};
    for (const auto& c : cases) {
        hxUserInterfaceLocal* gui = Load("guis/ni.gui", std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                                    "  windowDef b { rect 0,0,1,1 onAction { set \"cmd\" \"x\"; } }\n"
                                                                    "  onNamedEvent go { ") +
                                                            c.step + " } }");
        EXPECT_TRUE(gui->IsInteractive());
        gui->ForwardNamedEvent("go");
        EXPECT_EQ(gui->IsInteractive(), c.accepts) << c.step;
    }
}

TEST_F(GuiScriptTest, ATransitionTowardsAComponentRepeatsIt) {
    hxUserInterfaceLocal* gui = Load("guis/tr.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef src { rect 0, 0, 75, 10 onAction { set \"cmd\" \"x\"; } }\n"
                                     "  windowDef w { rect 0,0,1,1 onNamedEvent go { transition \"forecolor\" \"0 0 0 0\" \"$src::rect_z\" 100; } } }");
    gui->DrawFrame(0);
    gui->ForwardNamedEvent("go");
    hxWindow* w = Child(gui, "w");
    ASSERT_EQ(w->transitions.size(), 1u);
    EXPECT_EQ(w->transitions[0].interp.endValue, hxVec4(75.0f, 75.0f, 75.0f, 75.0f));
    EXPECT_NE(w->flags & HX_WIN_ANIMATING, 0u);
    gui->DrawFrame(100);
    EXPECT_EQ(w->foreColor.Value(), hxVec4(75.0f, 75.0f, 75.0f, 75.0f));
}

// A transition towards another window's rectangle ends where that window stands when it runs:
// taken at load, the rectangle would still be zero, as its values wait in its registers until
// the first evaluation.
TEST_F(GuiScriptTest, ATransitionTowardsARectangleEndsWhereItStandsWhenItRuns) {
    for (const char* events : {"onAction { set \"cmd\" \"x\"; }", ""}) {
        SCOPED_TRACE(events);
        hxUserInterfaceLocal* gui = Load("guis/trr.gui",
                                         std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                     "  windowDef src { rect 10, 20, 30, 40 ") +
                                             events +
                                             " }\n"
                                             "  windowDef w { rect 0,0,1,1 onNamedEvent go { transition \"rect\" \"0 0 0 0\" \"$src::rect\" 100; } }\n"
                                             "  onNamedEvent move { set \"src::rect\" \"50 60 70 80\"; } }");
        gui->DrawFrame(0);
        gui->ForwardNamedEvent("go");
        hxWindow* w = Child(gui, "w");
        ASSERT_EQ(w->transitions.size(), 1u);
        EXPECT_EQ(w->transitions[0].interp.endValue, hxVec4(10.0f, 20.0f, 30.0f, 40.0f));
        gui->ForwardNamedEvent("move");
        gui->ForwardNamedEvent("go");
        ASSERT_EQ(w->transitions.size(), 2u);
        EXPECT_EQ(w->transitions[1].interp.endValue, hxVec4(50.0f, 60.0f, 70.0f, 80.0f));
    }
}

// A rectangle of a window under another parent is taken into the animated window's space:
// the end is where the source shows on screen, whatever the two parents' offsets.
TEST_F(GuiScriptTest, ATransitionBetweenRectanglesOfTwoParentsMatchesTheScreen) {
    const struct {
        const char* destination;   // the animated rectangle and the window the step runs in
        hxVec4 end;
    } cases[] = {
        {"inner::rect", hxVec4(110.0f, 225.0f, 30.0f, 40.0f)},   // src at 150,245 on screen; inner's parent at 40,20
        {"rect", hxVec4(150.0f, 245.0f, 30.0f, 40.0f)},          // a window of the desktop: screen space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        hxUserInterfaceLocal* gui = Load("guis/tr2.gui",
                                         std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                     "  windowDef left { rect 40,20,200,200 windowDef inner { rect 5,5,10,10 } }\n"
                                                     "  windowDef right { rect 100,200,300,200 windowDef src { rect 50,45,30,40 } }\n"
                                                     "  windowDef w { rect 0,0,1,1 onNamedEvent go { transition \"") +
                                             c.destination + "\" \"0 0 0 0\" \"$src::rect\" 100; } } }");
        gui->DrawFrame(0);
        gui->ForwardNamedEvent("go");
        hxWindow* w = Child(gui, "w");
        ASSERT_EQ(w->transitions.size(), 1u);
        EXPECT_EQ(w->transitions[0].interp.endValue, c.end);
    }
}

// "resetVideo" naming a simple window restarts that window's video alone: the calling window is
// neither reset nor evaluated, as it is when the name is unknown.
TEST_F(GuiScriptTest, ResetVideoOfASimpleWindowLeavesTheCallerAlone) {
    const struct {
        const char* target;
        float level;   // the caller's expression after the step
    } cases[] = {{"plain", 4.0f}, {"nosuchwindow", 6.0f}, {"w", 6.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        hxUserInterfaceLocal* gui = Load("guis/rv.gui",
                                         std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                     "  windowDef plain { rect 0,0,10,10 background \"guis/movie\" }\n"
                                                     "  windowDef w { rect 0,0,1,1 definefloat level \"gui::level\" * 2 "
                                                     "onNamedEvent go { resetVideo \"") +
                                             c.target + "\"; } } }");
        ASSERT_NE(Simple(gui, "plain"), nullptr);
        gui->SetStateText("level", "2");
        gui->DrawFrame(0);
        hxWinVar* level = Child(gui, "w")->FindVariable("level", false);
        ASSERT_EQ(level->FloatValue(), 4.0f);
        gui->SetStateText("level", "3");
        gui->ForwardNamedEvent("go");
        EXPECT_EQ(level->FloatValue(), c.level);
    }
}

// A transition's time is an integer and its easing times floats, owned by the step: they drive
// the transition, and a save holds them as an integer and two float records that a load restores.
TEST_F(GuiScriptTest, ATransitionsTimesAreTypedRunAndSavedAsNumbers) {
    const struct {
        const char* times;
        size_t parms;
        int time;
        float accel, decel;
    } cases[] = {{"400", 4, 400, 0.0f, 0.0f}, {"400 100.5", 5, 400, 100.5f, 0.0f}, {"300 100 50.25", 6, 300, 100.0f, 50.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times);
        hxUserInterfaceLocal* gui = Load("guis/tt.gui", std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                                    "  windowDef w { rect 0,0,1,1 onNamedEvent go { "
                                                                    "transition \"forecolor\" \"0 0 0 0\" \"1 1 1 1\" ") +
                                                            c.times + "; } } }");
        hxWindow* w = Child(gui, "w");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->namedScripts.size(), 1u);
        hxScriptStep* step = w->namedScripts[0]->event->At(0);
        ASSERT_EQ(step->parms.size(), c.parms);
        auto* time = dynamic_cast<hxWinInt*>(step->parms[3].var);
        ASSERT_NE(time, nullptr);
        EXPECT_TRUE(step->parms[3].own);
        EXPECT_EQ(time->Value(), c.time);
        for (size_t i = 4; i < c.parms; i++) {
            auto* easing = dynamic_cast<hxWinFloat*>(step->parms[i].var);
            ASSERT_NE(easing, nullptr) << i;
            EXPECT_TRUE(step->parms[i].own);
            EXPECT_EQ(easing->Value(), i == 4 ? c.accel : c.decel);
        }

        gui->ForwardNamedEvent("go");
        ASSERT_EQ(w->transitions.size(), 1u);
        const hxVec4Interpolation& interp = w->transitions[0].interp;
        EXPECT_EQ(interp.accelTime, c.accel);
        EXPECT_EQ(interp.decelTime, c.decel);
        EXPECT_EQ(interp.EndTime() - interp.startTime, static_cast<float>(c.time));

        // The step's record: its condition register, the two four-float values (a flag byte and
        // 16 bytes each), then a flag byte and 4 bytes for the time and each easing time.
        hxFile_Memory saved("step");
        step->SaveToSaveGame(&saved);
        const size_t numbers = c.parms - 3;
        ASSERT_EQ(static_cast<size_t>(saved.Length()), 4 + 2 * 17 + numbers * 5);
        const std::string bytes(saved.GetDataPtr(), static_cast<size_t>(saved.Length()));
        int32_t savedTime = 0;
        std::memcpy(&savedTime, &bytes[4 + 2 * 17 + 1], 4);
        EXPECT_EQ(savedTime, c.time);
        if (numbers > 1) {
            float savedAccel = 0.0f;
            std::memcpy(&savedAccel, &bytes[4 + 2 * 17 + 5 + 1], 4);
            EXPECT_EQ(savedAccel, c.accel);
        }
        time->Set(1);
        for (size_t i = 4; i < c.parms; i++) step->parms[i].var->SetFloat(-1.0f);
        saved.Rewind();
        ASSERT_TRUE(step->LoadFromSaveGame(&saved));
        EXPECT_EQ(time->Value(), c.time);
        for (size_t i = 4; i < c.parms; i++) EXPECT_EQ(step->parms[i].var->FloatValue(), i == 4 ? c.accel : c.decel);
    }
}

// "set" with nothing to set warns, and the editor tools hear the same warning.
TEST_F(GuiScriptTest, ASetWithoutAValueWarnsTheToolsToo) {
    hxToolsRecorder tools;
    hxUserInterfaceLocal* gui = Load("guis/set1.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef w { rect 0,0,1,1 onNamedEvent go { set \"nothing\"; } } }");
    const std::string warning = "Script_Set: src < nothing > on window < w > does not contain value to set to";
    TestCommon().warnings.clear();
    gui->ForwardNamedEvent("go");
    EXPECT_EQ(WarnCount(warning), 1);
    EXPECT_EQ(std::count(tools.calls.begin(), tools.calls.end(), "GuiScriptWarning " + warning), 1);
}

// "setFocus" with "st" (in any case) starts a list's selection over at its first row, scrolled
// to the top and published; without it, or when the named window cannot take the focus, the
// selection stays.
TEST_F(GuiScriptTest, SetFocusWithStStartsAListAtItsFirstRow) {
    const struct {
        const char* step;
        int rows;
        int selection;   // afterwards
        int top;
    } cases[] = {
        {"setFocus \"l\" \"st\";", 10, 0, 0},
        {"setFocus \"l\" \"ST\";", 10, 0, 0},
        {"setFocus \"l\";", 10, 6, 3},
        {"setFocus \"l\" \"stop\";", 10, 6, 3},
        {"setFocus \"plain\" \"st\";", 10, 6, 3},   // not focusable: the list keeps the focus
        {"setFocus \"l\" \"st\";", 0, -1, 0},       // no rows: nothing selected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        hxUserInterfaceLocal* gui = Load("guis/focus.gui", std::string("windowDef Desktop { rect 0,0,640,480\n"
                                                                       "  listDef l { rect 0,0,200,44 itemHeight 10 listname \"rows\" scrollbar 1 }\n"
                                                                       "  windowDef plain { rect 300,0,10,10 }\n"
                                                                       "  onNamedEvent go { ") +
                                                               c.step + " } }");
        auto* list = dynamic_cast<hxListWindow*>(Child(gui, "l"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < c.rows; i++) gui->SetStateText(("rows_item_" + std::to_string(i)).c_str(), "row");
        gui->SetStateInteger("rows_sel_0", 6);
        gui->NotifyStateChanged(0);
        list->top = 3;
        gui->Desktop()->SetFocus(list, false);
        ASSERT_EQ(list->GetCurrentSel(), 6);
        gui->ForwardNamedEvent("go");
        EXPECT_EQ(gui->Desktop()->FocusedWindow(), list);
        EXPECT_EQ(list->GetCurrentSel(), c.selection);
        EXPECT_EQ(gui->State().GetInt("rows_sel_0"), c.selection);
        EXPECT_EQ(list->top, c.top);
        if (c.top == 0) {
            EXPECT_EQ(list->scroller->Value(), 0.0f);
        }
    }
}

TEST_F(GuiScriptTest, RunScriptAppendsToTheFrameCommands) {
    hxUserInterfaceLocal* gui = Load("guis/rs.gui", "windowDef Desktop { rect 0,0,640,480 onNamedEvent go { runScript doors; } }");
    gui->ForwardNamedEvent("go");
    EXPECT_STREQ(gui->Desktop()->FrameCommands(), " ; runScript doors");
}

TEST_F(GuiScriptTest, ConditionsPickTheirBranch) {
    hxUserInterfaceLocal* gui = Load("guis/if.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  onNamedEvent go { if (\"gui::n\" > 2) { set \"gui::r\" \"big\"; } else { set \"gui::r\" \"small\"; } } }");
    for (const auto& c : {std::pair<const char*, const char*>{"5", "big"}, {"1", "small"}}) {
        gui->SetStateText("n", c.first);
        gui->Desktop()->ComputeRegisters(-1, true);
        gui->ForwardNamedEvent("go");
        EXPECT_STREQ(gui->StateText("r"), c.second);
    }
}

TEST_F(GuiScriptTest, ConsoleCmdWithoutAParameterIsHarmless) {
    hxUserInterfaceLocal* gui = Load("guis/cc.gui", "windowDef Desktop { rect 0,0,640,480 onNamedEvent go { consoleCmd; } }");
    gui->ForwardNamedEvent("go");
    EXPECT_STREQ(gui->Desktop()->FrameCommands(), "");
}

TEST_F(GuiScriptTest, BadStepsAreReported) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"onAction { jump 1; }", "Uknown script call jump"},
        {"onAction { setFocus; }", "incorrect number of parameters for script setFocus"},
        {"onAction { transition \"text\" \"a\" \"b\" 10; }", "does not have a valid destination var text"},
        {"onAction { transition \"rect\" \"1 1 1 1\"; }", "incorrect number of parameters for script transition"},
    };
    for (const auto& c : cases) {
        TestCommon().warnings.clear();
        TestCommon().errors.clear();
        Load("guis/bad.gui", std::string("windowDef Desktop { rect 0,0,640,480 ") + c.body + " }");
        bool found = Warned(c.message);
        for (const std::string& e : TestCommon().errors) found = found || e.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.body;
    }
}

TEST_F(GuiScriptTest, ActivationReturnsItsCommands) {
    hxUserInterfaceLocal* gui = Load("guis/act.gui",
                                     "windowDef Desktop { rect 0,0,640,480 onActivate { set \"cmd\" \"opened\"; } "
                                     "onDeactivate { set \"cmd\" \"closed\"; } }");
    EXPECT_STREQ(gui->Activate(true, 0), "opened ; ");
    EXPECT_TRUE(gui->IsActive());
    EXPECT_STREQ(gui->Activate(false, 10), "closed ; ");
}

}  // namespace
