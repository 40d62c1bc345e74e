// The pose carried between a figure's bodies and its owner's animator: posing from the anim with
// and without velocity, the handles of joints, "body " keys, the push to the animator once per
// rest, and the figure frame.
#include "tests/matchmod/af/AFFixture.h"

#include "baselib/math/Angles.h"
#include "matchmod/game/GameCvars.h"

#include <gtest/gtest.h>

namespace {

class AFPoseTest : public AFFixture {
protected:
    // The figure's owner cycles "rise" from time 0; the game time is now.
    hxAF* Rising(int now) {
        hxAF* af = Loaded();
        if (af == nullptr) return nullptr;
        figure->GetAnimator()->CycleAnim(ANIMCHANNEL_ALL, figure->GetAnimator()->FindAnim("rise"), 0, 0);
        gameLocal.gameTime = now;
        return af;
    }
};

TEST_F(AFPoseTest, JointHandlesResolveToTheBodyHoldingTheJoint) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr);
    const struct {
        int handle;
        int body;
    } cases[] = {
        {2, 2},
        {0, 0},
        {-1, 0},                                  // joint 0, in the base body
        {-1 - Joint("chest"), af->FindBodyByName("chest")},
        {-1 - Joint("leg"), 0},
        {-100, 0},                                // beyond the five joints
        {INT32_MIN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(af->ResolveBodyId(c.handle), c.body) << c.handle;
}

TEST_F(AFPoseTest, BodyKeysPlaceBodiesAndMissingNumbersAreZero) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr);
    hxDict args;
    args.Set("body chest", "0 0 64 0 90 0");
    args.Set("body head", "1 2");
    args.Set("body tail", "0 0 0 0 0 0");
    af->ReadPoseFromDict(args);
    const hxAFBody* chest = af->GetPhysics()->FindBodyByName("chest");
    EXPECT_EQ(chest->current->worldOrigin, hxVec3(0, 0, 64));
    EXPECT_NEAR(chest->current->worldAxis[0].y, 1.0f, 1e-6f);   // forward turned to +y
    const hxAFBody* head = af->GetPhysics()->FindBodyByName("head");
    EXPECT_EQ(head->current->worldOrigin, hxVec3(1, 2, 0));
    EXPECT_TRUE(Near(head->current->worldAxis, hxMat3::IDENTITY, 1e-6f));
    EXPECT_TRUE(Warned("Unknown body part tail in articulated figure fig"));

    // Written back, the keys read to the same places.
    hxDict written;
    af->WritePoseToDict(written);
    EXPECT_STREQ(written.GetString("body head"), "1 2 0 0 0 0");
    EXPECT_EQ(written.Count(), 3);
}

TEST_F(AFPoseTest, StartingFromTheAnimWithoutVelocityPosesTheBodiesAtRestSpeed) {
    hxAF* af = Rising(500);
    ASSERT_NE(af, nullptr);
    af->StartFromAnimPose(0);
    EXPECT_TRUE(af->IsActive());
    EXPECT_EQ(figure->physics, af->GetPhysics());
    const hxAFBody* pelvis = af->GetPhysics()->GetBody(0);
    // 12 frames into the rise: the pelvis 12 units up.
    EXPECT_NEAR(pelvis->current->worldOrigin.z, 52.0f, 1e-3f);
    EXPECT_EQ(pelvis->LinearVelocity(), hxVec3(0, 0, 0));
}

TEST_F(AFPoseTest, StartingWithAHundredMillisecondsOfVelocityGivesTheJointsSpeed) {
    hxAF* af = Rising(500);
    ASSERT_NE(af, nullptr);
    af->StartFromAnimPose(100);
    const hxAFBody* pelvis = af->GetPhysics()->GetBody(0);
    // One unit a frame at 24 frames a second.
    EXPECT_NEAR(pelvis->LinearVelocity().z, 24.0f, 1e-2f);
    EXPECT_NEAR(pelvis->LinearVelocity().x, 0.0f, 1e-4f);
    const hxAFBody* head = af->GetPhysics()->FindBodyByName("head");
    EXPECT_NEAR(head->LinearVelocity().z, 24.0f, 1e-2f);
}

TEST_F(AFPoseTest, PosingFromTheAnimHappensOncePerTimeAndNeverWhileThePhysicsIsTheFigure) {
    hxAF* af = Rising(0);
    ASSERT_NE(af, nullptr);
    af->PoseBodiesFromAnim(figure, 500);
    hxAFBody* pelvis = af->GetPhysics()->GetBody(0);
    EXPECT_NEAR(pelvis->current->worldOrigin.z, 52.0f, 1e-3f);
    pelvis->current->worldOrigin.z = 0.0f;
    af->PoseBodiesFromAnim(figure, 500);
    EXPECT_EQ(pelvis->current->worldOrigin.z, 0.0f);
    af->Activate();
    af->PoseBodiesFromAnim(figure, 600);
    EXPECT_EQ(pelvis->current->worldOrigin.z, 0.0f);
}

TEST_F(AFPoseTest, AFigureAtRestPushesItsPoseOncePerRest) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr);
    EXPECT_FALSE(af->PushPoseToAnimator());   // inactive
    af->Activate();
    EXPECT_TRUE(af->PushPoseToAnimator());
    EXPECT_TRUE(af->PushPoseToAnimator());
    gameLocal.gameTime = 100;
    af->PutToRest();
    EXPECT_TRUE(af->PushPoseToAnimator());
    EXPECT_FALSE(af->PushPoseToAnimator());
    af->GetPhysics()->WakeUp();
    gameLocal.gameTime = 200;
    af->PutToRest();
    EXPECT_TRUE(af->PushPoseToAnimator());
}

TEST_F(AFPoseTest, TheAnimatorsJointsOfAMovedFigureFollowTheBodies) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr);
    af->Activate();
    // The whole figure turned a quarter about z and lifted: the model frame follows the base
    // body, and the chest, turned a further bit on its own, drives its joint.
    const hxMat3 turn = hxAngles(0, 90, 0).ToMat3();
    hxPhysics_AF* physics = af->GetPhysics();
    for (int i = 0; i < physics->BodyCount(); i++) {
        hxAFBody* b = physics->GetBody(i);
        b->current->worldOrigin = b->current->worldOrigin * turn + hxVec3(10, 0, 5);
        b->current->worldAxis = b->current->worldAxis * turn;
    }
    hxAFBody* chest = physics->FindBodyByName("chest");
    const hxMat3 lean = hxAngles(20, 0, 0).ToMat3();
    chest->current->worldAxis = lean * chest->current->worldAxis;
    ASSERT_TRUE(af->PushPoseToAnimator());

    hxVec3 e;
    hxMat3 E;
    af->GetBaseOffsetAndAxis(e, E);
    EXPECT_EQ(e, -af->BaseOrigin());
    // The figure frame: body 0 against its reference pose.
    const hxMat3 frame = af->BaseAxis().Transpose() * physics->AxisOf(0);
    EXPECT_TRUE(Near(frame, turn, 1e-5f));
    // In model space the chest joint stands where its body stands, leaning as its body leans.
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    ASSERT_TRUE(figure->GetAnimator()->JointTransformAt(Joint("chest"), gameLocal.gameTime, jointOrigin, jointAxis));
    EXPECT_NEAR((jointOrigin - hxVec3(0, 0, 56)).Length(), 0.0f, 1e-4f);
    EXPECT_TRUE(Near(jointAxis, lean, 1e-4f));
    const hxBounds bounds = af->BodyBounds();
    EXPECT_NEAR(bounds[0].z, 37.0f, 1e-3f);   // the pelvis box' bottom, model space
}

}  // namespace
