// wzVehiclePosition: a seat's definition keys, its occupant and the input that reaches it.
#include "matchmod/vehicle/VehiclePosition.h"

#include "baselib/containers/Dict.h"
#include "matchmod/GameLocal.h"
#include "matchmod/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"

#include <algorithm>

namespace {

hxVec3 ClampedScale(const hxDict& dict, const char* key) {
    hxAngles a;
    dict.GetAngles(key, "1 1 0", a);
    return hxVec3(std::clamp(a.pitch, 0.0f, 1.0f), std::clamp(a.yaw, 0.0f, 1.0f), std::clamp(a.roll, 0.0f, 1.0f));
}

// Map entries are written as floats in the definition; clamp before truncating.
int32_t TruncatedInt(float v) { return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f)); }

void ReadMap(const hxDict& dict, const char* key, const char* def, int32_t out[3]) {
    hxVec3 v;
    dict.GetVector(key, def, v);
    for (int i = 0; i < 3; i++) out[i] = TruncatedInt(v[i]);
}

wzVehicle* OwnerOf(const hxEntityHandle& handle) {
    hxEntity* e = handle.GetEntity();
    return e != nullptr && e->IsType(wzVehicle::Type) ? static_cast<wzVehicle*>(e) : nullptr;
}

}  // namespace

float SelectJointAngle(const hxAngles& jointAngles, int32_t mapEntry) {
    const int32_t index = mapEntry < 0 ? -mapEntry : mapEntry;
    return index >= 0 && index <= 2 ? jointAngles[index] : 0.0f;
}

wzVehiclePosition::wzVehiclePosition() {
    angles.Zero();
    oldAngles.Zero();
    eyeOrigin.Zero();
    eyeAxis = hxMat3::IDENTITY;
    eyeOffset.Zero();
    eyeJointAxis = hxMat3::IDENTITY;
    deltaEyeAxisScale.Set(1.0f, 1.0f, 0.0f);
    axisOffset = hxMat3::IDENTITY;
    driverOffset.Zero();
    driverJointAxis = hxMat3::IDENTITY;
    deltaDriverAxisScale.Set(1.0f, 1.0f, 0.0f);
    exitPosOffset.Zero();
    exitAxisOffset = hxMat3::IDENTITY;
}

hxMat3 wzVehiclePosition::GetAxis() const {
    hxEntity* owner = vehicle.GetEntity();
    if (owner == nullptr || owner->physics == nullptr) return axisOffset;
    return axisOffset * owner->physics->AxisOf(0);
}

hxVec3 wzVehiclePosition::GetOrigin(const hxVec3& offset) const {
    hxEntity* owner = vehicle.GetEntity();
    const hxVec3 local = (driverOffset + offset) * GetAxis();
    if (owner == nullptr || owner->physics == nullptr) return local;
    return owner->physics->OriginOf(0) + local;
}

void wzVehiclePosition::Init(hxEntity* owner, const hxDict& dict) {
    vehicle = hxEntityHandle(owner);
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    const char* eyeName = dict.GetString("eyeJoint", "");
    eyeJoint = animator != nullptr && eyeName[0] != '\0' ? animator->FindJoint(eyeName) : -1;
    dict.GetVector("eyeOffset", "0 0 0", eyeOffset);
    eyeJointAxis = hxMat3::IDENTITY;
    deltaEyeAxisScale = ClampedScale(dict, "deltaEyeAxisScale");
    ReadMap(dict, "eyeJointAxisMap", "0 1 2", eyeJointAxisMap);
    ReadMap(dict, "eyeJointDirMap", "1 1 1", eyeJointDirMap);
    hxAngles a;
    dict.GetAngles("angles_offset", "0 0 0", a);
    axisOffset = a.ToMat3();
    const char* driverName = dict.GetString("driverJoint", "");
    driverJoint = animator != nullptr && driverName[0] != '\0' ? animator->FindJoint(driverName) : -1;
    driverJointAxis = hxMat3::IDENTITY;
    dict.GetVector("driverOffset", "0 0 0", driverOffset);
    deltaDriverAxisScale = ClampedScale(dict, "deltaDriverAxisScale");
    ReadMap(dict, "driverJointAxisMap", "0 1 2", driverJointAxisMap);
    ReadMap(dict, "driverJointDirMap", "1 1 1", driverJointDirMap);
    dict.GetVector("exitPosOffset", "0 0 0", exitPosOffset);
    dict.GetAngles("exitAxisOffset", "0 0 0", a);
    exitAxisOffset = a.ToMat3();
    driverAnim = dict.GetString("driverAnim", "driver");
    flags = 0;
    if (dict.GetInt("driverVisible", "0") != 0) flags |= POS_DRIVER_VISIBLE;
    if (dict.GetInt("engine", "0") != 0) flags |= POS_ENGINE;
    if (dict.GetInt("depthHack", "1") != 0) flags |= POS_DEPTH_HACK;
    if (dict.GetInt("bindDriver", "1") != 0) flags |= POS_BIND_DRIVER;
    internalSurface = dict.GetString("internalSurface", "");
    maxSoundSpeed = dict.GetFloat("maxsoundspeed", "0");
    eyeOrigin = GetOrigin(eyeOffset);
}

bool wzVehiclePosition::SetDriver(hxEntity* actor) {
    hxEntity* current = driver.GetEntity();
    if (actor == current) return false;
    flags &= static_cast<uint8_t>(~POS_INPUT_RECEIVED);
    if (actor == nullptr) {
        if (!HasFlag(POS_DRIVER_VISIBLE)) {
            current->Reveal();
            current->SetFlag(EF_TAKEDAMAGE, true);
        }
        current->Detach();
        driver = hxEntityHandle();
        cmd = hxUserCmd{};
        angles.Zero();
        return true;
    }
    driver = hxEntityHandle(actor);
    if (HasFlag(POS_DRIVER_VISIBLE)) {
        actor->Reveal();
    } else {
        actor->Conceal();
        actor->SetFlag(EF_TAKEDAMAGE, false);
    }
    hxEntity* owner = vehicle.GetEntity();
    if (HasFlag(POS_BIND_DRIVER) && owner != nullptr) {
        actor->AttachTo(owner, true);
        if (actor->physics != nullptr) actor->physics->PlaceOrigin(driverOffset);
    }
    return true;
}

bool wzVehiclePosition::EjectDriver(bool force) {
    if (driver.GetEntity() == nullptr) return false;
    wzVehicle* owner = OwnerOf(vehicle);
    if (!force && owner != nullptr && owner->RefusesExit()) {
        owner->WarnLocked();
        return false;
    }
    return SetDriver(nullptr);
}

void wzVehiclePosition::SetInput(const hxUserCmd& newCmd, const hxAngles& newAngles) {
    if (HasFlag(POS_INPUT_RECEIVED) || driver.GetEntity() == nullptr) {
        oldCmd = cmd;
        oldAngles = angles;
    } else {
        // The first input for an occupant sees no button edge.
        oldCmd = newCmd;
        oldAngles = newAngles;
    }
    flags |= POS_INPUT_RECEIVED;
    cmd = newCmd;
    angles = newAngles;
}

void wzVehiclePosition::GetInput(hxUserCmd& outCmd, hxAngles& outAngles) const {
    outCmd = cmd;
    outAngles = angles;
}

namespace {
void WriteMap(hxSaveGame* savefile, const int32_t map[3]) {
    for (int i = 0; i < 3; i++) savefile->WriteInt(map[i]);
}
void ReadMapBack(hxRestoreGame* savefile, int32_t map[3]) {
    for (int i = 0; i < 3; i++) savefile->ReadInt(map[i]);
}
}  // namespace

void wzVehiclePosition::Save(hxSaveGame* savefile) const {
    savefile->WriteUserCmd(cmd);
    savefile->WriteAngles(angles);
    savefile->WriteUserCmd(oldCmd);
    savefile->WriteAngles(oldAngles);
    savefile->WriteInt(lastImpulseFlags);
    savefile->WriteInt(currentWeapon);
    savefile->WriteInt(driver.GetSpawnId());
    savefile->WriteInt(vehicle.GetSpawnId());
    // No part kinds exist yet: both part counts are 0.
    savefile->WriteInt(0);
    savefile->WriteInt(0);
    savefile->WriteVec3(eyeOrigin);
    savefile->WriteMat3(eyeAxis);
    savefile->WriteJoint(eyeJoint);
    savefile->WriteVec3(eyeOffset);
    savefile->WriteMat3(eyeJointAxis);
    savefile->WriteAngles(hxAngles(deltaEyeAxisScale.x, deltaEyeAxisScale.y, deltaEyeAxisScale.z));
    // The int[3] maps are written as their three 32-bit values, the 12 bytes of the record.
    WriteMap(savefile, eyeJointAxisMap);
    WriteMap(savefile, eyeJointDirMap);
    savefile->WriteMat3(axisOffset);
    savefile->WriteJoint(driverJoint);
    savefile->WriteVec3(driverOffset);
    savefile->WriteMat3(driverJointAxis);
    savefile->WriteAngles(hxAngles(deltaDriverAxisScale.x, deltaDriverAxisScale.y, deltaDriverAxisScale.z));
    WriteMap(savefile, driverJointAxisMap);
    WriteMap(savefile, driverJointDirMap);
    savefile->WriteVec3(exitPosOffset);
    savefile->WriteMat3(exitAxisOffset);
    savefile->WriteString(driverAnim.Text());
    savefile->WriteString(internalSurface.Text());
    savefile->WriteByte(flags);
    savefile->WriteInt(engineSoundPart);
    savefile->WriteFloat(maxSoundSpeed);
}

void wzVehiclePosition::Restore(hxRestoreGame* savefile) {
    savefile->ReadUserCmd(cmd);
    savefile->ReadAngles(angles);
    savefile->ReadUserCmd(oldCmd);
    savefile->ReadAngles(oldAngles);
    savefile->ReadInt(lastImpulseFlags);
    savefile->ReadInt(currentWeapon);
    int32_t id = 0;
    savefile->ReadInt(id);
    driver.SetSpawnId(id);
    savefile->ReadInt(id);
    vehicle.SetSpawnId(id);
    int32_t partCount = 0;
    int32_t weaponCount = 0;
    savefile->ReadInt(partCount);
    savefile->ReadInt(weaponCount);
    if (partCount != 0 || weaponCount != 0) gameLocal.Error("Class '%s' is not a vehicle part", "");
    savefile->ReadVec3(eyeOrigin);
    savefile->ReadMat3(eyeAxis);
    savefile->ReadJoint(eyeJoint);
    savefile->ReadVec3(eyeOffset);
    savefile->ReadMat3(eyeJointAxis);
    hxAngles a;
    savefile->ReadAngles(a);
    deltaEyeAxisScale.Set(a.pitch, a.yaw, a.roll);
    ReadMapBack(savefile, eyeJointAxisMap);
    ReadMapBack(savefile, eyeJointDirMap);
    savefile->ReadMat3(axisOffset);
    savefile->ReadJoint(driverJoint);
    savefile->ReadVec3(driverOffset);
    savefile->ReadMat3(driverJointAxis);
    savefile->ReadAngles(a);
    deltaDriverAxisScale.Set(a.pitch, a.yaw, a.roll);
    ReadMapBack(savefile, driverJointAxisMap);
    ReadMapBack(savefile, driverJointDirMap);
    savefile->ReadVec3(exitPosOffset);
    savefile->ReadMat3(exitAxisOffset);
    savefile->ReadString(driverAnim);
    savefile->ReadString(internalSurface);
    savefile->ReadByte(flags);
    savefile->ReadInt(engineSoundPart);
    savefile->ReadFloat(maxSoundSpeed);
}
