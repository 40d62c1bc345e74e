// Arbitrary projectile definitions through preparing, launching, impacts and flight in a room (the
// input's layout is the shared launch run's).
#include "fuzz/support/FuzzProjectileLaunch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzProjectileLaunch(data, size, [](int) -> hxProjectile* { return new hxProjectile; });
}
