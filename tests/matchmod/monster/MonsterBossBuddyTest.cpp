// The boss buddy: hits raising and draining its shield, the shield dropping when left alone, the
// low-charge requests made once per charge, the script's recharge, pain for small hits, the
// HUD's shield bar with a local player and none without, the rocket loops and its save.
#include "matchmod/monster/MonsterBossBuddy.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

// Gives each test damage definitions of known size and a script that counts the buddy's requests,
// which the tests read back with Float. Buddy() spawns the boss wired to those script functions.
class MonsterBossBuddyTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        decls.DefineEntity("damage_bullet", {{"damage", "100"}});
        decls.DefineEntity("damage_tiny", {{"damage", "5"}});
        decls.DefineEntity("damage_piercing", {{"damage", "100"}, {"ignoreShields", "1"}});
        // Each function only adds one to its counter and recharges nothing, so a drained shield
        // stays drained until the test itself calls Recharge.
        ASSERT_TRUE(gameLocal.program.CompileText(
            "buddy",
            "float recharges;\nfloat zoneMoves;\n"
            "void buddy_recharge(entity e) { recharges = recharges + 1; }\n"
            "void buddy_zone(entity e) { zoneMoves = zoneMoves + 1; }\n",
            false));
    }
    void TearDown() override {
        // gameLocal outlives the test, so a player number set by a HUD test would otherwise still
        // be there for the next one.
        gameLocal.localClientNum = -1;
        MonsterFixture::TearDown();
    }
    wzMonsterBossBuddy* Buddy(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // The function names must be among the spawn arguments before Monster spawns the buddy.
        gameLocal.spawnArgs.Set("requestRecharge", "buddy_recharge");
        gameLocal.spawnArgs.Set("requestZoneMove", "buddy_zone");
        wzMonsterBossBuddy* buddy = Monster<wzMonsterBossBuddy>(pairs);
        if (buddy != nullptr) {
            // Damage needs this flag, and the large health keeps the hits below from killing the
            // buddy, so lost health is simply 100000 minus what is left. A failed spawn is passed
            // on as null for the test's own ASSERT.
            buddy->SetFlag(EF_TAKEDAMAGE, true);
            buddy->health = 100000;
        }
        return buddy;
    }
    void Hit(wzMonsterBossBuddy* buddy, const char* def, int location = 0, hxEntity* attacker = nullptr) {
        buddy->ReceiveDamage(nullptr, attacker, hxVec3(1, 0, 0), def, 1.0f, location);
    }
    float Recharge(wzMonsterBossBuddy* buddy, float amount) {
        // The handler gives its answer as a script return value, not as a C++ one, so it is
        // fetched with ReturnedFloat.
        buddy->Event_RechargeShields(amount);
        return ReturnedFloat();
    }
};

// The hit that raises the shield still lands in full: 100 off the health, nothing off the charge.
// The next is scaled both ways: 100 * 0.1 = 10 off the health and 100 * 8 = 800 off the charge.
TEST_F(MonsterBossBuddyTest, TheFirstHitRaisesTheShieldAtFullScaleTheNextDrainsEightTimesAtATenth) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    EXPECT_FALSE(buddy->shieldsUp);
    // 8500 and 6000 ms are what a buddy gets when its spawn arguments name no other values.
    EXPECT_EQ(buddy->shieldHealth, 8500);
    EXPECT_EQ(buddy->shieldDuration, 6000);
    Hit(buddy, "damage_bullet");
    EXPECT_TRUE(buddy->shieldsUp);
    EXPECT_EQ(buddy->health, 100000 - 100);
    EXPECT_EQ(buddy->shieldHealth, 8500);
    Hit(buddy, "damage_bullet");
    EXPECT_EQ(buddy->health, 100000 - 110);
    EXPECT_EQ(buddy->shieldHealth, 8500 - 800);
    EXPECT_EQ(buddy->lastDamageTime, gameLocal.gameTime);
}

TEST_F(MonsterBossBuddyTest, TheShieldDurationKeyIsSecondsTruncatedToMilliseconds) {
    struct Case {
        const char* seconds;
        int32_t ms;
    };
    // Truncation goes toward zero: 1.0009 s is 1000.9 ms and gives 1000, while -1.9 ms gives -1
    // and not -2. 1e12 s is too large for 32 bits and stops at INT32_MAX.
    const Case cases[] = {{"6", 6000}, {"2.5", 2500}, {"1.0009", 1000}, {"0.0019", 1}, {"-0.0019", -1}, {"1e12", INT32_MAX}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The key is read at spawn, so each case needs a new buddy, under a name of its own.
        wzMonsterBossBuddy* buddy = Buddy({{"name", FormatTemp("buddy_%i", n++)}, {"mShieldsLastFor", c.seconds}});
        ASSERT_NE(buddy, nullptr);
        EXPECT_EQ(buddy->shieldDuration, c.ms);
    }
}

TEST_F(MonsterBossBuddyTest, AShieldLeftAloneDropsAfterItsDurationAndDrainsOneAFrame) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    Hit(buddy, "damage_bullet");
    ASSERT_TRUE(buddy->shieldsUp);
    const int hitTime = gameLocal.gameTime;
    int frames = 0;
    // 375 frames of 16 ms make exactly 6000, which isn't yet past the duration, so the shield
    // falls on frame 376, at 6016 ms. The cap of 1000 ends the loop should it never fall.
    while (buddy->shieldsUp && frames < 1000) {
        gameLocal.gameTime += 16;
        buddy->wzMonsterBossBuddy::FrameUpdate();
        frames++;
    }
    EXPECT_FALSE(buddy->shieldsUp);
    EXPECT_GT(gameLocal.gameTime - hitTime, 6000);
    EXPECT_LE(gameLocal.gameTime - hitTime, 6016);
    // The drain of one also applies on the frame that drops the shield: 8500 - 376 = 8124.
    EXPECT_EQ(buddy->shieldHealth, 8500 - frames);
}

TEST_F(MonsterBossBuddyTest, ShieldRulesByHitKind) {
    struct Case {
        const char* name;
        bool shieldUp;
        const char* def;
        int location;
        // selfHit passes the buddy as its own attacker. Such a hit is dropped unless its
        // definition ignores shields.
        bool selfHit;
        int healthLost;
        int shieldLost;
        bool upAfter;
    } cases[] = {
        {"ignoreShields on a raised shield", true, "damage_piercing", 0, false, 100, 0, true},
        {"ignoreShields on a lowered shield raises it", false, "damage_piercing", 0, false, 100, 0, true},
        {"negative location on a raised shield", true, "damage_bullet", -1, false, 0, 0, true},
        {"its own hit is dropped", false, "damage_bullet", 0, true, 0, 0, false},
        // Its own hit lands as a team mate's does, at the actor's team scale.
        {"its own ignoreShields hit lands", false, "damage_piercing", 0, true, 50, 0, true},
    };
    for (const Case& c : cases) {
        wzMonsterBossBuddy* buddy = Buddy();
        ASSERT_NE(buddy, nullptr);
        // Raises the shield without a hit, so charge and health are still full when the case's own
        // hit arrives.
        if (c.shieldUp) buddy->RaiseShields();
        // Cleared after the shield is raised, so a time found here later can only come from the
        // hit.
        buddy->lastDamageTime = 0;
        Hit(buddy, c.def, c.location, c.selfHit ? buddy : nullptr);
        EXPECT_EQ(100000 - buddy->health, c.healthLost) << c.name;
        EXPECT_EQ(8500 - buddy->shieldHealth, c.shieldLost) << c.name;
        EXPECT_EQ(buddy->shieldsUp, c.upAfter) << c.name;
        // Only a dropped hit leaves the time alone. The hit with a negative location costs neither
        // health nor charge, yet it still counts as damage and is stamped.
        EXPECT_EQ(buddy->lastDamageTime, c.selfHit && c.healthLost == 0 ? 0 : gameLocal.gameTime) << c.name;
        EXPECT_FALSE(c.location < 0 && buddy->aifl.pain) << c.name;
        // Every case spawns under the same default name, so the old buddy goes before the next one
        // comes.
        delete buddy;
    }
}

TEST_F(MonsterBossBuddyTest, DamageOfFiveOrLessCausesNoPain) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    // The limit includes 5 itself. The direct call checks the answer, and the hit below checks
    // that the damage still comes off the health while no pain is flagged.
    EXPECT_FALSE(buddy->ReactToPain(nullptr, nullptr, 5, hxVec3(1, 0, 0), 0));
    Hit(buddy, "damage_tiny");
    EXPECT_EQ(buddy->health, 100000 - 5);
    EXPECT_FALSE(buddy->aifl.pain);
}

TEST_F(MonsterBossBuddyTest, AnUnknownDamageDefinitionIsAGameErrorAndDoesNoDamage) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    EXPECT_NE(ErrorOf([&] { Hit(buddy, "damage_nothing"); }).find("Unknown damageDef 'damage_nothing'"), std::string::npos);
    // The definition is looked up before anything else changes, so a failed lookup neither costs
    // health nor raises the shield.
    EXPECT_EQ(buddy->health, 100000);
    EXPECT_FALSE(buddy->shieldsUp);
}

// The answer is 1 while the charge is short of its maximum and 0 once it is full, so a script can
// repeat the call until it gets 0.
TEST_F(MonsterBossBuddyTest, RechargeReturnsWhetherItIsStillCharging) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    buddy->shieldHealth = 8450;
    // Both request flags are set by hand to show that filling the shield clears them, which allows
    // the next charge to make its requests again.
    buddy->shieldWarned = true;
    buddy->zoneMoveRequested = true;
    // 8450 + 100 would be 8550; the charge stops at 8500.
    EXPECT_EQ(Recharge(buddy, 100.0f), 0.0f);
    EXPECT_EQ(buddy->shieldHealth, 8500);
    EXPECT_FALSE(buddy->shieldWarned);
    EXPECT_FALSE(buddy->zoneMoveRequested);
    buddy->shieldHealth = 100;
    EXPECT_EQ(Recharge(buddy, 10.9f), 1.0f);
    EXPECT_EQ(buddy->shieldHealth, 110) << "the amount is truncated";
    // A float this large has no int value, and converting it directly would be undefined in C++,
    // so the amount has to be limited before or during the conversion.
    EXPECT_EQ(Recharge(buddy, -1e30f), 1.0f);
    EXPECT_EQ(buddy->shieldHealth, 0) << "a huge negative amount empties it, never wraps";
    EXPECT_EQ(Recharge(buddy, 1e30f), 0.0f);
    EXPECT_EQ(buddy->shieldHealth, 8500);
}

TEST_F(MonsterBossBuddyTest, TheScriptRechargesThroughTheEventByName) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    const hxEventDef* recharge = hxEventDef::FindEvent("rechargeShields");
    ASSERT_NE(recharge, nullptr);
    buddy->shieldHealth = 8450;
    // Takes the route a script call takes, from the event's name to the handler, so it also covers
    // the registration and the float argument that the direct call in Recharge passes by.
    EXPECT_TRUE(buddy->ProcessEvent(recharge, 100.0f));
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    EXPECT_EQ(buddy->shieldHealth, 8500);
}

TEST_F(MonsterBossBuddyTest, LowChargeRequestsAreMadeOncePerCharge) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    buddy->RaiseShields();
    buddy->lastDamageTime = gameLocal.gameTime;
    // 8500 - 4501 = 3999, just under the limit for the zone move and far above the one for the
    // recharge.
    buddy->DrainShield(4501);   // 3999: below 4000
    EXPECT_EQ(Float("zoneMoves"), 1.0f);
    EXPECT_EQ(Float("recharges"), 0.0f);
    buddy->DrainShield(100);
    EXPECT_EQ(Float("zoneMoves"), 1.0f) << "once per charge";
    // The charge stood at 3899 after the drain of 100, so this leaves 999, the first value below
    // 1000.
    buddy->DrainShield(2900);   // 999
    EXPECT_EQ(Float("recharges"), 1.0f);
    buddy->DrainShield(10);
    EXPECT_EQ(Float("recharges"), 1.0f);
    // A recharge to full re-arms both; one hit across both thresholds makes only the recharge.
    Recharge(buddy, 10000.0f);
    // 8500 - 8000 = 500 is below both limits at once. The recharge request takes precedence, and
    // the zone move is neither made nor marked as made.
    buddy->DrainShield(8000);
    EXPECT_EQ(Float("recharges"), 2.0f);
    EXPECT_EQ(Float("zoneMoves"), 1.0f);
    EXPECT_TRUE(buddy->shieldWarned);
    EXPECT_FALSE(buddy->zoneMoveRequested);
    // A hit beyond the charge leaves it at 0 and the shield down.
    buddy->DrainShield(int64_t(INT32_MAX) * 8);
    EXPECT_EQ(buddy->shieldHealth, 0);
    EXPECT_FALSE(buddy->shieldsUp);
}

TEST_F(MonsterBossBuddyTest, TheLocalPlayersHudGetsTheShieldEventsInOrder) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"name", "player1"}});
    ASSERT_NE(player, nullptr);
    hxStateGui hud;
    player->hud = &hud;
    // The HUD is found through the local client's number, so this has to be set before the first
    // hit for the bar to be shown.
    gameLocal.localClientNum = player->entityNumber;
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    Hit(buddy, "damage_bullet");
    // One above the limit: the frame's own drain of one brings it to 999 and sets off the warning,
    // ahead of that frame's bar update.
    buddy->shieldHealth = 1000;
    gameLocal.gameTime += 16;
    buddy->wzMonsterBossBuddy::FrameUpdate();
    Recharge(buddy, 8500.0f);
    const std::vector<std::string> expected = {"showBossShieldBar", "showBossShieldWarn", "updateBossShield",
                                               "hideBossShieldWarn"};
    EXPECT_EQ(hud.namedEvents, expected);
    // The value is a fraction, about 0.1175, despite its name. It still shows the charge of the
    // last frame, as the recharge after it sends no bar update.
    EXPECT_NEAR(hud.state.GetFloat("boss_shield_percent"), 999.0f / 8500.0f, 1e-5f);
    // The GUI is a local of this test and the player lives on until TearDown, so the pointer must
    // not stay behind.
    player->hud = nullptr;
}

TEST_F(MonsterBossBuddyTest, WithoutALocalPlayerNoHudIsToldAndTheShieldWorksTheSame) {
    gameLocal.localClientNum = -1;
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(wzMonsterBossBuddy::Hud(), nullptr);
    Hit(buddy, "damage_bullet");
    Hit(buddy, "damage_bullet");
    buddy->DrainShield(7000);
    gameLocal.gameTime += 16;
    buddy->wzMonsterBossBuddy::FrameUpdate();
    // The first hit only raises the shield, the second takes 800, the direct drain 7000 and the
    // frame 1, which leaves 699.
    EXPECT_EQ(buddy->shieldHealth, 8500 - 800 - 7000 - 1);
    EXPECT_TRUE(buddy->shieldWarned);
    EXPECT_EQ(Float("recharges"), 1.0f);
}

TEST_F(MonsterBossBuddyTest, ARocketAttackEndsAfterTheLoopInWhichTheEnemyComesClose) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    wzMonsterBossBuddy* target = Buddy({{"name", "target"}});
    ASSERT_NE(target, nullptr);
    target->physics->PlaceOrigin(hxVec3(1000, 0, 0));
    buddy->enemy.ent.Set(target);
    buddy->enemy.fl.visible = true;
    buddy->State_Torso_RocketAttack(Stage(0));
    ASSERT_GE(buddy->loopCount, 2);
    ASSERT_LE(buddy->loopCount, 4);
    // Far more loops than the two played here, so the attack can't end because the count ran out,
    // only because of the distance.
    buddy->loopCount = 10;
    EXPECT_EQ(buddy->State_Torso_RocketAttack(Stage(2)), SRESULT_STAGE(3));
    // Long enough for the loop's anim to be over, so stage 3 moves on instead of waiting.
    gameLocal.gameTime += 5000;
    EXPECT_EQ(buddy->State_Torso_RocketAttack(Stage(3)), SRESULT_STAGE(2)) << "far: another loop";
    target->physics->PlaceOrigin(hxVec3(200, 0, 0));
    buddy->State_Torso_RocketAttack(Stage(2));
    gameLocal.gameTime += 5000;
    EXPECT_EQ(buddy->State_Torso_RocketAttack(Stage(3)), SRESULT_STAGE(4)) << "close: the end anim";
    // Each loop takes one off, also the one after which the attack ends: 10 - 2 = 8.
    EXPECT_EQ(buddy->loopCount, 8);
    EXPECT_EQ(buddy->State_Torso_RocketAttack(Stage(9)), SRESULT_ERROR);
}

TEST_F(MonsterBossBuddyTest, SaveAndRestoreKeepTheShield) {
    wzMonsterBossBuddy* buddy = Buddy();
    ASSERT_NE(buddy, nullptr);
    Hit(buddy, "damage_bullet");
    // 8500 - 5000 = 3500 lies between the two limits, so one request flag is set and the other
    // isn't. Swapping them in the save would show.
    buddy->DrainShield(5000);
    buddy->loopCount = 3;
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        buddy->wzMonsterBossBuddy::Save(&save);
    }
    // Spawned with a duration other than the saved buddy's 6000, so the check at the end can tell
    // a value from the keys from one out of the save.
    wzMonsterBossBuddy* copy = Buddy({{"name", "copy"}, {"mShieldsLastFor", "2.5"}});
    ASSERT_NE(copy, nullptr);
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    copy->wzMonsterBossBuddy::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->loopCount, 3);
    EXPECT_EQ(copy->shieldHealth, buddy->shieldHealth);
    EXPECT_TRUE(copy->shieldsUp);
    EXPECT_TRUE(copy->zoneMoveRequested);
    EXPECT_FALSE(copy->shieldWarned);
    EXPECT_EQ(copy->lastDamageTime, buddy->lastDamageTime);
    EXPECT_EQ(copy->shieldDuration, 2500) << "read again from its own keys";
}

}  // namespace
