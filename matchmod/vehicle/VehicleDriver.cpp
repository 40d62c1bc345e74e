// wzVehicleDriver: the AI that drives a vehicle along a path.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_ChoosePathTarget(FAMILY_EVENT, "choosePathTarget", "e", 'e');
constinit const hxEventDef EV_FollowOffset(FAMILY_EVENT, "followOffset", "v");
constinit const hxEventDef EV_FireWeapon(FAMILY_EVENT, "fireWeapon", "ff");

namespace {
const hxEventDef* const vehicleDriverEventList[] = {
    &EV_ChoosePathTarget,
    &EV_FollowOffset,
    &EV_FireWeapon,
};
}  // namespace

constinit const hxEventFamily wzVehicleDriverEvents("wzVehicleDriver", vehicleDriverEventList);
