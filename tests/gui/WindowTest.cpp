// Windows parsed from definitions: names, owned variables, lookups, layout, timelines, focus
// and transitions that survive a save.
#include "tests/gui/GuiFixture.h"

#include "framework/files/File.h"
#include "framework/session/Session.h"
#include "gui/ChoiceWindow.h"
#include "gui/GuiScript.h"
#include "gui/WindowEdit.h"

namespace {

using WindowTest = GuiTest;

// A name keyword replaces the name given after windowDef, so "first" can no longer be found.
// Keywords the desktop does not know become variables it owns.
TEST_F(WindowTest, DefinitionsNameAndFillWindows) {
    hxUserInterfaceLocal* gui = Load("guis/names.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef first { name renamed rect 1,2,3,4 }\n"
                                     "  listDef rows { rect 0,0,10,10 choices \"a;b\" }\n"
                                     "  widget 5 label hello ratio 0.5\n"
                                     "}\n"
                                     "windowDef Desktop { windowDef second { rect 0,0,1,1 } }\n");
    hxWindow* desktop = gui->Desktop();
    // Plain children become simple windows.
    EXPECT_EQ(desktop->FindChild("first"), nullptr);
    ASSERT_NE(Simple(gui, "renamed"), nullptr);
    EXPECT_EQ(Simple(gui, "renamed")->rect.Value().w, 3.0f);
    ASSERT_NE(Simple(gui, "second"), nullptr);   // the second top-level definition fills the same desktop
    // The three are renamed, rows and second.
    EXPECT_EQ(desktop->ChildCount(), 3);
    // The text shows which type the parser chose: 5 stays a whole number, while 0.5 becomes a
    // float and prints six decimals.
    const struct {
        const char* name;
        const char* text;
    } owned[] = {{"widget", "5"}, {"label", "hello"}, {"ratio", "0.500000"}};
    for (const auto& o : owned) {
        hxWinVar* var = desktop->FindVariable(o.name, false);
        ASSERT_NE(var, nullptr) << o.name;
        EXPECT_STREQ(var->Text(), o.text);
    }
    // A window class without its own machinery keeps its keywords as owned variables.
    hxWinVar* choices = Child(gui, "rows")->FindVariable("choices", false);
    ASSERT_NE(choices, nullptr);
    EXPECT_STREQ(choices->Text(), "a;b");
}

// onInit runs on the first frame, in the desktop and in its full children, except while the
// session restores a save, which brings the GUI's state back itself.
TEST_F(WindowTest, OnInitRunsUnlessASaveIsBeingRestored) {
    // Stands in for the session so that the test can switch the restoring answer between rounds.
    struct hxRestoringSession final : hxSession {
        bool restoring = false;
        bool IsNetworkGame() const override { return false; }
        bool IsRestoringSave() const override { return restoring; }
    } restorer;
    // The global is put back after the loop; the replacement is a local object and must not be
    // left behind in it.
    hxSession* saved = session;
    session = &restorer;
    for (bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "restoring" : "running");
        restorer.restoring = restoring;
        // Each round loads under its own name, so the second cannot meet the GUI whose onInit has
        // already run.
        hxUserInterfaceLocal* gui = Load(restoring ? "guis/init_r.gui" : "guis/init.gui",
                                         "windowDef Desktop { rect 0,0,640,480 onInit { set \"gui::top\" \"1\"; }\n"
                                         "  listDef rows { rect 0,0,10,10 onInit { set \"gui::row\" \"1\"; } } }");
        gui->DrawFrame(0);
        // A key that was never set reads as the default 0, which is how a skipped script shows.
        EXPECT_EQ(gui->State().GetInt("top", "0"), restoring ? 0 : 1);
        EXPECT_EQ(gui->State().GetInt("row", "0"), restoring ? 0 : 1);
    }
    session = saved;
}

// Covers each kind of keyword: window types, flags, rectangles, typed definitions, colours and
// scripts, both in parsing and in later lookups.
TEST_F(WindowTest, KeywordsAreFoundWhateverTheirCase) {
    hxUserInterfaceLocal* gui = Load("guis/case.gui",
                                     "WINDOWDEF Desktop { RECT 0,0,640,480 MenuGui 1 BORDERSIZE 2 DefineFloat f 3 rectangle 7\n"
                                     "  ChoiceDef pick { rect 0,0,10,10 CHOICES \"a;b\" }\n"
                                     "  windowdef button { rect 0,0,10,10 BackColor 1,0,0,1 ONACTION { set \"cmd\" \"go\"; } }\n"
                                     "}\n");
    hxWindow* desktop = gui->Desktop();
    EXPECT_NE(desktop->flags & HX_WIN_MENUGUI, 0u);
    EXPECT_EQ(desktop->borderSize, 2.0f);
    EXPECT_EQ(desktop->rect.Value().w, 640.0f);
    ASSERT_NE(desktop->FindVariable("F", false), nullptr);
    EXPECT_NE(dynamic_cast<hxChoiceWindow*>(Child(gui, "pick")), nullptr);
    hxWindow* button = Child(gui, "button");
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->scripts[HX_ON_ACTION], nullptr);
    // The address is compared because a separate variable holding the same colour would not affect
    // the drawing.
    EXPECT_EQ(button->FindVariable("BACKCOLOR", false), &button->backColor);
    EXPECT_EQ(button->backColor.Value().x, 1.0f);
    // A keyword that only starts like a builtin is a variable of its own.
    hxWinVar* rectangle = desktop->FindVariable("rectangle", false);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_NE(rectangle, &desktop->rect);
    EXPECT_STREQ(rectangle->Text(), "7");
    // Odd capitals must not lead to a warning either.
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// Lookups reach a window's own variables, single parts of a rectangle, a child's variables and
// keys of the GUI state. The empty inner window keeps panel a full window, so that Child can find
// it.
TEST_F(WindowTest, VariableLookups) {
    hxUserInterfaceLocal* gui = Load("guis/lookup.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef panel { rect 10,20,30,40 level 3 windowDef inside { } }\n}\n");
    hxWindow* desktop = gui->Desktop();
    hxWindow* panel = Child(gui, "panel");
    ASSERT_NE(panel, nullptr);
    hxWinVar* x = panel->FindVariable("rect_x", false);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->FloatValue(), 10.0f);
    // The letter after the underscore has to name a part of the vector; q does not, so there is no
    // variable.
    EXPECT_EQ(panel->FindVariable("rect_q", false), nullptr);
    // Parts are lettered in vector order, so z is the third one, the width. Writing 50 through
    // this view changes the rectangle itself and leaves the height at 40.
    hxWinVar* width = panel->FindVariable("rect_z", false);
    width->SetFloat(50.0f);
    EXPECT_EQ(panel->rect.Value().w, 50.0f);
    EXPECT_EQ(panel->rect.Value().h, 40.0f);
    // Through the desktop by "child::var".
    EXPECT_EQ(desktop->FindVariable("panel::level", true), panel->FindVariable("level", false));
    // The "child::var" form works only when the second argument is true.
    EXPECT_EQ(desktop->FindVariable("panel::level", false), nullptr);
    // "gui::" names make a new view of the state key each time.
    hxWinVar* a = desktop->FindVariable("gui::score", false);
    hxWinVar* b = desktop->FindVariable("gui::score", false);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    gui->SetStateText("score", "12");
    // A view does not follow the state by itself; Refresh brings in the 12.
    a->Refresh();
    EXPECT_STREQ(a->Text(), "12");
}

// With invertrect the given point is the lower right corner: 100,100 less the size 40,20 places
// the window at 60,80. A border of 2 moves the inner rectangle in by 2 and takes 2 from each size,
// giving 2,2,98,48, and the text area does the same once more.
TEST_F(WindowTest, LayoutRectangles) {
    hxUserInterfaceLocal* gui = Load("guis/layout.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef inverted { rect 100, 100, 40, 20 invertrect 1 }\n"
                                     "  windowDef bordered { rect 0, 0, 100, 50 bordersize 2 }\n}\n");
    // The same rectangles for both forms of a window.
    for (const char* form : {"simple", "full"}) {
        SCOPED_TRACE(form);
        // A nested window is what keeps a child in the full form; without it the same definition
        // becomes a simple window.
        const bool full = std::string(form) == "full";
        const std::string extra = full ? " windowDef inside { }" : "";
        hxUserInterfaceLocal* g = Load(std::string("guis/layout_") + form + ".gui",
                                       "windowDef Desktop { rect 0,0,640,480\n"
                                       "  windowDef inverted { rect 100, 100, 40, 20 invertrect 1" + extra + " }\n"
                                       "  windowDef bordered { rect 0, 0, 100, 50 bordersize 2" + extra + " }\n}\n");
        const hxRectangle placed = full ? Child(g, "inverted")->placedRect : Simple(g, "inverted")->placedRect;
        EXPECT_EQ(placed.x, 60.0f);
        EXPECT_EQ(placed.y, 80.0f);
        const hxRectangle inner = full ? Child(g, "bordered")->innerRect : Simple(g, "bordered")->innerRect;
        const hxRectangle area = full ? Child(g, "bordered")->textArea : Simple(g, "bordered")->textArea;
        EXPECT_EQ(hxVec4(inner.x, inner.y, inner.w, inner.h), hxVec4(2.0f, 2.0f, 98.0f, 48.0f));
        EXPECT_EQ(hxVec4(area.x, area.y, area.w, area.h), hxVec4(4.0f, 4.0f, 96.0f, 46.0f));
    }
    (void)gui;
}

// Times count from the window's first frame, here 1000, so the script at 500 runs at 1500 and not
// yet at 1499. A window with notime does not run even its script at 0.
TEST_F(WindowTest, TimedScriptsRunOnTheTimeline) {
    hxUserInterfaceLocal* gui = Load("guis/time.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef clock { rect 0,0,1,1 onTime 0 { set \"gui::first\" \"1\"; }\n"
                                     "    onTime 500 { set \"gui::second\" \"1\"; } }\n"
                                     "  windowDef stopped { rect 0,0,1,1 notime 1 onTime 0 { set \"gui::stopped\" \"1\"; } }\n}\n");
    gui->DrawFrame(1000);
    EXPECT_STREQ(gui->StateText("first"), "1");
    EXPECT_STREQ(gui->StateText("second"), "");
    gui->DrawFrame(1499);
    EXPECT_STREQ(gui->StateText("second"), "");
    gui->DrawFrame(1500);
    EXPECT_STREQ(gui->StateText("second"), "1");
    EXPECT_STREQ(gui->StateText("stopped"), "");
    // Emptied so that a second run of either script can be seen.
    gui->SetStateText("first", "");
    gui->SetStateText("second", "");
    // The timeline resumes at 250, which is already past the script at 0. The script at 500 is
    // then due 250 later, at 1750.
    Child(gui, "clock")->RestartTimeline(250);
    gui->DrawFrame(1500);
    EXPECT_STREQ(gui->StateText("first"), "");
    gui->DrawFrame(1750);
    EXPECT_STREQ(gui->StateText("second"), "1");
}

// The nested window keeps plain in the full form, so it is refused for its missing action script
// and not for being simple.
TEST_F(WindowTest, FocusNeedsAnActionScript) {
    hxUserInterfaceLocal* gui = Load("guis/focus.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef plain { rect 0,0,10,10 windowDef inside { } }\n"
                                     "  windowDef button { rect 0,0,10,10 onAction { set \"cmd\" \"go\"; } }\n}\n");
    hxWindow* desktop = gui->Desktop();
    EXPECT_EQ(desktop->SetFocus(Child(gui, "plain"), true), nullptr);
    EXPECT_EQ(desktop->FocusedWindow(), nullptr);
    // A refusal has to leave no trace on the window either.
    EXPECT_EQ((Child(gui, "plain")->flags & HX_WIN_HASFOCUS), 0u);
    desktop->SetFocus(Child(gui, "button"), true);
    EXPECT_EQ(desktop->FocusedWindow(), Child(gui, "button"));
    // The definition does not mention a cursor; the button has this one all the same.
    EXPECT_EQ(Child(gui, "button")->cursor, 1);
}

// Started at time 0 with a length of 1000, the transition has to come back with the same end time
// and bound to the same variable.
TEST_F(WindowTest, ARunningTransitionSurvivesASave) {
    hxUserInterfaceLocal* gui = Load("guis/fade.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     "  windowDef glow { rect 0,0,10,10\n"
                                     "    onNamedEvent fade { transition \"hoverColor\" \"0 0 0 0\" \"1 1 1 1\" 1000; } } }\n");
    gui->DrawFrame(0);
    gui->ForwardNamedEvent("fade");
    hxWindow* glow = Child(gui, "glow");
    ASSERT_EQ(glow->transitions.size(), 1u);
    hxFile_Memory saved("save");
    gui->SaveStateToSaveGame(&saved);
    // Stopped after the save, so whatever transition is there after the restore came from the
    // record.
    glow->StopTransitions();
    saved.Rewind();
    ASSERT_TRUE(gui->LoadStateFromSaveGame(&saved));
    ASSERT_EQ(glow->transitions.size(), 1u);
    // The restored entry must point at this window's own member again, or the drawing would not
    // change.
    EXPECT_EQ(glow->transitions[0].variable, &glow->hoverColor);
    EXPECT_EQ(glow->transitions[0].interp.EndTime(), 1000.0f);
    gui->DrawFrame(500);
    // Halfway through, at 500 of 1000, the colour from 0 to 1 stands at 0.5.
    EXPECT_NEAR(glow->hoverColor.Value().x, 0.5f, 1e-4f);
}

// Finds the first string of the desktop's record by walking over the GUI's part, then damages its
// length.
TEST_F(WindowTest, AnInvalidSavedStringLengthRefusesTheRestore) {
    hxUserInterfaceLocal* gui = Load("guis/plain.gui", "windowDef Desktop { rect 0,0,640,480 }");
    hxFile_Memory saved("save");
    gui->SaveStateToSaveGame(&saved);
    std::string bytes(saved.GetDataPtr(), static_cast<size_t>(saved.Length()));
    // The desktop's record starts with its frame-command string; the GUI's part before it is
    // its state pairs, flags, numbers and three command strings.
    hxFile_Memory head("head");
    int32_t pairs = 0;
    saved.Rewind();
    saved.ReadInt(pairs);
    int offset = 4;
    // Each pair is two strings, a key and a value, and each string is a four-byte length followed
    // by its characters; the key "name" takes 8 bytes.
    for (int i = 0; i < pairs * 2; i++) {
        int32_t length = 0;
        std::memcpy(&length, &bytes[static_cast<size_t>(offset)], 4);
        offset += 4 + length;
    }
    // Together 37 bytes. The 12 stands for three lengths of zero, so this holds only while the GUI
    // has no command text waiting.
    offset += 4 + 4 + 1 + 16 + 12;   // flags, time stamp, init flag, cursor, time and refs, three empty strings
    // One length below zero and one of 16777216, far more than the record holds.
    for (int32_t bad : {-1, 1 << 24}) {
        std::string damaged = bytes;
        std::memcpy(&damaged[static_cast<size_t>(offset)], &bad, 4);
        hxFile_Memory file("damaged");
        file.Write(damaged.data(), static_cast<int>(damaged.size()));
        file.Rewind();
        TestCommon().warnings.clear();
        EXPECT_FALSE(gui->LoadStateFromSaveGame(&file));
        // The message comes from the window's reader, which confirms that the offset reached the
        // desktop's record.
        EXPECT_TRUE(Warned("hxWindow::ReadSaveGameString: invalid length"));
    }
}

}  // namespace

namespace {

// Both kinds of children count and keep their place in the order, but only a full window can be
// handed out. A simple child therefore takes an index and still gives null, so callers have to
// check every result.
TEST_F(WindowTest, TheEditingInterfaceSeesFullAndSimpleChildren) {
    hxUserInterfaceLocal* gui = Load("guis/edit.gui",
                                     "windowDef Desktop { windowDef plain { rect 0,0,1,1 }\n"
                                     "  windowDef busy { rect 0,0,1,1 onAction { set \"cmd\" \"x\"; } } }");
    hxWindow* desktop = gui->Desktop();
    EXPECT_EQ(windowEdit->ChildCount(desktop), 2);
    EXPECT_EQ(windowEdit->ChildAt(desktop, 0), nullptr);   // the simple one
    ASSERT_NE(windowEdit->ChildAt(desktop, 1), nullptr);
    EXPECT_EQ(windowEdit->ChildIndex(desktop, windowEdit->ChildAt(desktop, 1)), 1);
    // A window that is not among the children, here the desktop itself, gives -1.
    EXPECT_EQ(windowEdit->ChildIndex(desktop, desktop), -1);
    // Fixes two places in the script order, so that inserting or moving an entry before them is
    // noticed.
    EXPECT_STREQ(windowEdit->ScriptName(2), "onAction");
    EXPECT_STREQ(windowEdit->ScriptName(28), "onJoyBackButton");
}

}  // namespace

namespace {

// A damaged file nesting windows without end stops at a fixed depth.
// A base keyword that cannot read its value stops the definition; it never becomes a variable.
TEST_F(WindowTest, AShearWithoutItsCommaStopsTheDefinition) {
    // The value lacks the comma that shear needs, so parsing ends there: the child before it
    // stays, the child after it is not read.
    hxUserInterfaceLocal* gui = Load("guis/shear.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                       "  windowDef before { rect 0,0,1,1 }\n"
                                                       "  shear 1 2\n"
                                                       "  windowDef after { rect 0,0,1,1 }\n}\n");
    ASSERT_NE(gui, nullptr);
    EXPECT_NE(gui->Desktop()->FindChild("before"), nullptr);
    EXPECT_EQ(gui->Desktop()->FindChild("after"), nullptr);
    EXPECT_EQ(gui->Desktop()->FindVariable("shear", false), nullptr);
}

// The text has 1000 nested definitions and no closing brace, yet the load has to return a GUI.
TEST_F(WindowTest, EndlessNestingIsRefused) {
    std::string text = "windowDef Desktop {";
    for (int i = 0; i < 1000; i++) text += " windowDef w" + std::to_string(i) + " {";
    hxUserInterfaceLocal* gui = Load("guis/deep.gui", text);
    ASSERT_NE(gui, nullptr);
    int depth = 0;
    // Follows the first child down, counting the desktop as 1. A simple window has no full window
    // behind its entry, so the walk ends there.
    for (hxWindow* w = gui->Desktop(); w != nullptr; w = w->ChildCount() > 0 ? w->ChildAt(0)->win : nullptr) depth++;
    EXPECT_LE(depth, 128);
    // The cut-off tree must still go through a frame.
    gui->DrawFrame(0);
}

}  // namespace

namespace {

// Escape goes to the innermost shown window around the focus that has an Escape script, and to
// the desktop when none has.
TEST_F(WindowTest, EscapeIsAnsweredByTheInnermostWindowAroundTheFocus) {
    // Every button has an action script because focus requires one; the windows around them differ
    // in whether they are shown and whether they answer Escape.
    const std::string text =
        "windowDef Desktop { rect 0,0,640,480 onESC { set \"cmd\" \"desk\"; }\n"
        "  windowDef page { rect 0,0,300,300 onESC { set \"cmd\" \"page\"; }\n"
        "    windowDef plainButton { rect 0,0,10,10 onAction { set \"cmd\" \"a\"; } }\n"
        "    windowDef ownButton { rect 20,0,10,10 onAction { set \"cmd\" \"b\"; } onESC { set \"cmd\" \"own\"; } } }\n"
        "  windowDef hidden { rect 0,0,300,300 visible 0 onESC { set \"cmd\" \"hidden\"; }\n"
        "    windowDef hiddenButton { rect 0,0,10,10 onAction { set \"cmd\" \"c\"; } } }\n"
        "  windowDef bare { rect 400,0,10,10 onAction { set \"cmd\" \"d\"; } }\n"
        "}\n";
    // plainButton has no Escape script, so its parent page answers, while ownButton answers for
    // itself. The window around hiddenButton has a script but is not shown, and bare has nothing
    // around it but the desktop, so both end there.
    const struct {
        const char* focus;   // null: no focus
        const char* answer;
    } cases[] = {
        {nullptr, "desk"}, {"plainButton", "page"}, {"ownButton", "own"}, {"hiddenButton", "desk"}, {"bare", "desk"},
    };
    int now = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus != nullptr ? c.focus : "none");
        // A new GUI for each case, so that no focus or command is carried over from the one
        // before.
        hxUserInterfaceLocal* gui = Load(std::string("guis/esc_") + (c.focus != nullptr ? c.focus : "none") + ".gui", text);
        ASSERT_NE(gui, nullptr);
        // Activated and drawn once before focus is set, with the time moving on by 16 at each
        // step.
        gui->Activate(true, now);
        gui->DrawFrame(now += 16);
        if (c.focus != nullptr) {
            hxWindow* target = Child(gui, c.focus);
            ASSERT_NE(target, nullptr);
            // Without a target the focus is left as it is after activation, and the desktop has to
            // answer.
            gui->Desktop()->SetFocus(target, false);
        }
        const hxSysEvent escape{SE_KEY, 27, 1, 0, nullptr};
        // ProcessEvent returns the command that the script set, which tells which window answered.
        EXPECT_STREQ(gui->ProcessEvent(&escape, now += 16), c.answer);
    }
}

}  // namespace
