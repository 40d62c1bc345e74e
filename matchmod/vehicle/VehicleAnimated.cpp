// wzVehicleAnimated and wzVehicleWalker: walking physics moved by animation, steering of the
// facing, the stop test, the snapshot and save forms, and the walker's gait states.
#include "matchmod/vehicle/VehicleAnimated.h"

#include "baselib/math/Math.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace {
// What the body counts as in other movers' traces; the mask below is what its own moves collide
// with. Spawn sets both on physicsObj and does not take them over from the physics it replaces.
constexpr int ANIMATED_CONTENTS = 256;
constexpr int ANIMATED_CLIPMASK = 0x80109;
// The stop test runs for this long after the last stop stamp.
constexpr uint32_t STOP_WINDOW_MS = 3000;

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// The facing travels as the float's own bits, so every value (-0, NaN payloads) comes back.
void WriteAngleBits(hxDeltaBitMsg& msg, float value) { msg.WriteBits(std::bit_cast<int32_t>(value), 32); }
// Must read the same 32 bits WriteAngleBits wrote, as the stream carries no marker to realign on.
float ReadAngleBits(hxDeltaBitMsg& msg) { return std::bit_cast<float>(msg.ReadBits(32)); }
}  // namespace

// ============================================================================================
// The animated vehicle
// ============================================================================================

HX_CLASS_DECLARATION(wzVehicle, wzVehicleAnimated)

wzVehicleAnimated::~wzVehicleAnimated() {
    // Nothing may point at the member once it goes.
    InstallPhysics(nullptr);
}

// Gives physicsObj its own copy of the shape, because the model passed in belongs to the physics
// being replaced. A null model leaves physicsObj without a shape. Callers must run this while the
// physics pointer still names the old physics.
void wzVehicleAnimated::InstallClipCopy(const hxClipModel* model) {
    physicsObj.SetOwnerEntity(this);
    physicsObj.SetClipModel(model != nullptr ? new hxClipModel(*model) : nullptr, 1.0f, 0, true);
}

// Builds the walking physics from whatever physics the entity already has: facing, origin and
// shape are read through the old pointer first, and only then does InstallPhysics swap it. Moving
// the swap up would make physicsObj copy from itself. With no old physics the vehicle starts at
// the world origin with zero angles and no shape.
void wzVehicleAnimated::Spawn() {
    turnRate = spawnArgs.GetFloat("turnRate", "90");
    viewAngles = physics != nullptr ? physics->AxisOf(0).ToAngles() : hxAngles(0.0f, 0.0f, 0.0f);
    viewAxis = viewAngles.ToMat3();
    const hxVec3 origin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    InstallClipCopy(physics != nullptr ? physics->ClipModelAt(0) : nullptr);
    physicsObj.AssignContents(ANIMATED_CONTENTS, -1);
    physicsObj.AssignClipMask(ANIMATED_CLIPMASK, -1);
    physicsObj.AssignMaxStepHeight(spawnArgs.GetFloat("stepheight", "14"));
    // The body starts a quarter unit higher than the old one: an origin of (10, 20, 0) becomes
    // (10, 20, 0.25).
    physicsObj.PlaceOrigin(origin + hxVec3(0.0f, 0.0f, 0.25f));
    physicsObj.AssignMass(spawnArgs.GetFloat("mass", "100"), -1);
    physicsObj.AssignDelta(hxVec3(0.0f, 0.0f, 0.0f));
    hxVec3 gravityDir;
    spawnArgs.GetVector("gravityDir", "0 0 -1", gravityDir);
    // The direction is not normalised, so its length scales gravity: "0 0 -2" pulls twice as hard
    // as the default.
    physicsObj.AssignGravity(gravityDir * g_gravity.FloatValue());
    InstallPhysics(&physicsObj);
    if (hxAnimator* anim = AnimatorOf()) anim->SetStripOriginOffset(true);
    animMoveDelta.Zero();
    EnableThinking(TH_THINK);
}

// Degrees of yaw for one frame. The stick's size goes through a curve with the points 0, 0.9 and
// 1, its sign gives the side, and driving backward reverses the turn. Full stick at the default
// rate of 90 over 0.016 s gives 1 * 90 * 0.016 = 1.44 degrees; with forward below zero it gives
// -1.44. A centred stick gives 0.
float wzVehicleAnimated::SteeringTurn(int forward, int right, float rate, float seconds) {
    const float amount = LerpThreePoint(0.0f, 0.9f, 1.0f, std::fabs(static_cast<float>(right)) / 127.0f);
    const float forwardSign = forward < 0 ? -1.0f : 1.0f;
    return amount * forwardSign * rate * Sign(static_cast<float>(right)) * seconds;
}

// The empty test must come first, since the seat is indexed right after it. Button 0x100 works
// both ways: with g_vehicleMode at 0 holding it suspends steering, otherwise steering needs it
// held.
bool wzVehicleAnimated::SteeringAllowed() const {
    if (positions.empty() || positions[0].Driver() == nullptr) return false;
    if ((stateFlags & VS_OFFLINE) != 0 || (controlFlags & VC_MOVEMENT_DISABLED) != 0) return false;
    const bool held = (positions[0].cmd.buttons & 0x100) != 0;
    return g_vehicleMode.IntegerValue() != 0 ? held : !held;
}

// Turns the facing, then hands physicsObj the movement it is to make: the animation's own step
// plus what the gait states added to animMoveDelta. Both are in model axes until the branch below
// rotates them into the world.
void wzVehicleAnimated::FrameUpdate() {
    wzVehicle::FrameUpdate();
    const float seconds = static_cast<float>(gameLocal.frameMsec) * 0.001f;
    if (SteeringAllowed()) {
        const hxUserCmd& cmd = positions[0].cmd;
        viewAngles.yaw += SteeringTurn(cmd.forwardmove, cmd.rightmove, turnRate, seconds);
    }
    // Runs without a driver too, so a yaw that arrived by snapshot or restore is also kept in
    // range.
    viewAngles.WrapTo360();
    hxVec3 delta(0.0f, 0.0f, 0.0f);
    if (hxAnimator* anim = AnimatorOf()) anim->MovementDelta(gameLocal.previousTime, gameLocal.gameTime, delta);
    delta += animMoveDelta;
    const char* alignJoint = spawnArgs.GetString("alignment_joint", "");
    // Presence of the key picks this branch, not its value. Here the joint gives the direction of
    // movement, and viewAxis keeps its last value.
    if (g_vehicleMode.IntegerValue() != 0 && spawnArgs.FindKey("alignment_joint") != nullptr) {
        hxAnimator* anim = AnimatorOf();
        const int joint = anim != nullptr ? anim->FindJoint(alignJoint) : -1;
        hxVec3 jointOrigin;
        hxMat3 jointAxis;
        // A joint the model lacks turns nothing: the movement stays in model axes.
        if (joint >= 0 && JointWorldTransform(joint, gameLocal.gameTime, jointOrigin, jointAxis)) {
            delta = delta * jointAxis;
        }
    } else {
        // Facing first, then gravity's axis, so that yaw turns about the gravity direction even
        // when that is not straight down.
        viewAxis = viewAngles.ToMat3() * physicsObj.GravityAxis();
        delta = delta * viewAxis;
    }
    // Assigned every frame, even when zero, so that an old step is not repeated once the animation
    // stops moving.
    physicsObj.AssignDelta(delta);
    // The extra movement is spent once; left in place, each strafe step would be added again in
    // every later frame.
    animMoveDelta.Zero();
}

// Steering changes only viewAngles and viewAxis here, so the model gets its facing through this
// offset, where the base class reports none.
bool wzVehicleAnimated::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    origin = modelOffset;
    axis = viewAxis;
    return true;
}

// Pairs with PostPhysicsUpdate, which measures the frame's real movement from this origin.
void wzVehicleAnimated::PrePhysicsUpdate() { oldOrigin = physicsObj.OriginOf(0); }

// Checks whether the body was held back, by comparing the distance covered with the distance the
// animation asked for. It works only inside the window: a stop stamped at 10000 is tested up to
// 12999. A blocked frame stamps the time again and so keeps the window open.
void wzVehicleAnimated::PostPhysicsUpdate() {
    // Unsigned, as the stop time is a wrapping stamp.
    if (static_cast<uint32_t>(gameLocal.gameTime) >= static_cast<uint32_t>(stopTime) + STOP_WINDOW_MS) return;
    // Cleared before the test, so a frame that moves well enough ends the stop.
    stopTime = 0;
    const hxVec3 moved = physicsObj.OriginOf(0) - oldOrigin;
    hxVec3 expected(0.0f, 0.0f, 0.0f);
    if (hxAnimator* anim = AnimatorOf()) anim->MovementDelta(gameLocal.previousTime, gameLocal.gameTime, expected);
    // Squared lengths, so the limit is about 45 percent of the expected distance. For an expected
    // 10 units the left side is 20: moving 4 (16) counts as stopped, moving 5 (25) does not. An
    // animation without movement never stamps, as 0 is not greater than 0.
    if (0.2f * expected.LengthSqr() > moved.LengthSqr()) stopTime = gameLocal.gameTime;
}

// UnpackSnapshot must read in exactly this order: base, physics, pitch, yaw, roll. viewAxis is not
// sent; FrameUpdate derives it from the angles when no alignment joint is in use.
void wzVehicleAnimated::PackSnapshot(hxDeltaBitMsg& msg) const {
    wzVehicle::PackSnapshot(msg);
    physicsObj.PackSnapshot(msg);
    WriteAngleBits(msg, viewAngles.pitch);
    WriteAngleBits(msg, viewAngles.yaw);
    WriteAngleBits(msg, viewAngles.roll);
}

void wzVehicleAnimated::UnpackSnapshot(hxDeltaBitMsg& msg) {
    wzVehicle::UnpackSnapshot(msg);
    physicsObj.UnpackSnapshot(msg);
    viewAngles.pitch = ReadAngleBits(msg);
    viewAngles.yaw = ReadAngleBits(msg);
    viewAngles.roll = ReadAngleBits(msg);
}

// Restore reads these in the same order. animMoveDelta is left out, because it only gathers
// movement between two frames, and Restore starts it at zero.
void wzVehicleAnimated::Save(hxSaveGame* savefile) const {
    savefile->WriteVec3(oldOrigin);
    savefile->WriteStaticObject(physicsObj);
    savefile->WriteAngles(viewAngles);
    savefile->WriteFloat(turnRate);
    savefile->WriteMat3(viewAxis);
    animator.Save(savefile);
}

void wzVehicleAnimated::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(oldOrigin);
    // Must stay ahead of StorePhysicsPointer: after that call the physics pointer is physicsObj,
    // and the shape would be copied from the object being filled.
    InstallClipCopy(physics != nullptr ? physics->ClipModelAt(0) : nullptr);
    savefile->ReadStaticObject(physicsObj);
    StorePhysicsPointer(&physicsObj);
    physicsObj.ClipOn();
    savefile->ReadAngles(viewAngles);
    savefile->ReadFloat(turnRate);
    savefile->ReadMat3(viewAxis);
    animator.Restore(savefile);
    if (animator.RenderModel() != nullptr) {
        // The second animator restore made new matrices: the render entity must point at them.
        animator.JointFrame(renderEntity.numJoints, renderEntity.joints);
        animator.ComputeFrameBounds(gameLocal.gameTime, renderEntity.bounds);
    }
    animMoveDelta.Zero();
}

// ============================================================================================
// The walker
// ============================================================================================

namespace {
// Names the AI's events hold: registered by name, these share those numbers.
const hxEventDef EV_WalkerScriptedAnim("scriptedAnim", "sddd");
const hxEventDef EV_WalkerScriptedDone("scriptedDone", nullptr, 'd');
const hxEventDef EV_WalkerScriptedStop("scriptedStop");
}  // namespace

// The state's name is the method's name as text, while Post and Set take string literals. Renaming
// a method therefore changes its entry here without touching the calls that look it up.
#define WALKER_STATE(name) {#name, static_cast<hxStateFunc>(&wzVehicleWalker::name)}
// The four left and right states are registered without the "State_" prefix, so they must be asked
// for as "ForwardLeft" and so on. Wait_Driver and Wait_TorsoAnim, which the gait states post, are
// not entries of this table. The null pair ends the list.
const hxStateCallback wzVehicleWalker::walkerStates[] = {
    WALKER_STATE(State_IdleOffline),
    WALKER_STATE(State_Online),
    WALKER_STATE(Wait_OnlineAnim),
    WALKER_STATE(State_Idle),
    WALKER_STATE(State_IdleThink),
    WALKER_STATE(State_Offline),
    WALKER_STATE(State_ForwardStart),
    WALKER_STATE(State_Forward),
    WALKER_STATE(State_BackwardStart),
    WALKER_STATE(State_Backward),
    WALKER_STATE(State_Stop),
    WALKER_STATE(State_Turn),
    WALKER_STATE(State_TurnThink),
    {"ForwardLeft", static_cast<hxStateFunc>(&wzVehicleWalker::State_ForwardLeft)},
    {"ForwardRight", static_cast<hxStateFunc>(&wzVehicleWalker::State_ForwardRight)},
    {"BackwardLeft", static_cast<hxStateFunc>(&wzVehicleWalker::State_BackwardLeft)},
    {"BackwardRight", static_cast<hxStateFunc>(&wzVehicleWalker::State_BackwardRight)},
    WALKER_STATE(State_ScriptedAnim),
    {nullptr, nullptr},
};
#undef WALKER_STATE

HX_CLASS_DECLARATION_EVENTS_STATES(wzVehicleAnimated, wzVehicleWalker, wzVehicleWalker::walkerStates)
HX_EVENT(EV_WalkerScriptedAnim, wzVehicleWalker::Event_ScriptedAnim)
HX_EVENT(EV_WalkerScriptedDone, wzVehicleWalker::Event_ScriptedDone)
HX_EVENT(EV_WalkerScriptedStop, wzVehicleWalker::Event_ScriptedStop)
HX_END_CLASS

void wzVehicleWalker::Spawn() {
    // The legs drive themselves: their thread must run from the first frame.
    GetAnimState(LEGS_CHANNEL).Enable(0);
    // A new walker begins shut down and leaves that state only through Wait_Driver.
    Set("State_IdleOffline", 0);
}

// The stop animation is chosen in one state and played in another, so a save made between the two
// must keep its name.
void wzVehicleWalker::Save(hxSaveGame* savefile) const { savefile->WriteString(stopAnim.Text()); }

void wzVehicleWalker::Restore(hxRestoreGame* savefile) { savefile->ReadString(stopAnim); }

void wzVehicleWalker::SetInput(int position, const hxUserCmd& cmd, const hxAngles& angles) {
    // The legs read steering the other way round; the caller's own command stays as it was.
    hxUserCmd turned = cmd;
    // 100 becomes -100. -128 has no positive counterpart in eight bits: negated and cast back it
    // would stay -128 and steer the wrong way, so it becomes 127.
    turned.rightmove = static_cast<int8_t>(cmd.rightmove == INT8_MIN ? INT8_MAX : -cmd.rightmove);
    wzVehicle::SetInput(position, turned, angles);
}

// Rebuilds the flags from the driver's stored command, which SetInput has already mirrored. The
// gait states read only these flags, never the command.
void wzVehicleWalker::UpdateInputFlags() {
    constexpr uint8_t inputBits =
        VS_INPUT_FORWARD | VS_INPUT_BACKWARD | VS_INPUT_LEFT | VS_INPUT_RIGHT | VS_DRIVER_PRESENT;
    // Cleared first, so that released keys and a departed driver leave nothing behind. Bits
    // outside the mask, such as VS_LOCKED and VS_OFFLINE, are kept.
    stateFlags &= static_cast<uint8_t>(~inputBits);
    const bool occupied = !positions.empty() && positions[0].Driver() != nullptr;
    bool button8 = false;
    if (occupied) {
        const hxUserCmd& cmd = positions[0].cmd;
        stateFlags |= VS_DRIVER_PRESENT;
        if (cmd.forwardmove > 0) stateFlags |= VS_INPUT_FORWARD;
        if (cmd.forwardmove < 0) stateFlags |= VS_INPUT_BACKWARD;
        // The stored right move is already negated: these are the usual directions.
        if (cmd.rightmove > 0) stateFlags |= VS_INPUT_LEFT;
        if (cmd.rightmove < 0) stateFlags |= VS_INPUT_RIGHT;
        button8 = (cmd.buttons & 0x100) != 0;
    }
    // With this swap the flag is up exactly when the button rule in SteeringAllowed blocks
    // steering.
    if (g_vehicleMode.IntegerValue() != 0) button8 = !button8;
    // The seat is tested again because the swap turns an empty seat's false into true.
    if (occupied && button8) {
        controlFlags |= VC_DRIVER_BUTTON8;
    } else {
        controlFlags &= static_cast<uint8_t>(~VC_DRIVER_BUTTON8);
    }
}

// A world-aligned box around the turned body, so it grows with rotation: a 100 by 100 footprint
// turned by 45 degrees needs about 141 by 141. Without physics it is a single point at the world
// origin.
hxBounds wzVehicleWalker::ExitOverlapBox() const {
    hxBounds box(hxVec3(0.0f, 0.0f, 0.0f));
    if (physics != nullptr) {
        box.FromTransformedBounds(physics->LocalBoundsOf(-1), physics->OriginOf(0), physics->AxisOf(0));
    }
    return box;
}

// Adds stomp damage around the walker in each frame whose animation step is long enough. The step
// is what the animation asks for, not what physics achieved, so a walker pushing against a wall
// still stomps.
void wzVehicleWalker::FrameUpdate() {
    wzVehicleAnimated::FrameUpdate();
    if (drivers <= 0 || Stalled()) return;
    hxVec3 moved(0.0f, 0.0f, 0.0f);
    if (hxAnimator* anim = AnimatorOf()) anim->MovementDelta(gameLocal.previousTime, gameLocal.gameTime, moved);
    if (moved.LengthSqr() <= STOMP_MOVE_SQR) return;
    gameLocal.RadiusDamage(physics->OriginOf(0), this, this, this, this,
                           spawnArgs.GetString("def_stompDamage", "damage_Smallexplosion"), 1.0f);
}

// Adds a sideways step in model axes, which wzVehicleAnimated::FrameUpdate rotates and spends. The
// vector counts per call, not per second, and is not scaled by the frame time.
void wzVehicleWalker::ApplyStrafe() {
    hxVec3 s;
    spawnArgs.GetVector("strafe_delta", "0 0 1.2", s);
    if (Input(VS_INPUT_RIGHT)) animMoveDelta -= s;
    if (Input(VS_INPUT_LEFT)) animMoveDelta += s;
}

// ---- The gait states ------------------------------------------------------------------------

int wzVehicleWalker::State_IdleOffline(const hxStateParms& parms) {
    // SteeringAllowed refuses while this is set. State_Offline does not set it, so it goes up only
    // after the "stop" animation has played.
    stateFlags |= VS_OFFLINE;
    CycleChannelAnim(LEGS_CHANNEL, "idle_offline", parms.blendFrames);
    Post("Wait_Driver", 2);
    Post("State_Online", 2);
    return SRESULT_DONE;
}

int wzVehicleWalker::State_Online(const hxStateParms& parms) {
    // Cleared before the "start" animation plays, so the driver can already turn the facing during
    // it.
    stateFlags &= static_cast<uint8_t>(~VS_OFFLINE);
    PlayChannelAnim(LEGS_CHANNEL, "start", parms.blendFrames);
    Post("Wait_OnlineAnim", 4);
    Post("State_Idle", 4);
    return SRESULT_DONE;
}

// A driver who leaves ends the wait early; State_Idle, queued behind it, then finds no driver and
// shuts down.
int wzVehicleWalker::Wait_OnlineAnim(const hxStateParms& parms) {
    return Finished(parms.blendFrames) || !HasDriver() ? SRESULT_DONE : SRESULT_WAIT;
}

// The hub the other gaits return to. Shutdown comes first, then standing still, then forward,
// backward and turning, so forward with left walks forward and State_Forward adds the strafe.
// Disabled movement counts as no input.
int wzVehicleWalker::State_Idle(const hxStateParms& parms) {
    const uint8_t anyInput = VS_INPUT_FORWARD | VS_INPUT_BACKWARD | VS_INPUT_LEFT | VS_INPUT_RIGHT;
    if (!HasDriver() || Stalled()) {
        Post("State_Offline", parms.blendFrames);
    } else if (MovementOff() || (stateFlags & anyInput) == 0) {
        CycleChannelAnim(LEGS_CHANNEL, "idle", parms.blendFrames);
        Post("State_IdleThink", 2);
    } else if (Input(VS_INPUT_FORWARD)) {
        Post("State_ForwardStart", 2);
    } else if (Input(VS_INPUT_BACKWARD)) {
        Post("State_BackwardStart", 2);
    } else {
        Post("State_Turn", 2);
    }
    return SRESULT_DONE;
}

// Makes the same choice as State_Idle but waits when nothing changed, so the idle cycle is not
// restarted on every pass.
int wzVehicleWalker::State_IdleThink(const hxStateParms& parms) {
    if (!HasDriver() || Stalled()) {
        Post("State_Offline", parms.blendFrames);
        return SRESULT_DONE;
    }
    // Placed after the driver test, so a walker with its movement disabled can still shut down
    // when its driver leaves.
    if (MovementOff()) return SRESULT_WAIT;
    if (Input(VS_INPUT_FORWARD)) {
        Post("State_ForwardStart", 2);
    } else if (Input(VS_INPUT_BACKWARD)) {
        Post("State_BackwardStart", 2);
    } else if (Input(VS_INPUT_LEFT) || Input(VS_INPUT_RIGHT)) {
        Post("State_Turn", 2);
    } else {
        return SRESULT_WAIT;
    }
    return SRESULT_DONE;
}

int wzVehicleWalker::State_Offline(const hxStateParms& parms) {
    PlayChannelAnim(LEGS_CHANNEL, "stop", parms.blendFrames);
    Post("Wait_TorsoAnim", 4);
    Post("State_IdleOffline", 4);
    return SRESULT_DONE;
}

int wzVehicleWalker::State_ForwardStart(const hxStateParms&) {
    PlayChannelAnim(LEGS_CHANNEL, "forward_start", 2);
    Post("Wait_TorsoAnim", 2);
    Post("State_Forward", 2);
    return SRESULT_DONE;
}

int wzVehicleWalker::State_Forward(const hxStateParms& parms) {
    // Tested before the stage, so a key released during "forward_start" goes straight to the stop
    // animation without starting the cycle.
    if (!Input(VS_INPUT_FORWARD)) {
        stopAnim = "forward_stop_leftmid";
        Set("State_Stop", 4);
        return SRESULT_DONE;
    }
    // Only the first pass starts the cycle; later passes arrive with stage 1 and leave it running.
    if (parms.stage == 0) {
        CycleChannelAnim(LEGS_CHANNEL, "forward", 2);
        return SRESULT_STAGE(1);
    }
    if (Finished(2)) return SRESULT_DONE;
    ApplyStrafe();
    return SRESULT_WAIT;
}

int wzVehicleWalker::State_BackwardStart(const hxStateParms& parms) {
    PlayChannelAnim(LEGS_CHANNEL, "backward_start", parms.blendFrames);
    Post("Wait_TorsoAnim", 2);
    Post("State_Backward", 2);
    return SRESULT_DONE;
}

// Works as State_Forward does, on the backward bit, but blends into its stop over 2 frames where
// the forward one takes 4.
int wzVehicleWalker::State_Backward(const hxStateParms& parms) {
    if (!Input(VS_INPUT_BACKWARD)) {
        stopAnim = "backward_stop_leftmid";
        Set("State_Stop", 2);
        return SRESULT_DONE;
    }
    if (parms.stage == 0) {
        CycleChannelAnim(LEGS_CHANNEL, "backward", 2);
        return SRESULT_STAGE(1);
    }
    if (Finished(2)) return SRESULT_DONE;
    ApplyStrafe();
    return SRESULT_WAIT;
}

// Whoever sets this state must fill stopAnim first. It ends in State_Idle, which reads the input
// afresh, so a key pressed again meanwhile starts the next gait.
int wzVehicleWalker::State_Stop(const hxStateParms& parms) {
    PlayChannelAnim(LEGS_CHANNEL, stopAnim.Text(), parms.blendFrames);
    Post("Wait_TorsoAnim", 2);
    Post("State_Idle", 2);
    return SRESULT_DONE;
}

// Plays one turn animation per pass and only moves the legs; the heading itself comes from
// SteeringTurn.
int wzVehicleWalker::State_Turn(const hxStateParms& parms) {
    if (Input(VS_INPUT_LEFT) || Input(VS_INPUT_RIGHT)) {
        PlayChannelAnim(LEGS_CHANNEL, Input(VS_INPUT_LEFT) ? "turn_left" : "turn_right", parms.blendFrames);
        Post("State_TurnThink", 16);
    } else {
        Post("State_Idle", parms.blendFrames);
    }
    return SRESULT_DONE;
}

// Forward or backward breaks off the turn at once, by way of State_Idle. Releasing the turn keys
// is noticed only when the animation finishes and State_Turn looks again.
int wzVehicleWalker::State_TurnThink(const hxStateParms& parms) {
    if (Input(VS_INPUT_FORWARD) || Input(VS_INPUT_BACKWARD)) {
        Post("State_Idle", parms.blendFrames);
        return SRESULT_DONE;
    }
    if (Finished(8)) {
        Post("State_Turn", 8);
        return SRESULT_DONE;
    }
    ApplyStrafe();
    return SRESULT_WAIT;
}

// Shared by the four left and right states. While the key is held it changes nothing and the state
// just ends; otherwise it picks the stop animation that fits that state.
int wzVehicleWalker::StopUnless(uint8_t inputBit, const char* anim) {
    if (!Input(inputBit)) {
        stopAnim = anim;
        Set("State_Stop", 2);
    }
    return SRESULT_DONE;
}

int wzVehicleWalker::State_ForwardLeft(const hxStateParms&) {
    return StopUnless(VS_INPUT_FORWARD, "forward_stop_left");
}
int wzVehicleWalker::State_ForwardRight(const hxStateParms&) {
    return StopUnless(VS_INPUT_FORWARD, "forward_stop_right");
}
int wzVehicleWalker::State_BackwardLeft(const hxStateParms&) {
    return StopUnless(VS_INPUT_BACKWARD, "backward_stop_left");
}
int wzVehicleWalker::State_BackwardRight(const hxStateParms&) {
    return StopUnless(VS_INPUT_BACKWARD, "backward_stop_right");
}

int wzVehicleWalker::State_ScriptedAnim(const hxStateParms& parms) {
    if (!Finished(parms.blendFrames)) return SRESULT_WAIT;
    controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_PLAYING);
    // Without the idle flag nothing follows from here, and the legs wait for another state to be
    // set.
    if ((controlFlags & VC_SCRIPTED_ANIM_IDLE) != 0) Set("State_Idle", 2);
    return SRESULT_DONE;
}

// ---- Script events ----------------------------------------------------------------------------

void wzVehicleWalker::Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int idle) {
    // Only the lowest bit counts: 1 and 3 ask for idle afterwards, 2 does not. Both branches write
    // the flag, so an earlier call's choice does not linger.
    if ((idle & 1) != 0) {
        controlFlags |= VC_SCRIPTED_ANIM_IDLE;
    } else {
        controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_IDLE);
    }
    if (loop != 0) {
        CycleChannelAnim(LEGS_CHANNEL, anim, blendFrames);
    } else {
        PlayChannelAnim(LEGS_CHANNEL, anim, blendFrames);
    }
    // Replaces the current gait state, which could otherwise start its own animation over the
    // scripted one.
    Set("State_ScriptedAnim", blendFrames);
    controlFlags |= VC_SCRIPTED_ANIM_PLAYING;
}

// Also answers 1 when no scripted animation was ever started.
void wzVehicleWalker::Event_ScriptedDone() {
    hxThread::ReturnInt((controlFlags & VC_SCRIPTED_ANIM_PLAYING) == 0 ? 1 : 0);
}

void wzVehicleWalker::Event_ScriptedStop() {
    // Scripts polling scriptedDone get 1 from here on, even if the animation had not reached its
    // end.
    controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_PLAYING);
    if ((controlFlags & VC_SCRIPTED_ANIM_IDLE) != 0) Set("State_Idle", 2);
}
