// The tourney: brackets drawn at game on, arenas played out, rounds advanced, the history kept
// when players leave, and what message 21 carries of it all.
#include "matchmod/mp/MessageSenders.h"
#include "matchmod/mp/TourneyArena.h"
#include "tests/matchmod/mp/MatchFixture.h"
#include "tests/support/StateGui.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

class GameStateTourneyTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        gameLocal.serverInfo.Set("si_countDown", "4");
        gameLocal.serverInfo.Set("si_fragLimit", "3");
        gameLocal.serverInfo.Set("si_timeLimit", "0");
        SetGameType("Tourney");
    }
    wzTourneyGameState* T() { return static_cast<wzTourneyGameState*>(State()); }
    void Named(int count) {
        Players(count);
        const char* names[] = {"alpha", "bravo", "charlie", "delta"};
        for (int i = 0; i < count; i++) gameLocal.userInfo[i].Set("ui_name", names[i]);
        Match().rankedPlayers.Clear();
        for (int i = 0; i < count; i++) Match().rankedPlayers.Append({players[i], 0});
    }
    void StartTourney() {
        State()->Run();   // warmup, which asks for the countdown
        // Straight to game on: the countdown's pending game on would draw the brackets again.
        State()->nextState = GAMESTATE_INACTIVE;
        State()->NewState(GAMESTATE_GAMEON);
    }
    // Frames until the arena leaves warmup.
    void PlayIn(int arena) {
        for (int i = 0; i < 1000 && T()->arenas[arena].GetState() == ARENA_STATE_WARMUP; i++) RunFor(16);
    }
    void Receive(std::vector<uint8_t> bytes) {
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.curSize = int32_t(bytes.size());
        msg.BeginReading();
        State()->ReceiveState(msg);
    }
    // Message 21 after its number with the tourney header and the mode bits a writer gives.
    template <typename Write>
    static std::vector<uint8_t> Message(Write write) {
        std::vector<uint8_t> bytes(256);
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.BeginWriting();
        msg.WriteBits(2, 8);
        msg.WriteBits(GAMESTATE_GAMEON, 8);
        msg.WriteBits(0, 8);
        msg.WriteBits(0, 32);
        write(msg);
        bytes.resize(size_t(msg.curSize));
        return bytes;
    }
};

TEST_F(GameStateTourneyTest, BracketsByNumberOfPlayers) {
    Named(4);
    const struct {
        int players;
        int startingRound;
        int playedArenas;
        int byeArena;
    } cases[] = {{2, 4, 1, -1}, {3, 3, 1, 3}, {4, 3, 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        SetGameType("Tourney");
        Match().rankedPlayers.Clear();
        for (int i = 0; i < c.players; i++) Match().rankedPlayers.Append({players[i], 0});
        TestCommon().Clear();
        StartTourney();
        EXPECT_EQ(T()->startingRound, c.startingRound);
        EXPECT_EQ(T()->round, c.startingRound);
        EXPECT_EQ(T()->maxRound, 4);
        EXPECT_EQ(T()->byeArena, c.byeArena);
        EXPECT_EQ(T()->tourneyCount, 1);
        int played = 0;
        for (int i = 0; i < 8; i++) played += T()->arenas[i].GetState() == ARENA_STATE_WARMUP;
        EXPECT_EQ(played, c.playedArenas);
        EXPECT_EQ(CountPrinted("wzTourneyGameState::SetupInitialBrackets() - "), c.playedArenas);
        if (c.byeArena >= 0) {
            const wzTourneyArena& bye = T()->arenas[c.byeArena / c.startingRound];
            EXPECT_EQ(bye.GetState(), ARENA_STATE_DONE);
            ASSERT_NE(bye.GetWinner(), nullptr);
            EXPECT_TRUE(bye.GetWinner()->spectating);
        }
    }
}

TEST_F(GameStateTourneyTest, TwoPlayersPlayTheFinalAndTheWinnerTakesTheTourney) {
    Named(2);
    StartTourney();
    EXPECT_TRUE(Printed(" will face ") && Printed(" in arena 0"));
    wzTourneyArena& arena = T()->arenas[0];
    PlayIn(0);
    ASSERT_EQ(arena.GetState(), ARENA_STATE_GAMEON);
    hxPlayer* first = arena.GetPlayer(0);
    Match().SetPlayerTeamScore(first, 3);
    RunFor(2100);
    EXPECT_EQ(arena.GetState(), ARENA_STATE_DONE);
    EXPECT_EQ(arena.GetWinner(), first);
    EXPECT_EQ(first->tourneyStatus, 1);
    EXPECT_EQ(arena.GetLoser()->tourneyStatus, 2);
    const std::string name = Match().ClientName(first->entityNumber);
    EXPECT_TRUE(Printed("wzTourneyArena::UpdateState() - " + name + " has won this arena"));
    RunFor(2100);
    EXPECT_TRUE(Printed("Round 4: player " + std::to_string(first->entityNumber) + " (" + name +
                        ") has won the tourney!"));
    EXPECT_EQ(State()->nextState, GAMESTATE_GAMEREVIEW);
    EXPECT_EQ(Match().GetPlayerWins(first), 6);
    // The final's result is in the history.
    EXPECT_EQ(T()->tourneyHistory[3][0].playerClientNums[0], first->entityNumber);
    EXPECT_EQ(T()->tourneyHistory[3][0].playerScores[0], 3);
    RunFor(5100);
    EXPECT_EQ(State()->currentState, GAMESTATE_GAMEREVIEW);
}

// The next tourney starts from nobody advanced or knocked out, also for a player who sits it out.
TEST_F(GameStateTourneyTest, ANewTourneyForgetsTheLastOnesResults) {
    Named(3);
    players[0]->tourneyStatus = 1;
    players[1]->tourneyStatus = 2;
    players[2]->tourneyStatus = 1;
    Match().rankedPlayers.RemoveIndex(2);
    StartTourney();
    EXPECT_EQ(players[0]->tourneyStatus, 3);
    EXPECT_EQ(players[1]->tourneyStatus, 3);
    EXPECT_EQ(players[2]->tourneyStatus, 0);
}

// A client whose last arena header was kept for its game on loses it when the match ends.
TEST_F(GameStateTourneyTest, TheMatchsEndClearsTheLastArenasHeader) {
    Named(2);
    gameLocal.localClientNum = 0;
    hxStateGui overlay;
    players[0]->mpHud = &overlay;
    players[0]->SetMainNotice("alpha^0 vs. bravo^0", true);
    players[0]->keepMainNotice = true;
    State()->currentState = GAMESTATE_GAMEREVIEW;
    State()->GameStateChanged();
    EXPECT_STREQ(overlay.state.GetString("main_notice_text"), "");
    EXPECT_FALSE(players[0]->keepMainNotice);
    players[0]->mpHud = nullptr;
    gameLocal.localClientNum = -1;
}

// A listen server's own player reads its first arena's header as its clients do: the header
// comes with the broadcast the host reads back, in the frame that draws the brackets.
TEST_F(GameStateTourneyTest, TheHostReadsItsFirstArenasHeader) {
    Named(4);
    gameLocal.localClientNum = 0;
    hxStateGui overlay;
    players[0]->mpHud = &overlay;
    for (int i = 0; i < 4; i++) players[i]->ready = true;
    std::string seen;
    for (int frame = 0; frame < 2000 && T()->currentState != GAMESTATE_GAMEON; frame++) {
        Advance(16);
        Match().RunFrame();
    }
    ASSERT_EQ(T()->currentState, GAMESTATE_GAMEON);
    const int arena = players[0]->arena;
    ASSERT_GE(arena, 0);
    ASSERT_LT(arena, 2);
    const std::string header = std::string(T()->arenas[arena].GetPlayerName(0)) + "^0 vs. " +
                               T()->arenas[arena].GetPlayerName(1) + "^0";
    EXPECT_EQ(overlay.state.GetString("main_notice_text"), header);
    for (int frame = 0; frame < 20; frame++) {
        Advance(16);
        Match().RunFrame();
    }
    EXPECT_EQ(overlay.state.GetString("main_notice_text"), header);
    players[0]->mpHud = nullptr;
    gameLocal.localClientNum = -1;
}

TEST_F(GameStateTourneyTest, TheByePlayerMeetsItsNeighboursWinnerInTheNextRound) {
    Named(3);
    StartTourney();
    ASSERT_EQ(T()->byeArena, 3);
    hxPlayer* bye = T()->arenas[1].GetWinner();
    ASSERT_NE(bye, nullptr);
    PlayIn(0);
    hxPlayer* winner = T()->arenas[0].GetPlayer(1);
    Match().SetPlayerTeamScore(winner, 3);
    RunFor(4200);
    ASSERT_EQ(T()->round, 4);
    // Arena 1's pair (0 and 1) was complete: no swap, the two winners meet in arena 0.
    EXPECT_TRUE(T()->arenas[0].HasPlayer(bye));
    EXPECT_TRUE(T()->arenas[0].HasPlayer(winner));
    EXPECT_EQ(T()->arenas[0].GetState(), ARENA_STATE_WARMUP);
    EXPECT_EQ(T()->arenas[1].GetState(), ARENA_STATE_NONE);
    EXPECT_TRUE(Printed("Round 4: Arena 0 is starting play with players "));
    // The first round's history holds the played arena and the bye.
    EXPECT_EQ(T()->tourneyHistory[2][0].playerClientNums[1], winner->entityNumber);
    EXPECT_EQ(T()->tourneyHistory[2][1].playerClientNums[0], bye->entityNumber);
    EXPECT_EQ(T()->tourneyHistory[2][1].playerClientNums[1], -1);
}

TEST_F(GameStateTourneyTest, ARoundWithoutAWinnerEndsTheTourneyWithoutOne) {
    Named(2);
    StartTourney();
    // Both players of the only arena go: the arena ends with nobody.
    T()->arenas[0].RemovePlayer(players[0]);
    T()->arenas[0].RemovePlayer(players[1]);
    RunFor(2200);
    EXPECT_TRUE(Printed("no arena has a winner"));
    EXPECT_EQ(State()->nextState, GAMESTATE_GAMEREVIEW);
    EXPECT_EQ(T()->round, 5);
    // No further advance: the error of a fifth round never comes.
    EXPECT_NO_THROW(RunFor(4000));
}

// However a player goes, a disconnect or its entity simply deleted (the map's end), the tourney
// hears it leave and keeps its name in the earlier rounds.
TEST_F(GameStateTourneyTest, AWinnerWhoseEntityIsDeletedKeepsItsNameInTheHistory) {
    Named(4);
    StartTourney();
    for (int a = 0; a < 2; a++) {
        PlayIn(a);
        Match().SetPlayerTeamScore(T()->arenas[a].GetPlayer(0), 3);
    }
    RunFor(2100);
    hxPlayer* winner0 = T()->arenas[0].GetWinner();
    ASSERT_NE(winner0, nullptr);
    RunFor(2100);
    ASSERT_EQ(T()->round, 4);
    const int leaver = winner0->entityNumber;
    const std::string name = Match().ClientName(leaver);
    delete winner0;
    players[leaver] = nullptr;
    const wzTourneyGameState::HistoryEntry& earlier = T()->tourneyHistory[2][0];
    const int slot = std::string(earlier.playerNames[0]) == name ? 0 : 1;
    EXPECT_STREQ(earlier.playerNames[slot], name.c_str());
    EXPECT_EQ(earlier.playerClientNums[slot], -1);
}

TEST_F(GameStateTourneyTest, ALeaverKeepsItsNameInTheHistoryAndEveryoneElseHearsIt) {
    Named(4);
    StartTourney();
    ASSERT_EQ(T()->startingRound, 3);
    // Round 3 is over: arena 0's first player and arena 1's first player won.
    for (int a = 0; a < 2; a++) {
        PlayIn(a);
        Match().SetPlayerTeamScore(T()->arenas[a].GetPlayer(0), 3);
    }
    RunFor(2100);
    hxPlayer* winner0 = T()->arenas[0].GetWinner();
    ASSERT_NE(winner0, nullptr);
    RunFor(2100);
    ASSERT_EQ(T()->round, 4);
    net.Clear();
    const int leaver = winner0->entityNumber;
    const std::string name = Match().ClientName(leaver);
    T()->PlayerLeaves(winner0);
    const wzTourneyGameState::HistoryEntry& earlier = T()->tourneyHistory[2][0];
    const int slot = std::string(earlier.playerNames[0]) == name ? 0 : 1;
    EXPECT_STREQ(earlier.playerNames[slot], name.c_str());
    EXPECT_EQ(earlier.playerClientNums[slot], -1);
    // Sent to each of the other three alone.
    int sent = 0;
    for (const auto& s : MatchMessages()) sent += s.target >= 0 && s.target != leaver;
    EXPECT_EQ(sent, 3);
    EXPECT_FALSE(T()->packTourneyHistory);
}

TEST_F(GameStateTourneyTest, ADedicatedServerRepeatsTheHistoryWithEveryLaterBroadcast) {
    Named(4);
    StartTourney();
    for (int a = 0; a < 2; a++) {
        PlayIn(a);
        Match().SetPlayerTeamScore(T()->arenas[a].GetPlayer(0), 3);
    }
    RunFor(4200);
    ASSERT_EQ(T()->round, 4);
    ASSERT_TRUE(T()->forceTourneyHistory);
    auto broadcast = [&]() {
        net.Clear();
        State()->SendState(ServerSenderToAll(), -1);
        auto sent = MatchMessages();
        return sent.empty() ? size_t(0) : sent.back().bytes.size();
    };
    const size_t first = broadcast();
    EXPECT_GT(first, 0u);
    EXPECT_FALSE(T()->forceTourneyHistory);
    // Its own read-back marked the history as arrived, and nobody here shows it.
    EXPECT_TRUE(T()->packTourneyHistory);
    T()->reservedValue = 1;
    const size_t withHistory = broadcast();
    T()->packTourneyHistory = false;
    T()->reservedValue = 2;
    const size_t without = broadcast();
    // Tag, three round values, and two rows of entries: far more than a two-byte item.
    EXPECT_GT(withHistory, without + 10);
    // Unchanged, nothing goes out even with the flag set.
    T()->packTourneyHistory = true;
    EXPECT_EQ(broadcast(), 0u);
}

TEST_F(GameStateTourneyTest, HistoryFromAServerIsRefusedOutsideItsRows) {
    Players(2);
    gameLocal.isServer = false;
    const struct {
        const char* name;
        int startingRound, round, maxRound;
        bool refused;
    } cases[] = {
        {"starting round 0", 0, 2, 4, true},
        {"starting round 5", 5, 6, 4, true},
        {"max round 9", 1, 3, 9, true},
        {"round 1 only", 4, 1, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Message([&](hxBitMsg& msg) {
            msg.WriteBits(4, 8);
            msg.WriteBits(c.startingRound, 8);
            msg.WriteBits(c.round, -8);
            msg.WriteBits(c.maxRound, 8);
        });
        if (c.refused) {
            EXPECT_THROW(Receive(bytes), hxException);
        }
        else EXPECT_NO_THROW(Receive(bytes));
    }
    // One row of two entries; a client number of 40 is nobody.
    auto bytes = Message([&](hxBitMsg& msg) {
        msg.WriteBits(4, 8);
        msg.WriteBits(4, 8);
        msg.WriteBits(5, -8);
        msg.WriteBits(4, 8);
        for (int j = 0; j < 2; j++) {
            msg.WriteString(j == 0 ? "gone" : "");
            msg.WriteBits(7, -8);
            msg.WriteString("");
            msg.WriteBits(-2, -8);
            msg.WriteBits(40, -8);
            msg.WriteBits(1, -8);
        }
    });
    Receive(bytes);
    EXPECT_STREQ(T()->tourneyHistory[3][0].playerNames[0], "gone");
    EXPECT_EQ(T()->tourneyHistory[3][0].playerScores[1], -2);
    EXPECT_EQ(T()->tourneyHistory[3][0].playerClientNums[0], -1);
    EXPECT_EQ(T()->tourneyHistory[3][0].playerClientNums[1], 1);
    EXPECT_EQ(T()->round, 5);
    // The same rows cut short are refused and change nothing.
    bytes.resize(bytes.size() - 3);
    T()->tourneyHistory[3][0].playerScores[1] = 9;
    EXPECT_THROW(Receive(bytes), hxException);
    EXPECT_EQ(T()->tourneyHistory[3][0].playerScores[1], 9);
    // Unknown tags too.
    EXPECT_THROW(Receive(Message([](hxBitMsg& msg) { msg.WriteBits(14, 8); })), hxException);
}

TEST_F(GameStateTourneyTest, ArenasTravelAsClientNumbersAndPlayersThatWentAreNobody) {
    Players(2);
    wzTourneyArena arena;
    arena.AddPlayers(players[1], players[0]);
    arena.state = ARENA_STATE_GAMEON;
    arena.nextStateTime = -5;
    arena.matchStartTime = 123456;
    std::vector<uint8_t> bytes(32);
    hxBitMsg out;
    out.Init(bytes.data(), int32_t(bytes.size()));
    out.BeginWriting();
    arena.PackState(out);
    EXPECT_EQ(out.curSize * 8, wzTourneyArena::PACKED_BITS);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    hxBitMsg in;
    in.Init(bytes.data(), int32_t(bytes.size()));
    in.curSize = out.curSize;
    in.BeginReading();
    wzTourneyArena copy;
    ASSERT_TRUE(copy.UnpackState(in));
    EXPECT_EQ(copy.GetPlayer(0), players[1]);
    EXPECT_EQ(copy.GetPlayer(1), players[0]);
    EXPECT_EQ(copy.GetWinner(), nullptr);
    EXPECT_EQ(copy.nextStateTime, -5);
    EXPECT_TRUE(copy.SameAs(arena));
    // A short message is no arena.
    in.BeginReading();
    in.curSize = 5;
    EXPECT_FALSE(copy.UnpackState(in));
    // The player entity goes away without leaving the arena: the slot reads empty.
    delete players[1];
    players[1] = nullptr;
    EXPECT_EQ(arena.GetPlayer(0), nullptr);
    EXPECT_EQ(arena.NumPlayers(), 1);
    EXPECT_EQ(arena.GetLeader(), players[0]);
}

TEST_F(GameStateTourneyTest, ArenaTimeLimitTellsOnlyItsClientsAndATieGoesToSuddenDeath) {
    Named(2);
    gameLocal.serverInfo.Set("si_timeLimit", "1");
    StartTourney();
    wzTourneyArena& arena = T()->arenas[0];
    PlayIn(0);
    ASSERT_EQ(arena.GetState(), ARENA_STATE_GAMEON);
    players[1]->arena = 3;   // watching elsewhere
    net.Clear();
    RunFor(60100, 100);
    EXPECT_EQ(arena.GetState(), ARENA_STATE_SUDDENDEATH);
    int told = 0;
    for (const auto& sent : net.sent) {
        if (!sent.bytes.empty() && sent.bytes[0] == GAMEMSG_PRINT_EVENT && sent.bytes[1] == 10) {
            EXPECT_EQ(sent.target, 0);
            told++;
        }
    }
    EXPECT_EQ(told, 1);
    // As a semi-final: its sudden death still names the arena's winner, to every client.
    T()->maxRound = T()->round + 1;
    net.Clear();
    Match().SetPlayerTeamScore(arena.GetPlayer(1), 1);
    RunFor(2100);
    EXPECT_EQ(arena.GetState(), ARENA_STATE_DONE);
    EXPECT_EQ(arena.GetWinner(), arena.GetPlayer(1));
    int winners = 0;
    for (const auto& sent : net.sent) {
        if (!sent.bytes.empty() && sent.bytes[0] == GAMEMSG_PRINT_EVENT &&
            sent.bytes[1] == hxMultiplayerGame::MSG_FRAG_LIMIT) {
            EXPECT_EQ(sent.target, -1);
            winners++;
        }
    }
    EXPECT_EQ(winners, 1);
}

TEST_F(GameStateTourneyTest, TheClockIsThatOfTheArenaShown) {
    Named(2);
    gameLocal.serverInfo.Set("si_timeLimit", "1");
    StartTourney();
    wzTourneyArena& arena = T()->arenas[0];
    ASSERT_EQ(arena.GetState(), ARENA_STATE_WARMUP);
    arena.GetPlayer(0)->arena = 0;
    gameLocal.SetLocalClientNum(arena.GetPlayer(0)->entityNumber);
    // The arena's warmup counts down to its start, not the match's clock at 0:00.
    gameLocal.realClientTime = gameLocal.gameTime;
    const std::string warmup = Match().GetTimeLeftText();
    EXPECT_EQ(warmup.find(':'), std::string::npos) << warmup;
    PlayIn(0);
    ASSERT_EQ(arena.GetState(), ARENA_STATE_GAMEON);
    // Its play runs from its own start, later than the match's.
    RunFor(10000, 100);
    const int left = (60000 - (gameLocal.gameTime - arena.matchStartTime)) / 1000;
    char expected[16];
    std::snprintf(expected, sizeof(expected), "%d:%d%d", left / 60, left % 60 / 10, left % 10);
    EXPECT_STREQ(Match().GetTimeLeftText(), expected);
    // A viewer with no arena of its own (a relay's, a server demo's) shows the followed player's.
    arena.GetPlayer(0)->arena = 0;
    gameLocal.SetLocalClientNum(-1);
    gameLocal.followedClient = arena.GetPlayer(0)->entityNumber;
    EXPECT_STREQ(Match().GetTimeLeftText(), expected);
    gameLocal.followedClient = -1;
}

TEST_F(GameStateTourneyTest, ActiveArenaSearchWrapsAround) {
    const struct {
        std::vector<int> active;
        int from, next, prev;
    } cases[] = {{{}, 3, 3, 3}, {{3}, 3, 3, 3}, {{1, 6}, 6, 1, 1}, {{0, 2, 7}, 2, 7, 0}, {{0, 2, 7}, 0, 2, 7}};
    for (const auto& c : cases) {
        for (int i = 0; i < 8; i++) T()->arenas[i].state = ARENA_STATE_NONE;
        for (int a : c.active) T()->arenas[a].state = ARENA_STATE_GAMEON;
        EXPECT_EQ(T()->GetNextActiveArena(c.from), c.next);
        EXPECT_EQ(T()->GetPrevActiveArena(c.from), c.prev);
        EXPECT_EQ(T()->GetNumActiveArenas(), int(c.active.size()));
    }
}

}  // namespace
