// wzMonsterConvoyHover: a hovering gun craft that drives itself. It flies as a rigid body
// without gravity, pushing itself toward a bearing, height and distance around its target
// picked at random, tilts with its speed, fires its two guns in turn, and tumbles down when
// destroyed. It lives only as long as its AI driver.
#pragma once

#include "matchmod/monster/Monster.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/vehicle/VehicleMonster.h"

class wzMonsterConvoyHover : public wzVehicleMonster {
    HX_CLASS_PROTOTYPE(wzMonsterConvoyHover)

public:
    static const hxStateCallback stateTable[];
    static constexpr int TILT_SAMPLES = 8;
    static constexpr uint8_t FLAG_FACE_PLAYER = 2;
    static constexpr uint8_t FLAG_DESTROYED = 4;
    static constexpr int CONTENTS = 256;
    static constexpr int CLIPMASK = 0x480109;
    static constexpr float SIDE_IMPULSE = 9000.0f;
    static constexpr float LIFT_IMPULSE = 9000.0f;
    static constexpr float FORWARD_IMPULSE = 16000.0f;

    ~wzMonsterConvoyHover() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void FrameUpdate() override;
    void OnDestroyed() override;

    // What the craft flies around: the driver's enemy, else the local player.
    hxEntity* Target() const;
    void MovementStep();
    // One shot from the gun whose turn it is.
    void FireShot();
    void PickYaw();
    void PickHeight();
    void PickDistance();

    int State_Idle(const hxStateParms& parms);
    int State_BlasterAttack(const hxStateParms& parms);
    int State_BeamAttack(const hxStateParms& parms);

    float desiredYaw = 0.0f;
    float minYaw = 0.0f;
    float maxYaw = 360.0f;
    float desiredHeight = 0.0f;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    float desiredDistanceSqr = 0.0f;
    float minDistanceSqr = 0.0f;
    float maxDistanceSqr = 0.0f;
    int32_t rightGunJoint = -1;
    int32_t leftGunJoint = -1;
    int32_t lastShotTime = 0;
    int32_t attackStartTime = 0;
    int32_t blasterAttackDuration = 0;
    int32_t blasterAttackRate = 0;
    int32_t shotCount = 0;
    hxPhysics_RigidBody physicsObj;
    hxVec3 tiltHistory[TILT_SAMPLES] = {};
    uint8_t hoverFlags = 0;

private:
    int JointOf(const char* key);
    // The driver's pilot, when it sits in a vehicle.
    bool PilotSeated() const;
    void UpdateTilt();
};
