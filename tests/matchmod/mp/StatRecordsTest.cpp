// The in-game award rules of the records and the record pool.
#include "tests/matchmod/mp/StatsFixture.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/player/PlayerRules.h"


namespace {

// Scripts shots, hits and kills by the three players and reads the resulting counters and awards.
// The order of the calls matters, because the rules look back at what was recorded before.
class StatRecordsTest : public StatsFixture {
protected:
    // A railgun shot of Alpha's: its hits (first victim first) come before the shot itself.
    void RailShot(int victims) {
        // Only the first victim is marked as the attack's first hit, so a shot through two players
        // counts as one weapon hit. With no victims the loop is skipped and the shot alone is a
        // miss.
        for (int v = 0; v < victims; v++) Hit(0, 1 + v, RAILGUN, v == 0);
        Fire(0, RAILGUN);
    }
};

}  // namespace

TEST_F(StatRecordsTest, ConsecutiveRailgunHitsGiveImpressives) {
    const struct {
        const char* what;
        std::vector<int> victimsPerShot;
        // Hits are used up in pairs: the second gives an award, the third starts a new pair and
        // the fourth gives the next, so four hits make two. One shot through two players gives
        // one, whether or not a hit came before it.
        int impressive;
    } cases[] = {
        {"one hit", {1}, 0},
        {"two consecutive hits", {1, 1}, 1},
        {"three consecutive hits", {1, 1, 1}, 1},
        {"four consecutive hits", {1, 1, 1, 1}, 2},
        {"a miss between", {1, 0, 1}, 0},
        {"a hit, then one shot through two players", {1, 2}, 1},
        {"one shot through two players", {2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats().Init();
        stats().BeginGame();
        for (int victims : c.victimsPerShot) {
            RailShot(victims);
            Advance(1000);
        }
        EXPECT_EQ(Awards(0, IGA_IMPRESSIVE), c.impressive);
    }
}

TEST_F(StatRecordsTest, RocketHitThenRailgunKillIsACombo) {
    // Each row is a script of these steps, all by player 0 against player 1. As in RailShot, a
    // railgun's hit and kill are recorded before its shot, so a RAIL_FIRE after a hit closes a
    // shot that did not kill.
    enum Step { FIRE_ROCKET, HIT_ROCKET, FIRE_MACHINEGUN, RAIL_HIT, RAIL_FIRE, RAIL_KILL, WAIT_3100 };
    const struct {
        const char* what;
        std::vector<Step> steps;
        int combos;
    } cases[] = {
        {"rocket, rocket hit, railgun kill", {FIRE_ROCKET, HIT_ROCKET, RAIL_HIT, RAIL_KILL}, 1},
        {"another weapon between", {FIRE_ROCKET, HIT_ROCKET, FIRE_MACHINEGUN, RAIL_HIT, RAIL_KILL}, 0},
        {"a railgun hit that does not kill", {FIRE_ROCKET, HIT_ROCKET, RAIL_HIT, RAIL_FIRE, RAIL_HIT, RAIL_KILL}, 0},
        {"the rocket hit too long ago", {FIRE_ROCKET, HIT_ROCKET, WAIT_3100, RAIL_HIT, RAIL_KILL}, 0},
        {"no rocket fired", {HIT_ROCKET, RAIL_HIT, RAIL_KILL}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats().Init();
        stats().BeginGame();
        for (Step step : c.steps) {
            switch (step) {
            case FIRE_ROCKET: Fire(0, ROCKET); break;
            case HIT_ROCKET: Hit(0, 1, ROCKET); break;
            case FIRE_MACHINEGUN: Fire(0, MACHINEGUN); break;
            case RAIL_HIT: Hit(0, 1, RAILGUN); break;
            case RAIL_FIRE: Fire(0, RAILGUN); break;
            case RAIL_KILL: KillWith(0, 1, RAILGUN); break;
            case WAIT_3100: Advance(3100); break;
            }
            // Every step adds 100 ms. In the first row the railgun hit comes 100 ms after the
            // rocket hit; in the row with the wait it comes 100 + 3100 + 100 = 3300 ms after it,
            // which is too late.
            Advance(100);
        }
        EXPECT_EQ(Awards(0, IGA_COMBO_KILL), c.combos);
        // Checked in every row, so a kill resets the progress whether or not it earned the award.
        EXPECT_EQ(comboState[0], 0) << "a kill ends the combo";
    }
}

TEST_F(StatRecordsTest, KillsCloseTogetherGiveExcellentAndGibsGiveRampage) {
    const struct {
        const char* what;
        std::vector<int> gaps;   // ms before each kill after the first
        bool gibbed;
        int excellent;
        // Excellent looks at two neighbouring kills, rampage at three gibbing ones. Gaps of 2100
        // are too long for an excellent, but put the third kill at 4200, inside 5000; gaps of 2600
        // put it at 5200, outside. Four kills 1000 ms apart have three close pairs and two runs of
        // three, hence 3 and 2.
        int rampage;
    } cases[] = {
        {"1500 ms apart", {1500}, false, 1, 0},
        {"2500 ms apart", {2500}, false, 0, 0},
        {"three gibbing kills in 5000 ms", {2100, 2100}, true, 0, 1},
        {"four gibbing kills in the window", {1000, 1000, 1000}, true, 3, 2},
        {"three kills, not gibbed", {2100, 2100}, false, 0, 0},
        {"three gibbing kills over more than 5000 ms", {2600, 2600}, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats().Init();
        stats().BeginGame();
        KillWith(0, 1, MACHINEGUN, c.gibbed);
        for (int gap : c.gaps) {
            Advance(gap);
            KillWith(0, 1 + (gap & 1), MACHINEGUN, c.gibbed);
        }
        EXPECT_EQ(Awards(0, IGA_EXCELLENT), c.excellent);
        EXPECT_EQ(Awards(0, IGA_RAMPAGE), c.rampage);
        // The first kill has no gap before it, so there is one kill more than there are gaps.
        EXPECT_EQ(stats().playerStats[0].kills, int(c.gaps.size()) + 1);
        EXPECT_EQ(stats().playerStats[0].weaponKills[MACHINEGUN], int(c.gaps.size()) + 1);
    }
}

TEST_F(StatRecordsTest, SuicidesDeathsAndGauntletKills) {
    // Attacker -1 makes this a suicide: player 1 gets a death and a suicide, but no kill.
    KillWith(-1, 1, 16);
    // A gauntlet kill counts as an ordinary kill and also gives the humiliation award.
    KillWith(0, 2, GAUNTLET);
    EXPECT_EQ(stats().playerStats[1].suicides, 1);
    EXPECT_EQ(stats().playerStats[1].deaths, 1);
    EXPECT_EQ(stats().playerStats[1].kills, 0);
    EXPECT_EQ(stats().playerStats[2].deaths, 1);
    EXPECT_EQ(stats().playerStats[0].kills, 1);
    EXPECT_EQ(Awards(0, IGA_HUMILIATION), 1);
}

TEST_F(StatRecordsTest, TeamKillsCountNothingButEndTheCombo) {
    SetTeamGame();
    // Charlie (team 1) kills Bravo (team 1) with the gauntlet after a rocket hit on him.
    Fire(2, ROCKET);
    Hit(2, 0, ROCKET);
    // The combo must be under way before the kill, otherwise finding it at 0 afterwards would
    // prove nothing.
    EXPECT_EQ(comboState[2], 2);
    // Three gibbing gauntlet kills 1000 ms apart would bring humiliation, excellent and rampage
    // against an opponent, so each of the three rules is shown to leave out team mates.
    KillWith(2, 1, GAUNTLET, true);
    Advance(1000);
    KillWith(2, 1, GAUNTLET, true);
    Advance(1000);
    KillWith(2, 1, GAUNTLET, true);
    EXPECT_EQ(stats().playerStats[2].kills, 0);
    EXPECT_EQ(stats().playerStats[2].weaponKills[GAUNTLET], 0);
    for (int kind : {IGA_HUMILIATION, IGA_EXCELLENT, IGA_RAMPAGE}) EXPECT_EQ(Awards(2, kind), 0) << kind;
    EXPECT_EQ(comboState[2], 0);
    // The victim's deaths are counted even though the killer gets nothing for them.
    EXPECT_EQ(stats().playerStats[1].deaths, 3);
}

TEST_F(StatRecordsTest, HitsAreRecordedExceptOnOneselfAndTeamMates) {
    Hit(0, 0, MACHINEGUN);
    EXPECT_EQ(stats().playerStats[0].weaponHits[MACHINEGUN], 0) << "on oneself";
    Hit(1, 2, MACHINEGUN);
    EXPECT_EQ(stats().playerStats[1].weaponHits[MACHINEGUN], 1) << "deathmatch: everybody is an opponent";
    Hit(1, 2, MACHINEGUN, false);
    EXPECT_EQ(stats().playerStats[1].weaponHits[MACHINEGUN], 1) << "not the attack's first hit";
    SetTeamGame();
    // The same two players as in the deathmatch hit above. They are team mates now, so the count
    // stays at 1.
    Hit(1, 2, MACHINEGUN);
    EXPECT_EQ(stats().playerStats[1].weaponHits[MACHINEGUN], 1) << "team mates in a team game";
    Hit(1, 0, MACHINEGUN);
    EXPECT_EQ(stats().playerStats[1].weaponHits[MACHINEGUN], 2);
}

TEST_F(StatRecordsTest, DamageIsCountedBothWaysAndHeldToSixteenBits) {
    stats().Damage(players[0], players[1], MACHINEGUN, 40);
    // Each amount is held to the signed 16-bit range before it is added: 100000 becomes 32767 and
    // -100000 becomes -32768, so the total is 40 + 32767 - 32768 = 39. Adding the raw amounts
    // would give 40.
    stats().Damage(players[0], players[1], MACHINEGUN, 100000);
    stats().Damage(players[0], players[1], MACHINEGUN, -100000);
    stats().Damage(nullptr, players[2], 16, 10);
    // Damage to oneself is left out on both sides, so player 2 keeps the 10 taken from the line
    // above and has dealt 0.
    stats().Damage(players[2], players[2], 16, 10);
    EXPECT_EQ(stats().playerStats[0].damageDealt, 40 + 32767 - 32768);
    EXPECT_EQ(stats().playerStats[1].damageTaken, 40 + 32767 - 32768);
    EXPECT_EQ(stats().playerStats[2].damageTaken, 10) << "nobody's damage is taken, one's own is not";
    EXPECT_EQ(stats().playerStats[2].damageDealt, 0);
}

TEST_F(StatRecordsTest, DefenceNearTheFlagAndTheCarrier) {
    SetFlagGame();
    const struct {
        const char* what;
        bool carrier;
        // Measured from the killer at the origin. The rows lie one unit to either side of the
        // limit of 500.
        float distance;
        int defence;
    } cases[] = {
        {"499 units from the flag", false, 499.0f, 1},
        {"501 units from the flag", false, 501.0f, 0},
        {"499 units from the carrier", true, 499.0f, 1},
        {"501 units from the carrier", true, 501.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats().Init();
        stats().BeginGame();
        // Alpha (team 0) kills Bravo; Charlie stands in for the flag, or carries Vornak's flag.
        Place(0, hxVec3(0, 0, 0));
        // The victim is at least 1499 units from Charlie in each row, so it is the killer's own
        // nearness that earns the award.
        Place(1, hxVec3(2000, 0, 0));
        Place(2, hxVec3(c.distance, 0, 0));
        // In the carrier rows the killer's own flag is away too and its entity is cleared below,
        // so the base cannot earn the award and only the carrier can.
        ctf().SetFlagState(0, c.carrier ? wzCTFGameState::FLAGSTATE_TAKEN : wzCTFGameState::FLAGSTATE_AT_BASE);
        ctf().SetFlagState(1, c.carrier ? wzCTFGameState::FLAGSTATE_TAKEN : wzCTFGameState::FLAGSTATE_AT_BASE);
        ctf().SetFlagCarrier(1, c.carrier ? 2 : -1);
        match().flagEntities[0].Set(c.carrier ? nullptr : players[2]);
        KillWith(0, 1, MACHINEGUN);
        EXPECT_EQ(Awards(0, IGA_DEFENSE), c.defence);
    }
}

// The match's copy of the flags is brought up to date only after the frame's thinks; a kill
// goes by the flags as they are at that moment.
TEST_F(StatRecordsTest, DefenceGoesByTheFlagsAsTheyAreNow) {
    SetFlagGame();
    // Alpha (team 0) kills Bravo 2000 units away, next to Charlie.
    Place(0, hxVec3(0, 0, 0));
    // The killer is 2100 units from the carrier and the victim 100, so here it is the victim's
    // nearness that earns the award.
    Place(1, hxVec3(2000, 0, 0));
    Place(2, hxVec3(2100, 0, 0));
    // The frame began with both flags at base; Charlie took Vornak's flag in this frame.
    match().flagState[1] = 0;
    // The match's copy says that nobody carries the flag while the CTF state names Charlie. The
    // award can be given only if the kill reads the CTF state.
    match().flagCarrier[1] = -1;
    ctf().SetFlagState(1, wzCTFGameState::FLAGSTATE_TAKEN);
    ctf().SetFlagCarrier(1, 2);
    KillWith(0, 1, MACHINEGUN);
    EXPECT_EQ(Awards(0, IGA_DEFENSE), 1) << "near a carrier who took the flag earlier in this frame";

    // Charlie's flag went home in this frame, while the match's copy still shows it carried.
    stats().Init();
    stats().BeginGame();
    match().flagState[1] = hxMultiplayerGame::FLAG_TAKEN;
    match().flagCarrier[1] = 2;
    // Now the two disagree the other way round: reading the match's copy would wrongly give the
    // award.
    ctf().SetFlagState(1, wzCTFGameState::FLAGSTATE_AT_BASE);
    ctf().SetFlagCarrier(1, -1);
    KillWith(0, 1, MACHINEGUN);
    EXPECT_EQ(Awards(0, IGA_DEFENSE), 0) << "the carrier no longer carries it";
}

// A flag game type without its CTF state knows of no flag: neither the base nor a carrier
// counts, whatever the match's copy says.
TEST_F(StatRecordsTest, NoCtfStateMeansNoFlagAwards) {
    gameLocal.gameType = 4;
    // The game type was set directly, without creating a CTF state. The test means something only
    // while that state is null.
    ASSERT_EQ(match().CTFState(), nullptr);
    Place(0, hxVec3(0, 0, 0));
    Place(1, hxVec3(100, 0, 0));
    Place(2, hxVec3(150, 0, 0));
    // Everything the two awards could go by is put in place: the copy shows both flags at base,
    // the flag entities are within 150 units, and the victim carries the killer's flag.
    match().flagState[0] = match().flagState[1] = 0;
    match().flagEntities[0].Set(players[2]);
    match().flagEntities[1].Set(players[2]);
    players[1]->inventory.powerups = 1 << POWERUP_KIND_MARINE_FLAG;
    KillWith(0, 1, MACHINEGUN);
    EXPECT_EQ(Awards(0, IGA_DEFENSE), 0);
    EXPECT_EQ(Awards(0, IGA_HOLY_SHIT), 0);
    players[1]->inventory.powerups = 0;
}

TEST_F(StatRecordsTest, KillingTheCarrierNearHisBaseIsHolyShit) {
    SetFlagGame();
    // One unit to either side of the limit of 200, measured between the victim at the origin and
    // the flag entity.
    for (float distance : {199.0f, 201.0f}) {
        SCOPED_TRACE(distance);
        stats().Init();
        stats().BeginGame();
        // Bravo (team 1) carries Marine's flag back to his own base, where Charlie stands in
        // for the Vornak flag.
        Place(0, hxVec3(-3000, 0, 0));
        // The killer is 3000 units away, so the award depends on where the victim is and not on
        // the killer.
        Place(1, hxVec3(0, 0, 0));
        Place(2, hxVec3(distance, 0, 0));
        // The flag a player carries is one bit in his powerups, found by shifting 1 by the flag's
        // powerup kind.
        players[1]->inventory.powerups = 1 << POWERUP_KIND_MARINE_FLAG;
        ctf().SetFlagState(1, wzCTFGameState::FLAGSTATE_AT_BASE);
        match().flagEntities[1].Set(players[2]);
        KillWith(0, 1, MACHINEGUN);
        EXPECT_EQ(Awards(0, IGA_HOLY_SHIT), distance < 200.0f ? 1 : 0);
        // The kill needs the flag bit, so it is taken away only afterwards, and the next row
        // starts without it.
        players[1]->inventory.powerups = 0;
    }
}

TEST_F(StatRecordsTest, ACaptureAfterADropAndAReturnGivesTwoAssists) {
    SetFlagGame();
    // Bravo and Charlie are team 1: Bravo dropped Marine's flag, Charlie returned their own.
    stats().FlagDropped(players[1], players[0]);
    Advance(3000);
    stats().FlagReturned(players[2]);
    Advance(3000);
    // The drop is 6000 ms old and the return 3000 ms, both within the ten seconds. Charlie gets
    // the capture and also an assist for his own return.
    stats().FlagCaptured(players[2], 0);
    EXPECT_EQ(Awards(2, IGA_CAPTURE), 1);
    EXPECT_EQ(Awards(1, IGA_ASSIST), 1);
    EXPECT_EQ(Awards(2, IGA_ASSIST), 1);
    // Past ten seconds the records give nothing more.
    Advance(10001);
    // By now the drop is 16001 ms old and the return 13001 ms. The capture itself still counts,
    // while the sum of the assists stays at 2.
    stats().FlagCaptured(players[2], 0);
    EXPECT_EQ(Awards(2, IGA_CAPTURE), 2);
    EXPECT_EQ(Awards(1, IGA_ASSIST) + Awards(2, IGA_ASSIST), 2);

    TestCommon().Clear();
    // The report must agree with the calls made above: two captures, one drop and one return.
    stats().statAllocator.DumpUsage();
    EXPECT_NE(TestCommon().printed.find("flag capture:    2;"), std::string::npos) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find("flag drop:       1;  flag return:     1"), std::string::npos);
}

TEST_F(StatRecordsTest, ThePoolWrapsAndTheReusedBlockLeavesTheQueue) {
    // Records are placed at the pool's alignment and never straddle a block.
    const size_t align = wzStatAllocator::RECORD_ALIGN;
    // Rounds the size up to a multiple of the alignment. With an alignment of 16, for example, 20
    // bytes become (20 + 15) / 16 * 16 = 32.
    const size_t hitSize = (sizeof(wzStatHit) + align - 1) / align * align;
    // Rounded down, because the bytes left at the end of a block are too few for another record.
    const int perBlock = int(wzStatAllocator::BLOCK_BYTES / hitSize);
    ASSERT_GT(perBlock, 0);
    stats().Init();
    // The whole pool, then one record more: the first block is reused.
    const int fill = perBlock * wzStatAllocator::BLOCK_COUNT;
    // BeginGame is not called after Init, so the pool holds hit records alone and the counts below
    // come out exactly.
    for (int i = 0; i < fill; i++) Hit(0, 1, MACHINEGUN);
    EXPECT_EQ(stats().statQueue.Num(), fill);
    EXPECT_EQ(stats().statAllocator.currentBlock, wzStatAllocator::BLOCK_COUNT - 1);
    // Kept for its address only. The next hit reuses this memory, so the old record must not be
    // read through the pointer afterwards.
    wzStat* oldest = stats().statQueue[0].stat;
    Hit(0, 1, MACHINEGUN);
    EXPECT_EQ(stats().statAllocator.currentBlock, 0);
    // Reusing a block drops the records it held from the queue at once, and the new record is
    // added: fill - perBlock + 1.
    EXPECT_EQ(stats().statQueue.Num(), fill - perBlock + 1);
    // The queue is ordered by age and not by block number: the oldest entry is now in block 1 and
    // the newest in block 0.
    EXPECT_EQ(stats().statQueue[0].block, 1);
    EXPECT_EQ(stats().statQueue[stats().statQueue.Num() - 1].block, 0);
    EXPECT_EQ(static_cast<void*>(stats().statQueue[stats().statQueue.Num() - 1].stat), static_cast<void*>(oldest));
    for (int i = 0; i < stats().statQueue.Num(); i++) {
        const wzStatQueueEntry& entry = stats().statQueue[i];
        const auto* base = &stats().statAllocator.blocks[entry.block][0];
        const auto* at = reinterpret_cast<const unsigned char*>(entry.stat);
        // Each entry must name the block its record really lies in, as that number decides which
        // entries leave the queue when a block is reused.
        ASSERT_TRUE(at >= base && at + sizeof(wzStatHit) <= base + wzStatAllocator::BLOCK_BYTES) << i;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % align, 0u) << i;
    }
    // The counters are kept apart from the records, so hits whose records have been dropped still
    // count.
    EXPECT_EQ(stats().playerStats[0].weaponHits[MACHINEGUN], fill + 1);
}

// Every match start and the shutdown report the pool's use before emptying it, developer or not.
TEST_F(StatRecordsTest, InitAndShutdownReportThePoolsUse) {
    developer.SetInteger(0);
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step);
        // Cleared for each step, so that the second cannot pass on the report printed by the
        // first.
        TestCommon().Clear();
        if (step == 0) stats().Init();
        else stats().Shutdown();
        EXPECT_NE(TestCommon().printed.find("wzStatAllocator:  dump of usage stats"), std::string::npos);
    }
    // The second step shut the manager down, so it is started again before the test ends.
    stats().Init();
}
