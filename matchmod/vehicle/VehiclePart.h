// wzVehiclePart: the base of the small objects a vehicle seat owns (sounds, lights, thrusters,
// weapons ...): where the part sits on the vehicle and the slots through which its seat runs it.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Class.h"

#include <cstdint>

class wzVehicle;
class wzVehiclePosition;

class wzVehiclePart : public hxClass {
    HX_CLASS_PROTOTYPE(wzVehiclePart)

public:
    static constexpr uint8_t VP_ACTIVE = 0x01;
    static constexpr uint8_t VP_RIGHT_OF_CENTER = 0x02;
    static constexpr uint8_t VP_BEHIND_CENTER = 0x04;
    static constexpr uint8_t VP_USE_CENTER_MASS = 0x08;
    static constexpr uint8_t VP_USE_VIEW_AXIS = 0x10;

    wzVehiclePart() = default;
    ~wzVehiclePart() override { spawnArgs.Clear(); }

    virtual bool Setup(wzVehiclePosition* owner, const hxDict& dict, int channel);
    virtual void PreThink() {}
    virtual void ApplyForces() {}
    virtual void PostThink() {}
    virtual void Activate(bool on);
    virtual void HandleImpulse(int) {}
    virtual wzVehiclePosition* OwnerPosition() const { return position; }

    void UpdateTransform();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool HasFlag(uint8_t bit) const { return (flags & bit) != 0; }
    bool IsActive() const { return HasFlag(VP_ACTIVE); }
    wzVehicle* Vehicle() const;

    uint8_t flags = 0;
    hxDict spawnArgs;
    hxEntityHandle vehicle;   // the 32-bit handle
    int32_t joint = -1;
    int32_t soundChannel = 0;
    wzVehiclePosition* position = nullptr;   // saved as its index in the vehicle's list
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 offset{0.0f, 0.0f, 0.0f};
};
