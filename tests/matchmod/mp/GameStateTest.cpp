// The match state machine on the server (warmup, countdown, game on, review, next game), what
// message 21 carries and when it is sent, and a client's reactions to what it receives.
#include "framework/files/File.h"
#include "tests/matchmod/mp/MatchFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the match state object by hand: a test sets up gameLocal, the server info and the clock,
// then calls Run, NewState, SendState or ReceiveState through State() and checks the result.
// Server tests read what went out from the recorded net.sent, usually through MatchMessages, and
// clear it before the step they measure. Client tests build the bytes with Header, switch roles
// with BecomeClient and feed them in through Receive. SetGameType replaces the state with a fresh
// inactive one, so loops over cases call it first in each pass. Time stands still unless a test
// moves gameTime or calls RunFor.
class GameStateTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        gameLocal.serverInfo.Set("si_warmup", "1");
        // In seconds: the countdown test expects the game 4 * 1000 = 4000 ms after the frame that
        // starts the countdown.
        gameLocal.serverInfo.Set("si_countDown", "4");
        // Also in seconds, and short so that the review test can run past it: the next game is
        // then due 2000 ms after the review's first frame.
        g_gameReviewPause.SetInteger(2);
    }
    void TearDown() override {
        // Console variables are global and outlive the fixture, so values changed here or in a
        // test are put back before the next test can see them.
        g_gameReviewPause.SetInteger(30);
        si_mapCycle.SetString("");
        MatchFixture::TearDown();
    }
    // Message 21 after its number: game type, state, next state, next state time.
    static std::vector<uint8_t> Header(int type, int state, int next, int32_t time) {
        // Three 8-bit fields and one of 32 bits make 56 bits, exactly 7 bytes. Tests that compare
        // whole messages or demo records rely on this size.
        std::vector<uint8_t> bytes(7);
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.BeginWriting();
        msg.WriteBits(type, 8);
        msg.WriteBits(state, 8);
        msg.WriteBits(next, 8);
        msg.WriteBits(time, 32);
        return bytes;
    }
    // Takes the bytes behind the message number, as the state itself reads them. The vector is
    // passed by value because the message reads from its buffer, which must live until
    // ReceiveState returns. Nothing was written through this hxBitMsg, so curSize is set by hand;
    // it marks where the data ends, and that is how a shortened vector becomes a message cut
    // short.
    void Receive(std::vector<uint8_t> bytes) {
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.curSize = int32_t(bytes.size());
        msg.BeginReading();
        State()->ReceiveState(msg);
    }
    // A client whose local player is client 0.
    void BecomeClient() {
        // Both role flags change together. Tests call this after SetGameType, and a loop that
        // needs the server role again must set both flags back itself.
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        gameLocal.localClientNum = 0;
    }
    // Gives the queue in its own order as pairs of sound and time. The time is turned into an int
    // so that whole lists can be compared exactly.
    std::vector<std::pair<int, int>> Announcements() const {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < Match().announcerQueue.Num(); i++) {
            out.emplace_back(Match().announcerQueue[i].sound, int(Match().announcerQueue[i].time));
        }
        return out;
    }
};

TEST_F(GameStateTest, FirstFrameEntersWarmupAndWarmupZeroStartsTheGameAtOnceExceptInATourney) {
    const struct {
        const char* type;
        const char* warmup;
        int expected;
    } cases[] = {
        {"DM", "1", GAMESTATE_WARMUP},
        {"DM", "0", GAMESTATE_GAMEON},
        {"Team DM", "0", GAMESTATE_GAMEON},
        {"Tourney", "0", GAMESTATE_WARMUP},
    };
    // The pool's dump is a developer's report.
    developer.SetBool(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " si_warmup " + c.warmup);
        // Printed text piles up over the cases, so only the difference counts. With si_warmup 1
        // the single Run enters warmup and adds one dump. DM with 0 passes through warmup to game
        // on within the same Run and adds two, while Tourney with 0 stops in warmup and adds one.
        const int dumpsBefore = CountPrinted("dump of usage stats");
        SetGameType(c.type);
        gameLocal.serverInfo.Set("si_warmup", c.warmup);
        EXPECT_EQ(State()->currentState, GAMESTATE_INACTIVE);
        State()->Run();
        EXPECT_EQ(State()->currentState, c.expected);
        // Warmup and game on each start the statistics afresh.
        // Each start prints the pool's dump and leaves only its begin-game record.
        EXPECT_EQ(CountPrinted("dump of usage stats") - dumpsBefore, c.expected == GAMESTATE_GAMEON ? 2 : 1);
        ASSERT_EQ(statManagerLocal.statQueue.Num(), 1);
        EXPECT_EQ(statManagerLocal.statQueue[0].stat->type, STAT_BEGIN_GAME);
    }
    // Not only for developers: each start reports the pool.
    developer.SetBool(false);
    const int dumpsBefore = CountPrinted("dump of usage stats");
    SetGameType("DM");
    gameLocal.serverInfo.Set("si_warmup", "0");
    State()->Run();
    EXPECT_EQ(State()->currentState, GAMESTATE_GAMEON);
    EXPECT_EQ(CountPrinted("dump of usage stats"), dumpsBefore + 2);
}

TEST_F(GameStateTest, ReadyPlayersCountDownIntoTheGame) {
    Players(2);
    SetGameType("DM");
    // One player is not enough.
    Match().inGame[1] = false;
    State()->Run();
    ASSERT_EQ(State()->currentState, GAMESTATE_WARMUP);
    // The first Run only enters warmup. This second one lets warmup decide whether to go on, so
    // staying here shows that one player in the game does not start the countdown.
    State()->Run();
    EXPECT_EQ(State()->currentState, GAMESTATE_WARMUP);
    Match().inGame[1] = true;
    State()->Run();
    ASSERT_EQ(State()->currentState, GAMESTATE_COUNTDOWN);
    EXPECT_EQ(State()->nextState, GAMESTATE_GAMEON);
    const int start = State()->nextStateTime;
    EXPECT_EQ(start, gameLocal.gameTime + 4000);

    // The scheduled time itself is not yet past.
    gameLocal.gameTime = start;
    State()->Run();
    EXPECT_EQ(State()->currentState, GAMESTATE_COUNTDOWN);
    // From here on net.sent holds only what the change to game on sends. The scores set next are
    // not zero, so the zeros expected later prove a reset and not just untouched defaults.
    net.Clear();
    Match().playerState[0].fragCount = 5;
    Match().teamScore[0] = 3;
    // The change needs a time strictly later than nextStateTime: at start the countdown holds, at
    // start + 1 it ends. The match start is then the time of that frame, not the scheduled time.
    gameLocal.gameTime = start + 1;
    State()->Run();
    EXPECT_EQ(State()->currentState, GAMESTATE_GAMEON);
    EXPECT_EQ(State()->nextState, 0);
    EXPECT_EQ(Match().matchStartTime, start + 1);
    EXPECT_EQ(Match().playerState[0].fragCount, 0);
    EXPECT_EQ(Match().teamScore[0], 0);
    EXPECT_STREQ(ui_ready.StringValue(), "Not Ready");
    // The map check to everybody, then each client's initial state, written while the state
    // still ends the countdown; the frame's broadcast then carries game on.
    bool mapCheck = false;
    for (const auto& sent : net.sent) {
        mapCheck |= sent.target == -1 && sent.bytes == std::vector<uint8_t>{GAMEMSG_MAP_CHECK, 0};
    }
    EXPECT_TRUE(mapCheck);
    auto states = MatchMessages();
    // Exactly one message for each of the two players, and none to target -1: Run does not
    // broadcast the new state itself. The test makes that broadcast below with SendState.
    ASSERT_EQ(states.size(), 2u);
    for (int i = 0; i < 2; i++) EXPECT_EQ(states[i].target, i);
    net.Clear();
    State()->SendState(ServerSenderToAll(), -1);
    states = MatchMessages();
    ASSERT_EQ(states.size(), 1u);
    // Byte 0 is the message number and byte 1 the game type, so the state is byte 2.
    EXPECT_EQ(states[0].bytes[2], GAMESTATE_GAMEON);
}

TEST_F(GameStateTest, TheMapCheckReachesTheClientsBeforeTheRestartRepopulatesTheirInstance) {
    // A client that repopulated before its own restart would keep its weapon models where the
    // restarted map's entities now go.
    const struct {
        const char* type;
        int state;
        const char* suddenDeathRestart;
        bool restarts;
    } cases[] = {
        {"DM", GAMESTATE_GAMEON, "1", true},
        {"DM", GAMESTATE_SUDDENDEATH, "1", true},
        {"Team DM", GAMESTATE_SUDDENDEATH, "0", false},
    };
    Players(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " state " + std::to_string(c.state));
        SetGameType(c.type);
        gameLocal.serverInfo.Set("si_suddenDeathRestart", c.suddenDeathRestart);
        // Puts the state that normally comes before the tested one in place directly, without the
        // effects of entering it. NewState then makes the only real transition: countdown to game
        // on, or game on to sudden death.
        State()->currentState = c.state == GAMESTATE_GAMEON ? GAMESTATE_COUNTDOWN : GAMESTATE_GAMEON;
        net.Clear();
        State()->NewState(c.state);
        int mapCheck = -1;
        std::vector<int> populates;
        // Order is judged by position in net.sent. mapCheck keeps the index of the first broadcast
        // map check, or -1 if there is none, and populates collects the index of every instance
        // message.
        for (int i = 0; i < static_cast<int>(net.sent.size()); i++) {
            const auto& sent = net.sent[i];
            if (mapCheck < 0 && sent.target == -1 && sent.bytes == std::vector<uint8_t>{GAMEMSG_MAP_CHECK, 0}) {
                mapCheck = i;
            }
            if (!sent.bytes.empty() && sent.bytes[0] == GAMEMSG_SET_INSTANCE) populates.push_back(i);
        }
        // The control case: with si_suddenDeathRestart at 0, sudden death restarts nothing, so
        // neither kind of message may appear and there is no order to compare.
        if (!c.restarts) {
            EXPECT_EQ(mapCheck, -1);
            EXPECT_TRUE(populates.empty());
            continue;
        }
        ASSERT_GE(mapCheck, 0);
        // One instance message for each of the two players. Without this check the loop below
        // would pass on an empty list.
        ASSERT_EQ(populates.size(), 2u);
        for (int i : populates) EXPECT_LT(mapCheck, i);
    }
}

// SendState compares the state with previousState and stays silent when they agree. The server
// reads its own broadcast back, which brings that copy up to date; a message for a single client
// must leave the copy alone.
TEST_F(GameStateTest, SendStateSendsOnlyChangesToAllAndEverythingToANewClient) {
    SetGameType("DM");
    State()->Run();
    State()->SendState(ServerSenderToAll(), -1);
    auto sent = MatchMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, -1);
    std::vector<uint8_t> expected{GAMEMSG_MATCH_STATE};
    for (uint8_t b : Header(1, GAMESTATE_WARMUP, 0, 0)) expected.push_back(b);
    EXPECT_EQ(sent[0].bytes, expected);
    // The broadcast was read back: the copy caught up and nothing changed since.
    EXPECT_EQ(State()->previousState->currentState, GAMESTATE_WARMUP);
    net.Clear();
    State()->SendState(ServerSenderToAll(), -1);
    EXPECT_TRUE(MatchMessages().empty());

    // A client entering gets it all, however unchanged, and the copy is kept.
    State()->nextState = GAMESTATE_GAMEON;
    // All four bytes of this time differ, so a field written too narrow would show in the
    // comparison.
    State()->nextStateTime = 0x12345678;
    State()->SendInitialState(ServerSenderToClient(3), 3);
    sent = MatchMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 3);
    expected = {GAMEMSG_MATCH_STATE};
    for (uint8_t b : Header(1, GAMESTATE_WARMUP, GAMESTATE_GAMEON, 0x12345678)) expected.push_back(b);
    EXPECT_EQ(sent[0].bytes, expected);
    // The copy still has the old next state, although client 3 already knows the new one. If the
    // initial state had updated the copy, the following broadcast would find no difference and the
    // clients already in the game would not hear of the change.
    EXPECT_EQ(State()->previousState->nextState, 0);
    // The next broadcast still sees the change.
    net.Clear();
    State()->SendState(ServerSenderToAll(), -1);
    EXPECT_EQ(MatchMessages().size(), 1u);
}

TEST_F(GameStateTest, ReceivedStatesOfAnotherTypeOrCutShortAreIgnored) {
    SetGameType("Team DM");
    BecomeClient();
    Receive(Header(1, GAMESTATE_GAMEON, 0, 0));
    EXPECT_EQ(State()->currentState, GAMESTATE_INACTIVE);
    EXPECT_TRUE(Warned("client gametype (3) is out of sync with server (1)"));
    // Four bytes hold the type, state and next state whole but only one of the four bytes of the
    // time. The state must still be inactive afterwards, so a message is not applied in part.
    std::vector<uint8_t> shortMessage = Header(3, GAMESTATE_GAMEON, 0, 0);
    shortMessage.resize(4);
    Receive(shortMessage);
    EXPECT_EQ(State()->currentState, GAMESTATE_INACTIVE);
    // A complete message of the right type is taken over even with no player entities. Both the
    // state and its previous copy move on, and only the reaction is left out, with a warning.
    Receive(Header(3, GAMESTATE_GAMEON, GAMESTATE_GAMEREVIEW, 5000));
    EXPECT_EQ(State()->currentState, GAMESTATE_GAMEON);
    EXPECT_EQ(State()->nextStateTime, 5000);
    EXPECT_EQ(State()->previousState->currentState, GAMESTATE_GAMEON);
    // No local player: nothing to react with, and said so.
    EXPECT_TRUE(Warned("wzGameState::GameStateChanged() - NULL local player"));
}

TEST_F(GameStateTest, CountdownSoundsOnlyWhenTheClientSawTheCountdownBegin) {
    Players(1);
    SetGameType("DM");
    BecomeClient();
    gameLocal.gameTime = 50000;
    // The first state this client hears of is already the countdown.
    Receive(Header(1, GAMESTATE_COUNTDOWN, GAMESTATE_GAMEON, 54000));
    EXPECT_TRUE(Announcements().empty());

    // Hearing of warmup first gives the client a state from which it can see the countdown begin.
    Receive(Header(1, GAMESTATE_WARMUP, 0, 0));
    Receive(Header(1, GAMESTATE_COUNTDOWN, GAMESTATE_GAMEON, 60000));
    // Sound 15 comes at the current time, 50000. Sounds 2, 1 and 0 count back from the start at
    // 60000 by 3000, 2000 and 1000 ms.
    const std::vector<std::pair<int, int>> expected{{15, 50000}, {2, 57000}, {1, 58000}, {0, 59000}};
    EXPECT_EQ(Announcements(), expected);
    // The same state again changes nothing.
    Receive(Header(1, GAMESTATE_COUNTDOWN, GAMESTATE_GAMEON, 60000));
    EXPECT_EQ(Announcements(), expected);

    // A start time at the bottom of the range counts back without wrapping.
    Receive(Header(1, GAMESTATE_WARMUP, 0, 0));
    // In 32-bit arithmetic INT32_MIN - 1000 would wrap to 2147482648. That is about 2.1e9, which
    // the bound of 1.0e9 below catches, while the genuine times in this test stay near 60000.
    Receive(Header(1, GAMESTATE_COUNTDOWN, GAMESTATE_GAMEON, INT32_MIN));
    // (Times in the past are refused; a wrapped count would land far in the future instead.)
    for (int i = 0; i < Match().announcerQueue.Num(); i++) EXPECT_LT(Match().announcerQueue[i].time, 1.0e9f);

    // One 16 ms step past the scheduled start. The sounds for game on and sudden death are queued
    // for the current time, not for the 60000 announced earlier.
    gameLocal.gameTime = 60016;
    Receive(Header(1, GAMESTATE_GAMEON, 0, 0));
    EXPECT_EQ(Announcements().back(), std::make_pair(5, 60016));
    Receive(Header(1, GAMESTATE_SUDDENDEATH, 0, 0));
    EXPECT_EQ(Announcements().back(), std::make_pair(6, 60016));
    // The review opens the summary.
    Match().buyingActive = true;
    // buyingActive was set by hand just before, so finding it false shows that the review ended
    // the buying. The menu is only requested here: nextMenu names it and the session command asks
    // the engine to open it.
    Receive(Header(1, GAMESTATE_GAMEREVIEW, 0, 0));
    EXPECT_FALSE(Match().buyingActive);
    EXPECT_EQ(Match().nextMenu, 3);
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "game_startmenu");
}

TEST_F(GameStateTest, TheSummaryOfTheLastMatchClosesAsTheNextOneStarts) {
    Players(1);
    SetGameType("DM");
    BecomeClient();
    Receive(Header(1, GAMESTATE_GAMEON, 0, 0));
    Receive(Header(1, GAMESTATE_GAMEREVIEW, 0, 0));
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "game_startmenu");
    // The engine opened it.
    Match().currentMenu = hxMultiplayerGame::MENU_SUMMARY;
    Match().nextMenu = 0;
    // Each pass goes back to the review first, so that both ways out of it, to warmup and straight
    // to game on, start with the summary open.
    for (int next : {GAMESTATE_WARMUP, GAMESTATE_GAMEON}) {
        SCOPED_TRACE(next);
        Receive(Header(1, GAMESTATE_GAMEREVIEW, 0, 0));
        Match().currentMenu = hxMultiplayerGame::MENU_SUMMARY;
        // The review itself has just issued the same command. Emptying it here makes sure that the
        // one found below comes from leaving the review.
        gameLocal.sessionCommand = "";
        Receive(Header(1, next, 0, 0));
        // The engine's menu toggle closes it.
        EXPECT_STREQ(gameLocal.sessionCommand.Text(), "game_startmenu");
        // The reaction asks for the toggle but does not change currentMenu itself, and no engine
        // runs here to act on the command. That is also why the test sets the menu by hand in each
        // pass.
        EXPECT_EQ(Match().currentMenu, hxMultiplayerGame::MENU_SUMMARY);
    }
    // A new match with no menu open opens none.
    Match().currentMenu = 0;
    gameLocal.sessionCommand = "";
    Receive(Header(1, GAMESTATE_COUNTDOWN, GAMESTATE_GAMEON, 60000));
    Receive(Header(1, GAMESTATE_GAMEON, 0, 0));
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "");
}

TEST_F(GameStateTest, ReviewSendsTheStatisticsThenTheNextGameReturnsToWarmup) {
    // Nobody ready: the new warmup stays.
    gameLocal.serverInfo.Set("si_useReady", "1");
    Players(2);
    SetGameType("DM");
    State()->Run();
    // Set to values other than the defaults so that the checks after NewState show the review
    // clearing them.
    players[0]->ready = true;
    players[0]->buyCarryOver = 3;
    State()->NewState(GAMESTATE_GAMEREVIEW);
    ASSERT_GT(statManagerLocal.statQueue.Num(), 0);
    EXPECT_EQ(statManagerLocal.statQueue[statManagerLocal.statQueue.Num() - 1].stat->type, STAT_END_GAME);
    EXPECT_FALSE(players[0]->ready);
    EXPECT_EQ(players[0]->buyCarryOver, 0);
    EXPECT_TRUE(players[0]->spectating);
    // The first frame in the review sends the statistics and schedules the next game; NewState
    // alone only added the end-game record to the queue.
    State()->Run();
    EXPECT_EQ(AllStatsMessages(), 1);
    EXPECT_EQ(State()->nextState, GAMESTATE_NEXTGAME);
    EXPECT_EQ(State()->nextStateTime, gameLocal.gameTime + 2000);
    // One 16 ms step more than the pause of 2000 ms, since a scheduled change needs a time later
    // than its own. The statistics count below is still 1, so the frames spent in the review did
    // not send them again.
    RunFor(2016);
    // Next game on the same map (no cycle): warmup again.
    EXPECT_EQ(State()->currentState, GAMESTATE_WARMUP);
    EXPECT_EQ(AllStatsMessages(), 1);
}

TEST_F(GameStateTest, AMapCycleMovesTheNextGameToAnotherMap) {
    SetGameType("DM");
    si_map.SetString("mp/duel");
    si_mapCycle.SetString("mp/duel;mp/boxroom");
    // An empty file is enough to make the second map of the cycle exist for the test.
    TestFileSystem().Put("maps/mp/boxroom.map", "");
    State()->currentState = GAMESTATE_NEXTGAME;
    State()->Run();
    // With another map to go to, the state stays in next game; with no cycle it would return to
    // warmup, as the review test shows.
    EXPECT_EQ(State()->currentState, GAMESTATE_NEXTGAME);
    EXPECT_STREQ(si_map.StringValue(), "mp/boxroom");
}

TEST_F(GameStateTest, AfterEightHoursTheNextGameIsTheNextMap) {
    const struct {
        int serverTime;
        int state;
        const char* command;
    } cases[] = {{28800000, GAMESTATE_WARMUP, ""}, {28800001, GAMESTATE_NEXTGAME, "nextMap"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverTime);
        SetGameType("DM");
        gameLocal.sessionCommand.SetEmpty();
        // The limit is measured on the network's server time, which is set apart from gameTime.
        net.serverTime = c.serverTime;
        State()->currentState = GAMESTATE_NEXTGAME;
        State()->Run();
        EXPECT_EQ(State()->currentState, c.state);
        EXPECT_STREQ(gameLocal.sessionCommand.Text(), c.command);
    }
}

// Unlike Receive, this enters through the client's general message handler. The number in front
// must therefore be consumed there and the remaining 7 bytes passed on unchanged.
TEST_F(GameStateTest, MessageTwentyOneReachesTheMatchStateOfAClient) {
    SetGameType("DM");
    std::vector<uint8_t> bytes{GAMEMSG_MATCH_STATE};
    for (uint8_t b : Header(1, GAMESTATE_COUNTDOWN, GAMESTATE_GAMEON, 9000)) bytes.push_back(b);
    hxBitMsg msg;
    msg.Init(bytes.data(), int32_t(bytes.size()));
    msg.curSize = int32_t(bytes.size());
    msg.BeginReading();
    gameLocal.ClientHandleReliableMessage(0, &msg);
    EXPECT_EQ(State()->currentState, GAMESTATE_COUNTDOWN);
    EXPECT_EQ(State()->nextState, GAMESTATE_GAMEON);
    EXPECT_EQ(State()->nextStateTime, 9000);
}

TEST_F(GameStateTest, AClientOrViewerThatEntersGetsTheWholeStateLast) {
    SetGameType("DM");
    State()->Run();
    // After this broadcast the previous copy equals the state, so a message of changes alone would
    // have nothing to say. Whoever enters must get the state all the same.
    State()->SendState(ServerSenderToAll(), -1);
    const struct {
        const char* kind;
        std::function<void()> enter;
    } cases[] = {{"server", [] { gameLocal.ServerSendInitialMessages(2); }},
                 {"repeater", [] { gameLocal.RepeaterSendInitialMessages(1); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        net.Clear();
        c.enter();
        ASSERT_FALSE(net.sent.empty());
        const auto& last = net.sent.back();
        EXPECT_EQ(last.kind, c.kind);
        // The message number and the 7 bytes of Header. The assertion also guards the indexing
        // below.
        ASSERT_EQ(last.bytes.size(), 8u);
        EXPECT_EQ(last.bytes[0], GAMEMSG_MATCH_STATE);
        EXPECT_EQ(last.bytes[2], GAMESTATE_WARMUP);
    }
}

TEST_F(GameStateTest, SpectatingWithIntentClearsTheScore) {
    Players(1);
    SetGameType("DM");
    const struct {
        bool spectating, wantSpectate;
        int score;
    } cases[] = {{true, true, 0}, {true, false, 4}, {false, true, 4}};
    // The score goes back to 4 before each case. It is cleared only when the player both spectates
    // and wants to; a player made to spectate, or one still waiting to, keeps it.
    for (const auto& c : cases) {
        Match().playerState[0].fragCount = 4;
        players[0]->spectating = c.spectating;
        players[0]->wantSpectate = c.wantSpectate;
        State()->PlayerSpectates(players[0]);
        EXPECT_EQ(Match().playerState[0].fragCount, c.score) << c.spectating << c.wantSpectate;
    }
}

TEST_F(GameStateTest, DemoRecordsCountTheirBytesAndBadCountsAreRefused) {
    SetGameType("Team DM");
    State()->currentState = GAMESTATE_GAMEON;
    State()->nextState = GAMESTATE_GAMEREVIEW;
    State()->nextStateTime = 70000;
    hxFile_Memory file("demo");
    State()->WriteDemoState(&file);
    // A 32-bit little-endian count of 7 bytes, then the header.
    ASSERT_EQ(file.Length(), 4 + 7);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes + 4, bytes + 11), Header(3, GAMESTATE_GAMEON, GAMESTATE_GAMEREVIEW, 70000));

    // Played back on a fresh state of the same type.
    std::vector<char> record(file.GetDataPtr(), file.GetDataPtr() + file.Length());
    // The record was copied out first, and this replaces the state that wrote it, so the values
    // read back can only come from the demo.
    SetGameType("Team DM");
    hxFile_Memory playback("demo");
    playback.SetData(record.data(), int(record.size()));
    State()->ReadDemoState(&playback);
    EXPECT_EQ(State()->currentState, GAMESTATE_GAMEON);
    EXPECT_EQ(State()->nextStateTime, 70000);

    const struct {
        int32_t count;
        int extra;   // bytes behind the count
    } bad[] = {{-1, 8}, {8193, 9000}, {20, 4}};
    // Each count fails for its own reason: -1 is negative, 8193 has 9000 bytes behind it and so is
    // refused for its size alone, and 20 has only 4 bytes behind it. A refusal must leave the
    // fresh state inactive.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.count);
        SetGameType("Team DM");
        TestCommon().Clear();
        std::vector<char> data(4 + size_t(c.extra), 1);
        // Writes the count in little-endian order, lowest byte first: 8193 is 0x2001 and becomes
        // 01 20 00 00. The cast to unsigned turns -1 into four bytes of FF.
        for (int i = 0; i < 4; i++) data[size_t(i)] = char(uint32_t(c.count) >> (8 * i));
        hxFile_Memory corrupt("demo");
        corrupt.SetData(data.data(), int(data.size()));
        State()->ReadDemoState(&corrupt);
        EXPECT_EQ(State()->currentState, GAMESTATE_INACTIVE);
        EXPECT_TRUE(Warned("network demo refused")) << c.count;
    }
}

TEST_F(GameStateTest, WithReadyRequiredWarmupWaitsForForcedReadyAndTheReviewClearsIt) {
    Players(2);
    SetGameType("DM");
    gameLocal.serverInfo.Set("si_useReady", "1");
    State()->Run();
    // The second Run is the one that checks for readiness. Two players are in the game, so only
    // the missing ready signal holds warmup back.
    State()->Run();
    ASSERT_EQ(State()->currentState, GAMESTATE_WARMUP);
    Match().ServerForceReady();
    State()->Run();
    ASSERT_EQ(State()->currentState, GAMESTATE_COUNTDOWN);
    // Ready as the user info says it counts too.
    for (int i = 0; i < 2; i++) EXPECT_TRUE(players[i]->CountsAsReady()) << i;

    State()->NewState(GAMESTATE_GAMEREVIEW);
    for (int i = 0; i < 2; i++) EXPECT_FALSE(players[i]->CountsAsReady()) << i;
    // The review clears readiness but does not block it: the flag from the user info, set
    // afterwards, counts again on its own.
    players[1]->isReady = true;
    EXPECT_TRUE(players[1]->CountsAsReady());
}

// Message 7 restarts the client's map; the match that follows must still read the server's states.
TEST_F(GameStateTest, AClientsMapRestartKeepsItsGameTypeAndReadsTheNextState) {
    Players(2);
    SetGameType("DM");
    BecomeClient();
    gameLocal.MapRestartChecked(-1);
    EXPECT_EQ(gameLocal.gameType, 1);
    ASSERT_NE(State(), nullptr);
    // The message names type 1. Had the restart changed the client's type, this state would be
    // ignored with the out of sync warning, as in the test of foreign types above.
    Receive(Header(1, GAMESTATE_GAMEON, 0, 0));
    EXPECT_EQ(State()->currentState, GAMESTATE_GAMEON);
    EXPECT_FALSE(Warned("out of sync"));
}

// The server info may name a game type the server has not loaded (refused for its map, or waiting
// for the map change); the server's in-place restart keeps its own, so the client keeps its too.
TEST_F(GameStateTest, AClientsMapRestartKeepsItsGameTypeOverOneTheServerHasNotLoaded) {
    const struct {
        const char* running;
        const char* served;
        int type;
    } cases[] = {
        {"Tourney", "DeadZone", hxMultiplayerGame::GAME_TOURNEY},
        {"Team DM", "CTF", 3},
        {"DM", "singleplayer", 1},
    };
    Players(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.running) + " served as " + c.served);
        // Warnings pile up over the cases; clearing them ties the check at the end of the pass to
        // this case.
        TestCommon().warnings.clear();
        // The previous pass left the client role behind. The running type is loaded in the server
        // role, as a match would begin, before BecomeClient switches again.
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        SetGameType(c.running);
        ASSERT_EQ(gameLocal.gameType, c.type);
        BecomeClient();
        // Changed only after the running type is loaded, so the server info and the loaded game
        // disagree at the moment of the restart.
        gameLocal.serverInfo.Set("si_gameType", c.served);
        gameLocal.MapRestartChecked(-1);
        EXPECT_EQ(gameLocal.gameType, c.type);
        ASSERT_NE(State(), nullptr);
        // The server goes on sending its running type. For Team DM served as CTF that is 3, and a
        // client that had followed the server info would refuse the message and stay out of the
        // game.
        Receive(Header(c.type, GAMESTATE_GAMEON, 0, 0));
        EXPECT_EQ(State()->currentState, GAMESTATE_GAMEON);
        EXPECT_FALSE(Warned("out of sync"));
    }
}

}  // namespace
