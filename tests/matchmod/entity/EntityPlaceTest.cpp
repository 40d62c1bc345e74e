// Placement: the position events of bound and unbound entities, the master frames of plain,
// joint and body binds with the conversions through them, the actor's view axis, the render
// transform with a visual offset, velocities in world terms, and the spawn position restored.
#include "baselib/math/Angles.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/physics/Physics_Actor.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "tests/support/AFFigures.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestRenderModel.h"

#include <string>
#include "tests/support/TestSkeleton.h"

namespace {

// An entity drawn a fixed offset away from its physics.
class OffsetThing : public hxEntity {
    HX_CLASS_PROTOTYPE(OffsetThing)

public:
    void Spawn() {}
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override {
        origin = hxVec3(1, 0, 0);
        axis = hxAngles(0, 90, 0).ToMat3();
        return true;
    }
};

HX_CLASS_DECLARATION(hxEntity, OffsetThing)

// An actor on actor physics, and an entity carrying an animator.
class WalkingActor : public hxActor {
    HX_CLASS_PROTOTYPE(WalkingActor)

public:
    void Spawn() {
        walk.SetOwnerEntity(this);
        InstallPhysics(&walk);
    }
    hxPhysics_Actor walk;
};

HX_CLASS_DECLARATION(hxActor, WalkingActor)

class Puppet : public hxEntity {
    HX_CLASS_PROTOTYPE(Puppet)

public:
    void Spawn() {}
    hxAnimator* AnimatorOf() override { return &animator; }
    hxAnimator animator;
};

HX_CLASS_DECLARATION(hxEntity, Puppet)

// Within a rounding error of the rotations.
void ExpectNear(const hxVec3& a, const hxVec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

using EntityPlaceTest = EntityFixture;

TEST_F(EntityPlaceTest, OriginEventsDifferOnlyForBoundEntities) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    hxEntity* loose = Thing({{"name", "loose"}});
    hxEntity* rider = Thing({{"name", "rider"}});
    rider->AttachTo(master, true);

    loose->ProcessEvent(&EV_SetWorldOrigin, hxVec3(5, 6, 7));
    loose->ProcessEvent(&EV_GetOrigin);
    EXPECT_EQ(ReturnedVector(), hxVec3(5, 6, 7));
    loose->ProcessEvent(&EV_SetOrigin, hxVec3(1, 2, 3));
    loose->ProcessEvent(&EV_GetWorldOrigin);
    EXPECT_EQ(ReturnedVector(), hxVec3(1, 2, 3));

    // Bound: setOrigin is master-local, setWorldOrigin world.
    rider->ProcessEvent(&EV_SetOrigin, hxVec3(10, 0, 0));
    rider->ProcessEvent(&EV_GetWorldOrigin);
    EXPECT_EQ(ReturnedVector(), hxVec3(110, 0, 0));
    rider->ProcessEvent(&EV_GetOrigin);
    EXPECT_EQ(ReturnedVector(), hxVec3(10, 0, 0));
    rider->ProcessEvent(&EV_SetWorldOrigin, hxVec3(130, 0, 0));
    rider->ProcessEvent(&EV_GetOrigin);
    EXPECT_EQ(ReturnedVector(), hxVec3(30, 0, 0));
    EXPECT_EQ(rider->renderEntity.origin, hxVec3(130, 0, 0));
}

TEST_F(EntityPlaceTest, ConversionsGoThroughTheMastersFrame) {
    hxEntity* master = Thing({{"name", "master"}, {"angle", "90"}});
    hxEntity* rider = Thing({{"name", "rider"}});
    // Unbound, nothing changes.
    EXPECT_EQ(rider->WorldToMasterLocal(hxVec3(0, 10, 0)), hxVec3(0, 10, 0));
    EXPECT_EQ(rider->MasterLocalVectorToWorld(hxVec3(1, 2, 3)), hxVec3(1, 2, 3));
    hxVec3 origin;
    hxMat3 axis;
    EXPECT_FALSE(rider->MasterFrame(origin, axis));
    EXPECT_EQ(axis, hxMat3::IDENTITY);

    rider->AttachTo(master, true);
    ExpectNear(rider->WorldToMasterLocal(hxVec3(0, 10, 0)), hxVec3(10, 0, 0));
    ExpectNear(rider->MasterPointToWorld(hxVec3(10, 0, 0)), hxVec3(0, 10, 0));
    ExpectNear(rider->WorldVectorToMasterLocal(hxVec3(0, 1, 0)), hxVec3(1, 0, 0));
    ExpectNear(rider->MasterLocalVectorToWorld(hxVec3(1, 0, 0)), hxVec3(0, 1, 0));
}

TEST_F(EntityPlaceTest, JointAndBodyBindsLiveInTheirFrames) {
    Puppet* puppet = Spawn<Puppet>({{"name", "puppet"}, {"origin", "0 0 50"}});
    const hxTestSkeleton skeleton({{"root", -1}, {"hand", 0, {0, 5, 0}}});
    skeleton.Bind(puppet->animator);
    hxEntity* held = Thing({{"name", "held"}});
    held->BindToJoint(puppet, "hand", true);
    EXPECT_EQ(held->bindJoint, 1);
    hxVec3 origin;
    hxMat3 axis;
    ASSERT_TRUE(held->MasterFrame(origin, axis));
    EXPECT_EQ(origin, hxVec3(0, 5, 50));
    // A joint the model lacks makes it a plain bind, with a warning.
    TestCommon().Clear();
    held->BindToJoint(puppet, "foot", true);
    EXPECT_EQ(held->bindJoint, -1);
    EXPECT_EQ(TestCommon().warnings.size(), 1u);

    // A joint bind whose master has no animator has no frame.
    hxEntity* plain = Thing({{"name", "plain"}, {"origin", "7 0 0"}});
    held->AttachToJointHandle(plain, 3, true);
    EXPECT_FALSE(held->MasterFrame(origin, axis));

    // Body binds: the body's pose; a negative index the master's render frame; an index beyond
    // the figure's bodies the figure's answer, origin zero.
    hxAFEntity_Base* figure = Spawn<hxAFEntity_Base>({{"name", "figure"}, {"origin", "0 0 9"}});
    figure->GetAF()->AddBodyOnJoint(BoxBody("torso"), 0);
    figure->GetAFPhysics()->GetBody(0)->current->worldOrigin = hxVec3(3, 3, 3);
    figure->GetAFPhysics()->SetOwnerEntity(figure);
    figure->InstallPhysics(figure->GetAFPhysics());
    const struct {
        int body;
        hxVec3 origin;
    } cases[] = {{0, hxVec3(3, 3, 3)}, {-2, hxVec3(0, 0, 9)}, {5, hxVec3(0, 0, 0)}};
    for (const auto& c : cases) {
        held->BindToBody(figure, c.body, true);
        ASSERT_TRUE(held->MasterFrame(origin, axis)) << c.body;
        EXPECT_EQ(origin, c.origin) << c.body;
    }
    held->Detach();
    figure->InstallPhysics(nullptr);
}

TEST_F(EntityPlaceTest, AnActorKeepsItsOrientationAsItsView) {
    WalkingActor* actor = Spawn<WalkingActor>({{"name", "walker"}});
    const hxMat3 turned = hxAngles(0, 45, 0).ToMat3();
    actor->OrientTo(turned);
    EXPECT_EQ(actor->viewAxis, turned);
    EXPECT_EQ(actor->physics->AxisOf(0), hxMat3::IDENTITY);
    // Any other physics takes the axis.
    hxEntity* crate = Thing({{"name", "crate"}});
    crate->OrientToAngles(hxAngles(0, 45, 0));
    EXPECT_EQ(crate->physics->AxisOf(0), turned);
    EXPECT_EQ(crate->renderEntity.axis, turned);
}

TEST_F(EntityPlaceTest, TheRenderTransformTakesTheVisualOffset) {
    OffsetThing* thing = Spawn<OffsetThing>({{"origin", "10 0 0"}});
    // The offset's axis turns by 90 degrees, and the offset is along the turned axis.
    ExpectNear(thing->renderEntity.origin, hxVec3(10, 1, 0));
    ExpectNear(thing->renderEntity.axis[0], hxVec3(0, 1, 0));
    hxVec3 point(0, 0, 0);
    hxMat3 axis = hxMat3::IDENTITY;
    thing->ModelToWorld(point, axis);
    ExpectNear(point, hxVec3(10, 1, 0));
}

TEST_F(EntityPlaceTest, FacingAnglesAreThePhysicsForwardRow) {
    const struct {
        hxMat3 axis;
        float pitch;
        float yaw;
    } cases[] = {
        {hxMat3(0, 0, 1, 0, 1, 0, -1, 0, 0), -90.0f, 0.0f},   // facing straight up
        {hxAngles(0, 30, 20).ToMat3(), 0.0f, 30.0f},
    };
    for (const auto& c : cases) {
        hxEntity* e = Thing({});
        e->OrientTo(c.axis);
        const hxAngles facing = e->FacingAngles();
        EXPECT_NEAR(facing.pitch, c.pitch, 1e-3f);
        EXPECT_NEAR(facing.yaw, c.yaw, 1e-3f);
        EXPECT_EQ(facing.roll, 0.0f);
        delete e;
    }
}

TEST_F(EntityPlaceTest, ABoundEntitysVelocityAddsItsMasters) {
    hxEntity* master = Thing({{"name", "master"}});
    hxPhysics_RigidBody body;
    body.SetOwnerEntity(master);
    master->InstallPhysics(&body);
    body.AssignLinearVelocity(hxVec3(1, 0, 0));
    body.AssignAngularVelocity(hxVec3(0, 0, 2));
    hxEntity* rider = Thing({{"name", "rider"}, {"origin", "0 3 0"}});
    rider->AttachTo(master, true);
    hxVec3 linear;
    hxVec3 angular;
    rider->WorldVelocities(linear, angular);
    // The master's (1, 0, 0) plus its spin (0, 0, 2) crossed with the arm (0, 3, 0).
    EXPECT_EQ(linear, hxVec3(-5, 0, 0));
    EXPECT_EQ(angular, hxVec3(0, 0, 0));
    rider->Detach();
    master->InstallPhysics(nullptr);
}

TEST_F(EntityPlaceTest, RestorePositionGoesBackToTheSpawnPlaceAndWarnsForCarriedMovers) {
    hxEntity* plain = Thing({{"origin", "4 5 6"}});
    plain->OrientToAngles(hxAngles(0, 80, 0));
    plain->PlaceAt(hxVec3(0, 0, 0));
    plain->ProcessEvent(&EV_RestorePosition);
    EXPECT_EQ(plain->physics->OriginOf(0), hxVec3(4, 5, 6));
    EXPECT_EQ(plain->physics->AxisOf(0), hxMat3::IDENTITY);   // no rotation or angle: yaw 0

    hxEntity* turned = Thing({{"name", "carrier"}, {"angle", "90"}});
    turned->OrientTo(hxMat3::IDENTITY);
    hxEntity* door = Thing({{"name", "door"}});
    hxPhysics_Parametric pusher;
    pusher.SetOwnerEntity(door);
    pusher.AssignPusher(1);
    door->InstallPhysics(&pusher);
    door->AttachTo(turned, true);
    TestCommon().Clear();
    turned->ProcessEvent(&EV_RestorePosition);
    ExpectNear(turned->physics->AxisOf(0)[0], hxVec3(0, 1, 0));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "teleported 'carrier' which has the pushing mover 'door' bound to it\n");
    door->Detach();
    door->InstallPhysics(nullptr);
}

}  // namespace
