// wzVehicleTurret: the turret's keys, its turn of up to three angles per frame, the joint
// rotation, the loop sound it drives and the alignment of the vehicle's body.
#include "matchmod/vehicle/VehicleTurret.h"

#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePartSound.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

// Turns a model joint by the change in the occupant's view between two commands. PostThink
// converts each view component's change to degrees, limits it to the turn rate, adds it to the
// turret angle it is mapped to and writes the joint rotation. The same pass drives a loop sound
// from the angle really turned and may call Align to swing the vehicle's body after the joint.
// When Align finds the turned body blocked it undoes the step and sets a flag, which the next
// PreThink answers with a push.
HX_CLASS_DECLARATION(wzVehiclePart, wzVehicleTurret)

namespace {
// A 16-bit view angle step in degrees.
constexpr float SHORT_TO_DEGREES = 360.0f / 65536.0f;
constexpr int BLOCK_CONTENTS = 0x80001;

// Brings an angle into 0 up to but not including 360: -30 becomes 330, 360 becomes 0 and 725
// becomes 5.
float Wrap360(float a) {
    if (a >= 360.0f || a < 0.0f) a -= 360.0f * std::floor(a / 360.0f);
    return a;
}

// Gives the short way round: 270 becomes -90, while 180 itself stays 180.
float Wrap180(float a) {
    a = Wrap360(a);
    return a > 180.0f ? a - 360.0f : a;
}

float FrameSeconds() { return static_cast<float>(gameLocal.frameMsec) * 0.001f; }
}  // namespace

// For "yaw" the keys are "minyaw", "maxyaw", "yawinvert" and "yaw" itself, which names the turret
// angle this view component turns. Limits and sign are stored per view component, not per turret
// angle. A bad or absent mapping becomes -1, which PostThink skips.
void wzVehicleTurret::ReadAngleKeys(int component, const char* name) {
    const hxStr minKey = hxStr("min") + name;
    const hxStr maxKey = hxStr("max") + name;
    const hxStr invertKey = hxStr(name) + "invert";
    minAngles[component] = spawnArgs.GetFloat(minKey.Text(), "0");
    maxAngles[component] = spawnArgs.GetFloat(maxKey.Text(), "0");
    int32_t map = spawnArgs.GetInt(name, "-1");
    if (map < -1 || map > 2) {
        gameLocal.Warning("vehicle turret: \"%s\" %d is not -1, 0, 1 or 2; ignored", name, map);
        map = -1;
    }
    angleMap[component] = map;
    angleSign[component] = spawnArgs.GetInt(invertKey.Text(), "0") != 0 ? -1.0f : 1.0f;
}

void wzVehicleTurret::Spawn() {
    ReadAngleKeys(0, "pitch");
    ReadAngleKeys(2, "roll");
    ReadAngleKeys(1, "yaw");
    turnRate = spawnArgs.GetFloat("turnrate", "360");
    turretAngles.Zero();
    alignBlocked = false;
    // Only checked here for the warning. AlignmentAxis reads the key again on use and falls back
    // to 0.
    const int axis = spawnArgs.GetInt("alignment_axis", "0");
    if (axis < 0 || axis > 2) {
        gameLocal.Warning("vehicle turret: \"alignment_axis\" %d is not 0, 1 or 2; ignored", axis);
    }
    // The sound is a part added to the same seat, so a turret without a seat gets none. Its index
    // is kept rather than a pointer, and LoopSound looks it up and checks its type on each use.
    if (spawnArgs.GetString("snd_loop", "")[0] != '\0' && position != nullptr) {
        soundIndex = position->AddPart(wzVehicleSound::Type, spawnArgs);
        // The turret starts and stops its sound by its turning, not by activation.
        if (wzVehicleSound* sound = LoopSound()) sound->autoActivate = false;
    }
}

int wzVehicleTurret::AlignmentAxis() const {
    const int axis = spawnArgs.GetInt("alignment_axis", "0");
    return axis >= 0 && axis <= 2 ? axis : 0;
}

wzVehicleSound* wzVehicleTurret::LoopSound() const {
    if (position == nullptr || soundIndex < 0 || soundIndex >= position->NumParts()) return nullptr;
    wzVehiclePart* part = position->Part(soundIndex);
    return part->IsType(wzVehicleSound::Type) ? static_cast<wzVehicleSound*>(part) : nullptr;
}

// Switching off silences the loop at once; switching on starts nothing, as sound follows turning.
void wzVehicleTurret::Activate(bool on) {
    wzVehiclePart::Activate(on);
    if (!on) {
        if (wzVehicleSound* sound = LoopSound()) sound->Stop();
    }
}

// The change is wrapped before it is limited, so the turn takes the short way. A change of 350
// with sign 1 and maxStep 6 wraps to -10 and returns -6.
float wzVehicleTurret::TurnStep(float change, float sign, float maxStep) {
    const float c = Wrap180(change) * sign;
    const float step = std::min(std::fabs(c), maxStep);
    return c < 0.0f ? -step : step;
}

// Each matrix holds one angle alone, so PostThink can multiply the three in an order of its own.
void wzVehicleTurret::RebuildMatrix(int turretAngle) {
    hxAngles only(0.0f, 0.0f, 0.0f);
    only[turretAngle] = turretAngles[turretAngle];
    angleMatrices[turretAngle] = only.ToMat3();
}

bool wzVehicleTurret::DebugShown() const {
    return g_showDebugHud.IntegerValue() == 4 && debugHud.ShownEntity() == vehicle.GetEntity();
}

void wzVehicleTurret::PostThink() {
    // The limit is per frame: 360 degrees a second over a 16 ms frame gives 5.76 degrees.
    const float maxStep = turnRate * FrameSeconds();
    float change[3] = {0.0f, 0.0f, 0.0f};
    if (IsActive() && position != nullptr) {
        for (int k = 0; k < 3; k++) {
            // A view that crosses the 16-bit wrap can give a difference of -65526 steps, about
            // -359.945 degrees. TurnStep wraps that to the 0.055 degrees really turned.
            const int diff = int(position->cmd.angles[k]) - int(position->oldCmd.angles[k]);
            change[k] = static_cast<float>(diff) * SHORT_TO_DEGREES;
        }
    }
    const hxAngles before = turretAngles;
    for (int k = 0; k < 3; k++) {
        const int target = angleMap[k];
        if (target < 0 || target > 2) continue;
        float value = turretAngles[target] + TurnStep(change[k], angleSign[k], maxStep);
        // Equal limits, such as the default 0 and 0, mean a free turn: 355 plus 10 wraps to 5.
        // Otherwise the value is held between them, even in a frame with no change.
        value = minAngles[k] != maxAngles[k] ? std::clamp(value, minAngles[k], maxAngles[k]) : Wrap360(value);
        turretAngles[target] = value;
        RebuildMatrix(target);
    }
    // The sound compares the angles after limiting, so pushing against a limit counts as no turn.
    if (soundIndex != -1) UpdateLoopSound(before, maxStep);
    wzVehicle* owner = Vehicle();
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    if (animator == nullptr || joint == -1) return;
    animator->SetJointRotation(joint, JOINTMOD_LOCAL, angleMatrices[1] * angleMatrices[0] * angleMatrices[2]);
    const char* alignName = spawnArgs.GetString("alignment_joint", "");
    // The body follows only when "alignment_joint" names the very joint this part turns and
    // g_vehicleMode is not 0.
    if (g_vehicleMode.IntegerValue() != 0 && alignName[0] != '\0' && animator->FindJoint(alignName) == joint) Align();
}

// soundStopTime is both timer and state: 0 means stopped. A turn at time 1000 starts the sound and
// sets 1200; without further turning the first frame after 1200 fades it and sets 0.
void wzVehicleTurret::UpdateLoopSound(const hxAngles& before, float maxStep) {
    wzVehicleSound* sound = LoopSound();
    if (sound == nullptr) return;
    float turned = 0.0f;
    for (int i = 0; i < 3; i++) turned = std::max(turned, std::fabs(Wrap180(turretAngles[i] - before[i])));
    const int now = gameLocal.gameTime;
    if (turned != 0.0f) {
        if (soundStopTime == 0) sound->Play();
        soundStopTime = now + SOUND_HOLD_MS;
    } else if (soundStopTime != 0 && soundStopTime < now) {
        sound->FadeTo(SOUND_HOLD_MS, 0.0f, 1.0f);
        soundStopTime = 0;
    }
    if (soundStopTime != 0) {
        // Level and pitch follow the share of the allowed step: 2.88 of 5.76 degrees gives 0.5. A
        // zero maxStep would divide by zero, so it gives 0.
        const float fraction = maxStep > 0.0f ? std::clamp(turned / maxStep, 0.0f, 1.0f) : 0.0f;
        sound->SetLevels(fraction, fraction);
    }
}

void wzVehicleTurret::Align() {
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->physics == nullptr) return;
    hxPhysics* body = owner->physics;
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    if (!owner->JointWorldTransform(joint, gameLocal.gameTime, jointOrigin, jointAxis)) return;
    const hxVec3 a = jointAxis[AlignmentAxis()];
    const hxMat3 vehicleAxis = body->AxisOf(0);
    const float forward = vehicleAxis[0] * a;
    const float side = vehicleAxis[1] * a;
    // Rounding can take the dot product slightly past 1 or -1, where acos gives no number.
    const float angle = forward <= -1.0f ? hxMath::PI : (forward >= 1.0f ? 0.0f : std::acos(forward));
    // Within 0.001 of a cosine of 1, about 2.6 degrees, the body counts as aligned. The negated
    // test also returns for a NaN.
    if (!(std::fabs(1.0f - forward) > 0.001f)) return;
    const hxAngles savedAngles = turretAngles;
    // Limits the step in degrees per call, not per second.
    const float step = std::clamp(angle * (180.0f / hxMath::PI), 0.0f, spawnArgs.GetFloat("alignment_delta", "2.4"));
    const float turn = std::pow(std::cos(forward), spawnArgs.GetFloat("alignment_power", "5")) * step *
                       (side < 0.0f ? -1.0f : 1.0f);
    body->PlaceAxis(hxAngles(0.0f, turn, 0.0f).ToMat3() * vehicleAxis);
    // The turret gives back the yaw the body gained, so the joint does not swing along with the
    // body.
    turretAngles.yaw -= turn;

    // Bounds are taken after the turn, trimmed by 16 at top and bottom and recentred 80 above the
    // origin. A height of 0 to 100 becomes 16 to 84, then 46 to 114.
    hxBounds box = body->WorldBoundsOf(-1);
    box[0].z += 16.0f;
    box[1].z -= 16.0f;
    const hxVec3 centre = (box[0] + box[1]) * 0.5f;
    box = box + (hxVec3(0.0f, 0.0f, 80.0f) - centre);
    const hxVec3 origin = body->OriginOf(0);
    hxTrace trace{};
    // Start and end are the same point, so this tests whether the turned body fits where it
    // stands.
    gameLocal.TraceBounds(owner, trace, origin, origin, box, BLOCK_CONTENTS, owner);
    const bool debug = DebugShown();
    if (debug && gameLocal.renderWorld != nullptr) {
        const hxVec4 colour(1.0f - trace.fraction, 0.25f, trace.fraction * 0.5f, 1.0f);
        gameLocal.renderWorld->DrawDebugBounds(colour, box, origin, 10, true);
    }
    if (trace.fraction < 1.0f) {
        if (debug) {
            gameLocal.Warning("Turret move caused vehicle block %d distance %f", trace.contact.entityNumber,
                              trace.fraction);
        }
        // Body and turret are put back together; undoing one alone would leave the joint pointing
        // elsewhere.
        body->PlaceAxis(vehicleAxis);
        turretAngles = savedAngles;
        alignBlocked = true;
    }
}

void wzVehicleTurret::PreThink() {
    if (!alignBlocked) return;
    alignBlocked = false;
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->physics == nullptr || joint == -1) return;
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    if (!owner->JointWorldTransform(joint, gameLocal.gameTime, jointOrigin, jointAxis)) return;
    // Scaling by mass gives the same change of speed to light and heavy vehicles: 50 over a 16 ms
    // frame is 0.8 units a second.
    const hxVec3 impulse = jointAxis[AlignmentAxis()] * (BLOCKED_PUSH * FrameSeconds() * owner->physics->MassOf(-1));
    owner->physics->ApplyImpulseAt(0, owner->physics->OriginOf(0), impulse);
}

void wzVehicleTurret::Save(hxSaveGame* savefile) const {
    savefile->WriteBounds(hxBounds(minAngles, maxAngles));
    for (int32_t map : angleMap) savefile->WriteInt(map);
    for (float sign : angleSign) savefile->WriteFloat(sign);
    savefile->WriteAngles(turretAngles);
    savefile->WriteInt(soundStopTime);
    savefile->WriteFloat(turnRate);
    // The matrices are not written, since Restore rebuilds them from the angles and the map.
    savefile->WriteInt(soundIndex);
}

void wzVehicleTurret::Restore(hxRestoreGame* savefile) {
    hxBounds limits;
    savefile->ReadBounds(limits);
    minAngles = limits[0];
    maxAngles = limits[1];
    for (int32_t& map : angleMap) savefile->ReadInt(map);
    for (float& sign : angleSign) savefile->ReadFloat(sign);
    savefile->ReadAngles(turretAngles);
    savefile->ReadInt(soundStopTime);
    savefile->ReadFloat(turnRate);
    savefile->ReadInt(soundIndex);
    // Indexes from the file select angles and parts: anything outside what exists is refused.
    for (int32_t map : angleMap) {
        if (map < -1 || map > 2) {
            savefile->Error("vehicle turret angle map %d is not -1, 0, 1 or 2", map);
            return;
        }
    }
    // LoopSound looks in the seat's part list, so the seat and its parts must be in place before
    // this runs.
    if (soundIndex != -1 && LoopSound() == nullptr) {
        savefile->Error("vehicle turret sound part %d is not a sound part of its seat", soundIndex);
        return;
    }
    alignBlocked = false;
    for (int k = 0; k < 3; k++) {
        if (angleMap[k] >= 0) RebuildMatrix(angleMap[k]);
    }
}
