// The test character's 15-body ragdoll against a box room: dropped, it comes to rest on the floor
// with either primary solve and every joint block inverted; a joint given a zero direction is
// named by the factoring; a save taken mid-fall and a snapshot both carry it on exactly, and so
// do the widest lanes beside the narrow ones.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"
#include "tests/support/AFFigures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int STEP_MSEC = 16;
constexpr float GRAVITY = 1066.0f;
constexpr float DROP = 64.0f;   // the ragdoll's lowest point above the floor at the start
// Contacts are sought 2 units ahead of a body along its motion; the gap to one is closed within
// the step, so every body comes down onto the floor.
constexpr float REST_REACH = 1.0f;

bool Warned(const char* part) {
    for (const std::string& w : TestCommon().warnings) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

// The lowest world z of a body's box.
float Lowest(const hxAFBody& body, const hxVec3& half) {
    const hxMat3& a = body.current->worldAxis;
    float reach = 0.0f;
    for (int k = 0; k < 3; k++) reach += half[k] * std::fabs(a[k].z);
    return body.current->worldOrigin.z - reach;
}

struct BodyState {
    hxVec3 origin;
    hxMat3 axis;
    hxVec6 velocity;
    bool operator==(const BodyState&) const = default;
};

std::vector<BodyState> States(const hxPhysics_AF& figure) {
    std::vector<BodyState> out;
    for (int i = 0; i < figure.BodyCount(); i++) {
        const hxAFBodyState& s = *figure.GetBody(i)->current;
        out.push_back({s.worldOrigin, s.worldAxis, s.spatialVelocity});
    }
    return out;
}

}  // namespace

class AFRagdollTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // A closed room 512 wide and 256 high, its floor's top at z = 0.
        LoadWorld({{hxVec3(-272, -272, -16), hxVec3(272, 272, 0)},
                   {hxVec3(-272, -272, 256), hxVec3(272, 272, 272)},
                   {hxVec3(-272, -272, 0), hxVec3(-256, 272, 256)},
                   {hxVec3(256, -272, 0), hxVec3(272, 272, 256)},
                   {hxVec3(-256, -272, 0), hxVec3(256, -256, 256)},
                   {hxVec3(-256, 256, 0), hxVec3(256, 272, 256)}});
        owner = Spawn<hxEntity>({{"name", "ragdoll"}});
        owner->AssignClipWorld(0);
        TestCommon().Clear();
    }
    void TearDown() override {
        af_useLinearTime.SetBool(true);
        figure.reset();
        ClipFixture::TearDown();
    }
    // A new ragdoll on its back, its lowest point DROP above the floor, turned a little about its
    // length so it does not land flat; woken with its weight.
    void NewRagdoll() {
        figure.reset();
        figure = std::make_unique<hxPhysics_AF>();
        figure->SetOwnerEntity(owner);
        figure->AssignClipMask(CONTENTS_SOLID);
        figure->AssignGravity(hxVec3(0, 0, -GRAVITY));
        const hxMat3 roll = hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), 20.0f).ToMat3();
        testragdoll::Build(*figure, hxVec3(36, 0, 0), testragdoll::ON_ITS_BACK * roll);
        float lowest = 1e9f;
        for (int i = 0; i < figure->BodyCount(); i++) {
            lowest = std::min(lowest, Lowest(*figure->GetBody(i), testragdoll::BODIES[i].half));
        }
        figure->ShiftBy(hxVec3(0, 0, DROP - lowest));
        figure->RelinkAllBodies();
        figure->SettleToRest();
        figure->WakeUp();
    }
    void Step() {
        gameLocal.gameTime += STEP_MSEC;
        figure->Simulate(STEP_MSEC, gameLocal.gameTime);
    }
    // Steps until the figure rests; the milliseconds it took, -1 if it did not within the time.
    int RunUntilRest(int maxMsec) {
        for (int t = STEP_MSEC; t <= maxMsec; t += STEP_MSEC) {
            Step();
            if (figure->IsResting()) return t;
        }
        return -1;
    }

    hxEntity* owner = nullptr;
    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFRagdollTest, DroppedItComesToRestOnTheFloorWithEitherPrimarySolve) {
    std::vector<hxVec3> restPose[2];
    for (int linear : {1, 0}) {
        af_useLinearTime.SetBool(linear != 0);
        gameLocal.gameTime = 0;
        TestCommon().Clear();
        NewRagdoll();
        ASSERT_EQ(figure->BodyCount(), testragdoll::BODY_COUNT);
        ASSERT_EQ(figure->ConstraintCount(), testragdoll::JOINT_COUNT);
        const int took = RunUntilRest(5000);
        ASSERT_GE(took, 0) << "linear " << linear;
        // It did fall: the landing alone takes a third of a second.
        EXPECT_GT(took, 300) << "linear " << linear;
        EXPECT_FALSE(Warned("moved outside world bounds")) << "linear " << linear;
        // Every joint's rows stay independent through the fall and the landing, so the factoring
        // inverts every block it meets.
        EXPECT_FALSE(Warned("couldn't invert")) << "linear " << linear;
        // The linear-time solve makes one tree of the joints; without it every body is its own.
        EXPECT_EQ(figure->TreeCount(), linear != 0 ? 1 : testragdoll::BODY_COUNT) << "linear " << linear;
        for (int i = 0; i < figure->BodyCount(); i++) {
            const float lowest = Lowest(*figure->GetBody(i), testragdoll::BODIES[i].half);
            EXPECT_GE(lowest, -0.25f) << testragdoll::BODIES[i].name << " linear " << linear;
            EXPECT_LE(lowest, REST_REACH) << testragdoll::BODIES[i].name << " linear " << linear;
            restPose[linear].push_back(figure->GetBody(i)->current->worldOrigin);
        }
    }
    for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
        EXPECT_LT((restPose[0][size_t(i)] - restPose[1][size_t(i)]).Length(), 2.0f) << testragdoll::BODIES[i].name;
    }
}

// A joint given a zero direction keeps it (the setters normalise only what has a length), so its
// rows about that direction are zero and its block has no inverse: the step names the joint and
// the block's size, and goes on.
TEST_F(AFRagdollTest, AJointWithAZeroDirectionWarnsOfItsBlockAndTheStepGoesOn) {
    struct Case {
        const char* joint;
        const char* warning;
    };
    const Case cases[] = {
        {"lknee", "hxAFTree::Factor: couldn't invert 5x5 matrix for constraint 'lknee'"},
        {"neck", "hxAFTree::Factor: couldn't invert 4x4 matrix for constraint 'neck'"},
    };
    for (const Case& c : cases) {
        gameLocal.gameTime = 0;
        NewRagdoll();
        hxAFConstraint* joint = figure->FindConstraintByName(c.joint);
        ASSERT_NE(joint, nullptr) << c.joint;
        if (auto* hinge = dynamic_cast<hxAFConstraint_Hinge*>(joint)) {
            hinge->SetAxis(hxVec3(0, 0, 0));
        } else {
            static_cast<hxAFConstraint_UniversalJoint*>(joint)->SetShafts(hxVec3(0, 0, 0), hxVec3(0, 0, 0));
        }
        TestCommon().Clear();
        Step();
        std::vector<std::string> inverts;
        for (const std::string& w : TestCommon().warnings) {
            if (w.find("couldn't invert") != std::string::npos) inverts.push_back(w);
        }
        ASSERT_EQ(inverts.size(), 1u) << c.joint;
        EXPECT_EQ(inverts[0], c.warning);
        EXPECT_FALSE(figure->IsResting()) << c.joint;
    }
}

TEST_F(AFRagdollTest, ASaveTakenMidFallCarriesOnStepForStep) {
    NewRagdoll();
    // Mid-fall: about half way down, still far from the floor.
    for (int i = 0; i < 12; i++) Step();
    ASSERT_FALSE(figure->IsResting());
    ASSERT_LT(figure->GetBody(0)->LinearVelocity().z, -100.0f);
    const int savedTime = gameLocal.gameTime;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { figure->Save(&save); });

    // The original goes on; so does a copy built anew and restored, from the same game time.
    std::vector<std::vector<BodyState>> original;
    for (int i = 0; i < 100; i++) {
        Step();
        original.push_back(States(*figure));
    }
    gameLocal.gameTime = 0;
    NewRagdoll();
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { figure->Restore(&restore); }));
    gameLocal.gameTime = savedTime;
    for (int i = 0; i < 100; i++) {
        Step();
        ASSERT_TRUE(States(*figure) == original[size_t(i)]) << "step " << i;
    }
    // The 100 steps reached the floor, so contacts took part.
    EXPECT_LT(figure->GetBody(0)->current->worldOrigin.z, 8.0f);
}

// The sixteen-lane responses and products of the auxiliary matrix sum every element as the
// four-lane ones do: the landing, many contacts and their friction, is the same to the bit.
TEST_F(AFRagdollTest, TheLandingIsTheSameStepForStepThroughTheWidestLanesAndWithout) {
    std::vector<std::vector<BodyState>> runs[2];
    for (const bool widest : {true, false}) {
        hxAFTree::AllowWidestLanes(widest);
        gameLocal.gameTime = 0;
        NewRagdoll();
        for (int i = 0; i < 60 && !figure->IsResting(); i++) {
            Step();
            runs[widest ? 0 : 1].push_back(States(*figure));
        }
    }
    hxAFTree::AllowWidestLanes(true);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) ASSERT_TRUE(runs[0][i] == runs[1][i]) << "step " << i;
    // The steps reached the floor, so the contacts' rows took part.
    EXPECT_LT(figure->GetBody(0)->current->worldOrigin.z, 8.0f);
}

TEST_F(AFRagdollTest, ASnapshotMidFallPosesAnotherCopy) {
    NewRagdoll();
    for (int i = 0; i < 12; i++) Step();
    const std::vector<BodyState> sent = States(*figure);
    SnapshotPipe pipe(4096);
    figure->PackSnapshot(pipe.Writer());
    ASSERT_LT(pipe.BitsWritten(), 4096 * 8);

    gameLocal.gameTime = 0;
    NewRagdoll();
    figure->UnpackSnapshot(pipe.Reader());
    EXPECT_FALSE(figure->IsResting());
    for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
        const hxAFBodyState& got = *figure->GetBody(i)->current;
        EXPECT_EQ(got.worldOrigin, sent[size_t(i)].origin) << testragdoll::BODIES[i].name;
        EXPECT_LT((got.worldAxis[0] - sent[size_t(i)].axis[0]).Length(), 1e-4f) << testragdoll::BODIES[i].name;
        EXPECT_LT((got.worldAxis[2] - sent[size_t(i)].axis[2]).Length(), 1e-4f) << testragdoll::BODIES[i].name;
        EXPECT_NEAR(got.spatialVelocity[2], sent[size_t(i)].velocity[2], std::fabs(sent[size_t(i)].velocity[2]) * 0.01f)
            << testragdoll::BODIES[i].name;
        EXPECT_EQ(figure->GetBody(i)->clipModel->origin, got.worldOrigin) << testragdoll::BODIES[i].name;
    }
}

TEST_F(AFRagdollTest, DroppedItRestsByItsVelocitiesBeforeTheHardlyMovedWindowCloses) {
    // The hardly-moved window is 1 s long, so a rest within the first second can only come from
    // every body being slower than the suspend limits: a body held by the floor while a joint
    // pulls at it must not keep the speed the floor never let it cover.
    NewRagdoll();
    const int took = RunUntilRest(5000);
    ASSERT_GE(took, 0);
    EXPECT_GT(took, 300);
    EXPECT_LT(took, 1000);
    for (int i = 0; i < figure->BodyCount(); i++) {
        const float lowest = Lowest(*figure->GetBody(i), testragdoll::BODIES[i].half);
        EXPECT_GE(lowest, -0.25f) << testragdoll::BODIES[i].name;
        EXPECT_LE(lowest, REST_REACH) << testragdoll::BODIES[i].name;
    }
    EXPECT_FALSE(Warned("moved outside world bounds"));
}

TEST_F(AFRagdollTest, ABodyStoppedByTheWallKeepsTheSpeedOfTheMoveItMade) {
    figure = std::make_unique<hxPhysics_AF>();
    figure->SetOwnerEntity(owner);
    figure->AssignClipMask(CONTENTS_SOLID);
    figure->AssignGravity(hxVec3(0, 0, 0));
    // A box 6 units short of the wall at x = 256, too far for a contact, thrown at it.
    figure->AddBody(BoxBody("thrown", hxVec3(246, 0, 64), 4.0f));
    hxAFBody* b = figure->GetBody(0);
    b->linearFriction = 0.0f;
    b->angularFriction = 0.0f;
    figure->RelinkAllBodies();
    b->current->spatialVelocity = hxVec6(1000, 0, 0, 0, 0, 0);
    Step();
    ASSERT_EQ(figure->CollisionCount(), 1);
    const float moved = b->current->worldOrigin.x - 246.0f;
    EXPECT_GT(moved, 5.0f);
    EXPECT_LT(moved, 6.0f);
    EXPECT_NEAR(b->LinearVelocity().x * 0.016f, moved, 1e-3f);
    EXPECT_NEAR(b->LinearVelocity().y, 0.0f, 1e-3f);
    EXPECT_NEAR(b->LinearVelocity().z, 0.0f, 1e-3f);
}
