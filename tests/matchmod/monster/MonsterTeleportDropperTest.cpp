// The teleport dropper: its own spawner, the drop test and its room traces, the cannons held back
// on a walled side, the tactics that keep it hidden, the leap that hits once, and its save.
#include "matchmod/monster/MonsterTeleportDropper.h"
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Tests wzMonsterTeleportDropper together with the wzSpawner it creates and the carriers it
// launches. CheckDropSpawnersAction decides on a drop and notes which sides are walled, and
// PerformAttack then reads those notes to hold cannons back. A launched carrier holds a handle to
// the spawner, joins its spawn points on landing, and so changes the next drop check and the
// allowed tactics. SeenEnemy() meets the conditions for a drop, so that a test can break them one
// by one. The masks are single tactic bits, as the tactical filter takes and returns them.
constexpr int HIDE = 1 << AITACTICAL_HIDE;
constexpr int MELEE = 1 << AITACTICAL_MELEE;
constexpr int RANGED = 1 << AITACTICAL_RANGED;

class MonsterTeleportDropperTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        decls.DefineEntity("dropper_spawner", {{"spawnclass", "wzSpawner"}});
        // The carrier is the projectile the cannons fire. Its spawn class is what gives it the
        // spawnerEntity handle that the tests read.
        decls.DefineEntity("dropper_carrier", {{"classname", "dropper_carrier"},
                                               {"spawnclass", "wzSpawnerProjectile"},
                                               {"mins", "-2 -2 -2"},
                                               {"maxs", "2 2 2"}});
        decls.DefineEntity("dropper_leap", {{"classname", "dropper_leap"}, {"damage", "10"}});
    }
    wzMonsterTeleportDropper* Dropper(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("def_spawner", "dropper_spawner");
        gameLocal.spawnArgs.Set("def_attack_leap", "dropper_leap");
        // Each cannon gets a bone of its own, because PerformAttack receives only a joint and has
        // to tell the left side from the right by it.
        gameLocal.spawnArgs.Set("joint_left_front_cannon", "head");
        gameLocal.spawnArgs.Set("joint_left_rear_cannon", "lid");
        gameLocal.spawnArgs.Set("joint_right_front_cannon", "leg");
        gameLocal.spawnArgs.Set("joint_right_rear_cannon", "hips");
        gameLocal.spawnArgs.Set("action_dropSpawners", "1");
        // These are defaults: a pair passed in with the same key replaces them, as the lone
        // dropper below does with def_spawner.
        gameLocal.spawnArgs.Set("action_dropSpawners_anim", "drop_spawners");
        return Monster<wzMonsterTeleportDropper>(pairs);
    }
    // A dropper with a seen enemy and a free drop, as the drop test wants it.
    hxAI* SeenEnemy(wzMonsterTeleportDropper* dropper) {
        // The name is built from the dropper's own, so a test with several droppers gets a
        // distinct target for each.
        const std::string name = "target_" + std::string(dropper->NameText());
        hxAI* target = Monster<wzMonsterTeleportDropper>({{"name", name.c_str()}, {"def_spawner", ""}});
        if (target == nullptr) return nullptr;
        target->physics->PlaceOrigin(hxVec3(300, 0, 0));
        dropper->enemy.ent.Set(target);
        dropper->enemy.lastKnownPosition = hxVec3(300, 0, 0);
        // The sighting is direct, 100 ms old and allowed to age up to 3000 ms, which satisfies the
        // drop test with room to spare.
        dropper->combat.fl.seenEnemyDirectly = true;
        dropper->enemy.lastVisibleTime = gameLocal.gameTime - 100;
        dropper->combat.maxLostVisTime = 3000;
        return target;
    }
    // A solid block centred on the point, linked into the clip world.
    hxEntity* Wall(const hxVec3& at) {
        hxStaticEntity* block = Thing({});
        // The block is 16 units wide and deep and 128 high, reaching 64 units above and below its
        // origin.
        block->physics->AssignClipBox(hxBounds(hxVec3(-8, -8, -64), hxVec3(8, 8, 64)), 1.0f);
        block->physics->AssignContents(CONTENTS_SOLID);
        block->physics->PlaceOrigin(at);
        return block;
    }
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
};

TEST_F(MonsterTeleportDropperTest, ItMakesAndSwitchesOnItsOwnSpawnerAndWithoutOneStillDrops) {
    wzMonsterTeleportDropper* dropper = Dropper();
    ASSERT_NE(dropper, nullptr);
    wzSpawner* spawner = dropper->Spawner();
    ASSERT_NE(spawner, nullptr);
    // A spawner that was never switched on would keep a zero pass time, so a non-zero one shows
    // that the dropper triggered it while spawning.
    EXPECT_NE(spawner->nextPassTime, 0.0f) << "activated at once";
    EXPECT_EQ(dropper->jointLeftFrontCannon, Joint(dropper, "head"));
    EXPECT_EQ(dropper->jointRightRearCannon, Joint(dropper, "hips"));
    EXPECT_STREQ(dropper->actionDropSpawners.state.Text(), "Torso_DropSpawners");

    // An unknown definition must not stop the dropper itself from spawning. It only leaves the
    // spawner handle empty.
    wzMonsterTeleportDropper* lone = Dropper({{"name", "lone"}, {"def_spawner", "no_such_def"}});
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->spawner.GetSpawnId(), 0);
    ASSERT_NE(SeenEnemy(lone), nullptr);
    // Without a spawner the conditions on live spawns and standing points fall away, and the
    // sighting alone decides.
    EXPECT_TRUE(lone->CheckDropSpawnersAction(lone->actionDropSpawners, -1)) << "no spawner test to fail";
    // Its carriers get no spawner, so they never become spawn points.
    const hxDict* carrier = gameLocal.FindEntityDefDict("dropper_carrier", false);
    ASSERT_NE(carrier, nullptr);
    hxEntity* launched = lone->PerformAttack("dropSpawner", carrier, lone->jointLeftFrontCannon, nullptr, hxVec3(0, 0, 0));
    ASSERT_NE(launched, nullptr);
    ASSERT_TRUE(launched->IsType(wzSpawnerProjectile::Type));
    EXPECT_EQ(static_cast<wzSpawnerProjectile*>(launched)->spawnerEntity.GetEntity(), nullptr);
}

// A carrier fired onto a floor: with contact friction it stops sliding, comes to rest, joins its
// spawner's points, and the spawner's next pass spawns there.
TEST_F(MonsterTeleportDropperTest, ALandedCarrierComesToRestAndTheSpawnerSpawnsAtIt) {
    gameLocal.AddClipWorld(0);
    decls.DefineEntity("dropper_spawned", {{"spawnclass", "hxStaticEntity"}});
    // This carrier has gravity and contact friction, which the plain one from SetUp lacks. Both
    // are needed here, as it must fall to the floor and then stop sliding.
    decls.DefineEntity("landing_carrier", {{"classname", "landing_carrier"},
                                           {"spawnclass", "wzSpawnerProjectile"},
                                           {"mins", "-4 -4 -4"},
                                           {"maxs", "4 4 4"},
                                           {"speed", "300"},
                                           {"gravity", "1066"},
                                           {"contact_friction", "10"},
                                           {"fuse", "20"}});
    hxEntity* ground = Spawn<hxEntity>({{"name", "ground"}});
    ASSERT_NE(ground, nullptr);
    hxClipModel floor;
    hxTraceModel slab;
    // The slab's top lies at z = -1. The carrier's box reaches 4 below its origin, so at rest the
    // origin is at -1 + 4 = 3, the height checked below.
    slab.SetupBox(hxBounds(hxVec3(-2000, -2000, -16), hxVec3(2000, 2000, -1)));
    floor.UseTraceModel(slab, nullptr, true);
    floor.contents = 1;
    floor.Link(*gameLocal.clipWorlds[0], ground, 0, hxVec3(0, 0, 0));

    wzMonsterTeleportDropper* dropper = Dropper({{"def_spawner", "dropper_spawner"}});
    ASSERT_NE(dropper, nullptr);
    wzSpawner* spawner = dropper->Spawner();
    ASSERT_NE(spawner, nullptr);
    // The spawner has to be told what to make, or a pass at the landed carrier would have nothing
    // to spawn.
    spawner->spawnDefNames.Append("dropper_spawned");
    const hxDict* carrier = gameLocal.FindEntityDefDict("landing_carrier", false);
    ASSERT_NE(carrier, nullptr);
    hxEntity* launched = dropper->PerformAttack("dropSpawner", carrier, dropper->jointLeftFrontCannon, nullptr,
                                                hxVec3(0, 0, 0));
    ASSERT_NE(launched, nullptr);
    // The carrier may remove itself in flight. The handle then turns null, while the plain pointer
    // would dangle, so the loop asks the handle before each frame.
    const hxEntityHandle handle(launched);
    // The loop ends at the first spawn point, on the carrier's removal, or after 300 frames of 16
    // ms, which is 4.8 seconds. The two checks after it tell these endings apart.
    for (int frame = 0; frame < 300 && spawner->spawnPoints.Num() == 0 && handle.GetEntity() != nullptr; frame++) {
        // Both times move together, so that each frame spans exactly 16 ms.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        launched->FrameUpdate();
    }
    ASSERT_NE(handle.GetEntity(), nullptr);
    ASSERT_EQ(spawner->spawnPoints.Num(), 1) << "never came to rest at " << launched->physics->OriginOf(0).ToString(1);
    EXPECT_EQ(spawner->SpawnPoint(0), launched);
    const hxVec3 rest = launched->physics->OriginOf(0);
    EXPECT_NEAR(rest.z, 3.0f, 1.0f) << "on the floor";

    // The first point restarts the delay; the pass after it spawns at the carrier.
    const int before = gameLocal.spawnedEntities.Num();
    // Going one frame past the full delay makes sure that the next think is due for a pass.
    gameLocal.gameTime += spawner->spawnDelay + 16;
    spawner->FrameUpdate();
    EXPECT_EQ(spawner->spawnedCount, 1);
    ASSERT_EQ(gameLocal.spawnedEntities.Num(), before + 1);
    bool found = false;
    // The spawner does not hand over what it made, so the new entity is found by its class name in
    // the list of everything spawned.
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        if (hxStr::Compare(e->spawnArgs.GetString("classname"), "dropper_spawned") == 0) {
            found = true;
            EXPECT_NEAR((e->physics->OriginOf(0) - rest).Length(), 0.0f, 0.1f);
        }
    }
    EXPECT_TRUE(found);
    // The floor is a local, while the clip world it is linked into belongs to gameLocal. It is
    // taken out before it goes out of scope, so that no sector is left holding it.
    floor.UnlinkFromSectors();
}

TEST_F(MonsterTeleportDropperTest, TheDropWaitsForAnEmptySpawnerAndARecentSighting) {
    wzMonsterTeleportDropper* dropper = Dropper();
    ASSERT_NE(dropper, nullptr);
    // This runs before SeenEnemy() on purpose, while the spawner is already empty, so the missing
    // enemy is what refuses the drop.
    EXPECT_FALSE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1)) << "no enemy";
    ASSERT_NE(SeenEnemy(dropper), nullptr);
    wzSpawner* spawner = dropper->Spawner();
    ASSERT_NE(spawner, nullptr);
    EXPECT_TRUE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1));
    hxEntity* a = Thing({});
    hxEntity* b = Thing({});
    spawner->AddActiveEntity(a);
    // One live spawn is tolerated, and the second one below tips the check.
    EXPECT_TRUE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1)) << "one spawn alive";
    spawner->AddActiveEntity(b);
    EXPECT_FALSE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1)) << "two alive";
    // The live spawns are cleared first, so that the refusal after the next line can only come
    // from the spawn point.
    spawner->activeEntities.Clear();
    spawner->AddSpawnPoint(a);
    EXPECT_FALSE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1)) << "a point still stands";
    spawner->spawnPoints.Clear();
    // The sighting: direct, not zero, and within the lost-sight time.
    dropper->enemy.lastVisibleTime = gameLocal.gameTime - 3000;
    // The limit is strict: a sighting exactly 3000 ms old, equal to maxLostVisTime, is too old,
    // and one of 2999 ms still counts.
    EXPECT_FALSE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1));
    dropper->enemy.lastVisibleTime = gameLocal.gameTime - 2999;
    EXPECT_TRUE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1));
    // The time is still good at 2999 ms, so this refusal comes from the flag alone.
    dropper->combat.fl.seenEnemyDirectly = false;
    EXPECT_FALSE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1));
    dropper->combat.fl.seenEnemyDirectly = true;
    // Zero stands for no sighting at all, so it refuses the drop even with the direct flag set
    // again.
    dropper->enemy.lastVisibleTime = 0;
    EXPECT_FALSE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1));
}

TEST_F(MonsterTeleportDropperTest, AWalledSideHoldsItsCannonsBackAndBothWallsStopTheDrop) {
    const hxDict* carrier = gameLocal.FindEntityDefDict("dropper_carrier", false);
    ASSERT_NE(carrier, nullptr);
    // Its left is +y: the view axis's second row.
    const struct {
        // One wall holds back the cannons on its side and still allows the drop. With both walls
        // the drop is refused, and PerformAttack on its own holds back only the left pair.
        bool wallLeft, wallRight;
        bool drops;
        bool leftFires, rightFires;
    } cases[] = {{false, false, true, true, true},
                 {true, false, true, false, true},
                 {false, true, true, true, false},
                 {true, true, false, false, true}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "dropper" + std::to_string(n);
        wzMonsterTeleportDropper* dropper = Dropper({{"name", name.c_str()}});
        ASSERT_NE(dropper, nullptr);
        // The count goes up before the checks, so a failure message ending in 1 belongs to the
        // first row.
        n++;
        const hxVec3 at(0, 0, 0);
        hxAI* target = SeenEnemy(dropper);
        ASSERT_NE(target, nullptr);
        std::vector<hxEntity*> walls;
        // The block spans y from 32 to 48 and z from -32 to 96, which puts it across the side
        // trace that leaves the dropper at the origin.
        if (c.wallLeft) walls.push_back(Wall(at + hxVec3(0, 40, 32)));
        if (c.wallRight) walls.push_back(Wall(at + hxVec3(0, -40, 32)));
        // This call has to come before the attacks: its traces set blockedLeft and blockedRight,
        // and PerformAttack goes by those flags.
        EXPECT_EQ(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1), c.drops) << n;
        EXPECT_EQ(dropper->blockedLeft, c.wallLeft) << n;
        EXPECT_EQ(dropper->blockedRight, c.wallRight) << n;
        for (int joint : {dropper->jointLeftFrontCannon, dropper->jointLeftRearCannon}) {
            // The left cannons are fired under an upper-case name and the right ones under mixed
            // case. Both are held back when walled, so the comparison ignores case.
            hxEntity* shot = dropper->PerformAttack("DROPSPAWNER", carrier, joint, nullptr, hxVec3(0, 0, 0));
            EXPECT_EQ(shot != nullptr, c.leftFires) << n;
            if (shot != nullptr) {
                // A carrier that does fire must know this dropper's spawner, or it could not
                // become one of its points after landing.
                EXPECT_EQ(static_cast<wzSpawnerProjectile*>(shot)->spawnerEntity.GetEntity(), dropper->Spawner());
            }
        }
        for (int joint : {dropper->jointRightFrontCannon, dropper->jointRightRearCannon}) {
            hxEntity* shot = dropper->PerformAttack("dropSpawner", carrier, joint, nullptr, hxVec3(0, 0, 0));
            EXPECT_EQ(shot != nullptr, c.rightFires) << n;
        }
        // Another attack name is never held back.
        EXPECT_NE(dropper->PerformAttack("other", carrier, dropper->jointLeftFrontCannon, nullptr, hxVec3(0, 0, 0)),
                  nullptr);
        // Walls left standing would show up in the next row's traces, since every row places its
        // dropper at the same spot.
        for (hxEntity* wall : walls) delete wall;
        delete target;
        delete dropper;
    }
}

TEST_F(MonsterTeleportDropperTest, ItStaysHiddenWhileItsSpawnsLiveOrItsPointsStand) {
    wzMonsterTeleportDropper* dropper = Dropper();
    ASSERT_NE(dropper, nullptr);
    wzSpawner* spawner = dropper->Spawner();
    ASSERT_NE(spawner, nullptr);
    const int offered = MELEE | RANGED | HIDE;
    // The qualified call skips the override and gives what hxAI allows by itself. The dropper adds
    // hiding and melee to that when nothing holds it back.
    const int base = dropper->hxAI::FilterTacticalFlags(offered) | HIDE | MELEE;
    dropper->actionTime = 0;
    dropper->actionDropSpawners.timer.nextTime = 0;
    EXPECT_EQ(dropper->FilterTacticalFlags(offered), base);
    // Any time later than actionTime counts as a running timer, so 1 against 0 is enough.
    dropper->actionDropSpawners.timer.nextTime = 1;
    EXPECT_EQ(dropper->FilterTacticalFlags(offered), HIDE) << "the drop's own timer runs";
    dropper->actionDropSpawners.timer.nextTime = 0;
    hxEntity* a = Thing({});
    // The timer is back at zero, so the standing point is now the only reason to stay hidden.
    spawner->AddSpawnPoint(a);
    EXPECT_EQ(dropper->FilterTacticalFlags(offered), HIDE);
    spawner->spawnPoints.Clear();
    spawner->AddActiveEntity(a);
    // Two live spawns are used, the same number that refuses another drop.
    spawner->AddActiveEntity(Thing({}));
    EXPECT_EQ(dropper->FilterTacticalFlags(offered), HIDE);
    spawner->activeEntities.Clear();
    // Walled in on both sides with its move done, ranged fighting is allowed too.
    dropper->blockedLeft = dropper->blockedRight = true;
    // The finished move matters as well as the walls: the ranged bit is expected with both flags
    // blocked and the move done.
    dropper->move.fl.done = true;
    EXPECT_EQ(dropper->FilterTacticalFlags(offered), base | RANGED);

    dropper->combat.tacticalCurrent = AITACTICAL_HIDE;
    EXPECT_STREQ(dropper->IdleAnimName(), "idle_hide");
    dropper->combat.tacticalCurrent = AITACTICAL_RANGED;
    // Outside hiding the name is left to hxAI, so the test compares with the qualified call and
    // not with a fixed string.
    EXPECT_STREQ(dropper->IdleAnimName(), dropper->hxAI::IdleAnimName());
}

TEST_F(MonsterTeleportDropperTest, TheLeapNeedsBothWallsOutsideHidingAndHitsOnceWithin64Units) {
    wzMonsterTeleportDropper* dropper = Dropper();
    ASSERT_NE(dropper, nullptr);
    hxAI* target = SeenEnemy(dropper);
    ASSERT_NE(target, nullptr);
    dropper->combat.tacticalCurrent = AITACTICAL_RANGED;
    // The flag is set beforehand to show that a refusal does not touch it. Clearing it on every
    // check would allow a second blow within a leap already under way.
    dropper->leapHitDone = true;
    EXPECT_FALSE(dropper->CheckLeapAttackAction(dropper->actionLeapAttack, -1));
    EXPECT_TRUE(dropper->leapHitDone) << "a refused leap leaves the flag";
    // The hiding tactic alone must also refuse the leap. The move flags are cleared so that the
    // move counts as neither finished nor blocked.
    dropper->combat.tacticalCurrent = AITACTICAL_HIDE;
    dropper->move.fl.done = dropper->move.fl.blocked = false;
    EXPECT_FALSE(dropper->CheckLeapAttackAction(dropper->actionLeapAttack, -1));

    // The hit itself: once, and only within 64 units.
    target->health = 100;
    target->SetFlag(EF_TAKEDAMAGE, true);
    // ApplyLeapHit acts only during a leap, so the running action and its status are set by hand
    // to look like one.
    dropper->aifl.action = true;
    dropper->actionLeapAttack.status = AIACTIONSTATUS_OK;
    dropper->leapHitDone = false;
    dropper->enemy.fl.inFov = true;
    dropper->enemy.range = 64.0f;
    dropper->ApplyLeapHit();
    // The range limit is strict, so 64.0 misses and 63.9 hits. A miss leaves the flag clear, and a
    // later frame of the same leap can still land the blow.
    EXPECT_FALSE(dropper->leapHitDone);
    dropper->enemy.range = 63.9f;
    // The range is a plain field here, so the body is moved close as well, which keeps the two in
    // agreement for the blow.
    target->physics->PlaceOrigin(hxVec3(40, 0, 0));
    dropper->ApplyLeapHit();
    EXPECT_TRUE(dropper->leapHitDone);
    const int after = target->health;
    // Only a loss is asked for, since the second call is judged against the health read here and
    // not against an exact damage.
    EXPECT_LT(after, 100);
    dropper->ApplyLeapHit();
    EXPECT_EQ(target->health, after) << "one blow per leap";
}

TEST_F(MonsterTeleportDropperTest, SaveAndRestoreKeepTheSpawnerAndRereadTheCannons) {
    wzMonsterTeleportDropper* dropper = Dropper();
    ASSERT_NE(dropper, nullptr);
    // Only the right side is marked, so a restore that swapped the two flags would show.
    dropper->blockedRight = true;
    dropper->leapHitDone = true;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { dropper->Save(&save); });
    wzMonsterTeleportDropper* copy =
        Dropper({{"name", "copy"}, {"def_spawner", ""}, {"joint_left_front_cannon", "spine"}});
    ASSERT_NE(copy, nullptr);
    // The joint is spoiled after the spawn, so Restore has to find it again. It reads the copy's
    // own key, "spine", and not the "head" of the dropper that was saved.
    copy->jointLeftFrontCannon = -1;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    // The saved handle leads to the same living spawner, since both droppers are in one game. The
    // copy then shares it and does not make another.
    EXPECT_EQ(copy->Spawner(), dropper->Spawner());
    EXPECT_FALSE(copy->blockedLeft);
    EXPECT_TRUE(copy->blockedRight);
    EXPECT_TRUE(copy->leapHitDone);
    EXPECT_EQ(copy->jointLeftFrontCannon, Joint(copy, "spine"));
}

TEST_F(MonsterTeleportDropperTest, ASpawnerRemovedInFlightLeavesPlainProjectilesAndNoSpawnerTest) {
    wzMonsterTeleportDropper* dropper = Dropper();
    ASSERT_NE(dropper, nullptr);
    ASSERT_NE(SeenEnemy(dropper), nullptr);
    const hxDict* carrier = gameLocal.FindEntityDefDict("dropper_carrier", false);
    ASSERT_NE(carrier, nullptr);
    hxEntity* launched = dropper->PerformAttack("dropSpawner", carrier, dropper->jointRightFrontCannon, nullptr,
                                                hxVec3(0, 0, 0));
    ASSERT_NE(launched, nullptr);
    auto* projectile = static_cast<wzSpawnerProjectile*>(launched);
    ASSERT_NE(projectile->spawnerEntity.GetEntity(), nullptr);
    // The dropper and the carrier refer to the spawner through handles, so deleting it turns both
    // null and leaves no stale pointer behind.
    delete dropper->Spawner();
    EXPECT_EQ(projectile->spawnerEntity.GetEntity(), nullptr);
    EXPECT_EQ(dropper->Spawner(), nullptr);
    // With its spawner gone the dropper is treated like one that never had any: the spawner
    // conditions are skipped and the fresh sighting is enough.
    EXPECT_TRUE(dropper->CheckDropSpawnersAction(dropper->actionDropSpawners, -1));
    // Its debug values name the drop action under the class.
    dropper->actionDropSpawners.status = AIACTIONSTATUS_OK;
    // The callback captures nothing, so the vector travels through the data pointer and is cast
    // back inside. Each entry is flattened to class|key|value for a single comparison.
    std::vector<std::string> seen;
    dropper->EnumDebugValues(
        [](const char* cls, const char* key, const char* value, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(std::string(cls) + "|" + key + "|" + value);
        },
        &seen);
    const std::string expected =
        std::string("wzMonsterTeleportDropper|action_dropSpawners|") + wzAICombatAction::StatusText(AIACTIONSTATUS_OK);
    // Other values may be listed as well, so the test asks only that this entry is among them.
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end());
}

}  // namespace
