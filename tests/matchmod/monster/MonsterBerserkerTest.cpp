// The berserker: ten quick hits force a pain action, a slow one restarts the count, melee tactics
// keep ranged ones allowed, an unreachable enemy offers them, and the spike ring's 32 directions.
#include "matchmod/monster/MonsterBerserker.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mapents/Moveable.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"


namespace {

using MonsterBerserkerTest = MonsterFixture;

// Hits 100 ms apart add up in painHitCount. CheckPainAction refuses at nine, accepts at ten, and
// sets the count back to 0 when it accepts.
TEST_F(MonsterBerserkerTest, TenQuickHitsForceAPainActionAndASlowHitRestartsTheCount) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>({{"painThreshold", "0"}});
    ASSERT_NE(berserker, nullptr);
    // Threshold, damage taken and timer are set once, before both checks below, so the different
    // answers at nine and ten hits come down to the count.
    berserker->pain.threshold = 0.0f;
    berserker->pain.taken = 5.0f;
    berserker->actionTimerPain.nextTime = 0;
    for (int hit = 1; hit <= 9; hit++) {
        gameLocal.gameTime += 100;
        berserker->ReactToPain(nullptr, nullptr, 1, hxVec3(1, 0, 0), -1);
        // The stamp comes after the call, so the time of the hit before is still in place while
        // this one is counted.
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

// AnnounceTactical disables the ranged action in melee and yet marks ranged as available.
// OfferRanged then decides the ranged bit of an offered mask from the current tactic, the move's
// outcome and that availability.
TEST_F(MonsterBerserkerTest, MeleeTacticsKeepRangedAllowedAndAnUnreachableEnemyOffersThem) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    const int ranged = 1 << AITACTICAL_RANGED;
    // The bit is cleared first, so finding it set after the melee announcement shows that
    // AnnounceTactical put it there.
    berserker->combat.tacticalMaskAvailable &= ~ranged;
    berserker->AnnounceTactical(AITACTICAL_MELEE);
    EXPECT_TRUE(berserker->actionRangedAttack.fl.disabled);
    EXPECT_NE(berserker->combat.tacticalMaskAvailable & ranged, 0);
    // Leaving melee enables the action again but takes nothing out of the mask.
    berserker->AnnounceTactical(AITACTICAL_COVER);
    EXPECT_FALSE(berserker->actionRangedAttack.fl.disabled);
    EXPECT_NE(berserker->combat.tacticalMaskAvailable & ranged, 0) << "it stays allowed";

    // `allowed` says whether ranged is in tacticalMaskAvailable, `offered` whether the result must
    // carry the ranged bit. In melee it takes an unreachable enemy to get the offer, a berserker
    // already in ranged gets none, and in cover the availability alone decides.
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
    // One berserker serves all rows, so each row writes every input again, including clearing the
    // availability bit the row before may have set.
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
        // Each row runs with and without the ranged bit in the input and expects the same answer.
        // So OfferRanged must also remove the bit: in the second row melee | ranged has to come
        // back as melee alone.
        for (int offered : {melee, melee | ranged}) {
            const int k = berserker->OfferRanged(offered);
            EXPECT_EQ((k & ranged) != 0, c.offered) << c.current << " " << c.status;
            EXPECT_NE(k & melee, 0) << "only the ranged bit changes";
        }
    }
}

// 360 / 32 = 11.25, and spike i flies at yaw + (i + 1) * 11.25. From 30 that runs from 41.25 up to
// 30 + 360 = 390.
TEST_F(MonsterBerserkerTest, TheSpikeRingHas32DirectionsElevenAndAQuarterDegreesApart) {
    float yaws[wzMonsterBerserker::SPIKE_COUNT];
    wzMonsterBerserker::SpikeYaws(30.0f, yaws);
    EXPECT_FLOAT_EQ(yaws[0], 41.25f) << "the first flies 11.25 degrees to the left";
    EXPECT_FLOAT_EQ(yaws[wzMonsterBerserker::SPIKE_COUNT - 1], 390.0f) << "the last straight along the yaw";
    // The yaws aren't wrapped at 360, so the step holds over the whole array; a normalized last
    // yaw of 30 would break it.
    for (int i = 1; i < wzMonsterBerserker::SPIKE_COUNT; i++) EXPECT_FLOAT_EQ(yaws[i] - yaws[i - 1], 11.25f);
}

TEST_F(MonsterBerserkerTest, AMissingSpikeDefinitionWarnsAndFiresNothing) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    // Drops whatever spawning may have warned about, so the match below can only come from the
    // attack.
    TestCommon().warnings.clear();
    // The return value is 0 after a full blast as well, so a caller can't tell from it that
    // nothing was fired.
    EXPECT_EQ(berserker->Frame_DoBlastAttack(Stage(0)), 0);
    EXPECT_TRUE(Warned("missing projectile on spike attack for AI entity 'monster'"));
}

TEST_F(MonsterBerserkerTest, TheBlastLaunchesThirtyTwoSpikesAlongThirtyTwoYaws) {
    // The test character with its spike joint 40 up, inside the body.
    std::vector<hxTestSkeleton::Joint> joints = AnimatorJoints();
    joints.push_back({"end_spike", 1, {0, 0, 40}});
    skeleton->Add("testberserker", joints, "channel torso ( spine head )\nchannel legs ( leg )\n");
    decls.DefineEntity("spike", {{"classname", "spike"}, {"spawnclass", "hxProjectile"}, {"mins", "-1 -1 -1"},
                                 {"maxs", "1 1 1"}, {"speed", "100"}, {"fuse", "5"}});
    wzMonsterBerserker* berserker =
        Monster<wzMonsterBerserker>({{"model", "testberserker"}, {"def_attack_spike", "spike"}});
    ASSERT_NE(berserker, nullptr);
    // The ring is built around the current yaw, so the expected directions further down start from
    // the same 30.
    berserker->move.yaw_current = 30.0f;
    const int before = gameLocal.GetSpawnCount();
    EXPECT_EQ(berserker->Frame_DoBlastAttack(Stage(0)), 0);
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, wzMonsterBerserker::SPIKE_COUNT);
    // Every spike is let go as it is launched; none stays in heldProjectile after the blast.
    EXPECT_EQ(berserker->heldProjectile.GetEntity(), nullptr);
    EXPECT_EQ(berserker->lastAttackTime, gameLocal.gameTime);

    float expected[wzMonsterBerserker::SPIKE_COUNT];
    wzMonsterBerserker::SpikeYaws(30.0f, expected);
    // Spikes are matched to directions in no fixed order. With 32 spikes and all 32 directions
    // seen, each direction has exactly one.
    std::vector<bool> seen(wzMonsterBerserker::SPIKE_COUNT, false);
    int spikes = 0;
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        // The list also holds the berserker itself and whatever else has spawned, so the cast has
        // to wait for this type check.
        if (!e->IsType(hxProjectile::Type)) continue;
        const hxProjectile* spike = static_cast<const hxProjectile*>(e);
        spikes++;
        EXPECT_EQ(spike->flightState, hxProjectile::Launched) << "every spike flies";
        const hxVec3 v = spike->launchDir;
        // The ring is level: only the yaw differs from spike to spike.
        EXPECT_NEAR(v.z, 0.0f, 1e-3f);
        for (int i = 0; i < wzMonsterBerserker::SPIKE_COUNT; i++) {
            // Comparing vectors instead of angles makes yaw 390 equal to 30. Neighbouring unit
            // vectors lie about 0.196 apart (2 * sin 5.625 degrees), far more than the tolerance,
            // so one spike can't mark two directions.
            const hxVec3 dir = hxAngles(0.0f, expected[i], 0.0f).ToForward();
            if ((v - dir).Length() < 1e-3f) seen[static_cast<size_t>(i)] = true;
        }
    }
    EXPECT_EQ(spikes, wzMonsterBerserker::SPIKE_COUNT);
    for (int i = 0; i < wzMonsterBerserker::SPIKE_COUNT; i++) EXPECT_TRUE(seen[static_cast<size_t>(i)]) << i;
}

TEST_F(MonsterBerserkerTest, ASingleLaunchWithoutADefinitionWarnsAndSpawnsNothing) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    TestCommon().warnings.clear();
    const int before = gameLocal.GetSpawnCount();
    // A null definition is a valid argument: the call answers with a warning and a null result, so
    // callers must check what they get back.
    EXPECT_EQ(berserker->SpawnAttackProjectile(nullptr, hxVec3(0, 0, 40), hxAngles(0, 0, 0)), nullptr);
    EXPECT_EQ(gameLocal.GetSpawnCount(), before);
    EXPECT_TRUE(Warned("monster (") && Warned(") doesn't have a projectile specified"));
}

TEST_F(MonsterBerserkerTest, ASingleLaunchStartsOnTheBodysSideOfAWallBeforeTheMuzzle) {
    decls.DefineEntity("spike", {{"classname", "spike"}, {"spawnclass", "hxProjectile"}, {"mins", "-1 -1 -1"},
                                 {"maxs", "1 1 1"}, {"speed", "100"}, {"fuse", "5"}});
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    // With this axis the line from the body to the muzzle at x 60 runs along +x, straight through
    // the place where the slab will stand.
    berserker->viewAxis = hxMat3::IDENTITY;   // facing +x
    const hxDict* def = gameLocal.FindEntityDefDict("spike", false);
    ASSERT_NE(def, nullptr);
    // Nothing in the way: it leaves from the muzzle itself.
    hxProjectile* clear = berserker->SpawnAttackProjectile(def, hxVec3(60, 0, 32), hxAngles(0, 0, 0));
    ASSERT_NE(clear, nullptr);
    EXPECT_NEAR(clear->launchOrigin.x, 60.0f, 0.1f);
    // The launch leaves nothing held, so the second call has to bring a projectile of its own.
    EXPECT_EQ(berserker->heldProjectile.GetEntity(), nullptr);
    // A slab from x 30 to 38 between the body and the muzzle stops it at the slab's near face.
    Spawn<hxMoveable>({{"name", "slab"}, {"mins", "30 -64 0"}, {"maxs", "38 64 64"}, {"nodrop", "1"}});
    hxProjectile* blocked = berserker->SpawnAttackProjectile(def, hxVec3(60, 0, 32), hxAngles(0, 0, 0));
    ASSERT_NE(blocked, nullptr);
    EXPECT_NE(blocked, clear);
    const hxVec3 at = blocked->launchOrigin;
    // The spike's box reaches 1 unit each way, so with its front against the face at x 30 its
    // centre rests near 29. The range from 27 to 30 leaves room for the trace's margin.
    EXPECT_LT(at.x, 30.0f);
    EXPECT_GT(at.x, 27.0f);
    // Only the distance along the line is cut short; the height of the muzzle stays.
    EXPECT_NEAR(at.z, 32.0f, 0.1f);
}

TEST_F(MonsterBerserkerTest, EachAnimsAttackJointIsCachedAtItsFirstAttackFrame) {
    skeleton->Add("testattacker", AnimatorJoints(),
                  "anim idle anim/idle.md5anim\n"
                  "anim range_attack anim/range_attack.md5anim {\n frame 6 ai_attack spike head\n frame 9 ai_attack spike leg\n}\n");
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>({{"model", "testattacker"}});
    ASSERT_NE(berserker, nullptr);
    hxAnimator* animator = berserker->AnimatorOf();
    const int attack = animator->FindAnim("range_attack");
    const int idle = animator->FindAnim("idle");
    ASSERT_GT(attack, 0);
    // The table has one entry for each anim slot, so the number from FindAnim serves directly as
    // the index.
    ASSERT_EQ(berserker->attackOffsets.Num(), animator->AnimSlotCount());
    // The head stands 3 above the model origin; the first command wins over the later leg.
    EXPECT_NEAR(berserker->attackOffsets[attack].attackJoint.z, 3.0f, 0.1f);
    // An anim without an ai_attack command keeps a zero offset, and so does slot 0.
    EXPECT_EQ(berserker->attackOffsets[idle].attackJoint, hxVec3(0, 0, 0));
    EXPECT_EQ(berserker->attackOffsets[0].attackJoint, hxVec3(0, 0, 0));

    skeleton->Add("testbadjoint", AnimatorJoints(),
                  "anim range_attack anim/range_attack.md5anim {\n frame 6 ai_attack spike nose\n}\n");
    TestCommon().errors.clear();
    // The joint names are resolved while the monster spawns, so the bad one is reported here,
    // before any attack is played.
    Monster<wzMonsterBerserker>({{"name", "bad"}, {"model", "testbadjoint"}});
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    // The anim text counts frames from 1 and the message from 0, so frame 6 is reported as frame
    // 5.
    EXPECT_EQ(TestCommon().errors[0], "Invalid joint 'nose' on 'ai_attack' frame command on frame 5 of model 'testbadjoint'");
}

TEST_F(MonsterBerserkerTest, SaveAndRestoreKeepTheCounts) {
    wzMonsterBerserker* berserker = Monster<wzMonsterBerserker>();
    ASSERT_NE(berserker, nullptr);
    // Neither value is one a newly spawned berserker would have by itself, so the copy can only
    // get them from the saved bytes.
    berserker->painHitCount = 4;
    berserker->meleeStallTime = 777;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { berserker->Save(&save); });
    wzMonsterBerserker* copy = Monster<wzMonsterBerserker>({{"name", "copy"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    // Restore reads the bytes in the order Save wrote them, so a field added to one must go in at
    // the same place in the other.
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->painHitCount, 4);
    EXPECT_EQ(copy->meleeStallTime, 777);
}

}  // namespace
