// Damagable objects: the first point of damage ends stage 0, an activation that advances the
// stage, two kills within "wait" breaking once, the cycling visual state, invincibility, and the
// stage record after a restore.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Damagable.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_Particle.h"

namespace {

// Each test spawns a damagable box through Object, damages it through Hit with a damage definition
// given by name, and reads the object's fields back directly. The definitions from SetUp are
// shared by the tests, and a test adds its own where it needs a special key. Game time moves only
// through Tick, so two hits with no Tick between them fall at the same moment.
class DamagableTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        decls.DefineEntity("damage_one", {{"damage", "1"}});
        // 100 is far above the 5 health an object starts with here, so one such hit is a kill.
        decls.DefineEntity("damage_big", {{"damage", "100"}});
        // A floor of -9999 lies below any health these tests reach, so a hit that enters this
        // stage does not also end it.
        decls.DefineEntity("stage_one", {{"end_health", "-9999"}});
        decls.DefineEntity("stage_timed", {{"end_time", "1"}});
    }
    // The caller's pairs go after the defaults, so a list with its own "name" holds that key
    // twice, "thing" first. The result is null when the spawn fails.
    hxDamagable* Object(const Pairs& pairs) {
        Pairs all = {{"name", "thing"}, {"origin", "0 0 300"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        hxDamagable* object = Make<hxDamagable>(all);
        if (object != nullptr) object->ResolveTargets();
        return object;
    }
    // Damage goes in by definition name, so an undefined name reaches ReceiveDamage itself. With
    // the factor at 1, damage_one takes exactly 1 point.
    void Hit(hxDamagable* object, const char* damage) {
        object->ReceiveDamage(nullptr, nullptr, hxVec3(0, 0, 0), damage, 1.0f, -1);
    }
};

// Stage 0 starts at health 5 with its floor at 4, and reaching the floor is enough: 5 - 1 = 4 ends
// the stage. The object moves on only if the next definition exists. With no def_stage1, or one
// naming an unknown definition, it stays in stage 0 with nextStage still 1.
TEST_F(DamagableTest, TheFirstPointOfDamageEndsStageZero) {
    const struct {
        Pairs keys;
        int stage;
        int nextStage;
    } cases[] = {
        {{{"def_stage1", "stage_one"}}, 1, 2},
        {{}, 0, 1},
        {{{"def_stage1", "stage_missing"}}, 0, 1},
    };
    for (const auto& c : cases) {
        hxDamagable* object = Object(c.keys);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->health, 5);
        EXPECT_EQ(object->stageHealthFloor, 4);
        EXPECT_TRUE(object->HasFlag(EF_TAKEDAMAGE));
        EXPECT_EQ(object->physics->ContentsOf(-1), 1);
        Hit(object, "damage_one");
        EXPECT_EQ(object->health, 4);
        EXPECT_EQ(object->stage, c.stage);
        EXPECT_EQ(object->nextStage, c.nextStage);
        // Every case spawns under the name "thing", so the old object goes before the next one is
        // made.
        delete object;
    }
}

TEST_F(DamagableTest, ActivateOnTriggerEntersTheFirstStageWhateverTheHealth) {
    hxDamagable* object = Object({{"activateOnTrigger", "1"}, {"def_stage1", "stage_one"}, {"target", "w"}});
    hxTestWitness* w = Witness("w");
    // The witness did not exist yet when Object resolved the targets, so they are resolved again
    // here. Without this the activation would have no "w" to reach.
    object->ResolveTargets();
    object->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(w));
    EXPECT_EQ(object->stage, 1);
    EXPECT_EQ(w->activations.size(), 1u);
}

// A kill restores health to 5 and normally takes one from the count. Inside the one second wait
// the second kill still restores the health, but neither the count nor the target's activations
// move: 3 goes to 2 once, with one activation.
TEST_F(DamagableTest, TwoKillsWithinTheWaitBreakOnceAndTheSecondGivesItsDamageBack) {
    hxTestWitness* w = Witness("w");
    hxDamagable* object = Object({{"count", "3"}, {"wait", "1"}, {"target", "w"}});
    object->ResolveTargets();
    Hit(object, "damage_big");
    EXPECT_EQ(object->health, 5);
    EXPECT_EQ(object->count, 2);
    Hit(object, "damage_big");
    EXPECT_EQ(object->health, 5);
    EXPECT_EQ(object->count, 2);
    EXPECT_EQ(w->activations.size(), 1u);
    // 64 ticks outlast the wait, so the next kill counts again.
    Tick(64);
    Hit(object, "damage_big");
    EXPECT_EQ(object->count, 1);
    EXPECT_EQ(w->activations.size(), 2u);
    // The break that takes the count from 1 to 0 ends the damage.
    Tick(64);
    Hit(object, "damage_big");
    EXPECT_EQ(object->count, 0);
    EXPECT_FALSE(object->HasFlag(EF_TAKEDAMAGE));
}

TEST_F(DamagableTest, CyclingStepsTheVisualStateThroughAllAndBackToZero) {
    // A count of 0 at the start does not stop the breaks here, and a wait of 0 lets each one take
    // effect after a single tick.
    hxDamagable* object = Object({{"cycle", "1"}, {"numstates", "3"}, {"count", "0"}, {"wait", "0"}});
    // With numstates 3 the values run through four states, 0 to 3, so the step after 3 gives 0.
    const float expected[] = {1.0f, 2.0f, 3.0f, 0.0f, 1.0f};
    for (float state : expected) {
        object->EnterBrokenState(nullptr);
        EXPECT_EQ(object->renderEntity.shaderParms[7], state);
        Tick();
    }
    hxDamagable* forced = Object({{"name", "forced"}, {"forcestate", "2"}});
    forced->EnterBrokenState(nullptr);
    EXPECT_EQ(forced->renderEntity.shaderParms[7], 2.0f);
    // This parameter holds the moment of the break as negative seconds: a break at 2500 ms would
    // give -2.5.
    EXPECT_EQ(forced->renderEntity.shaderParms[4], -static_cast<float>(gameLocal.gameTime) / 1000.0f);
}

TEST_F(DamagableTest, DamageBeforeTheInvincibleTimeChangesNothing) {
    hxDamagable* object = Object({{"invincibleTime", "0.5"}, {"def_stage1", "stage_one"}});
    // The key is in seconds and the field in milliseconds of game time: 0.5 becomes 500 past the
    // spawn.
    EXPECT_EQ(object->invincibleUntil, gameLocal.gameTime + 500);
    Hit(object, "damage_one");
    EXPECT_EQ(object->health, 5);
    EXPECT_EQ(object->stage, 0);
    Tick(32);
    Hit(object, "damage_one");
    EXPECT_EQ(object->stage, 1);
}

// A damage_filter of "fire" asks the damage definition for the key "filter_fire", so damage_one is
// refused and damage_fire counts. With nosplash, a definition that has a radius is refused. An
// unknown definition throws before the health changes.
TEST_F(DamagableTest, AFilterNeedsItsKeyAndAMissingDefinitionIsNeverRead) {
    decls.DefineEntity("damage_fire", {{"damage", "1"}, {"filter_fire", "1"}});
    decls.DefineEntity("damage_splash", {{"damage", "1"}, {"radius", "64"}});
    hxDamagable* object = Object({{"damage_filter", "fire"}});
    Hit(object, "damage_one");
    EXPECT_EQ(object->health, 5);
    Hit(object, "damage_fire");
    EXPECT_EQ(object->health, 4);
    hxDamagable* dry = Object({{"name", "dry"}, {"nosplash", "1"}});
    Hit(dry, "damage_splash");
    EXPECT_EQ(dry->health, 5);
    Hit(dry, "damage_one");
    EXPECT_EQ(dry->health, 4);
    EXPECT_THROW(Hit(dry, "damage_nowhere"), hxException);
    EXPECT_EQ(dry->health, 4);
}

TEST_F(DamagableTest, TheStageRecordComesBackWithItsDefinition) {
    hxDamagable* object = Object({{"def_stage1", "stage_timed"}, {"count", "4"}});
    Hit(object, "damage_one");
    ASSERT_EQ(object->stage, 1);
    EXPECT_EQ(object->stageDeadline, gameLocal.gameTime + 1000);
    hxFile_Memory out;
    {
        // The inner scope ends the saver's life before the data and length of the file are read.
        hxSaveGame save(&out);
        object->Save(&save);
    }
    // The copy has no "count" key and has taken no damage, so the 4 and stage 1 checked below can
    // only come from the record.
    hxDamagable* copy = Object({{"name", "copy"}, {"def_stage1", "stage_timed"}});
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    copy->Restore(&restore);
    EXPECT_EQ(copy->stage, 1);
    EXPECT_EQ(copy->nextStage, 2);
    EXPECT_EQ(copy->stageDeadline, object->stageDeadline);
    EXPECT_EQ(copy->count, 4);
    EXPECT_NE(copy->stageDefinition, nullptr);
}

}  // namespace

TEST_F(DamagableTest, AStageKicksTheObjectByItsWorldAndLocalVelocitiesOrRemovesIt) {
    decls.DefineEntity("stage_kick", {{"end_health", "-9999"}, {"vel_world", "0 0 100"}, {"vel_local_min", "10 0 0"}});
    decls.DefineEntity("stage_ranged", {{"end_health", "-9999"}, {"vel_world_min", "0 0 40"},
                                        {"vel_world_max", "0 0 40"}});
    decls.DefineEntity("stage_gone", {{"end_health", "-9999"}, {"remove", "1"}, {"vel_world", "0 0 100"}});
    const struct {
        const char* stage;
        bool removed;
        hxVec3 velocity;
    } cases[] = {
        // A "_min" key without its "_max" gives the min vector itself.
        {"stage_kick", false, hxVec3(10, 0, 100)},
        {"stage_ranged", false, hxVec3(0, 0, 40)},
        {"stage_gone", true, hxVec3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        hxDamagable* object = Object({{"def_stage1", c.stage}});
        ASSERT_NE(object, nullptr);
        // The handle lets the test ask whether the entity still exists after the tick, when the
        // raw pointer may dangle.
        const hxEntityHandle handle(object);
        // A body that keeps its velocity, as a moveable's does.
        wzPhysics_Particle body;
        body.SetOwnerEntity(object);
        body.SetClipModel(new hxClipModel(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)), 0), 1.0f);
        body.PlaceOrigin(hxVec3(0, 0, 300));
        object->InstallPhysics(&body);
        Hit(object, "damage_one");
        ASSERT_EQ(object->stage, 1);
        EXPECT_EQ(object->IsConcealed(), c.removed);
        if (!c.removed) {
            // World and local kicks add up. The object is unrotated, so (0, 0, 100) and (10, 0, 0)
            // give (10, 0, 100). In stage_ranged both ends are equal, which leaves one possible
            // result.
            const hxVec3 v = object->physics->LinearVelocityOf(0);
            EXPECT_NEAR(v.x, c.velocity.x, 1e-4f);
            EXPECT_NEAR(v.y, c.velocity.y, 1e-4f);
            EXPECT_NEAR(v.z, c.velocity.z, 1e-4f);
        }
        // The body lives on this stack frame, so the object must let go of it before the body is
        // destroyed.
        object->InstallPhysics(nullptr);
        Tick();
        // Removal takes two steps: the object is concealed at once and is gone only after the
        // tick.
        EXPECT_EQ(handle.GetEntity() == nullptr, c.removed);
        // For a removed object the handle gives null, and deleting null does nothing.
        delete handle.GetEntity();
        body.SetOwnerEntity(nullptr);
    }
}
