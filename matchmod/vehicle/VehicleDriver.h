// wzVehicleDriver's movement arithmetic: the products it stores in a user command's signed bytes
// and how far along its path it is.
#pragma once

#include <cstdint>

// A movement product as the signed byte a user command holds, clamped to -127..127: storing 200
// as it stood wrapped to -56 and reversed the vehicle.
int8_t VehicleDriverMoveByte(float product);

// The fraction of the way done, 1 when the start distance is 0 (already there).
float VehicleDriverArrivalRatio(float distance, float startDistance);
