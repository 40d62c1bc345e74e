// The match at map start: data cleared, the match GUIs borrowed and set up, the map list in the
// main menu's state, the carrier lights rebuilt, the per-player GUI keys cleared and the private
// slots of clients that left freed.
#include "tests/matchmod/mp/MatchPlayersFixture.h"

#include "matchmod/game/GameCvars.h"

class MultiplayerGameResetTest : public MatchPlayersFixture {};

TEST_F(MultiplayerGameResetTest, AMapStartAfterAVoteLeavesNoVoteAndClearsEveryVoteNotice) {
    Players({"alpha", "bravo"});
    match().voteKind = 3;
    match().voteText = "kick bravo";
    for (int i = 0; i < 2; i++) {
        MpHud(i)->state.SetInt("voteNotice", 1);
        MpHud(i)->state.Set("voteInfo_3", "yes 1");
    }
    match().playerState[1].fragCount = 12;
    match().ScheduleAnnouncerSound(5, static_cast<float>(gameLocal.gameTime));
    match().rankNoticeEntity.Set(players[1]);
    match().teamScore[1] = 4;
    match().Reset();
    EXPECT_EQ(match().voteKind, hxMultiplayerGame::VOTE_NONE);
    EXPECT_STREQ(match().voteText.Text(), "");
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(MpHud(i)->state.GetInt("voteNotice", "-1"), 0);
        EXPECT_STREQ(MpHud(i)->state.GetString("voteInfo_3", "missing"), "");
        EXPECT_STREQ(MpHud(i)->state.GetString("voteInfo_7", "missing"), "");
        ASSERT_FALSE(MpHud(i)->activations.empty());
        EXPECT_EQ(MpHud(i)->activations.back(), std::to_string(gameLocal.gameTime) + " quiet");
    }
    EXPECT_EQ(match().playerState[1].fragCount, 0);
    EXPECT_EQ(match().announcerQueue.Num(), 0);
    EXPECT_EQ(match().rankNoticeEntity.GetEntity(), nullptr);
    // Team scores are the match state's to clear when a match starts.
    EXPECT_EQ(match().teamScore[1], 4);
}

TEST_F(MultiplayerGameResetTest, TheMatchGuisAreSharedAndSetUpInTheirOrder) {
    guis.lookups.clear();
    match().Reset();
    EXPECT_EQ(guis.lookups, (std::vector<std::string>{"guis/buymenu.gui", "guis/scoreboard.gui", "guis/summary.gui",
                                                      "guis/mpmain.gui", "guis/mpmsgmode.gui"}));
    for (bool copy : guis.privateCopies) EXPECT_FALSE(copy);
    // The menus take input: unless sharing is forced the manager loads a copy at every map start,
    // and keeps each one for good.
    guis.forcedShares.clear();
    match().Reset();
    ASSERT_EQ(guis.forcedShares.size(), 5u);
    for (bool shared : guis.forcedShares) EXPECT_TRUE(shared);
    hxStateGui* buy = guis.Gui("guis/buymenu.gui");
    hxStateGui* main = guis.Gui("guis/mpmain.gui");
    ASSERT_NE(buy, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(match().buyMenuGui, buy);
    EXPECT_EQ(match().mainGui, main);
    EXPECT_STREQ(buy->state.GetString("field_credits"), "$0.00");
    EXPECT_EQ(buy->state.GetInt("gameDraw"), 1);
    EXPECT_EQ(guis.Gui("guis/summary.gui")->state.GetInt("gameDraw"), 1);
    EXPECT_EQ(guis.Gui("guis/mpmsgmode.gui")->state.GetInt("gameDraw"), 1);
    EXPECT_EQ(main->state.GetInt("gameDraw"), 1);
    EXPECT_EQ(main->state.GetInt("vote_going", "-1"), 0);
    // The map list keeps its rows in the main menu's state; binding it publishes nothing.
    ASSERT_NE(match().mapList, nullptr);
    EXPECT_EQ(main->state.FindKey("mapList_sel_0"), nullptr);
    match().mapList->AddItem(7, "mp/duel\t");
    match().mapList->AddItem(9, "mp/boxroom\t");
    EXPECT_STREQ(main->state.GetString("mapList_item_1"), "mp/boxroom\t");
    match().mapList->SelectItem(1);
    EXPECT_EQ(match().mapList->SelectedItem(), 9);
    match().mapList->SelectItem(-1);
    EXPECT_EQ(match().mapList->SelectedItem(), -1);
    // Cleared rows are blanked, not removed.
    match().mapList->ClearItems();
    EXPECT_STREQ(main->state.GetString("mapList_item_0", "gone"), "");
    // The scoreboard rows are empty again.
    hxStateGui* board = guis.Gui("guis/scoreboard.gui");
    EXPECT_STREQ(board->state.GetString("player32_status", "missing"), "");
    EXPECT_EQ(board->state.GetInt("rank1", "-1"), 0);
    // A second map start borrows the same GUIs and returns the old list first.
    match().Reset();
    EXPECT_EQ(match().buyMenuGui, buy);
}

TEST_F(MultiplayerGameResetTest, PlayerHudsLoseTheirRowsAndShowBothFlagsAtHome) {
    Players({"alpha"});
    Hud(0)->state.Set("player1_score", "9");
    match().Reset();
    EXPECT_STREQ(Hud(0)->state.GetString("player1_score", "missing"), "");
    EXPECT_EQ(Hud(0)->state.GetInt("team", "-1"), 1);
    const std::vector<std::string>& events = Hud(0)->namedEvents;
    EXPECT_EQ(std::count(events.begin(), events.end(), "flagReturn"), 2);
}

TEST_F(MultiplayerGameResetTest, APrivateSlotOfAClientThatLeftIsFreed) {
    Players({"alpha", "bravo"});
    match().privatePlayers = (1 << 0) | (1 << 1) | (1 << 5);
    match().Reset();
    EXPECT_EQ(match().privatePlayers, (1 << 0) | (1 << 1));
    EXPECT_EQ(si_numPrivatePlayers.IntegerValue(), 2);
    // A client does not count them.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    match().privatePlayers = 1 << 7;
    match().Reset();
    EXPECT_EQ(match().privatePlayers, 1 << 7);
    gameLocal.isClient = false;
}

// The private keys the server was given outlive a map change, so their slots stay reserved.
TEST_F(MultiplayerGameResetTest, ThePrivateKeysOutliveTheMapStart) {
    match().AddPrivateClient(1012);
    match().AddPrivateClient(1013);
    match().Reset();
    EXPECT_TRUE(match().IsPrivateClient(1012));
    EXPECT_TRUE(match().IsPrivateClient(1013));
    EXPECT_FALSE(match().IsPrivateClient(1014));
}

TEST_F(MultiplayerGameResetTest, TheCarrierLightsAreRebuiltOutOfTheRenderWorld) {
    match().powerupLights[3].origin = hxVec3(1, 2, 3);
    match().Reset();
    for (int i = 0; i < hxMultiplayerGame::POWERUP_LIGHTS; i++) {
        const hxRenderLightParms& light = match().powerupLights[i];
        EXPECT_EQ(match().powerupLightHandles[i], -1);
        EXPECT_TRUE(light.pointLight);
        EXPECT_TRUE(light.noShadows);
        EXPECT_TRUE(light.noDynamicShadows);
        EXPECT_EQ(light.detailLevel, 10.0f);
        EXPECT_EQ(light.lightRadius, hxVec3(64, 64, 64));
        EXPECT_EQ(light.shaderParms[3], 1.0f);
        EXPECT_EQ(light.origin, hxVec3(0, 0, 0));
    }
    EXPECT_EQ(match().powerupLights[1].shaderParms[0], 1.0f);
    EXPECT_EQ(match().powerupLights[1].shaderParms[1], 0.6f);
    EXPECT_EQ(match().powerupLights[4].shaderParms[2], 0.0f);
}

// The first ready impulse after a map start counts at once, however early; later ones wait half a
// second after the last.
TEST_F(MultiplayerGameResetTest, TheFirstReadyToggleAfterAMapStartCounts) {
    gameLocal.gameTime = 100;
    match().Reset();
    ui_ready.SetString("Not Ready");
    match().ToggleReady();
    EXPECT_STREQ(ui_ready.StringValue(), "Ready");
    gameLocal.gameTime = 599;
    match().ToggleReady();
    EXPECT_STREQ(ui_ready.StringValue(), "Ready");
    gameLocal.gameTime = 600;
    match().ToggleReady();
    EXPECT_STREQ(ui_ready.StringValue(), "Not Ready");
}
