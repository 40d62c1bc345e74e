// Edit windows: typing within the limits, the numeric filter, the console-variable clamp,
// editing keys and the source file.
#include "tests/gui/GuiFixture.h"

#include "gui/EditWindow.h"
#include "gui/SliderWindow.h"
#include "sys/Sys.h"
#include "tests/support/RealCVars.h"

namespace {

// Each test loads a one-window GUI, feeds it character and key events through ProcessEvent and
// reads the result back from the window's text, its cursor or a console variable. The suite starts
// the real console variables first, since the clamp is checked through cvarSystem.
class EditWindowTest : public GuiTest {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    hxEditWindow* MakeEdit(const std::string& body) {
        gui = Load("guis/edit.gui", "windowDef Desktop { rect 0,0,640,480\n editDef e { rect 0,0,200,20 " + body +
                                        " onEnter { set \"cmd\" \"entered\" ; } }\n}\n");
        hxEditWindow* e = dynamic_cast<hxEditWindow*>(Child(gui, "e"));
        // Overstrike is state of the device context, not of the edit window, so it is reset here;
        // left on, typed characters would replace text rather than be inserted.
        if (e != nullptr) e->dc->SetOverStrike(false);
        return e;
    }
    void Type(hxEditWindow* e, const std::string& s) {
        for (char c : s) {
            // The cast keeps a character above 127 from becoming a negative event value where char
            // is signed.
            const hxSysEvent ev{SE_CHAR, static_cast<unsigned char>(c), 0, 0, nullptr};
            e->ProcessEvent(&ev, nullptr);
        }
    }
    // Returns the command the window answers with, which is how a test sees that onEnter ran.
    const char* Key(hxEditWindow* e, int key, bool down = true) {
        const hxSysEvent ev{SE_KEY, key, down ? 1 : 0, 0, nullptr};
        return e->ProcessEvent(&ev, nullptr);
    }
    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(EditWindowTest, LimitsAndFilters) {
    // A limit of 0 acts as 10, so twelve typed letters lose the last two. The numeric filter drops
    // characters one by one: "-4a2" leaves "42". The control-character string is split because
    // "\x01b" would read as a single hex escape.
    const struct {
        const char* body;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"maxchars 0", "abcdefghijkl", "abcdefghij"},
        {"", "hello world", "hello world"},
        {"maxchars 3", "abcd", "abc"},
        {"numeric 1", "12.5", "12.5"},
        {"numeric 1", "-4a2", "42"},
        {"readonly 1", "abc", ""},
        {"", "a\x01" "b", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        hxEditWindow* e = MakeEdit(c.body);
        ASSERT_NE(e, nullptr);
        Type(e, c.typed);
        EXPECT_STREQ(e->text.Text(), c.expected);
    }
    EXPECT_EQ(MakeEdit("")->maxChars, 128);
    EXPECT_EQ(MakeEdit("maxchars 0")->maxChars, 10);
    EXPECT_NE(MakeEdit("")->flags & HX_WIN_FOCUSABLE, 0u);
}

TEST_F(EditWindowTest, ConsoleVariableIsClamped) {
    const struct {
        const char* body;
        const char* typed;
        int expected;
    } cases[] = {
        {"cvarMin 1 cvarMax 10", "25", 10},
        {"cvarMin 1 cvarMax 10", "0", 1},
        {"cvarMin 0 cvarMax 10", "0", 0},
        {"cvarMin 1 cvarMax 10", "7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + c.typed);
        // Emptied for each case, so a value left by the case before cannot pass for this one's
        // result.
        hxRealCVars::Set("gui_testEdit", "");
        hxEditWindow* e = MakeEdit(std::string(c.body) + " cvar \"gui_testEdit\"");
        ASSERT_NE(e, nullptr);
        Type(e, c.typed);
        // The clamped value is there after typing alone, without Enter or a loss of focus: "25"
        // ends as 10.
        EXPECT_EQ(cvarSystem->GetCVarInteger("gui_testEdit"), c.expected);
    }
    TestCommon().Clear();
    MakeEdit("cvar \"gui_noSuchEdit\"");
    EXPECT_TRUE(Warned("hxEditWindow::InitCvar: gui 'guis/edit.gui' window 'e' references undefined cvar 'gui_noSuchEdit'"));
}

TEST_F(EditWindowTest, EditingKeys) {
    hxEditWindow* e = MakeEdit("");
    ASSERT_NE(e, nullptr);
    Type(e, "one two");
    // From the end of "one two" (7), two steps left put the cursor at 5, between "t" and "w".
    Key(e, 336);   // LEFTARROW
    Key(e, 336);
    Type(e, "X");
    EXPECT_STREQ(e->text.Text(), "one tXwo");
    Key(e, 345);   // HOME
    Key(e, 342);   // DEL
    EXPECT_STREQ(e->text.Text(), "ne tXwo");
    Key(e, 346);   // END
    // Backspace comes as character 127, not as a key, and removes the "o" before the cursor.
    Type(e, "\x7f");
    EXPECT_STREQ(e->text.Text(), "ne tXw");
    e->dc->SetOverStrike(true);
    Key(e, 345);
    // Overstrike replaces "ne" in place, so the length stays 6.
    Type(e, "NE");
    EXPECT_STREQ(e->text.Text(), "NE tXw");
    Key(e, 341);   // INS back to insert
    EXPECT_FALSE(e->dc->OverStrike());
    EXPECT_STREQ(Key(e, 13), "entered");
    EXPECT_STREQ(Key(e, 13, false), "");
}

TEST_F(EditWindowTest, TextStopsAtTheBuffer) {
    const std::string longText(5000, 'x');
    TestFileSystem().Put("guis/long.txt", longText);
    // With maxchars at 9000, the buffer is the limit that cuts the 5000 characters.
    hxEditWindow* e = MakeEdit("source \"guis/long.txt\" maxchars 9000");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text.Length(), EDIT_BUFFER_CHARS);
    Type(e, "y");
    EXPECT_EQ(e->text.Length(), EDIT_BUFFER_CHARS);
    hxRealCVars::Set("gui_testEdit", longText.c_str());
    e = MakeEdit("cvar \"gui_testEdit\" maxchars 9000");
    // The variable's text is checked only after a frame has been drawn.
    gui->DrawFrame(0);
    EXPECT_EQ(e->text.Length(), EDIT_BUFFER_CHARS);
}

TEST_F(EditWindowTest, FocusPlacesTheCursor) {
    hxEditWindow* e = MakeEdit("text \"abc\"");
    ASSERT_NE(e, nullptr);
    e->SetFocus(e, false);
    // Focus puts the cursor behind the last character; -1 stands for no cursor.
    EXPECT_EQ(e->cursorPos, 3);
    e->FocusLost();
    EXPECT_EQ(e->cursorPos, -1);
    EXPECT_EQ(MakeEdit("readonly 1 forceScroll 1 wrap 1")->cursorPos, -1);
}

}  // namespace
