// Arbitrary definitions of the guided, drifting, spawner and multiple-warhead projectiles through
// preparing, launching, impacts and flight in a room (the input's layout is the shared launch
// run's; the class is its choice modulo 4).
#include "fuzz/support/FuzzProjectileLaunch.h"
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/weapon/GuidedProjectile.h"

namespace {

hxProjectile* NewProjectile(int kind) {
    switch (kind % 4) {
        case 0:
            return new hxGuidedProjectile;
        case 1:
            return new wzDriftingProjectile;
        case 2:
            return new wzSpawnerProjectile;
        default:
            return new wzMIRVProjectile;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzProjectileLaunch(data, size, NewProjectile);
}
