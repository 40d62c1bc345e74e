// wzVehicleSeatRef: a player's reference to the vehicle seat it occupies. The least reference is
// never in a vehicle.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

class hxUserInterface;

// What the player's zoom reads of a seat's weapon.
struct wzVehicleWeaponZoom {
    int zoomFov = -1;
    float zoomTime = 0.0f;
    hxUserInterface* zoomGui = nullptr;
};

class wzVehicleSeatRef {
public:
    bool IsInVehicle() const { return seated; }
    // The seat's weapon at its current weapon index; null when the index lies outside its list.
    const wzVehicleWeaponZoom* ActiveWeapon() const { return seated ? activeWeapon : nullptr; }
    void GiveToVehicle(const char*, const char*) {}
    hxUserInterface* GetVehicleHud() const { return nullptr; }
    // The origin and axis of the seat's position; with no seat, the world's frame.
    void GetPositionTransform(hxVec3& origin, hxMat3& axis) const {
        origin.Zero();
        axis = hxMat3::IDENTITY;
    }

    // No vehicle seats a player yet; these stand for the seat taken.
    bool seated = false;
    const wzVehicleWeaponZoom* activeWeapon = nullptr;
};
