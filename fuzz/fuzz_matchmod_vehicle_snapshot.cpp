// Arbitrary bits into the vehicle's snapshot reader against an empty base: each of its three seats
// reads its weapon index, whatever the bits say; a seat then finds no weapon it does not have and
// an actor's seat reference asks the vehicle without a crash.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleSeatRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 4096) return 0;
    FuzzDeltaRead in(data, size);
    auto* vehicle = new wzVehicle;
    vehicle->positions.resize(3);
    vehicle->UnpackSnapshot(in.reader);
    for (int i = 0; i < vehicle->NumPositions(); i++) {
        wzVehiclePosition& position = vehicle->Position(i);
        if (position.CurrentWeaponPart() != nullptr || position.CurrentWeapon() != nullptr) std::abort();
    }
    wzVehicleSeatRef seat;
    seat.seated = true;
    seat.vehicle = hxEntityHandle(vehicle);
    seat.position = static_cast<int32_t>(size % 5) - 1;
    hxVec3 origin;
    hxMat3 axis;
    seat.GetPositionTransform(origin, axis);
    (void)seat.VehicleLocked();
    delete vehicle;
    return 0;
}
