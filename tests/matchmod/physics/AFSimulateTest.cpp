// The figure's whole step against a clip world: a body dropped on the floor comes to rest on it,
// a resting figure or an empty step does nothing, and a figure outside the world or with a
// velocity that is no number is put to rest with the world-bounds warning.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr int STEP_MSEC = 16;
constexpr float HALF = 4.0f;

bool Warned(const char* part) {
    for (const std::string& w : TestCommon().warnings) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

class AFSimulateTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // A floor whose top is at z = 0.
        LoadWorld({{hxVec3(-256, -256, -16), hxVec3(256, 256, 0)}});
        owner = Spawn<hxEntity>({{"name", "ragdoll"}});
        owner->AssignClipWorld(0);
        figure = std::make_unique<hxPhysics_AF>();
        figure->SetOwnerEntity(owner);
        figure->AssignClipMask(CONTENTS_SOLID);
        figure->AssignGravity(hxVec3(0, 0, -1066));
        TestCommon().Clear();
    }
    void TearDown() override {
        figure.reset();
        ClipFixture::TearDown();
    }
    hxAFBody* Body(const hxVec3& origin) {
        hxAFBody* b = BoxBody("box", origin, HALF);
        figure->AddBody(b);
        figure->RelinkAllBodies();
        return b;
    }
    // Steps until the figure rests; the milliseconds it took, -1 if it never did.
    int RunUntilRest(int maxMsec) {
        for (int t = STEP_MSEC; t <= maxMsec; t += STEP_MSEC) {
            gameLocal.gameTime += STEP_MSEC;
            figure->Simulate(STEP_MSEC, gameLocal.gameTime);
            if (figure->IsResting()) return t;
        }
        return -1;
    }

    hxEntity* owner = nullptr;
    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFSimulateTest, AFreeBodyFallingOntoTheFloorComesToRestOnIt) {
    hxAFBody* box = Body(hxVec3(0, 0, 64));
    // Waking a resting figure gives it its weight once; the steps add it from then on.
    figure->SettleToRest();
    figure->WakeUp();
    EXPECT_EQ(box->current->externalForce[2], -1066.0f * box->mass);
    const int took = RunUntilRest(5000);
    ASSERT_GE(took, 0);
    // It fell: the floor stopped it, a sweep's epsilon and the contact depth above.
    const hxMat3& a = box->current->worldAxis;
    const float lowest =
        box->current->worldOrigin.z - HALF * (std::fabs(a[0].z) + std::fabs(a[1].z) + std::fabs(a[2].z));
    EXPECT_GE(lowest, -0.01f);
    EXPECT_LE(lowest, 1.0f);
    EXPECT_LT(std::fabs(box->current->worldOrigin.x), 1.0f);
    EXPECT_EQ(box->LinearVelocity(), hxVec3(0, 0, 0));
    EXPECT_FALSE(Warned("outside world bounds"));

    // At rest a step draws and moves nothing; an impulse at the threshold wakes it.
    const hxVec3 at = box->current->worldOrigin;
    EXPECT_FALSE(figure->Simulate(STEP_MSEC, gameLocal.gameTime + STEP_MSEC));
    EXPECT_EQ(box->current->worldOrigin, at);
    figure->AllowImpacts();
    figure->ApplyImpulseAt(0, at, hxVec3(0, 0, 499));
    EXPECT_TRUE(figure->IsResting());
    figure->ApplyImpulseAt(0, at, hxVec3(0, 0, 500));
    EXPECT_FALSE(figure->IsResting());
    // One strong enough to lift its 512 units of mass against gravity.
    figure->ApplyImpulseAt(0, at, hxVec3(0, 0, 100000));
    EXPECT_TRUE(figure->Simulate(STEP_MSEC, gameLocal.gameTime + STEP_MSEC));
    EXPECT_GT(box->current->worldOrigin.z, at.z);
}

TEST_F(AFSimulateTest, AStepOfNoLengthNeitherMovesNorDivides) {
    hxAFBody* box = Body(hxVec3(0, 0, 64));
    box->current->spatialVelocity = hxVec6(0, 0, -100, 0, 0, 0);
    for (int step : {0, -16}) {
        EXPECT_FALSE(figure->Simulate(step, 1000)) << step;
        EXPECT_EQ(box->current->worldOrigin, hxVec3(0, 0, 64)) << step;
        EXPECT_FALSE(figure->IsResting()) << step;
    }
}

TEST_F(AFSimulateTest, AVelocityThatIsNoNumberPutsTheFigureToRestWhereItWas) {
    const float cases[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float bad : cases) {
        figure = std::make_unique<hxPhysics_AF>();
        figure->SetOwnerEntity(owner);
        figure->AssignClipMask(CONTENTS_SOLID);
        TestCommon().Clear();
        // No contact search: the bad number is to arise in the step's own integration.
        figure->fastEval = true;
        hxAFBody* box = Body(hxVec3(0, 0, 64));
        box->current->spatialVelocity = hxVec6(bad, 0, 0, 0, 0, 0);
        EXPECT_TRUE(figure->Simulate(STEP_MSEC, 1000)) << bad;
        EXPECT_TRUE(figure->IsResting()) << bad;
        EXPECT_EQ(box->current->worldOrigin, hxVec3(0, 0, 64)) << bad;
        EXPECT_EQ(box->current->spatialVelocity, hxVec6::ZERO) << bad;
        EXPECT_TRUE(Warned("articulated figure moved outside world bounds for entity 'ragdoll'")) << bad;
        // The clip model stayed where it was, inside the world.
        EXPECT_TRUE(std::isfinite(box->clipModel->absoluteBounds[0].x)) << bad;
    }
}

TEST_F(AFSimulateTest, AFigureOutsideTheWorldRestsWithTheWarning) {
    // Far above the floor's bounds grown by 128: the first step, without gravity yet, keeps it there.
    Body(hxVec3(0, 0, 5000));
    EXPECT_TRUE(figure->Simulate(STEP_MSEC, 1000));
    EXPECT_TRUE(figure->IsResting());
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("articulated figure moved outside world bounds for entity 'ragdoll' type '"),
              std::string::npos)
        << TestCommon().warnings[0];
    EXPECT_NE(TestCommon().warnings[0].find("at (0 0 5000)"), std::string::npos) << TestCommon().warnings[0];
    // Resting, it is not stepped again until woken.
    EXPECT_FALSE(figure->Simulate(STEP_MSEC, 1016));
}

TEST_F(AFSimulateTest, WakingAddsGravityOnlyToARestingFigureAndPushesFollowTheMaster) {
    hxAFBody* box = Body(hxVec3(0, 0, 64));
    const float weight = -1066.0f * box->mass;
    figure->WakeUp();
    EXPECT_EQ(box->current->externalForce[2], 0.0f);
    figure->SettleToRest();
    figure->WakeUp();
    figure->WakeUp();
    EXPECT_EQ(box->current->externalForce[2], weight);

    // A world anchor stays put while the bodies shift, when the world constraints are locked.
    auto* pin = new hxAFConstraint_BallAndSocketJoint("pin", box, nullptr);
    figure->AddConstraint(pin);
    pin->SetAnchor(hxVec3(0, 0, 70));
    const hxVec3 anchor = pin->anchor2;
    figure->worldConstraintsLocked = true;
    figure->ShiftBy(hxVec3(5, 0, 0));
    EXPECT_EQ(box->current->worldOrigin, hxVec3(5, 0, 64));
    EXPECT_EQ(pin->anchor2, anchor);
    figure->worldConstraintsLocked = false;
    figure->ShiftBy(hxVec3(5, 0, 0));
    EXPECT_EQ(pin->anchor2, anchor + hxVec3(5, 0, 0));

    EXPECT_TRUE(figure->CanBePushed());
    figure->BlockImpacts();
    EXPECT_FALSE(figure->CanBePushed());
    EXPECT_EQ(figure->MassOf(-1), 0.0f);
    EXPECT_EQ(figure->MassOf(0), box->mass);
}
