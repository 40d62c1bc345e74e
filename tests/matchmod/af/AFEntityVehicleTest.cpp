// Wheeled figures: the steering angle stepping towards the side input, the drive forces and the
// inner wheels, six wheels steering their rear the other way, entering and leaving, a missing
// part, and a restore that finds the wheels and hinges again.
#include "matchmod/af/AFEntityVehicle.h"

#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct WheelSpot {
    const char* name;   // body, joint and hinge suffix
    float x, y;
};
// Wheels come in left and right pairs from front to rear, with left at positive y, so odd indices
// are on the right. Tests rely on that order.
const WheelSpot SIX[] = {{"FL", 40, 24}, {"FR", 40, -24}, {"ML", 0, 24}, {"MR", 0, -24}, {"RL", -40, 24}, {"RR", -40, -24}};
// Drops the middle pair. On four wheels index 2 is therefore the rear left and 3 the rear right,
// while on six those numbers mean the middle pair.
const WheelSpot FOUR[] = {SIX[0], SIX[1], SIX[4], SIX[5]};

// The wheel joints are made from the same spots as the wheel bodies, at height 10, so joint and
// body coincide.
std::vector<hxTestSkeleton::Joint> VehicleJoints() {
    std::vector<hxTestSkeleton::Joint> joints = {{"origin", -1, {0, 0, 0}}, {"eyes", 0, {0, 0, 40}},
                                                 {"steeringWheel", 0, {10, 0, 30}}};
    for (const WheelSpot& w : SIX) joints.push_back({std::string("wheel") + w.name, 0, {w.x, w.y, 10}});
    return joints;
}

// The chassis on the origin joint and a box wheel per spot hinged to it about y.
std::string VehicleFigure(const std::string& name, const WheelSpot* spots, int count) {
    // The chassis body takes the three joints that aren't wheels and each wheel body takes its
    // own, so every joint of the model belongs to exactly one body.
    std::string s = "articulatedFigure " + name + " {\n\tsettings {\n\t\tmodel \"car\"\n\t\tcontents corpse\n"
                    "\t\tclipMask solid, corpse\n\t}\n"
                    "\tbody \"chassis\" {\n\t\tjoint \"origin\"\n\t\tmod orientation\n"
                    "\t\tmodel box( ( -50, -20, -5 ), ( 50, 20, 5 ) )\n\t\torigin ( 0, 0, 20 )\n\t\tdensity 0.01\n"
                    "\t\tcontainedJoints \"origin eyes steeringWheel\"\n\t}\n";
    for (int i = 0; i < count; i++) {
        const WheelSpot& w = spots[i];
        // The spots are whole numbers, so the cast loses nothing. The same text serves as body
        // origin and hinge anchor, which puts the pivot in the middle of the wheel.
        const std::string at = "( " + std::to_string(int(w.x)) + ", " + std::to_string(int(w.y)) + ", 10 )";
        s += std::string("\tbody \"wheel") + w.name + "\" {\n\t\tjoint \"wheel" + w.name +
             "\"\n\t\tmod orientation\n\t\tmodel box( ( -10, -3, -10 ), ( 10, 3, 10 ) )\n\t\torigin " + at +
             "\n\t\tdensity 0.01\n\t\tcontainedJoints \"wheel" + w.name + "\"\n\t}\n";
        s += std::string("\thinge \"hinge") + w.name + "\" {\n\t\tbody1 \"wheel" + w.name +
             "\"\n\t\tbody2 \"chassis\"\n\t\tanchor " + at + "\n\t\taxis ( 0, 1, 0 )\n\t}\n";
    }
    return s + "}\n";
}

class AFEntityVehicleTest : public AFFixture {
protected:
    // The clip is stored before the model that names it. The frame time, force and speed are fixed
    // here because the expected numbers in the tests are worked out from them.
    void SetUp() override {
        AFFixture::SetUp();
        TestFileSystem().Put("anim/car_pose.md5anim", PoseClip().Text());
        skeleton->Add("car", VehicleJoints(), "anim af_pose anim/car_pose.md5anim\n");
        skeleton->decls.DefineAF("car4", VehicleFigure("car4", FOUR, 4));
        skeleton->decls.DefineAF("car6", VehicleFigure("car6", SIX, 6));
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
        g_vehicleForce.SetFloat(50000.0f);
        g_vehicleVelocity.SetFloat(1000.0f);
    }
    static ClipText PoseClip() {
        ClipText c;
        for (const hxTestSkeleton::Joint& j : VehicleJoints()) {
            // Every joint hangs off the root at the model origin: its offset is its position.
            c.joints.push_back({j.name, j.parent, 0, 0, {j.origin.x, j.origin.y, j.origin.z}, {0, 0, 0}});
        }
        c.frames.assign(1, {});
        return c;
    }
    // Every wheel and steering key of the kind, named after the spots.
    template <typename T>
    T* Vehicle(bool six, std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        const char* const places[] = {"FrontLeft", "FrontRight", "MiddleLeft", "MiddleRight", "RearLeft", "RearRight"};
        for (int i = 0; i < 6; i++) {
            if (!six && (i == 2 || i == 3)) continue;
            const std::string spot = SIX[i].name;
            gameLocal.spawnArgs.Set(("wheelBody" + std::string(places[i])).c_str(), ("wheel" + spot).c_str());
            gameLocal.spawnArgs.Set(("wheelJoint" + std::string(places[i])).c_str(), ("wheel" + spot).c_str());
        }
        gameLocal.spawnArgs.Set("steeringHingeFrontLeft", "hingeFL");
        gameLocal.spawnArgs.Set("steeringHingeFrontRight", "hingeFR");
        // Only the six-wheeled kind is given rear hinges to steer; both kinds steer the front
        // pair.
        if (six) {
            gameLocal.spawnArgs.Set("steeringHingeRearLeft", "hingeRL");
            gameLocal.spawnArgs.Set("steeringHingeRearRight", "hingeRR");
        }
        gameLocal.spawnArgs.Set("name", "car");
        gameLocal.spawnArgs.Set("model", "car");
        gameLocal.spawnArgs.Set("articulatedFigure", six ? "car6" : "car4");
        return Spawn<T>(extra);
    }
    // Seats a new player and then sets the input, which the car reads at its next step. Use works
    // as a switch, so calling it again with the same player would take him out. Inputs must fit in
    // a signed byte.
    hxPlayer* Driver(hxAFEntity_Vehicle* car, int forward, int side) {
        hxPlayer* player = Spawn<hxPlayer>();
        if (player == nullptr) return nullptr;
        car->Use(player);
        player->usercmd.forwardmove = int8_t(forward);
        player->usercmd.rightmove = int8_t(side);
        return player;
    }
    // A hinge that was never steered has no steering object and counts as 0, so tests expecting
    // another angle fail cleanly instead of reading through null.
    static float HingeSteer(const hxAFConstraint_Hinge* hinge) {
        return hinge->steering != nullptr ? hinge->steering->steerAngle : 0.0f;
    }
};

// Full input is scaled to 127 * 30 / 128 = 29.765625 degrees, and each call moves at most 5
// towards it. GetSteerAngle changes the angle every time it is called, so calling it once more
// just to look would upset the sequence; SteerAngle only reads.
TEST_F(AFEntityVehicleTest, TheSteeringAngleStepsTowardsTheSideInput) {
    auto* car = Vehicle<hxAFEntity_VehicleFourWheels>(false);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->physics, car->GetAFPhysics());
    EXPECT_NE(car->thinkFlags & 1u, 0u);
    hxPlayer* player = Driver(car, 0, 127);
    ASSERT_NE(player, nullptr);
    const float expected[] = {5, 10, 15, 20, 25, 29.765625f, 29.765625f};
    for (float angle : expected) EXPECT_FLOAT_EQ(car->GetSteerAngle(), angle);
    // Back to the middle at the same speed, landing on the input when within a step.
    player->usercmd.rightmove = 2;
    for (float angle : {24.765625f, 19.765625f, 14.765625f, 9.765625f, 4.765625f, 0.46875f}) {
        EXPECT_FLOAT_EQ(car->GetSteerAngle(), angle);
    }
}

// The force follows the size of the input, 64 * 50000 / 128 = 25000, while the speed takes only
// its sign: half reverse still asks for the full -1000. The inner wheel gets half the speed but
// the same force, and the front pair steers without driving.
TEST_F(AFEntityVehicleTest, ReverseInputDrivesTheRearWheelsAndSlowsTheInnerOne) {
    auto* car = Vehicle<hxAFEntity_VehicleFourWheels>(false);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(Driver(car, -64, -127), nullptr);
    car->FrameUpdate();
    EXPECT_FLOAT_EQ(car->SteerAngle(), -5.0f);
    // Steering left: the rear left wheel is the inner one.
    EXPECT_FLOAT_EQ(car->Wheel(2)->contactMotorVelocity, -500.0f);
    EXPECT_FLOAT_EQ(car->Wheel(3)->contactMotorVelocity, -1000.0f);
    for (int i : {2, 3}) EXPECT_FLOAT_EQ(car->Wheel(i)->contactMotorForce, 25000.0f);
    for (int i : {0, 1}) EXPECT_FLOAT_EQ(car->Wheel(i)->contactMotorForce, 0.0f);
    for (int i : {0, 1}) EXPECT_FLOAT_EQ(HingeSteer(car->Steering(i)), -5.0f);
    // With drive force every wheel spins from the commanded speed: 16 ms of -1000 on radius 20.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(car->WheelAngle(i), -0.8f, 1e-5f);
}

TEST_F(AFEntityVehicleTest, SixWheelsSteerTheRearTheOtherWay) {
    // An input of 64 asks for 64 * 30 / 128 = 15 degrees. A steering speed of 40 covers that in
    // one update, so the test needs no series of steps.
    auto* car = Vehicle<hxAFEntity_VehicleSixWheels>(true, {{"steerSpeed", "40"}});
    ASSERT_NE(car, nullptr);
    ASSERT_NE(Driver(car, 127, 64), nullptr);
    car->FrameUpdate();
    EXPECT_FLOAT_EQ(car->SteerAngle(), 15.0f);
    for (int i : {0, 1}) EXPECT_FLOAT_EQ(HingeSteer(car->Steering(i)), 15.0f);
    for (int i : {2, 3}) EXPECT_FLOAT_EQ(HingeSteer(car->Steering(i)), -15.0f);
    for (int i = 0; i < 6; i++) {
        // Steering right makes the odd wheels the inner ones, and here all six are driven, not
        // just the rear pair.
        EXPECT_FLOAT_EQ(car->Wheel(i)->contactMotorVelocity, i % 2 == 1 ? 500.0f : 1000.0f) << i;
        EXPECT_FLOAT_EQ(car->Wheel(i)->contactMotorForce, 127.0f * 50000.0f / 128.0f) << i;
    }
}

TEST_F(AFEntityVehicleTest, TheDriverEntersAtTheEyesAndLeavesAgain) {
    auto* car = Vehicle<hxAFEntity_VehicleFourWheels>(false);
    ASSERT_NE(car, nullptr);
    hxPlayer* player = Driver(car, 0, 0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(car->Driver(), player);
    // The figure may not come to rest while someone is at the wheel; leaving allows it again.
    EXPECT_FALSE(car->GetAFPhysics()->comeToRest);
    hxPlayer* other = Spawn<hxPlayer>();
    ASSERT_NE(other, nullptr);
    // A second player using an occupied car neither takes the seat nor throws the driver out. Only
    // the driver's own use empties it.
    car->Use(other);
    EXPECT_EQ(car->Driver(), player);
    car->Use(player);
    EXPECT_EQ(car->Driver(), nullptr);
    EXPECT_TRUE(car->GetAFPhysics()->comeToRest);
    // Without a driver nothing drives, and with no force the wheels spin from their own speed.
    car->FrameUpdate();
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(car->Wheel(i)->contactMotorForce, 0.0f);
}

TEST_F(AFEntityVehicleTest, AMissingPartEndsTheSpawnWithItsName) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    // An empty value is reported by its key, a wrong one by the value itself. "chassis" is a real
    // body but no hinge, so the hinge lookup must still refuse it. The last message carries the
    // name of the common vehicle class, where the eyes joint is checked.
    const Case cases[] = {
        {"wheelBodyRearLeft", "", "hxAFEntity_VehicleFourWheels 'car' no 'wheelBodyRearLeft' specified"},
        {"wheelBodyRearLeft", "tyre", "hxAFEntity_VehicleFourWheels 'car' can't find wheel body 'tyre'"},
        {"wheelJointFrontRight", "hub", "hxAFEntity_VehicleFourWheels 'car' can't find wheel joint 'hub'"},
        {"steeringHingeFrontLeft", "chassis", "hxAFEntity_VehicleFourWheels 'car': can't find steering hinge 'chassis'"},
        {"eyesJoint", "", "hxAFEntity_Vehicle 'car' no eyes joint specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Vehicle<hxAFEntity_VehicleFourWheels>(false, {{c.key, c.value}}), nullptr);
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(c.message), std::string::npos) << TestCommon().LastErrorText();
    }
}

TEST_F(AFEntityVehicleTest, ARestoredVehicleFindsItsWheelsAndHingesAgain) {
    auto* car = Vehicle<hxAFEntity_VehicleFourWheels>(false);
    ASSERT_NE(car, nullptr);
    hxFile_Memory out;
    std::vector<uint8_t> bytes;
    {
        hxSaveGame save(&out);
        save.AddObject(car);
        // Only the base level is written. The two vehicle levels restored below find nothing of
        // their own in the record and still must not fail, so they have to get their parts by
        // name.
        car->hxAFEntity_Base::Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
        bytes.assign(data, data + out.Length());
    }
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    hxRestoreGame restore(&in);
    restore.AddObject(car);
    // Runs from base to derived: the figure has to be back before wheels and hinges can be looked
    // up in it.
    car->hxAFEntity_Base::Restore(&restore);
    car->hxAFEntity_Vehicle::Restore(&restore);
    car->hxAFEntity_VehicleFourWheels::Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    hxPhysics_AF* figure = car->GetAFPhysics();
    EXPECT_EQ(car->Wheel(0), figure->FindBodyByName("wheelFL"));
    EXPECT_EQ(car->Wheel(3), figure->FindBodyByName("wheelRR"));
    EXPECT_EQ(car->Steering(1), figure->FindConstraintByName("hingeFR"));
    // The driving step runs on the parts found again.
    car->FrameUpdate();
    EXPECT_EQ(car->Driver(), nullptr);
}

}  // namespace
