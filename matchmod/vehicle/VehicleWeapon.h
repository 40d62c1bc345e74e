// wzVehicleWeapon: the part of a seat that shoots: hit-scans or projectiles from the vehicle's
// joints in turn, with a fire delay, charges of ammunition, a muzzle light and a lock-on scan
// that guided projectiles steer by.
#pragma once

#include "baselib/math/Interpolate.h"
#include "matchmod/vehicle/VehiclePart.h"
#include "renderer/RenderDefs.h"

#include <vector>

class hxSoundShader;
class hxUserInterface;

class wzVehicleWeapon : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleWeapon)

public:
    static constexpr int ACTIVATE_HOLD_MS = 500;
    static constexpr int LOCK_HOLD_MS = 2000;

    ~wzVehicleWeapon() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PostThink() override;
    void Activate(bool on) override;

    // One launch now, without the frame's button and timing tests.
    bool Fire();
    void Launch();
    void LaunchProjectile(const hxVec3& start, const hxVec3& dir, const hxVec3& pushVelocity);
    void HitscanShot(const hxVec3& start, const hxVec3& dir, const hxVec3& muzzle);
    void UpdateFlashLight(const hxVec3& lightOrigin, const hxMat3& lightAxis);
    void UpdateLock(const hxVec3& from, const hxMat3& along);
    void UpdateGuide();
    // The occupant's view recoil and shake when a player drives, then the brass.
    void ApplyRecoil(const hxDict& args);
    void EjectBrass();
    void StopGuideEffect();
    void UpdateCrosshair(hxUserInterface* gui);
    bool Ready() const;

    int32_t nextFireTime = 0;
    int32_t fireDelay = 0;
    int32_t shotCount = 1;
    const hxDict* projectileDef = nullptr;
    const hxDict* hitscanDef = nullptr;
    float spread = 0.0f;
    bool launchFromJoint = false;
    bool lockScanning = false;
    int32_t lockTime = 0;
    float lockRange = 0.0f;
    hxEntityHandle lockTarget;
    int32_t lockJoint = -1;
    hxVec3 lockOffset{0.0f, 0.0f, 0.0f};
    int32_t guideEffect = 0;   // the 32-bit client-entity handle
    std::vector<int32_t> launchJoints;
    int32_t launchJointIndex = 0;
    hxVec3 launchForce{0.0f, 0.0f, 0.0f};
    int32_t ammoPerCharge = -1;
    int32_t chargeTime = 0;
    int32_t ammo = -1;
    hxInterpolate<float> chargeMeter;
    hxRenderLightParms flashLight;
    int32_t flashLightHandle = -1;
    int32_t flashEndTime = 0;
    int32_t flashTime = 0;
    hxVec3 flashOffset{0.0f, 0.0f, 0.0f};
    int32_t fireAnim = 0;
    int32_t fireAnimChannel = 0;
    const hxSoundShader* fireSound = nullptr;
    const hxSoundShader* reloadSound = nullptr;
    const hxDict* brassDef = nullptr;
    int32_t brassJoint = -1;
    hxVec3 brassOffset{0.0f, 0.0f, 0.0f};
    int32_t brassTime = 0;
    int32_t brassDelay = 0;
    int32_t zoomFov = -1;
    hxUserInterface* zoomGui = nullptr;
    float zoomTime = 0.15f;

private:
    void RestartMeter(int lengthMs);
    void ReadDefinitions();
    void FreeFlashLight();
    bool JointFrame(int32_t jointHandle, hxVec3& jointOrigin, hxMat3& jointAxis) const;
};
