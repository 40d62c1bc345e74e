// The GUI manager's least form: GUIs found by name with state dictionaries, unique ones apart.
#include "gui/UserInterface.h"

#include <gtest/gtest.h>

namespace {

TEST(UserInterfaceTest, GuisAreNamedStateDictionaries) {
    hxUserInterface* hud = uiManager->LookupGui("guis/hud.gui");
    ASSERT_NE(hud, nullptr);
    EXPECT_STREQ(hud->SourceName(), "guis/hud.gui");
    EXPECT_EQ(uiManager->LookupGui("GUIS/hud.gui"), hud);
    hud->SetStateText("status", "ready");
    hud->SetStateInteger("count", 3);
    hud->SetStateFlag("shown", true);
    hud->SetStateReal("alpha", 0.5f);
    EXPECT_STREQ(hud->StateText("status"), "ready");
    EXPECT_STREQ(hud->StateText("count"), "3");
    EXPECT_STREQ(hud->StateText("shown"), "1");
    EXPECT_EQ(hud->State().GetFloat("alpha"), 0.5f);
    hud->RemoveStateKey("status");
    EXPECT_STREQ(hud->StateText("status"), "");

    hxUserInterface* unique = uiManager->LookupGui("guis/hud.gui", true, true, false);
    ASSERT_NE(unique, nullptr);
    EXPECT_NE(unique, hud);
    EXPECT_STREQ(unique->StateText("count"), "");
    EXPECT_EQ(uiManager->LookupGui("guis/hud.gui"), hud);
    EXPECT_EQ(uiManager->LookupGui(nullptr), nullptr);
    uiManager->DrawGuiText("health", "gfx/health", -1, -1, -1, -1);   // kept; nothing to draw on
    // The engine shuts the manager down before the library's string pools go.
    uiManager->Shutdown();
    EXPECT_NE(uiManager->LookupGui("guis/hud.gui"), nullptr);
    uiManager->Shutdown();
}

TEST(UserInterfaceTest, AStateChangeRereadsTheInteractiveKey) {
    hxUserInterface* panel = uiManager->LookupGui("guis/panel.gui", true, true, false);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsInteractive());
    panel->SetStateFlag("noninteractive", true);
    EXPECT_TRUE(panel->IsInteractive());   // only a state change reads the key
    panel->SetActive(480, false);
    EXPECT_FALSE(panel->IsInteractive());
    EXPECT_EQ(panel->StateTime(), 480);
    panel->SetStateFlag("noninteractive", false);
    panel->NotifyStateChanged(500);
    EXPECT_EQ(panel->StateTime(), 500);
    EXPECT_FALSE(panel->IsInteractive());
    panel->SetActive(516, false);
    EXPECT_TRUE(panel->IsInteractive());
    uiManager->Shutdown();
}

}  // namespace
