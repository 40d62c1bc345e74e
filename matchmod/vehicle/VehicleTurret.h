// wzVehicleTurret: the seat part that turns a joint of the vehicle's model with the occupant's
// view inside per-angle limits and a turn rate, and may turn the vehicle's body after it.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/vehicle/VehiclePart.h"

#include <cstdint>

class wzVehicleSound;

class wzVehicleTurret : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleTurret)

public:
    // The loop sound runs on this long after the last turn.
    static constexpr int SOUND_HOLD_MS = 200;
    // How hard a refused alignment step pushes the vehicle instead (per second, per unit mass).
    static constexpr float BLOCKED_PUSH = 50.0f;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PreThink() override;
    void PostThink() override;
    void Activate(bool on) override;

    // One view component's change brought into -180..180 and signed, limited to maxStep.
    static float TurnStep(float change, float sign, float maxStep);
    // The loop sound part the turret drives, null without one.
    wzVehicleSound* LoopSound() const;

    hxVec3 minAngles{0.0f, 0.0f, 0.0f};
    hxVec3 maxAngles{0.0f, 0.0f, 0.0f};
    int32_t angleMap[3] = {-1, -1, -1};
    float angleSign[3] = {1.0f, 1.0f, 1.0f};
    hxAngles turretAngles{0.0f, 0.0f, 0.0f};
    int32_t soundStopTime = 0;
    float turnRate = 360.0f;
    int32_t soundIndex = -1;
    bool alignBlocked = false;

private:
    void ReadAngleKeys(int component, const char* name);
    void RebuildMatrix(int turretAngle);
    void UpdateLoopSound(const hxAngles& before, float maxStep);
    void Align();
    // "alignment_axis" as a row of the joint's axis; out of range counts as 0.
    int AlignmentAxis() const;
    bool DebugShown() const;

    hxMat3 angleMatrices[3] = {hxMat3::IDENTITY, hxMat3::IDENTITY, hxMat3::IDENTITY};
};
