// The main menu's pages as the default data holds them: each opens by its name, one at a time,
// and Escape leaves it for the main page.
#include "tests/gui/GuiFixture.h"

#include <string>

namespace {

constexpr int KEY_ESCAPE = 27;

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

}  // namespace
