// The main menu's pages as the default data holds them: each opens by its name, one at a time,
// and Escape leaves it for the main page.
#include "tests/gui/GuiFixture.h"

#include <string>

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_MOUSE1 = 319;

using MainMenuPagesTest = GuiTest;

TEST_F(MainMenuPagesTest, EscapeLeavesThePageThatIsOpen) {
    hxUserInterfaceLocal* gui = Load("guis/mainmenu.gui", ReadDataGui("guis/mainmenu.gui"));
    ASSERT_NE(gui, nullptr);
    const char* const pages[] = {"joinPage", "createPage", "settings", "demo"};
    const struct {
        const char* event;
        const char* page;
    } cases[] = {{"showJoin", "joinPage"}, {"showCreate", "createPage"}, {"showSettings", "settings"}, {"showDemo", "demo"}};
    int now = 0;
    gui->Activate(true, now);
    gui->DrawFrame(now += 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        gui->ForwardNamedEvent(c.event);
        gui->DrawFrame(now += 16);
        for (const char* page : pages) {
            hxWindow* w = Child(gui, page);
            ASSERT_NE(w, nullptr) << page;
            EXPECT_EQ(w->visible.Value(), std::string(page) == c.page) << page;
        }
        const hxSysEvent escape{SE_KEY, KEY_ESCAPE, 1, 0, nullptr};
        gui->ProcessEvent(&escape, now += 16);
        gui->DrawFrame(now += 16);
        for (const char* page : pages) EXPECT_FALSE(Child(gui, page)->visible.Value()) << page;
    }
}

// The join page's column headers sort the server list: each click answers the browser's sort
// word for its column; the REFRESH button scans the local network again.
TEST_F(MainMenuPagesTest, TheJoinPagesHeadersSortTheServerList) {
    hxUserInterfaceLocal* gui = Load("guis/mainmenu.gui", ReadDataGui("guis/mainmenu.gui"));
    ASSERT_NE(gui, nullptr);
    int now = 0;
    gui->Activate(true, now);
    gui->ForwardNamedEvent("showJoin");
    gui->DrawFrame(now += 16);
    auto clickAt = [&](float x, float y) {
        const hxSysEvent move{SE_MOUSE, static_cast<int>(x - gui->CursorPosX()), static_cast<int>(y - gui->CursorPosY()), 0,
                              nullptr};
        gui->ProcessEvent(&move, now += 16);
        const hxSysEvent down{SE_KEY, KEY_MOUSE1, 1, 0, nullptr};
        const std::string answer = gui->ProcessEvent(&down, now += 16);
        const hxSysEvent up{SE_KEY, KEY_MOUSE1, 0, 0, nullptr};
        gui->ProcessEvent(&up, now += 16);
        return answer;
    };
    // The list's left edge is at 20; the headers stand over the list's tab stops.
    const struct {
        float x;
        const char* answer;
    } headers[] = {{20 + 100, "sortServerName"}, {20 + 320, "sortPing"}, {20 + 390, "sortPlayers"},
                   {20 + 460, "sortGameType"},   {20 + 550, "sortMap"}};
    for (const auto& h : headers) EXPECT_EQ(clickAt(h.x, 48), h.answer) << h.x;
    // What the browser says of the sort shows under the list.
    gui->SetStateText("sortNotice", "Ping;");
    gui->NotifyStateChanged(now);
    gui->DrawFrame(now += 16);
    hxSimpleWindow* notice = Simple(gui, "sortNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(notice->text.Text(), "Ping;");
    EXPECT_EQ(clickAt(210, 345), "updateServers");
    EXPECT_STREQ(gui->StateText("lanSet"), "1");
}

}  // namespace
