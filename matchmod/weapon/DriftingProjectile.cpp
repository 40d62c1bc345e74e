// wzDriftingProjectile: three drift channels (sideways, up and down, speed) that each ease to a
// random value on the other side of zero and then choose the next, about the launch line.
#include "matchmod/weapon/DriftingProjectile.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

#include <cmath>

HX_CLASS_DECLARATION(hxProjectile, wzDriftingProjectile)

void wzDriftingProjectile::Launch(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity,
                                  float timeSinceFire, float power) {
    baseDir = dir;
    baseOrigin = start;
    baseAxis = dir.ToMat3();
    driftOffset = spawnArgs.GetFloat("driftOffset", "50");
    driftSpeed = spawnArgs.GetFloat("driftSpeed", "50");
    // Rounded with clamping: a huge or non-finite time must not overflow the conversion.
    driftTime = SecondsToMs(spawnArgs.GetFloat("driftTime", ".5"));
    hxProjectile::Launch(start, dir, pushVelocity, timeSinceFire, power);
    baseSpeed = flightPhysics.LinearVelocityOf(0).Length();
}

void wzDriftingProjectile::NextMovement(Channel& channel, float magnitude) {
    const float now = float(gameLocal.gameTime);
    const float m = gameLocal.random.RandomFloat() * magnitude;
    const float current = channel.ValueAt(now);
    const float end = current < 0.0f ? m : -m;
    const float duration = float(driftTime) + gameLocal.random.RandomFloat() * float(driftTime);
    // No time to move in: the channel stays where it is (at zero when it never moved).
    if (!(duration > 0.0f)) return;
    const float ramp = float(driftTime) * RAMP_SHARE;
    channel.Assign(now, ramp, ramp, duration, current, end);
}

void wzDriftingProjectile::FrameUpdate() {
    // Before its launch it has no line to drift about.
    if (flightState < Launched) {
        hxProjectile::FrameUpdate();
        return;
    }
    const float now = float(gameLocal.gameTime);
    const hxVec3 before = flightPhysics.OriginOf(0);
    hxVec3 onLine = baseOrigin + baseDir * (before - baseOrigin).Length();

    if (now >= speedDrift.EndTime()) NextMovement(speedDrift, driftSpeed);
    if (now >= sideDrift.EndTime()) NextMovement(sideDrift, driftOffset);
    if (now >= upDrift.EndTime()) NextMovement(upDrift, driftOffset);

    onLine += sideDrift.ValueAt(now) * baseAxis[1] + upDrift.ValueAt(now) * baseAxis[2];
    flightPhysics.PlaceOrigin(onLine);
    flightPhysics.AssignLinearVelocity((speedDrift.ValueAt(now) + baseSpeed) * baseDir);

    hxProjectile::FrameUpdate();

    // It points along its actual movement of the frame; a frame without movement keeps the
    // axis it had.
    hxVec3 moved = flightPhysics.OriginOf(0) - before;
    if (moved.x != 0.0f || moved.y != 0.0f || moved.z != 0.0f) {
        moved.Normalize();
        flightPhysics.PlaceAxis(moved.ToMat3());
    }
}

void wzDriftingProjectile::UpdateVisualAxis() {
    const float now = float(gameLocal.gameTime);
    visualOrientation.Init(now, 0.0f, visualOrientation.ValueAt(now), flightPhysics.AxisOf(0).ToQuat());
}

void wzDriftingProjectile::Save(hxSaveGame* savefile) const {
    savefile->WriteVec3(baseDir);
    savefile->WriteVec3(baseOrigin);
    savefile->WriteMat3(baseAxis);
    savefile->WriteFloat(baseSpeed);
    savefile->WriteFloat(driftOffset);
    savefile->WriteFloat(driftSpeed);
    savefile->WriteInt(driftTime);
    savefile->WriteAccelDecelInterpolation(speedDrift);
    savefile->WriteAccelDecelInterpolation(sideDrift);
    savefile->WriteAccelDecelInterpolation(upDrift);
}

void wzDriftingProjectile::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(baseDir);
    savefile->ReadVec3(baseOrigin);
    savefile->ReadMat3(baseAxis);
    savefile->ReadFloat(baseSpeed);
    savefile->ReadFloat(driftOffset);
    savefile->ReadFloat(driftSpeed);
    savefile->ReadInt(driftTime);
    savefile->ReadAccelDecelInterpolation(speedDrift);
    savefile->ReadAccelDecelInterpolation(sideDrift);
    savefile->ReadAccelDecelInterpolation(upDrift);
}
