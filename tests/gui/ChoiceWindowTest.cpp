// Choice windows: splitting the lists, stepping, type-ahead, the bound value and the state key.
#include "tests/gui/GuiFixture.h"

#include "gui/ChoiceWindow.h"
#include "sys/Sys.h"
#include "tests/support/RealCVars.h"

namespace {

// Builds choice windows from short GUI texts and checks how a selection moves between its holders:
// the window's currentChoice, the state keys "c_sel" and "pick", and a console variable. A change
// may start at any of them: a key or typed letter sent to the window, a state key followed by
// NotifyStateChanged, or a variable set before loading. The scripts "changed" and "released" tell
// from the returned string whether an event had an effect. Console variables run for the whole
// suite, so a test sets the value it starts from.
class ChoiceWindowTest : public GuiTest {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    // The body is pasted into the window's definition, so each test adds just the keywords it is
    // about. Null means that "c" did not become a choice window.
    hxChoiceWindow* MakeChoice(const std::string& body) {
        gui = Load("guis/choice.gui", "windowDef Desktop { rect 0,0,640,480\n choiceDef c { rect 0,0,100,20 " + body +
                                          " onAction { set \"cmd\" \"changed\" ; } onActionRelease { set \"cmd\" \"released\" ; } }\n}\n");
        return dynamic_cast<hxChoiceWindow*>(Child(gui, "c"));
    }
    // value2 is 1 for a key press and 0 for its release. The event goes straight to the window, so
    // cursor and focus play no part.
    const char* Send(hxChoiceWindow* c, int type, int value, int value2 = 1) {
        const hxSysEvent ev{type, value, value2, 0, nullptr};
        return c->ProcessEvent(&ev, nullptr);
    }
    static std::vector<std::string> Texts(const std::vector<hxStr>& list) {
        std::vector<std::string> out;
        for (const hxStr& s : list) out.emplace_back(s.Text());
        return out;
    }
    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(ChoiceWindowTest, ListsSplitAtSemicolons) {
    using V = std::vector<std::string>;
    // The gap in "Low;Medium;;High" is dropped, giving three entries, unless empty ones are
    // allowed, giving four. Words between semicolons stay joined by their space, and a value list
    // keeps the minus of "-1".
    const struct {
        const char* text;
        bool allowEmpty;
        bool values;
        V expected;
    } cases[] = {
        {"Low;Medium;;High", false, false, V{"Low", "Medium", "High"}},
        {"Low;Medium;;High", true, false, V{"Low", "Medium", "", "High"}},
        {"Very High;Low", false, false, V{"Very High", "Low"}},
        {"One;Two", false, false, V{"One", "Two"}},
        {"-1;0;1", false, true, V{"-1", "0", "1"}},
        {"", false, false, V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<hxStr> out;
        hxChoiceWindow::SplitList(c.text, c.allowEmpty, c.values, out);
        EXPECT_EQ(Texts(out), c.expected);
    }
}

// A value list holding a character the list lexer refuses, written in the file or held by a
// state key: the GUI loads, the values up to it are kept, and the text is reported once, not at
// every state change (before, an error refused the GUI, or ended the map from the state).
TEST_F(ChoiceWindowTest, AnUnreadableValueListWarnsOnceAndKeepsWhatItRead) {
    const struct {
        const char* body;
        const char* stateValues;   // given to the state key "vals", or null
    } cases[] = {
        {"choices \"a;b\" values \"1;`\"", nullptr},
        {"choices \"a;b\" values \"gui::vals\"", "1;`x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Forgets the previous case's warnings, so the count below belongs to this case alone.
        TestCommon().Clear();
        hxChoiceWindow* choice = nullptr;
        ASSERT_NO_THROW(choice = MakeChoice(c.body));
        ASSERT_NE(choice, nullptr);
        // Set only after loading, so in the second case the bad text first arrives through the
        // state.
        if (c.stateValues != nullptr) gui->SetStateText("vals", c.stateValues);
        // Three passes over unchanged text: a window that parsed and warned each time would be
        // counted three times below.
        for (int frame = 0; frame < 3; frame++) {
            ASSERT_NO_THROW(gui->NotifyStateChanged(frame * 16));
            gui->DrawFrame(frame * 16);
        }
        EXPECT_TRUE(TestCommon().errors.empty());
        EXPECT_EQ(WarnCount("<ChoiceVals>"), 1);
        // The two choices stay while only one value was read; the shorter list does not stop the
        // window from loading.
        EXPECT_EQ(Texts(choice->values), std::vector<std::string>{"1"});
    }
}

TEST_F(ChoiceWindowTest, StepsWrapAndRunTheirScripts) {
    hxChoiceWindow* c = MakeChoice("choices \"A;B;C\" gui \"pick\"");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->flags & HX_WIN_FOCUSABLE, 0u);
    const struct {
        int key;
        int expected;
    } steps[] = {{320, 2}, {337, 0}, {352, 1}, {319, 2}, {274, 0}, {336, 2}, {350, 1}, {65, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        const std::string answer = Send(c, SE_KEY, s.key);
        EXPECT_EQ(c->currentChoice, s.expected);
        // The window writes its selection to its own name with "_sel" added, and to the key given
        // by "gui".
        EXPECT_EQ(gui->State().GetInt("c_sel"), s.expected);
        EXPECT_EQ(gui->State().GetInt("pick"), s.expected);
        EXPECT_EQ(answer, s.key == 65 ? "" : "changed");
    }
    // A key release runs the release script, even for a key that does not step, and leaves the
    // selection alone.
    EXPECT_STREQ(Send(c, SE_KEY, 65, 0), "released");
    EXPECT_EQ(c->currentChoice, 1);
    EXPECT_STREQ(Send(c, SE_MOUSE, 1, 1), "");
}

TEST_F(ChoiceWindowTest, TypedLetterFindsTheFirstChoice) {
    hxChoiceWindow* c = MakeChoice("choices \"Alpha;Beta;Bravo\" currentchoice 1 gui \"pick\"");
    ASSERT_NE(c, nullptr);
    // The selection follows the bound state key, so it is set there and taken over by the state
    // change.
    gui->SetStateInteger("pick", 1);
    gui->NotifyStateChanged(0);
    ASSERT_EQ(c->currentChoice, 1);
    // The match ignores case, and as the first hit is already selected, nothing changes and no
    // script runs.
    EXPECT_STREQ(Send(c, SE_CHAR, 'b'), "");
    EXPECT_EQ(c->currentChoice, 1);   // the search stops at Beta
    EXPECT_STREQ(Send(c, SE_CHAR, 'a'), "changed");
    EXPECT_EQ(c->currentChoice, 0);
    // A letter without a match keeps the selection.
    Send(c, SE_CHAR, 'z');
    EXPECT_EQ(c->currentChoice, 0);
}

TEST_F(ChoiceWindowTest, BoundToAConsoleVariable) {
    hxRealCVars::Set("gui_testChoice", "B");
    // With choicetype 1 the variable is looked up among the values, ignoring case, so "B" finds
    // "b" at index 1.
    hxChoiceWindow* c = MakeChoice("choices \"First;Second\" values \"a;b\" choicetype 1 cvar \"gui_testChoice\"");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->currentChoice, 1);
    // One step forward from the last choice wraps to the first, whose value "a" is written at
    // once.
    Send(c, SE_KEY, 337);
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testChoice"), "a");
    // The index form writes the index.
    hxRealCVars::Set("gui_testChoice", "2");
    // Without choicetype the variable's "2" is taken as an index, and the step from 2 wraps to 0.
    c = MakeChoice("choices \"x;y;z\" cvar \"gui_testChoice\"");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->currentChoice, 2);
    Send(c, SE_KEY, 337);
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testChoice"), "0");
}

TEST_F(ChoiceWindowTest, ShortValueListBindsTheChoiceText) {
    hxRealCVars::Set("gui_testChoice", "a");
    hxChoiceWindow* c = MakeChoice("choices \"First;Second;Third\" values \"a;b\" choicetype 1 cvar \"gui_testChoice\"");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Warned("hxChoiceWindow:: gui 'guis/choice.gui' window 'c' has value count unequal to choices count"));
    // One step back from 0 wraps to 2, past the end of the two values, so the choice's own text is
    // written instead.
    Send(c, SE_KEY, 320);   // to the third, which has no value
    EXPECT_EQ(c->currentChoice, 2);
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testChoice"), "Third");
}

TEST_F(ChoiceWindowTest, StateKeySelects) {
    hxRealCVars::Set("gui_testChoice", "0");
    hxChoiceWindow* c = MakeChoice("choices \"x;y;z\" cvar \"gui_testChoice\" liveUpdate 0");
    ASSERT_NE(c, nullptr);
    gui->SetStateInteger("c_sel", 2);
    gui->NotifyStateChanged(0);
    EXPECT_EQ(c->currentChoice, 2);
    // The window's own copy follows the selection at once, while the variable waits.
    EXPECT_STREQ(c->cvarValue.Text(), "2");
    // Without live updates the variable is written only by the group's named event.
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testChoice"), "0");
    // The group's name would follow the space; this window has no group, so the event name ends
    // there.
    c->FireNamedEvent("cvar write ");
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testChoice"), "2");
}

TEST_F(ChoiceWindowTest, UndefinedVariableAndEmptyList) {
    hxChoiceWindow* c = MakeChoice("choices \"\" cvar \"gui_noSuchChoice\" gui \"pick\"");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Warned("hxChoiceWindow::InitVars: gui 'guis/choice.gui' window 'c' references undefined cvar 'gui_noSuchChoice'"));
    // The unknown variable is reported and not kept among those to update, so later passes have
    // nothing to read or write for it.
    EXPECT_TRUE(c->updateVars.empty());
    c = MakeChoice("choices \"\" gui \"pick\" textalign 2");
    ASSERT_NE(c, nullptr);
    // An empty list gets one placeholder entry, so there is still a choice to draw and index 0 is
    // valid.
    ASSERT_EQ(c->choices.size(), 1u);
    EXPECT_STREQ(c->choices[0].Text(), TestCommon().GetLocalizedString("#str_107731"));
    gui->DrawFrame(0);
    // The file asked for alignment 2, but drawing leaves 0.
    EXPECT_EQ(c->textAlign, 0);
}

}  // namespace
