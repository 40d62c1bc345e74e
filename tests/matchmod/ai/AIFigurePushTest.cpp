// An AI's figure shoves what it walks into: each touching entity once a pass, at 100 units a
// second away from the touching body, only while the push is on.
#include "matchmod/ai/AI.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

namespace {

class AIFigurePushTest : public AFFixture {
protected:
    void TearDown() override {
        ai = nullptr;
        AFFixture::TearDown();
    }
    // An AI standing at the origin in the figure's pose, its figure loaded but not simulated.
    hxAI* Walker() {
        ai = Spawn<hxAI>({{"name", "walker"}});
        if (ai == nullptr) return nullptr;
        skeleton->Bind(*ai->GetAnimator(), "");
        if (!ai->GetAF()->Load(ai, "fig", false)) return nullptr;
        ai->SetFlag(EF_NEVER_DORMANT, true);
        ai->renderEntity.origin = hxVec3(0, 0, 0);
        ai->renderEntity.axis = hxMat3::IDENTITY;
        ai->GetAnimator()->CycleAnim(ANIMCHANNEL_ALL, ai->GetAnimator()->FindAnim("af_pose"), 0, 0);
        return ai;
    }
    // A crate of 8 units whose bottom centre is at origin; it rests where it is placed.
    hxMoveable* Crate(const char* origin, const char* name) {
        return Spawn<hxMoveable>({{"name", name}, {"size", "8 8 8"}, {"origin", origin}, {"nodrop", "1"}});
    }
    hxAI* ai = nullptr;
};

TEST_F(AIFigurePushTest, ACrateTouchingTheChestIsPushedAwayOnceAndOnlyWhileThePushIsOn) {
    ASSERT_NE(Walker(), nullptr);
    // Beside the chest body (x -3..3, z 52..60): the crate spans x 1..9, z 52..60.
    hxMoveable* touching = Crate("5 0 52", "touching");
    hxMoveable* apart = Crate("60 0 52", "apart");
    ASSERT_TRUE(touching && apart);
    ASSERT_EQ(touching->physics, &touching->body);

    gameLocal.gameTime = 100;
    ai->move.fl.allowPushMovables = false;
    ai->FrameUpdate();
    EXPECT_EQ(touching->body.LinearVelocityOf(0), hxVec3(0, 0, 0)) << "no push while it is off";

    gameLocal.previousTime = gameLocal.gameTime;
    gameLocal.gameTime = 200;
    ai->ProcessEvent(hxEventDef::FindEvent("enableAFPush"));
    ASSERT_TRUE(ai->move.fl.allowPushMovables);
    ai->FrameUpdate();
    // At 100 from the first posed body that touches it toward the crate's centre.
    static hxAFTouch touches[AF_MAX_TOUCHES];
    const int count = ai->GetAF()->TouchingEntities(touches);
    const hxAFBody* first = nullptr;
    for (int i = count - 1; i >= 0; i--) {
        if (touches[i].entity == touching) first = touches[i].body;
    }
    ASSERT_NE(first, nullptr);
    hxVec3 away = touching->body.WorldBoundsOf(-1).GetCenter() - first->current->worldOrigin;
    away.Normalize();
    const hxVec3 v = touching->body.LinearVelocityOf(0);
    EXPECT_NEAR(v.x, away.x * 100.0f, 1e-2f);
    EXPECT_NEAR(v.y, away.y * 100.0f, 1e-2f);
    EXPECT_NEAR(v.z, away.z * 100.0f, 1e-2f);
    EXPECT_GT(v.x, 50.0f);
    EXPECT_EQ(apart->body.LinearVelocityOf(0), hxVec3(0, 0, 0));
}

TEST_F(AIFigurePushTest, ACrateAcrossTwoBodiesIsPushedOnceFromTheFirstBodyThatTouchesIt) {
    ASSERT_NE(Walker(), nullptr);
    // Reaches from the pelvis (z 37..43) up into the chest (z 52..60), in front of both.
    hxMoveable* tall = Spawn<hxMoveable>({{"name", "tall"}, {"mins", "1 -4 38"}, {"maxs", "9 4 54"}, {"nodrop", "1"}});
    ASSERT_NE(tall, nullptr);
    gameLocal.gameTime = 100;
    ai->move.fl.allowPushMovables = true;
    ai->FrameUpdate();
    const hxVec3 v = tall->body.LinearVelocityOf(0);
    EXPECT_NEAR(v.Length(), 100.0f, 1e-2f) << "pushed once, not once per body";
    EXPECT_GT(v.x, 0.0f);
    // Up and out from the pelvis (0, 0, 40); a second push from the chest would point down.
    EXPECT_GT(v.z, 0.0f);
}

}  // namespace
