// wzVehicleSeatRef: an actor's reference to the vehicle seat it occupies: the vehicle's handle
// and the position index; the lock bits, the seat transform and the exit are what an actor asks of it.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class hxUserInterface;
class hxSaveGame;
struct hxUserCmd;
class hxAngles;
class hxRestoreGame;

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
    const wzVehicleWeaponZoom* ActiveWeapon() const;
    // The occupant's command and view angles of this frame, handed to its seat.
    void SetInput(const hxUserCmd& cmd, const hxAngles& angles) const;
    // Where the seat's eye is and how it looks.
    void GetSeatTransform(hxVec3& origin, hxMat3& axis) const;
    // A seated player's HUD drawing: a zoomed seat weapon's sight, then the vehicle's HUD.
    void DrawHud() const;
    // Hands a give ("health" and the like) on to the vehicle the actor sits in.
    // The vehicle's HUD, when it has one, shows the radio display going up or down.
    void RadioChatterUp() const;
    void RadioChatterDown() const;
    void GiveToVehicle(const char* key, const char* value) const;
    // The vehicle's HUD while seated; null otherwise.
    hxUserInterface* GetVehicleHud() const;
    // The origin and axis of the seat's position; with no seat, the world's frame.
    void GetPositionTransform(hxVec3& origin, hxMat3& axis) const;

    hxEntity* Vehicle() const { return seated ? vehicle.GetEntity() : nullptr; }
    // Seats the actor at the first free position of the vehicle; false when every seat is taken.
    bool SeatIn(hxEntity* vehicleEntity, hxEntity* actor);
    // The exit place of the position; false when it has none.
    bool ExitTransform(hxVec3& origin, hxMat3& axis) const;
    // Leaves the seat; without force a vehicle that refuses exits keeps the occupant (false, the
    // record unchanged). True also when not seated. The position index keeps its value.
    bool ExitVehicle(bool force);
    // The vehicle's lock flag or its hazard warning.
    bool VehicleLocked() const;
    void Unlock();
    // Two ints: the vehicle's handle value and the position index.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool seated = false;
    // What ActiveWeapon last read of the seat's weapon.
    mutable wzVehicleWeaponZoom activeWeapon;
    hxEntityHandle vehicle;
    int32_t position = -1;
    bool locked = false;
    bool hasExit = false;
};
