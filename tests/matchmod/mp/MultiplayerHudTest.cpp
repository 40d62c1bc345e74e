// The multiplayer HUD overlay, the main menu's refresh and the per-frame draw of a client's view.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "tests/matchmod/mp/MatchScreenFixture.h"
#include "tests/support/RealCVars.h"

#include <cmath>
#include <string>
#include <tuple>

namespace {

// The tests set up ranked players and a match state, run UpdateHud(), UpdateMainGui() or a draw,
// and read what was written into the recording GUIs. Players must exist before the overlay is
// used, as it belongs to slot 0.
class HudTest : public MatchScreenFixture {
protected:
    void SetUp() override {
        MatchScreenFixture::SetUp();
        TestCommon().languageStrings = {{"#str_107671", "Starts in %d"}, {"#str_122015", "Credits:"},
                                        {"#str_122016", "(buy)"}};
    }
    // Looked up anew on each call, since a test may throw the overlays away and build new ones.
    hxStateGui& Overlay() { return *MpHud(0); }
};

TEST_F(HudTest, LaggedOnlyPastHalfTheTimeoutInSeconds) {
    Ranked({"alpha"}, {0});
    // Half of 40 s is 20000 ms, and the test is strict: exactly 20000 is not lagged yet, 20001 is.
    hxRealCVars::Set("net_clientServerTimeout", "40");
    for (const auto& [silence, lagged] : {std::pair{0, false}, {20000, false}, {20001, true}}) {
        net.timeSinceLastPacket = silence;
        match().UpdateHud(&Overlay());
        EXPECT_EQ(Int(Overlay(), "IsLagged"), lagged ? 1 : 0) << silence;
    }
    net.timeSinceLastPacket = 0;
}

TEST_F(HudTest, LeaderLines) {
    // The first line is the leader. The second is the local player, or the runner-up when the
    // local player leads. With 2, 9 and 4 frags the local player is third, so p2 with 4 is passed
    // over. A player alone leaves the second line empty.
    const struct {
        const char* what;
        std::vector<int> frags;
        const char* lines[6];
    } cases[] = {
        {"local leads", {9, 4, 2}, {"p0", "9", "1.", "p1", "4", "2."}},
        {"local third", {2, 9, 4}, {"p1", "9", "1.", "p0", "2", "3."}},
        {"local alone", {5}, {"p0", "5", "1.", "", "", ""}},
    };
    const char* keys[] = {"player1_name", "player1_score", "player1_rank", "player2_name", "player2_score", "player2_rank"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The next case uses the same slots, so the old players and their GUIs have to go before
        // Ranked() fills them again.
        for (hxPlayer* player : players) delete player;
        players.clear();
        huds.clear();
        mpHuds.clear();
        std::vector<std::string> names;
        for (size_t i = 0; i < c.frags.size(); i++) names.push_back("p" + std::to_string(i));
        Ranked(names, c.frags);
        match().UpdateHud(&Overlay());
        for (int k = 0; k < 6; k++) EXPECT_EQ(Text(Overlay(), keys[k]), c.lines[k]) << keys[k];
    }
}

TEST_F(HudTest, DeadZonePulseDecaysByFivePercentAnUpdate) {
    Ranked({"alpha"}, {0}, {0});
    gameLocal.gameType = 8;
    // Gives the overlay a score to compare with. The next update sees 0 turn into 1 and sets the
    // pulse to full.
    match().UpdateHud(&Overlay());
    match().teamScore[0] = 1;
    match().UpdateHud(&Overlay());
    EXPECT_FLOAT_EQ(match().marinePulse, 1.0f);
    // The decay is per update, not per millisecond: ten updates leave 0.95 to the tenth, about
    // 0.599, although no time passes.
    for (int i = 0; i < 10; i++) match().UpdateHud(&Overlay());
    EXPECT_NEAR(match().marinePulse, std::pow(0.95, 10), 1e-5);
    EXPECT_NEAR(Overlay().state.GetFloat("marine_pulse_amount"), std::pow(0.95, 10), 1e-5);
    EXPECT_FLOAT_EQ(match().vornakPulse, 0.0f);
}

// Whole seconds, plus one, while time is left; 0 once none is, as the clock bar shows "--" then.
TEST_F(HudTest, CountdownSecondsAgreeWithTheClockBar) {
    Ranked({"alpha"}, {0});
    MatchState(GAMESTATE_COUNTDOWN);
    TestCommon().languageStrings["#str_107706"] = "Match in";
    // The clock bar counts by the real client time, so both clocks start equal here and the two
    // texts can be compared for the same time left.
    gameLocal.realClientTime = gameLocal.gameTime;
    // 2500 ms divides to 2 and shows 3. The end needs a check of its own: -500 / 1000 is 0 in
    // integers, and adding one would show 1 after the countdown is over.
    for (const auto& [left, text, clock] :
         {std::tuple{2500, "Starts in 3", "Match in 3"}, {200, "Starts in 1", "Match in 1"}, {1, "Starts in 1", "Match in 1"},
          {0, "Starts in 0", "Match in --"}, {-500, "Starts in 0", "Match in --"}, {-1500, "Starts in 0", "Match in --"}}) {
        match().GameState()->nextStateTime = gameLocal.gameTime + left;
        match().UpdateHud(&Overlay());
        EXPECT_EQ(Text(Overlay(), "spectatetext1"), text) << left;
        EXPECT_EQ(Text(Overlay(), "timeleft"), clock) << left;
    }
}

TEST_F(HudTest, CreditsOnlyWhereBuyingIsOn) {
    Ranked({"alpha"}, {0});
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    players[0]->cash = 250.75f;
    match().UpdateHud(&Overlay());
    const std::string credits = Text(Overlay(), "credits");
    // Only the start is compared, since the buying hint follows it. The fraction of 250.75 is
    // dropped, not rounded.
    EXPECT_EQ(credits.rfind("Credits: 250", 0), 0u) << credits;
    // Game type 2 has no buying even with the setting on, and the text of the earlier update must
    // be cleared, not left standing.
    gameLocal.gameType = 2;
    match().UpdateHud(&Overlay());
    EXPECT_EQ(Text(Overlay(), "credits"), "");
}

TEST_F(HudTest, SpectatorHelpLinesNameTheFollowedPlayer) {
    TestCommon().languageStrings["#str_107672"] = "Following %s";
    Ranked({"alpha", "bravo"}, {0, 3});
    players[0]->spectating = true;
    players[0]->followedClient = 1;
    MatchState(GAMESTATE_GAMEON);
    match().UpdateHud(&Overlay());
    EXPECT_EQ(Text(Overlay(), "spectatetext0"), "Following bravo");
    EXPECT_NE(Text(Overlay(), "spectatetext1"), "");
    EXPECT_EQ(Text(Overlay(), "spectatetext2"), "");
}

TEST_F(HudTest, TourneyWaitingRoomAndHelpLines) {
    gameLocal.serverInfo.Set("si_gameType", "Tourney");
    match().SetGameType();
    gameLocal.gameType = 2;
    Players({"local", "fighter", "waiter"});
    // Arena 8 is the waiting room. The fighter in arena 0 is not counted, so two names fill the
    // rows from the top and the third row is empty.
    players[0]->arena = 8;
    players[1]->arena = 0;
    players[2]->arena = 8;
    match().UpdatePlayerRanks();
    MatchState(GAMESTATE_WARMUP);
    match().UpdateHud(&Overlay());
    EXPECT_EQ(Int(Overlay(), "waitroom"), 1);
    EXPECT_EQ(Int(Overlay(), "num_waitroom_players"), 2);
    EXPECT_EQ(Text(Overlay(), "waitRoom_item_0"), "local");
    EXPECT_EQ(Text(Overlay(), "waitRoom_item_1"), "waiter");
    EXPECT_EQ(Text(Overlay(), "waitRoom_item_2"), "");
    // A label missing from the string table comes back as its own key, which lets the test see
    // which line was chosen.
    EXPECT_EQ(Text(Overlay(), "spectatetext1"), "#str_107684");
    EXPECT_EQ(Text(Overlay(), "spectatetext2"), "#str_107694");

    players[0]->spectating = true;
    MatchState(GAMESTATE_GAMEON);
    match().UpdateHud(&Overlay());
    EXPECT_EQ(Text(Overlay(), "spectatetext1"), "#str_107686");
    EXPECT_EQ(Text(Overlay(), "spectatetext2"), "");
    // Watching an arena rather than waiting: the room's list goes away and the help line changes,
    // even though the player still spectates.
    players[0]->arena = 0;
    match().UpdateHud(&Overlay());
    EXPECT_EQ(Int(Overlay(), "waitroom"), 0);
    EXPECT_EQ(Text(Overlay(), "spectatetext1").rfind("#str_107670", 0), 0u);
}

TEST_F(HudTest, MainMenuRefreshCopiesTheServerInfoAndSwitches) {
    Ranked({"alpha"}, {0}, {1});
    gameLocal.gameType = 3;
    gameLocal.serverInfo.Set("si_name", "box");
    // The vote shows in the menu because one is running and the local player has not voted yet.
    match().voteKind = hxMultiplayerGame::VOTEKIND_RESTART;
    match().localPlayerVoted = false;
    MatchState(GAMESTATE_WARMUP);
    match().UpdateMainGui();
    EXPECT_EQ(Text(mainMenu, "si_name"), "box");
    EXPECT_EQ(Int(mainMenu, "readyon"), 1);
    EXPECT_EQ(Int(mainMenu, "teamon"), 1);
    EXPECT_EQ(Int(mainMenu, "team"), 1);
    EXPECT_EQ(Int(mainMenu, "voteon"), 1);
    EXPECT_NEAR(mainMenu.state.GetFloat("ui_hitscanTint"), 120.0f, 1e-3);
    match().voteKind = hxMultiplayerGame::VOTE_NONE;
}

TEST_F(HudTest, ThePlayersHudDrawFillsTheOverlayAndDeliversQueuedAwards) {
    Ranked({"alpha"}, {0});
    gameLocal.isListenServer = true;
    statManager->awardQueue.Clear();
    statManager->lastAwardTime = 0;
    // One award waits, so an empty queue after the draw proves that drawing the HUD also delivers
    // awards.
    statManager->awardQueue.Append(wzStatManager::AwardEntry{IGA_EXCELLENT, false});
    players[0]->DrawHud(Hud(0));
    EXPECT_TRUE(Has(Overlay(), "timeleft"));
    // This has to come first, or it would wipe powerups set earlier in the same update.
    EXPECT_EQ(Overlay().namedEvents.front(), "clearPowerups");
    EXPECT_FALSE(Overlay().drawTimes.empty());
    EXPECT_EQ(statManager->awardQueue.Num(), 0);

    // While a menu or the scoreboard hides the HUD the overlay is left alone and neither the
    // HUD nor the overlay is drawn.
    Overlay().state.Clear();
    players[0]->disableHud = true;
    const size_t hudDraws = Hud(0)->drawTimes.size();
    const size_t overlayDraws = Overlay().drawTimes.size();
    players[0]->DrawHud(Hud(0));
    EXPECT_FALSE(Has(Overlay(), "timeleft"));
    EXPECT_EQ(Hud(0)->drawTimes.size(), hudDraws);
    EXPECT_EQ(Overlay().drawTimes.size(), overlayDraws);
    players[0]->disableHud = false;
    // The statistics manager is shared by the tests, so no award or time may stay behind.
    statManager->awardQueue.Clear();
    statManager->lastAwardTime = 0;
}

TEST_F(HudTest, DrawShowsTheOpenMenuOrTheScoreboard) {
    Ranked({"alpha"}, {0});
    EXPECT_TRUE(match().Draw(0));
    // Nobody is in slot 5, so there is no view to draw.
    EXPECT_FALSE(match().Draw(5));
    match().currentMenu = hxMultiplayerGame::MENU_SUMMARY;
    // Set to 0 first, so that the 1 found afterwards must come from the draw.
    summary.state.SetFloat("ready", 0.0f);
    EXPECT_TRUE(match().Draw(0));
    EXPECT_FLOAT_EQ(summary.state.GetFloat("ready"), 1.0f);
    EXPECT_EQ(summary.namedEvents, (std::vector<std::string>{"chatFocus"}));
    match().currentMenu = hxMultiplayerGame::MENU_BUY;
    players[0]->cash = 300.9f;
    EXPECT_TRUE(match().Draw(0));
    EXPECT_EQ(Text(buyMenu, "field_credits"), "300");
    // An unknown menu draws nothing and does not fail.
    match().currentMenu = 9;
    const size_t draws = mainMenu.drawTimes.size();
    // Still true: the result tells whether the client had a view to draw, not whether a menu was
    // shown.
    EXPECT_TRUE(match().Draw(0));
    EXPECT_EQ(mainMenu.drawTimes.size(), draws);
}

// A relay viewer (client 32) draws through its spectator, entity 4095: its own free view while
// it follows nobody (its own number), else the view of the player it follows.
TEST_F(HudTest, ARelayViewerDrawsItsFreeViewOrTheFollowedPlayers) {
    Ranked({"alpha"}, {0});
    hxPlayer* viewer = SpawnPlayer(hxVec3(0, -200, 100), NO_ENTITY_NUM);
    ASSERT_NE(viewer, nullptr);
    viewer->spectating = true;
    viewer->followedClient = NO_ENTITY_NUM;
    // MAX_CLIENTS is one past the last player slot, which is how the relay viewer is told from a
    // player.
    EXPECT_TRUE(match().Draw(MAX_CLIENTS));
    viewer->followedClient = 0;
    EXPECT_TRUE(match().Draw(MAX_CLIENTS));
    viewer->followedClient = 7;   // nobody there
    EXPECT_FALSE(match().Draw(MAX_CLIENTS));
    delete viewer;
}

}  // namespace
