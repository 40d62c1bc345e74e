// Timer, count, hurt and fade triggers: the timer's spread and its warning, switching by name,
// counting to the goal with and without "repeat", the hurt trigger's cadence and filters, and the
// fade that needs a local player.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include <algorithm>

namespace {

// Sends events and touches to timer, count, hurt and fade triggers, lets frames pass with Tick,
// and judges the result by what reached a witness entity. Targeting aims a trigger at the witness
// w1, whose activations list holds the time and the activator's name of every firing received.
// SetUp has to make w1 before Targeting runs, because the trigger finds its target by name. w1 is
// shared by all triggers of a test, so the table-driven tests empty its records between cases.
class TriggerTimerTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        w1 = Witness("w1");
        ASSERT_NE(w1, nullptr);
    }
    template <typename T>
    T* Targeting(const Pairs& pairs) {
        // The target goes in ahead of the caller's pairs, and the targets are resolved by hand
        // once the volume exists, so the trigger is ready to fire when it is returned.
        Pairs all = {{"target", "w1"}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        T* trigger = Volume<T>(all);
        if (trigger != nullptr) trigger->ResolveTargets();
        return trigger;
    }
    hxTestWitness* w1 = nullptr;
};

TEST_F(TriggerTimerTest, ARunningTimerFiresAtOnceThenEveryWaitSpreadByRandom) {
    auto* timer = Targeting<hxTrigger_Timer>(
        {{"name", "timer"}, {"start_on", "1"}, {"wait", "2"}, {"random", "0.5"}, {"delay", "0"}});
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(Warnings().find("has random >= wait"), std::string::npos);
    EXPECT_EQ(timer->random, 0.5f);
    Tick(1000);
    // An ASSERT, since reading the first activation of an empty list would be invalid.
    ASSERT_GE(w1->activations.size(), 6u);
    EXPECT_EQ(w1->activations[0].first, 1000 + FRAME_MSEC);
    for (size_t i = 1; i < w1->activations.size(); i++) {
        const int gap = w1->activations[i].first - w1->activations[i - 1].first;
        // A wait of 2 s and a random of 0.5 s allow 1500 to 2500 ms. One frame of slack on either
        // side covers firings landing on frame times.
        EXPECT_GE(gap, 1500 - FRAME_MSEC);
        EXPECT_LE(gap, 2500 + FRAME_MSEC);
        EXPECT_EQ(w1->activations[i].second, "timer");
    }
    // Switched off, it stays quiet.
    timer->ProcessEvent(&EV_TriggerDisable);
    // Counted after the switch-off, so only a firing during the next 300 ticks can fail the check.
    const size_t fired = w1->activations.size();
    Tick(300);
    EXPECT_EQ(w1->activations.size(), fired);
}

TEST_F(TriggerTimerTest, DefaultKeysWarnAndSpreadFromAThousandthToAlmostTwoSeconds) {
    auto* timer = Targeting<hxTrigger_Timer>({{"name", "plain"}});
    EXPECT_NE(Warnings().find("hxTrigger_Timer 'plain' at (0 0 32) has random >= wait"), std::string::npos)
        << Warnings();
    // With neither key given, random is cut to just below the wait. 0.999 on either side of one
    // second gives the range in the test's name, 0.001 to 1.999 s.
    EXPECT_FLOAT_EQ(timer->random, 0.999f);
    EXPECT_FALSE(timer->on);
    Tick(10);
    EXPECT_TRUE(w1->activations.empty());
}

TEST_F(TriggerTimerTest, NamesChooseWhoSwitchesItAndEnableIgnoresThem) {
    hxTestWitness* keyHolder = Witness("boss", "0 200 16");
    // "BOSS" has to match the entity "boss", so case is ignored. The same name in both keys lets
    // one entity switch the timer on and off.
    auto* timer = Targeting<hxTrigger_Timer>({{"name", "t"}, {"onName", "BOSS"}, {"offName", "boss"}, {"wait", "-1"}});
    timer->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(w1));
    EXPECT_FALSE(timer->on);
    // An event without an activator matches no name, so it is refused just as w1 was.
    timer->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_FALSE(timer->on);
    timer->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(keyHolder));
    EXPECT_TRUE(timer->on);
    Tick(200);
    // A negative wait: one firing per switching on.
    EXPECT_EQ(w1->activations.size(), 1u);
    timer->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(keyHolder));
    EXPECT_FALSE(timer->on);
    timer->ProcessEvent(&EV_TriggerEnable);
    // Two enables in a row add one firing between them: one before, two after.
    timer->ProcessEvent(&EV_TriggerEnable);
    Tick(5);
    EXPECT_EQ(w1->activations.size(), 2u);
}

TEST_F(TriggerTimerTest, ACountFiresOnTheGoalThenGoesOrCountsAgain) {
    // The third activation reaches a count of 3. With "repeat", six activations make two firings
    // and the trigger stays. A count of 0 fires on the first activation, and -2 does not fire in
    // five.
    const struct {
        const char* count;
        const char* repeat;
        int activations;
        size_t fired;
        bool removed;
    } cases[] = {{"3", "0", 4, 1, true}, {"3", "1", 6, 2, false}, {"0", "0", 1, 1, true}, {"-2", "0", 5, 0, false}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "count" + std::to_string(n++);
        w1->activations.clear();
        auto* trigger = Targeting<hxTrigger_Count>(
            {{"name", name.c_str()}, {"count", c.count}, {"repeat", c.repeat}, {"call", "other"}});
        // The trigger may remove itself during the ticks below, so its survival is asked of a
        // handle. The raw pointer must not be used after that.
        const hxEntityHandle handle(trigger);
        hxTestWitness* last = nullptr;
        for (int i = 0; i < c.activations; i++) {
            const std::string who = name + "_by" + std::to_string(i);
            last = Witness(who.c_str(), "0 -300 16");
            trigger->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(last));
        }
        Tick(2);
        EXPECT_EQ(w1->activations.size(), c.fired) << name;
        EXPECT_EQ(handle.GetEntity() == nullptr, c.removed) << name;
        // Holds for the first case only: the third activator, "_by2", is passed on, and the fourth
        // changes nothing.
        if (c.fired == 1 && c.activations == 4) {
            EXPECT_EQ(w1->activations[0].second, name + "_by2");
        }
    }
    EXPECT_NE(Log().find("other;"), std::string::npos);
}

TEST_F(TriggerTimerTest, AHurtTriggerDealsItsDamageOnceAPeriodForTheWholeTrigger) {
    const struct {
        Pairs keys;
        int expected;   // damages over 64 frames of touching by the witness and the hero
        const char* damage;
    } cases[] = {
        {{}, 2, "damage_painTrigger"},
        {{{"delay", "0"}}, 128, "damage_painTrigger"},
        {{{"def_damage", "damage_lava"}}, 2, "damage_lava"},
        {{{"playerOnly", "1"}}, 0, ""},
        {{{"on", "0"}}, 0, ""},
    };
    hxTestWitness* hero = Witness("hero", "0 0 16");
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "hurt" + std::to_string(n++);
        Pairs keys = c.keys;
        keys.push_back({"name", name.c_str()});
        auto* hurt = Targeting<hxTrigger_Hurt>(keys);
        hero->damage.clear();
        hero->inflictors.clear();
        w1->activations.clear();
        for (int i = 0; i < 64; i++) {
            // Two touches in the same frame. With a delay of 0 both hurt, 64 * 2 = 128, while the
            // default period lets through 2 in the whole run.
            Touch(hurt, hero);
            Touch(hurt, hero);
            Tick();
        }
        EXPECT_EQ(static_cast<int>(hero->damage.size()), c.expected) << name;
        // Each damage dealt also fires the targets once, with the hurt entity as the activator.
        EXPECT_EQ(w1->activations.size(), hero->damage.size()) << name;
        if (!hero->damage.empty()) {
            EXPECT_EQ(hero->damage[0], c.damage) << name;
            EXPECT_EQ(hero->inflictors[0], name) << name;
            EXPECT_EQ(w1->activations[0].second, "hero") << name;
        }
    }
    // "activate" stops it and a second one resumes at once.
    auto* hurt = Targeting<hxTrigger_Hurt>({{"name", "toggled"}});
    hero->damage.clear();
    hurt->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    Touch(hurt, hero);
    EXPECT_TRUE(hero->damage.empty());
    hurt->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    Touch(hurt, hero);
    EXPECT_EQ(hero->damage.size(), 1u);
}

TEST_F(TriggerTimerTest, AFadeNeedsALocalPlayerAndFiresWhenItEnds) {
    auto* fade = Targeting<hxTrigger_Fade>({{"name", "fade"}});
    // A dedicated server has no local player: nothing at all.
    fade->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(w1));
    Tick(40);
    EXPECT_TRUE(w1->activations.empty());

    hxPlayer* local = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(local, nullptr);
    gameLocal.localClientNum = 0;
    ASSERT_EQ(gameLocal.GetLocalPlayer(), local);
    // Taken before the activation, so the differences below measure the whole fade. With no time
    // among the keys it lasts 500 ms, and the target fires on the first frame at or after that.
    const int t = gameLocal.gameTime;
    fade->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(w1));
    Tick(40);
    ASSERT_EQ(w1->activations.size(), 1u);
    EXPECT_GE(w1->activations[0].first - t, 500);
    EXPECT_LT(w1->activations[0].first - t, 500 + FRAME_MSEC);
    EXPECT_EQ(w1->activations[0].second, "w1");
}

TEST_F(TriggerTimerTest, FadeColourWithCommasReadsOnlyTheFirstNumber) {
    hxDict args;
    args.Set("fadeColor", "1,0.5,0.25,1");
    // Reading stops at the first comma. The other three parts become 0, and the default's last 1
    // is not used because the key is present.
    hxVec4 colour;
    args.GetVec4("fadeColor", "0 0 0 1", colour);
    EXPECT_EQ(colour, hxVec4(1.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
