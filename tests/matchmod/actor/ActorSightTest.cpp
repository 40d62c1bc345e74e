// What an actor sees: the field of view with its close cone, the enemy list's script queries and
// their errors, and leaving a vehicle seat.
#include "matchmod/script/Event.h"
#include "matchmod/game/GameCvars.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/EngineRecorders.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

// Spawns real actors into the test game, sets their state by hand and checks what their sight,
// seat and eye-point calls answer. AtAngle turns a yaw and a distance into a point around the
// world origin, measured from +x, the way an actor spawned without keys faces. Several tests run a
// table of cases against one actor or a fresh one. The seat test drives the shared game clock and
// event queue itself, so delayed exits happen only as it advances them. The arrow test swaps in a
// recording render world and puts the global state it changed back at the end.
hxVec3 AtAngle(float degrees, float distance, float height = 0.0f) {
    const float r = degrees * hxMath::PI / 180.0f;
    return hxVec3(std::cos(r) * distance, std::sin(r) * distance, height);
}

class ActorSightTest : public ActorFixture {};

TEST_F(ActorSightTest, TheFieldOfViewIgnoresHeightAndTheCloseConeAppliesToExplicitAngles) {
    hxActor* actor = SpawnActor();
    hxActor* blind = SpawnActor({{"name", "all_seeing"}, {"fov", "0"}});
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(blind, nullptr);
    // The default cone is 90 degrees, so its edge lies at 45: 44 is in and 46 is out. At 300 along
    // and 200 up, the 3D cosine for 44 degrees would be about 0.60, under cos 45 = 0.71, so that
    // case passes only if height is dropped. With fov 90 given, a point within 180 units is tested
    // against the 200 degree close cone: 99 is inside its half of 100, 180 is not. A fov of -1
    // means the actor's own cone, without the close one.
    const struct {
        float degrees, distance, height, fov;
        bool inView;
    } cases[] = {
        {44, 300, 0, -1, true},   {46, 300, 0, -1, false}, {44, 300, 200, -1, true}, {-44, 300, -90, -1, true},
        {99, 100, 0, 90, true},   {180, 100, 0, 90, false}, {99, 300, 0, 90, false},  {99, 100, 0, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actor->PointInFieldOfView(AtAngle(c.degrees, c.distance, c.height), c.fov), c.inView)
            << c.degrees << " " << c.distance << " " << c.fov;
        // A "fov" key of 0 means no limit, so even the point straight behind is seen.
        EXPECT_TRUE(blind->PointInFieldOfView(AtAngle(c.degrees, c.distance, c.height)));
    }
}

TEST_F(ActorSightTest, NextEnemyStartsAtTheGivenEnemyAndSkipsHiddenOnes) {
    hxActor* actor = SpawnActor();
    hxActor* hidden = SpawnActor({{"name", "hidden"}, {"origin", "10 0 0"}});
    hxActor* seen = SpawnActor({{"name", "seen"}, {"origin", "500 0 0"}});
    hxActor* stranger = SpawnActor({{"name", "stranger"}});
    hxEntity* thing = Thing({{"name", "crate"}});
    ASSERT_TRUE(actor && hidden && seen && stranger && thing);
    // The hidden enemy is first in the list and nearer, 10 units against 500, so an answer of
    // "seen" below proves that hidden ones are skipped.
    actor->AddEnemy(hidden);
    actor->AddEnemy(seen);
    hidden->Conceal();
    EXPECT_EQ(actor->NextVisibleEnemy(nullptr), seen);
    EXPECT_EQ(actor->NextVisibleEnemy(hidden), seen);
    // The search includes the enemy it starts from; passing the actor itself, like null, starts at
    // the head of the list.
    EXPECT_EQ(actor->NextVisibleEnemy(seen), seen);
    EXPECT_EQ(actor->NextVisibleEnemy(actor), seen);
    EXPECT_EQ(actor->ClosestEnemyToPoint(hxVec3(0, 0, 0)), seen);
    EXPECT_TRUE(actor->HasVisibleEnemies());
    // An actor outside the list and an entity that is no actor end in different errors.
    EXPECT_EQ(ErrorOf([&] { actor->NextVisibleEnemy(stranger); }), "'stranger' is not in 'walker' enemy list");
    EXPECT_EQ(ErrorOf([&] { actor->NextVisibleEnemy(thing); }), "'crate' cannot be an enemy");
    seen->Conceal();
    EXPECT_EQ(actor->ClosestEnemyToPoint(hxVec3(0, 0, 0)), nullptr);
    EXPECT_EQ(actor->NextVisibleEnemy(nullptr), nullptr);
    EXPECT_FALSE(actor->HasVisibleEnemies());
    // An enemy that goes leaves the list it was in.
    delete hidden;
    EXPECT_EQ(actor->enemyList.Num(), 1);
}

TEST_F(ActorSightTest, LeavingAVehicle) {
    hxEntity* vehicle = Thing({{"name", "buggy"}, {"exit_vehicle_delay", "500"}});
    ASSERT_NE(vehicle, nullptr);
    // The clock runs on from case to case; only the time since each exit event matters.
    gameLocal.gameTime = 1000;
    const struct {
        int health;
        bool locked;
        int force;
        bool seatedAtOnce;
        bool seatedLater;
    } cases[] = {
        {0, false, 0, false, false},   // dead: at once, forced
        {100, false, 0, true, true},   // no exit place, no force: stays
        {100, false, 1, true, false},  // forced after the vehicle's delay
        {100, true, 1, true, false},   // forced out of a locked vehicle
    };
    for (const auto& c : cases) {
        hxActor* actor = SpawnActor({{"origin", "40 8 0"}});
        ASSERT_NE(actor, nullptr);
        actor->health = c.health;
        actor->vehicleSeat.seated = true;
        actor->vehicleSeat.vehicle.Set(vehicle);
        actor->vehicleSeat.locked = c.locked;
        actor->Event_ExitVehicle(c.force);
        EXPECT_EQ(actor->vehicleSeat.IsInVehicle(), c.seatedAtOnce) << c.health << c.force;
        // Six steps of 100 ms pass the 500 ms delay. The time has to move before the events are
        // serviced, or the pending exit would not be due yet.
        for (int t = 0; t < 600; t += 100) {
            gameLocal.gameTime += 100;
            hxEvent::ServiceEvents();
        }
        EXPECT_EQ(actor->vehicleSeat.IsInVehicle(), c.seatedLater) << c.health << c.force;
        if (!c.seatedLater) {
            // With no exit place, the actor is put 100 units back along x: 40 - 100 = -60, with y
            // and z kept.
            EXPECT_EQ(actor->physics->OriginOf(0), hxVec3(-60, 8, 0));
        }
        delete actor;
    }
}

TEST_F(ActorSightTest, ALockedVehicleKeepsAnActorThatIsNotForced) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    actor->vehicleSeat.seated = true;
    actor->vehicleSeat.locked = true;
    // With an exit at hand, the lock alone can refuse the unforced call.
    actor->vehicleSeat.hasExit = true;
    EXPECT_FALSE(actor->ExitVehicle(false));
    EXPECT_TRUE(actor->vehicleSeat.IsInVehicle());
    EXPECT_TRUE(actor->ExitVehicle(true));
    EXPECT_FALSE(actor->vehicleSeat.IsInVehicle());
    // Nobody is seated any more, so even a forced exit reports false.
    EXPECT_FALSE(actor->ExitVehicle(true));
}

}  // namespace

TEST_F(ActorSightTest, TheEyeAndChestFollowTheirJointsAndDrawArrowsUnderTheMoveDebug) {
    hxActor* actor = SpawnActor({{"joint_eyeOffset", "head"}, {"joint_chestOffset", "spine"}, {"origin", "10 20 0"}});
    ASSERT_NE(actor, nullptr);
    actor->health = 100;   // the dead draw no arrows
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    gameLocal.frameMsec = 16;

    const struct {
        bool debug;
        const char* filter;
        size_t arrows;
    } cases[] = {{false, "", 0}, {true, "", 2}, {true, "WALKER", 2}, {true, "someone_else", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        world.calls.clear();
        ai_debugMove.SetBool(c.debug);
        ai_debugFilterString.SetString(c.filter);
        // This call places the eye and chest offsets and draws the arrows, so it comes before both
        // checks.
        EXPECT_FALSE(actor->DriveJointControllers());
        // Each point is where its joint is now.
        for (const auto& [joint, point] : {std::pair{"head", actor->EyePoint()}, std::pair{"spine", actor->ChestPosition()}}) {
            hxVec3 at;
            hxMat3 axis;
            ASSERT_TRUE(actor->JointWorldTransform(actor->AnimatorOf()->FindJoint(joint), gameLocal.gameTime, at, axis));
            EXPECT_NEAR((point - at).Length(), 0.0f, 1e-3f) << joint;
        }
        EXPECT_EQ(world.calls.size(), c.arrows);
        if (c.arrows == 2) {
            const std::string eye = "arrow " + recorders::V4(hxVec4(1, 0, 0, 1)) + " | ";
            const std::string chest = "arrow " + recorders::V4(hxVec4(0.73f, 0.40f, 0.48f, 1)) + " | ";
            // rfind from position 0 can match only at the start, so these are prefix tests; the
            // eye's arrow is recorded before the chest's.
            EXPECT_EQ(world.calls[0].rfind(eye, 0), 0u) << world.calls[0];
            EXPECT_EQ(world.calls[1].rfind(chest, 0), 0u) << world.calls[1];
            // The 16 equals the frameMsec set above.
            EXPECT_NE(world.calls[0].find("| 4 16"), std::string::npos) << world.calls[0];
        }
    }
    ai_debugMove.SetBool(false);
    ai_debugFilterString.SetString("");
    // The recording world dies with this test, while TearDown still has actors to delete.
    gameLocal.renderWorld = savedWorld;
}

TEST_F(ActorSightTest, TheEyeHeightIsTheEyeOffsetsHeightWhereverTheOffsetCameFrom) {
    // From the key, and from the eye joint once the joint controllers have placed it.
    hxActor* keyed = SpawnActor({{"eye_height", "50"}});
    ASSERT_NE(keyed, nullptr);
    EXPECT_FLOAT_EQ(keyed->EyeHeight(), 50.0f);
    delete keyed;
    hxActor* jointed = SpawnActor({{"joint_eyeOffset", "head"}, {"origin", "10 20 0"}});
    ASSERT_NE(jointed, nullptr);
    jointed->health = 100;
    jointed->DriveJointControllers();
    const float height = jointed->EyePoint().z - jointed->physics->OriginOf(0).z;
    // Without this, an eye offset that was never placed would compare 0 with 0 and pass.
    ASSERT_GT(height, 1.0f);
    EXPECT_NEAR(jointed->EyeHeight(), height, 1e-3f);
}

TEST_F(ActorSightTest, TheCameraViewLooksFromTheEyesAlongTheViewAxis) {
    hxActor* actor = SpawnActor({{"eye_height", "50"}, {"origin", "10 20 0"}});
    ASSERT_NE(actor, nullptr);
    // A quarter turn keeps the expected axis apart from the identity, so a view that ignored
    // viewAxis would fail.
    actor->viewAxis = hxAngles(0, 90, 0).ToMat3();
    const hxRenderViewParms* view = actor->CameraViewOf();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewOrigin, actor->EyePoint());
    EXPECT_NE(view->viewOrigin, actor->physics->OriginOf(0));
    EXPECT_EQ(view->viewAxis, actor->viewAxis);
    EXPECT_EQ(view->time, gameLocal.gameTime);
}
