// Pieces of a figure's evaluation step: the step length (ramp and scale), the friction dents,
// integrating the bodies (a free fall against a reference written from the same formulas, the
// velocity cap, the contact velocity fix-up), the rest test, and the frame constraints joining
// and leaving the auxiliary solve.
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <memory>

class AFStepTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
    }
    void TearDown() override {
        af_timeScale.SetFloat(1.0f);
        af_maxLinearVelocity.SetFloat(128.0f);
        figure.reset();
        GameFixture::TearDown();
    }
    hxAFBody* Add(const char* name, const hxVec3& origin) {
        hxAFBody* b = BoxBody(name, origin, 2.0f);
        figure->AddBody(b);
        return b;
    }
    // The solve of a figure without constraints: the totals are the external forces.
    void Step(float t) {
        figure->EvaluateBodies();
        figure->PrimaryForces(t);
        figure->Evolve(t);
        figure->SwapStates();
    }

    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFStepTest, TheStepIsRampedOrScaled) {
    figure->AssignTimeScaleRamp(10.0f, 12.0f);
    EXPECT_NEAR(figure->StepSeconds(16, 11000), 0.008f, 1e-7f);
    EXPECT_FLOAT_EQ(figure->StepSeconds(16, 9000), 0.016f);
    af_timeScale.SetFloat(0.5f);
    EXPECT_FLOAT_EQ(figure->StepSeconds(16, 9000), 0.008f);
    // Inside the ramp the ramp holds.
    EXPECT_NEAR(figure->StepSeconds(16, 11000), 0.008f, 1e-7f);
    EXPECT_FLOAT_EQ(figure->StepSeconds(0, 9000), 0.0f);
}

TEST_F(AFStepTest, AFrictionDentDipsAndRecoversInsideItsOpenWindow) {
    figure->AssignJointFrictionDent(0.2f, 10.0f, 12.0f);
    figure->AssignContactFrictionDent(0.5f, 10.0f, 12.0f);
    const struct {
        float t, joint, contact;
    } cases[] = {{10.5f, 0.6f, 0.75f}, {11.0f, 0.2f, 0.5f}, {11.5f, 0.6f, 0.75f},
                 {10.0f, 0.0f, 0.0f},  {12.0f, 0.0f, 0.0f}, {9.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        figure->UpdateFrictionDents(c.t);
        EXPECT_NEAR(figure->jointFrictionDentScale, c.joint, 1e-6f) << c.t;
        EXPECT_NEAR(figure->contactFrictionDentScale, c.contact, 1e-6f) << c.t;
    }
}

// The reference repeats Evolve's formulas in the same float operations.
TEST_F(AFStepTest, AFreeFallMatchesItsReferenceToTheBit) {
    hxAFBody* b = Add("falling", hxVec3(0, 0, 1000));
    b->linearFriction = 0.005f;
    figure->BuildTrees();
    const float t = 0.016f;
    hxVec3 origin(0, 0, 1000);
    hxVec3 velocity(3, 0, 0);
    b->current->spatialVelocity = hxVec6(3, 0, 0, 0, 0, 0);
    for (int step = 0; step < 60; step++) {
        b->current->externalForce = hxVec6(0, 0, b->mass * -1066.0f, 0, 0, 0);
        Step(t);
        const float acceleration = b->inverseMass * (b->mass * -1066.0f);
        velocity.z = velocity.z + t * acceleration;
        velocity.x = velocity.x + t * 0.0f;
        origin = origin + velocity * t;
        velocity = velocity - velocity * b->linearFriction;
        ASSERT_EQ(b->current->worldOrigin, origin) << step;
        ASSERT_EQ(b->LinearVelocity(), velocity) << step;
        ASSERT_EQ(b->current->worldAxis, hxMat3::IDENTITY);
    }
}

TEST_F(AFStepTest, VelocitiesAreCappedAndContactsAreLeft) {
    hxAFBody* b = Add("fast", hxVec3(0, 0, 0));
    b->linearFriction = 0.0f;
    b->angularFriction = 0.0f;
    figure->BuildTrees();
    // 128 units per step of 0.016 s: at most 8000 units per second.
    b->current->spatialVelocity = hxVec6(6000, 8000, 0, 0, 0, 0);
    Step(0.016f);
    EXPECT_NEAR(b->LinearVelocity().Length(), 8000.0f, 0.5f);
    EXPECT_NEAR(b->LinearVelocity().x / b->LinearVelocity().y, 0.75f, 1e-5f);

    // Into a contact at 5 units per second: turned to leave it slightly.
    hxContactInfo floor{};
    floor.point = hxVec3(0, 0, -2);
    floor.normal = hxVec3(0, 0, 1);
    figure->AddContactForBody(floor, 0);
    figure->SetupContactConstraints();
    b->current->spatialVelocity = hxVec6(1, 0, -5, 0, 0, 0);
    Step(0.016f);
    EXPECT_NEAR(b->LinearVelocity().z, 5.0f * 0.0001f, 1e-6f);
    EXPECT_FLOAT_EQ(b->LinearVelocity().x, 1.0f);
}

TEST_F(AFStepTest, AContactStillApartLetsTheBodyCloseItsGapAndNoMore) {
    hxAFBody* b = Add("landing", hxVec3(0, 0, 3));
    b->linearFriction = 0.0f;
    b->angularFriction = 0.0f;
    figure->BuildTrees();
    // The floor was found 1.25 units below the box: the sweeps keep 0.25 of that, and 62.5 units
    // per second close the rest in 0.016 s.
    hxContactInfo floor{};
    floor.point = hxVec3(0, 0, -0.25f);
    floor.normal = hxVec3(0, 0, 1);
    floor.separation = 1.25f;
    const struct {
        float vz, expected;
    } cases[] = {{-200.0f, -62.5f}, {-30.0f, -30.0f}, {10.0f, 10.0f}};
    figure->FigureState().lastTimeStep = 0.016f;
    figure->AddContactForBody(floor, 0);
    for (const auto& c : cases) {
        figure->SetupContactConstraints();
        b->current->worldOrigin = hxVec3(0, 0, 3);
        b->current->spatialVelocity = hxVec6(0, 0, c.vz, 0, 0, 0);
        Step(0.016f);
        EXPECT_NEAR(b->LinearVelocity().z, c.expected, 0.02f) << c.vz;
        // Never into the sweep's clearance: the box's bottom (2 below its origin) stays 0.25 above
        // the floor at z = -0.25.
        EXPECT_GE(b->current->worldOrigin.z - 2.0f, -1e-3f) << c.vz;
    }
}

TEST_F(AFStepTest, TheRestTestWaitsForItsWindowAndItsMoveTimes) {
    hxAFBody* b = Add("still", hxVec3(0, 0, 0));
    // Moving fast in place: only the hardly-moved window can rest it.
    b->current->spatialVelocity = hxVec6(100, 0, 0, 0, 0, 0);
    int restedAt = -1;
    for (int step = 1; step <= 20 && restedAt < 0; step++) {
        if (figure->TestIfAtRest(0.1f)) restedAt = step;
    }
    EXPECT_GE(restedAt, 11);
    EXPECT_LE(restedAt, 13);

    const struct {
        float minTime, maxTime, active;
        bool rests;
    } cases[] = {{2.0f, -1.0f, 1.5f, false}, {-1.0f, 5.0f, 5.5f, true}, {-1.0f, 5.0f, 4.0f, false}};
    for (const auto& c : cases) {
        hxPhysics_AF f;
        f.AddBody(BoxBody("b", hxVec3(0, 0, 0)));
        f.GetBody(0)->current->spatialVelocity = hxVec6(100, 0, 0, 0, 0, 0);
        f.AssignMoveTimeLimits(c.minTime, c.maxTime);
        f.FigureState().activeTime = c.active - 0.1f;
        f.FigureState().noMoveTime = 0.5f;
        EXPECT_EQ(f.TestIfAtRest(0.1f), c.rests) << c.minTime << " " << c.maxTime << " " << c.active;
    }
    // A figure at rest stays so.
    figure->FigureState().restTime = 100;
    EXPECT_TRUE(figure->TestIfAtRest(0.1f));
}

TEST_F(AFStepTest, FrameConstraintsJoinTheAuxiliarySolveForOneStep) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    hxAFBody* b = Add("b", hxVec3(0, 0, -6));
    auto* hip = new hxAFConstraint_BallAndSocketJoint("hip", b, a);
    figure->AddConstraint(hip);
    hip->SetAnchor(hxVec3(0, 0, -3));
    hip->friction = 0.5f;
    auto* pin = new hxAFConstraint_BallAndSocketJoint("pin", a, nullptr);
    figure->AddConstraint(pin);
    pin->SetAnchor(hxVec3(0, 0, 2));
    figure->BuildTrees();
    ASSERT_EQ(figure->AuxiliaryConstraints().Num(), 1);
    hxContactInfo floor{};
    floor.point = hxVec3(0, 0, -8);
    floor.normal = hxVec3(0, 0, 1);
    figure->AddContactForBody(floor, 1);
    figure->SetupContactConstraints();
    figure->EvaluateBodies();

    figure->EvaluateConstraints(60.0f);
    EXPECT_EQ(figure->FrameConstraints().Num(), 1);   // the contact
    // The factoring makes the body's transformed rows from the hip's rows.
    figure->PrimaryFactor();
    EXPECT_EQ(b->J.GetNumRows(), 6);
    EXPECT_EQ(b->J.GetNumColumns(), 3);
    // The hip's friction joins once its last solve left forces, and the contact's friction
    // joins from the frame pass itself.
    hip->lm[0] = 10.0f;
    figure->ApplyFrictionAndJoinFrame(60.0f);
    ASSERT_EQ(figure->FrameConstraints().Num(), 3);
    EXPECT_EQ(figure->FrameConstraints()[1], hip->frictionConstraint);
    EXPECT_EQ(figure->FrameConstraints()[2], figure->GetContactConstraint(0)->frictionConstraint);
    EXPECT_EQ(figure->AuxiliaryConstraints().Num(), 4);
    figure->RemoveFrameConstraints();
    EXPECT_EQ(figure->FrameConstraints().Num(), 0);
    ASSERT_EQ(figure->AuxiliaryConstraints().Num(), 1);
    EXPECT_EQ(figure->AuxiliaryConstraints()[0], pin);
}
