// wzVehicleDriver's movement arithmetic: the products it stores in a user command's signed bytes
// and how far along its path it is.
#pragma once

#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxSaveGame;
class hxRestoreGame;

// A movement product as the signed byte a user command holds, clamped to -127..127: storing 200
// as it stood wrapped to -56 and reversed the vehicle.
int8_t VehicleDriverMoveByte(float product);

// The fraction of the way done, 1 when the start distance is 0 (already there).
float VehicleDriverArrivalRatio(float distance, float startDistance);

// A goal of the driver: the path stop and how it approaches it.
struct wzDriverGoal {
    hxEntityHandle stop;
    float startDistance = 0.0f;
    float minDistance = 0.0f;
    float throttle = 0.0f;
    bool leaveVehicle = false;
};

// The goal's 20-byte save record, written field by field so it never depends on the struct's
// layout: int32 handle, three float32, one byte, three zero bytes.
void WriteDriverGoal(hxSaveGame* savefile, const wzDriverGoal& goal);
void ReadDriverGoal(hxRestoreGame* savefile, wzDriverGoal& goal);
