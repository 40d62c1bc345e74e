// wzVehicleAI: the AI brain of a vehicle that drives itself: it spawns its own driver, seats it,
// keeps it going from "target_vehicle_path" stop to stop and fights the local player from where
// the vehicle is.
#pragma once

#include "matchmod/ai/AI.h"

class wzVehicle;

class wzVehicleAI : public hxAI {
    HX_CLASS_PROTOTYPE(wzVehicleAI)

public:
    static constexpr const char* PATH_STOP_DEF = "target_vehicle_path";

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void MoveCustom() override;
    void ChooseMoveType() override;

    // Seats the driver, locks the vehicle on the AI's team and sends the driver to its first stop.
    void TakeVehicle(wzVehicle* vehicle);
    // The path stop nearest the point; the first one in the game's list wins a tie; null for none.
    static hxEntity* NearestPathStop(const hxVec3& point);
    hxEntity* Driver() const { return vehicleDriver.GetEntity(); }

    hxEntityHandle vehicleDriver;
    int32_t choiceFlags = 0;

private:
    void Event_ChoosePathTarget(hxEntity* stop);
};
