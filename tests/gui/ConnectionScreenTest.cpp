// The connection screen as the default data holds it: it shows the client's status, and ABORT
// and Escape both answer the client's "abort", so a client waiting on a full server can leave.
#include "tests/gui/GuiFixture.h"

#include <string>

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_MOUSE1 = 319;

class ConnectionScreenTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        gui = Load("guis/netmenu.gui", ReadDataGui("guis/netmenu.gui"));
        ASSERT_NE(gui, nullptr);
        gui->SetStateText("status", "Server is full");
        gui->Activate(true, now);
        gui->NotifyStateChanged(now);
        gui->DrawFrame(now += 16);
    }
    std::string Send(int type, int value, int value2) {
        const hxSysEvent e{type, value, value2, 0, nullptr};
        return gui->ProcessEvent(&e, now += 16);
    }

    hxUserInterfaceLocal* gui = nullptr;
    int now = 0;
};

TEST_F(ConnectionScreenTest, AbortAndEscapeLeave) {
    hxSimpleWindow* status = Simple(gui, "status");
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->text.Text(), "Server is full");
    EXPECT_EQ(Send(SE_KEY, KEY_ESCAPE, 1), "abort");
    Send(SE_KEY, KEY_ESCAPE, 0);
    // The middle of ABORT.
    Send(SE_MOUSE, static_cast<int>(320 - gui->CursorPosX()), static_cast<int>(318 - gui->CursorPosY()));
    EXPECT_EQ(Send(SE_KEY, KEY_MOUSE1, 1), "abort");
}

}  // namespace
