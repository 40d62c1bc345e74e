// Tethers: the behind and radius shapes' inside tests at their edges, the area tests the goal
// search skips areas with, the flag conflicts, handing a tether (or a clear one) to an AI, and
// the debug drawing of each shape.
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"

#include <map>
#include <string>

namespace {

// Spawns tethers from key/value pairs and checks their point and area tests, flags, activation and
// debug drawing. Spawn goes through the entity fixture, and results are read back from the tether,
// from the AI it was activated with, or from recorders. Warnings pile up in TestCommon() until
// Clear(), so tests that look at them clear first. The tests share gameLocal, and those that point
// it or an AI at a local object undo that before the object goes out of scope.
class AITetherTest : public EntityFixture {
protected:
    template <typename T>
    T* Tether(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // Each test passes its own name in pairs, and that name, not this one, is what the
        // warnings and drawn text show.
        gameLocal.spawnArgs.Set("name", "leash");
        gameLocal.spawnArgs.Set("location", "0");
        return Spawn<T>(pairs);
    }
    static bool Warned(const std::string& text) {
        // Matches any part of a warning, so a caller can leave out whatever surrounds the text.
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(AITetherTest, BehindIsAtLeastEightUnitsBackAndNoDeeperThanTheRangeLessEight) {
    auto* open = Tether<wzAITetherBehind>({{"name", "open"}});
    auto* deep = Tether<wzAITetherBehind>({{"name", "deep"}, {"range", "100"}});
    ASSERT_TRUE(open && deep);
    // Facing +x from the origin: behind is negative x.
    const struct {
        // Both limits are inclusive. With range 100 the far one is 100 - 8 = 92, so 92 is in and
        // 92.1 is out; without a range there is no far limit and 500 is still in.
        float behind;
        bool inOpen, inDeep;
    } cases[] = {{8, true, true},       {7.9f, false, false}, {0, false, false}, {-20, false, false},
                 {92, true, true},      {92.1f, true, false}, {500, true, false}, {50, true, true}};
    for (const auto& c : cases) {
        // The 30 units sideways must not matter: only the distance along the facing counts.
        const hxVec3 point(-c.behind, 30, 0);
        EXPECT_EQ(open->IsInside(nullptr, point), c.inOpen) << c.behind;
        EXPECT_EQ(deep->IsInside(nullptr, point), c.inDeep) << c.behind;
    }
    EXPECT_TRUE(open->AreaMayBeInside(hxBounds(hxVec3(-100, -8, 0), hxVec3(-10, 8, 8))));
    // A box that straddles the tether has to pass, as its back edge is 10 units behind, beyond the
    // 8 needed. Rejecting it would lose valid goals.
    EXPECT_TRUE(open->AreaMayBeInside(hxBounds(hxVec3(-10, -8, 0), hxVec3(10, 8, 8))));
    EXPECT_FALSE(open->AreaMayBeInside(hxBounds(hxVec3(10, -8, 0), hxVec3(100, 8, 8))));
}

TEST_F(AITetherTest, TheRadiusLessTheMoveRangeIsStrict) {
    auto* plain = Tether<wzAITetherRadius>({{"name", "plain"}});
    // With both keys present tetherRadius wins over radius; with neither, the default is 128.
    auto* keyed = Tether<wzAITetherRadius>({{"name", "keyed"}, {"radius", "10"}, {"tetherRadius", "64"}});
    hxAI* ai = Spawn<hxAI>({{"name", "grunt"}});
    ASSERT_TRUE(plain && keyed && ai);
    EXPECT_FLOAT_EQ(plain->radiusSquared, 128.0f * 128.0f);
    EXPECT_FLOAT_EQ(keyed->radiusSquared, 64.0f * 64.0f);
    ai->move.range = 28.0f;
    // The squares are subtracted, not the lengths: 128² - 28² = 16384 - 784 = 15600, whose root is
    // 124.9. Plain subtraction would give 100.
    const float edge = std::sqrt(16384.0f - 784.0f);   // 124.9
    const struct {
        // Without an AI there is no move range to take off, so the limit is the full 128, and a
        // point at exactly 128 is outside.
        float distance;
        bool withRange, withoutRange;
    } cases[] = {{edge - 0.01f, true, true}, {edge + 0.01f, false, true}, {127.9f, false, true}, {128, false, false}};
    for (const auto& c : cases) {
        const hxVec3 point(0, c.distance, 0);
        EXPECT_EQ(plain->IsInside(ai, point), c.withRange) << c.distance;
        EXPECT_EQ(plain->IsInside(nullptr, point), c.withoutRange) << c.distance;
    }
    EXPECT_TRUE(plain->AreaMayBeInside(hxBounds(hxVec3(100, 0, 0), hxVec3(200, 8, 8))));
    // The nearest point of this box is exactly 128 away, so the area test is strict like the point
    // test.
    EXPECT_FALSE(plain->AreaMayBeInside(hxBounds(hxVec3(128, 0, 0), hxVec3(200, 8, 8))));
}

TEST_F(AITetherTest, ConflictingFlagsWarnAndTheFirstNamedWins) {
    TestCommon().Clear();
    auto* both = Tether<wzAITether>({{"name", "both"}, {"forceRun", "1"}, {"forceWalk", "1"}, {"becomePassive", "1"},
                                     {"becomeAggressive", "1"}});
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(Warned("both forceRun and forceWalk were specified for tether 'both', forceRun will take precedence"));
    EXPECT_TRUE(Warned("both becomePassive and becomeAggressive were specified for tether 'both', becomeAggressive "
                       "will take precedence"));
    EXPECT_TRUE(both->HasFlag(TETHER_FORCE_RUN));
    EXPECT_FALSE(both->HasFlag(TETHER_FORCE_WALK));
    EXPECT_TRUE(both->HasFlag(TETHER_BECOME_AGGRESSIVE));
    EXPECT_FALSE(both->HasFlag(TETHER_BECOME_PASSIVE));
    // allowBreak was not given, so it is on by default. The next tether has to switch it off for
    // its flags to equal forceWalk alone.
    EXPECT_TRUE(both->HasFlag(TETHER_ALLOW_BREAK));
    // Drops the two conflict warnings, or the check for an empty list below would fail.
    TestCommon().Clear();
    auto* plain = Tether<wzAITether>({{"name", "plain"}, {"forceWalk", "1"}, {"allowBreak", "0"}});
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_EQ(plain->flags, TETHER_FORCE_WALK);
    // A tether without a location takes every point.
    EXPECT_TRUE(plain->IsInside(nullptr, hxVec3(9999, -9999, 0)));
}

TEST_F(AITetherTest, ActivationHandsTheTetherToTheAIsAndAClearOneTakesItAway) {
    hxAI* ai = Spawn<hxAI>({{"name", "grunt"}});
    ASSERT_NE(ai, nullptr);
    auto* tether = Tether<wzAITether>({{"name", "post"}});
    auto* clear = Tether<wzAITetherClear>({{"name", "free"}});
    ASSERT_TRUE(tether && clear);
    // Without navigation data the AI cannot take one.
    TestCommon().Clear();
    tether->Event_Activate(ai);
    EXPECT_EQ(ai->tether.GetEntity(), nullptr);
    EXPECT_TRUE(Warned("tether entity 'post' does no link into the aas for ai 'grunt'. (there is no aas available)"));
    hxAASLocal aas;
    // The same tether that was refused above is accepted once the AI has an aas, so the refusal
    // leaves nothing behind.
    ai->aas = &aas;
    tether->Event_Activate(ai);
    EXPECT_EQ(ai->tether.GetEntity(), tether);
    clear->Event_Activate(ai);
    EXPECT_EQ(ai->tether.GetEntity(), nullptr);
    // The aas is a local of this test, so the AI must not keep pointing at it.
    ai->aas = nullptr;
}

TEST_F(AITetherTest, ATetherWakesTheAIsItIsHandedToAsTheirOwnActivationDoes) {
    hxAI* activator = Spawn<hxAI>({{"name", "caller"}});
    hxAI* target = Spawn<hxAI>({{"name", "grunt"}});
    ASSERT_TRUE(activator && target);
    auto* tether = Tether<wzAITether>({{"name", "post"}});
    ASSERT_NE(tether, nullptr);
    // The activator and the entities in targets are both handed the tether, so one activation has
    // to reach two AIs.
    tether->targets.Append(hxEntityHandle(target));
    hxAASLocal aas;
    for (hxAI* ai : {activator, target}) {
        ai->aas = &aas;
        // Start from values that activation must change; otherwise the checks below could pass
        // without it doing anything.
        ai->aifl.activated = false;
        ai->dormantStart = 1234;
    }
    tether->Event_Activate(activator);
    for (hxAI* ai : {activator, target}) {
        EXPECT_TRUE(ai->aifl.activated) << ai->name.Text();
        EXPECT_EQ(ai->dormantStart, 0) << ai->name.Text();
        EXPECT_EQ(ai->tether.GetEntity(), tether) << ai->name.Text();
        ai->aas = nullptr;
    }
}

TEST_F(AITetherTest, EachShapeDrawsTheBaseMarksAndItsOwn) {
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    const struct {
        const char* what;
        wzAITether* tether;
        // Expected number of draw calls by kind. Behind adds a line to the base marks, a range
        // adds one more line and an arrow, and radius adds a circle.
        std::map<std::string, int> kinds;
    } cases[] = {
        {"plain", Tether<wzAITether>({{"name", "plain"}}), {{"bounds", 1}, {"arrow", 1}, {"text", 2}}},
        {"behind", Tether<wzAITetherBehind>({{"name", "behind"}}), {{"bounds", 1}, {"arrow", 1}, {"text", 2}, {"line", 1}}},
        {"behind ranged", Tether<wzAITetherBehind>({{"name", "ranged"}, {"range", "100"}}),
         {{"bounds", 1}, {"arrow", 2}, {"text", 2}, {"line", 2}}},
        {"radius", Tether<wzAITetherRadius>({{"name", "round"}, {"radius", "96"}}),
         {{"bounds", 1}, {"arrow", 1}, {"text", 2}, {"circle", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.tether, nullptr);
        world.calls.clear();
        c.tether->DrawDebug();
        std::map<std::string, int> kinds;
        // The first word of a recorded call is its kind. Comparing whole maps also catches a kind
        // that was not expected.
        for (const std::string& call : world.calls) kinds[call.substr(0, call.find(' '))]++;
        EXPECT_EQ(kinds, c.kinds);
        // The name, then the entity number above it.
        int texts = 0;
        for (const std::string& call : world.calls) {
            if (call.rfind("text ", 0) != 0) continue;
            // The postfix increment makes the first text compare with the name and the next with #
            // and the entity number.
            const std::string expected = texts++ == 0 ? std::string(c.tether->name.Text())
                                                      : "#" + std::to_string(c.tether->entityNumber);
            // Takes what lies between the "text " prefix and the " | " separator: for "text plain
            // | ..." the separator is at 10, so 10 - 5 = 5 characters give "plain".
            EXPECT_EQ(call.substr(5, call.find(" | ") - 5), expected);
        }
    }
    // The circle has the radius of the tether.
    bool circled = false;
    // The calls are cleared at the start of each pass, so what remains here is from the last case.
    // The radius tether must stay last in the table.
    for (const std::string& call : world.calls) circled |= call.find("circle") == 0 && call.find("96") != std::string::npos;
    EXPECT_TRUE(circled);
    // Without a render world nothing is drawn and nothing fails.
    gameLocal.renderWorld = nullptr;
    cases[0].tether->DrawDebug();
    gameLocal.renderWorld = savedWorld;
}

}  // namespace
