// The hover convoy: its bearing range, its end with its driver, the blaster's alternating guns
// and timing, a shot definition that is no projectile, the tumble of its death and its save.
#include "matchmod/monster/MonsterConvoyHover.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Target.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleAI.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <string>
#include <vector>

namespace {

// Crafts are spawned straight through Spawn with their own bounds, not through the base fixture's
// Monster. A craft comes with a driver AI, which DriverAI returns right after the spawn, so the
// definitions for the driver and its position have to exist before any test calls Craft.
class MonsterConvoyHoverTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("ai_vehicle_driver", {{"spawnclass", "wzVehicleAI"}});
        // Spawns a plain target entity. The blaster tests use it as their shot to follow the
        // firing without a projectile in play.
        decls.DefineEntity("convoy_not_a_shot", {{"spawnclass", "hxTarget"}});
    }
    // The common keys are set first and the caller's pairs are handed to Spawn. Tests rely on
    // those pairs winning, as when they give another name or a gun joint that doesn't exist.
    wzMonsterConvoyHover* Craft(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("name", "hover_1");
        gameLocal.spawnArgs.Set("model", "testmonster");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        gameLocal.spawnArgs.Set("mins", "-32 -32 0");
        gameLocal.spawnArgs.Set("maxs", "32 32 32");
        // The test character has no gun joints, so head and leg take their place and both lookups
        // succeed.
        gameLocal.spawnArgs.Set("joint_gun_left", "head");
        gameLocal.spawnArgs.Set("joint_gun_right", "leg");
        return Spawn<wzMonsterConvoyHover>(more);
    }
    static int CountEntities() { return gameLocal.spawnedEntities.Num(); }
};

// A row with null yaws leaves the keys out altogether, while the "0" row sets both. The two must
// end in the same range of 0 to 360.
TEST_F(MonsterConvoyHoverTest, TheBearingRangeIsAFullCircleWithoutKeysOrWithBothZero) {
    struct Case {
        const char* minYaw;
        const char* maxYaw;
        float min, max;
    } cases[] = {{nullptr, nullptr, 0, 360}, {"0", "0", 0, 360}, {"30", "90", 30, 90}};
    // The crafts of all three rows stay alive together, so each gets a name of its own.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "yaw_" + std::to_string(n++);
        wzMonsterConvoyHover* craft = c.minYaw != nullptr
                                          ? Craft({{"name", name.c_str()}, {"minYaw", c.minYaw}, {"maxYaw", c.maxYaw}})
                                          : Craft({{"name", name.c_str()}});
        ASSERT_NE(craft, nullptr);
        EXPECT_FLOAT_EQ(craft->minYaw, c.min);
        EXPECT_FLOAT_EQ(craft->maxYaw, c.max);
        // The pick is random, so 50 draws are tested against the range, both ends included.
        for (int i = 0; i < 50; i++) {
            craft->PickYaw();
            EXPECT_GE(craft->desiredYaw, c.min);
            EXPECT_LE(craft->desiredYaw, c.max);
        }
        EXPECT_FLOAT_EQ(craft->desiredHeight, 40.0f) << "the middle of 10..70";
        // The wanted distance is the middle of the two squares, not the square of the middle: half
        // of 10000 + 250000 is 130000, about 360 units, where the middle of 100 and 500 would be
        // 300.
        EXPECT_FLOAT_EQ(craft->desiredDistanceSqr, 0.5f * (100.0f * 100.0f + 500.0f * 500.0f));
        EXPECT_EQ(craft->hoverFlags, wzMonsterConvoyHover::FLAG_FACE_PLAYER);
        // A flying craft has no gravity of its own; it gets the world's only when it is destroyed.
        EXPECT_TRUE(craft->physicsObj.GravityVector() == hxVec3(0, 0, 0));
    }
}

TEST_F(MonsterConvoyHoverTest, ACraftWhoseDriverWasRemovedRemovesItself) {
    wzMonsterConvoyHover* craft = Craft();
    ASSERT_NE(craft, nullptr);
    wzVehicleAI* ai = craft->DriverAI();
    ASSERT_NE(ai, nullptr);
    hxEntity* pilot = ai->Driver();
    // The craft is watched through a handle because its pointer dangles once the removal has run.
    const hxEntityHandle handle(craft);
    // The pilot is fetched from the AI and deleted before it, as the AI is the way to reach it.
    delete pilot;
    delete ai;
    // The frame update only posts the removal. The craft is still there afterwards and goes when
    // the events are serviced, so code later in the same frame may still touch it.
    craft->FrameUpdate();
    EXPECT_NE(handle.GetEntity(), nullptr);
    hxEvent::ServiceEvents();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

// With a shot every 250 ms for 1000 ms, four intervals fit, and a fifth shot depends on how the 16
// ms frames fall. The loop allows 200 frames, 3200 ms, well past the end of the attack.
TEST_F(MonsterConvoyHoverTest, ABlasterAttackFiresFourOrFiveShotsFromTheGunsInTurn) {
    wzMonsterConvoyHover* craft = Craft({{"def_attack_blaster", "convoy_not_a_shot"}});
    ASSERT_NE(craft, nullptr);
    ASSERT_GE(craft->leftGunJoint, 0);
    ASSERT_GE(craft->rightGunJoint, 0);
    EXPECT_EQ(craft->blasterAttackDuration, 1000);
    EXPECT_EQ(craft->blasterAttackRate, 250);
    int stage = 0;
    for (int frame = 0; frame < 200; frame++) {
        const int result = craft->State_BlasterAttack(Stage(stage));
        if (result == SRESULT_DONE) break;
        ASSERT_NE(result, SRESULT_ERROR);
        // A wait means the same stage is called again next frame. Any other result left here is a
        // stage request, and taking off SRESULT_STAGE(0) gives its number.
        if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
        gameLocal.gameTime += gameLocal.frameMsec;
    }
    EXPECT_GE(craft->shotCount, 4);
    EXPECT_LE(craft->shotCount, 5);
    EXPECT_EQ(craft->State_BlasterAttack(Stage(3)), SRESULT_ERROR);
}

TEST_F(MonsterConvoyHoverTest, AShotDefinitionThatIsNoProjectileIsRemovedAtOnceAndAMissingGunFiresNothing) {
    wzMonsterConvoyHover* craft = Craft({{"def_attack_blaster", "convoy_not_a_shot"}, {"joint_gun_right", "nosuchjoint"}});
    ASSERT_NE(craft, nullptr);
    // Events still pending from the spawn are run first, so that they can't change the entity
    // count between the checks.
    hxEvent::ServiceEvents();
    const int before = CountEntities();
    craft->FireShot();   // left gun: spawns the definition
    // The spawned entity still counts here because its removal is a posted event, which the next
    // ServiceEvents carries out.
    EXPECT_EQ(CountEntities(), before + 1);
    hxEvent::ServiceEvents();
    EXPECT_EQ(CountEntities(), before) << "removed at once";
    craft->FireShot();   // right gun is missing: nothing spawns
    EXPECT_EQ(CountEntities(), before);
    // The count goes up even when the gun is missing. It has to, since the count decides whose
    // turn it is, and the left gun would otherwise not get the next shot.
    EXPECT_EQ(craft->shotCount, 2);
}

// The spin is random, so the test seeds the generator, destroys the craft, then seeds it again and
// repeats the draws. This works only while OnDestroyed draws x, y and z in that order before any
// other random number.
TEST_F(MonsterConvoyHoverTest, WhenDestroyedItFallsWithoutFrictionSpinningOnEveryAxis) {
    wzMonsterConvoyHover* craft = Craft();
    ASSERT_NE(craft, nullptr);
    RandomSetSeed(77);
    craft->OnDestroyed();
    EXPECT_NE(craft->hoverFlags & wzMonsterConvoyHover::FLAG_DESTROYED, 0);
    const hxVec3 spin = craft->physicsObj.AngularVelocityOf(0);
    // The same three draws again: each lies in 180..250, and they are the spin it was given.
    RandomSetSeed(77);
    hxVec3 drawn;
    for (int i = 0; i < 3; i++) {
        drawn[i] = RandomFloatRange(180.0f, 250.0f);
        EXPECT_GE(drawn[i], 180.0f);
        EXPECT_LE(drawn[i], 250.0f);
    }
    // The draws go through the same physics object before they are compared, so whatever it does
    // to an angular velocity on the way in applies to both sides.
    craft->physicsObj.AssignAngularVelocity(drawn);
    EXPECT_TRUE(craft->physicsObj.AngularVelocityOf(0) == spin);
    EXPECT_TRUE(craft->physicsObj.GravityVector() == gameLocal.GetGravity());
}

// The craft stands at the origin facing along x, at rest, with the mark 1000 units ahead at the
// same height. Each sign of the velocity after one step therefore shows one push on its own.
TEST_F(MonsterConvoyHoverTest, ItPushesItselfTowardTheBearingHeightAndDistanceItWants) {
    wzMonsterConvoyHover* craft = Craft();
    ASSERT_NE(craft, nullptr);
    wzVehicleAI* ai = craft->DriverAI();
    ASSERT_NE(ai, nullptr);
    gameLocal.spawnArgs.Set("name", "mark");
    hxEntity* mark = Spawn<hxTarget>();
    ASSERT_NE(mark, nullptr);
    mark->physics->PlaceOrigin(hxVec3(1000, 0, 0));
    ai->enemy.ent = hxEntityHandle(mark);
    EXPECT_EQ(craft->Target(), mark);
    craft->physicsObj.PlaceOrigin(hxVec3(0, 0, 0), -1);
    craft->physicsObj.PlaceAxis(hxMat3::IDENTITY, -1);
    craft->physicsObj.AssignLinearVelocity(hxVec3(0, 0, 0));
    craft->desiredYaw = 180.0f;   // the bearing to the mark is 0: push to the right
    craft->MovementStep();
    const hxVec3 v = craft->physicsObj.LinearVelocityOf(0);
    EXPECT_LT(v.y, 0.0f) << "sideways toward the wanted bearing";
    EXPECT_GT(v.z, 0.0f) << "up toward the wanted height above the mark";
    // The squared distance of 1000000 is above the wanted 130000, so the craft closes in.
    EXPECT_GT(v.x, 0.0f) << "forward, the mark being farther than wanted";
    // Within 10 degrees of the wanted bearing it picks a new one and pushes no more sideways.
    craft->physicsObj.AssignLinearVelocity(hxVec3(0, 0, 0));
    // The velocity was zeroed again just before, so a y of exactly zero shows that this step added
    // nothing sideways.
    craft->desiredYaw = 5.0f;
    craft->MovementStep();
    EXPECT_FLOAT_EQ(craft->physicsObj.LinearVelocityOf(0).y, 0.0f);
}

// The state's conditions are met one after another, with each missing one giving a wait: first
// there is no enemy, then the last shot is only 900 ms old. At 1201 ms the pause is over.
TEST_F(MonsterConvoyHoverTest, IdleWaitsForItsPauseAndASightOfTheEnemyThenQueuesAnAttack) {
    wzMonsterConvoyHover* craft = Craft();
    ASSERT_NE(craft, nullptr);
    wzVehicleAI* ai = craft->DriverAI();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(craft->State_Idle(Stage(0)), SRESULT_WAIT) << "no enemy to see";
    gameLocal.spawnArgs.Set("name", "mark");
    hxEntity* mark = Spawn<hxTarget>();
    ASSERT_NE(mark, nullptr);
    mark->physics->PlaceOrigin(hxVec3(300, 0, 16));
    ai->enemy.ent = hxEntityHandle(mark);
    craft->lastShotTime = gameLocal.gameTime - 900;
    EXPECT_EQ(craft->State_Idle(Stage(0)), SRESULT_WAIT) << "less than a second since the last shot";
    // The rest needs a clear sight of the mark. Where the test world gives none, the test is
    // skipped, not failed, and the checks below don't run.
    if (!craft->CanSeeEntity(mark, false)) GTEST_SKIP() << "the craft cannot see in this world";
    craft->lastShotTime = gameLocal.gameTime - 1201;
    const int queued = craft->stateThread.NumStates();
    EXPECT_EQ(craft->State_Idle(Stage(0)), SRESULT_DONE);
    // Two states are added: the attack, and Idle behind it, so the craft comes back to this state
    // when the attack ends.
    ASSERT_EQ(craft->stateThread.NumStates(), queued + 2);
    std::vector<std::string> names;
    for (const wzStateEntry* e = craft->stateThread.FirstState(); e != nullptr; e = craft->stateThread.NextEntry(e)) {
        names.push_back(e->state != nullptr ? e->state->name : "");
    }
    // Only the last two names are compared, as entries queued earlier may still stand in front of
    // them.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "BlasterAttack");
    EXPECT_EQ(names.back(), "Idle");
    // Without its driver the state ends.
    delete ai->Driver();
    delete ai;
    EXPECT_EQ(craft->State_Idle(Stage(0)), SRESULT_DONE);
}

// The flight values are read back from the save, while minHeight has to come from the copy's spawn
// keys.
TEST_F(MonsterConvoyHoverTest, SaveAndRestoreKeepTheFlightAndTheTilt) {
    wzMonsterConvoyHover* craft = Craft({{"minHeight", "20"}});
    ASSERT_NE(craft, nullptr);
    craft->desiredYaw = 33.0f;
    craft->desiredHeight = 44.0f;
    craft->desiredDistanceSqr = 5555.0f;
    craft->lastShotTime = 12;
    craft->attackStartTime = 34;
    craft->shotCount = 5;
    craft->tiltHistory[7] = hxVec3(1, 0, -2);
    craft->hoverFlags = 6;
    // The qualified call runs exactly this class's Save without virtual dispatch, and Restore
    // below is called the same way to match it.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { craft->wzMonsterConvoyHover::Save(&save); });
    wzMonsterConvoyHover* copy = Craft({{"name", "hover_copy"}, {"minHeight", "20"}});
    ASSERT_NE(copy, nullptr);
    // Wiped so that the 20 at the end can only come from Restore reading the key again.
    copy->minHeight = 0.0f;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->wzMonsterConvoyHover::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_FLOAT_EQ(copy->desiredYaw, 33.0f);
    EXPECT_FLOAT_EQ(copy->desiredHeight, 44.0f);
    EXPECT_FLOAT_EQ(copy->desiredDistanceSqr, 5555.0f);
    EXPECT_EQ(copy->lastShotTime, 12);
    EXPECT_EQ(copy->attackStartTime, 34);
    EXPECT_EQ(copy->shotCount, 5);
    EXPECT_TRUE(copy->tiltHistory[7] == hxVec3(1, 0, -2));
    EXPECT_EQ(copy->hoverFlags, 6);
    // After the restore the physics pointer has to lead to the copy's own object, never to that of
    // the craft that was saved.
    EXPECT_EQ(copy->physics, &copy->physicsObj);
    EXPECT_FLOAT_EQ(copy->minHeight, 20.0f);
}

}  // namespace
