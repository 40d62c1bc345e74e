// Rigid bodies and gravity areas: a body inside a weightless area floats, one in an area of its
// own gravity falls along it, and one that leaves the area takes the world's gravity again, while
// a body outside every area keeps the gravity it was given.
#include "matchmod/mapents/GravityArea.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <memory>

namespace {

constexpr int STEP_MSEC = 16;

// Two rooms side by side, split at x = 0 and closed to gravity between them; outside |x| < 1000
// lies the void.
class TwoRoomWorld : public hxRenderWorld {
public:
    int NumAreas() const override { return 2; }
    int PointInArea(const hxVec3& point) const override {
        if (point.x <= -1000.0f || point.x >= 1000.0f) return -1;
        return point.x < 0.0f ? 0 : 1;
    }
    bool AreAreasConnected(int a, int b, int) const override { return a >= 0 && a == b; }
};

class RigidBodyGravityAreaTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        gameLocal.renderWorld = &world;
        gameLocal.gravity.Set(0.0f, 0.0f, -1066.0f);
        // A tall world, a floor and a ceiling far off, with nothing in the way.
        LoadWorld({{hxVec3(-2048, -2048, -4096), hxVec3(2048, 2048, -4032)},
                   {hxVec3(-2048, -2048, 4032), hxVec3(2048, 2048, 4096)}});
    }
    void TearDown() override {
        body.reset();
        gameLocal.renderWorld = nullptr;
        ClipFixture::TearDown();
    }
    hxPhysics_RigidBody& Body(const hxVec3& origin, const hxVec3& gravity) {
        hxEntity* owner = Spawn<hxEntity>();
        body = std::make_unique<hxPhysics_RigidBody>();
        body->SetOwnerEntity(owner);
        owner->InstallPhysics(body.get());
        body->PlaceOrigin(origin);
        hxTraceModel trm;
        trm.SetupBox(hxBounds(hxVec3(-16, -16, -16), hxVec3(16, 16, 16)));
        body->SetClipModel(new hxClipModel(trm), 1.0f);
        body->AssignGravity(gravity);
        body->AssignFriction(0, 0, 0);
        return *body;
    }
    void Run(int steps) {
        for (int i = 0; i < steps; i++) {
            gameLocal.gameTime += STEP_MSEC;
            body->Simulate(STEP_MSEC, gameLocal.gameTime);
        }
    }
    TwoRoomWorld world;
    std::unique_ptr<hxPhysics_RigidBody> body;
};

TEST_F(RigidBodyGravityAreaTest, TheAreaAroundTheBodyGivesItsGravity) {
    Spawn<wzGravityArea_Static>({{"origin", "500 0 0"}, {"gravity", "0 0 0"}});
    Spawn<wzGravityArea_Static>({{"origin", "-500 0 0"}, {"gravity", "200 0 0"}});
    const hxVec3 given(0.0f, 0.0f, -300.0f);
    const struct {
        const char* name;
        hxVec3 origin;
        hxVec3 gravity;
    } cases[] = {
        {"weightless room", hxVec3(500, 0, 0), hxVec3(0, 0, 0)},
        {"sideways room", hxVec3(-500, 0, 0), hxVec3(200, 0, 0)},
        {"outside every area", hxVec3(1500, 0, 0), given},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxPhysics_RigidBody& b = Body(c.origin, given);
        Run(30);
        EXPECT_EQ(b.GravityVector(), c.gravity);
        const float t = 30 * STEP_MSEC * 0.001f;
        const hxVec3 moved = b.OriginOf(0) - c.origin;
        // Half g t² within the step error; nothing across it.
        EXPECT_NEAR(moved * c.gravity, 0.5f * c.gravity.LengthSqr() * t * t, 0.1f * c.gravity.LengthSqr() * t * t + 0.01f);
        if (c.gravity.LengthSqr() == 0.0f) {
            EXPECT_LT(moved.Length(), 0.01f);
        }
    }
}

TEST_F(RigidBodyGravityAreaTest, LeavingTheAreaTheBodyTakesTheWorldGravityAgain) {
    Spawn<wzGravityArea_Static>({{"origin", "500 0 0"}, {"gravity", "0 0 0"}});
    hxPhysics_RigidBody& b = Body(hxVec3(20, 0, 0), gameLocal.GetGravity());
    b.AssignLinearVelocity(hxVec3(-400, 0, 0));
    Run(1);
    EXPECT_EQ(b.GravityVector(), hxVec3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(b.OriginOf(0).z, 0.0f, 1e-3f);
    Run(10);
    ASSERT_LT(b.OriginOf(0).x, 0.0f);
    EXPECT_EQ(b.GravityVector(), gameLocal.GetGravity());
    EXPECT_LT(b.OriginOf(0).z, -1.0f);
}

}  // namespace
