// wzVehiclePosition: one seat of a vehicle: its occupant, the occupant's input, the eye and seat
// transforms read from the seat's definition, and the exit place of a visible occupant.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/UsercmdGen.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/vehicle/VehiclePart.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxDeltaBitMsg;
class hxUserInterface;
class wzVehiclePart;
class wzVehicleSound;
class wzVehicleWeapon;
struct hxClassType;
class hxDict;
class hxSaveGame;
class hxRestoreGame;

class wzVehiclePosition {
public:
    enum : uint8_t {
        POS_INPUT_RECEIVED = 0x01,
        POS_ENGINE = 0x02,
        POS_DRIVER_VISIBLE = 0x04,
        POS_DEPTH_HACK = 0x08,
        POS_INTERNAL_VIEW = 0x10,
        POS_BIND_DRIVER = 0x20,
        POS_PARTS_STALLED = 0x40,
    };

    wzVehiclePosition();
    // Parts go first, in index order, then the weapons.
    virtual ~wzVehiclePosition();
    // A seat will own part pointers: a copy would delete them twice, so seats only move.
    wzVehiclePosition(const wzVehiclePosition&) = delete;
    wzVehiclePosition& operator=(const wzVehiclePosition&) = delete;
    wzVehiclePosition(wzVehiclePosition&&) = default;
    wzVehiclePosition& operator=(wzVehiclePosition&&) = default;

    virtual hxMat3 GetAxis() const;
    virtual hxVec3 GetOrigin(const hxVec3& offset) const;

    void Init(hxEntity* owner, const hxDict& dict);
    // True when the occupant changed.
    bool SetDriver(hxEntity* actor);
    // False when the seat is empty, or the vehicle refuses an unforced exit.
    bool EjectDriver(bool force);
    void SetInput(const hxUserCmd& newCmd, const hxAngles& newAngles);
    void GetInput(hxUserCmd& outCmd, hxAngles& outAngles) const;

    void CreateParts(const hxDict& dict);
    // Index in the list the part went to (weapons have their own), -1 when none was made.
    int AddPart(const hxClassType& type, const hxDict& dict);
    void ActivateParts(bool on);
    void SelectWeapon(int index);
    void UpdateInternalView(bool force);
    void RunPrePhysics();
    void RunPostPhysics();
    void GetEyePosition(hxVec3& origin, hxMat3& axis) const;
    // True when the joint gave the transform; false for the seat's own place and axis.
    bool CalcJointTransform(int32_t joint, const hxVec3& offset, const hxMat3& jointAxis, const hxVec3& deltaScale,
                            const int32_t axisMap[3], const int32_t dirMap[3], hxVec3& outOrigin,
                            hxMat3& outAxis) const;
    void GetDriverPosition(hxVec3& origin, hxMat3& axis) const;
    void PackSnapshot(hxDeltaBitMsg& msg) const;
    void UnpackSnapshot(hxDeltaBitMsg& msg);
    // The selected weapon, null when currentWeapon names none.
    wzVehiclePart* CurrentWeaponPart() const;
    wzVehicleWeapon* CurrentWeapon() const;
    void LaunchProjectiles();
    void UpdateCrosshair(hxUserInterface* gui);
    void UpdateHud(hxUserInterface* gui);
    // The seat's engine loop, null without "snd_loop".
    wzVehicleSound* EngineSound() const;
    int NumParts() const { return static_cast<int>(parts.size()); }
    int NumWeapons() const { return static_cast<int>(weapons.size()); }
    wzVehiclePart* Part(int index) const { return parts[static_cast<size_t>(index)].get(); }
    wzVehiclePart* Weapon(int index) const { return weapons[static_cast<size_t>(index)].get(); }

    hxEntity* Driver() const { return driver.GetEntity(); }
    bool HasFlag(uint8_t bit) const { return (flags & bit) != 0; }

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxUserCmd cmd{};
    hxAngles angles;
    hxUserCmd oldCmd{};
    hxAngles oldAngles;
    int32_t lastImpulseFlags = 0;
    int32_t currentWeapon = -1;
    hxEntityHandle driver;
    hxEntityHandle vehicle;
    std::vector<std::unique_ptr<wzVehiclePart>> parts;
    std::vector<std::unique_ptr<wzVehiclePart>> weapons;
    hxVec3 eyeOrigin;
    hxMat3 eyeAxis;
    int32_t eyeJoint = -1;
    hxVec3 eyeOffset;
    hxMat3 eyeJointAxis;
    hxVec3 deltaEyeAxisScale;
    int32_t eyeJointAxisMap[3] = {0, 1, 2};
    int32_t eyeJointDirMap[3] = {1, 1, 1};
    hxMat3 axisOffset;
    int32_t driverJoint = -1;
    hxVec3 driverOffset;
    hxMat3 driverJointAxis;
    hxVec3 deltaDriverAxisScale;
    int32_t driverJointAxisMap[3] = {0, 1, 2};
    int32_t driverJointDirMap[3] = {1, 1, 1};
    hxVec3 exitPosOffset;
    hxMat3 exitAxisOffset;
    hxStr driverAnim;
    hxStr internalSurface;
    uint8_t flags = 0;
    int32_t engineSoundPart = -1;
    float maxSoundSpeed = 0.0f;
};

// The view axis of a seated actor or player; the body axis of anything else.
hxMat3 OccupantViewAxis(const hxEntity* occupant);
// The joint angle an axis-map entry selects; entries outside 0..2 select none (0).
float SelectJointAngle(const hxAngles& jointAngles, int32_t mapEntry);
