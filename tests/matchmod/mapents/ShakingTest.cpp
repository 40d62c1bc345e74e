// Shaking and tremor entities: rocking with its phase and quarter period, "start_off" and the hold
// on a second activation, the embedded physics through a save; the one-shot tremor that removes
// itself, the push phase, the repeat rules, "requiresLOS", "orvanChance" and the push amplitude.
#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Shaking.h"
#include "matchmod/physics/Extrapolate.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"

#include <string>
#include <vector>

namespace {

// Logs the "earthorvan" argument it is told.
class hxTestTremorWitness : public hxEntity {
    // The prototype macro pairs with the class declaration further down, which binds EV_Earthorvan
    // to the handler. Without that row the event would never reach this class and "told" would
    // stay empty.
    HX_CLASS_PROTOTYPE(hxTestTremorWitness)

public:
    void Spawn() {}
    std::vector<float> told;

private:
    // Each delivery appends one value, so comparing the whole vector checks both how many times
    // the entity was told and with what argument.
    void Event_Earthorvan(float lineOfSight) { told.push_back(lineOfSight); }
};

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxTestTremorWitness)
HX_EVENT(EV_Earthorvan, hxTestTremorWitness::Event_Earthorvan)
HX_END_CLASS

namespace {

// Fixture whose helpers start from default keys and append the caller's. The rocking tests look
// into the entity's embedded physics, while the tremor tests count activations on a witness named
// "w1".
class ShakingTest : public TriggerFixture {
protected:
    // A tremor is felt by the local player: one stands far off, out of every radius.
    void SetUp() override {
        TriggerFixture::SetUp();
        // The affected radius used below is 200, so a player 5000 units away on y is not pushed
        // while still counting as present.
        ASSERT_NE(SpawnPlayer(hxVec3(0, 5000, 1)), nullptr);
        // The index must name the spawned player, because a tremor does nothing without a local
        // one. One test sets it to -1 to show that.
        gameLocal.localClientNum = 0;
    }
    hxShaking* Shaker(const Pairs& keys) {
        Pairs all = {{"name", "shaker"}, {"origin", "0 0 64"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}};
        all.insert(all.end(), keys.begin(), keys.end());
        return Make<hxShaking>(all);
    }
    // Targets are resolved here by name, so a test has to create "w1" before calling this. A
    // failed spawn is passed on as null for the caller to see.
    hxEarthOrvan* Quake(const Pairs& keys) {
        Pairs all = {{"name", "quake"}, {"origin", "0 0 64"}, {"target", "w1"}};
        all.insert(all.end(), keys.begin(), keys.end());
        auto* quake = Make<hxEarthOrvan>(all);
        if (quake != nullptr) quake->ResolveTargets();
        return quake;
    }
    // A null "chance" leaves the "orvanChance" key out altogether, which is the case of an entity
    // that never asked to be told.
    hxTestTremorWitness* Listener(const char* name, const char* origin, const char* chance) {
        Pairs keys = {{"name", name}, {"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}};
        if (chance != nullptr) keys.emplace_back("orvanChance", chance);
        return Make<hxTestTremorWitness>(keys);
    }
    // The activator matters to a self-repeating tremor: the test for it passes another entity, so
    // that the activation counts as coming from outside.
    static void Activate(hxEntity* e, hxEntity* by = nullptr) { e->ProcessEvent(&EV_Activate, by); }
};

TEST_F(ShakingTest, ItRocksOnANeverEndingSineAndASecondActivationHoldsItWhereItIs) {
    ASSERT_STREQ(hxShaking::Type.superclassName, "hxEntity");
    hxShaking* still = Shaker({{"start_off", "1"}});
    EXPECT_FALSE(still->shaking);
    // The physics pointer has to refer to the member inside this same object even when the entity
    // starts off; only the extrapolation differs.
    EXPECT_EQ(still->physics, &still->rockingPhysics);
    EXPECT_EQ(still->rockingPhysics.ClipMaskOf(-1), CONTENTS_SOLID);
    EXPECT_NE(still->rockingPhysics.AngularExtrapolationType(), EXTRAP_DECEL_SINE | EXTRAP_NO_STOP);
    delete still;

    // The game's generator and a local copy get the same seed, so the copy predicts the phase the
    // spawn will draw. This holds only while the phase is the first number drawn after seeding: an
    // extra draw before it, in the spawn or between these lines, breaks the check.
    gameLocal.random.SetSeed(7);
    hxRandom copy(7);
    const int phase = copy.RandomInt() % 1000;
    // A period of 0.4 s is 400 ms, and a quarter of it gives the 100 ms duration expected below.
    hxShaking* shaker = Shaker({{"shake", "2 3 4"}, {"period", "0.4"}});
    ASSERT_TRUE(shaker->shaking);
    const hxParametricState& state = shaker->rockingPhysics.State();
    // The no-stop flag is what keeps the sine running past its duration, which is only a quarter
    // of one swing.
    EXPECT_EQ(shaker->rockingPhysics.AngularExtrapolationType(), EXTRAP_DECEL_SINE | EXTRAP_NO_STOP);
    EXPECT_EQ(state.angularExtrapolation.startTime, float(phase));
    // A quarter of the period, in whole milliseconds.
    EXPECT_EQ(state.angularExtrapolation.duration, 100.0f);
    EXPECT_EQ(state.angularExtrapolation.speed, hxAngles(2.0f, 3.0f, 4.0f));

    // It moves over time.
    const hxAngles before = shaker->physics->AxisOf(0).ToAngles();
    // Time has to advance before each update, since the angle is a function of game time and would
    // otherwise come out the same.
    for (int i = 0; i < 5; i++) {
        Tick();
        shaker->FrameUpdate();
    }
    const hxAngles moved = shaker->physics->AxisOf(0).ToAngles();
    EXPECT_NE(moved, before);
    // The second activation replaces the sine with a fixed base angle taken from the present pose.
    // Five more frames then have to leave it there, within the rounding of turning a matrix back
    // into angles.
    Activate(shaker);
    EXPECT_FALSE(shaker->shaking);
    EXPECT_EQ(shaker->rockingPhysics.AngularExtrapolationType(), EXTRAP_BASE_ONLY);
    for (int i = 0; i < 5; i++) {
        Tick();
        shaker->FrameUpdate();
    }
    const hxAngles held = shaker->physics->AxisOf(0).ToAngles();
    EXPECT_NEAR(held.pitch, moved.pitch, 1e-3f);
    EXPECT_NEAR(held.yaw, moved.yaw, 1e-3f);
    EXPECT_NEAR(held.roll, moved.roll, 1e-3f);
    Activate(shaker);
    EXPECT_TRUE(shaker->shaking);
}

TEST_F(ShakingTest, TheRockingPhysicsComesBackThroughItsOwnRecords) {
    hxShaking* shaker = Shaker({{"shake", "2 3 4"}});
    // The qualified call bypasses virtual dispatch and runs this class's own Save; the matching
    // qualified Restore must read the same fields in the same order.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { shaker->hxShaking::Save(&save); });
    // Built with plain new and never spawned, so the shaking flag, the physics pointer and the
    // extrapolation checked below can only come from Restore.
    auto* restored = new hxShaking;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restored->hxShaking::Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_TRUE(restored->shaking);
    // The pointer must lead to the new object's own member. A pointer carried over from the saved
    // entity would dangle once that entity is gone.
    EXPECT_EQ(restored->physics, &restored->rockingPhysics);
    EXPECT_EQ(restored->rockingPhysics.AngularExtrapolationType(), EXTRAP_DECEL_SINE | EXTRAP_NO_STOP);
    EXPECT_EQ(restored->rockingPhysics.State().angularExtrapolation.speed, hxAngles(2.0f, 3.0f, 4.0f));
    delete restored;
}

TEST_F(ShakingTest, AOneShotTremorFiresItsTargetsAndRemovesItself) {
    hxTestWitness* w1 = Witness("w1");
    const struct {
        const char* name;
        Pairs keys;
        int removedAfterMsec;   // -1: stays
    } cases[] = {
        {"no wait, no push: gone in the same frame", {{"triggered", "1"}, {"wait", "0"}}, 0},
        {"no wait, a push: gone when the push ends", {{"triggered", "1"}, {"wait", "0"}, {"shakeTime", "0.5"}}, 500},
        {"a wait: stays", {{"triggered", "1"}, {"wait", "2"}, {"random", "0"}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The witness is shared by the cases, so its log is emptied to make the count of one
        // belong to this tremor alone.
        w1->activations.clear();
        hxEarthOrvan* quake = Quake(c.keys);
        // The tremor may delete itself during the loop, which would leave the raw pointer
        // dangling. The handle answers null from then on, so it is asked before each update.
        const hxEntityHandle handle(quake);
        const int start = gameLocal.gameTime;
        Activate(quake);
        EXPECT_EQ(w1->activations.size(), 1u);
        // The loop covers 1000 ms, enough for the 500 ms push to end, but shorter than the 2000 ms
        // wait of the case that stays.
        for (int t = 0; t < 1000; t += FRAME_MSEC) {
            if (hxEntity* alive = handle.GetEntity()) alive->FrameUpdate();
            Tick();
        }
        if (c.removedAfterMsec < 0) {
            EXPECT_NE(handle.GetEntity(), nullptr);
            // With "random" 0 the next time is exact: a wait of 2 s gives the start time plus
            // 2000.
            EXPECT_EQ(quake->earliestNextTime, start + 2000);
            delete quake;
        } else {
            EXPECT_EQ(handle.GetEntity(), nullptr);
        }
    }
}

// A dedicated server has no local player: a tremor there does nothing, its targets included.
TEST_F(ShakingTest, WithoutALocalPlayerATremorDoesNothing) {
    hxTestWitness* w1 = Witness("w1");
    gameLocal.localClientNum = -1;
    hxEarthOrvan* quake = Quake({{"triggered", "1"}, {"wait", "1"}, {"random", "0"}});
    Activate(quake);
    EXPECT_TRUE(w1->activations.empty());
    // Still 0, so the tremor gave up before scheduling its next time, not just before firing
    // targets.
    EXPECT_EQ(quake->earliestNextTime, 0);
    delete quake;
}

TEST_F(ShakingTest, ATriggeredTremorIgnoresActivationsBeforeItsNextTime) {
    hxTestWitness* w1 = Witness("w1");
    // A wait of 1 s without random spread puts the next allowed time exactly 1000 ms after an
    // accepted activation.
    hxEarthOrvan* quake = Quake({{"triggered", "1"}, {"wait", "1"}, {"random", "0"}});
    Activate(quake);
    Tick(10);
    Activate(quake);
    EXPECT_EQ(w1->activations.size(), 1u);
    // The wait counts from the first, accepted activation: 10 plus 60 ticks have passed since
    // then. The refused one in between does not start it anew.
    Tick(60);
    Activate(quake);
    EXPECT_EQ(w1->activations.size(), 2u);
}

TEST_F(ShakingTest, ASelfRepeatingTremorIsSwitchedOffAndOnByOutsideActivations) {
    hxTestWitness* w1 = Witness("w1");
    // Without "triggered" the tremor schedules itself, so no activation is sent before the first
    // count.
    hxEarthOrvan* quake = Quake({{"wait", "1"}, {"random", "0"}});
    // Its first tremor comes after "wait", then every "wait".
    Tick(63);
    EXPECT_EQ(w1->activations.size(), 1u);
    Tick(63);
    EXPECT_EQ(w1->activations.size(), 2u);
    Activate(quake, w1);   // from outside: off, and nothing fires
    EXPECT_TRUE(quake->switchedOff);
    // More than three times the 63 ticks that were enough for one repeat, so a tremor still
    // scheduled would show up in the count.
    Tick(200);
    EXPECT_EQ(w1->activations.size(), 2u);
    Activate(quake, w1);   // on again, with a tremor at once
    EXPECT_FALSE(quake->switchedOff);
    EXPECT_EQ(w1->activations.size(), 3u);
}

TEST_F(ShakingTest, NearbyEntitiesAreToldOnlyWithTheirOwnChance) {
    Witness("w1");
    // The tremor at the origin reaches 200 units. This listener is 50 away; "none" is nearer at 40
    // but has no chance key; "far" has a chance of 1 but stands 900 away. Each of the two silent
    // ones thus fails for a single reason.
    hxTestTremorWitness* chance = Listener("chance", "50 0 64", "0.5");
    hxTestTremorWitness* none = Listener("none", "40 0 64", nullptr);
    hxTestTremorWitness* far = Listener("far", "900 0 64", "1");
    // "requiresLOS" arrives as the event's argument: 1 when the key is "1", 0 when it is left out.
    const struct {
        const char* los;
        float told;
    } cases[] = {{"1", 1.0f}, {nullptr, 0.0f}};
    for (const auto& c : cases) {
        chance->told.clear();
        Pairs keys = {{"triggered", "1"}, {"wait", "5"}, {"affectEntities", "200"}};
        if (c.los != nullptr) keys.emplace_back("requiresLOS", c.los);
        hxEarthOrvan* quake = Quake(keys);
        Activate(quake);
        // Delivers events that are still queued, so the log is complete before it is read.
        hxEvent::ServiceEvents();
        EXPECT_EQ(chance->told, std::vector<float>({c.told}));
        delete quake;
    }
    EXPECT_TRUE(none->told.empty());
    EXPECT_TRUE(far->told.empty());
    // "g_earthorvan" 0 tells no one.
    chance->told.clear();
    g_earthorvan.SetInteger(0);
    hxEarthOrvan* quiet = Quake({{"triggered", "1"}, {"wait", "5"}, {"affectEntities", "200"}});
    Activate(quiet);
    hxEvent::ServiceEvents();
    // The variable is global, so it goes back to 1 for the tests that follow, but only after the
    // events have been served under 0.
    g_earthorvan.SetInteger(1);
    EXPECT_TRUE(chance->told.empty());
}

TEST_F(ShakingTest, TheSaveRecordRestoresThePushPhase) {
    // No time passes between activation and save, so the 1 s push is still running when the record
    // is written.
    hxEarthOrvan* quake = Quake({{"triggered", "1"}, {"wait", "3"}, {"shakeTime", "1"}, {"random", "0.5"}});
    Activate(quake);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { quake->hxEarthOrvan::Save(&save); });
    // Subtracting the size of an empty save leaves this class's own record: four 4-byte values,
    // three single bytes and one more 4-byte value, 16 + 3 + 4 = 23 bytes. Adding or dropping a
    // field in Save has to change this number and Restore together.
    ASSERT_EQ(bytes.size() - Saved([](hxSaveGame&) {}).size(), 4u * 4u + 3u + 4u);
    auto* restored = new hxEarthOrvan;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restored->hxEarthOrvan::Restore(&restore);
    EXPECT_EQ(restored->pushUntil, quake->pushUntil);
    EXPECT_EQ(restored->earliestNextTime, quake->earliestNextTime);
    EXPECT_FLOAT_EQ(restored->repeatSpread, 0.5f);
    EXPECT_TRUE(restored->waitsForTrigger);
    // An entity saved in the middle of a push must think again after loading, or nothing would
    // ever end the push.
    EXPECT_NE(restored->thinkFlags & TH_THINK, 0u);
    // Without a local player the push phase pushes nothing and ends on time.
    gameLocal.gameTime = quake->pushUntil + 1;
    // The clock stands one millisecond past the end of the push, so this single update is the one
    // that clears the think flag.
    restored->FrameUpdate();
    EXPECT_EQ(restored->thinkFlags & TH_THINK, 0u);
    delete restored;
}

}  // namespace
