// hxSecurityCamera: a map entity that pans its model to and fro about the vertical, watches a
// cone in front of it for players and fires its targets when one stays in view; destroyed, it
// falls as a rigid body.
#pragma once

#include "baselib/geometry/TraceModel.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_RigidBody.h"

class hxSecurityCamera : public hxEntity {
    HX_CLASS_PROTOTYPE(hxSecurityCamera)

public:
    enum { CAMERA_SCANNING = 0, CAMERA_LOSING_SIGHT = 1, CAMERA_ALERTED = 2, CAMERA_TRIGGERED = 3 };

    ~hxSecurityCamera() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxRenderViewParms* CameraViewOf() override;
    void FrameUpdate() override;
    void SubmitVisuals() override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;

    hxVec3 ViewDirection() const;
    float SweepSeconds() const;
    void AssignAlertState(int state);
    void StartSweep();
    bool SeesPlayer();
    void DrawViewCone() const;

    float baseYaw = 0.0f;
    float sweepAngle = 0.0f;
    int modelAxis = 0;
    bool flipAxis = false;
    float scanDist = 0.0f;
    float scanFov = 0.0f;
    float sweepStartTime = 0.0f;
    float sweepEndTime = 0.0f;
    bool turnPositive = false;
    bool isSweeping = false;
    int alertState = CAMERA_SCANNING;
    float sightStartTime = 0.0f;
    float scanFovCos = 0.0f;
    hxVec3 viewOffset{0.0f, 0.0f, 0.0f};
    int cameraArea = 0;
    hxPhysics_RigidBody debrisPhysics;
    hxTraceModel debrisShape;

private:
    // The view direction's forward, right and up, as the light and the debug cone use them.
    void ViewFrame(hxVec3& forward, hxVec3& right, hxVec3& up) const;
    void Event_Pause();
    void Event_ReverseSweep();
    void Event_ContinueSweep();
    void Event_Alert();
    void Event_AddLight();
};
