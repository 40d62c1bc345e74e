// Rigid bodies over a real clip world: free fall against the discrete Euler solution, bounces,
// an elastic head-on collision, coming to rest on a floor and not on a steep slope, the mass
// checks, steps of no length, the snapshot's small floats, the save record and the vehicle
// monster's level landing.
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/physics/Physics_VehicleMonster.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int STEP_MSEC = 16;

void ExpectSameState(const hxRigidBodyState& a, const hxRigidBodyState& b) {
    EXPECT_EQ(a.restTime, b.restTime);
    EXPECT_EQ(a.lastStep, b.lastStep);
    EXPECT_EQ(a.localOrigin, b.localOrigin);
    EXPECT_EQ(a.localAxis, b.localAxis);
    for (int i = 0; i < 6; i++) EXPECT_EQ(a.pushVelocity[i], b.pushVelocity[i]);
    EXPECT_EQ(a.externalForce, b.externalForce);
    EXPECT_EQ(a.externalTorque, b.externalTorque);
    EXPECT_EQ(a.motion.position, b.motion.position);
    EXPECT_EQ(a.motion.orientation, b.motion.orientation);
    EXPECT_EQ(a.motion.linearMomentum, b.motion.linearMomentum);
    EXPECT_EQ(a.motion.angularMomentum, b.motion.angularMomentum);
}

class PhysicsRigidBodyTest : public ClipFixture {
protected:
    void TearDown() override {
        bodies.clear();
        ClipFixture::TearDown();
    }
    // A world of brushes, each a list of planes.
    void LoadBrushes(const std::vector<std::vector<cmtest::Plane>>& brushes) {
        cmtest::MapText text;
        text.BeginEntity();
        for (const auto& planes : brushes) text.Brush(planes, cmtest::SOLID);
        text.EndEntity();
        TestFileSystem().Put("maps/rigid.map", text.Text());
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/rigid"));
        TestFileSystem().Put("maps/rigid.proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        gameLocal.AddClipWorld(0);
    }
    // A floor whose top is at z = 0.
    void LoadFloor() { LoadWorld({{hxVec3(-1024, -1024, -64), hxVec3(1024, 1024, 0)}}); }

    template <class Body = hxPhysics_RigidBody>
    Body& MakeBody(const hxTraceModel& trm, const hxVec3& origin, const hxVec3& gravity,
                   const hxMat3& axis = hxMat3::IDENTITY, float density = 1.0f) {
        hxEntity* entity = Spawn<hxEntity>();
        auto body = std::make_unique<Body>();
        Body& b = *body;
        b.SetOwnerEntity(entity);
        entity->InstallPhysics(&b);
        b.PlaceOrigin(origin);
        b.PlaceAxis(axis);
        b.SetClipModel(new hxClipModel(trm), density);
        b.AssignGravity(gravity);
        bodies.push_back(std::move(body));
        return b;
    }
    static hxTraceModel Box(float half) {
        hxTraceModel trm;
        trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
        return trm;
    }
    static hxTraceModel Ball(float half) {
        hxTraceModel trm;
        trm.SetupOctahedron(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
        return trm;
    }
    // Steps until the body rests or the time runs out; the milliseconds it took, -1 if never.
    int RunUntilRest(hxPhysics_RigidBody& body, int maxMsec) {
        for (int t = STEP_MSEC; t <= maxMsec; t += STEP_MSEC) {
            gameLocal.gameTime += STEP_MSEC;
            body.Simulate(STEP_MSEC, gameLocal.gameTime);
            if (body.IsResting()) return t;
        }
        return -1;
    }

    std::vector<std::unique_ptr<hxPhysics_RigidBody>> bodies;
};

TEST_F(PhysicsRigidBodyTest, FreeFallIsTheDiscreteEulerSolution) {
    // A tall world, so the fall stays inside it.
    LoadWorld({{hxVec3(-1024, -1024, -64), hxVec3(1024, 1024, 0)}, {hxVec3(-64, -64, 3000), hxVec3(64, 64, 3064)}});
    const float g = 800.0f;
    hxPhysics_RigidBody& body = MakeBody(Box(8), hxVec3(0, 0, 2000), hxVec3(0, 0, -g));
    body.AssignFriction(0, 0, 0);
    const float dt = STEP_MSEC * 0.001f;
    for (int n = 1; n <= 60; n++) {
        body.Simulate(STEP_MSEC, n * STEP_MSEC);
        const double t = n * double(dt);
        const double fallen = 0.5 * g * t * t - 0.5 * g * t * dt;
        // Float rounding of a sum of n terms near 4000.
        EXPECT_NEAR(2000.0 - body.OriginOf(0).z, fallen, 2000.0 * 1e-7 * n) << n;
        EXPECT_NEAR(body.LinearVelocityOf(0).z, -g * t, 1e-3 * n) << n;
    }
    EXPECT_EQ(body.OriginOf(0).x, 0.0f);
}

TEST_F(PhysicsRigidBodyTest, ABallLeavesTheFloorWithItsBounciness) {
    LoadFloor();
    // The world's slot holds no entity here: the hit answers as a body that does not react.
    ASSERT_EQ(gameLocal.entities[WORLD_ENTITY_NUM], nullptr);
    for (float bounciness : {0.6f, 1.0f}) {
        SCOPED_TRACE(bounciness);
        // The step before the hit ends 0.8 above the floor, beyond the contact probe, so the hit
        // alone turns the ball.
        hxPhysics_RigidBody& ball = MakeBody(Ball(8), hxVec3(0, 0, 10.4f), hxVec3(0, 0, 0));
        ball.AssignFriction(0, 0, 0);
        ball.AssignBounciness(bounciness);
        ball.AssignLinearVelocity(hxVec3(0, 0, -100));
        bool bounced = false;
        for (int n = 0; n < 10 && !bounced; n++) {
            ball.Simulate(STEP_MSEC, 0);
            bounced = ball.LinearVelocityOf(0).z > 0.0f;
        }
        ASSERT_TRUE(bounced);
        EXPECT_NEAR(ball.LinearVelocityOf(0).z, 100.0f * bounciness, 1e-3f);
        EXPECT_NEAR(ball.LinearVelocityOf(0).x, 0.0f, 1e-4f);
        ball.UnlinkClipModels();
    }
}

TEST_F(PhysicsRigidBodyTest, AnElasticHeadOnHitKeepsMomentumAndEnergy) {
    LoadFloor();
    const hxVec3 none(0, 0, 0);
    hxPhysics_RigidBody& left = MakeBody(Box(8), hxVec3(-30, 0, 50), none);
    hxPhysics_RigidBody& right = MakeBody(Box(8), hxVec3(30, 0, 50), none);
    for (hxPhysics_RigidBody* b : {&left, &right}) {
        b->AssignContents(CONTENTS_SOLID);   // so that each is in the other's clip mask
        b->AssignFriction(0, 0, 0);
        b->AssignBounciness(1.0f);
    }
    left.AssignLinearVelocity(hxVec3(100, 0, 0));
    right.AssignLinearVelocity(hxVec3(-100, 0, 0));
    auto momentum = [&] { return left.LinearVelocityOf(0).x * left.MassOf() + right.LinearVelocityOf(0).x * right.MassOf(); };
    auto energy = [&] {
        double e = 0;
        for (hxPhysics_RigidBody* b : {&left, &right}) {
            const hxVec3 v = b->LinearVelocityOf(0);
            const hxVec3 w = b->AngularVelocityOf(0);
            e += 0.5 * b->MassOf() * (v * v) + 0.5 * (w * b->CurrentState().motion.angularMomentum);
        }
        return e;
    };
    const double p0 = left.MassOf() * 100.0;
    const double e0 = energy();
    const float before = momentum();
    for (int n = 0; n < 30; n++) {
        left.Simulate(STEP_MSEC, 0);
        right.Simulate(STEP_MSEC, 0);
    }
    EXPECT_LT(left.LinearVelocityOf(0).x, 0.0f);   // they met and turned back
    EXPECT_GT(right.LinearVelocityOf(0).x, 0.0f);
    EXPECT_NEAR(momentum(), before, 1e-4 * p0);
    EXPECT_NEAR(energy(), e0, 0.01 * e0);
}

TEST_F(PhysicsRigidBodyTest, ADroppedBoxComesToRestOnTheFloor) {
    LoadFloor();
    developer.SetInteger(1);
    hxPhysics_RigidBody& box = MakeBody(Box(8), hxVec3(0, 0, 72), hxVec3(0, 0, -800));
    TestCommon().Clear();
    const int took = RunUntilRest(box, 3000);
    developer.SetInteger(0);
    EXPECT_GE(took, 0);
    EXPECT_GE(box.ContactCount(), 3);
    // The lowest corner of the box, however it came to lie.
    const hxMat3& a = box.AxisOf(0);
    const float lowest = box.OriginOf(0).z - 8.0f * (std::fabs(a[0].z) + std::fabs(a[1].z) + std::fabs(a[2].z));
    // Sweeps stop a clip epsilon (0.25) short, and the contact probe reaches 0.25 further.
    EXPECT_LE(lowest, 0.5f);
    EXPECT_GE(lowest, -0.01f);
    EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
    // Resting, its step does nothing; an impulse wakes it.
    const hxVec3 at = box.OriginOf(0);
    EXPECT_FALSE(box.Simulate(STEP_MSEC, 0));
    EXPECT_EQ(box.OriginOf(0), at);
    box.ApplyImpulseAt(0, box.CenterOfMassWorld(), hxVec3(0, 0, 100));
    EXPECT_FALSE(box.IsResting());
    EXPECT_TRUE(box.Simulate(STEP_MSEC, 0));
    EXPECT_GT(box.OriginOf(0).z, at.z);
}

// Whether two cubes of half size h, at the given centres and axes, overlap (separating axes).
bool CubesOverlap(const hxVec3& ca, const hxMat3& aa, const hxVec3& cb, const hxMat3& ab, float h) {
    std::vector<hxVec3> axes;
    for (int i = 0; i < 3; i++) axes.push_back(aa[i]);
    for (int i = 0; i < 3; i++) axes.push_back(ab[i]);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) axes.push_back(aa[i].Cross(ab[j]));
    }
    const hxVec3 d = cb - ca;
    for (const hxVec3& l : axes) {
        if (l.LengthSqr() < 1e-8f) continue;
        float reach = 0.0f;
        for (int i = 0; i < 3; i++) reach += (std::fabs(aa[i] * l) + std::fabs(ab[i] * l)) * h;
        if (std::fabs(d * l) > reach) return false;
    }
    return true;
}

// 27 boxes dropped as a 3x3x3 pile, each turned a little so that they land on edges and
// corners of each other: all come to rest, none sunk into another or the floor by more than the
// clip margin. Boxes once turned into each other and stayed stuck there, never resting.
TEST_F(PhysicsRigidBodyTest, APileOfBoxesComesToRest) {
    LoadFloor();
    constexpr float HALF = 8.0f;
    std::vector<hxPhysics_RigidBody*> pile;
    for (int i = 0; i < 27; i++) {
        // Apart however they are turned: 28 is more than a cube's diagonal.
        const hxVec3 at((i % 3 - 1) * 28.0f, (i / 3 % 3 - 1) * 28.0f, 16.0f + (i / 9) * 28.0f);
        const hxMat3 axis = hxAngles(5.0f * (i % 4), 17.0f * i, 7.0f * (i % 3)).ToMat3();
        hxPhysics_RigidBody& box = MakeBody(Box(HALF), at, hxVec3(0, 0, -800), axis);
        box.AssignContents(CONTENTS_SOLID);
        pile.push_back(&box);
    }
    constexpr int MAX_STEPS = 500;   // 8 seconds
    int steps = 0;
    for (; steps < MAX_STEPS; steps++) {
        gameLocal.gameTime += STEP_MSEC;
        int moving = 0;
        for (hxPhysics_RigidBody* box : pile) {
            box->Simulate(STEP_MSEC, gameLocal.gameTime);
            if (!box->IsResting()) moving++;
        }
        if (moving == 0) break;
    }
    EXPECT_LT(steps, MAX_STEPS);
    constexpr float MARGIN = 0.25f;
    for (size_t a = 0; a < pile.size(); a++) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(pile[a]->IsResting());
        const hxMat3& axis = pile[a]->AxisOf(0);
        const float lowest =
            pile[a]->OriginOf(0).z - HALF * (std::fabs(axis[0].z) + std::fabs(axis[1].z) + std::fabs(axis[2].z));
        EXPECT_GE(lowest, -MARGIN);
        for (size_t b = a + 1; b < pile.size(); b++) {
            EXPECT_FALSE(CubesOverlap(pile[a]->OriginOf(0), axis, pile[b]->OriginOf(0), pile[b]->AxisOf(0),
                                      HALF - MARGIN))
                << b;
        }
    }
}

TEST_F(PhysicsRigidBodyTest, ADropToTheFloorFallsInStepsAndRests) {
    LoadWorld({{hxVec3(-1024, -1024, -64), hxVec3(1024, 1024, 0)}, {hxVec3(-64, -64, 400), hxVec3(64, 64, 464)}});
    developer.SetInteger(1);
    TestCommon().Clear();
    // From 200 above the floor: one step of 128 units, then the rest of the way, then at rest.
    hxPhysics_RigidBody& box = MakeBody(Box(8), hxVec3(300, 0, 208), hxVec3(0, 0, -800));
    box.RequestDropToFloor();
    EXPECT_TRUE(box.Simulate(STEP_MSEC, 0));
    EXPECT_EQ(box.OriginOf(0).z, 208.0f - 128.0f);
    EXPECT_TRUE(box.DropToFloorRequested());
    box.Simulate(STEP_MSEC, 0);
    EXPECT_NEAR(box.OriginOf(0).z, 8.0f, 0.3f);
    EXPECT_TRUE(box.DropToFloorRequested());
    box.Simulate(STEP_MSEC, 0);
    EXPECT_FALSE(box.DropToFloorRequested());
    EXPECT_TRUE(box.IsResting());
    EXPECT_TRUE(TestCommon().warnings.empty());

    // Starting inside the floor: rested at once where it is, with the in-solid warning.
    hxPhysics_RigidBody& buried = MakeBody(Box(8), hxVec3(-300, 0, -20), hxVec3(0, 0, -800));
    buried.RequestDropToFloor();
    buried.Simulate(STEP_MSEC, 0);
    developer.SetInteger(0);
    EXPECT_TRUE(buried.IsResting());
    EXPECT_EQ(buried.OriginOf(0), hxVec3(-300, 0, -20));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("rigid body in solid for entity"), std::string::npos);
}

TEST_F(PhysicsRigidBodyTest, HittingLiquidThickensTheFrictionAndStopsSeeingIt) {
    LoadFloor();
    hxEntity* pool = Spawn<hxEntity>();
    PlaceBox(pool, hxBounds(hxVec3(-64, -64, 0), hxVec3(64, 64, 32)), CONTENTS_WATER, hxVec3(0, 0, 0));
    hxPhysics_RigidBody& ball = MakeBody(Ball(8), hxVec3(0, 0, 44), hxVec3(0, 0, 0));
    ball.AssignClipMask(CONTENTS_SOLID | CONTENTS_WATER);
    ball.AssignLinearVelocity(hxVec3(0, 0, -200));
    for (int n = 0; n < 5 && (ball.ClipMaskOf(-1) & CONTENTS_WATER) != 0; n++) ball.Simulate(STEP_MSEC, 0);
    EXPECT_EQ(ball.ClipMaskOf(-1), CONTENTS_SOLID);
    EXPECT_NEAR(ball.LinearFriction(), 12.0f, 1e-5f);
    EXPECT_NEAR(ball.AngularFriction(), 12.0f, 1e-5f);
}

TEST_F(PhysicsRigidBodyTest, ASteepSlopeNeverRestsABox) {
    // A wedge whose top rises at 50 degrees towards +x through the origin.
    const double s = std::sin(50.0 * M_PI / 180.0);
    const double c = std::cos(50.0 * M_PI / 180.0);
    LoadBrushes({{{{-s, 0, c}, 0},
                  {{0, 0, -1}, -4096},
                  {{1, 0, 0}, -4096},
                  {{-1, 0, 0}, -4096},
                  {{0, 1, 0}, -4096},
                  {{0, -1, 0}, -4096}}});
    hxPhysics_RigidBody& box = MakeBody(Box(8), hxVec3(0, 0, 40), hxVec3(0, 0, -800));
    for (int n = 0; n < 125; n++) {
        gameLocal.gameTime += STEP_MSEC;
        box.Simulate(STEP_MSEC, gameLocal.gameTime);
        ASSERT_FALSE(box.IsResting()) << n;
    }
    EXPECT_LT(box.OriginOf(0).x, -100.0f);   // it slid down
}

TEST_F(PhysicsRigidBodyTest, UnbalancedInertiaIsLimited) {
    LoadFloor();
    hxPhysics_RigidBody& body = MakeBody(Box(8), hxVec3(0, 0, 100), hxVec3(0, 0, 0));
    // Mass 2 to 4 doubles the tensor and halves its inverse.
    body.AssignMass(2.0f);
    const hxMat3 tensor = body.InertiaTensor();
    const hxMat3 inverse = body.InverseInertiaTensor();
    body.AssignMass(4.0f);
    EXPECT_NEAR(body.InertiaTensor()[0][0], 2.0f * tensor[0][0], 1e-3f * tensor[0][0]);
    EXPECT_NEAR(body.InverseInertiaTensor()[1][1], 0.5f * inverse[1][1], 1e-3f * inverse[1][1]);

    // A long thin box: its two large diagonal entries are limited to ten times the smallest.
    TestCommon().Clear();
    developer.SetInteger(1);
    hxTraceModel rod;
    rod.SetupBox(hxBounds(hxVec3(-64, -1, -1), hxVec3(64, 1, 1)));
    hxPhysics_RigidBody& thin = MakeBody(rod, hxVec3(0, 0, 300), hxVec3(0, 0, 0));
    developer.SetInteger(0);
    const hxMat3& i = thin.InertiaTensor();
    EXPECT_NEAR(i[1][1], 10.0f * i[0][0], 1e-3f * i[1][1]);
    EXPECT_NEAR(i[2][2], 10.0f * i[0][0], 1e-3f * i[2][2]);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("unbalanced inertia tensor"), std::string::npos);
}

TEST_F(PhysicsRigidBodyTest, BadMassesAreRefused) {
    LoadFloor();
    hxPhysics_RigidBody& body = MakeBody(Box(8), hxVec3(0, 0, 100), hxVec3(0, 0, 0));
    const float mass = body.MassOf();
    const hxMat3 tensor = body.InertiaTensor();
    for (float bad : {0.0f, -1.0f, INFINITY, NAN}) {
        TestCommon().Clear();
        body.AssignMass(bad);
        EXPECT_EQ(body.MassOf(), mass) << bad;
        EXPECT_EQ(body.InertiaTensor(), tensor);
        ASSERT_EQ(TestCommon().warnings.size(), 1u);
        EXPECT_NE(TestCommon().warnings[0].find("invalid mass"), std::string::npos);
    }
    // A density of 0 gives mass 0: the body goes on with unit mass and inertia.
    TestCommon().Clear();
    hxPhysics_RigidBody& sheet = MakeBody(Box(8), hxVec3(0, 0, 100), hxVec3(0, 0, 0), hxMat3::IDENTITY, 0.0f);
    EXPECT_EQ(sheet.MassOf(), 1.0f);
    EXPECT_EQ(sheet.InertiaTensor(), hxMat3::IDENTITY);
    EXPECT_NEAR(sheet.InverseInertiaTensor()[0][0], 1.0f / 6.0f, 1e-7f);
    EXPECT_FALSE(TestCommon().warnings.empty());
}

TEST_F(PhysicsRigidBodyTest, StepsOfNoLengthDivideNothing) {
    LoadFloor();
    hxEntity* master = Spawn<hxEntity>();
    hxPhysics_RigidBody& body = MakeBody(Box(8), hxVec3(0, 0, 100), hxVec3(0, 0, -800));
    body.AssignLinearVelocity(hxVec3(5, 0, 0));
    EXPECT_FALSE(body.Simulate(0, 0));
    EXPECT_EQ(body.CurrentState().lastStep, 0.0f);
    EXPECT_EQ(body.LinearVelocityOf(0), hxVec3(5, 0, 0));

    body.AttachToMaster(master, false);
    const hxVec3 momentum = body.CurrentState().motion.linearMomentum;
    body.Simulate(0, 0);
    EXPECT_EQ(body.CurrentState().motion.linearMomentum, momentum);
    // A bound body follows its master and reports no move when it stays.
    body.Simulate(STEP_MSEC, 0);
    EXPECT_FALSE(body.Simulate(STEP_MSEC, 0));
    body.NotePushed(0);
    EXPECT_EQ(body.PushedLinearVelocity(), hxVec3(0, 0, 0));
    body.AttachToMaster(nullptr, false);

    // A push of 16 units over 16 ms adds 1000 units a second.
    body.StashState();
    body.ShiftBy(hxVec3(16, 0, 0));
    body.NotePushed(16);
    EXPECT_NEAR(body.PushedLinearVelocity().x, 1000.0f, 1e-2f);
    EXPECT_EQ(body.PushedAngularVelocity(), hxVec3(0, 0, 0));
}

TEST_F(PhysicsRigidBodyTest, HugeMomentaPackAsTheLargestSmallFloat) {
    LoadFloor();
    hxPhysics_RigidBody& sent = MakeBody(Box(8), hxVec3(1.5f, -2, 300), hxVec3(0, 0, 0));
    // Past the 8/7 range (whose exponent reaches 2^127) a momentum packs as the largest code.
    const float huge = 3.4e38f;
    sent.AssignLinearVelocity(hxVec3(huge / sent.MassOf(), -huge / sent.MassOf(), 3.0f));
    sent.AssignAngularVelocity(hxVec3(0, 0, 0));
    const int largest = (1 << 14) - 1;
    EXPECT_EQ(hxMath::FloatToBits(sent.CurrentState().motion.linearMomentum.x, 8, 7), largest);
    // 1e30 lies inside the range: it travels to within the 7 mantissa bits.
    EXPECT_NEAR(hxMath::BitsToFloat(hxMath::FloatToBits(1e30f, 8, 7), 8, 7), 1e30f, 1e30f / 128.0f);

    hxPhysics_RigidBody received;
    SnapshotRoundTrip(sent, received);   // no clip model: nothing is linked
    const float top = hxMath::BitsToFloat(largest, 8, 7);
    EXPECT_EQ(received.CurrentState().motion.linearMomentum.x, top);
    EXPECT_EQ(received.CurrentState().motion.linearMomentum.y, -top);
    EXPECT_EQ(received.OriginOf(0), sent.OriginOf(0));
    EXPECT_EQ(received.CurrentState().restTime, sent.CurrentState().restTime);
    EXPECT_EQ(received.CurrentState().localOrigin, sent.CurrentState().localOrigin);
}

// Bits a body's snapshot takes in a delta message without a base.
int SnapshotBits(const hxPhysics_RigidBody& body) {
    SnapshotPipe pipe;
    body.PackSnapshot(pipe.Writer());
    return pipe.BitsWritten();
}

TEST_F(PhysicsRigidBodyTest, UnchangedDeltaFieldsCostOneBitAndTheAngularPushStays) {
    LoadFloor();
    hxPhysics_RigidBody& body = MakeBody(Box(8), hxVec3(5, 6, 100), hxVec3(0, 0, 0));
    // Placed and unbound: the local pose is the world pose; no push, force or torque.
    const int quiet = SnapshotBits(body);
    body.ShiftBy(hxVec3(0, 0, 0));
    body.ApplyForceAt(0, body.CenterOfMassWorld(), hxVec3(0, 0, 3));
    // One force component now differs from its zero: its 16 bits come on top.
    EXPECT_EQ(SnapshotBits(body), quiet + 16);

    hxPhysics_RigidBody& reader = MakeBody(Box(8), hxVec3(0, 0, 200), hxVec3(0, 0, 0));
    reader.StashState();
    reader.TurnBy(hxRotation(reader.OriginOf(0), hxVec3(0, 0, 1), 16.0f));
    reader.NotePushed(16);
    const hxVec3 spin = reader.PushedAngularVelocity();
    ASSERT_NE(spin, hxVec3(0, 0, 0));
    SnapshotRoundTrip(body, reader);
    EXPECT_EQ(reader.PushedAngularVelocity(), spin);
    EXPECT_EQ(reader.OriginOf(0), body.OriginOf(0));
    EXPECT_EQ(reader.ClipModelAt(0)->origin, body.OriginOf(0));   // relinked where it was sent
    EXPECT_NEAR(reader.CurrentState().externalForce.z, 3.0f, 3.0f / 128.0f);
}

TEST_F(PhysicsRigidBodyTest, SaveAndRestoreAreExact) {
    LoadFloor();
    hxPhysics_RigidBody& body = MakeBody(Box(8), hxVec3(3, 4, 100), hxVec3(0, 0, -800));
    body.AssignFriction(0.1f, 0.2f, 0.3f);
    body.AssignBounciness(0.9f);
    body.AssignAngularVelocity(hxVec3(0.5f, 0, 1));
    for (int n = 0; n < 5; n++) body.Simulate(STEP_MSEC, 0);
    body.StashState();
    body.ApplyForceAt(0, hxVec3(0, 0, 0), hxVec3(1, 2, 3));
    body.RequestDropToFloor();
    body.IgnoreImpacts();
    std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& s) { body.Save(&s); });

    hxPhysics_RigidBody restored;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& r) { restored.Restore(&r); }));
    ExpectSameState(restored.CurrentState(), body.CurrentState());
    ExpectSameState(restored.SavedState(), body.SavedState());
    EXPECT_EQ(restored.MassOf(), body.MassOf());
    EXPECT_EQ(restored.InverseMass(), body.InverseMass());
    EXPECT_EQ(restored.CenterOfMass(), body.CenterOfMass());
    EXPECT_EQ(restored.InertiaTensor(), body.InertiaTensor());
    EXPECT_EQ(restored.InverseInertiaTensor(), body.InverseInertiaTensor());
    EXPECT_EQ(restored.LinearFriction(), 0.1f);
    EXPECT_EQ(restored.AngularFriction(), 0.2f);
    EXPECT_EQ(restored.ContactFriction(), 0.3f);
    EXPECT_TRUE(restored.SolidTestPending());
    EXPECT_FALSE(restored.ContactsIgnored());
    ASSERT_NE(restored.ClipModelAt(0), nullptr);
    EXPECT_EQ(restored.ClipModelAt(0)->bounds, body.ClipModelAt(0)->bounds);
    EXPECT_TRUE(restored.DropToFloorRequested());
    EXPECT_TRUE(restored.ImpactsIgnored());
    EXPECT_EQ(restored.Bounciness(), 0.9f);
    EXPECT_EQ(restored.CurrentState().externalForce, hxVec3(1, 2, 3));
    EXPECT_EQ(restored.SavedState().motion.angularMomentum, body.SavedState().motion.angularMomentum);
    // A record cut short is refused and changes nothing.
    bytes.resize(bytes.size() - 3);
    EXPECT_FALSE(RestoredRecord(bytes, [&](hxRestoreGame& r) { body.Restore(&r); }));
    EXPECT_TRUE(body.DropToFloorRequested());
}

TEST_F(PhysicsRigidBodyTest, AVehicleMonsterLandsLevelWithItsYaw) {
    LoadFloor();
    auto& truck = MakeBody<wzPhysics_VehicleMonster>(Box(8), hxVec3(0, 0, 20), hxVec3(0, 0, -800),
                                                     hxAngles(20, 35, 15).ToMat3());
    bool moved = false;
    for (int n = 0; n < 100; n++) {
        gameLocal.gameTime += STEP_MSEC;
        if (!truck.Simulate(STEP_MSEC, gameLocal.gameTime)) continue;
        moved = true;
        const hxAngles a = truck.AxisOf(0).ToAngles();
        ASSERT_NEAR(a.pitch, 0.0f, 1e-4f) << n;
        ASSERT_NEAR(a.roll, 0.0f, 1e-4f) << n;
        // Tipping about a horizontal axis turns the forward vector a little (by the square of the
        // tilt each step), nothing more.
        ASSERT_NEAR(a.yaw, 35.0f, 2.0f) << n;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(truck.IsResting());
    EXPECT_LT(truck.OriginOf(0).z, 9.0f);   // level on the floor
    // Resting, it is not touched.
    const hxMat3 axis = truck.AxisOf(0);
    EXPECT_FALSE(truck.Simulate(STEP_MSEC, gameLocal.gameTime));
    EXPECT_EQ(truck.AxisOf(0), axis);

    // Its own gravity drives the fall; down stays the world's.
    gameLocal.gravity = hxVec3(0, 0, -800);
    truck.AssignGravity(hxVec3(0, 0, -2000));
    EXPECT_EQ(truck.GravityVector(), hxVec3(0, 0, -2000));
    EXPECT_EQ(truck.GravityDirection(), hxVec3(0, 0, -1));
    gameLocal.gravity = hxVec3(0, 0, 0);
    truck.AssignGravity(hxVec3(0, 0, -2000));
    EXPECT_EQ(truck.GravityDirection(), hxVec3(0, 0, 0));
}

}  // namespace
