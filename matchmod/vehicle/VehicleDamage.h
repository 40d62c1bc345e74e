// The damage rules of a vehicle that stand alone: how much of its crash damage a hit entity takes
// at a given speed.
#pragma once

// The fraction of the crash damage dealt at a vehicle speed: 1 above the large speed, rising as a
// root from 0 at the medium speed; 0 at or below the medium speed, never negative or not finite.
float VehicleCrashDamageScale(float speed, float velocityMedium, float velocityLarge);

class wzClientEffect;

// The running client effect a vehicle keeps as a 32-bit client-entity handle (its crash
// effect), or null when the handle is 0 or its effect is gone.
wzClientEffect* VehicleClientEffect(int handle);
