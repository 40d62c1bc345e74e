// The tourney bracket GUI: what the HUD and the scoreboard are told of rounds, arenas and the
// history, and what happens without them.
#include "matchmod/mp/TourneyArena.h"
#include "tests/matchmod/mp/MatchFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

class TourneyGUITest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        SetGameType("Tourney");
        Players(4);
        gameLocal.userInfo[0].Set("ui_name", "alpha");
        gameLocal.userInfo[1].Set("ui_name", "bravo");
        gameLocal.userInfo[2].Set("ui_name", "charlie");
        gameLocal.userInfo[3].Clear();
        Gui().SetupTourneyGUI(&hud, &board);
    }
    void TearDown() override {
        Gui().SetupTourneyGUI(nullptr, nullptr);
        MatchFixture::TearDown();
    }
    wzTourneyGUI& Gui() { return Match().tourneyGui; }
    wzTourneyGameState* T() { return static_cast<wzTourneyGameState*>(State()); }
    static int Count(const hxStateGui& gui, const std::string& event) {
        int n = 0;
        for (const std::string& e : gui.namedEvents) n += e == event;
        return n;
    }
    hxStateGui hud;
    hxStateGui board;
};

// A spectator told by the server that it follows another client marks that client's slot of its
// arena on the bracket.
TEST_F(TourneyGUITest, ANewFollowedClientSelectsItsSlotOfTheSpectatorsArena) {
    T()->round = 1;
    T()->arenas[2].AddPlayers(players[0], players[1]);
    T()->arenas[2].state = ARENA_STATE_GAMEON;
    hxPlayer* spectator = players[3];
    spectator->arena = 2;
    spectator->spectating = true;
    const struct {
        int followed;
        int sel;
    } cases[] = {{0, 1}, {1, 2}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.followed);
        hud.state.Clear();
        board.state.Clear();
        board.namedEvents.clear();
        spectator->followedClient = c.followed;
        spectator->NewFollowedClient();
        EXPECT_EQ(hud.state.GetInt("bracket"), 3);
        EXPECT_EQ(hud.state.GetInt("sel", "-1"), c.sel);
        EXPECT_EQ(Count(board, "arenaFocus"), 1);
        // The running arena's names and scores are written too.
        EXPECT_STREQ(board.state.GetString("name1_round1_bracket3"), "alpha");
    }
}

// The local player put into an arena of a tourney is told which, and the bracket shows it; in
// another game type nothing is said.
TEST_F(TourneyGUITest, TheLocalPlayerPutIntoAnArenaSeesItOnTheBracket) {
    T()->arenas[4].AddPlayers(players[0], players[1]);
    gameLocal.localClientNum = 2;
    players[2]->SetArena(4);
    EXPECT_EQ(hud.state.GetInt("bracket"), 5);
    EXPECT_EQ(hud.state.GetInt("sel", "-1"), 0);

    hud.state.Clear();
    SetGameType("DM");
    players[2]->SetArena(5);
    EXPECT_EQ(players[2]->arena, 5);
    EXPECT_FALSE(hud.state.FindKey("bracket") != nullptr);
    gameLocal.localClientNum = -1;
}

TEST_F(TourneyGUITest, TourneyStartInRoundTwoBlanksRoundOneAndTheLaterRounds) {
    T()->round = 2;
    T()->maxRound = 4;
    T()->arenas[0].AddPlayers(players[0], players[1]);
    T()->arenas[0].state = ARENA_STATE_GAMEON;
    Match().SetPlayerTeamScore(players[1], 4);
    Gui().TourneyStart();
    EXPECT_STREQ(hud.state.GetString("round"), "2");
    EXPECT_EQ(Count(hud, "warmupTransitionOut"), 1);
    EXPECT_EQ(Count(board, "arenaInit"), 32);
    EXPECT_STREQ(board.state.GetString("name1_round2_bracket1"), "alpha");
    EXPECT_STREQ(board.state.GetString("score2_round2_bracket1"), "4");
    const struct {
        const char* key;
        const char* value;
    } blanks[] = {{"name1_round1_bracket3", ""}, {"score2_round3_bracket8", ""}, {"name2_round4_bracket1", ""}};
    for (const auto& b : blanks) {
        EXPECT_TRUE(board.state.FindKey(b.key) != nullptr) << b.key;
        EXPECT_STREQ(board.state.GetString(b.key), b.value) << b.key;
    }
    // Round 2's unused arenas are empty; the last written bracket (round 4, 8) is not.
    EXPECT_STREQ(board.state.GetString("empty"), "0");
}

TEST_F(TourneyGUITest, HistoryBracketsShowWinnersSecondOnlyEntriesAndMissingNames) {
    wzTourneyGameState::HistoryEntry history[4][8];
    for (auto& row : history) {
        for (auto& entry : row) entry.Clear(-1);
    }
    // Round 3, bracket 1: a tie shows the second as winner.
    history[2][0].playerClientNums[0] = 0;
    history[2][0].playerClientNums[1] = 1;
    history[2][0].playerScores[0] = history[2][0].playerScores[1] = 2;
    // Bracket 2: only a second player, stored by name.
    std::snprintf(history[2][1].playerNames[1], 32, "%s", "gone");
    // Round 4: a player without a "ui_name" has an empty name, not the empty-slot text.
    history[3][0].playerClientNums[0] = 3;
    history[3][0].playerClientNums[1] = 2;
    history[3][0].playerScores[0] = 5;
    history[3][0].playerScores[1] = 1;
    T()->round = 5;
    Gui().SetupTourneyHistory(3, 4, history);
    // Bracket by bracket the events: rounds 3 and 4 have two brackets each.
    EXPECT_EQ(Count(board, "arenaInit"), 4);
    EXPECT_EQ(Count(board, "arenaDone"), 2);
    EXPECT_STREQ(board.state.GetString("name1_round3_bracket1"), "alpha");
    EXPECT_STREQ(board.state.GetString("name2_round3_bracket2"), "gone");
    EXPECT_STREQ(board.state.GetString("name1_round3_bracket2"), "#str_107705");
    EXPECT_STREQ(board.state.GetString("score2_round3_bracket2"), "");
    EXPECT_STREQ(board.state.GetString("name1_round4_bracket1"), "");
    EXPECT_STREQ(board.state.GetString("score1_round4_bracket1"), "5");
    // The last bracket written with two players was round 4's: 5 against 1, the first won.
    EXPECT_STREQ(board.state.GetString("winner"), "1");
    // The tie alone.
    board.state.Clear();
    wzTourneyGameState::HistoryEntry tie[4][8];
    for (auto& row : tie) {
        for (auto& entry : row) entry.Clear(-1);
    }
    tie[3][0] = history[2][0];
    Gui().SetupTourneyHistory(4, 4, tie);
    EXPECT_STREQ(board.state.GetString("winner"), "2");
    // From round 0 nothing is written.
    board.namedEvents.clear();
    Gui().SetupTourneyHistory(0, 4, tie);
    EXPECT_TRUE(board.namedEvents.empty());
}

TEST_F(TourneyGUITest, SelectAndDoneNeedTwoPlayersAndMissingGuisWarn) {
    T()->round = 4;
    T()->maxRound = 4;
    T()->arenas[0].AddPlayers(players[0], nullptr);
    Gui().ArenaSelect(0, 1);
    Gui().ArenaDone(0);
    EXPECT_TRUE(hud.namedEvents.empty());
    EXPECT_TRUE(board.namedEvents.empty());
    T()->arenas[0].AddPlayers(players[0], players[1]);
    T()->arenas[0].winner = hxEntityHandle(players[1]);
    Gui().ArenaDone(0);
    EXPECT_STREQ(hud.state.GetString("winner"), "2");
    EXPECT_EQ(Count(board, "arenaDone"), 1);
    // A winner from outside the arena is an error.
    T()->arenas[0].winner = hxEntityHandle(players[2]);
    EXPECT_THROW(Gui().ArenaDone(0), hxException);

    Gui().SetupTourneyGUI(nullptr, &board);
    hud.namedEvents.clear();
    TestCommon().Clear();
    Gui().RoundStart();
    Gui().PreTourney();
    EXPECT_TRUE(Warned("wzTourneyGUI::RoundStart() - Invalid tourneyGUI"));
    EXPECT_TRUE(Warned("wzTourneyGUI::PreTourney() - Invalid tourneyGUI"));
    // What needs the first GUI stops before the scoreboard.
    EXPECT_EQ(Count(board, "roundTransitionIn"), 0);
}

}  // namespace
