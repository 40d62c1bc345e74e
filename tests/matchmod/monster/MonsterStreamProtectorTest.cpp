// The stream protector: immune to stream protectors' fire, the pain series that forces a pain on
// the tenth quick reaction, the plasma stream's pace and stop rules, its blaster loops, its turns
// and its save.
#include "matchmod/monster/MonsterGrunt.h"
#include "matchmod/monster/MonsterStreamProtector.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// Tests wzMonsterStreamProtector by calling its damage, pain, attack, turn and save methods
// directly. Protector() spawns a damageable one with 200 health, and EnemyOf() fills its enemy
// record by hand so that the attack states find a target in view. The attack states are entered at
// a chosen stage, and the returned stage is checked while the test moves gameLocal.gameTime.
// Fields such as shots, attackEndTime and painCount carry the progress from one call to the next.
class MonsterStreamProtectorTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        decls.DefineEntity("damage_stream_test", {{"damage", "10"}});
        decls.DefineEntity("stream_plasma", {{"classname", "stream_plasma"}, {"spawnclass", "hxProjectile"}, {"mins", "-1 -1 -1"},
                                             {"maxs", "1 1 1"}, {"speed", "100"}});
    }
    wzMonsterStreamProtector* Protector(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("health", "200");
        gameLocal.spawnArgs.Set("def_attack_plasma", "stream_plasma");
        wzMonsterStreamProtector* protector = Monster<wzMonsterStreamProtector>(pairs);
        if (protector != nullptr) {
            // The damage test needs this flag and a known health, since its result is read as the
            // drop from 200 to 190.
            protector->SetFlag(EF_TAKEDAMAGE, true);
            protector->health = 200;
        }
        return protector;
    }
    hxEntity* EnemyOf(wzMonsterStreamProtector* protector) {
        // The target goes on team 2 and stands 300 units off along x. The visibility flags and the
        // time of the last sighting are written below, as the tests change them one at a time.
        wzMonsterGrunt* target = Monster<wzMonsterGrunt>({{"name", "target"}, {"team", "2"}});
        if (target == nullptr) return nullptr;
        target->physics->PlaceOrigin(hxVec3(300, 0, 0));
        target->health = 100;
        protector->enemy.ent.Set(target);
        protector->enemy.fl.visible = protector->enemy.fl.inFov = true;
        protector->enemy.lastVisibleTime = gameLocal.gameTime;
        return target;
    }
};

TEST_F(MonsterStreamProtectorTest, NoStreamProtectorsFireHurtsIt) {
    wzMonsterStreamProtector* protector = Protector();
    wzMonsterStreamProtector* other = Protector({{"name", "other"}});
    ASSERT_TRUE(protector && other);
    hxEntity* grunt = EnemyOf(protector);
    protector->ReceiveDamage(other, other, hxVec3(1, 0, 0), "damage_stream_test", 1.0f, 0);
    // Its own fire is refused like the other protector's, so the health must still be 200 after
    // both hits.
    protector->ReceiveDamage(protector, protector, hxVec3(1, 0, 0), "damage_stream_test", 1.0f, 0);
    EXPECT_EQ(protector->health, 200);
    // The same damage definition from a grunt takes its 10 points, so the immunity goes by who
    // attacks and not by the kind of damage.
    protector->ReceiveDamage(grunt, grunt, hxVec3(1, 0, 0), "damage_stream_test", 1.0f, 0);
    EXPECT_EQ(protector->health, 190);
}

TEST_F(MonsterStreamProtectorTest, TheTenthQuickPainForcesAPainActionBelowTheThreshold) {
    wzMonsterStreamProtector* protector = Protector();
    ASSERT_NE(protector, nullptr);
    // Each hit does 1 point against a threshold of 100, so the size of the pain cannot force the
    // action and only the count can.
    protector->pain.threshold = 100.0f;
    for (int reaction = 1; reaction <= 9; reaction++) {
        // A gap of 499 ms is the longest that still continues the series.
        gameLocal.gameTime += 499;
        protector->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), 0);
        EXPECT_EQ(protector->painCount, reaction);
        // The refused check leaves the count alone. Were it to reset, the series would never reach
        // ten.
        EXPECT_FALSE(protector->CheckPainAction()) << reaction;
    }
    gameLocal.gameTime += 499;
    protector->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), 0);
    EXPECT_EQ(protector->painCount, 10);
    EXPECT_TRUE(protector->CheckPainAction());
    // The forced pain uses up the series, so the next one needs ten quick reactions again.
    EXPECT_EQ(protector->painCount, 0);
    EXPECT_EQ(FirstState(protector->animChannels.torso.thread), "Torso_Pain");
    // The pain timer is started too, measured from actionTime.
    EXPECT_EQ(protector->actionTimerPain.nextTime, protector->actionTime + protector->actionTimerPain.rate);
    // A pause of 500 ms starts a new series.
    gameLocal.gameTime += 500;
    protector->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), 0);
    EXPECT_EQ(protector->painCount, 1);
}

TEST_F(MonsterStreamProtectorTest, PlasmaFiresAtItsRateThenStreamsUntilAStopRule) {
    wzMonsterStreamProtector* protector = Protector();
    ASSERT_NE(protector, nullptr);
    // No attack_plasma_rate key is given, so this is the default, in milliseconds.
    EXPECT_EQ(protector->plasmaRate, 150);
    EnemyOf(protector);
    EXPECT_EQ(protector->State_Torso_PlasmaAttack(Stage(2)), SRESULT_STAGE(3));
    // Stage 2 opens a first burst of 500 ms, which stage 3 fires through before any stop rule is
    // looked at.
    EXPECT_EQ(protector->attackEndTime, gameLocal.gameTime + 500);
    const int start = gameLocal.gameTime;
    // Each shot spawns one entity, so the growth of the spawn count is the number of shots.
    const int before = gameLocal.GetSpawnCount();
    int result = SRESULT_WAIT;
    // Steps of 10 ms run up to and including start + 500, where stage 3 still waits. The shot
    // after 450 would come at 600, and the loop leaves the clock at start + 510, past the burst's
    // end.
    for (; gameLocal.gameTime <= start + 500; gameLocal.gameTime += 10) {
        result = protector->State_Torso_PlasmaAttack(Stage(3));
        ASSERT_EQ(result, SRESULT_WAIT);
    }
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 4) << "at 0, 150, 300 and 450 ms";
    EXPECT_EQ(protector->State_Torso_PlasmaAttack(Stage(3)), SRESULT_STAGE(4));
    // The stream's length is drawn at random, so only its bounds of one to five seconds are
    // checked.
    const int more = protector->attackEndTime - gameLocal.gameTime;
    EXPECT_GE(more, 1000);
    EXPECT_LE(more, 5000);
    // The burst took 510 ms since EnemyOf noted the sighting, so it is renewed before stage 4
    // applies its stop rules.
    protector->enemy.lastVisibleTime = gameLocal.gameTime;
    EXPECT_EQ(protector->State_Torso_PlasmaAttack(Stage(4)), SRESULT_WAIT);
    // A hidden enemy is given 500 ms of grace, counted from its last sighting, while one that is
    // visible but outside the view stops the stream at once, even at 0 ms.
    const struct {
        const char* what;
        int sinceVisible;
        bool visible;
        bool inFov;
        int result;
    } cases[] = {
        {"in view", 500, true, true, SRESULT_WAIT},
        {"lost for more than 500 ms", 501, false, false, SRESULT_STAGE(5)},
        {"hidden but recently seen", 400, false, false, SRESULT_WAIT},
        {"visible outside the view", 0, true, false, SRESULT_STAGE(5)},
    };
    for (const auto& c : cases) {
        protector->enemy.lastVisibleTime = gameLocal.gameTime - c.sinceVisible;
        protector->enemy.fl.visible = c.visible;
        protector->enemy.fl.inFov = c.inFov;
        EXPECT_EQ(protector->State_Torso_PlasmaAttack(Stage(4)), c.result) << c.what;
    }
    protector->enemy.fl.visible = protector->enemy.fl.inFov = true;
    protector->enemy.lastVisibleTime = gameLocal.gameTime;
    // The enemy is back in full view, so the expired end time is the only reason left to stop.
    protector->attackEndTime = gameLocal.gameTime - 1;
    EXPECT_EQ(protector->State_Torso_PlasmaAttack(Stage(4)), SRESULT_STAGE(5)) << "the stream's time is up";
}

TEST_F(MonsterStreamProtectorTest, BlasterLoopsRunFourToElevenAndAHidingEnemyDoesNotStopThem) {
    wzMonsterStreamProtector* protector = Protector();
    ASSERT_NE(protector, nullptr);
    EnemyOf(protector);
    // The start values lie outside the range on the wrong sides, so the first draw replaces both.
    int least = 100, most = 0;
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(protector->State_Torso_BlasterAttack(Stage(0)), SRESULT_STAGE(1));
        least = std::min(least, protector->shots);
        most = std::max(most, protector->shots);
    }
    EXPECT_GE(least, 4);
    EXPECT_LE(most, 11);
    // The widest possible spread is 11 - 4 = 7. Over 200 draws a spread under 5 would point to a
    // draw that misses part of the range.
    EXPECT_GE(most - least, 5) << "the draw spreads over the range";
    protector->shots = 3;
    protector->enemy.fl.visible = false;
    protector->enemy.fl.inFov = false;
    protector->State_Torso_BlasterAttack(Stage(2));
    // Two seconds let the loop animation finish, since stage 3 waits while it plays.
    gameLocal.gameTime += 2000;
    // Each finished loop takes one from shots: 3 to 2 and 2 to 1 go back to stage 2, and the third
    // call reaches 0 and goes on to stage 4.
    EXPECT_EQ(protector->State_Torso_BlasterAttack(Stage(3)), SRESULT_STAGE(2));
    EXPECT_EQ(protector->State_Torso_BlasterAttack(Stage(3)), SRESULT_STAGE(2));
    EXPECT_EQ(protector->State_Torso_BlasterAttack(Stage(3)), SRESULT_STAGE(4)) << "the loops are used up";
    EXPECT_EQ(Playing(protector, ANIMCHANNEL_TORSO), Anim(protector, "range_blaster_end"));
    // Visible outside the view ends the loops early.
    protector->shots = 5;
    // inFov is still false from above, so the enemy is now seen but not in view, and the loops end
    // with shots to spare.
    protector->enemy.fl.visible = true;
    gameLocal.gameTime += 2000;
    EXPECT_EQ(protector->State_Torso_BlasterAttack(Stage(3)), SRESULT_STAGE(4));
}

TEST_F(MonsterStreamProtectorTest, TheChaingunNeverStartsAndTurnsFollowTheLookLimit) {
    wzMonsterStreamProtector* protector = Protector({{"action_chaingunAttack", "1"}});
    ASSERT_NE(protector, nullptr);
    EnemyOf(protector);
    // The key has enabled the chaingun action, so its unused status further down is not the result
    // of a disabled action.
    EXPECT_FALSE(protector->actionChaingunAttack.fl.disabled);
    EXPECT_STREQ(protector->actionChaingunAttack.state.Text(), "Torso_ChaingunAttack");
    // With a yaw limit of 40 the turn begins short of it: a difference of 31 starts one and 29
    // does not. A positive difference turns right, a negative one left.
    protector->lookMax[1] = 40.0f;
    const struct {
        float diff;
        const char* state;
    } cases[] = {{31.0f, "Torso_TurnRight90"}, {-31.0f, "Torso_TurnLeft90"}, {29.0f, ""}, {-29.0f, ""}};
    for (const auto& c : cases) {
        // The queue, the turn wait and the yaw are reset for each row, so the state read back
        // belongs to this row. An empty name means that nothing was queued.
        protector->animChannels.torso.thread.Clear();
        protector->combat.turnWaitTime = 0;
        protector->move.yaw_current = 0.0f;
        protector->move.yaw_ideal = c.diff;
        protector->CheckCombatActions();
        EXPECT_EQ(FirstState(protector->animChannels.torso.thread), c.state) << c.diff;
    }
    EXPECT_EQ(protector->actionChaingunAttack.status, AIACTIONSTATUS_UNUSED) << "never tried";
    EXPECT_EQ(protector->State_Torso_TurnRight90(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(protector, ANIMCHANNEL_TORSO), Anim(protector, "turn_right_90"));
    gameLocal.gameTime += 2000;
    EXPECT_EQ(protector->State_Torso_TurnRight90(Stage(1)), SRESULT_DONE);
    // A finished turn blocks the next one for 250 ms, which is why the loop above cleared this
    // time for each row.
    EXPECT_EQ(protector->combat.turnWaitTime, gameLocal.gameTime + 250);
    protector->move.fl.moving = false;
    protector->move.animTurnAngle = 0.0f;
    EXPECT_FALSE(protector->CanTurnNow());
}

TEST_F(MonsterStreamProtectorTest, SaveAndRestoreKeepTheCountsAndRereadTheRate) {
    // The key is in seconds and the field in milliseconds: ".2" becomes 200.
    wzMonsterStreamProtector* protector = Protector({{"attack_plasma_rate", ".2"}, {"action_plasmaAttack", "1"}});
    ASSERT_NE(protector, nullptr);
    EXPECT_EQ(protector->plasmaRate, 200);
    protector->attackEndTime = 11;
    protector->nextPlasmaShotTime = 22;
    protector->shots = 3;
    protector->painCount = 4;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { protector->Save(&save); });
    // The copy has a different rate, so the 300 at the end can only come from its own keys. It has
    // no action_plasmaAttack key, so the enabled action it ends with is the saved one.
    wzMonsterStreamProtector* copy = Protector({{"name", "copy"}, {"attack_plasma_rate", ".3"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->attackEndTime, 11);
    EXPECT_EQ(copy->nextPlasmaShotTime, 22);
    EXPECT_EQ(copy->shots, 3);
    EXPECT_EQ(copy->painCount, 4);
    EXPECT_FALSE(copy->actionPlasmaAttack.fl.disabled);
    EXPECT_EQ(copy->plasmaRate, 300) << "read again from the keys";
}

}  // namespace
