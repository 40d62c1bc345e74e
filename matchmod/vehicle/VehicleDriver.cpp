// wzVehicleDriver: the AI that drives a vehicle along a path.
#include "matchmod/vehicle/VehicleDriver.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/SaveGame.h"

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

void WriteDriverGoal(hxSaveGame* savefile, const wzDriverGoal& goal) {
    savefile->WriteInt(goal.stop.GetSpawnId());
    savefile->WriteFloat(goal.startDistance);
    savefile->WriteFloat(goal.minDistance);
    savefile->WriteFloat(goal.throttle);
    savefile->WriteByte(goal.leaveVehicle ? 1 : 0);
    for (int i = 0; i < 3; i++) savefile->WriteByte(0);
}

void ReadDriverGoal(hxRestoreGame* savefile, wzDriverGoal& goal) {
    int32_t id = 0;
    savefile->ReadInt(id);
    goal.stop.SetSpawnId(id);
    savefile->ReadFloat(goal.startDistance);
    savefile->ReadFloat(goal.minDistance);
    savefile->ReadFloat(goal.throttle);
    uint8_t leave = 0;
    savefile->ReadByte(leave);
    goal.leaveVehicle = leave != 0;
    for (int i = 0; i < 3; i++) savefile->ReadByte(leave);
}
