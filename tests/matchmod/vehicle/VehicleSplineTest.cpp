// The spline vehicle: its spawn keys, the path it attaches, the driver's input as a direction
// along the curve (the strafe sign included), and its save record.
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/vehicle/VehicleSpline.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes a point count of 5 and then five points evenly spaced along +x. Dividing by 4 puts the
// last point exactly at the length: 512 gives x of 0, 128, 256, 384 and 512.
std::string Straight(float length) {
    std::string text = "5 (";
    for (int i = 0; i < 5; i++) text += " ( " + std::to_string(length * float(i) / 4.0f) + " 0 0 )";
    return text + " )";
}

class VehicleSplineTest : public ActorFixture {
protected:
    // The empty position def gives the vehicles from Make a seat without parts. The frame length
    // matches the 16 ms that Frame adds to the clock.
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 1000;
    }
    hxSplinePath* Path(const char* name) {
        const std::string curve = Straight(512.0f);
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", "0 0 0");
        gameLocal.spawnArgs.Set("curve_CatmullRomSpline", curve.c_str());
        return Spawn<hxSplinePath>();
    }
    // The caller's keys go in last, after the defaults. The entity named by "spline_path" need not
    // exist yet, since its lookup waits in the event queue; a test that wants the path attached
    // has to call ServiceEvents after this.
    wzVehicleSpline* Make(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", "0 0 0");
        gameLocal.spawnArgs.Set("mins", "-8 -8 -8");
        gameLocal.spawnArgs.Set("maxs", "8 8 8");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        for (const auto& [key, value] : keys) gameLocal.spawnArgs.Set(key, value);
        return Spawn<wzVehicleSpline>();
    }
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", "0 300 0");
        return Spawn<hxActor>();
    }
    // Runs one 16 ms frame of this vehicle alone. previousTime takes the old time before the clock
    // moves, and queued events are not serviced here.
    static void Frame(wzVehicle* v) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        v->FrameUpdate();
    }
    // Writes the first seat's command directly, where it stays for later frames until written
    // again. The moves are stored in eight signed bits, so 127 is full input.
    static void Push(wzVehicle* v, int forward, int right) {
        v->Position(0).cmd.forwardmove = static_cast<int8_t>(forward);
        v->Position(0).cmd.rightmove = static_cast<int8_t>(right);
    }
};

TEST_F(VehicleSplineTest, SpawnKeysInstallTheSplinePhysicsAndPostSpawnAttachesThePath) {
    hxSplinePath* path = Path("track");
    wzVehicleSpline* v = Make("sv_1", {{"spline_path", "track"}, {"accel", "50"}, {"angle", "90"}});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->physics, &v->splinePhysics);
    EXPECT_NE(v->thinkFlags & TH_THINK, 0u);
    EXPECT_EQ(v->splinePhysics.GetAcceleration(), 50.0f);
    // Neither a deceleration nor a speed was given, so both are the vehicle's own 200, while the
    // acceleration follows its key.
    EXPECT_EQ(v->splinePhysics.GetDeceleration(), 200.0f);
    EXPECT_EQ(v->splineSpeed, 200.0f);
    EXPECT_EQ(v->strafeSign, 0.0f);
    EXPECT_EQ(v->splinePhysics.ContentsOf(-1), 1);
    EXPECT_EQ(v->splinePhysics.ClipMaskOf(-1), 0);
    // A yaw of 90 turns the view axis' forward onto +y.
    EXPECT_NEAR(v->viewAxis[0].y, 1.0f, 1e-4f);
    // Spawning has only queued the attachment: there is no path until the queue is serviced,
    // although the path entity already exists.
    EXPECT_EQ(v->splinePhysics.GetSplineEntity(), nullptr);
    hxEvent::ServiceEvents();
    EXPECT_EQ(v->splinePhysics.GetSplineEntity(), path);
    // Attaching leaves an ideal speed of 0.1, not 0. No frame has run yet, so the driver's input
    // has had no say in it.
    EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), 0.1f);
}

TEST_F(VehicleSplineTest, WithoutAPathKeyOrWithANonPathNothingIsAttached) {
    Path("track");
    wzVehicleSpline* lost = Make("sv_none");
    // The key names an entity that is spawned further down but before the queue runs. The lookup
    // can therefore find an actor, and it is the type that is refused, not a missing name.
    wzVehicleSpline* wrong = Make("sv_wrong", {{"spline_path", "rider"}});
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(wrong, nullptr);
    hxActor* rider = Rider("rider");
    hxEvent::ServiceEvents();
    EXPECT_EQ(lost->splinePhysics.GetSplineEntity(), nullptr);
    EXPECT_EQ(wrong->splinePhysics.GetSplineEntity(), nullptr);

    // setSpline takes a path, and a non-path keeps the current one.
    hxEntity* track = gameLocal.FindEntity("track");
    lost->ProcessEvent(&EV_SetSpline, track);
    EXPECT_EQ(lost->splinePhysics.GetSplineEntity(), track);
    lost->ProcessEvent(&EV_SetSpline, static_cast<hxEntity*>(rider));
    EXPECT_EQ(lost->splinePhysics.GetSplineEntity(), track);
    lost->ProcessEvent(&EV_DoneMoving);
    EXPECT_EQ(ReturnedFloat(), 1.0f);
}

TEST_F(VehicleSplineTest, TheDriversInputPicksTheDirectionAlongTheCurve) {
    struct Case {
        const char* what;
        const char* strafe;
        int forward, right;
        float ideal;
    };
    // A strafe of 0 reads the forward move. A nonzero one reads the right move instead and counts
    // by its sign, not its size: with -3, a right move of 127 gives -200, not -600. The 200 is the
    // default speed, as no "speed" key is set.
    const Case cases[] = {
        {"forward", "0", 127, 0, 200.0f},
        {"backward", "0", -127, 0, -200.0f},
        {"sideways ignored without strafe", "0", 0, 127, 0.0f},
        {"strafe right", "1", 0, 127, 200.0f},
        {"negative strafe: right drives backwards", "-3", 0, 127, -200.0f},
        {"negative strafe: left drives forwards", "-3", 0, -127, 200.0f},
        {"strafe ignores forward input", "-3", 127, 0, 0.0f},
    };
    Path("track");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(n++);
        wzVehicleSpline* v = Make(("sv_" + id).c_str(), {{"spline_path", "track"}, {"accel_strafe", c.strafe}});
        ASSERT_NE(v, nullptr);
        hxEvent::ServiceEvents();
        ASSERT_EQ(v->AddDriver(0, Rider(("rider_" + id).c_str())), 0);
        Push(v, c.forward, c.right);
        Frame(v);
        EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), c.ideal);
    }
}

TEST_F(VehicleSplineTest, NoDriverOfflineOrDisabledMovementStops) {
    Path("track");
    wzVehicleSpline* v = Make("sv_1", {{"spline_path", "track"}});
    ASSERT_NE(v, nullptr);
    hxEvent::ServiceEvents();
    ASSERT_EQ(v->AddDriver(0, Rider("rider")), 0);
    Push(v, 127, 0);
    Frame(v);
    EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), 200.0f);

    // The command stays as Push left it while the flags are set and cleared. The return to 200 at
    // the end, without another Push, shows that the flags hold the input back and do not erase it.
    v->controlFlags |= wzVehicle::VC_MOVEMENT_DISABLED;
    Frame(v);
    EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), 0.0f);
    v->controlFlags &= static_cast<uint8_t>(~wzVehicle::VC_MOVEMENT_DISABLED);
    v->stateFlags |= wzVehicle::VS_OFFLINE;
    Frame(v);
    EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), 0.0f);
    v->stateFlags &= static_cast<uint8_t>(~wzVehicle::VS_OFFLINE);
    Frame(v);
    EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), 200.0f);

    // The driver leaves while moving: the next frame aims at a stop.
    ASSERT_TRUE(v->RemoveDriver(0, true));
    Frame(v);
    EXPECT_EQ(v->splinePhysics.GetIdealSpeed(), 0.0f);
}

TEST_F(VehicleSplineTest, TheSaveRecordBringsBackThePhysicsAndTheDrivingKeys) {
    hxSplinePath* path = Path("track");
    // These keys differ from the defaults, and the vehicle that loads the record is spawned
    // without them or a path. It starts with a speed of 200 and a strafe sign of 0, so 75 and -1
    // can come only from the record.
    wzVehicleSpline* saved = Make("sv_saved", {{"spline_path", "track"}, {"speed", "75"}, {"accel_strafe", "-1"}});
    wzVehicleSpline* loaded = Make("sv_loaded");
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(loaded, nullptr);
    hxEvent::ServiceEvents();
    // A yaw of 30 makes this axis differ from an identity matrix, so the comparison after the
    // restore means something.
    saved->spareAxis = hxAngles(0.0f, 30.0f, 0.0f).ToMat3();
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& f) { saved->Save(&f); });
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& f) { loaded->Restore(&f); }));
    EXPECT_EQ(loaded->physics, &loaded->splinePhysics);
    EXPECT_EQ(loaded->splinePhysics.GetSplineEntity(), path);
    EXPECT_EQ(loaded->splinePhysics.GetIdealSpeed(), saved->splinePhysics.GetIdealSpeed());
    EXPECT_EQ(loaded->splineSpeed, 75.0f);
    EXPECT_EQ(loaded->strafeSign, -1.0f);
    EXPECT_TRUE(loaded->spareAxis == saved->spareAxis);
    // A cut record is refused, not read past its end.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    wzVehicleSpline* other = Make("sv_other");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(RestoredRecord(cut, [&](hxRestoreGame& f) { other->Restore(&f); }));
}

}  // namespace
