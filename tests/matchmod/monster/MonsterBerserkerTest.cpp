// The berserker: ten quick hits force a pain action, a slow one restarts the count, melee tactics
// keep ranged ones allowed, an unreachable enemy offers them, and the spike ring's 32 directions.
#include "matchmod/monster/MonsterBerserker.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"


namespace {

using MonsterBerserkerTest = MonsterFixture;

TEST_F(MonsterBerserkerTest, TenQuickHitsForceAPainActionAndASlowHitRestartsTheCount) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>({{"painThreshold", "0"}});
    ASSERT_NE(berserker, nullptr);
    berserker->pain.threshold = 0.0f;
    berserker->pain.taken = 5.0f;
    berserker->actionTimerPain.nextTime = 0;
    for (int hit = 1; hit <= 9; hit++) {
        gameLocal.gameTime += 100;
        berserker->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), -1);
        berserker->pain.lastTakenTime = gameLocal.gameTime;
        EXPECT_EQ(berserker->painHitCount, hit);
    }
    EXPECT_FALSE(berserker->CheckPainAction()) << "nine are not enough";
    gameLocal.gameTime += 100;
    berserker->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), -1);
    berserker->pain.lastTakenTime = gameLocal.gameTime;
    EXPECT_EQ(berserker->painHitCount, 10);
    EXPECT_TRUE(berserker->CheckPainAction());
    EXPECT_EQ(berserker->painHitCount, 0);
    EXPECT_EQ(FirstState(berserker->animChannels.torso.thread), "Torso_Pain");
    gameLocal.gameTime += 600;
    berserker->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), -1);
    EXPECT_EQ(berserker->painHitCount, 1);
}

TEST_F(MonsterBerserkerTest, MeleeTacticsKeepRangedAllowedAndAnUnreachableEnemyOffersThem) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    const int ranged = 1 << AITACTICAL_RANGED;
    berserker->combat.tacticalMaskAvailable &= ~ranged;
    berserker->AnnounceTactical(AITACTICAL_MELEE);
    EXPECT_TRUE(berserker->actionRangedAttack.fl.disabled);
    EXPECT_NE(berserker->combat.tacticalMaskAvailable & ranged, 0);
    berserker->AnnounceTactical(AITACTICAL_COVER);
    EXPECT_FALSE(berserker->actionRangedAttack.fl.disabled);
    EXPECT_NE(berserker->combat.tacticalMaskAvailable & ranged, 0) << "it stays allowed";

    struct Case {
        int current, command, status;
        bool allowed, offered;
    } cases[] = {
        {AITACTICAL_MELEE, MOVE_TO_ENEMY, MOVE_STATUS_DEST_UNREACHABLE, true, true},
        {AITACTICAL_MELEE, MOVE_TO_ENEMY, MOVE_STATUS_DONE, true, false},
        {AITACTICAL_RANGED, MOVE_NONE, MOVE_STATUS_DONE, true, false},
        {AITACTICAL_COVER, MOVE_NONE, MOVE_STATUS_DONE, true, true},
        {AITACTICAL_COVER, MOVE_NONE, MOVE_STATUS_DONE, false, false},
    };
    for (const Case& c : cases) {
        berserker->combat.tacticalCurrent = c.current;
        berserker->move.command = c.command;
        berserker->move.status = c.status;
        if (c.allowed) {
            berserker->combat.tacticalMaskAvailable |= ranged;
        } else {
            berserker->combat.tacticalMaskAvailable &= ~ranged;
        }
        const int melee = 1 << AITACTICAL_MELEE;
        for (int offered : {melee, melee | ranged}) {
            const int k = berserker->OfferRanged(offered);
            EXPECT_EQ((k & ranged) != 0, c.offered) << c.current << " " << c.status;
            EXPECT_NE(k & melee, 0) << "only the ranged bit changes";
        }
    }
}

TEST_F(MonsterBerserkerTest, TheSpikeRingHas32DirectionsElevenAndAQuarterDegreesApart) {
    float yaws[wzMonsterBerserker::SPIKE_COUNT];
    wzMonsterBerserker::SpikeYaws(30.0f, yaws);
    EXPECT_FLOAT_EQ(yaws[0], 41.25f) << "the first flies 11.25 degrees to the left";
    EXPECT_FLOAT_EQ(yaws[wzMonsterBerserker::SPIKE_COUNT - 1], 390.0f) << "the last straight along the yaw";
    for (int i = 1; i < wzMonsterBerserker::SPIKE_COUNT; i++) EXPECT_FLOAT_EQ(yaws[i] - yaws[i - 1], 11.25f);
}

TEST_F(MonsterBerserkerTest, AMissingSpikeDefinitionWarnsAndFiresNothing) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    TestCommon().warnings.clear();
    EXPECT_EQ(berserker->Frame_DoBlastAttack(Stage(0)), 0);
    EXPECT_TRUE(Warned("missing projectile on spike attack for AI entity 'monster'"));
}

TEST_F(MonsterBerserkerTest, SaveAndRestoreKeepTheCounts) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    berserker->painHitCount = 4;
    berserker->meleeStallTime = 777;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { berserker->Save(&save); });
    wzMonsterBerserker* copy = Monster<wzMonsterBerserker>({{"name", "copy"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->painHitCount, 4);
    EXPECT_EQ(copy->meleeStallTime, 777);
}

}  // namespace
