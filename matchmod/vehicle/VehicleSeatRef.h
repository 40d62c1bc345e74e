// wzVehicleSeatRef: a player's reference to the vehicle seat it occupies. The least reference is
// never in a vehicle.
#pragma once

class hxUserInterface;

class wzVehicleSeatRef {
public:
    bool IsInVehicle() const { return false; }
    void GiveToVehicle(const char*, const char*) {}
    hxUserInterface* GetVehicleHud() const { return nullptr; }
};
