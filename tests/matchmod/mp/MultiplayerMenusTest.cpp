// Opening and closing the match's menus, the main menu's kick choices and model lists, and the
// summary's result announcement.
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/mp/MatchScreenFixture.h"
#include "tests/support/RealCVars.h"

#include <string>
#include <vector>

namespace {

class MenusTest : public MatchScreenFixture {
protected:
    // Counts the entries waiting in the announcer queue for one sound. The tests do not play the
    // queue, so the count adds up over a test unless the queue is cleared.
    int Announced(int sound) const {
        int count = 0;
        const auto& queue = gameLocal.multiplayerGame.announcerQueue;
        for (int i = 0; i < queue.Num(); i++) count += queue[i].sound == sound;
        return count;
    }
    // Opens the summary whatever was open before. currentMenu is zeroed because StartMenu closes a
    // menu that is open, and nextMenu is set on each call because StartMenu resets it to 0.
    hxUserInterface* OpenSummary() {
        match().currentMenu = 0;
        match().nextMenu = hxMultiplayerGame::MENU_SUMMARY;
        return match().StartMenu();
    }
    // These have to equal the sound numbers the match puts into announcerQueue.
    static constexpr int YOU_WIN = 3;
    static constexpr int YOU_LOSE = 4;
};

TEST_F(MenusTest, StartMenuTogglesAndTheHudComesBackWhenItCloses) {
    Ranked({"alpha"}, {0});
    EXPECT_EQ(match().StartMenu(), &mainMenu);
    EXPECT_EQ(match().currentMenu, hxMultiplayerGame::MENU_MAIN);
    EXPECT_TRUE(players[0]->disableHud);
    EXPECT_TRUE(mainMenu.IsActivated());
    // The same call with a menu open closes it and returns null, so a caller can't take the result
    // as a menu without looking.
    EXPECT_EQ(match().StartMenu(), nullptr);
    EXPECT_EQ(match().currentMenu, 0);
    EXPECT_FALSE(players[0]->disableHud);
    EXPECT_FALSE(mainMenu.IsActivated());
    // Closing with nothing open is allowed and leaves the HUD on.
    match().CloseMenu();
    EXPECT_FALSE(players[0]->disableHud);
    EXPECT_EQ(Text(mainMenu, "sa_playerList_sel_0"), "-1");
    EXPECT_EQ(match().statsSelectionRow, -1);
}

TEST_F(MenusTest, TheNextMenuDecidesWhatOpens) {
    Ranked({"alpha"}, {0});
    const struct {
        int next;
        int opened;
        hxUserInterface* gui;
        bool hudHidden;
    } cases[] = {{0, 1, &mainMenu, true}, {1, 1, &mainMenu, true}, {2, 2, &chatLine, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        match().currentMenu = 0;
        match().nextMenu = c.next;
        EXPECT_EQ(match().StartMenu(), c.gui);
        EXPECT_EQ(match().currentMenu, c.opened);
        // The request is used up by opening; otherwise the next StartMenu would open the same menu
        // again.
        EXPECT_EQ(match().nextMenu, 0);
        EXPECT_EQ(players[0]->disableHud, c.hudHidden);
    }
}

TEST_F(MenusTest, KickChoicesCountEveryPlayerAndDropQuotes) {
    Ranked({"alpha", "bra\"vo", "charlie", "delta"}, {0, 0, 0, 0});
    players[2]->wantSpectate = true;
    players[3]->spectating = true;
    match().StartMenu();
    // The number in each choice is the client number, and players who spectate or want to are
    // listed too. Choices are wrapped in quotes and parted by semicolons, so a quote inside a
    // name, as in bra"vo, would end its choice early.
    EXPECT_EQ(Text(mainMenu, "kickChoices"), "\"0 - alpha\";\"1 - bravo\";\"2 - charlie\";\"3 - delta\"");
    EXPECT_EQ(match().menuPlayerClients[3], 3);
    EXPECT_EQ(std::string(match().menuPlayerNames[1].Text()), "bravo");
    // Rows past the last player hold -1, so that they can't be mistaken for client 0.
    EXPECT_EQ(match().menuPlayerClients[4], -1);
}

TEST_F(MenusTest, ModelListsHoldTheLocalTeamsModelsOnly) {
    Ranked({"alpha"}, {0}, {1});
    decls.DefinePlayerModel("model_marine", "Marine", "Marine one", "models/m.md5");
    decls.DefinePlayerModel("model_vornak", "vornak", "#str_200001", "models/v.md5", "", "skins/v");
    // The team name is matched without regard to case: "vornak" and "Vornak" both belong to the
    // local player's team 1. This model has no description, so its declaration name stands in for
    // it in model_names.
    decls.DefinePlayerModel("model_vornak2", "Vornak", "");
    gameLocal.gameType = 3;
    hxRealCVars::Set("ui_model_vornak", "model_vornak");
    match().StartMenu();
    // model_values and model_names run in parallel, so an entry left out of one would shift every
    // name after it.
    EXPECT_EQ(Text(mainMenu, "model_values"), "model_vornak;model_vornak2");
    EXPECT_EQ(Text(mainMenu, "model_names"), "#str_200001;model_vornak2");
    EXPECT_EQ(Text(mainMenu, "player_model_name"), "models/v.md5");
    EXPECT_EQ(Text(mainMenu, "player_skin_name"), "skins/v");
    EXPECT_EQ(Int(mainMenu, "need_update"), 1);

    // Outside team games every model is listed.
    match().currentMenu = 0;
    gameLocal.gameType = 1;
    match().StartMenu();
    EXPECT_EQ(Text(mainMenu, "model_values"), "model_marine;model_vornak;model_vornak2");
    // Cvars outlive the test, so the ones it set are emptied again.
    hxRealCVars::Set("ui_model_vornak", "");
}

TEST_F(MenusTest, TheSummaryAnnouncesTheResultAtMostOnceASecond) {
    Ranked({"alpha", "bravo"}, {5, 2});
    // StartSummary opens nothing itself: it records the wanted menu and leaves a session command,
    // and the StartMenu call below does the opening.
    match().StartSummary();
    EXPECT_EQ(match().nextMenu, hxMultiplayerGame::MENU_SUMMARY);
    EXPECT_EQ(std::string(gameLocal.sessionCommand.Text()), "game_startmenu");
    EXPECT_EQ(match().StartMenu(), &summary);
    EXPECT_EQ(Announced(YOU_WIN), 1);
    EXPECT_EQ(Int(summary, "gametype"), 1);
    EXPECT_NE(Text(summary, "scores_item_0"), "");
    EXPECT_NE(Text(summary, "summary_names_item_0"), "");
    gameLocal.gameTime += 500;
    OpenSummary();
    // The summary opens again after 500 ms but queues no second sound. At 1500 ms after the first
    // announcement the next opening does.
    EXPECT_EQ(Announced(YOU_WIN), 1);
    gameLocal.gameTime += 1000;
    OpenSummary();
    EXPECT_EQ(Announced(YOU_WIN), 2);
    EXPECT_EQ(Announced(YOU_LOSE), 0);
    gameLocal.sessionCommand = "";
}

TEST_F(MenusTest, ATeamTieIsAWinForTeamOne) {
    for (const auto& [team, sound] : {std::pair{1, YOU_WIN}, {0, YOU_LOSE}}) {
        SCOPED_TRACE(team);
        // Both passes run in one fixture, so the players of the first are removed before Ranked
        // makes new ones.
        for (hxPlayer* player : players) delete player;
        players.clear();
        huds.clear();
        mpHuds.clear();
        match().announcerQueue.Clear();
        // gameTime does not advance between the passes, so the one-second limit would silence the
        // second one without this reset.
        match().lastSummaryAnnounceTime = 0;
        Ranked({"local", "other"}, {1, 1}, {team, 1 - team});
        gameLocal.gameType = 3;
        match().teamScore[0] = 7;
        match().teamScore[1] = 7;
        OpenSummary();
        EXPECT_EQ(Announced(sound), 1);
        // The two constants add up to 7, so 7 - sound is the other result: 3 gives 4 and 4 gives
        // 3.
        EXPECT_EQ(Announced(YOU_WIN + YOU_LOSE - sound), 0);
    }
}

// The player types a new name in the main menu: it becomes the name when the main menu closes,
// and only then.
TEST_F(MenusTest, ClosingTheMainMenuTakesTheNameTypedInIt) {
    Ranked({"alpha"}, {0});
    hxRealCVars::Set("ui_name", "alpha");
    ASSERT_EQ(match().StartMenu(), &mainMenu);
    // Opening copies ui_name into gui_ui_name, the value the menu edits; closing the main menu
    // copies it back.
    EXPECT_STREQ(cvarSystem->GetCVarString("gui_ui_name"), "alpha");
    hxRealCVars::Set("gui_ui_name", "Alpha2");
    match().CloseMenu();
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_name"), "Alpha2");

    match().nextMenu = hxMultiplayerGame::MENU_MSGMODE;
    ASSERT_EQ(match().StartMenu(), &chatLine);
    hxRealCVars::Set("gui_ui_name", "other");
    match().CloseMenu();
    // gui_ui_name holds "other" by now, but closing the chat line does not copy it.
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_name"), "Alpha2");
    hxRealCVars::Set("ui_name", "");
    hxRealCVars::Set("gui_ui_name", "");
}

TEST_F(MenusTest, TheModelShownFallsBackToTheDefaultAndWritesItBack) {
    Ranked({"alpha"}, {0});
    decls.DefineEntity("player_marine_mp_ui", {{"def_default_model", "model_marine"}});
    decls.DefineEntity("head_marine", {{"skin", "skins/head"}});
    decls.DefinePlayerModel("model_marine", "Marine", "", "models/m.md5", "head_marine", "skins/m");
    hxRealCVars::Set("ui_model", "");
    hxStateGui other;
    // With ui_model empty, the model comes from def_default_model of player_marine_mp_ui. Its
    // declaration then gives the model, head and skin, and the head's own entity gives the head
    // skin.
    match().UpdatePlayerModelGui(&other);
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_model"), "model_marine");
    EXPECT_EQ(Text(other, "player_model_name"), "models/m.md5");
    EXPECT_EQ(Text(other, "player_head_model_name"), "head_marine");
    EXPECT_EQ(Text(other, "player_skin_name"), "skins/m");
    EXPECT_EQ(Int(other, "need_update"), 1);
    // The head's skin always goes to the main menu, whatever menu asked.
    EXPECT_EQ(Text(mainMenu, "player_head_skin_name"), "skins/head");
    EXPECT_FALSE(Has(other, "player_head_skin_name"));

    // A model nobody declared shows nothing and asks for no update.
    hxRealCVars::Set("ui_model", "model_missing");
    hxStateGui none;
    match().UpdatePlayerModelGui(&none);
    EXPECT_FALSE(Has(none, "player_model_name"));
    EXPECT_FALSE(Has(none, "need_update"));
    // The default replaces an empty ui_model only; an unknown name is left as the player set it.
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_model"), "model_missing");
    // A null menu has to be accepted.
    match().UpdatePlayerModelGui(nullptr);
    hxRealCVars::Set("ui_model", "");
}

}  // namespace
