// The frame's tether upkeep: an AI whose leader rides a mover takes the tether bound to that
// mover, drops it when the leader steps off or goes, and never drops a tether it was given.
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mover/Mover.h"
#include "tests/matchmod/mover/MoverFixture.h"

namespace {

// Drives an AI's tether logic by hand and reads the result after each change of ground, leader or
// enemy. Bodies come from Body, and Settle places a leader and steps its physics once, which has
// to happen before UpdateHelperAndTether so that StandingOn answers for the new place. The last
// test goes straight to IsTethered instead, with the enemy fields filled in directly. The tests
// share the fixture's aas and follower, and TearDown relies on the follower being stored there.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AITetherUpkeepTest : public MoverFixture {
protected:
    void TearDown() override {
        // The follower points at the fixture's own aas, so the link is cut before the base
        // teardown. The pointer is still null when an assertion ended the test before a follower
        // was made.
        if (follower != nullptr) follower->aas = nullptr;
        MoverFixture::TearDown();
    }
    hxAI* Body(const char* name, const hxVec3& at) {
        hxAI* ai = Spawn<hxAI>({{"name", name}});
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(at);
        return ai;
    }
    // The leader's physics finds what it stands on.
    static void Settle(hxAI* ai, const hxVec3& at) {
        // Callers place the body 0.1 above a top face at z 0, so one step under this gravity is
        // enough to find the ground.
        ai->physics->AssignGravity(hxVec3(0.0f, 0.0f, -800.0f));
        ai->physics->PlaceOrigin(at);
        ai->physicsObj.WakeUp();
        ai->physicsObj.Simulate(FRAME, gameLocal.gameTime);
    }
    // Ground that is no mover, beside the lift.
    hxEntity* Slab() {
        // The top is at z 0, level with the lift's, but the slab starts at x 500 while the lift
        // ends at x 128, so a leader at x 600 touches only the slab.
        return Spawn<hxMoveable>({{"name", "slab"}, {"mins", "500 -64 -16"}, {"maxs", "700 64 0"}, {"nodrop", "1"}});
    }
    hxAASLocal aas;
    hxAI* follower = nullptr;
};

TEST_F(AITetherUpkeepTest, TheLeadersMoverLendsItsTetherUntilTheLeaderStepsOffOrGoes) {
    hxMover* lift = Make<hxMover>({{"name", "lift"}, {"origin", "0 0 0"}, {"mins", "-128 -128 -16"}, {"maxs", "128 128 0"}});
    ASSERT_NE(lift, nullptr);
    auto* post = Spawn<wzAITether>({{"name", "post"}, {"location", "0"}, {"origin", "0 0 8"}});
    ASSERT_NE(post, nullptr);
    ASSERT_NE(Slab(), nullptr);
    post->AttachTo(lift, true);
    ASSERT_EQ(post->AttachMaster(), lift);
    hxAI* leader = Body("boss", hxVec3(0, 0, 0.1f));
    // Far below the lift and beside it, so the follower's own ground cannot be what brings the
    // tether.
    follower = Body("grunt", hxVec3(300, 0, -2047));
    ASSERT_TRUE(leader && follower);
    follower->aas = &aas;

    // Without a leader nothing changes.
    follower->UpdateHelperAndTether();
    EXPECT_EQ(follower->tether.GetEntity(), nullptr);

    follower->leader = hxEntityHandle(leader);
    Settle(leader, hxVec3(0, 0, 0.1f));
    ASSERT_EQ(leader->StandingOn(), lift);
    follower->UpdateHelperAndTether();
    EXPECT_EQ(follower->tether.GetEntity(), post);
    EXPECT_TRUE(follower->aifl.tetherFromLeaderMover);

    // Off the lift onto the slab: the lent tether goes.
    Settle(leader, hxVec3(600, 0, 0.1f));
    // Both checks matter: a leader in mid-air would also not be on the lift, and the slab case
    // would go untested.
    ASSERT_NE(leader->StandingOn(), nullptr);
    ASSERT_NE(leader->StandingOn(), lift);
    follower->UpdateHelperAndTether();
    EXPECT_EQ(follower->tether.GetEntity(), nullptr);

    // Back on, then the leader goes: dropped too.
    Settle(leader, hxVec3(0, 0, 0.1f));
    follower->UpdateHelperAndTether();
    ASSERT_EQ(follower->tether.GetEntity(), post);
    // Only the handle is emptied. The leader entity still stands on the lift, so the drop can come
    // from nothing but the missing leader.
    follower->leader = hxEntityHandle();
    follower->UpdateHelperAndTether();
    EXPECT_EQ(follower->tether.GetEntity(), nullptr);
    EXPECT_FALSE(follower->aifl.tetherFromLeaderMover);
}

TEST_F(AITetherUpkeepTest, ATetherGivenByTheMapStaysWhateverTheLeaderStandsOn) {
    auto* post = Spawn<wzAITether>({{"name", "post"}, {"location", "0"}});
    ASSERT_NE(Slab(), nullptr);
    hxAI* leader = Body("boss", hxVec3(600, 0, 0.1f));
    follower = Body("grunt", hxVec3(300, 0, -2047));
    ASSERT_TRUE(post && leader && follower);
    follower->aas = &aas;
    post->Event_Activate(follower);
    ASSERT_EQ(follower->tether.GetEntity(), post);
    // The slab is the same kind of ground that cost the follower its lent tether in the test
    // above; here the tether came through Event_Activate and must survive it.
    Settle(leader, hxVec3(600, 0, 0.1f));
    ASSERT_NE(leader->StandingOn(), nullptr);
    follower->leader = hxEntityHandle(leader);
    follower->UpdateHelperAndTether();
    EXPECT_EQ(follower->tether.GetEntity(), post);
    follower->leader = hxEntityHandle();
    follower->UpdateHelperAndTether();
    EXPECT_EQ(follower->tether.GetEntity(), post);
}

TEST_F(AITetherUpkeepTest, AnEnemyAIStandingWhereTheTetherAllowsBreaksItUnlessBreakingIsOff) {
    auto* loose = Spawn<wzAITether>({{"name", "loose"}, {"location", "0"}});
    auto* firm = Spawn<wzAITether>({{"name", "firm"}, {"location", "0"}, {"allowBreak", "0"}});
    hxAI* foe = Body("foe", hxVec3(100, 0, -2047));
    follower = Body("grunt", hxVec3(300, 0, -2047));
    ASSERT_TRUE(loose && firm && foe && follower);
    follower->aas = &aas;
    follower->SetTether(loose);
    EXPECT_TRUE(follower->IsTethered()) << "no enemy";
    follower->enemy.ent = hxEntityHandle(foe);
    follower->enemy.lastKnownPosition = hxVec3(100, 0, -2047);
    EXPECT_FALSE(follower->IsTethered());
    follower->SetTether(firm);
    EXPECT_TRUE(follower->IsTethered());
    // The firm tether entity doubles as an enemy that is no AI. The last known position stays as
    // it was when the foe broke the loose tether, so only the enemy's type differs.
    follower->enemy.ent = hxEntityHandle(firm);
    follower->SetTether(loose);
    EXPECT_TRUE(follower->IsTethered()) << "an enemy that is no AI never breaks it";
    follower->enemy.ent = hxEntityHandle();
}

}  // namespace
