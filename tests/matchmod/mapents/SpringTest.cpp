// Springs: the force between two crates against the closed form (stretched, slack, both ends on
// the world), the missing-entity error and the inactive spring when the error returns, the
// debug line, and the save record that links the entities again.
#include "framework/files/File.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mapents/Spring.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"
#include "tests/support/EngineRecorders.h"

#include <string>
#include <vector>

namespace {

// Fixture for springs between two crates. The tests read the force a spring puts on each crate and
// do not run the crates' own physics, so the numbers can be compared with the formula directly.
class SpringTest : public TriggerFixture {
protected:
    void TearDown() override {
        // One test points this at a recorder on its own stack, which is gone by the time TearDown
        // runs. It is cleared before the base class tears down so that nothing there can follow
        // it. The editor flag is reset as well, in case a failed check left a test early.
        gameLocal.renderWorld = nullptr;
        TestCommon().editorActive = false;
        TriggerFixture::TearDown();
    }
    hxMoveable* Crate(const char* name, float x) {
        const std::string origin = std::to_string(x) + " 0 100";
        return Make<hxMoveable>({{"name", name}, {"origin", origin.c_str()}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    }
    hxSpring* Spring(const Pairs& keys) {
        Pairs all = {{"name", "spring"}, {"origin", "0 0 200"}};
        all.insert(all.end(), keys.begin(), keys.end());
        return Make<hxSpring>(all);
    }
    static hxVec3 Force(const hxMoveable* crate) { return crate->body.CurrentState().externalForce; }
};

TEST_F(SpringTest, ASpringPullsOnlyWhileLongerThanItsRest) {
    ASSERT_EQ(hxMoveable::Type.className, std::string("hxMoveable"));
    // The pull is the squared stretch times the constant, and it acts only beyond the rest length.
    // At exactly 100 the stretch is 0, so the bound itself gives no force. The second crate must
    // get the same amount with the opposite sign.
    const struct {
        float apart;
        float expectedPull;   // along +x on the first crate
    } cases[] = {
        {150.0f, 2500.0f},   // (150 - 100)^2 x 1
        {90.0f, 0.0f},       // slack: the compress constant is 0
        {100.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apart);
        hxMoveable* a = Crate("a", 0.0f);
        hxMoveable* b = Crate("b", c.apart);
        hxSpring* spring = Spring({{"ent1", "a"}, {"ent2", "b"}, {"constant", "1"}, {"restlength", "100"}});
        // Linked at the first event service, not before.
        EXPECT_EQ(spring->thinkFlags & TH_THINK, 0u);
        // Linking waits for the event queue, so crates named by a spring may be spawned after it.
        // The think flag is the sign that both ends were found.
        hxEvent::ServiceEvents();
        ASSERT_NE(spring->thinkFlags & TH_THINK, 0u);
        // At rest the damping term is zero.
        spring->FrameUpdate();
        EXPECT_NEAR(Force(a).x, c.expectedPull, 1e-2f);
        EXPECT_NEAR(Force(b).x, -c.expectedPull, 1e-2f);
        EXPECT_NEAR(Force(a).y, 0.0f, 1e-4f);
        // All three are removed in each round, since the next case uses the same names and a
        // lookup must not find an old crate.
        delete spring;
        delete a;
        delete b;
    }
}

TEST_F(SpringTest, DampingTakesOffThePartAlongTheSpring) {
    hxMoveable* a = Crate("a", 0.0f);
    hxMoveable* b = Crate("b", 150.0f);
    hxSpring* spring = Spring({{"ent1", "a"}, {"ent2", "b"}, {"constant", "1"}, {"restlength", "100"}, {"damping", "10"}});
    hxEvent::ServiceEvents();
    // b moves away at 20 units/s: the damping force is 10 x 20 = 200 along the spring.
    b->body.AssignLinearVelocity(hxVec3(20.0f, 0.0f, 0.0f), 0);
    spring->FrameUpdate();
    // The spring is stretched by 50, which gives 2500, and the 200 of damping is taken off,
    // leaving 2300 on each crate in opposite directions.
    EXPECT_NEAR(Force(a).x, 2500.0f - 200.0f, 0.05f);
    EXPECT_NEAR(Force(b).x, -(2500.0f - 200.0f), 0.05f);
}

TEST_F(SpringTest, BothEndsOnTheWorldMoveNothingAndTheLineIsDrawn) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    hxMoveable* bystander = Crate("bystander", 0.0f);
    // Neither entity key is given, so both points lie on the world. The spring is far beyond its
    // rest length, 300 against 10, so the zero force on the bystander is not due to slack.
    hxSpring* spring = Spring({{"point1", "0 0 0"}, {"point2", "300 0 0"}, {"restlength", "10"}});
    hxEvent::ServiceEvents();
    ASSERT_NE(spring->thinkFlags & TH_THINK, 0u);
    spring->FrameUpdate();
    EXPECT_EQ(Force(bystander), hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(world.calls.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the coordinates open.
    EXPECT_EQ(world.calls[0].rfind("line 1 1 0 1 | ", 0), 0u) << world.calls[0];
    EXPECT_NE(world.calls[0].find(" depth"), std::string::npos);
}

TEST_F(SpringTest, AMissingEntityIsAGameErrorAndLeavesTheSpringInactiveWhenTheErrorReturns) {
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"ent1", "hxSpring 'spring' at (0 0 200): cannot find first entity 'ghost'"},
        {"ent2", "hxSpring 'spring' at (0 0 200): cannot find second entity 'ghost'"},
    };
    Crate("real", 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TestCommon().Clear();
        // Both ends start out valid and only the key under test is changed, so each case reaches
        // its own error message.
        Pairs keys = {{"ent1", "real"}, {"ent2", "real"}};
        for (auto& kv : keys) {
            if (std::string(kv.first) == c.key) kv.second = "ghost";
        }
        hxSpring* spring = Spring(keys);
        // Called directly instead of through the event queue, so that the exception can be caught
        // here.
        EXPECT_THROW(spring->LinkEntities(), hxException);
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_NE(TestCommon().errors.back().find(c.message), std::string::npos) << TestCommon().errors.back();
        // While editing the error returns: the spring stays off and touches no physics.
        TestCommon().editorActive = true;
        spring->LinkEntities();
        EXPECT_EQ(spring->thinkFlags & TH_THINK, 0u);
        // With an end missing, an update must do nothing; following the unresolved entity here
        // would crash.
        spring->FrameUpdate();
        TestCommon().editorActive = false;
        // The link posted at spawn was never served, because the test called it by hand. It is
        // withdrawn before the spring is deleted.
        hxEvent::CancelEvents(spring);
        delete spring;
    }
}

TEST_F(SpringTest, ARestoreReadsThePointsAndLinksAgain) {
    hxMoveable* a = Crate("a", 0.0f);
    hxMoveable* b = Crate("b", 150.0f);
    hxSpring* spring = Spring({{"ent1", "a"}, {"ent2", "b"}, {"id1", "0"}, {"point2", "0 0 4"}, {"constant", "1"},
                               {"restlength", "100"}});
    hxEvent::ServiceEvents();
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { spring->hxSpring::Save(&save); });
    spring->spawnArgs.Set("ent1", "a");
    auto* restored = new hxSpring;
    // The new spring was never spawned and has no keys. Restore finds the crates again by "ent1"
    // and "ent2", so the keys must be in place before it runs.
    restored->spawnArgs = spring->spawnArgs;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restored->hxSpring::Restore(&restore);
    EXPECT_EQ(restored->point2, hxVec3(0.0f, 0.0f, 4.0f));
    EXPECT_EQ(restored->ent1.GetEntity(), a);
    EXPECT_EQ(restored->ent2.GetEntity(), b);
    // No events are served after Restore, so the linking has to happen inside it and not at a
    // later frame.
    EXPECT_NE(restored->thinkFlags & TH_THINK, 0u);
    delete restored;
}

}  // namespace
