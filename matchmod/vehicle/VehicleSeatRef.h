// wzVehicleSeatRef: a player's reference to the vehicle seat it occupies. The least reference is
// never in a vehicle.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

class hxUserInterface;

class wzVehicleSeatRef {
public:
    bool IsInVehicle() const { return false; }
    void GiveToVehicle(const char*, const char*) {}
    hxUserInterface* GetVehicleHud() const { return nullptr; }
    // The origin and axis of the seat's position; with no seat, the world's frame.
    void GetPositionTransform(hxVec3& origin, hxMat3& axis) const {
        origin.Zero();
        axis = hxMat3::IDENTITY;
    }
};
