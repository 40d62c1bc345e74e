// Popup windows (moving, type-ahead, selecting and closing) and field windows (the cursor from
// the state and the start offset).
#include "tests/gui/GuiFixture.h"

#include "gui/FieldWindow.h"
#include "gui/PopupWindow.h"
#include "sys/Sys.h"
#include "tests/support/RealCVars.h"

namespace {

// Drives one popup at a time through events handed straight to it, then reads its choice, its
// lists, the desktop's capture and a cvar. The cvar system runs once for the whole suite, since
// selecting a choice writes its value there. Each test starts with MakePopup, which loads a
// desktop holding a single popup, and continues with Send, whose result is the popup's own answer
// because the desktop does not route the event.
class PopupWindowTest : public GuiTest {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }

    // The body text lands inside the popup's braces, so a test passes only the keys it cares
    // about. The cast gives null when the child is not a popup, which a caller has to rule out
    // before using the pointer. Every call replaces gui, so gui belongs to the latest popup.
    wzPopupWindow* MakePopup(const std::string& body) {
        gui = Load("guis/popup.gui", "windowDef Desktop { rect 0,0,640,480\n popupDef p { rect 0,0,200,100 " + body + " }\n}\n");
        return dynamic_cast<wzPopupWindow*>(Child(gui, "p"));
    }
    const char* Send(wzPopupWindow* p, int type, int value, int value2 = 1) {
        const hxSysEvent ev{type, value, value2, 0, nullptr};
        return p->ProcessEvent(&ev, nullptr);
    }
    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(PopupWindowTest, ListsAsTheChoiceWindowSplitsThem) {
    // Two semicolons in a row enclose an empty entry. It is dropped by default, leaving 3 choices,
    // and kept with allowempty, giving 4. An empty string makes no entry at all.
    const struct {
        const char* body;
        size_t count;
    } cases[] = {{"choices \"Low;Medium;;High\"", 3}, {"choices \"Low;Medium;;High\" allowempty 1", 4}, {"choices \"\"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        wzPopupWindow* p = MakePopup(c.body);
        ASSERT_NE(p, nullptr);
        gui->DrawFrame(0);
        EXPECT_EQ(p->choices.size(), c.count);
    }
    // With a gui key, an empty choice list still gets one entry, the localized text, and it is
    // there before any frame is drawn.
    EXPECT_STREQ(MakePopup("choices \"\" gui \"pick\"")->choices[0].Text(), TestCommon().GetLocalizedString("#str_107731"));
}

// The descriptions are read as a list of their own: what the lexer reports about them names it.
TEST_F(PopupWindowTest, DescriptionsAreReadAsTheirOwnList) {
    // Cleared before the load, so the counts below cover this popup alone.
    TestCommon().Clear();
    wzPopupWindow* p = MakePopup("choices \"One;Two\" descriptions \"first;`\"");
    ASSERT_NE(p, nullptr);
    gui->DrawFrame(0);
    // The stray backtick stands only in the descriptions, so the single report carries that list's
    // name and the choices add none. The entry before it is still read.
    EXPECT_EQ(WarnCount("<DescList>"), 1);
    EXPECT_EQ(WarnCount("<ChoiceList>"), 0);
    ASSERT_FALSE(p->descList.empty());
    EXPECT_STREQ(p->descList[0].Text(), "first");
}

// The search begins after the current choice and ignores case. From Beta (1), 'b' finds Bravo (2);
// from there 'B' wraps past Alpha back to Beta (1). A letter that starts no choice, such as 'z',
// leaves the index alone.
TEST_F(PopupWindowTest, TypeAheadSkipsTheCurrentChoice) {
    wzPopupWindow* p = MakePopup("choices \"Alpha;Beta;Bravo\" currentchoice 1");
    ASSERT_NE(p, nullptr);
    Send(p, SE_CHAR, 'b');
    EXPECT_EQ(p->currentChoice, 2);
    Send(p, SE_CHAR, 'B');
    EXPECT_EQ(p->currentChoice, 1);
    Send(p, SE_CHAR, 'z');
    EXPECT_EQ(p->currentChoice, 1);
    // Back and forward, wrapping.
    Send(p, SE_KEY, 336);
    // The press moved 1 to 0; the release must not move it a second time.
    Send(p, SE_KEY, 336, 0);
    EXPECT_EQ(p->currentChoice, 0);
    // Going back from the first of three choices wraps to index 2, and 337 then steps forward from
    // there to 0.
    Send(p, SE_KEY, 336);
    EXPECT_EQ(p->currentChoice, 2);
    Send(p, SE_KEY, 337);
    EXPECT_EQ(p->currentChoice, 0);
}

TEST_F(PopupWindowTest, SelectingStoresTheValueAndCloses) {
    // This start value matches neither "a" nor "b", so the first choice is current and one step
    // forward reaches "Two", whose value is "b".
    hxRealCVars::Set("gui_testPopup", "x");
    wzPopupWindow* p = MakePopup("choices \"One;Two;Three\" values \"a;b\" choicetype 1 cvar \"gui_testPopup\"");
    ASSERT_NE(p, nullptr);
    // Three choices against two values only earns a warning: the popup is still built and usable.
    EXPECT_TRUE(Warned("wzPopupWindow:: gui 'guis/popup.gui' window 'p' has value count unequal to choices count"));
    Send(p, SE_KEY, 337);
    // Moving through the choices captures the popup on the desktop. Selecting has to undo this
    // along with hiding it, which the checks after the next key cover.
    EXPECT_EQ(gui->Desktop()->CaptureWindow(), p);
    Send(p, SE_KEY, 319);
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testPopup"), "b");
    EXPECT_FALSE(p->visible.Value());
    EXPECT_EQ(gui->Desktop()->CaptureWindow(), nullptr);
    // The third has no value: its text is stored.
    p->visible.Set(true);
    // The choice moves from index 1 to 2, one past the last value, and 274 selects just as 319 did
    // above.
    Send(p, SE_KEY, 337);
    Send(p, SE_KEY, 274);
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_testPopup"), "Three");
}

TEST_F(PopupWindowTest, EscapeFoolsTheBackButton) {
    // Key 27, the character 27 and key 275 all close the popup. Each gets a popup of its own,
    // because the one before it has been hidden.
    for (const hxSysEvent ev : {hxSysEvent{SE_KEY, 27, 1, 0, nullptr}, hxSysEvent{SE_CHAR, 27, 0, 0, nullptr},
                                hxSysEvent{SE_KEY, 275, 1, 0, nullptr}}) {
        wzPopupWindow* p = MakePopup("choices \"One;Two\"");
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->ProcessEvent(&ev, nullptr), "fool the back button");
        EXPECT_FALSE(p->visible.Value());
    }
}

using FieldWindowTest = GuiTest;

TEST_F(FieldWindowTest, CursorComesFromTheState) {
    hxUserInterfaceLocal* gui = Load("guis/field.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                       " fieldDef f { rect 0,0,100,20 text \"hello\" cursorvar \"at\" showcursor 1 }\n}\n");
    hxFieldWindow* f = dynamic_cast<hxFieldWindow*>(Child(gui, "f"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->showCursor);
    // The key "at" is the one cursorvar names; the field picks up its value when it draws.
    gui->SetStateInteger("at", 3);
    gui->DrawFrame(0);
    EXPECT_EQ(f->cursorPos, 3);
    EXPECT_EQ(f->lastCursorPos, 3);
    EXPECT_EQ(f->paintOffset, 0);   // the text fits
    // "hello" has 5 characters, so 40 lies past its end. lastCursorPos keeps the 40 as given,
    // while cursorPos is limited to 5.
    gui->SetStateInteger("at", 40);
    gui->DrawFrame(0);
    EXPECT_EQ(f->lastCursorPos, 40);   // recomputed for the new cursor
    EXPECT_EQ(f->cursorPos, 5);        // drawn after the last character
}

// The settings page shows its server address in a field without a cursor key: it draws with the
// cursor at 0 and says nothing, frame after frame.
TEST_F(FieldWindowTest, AFieldWithoutACursorKeyDrawsQuietly) {
    hxUserInterfaceLocal* gui = Load("guis/field.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                       " fieldDef f { rect 0,0,100,20 text \"hello\" }\n}\n");
    hxFieldWindow* f = dynamic_cast<hxFieldWindow*>(Child(gui, "f"));
    ASSERT_NE(f, nullptr);
    // Cleared after the load, so only what drawing reports can fail the test.
    TestCommon().warnings.clear();
    for (int frame = 0; frame < 3; frame++) gui->DrawFrame(frame * 16);
    EXPECT_EQ(f->cursorPos, 0);
    // The streamed message is evaluated only when the check fails, so indexing the first warning
    // never touches an empty list.
    EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
}

}  // namespace
