// hxAI in snapshots: the server writes what a client needs to show a monster it does not think
// for (where it stands and faces, its health, its death, what its channels play); the client
// poses that and nothing more. Its sounds and effects reach the clients as entity events.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int ANGLE_BITS = 16;
constexpr int HEALTH_BITS = -16;

int32_t AngleOnWire(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    const double turns = double(degrees) / 360.0;
    const double fraction = turns - std::floor(turns);
    return int32_t(std::lround(fraction * 65536.0)) & 0xFFFF;
}

float AngleFromWire(int32_t bits) { return float(double(bits & 0xFFFF) * (360.0 / 65536.0)); }

int32_t HealthOnWire(int health) { return std::clamp(health, -32768, 32767); }

}  // namespace

void hxAI::PackSnapshot(hxDeltaBitMsg& msg) const {
    physicsObj.PackSnapshot(msg);
    const hxAngles angles = viewAxis.ToAngles();
    msg.WriteBits(AngleOnWire(angles.pitch), ANGLE_BITS);
    msg.WriteBits(AngleOnWire(angles.yaw), ANGLE_BITS);
    msg.WriteBits(AngleOnWire(angles.roll), ANGLE_BITS);
    msg.WriteBits(HealthOnWire(health), HEALTH_BITS);
    msg.WriteBits(aifl.dead ? 1 : 0, 1);
    msg.WriteBits(IsActiveAF() ? 1 : 0, 1);
    msg.WriteBits(IsConcealed() ? 1 : 0, 1);
    PackAnimChannels(msg);
}

void hxAI::UnpackSnapshot(hxDeltaBitMsg& msg) {
    physicsObj.UnpackSnapshot(msg);
    hxAngles angles(0.0f, 0.0f, 0.0f);
    angles.pitch = AngleFromWire(msg.ReadBits(ANGLE_BITS));
    angles.yaw = AngleFromWire(msg.ReadBits(ANGLE_BITS));
    angles.roll = AngleFromWire(msg.ReadBits(ANGLE_BITS));
    health = msg.ReadBits(HEALTH_BITS);
    const bool dead = msg.ReadBits(1) != 0;
    const bool ragdoll = msg.ReadBits(1) != 0;
    const bool hidden = msg.ReadBits(1) != 0;

    move.yaw_current = angles.yaw;
    move.yaw_ideal = angles.yaw;
    viewAxis = angles.ToMat3();
    if (hidden != IsConcealed()) {
        if (hidden) Conceal();
        else Reveal();
    }
    // The figure starts from the pose the monster died in: the record that tells of the death
    // also clears its channels (the server's death state ends every anim), and a figure started
    // from the bind pose stands balanced on its feet.
    if (dead && !aifl.dead) ShowDeathFromSnapshot(ragdoll);
    else if (ragdoll && !IsActiveAF()) ShowDeathFromSnapshot(true);
    UnpackAnimChannels(msg);
    // The walking box stands where the server has it, for the client's own traces.
    if (!aifl.dead && physics == &physicsObj) physicsObj.LinkClipModels();
    EnableThinking(TH_UPDATEVISUALS | TH_ANIMATE);
    RefreshVisualsAndSound();
}

void hxAI::ShowDeathFromSnapshot(bool ragdoll) {
    aifl.dead = true;
    move.moveType = MOVETYPE_DEAD;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("deathhidesurface"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("deathhidesurface", kv)) {
        HideSurfaceNamed(kv->Value().Text());
    }
    physicsObj.AssignContents(0);
    physicsObj.UnlinkClipModels();
    UnlinkCombatModel();
    // The client's own figure falls from the pose the server's died in; the items a death drops
    // are the server's, so the figure is started here without them.
    hxAF* figure = GetAF();
    if (!ragdoll || figure == nullptr || !figure->IsLoaded() || figure->GetOwner() != this || figure->IsActive()) return;
    physicsObj.PlaceOrigin(physicsObj.OriginOf(0) - 5.0f * physicsObj.GravityDirection());
    SyncRenderTransform();
    physicsObj.ClipOff();
    figure->StartFromAnimPose(spawnArgs.GetInt("velocityTime", "0"));
}

void hxAI::PredictOnClient() {
    // A figure the client started falls by itself; the walking body moves only by snapshots.
    if (physics != &physicsObj) RunPhysicsStep();
    StepAnimation(false);
    SubmitVisuals();
}
