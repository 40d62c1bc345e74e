// Key-binding windows: the wait for a key, the bind and clearbind commands and the shown text.
#include "tests/gui/GuiFixture.h"

#include "gui/BindWindow.h"
#include "sys/Sys.h"

namespace {

// Loads a small GUI with one key-binding window and feeds it system events. The first click starts
// a wait, and the next usable key ends it with a command string that the caller gets back. Some
// tests send events through the GUI, which finds the window by the cursor, and others hand them
// straight to the window.
class BindWindowTest : public GuiTest {
protected:
    // The command is pasted between quotes in the GUI text, so a quote inside it must arrive
    // escaped. The result is null if "b" is not a binding window.
    hxBindWindow* MakeBind(const char* command) {
        gui = Load("guis/bind.gui", std::string("windowDef Desktop { rect 0,0,640,480\n bindDef b { rect 10,10,100,20 bind \"") +
                                        command + "\" onAction { set \"cmd\" \"play click\" ; } }\n}\n");
        return dynamic_cast<hxBindWindow*>(Child(gui, "b"));
    }
    const char* Send(int key, int down = 1) {
        const hxSysEvent ev{SE_KEY, key, down, 0, nullptr};
        return gui->ProcessEvent(&ev, 0);
    }
    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(BindWindowTest, AClickWaitsAndTheNextKeyBinds) {
    // 27 and 278 clear the binding instead of taking it. 319, the button that started the wait,
    // can itself be bound.
    const struct {
        int key;
        const char* command;
    } cases[] = {
        {32, "play click ; bind 32 \"_jump\""},
        {319, "play click ; bind 319 \"_jump\""},
        {27, "play click ; clearbind \"_jump\""},
        {278, "play click ; clearbind \"_jump\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        hxBindWindow* b = MakeBind("_jump");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->WindowKind(), 5);
        // The window covers x 10 to 110 and y 10 to 30, so this point is inside it.
        gui->PlaceCursor(20.0f, 15.0f);
        gui->DrawFrame(0);
        // The first click returns only the onAction script; the key that ends the wait returns
        // that script again with the command added.
        EXPECT_STREQ(Send(319), "play click");
        EXPECT_TRUE(b->WaitingForKey());
        EXPECT_EQ(gui->BindHandler(), b);
        EXPECT_STREQ(b->ShownText(), TestCommon().GetLocalizedString("#str_107000"));
        EXPECT_STREQ(Send(c.key, 0), "");   // a key-up never ends the wait
        EXPECT_STREQ(Send(c.key), c.command);
        EXPECT_FALSE(b->WaitingForKey());
        EXPECT_EQ(gui->BindHandler(), nullptr);
    }
}

TEST_F(BindWindowTest, KeyCodeZeroKeepsWaiting) {
    hxBindWindow* b = MakeBind("_attack");
    ASSERT_NE(b, nullptr);
    const hxSysEvent click{SE_KEY, 319, 1, 0, nullptr};
    b->ProcessEvent(&click, nullptr);
    const hxSysEvent none{SE_KEY, 0, 1, 0, nullptr};
    // Neither code 0 nor a typed character names a key to bind, so both are swallowed and the wait
    // goes on.
    EXPECT_STREQ(b->ProcessEvent(&none, nullptr), "");
    EXPECT_TRUE(b->WaitingForKey());
    const hxSysEvent character{SE_CHAR, 'a', 0, 0, nullptr};
    EXPECT_STREQ(b->ProcessEvent(&character, nullptr), "");
    EXPECT_TRUE(b->WaitingForKey());
}

TEST_F(BindWindowTest, ShowsTheBoundKeysOrNone) {
    hxBindWindow* b = MakeBind("_forward");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->ShownText(), TestCommon().GetLocalizedString("#str_107001"));
    // The shown keys come from the state key named like the command.
    gui->SetStateText("_forward", "W");
    EXPECT_STREQ(b->ShownText(), "W");
}

TEST_F(BindWindowTest, QuotesInTheCommandAreDropped) {
    // After C++ unescaping the GUI text holds \" twice, which puts real quotes into the command.
    hxBindWindow* b = MakeBind("_jump\\\"; quit; \\\"");
    ASSERT_NE(b, nullptr);
    const hxSysEvent click{SE_KEY, 319, 1, 0, nullptr};
    b->ProcessEvent(&click, nullptr);
    const hxSysEvent key{SE_KEY, 32, 1, 0, nullptr};
    const std::string answer = b->ProcessEvent(&key, nullptr);
    // The second quote must be the last character, so only the pair around the command is left and
    // "; quit;" stays inside it.
    EXPECT_EQ(answer.find('"', answer.find('"') + 1), answer.size() - 1) << answer;
}

}  // namespace
