// The default cinematic overlay: letterbox bars once a cinematic starts, taken away again when the
// game says the screen is wide.
#include "tests/gui/GuiFixture.h"

namespace {

class CinematicOverlayTest : public GuiTest {
protected:
    // A bar's visibility, whichever kind of window the parser made of it.
    bool Shown(hxUserInterfaceLocal* gui, const char* name) {
        if (hxSimpleWindow* simple = Simple(gui, name)) return simple->visible.Value();
        hxWindow* window = Child(gui, name);
        EXPECT_NE(window, nullptr) << name;
        return window != nullptr && window->visible.Value();
    }
    int now = 0;
};

TEST_F(CinematicOverlayTest, TheBarsShowAtTheStartAndGoOnAWideScreen) {
    hxUserInterfaceLocal* overlay = Load("guis/cinematic.gui", ReadDataGui("guis/cinematic.gui"));
    ASSERT_NE(overlay, nullptr);
    overlay->DrawFrame(now += 16);
    EXPECT_FALSE(Shown(overlay, "barTop"));
    EXPECT_FALSE(Shown(overlay, "barBottom"));

    overlay->ForwardNamedEvent("cinematicStart");
    overlay->DrawFrame(now += 16);
    EXPECT_TRUE(Shown(overlay, "barTop"));
    EXPECT_TRUE(Shown(overlay, "barBottom"));

    overlay->ForwardNamedEvent("hideLetterbox");
    overlay->DrawFrame(now += 16);
    EXPECT_FALSE(Shown(overlay, "barTop"));
    EXPECT_FALSE(Shown(overlay, "barBottom"));
}

}  // namespace
