// The match's flag and cash operations: the opponent kill award, a capture's scores and cash,
// the game-mode cash, and the dead-zone control time, scores and colours.
#include "matchmod/mapents/DeadZonePowerup.h"
#include "matchmod/mp/StatRecords.h"
#include "tests/matchmod/mp/MatchFixture.h"
#include "tests/support/EngineRecorders.h"

#include <string>
#include <vector>

namespace {

// Drives the match's flag, cash and dead-zone calls directly and checks what they leave in scores,
// cash, recorded sounds and shader parameters. Settings go into the server info and amounts into a
// BuyingGameBalanceConstants declaration, which the calls then look up. Most tests walk a table
// whose rows share one match, so a row first puts back what the former row changed. The dead-zone
// tests add a loaded map, where one zone reports its holder to the match, which in turn colours
// lamps and sets a sign.
class MultiplayerGameFlagsTest : public MatchFixture {
protected:
    // The credit limit is far above the largest cash expected here, 300, so no row has to reckon
    // with it.
    void SetUp() override {
        MatchFixture::SetUp();
        gameLocal.serverInfo.Set("si_buyModeMaxCredits", "25000");
    }
    void Buying(bool on) { gameLocal.serverInfo.Set("si_isBuyingEnabled", on ? "1" : "0"); }
};

// The deathmatch rows fit 600 * 25 / limit: 20 gives 750, 25 gives 600 and 50 gives 300. The
// result stays between 300 and 1500, which is why 999 still pays 300 and no limit at all pays
// 1500. The last three types pay 600 whatever the limit.
TEST_F(MultiplayerGameFlagsTest, OpponentKillAwardFollowsTheFragLimitAndTheGameType) {
    const struct {
        const char* type;
        const char* fragLimit;
        int award;
    } cases[] = {
        {"DM", "0", 1500},  {"DM", "20", 750}, {"Team DM", "25", 600}, {"dm", "50", 300},
        {"DM", "999", 300}, {"CTF", "7", 600}, {"Tourney", "3", 600},   {"DeadZone", "0", 600},
    };
    for (const auto& c : cases) {
        // The award is cached with its frag limit, so it is dropped here to have the row computed
        // from its own settings and not from the row before.
        Match().buyingConstants.Reset();
        gameLocal.serverInfo.Set("si_gameType", c.type);
        gameLocal.serverInfo.Set("si_fragLimit", c.fragLimit);
        EXPECT_EQ(Match().buyingConstants.GetOpponentKillAward(), c.award) << c.type << " " << c.fragLimit;
    }
    // The value is kept for its frag limit: a change of game type alone keeps it.
    gameLocal.serverInfo.Set("si_gameType", "DM");
    // Fills the cache with a value that CTF would not give, 750 against 600, so the next two
    // checks can tell a kept award from a new one.
    gameLocal.serverInfo.Set("si_fragLimit", "20");
    EXPECT_EQ(Match().buyingConstants.GetOpponentKillAward(), 750);
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    EXPECT_EQ(Match().buyingConstants.GetOpponentKillAward(), 750);
    // 21 differs from the cached limit of 20, so the award is worked out again, this time as CTF.
    gameLocal.serverInfo.Set("si_fragLimit", "21");
    EXPECT_EQ(Match().buyingConstants.GetOpponentKillAward(), 600);
}

TEST_F(MultiplayerGameFlagsTest, ConstantsAreReadWithoutRegardToCaseAndABoundOfZeroPaysThePlainAmount) {
    // The key is written in capitals here and in mixed case in the lookup below, so finding 700
    // depends on the comparison ignoring case.
    decls.DefineEntity("BuyingGameBalanceConstants", {{"PLAYERCASHAWARD_KILLINGOPPONENT", "700"},
                                                      {"killingOpponent_minFragAdjust", "0"},
                                                      {"killingOpponent_maxFragAdjust", "0"}});
    EXPECT_EQ(wzBuyingConstants::Get("playerCashAward_killingOpponent", 1), 700);
    // The declaration has no such key, so the caller's default comes back. A null key is answered
    // the same way.
    EXPECT_EQ(wzBuyingConstants::Get("playerCashAward_flagCapture", 9), 9);
    EXPECT_EQ(wzBuyingConstants::Get(nullptr, 4), 4);
    // No frag limit in deathmatch would raise the award by the upper bound. With both bounds at
    // zero no scaling is applied and the declared 700 is paid as it stands.
    gameLocal.serverInfo.Set("si_gameType", "DM");
    gameLocal.serverInfo.Set("si_fragLimit", "0");
    Match().buyingConstants.Reset();
    EXPECT_EQ(Match().buyingConstants.GetOpponentKillAward(), 700);
}

// The scores move in all three rows, but cash is paid just in CTF with buying on. There the
// capturer gets the team amount and his own, 100 + 50 = 150, his team mate gets 100 and the enemy
// nothing.
TEST_F(MultiplayerGameFlagsTest, ACapturePaysTheTeamAndTheCapturerAndResetsThePoints) {
    Players(3);   // 0 and 2 marines, 1 Vornak
    decls.DefineEntity("BuyingGameBalanceConstants",
                       {{"teamCashAward_flagCapture", "100"}, {"playerCashAward_flagCapture", "50"}});
    const struct {
        const char* type;
        bool buying;
        int capturer, mate, enemy;
    } cases[] = {
        {"CTF", true, 150, 100, 0},
        {"CTF", false, 0, 0, 0},
        {"Tourney", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetGameType(c.type);
        Buying(c.buying);
        // The rows share their players, so cash starts from zero to leave this capture's payment
        // alone in it.
        for (int i = 0; i < 3; i++) players[i]->cash = 0.0f;
        Match().teamScore[0] = 2;
        // Starts close to 999, where the player's count has to end, while the team score moves by
        // one.
        Match().playerState[0].teamFragCount = 997;
        Match().FlagCaptured(players[0]);
        EXPECT_EQ(Match().teamScore[0], 3);
        EXPECT_EQ(Match().playerState[0].teamFragCount, 999);
        EXPECT_EQ(int(players[0]->cash), c.capturer);
        EXPECT_EQ(int(players[2]->cash), c.mate);
        EXPECT_EQ(int(players[1]->cash), c.enemy);
    }
    // Every point's owner slot goes back to nobody, the capturer's team's too.
    SetGameType("Arena CTF");
    // Fetched after the game type is set, because the CTF state has to belong to Arena CTF. The
    // assertion ends the test before a null pointer could be used.
    auto* ctf = Match().CTFState();
    ASSERT_NE(ctf, nullptr);
    // One point is held by each team, so the reset is seen both for the capturer's own side and
    // for the other.
    ctf->apState[0] = 0;
    ctf->apState[1] = 1;
    Match().assaultPoints.Append(0);
    Match().assaultPoints.Append(0);
    Match().FlagCaptured(players[0]);
    EXPECT_EQ(ctf->apState[0], wzCTFGameState::AP_NOBODY);
    EXPECT_EQ(ctf->apState[1], wzCTFGameState::AP_NOBODY);
    // A client leaves the capture to the server.
    gameLocal.isServer = false;
    // Earlier captures have already moved the score, so the client case compares with the value
    // just before the call.
    const int before = Match().teamScore[0];
    Match().FlagCaptured(players[0]);
    EXPECT_EQ(Match().teamScore[0], before);
}

TEST_F(MultiplayerGameFlagsTest, ACaptureIsRecordedWithTheOtherSidesFlag) {
    Players(2);   // 0 a marine, 1 Vornak
    SetGameType("CTF");
    // The statistics are initialised and a game is begun before the first capture, so both
    // captures fall into the same recorded game.
    statManagerLocal.Init();
    statManagerLocal.BeginGame();
    Match().FlagCaptured(players[0]);
    gameLocal.gameTime += 20000;
    Match().FlagCaptured(players[1]);
    // The capture award follows from the record alone.
    EXPECT_EQ(statManagerLocal.playerStats[0].inGameAwards[IGA_CAPTURE], 1);
    EXPECT_EQ(statManagerLocal.playerStats[1].inGameAwards[IGA_CAPTURE], 1);
    for (int capturer = 0; capturer < 2; capturer++) {
        // Starts as nulls and has room for two, so a second record for the same capture would show
        // up in found[1].
        wzStat* found[2] = {};
        statManagerLocal.FindRecentStats(capturer, STAT_FLAG_CAPTURE, 0, 2, found);
        ASSERT_NE(found[0], nullptr);
        EXPECT_EQ(found[1], nullptr);
        // Slot and team number agree for these two players, so 1 - capturer is the other team: the
        // marine in slot 0 must have team 1's flag on record.
        EXPECT_EQ(static_cast<wzStatFlagCapture*>(found[0])->flagTeam, 1 - capturer);
    }
}

TEST_F(MultiplayerGameFlagsTest, GameModeCashPaysWinnersLosersOrBothOnATieThenReviews) {
    // Slots 0 and 2 are on team 0, slots 1 and 3 on team 1, so a payment to team 1 reaches players
    // 1 and 3.
    Players(4);
    decls.DefineEntity("BuyingGameBalanceConstants", {{"teamCashAward_gameModeWin", "300"},
                                                      {"teamCashAward_gameModeTie", "20"},
                                                      {"teamCashAward_gameModeLoss", "5"}});
    // The team amounts, as GiveTeamCash pays them.
    for (int i = 0; i < 4; i++) players[i]->cash = 0.0f;
    Match().GiveTeamCash(1, 300);
    Match().GiveTeamCash(0, 5);
    EXPECT_EQ(int(players[1]->cash), 300);
    EXPECT_EQ(int(players[3]->cash), 300);
    EXPECT_EQ(int(players[0]->cash), 5);
    // Each payment refreshes the buy menu once; the review that follows resets the cash.
    const struct {
        const char* type;
        bool buying;
        int team;
        // One payment for each player: a win pays two winners and two losers, a tie pays both
        // pairs, so either way it is 4. With buying off or in a tourney nobody is paid.
        int payments;
    } cases[] = {{"DeadZone", true, 1, 4}, {"DeadZone", true, -1, 4}, {"DeadZone", false, 0, 0}, {"Tourney", true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.team));
        SetGameType(c.type);
        Buying(c.buying);
        for (int i = 0; i < 4; i++) players[i]->cash = 0.0f;
        // The former row ended in review, so the match is put back into play for the change of
        // state to happen again.
        State()->currentState = GAMESTATE_GAMEON;
        // The counter runs on over the rows, so each row measures its own difference. Cash cannot
        // be compared after the call, since the review has already reset it.
        const int before = Match().buyMenuRefreshes;
        Match().AwardGameModeCash(c.team);
        // One more: the change into the review refreshes it too.
        EXPECT_EQ(Match().buyMenuRefreshes - before, c.payments + 1);
        EXPECT_EQ(State()->currentState, GAMESTATE_GAMEREVIEW);
    }
}

TEST_F(MultiplayerGameFlagsTest, TheItemSoundPlaysHereAndGoesToTheInstanceOrWarnsForABadIndex) {
    hxRecordingSoundSystem sound;
    // The global pointer is borrowed for a recorder that lives on this test's stack, so the
    // previous system has to be back before the function ends.
    hxSoundSystem* const previous = soundSystem;
    soundSystem = &sound;
    decls.DefineEntity("item_flag_test", {{"snd_acquire", "sound/flag_taken"}});
    const int index = decls.IndexOf("item_flag_test");
    // Fixes the width in which the index is written, which the byte arithmetic further down relies
    // on.
    gameLocal.entityDefBits = 12;
    net.Clear();
    Match().PlayGlobalItemAcquireSound(index);
    ASSERT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(sound.calls[0], "restart 1 'sound/flag_taken' -1");
    // To everybody (no entity on whose behalf it runs): the number, then the index in 12 bits.
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& s : net.sent) {
        // Other messages may have gone out in the same call, so the list is narrowed by its first
        // byte, the message number.
        if (!s.bytes.empty() && s.bytes[0] == GAMEMSG_ITEM_SOUND) sent.push_back(s.bytes);
    }
    ASSERT_EQ(sent.size(), 1u);
    // One byte for the number and 12 bits for the index take at least three bytes, which makes the
    // two reads below valid.
    ASSERT_GE(sent[0].size(), 3u);
    // The low eight bits come first and the upper four sit in the low half of the next byte. An
    // index of 300, 0x12c, would arrive as 0x2c and 0x1.
    EXPECT_EQ(sent[0][1] | ((sent[0][2] & 0x0f) << 8), index);
    // An index the declarations do not have only warns.
    sound.calls.clear();
    // Forgets earlier warnings, so the two expected texts can come from these calls alone. One
    // index is too high and one negative, to test both ends of the range.
    TestCommon().Clear();
    Match().PlayGlobalItemAcquireSound(9999);
    Match().PlayGlobalItemAcquireSound(-1);
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_TRUE(Warned("NET: invalid entity def index (9999) for global item acquire sound"));
    EXPECT_TRUE(Warned("NET: invalid entity def index (-1) for global item acquire sound"));
    soundSystem = previous;
}

TEST_F(MultiplayerGameFlagsTest, FlagEntitiesResolveWhileTheyExist) {
    Players(1);
    // Just slot 1 is set. Asking for 0 or 2 must give null and not the entity of a neighbouring
    // slot.
    Match().SetFlagEntity(players[0], 1);
    EXPECT_EQ(Match().GetFlagEntity(1), players[0]);
    EXPECT_EQ(Match().GetFlagEntity(0), nullptr);
    EXPECT_EQ(Match().GetFlagEntity(2), nullptr);
    Match().SetFlagEntity(nullptr, 1);
    EXPECT_EQ(Match().GetFlagEntity(1), nullptr);
}

// The zone and what it colours, in a map of their own.
class DeadZoneControlTest : public MultiplayerGameFlagsTest {
protected:
    // The entity definitions and the map text must exist before the load, as spawning looks the
    // classes up. Players and game type follow the load, and the entity pointers are taken last,
    // by name, from the map that is now running.
    void SetUp() override {
        MultiplayerGameFlagsTest::SetUp();
        decls.DefineEntity("trigger_multiple", {{"spawnclass", "hxTrigger_Multi"}});
        decls.DefineEntity("func_static", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("powerup_deadzone", {{"spawnclass", "whDeadZonePowerup"}, {"type", "12"}});
        // The zone names two lamps under differently written keys and one sign. The tests look at
        // lamp_b, so a colour change has to reach the second target too. The four powerup spots
        // are what the placement tests use up.
        PutMap("zone", {{{"classname", "worldspawn"}},
                        {{"classname", "powerup_deadzone"}, {"name", "dz1"}, {"origin", "-64 0 8"}},
                        {{"classname", "powerup_deadzone"}, {"name", "dz2"}, {"origin", "64 0 8"}},
                        {{"classname", "powerup_deadzone"}, {"name", "dz3"}, {"origin", "0 64 8"}},
                        {{"classname", "powerup_deadzone"}, {"name", "dz4"}, {"origin", "0 -64 8"}},
                        {{"classname", "info_player_deathmatch"}, {"name", "s1"}, {"origin", "-512 -512 1"}},
                        {{"classname", "info_player_deathmatch"}, {"name", "s2"}, {"origin", "512 -512 1"}},
                        {{"classname", "trigger_multiple"},
                         {"name", "zone"},
                         {"controlZone", "3"},
                         {"colorTarget", "lamp_a"},
                         {"colortarget_2", "lamp_b"},
                         {"entityAffect", "sign"}},
                        {{"classname", "func_static"}, {"name", "lamp_a"}},
                        {{"classname", "func_static"}, {"name", "lamp_b"}},
                        {{"classname", "func_static"}, {"name", "sign"}}});
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        ASSERT_EQ(Load("maps/zone"), "");
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        // Each zone update counts 16 ms for each holder, and the control time is given in seconds.
        // Most numbers in the tests below follow from these two settings.
        gameLocal.frameMsec = 16;
        gameLocal.serverInfo.Set("si_controlTime", "120");
        Players(2);
        SetGameType("DeadZone");
        zone = gameLocal.FindEntity("zone");
        sign = gameLocal.FindEntity("sign");
        lamp = gameLocal.FindEntity("lamp_b");
        ASSERT_NE(zone, nullptr);
        ASSERT_NE(sign, nullptr);
    }
    // Asks the match each time and keeps no pointer, so it follows a SetGameType in between.
    whDZGameState* DZ() { return Match().DeadZoneState(); }
    hxEntity* zone = nullptr;
    hxEntity* sign = nullptr;
    hxEntity* lamp = nullptr;
};

TEST_F(DeadZoneControlTest, HeldTimeWinsAfterTheControlTimeFasterWithMoreHolders) {
    const struct {
        int count;
        // 120 seconds are 120000 ms, which one holder reaches in 7500 frames of 16 ms and two
        // holders in 3750 of 32 ms. The win is declared in the frame after that, hence one more in
        // each case.
        int frames;
    } cases[] = {{1, 7501}, {2, 3751}};
    for (const auto& c : cases) {
        SetGameType("DeadZone");
        State()->currentState = GAMESTATE_GAMEON;
        Match().ClearTeamScores();
        int frames = 0;
        // The upper bound ends the loop if the win never comes, and the frame count then fails the
        // check.
        while (State()->currentState == GAMESTATE_GAMEON && frames < 20000) {
            Match().ControlZoneUpdate(0, c.count, 0, zone);
            frames++;
        }
        EXPECT_EQ(frames, c.frames) << c.count;
        EXPECT_EQ(State()->currentState, GAMESTATE_GAMEREVIEW);
        EXPECT_EQ(Match().teamScore[0], Match().teamControlTime[0] / 1000);
        EXPECT_EQ(Match().teamControlTime[1], 0);
        // After the win the zone is shown as held by nobody: 2 on the sign and an even 0.75 on the
        // lamp.
        EXPECT_FLOAT_EQ(sign->renderEntity.shaderParms[7], 2.0f);
        EXPECT_FLOAT_EQ(lamp->renderEntity.shaderParms[0], 0.75f);
    }
}

TEST_F(DeadZoneControlTest, TransitionCodesSetTeamStatesColoursAndTheSign) {
    // The holder is a team number, -1 for nobody or 2 for both teams. In these rows a team's state
    // is 1 when it holds the zone alone, 2 when it has just lost it and 3 when it is contested.
    // The sign shows 0 or 1 for the holding team, 2 for nobody and 3 for contested.
    struct Case {
        int holder, code;
        int team0, team1;
        float red, green;
        float parm;
    };
    const Case cases[] = {
        {0, 4, 1, 0, 0.0f, 1.0f, 0.0f},   {1, 6, 0, 1, 1.0f, 0.5f, 1.0f},  {-1, 5, 2, 0, 0.75f, 0.75f, 2.0f},
        {-1, 7, 0, 2, 0.75f, 0.75f, 2.0f}, {2, 10, 3, 0, 1.0f, 0.0f, 3.0f}, {0, 12, 1, 0, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        State()->currentState = GAMESTATE_GAMEON;
        // A code need not touch both teams, so both states start at 0. Otherwise the former row's
        // state would still be read for the other team.
        DZ()->SetTeamState(0, 0);
        DZ()->SetTeamState(1, 0);
        Match().ClearTeamScores();
        Match().ControlZoneUpdate(c.holder, 1, c.code, zone);
        EXPECT_EQ(DZ()->dzTeamData[0].state, c.team0);
        EXPECT_EQ(DZ()->dzTeamData[1].state, c.team1);
        EXPECT_FLOAT_EQ(lamp->renderEntity.shaderParms[0], c.red);
        EXPECT_FLOAT_EQ(lamp->renderEntity.shaderParms[1], c.green);
        EXPECT_FLOAT_EQ(sign->renderEntity.shaderParms[7], c.parm);
        // The sign's number and value are also kept in the game state. ApplyControl reads the same
        // two fields, as the last test shows.
        EXPECT_EQ(DZ()->controlEntity, sign->entityNumber);
        EXPECT_EQ(DZ()->controlValue, int(c.parm));
    }
    // Both teams inside count no time.
    Match().ClearTeamScores();
    Match().ControlZoneUpdate(2, 2, 0, zone);
    EXPECT_EQ(Match().teamControlTime[0] + Match().teamControlTime[1], 0);
    // Code 0 leaves the colours and reads the sign's parameter back.
    sign->AssignShaderParm(7, 1.0f);
    Match().ControlZoneUpdate(0, 1, 0, zone);
    EXPECT_EQ(DZ()->controlValue, 1);
    // Red is still 0 from the last row of the table, whose code 12 coloured the lamp green.
    EXPECT_FLOAT_EQ(lamp->renderEntity.shaderParms[0], 0.0f);
    // In warmup nothing counts and the sign shows 2.
    State()->currentState = GAMESTATE_WARMUP;
    Match().ClearTeamScores();
    // Code 4 would mark team 0 as holder during play. Here its state reads 0, although the last
    // row of the table left it at 1.
    Match().ControlZoneUpdate(0, 1, 4, zone);
    EXPECT_EQ(Match().teamControlTime[0], 0);
    EXPECT_FLOAT_EQ(sign->renderEntity.shaderParms[7], 2.0f);
    EXPECT_EQ(DZ()->dzTeamData[0].state, 0);
}

TEST_F(DeadZoneControlTest, AHolderEarnsSecondsAsTeamScoreAndCash) {
    decls.DefineEntity("BuyingGameBalanceConstants", {{"playerCashAward_deadZoneControlPerSecond", "10"}});
    players[0]->cash = 0.0f;
    // 125 calls of 16 ms make 2000 ms. That is a score of 2000, two whole seconds for the team
    // count and 2 * 10 in cash.
    for (int i = 0; i < 125; i++) Match().AddDeadZoneControlTime(players[0]);
    EXPECT_EQ(Match().playerState[0].deadZoneScore, 2000);
    EXPECT_EQ(Match().playerState[0].teamFragCount, 2);
    // The cash builds up in 125 small fractions, so it is compared with a tolerance.
    EXPECT_NEAR(players[0]->cash, 20.0f, 0.01f);
    // A zone without a single holder has no player to pass, so null must be accepted.
    Match().AddDeadZoneControlTime(nullptr);
}

TEST_F(DeadZoneControlTest, TheZoneCountsThePlayersOfEachTeamThatTouchedItEveryFrame) {
    State()->currentState = GAMESTATE_GAMEON;
    Match().ClearTeamScores();
    // The players who touch the zone in a frame, each with the dead-zone powerup.
    for (int i = 0; i < 2; i++) players[i]->inventory.powerups |= 1 << 12;
    hxTrace trace{};
    const struct {
        const char* name;
        bool marineIn, vornakIn;
        int team0, team1;
        float red, green;
        // These are running totals: the contested frame and the empty one add nothing, so team 0
        // stops at 32.
        int marineTime, vornakTime;   // control time after the frame
    } frames[] = {
        {"a marine walks in", true, false, 1, 0, 0.0f, 1.0f, 16, 0},
        {"he holds it", true, false, 1, 0, 0.0f, 1.0f, 32, 0},
        {"a Vornak player joins: contested", true, true, 3, 0, 1.0f, 0.0f, 32, 0},
        {"the marine leaves", false, true, 0, 1, 1.0f, 0.5f, 32, 16},
        {"nobody", false, false, 0, 2, 0.75f, 0.75f, 32, 16},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        // Touches come before the update, which counts the players who touched the zone since the
        // last one. A player who sends no touch in a frame has left.
        if (f.marineIn) zone->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(players[0]), &trace);
        if (f.vornakIn) zone->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(players[1]), &trace);
        zone->FrameUpdate();
        EXPECT_EQ(DZ()->dzTeamData[0].state, f.team0);
        EXPECT_EQ(DZ()->dzTeamData[1].state, f.team1);
        EXPECT_FLOAT_EQ(lamp->renderEntity.shaderParms[0], f.red);
        EXPECT_FLOAT_EQ(lamp->renderEntity.shaderParms[1], f.green);
        EXPECT_EQ(Match().teamControlTime[0], f.marineTime);
        EXPECT_EQ(Match().teamControlTime[1], f.vornakTime);
    }
    // His own time matches his team's, two frames of 16 ms, because the contested frame pays him
    // nothing either.
    EXPECT_EQ(Match().playerState[0].deadZoneScore, 32);
}

TEST_F(DeadZoneControlTest, PowerupsArePlacedAtUnusedSpotsUntilNoneIsLeft) {
    const struct {
        int requested, placed;
    } counts[] = {{-1, 3}, {0, 1}, {-5, 1}, {4, 4}, {20, 12}};
    for (const auto& c : counts) EXPECT_EQ(whDZGameState::PowerupCount(c.requested), c.placed) << c.requested;
    // As many calls as the map has spots. Finding all four placed shows that no call picked a spot
    // twice.
    for (int i = 0; i < 4; i++) DZ()->PlaceDeadZonePowerup();
    int placed = 0;
    for (const char* name : {"dz1", "dz2", "dz3", "dz4"}) {
        placed += static_cast<whDeadZonePowerup*>(gameLocal.FindEntity(name))->placed;
    }
    EXPECT_EQ(placed, 4);
    TestCommon().Clear();
    // The fifth call finds no unused spot, which is an error that ends the map and not a silent
    // skip.
    EXPECT_THROW(DZ()->PlaceDeadZonePowerup(), hxException);
    const std::string error = TestCommon().LastErrorText();
    EXPECT_NE(error.find("Couldn't find enough dead zone spawn spots"), std::string::npos) << error;
}

TEST_F(DeadZoneControlTest, ASuddenDeathThatKeepsTheMapKeepsItsArtefacts) {
    auto placedSpots = [] {
        int placed = 0;
        for (const char* name : {"dz1", "dz2", "dz3", "dz4"}) {
            placed += static_cast<whDeadZonePowerup*>(gameLocal.FindEntity(name))->placed;
        }
        return placed;
    };
    // Takes three of the four spots. If the sudden death placed another three, the second of them
    // would find no spot and throw.
    for (int i = 0; i < 3; i++) DZ()->PlaceDeadZonePowerup();
    gameLocal.serverInfo.Set("si_suddenDeathRestart", "0");
    EXPECT_NO_THROW(DZ()->NewState(GAMESTATE_SUDDENDEATH));
    EXPECT_EQ(DZ()->currentState, GAMESTATE_SUDDENDEATH);
    EXPECT_EQ(placedSpots(), 3);
}

TEST_F(DeadZoneControlTest, AClientAppliesAPendingSignOnceAndDropsOneOutOfRange) {
    const struct {
        int entity;
        // A negative number means nothing is pending and is left as it is. 4096 is outside the
        // entity range and is dropped without touching the sign.
        bool applied;
    } cases[] = {{-2, false}, {4096, false}, {0, true}};
    for (const auto& c : cases) {
        sign->AssignShaderParm(7, 0.0f);
        // Zero in the table means the sign itself, whose number is known just after the map has
        // loaded.
        DZ()->controlEntity = c.entity == 0 ? sign->entityNumber : c.entity;
        DZ()->controlValue = 3;
        DZ()->ApplyControl();
        EXPECT_FLOAT_EQ(sign->renderEntity.shaderParms[7], c.applied ? 3.0f : 0.0f) << c.entity;
        // Once applied or dropped the field reads -1, so a further call has nothing to apply
        // again. The -2 of the first row stays.
        EXPECT_EQ(DZ()->controlEntity, c.entity < 0 ? c.entity : -1);
    }
}

}  // namespace
