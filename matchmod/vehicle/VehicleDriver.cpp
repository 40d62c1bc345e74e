// wzVehicleDriver: the AI that drives a vehicle along a path.
#include "matchmod/vehicle/VehicleDriver.h"

#include "matchmod/EventFamilies.h"

#include <algorithm>
#include <cmath>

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

int8_t VehicleDriverMoveByte(float product) {
    if (std::isnan(product)) return 0;
    return static_cast<int8_t>(std::clamp(product, -127.0f, 127.0f));
}

float VehicleDriverArrivalRatio(float distance, float startDistance) {
    if (!(startDistance > 0.0f)) return 1.0f;
    return std::clamp(1.0f - distance / startDistance, 0.0f, 1.0f);
}
