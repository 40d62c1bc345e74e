// A weapon state that asks for its animation every frame (the lightning gun's shoot loop while
// the trigger is held) reports a missing animation once, not every frame: each missing name
// once while the weapon stays in one state.
#include "tests/matchmod/weapon/WeaponFixture.h"

#include <string>

namespace {

class WeaponMissingAnimTest : public WeaponFixture {
protected:
    int WarnedCount(const std::string& text) const {
        int count = 0;
        for (const std::string& warning : TestCommon().warnings) {
            if (warning.find(text) != std::string::npos) count++;
        }
        return count;
    }
};

}  // namespace

TEST_F(WeaponMissingAnimTest, EachMissingAnimationIsReportedOnceAState) {
    wzTestWeapon* test = MakeTest({});
    ASSERT_NE(test, nullptr);
    for (int frame = 0; frame < 30; frame++) {
        gameLocal.gameTime += 16;
        test->PlayCycle(0, "shoot_loop", 0);
        test->PlayAnim(1, "shoot_loop", 2);
        if (frame % 10 == 0) test->PlayAnim(0, "shoot_end", 0);
    }
    EXPECT_EQ(WarnedCount("missing 'shoot_loop' animation on 'player1_weapon'"), 1);
    EXPECT_EQ(WarnedCount("missing 'shoot_end' animation on 'player1_weapon'"), 1);
    // The channel is still cleared every time: the state sees it done.
    EXPECT_TRUE(test->AnimDone(0, 0));

    // Entering a state again (the next pull of the trigger) reports again, once.
    test->SetState("Idle", 0);
    for (int frame = 0; frame < 5; frame++) test->PlayCycle(0, "shoot_loop", 0);
    EXPECT_EQ(WarnedCount("missing 'shoot_loop' animation on 'player1_weapon'"), 2);
}
