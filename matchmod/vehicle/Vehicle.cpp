// wzVehicle: a vehicle that actors drive.
#include "matchmod/vehicle/Vehicle.h"

#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"

constinit const hxEventDef EV_LaunchProjectiles(FAMILY_EVENT, "launchProjectiles", "d");
constinit const hxEventDef EV_HUDShockWarningOff(FAMILY_EVENT, "<HUDShockWarningOff>");
constinit const hxEventDef EV_StalledRestart(FAMILY_EVENT, "<StalledRestart>", "dd");
constinit const hxEventDef EV_GetViewAngles(FAMILY_EVENT, "getViewAngles", nullptr, 'v');

namespace {
const hxEventDef* const vehicleEventList[] = {
    &EV_LaunchProjectiles,
    &EV_HUDShockWarningOff,
    &EV_StalledRestart,
    &EV_GetViewAngles,
};
}  // namespace

constinit const hxEventFamily wzVehicleEvents("wzVehicle", vehicleEventList);

HX_CLASS_DECLARATION(hxEntity, wzVehicle)

void wzVehicle::Spawn() {
    const char* name = spawnArgs.GetString("gui_hud");
    if (name[0] != '\0' && uiManager != nullptr) hud = uiManager->LookupGui(name, true, true);
}
