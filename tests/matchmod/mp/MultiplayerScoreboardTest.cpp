// The scoreboard's rows, counts, place text and clock flag as the local player sees them.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/player/PlayerRules.h"
#include "tests/matchmod/mp/MatchScreenFixture.h"

#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

class ScoreboardTest : public MatchScreenFixture {
protected:
    // The number in each name is the client number, so a name found in a row tells which player
    // landed there.
    static std::vector<std::string> Names(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) names.push_back("p" + std::to_string(i));
        return names;
    }
    // inventory.powerups is a bit mask, so kind is a bit position and powerups given earlier are
    // kept.
    void GivePowerup(hxPlayer* player, int kind) { player->inventory.powerups |= 1 << kind; }
    // A fresh set of players named p0.., the last ones wanting to spectate, ranked.
    void ResetPlayers(int count, int spectators) {
        for (hxPlayer* player : players) delete player;
        players.clear();
        huds.clear();
        mpHuds.clear();
        for (auto& record : match().playerState) record = hxMultiplayerGame::mpPlayerState{};
        Players(Names(count));
        for (int i = count - spectators; i < count; i++) players[i]->wantSpectate = true;
        match().UpdatePlayerRanks();
    }
};

TEST_F(ScoreboardTest, DeathmatchRowsHoldEveryColumnAndSelectTheLocalPlayer) {
    Ranked({"alpha", "bravo", "charlie"}, {3, 7, 5});
    gameLocal.userInfo[1].Set("ui_clan", "red");
    // Both masks belong to the local player and hold a bit for each client number: bit 1 mutes
    // bravo, bit 2 makes charlie a friend. They show up in the second and third columns of those
    // two rows.
    players[0]->mutedClients = 1u << 1;
    players[0]->friendsMask = 1u << 2;
    for (hxPlayer* player : players) player->enterGameTime = gameLocal.gameTime;
    // One millisecond more than three minutes, shown as "3": the column holds whole minutes.
    players[1]->enterGameTime = gameLocal.gameTime - 3 * 60000 - 1;
    match().playerState[1].ping = 48;
    gameLocal.serverInfo.Set("si_useReady", "1");
    MatchState(GAMESTATE_WARMUP);
    players[1]->ready = true;

    match().UpdateScoreboard(&scoreboard);

    EXPECT_EQ(Int(scoreboard, "gametype"), 1);
    // Rows follow the frags 7, 5, 3, so bravo comes first. The columns are ready, mute, friend,
    // name, clan, score, minutes and ping, and an empty clan keeps its column, as in charlie's
    // row.
    EXPECT_EQ(Columns(Text(scoreboard, "scores_item_0")), (Row{"^iyrd", "^ivcd", "^ifdd", "bravo", "red", "7", "3", "48"}));
    EXPECT_EQ(Columns(Text(scoreboard, "scores_item_1")), (Row{"^inrd", "^ivce", "^ifde", "charlie", "", "5", "0", "0"}));
    EXPECT_EQ(Columns(Text(scoreboard, "scores_item_2"))[3], "alpha");
    EXPECT_EQ(Text(scoreboard, "scores_item_3"), "");
    // The selection is the local player's row, here the last one. In a list the local player is
    // not in, it is "-1".
    EXPECT_EQ(Int(scoreboard, "scores_sel_0"), 2);
    EXPECT_EQ(Text(scoreboard, "spectator_scores_sel_0"), "-1");
    EXPECT_EQ(Int(scoreboard, "num_players"), 3);
    EXPECT_EQ(Int(scoreboard, "num_spec_players"), 0);
    // UpdateScoreboard draws the gui itself besides filling its state.
    EXPECT_FALSE(scoreboard.drawTimes.empty());

    // Outside warmup the ready column is empty.
    MatchState(GAMESTATE_GAMEON);
    match().UpdateScoreboard(&scoreboard);
    // The column is emptied, not removed, so the name stays at index 3 in and out of warmup.
    EXPECT_EQ(Columns(Text(scoreboard, "scores_item_0"))[0], "");
}

// The game types without teams other than the tourney all list their players in the deathmatch
// rows, ranked by frags, with their spectators under them.
TEST_F(ScoreboardTest, ArenaOneFlagPlayersAreListedAsInDeathmatch) {
    for (const int type : {1, 7}) {
        SCOPED_TRACE(type);
        ResetPlayers(3, 1);
        // This has to follow ResetPlayers, which wipes the records holding the frags; the ranking
        // made there knew only zeroes and is made again here.
        Frags({2, 6, 0});
        match().UpdatePlayerRanks();
        gameLocal.gameType = type;
        match().UpdateScoreboard(&scoreboard);
        EXPECT_EQ(Int(scoreboard, "gametype"), type);
        EXPECT_EQ(Columns(Text(scoreboard, "scores_item_0"))[3], "p1");
        EXPECT_EQ(Columns(Text(scoreboard, "scores_item_0"))[5], "6");
        EXPECT_EQ(Columns(Text(scoreboard, "scores_item_1"))[3], "p0");
        EXPECT_EQ(Text(scoreboard, "scores_item_2"), "");
        // The name is at index 2 in a spectator row, against 3 in a player row.
        EXPECT_EQ(Columns(Text(scoreboard, "spectator_scores_item_0"))[2], "p2");
        EXPECT_EQ(Int(scoreboard, "scores_sel_0"), 1);
    }
}

TEST_F(ScoreboardTest, TeamRowsGoToTheirTeamListsAndSpectatorsToTheirs) {
    Ranked({"alpha", "bravo", "charlie"}, {4, 2, 0}, {0, 1, 0});
    gameLocal.gameType = 3;
    players[2]->wantSpectate = true;
    // Ranked ran before the game type changed and before charlie asked to spectate, so the order
    // has to be worked out again.
    match().UpdatePlayerRanks();
    match().teamScore[0] = 6;
    match().teamScore[1] = 2;

    match().UpdateScoreboard(&scoreboard);

    const Row alpha = Columns(Text(scoreboard, "team_0_scores_item_0"));
    ASSERT_EQ(alpha.size(), 8u);
    EXPECT_EQ(alpha[3], "alpha");
    EXPECT_EQ(Columns(Text(scoreboard, "team_1_scores_item_0"))[3], "bravo");
    // charlie is on team 0 but wants to spectate, so the team list ends after alpha, and
    // num_marine_players below counts one.
    EXPECT_EQ(Text(scoreboard, "team_0_scores_item_1"), "");
    EXPECT_EQ(Columns(Text(scoreboard, "spectator_scores_item_0"))[2], "charlie");
    EXPECT_EQ(Int(scoreboard, "team_0_scores_sel_0"), 0);
    EXPECT_EQ(Text(scoreboard, "team_1_scores_sel_0"), "-1");
    EXPECT_EQ(Int(scoreboard, "num_players"), 2);
    EXPECT_EQ(Int(scoreboard, "num_spec_players"), 1);
    EXPECT_EQ(Int(scoreboard, "num_marine_players"), 1);
    EXPECT_EQ(Int(scoreboard, "num_vornak_players"), 1);
    EXPECT_EQ(Int(scoreboard, "marine_score"), 6);
    EXPECT_EQ(Int(scoreboard, "vornak_score"), 2);
    EXPECT_EQ(Int(scoreboard, "playerteam"), 0);
}

TEST_F(ScoreboardTest, RowCountsStopAtSixteen) {
    // The second case needs 25 clients at once, 20 players and 5 spectators.
    gameLocal.numClients = MAX_CLIENTS;
    const struct {
        const char* what;
        int gameType;
        int playing;
        int spectators;
        int players;
        int specs;
        int total;
    } cases[] = {
        {"team game of 17", 3, 17, 0, 16, 0, 16},
        {"deathmatch of 20 and 5 spectators", 1, 20, 5, 16, 5, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPlayers(c.playing + c.spectators, c.spectators);
        gameLocal.gameType = c.gameType;
        // Rows written in the pass before would otherwise be counted in this one.
        scoreboard.state.Clear();
        match().UpdateScoreboard(&scoreboard);
        EXPECT_EQ(Int(scoreboard, "num_players"), c.players);
        EXPECT_EQ(Int(scoreboard, "num_spec_players"), c.specs);
        EXPECT_EQ(Int(scoreboard, "num_total_players"), c.total);
        if (c.gameType == 3) {
            // All 17 are Marines: the sixteenth row is the last one written.
            EXPECT_NE(Text(scoreboard, "team_0_scores_item_15"), "");
            EXPECT_EQ(Text(scoreboard, "team_0_scores_item_16"), "");
        } else {
            int filled = 0;
            for (int i = 0; i < MAX_CLIENTS; i++) {
                filled += Text(scoreboard, ("scores_item_" + std::to_string(i)).c_str()) != "";
                filled += Text(scoreboard, ("spectator_scores_item_" + std::to_string(i)).c_str()) != "";
            }
            // In deathmatch the limit holds for the counts only: all 20 player rows and 5
            // spectator rows are written. In a team game the rows stop at 16 as well.
            EXPECT_EQ(filled, 25);
        }
    }
}

TEST_F(ScoreboardTest, ARankedPlayerWithoutATeamGetsNoTeamRow) {
    Ranked({"alpha", "bravo"}, {1, 9}, {0, 1});
    gameLocal.gameType = 3;
    // The team is taken away after the ranking and no new one is made, so bravo is still ranked,
    // and first, when the rows are written. The row has no team list to go to, and the player
    // count leaves bravo out too.
    players[1]->team = -1;
    match().UpdateScoreboard(&scoreboard);
    EXPECT_EQ(Int(scoreboard, "num_players"), 1);
    EXPECT_EQ(Columns(Text(scoreboard, "team_0_scores_item_0"))[3], "alpha");
    EXPECT_EQ(Text(scoreboard, "team_1_scores_item_0"), "");
}

TEST_F(ScoreboardTest, PlaceTextOfTheLocalPlayer) {
    const struct {
        const char* what;
        std::vector<int> frags;
        bool spectating;
        const char* text;
    } cases[] = {
        {"shares the top score", {5, 5, 2}, false, "#str_107693 ^4#str_107689 5"},
        {"second alone", {5, 8, 2}, false, "^1#str_107690 5"},
        {"fourth", {1, 8, 4, 3}, false, "4#str_107692 1"},
        {"spectator", {5, 8}, true, "0#str_107692 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPlayers(int(c.frags.size()), 0);
        Frags(c.frags);
        if (c.spectating) {
            players[0]->wantSpectate = true;
            match().playerState[0].fragCount = 0;
        }
        // Needed after Frags and wantSpectate, because ResetPlayers ranked everyone with no frags
        // and nobody spectating.
        match().UpdatePlayerRanks();
        match().UpdateScoreboard(&scoreboard);
        EXPECT_EQ(Text(scoreboard, "position_text"), c.text);
    }
}

TEST_F(ScoreboardTest, TourneyPlayersOutOfTheTourneyComeLastAndGreyed) {
    gameLocal.serverInfo.Set("si_gameType", "Tourney");
    // SetGameType takes the type from si_gameType, so the server info has to be set first.
    match().SetGameType();
    gameLocal.gameType = 2;
    Players({"alpha", "bravo", "charlie"});
    match().playerState[0].wins = 3;
    match().playerState[1].wins = 2;
    match().playerState[2].wins = 1;
    // alpha has the most wins and would be first by them; the status alone moves the row behind
    // bravo and charlie.
    players[0]->tourneyStatus = 2;
    match().UpdatePlayerRanks();
    match().UpdateScoreboard(&scoreboard);
    EXPECT_EQ(Columns(Text(scoreboard, "scores_item_0"))[3], "bravo");
    EXPECT_EQ(Columns(Text(scoreboard, "scores_item_2"))[3], "alpha");
    EXPECT_EQ(Int(scoreboard, "scores_item_0_greyed"), 0);
    EXPECT_EQ(Int(scoreboard, "scores_item_2_greyed"), 1);
    // The selection follows the local player to the last row, although that row is greyed.
    EXPECT_EQ(Int(scoreboard, "scores_sel_0"), 2);
}

TEST_F(ScoreboardTest, FlagCarriersAndArenaPowerupsInTheStatusColumn) {
    Ranked({"local", "carrier", "mate", "enemy"}, {4, 3, 2, 1}, {0, 1, 0, 1});
    gameLocal.gameType = 6;
    // The carrier is on team 1 and holds the flag of team 0, the Marines.
    GivePowerup(players[1], POWERUP_KIND_MARINE_FLAG);
    GivePowerup(players[2], POWERUP_KIND_SCOUT);
    match().UpdatePlayerRanks();
    match().UpdateScoreboard(&scoreboard);
    const Row carrier = Columns(Text(scoreboard, "team_1_scores_item_0"));
    // Rows of this game type have ten columns, with the status at index 3 and the name at 4. In
    // game type 3 there are eight and the name is at 3.
    ASSERT_EQ(carrier.size(), 10u);
    EXPECT_EQ(carrier[3], "^iflm");
    EXPECT_EQ(carrier[4], "carrier");
    EXPECT_EQ(Columns(Text(scoreboard, "team_0_scores_item_1"))[3], "^isct");
    // A player of the local team with no powerup gets "^ixxx", while an opponent with none gets an
    // empty column.
    EXPECT_EQ(Columns(Text(scoreboard, "team_0_scores_item_0"))[3], "^ixxx");
    EXPECT_EQ(Columns(Text(scoreboard, "team_1_scores_item_1"))[3], "");
}

TEST_F(ScoreboardTest, InfinityWithoutARunningTimeLimit) {
    Ranked({"alpha"}, {0});
    const struct {
        const char* timeLimit;
        int state;
        bool infinity;
    } cases[] = {
        {"0", GAMESTATE_GAMEON, true},     {"0", GAMESTATE_COUNTDOWN, false}, {"10", GAMESTATE_GAMEON, false},
        {"10", GAMESTATE_WARMUP, true},    {"10", GAMESTATE_GAMEREVIEW, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.timeLimit) + " in state " + std::to_string(c.state));
        gameLocal.serverInfo.Set("si_timeLimit", c.timeLimit);
        MatchState(c.state);
        // One type without teams and one with teams, as both have to set the flag.
        for (int gameType : {1, 3}) {
            gameLocal.gameType = gameType;
            match().UpdateScoreboard(&scoreboard);
            EXPECT_EQ(Int(scoreboard, "infinity"), c.infinity ? 1 : 0) << gameType;
        }
    }
}

TEST_F(ScoreboardTest, HoldingTheButtonOpensAndLetGoClosesIt) {
    Ranked({"alpha"}, {0});
    players[0]->showScores = true;
    match().ShowScoreboard(players[0]);
    // Opening is remembered in the client's record, and the HUD is hidden for as long as the
    // scoreboard is up.
    EXPECT_TRUE(match().playerState[0].scoreBoardUp);
    EXPECT_TRUE(players[0]->disableHud);
    EXPECT_TRUE(scoreboard.IsActivated());
    EXPECT_EQ(Int(scoreboard, "num_players"), 1);
    players[0]->showScores = false;
    match().ShowScoreboard(players[0]);
    EXPECT_FALSE(match().playerState[0].scoreBoardUp);
    EXPECT_FALSE(players[0]->disableHud);
    // Each change of showScores activates or closes the gui exactly once; the number is the game
    // time, which stands still here.
    EXPECT_EQ(scoreboard.activationLog, (std::vector<std::string>{"on 100000", "off 100000"}));
}

// A relay viewer's spectator (entity 4095, no client slot) opens and closes it as a player does,
// without touching a client's record.
TEST_F(ScoreboardTest, ARelayViewerHoldsItUpToo) {
    Ranked({"alpha"}, {0});
    hxPlayer* viewer = SpawnPlayer(hxVec3(0, -200, 100), NO_ENTITY_NUM);
    ASSERT_NE(viewer, nullptr);
    viewer->showScores = true;
    match().ShowScoreboard(viewer);
    EXPECT_TRUE(scoreboard.IsActivated());
    EXPECT_TRUE(viewer->disableHud);
    // The viewer is not counted as a player: alpha is the only one.
    EXPECT_EQ(Int(scoreboard, "num_players"), 1);
    // Record 0 belongs to alpha. The viewer's entity number is far beyond the client slots, so it
    // must not be used to pick a record.
    EXPECT_FALSE(match().playerState[0].scoreBoardUp);
    viewer->showScores = false;
    match().ShowScoreboard(viewer);
    EXPECT_FALSE(viewer->disableHud);
    EXPECT_EQ(scoreboard.activationLog, (std::vector<std::string>{"on 100000", "off 100000"}));
    // The viewer came from SpawnPlayer directly, so the test deletes it itself.
    delete viewer;
}

// The scores button of the player's command opens it as the held flag does.
TEST_F(ScoreboardTest, TheCommandsScoresButtonOpensIt) {
    Ranked({"alpha"}, {0});
    players[0]->showScores = true;
    match().ShowScoreboard(players[0]);
    EXPECT_TRUE(match().playerState[0].scoreBoardUp);
    EXPECT_TRUE(scoreboard.IsActivated());
    players[0]->showScores = false;
    match().ShowScoreboard(players[0]);
    EXPECT_FALSE(match().playerState[0].scoreBoardUp);
}

TEST_F(ScoreboardTest, ServerFacts) {
    Ranked({"alpha"}, {0});
    gameLocal.serverInfo.Set("si_name", "Orvan test");
    // The type is written in lower case and still gives the string of the game type.
    gameLocal.serverInfo.Set("si_gameType", "ctf");
    gameLocal.serverInfo.Set("si_captureLimit", "8");
    gameLocal.serverInfo.Set("si_fragLimit", "20");
    gameLocal.gameType = 4;
    match().UpdateScoreboard(&scoreboard);
    EXPECT_EQ(Text(scoreboard, "servername"), "Orvan test");
    EXPECT_EQ(Text(scoreboard, "servergametype"), "#str_107678");
    EXPECT_EQ(Text(scoreboard, "serverlimit"), "#str_107661: 8");
    // Only gameType changes here while the server info stays the same, so the limit shown follows
    // gameType: the capture limit 8 for type 4, the frag limit 20 for type 1.
    gameLocal.gameType = 1;
    match().UpdateScoreboard(&scoreboard);
    EXPECT_EQ(Text(scoreboard, "serverlimit"), "#str_107660: 20");
}

}  // namespace
