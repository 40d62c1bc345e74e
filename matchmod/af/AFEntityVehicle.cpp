// The wheeled figures: the shared driver seat, steering and wheel spin, and the four- and
// six-wheel driving steps.
#include "matchmod/af/AFEntityVehicle.h"

#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"

#include <cmath>

// Turns a driver's input into motion of a wheeled figure and shows the result on the model. The
// shared class seats the driver, smooths the steering and looks up wheels and hinges by spawn key;
// the two subclasses decide which wheels get motors and which way each hinge turns. A driving
// frame goes in a fixed order: read the input, set motors and hinge targets, step the physics,
// then spin the wheel joints from the new body state. The subclasses' Spawn searches the loaded
// figure, so the shared Spawn has to come first.
HX_CLASS_DECLARATION(hxAFEntity_Base, hxAFEntity_Vehicle)
HX_CLASS_DECLARATION(hxAFEntity_Vehicle, hxAFEntity_VehicleFourWheels)
HX_CLASS_DECLARATION(hxAFEntity_Vehicle, hxAFEntity_VehicleSixWheels)

namespace {

constexpr uint32_t TH_THINK_FLAG = 1;
// Full side input (128) steers 30 degrees.
constexpr float STEER_DEGREES_PER_INPUT = 30.0f / 128.0f;
constexpr float INPUT_SCALE = 1.0f / 128.0f;
constexpr float HINGE_STEER_SPEED = 3.0f;
// Both wheels on the inside of a turn roll at half speed.
constexpr float INNER_WHEEL_FACTOR = 0.5f;

// The driver's command; an entity that is no player gives no input.
const hxUserCmd* DriverCommand(hxEntity* driver) {
    return driver != nullptr && driver->IsType(hxPlayer::Type) ? &static_cast<hxPlayer*>(driver)->usercmd : nullptr;
}

// A restore that failed to find a part leaves it unset: the driving step then does nothing.
template <int W, int S>
bool PartsFound(hxAFBody* const (&wheels)[W], hxAFConstraint_Hinge* const (&steering)[S]) {
    for (const hxAFBody* wheel : wheels) {
        if (wheel == nullptr) return false;
    }
    for (const hxAFConstraint_Hinge* hinge : steering) {
        if (hinge == nullptr) return false;
    }
    return true;
}

}  // namespace

// ---- The shared part --------------------------------------------------------------------------

void hxAFEntity_Vehicle::Spawn() {
    const hxStr eyesName = spawnArgs.GetString("eyesJoint", "eyes");
    const hxStr steeringName = spawnArgs.GetString("steeringWheelJoint", "steeringWheel");
    LoadAF(nullptr);
    SetCombatModel();
    InstallPhysics(af.GetPhysics());
    SetFlag(EF_TAKEDAMAGE, true);
    if (eyesName.Length() == 0) {
        gameLocal.Error("hxAFEntity_Vehicle '%s' no eyes joint specified", NameText());
        return;
    }
    eyesJoint = animator.FindJoint(eyesName.Text());
    if (steeringName.Length() == 0) {
        gameLocal.Error("hxAFEntity_Vehicle '%s' no steering wheel joint specified", NameText());
        return;
    }
    steeringWheelJoint = animator.FindJoint(steeringName.Text());
    // SpinWheels divides by this, so the key has to be other than 0.
    wheelRadius = spawnArgs.GetFloat("wheelRadius", "20");
    // Degrees per GetSteerAngle call, not per second: at 5, going from 0 to 30 takes six calls.
    steerSpeed = spawnArgs.GetFloat("steerSpeed", "5");
    player.Set(nullptr);
    steerAngle = 0.0f;
}

// Works as a toggle: an empty seat takes the user, the seated driver gets out, and anybody else is
// ignored while the seat is taken.
void hxAFEntity_Vehicle::Use(hxEntity* other) {
    hxPhysics_AF* figure = af.GetPhysics();
    hxEntity* driver = player.GetEntity();
    if (other == nullptr || figure == nullptr) return;
    if (driver == nullptr) {
        player.Set(other);
        hxVec3 origin(0.0f, 0.0f, 0.0f);
        hxMat3 axis = hxMat3::IDENTITY;
        animator.JointTransformAt(eyesJoint, gameLocal.gameTime, origin, axis);
        // The joint's place is in model space, so it is turned and moved by the render entity.
        // With no rotation, eyes at (10, 0, 50) on a vehicle at (100, 0, 0) seat the driver at
        // (110, 0, 50).
        origin = origin * renderEntity.axis + renderEntity.origin;
        if (other->physics != nullptr) other->physics->PlaceOrigin(origin, -1);
        other->BindToBody(this, 0, true);
        // While driven, the figure is kept from coming to rest; getting out allows it again.
        figure->comeToRest = false;
        figure->WakeUp();
    } else if (driver == other) {
        other->Detach();
        player.Set(nullptr);
        figure->comeToRest = true;
    }
}

// Changes steerAngle each time it is called, so a second call in a frame would turn twice as fast.
// The last branch lands exactly on the target instead of swinging past it: with speed 5 and side
// input 64 the target is 15, and calls from 0 give 5, 10, 15.
float hxAFEntity_Vehicle::GetSteerAngle() {
    const hxUserCmd* cmd = DriverCommand(player.GetEntity());
    const float target = static_cast<float>(cmd != nullptr ? cmd->rightmove : 0) * STEER_DEGREES_PER_INPUT;
    const float d = target - steerAngle;
    if (d > steerSpeed) {
        steerAngle += steerSpeed;
    } else if (d < -steerSpeed) {
        steerAngle -= steerSpeed;
    } else {
        steerAngle = target;
    }
    return steerAngle;
}

void hxAFEntity_Vehicle::DriveInput(float& velocity, float& force, float& steer) {
    velocity = force = steer = 0.0f;
    hxEntity* driver = player.GetEntity();
    if (driver == nullptr) return;
    const hxUserCmd* cmd = DriverCommand(driver);
    const int forward = cmd != nullptr ? cmd->forwardmove : 0;
    velocity = g_vehicleVelocity.FloatValue();
    if (forward < 0) velocity = -velocity;
    // Direction lives in the sign of velocity and strength in force, which is never negative: a
    // forward input of -64 gives the negated speed and half of g_vehicleForce. An input of 0 gives
    // no force but still the full speed value, so SpinWheels tells coasting by the force.
    force = std::fabs(static_cast<float>(forward) * g_vehicleForce.FloatValue()) * INPUT_SCALE;
    steer = GetSteerAngle();
}

// Fills the caller's arrays in key order and stops at the first part it can't find, leaving the
// later entries as they were. Hinges come last, so on a new entity a missing wheel or joint leaves
// them null and PartsFound keeps the driving step from running.
void hxAFEntity_Vehicle::FindWheels(const char* className, const char* const (*wheelKeys)[2], int numWheels,
                                    hxAFBody** wheels, int* wheelJoints, const char* const* steeringKeys,
                                    int numSteering, hxAFConstraint_Hinge** steering) {
    hxPhysics_AF* figure = af.GetPhysics();
    for (int i = 0; i < numWheels; i++) {
        const char* bodyName = spawnArgs.GetString(wheelKeys[i][0], "");
        if (bodyName[0] == '\0') {
            gameLocal.Error("%s '%s' no '%s' specified", className, NameText(), wheelKeys[i][0]);
            return;
        }
        wheels[i] = figure != nullptr ? figure->FindBodyByName(bodyName) : nullptr;
        if (wheels[i] == nullptr) {
            gameLocal.Error("%s '%s' can't find wheel body '%s'", className, NameText(), bodyName);
            return;
        }
        const char* jointName = spawnArgs.GetString(wheelKeys[i][1], "");
        if (jointName[0] == '\0') {
            gameLocal.Error("%s '%s' no '%s' specified", className, NameText(), wheelKeys[i][1]);
            return;
        }
        wheelJoints[i] = animator.FindJoint(jointName);
        if (wheelJoints[i] == -1) {
            gameLocal.Error("%s '%s' can't find wheel joint '%s'", className, NameText(), jointName);
            return;
        }
    }
    for (int i = 0; i < numSteering; i++) {
        const char* hingeName = spawnArgs.GetString(steeringKeys[i], "");
        if (hingeName[0] == '\0') {
            gameLocal.Error("%s '%s' no '%s' specified", className, NameText(), steeringKeys[i]);
            return;
        }
        hxAFConstraint* c = figure->FindConstraintByName(hingeName);
        // Only a hinge steers: another kind in its place would be driven as one.
        if (c == nullptr || c->type != CONSTRAINT_HINGE) {
            gameLocal.Error("%s '%s': can't find steering hinge '%s'", className, NameText(), hingeName);
            return;
        }
        steering[i] = static_cast<hxAFConstraint_Hinge*>(c);
    }
}

void hxAFEntity_Vehicle::TurnSteeringWheel(float steer) {
    hxVec3 offset;
    hxMat3 axis = hxMat3::IDENTITY;
    if (!animator.JointTransformAt(steeringWheelJoint, gameLocal.gameTime, offset, axis)) return;
    // axis[2] is the joint's own z axis in model space. A turn about that axis leaves it
    // unchanged, so the reading gives the same axis even if it already includes the previous
    // frame's turn.
    const hxRotation turn(hxVec3(0.0f, 0.0f, 0.0f), axis[2], -steer);
    animator.SetJointRotation(steeringWheelJoint, JOINTMOD_WORLD, turn.ToMat3());
}

void hxAFEntity_Vehicle::SpinWheels(hxAFBody* const* wheels, const int* wheelJoints, float* wheelAngles,
                                    int numWheels, float velocity, float force) {
    const hxMat3 chassisT = af.GetPhysics()->AxisOf(0).Transpose();
    for (int i = 0; i < numWheels; i++) {
        const hxMat3& wheelAxis = wheels[i]->current->worldAxis;
        // A coasting or pushed vehicle has no drive force, and if velocity were used here its
        // wheels would spin at the commanded speed even while it stands still.
        const float v = force == 0.0f ? wheels[i]->LinearVelocity() * wheelAxis[0] : velocity;
        // Distance over radius gives radians, summed over the frames: 16 ms at speed 200 with
        // radius 20 adds 0.16, about 9.2 degrees.
        wheelAngles[i] += static_cast<float>(gameLocal.frameMsec) * 0.001f * v / wheelRadius;
        const hxMat3 inChassis = wheelAxis * chassisT;
        const hxRotation spin(hxVec3(0.0f, 0.0f, 0.0f), inChassis[2], wheelAngles[i] * hxMath::RAD_TO_DEG);
        animator.SetJointRotation(wheelJoints[i], JOINTMOD_WORLD, spin.ToMat3());
    }
}

void hxAFEntity_Vehicle::FinishFrame() {
    StepAnimation();
    if ((thinkFlags & TH_UPDATEVISUALS) != 0) {
        SubmitVisuals();
        LinkCombatModel();
    }
}

// ---- Four wheels ------------------------------------------------------------------------------

namespace {

// The row number is the wheel index: the driving step takes 2 and 3 as the rear pair, with 2 on
// the left.
const char* const FOUR_WHEEL_KEYS[4][2] = {{"wheelBodyFrontLeft", "wheelJointFrontLeft"},
                                           {"wheelBodyFrontRight", "wheelJointFrontRight"},
                                           {"wheelBodyRearLeft", "wheelJointRearLeft"},
                                           {"wheelBodyRearRight", "wheelJointRearRight"}};
// Left and right have to alternate, because the driving step finds the inner side by whether the
// index is even.
const char* const SIX_WHEEL_KEYS[6][2] = {{"wheelBodyFrontLeft", "wheelJointFrontLeft"},
                                          {"wheelBodyFrontRight", "wheelJointFrontRight"},
                                          {"wheelBodyMiddleLeft", "wheelJointMiddleLeft"},
                                          {"wheelBodyMiddleRight", "wheelJointMiddleRight"},
                                          {"wheelBodyRearLeft", "wheelJointRearLeft"},
                                          {"wheelBodyRearRight", "wheelJointRearRight"}};
// The four-wheel class uses only the first two; the six-wheel class turns the last two the other
// way, so the front hinges must come first.
const char* const STEERING_KEYS[4] = {"steeringHingeFrontLeft", "steeringHingeFrontRight", "steeringHingeRearLeft",
                                      "steeringHingeRearRight"};

}  // namespace

void hxAFEntity_VehicleFourWheels::FindParts() {
    FindWheels("hxAFEntity_VehicleFourWheels", FOUR_WHEEL_KEYS, NUM_WHEELS, wheels, wheelJoints, STEERING_KEYS,
               NUM_STEERING, steering);
}

void hxAFEntity_VehicleFourWheels::Spawn() {
    FindParts();
    for (float& angle : wheelAngles) angle = 0.0f;
    EnableThinking(TH_THINK_FLAG);
}

void hxAFEntity_VehicleFourWheels::FrameUpdate() {
    if ((thinkFlags & TH_THINK_FLAG) != 0 && PartsFound(wheels, steering)) {
        float velocity, force, steer;
        DriveInput(velocity, force, steer);
        // The rear wheels drive.
        for (int i = 2; i < 4; i++) {
            wheels[i]->SetContactMotorVelocity(velocity);
            wheels[i]->SetContactMotorForce(force);
        }
        // Negative steer is a left turn, so wheel 2 is the inner one. This overwrites the speed
        // set in the loop and must follow it: at velocity 100 and steer -10, wheel 2 gets 50 and
        // wheel 3 keeps 100.
        if (steer < 0.0f) {
            wheels[2]->SetContactMotorVelocity(velocity * INNER_WHEEL_FACTOR);
        } else if (steer > 0.0f) {
            wheels[3]->SetContactMotorVelocity(velocity * INNER_WHEEL_FACTOR);
        }
        for (hxAFConstraint_Hinge* hinge : steering) hinge->SetSteerAngle(steer);
        for (hxAFConstraint_Hinge* hinge : steering) hinge->SetSteerSpeed(HINGE_STEER_SPEED);
        TurnSteeringWheel(steer);
        // The motors and hinges are set before the step so that this frame's input acts at once;
        // SpinWheels comes after it to read the moved wheels.
        RunPhysicsStep();
        SpinWheels(wheels, wheelJoints, wheelAngles, NUM_WHEELS, velocity, force);
    }
    FinishFrame();
}

// ---- Six wheels -------------------------------------------------------------------------------

void hxAFEntity_VehicleSixWheels::FindParts() {
    FindWheels("hxAFEntity_VehicleSixWheels", SIX_WHEEL_KEYS, NUM_WHEELS, wheels, wheelJoints, STEERING_KEYS,
               NUM_STEERING, steering);
}

void hxAFEntity_VehicleSixWheels::Spawn() {
    FindParts();
    for (float& angle : wheelAngles) angle = 0.0f;
    EnableThinking(TH_THINK_FLAG);
}

void hxAFEntity_VehicleSixWheels::FrameUpdate() {
    if ((thinkFlags & TH_THINK_FLAG) != 0 && PartsFound(wheels, steering)) {
        float velocity, force, steer;
        DriveInput(velocity, force, steer);
        for (int i = 0; i < NUM_WHEELS; i++) {
            // Left wheels are the even ones; the inner side of the turn rolls at half speed.
            const bool inner = (steer < 0.0f && i % 2 == 0) || (steer > 0.0f && i % 2 == 1);
            wheels[i]->SetContactMotorVelocity(inner ? velocity * INNER_WHEEL_FACTOR : velocity);
            wheels[i]->SetContactMotorForce(force);
        }
        // The rear hinges turn against the front ones, which tightens the turn: steer 10 gives 10,
        // 10, -10, -10. The middle wheels have no hinge.
        for (int i = 0; i < NUM_STEERING; i++) steering[i]->SetSteerAngle(i < 2 ? steer : -steer);
        for (hxAFConstraint_Hinge* hinge : steering) hinge->SetSteerSpeed(HINGE_STEER_SPEED);
        TurnSteeringWheel(steer);
        RunPhysicsStep();
        SpinWheels(wheels, wheelJoints, wheelAngles, NUM_WHEELS, velocity, force);
    }
    FinishFrame();
}
