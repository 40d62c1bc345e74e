// The sentry: when it turns kamikaze and what that changes, its circle strafe's timing, its
// evades, and the explosion that spares itself, kills it and comes once however it dies.
#include "matchmod/monster/MonsterSentry.h"
#include "matchmod/monster/MonsterTurret.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <unistd.h>

#include <string>

namespace {

using MonsterSentryTest = MonsterFixture;

// Two ways into kamikaze are compared: crossing the health threshold through pain, which rewrites
// the movement values, and being spawned with a zero threshold, which leaves them as the ordinary
// keys set them.
TEST_F(MonsterSentryTest, TurnsKamikazeBelowHalfItsHealthUnlessTheKeySaysFromTheStart) {
    wzMonsterSentry* sentry = Monster<wzMonsterSentry>(
        {{"health", "100"}, {"fly_speed", "100"}, {"kamakazi_fly_speed", "350"}, {"kamakazi_turn_rate", "720"},
         {"kamakazi_fly_pitch_max", "30"}});
    ASSERT_NE(sentry, nullptr);
    // No kamakazi_Health key is given, so the threshold is derived as half the spawn health: 100 /
    // 2 = 50.
    EXPECT_EQ(sentry->kamakaziHealth, 50);
    // ReactToPain is called without ReceiveDamage, so the test writes the health each hit would
    // leave: 60 after 40 points, then 49 after 11 more.
    sentry->health = 60;
    sentry->ReactToPain(nullptr, nullptr, 40, hxVec3(1, 0, 0), -1);
    EXPECT_FALSE(sentry->IsKamakazi()) << "60 is not below 50";
    sentry->health = 49;
    sentry->ReactToPain(nullptr, nullptr, 11, hxVec3(1, 0, 0), -1);
    EXPECT_TRUE(sentry->IsKamakazi());
    EXPECT_FLOAT_EQ(sentry->move.fly_speed, 350.0f);
    // The current speed changes along with fly_speed, so the faster flight does not wait for a
    // later move to pick up the new value.
    EXPECT_FLOAT_EQ(sentry->move.speed, 350.0f);
    EXPECT_FLOAT_EQ(sentry->move.turnRate, 720.0f);
    EXPECT_FLOAT_EQ(sentry->move.fly_pitch_max, 30.0f);

    wzMonsterSentry* born = Monster<wzMonsterSentry>(
        {{"name", "born"}, {"health", "100"}, {"kamakazi_Health", "0"}, {"turn_rate", "90"}, {"kamakazi_turn_rate", "720"}});
    ASSERT_NE(born, nullptr);
    EXPECT_TRUE(born->IsKamakazi());
    // A health of 10 would be low enough for the switch, yet the rate stays at 90 and not 720. A
    // sentry born as a kamikaze therefore flies with its plain keys.
    born->health = 10;
    born->ReactToPain(nullptr, nullptr, 90, hxVec3(1, 0, 0), -1);
    EXPECT_FLOAT_EQ(born->move.turnRate, 90.0f) << "the switch never runs";
}

TEST_F(MonsterSentryTest, KamikazeTacticsAreMeleeAndTurretOnly) {
    wzMonsterSentry* sentry = Monster<wzMonsterSentry>({{"kamakazi_Health", "0"}});
    ASSERT_NE(sentry, nullptr);
    // Each tactic is one bit, shifted by its enum value. The ranged bit is offered so that its
    // removal can be seen.
    const int all = (1 << AITACTICAL_MELEE) | (1 << AITACTICAL_TURRET) | (1 << AITACTICAL_RANGED);
    EXPECT_EQ(sentry->FilterTacticalFlags(all), (1 << AITACTICAL_MELEE) | (1 << AITACTICAL_TURRET));
    // A non-zero threshold is enough to make it an ordinary sentry again, so the mode hangs on
    // this field and not on a separate flag.
    sentry->kamakaziHealth = 50;
    EXPECT_EQ(sentry->FilterTacticalFlags(1 << AITACTICAL_MELEE) & (1 << AITACTICAL_MELEE), 0)
        << "no melee before the switch";
}

TEST_F(MonsterSentryTest, AFreshStrafeLastsEightSecondsAndASecondReversesAndExtends) {
    wzMonsterSentry* sentry = Monster<wzMonsterSentry>();
    ASSERT_NE(sentry, nullptr);
    EXPECT_EQ(sentry->State_CircleStrafe(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(sentry->strafeTime, gameLocal.gameTime + 8000);
    // The first direction is recorded and not asserted, since the test only needs the second
    // strafe to turn it round.
    const bool first = sentry->strafeRight;
    gameLocal.gameTime += 7000;
    EXPECT_EQ(sentry->State_CircleStrafe(Stage(0)), SRESULT_STAGE(1));
    // With a first start at T the end was T + 8000. The second start at T + 7000 has 1000 ms left
    // and moves the end to T + 9000.
    EXPECT_EQ(sentry->strafeTime, gameLocal.gameTime + 2000);
    EXPECT_NE(sentry->strafeRight, first);
    // Early in a strafe the second one keeps the later end.
    const int end = sentry->strafeTime;
    EXPECT_EQ(sentry->State_CircleStrafe(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(sentry->strafeTime, end);
    // Without a visible enemy the strafe ends.
    EXPECT_EQ(sentry->State_CircleStrafe(Stage(1)), SRESULT_DONE);
    // Clearing the time matters beyond this state: the evades also look at strafeTime to decide
    // between a kick and a steer.
    EXPECT_EQ(sentry->strafeTime, 0);
}

TEST_F(MonsterSentryTest, EvadesKickSidewaysOrOnlySteerAStrafe) {
    struct Case {
        bool right;
        // Left is +y, so the left evade expects +400 and the right one -400.
        float y;
    } cases[] = {{false, 400.0f}, {true, -400.0f}};
    for (const Case& c : cases) {
        wzMonsterSentry* sentry = Monster<wzMonsterSentry>();
        ASSERT_NE(sentry, nullptr);
        // The forward speed of 10 shows that the kick is added to the velocity: the result is (10,
        // 400, 0) for a left evade, with x kept.
        sentry->physicsObj.AssignLinearVelocity(hxVec3(10, 0, 0));
        EXPECT_EQ(c.right ? sentry->State_Torso_EvadeRight(Stage(0)) : sentry->State_Torso_EvadeLeft(Stage(0)),
                  SRESULT_DONE);
        const hxVec3 v = sentry->physicsObj.LinearVelocityOf(0);
        EXPECT_FLOAT_EQ(v.x, 10.0f);
        EXPECT_FLOAT_EQ(v.y, c.y);
        sentry->strafeTime = gameLocal.gameTime + 1000;
        // Starts the strafe in the opposite direction, so that the evade has something to change.
        sentry->strafeRight = !c.right;
        (c.right ? sentry->State_Torso_EvadeRight(Stage(0)) : sentry->State_Torso_EvadeLeft(Stage(0)));
        EXPECT_EQ(sentry->strafeRight, c.right);
        EXPECT_FLOAT_EQ(sentry->physicsObj.LinearVelocityOf(0).y, c.y) << "no second kick while strafing";
        delete sentry;
    }
}

// A damageable neighbour 40 units off, and how much one sentry's end costs it.
class SentryBlastTest : public MonsterSentryTest {
protected:
    void SetUp() override {
        MonsterSentryTest::SetUp();
        // The blast spares its own sentry, so its death has to come from this definition: 1000
        // damage against the 100 health that Sentry() gives.
        decls.DefineEntity("damage_gib", {{"damage", "1000"}});
        // A radius of 200 takes in the neighbour 40 units away, and the zero push asks for no
        // shove on top of the damage.
        decls.DefineEntity("damage_sentry_blast", {{"damage", "40"}, {"radius", "200"}, {"push", "0"}});
    }
    wzMonsterTurret* Neighbour(const char* name) {
        // With 1000 health the turret outlives a blast, and 1000 minus its health reads directly
        // as the damage taken.
        wzMonsterTurret* turret = Monster<wzMonsterTurret>({{"name", name}, {"health", "1000"}});
        if (turret != nullptr) turret->physics->PlaceOrigin(hxVec3(40, 0, 0));
        return turret;
    }
    wzMonsterSentry* Sentry(const char* name) {
        // No kamakazi_Health key is set, so this sentry starts in its ordinary mode and the
        // explosion does not depend on the switch.
        return Monster<wzMonsterSentry>({{"name", name}, {"health", "100"}, {"def_kamakazi_damage", "damage_sentry_blast"}});
    }
};

TEST_F(SentryBlastTest, TheExplosionSparesItselfKillsItAndComesOnceHoweverItDies) {
    wzMonsterTurret* first = Neighbour("n1");
    wzMonsterSentry* kamikaze = Sentry("s1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(kamikaze, nullptr);
    EXPECT_EQ(kamikaze->State_Torso_KamakaziAttack(Stage(0)), SRESULT_DONE);
    EXPECT_LE(kamikaze->health, 0) << "the gibbing kills it";
    EXPECT_TRUE(kamikaze->aifl.dead);
    // The loss is measured and not taken to be the definition's 40. It then serves as the
    // yardstick for the second death, where two explosions would show as a larger loss.
    const int blast = 1000 - first->health;
    EXPECT_GT(blast, 0);
    // Both are removed so that the second pair meets its blast in the same surroundings as the
    // first.
    delete kamikaze;
    delete first;

    wzMonsterTurret* second = Neighbour("n2");
    wzMonsterSentry* shot = Sentry("s2");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(shot, nullptr);
    decls.DefineEntity("damage_bullet", {{"damage", "500"}});
    // 500 points against 100 health kill through the ordinary damage path, without the kamikaze
    // state being called.
    shot->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, -1);
    EXPECT_TRUE(shot->aifl.dead);
    EXPECT_EQ(1000 - second->health, blast) << "one explosion, whatever killed it";
    // A dead sentry's kamikaze state does nothing.
    const int before = second->health;
    EXPECT_EQ(shot->State_Torso_KamakaziAttack(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(second->health, before);
}

// A sentry without an explosion definition still explodes through the radius damage, which warns
// of the empty name once a process; a fresh process shows the warning whatever ran before.
TEST_F(SentryBlastTest, AnExplosionWithoutItsDefinitionWarnsOfIt) {
    // The death test style is a flag of the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style runs the test binary anew for the child, which gives it a warning not
    // yet spent by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            wzMonsterSentry* bare = Monster<wzMonsterSentry>({{"name", "bare"}, {"health", "100"}});
            const bool spawned = bare != nullptr;
            if (spawned) bare->State_Torso_KamakaziAttack(Stage(0));
            const bool dead = spawned && bare->health <= 0;
            // No exit handlers: nobody tears the statics down in this child.
            _exit((spawned ? 0 : 1) | (dead ? 0 : 2) | (Warned("Unknown damageDef ''") ? 0 : 4));
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(SentryBlastTest, AKamikazeThatRunsIntoAnEntityExplodesOnceAndADeadOneOnlySkipsItsThink) {
    wzMonsterTurret* neighbour = Neighbour("n3");
    wzMonsterSentry* sentry = Monster<wzMonsterSentry>(
        {{"name", "s3"}, {"health", "100"}, {"kamakazi_Health", "0"}, {"def_kamakazi_damage", "damage_sentry_blast"}});
    ASSERT_NE(neighbour, nullptr);
    ASSERT_NE(sentry, nullptr);
    // Flying at the neighbour 8 units away: one 16 ms step runs into it.
    sentry->physicsObj.AssignFlying(true);
    // At 1000 units a second a 16 ms step covers 16 units, twice the gap, so the contact happens
    // within the single step.
    sentry->physicsObj.AssignLinearVelocity(hxVec3(1000, 0, 0));
    sentry->physicsObj.Simulate(16, 16);
    // FrameUpdate reacts to the blocker the physics recorded, so without this contact the frame
    // would prove nothing.
    ASSERT_EQ(sentry->physicsObj.LastBlocker(), neighbour);
    sentry->FrameUpdate();
    EXPECT_TRUE(sentry->aifl.dead);
    const int blast = 1000 - neighbour->health;
    EXPECT_GT(blast, 0);
    // The contact is still on record, so it is death, and not a lost blocker, that keeps the
    // second frame quiet.
    ASSERT_EQ(sentry->physicsObj.LastBlocker(), neighbour);
    sentry->FrameUpdate();
    EXPECT_EQ(1000 - neighbour->health, blast) << "a dead sentry does not explode again";
}

TEST_F(MonsterSentryTest, SaveAndRestoreReadTheShotKeysAgain) {
    wzMonsterSentry* sentry = Monster<wzMonsterSentry>({{"minShots", "2"}, {"maxShots", "6"}});
    ASSERT_NE(sentry, nullptr);
    sentry->shots = 3;
    sentry->kamakaziHealth = 0;
    sentry->strafeTime = 12345;
    sentry->strafeRight = true;
    sentry->nextChatterTime = 77;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { sentry->Save(&save); });
    wzMonsterSentry* copy = Monster<wzMonsterSentry>({{"name", "copy"}, {"minShots", "2"}, {"maxShots", "6"}});
    ASSERT_NE(copy, nullptr);
    // Zeroed after the spawn, so the 2 and 6 checked below cannot be left over from it: Restore
    // has to read the keys again.
    copy->minShots = copy->maxShots = 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->shots, 3);
    EXPECT_EQ(copy->kamakaziHealth, 0);
    EXPECT_EQ(copy->strafeTime, 12345);
    EXPECT_TRUE(copy->strafeRight);
    EXPECT_EQ(copy->nextChatterTime, 77);
    EXPECT_EQ(copy->minShots, 2);
    EXPECT_EQ(copy->maxShots, 6);
}

}  // namespace
