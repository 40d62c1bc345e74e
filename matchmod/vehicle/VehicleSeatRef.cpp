// wzVehicleSeatRef's save record: the vehicle as its handle value and the position index.
#include "matchmod/vehicle/VehicleSeatRef.h"
#include "matchmod/SaveGame.h"

void wzVehicleSeatRef::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(vehicle.GetSpawnId());
    savefile->WriteInt(position);
}

void wzVehicleSeatRef::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    savefile->ReadInt(position);
    vehicle.SetSpawnId(id);
    // A seat is taken only while its vehicle is there.
    seated = vehicle.GetEntity() != nullptr;
}
