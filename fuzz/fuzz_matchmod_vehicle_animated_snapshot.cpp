// Arbitrary bits into the animated vehicle's snapshot reader against an empty base: the seats,
// the walking body and the facing's three 32-bit fields; whatever they hold, the facing wraps
// into a defined range and the body steps.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/vehicle/VehicleAnimated.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 4096) return 0;
    FuzzDeltaRead in(data, size);
    auto* vehicle = new wzVehicleWalker;
    vehicle->UnpackSnapshot(in.reader);
    vehicle->viewAngles.WrapTo360();
    (void)vehicle->viewAngles.ToMat3();
    vehicle->physicsObj.Simulate(16, 16);
    delete vehicle;
    return 0;
}
