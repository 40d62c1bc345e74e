// The statistics manager: its lifecycle, queue queries, messages 22 and 23 and the reliable
// dispatch that reads them.
#include "tests/matchmod/mp/StatsFixture.h"

#include "framework/console/CmdSystem.h"

namespace {

// The helpers search the messages the test network recorded, whose first byte is the message
// number. Tests capture such bytes, change the manager's figures and feed the bytes back, so one
// manager plays both server and client.
class StatManagerTest : public StatsFixture {
protected:
    // The last message of the number sent, or empty.
    std::vector<uint8_t> LastSent(int number) const {
        // Walks from the end so that the newest message of that number wins. Empty messages are
        // passed over before their first byte is read.
        for (auto it = net.sent.rbegin(); it != net.sent.rend(); ++it) {
            if (!it->bytes.empty() && it->bytes[0] == number) return it->bytes;
        }
        return {};
    }
    int Sent(int number) const {
        int count = 0;
        for (const auto& sent : net.sent) count += !sent.bytes.empty() && sent.bytes[0] == number;
        return count;
    }
};

}  // namespace

TEST_F(StatManagerTest, FindRecentStatsIsNewestFirstAndBounded) {
    KillWith(0, 1, MACHINEGUN);   // time 1000
    Advance(100);
    KillWith(2, 0, MACHINEGUN);
    Advance(100);
    KillWith(0, 2, RAILGUN);      // time 1200
    Advance(100);
    KillWith(0, 1, ROCKET);       // time 1300

    // The entries start as null, so a slot the query did not fill can be recognised. Player 0
    // killed at 1000, 1200 and 1300; with room for two the newest two are returned, and the kill
    // at 1100 is left out because it is player 2's.
    wzStat* found[4] = {};
    stats().FindRecentStats(0, STAT_KILL, 0, 2, found);
    ASSERT_NE(found[0], nullptr);
    ASSERT_NE(found[1], nullptr);
    EXPECT_EQ(found[0]->time, 1300);
    EXPECT_EQ(found[1]->time, 1200);
    EXPECT_EQ(found[2], nullptr) << "the maximum holds";

    wzStat* all[4] = {};
    // Player -1 matches any player, so the kill at 1100 is now included. The start time is
    // inclusive: a record of exactly 1100 is still returned.
    stats().FindRecentStats(-1, STAT_KILL, 1100, 4, all);
    EXPECT_EQ(all[0]->time, 1300);
    EXPECT_EQ(all[2]->time, 1100);
    EXPECT_EQ(all[3], nullptr) << "the record of 1000 is older than the time asked";

    wzStat* none[1] = {};
    // One millisecond after the newest record nothing matches, and the output stays null.
    stats().FindRecentStats(-1, STAT_KILL, 1301, 1, none);
    EXPECT_EQ(none[0], nullptr);
}

TEST_F(StatManagerTest, KillsWithoutAPlayerAttacker) {
    // An attacker that is an entity but not a player: the victim gets a death, but there is
    // neither a kill record nor a suicide.
    hxEntity* monster = Spawn<hxEntity>({});
    ASSERT_NE(monster, nullptr);
    stats().Kill(players[1], monster, 16);
    EXPECT_EQ(stats().playerStats[1].deaths, 1);
    EXPECT_EQ(stats().playerStats[1].suicides, 0);
    EXPECT_EQ(stats().statQueue[stats().statQueue.Num() - 1].stat->type, STAT_DEATH) << "only the death";

    // Without any attacker the death counts as the victim's own doing, and the kill record names
    // player 1 as both killer and victim.
    stats().Kill(players[1], nullptr, 16);
    const wzStat* last = stats().statQueue[stats().statQueue.Num() - 1].stat;
    // An ASSERT, because the cast to wzStatKill below is valid only for a record of this type.
    ASSERT_EQ(last->type, STAT_KILL);
    EXPECT_EQ(last->playerNum, 1);
    EXPECT_EQ(static_cast<const wzStatKill*>(last)->victimNum, 1);
    EXPECT_EQ(stats().playerStats[1].suicides, 1);
    delete monster;
}

TEST_F(StatManagerTest, WarmupStatisticsGoWhenTheGameStarts) {
    KillWith(0, 1, MACHINEGUN);
    EXPECT_EQ(stats().playerStats[0].kills, 1);
    EXPECT_EQ(stats().statQueue.Num(), 3);   // begin game, death, kill
    // Game on starts the statistics again, as warmup did.
    stats().Init();
    // Init has emptied the counters and the queue, so the record added here is the only one left.
    stats().BeginGame();
    EXPECT_EQ(stats().playerStats[0].kills, 0);
    ASSERT_EQ(stats().statQueue.Num(), 1);
    EXPECT_EQ(stats().statQueue[0].stat->type, STAT_BEGIN_GAME);
    // The queue's growth step of 1024 must hold after Init has emptied the queue.
    EXPECT_EQ(stats().statQueue.GetGranularity(), 1024);
}

TEST_F(StatManagerTest, ShowInGameStatsIsRegisteredOnceAndGoesWithShutdown) {
    TestCommon().Clear();
    stats().Init();
    // A second Init without a Shutdown between must not register the command again, or the console
    // would print that it is already defined.
    stats().Init();
    stats().BeginGame();
    EXPECT_EQ(TestCommon().printed.find("already defined"), std::string::npos);
    // CMDMODE_NOW runs the command before the call returns, so its output can be checked on the
    // next line.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "ShowInGameStats");
    EXPECT_NE(TestCommon().printed.find("{1, 1000} \n"), std::string::npos) << TestCommon().printed;
    stats().Shutdown();
    // The earlier output contains the text searched for below, so it has to be cleared before the
    // command is tried again.
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "ShowInGameStats");
    EXPECT_EQ(TestCommon().printed.find("{1, "), std::string::npos);
    // Shutdown removed the command, so this Init can register it once more without a complaint.
    stats().Init();
    EXPECT_EQ(TestCommon().printed.find("already defined"), std::string::npos);
}

TEST_F(StatManagerTest, OnePlayersStatisticsTravelWithMessage22) {
    wzPlayerStats& sent = stats().playerStats[2];
    sent.weaponShots[RAILGUN] = 12;
    sent.weaponHits[RAILGUN] = 7;
    sent.weaponShots[15] = 70000;   // beyond 16 bits: truncated on the wire
    sent.inGameAwards[IGA_IMPRESSIVE] = 3;
    sent.endGameAwards.Append(EGA_ACCURACY);
    sent.endGameAwards.Append(EGA_NO_KILLS);
    // Kills and deaths are held to 0 to 999 for sending: 1200 arrives as 999 and the -4 deaths as
    // 0. Each then fits its field of ten bits, which ends at 1023.
    sent.kills = 1200;
    sent.deaths = -4;
    stats().SendStat(1, 2);
    std::vector<uint8_t> bytes = LastSent(GAMEMSG_PLAYER_STATS);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(net.sent.back().target, 1);

    // Empties the sender's figures, so that the values checked below can only have come from the
    // message.
    stats().Shutdown();
    gameLocal.gameTime = 5000;
    Received in(bytes);
    // ReceiveStat expects the message number to have been read already, as the dispatch does
    // before calling it.
    in.msg.ReadBits(8);
    stats().ReceiveStat(in.msg);
    const wzPlayerStats& got = stats().playerStats[2];
    EXPECT_EQ(got.weaponShots[RAILGUN], 12);
    EXPECT_EQ(got.weaponHits[RAILGUN], 7);
    // The low 16 bits of 70000 are 70000 - 65536 = 4464, which is below 32768 and so stays
    // positive when read as a signed value.
    EXPECT_EQ(got.weaponShots[15], int(int16_t(70000 & 0xffff)));
    EXPECT_EQ(got.inGameAwards[IGA_IMPRESSIVE], 3);
    ASSERT_EQ(got.endGameAwards.Num(), 2);
    EXPECT_EQ(got.endGameAwards[1], EGA_NO_KILLS);
    EXPECT_EQ(got.kills, 999);
    EXPECT_EQ(got.deaths, 0);
    // The time is the receiver's own clock when the message is read.
    EXPECT_EQ(got.lastUpdateTime, 5000);
    // The last fields are ten bits wide and need not end on a byte, so up to seven bits of padding
    // may be left.
    EXPECT_EQ(in.msg.GetRemainingReadBits() < 8, true) << "the whole block was read";
}

TEST_F(StatManagerTest, Message22RequestsAreCheckedAndRateLimited) {
    const size_t before = net.sent.size();
    // Client numbers run from 0 to 31, so 32 is the first invalid one. It gets a warning and no
    // answer.
    stats().SendStat(1, 32);
    EXPECT_EQ(net.sent.size(), before);
    EXPECT_TRUE(std::any_of(TestCommon().warnings.begin(), TestCommon().warnings.end(), [](const std::string& w) {
        return w.find("Stats requested for invalid client num '32'") != std::string::npos;
    }));
    // Six requests at the same moment: the first four are answered and the other two are dropped
    // without being kept for later.
    for (int i = 0; i < 6; i++) stats().SendStat(1, 0);
    EXPECT_EQ(Sent(GAMEMSG_PLAYER_STATS), 4) << "four answers a second";
    stats().SendStat(2, 0);
    EXPECT_EQ(Sent(GAMEMSG_PLAYER_STATS), 5) << "each client has its own allowance";
    // At 999 ms the allowance is still used up; one millisecond later, at a full second, client 1
    // is answered again.
    Advance(999);
    stats().SendStat(1, 0);
    EXPECT_EQ(Sent(GAMEMSG_PLAYER_STATS), 5);
    Advance(1);
    stats().SendStat(1, 0);
    EXPECT_EQ(Sent(GAMEMSG_PLAYER_STATS), 6);
}

TEST_F(StatManagerTest, TheServerAnswersARequestFromTheDispatch) {
    uint8_t buffer[16];
    hxBitMsg request;
    request.Init(buffer, sizeof(buffer));
    request.BeginWriting();
    request.WriteBits(GAMEMSG_PLAYER_STATS, 8);
    request.WriteBits(1, 8);
    // Client 2 asks for the statistics of client 1. The answer must go to the one who asked, while
    // its second byte names the one asked about.
    gameLocal.ServerProcessClientReliableMessage(2, &request);
    ASSERT_EQ(Sent(GAMEMSG_PLAYER_STATS), 1);
    EXPECT_EQ(net.sent.back().target, 2);
    EXPECT_EQ(LastSent(GAMEMSG_PLAYER_STATS)[1], 1);
}

TEST_F(StatManagerTest, AllStatisticsWithMessage23) {
    stats().playerStats[0].kills = 3;
    stats().playerStats[1].weaponShots[1] = 9;
    stats().playerStats[1].endGameAwards.Append(EGA_MOST_SUICIDES);
    stats().SendAllStats(-1);
    const std::vector<uint8_t> bytes = LastSent(GAMEMSG_ALL_STATS);
    // One byte of message number and four bytes of player mask. Slots 0, 1 and 2 set the bits 1 +
    // 2 + 4 = 0x07 in the lowest byte, which comes first.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[1], 0x07) << "the three players' bits";
    EXPECT_EQ(bytes[2] | bytes[3] | bytes[4], 0);

    // A client with other numbers takes the server's.
    stats().playerStats[0].kills = 50;
    // Slot 5 had no player when the message was written, so its mask bit is clear and nothing
    // about it is in the message.
    stats().playerStats[5].kills = 8;
    stats().playerStats[5].endGameAwards.Append(EGA_ACCURACY);
    Advance(500);
    Received in(bytes);
    in.msg.ReadBits(8);
    stats().ReceiveAllStats(in.msg);
    EXPECT_EQ(stats().playerStats[0].kills, 3);
    EXPECT_EQ(stats().playerStats[1].weaponShots[1], 9);
    ASSERT_EQ(stats().playerStats[1].endGameAwards.Num(), 1);
    EXPECT_EQ(stats().playerStats[5].kills, 0) << "a slot without a player is cleared";
    EXPECT_EQ(stats().playerStats[5].endGameAwards.Num(), 1) << "but keeps its end-game awards";
    // The time is set for every slot, including those the message carried no figures for.
    for (const wzPlayerStats& s : stats().playerStats) EXPECT_EQ(s.lastUpdateTime, gameLocal.gameTime);
}

TEST_F(StatManagerTest, AnEmptyMaskClearsCountersAndKeepsAwardLists) {
    for (wzPlayerStats& s : stats().playerStats) {
        s.kills = 4;
        s.damageDealt = 100;
        s.inGameAwards[IGA_CAPTURE] = 2;
        s.endGameAwards.Append(EGA_HUNDRED_KILLS);
    }
    uint8_t buffer[8];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // A mask of 32 clear bits is the whole message, as player data follows only for the bits that
    // are set.
    msg.WriteBits(0, 32);
    msg.BeginReading();
    stats().ReceiveAllStats(msg);
    for (const wzPlayerStats& s : stats().playerStats) {
        EXPECT_EQ(s.kills + s.damageDealt + s.inGameAwards[IGA_CAPTURE], 0);
        EXPECT_EQ(s.endGameAwards.Num(), 1);
    }
}

TEST_F(StatManagerTest, ReceivedEndGameAwardsOutsideTheKindsAreDropped) {
    uint8_t buffer[256];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // A block written by hand in the order the reader expects: client number, weapon counters,
    // in-game awards, the end-game list with its length first, then deaths and kills. A change to
    // the format has to be repeated here.
    msg.WriteBits(3, 8);
    // A negative width marks a signed field, here of 16 bits.
    for (int i = 0; i < 32; i++) msg.WriteBits(0, -16);
    for (int i = 0; i < 10; i++) msg.WriteBits(0, 8);
    // Kinds 1 and 10 are the ends of the valid range, 0 and 11 lie just outside it, and 255 is the
    // largest a byte can hold. The dropped kinds must still be read, or the deaths and kills after
    // them would be taken from the wrong bits.
    const int kinds[] = {0, 1, 10, 11, 255};
    msg.WriteBits(5, 8);
    for (int kind : kinds) msg.WriteBits(kind, 8);
    msg.WriteBits(2, 10);
    msg.WriteBits(6, 10);
    msg.BeginReading();
    stats().ReceiveStat(msg);
    const wzPlayerStats& got = stats().playerStats[3];
    ASSERT_EQ(got.endGameAwards.Num(), 2);
    EXPECT_EQ(got.endGameAwards[0], 1);
    EXPECT_EQ(got.endGameAwards[1], 10);
    EXPECT_EQ(got.deaths, 2);
    EXPECT_EQ(got.kills, 6);
}

TEST_F(StatManagerTest, TheClientsDispatchReadsTheStatisticsMessages) {
    stats().playerStats[1].kills = 7;
    stats().SendAllStats(-1);
    const std::vector<uint8_t> all = LastSent(GAMEMSG_ALL_STATS);
    // Zeroed after sending, so that the 7 expected below must have come through the dispatch.
    stats().playerStats[1].kills = 0;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    Received in(all);
    // The message number is left unread here, because the dispatch reads it to choose the handler.
    gameLocal.ClientHandleReliableMessage(0, &in.msg);
    EXPECT_EQ(stats().playerStats[1].kills, 7);
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(StatManagerTest, AllStatisticsAtTheReviewOpenTheSummary) {
    const struct {
        int state;
        const char* command;
    } cases[] = {{GAMESTATE_GAMEON, ""}, {GAMESTATE_GAMEREVIEW, "game_startmenu"}};
    stats().SendAllStats(-1);
    const std::vector<uint8_t> all = LastSent(GAMEMSG_ALL_STATS);
    // Both rows receive the same bytes, so the match state alone decides whether the command is
    // set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Emptied for each row, so that a command found afterwards was set by that row's message.
        gameLocal.sessionCommand.SetEmpty();
        match().GameState()->currentState = c.state;
        Received in(all);
        in.msg.ReadBits(8);
        stats().ReceiveAllStats(in.msg);
        EXPECT_STREQ(gameLocal.sessionCommand.Text(), c.command);
    }
}

TEST_F(StatManagerTest, ConnectingRecordsTheClientAndDroppingClearsItsStatistics) {
    gameLocal.ServerClientConnect(6, "");
    const wzStat* last = stats().statQueue[stats().statQueue.Num() - 1].stat;
    EXPECT_EQ(last->type, STAT_CLIENT_CONNECT);
    EXPECT_EQ(last->playerNum, 6);
    // A drop clears the end-game awards as well, unlike message 23, which keeps them for a slot
    // without a player.
    stats().playerStats[6].kills = 3;
    stats().playerStats[6].endGameAwards.Append(EGA_NO_KILLS);
    gameLocal.ServerClientDrop(6);
    EXPECT_EQ(stats().playerStats[6].kills, 0);
    EXPECT_EQ(stats().playerStats[6].endGameAwards.Num(), 0);
}
