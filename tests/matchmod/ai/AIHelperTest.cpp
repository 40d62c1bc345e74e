// The helper entities: switching on and off in the registry's list, a helper deleted at the head
// of that list, the combat position test by team, the avoid sphere and the stance switches.
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIHelper.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>

namespace {

// Spawns helper entities and AIs against the one shared registry, fires them by calling
// Event_Activate directly, and reads the outcome from the registry's lists and the AIs' fields.
// Spawn keys travel through gameLocal.spawnArgs, so they are set before the Spawn that uses them.
// The registry is emptied before each test and shut down after it.
class AIHelperTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
    }
    // The multiplayer flag is global and the avoid test ends with it true, so it is put back here,
    // where a failed ASSERT cannot skip it.
    void TearDown() override {
        gameLocal.isMultiplayer = false;
        aiRegistry.Shutdown();
        EntityFixture::TearDown();
    }
    template <typename T = wzAIHelper>
    T* Helper(const char* name, const hxVec3& at, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", name);
        T* helper = Spawn<T>(pairs);
        // The origin is set only after the spawn, so a helper must be placed before its activation
        // for the registry to pick by the right distance.
        if (helper != nullptr) helper->physics->PlaceOrigin(at);
        return helper;
    }
    hxAI* Grunt(const char* name, int team, const hxVec3& at) {
        hxAI* ai = Spawn<hxAI>({{"name", name}});
        if (ai == nullptr) return nullptr;
        // AddToTeam is handed nothing but the AI, so the team is set first.
        ai->team = team;
        ai->physics->PlaceOrigin(at);
        aiRegistry.AddToTeam(ai);
        return ai;
    }
};

TEST_F(AIHelperTest, TwoActivationsLeaveTheHelperOffAndTheAIsRePickEachTime) {
    hxAI* ai = Grunt("grunt", 0, hxVec3(0, 0, 0));
    wzAIHelper* far = Helper("far", hxVec3(500, 0, 0));
    wzAIHelper* near = Helper("near", hxVec3(50, 0, 0));
    ASSERT_TRUE(ai && far && near);
    // With only this helper on, the AI takes it even at 500 units; the one at 50 counts only once
    // it is activated too.
    far->Event_Activate(nullptr);
    EXPECT_EQ(ai->helperNearest.GetEntity(), far);
    near->Event_Activate(nullptr);
    EXPECT_TRUE(near->IsOn());
    EXPECT_EQ(aiRegistry.helpers.Num(), 2);
    EXPECT_EQ(ai->helperNearest.GetEntity(), near);
    near->Event_Activate(nullptr);
    EXPECT_FALSE(near->IsOn());
    EXPECT_EQ(aiRegistry.helpers.Num(), 1);
    EXPECT_EQ(aiRegistry.helpers.First(), far);
    EXPECT_EQ(ai->helperNearest.GetEntity(), far);
}

TEST_F(AIHelperTest, AHelperDeletedAtTheHeadOfTheListLeavesTheOthersListed) {
    wzAIHelper* first = Helper("first", hxVec3(0, 0, 0));
    wzAIHelper* second = Helper("second", hxVec3(100, 0, 0));
    wzAIHelper* third = Helper("third", hxVec3(200, 0, 0));
    ASSERT_TRUE(first && second && third);
    for (wzAIHelper* h : {first, second, third}) h->Event_Activate(nullptr);
    ASSERT_EQ(aiRegistry.helpers.First(), first);
    // Deleted while still switched on, so the deletion itself has to unlink the head.
    delete first;
    EXPECT_EQ(aiRegistry.helpers.Num(), 2);
    EXPECT_EQ(aiRegistry.helpers.First(), second);
    EXPECT_EQ(second->helperNode.NextOwner(), third);
    EXPECT_EQ(aiRegistry.NearestHelper(hxVec3(0, 0, 0)), second);
    // Seen from x 500 the third helper, 300 away, would beat the second, 400 away, so the answer
    // shows it has left the list.
    delete third;
    EXPECT_EQ(aiRegistry.helpers.Num(), 1);
    EXPECT_EQ(aiRegistry.NearestHelper(hxVec3(500, 0, 0)), second);
}

TEST_F(AIHelperTest, TheCombatPositionLiesBehindTheHelperForTeamZeroAndInFrontForTeamOne) {
    auto* helper = Helper<wzAICombatHelper>("post", hxVec3(0, 0, 0), {{"tetherLocation", "0"}});
    hxAI* blue = Grunt("blue", 0, hxVec3(-100, 0, 0));
    hxAI* red = Grunt("red", 1, hxVec3(100, 0, 0));
    ASSERT_TRUE(helper && blue && red);
    EXPECT_TRUE(helper->IsCombatHelper());
    helper->Event_Activate(nullptr);
    // No location: any room will do.
    EXPECT_EQ(helper->location.GetEntity(), nullptr);
    // The 32 unit margin is inclusive on both sides: at -32 team 0 may stand, at -31.9 neither
    // team may. The sideways offset of 40 does not spoil a valid point.
    const struct {
        float x;
        bool blueTakes, redTakes;
    } cases[] = {{-32, true, false}, {-31.9f, false, false}, {-500, true, false},
                 {32, false, true},  {31.9f, false, false},  {0, false, false}};
    for (const auto& c : cases) {
        const hxVec3 point(c.x, 40, 0);
        EXPECT_EQ(helper->IsValidPosition(blue, point), c.blueTakes) << c.x;
        EXPECT_EQ(helper->IsValidPosition(red, point), c.redTakes) << c.x;
    }
    // A nearer helper elsewhere takes the point over.
    wzAIHelper* other = Helper("other", hxVec3(-400, 0, 0));
    ASSERT_NE(other, nullptr);
    other->Event_Activate(nullptr);
    // This point is 100 from the other helper and 300 from the post, so it is refused; at -100 the
    // distances swap and the post keeps it.
    EXPECT_FALSE(helper->IsValidPosition(blue, hxVec3(-300, 0, 0)));
    EXPECT_TRUE(helper->IsValidPosition(blue, hxVec3(-100, 0, 0)));
}

TEST_F(AIHelperTest, TheAvoidSphereStaysInTheRegistryOnlyOutsideMultiplayer) {
    // The second row shows teamFilter winning over team, the third the defaults of team -1 and
    // radius 64.
    const struct {
        bool multiplayer;
        const char* keys[2][2];
        int avoids, team;
        float radius;
    } cases[] = {
        {false, {{"team", "1"}, {"radius", "40"}}, 1, 1, 40.0f},
        {false, {{"teamFilter", "0"}, {"team", "1"}}, 1, 0, 64.0f},
        {false, {{nullptr, nullptr}, {nullptr, nullptr}}, 1, -1, 64.0f},
        {true, {{"team", "1"}, {nullptr, nullptr}}, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        aiRegistry.Clear();
        gameLocal.isMultiplayer = c.multiplayer;
        gameLocal.spawnArgs.Set("name", "keepout");
        for (const auto& kv : c.keys) {
            if (kv[0] != nullptr) gameLocal.spawnArgs.Set(kv[0], kv[1]);
        }
        wzAIAvoid* avoid = Spawn<wzAIAvoid>();
        ASSERT_NE(avoid, nullptr);
        // Removal is only queued, in multiplayer too, so the entity can still be deleted by hand
        // below.
        EXPECT_TRUE(avoid->EventIsPosted(&EV_Remove));
        ASSERT_EQ(aiRegistry.avoids.Num(), c.avoids);
        if (c.avoids == 1) {
            EXPECT_EQ(aiRegistry.avoids[0].team, c.team);
            EXPECT_FLOAT_EQ(aiRegistry.avoids[0].radius, c.radius);
        }
        delete avoid;
    }
}

TEST_F(AIHelperTest, TheStanceSwitchesReachOnlyTheirAITargets) {
    hxAI* ai = Grunt("grunt", 1, hxVec3(0, 0, 0));
    hxEntity* crate = Thing({{"name", "crate"}});
    ASSERT_TRUE(ai && crate);
    const struct {
        const char* ignoreEnemies;
        bool expected;
    } cases[] = {{"0", false}, {"1", true}, {nullptr, true}};
    for (const auto& c : cases) {
        // Both flags start opposite to the expected result, so a switch that did nothing would
        // fail.
        ai->combat.fl.ignoreEnemies = !c.expected;
        ai->combat.fl.aware = true;
        gameLocal.spawnArgs.Set("name", "calm");
        if (c.ignoreEnemies != nullptr) gameLocal.spawnArgs.Set("ignoreEnemies", c.ignoreEnemies);
        auto* passive = Spawn<wzAIBecomePassive>();
        ASSERT_NE(passive, nullptr);
        // The crate comes first to show that a target that is no AI does not stop the walk before
        // the AI.
        passive->targets.Append(hxEntityHandle(crate));
        passive->targets.Append(hxEntityHandle(ai));
        passive->Event_Activate(nullptr);
        EXPECT_EQ(ai->combat.fl.ignoreEnemies, c.expected);
        EXPECT_FALSE(ai->combat.fl.aware);
        delete passive;
    }
    gameLocal.spawnArgs.Set("name", "angry");
    auto* aggressive = Spawn<wzAIBecomeAggressive>();
    ASSERT_NE(aggressive, nullptr);
    // The last passive case left ignoreEnemies true and aware false, so both flags have to flip
    // here.
    aggressive->targets.Append(hxEntityHandle(ai));
    aggressive->targets.Append(hxEntityHandle(crate));
    aggressive->Event_Activate(nullptr);
    EXPECT_FALSE(ai->combat.fl.ignoreEnemies);
    EXPECT_TRUE(ai->combat.fl.aware);
}

}  // namespace
