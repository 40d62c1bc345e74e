// The wrist computer's objectives screen: button 3 opens and closes it, the newest objective is
// number 1, completing re-fills an open screen, disabling closes it, and without its GUI (a match)
// only the list changes.
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;
constexpr int BUTTON_3 = 0x08;

// Each test gets a player standing on the floor with the wrist GUI attached and closed. Input goes
// in through Button, and results are read from screen, the recorded state of that same GUI.
class PlayerObjectivesTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        // The player gets the GUI by lookup and the test fetches it under the same name, so what
        // the player writes can be read through screen.
        player->wristcommGui = guis.LookupGui("guis/wristcomm.gui", true, false, false);
        screen = guis.Gui("guis/wristcomm.gui");
        player->wristcommOpen = false;
        player->objectivesEnabled = true;
        player->newObjectivesAllowed = true;
    }
    void TearDown() override {
        gameLocal.inCinematic = false;
        PlayerFixture::TearDown();
    }
    // Calls the toggle check directly instead of running a frame. Two calls in a row with true
    // stand for a button that is held down.
    void Button(bool down) {
        player->usercmd.buttons = uint16_t(down ? BUTTON_3 : 0);
        player->CheckObjectivesToggle();
    }
    // The fallback text separates a key that was not written from one written as empty.
    std::string Key(const char* key) const { return screen->state.GetString(key, "unset"); }

    hxPlayer* player = nullptr;
    hxStateGui* screen = nullptr;
};

TEST_F(PlayerObjectivesTest, TheButtonOpensTheScreenNewestObjectiveFirst) {
    // The list keeps the order of giving and the screen counts from its end: of three entries,
    // index 2 becomes number 1 and index 0 becomes number 3.
    for (const char* title : {"oldest", "middle", "newest"}) player->GiveObjective(title, "go there", "shot.tga");
    EXPECT_EQ(player->inventory.objectives.Num(), 3);
    EXPECT_EQ(screen->namedEvents, (Events{"newObjective", "newObjective", "newObjective"}));
    EXPECT_TRUE(player->objectiveShown);

    // A data-pad item keeps its number empty.
    for (const char* pda : {"0", "1"}) {
        // The dictionary is handed to the inventory and is not deleted by the test.
        auto* item = new hxDict;
        item->Set("inv_name", pda[0] == '0' ? "keycard" : "pda disk");
        item->Set("inv_pda", pda);
        player->inventory.items.Append(item);
    }
    gameLocal.gameTime = 5000;
    Button(true);
    // The data-pad item is counted and takes up index 1; just its name is left out. A reader of
    // the GUI must expect gaps below inv_count.
    EXPECT_EQ(Key("inv_count"), "2");
    EXPECT_EQ(Key("inv_name_0"), "keycard");
    EXPECT_EQ(Key("inv_name_1"), "unset");
    EXPECT_TRUE(player->wristcommOpen);
    EXPECT_EQ(Key("objectivetitle1"), "newest");
    EXPECT_EQ(Key("objectivetitle3"), "oldest");
    EXPECT_EQ(Key("objective2"), "1");
    // The length of the objective's text: "go there" has 8 characters, counting the space.
    EXPECT_EQ(Key("objectiveLength1"), "8");
    EXPECT_EQ(Key("objectiveshot3"), "shot.tga");
    // This is 1 with three objectives listed, so it does not mean that the list is empty.
    EXPECT_EQ(Key("noObjective"), "1");
    EXPECT_EQ(screen->activationLog, (Events{"on 5000"}));
    EXPECT_EQ(screen->namedEvents.back(), "wristcommShow");
    // Held, nothing more happens; released, it closes.
    Button(true);
    EXPECT_EQ(screen->activationLog.size(), 1u);
    Button(false);
    EXPECT_FALSE(player->wristcommOpen);
    EXPECT_EQ(screen->namedEvents.back(), "wristcommHide");
    EXPECT_EQ(screen->activationLog, (Events{"on 5000", "off 5000"}));
}

TEST_F(PlayerObjectivesTest, CompletingWhileOpenRefillsWithoutClosing) {
    for (const char* title : {"first", "Second", "third"}) player->GiveObjective(title, "", "");
    Button(true);
    // Drops the events from giving and opening, so that the comparison below sees just those of
    // the completion.
    screen->namedEvents.clear();
    // Matched without regard to case; the others keep their order.
    player->CompleteObjective("SECOND");
    ASSERT_EQ(player->inventory.objectives.Num(), 2);
    EXPECT_STREQ(player->inventory.objectives[0].title.Text(), "first");
    EXPECT_STREQ(player->inventory.objectives[1].title.Text(), "third");
    // No wristcommHide in between: the open screen is filled again in place.
    EXPECT_EQ(screen->namedEvents, (Events{"newObjectiveComplete", "wristcommShow"}));
    EXPECT_TRUE(player->wristcommOpen);
    // With "Second" removed the numbers close up, so "first" moves from number 3 to 2.
    EXPECT_EQ(Key("objectivetitle1"), "third");
    EXPECT_EQ(Key("objectivetitle2"), "first");
    // A title that matches nothing still tells the screen.
    player->CompleteObjective("nothing like it");
    EXPECT_EQ(player->inventory.objectives.Num(), 2);
    EXPECT_EQ(screen->namedEvents[2], "newObjectiveComplete");
}

TEST_F(PlayerObjectivesTest, DisablingClosesTheScreenAndTheButtonThenDoesNothing) {
    Button(true);
    ASSERT_TRUE(player->wristcommOpen);
    ASSERT_TRUE(player->ProcessEvent(&EV_DisableObjectives));
    EXPECT_FALSE(player->wristcommOpen);
    EXPECT_EQ(screen->namedEvents.back(), "wristcommHide");
    // Release and press again, because a button that stays held would not count as a new press.
    Button(false);
    Button(true);
    EXPECT_FALSE(player->wristcommOpen);
    // Still just the "on" and "off" of the first opening; the later press added nothing.
    EXPECT_EQ(screen->activationLog.size(), 2u);
}

TEST_F(PlayerObjectivesTest, ACinematicClosesTheScreenAndKeepsItClosed) {
    Button(true);
    gameLocal.inCinematic = true;
    // The button is still held when the cinematic starts. The first check closes the screen, and
    // the second must not take the held button for a new press.
    Button(true);
    EXPECT_FALSE(player->wristcommOpen);
    Button(true);
    EXPECT_FALSE(player->wristcommOpen);
}

TEST_F(PlayerObjectivesTest, WithoutItsGuiOnlyTheListChanges) {
    // The GUI object lives on in screen, so the test can show that no event reaches it once the
    // player has let go of it.
    player->wristcommGui = nullptr;
    player->GiveObjective("alone", "text", "");
    Button(true);
    EXPECT_FALSE(player->wristcommOpen);
    EXPECT_FALSE(player->objectiveShown);
    player->CompleteObjective("alone");
    EXPECT_EQ(player->inventory.objectives.Num(), 0);
    EXPECT_TRUE(screen->namedEvents.empty());
}

}  // namespace
