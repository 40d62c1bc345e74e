// The session's message GUI as the default data holds it: a prompt takes typed text into the key
// the session reads back, Enter presses the button in focus, and the buttons answer their words.
#include "tests/gui/GuiFixture.h"

#include <string>

namespace {

constexpr int KEY_ENTER = 13;
constexpr int KEY_MOUSE1 = 319;

class MessageGuiTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        gui = Load("guis/msg.gui", ReadDataGui("guis/msg.gui"));
        ASSERT_NE(gui, nullptr);
    }
    // The keys the session writes for a box of two buttons, with or without the typing line.
    void Open(bool prompt, const char* focusEvent) {
        for (const char* key : {"visible_msgbox", "visible_left", "visible_right"}) gui->SetStateText(key, "1");
        for (const char* key : {"visible_waitbox", "visible_mid"}) gui->SetStateText(key, "0");
        gui->SetStateText("visible_entry", prompt ? "1" : "0");
        gui->SetStateText("str_entry", "");
        gui->SetStateText("left", "OK");
        gui->SetStateText("right", "Cancel");
        gui->Activate(true, now);
        gui->NotifyStateChanged(now);
        gui->DrawFrame(now += 16);
        gui->ForwardNamedEvent(focusEvent);
        gui->DrawFrame(now += 16);
    }
    std::string Send(int type, int value, int value2 = 1) {
        const hxSysEvent e{type, value, value2, 0, nullptr};
        return gui->ProcessEvent(&e, now += 16);
    }
    std::string Type(const char* text) {
        std::string answer;
        for (const char* c = text; *c != '\0'; c++) answer += Send(SE_CHAR, static_cast<unsigned char>(*c));
        return answer;
    }

    hxUserInterfaceLocal* gui = nullptr;
    int now = 0;
};

TEST_F(MessageGuiTest, APromptTakesTheTypedTextAndEnterConfirms) {
    Open(true, "Prompt");
    EXPECT_EQ(Type("s3cret pass"), "");
    EXPECT_STREQ(gui->StateText("str_entry"), "s3cret pass");
    Send(SE_CHAR, 8);   // backspace
    EXPECT_STREQ(gui->StateText("str_entry"), "s3cret pas");
    EXPECT_EQ(Send(SE_KEY, KEY_ENTER), "left");
}

TEST_F(MessageGuiTest, TheTypingLineShowsOnlyForAPrompt) {
    Open(false, "msgbox_FocusLeft");
    Type("abc");
    EXPECT_STREQ(gui->StateText("str_entry"), "");
    // A click where the line would be hits nothing.
    Send(SE_MOUSE, 320 - static_cast<int>(gui->CursorPosX()), 271 - static_cast<int>(gui->CursorPosY()));
    EXPECT_EQ(Send(SE_KEY, KEY_MOUSE1), "");
}

TEST_F(MessageGuiTest, EnterPressesTheButtonInFocus) {
    const struct {
        const char* event;
        const char* answer;
    } cases[] = {{"msgbox_FocusLeft", "left"}, {"Prompt", "left"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        Open(std::string(c.event) == "Prompt", c.event);
        EXPECT_EQ(Send(SE_KEY, KEY_ENTER), c.answer);
        Send(SE_KEY, KEY_ENTER, 0);
    }
    // One button: the session sends its focus event for the middle one.
    Open(false, "msgbox_FocusMid");
    gui->SetStateText("visible_left", "0");
    gui->SetStateText("visible_right", "0");
    gui->SetStateText("visible_mid", "1");
    gui->NotifyStateChanged(now);
    gui->DrawFrame(now += 16);
    EXPECT_EQ(Send(SE_KEY, KEY_ENTER), "mid");
}

// Escape answers as the refusing button: the right one of a pair, the only one of a single box;
// a box without buttons (the wait box) keeps waiting.
TEST_F(MessageGuiTest, EscapePressesTheRefusingButton) {
    constexpr int KEY_ESCAPE = 27;
    const struct {
        const char* name;
        bool left, right, mid, wait, prompt;
        const char* answer;
    } cases[] = {
        {"pair", true, true, false, false, false, "right"},
        {"prompt", true, true, false, false, true, "right"},
        {"single", false, false, true, false, false, "mid"},
        {"no buttons", false, false, false, false, false, ""},
        {"wait", false, false, false, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.prompt, c.prompt ? "Prompt" : (c.mid ? "msgbox_FocusMid" : "msgbox_FocusLeft"));
        gui->SetStateText("visible_left", c.left ? "1" : "0");
        gui->SetStateText("visible_right", c.right ? "1" : "0");
        gui->SetStateText("visible_mid", c.mid ? "1" : "0");
        gui->SetStateText("visible_msgbox", c.wait ? "0" : "1");
        gui->SetStateText("visible_waitbox", c.wait ? "1" : "0");
        gui->NotifyStateChanged(now);
        gui->DrawFrame(now += 16);
        EXPECT_EQ(Send(SE_KEY, KEY_ESCAPE), c.answer);
        Send(SE_KEY, KEY_ESCAPE, 0);
        // The character the key also types reaches a typing line, which does not answer it again.
        EXPECT_EQ(Send(SE_CHAR, KEY_ESCAPE), "");
    }
}

}  // namespace
