// Awards: counting and cash on the server, message 24, the notices and their queue on a
// client, the end-game awards and the statistics log.
#include "tests/matchmod/mp/StatsFixture.h"

#include "framework/console/CVarSystem.h"
#include "matchmod/mp/TourneyArena.h"
#include "matchmod/player/IconManager.h"

namespace {

// Tests run as the server until BecomeClient is called. Server results are read from the sent
// messages and the counters, client results from HUD 0, the award queue and the icon lists. Icons
// and the log switch live in globals that outlast a test, so they are reset here.
class StatAwardsTest : public StatsFixture {
protected:
    void SetUp() override {
        StatsFixture::SetUp();
        iconManagerLocal.ClearIcons();
    }
    void TearDown() override {
        iconManagerLocal.ClearIcons();
        // Switched off here and not at the end of the log test, so that a test stopped by a failed
        // ASSERT does not leave logging on for the next one.
        cvarSystem->SetCVarBool("com_logMPStats", false);
        StatsFixture::TearDown();
    }
    // Assigns the state field directly, so a test gets the value without going through a change of
    // state.
    void SetState(int state) { match().GameState()->currentState = state; }
    // Message 24 as a client reads it, after its number.
    void Receive(int award, int client) {
        // Award and client take one byte each. A byte can carry kinds and client numbers beyond
        // the valid ones, which the test of ignored awards relies on. The same message object is
        // written and then read, so BeginReading must follow the last write.
        uint8_t buffer[8];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(award, 8);
        msg.WriteBits(client, 8);
        msg.BeginReading();
        stats().ReceiveInGameAward(msg);
    }
    void BecomeClient() {
        // With client 0 as the local one, a message naming client 0 is the viewer's own award and
        // one naming 2 is another player's.
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        gameLocal.localClientNum = 0;
    }
    std::string Shown() const { return huds[0]->state.GetString("ig_award"); }
    int Given() const {
        int count = 0;
        // A running total of the notices shown so far; tests compare it before and after a step
        // instead of resetting it.
        for (const std::string& e : huds[0]->namedEvents) count += e == "giveIGA";
        return count;
    }
    // The log's text with its line ends (CR LF, as the file's Printf writes them) as LF.
    std::string Log() const {
        std::string text = TestFileSystem().Get("StatisticsLog.txt");
        // The search goes on from the same index, because the erase has just moved the LF there.
        // In "a\r\nb" the match is at 1, and afterwards index 1 holds the LF.
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
        return text;
    }
};

}  // namespace

TEST_F(StatAwardsTest, WarmupAwardsAreAnnouncedButNotCountedOrPaid) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    gameLocal.serverInfo.Set("si_buyModeMaxCredits", "1000");
    // The 50 defined here is the cash expected in the game-on row.
    decls.DefineEntity("BuyingGameBalanceConstants", {{"playerCashAward_mpAward_impressive", "50"}});
    const struct {
        int state;
        int counted;
        // The rows separate counting from paying: warmup does neither, game on does both, and the
        // review counts the award but pays nothing.
        float cash;
    } cases[] = {{GAMESTATE_WARMUP, 0, 0.0f}, {GAMESTATE_GAMEON, 1, 50.0f}, {GAMESTATE_GAMEREVIEW, 1, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Init resets the award counters, so each row expects 0 or 1 and not a sum over the rows.
        // Sent messages and cash are outside it and are cleared by hand.
        stats().Init();
        net.sent.clear();
        players[1]->cash = 0.0f;
        SetState(c.state);
        stats().GiveInGameAward(IGA_IMPRESSIVE, 1);
        EXPECT_EQ(Awards(1, IGA_IMPRESSIVE), c.counted);
        EXPECT_EQ(players[1]->cash, c.cash);
        // One message goes out in each of the three states, warmup included. It is an ASSERT
        // because the next two lines index the list.
        ASSERT_EQ(AwardMessages().size(), 1u);
        EXPECT_EQ(AwardMessages()[0], std::make_pair(int(IGA_IMPRESSIVE), 1));
        // Target -1 names no single client; an answer to one client, as from SendStat, carries
        // that client's number.
        EXPECT_EQ(net.sent.back().target, -1);
    }
}

TEST_F(StatAwardsTest, ATourneyArenaInWarmupCountsNoAward) {
    gameLocal.serverInfo.Set("si_gameType", "Tourney");
    // The server info must hold the game type before this call, as the tourney state fetched below
    // depends on it.
    match().SetGameType();
    gameLocal.gameType = 2;
    wzTourneyGameState* tourney = match().TourneyState();
    ASSERT_NE(tourney, nullptr);
    tourney->arenas[0].AddPlayers(players[0], players[1]);
    players[0]->arena = players[1]->arena = 0;
    // The match itself is at game on, so the arena's own state is what makes the difference
    // between the two rows.
    SetState(GAMESTATE_GAMEON);
    const struct {
        int arenaState;
        int counted;
    } cases[] = {{ARENA_STATE_WARMUP, 0}, {ARENA_STATE_GAMEON, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arenaState);
        stats().Init();
        tourney->arenas[0].state = c.arenaState;
        stats().GiveInGameAward(IGA_IMPRESSIVE, 1);
        EXPECT_EQ(Awards(1, IGA_IMPRESSIVE), c.counted);
    }
}

TEST_F(StatAwardsTest, AWarmupNoticeShowsACountOfOne) {
    BecomeClient();
    // Starting from 4 tells the two notices apart: warmup shows 1 and leaves the stored count at
    // 4, while game on shows 4 + 1 = 5.
    stats().localAwardCounts[IGA_EXCELLENT] = 4;
    SetState(GAMESTATE_WARMUP);
    gameLocal.gameTime = 10000;
    Receive(IGA_EXCELLENT, 0);
    EXPECT_EQ(huds[0]->state.GetInt("ig_awards"), 1);
    EXPECT_EQ(stats().localAwardCounts[IGA_EXCELLENT], 4);
    SetState(GAMESTATE_GAMEON);
    // Without this wait the second award would fall within three seconds of the first and be
    // queued, and the HUD would still show 1.
    Advance(3000);
    Receive(IGA_EXCELLENT, 0);
    EXPECT_EQ(huds[0]->state.GetInt("ig_awards"), 5);
    EXPECT_EQ(Shown(), "gfx/mp/awards/excellent");
}

TEST_F(StatAwardsTest, OwnAwardsShowThreeSecondsApartNewestFirst) {
    BecomeClient();
    SetState(GAMESTATE_GAMEON);
    // The clock starts well past the three-second spacing, so the first notice shows at once.
    gameLocal.gameTime = 10000;
    Receive(IGA_IMPRESSIVE, 0);
    EXPECT_EQ(Shown(), "gfx/mp/awards/impressive");
    EXPECT_EQ(Given(), 1);
    Advance(100);
    Receive(IGA_EXCELLENT, 0);
    Advance(100);
    Receive(IGA_RAMPAGE, 0);
    // The awards at 10100 and 10200 came too soon after the one at 10000, so they wait in the
    // queue and no new event is sent to the HUD.
    EXPECT_EQ(Given(), 1);
    ASSERT_EQ(stats().awardQueue.Num(), 2);

    Advance(2799);   // 2999 ms after the first
    stats().CheckAwardQueue();
    EXPECT_EQ(Given(), 1);
    // The clock is now at 13000. Exactly 3000 ms is enough, and the rampage shows first although
    // it was received last.
    Advance(1);
    stats().CheckAwardQueue();
    EXPECT_EQ(Given(), 2);
    EXPECT_EQ(Shown(), "gfx/mp/awards/rampage");
    // Showing a queued notice starts the three seconds again from 13000, so a second check at the
    // same time leaves the remaining award waiting until 16000.
    stats().CheckAwardQueue();
    EXPECT_EQ(Given(), 2);
    Advance(3000);
    stats().CheckAwardQueue();
    EXPECT_EQ(Shown(), "gfx/mp/awards/excellent");
    EXPECT_EQ(stats().awardQueue.Num(), 0);
}

TEST_F(StatAwardsTest, AnotherPlayersAwardShowsAnIconOnlyInTheSameInstance) {
    BecomeClient();
    SetState(GAMESTATE_GAMEON);
    gameLocal.gameTime = 10000;
    // Player 2 is in another instance than the viewer, so his award is dropped entirely: no icon,
    // no queue entry and no notice.
    players[2]->instance = 1;
    Receive(IGA_CAPTURE, 2);
    EXPECT_EQ(iconManagerLocal.iconList[2].Num(), 0);
    EXPECT_EQ(stats().awardQueue.Num(), 0);
    EXPECT_EQ(Given(), 0);
    players[2]->instance = 0;
    Advance(3000);
    Receive(IGA_CAPTURE, 2);
    EXPECT_EQ(iconManagerLocal.iconList[2].Num(), 1);
    EXPECT_EQ(Given(), 0) << "no notice for another player's award";
    // The local counts hold the viewer's own awards, so another player's capture must not raise
    // them.
    EXPECT_EQ(stats().localAwardCounts[IGA_CAPTURE], 0);
}

TEST_F(StatAwardsTest, TheNoticeLightsOneMarkPerAwardUpToNine) {
    BecomeClient();
    SetState(GAMESTATE_GAMEON);
    const struct {
        int before;
        const char* number;
        // The received award is added to the count before it: 8 becomes 9 and lights nine marks
        // without a number, 9 becomes 10 and shows "10" beside a single mark, and 0 becomes 1.
        int lit;
    } cases[] = {{8, "", 9}, {9, "10", 1}, {0, "", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // The first row lights nine marks. Clearing the HUD makes each row read only what its own
        // notice wrote.
        huds[0]->state.Clear();
        stats().localAwardCounts[IGA_IMPRESSIVE] = c.before;
        stats().awardQueue.Clear();
        Advance(3000);
        Receive(IGA_IMPRESSIVE, 0);
        EXPECT_STREQ(huds[0]->state.GetString("ig_award_num"), c.number);
        // The loop goes one past nine, to check that a tenth mark is never lit in these rows.
        for (int i = 1; i <= 10; i++) {
            const std::string key = "ig_awards_" + std::to_string(i);
            EXPECT_EQ(huds[0]->state.GetInt(key.c_str()), i <= c.lit ? 1 : 0) << key;
        }
    }
}

TEST_F(StatAwardsTest, ReceivedAwardKindsOutsideTheTableAreIgnored) {
    BecomeClient();
    gameLocal.gameTime = 10000;
    // These messages name the local client, so a kind that was wrongly accepted would show up as a
    // notice. The message after them has a valid kind but a client number beyond the player slots.
    for (int award : {0, 10, 200}) Receive(award, 0);
    Receive(IGA_CAPTURE, 40);
    EXPECT_EQ(Given(), 0);
    EXPECT_EQ(stats().awardQueue.Num(), 0);
    // An ignored message must not start the three-second wait either, or it would delay the next
    // real award.
    EXPECT_EQ(stats().lastAwardTime, 0);
}

TEST_F(StatAwardsTest, EndGameAwards) {
    // Each setup is a set of figures for player 0. Rows may share one, as RAIL_9_9 does: nine
    // shots are too few for the railgun award but still earn the general accuracy award.
    enum Setup { RAIL_10_9, RAIL_9_9, DAMAGE_1001_2, DAMAGE_1003_2, KILLS_NO_DEATHS, TEAM_TIE, WEAPON_ZERO };
    const struct {
        const char* what;
        Setup setup;
        int award;
        bool given;
    } cases[] = {
        {"10 railgun shots, 9 hits", RAIL_10_9, EGA_RAILGUN_ACCURACY, true},
        {"9 railgun shots, 9 hits", RAIL_9_9, EGA_RAILGUN_ACCURACY, false},
        {"9 of 9 is still accurate", RAIL_9_9, EGA_ACCURACY, true},
        {"damage 1001 over 2 kills", DAMAGE_1001_2, EGA_DAMAGE_PER_KILL, false},
        {"damage 1003 over 2 kills", DAMAGE_1003_2, EGA_DAMAGE_PER_KILL, true},
        {"most kills, no deaths", KILLS_NO_DEATHS, EGA_MOST_KILLS_NO_DEATHS, true},
        {"equal team scores", TEAM_TIE, EGA_MOST_KILLS_NO_DEATHS, false},
        {"no railgun or rocket definition: index 0", WEAPON_ZERO, EGA_RAILGUN_KILLS, true},
        {"no railgun or rocket definition: index 0", WEAPON_ZERO, EGA_ROCKET_KILLS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats().Init();
        // Set again for each row because TEAM_TIE switches to a team game, which the rows after it
        // must not inherit.
        gameLocal.gameType = 1;
        // Repeated for each row because WEAPON_ZERO deletes two of player 0's weapon definitions.
        for (hxPlayer* player : players) Arm(player);
        wzPlayerStats& s = stats().playerStats[0];
        // One death each for the other two players leaves player 0 as the only one of the three
        // without a death in the rows that set his deaths to 0.
        stats().playerStats[1].deaths = 1;
        stats().playerStats[2].deaths = 1;
        s.kills = 1;
        s.deaths = 1;
        switch (c.setup) {
        case RAIL_10_9: s.weaponShots[RAILGUN] = 10; s.weaponHits[RAILGUN] = 9; break;
        case RAIL_9_9: s.weaponShots[RAILGUN] = 9; s.weaponHits[RAILGUN] = 9; break;
        case DAMAGE_1001_2: s.kills = 2; s.damageDealt = 1001; break;
        case DAMAGE_1003_2: s.kills = 2; s.damageDealt = 1003; break;
        case KILLS_NO_DEATHS: s.kills = 3; s.deaths = 0; break;
        case TEAM_TIE:
            SetTeamGame();
            s.kills = 3;
            s.deaths = 0;
            // At 5 to 5 no team is ahead, so the same 3 kills without a death that earn the award
            // in KILLS_NO_DEATHS earn nothing here.
            match().teamScore[0] = match().teamScore[1] = 5;
            break;
        case WEAPON_ZERO:
            // With neither definition present both weapons resolve to index 0, so the 4 kills
            // stored there count for the railgun award and for the rocket award alike.
            players[0]->spawnArgs.Delete("def_weapon7");
            players[0]->spawnArgs.Delete("def_weapon8");
            s.kills = 5;
            s.weaponKills[0] = 4;
            break;
        }
        stats().CalculateEndGameStats();
        EXPECT_EQ(s.endGameAwards.FindIndex(c.award) >= 0, c.given);
        if (c.setup == DAMAGE_1001_2) {
            // The exact quotient of 1001 / 2 is 500.5. The expected 500 shows that the fraction is
            // dropped, so this row stays at 500 without the award, while 1003 / 2 gives 501 and
            // earns it.
            EXPECT_EQ(s.damagePerKill, 500.0f);
        }
    }
}

TEST_F(StatAwardsTest, EndGameAwardsComeInTheirOrder) {
    // Player 1 earns four awards at once: 10 hits from 10 shots bring both accuracy awards, and no
    // kills and five suicides bring one each.
    wzPlayerStats& s = stats().playerStats[1];
    s.weaponShots[RAILGUN] = 10;
    s.weaponHits[RAILGUN] = 10;
    s.kills = 0;
    s.suicides = 5;
    stats().playerStats[0].kills = 2;
    stats().playerStats[0].deaths = 1;
    stats().CalculateEndGameStats();
    const int expected[] = {EGA_RAILGUN_ACCURACY, EGA_ACCURACY, EGA_NO_KILLS, EGA_MOST_SUICIDES};
    ASSERT_EQ(s.endGameAwards.Num(), 4);
    // Compared position by position, since the order in the list is what the test is about.
    for (int i = 0; i < 4; i++) EXPECT_EQ(s.endGameAwards[i], expected[i]) << i;
}

TEST_F(StatAwardsTest, TheStatisticsLogGoesUnderTheSavePath) {
    cvarSystem->SetCVarBool("com_logMPStats", true);
    gameLocal.mapFileName = "maps/mp/duel.map";
    decls.DefineEntity("weapon_machinegun", {{"inv_name", "Machinegun"}});
    decls.DefineEntity("weapon_railgun", {{"inv_name", "Railgun"}});
    // A line break in a name would split the log's lines. Each control character becomes a space,
    // so the name is expected as "bra vo " with a space at its end.
    gameLocal.userInfo[1].Set("ui_name", "bra\nvo\r");
    KillWith(-1, 1, 16);
    // One hit from three shots is logged as 33%, with the fraction dropped. The railgun has no
    // shots to divide by and is logged as not used.
    stats().playerStats[0].weaponShots[MACHINEGUN] = 3;
    stats().playerStats[0].weaponHits[MACHINEGUN] = 1;
    stats().CalculateEndGameStats();
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    // Searched in the raw text, because Log() strips the CR that this line checks for.
    EXPECT_NE(TestFileSystem().Get("StatisticsLog.txt").find("Suicides: 1\r\n"), std::string::npos);
    const std::string log = Log();
    // rfind with position 0 can match only at the start, so this tests the beginning of the log.
    // The text stops before the date, which varies.
    EXPECT_EQ(log.rfind("Match on map maps/mp/duel.map played on ", 0), 0u) << log;
    EXPECT_NE(log.find("\n\nStatistics for alpha\nKills: 0 Deaths: 0 Suicides: 0\nMachinegun: 33%\nRailgun not used\n\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Statistics for bra vo \nKills: 0 Deaths: 1 Suicides: 1\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 3), "\n\n\n");
    EXPECT_NE(TestCommon().printed.find("Calculating stats for client 1 (bra vo )"), std::string::npos);
    // The next match is appended.
    stats().CalculateEndGameStats();
    // The log is longer and still begins with the whole of the first match's text, so it was
    // appended to and not rewritten.
    EXPECT_GT(Log().size(), log.size());
    EXPECT_EQ(Log().rfind(log, 0), 0u);

    cvarSystem->SetCVarBool("com_logMPStats", false);
    const size_t size = Log().size();
    stats().CalculateEndGameStats();
    EXPECT_EQ(Log().size(), size);
}
