// wzVehicleDriver: the AI that drives a vehicle along a path.
#include "matchmod/vehicle/VehicleDriver.h"

#include "baselib/math/Math.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Target.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Thread.h"
#include "matchmod/vehicle/Vehicle.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Steers a vehicle by rewriting the user command of the seat the driver sits in. FrameUpdate turns
// towards faceTarget when no path goal resolves, and otherwise hands over to FollowPath, which
// derives throttle and steering from pathGoal and moves on to the next stop on arrival. Both write
// through Steer, which adds look angles and the fire button. In a convoy the follower writes
// leaderState into the driver ahead, which reads it when it next follows its own path. Scripts and
// targets fired along the way can change the seat or the goal, so the seat is looked up again
// after such calls.
constinit const hxEventDef EV_ChoosePathTarget(FAMILY_EVENT, "choosePathTarget", "e", 'e');
constinit const hxEventDef EV_FollowOffset(FAMILY_EVENT, "followOffset", "v");
constinit const hxEventDef EV_FireWeapon(FAMILY_EVENT, "fireWeapon", "ff");
// Names other families already hold: registered by name, these share those numbers and leave
// the family lists as they are.
const hxEventDef EV_DriverEnterVehicle("enterVehicle", "e");
const hxEventDef EV_DriverExitVehicle("exitVehicle", "d");
const hxEventDef EV_DriverScriptedMove("scriptedMove", "efd");
const hxEventDef EV_DriverScriptedDone("scriptedDone", nullptr, 'd');
const hxEventDef EV_DriverScriptedStop("scriptedStop");
const hxEventDef EV_DriverSpeed("speed", "f");
const hxEventDef EV_DriverFaceEntity("faceEntity", "E");
const hxEventDef EV_DriverLookAt("lookAt", "E");
const hxEventDef EV_DriverSetLeader("setLeader", "E");

namespace {
const hxEventDef* const vehicleDriverEventList[] = {
    &EV_ChoosePathTarget,
    &EV_FollowOffset,
    &EV_FireWeapon,
};
}  // namespace

constinit const hxEventFamily wzVehicleDriverEvents("wzVehicleDriver", vehicleDriverEventList);

// NaN has to be caught first: clamp would pass it through, and converting NaN to an integer is
// undefined. The cast drops the fraction, so 95.25 becomes 95.
int8_t VehicleDriverMoveByte(float product) {
    if (std::isnan(product)) return 0;
    return static_cast<int8_t>(std::clamp(product, -127.0f, 127.0f));
}

// The negated test also sends a negative or NaN start distance to 1. With a start of 1000, a
// distance of 250 gives 0.75, and a distance of 1200, farther off than at the start, gives 0.
float VehicleDriverArrivalRatio(float distance, float startDistance) {
    if (!(startDistance > 0.0f)) return 1.0f;
    return std::clamp(1.0f - distance / startDistance, 0.0f, 1.0f);
}

void WriteDriverGoal(hxSaveGame* savefile, const wzDriverGoal& goal) {
    savefile->WriteInt(goal.stop.GetSpawnId());
    savefile->WriteFloat(goal.startDistance);
    savefile->WriteFloat(goal.minDistance);
    savefile->WriteFloat(goal.throttle);
    savefile->WriteByte(goal.leaveVehicle ? 1 : 0);
    // Pads the record to its fixed size: 4 + 3 * 4 + 1 + 3 = 20 bytes. ReadDriverGoal has to
    // consume the same padding, or everything saved after it shifts.
    for (int i = 0; i < 3; i++) savefile->WriteByte(0);
}

void ReadDriverGoal(hxRestoreGame* savefile, wzDriverGoal& goal) {
    int32_t id = 0;
    savefile->ReadInt(id);
    goal.stop.SetSpawnId(id);
    savefile->ReadFloat(goal.startDistance);
    savefile->ReadFloat(goal.minDistance);
    savefile->ReadFloat(goal.throttle);
    uint8_t leave = 0;
    savefile->ReadByte(leave);
    goal.leaveVehicle = leave != 0;
    // Skips the padding, using leave as scratch space. This must stay below the line that takes
    // the flag from it.
    for (int i = 0; i < 3; i++) savefile->ReadByte(leave);
}

// ---- wzVehicleDriver ----------------------------------------------------------------------------

HX_CLASS_DECLARATION_EVENTS(hxActor, wzVehicleDriver)
HX_EVENT(EV_PostSpawn, wzVehicleDriver::Event_PostSpawn)
HX_EVENT(EV_DriverEnterVehicle, wzVehicleDriver::Event_EnterVehicle)
HX_EVENT(EV_DriverExitVehicle, wzVehicleDriver::Event_ExitVehicle)
HX_EVENT(EV_DriverScriptedMove, wzVehicleDriver::Event_ScriptedMove)
HX_EVENT(EV_DriverScriptedDone, wzVehicleDriver::Event_ScriptedDone)
HX_EVENT(EV_DriverScriptedStop, wzVehicleDriver::Event_ScriptedStop)
HX_EVENT(EV_Activate, wzVehicleDriver::Event_Activate)
HX_EVENT(EV_DriverSpeed, wzVehicleDriver::Event_Speed)
HX_EVENT(EV_FireWeapon, wzVehicleDriver::Event_FireWeapon)
HX_EVENT(EV_DriverFaceEntity, wzVehicleDriver::Event_FaceEntity)
HX_EVENT(EV_DriverLookAt, wzVehicleDriver::Event_LookAt)
HX_EVENT(EV_DriverSetLeader, wzVehicleDriver::Event_SetLeader)
HX_EVENT(EV_FollowOffset, wzVehicleDriver::Event_FollowOffset)
HX_END_CLASS

namespace {
// Needs a non-null entity. One without physics counts as standing at the world origin.
hxVec3 OriginOf(const hxEntity* entity) {
    return entity->physics != nullptr ? entity->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
}

// "%f" without trailing zeros or a trailing point.
std::string TrimmedFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    std::string out(text);
    // Zeros are stripped only behind a decimal point, so 1500.000000 becomes 1500 and does not
    // shrink to 15. Text without a point, such as inf, stays as it is.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

// Accepts null, so the result of a handle lookup can be passed straight in; an entity of another
// type gives null as well.
wzVehicleDriver* AsDriver(hxEntity* entity) {
    return entity != nullptr && entity->IsType(wzVehicleDriver::Type) ? static_cast<wzVehicleDriver*>(entity) : nullptr;
}

// Debug drawings last one frame; their text faces the local player.
constexpr int DEBUG_LIFETIME = 0;
constexpr float DEBUG_TEXT_SCALE = 0.25f;

// Joins the cvar test and the world lookup in one pointer, so a caller needs a single null check
// before it draws.
hxRenderWorld* DebugWorld() { return g_debugVehicleDriver.IntegerValue() != 0 ? gameLocal.renderWorld : nullptr; }

void DebugText(hxRenderWorld* world, const char* text, const hxVec3& at, const hxVec4& colour) {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    const hxMat3 facing = player != nullptr ? player->viewAxis : hxMat3::IDENTITY;
    world->DrawDebugText(text, at, DEBUG_TEXT_SCALE, colour, facing, 1, DEBUG_LIFETIME, false);
}

hxBounds WorldBoundsOf(const hxEntity* entity) {
    return entity->physics != nullptr ? entity->physics->WorldBoundsOf(-1) : hxBounds(OriginOf(entity));
}

const char* LeaderStateText(int state) {
    if (state == wzVehicleDriver::LEADER_SLOW_DOWN) return "SlowDown";
    if (state == wzVehicleDriver::LEADER_WAIT) return "Wait";
    return "Continue";
}
}  // namespace

void wzVehicleDriver::Spawn() {
    speedScale = 1.0f;
    faceTarget = hxEntityHandle();
    lookTarget = hxEntityHandle();
    leader = hxEntityHandle();
    pathChooser = hxEntityHandle();
    leaderState = LEADER_CONTINUE;
    decelDistance = 0.0f;
    followMinDistance = 0.0f;
    fireUntil = 0.0f;
    moving = false;
    tooClose = false;
    pathChoice = 0;
    choiceOrigin.Zero();
    pathGoal = wzDriverGoal();
    lastGoal = wzDriverGoal();
    // The driver steers in its own frame.
    EnableThinking(TH_THINK);
    PostEventAfterMs(&EV_PostSpawn, 0);
}

// Null counts as no stop, which lets callers pass a target handle's entity without checking that
// it still resolves.
bool wzVehicleDriver::IsPathStop(const hxEntity* entity) {
    return entity != nullptr &&
           (entity->IsType(hxTarget::Type) || entity->IsType(wzVehicle::Type) || entity->IsType(hxPlayer::Type));
}

// The seat index is checked against the vehicle's seat count as well, because callers use
// vehicleSeat.position to address a seat straight after a non-null result.
wzVehicle* wzVehicleDriver::SeatedVehicle() const {
    if (!vehicleSeat.IsInVehicle()) return nullptr;
    hxEntity* e = vehicleSeat.Vehicle();
    if (e == nullptr || !e->IsType(wzVehicle::Type)) return nullptr;
    auto* v = static_cast<wzVehicle*>(e);
    return vehicleSeat.position >= 0 && vehicleSeat.position < v->NumPositions() ? v : nullptr;
}

// The spawn arguments are fractions of the largest movement byte: the defaults give 127 * 0.75 =
// 95.25 forward and 127 sideways. Spawn does not set these two fields, so until a vehicle has been
// read rightThrust stays at its initial 0 and the steering product is 0.
void wzVehicleDriver::ReadThrusts(const hxEntity* vehicleEntity) {
    forwardThrust = 127.0f * vehicleEntity->spawnArgs.GetFloat("driver_forward_thrust", ".75");
    rightThrust = 127.0f * vehicleEntity->spawnArgs.GetFloat("driver_right_thrust", "1");
}

// Vehicles are handled in a first pass of their own, so entering has been tried before a goal or
// leader is set, whatever the order of the targets. Both passes run from the last target to the
// first, and each SetGoal or SetLeader replaces the one before, so the lowest-numbered path target
// and driver win.
void wzVehicleDriver::Event_PostSpawn() {
    for (int i = targets.Num() - 1; i >= 0; i--) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr || !target->IsType(wzVehicle::Type)) continue;
        ReadThrusts(target);
        TryEnterVehicle(target);
    }
    for (int i = targets.Num() - 1; i >= 0; i--) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr) continue;
        if (target->IsType(hxTarget::Type)) {
            moving = false;
            SetGoal(target, 0.0f, 0);
        } else if (target->IsType(wzVehicleDriver::Type)) {
            SetLeader(target);
        }
    }
}

// Null leaves the current goal alone, while an entity that is no path stop clears it. Only a real
// stop sets moving, so a caller that clears moving beforehand can tell that the request was turned
// down.
void wzVehicleDriver::SetGoal(hxEntity* entity, float radius, int exitRequest) {
    if (entity == nullptr) return;
    if (!IsPathStop(entity)) {
        pathGoal = wzDriverGoal();
        return;
    }
    moving = true;
    // FrameUpdate turns to faceTarget as soon as no stop resolves, so an old one left here would
    // take effect again at the end of the path.
    faceTarget = hxEntityHandle();
    pathGoal.stop = hxEntityHandle(entity);
    pathGoal.startDistance = (OriginOf(this) - OriginOf(entity)).Length();
    // A player has no path settings to read: the radius is used as given, without the floor of 200
    // that other stops get, at full throttle and without leaving the vehicle.
    if (entity->IsType(hxPlayer::Type)) {
        pathGoal.minDistance = radius;
        pathGoal.throttle = 1.0f;
        pathGoal.leaveVehicle = false;
        return;
    }
    char minText[64];
    // The default goes in as text. A radius of 50 becomes 200.000000 and a radius of 350 stays
    // 350, but a min_distance on the stop overrides both, even when it is smaller than 200.
    std::snprintf(minText, sizeof(minText), "%f", static_cast<double>(std::max(radius, 200.0f)));
    pathGoal.minDistance = entity->spawnArgs.GetFloat("min_distance", minText);
    pathGoal.throttle = std::clamp(entity->spawnArgs.GetFloat("throttle", "1"), 0.0f, 1.0f);
    // The stop's own exit_vehicle key beats the caller's request; exitRequest only supplies the
    // default.
    pathGoal.leaveVehicle = atoi(entity->spawnArgs.GetString("exit_vehicle", exitRequest != 0 ? "1" : "0")) != 0;
    if (pathGoal.leaveVehicle) pathGoal.throttle = 0.0f;
}

// Anything but a driver, null included, is ignored and the present leader stays. Both distances
// come from the leader's spawn arguments, not the follower's: a min_distance of 500 gives a
// default decel_distance of 1500.
void wzVehicleDriver::SetLeader(hxEntity* entity) {
    if (AsDriver(entity) == nullptr) return;
    leader = hxEntityHandle(entity);
    followMinDistance = entity->spawnArgs.GetFloat("min_distance", "500");
    decelDistance = entity->spawnArgs.GetFloat("decel_distance", TrimmedFloat(3.0f * followMinDistance).c_str());
}

// Does nothing when the key holds no usable call. The driver is put in as the first argument and
// taken out again after the call, because scriptCall is one shared member that ChooseNextNode uses
// as well.
void wzVehicleDriver::RunStopScript(hxEntity* stop, const char* key) {
    if (scriptCall.Init(stop->spawnArgs.GetString(key, "")) <= 0) return;
    scriptCall.InsertEntity(this, 0);
    scriptCall.CallFunc(&spawnArgs);
    scriptCall.RemoveIndex(0);
}

// Without a seat this returns at once and leaves both goal and moving as they were. When seated,
// it clears the input before the stop's script and targets run, as these may take the driver out
// of the vehicle.
void wzVehicleDriver::StopMove() {
    wzVehicle* v = SeatedVehicle();
    if (v == nullptr) return;
    v->SetInput(vehicleSeat.position, hxUserCmd{}, hxAngles(0.0f, 0.0f, 0.0f));
    if (hxEntity* stop = pathGoal.stop.GetEntity()) {
        const hxEntityHandle held(stop);
        RunStopScript(stop, "call_doneMoving");
        // The stop may have gone during its own script.
        if (hxEntity* still = held.GetEntity()) still->FireTargets(this);
        pathGoal.stop = hxEntityHandle();
    }
    moving = false;
}

// Works in the horizontal plane from the vehicle's origin, so a height difference does not count.
// With the target straight ahead of a level vehicle fwdDot is 1 and leftDot 0; with it straight to
// the left they are 0 and 1. A target at the same spot gives a zero direction and zero for both.
// On false, out is left untouched.
bool wzVehicleDriver::TargetDirection(const hxEntity* entity, Heading& out) const {
    wzVehicle* v = SeatedVehicle();
    if (entity == nullptr || v == nullptr) return false;
    const hxVec3 o = v->VehicleOrigin();
    const hxMat3 a = v->VehicleAxis();
    const hxVec3 p = OriginOf(entity);
    const hxVec3 delta(p.x - o.x, p.y - o.y, 0.0f);
    out.dist = delta.Length();
    out.dir = out.dist > 0.0f ? delta * (1.0f / out.dist) : hxVec3(0.0f, 0.0f, 0.0f);
    // The target is moved to the vehicle's height so that the arrival test in FollowPath can
    // compare it with the vehicle's box on all three axes.
    out.flatTarget.Set(p.x, p.y, o.z);
    out.fwdDot = a[0] * out.dir;
    out.leftDot = a[1] * out.dir;
    if (hxRenderWorld* world = DebugWorld()) {
        const hxVec3 own = OriginOf(this);
        world->DrawDebugLine(blueColor, own, p, DEBUG_LIFETIME, false);
        if (physics != nullptr) world->DrawDebugBounds(blueColor, physics->LocalBoundsOf(-1), own, DEBUG_LIFETIME, false);
        DebugText(world, entity->NameText(), p, blueColor);
        DebugText(world, (std::string("State: ") + LeaderStateText(leaderState)).c_str(), own, blueColor);
    }
    return true;
}

void wzVehicleDriver::UpdateLookAngles(hxUserCmd& cmd) const {
    hxEntity* target = lookTarget.GetEntity();
    wzVehicle* v = SeatedVehicle();
    if (target == nullptr || v == nullptr) {
        for (int i = 0; i < 3; i++) cmd.angles[i] = 0;
        return;
    }
    hxVec3 eye;
    hxMat3 eyeAxis;
    v->SeatTransform(vehicleSeat.position, eye, eyeAxis);
    hxVec3 d = OriginOf(target) - eye;
    d.Normalize();
    hxAngles want = d.ToAngles();
    want.WrapTo360();
    hxAngles have = eyeAxis[0].ToAngles();
    have.WrapTo360();
    hxAngles delta = want - have;
    // Takes the shorter way round: looking at 350 degrees and wanting 10 gives -340, which wraps
    // to 20.
    delta.WrapTo180();
    for (int i = 0; i < 3; i++) {
        // A full circle is 65536 steps, so 90 degrees is 16384 steps and 20 degrees is 3641. The
        // sum below is cut to 16 bits, which makes it wrap round the circle where a signed
        // overflow would otherwise threaten.
        const long step = std::lrintf(delta[i] * 65536.0f / 360.0f);
        cmd.angles[i] = static_cast<int16_t>(static_cast<uint16_t>(cmd.angles[i]) + static_cast<uint16_t>(step));
    }
    if (hxRenderWorld* world = DebugWorld()) {
        world->DrawDebugLine(greenColor, eye, eye + want.ToForward() * 100.0f, DEBUG_LIFETIME, false);
        world->DrawDebugLine(yellowColor, eye, eye + have.ToForward() * 100.0f, DEBUG_LIFETIME, false);
    }
}

// The command starts from the seat's present input, so whatever change does not write carries over
// from the last frame. That holds for the movement bytes too when change returns early.
template <typename F>
void wzVehicleDriver::Steer(F&& change) {
    wzVehicle* v = SeatedVehicle();
    if (v == nullptr) return;
    hxUserCmd cmd{};
    hxAngles angles;
    v->Position(vehicleSeat.position).GetInput(cmd, angles);
    change(cmd);
    UpdateLookAngles(cmd);
    // Replaces the whole button field, so no other button survives. Firing lasts up to and
    // including the millisecond in fireUntil.
    cmd.buttons = static_cast<float>(gameLocal.gameTime) <= fireUntil ? 1 : 0;
    // The stop routine may have run: hand the input back only while still seated.
    if (SeatedVehicle() == v) v->SetInput(vehicleSeat.position, cmd, angles);
}

// StopMove comes first because it needs both the seat and the goal. Its script may already have
// emptied the seat, so the vehicle is looked up again afterwards.
void wzVehicleDriver::LeaveVehicle() {
    StopMove();
    if (wzVehicle* v = SeatedVehicle()) {
        // The seat number is copied before the exit attempt, so the fallback removal does not
        // depend on what that attempt leaves in vehicleSeat.
        const int seat = vehicleSeat.position;
        if (!ExitVehicle(true)) v->RemoveDriver(seat, true);
    }
    pathGoal.stop = hxEntityHandle();
    faceTarget = hxEntityHandle();
    lookTarget = hxEntityHandle();
    leader = hxEntityHandle();
}

void wzVehicleDriver::FrameUpdate() {
    wzVehicle* v = SeatedVehicle();
    if (v == nullptr) {
        if (wzVehicleDriver* lead = AsDriver(leader.GetEntity())) {
            // A follower without a vehicle no longer updates its leader, which would otherwise
            // stay slowed or waiting for good. Dropping the handle makes this happen once.
            lead->leaderState = LEADER_CONTINUE;
            leader = hxEntityHandle();
        }
        return;
    }
    if (pathGoal.stop.GetEntity() == nullptr) {
        Steer([&](hxUserCmd& cmd) {
            Heading h;
            if (!TargetDirection(faceTarget.GetEntity(), h)) return;
            // The limit of 0.001 on 1 - cosine is an angle of about 2.6 degrees; closer than that
            // counts as facing the target.
            if (1.0f - h.fwdDot >= 0.001f) {
                const float k = h.fwdDot < 0.0f ? rightThrust : -rightThrust;
                cmd.forwardmove = 0;
                cmd.rightmove = VehicleDriverMoveByte(std::trunc(k * h.leftDot));
            } else {
                StopMove();
            }
        });
        return;
    }
    FollowPath(v);
}

void wzVehicleDriver::FollowPath(wzVehicle* v) {
    hxEntity* node = pathGoal.stop.GetEntity();
    // tooClose still holds the result of the previous frame here. A driver backing away from its
    // leader cancels the vehicle's auto-correction.
    if (v->stopTime != 0 && tooClose) v->stopTime = 0;
    if (v->stopTime != 0) {
        // While stopTime is set the vehicle heads for the stop it last reached, if that still
        // exists. From here on node may differ from pathGoal.stop, though throttle and distances
        // still come from pathGoal.
        if (hxEntity* last = lastGoal.stop.GetEntity()) node = last;
        if (hxRenderWorld* world = DebugWorld()) {
            const hxBounds box = WorldBoundsOf(v);
            const hxVec3 grow(30.0f, 30.0f, 30.0f);
            world->DrawDebugBounds(cyanColor, hxBounds(box[0] - grow, box[1] + grow), hxVec3(0.0f, 0.0f, 0.0f),
                                   DEBUG_LIFETIME, false);
            world->DrawDebugBounds(purpleColor, box, hxVec3(0.0f, 0.0f, 0.0f), DEBUG_LIFETIME, false);
            DebugText(world, "Auto-Correcting", OriginOf(v), purpleColor);
        }
    }
    v->FireTouchedTriggers();
    DrawGoalTargetsDebug(pathGoal.stop.GetEntity());
    Heading h;
    if (!TargetDirection(node, h)) return;
    float t = 1.0f;
    if (moving) {
        t = pathGoal.throttle;
        // Blending applies only when the new leg is slower than the last one; an equal or higher
        // throttle takes effect at once.
        if (lastGoal.throttle > t) {
            // The share of the leg still ahead; a leg that starts on its stop has none left.
            const float ahead = 1.0f - VehicleDriverArrivalRatio(h.dist, pathGoal.startDistance);
            t = LerpClamped(lastGoal.throttle, pathGoal.throttle, ahead);
        }
        // leaderState was written by the driver following this one, and it overrides the path's
        // throttle. At 0.1, straight ahead with a speedScale of 1, the forward byte is 12.
        if (leaderState == LEADER_SLOW_DOWN) t = 0.1f;
        if (leaderState == LEADER_WAIT) t = 0.0f;
        // Runs after the leaderState checks so that this driver's own need to back off wins over a
        // request from behind. With distances of 500 and 1500, a leader in sight at 1800 is told
        // to slow down, at 1000 it may go on, and at 400 this driver also reverses at -0.2. A
        // leader out of sight or without a vehicle is told to wait.
        if (wzVehicleDriver* lead = AsDriver(leader.GetEntity())) {
            hxEntity* leadVehicle = lead->vehicleSeat.Vehicle();
            const bool canSee = leadVehicle != nullptr && v->CanSeeEntity(leadVehicle, false);
            const float d = (OriginOf(this) - OriginOf(lead)).Length();
            tooClose = false;
            if (!canSee) {
                lead->leaderState = LEADER_WAIT;
            } else if (d <= decelDistance) {
                lead->leaderState = LEADER_CONTINUE;
                if (d < followMinDistance) {
                    tooClose = true;
                    t = -0.2f;
                }
            } else {
                lead->leaderState = LEADER_SLOW_DOWN;
            }
        }
    }
    DrawLeaderDebug();
    // The vehicle's driver_forward_thrust limits only the auto-correcting phase; normal driving
    // uses the full byte range.
    const float thrust = v->stopTime != 0 ? forwardThrust : 127.0f;
    Steer([&](hxUserCmd& cmd) {
        // With fwdDot 0.8, full throttle and a speedScale of 1 this is 101.6, stored as 101. A
        // speedScale of 3 would give 304.8, which the clamp holds at 127.
        cmd.forwardmove = VehicleDriverMoveByte(std::trunc(thrust * h.fwdDot * t * speedScale));
        // A stop behind makes fwdDot, and with it the forward product, negative at a positive
        // throttle, so the vehicle backs up and the side sign flips to match. With rightThrust 127
        // and leftDot 0.6, a stop ahead gives -76 and one behind gives 76.
        const float k = h.fwdDot >= 0.0f ? -rightThrust : rightThrust;
        cmd.rightmove = VehicleDriverMoveByte(std::trunc(k * h.leftDot));
    });
    if (SeatedVehicle() != v) return;
    // During auto-correction node may be the stop already passed, and reaching it again must not
    // advance the path.
    if (v->stopTime != 0 && node->IsType(hxTarget::Type)) return;
    if (!moving) return;
    // The point to reach lies minDistance short of the stop on the line from the vehicle. With the
    // stop 1000 away and a minimum of 200 it is 800 ahead, and the vehicle has arrived once its
    // world box contains that point.
    const hxVec3 p = h.flatTarget - h.dir * pathGoal.minDistance;
    const hxBounds& box = v->physics != nullptr ? v->physics->WorldBoundsOf(-1) : hxBounds::ZERO;
    for (int i = 0; i < 3; i++) {
        if (p[i] < box[0][i] || p[i] > box[1][i]) return;
    }
    if (hxRenderWorld* world = DebugWorld()) {
        world->DrawDebugBounds(redColor, hxBounds(hxVec3(-5.0f, -5.0f, -5.0f), hxVec3(5.0f, 5.0f, 5.0f)), p,
                               DEBUG_LIFETIME, false);
    }
    node->PruneDeadTargets();
    int n = 0;
    for (int i = 0; i < node->targets.Num(); i++) {
        if (IsPathStop(node->targets[i].GetEntity())) n++;
    }
    // Saved before SetGoal overwrites pathGoal: the checks below ask how the stop just reached
    // wants to be left, and the next leg blends from its throttle.
    lastGoal = pathGoal;
    lastGoal.stop = hxEntityHandle(pathGoal.stop.GetEntity());
    if (n > 0) {
        hxEntity* next = ChooseNextNode(node);
        // Cleared first so that moving stays false when no next stop is found or SetGoal turns it
        // down.
        moving = false;
        if (next != nullptr) SetGoal(next, 0.0f, 0);
    }
    if (lastGoal.leaveVehicle) {
        LeaveVehicle();
    } else if (lastGoal.throttle == 0.0f || n == 0) {
        StopMove();
        // StopMove keeps the goal when the seat is already gone, so the end of the chain clears it
        // here in either case.
        if (n == 0) pathGoal.stop = hxEntityHandle();
    }
}

void wzVehicleDriver::DrawLeaderDebug() const {
    hxRenderWorld* world = DebugWorld();
    const wzVehicleDriver* lead = AsDriver(leader.GetEntity());
    if (world == nullptr || lead == nullptr) return;
    const hxVec4& colour = lead->leaderState == LEADER_WAIT        ? redColor
                           : lead->leaderState == LEADER_SLOW_DOWN ? yellowColor
                                                                   : greenColor;
    const hxVec3 at = OriginOf(lead);
    const std::string text = "decel_distance: " + TrimmedFloat(decelDistance) + "\nmin_distance: " +
                             TrimmedFloat(followMinDistance);
    DebugText(world, text.c_str(), at, colour);
    world->DrawDebugLine(colour, OriginOf(this), at, DEBUG_LIFETIME, false);
    if (const hxEntity* leadVehicle = lead->vehicleSeat.Vehicle()) {
        world->DrawDebugBounds(colour, WorldBoundsOf(leadVehicle), hxVec3(0.0f, 0.0f, 0.0f), DEBUG_LIFETIME, false);
    }
    const hxVec3 up(0.0f, 0.0f, 1.0f);
    world->DrawDebugCircle(colour, at, up, decelDistance, 10, DEBUG_LIFETIME, false);
    world->DrawDebugCircle(colour, at, up, followMinDistance, 10, DEBUG_LIFETIME, false);
}

void wzVehicleDriver::DrawGoalTargetsDebug(const hxEntity* goal) const {
    // Needs the cvar to be exactly 2, whereas the other drawings appear at any value but 0.
    if (goal == nullptr || g_debugVehicleDriver.IntegerValue() != 2 || gameLocal.renderWorld == nullptr) return;
    const hxVec3 from = OriginOf(goal);
    for (int i = 0; i < goal->targets.Num(); i++) {
        if (const hxEntity* target = goal->targets[i].GetEntity()) {
            gameLocal.renderWorld->DrawDebugLine(orangeColor, from, OriginOf(target), DEBUG_LIFETIME, false);
        }
    }
}

// Asks in a fixed order: the stop's own script, then the chooser entity, then a random pick among
// the stop's targets. A script that returns no value yields the same stop again, so the caller
// sets it as the goal once more.
hxEntity* wzVehicleDriver::ChooseNextNode(hxEntity* stop) {
    if (scriptCall.Init(stop->spawnArgs.GetString("call_nextNode", "")) > 0) {
        scriptCall.InsertEntity(this, 0);
        scriptCall.CallFunc(&spawnArgs);
        scriptCall.RemoveIndex(0);
        if (!scriptCall.ReturnsValue()) return stop;
        // The script's result is an entity name, which the call has left in this driver's spawn
        // arguments under ResultKey.
        return gameLocal.FindEntity(spawnArgs.GetString(scriptCall.ResultKey(), ""));
    }
    if (pathChoice == PATH_CHOICE_CHOOSER) {
        if (hxEntity* chooser = pathChooser.GetEntity()) {
            // Clears the returned entity first, so that a value left by an earlier call is not
            // taken for the chooser's answer. When there is no answer, the random pick below
            // decides.
            gameLocal.program.SetReturnedEntity(nullptr);
            if (chooser->ProcessEvent(&EV_ChoosePathTarget, stop)) {
                if (hxEntity* chosen = gameLocal.program.ReturnedEntity()) return chosen;
            }
        }
    }
    stop->PruneDeadTargets();
    std::vector<hxEntity*> stops;
    for (int i = 0; i < stop->targets.Num(); i++) {
        hxEntity* target = stop->targets[i].GetEntity();
        // A stop listed twice among the targets is kept twice and so fills two of the places drawn
        // from.
        if (IsPathStop(target)) stops.push_back(target);
    }
    if (stops.empty()) return nullptr;
    return stops[static_cast<size_t>(RandomIntRange(0, static_cast<int>(stops.size()) - 1))];
}

void wzVehicleDriver::Event_EnterVehicle(hxEntity* entity) {
    if (entity == nullptr) return;
    ReadThrusts(entity);
    TryEnterVehicle(entity);
}

// With force 0 the driver stops and forgets its goals but keeps the seat. The handles are cleared
// even when it was not seated.
void wzVehicleDriver::Event_ExitVehicle(int force) {
    if (SeatedVehicle() != nullptr) {
        StopMove();
        if (wzVehicle* v = SeatedVehicle(); v != nullptr && force != 0) {
            const int seat = vehicleSeat.position;
            if (!ExitVehicle(true)) v->RemoveDriver(seat, true);
        }
    }
    pathGoal.stop = hxEntityHandle();
    faceTarget = hxEntityHandle();
    lookTarget = hxEntityHandle();
    leader = hxEntityHandle();
}

void wzVehicleDriver::Event_ScriptedMove(hxEntity* entity, float radius, int exitRequest) {
    // Cleared before the request, so that if SetGoal turns the entity down Event_ScriptedDone
    // reports 1 and a waiting script can go on.
    moving = false;
    SetGoal(entity, radius, exitRequest);
}

// An unseated driver counts as done, since StopMove would not clear moving for it.
void wzVehicleDriver::Event_ScriptedDone() {
    hxThread::ReturnInt(moving && SeatedVehicle() != nullptr ? 0 : 1);
}

// Only resumes a goal that is still set; it does not pick a new one, and who activated the driver
// makes no difference.
void wzVehicleDriver::Event_Activate(hxEntity*) {
    if (SeatedVehicle() != nullptr && pathGoal.stop.GetEntity() != nullptr) moving = true;
}

void wzVehicleDriver::Event_FireWeapon(float weapon, float seconds) {
    wzVehicle* v = SeatedVehicle();
    if (v == nullptr) return;
    // fireUntil is in game milliseconds: 1.5 seconds sets it 1500 past the current time. A new
    // call replaces the old end time, so it can also cut firing short.
    fireUntil = static_cast<float>(gameLocal.gameTime) + static_cast<float>(std::lrintf(seconds * 1000.0f));
    // The limit keeps the value within the range of int, as converting a float beyond it is
    // undefined.
    v->Position(vehicleSeat.position).SelectWeapon(static_cast<int>(std::trunc(std::clamp(weapon, -1.0e6f, 1.0e6f))));
}

// Ignored while a seated driver is moving. Setting moving makes Event_ScriptedDone report 0 until
// StopMove ends the turn.
void wzVehicleDriver::Event_FaceEntity(hxEntity* entity) {
    if (moving && SeatedVehicle() != nullptr) return;
    faceTarget = hxEntityHandle(entity);
    moving = true;
}

void wzVehicleDriver::Event_FollowOffset(const hxVec3*) {
    gameLocal.Warning("Script Event \"followOffset\" is deprecated, please remove it immediately to avoid errors.");
}

// Restore reads these fields back in exactly this order, so a field added here has to be added
// there at the same place. Handles are stored as spawn ids, because pointers would mean nothing
// after loading.
void wzVehicleDriver::Save(hxSaveGame* savefile) const {
    WriteDriverGoal(savefile, pathGoal);
    WriteDriverGoal(savefile, lastGoal);
    savefile->WriteFloat(speedScale);
    savefile->WriteInt(faceTarget.GetSpawnId());
    savefile->WriteInt(lookTarget.GetSpawnId());
    savefile->WriteInt(leader.GetSpawnId());
    savefile->WriteInt(leaderState);
    savefile->WriteFloat(decelDistance);
    savefile->WriteFloat(followMinDistance);
    savefile->WriteBool(tooClose);
    savefile->WriteFloat(fireUntil);
    scriptCall.Save(savefile);
    savefile->WriteBool(moving);
    savefile->WriteInt(pathChoice);
    savefile->WriteInt(pathChooser.GetSpawnId());
    savefile->WriteVec3(choiceOrigin);
    savefile->WriteFloat(forwardThrust);
    savefile->WriteFloat(rightThrust);
}

void wzVehicleDriver::Restore(hxRestoreGame* savefile) {
    ReadDriverGoal(savefile, pathGoal);
    ReadDriverGoal(savefile, lastGoal);
    savefile->ReadFloat(speedScale);
    int32_t id = 0;
    savefile->ReadInt(id);
    faceTarget.SetSpawnId(id);
    savefile->ReadInt(id);
    lookTarget.SetSpawnId(id);
    savefile->ReadInt(id);
    leader.SetSpawnId(id);
    savefile->ReadInt(leaderState);
    savefile->ReadFloat(decelDistance);
    savefile->ReadFloat(followMinDistance);
    savefile->ReadBool(tooClose);
    savefile->ReadFloat(fireUntil);
    scriptCall.Restore(savefile);
    savefile->ReadBool(moving);
    savefile->ReadInt(pathChoice);
    savefile->ReadInt(id);
    pathChooser.SetSpawnId(id);
    savefile->ReadVec3(choiceOrigin);
    savefile->ReadFloat(forwardThrust);
    savefile->ReadFloat(rightThrust);
}
