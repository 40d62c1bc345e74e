// wzVehicle: a vehicle that actors drive, in its least form: the HUD it shows its driver.
#pragma once

#include "matchmod/entity/Entity.h"

class hxUserInterface;

class wzVehicle : public hxEntity {
    HX_CLASS_PROTOTYPE(wzVehicle)

public:
    // Loads the HUD its "gui_hud" spawn argument names.
    void Spawn();
    hxUserInterface* GetHud() const { return hud; }
    // Locked, without a free position or otherwise closed: the crosshair shows it locked.
    bool closedToEntering = false;

private:
    hxUserInterface* hud = nullptr;
};
