// Crash damage scaling of a vehicle.
#include "matchmod/vehicle/VehicleDamage.h"

#include "baselib/math/Math.h"

#include <algorithm>
#include <cmath>

namespace {
// The library root: the number times its approximate inverse square root; 0 for 0.
float LibrarySqrt(float x) { return x > 0.0f ? x * hxMath::InvSqrt(x) : 0.0f; }
}  // namespace

float VehicleCrashDamageScale(float speed, float velocityMedium, float velocityLarge) {
    if (speed > velocityLarge) return 1.0f;
    // Taking the root of (speed - medium) below the medium speed gave negative scales (a reversed
    // push) and, with equal medium and large speeds, minus infinity or NaN: no damage there.
    if (!(speed > velocityMedium) || !(velocityLarge > velocityMedium)) return 0.0f;
    const float scale = LibrarySqrt(speed - velocityMedium) / LibrarySqrt(velocityLarge - velocityMedium);
    return std::isfinite(scale) ? std::clamp(scale, 0.0f, 1.0f) : 0.0f;
}
