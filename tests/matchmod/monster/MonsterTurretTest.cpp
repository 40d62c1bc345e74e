// The turrets: the shield's points and effects, burst sizes and which gun each shot uses, the
// dropped turret's fall, landing and opening, and one placed on the ground that opens too.
#include "matchmod/monster/MonsterTurret.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEffect.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <string>
#include <vector>
#include <utility>

namespace {

// The test character with the turret's own anims.
class MonsterTurretTest : public MonsterFixture {
protected:
    // The base fixture runs first, because the rest writes into the skeleton and the declarations
    // it holds. Each clip goes into the test file system and gets its anim statement before the
    // model is added, so that "testturret" can find its anims by name. A turret state that plays a
    // further anim needs its clip in this list too.
    void SetUp() override {
        MonsterFixture::SetUp();
        std::string statements = "channel torso ( spine head )\nchannel legs ( leg )\n";
        for (const char* clip : {"idle", "idle_open", "idle_closed", "open", "range_attack", "range_attack_top",
                                 "range_attack_bottom"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
            statements += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        skeleton->Add("testturret", AnimatorJoints(), statements);
        decls.DefineEntity("damage_hit25", {{"damage", "25"}});
        gameLocal.newFrame = true;
        // The record of played effects is reached through a static call and outlives a single
        // test, so it is emptied here; otherwise a test could read effects left by the one before.
        wzClientEffect::Played().Clear();
    }
    // The names of the effects played since the last look, oldest first.
    static std::vector<std::string> Played() {
        // Reading also empties the record, so a second call straight after gives an empty list.
        // Tests call this and drop the result when they want to forget whatever spawning played.
        std::vector<std::string> names;
        for (int i = 0; i < wzClientEffect::Played().Num(); i++) names.emplace_back(wzClientEffect::Played()[i].name.Text());
        wzClientEffect::Played().Clear();
        return names;
    }
    // The anims a burst plays, running the state's stages with time passing between them.
    template <typename T>
    std::vector<std::string> Burst(T* turret) {
        // The state is driven by hand: its result picks the stage for the next call, and the anim
        // on the torso channel is noted after each call of stage 1. An error ends the loop just as
        // a normal end does, so it shows up as a list that is too short. The 100 steps keep a
        // state that never ends from hanging the test.
        std::vector<std::string> played;
        int stage = 0;
        for (int step = 0; step < 100; step++) {
            const int result = turret->State_Torso_BlasterAttack(Stage(stage));
            if (stage == 1) {
                const hxAnimBlend* blend = turret->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0);
                // With no blend on the channel an empty name is noted, so the comparison in the
                // test fails with a readable list instead of dereferencing null.
                played.push_back(blend != nullptr ? turret->AnimatorOf()->AnimFullName(blend->AnimIndex()) : "");
                // Two seconds outlast the test clips, so a stage that waits for the anim to end
                // can move on at its next call.
                gameLocal.gameTime += 2000;
            }
            if (result == SRESULT_DONE || result == SRESULT_ERROR) break;
            // A stage change comes back as an offset from SRESULT_STAGE(0): SRESULT_STAGE(2) makes
            // the next stage 2. A wait keeps the stage as it is, so the same one is called again.
            if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
        }
        return played;
    }
};

// Monster_ShieldHit takes the damage off the shield by reference and returns the effect's key.
// With 50 points, a hit of 30 leaves 20 and is a plain hit; the next leaves -10 and is the break;
// a shield already below zero gives null. Reaching exactly zero, 25 - 25, counts as the break too.
TEST_F(MonsterTurretTest, TheShieldTakesHitsThenBreaksThenShowsNothing) {
    int32_t shield = 50;
    EXPECT_STREQ(Monster_ShieldHit(shield, 30), "fx_shieldHit");
    EXPECT_EQ(shield, 20);
    EXPECT_STREQ(Monster_ShieldHit(shield, 30), "fx_shieldBreak");
    EXPECT_EQ(Monster_ShieldHit(shield, 30), nullptr);
    int32_t exact = 25;
    EXPECT_STREQ(Monster_ShieldHit(exact, 25), "fx_shieldBreak");
    // 10 - INT32_MAX is -2147483637, which still fits in 32 bits, so the largest damage breaks the
    // shield without overflowing.
    int32_t huge = 10;
    EXPECT_STREQ(Monster_ShieldHit(huge, INT32_MAX), "fx_shieldBreak");
    EXPECT_LT(huge, 0) << "no wrap";
}

// The shield is not a buffer in front of the health. Its 50 points are added to the 100 at spawn,
// and a hit of 25 then comes off both numbers: 150 becomes 125 while the shield goes from 50 to
// 25.
TEST_F(MonsterTurretTest, TheFixedTurretsShieldAddsToItsHealth) {
    wzMonsterTurret* turret = Monster<wzMonsterTurret>({{"health", "100"}, {"shieldHealth", "50"}});
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->health, 150);
    turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
    EXPECT_EQ(turret->health, 125);
    EXPECT_EQ(turret->shieldHealth, 25);
}

TEST_F(MonsterTurretTest, BurstSizesAndEveryBurstPlaysAtLeastOnce) {
    struct Case {
        const char* minShots;
        const char* maxShots;
        // Both ends can be drawn, so 3 to 5 gives bursts of 3, 4 or 5. For 0 and 0 one shot is
        // still expected.
        int lowest, highest;
    } cases[] = {{"3", "5", 3, 5}, {"4", "4", 4, 4}, {"0", "0", 1, 1}};
    for (const Case& c : cases) {
        wzMonsterTurret* turret = Monster<wzMonsterTurret>({{"minShots", c.minShots}, {"maxShots", c.maxShots}});
        ASSERT_NE(turret, nullptr);
        bool seenLowest = false, seenHighest = false;
        for (int i = 0; i < 40; i++) {
            const std::vector<std::string> played = Burst(turret);
            const int n = static_cast<int>(played.size());
            EXPECT_GE(n, c.lowest) << c.minShots << "/" << c.maxShots;
            EXPECT_LE(n, c.highest) << c.minShots << "/" << c.maxShots;
            for (const std::string& anim : played) EXPECT_EQ(anim, "range_attack");
            // The range checks alone would pass if every burst had 4 shots, so both ends must also
            // turn up. With an even draw among three sizes, the chance of missing one end in 40
            // bursts is (2/3)^40, about one in ten million. Where both ends are equal, a single
            // burst sets both flags.
            seenLowest |= n == c.lowest;
            seenHighest |= n == c.highest;
        }
        EXPECT_TRUE(seenLowest && seenHighest) << c.minShots << "/" << c.maxShots;
        delete turret;
    }
}

TEST_F(MonsterTurretTest, TheDroppedTurretAlternatesBottomAndTop) {
    wzMonsterTurretFlying* turret = Monster<wzMonsterTurretFlying>({{"model", "testturret"}, {"minShots", "2"}, {"maxShots", "2"}});
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(Burst(turret), (std::vector<std::string>{"range_attack_bottom", "range_attack_top"}));
    turret->spawnArgs.Set("minShots", "3");
    turret->spawnArgs.Set("maxShots", "3");
    // Changing the spawn keys does nothing to the counts already read, so they are read again
    // before the next burst.
    turret->ReadSpawnKeys();
    // The gun does not simply swap from shot to shot across bursts: the last burst ended on top
    // and this one starts on top. Both lists fit a choice by the shots left, bottom for an even
    // number and top for an odd one: 3 top, 2 bottom, 1 top.
    EXPECT_EQ(Burst(turret), (std::vector<std::string>{"range_attack_top", "range_attack_bottom", "range_attack_top"}));
}

// Runs the fall from `stage` until it is done; false when it never finishes.
bool RunFall(wzMonsterTurretFlying* turret, int stage, hxStateParms (*at)(int, int)) {
    // Time moves only on a wait, by 500 ms, so the 20 steps cover at most 10 seconds. The stage
    // parameters come from a function passed in, because this is a free function and the maker of
    // those parameters belongs to the fixture.
    for (int step = 0; step < 20; step++) {
        const int result = turret->State_Fall(at(stage, 0));
        if (result == SRESULT_DONE) return true;
        if (result == SRESULT_ERROR) return false;
        if (result == SRESULT_WAIT) {
            gameLocal.gameTime += 500;
        } else {
            stage = result - SRESULT_STAGE(0);
        }
    }
    return false;
}

TEST_F(MonsterTurretTest, ADroppedTurretTakesNoDamageUntilItHasOpened) {
    wzMonsterTurretFlying* turret =
        Monster<wzMonsterTurretFlying>({{"model", "testturret"}, {"health", "100"}, {"shieldHealth", "40"}});
    ASSERT_NE(turret, nullptr);
    // No physics runs here. The test sets the ground flag by hand and calls each stage itself, so
    // it decides when the turret lands.
    turret->move.fl.onGround = false;
    EXPECT_EQ(turret->State_Combat(Stage(0)), SRESULT_DONE) << "in the air it falls";
    EXPECT_EQ(turret->State_Fall(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(turret->State_Fall(Stage(1)), SRESULT_WAIT);
    turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
    EXPECT_EQ(turret->health, 100) << "invulnerable while falling";
    turret->move.fl.onGround = true;
    EXPECT_EQ(turret->State_Fall(Stage(1)), SRESULT_STAGE(2));
    EXPECT_EQ(turret->State_Fall(Stage(2)), SRESULT_STAGE(3));
    EXPECT_EQ(turret->State_Fall(Stage(3)), SRESULT_WAIT) << "still opening";
    turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
    EXPECT_EQ(turret->health, 100);
    // The opening stage waits for its anim, and this is long enough for it to end.
    gameLocal.gameTime += 2000;
    EXPECT_EQ(turret->State_Fall(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(turret->State_Fall(Stage(4)), SRESULT_DONE);
    // The dropped turret gets its 40 shield points on opening, not at spawn, so its health was
    // still 100 during the fall and goes to 140 here. The two hits that follow take it to 115 and
    // 90 while the shield goes to 15 and -10.
    EXPECT_EQ(turret->health, 140);
    turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
    EXPECT_EQ(turret->shieldHealth, 15);
    turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
    EXPECT_EQ(turret->shieldHealth, -10);
    EXPECT_EQ(turret->health, 90);
    // Open on the ground it fights.
    EXPECT_EQ(turret->State_Combat(Stage(0)), SRESULT_WAIT);
}

TEST_F(MonsterTurretTest, ATurretPlacedOnTheGroundOpensWhereItStandsAndCanBeDestroyed) {
    wzMonsterTurretFlying* turret =
        Monster<wzMonsterTurretFlying>({{"model", "testturret"}, {"health", "100"}, {"shieldHealth", "0"}});
    ASSERT_NE(turret, nullptr);
    turret->move.fl.onGround = true;
    EXPECT_EQ(turret->State_Combat(Stage(0)), SRESULT_DONE) << "not yet opened";
    EXPECT_EQ(turret->State_Fall(Stage(0)), SRESULT_STAGE(3)) << "no fall, straight to the opening";
    // Stage 0 has already run above, so the run goes on from stage 3, the one it asked for.
    EXPECT_TRUE(RunFall(turret, 3, &MonsterTurretTest::Stage));
    EXPECT_TRUE(turret->opened);
    decls.DefineEntity("damage_big", {{"damage", "500"}});
    turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_big", 1.0f, -1);
    EXPECT_LE(turret->health, 0);
    EXPECT_TRUE(turret->aifl.dead);
}

// The effect keys both turrets read, each naming an effect of its own.
constexpr std::pair<const char*, const char*> EFFECT_KEYS[] = {
    {"fx_shieldHit", "fx/shieldhit"}, {"fx_shieldBreak", "fx/shieldbreak"}, {"fx_landing", "fx/landing"},
    {"fx_shieldOpen", "fx/shieldopen"}, {"fx_death", "fx/death"}, {"fx_droptrail", "fx/droptrail"}};

// The keys are set after the spawn, which works because they are looked up when an effect is
// played. A null turret passes straight through, so the caller's own assertion reports the failed
// spawn.
template <typename T>
T* WithEffects(T* turret) {
    if (turret != nullptr) {
        for (const auto& [key, value] : EFFECT_KEYS) turret->spawnArgs.Set(key, value);
    }
    return turret;
}

TEST_F(MonsterTurretTest, EveryShieldHitPlaysItsEffectUntilTheBreakAndDeathPlaysItsOwn) {
    wzMonsterTurret* turret = WithEffects(Monster<wzMonsterTurret>({{"health", "100"}, {"shieldHealth", "50"}}));
    ASSERT_NE(turret, nullptr);
    Played();
    // Hits of 25 on 50 points leave 25, then 0, which is the break, then nothing to show. The
    // empty string stands for no effect and is turned into an empty list below, since a list
    // holding one empty name would not compare equal to it.
    for (const char* expected : {"fx/shieldhit", "fx/shieldbreak", ""}) {
        turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
        EXPECT_EQ(Played(), expected[0] != '\0' ? std::vector<std::string>{expected} : std::vector<std::string>{})
            << "health " << turret->health;
    }
    turret->State_Killed(Stage(0));
    EXPECT_EQ(Played(), std::vector<std::string>{"fx/death"});
}

TEST_F(MonsterTurretTest, TheDroppedTurretsFallLandingOpeningShieldAndDeathEffects) {
    wzMonsterTurretFlying* turret = WithEffects(
        Monster<wzMonsterTurretFlying>({{"model", "testturret"}, {"health", "100"}, {"shieldHealth", "40"}}));
    ASSERT_NE(turret, nullptr);
    turret->move.fl.onGround = false;
    Played();
    EXPECT_EQ(turret->State_Fall(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(Played(), std::vector<std::string>{"fx/droptrail"});
    turret->move.fl.onGround = true;
    EXPECT_TRUE(RunFall(turret, 1, &MonsterTurretTest::Stage));
    EXPECT_EQ(Played(), (std::vector<std::string>{"fx/landing", "fx/shieldopen"}));
    EXPECT_EQ(turret->health, 140);
    // Of 40 points the first hit leaves 15, a plain hit, and the second leaves -10, the break.
    for (const char* expected : {"fx/shieldhit", "fx/shieldbreak"}) {
        turret->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hit25", 1.0f, -1);
        EXPECT_EQ(Played(), std::vector<std::string>{expected});
    }
    turret->State_Killed(Stage(0));
    EXPECT_EQ(Played(), std::vector<std::string>{"fx/death"});
}

TEST_F(MonsterTurretTest, SavesKeepTheShieldAndShots) {
    wzMonsterTurret* turret = Monster<wzMonsterTurret>({{"shieldHealth", "30"}, {"minShots", "2"}, {"maxShots", "7"}});
    wzMonsterTurretFlying* flying = Monster<wzMonsterTurretFlying>({{"name", "flying"}, {"shieldHealth", "20"}, {"maxShots", "4"}});
    ASSERT_NE(turret, nullptr);
    ASSERT_NE(flying, nullptr);
    turret->shots = 3;
    flying->shots = 2;
    flying->opened = true;
    // Both turrets go into one stream with nothing between them, so they must be restored in the
    // same order, the fixed one first.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) {
        turret->Save(&save);
        flying->Save(&save);
    });
    // The live values are wiped, so the checks below can pass only if the restore really writes
    // them back.
    turret->shieldHealth = turret->shots = turret->minShots = turret->maxShots = 0;
    flying->shieldHealth = flying->shots = flying->maxShots = 0;
    flying->opened = false;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    turret->Restore(&restore);
    flying->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(turret->shieldHealth, 30);
    EXPECT_EQ(turret->shots, 3);
    EXPECT_EQ(turret->minShots, 2);
    EXPECT_EQ(turret->maxShots, 7);
    EXPECT_EQ(flying->shieldHealth, 20);
    EXPECT_EQ(flying->shots, 2);
    EXPECT_TRUE(flying->opened);
    EXPECT_EQ(flying->maxShots, 4);
}

}  // namespace
