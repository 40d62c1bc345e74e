// The particle physics over a floor with a bouncy patch: the fall without a gravity direction,
// bounces, sliding on the ground, client entities that are never ground, water (and its bounded
// retries), the floor drop, a 0 ms push, the snapshot and the save record.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics_Particle.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cstdint>
#include <vector>

namespace {

constexpr float OFF = 0.25f;   // how far off a surface the clip world stops a shape
constexpr int STEP = 16;
constexpr float T = 0.016f;

// Counts the impacts the slide reports.
class CountingOwner : public hxEntity {
public:
    bool HandleImpactEx(const hxTrace& trace, const hxVec3& velocity, bool& stopped) override {
        impacts++;
        return hxEntity::HandleImpactEx(trace, velocity, stopped);
    }
    int impacts = 0;
};

class PhysicsParticleTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        materials.Define("textures/bounce", "{ solid bounce }");
        cmtest::MapText text;
        text.BeginEntity();
        text.Box(hxVec3(-512, -512, -16), hxVec3(512, 512, 0), cmtest::SOLID);
        text.Box(hxVec3(600, -100, -16), hxVec3(800, 100, 0), "textures/bounce");
        text.EndEntity();
        LoadWorldText(text);
        owner = Spawn<CountingOwner>();
    }

    // A 4-unit cube particle at the origin.
    void Place(wzPhysics_Particle& particle, const hxVec3& origin, const hxVec3& gravity = hxVec3(0, 0, -800)) {
        particle.SetOwnerEntity(owner);
        particle.AssignGravity(gravity);
        particle.SetClipModel(new hxClipModel(hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)), CONTENTS_BODY), 1.0f);
        particle.PlaceOrigin(origin);
    }
    // An entity whose own physics holds a box of the contents.
    hxEntity* Volume(const hxBounds& bounds, int contents, const char* number = nullptr) {
        hxEntity* entity = number != nullptr ? Spawn<hxEntity>({{"spawn_entnum", number}}) : Spawn<hxEntity>();
        entity->physics->SetClipModel(new hxClipModel(bounds, contents), 1.0f);
        entity->physics->PlaceOrigin(hxVec3(0, 0, 0));
        return entity;
    }

    CountingOwner* owner = nullptr;
};

TEST_F(PhysicsParticleTest, WithoutAGravityOfItsOwnItFallsButFindsNoGround) {
    gameLocal.gravity.Set(0, 0, -800);
    wzPhysics_Particle particle;
    EXPECT_EQ(particle.GravityDirection(), hxVec3(0, 0, 0));
    particle.SetOwnerEntity(owner);
    particle.SetClipModel(new hxClipModel(hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)), CONTENTS_BODY), 1.0f);
    particle.PlaceOrigin(hxVec3(0, 0, 2 + OFF));
    EXPECT_TRUE(particle.Simulate(STEP, STEP));
    EXPECT_FALSE(particle.CurrentState().onGround);
    EXPECT_NEAR(particle.LinearVelocityOf(0).z, -800.0f * T, 1e-4f);
    gameLocal.gravity.Set(0, 0, 0);
}

TEST_F(PhysicsParticleTest, BouncesKeepHalfTheVelocityOrSlideWhenAlmostDown) {
    struct Case {
        const char* what;
        float height;          // of the particle's bottom above the floor
        hxVec3 velocity;
        float bounciness;
        hxVec3 after;          // velocity after the step, gravity included
    };
    const float g = 800.0f * T;
    const Case cases[] = {
        {"from the air", 10.0f, hxVec3(300, 0, -1000), 0.5f, hxVec3(150, 0, 500 - g)},
        {"fully elastic", 10.0f, hxVec3(300, 0, -1000), 1.0f, hxVec3(300, 0, 1000 - g)},
        // Within the probe's reach it counts as on the ground: after the bounce the vertical part goes.
        {"almost down", OFF + 0.1f, hxVec3(300, 0, -1000), 0.5f, hxVec3(150, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wzPhysics_Particle particle;
        Place(particle, hxVec3(0, 0, 2 + c.height));
        particle.AssignBounciness(c.bounciness, true);
        particle.AssignLinearVelocity(c.velocity);
        EXPECT_TRUE(particle.Simulate(STEP, STEP));
        for (int i = 0; i < 3; i++) EXPECT_NEAR(particle.LinearVelocityOf(0)[i], c.after[i], 0.5f) << i;
        EXPECT_EQ(owner->impacts, 1);
        owner->impacts = 0;
    }
}

TEST_F(PhysicsParticleTest, ABounceSurfaceReflectsWithoutDampingAndBadBouncinessIsIgnored) {
    wzPhysics_Particle particle;
    Place(particle, hxVec3(700, 0, 12));
    particle.AssignBounciness(2.0f, true);
    EXPECT_EQ(particle.Bounciness(), 0.5f);
    particle.AssignBounciness(-0.1f, true);
    EXPECT_EQ(particle.Bounciness(), 0.5f);
    particle.AssignBounciness(0.0f, true);
    EXPECT_EQ(particle.Bounciness(), 0.0f);
    particle.AssignLinearVelocity(hxVec3(0, 0, -1000));
    particle.Simulate(STEP, STEP);
    EXPECT_NEAR(particle.LinearVelocityOf(0).z, 1000.0f - 800.0f * T, 0.5f);
}

TEST_F(PhysicsParticleTest, OnTheGroundSlowMovementStopsAndNoFrictionKeepsSpeed) {
    const struct {
        hxVec3 velocity;
        float friction;
        hxVec3 after;
    } cases[] = {
        {hxVec3(0.5f, 0.5f, 0), 0.0f, hxVec3(0, 0, 0)},
        {hxVec3(100, 0, 0), 0.0f, hxVec3(100, 0, 0)},
        {hxVec3(100, 0, 0), 10.0f, hxVec3(100 * (1 - 10 * T), 0, 0)},
    };
    for (const auto& c : cases) {
        wzPhysics_Particle particle;
        Place(particle, hxVec3(0, 0, 2 + OFF));
        particle.AssignFriction(0.6f, 0.6f, c.friction);
        particle.AssignLinearVelocity(c.velocity);
        particle.Simulate(STEP, STEP);
        EXPECT_TRUE(particle.CurrentState().onGround);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(particle.LinearVelocityOf(0)[i], c.after[i], 1e-3f) << i;
        // A body that does not move settles.
        EXPECT_EQ(particle.IsResting(), c.after == hxVec3(0, 0, 0));
    }
}

TEST_F(PhysicsParticleTest, AClientEntityIsNeverGround) {
    Volume(hxBounds(hxVec3(-50, -50, 0), hxVec3(50, 50, 10)), CONTENTS_SOLID, "5");
    wzPhysics_Particle particle;
    Place(particle, hxVec3(0, 0, 12 + OFF));
    particle.Simulate(STEP, STEP);
    EXPECT_FALSE(particle.CurrentState().onGround);
    // The same box under an ordinary entity number is.
    hxEntity* other = Volume(hxBounds(hxVec3(100, -50, 0), hxVec3(200, 50, 10)), CONTENTS_SOLID);
    ASSERT_GE(other->entityNumber, MAX_CLIENTS);
    wzPhysics_Particle onOther;
    Place(onOther, hxVec3(150, 0, 12 + OFF));
    onOther.Simulate(STEP, STEP);
    EXPECT_TRUE(onOther.CurrentState().onGround);
}

TEST_F(PhysicsParticleTest, WaterSlowsItOnceAndStopsItsBounces) {
    Volume(hxBounds(hxVec3(-50, -50, 0), hxVec3(50, 50, 20)), CONTENTS_WATER);
    wzPhysics_Particle particle;
    Place(particle, hxVec3(0, 0, 30));
    particle.AssignClipMask(CONTENTS_SOLID | CONTENTS_WATER);
    particle.AssignLinearVelocity(hxVec3(0, 0, -1000));
    particle.Simulate(STEP, STEP);
    EXPECT_TRUE(particle.IsInLiquid());
    EXPECT_EQ(particle.ClipMaskOf(-1), CONTENTS_SOLID);
    EXPECT_NEAR(particle.LinearVelocityOf(0).z, -1000.0f * 0.4f - 800.0f * T, 0.5f);
    EXPECT_EQ(owner->impacts, 1);
    // From then on it passes through the water and no longer bounces off the floor.
    for (int i = 2; i <= 6; i++) particle.Simulate(STEP, i * STEP);
    EXPECT_NEAR(particle.OriginOf(0).z, 2 + OFF, 0.1f);
    EXPECT_LE(particle.LinearVelocityOf(0).z, 0.0f);
    EXPECT_GE(owner->impacts, 2);
}

// The inner faces of two slabs leaning 30 degrees outwards meet in a crease along x.
hxMat3 Lean(float sign) {
    const float s = 0.5f * sign;
    const float c = 0.8660254f;
    return hxMat3(1, 0, 0, 0, c, -s, 0, s, c);
}

TEST_F(PhysicsParticleTest, WaterHitsAreRetriedAtMostThreeTimes) {
    // Water mixed with solid stays in the mask; in the crease the slide hits one face, then the
    // other, then the first again, without end.
    for (float sign : {1.0f, -1.0f}) {
        hxEntity* slab = Spawn<hxEntity>();
        slab->physics->SetClipModel(
            new hxClipModel(hxBounds(hxVec3(-50, -2, 0), hxVec3(50, 2, 60)), CONTENTS_WATER | CONTENTS_SOLID), 1.0f);
        slab->physics->PlaceAxis(Lean(sign));
        slab->physics->PlaceOrigin(hxVec3(0, 3 * sign, 0));
    }
    wzPhysics_Particle particle;
    Place(particle, hxVec3(0, 10, 30), hxVec3(0, 0, 0));
    particle.AssignLinearVelocity(hxVec3(0, 0, -5000));
    particle.Simulate(STEP, STEP);
    EXPECT_EQ(owner->impacts, 1 + wzPhysics_Particle::MAX_WATER_RETRIES);
    EXPECT_TRUE(particle.IsInLiquid());
}

TEST_F(PhysicsParticleTest, DroppingToTheFloorSettlesThere) {
    wzPhysics_Particle particle;
    Place(particle, hxVec3(0, 0, 50));
    particle.DropToFloor();
    EXPECT_TRUE(particle.Simulate(STEP, STEP));
    EXPECT_NEAR(particle.OriginOf(0).z, 2 + OFF, 0.1f);
    EXPECT_FALSE(particle.IsResting());
    EXPECT_TRUE(particle.Simulate(STEP, 2 * STEP));
    EXPECT_TRUE(particle.IsResting());
    EXPECT_FALSE(particle.Simulate(STEP, 3 * STEP));
}

TEST_F(PhysicsParticleTest, PushesAndZeroSteps) {
    wzPhysics_Particle particle;
    Place(particle, hxVec3(0, 0, 100));
    EXPECT_FALSE(particle.Simulate(0, 0));
    particle.StashState();
    particle.ShiftBy(hxVec3(2, 0, 0));
    particle.NotePushed(20);
    EXPECT_NEAR(particle.PushedLinearVelocity().x, 100.0f, 1e-3f);
    particle.NotePushed(0);   // assigned, never divided by zero
    EXPECT_NEAR(particle.PushedLinearVelocity().x, 100.0f, 1e-3f);
}

// Packs one body's snapshot and unpacks it into another; the number of bits written.
int RoundTrip(const wzPhysics_Particle& from, wzPhysics_Particle& to) {
    return SnapshotRoundTrip(from, to, 256);
}

TEST_F(PhysicsParticleTest, TheSnapshotCarriesTheLocalPoseOnlyWhileBound) {
    hxEntity* master = Spawn<hxEntity>();
    master->PlaceAt(hxVec3(10, 0, 0));
    wzPhysics_Particle particle;
    Place(particle, hxVec3(1.5f, 2.5f, 40));
    particle.AssignLinearVelocity(hxVec3(3, -4, 5));
    wzPhysics_Particle plain;
    const int unboundBits = RoundTrip(particle, plain);
    EXPECT_EQ(plain.CurrentState().origin, particle.CurrentState().origin);
    owner->AttachTo(master, false);
    particle.AttachToMaster(master, false);
    ASSERT_TRUE(particle.IsBound());
    wzPhysics_Particle back;
    const int boundBits = RoundTrip(particle, back);
    // Three quaternion values and the local origin's deltas: x differs from the origin's.
    EXPECT_EQ(boundBits - unboundBits, 3 * 32 + 33 + 1 + 1);
    EXPECT_EQ(back.CurrentState().origin, particle.CurrentState().origin);
    EXPECT_EQ(back.CurrentState().velocity, particle.CurrentState().velocity);
    EXPECT_EQ(back.CurrentState().localOrigin, hxVec3(-8.5f, 2.5f, 40));
    EXPECT_FALSE(back.IsBound());   // reading does not bind
    EXPECT_EQ(plain.CurrentState().localOrigin, hxVec3(0, 0, 0));
}

TEST_F(PhysicsParticleTest, TheSaveRecordRoundTripsAndAShortOneChangesNothing) {
    wzPhysics_Particle particle;
    Place(particle, hxVec3(5, 6, 70));
    particle.AssignFriction(0.1f, 0.2f, 0.3f);
    particle.AssignBounciness(0.75f, false);
    particle.AssignLinearVelocity(hxVec3(1, 2, 3));
    particle.DropToFloor();
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { particle.Save(&save); });

    wzPhysics_Particle back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.Bounciness(), 0.75f);
    EXPECT_EQ(back.LinearVelocityOf(0), hxVec3(1, 2, 3));
    ASSERT_NE(back.ClipModelAt(0), nullptr);
    EXPECT_EQ(back.ClipModelAt(0)->bounds, particle.ClipModelAt(0)->bounds);
    EXPECT_EQ(back.OriginOf(0), hxVec3(5, 6, 70));

    wzPhysics_Particle untouched;
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
                                [&](hxRestoreGame& restore) { untouched.Restore(&restore); }));
    EXPECT_EQ(untouched.Bounciness(), 0.5f);
    EXPECT_EQ(untouched.ClipModelAt(0), nullptr);
}

}  // namespace
