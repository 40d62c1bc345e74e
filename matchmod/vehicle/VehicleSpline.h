// wzVehicleSpline: a vehicle that rides a spline path; the driver's input only picks forwards,
// backwards or stop, and the spline physics brings the vehicle to that speed along the curve.
#pragma once

#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/vehicle/Vehicle.h"

class wzVehicleSpline : public wzVehicle {
    HX_CLASS_PROTOTYPE(wzVehicleSpline)

public:
    wzVehicleSpline() = default;
    ~wzVehicleSpline() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;

    // -1, 0 or 1: the direction the first seat's input asks for this frame.
    int DriveDirection() const;

    wzPhysics_Spline splinePhysics;
    // Never set by the vehicle; kept through saves only.
    hxMat3 spareAxis = hxMat3::IDENTITY;
    float splineSpeed = 0.0f;
    float strafeSign = 0.0f;

private:
    void AttachPath(hxEntity* path);
    void Event_PostSpawn();
    void Event_SetSpline(hxEntity* path);
    void Event_DoneMoving();
};
