// The match object: game types and their state classes, display names, the team powerups,
// what clearing keeps, the vote start and the map restart back to warmup.
#include "tests/matchmod/mp/MatchFixture.h"
#include "tests/support/StateGui.h"

#include <string>

namespace {

// The class adds nothing to MatchFixture; it gives these tests a suite name of their own. The
// tests work on one global gameLocal and its match object, so each sets the values it depends on
// before calling the method under test.
class MultiplayerGameObjectTest : public MatchFixture {};

// Game type names match without regard to case ("tourney", "DEADZONE"). Several types share one
// state class: 4 to 7 all run on wzCTFGameState. The team and flag answers are independent of each
// other, since type 7 is a flag game but not a team game.
TEST_F(MultiplayerGameObjectTest, GameTypeNamesSelectTheirNumberAndStateClass) {
    const struct {
        const char* name;
        int type;
        int stateType;
        bool team;
        bool flag;
    } cases[] = {
        {"DM", 1, wzDMGameState::TYPE, false, false},
        {"tourney", 2, wzTourneyGameState::TYPE, false, false},
        {"team dm", 3, wzTeamDMGameState::TYPE, true, false},
        {"CTF", 4, wzCTFGameState::TYPE, true, true},
        {"One Flag CTF", 5, wzCTFGameState::TYPE, true, true},
        {"arena ctf", 6, wzCTFGameState::TYPE, true, true},
        {"Arena One Flag CTF", 7, wzCTFGameState::TYPE, false, true},
        {"DEADZONE", 8, whDZGameState::TYPE, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetGameType(c.name);
        EXPECT_EQ(gameLocal.gameType, c.type);
        // The assertion must come before the lines that go through State(); a null state ends the
        // test here instead of crashing it.
        ASSERT_NE(State(), nullptr);
        EXPECT_TRUE(State()->IsType(c.stateType));
        // The wrong class number to probe is 1, or 2 when the row's own class is 1, so it can't
        // equal the expected one. This catches an IsType that answers true to everything.
        EXPECT_FALSE(State()->IsType(c.stateType == 1 ? 2 : 1));
        EXPECT_EQ(hxMultiplayerGame::IsTeamGame(gameLocal.gameType), c.team);
        EXPECT_EQ(hxMultiplayerGame::IsFlagGame(gameLocal.gameType), c.flag);
        // The live object keeps a blank previous copy; the copy keeps none of its own.
        ASSERT_NE(State()->previousState, nullptr);
        EXPECT_EQ(State()->previousState->previousState, nullptr);
        // Both places hold the name as it was given, not a normalised spelling: "DEADZONE" stays
        // in capitals although it selects type 8.
        EXPECT_STREQ(gameLocal.serverInfo.GetString("si_entityFilter"), c.name);
        EXPECT_STREQ(si_entityFilter.StringValue(), c.name);
    }
}

// DM and Team DM get a plain wzGameState as their previous copy, while CTF, Tourney and DeadZone
// get one of their own class. Code that casts previousState must therefore go by this table and
// not by the class of the live state.
TEST_F(MultiplayerGameObjectTest, PreviousCopiesHaveTheClassOfTheirTable) {
    const struct {
        const char* name;
        int copyType;
    } cases[] = {{"DM", wzGameState::TYPE},
                 {"Team DM", wzGameState::TYPE},
                 {"CTF", wzCTFGameState::TYPE},
                 {"Tourney", wzTourneyGameState::TYPE},
                 {"DeadZone", whDZGameState::TYPE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetGameType(c.name);
        const wzGameState* copy = State()->previousState;
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsType(c.copyType));
        // A copy that tracked a previous state would need a copy in turn; the flag being false
        // goes with the null previousState->previousState checked in the test above.
        EXPECT_FALSE(copy->trackPrevious);
    }
}

TEST_F(MultiplayerGameObjectTest, AnUnknownGameTypeIsAGameErrorAndLeavesNoState) {
    // Starting from a valid type gives the failing call something to lose. Afterwards gameType
    // still says 3 while the state is gone, so gameType alone does not tell whether State() can be
    // used.
    SetGameType("Team DM");
    EXPECT_THROW(SetGameType("Capture"), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown gametype 'Capture'"), std::string::npos);
    EXPECT_EQ(gameLocal.gameType, 3);
    EXPECT_EQ(State(), nullptr);
    // A message 21 without a state to take it is ignored.
    uint8_t bytes[] = {GAMEMSG_MATCH_STATE, 3, 1, 0, 0, 0, 0, 0};
    // The eight bytes are the message id and a seven-byte body: game type 3, state 1, a zero byte
    // and a 32-bit zero. curSize is set by hand because the bytes came with the array and were not
    // written through msg.
    hxBitMsg msg;
    msg.Init(bytes, sizeof(bytes));
    msg.curSize = sizeof(bytes);
    msg.BeginReading();
    gameLocal.ClientHandleReliableMessage(0, &msg);
    EXPECT_EQ(State(), nullptr);
}

TEST_F(MultiplayerGameObjectTest, DisplayNamesAndMenuIndices) {
    // This is the one long name given a text here. "team dm" therefore shows as "Team Deathmatch",
    // while DM, whose id has no text, shows the bare id "#str_110011".
    TestCommon().languageStrings["#str_110013"] = "Team Deathmatch";
    const struct {
        const char* name;
        const char* display;
        const char* updated;
        int menuIndex;
    } cases[] = {
        {"DM", "#str_107679", "#str_110011", 0},
        {"team dm", "#str_107677", "Team Deathmatch", 2},
        {"One Flag CTF", "#str_107680", "One Flag CTF", 0},
        {"Arena One Flag CTF", "#str_107682", "Arena One Flag CTF", 0},
        {"DeadZone", "#str_122001", "#str_122001", 5},
        {"Capture", "", "Capture", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(hxMultiplayerGame::GameTypeDisplayName(c.name), c.display);
        // The server info is set directly rather than through SetGameType, which would throw for
        // "Capture". The update then reads the name from there; a type without a long-name id
        // falls back to the name itself.
        gameLocal.serverInfo.Set("si_gameType", c.name);
        EXPECT_STREQ(Match().UpdateGameTypeDisplayName(), c.updated);
        EXPECT_STREQ(Match().gameTypeDisplayName.Text(), c.updated);
        EXPECT_EQ(hxMultiplayerGame::MenuGameTypeIndex(c.name), c.menuIndex);
    }
    // Indices 0 to 5 name the menu's game types, and 6, 7 and -1 fall back to DM. The way back is
    // not complete: "One Flag CTF" gives index 0, which names DM.
    const char* menuNames[] = {"DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone", "DM", "DM"};
    for (int index = 0; index < 8; index++) {
        EXPECT_STREQ(hxMultiplayerGame::MenuGameTypeName(index), menuNames[index]) << index;
    }
    EXPECT_STREQ(hxMultiplayerGame::MenuGameTypeName(-1), "DM");
}

TEST_F(MultiplayerGameObjectTest, TeamPowerupsGoWithTheMapTheyWereBoughtOn) {
    // The arguments are kind, duration in milliseconds and team. All three are plain integers, so
    // the compiler won't notice a swapped pair.
    Match().AddTeamPowerup(2, 30000, 0);
    Match().AddTeamPowerup(3, 30000, 1);
    gameLocal.ShutdownMap();
    for (const auto& team : Match().teamPowerups) {
        for (const auto& slot : team) {
            EXPECT_EQ(slot.powerup, 0);
            EXPECT_EQ(slot.endTime, 0);
            EXPECT_FALSE(slot.grantPending);
        }
    }
}

TEST_F(MultiplayerGameObjectTest, TeamPowerupsRenewTakeAFreeSlotAndIgnoreASixth) {
    // The purchases lie 100 ms apart so that the slots end at different times. If the first is
    // bought at T, slot i ends at T + 30000 + 100 * i, and the clock stands at T + 500 after the
    // loop.
    for (int kind = 1; kind <= 5; kind++) {
        Match().AddTeamPowerup(kind, 30000, 1);
        Advance(100);
    }
    // A sixth kind finds no slot.
    Match().AddTeamPowerup(15, 30000, 1);
    for (const auto& slot : Match().teamPowerups[1]) EXPECT_NE(slot.powerup, 15);
    // The other team's slots stay empty.
    for (const auto& slot : Match().teamPowerups[0]) EXPECT_EQ(slot.powerup, 0);

    // Buying a running one renews its full duration in its own slot.
    Advance(10000);
    // Buying had set the flag already; it is cleared first so that the true value below can only
    // come from the renewal.
    Match().teamPowerups[1][1].grantPending = false;
    Match().AddTeamPowerup(2, 30000, 1);
    EXPECT_EQ(Match().teamPowerups[1][1].powerup, 2);
    EXPECT_EQ(Match().teamPowerups[1][1].endTime, gameLocal.gameTime + 30000);
    EXPECT_EQ(Match().teamPowerups[1][1].remainingTime, 30000);
    EXPECT_TRUE(Match().teamPowerups[1][1].grantPending);

    // The first slot ran out: it empties, the others count down.
    Advance(30000 - 10000 - 400);
    // The clock is now at T + 30100. Slot 0 ended at T + 30000 and is emptied. Slot 1 was renewed
    // at T + 10500, ends at T + 40500 and has 10400 ms left. Slot 4 ends at T + 30400 and has 300
    // ms left. remainingTime is brought up to date by this call, so it must precede the checks.
    Match().UpdateTeamPowerups();
    EXPECT_EQ(Match().teamPowerups[1][0].powerup, 0);
    EXPECT_EQ(Match().teamPowerups[1][0].endTime, 0);
    EXPECT_EQ(Match().teamPowerups[1][1].remainingTime, 10000 + 400);
    // The fifth was bought 400 ms after the first.
    EXPECT_EQ(Match().teamPowerups[1][4].remainingTime, 300);

    // The freed slot takes the next buy; a spawn asks for every running one to be granted.
    Match().AddTeamPowerup(15, 30000, 1);
    EXPECT_EQ(Match().teamPowerups[1][0].powerup, 15);
    // The flags are dropped first so that RenewTeamPowerups has to raise them again. By now the
    // slots hold kinds 15, 2, 3, 4 and 5.
    for (auto& slot : Match().teamPowerups[1]) slot.grantPending = false;
    Match().RenewTeamPowerups(1);
    for (const auto& slot : Match().teamPowerups[1]) EXPECT_EQ(slot.grantPending, slot.powerup != 0);
    // Bad teams are ignored.
    Match().AddTeamPowerup(7, 30000, 2);
    // Teams are 0 and 1, and the number indexes teamPowerups. Both ends need refusing: 2 is one
    // past the last team, and a negative number would index in front of the array.
    Match().AddTeamPowerup(7, 30000, -1);
    Match().RenewTeamPowerups(5);
}

TEST_F(MultiplayerGameObjectTest, ClearKeepsTeamScoresPrivatePlayersAndPowerups) {
    SetGameType("Team DM");
    // Every value set here differs from its cleared one, so the checks can tell a kept value from
    // a reset one.
    Match().teamScore[0] = 4;
    Match().teamControlTime[1] = 900;
    Match().privatePlayers = 0x5;
    Match().AddTeamPowerup(7, 30000, 0);
    Match().playerState[3].fragCount = 9;
    Match().matchStartTime = 1234;
    Match().voteKind = 2;
    Match().flagEntities[1].SetSpawnId(77);
    State()->currentState = GAMESTATE_GAMEON;
    // Clear, ClearMap and ResetForRestart reset different sets. Clear keeps team scores and
    // powerups, ClearMap empties the powerups but keeps team scores, and ResetForRestart zeroes
    // team scores.
    Match().Clear();
    EXPECT_EQ(Match().teamScore[0], 4);
    EXPECT_EQ(Match().teamControlTime[1], 900);
    EXPECT_EQ(Match().privatePlayers, 0x5);
    EXPECT_EQ(Match().teamPowerups[0][0].powerup, 7);
    EXPECT_EQ(Match().playerState[3].fragCount, 0);
    EXPECT_EQ(Match().matchStartTime, 0);
    EXPECT_EQ(Match().voteKind, hxMultiplayerGame::VOTE_NONE);
    EXPECT_EQ(Match().flagEntities[1].GetSpawnId(), 0);
    // The match state is cleared but kept.
    ASSERT_NE(State(), nullptr);
    EXPECT_EQ(State()->currentState, GAMESTATE_INACTIVE);

    // Shutdown ends the match state and the statistics.
    statManagerLocal.BeginGame();
    // One queued entry is needed beforehand, otherwise the empty queue after Shutdown would prove
    // nothing.
    ASSERT_EQ(statManagerLocal.statQueue.Num(), 1);
    Match().Shutdown();
    EXPECT_EQ(State(), nullptr);
    EXPECT_EQ(statManagerLocal.statQueue.Num(), 0);
    // Num() being zero would also hold for a list emptied in place; this check asks that its
    // memory was released too.
    EXPECT_EQ(statManagerLocal.statQueue.NumAllocated(), 0);
}

TEST_F(MultiplayerGameObjectTest, AVoteCountsTheCallerAsYesAndWaitsForThePlayers) {
    Players(3);
    // Five clients with three players make the vote cover slots 3 and 4, which have no player.
    // Slot 4 carries an old vote of 9 that must not survive into the new count.
    gameLocal.numClients = 5;
    Match().playerState[4].vote = 9;
    Match().BeginVote(1, 3, "mp/duel");
    EXPECT_EQ(Match().yesCount, 1);
    EXPECT_EQ(Match().noCount, 0);
    EXPECT_EQ(Match().voteKind, 3);
    EXPECT_STREQ(Match().voteArgument.Text(), "mp/duel");
    EXPECT_EQ(Match().voteDeadline, gameLocal.gameTime + 20000);
    // Client 1 called the vote and has 2, the yes already counted. Players 0 and 2 have 3, still
    // to vote. The slots without a player get 0.
    const int expected[] = {3, 2, 3, 0, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(Match().playerState[i].vote, expected[i]) << i;
}

TEST_F(MultiplayerGameObjectTest, PerPlayerOperationsRefuseNullAndBadNumbers) {
    Players(1);
    // The second argument is the name of the calling method; it appears only in the warning.
    // Callers have to test for -1 before using the result as an index.
    EXPECT_EQ(hxMultiplayerGame::CheckedPlayerNumber(nullptr, "AddPlayerScore"), -1);
    EXPECT_TRUE(Warned("hxMultiplayerGame::AddPlayerScore() - NULL player specified"));
    Match().SetPlayerScore(players[0], 1500);
    // Scores are held to -100..999 when they are set: 1500 becomes 999, and -500 below becomes
    // -100.
    EXPECT_EQ(Match().playerState[0].fragCount, 999);
    Match().SetPlayerTeamScore(players[0], -500);
    EXPECT_EQ(Match().playerState[0].teamFragCount, -100);
    EXPECT_FALSE(Match().IsInGame(nullptr));
    EXPECT_TRUE(Match().IsInGame(players[0]));
    // Asking to spectate is enough to count as out of the game, even though the player is still
    // connected.
    players[0]->wantSpectate = true;
    EXPECT_FALSE(Match().IsInGame(players[0]));
    EXPECT_TRUE(hxMultiplayerGame::IsValidTeam(1));
    EXPECT_FALSE(hxMultiplayerGame::IsValidTeam(-1));
    EXPECT_FALSE(hxMultiplayerGame::IsValidTeam(2));
}

TEST_F(MultiplayerGameObjectTest, EnteringAndLeavingTheGameMarkTheClientsRecord) {
    Players(2);
    EXPECT_TRUE(Match().inGame[1]);
    EXPECT_TRUE(Match().IsInGame(players[1]));
    Match().DisconnectClient(1);
    // The fixture's pointer is dropped straight after the disconnect. The last check uses the
    // overload taking a client number, which needs no player object.
    players[1] = nullptr;
    EXPECT_FALSE(Match().inGame[1]);
    EXPECT_FALSE(Match().IsInGame(1));
}

TEST_F(MultiplayerGameObjectTest, ClearingTheMapEmptiesPowerupsAndDeadZoneScoresOnlyInTheDeadZone) {
    // The same values are set under both types. The two per-player scores stay 6 in Team DM and
    // become 0 in DeadZone; everything else checked below comes out alike in both.
    const struct {
        const char* type;
        int keptScore;
    } cases[] = {{"Team DM", 6}, {"DeadZone", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetGameType(c.type);
        Match().AddTeamPowerup(2, 30000, 0);
        Match().assaultPoints.Append(5);
        Match().ScheduleAnnouncerSound(9, 0.0f);
        Match().marinePulse = 0.5f;
        Match().deadZoneControlFactor = 2;
        Match().playerState[2].teamFragCount = 6;
        Match().playerState[2].deadZoneScore = 6;
        Match().teamScore[1] = 3;
        Match().ClearMap();
        EXPECT_EQ(Match().teamPowerups[0][0].powerup, 0);
        EXPECT_EQ(Match().assaultPoints.Num(), 0);
        EXPECT_EQ(Match().announcerQueue.Num(), 0);
        EXPECT_EQ(Match().marinePulse, 0.0f);
        EXPECT_EQ(Match().deadZoneControlFactor, 0);
        EXPECT_EQ(Match().playerState[2].teamFragCount, c.keptScore);
        EXPECT_EQ(Match().playerState[2].deadZoneScore, c.keptScore);
        // The team score stays in DeadZone too; of the scores checked here, only the per-player
        // ones depend on the game type.
        EXPECT_EQ(Match().teamScore[1], 3);
    }
}

TEST_F(MultiplayerGameObjectTest, MapRestartGoesBackToWarmupAndClearsTeamValues) {
    Players(2);
    SetGameType("Team DM");
    State()->currentState = GAMESTATE_GAMEON;
    // A change to the review is left pending on purpose. If the restart reset only currentState,
    // the old nextState and its time would still be waiting during the new warmup.
    State()->nextState = GAMESTATE_GAMEREVIEW;
    State()->nextStateTime = 99999;
    Match().teamScore[1] = 7;
    Match().teamControlTime[0] = 3;
    Match().playerState[1].wins = 4;
    Match().ScheduleAnnouncerSound(5, 0.0f);
    Match().ResetForRestart();
    EXPECT_EQ(State()->currentState, GAMESTATE_WARMUP);
    EXPECT_EQ(State()->nextState, 0);
    EXPECT_EQ(State()->nextStateTime, 0);
    EXPECT_EQ(Match().teamScore[1], 0);
    EXPECT_EQ(Match().teamControlTime[0], 0);
    EXPECT_EQ(Match().playerState[1].wins, 0);
    EXPECT_EQ(Match().announcerQueue.Num(), 0);
    // Warmup went to every client.
    const auto sent = MatchMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, -1);
    // Byte 0 is the message id and byte 1 the game type, so the state is at index 2. Target -1
    // above addresses all clients.
    EXPECT_EQ(sent[0].bytes[2], GAMESTATE_WARMUP);

    // Already in warmup: nothing is sent again.
    net.Clear();
    Match().ResetForRestart();
    EXPECT_TRUE(MatchMessages().empty());
}

// The cleared vote lines are applied as a state change without redraw, so a HUD marked
// noninteractive stays so.
TEST_F(MultiplayerGameObjectTest, ARestartAppliesTheClearedVoteStateWithoutRedraw) {
    Players(1);
    hxStateGui hud;
    hxStateGui menu;
    hud.state.SetInt("noninteractive", 1);
    hud.state.SetInt("voteNotice", 1);
    menu.state.SetInt("vote_going", 1);
    // The match is lent pointers to two GUIs on this test's stack. They are set back to null right
    // after the restart, before the GUIs go out of scope.
    players[0]->mpHud = &hud;
    Match().mainGui = &menu;
    // The activation record begins with the game time, so an unusual time shows that the entry
    // comes from this restart: 4321 gives "4321 quiet".
    gameLocal.gameTime = 4321;
    Match().ResetForRestart();
    players[0]->mpHud = nullptr;
    Match().mainGui = nullptr;
    for (const hxStateGui* gui : {&hud, &menu}) {
        ASSERT_FALSE(gui->activations.empty());
        EXPECT_EQ(gui->activations.back(), "4321 quiet");
    }
    EXPECT_EQ(hud.state.GetInt("voteNotice"), 0);
    EXPECT_FALSE(hud.IsInteractive());
    EXPECT_EQ(menu.state.GetInt("vote_going"), 0);
}

TEST_F(MultiplayerGameObjectTest, AGuiVectorFillsOneFloatStatePerComponent) {
    hxStateGui gui;
    // The format takes the player number and then the component, counted from 1: player 3's first
    // component goes to "player3_colour1". The three values differ so that swapped components
    // would show, and the count of 3 rules out extra keys.
    hxMultiplayerGame::SetGuiVector(&gui, "player%d_colour%d", 3, 0.25f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("player3_colour1"), 0.25f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("player3_colour2"), 0.5f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("player3_colour3"), 1.0f);
    EXPECT_EQ(gui.state.Count(), 3);
}

}  // namespace
