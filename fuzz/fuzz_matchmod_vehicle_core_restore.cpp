// Arbitrary bytes into the save levels of the vehicle core: the first byte picks a vehicle of two
// seats, a lone seat, a part, the vehicle driver or an actor's seat reference; the rest is the
// record. Seat counts other than the spawned one, part counts past what remains, classes that are
// no vehicle parts and seat indexes that name no seat are refused; what was read then answers
// its questions without a crash.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "matchmod/vehicle/VehiclePart.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleSeatRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int SEATS = 2;

// Every part of the seat is there and runs with this seat.
void CheckSeat(wzVehiclePosition& position) {
    for (int i = 0; i < position.NumParts(); i++) {
        if (position.Part(i) == nullptr || position.Part(i)->position != &position) std::abort();
    }
    for (int i = 0; i < position.NumWeapons(); i++) {
        if (position.Weapon(i) == nullptr || position.Weapon(i)->position != &position) std::abort();
    }
    FuzzStep([&] { (void)position.CurrentWeaponPart(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 16) return 0;
    TestCommon().Clear();
    gameLocal.frameMsec = 16;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    switch (data[0] % 5) {
        case 0: {
            auto* vehicle = new wzVehicle;
            vehicle->positions.resize(SEATS);
            if (FuzzStep([&] { vehicle->wzVehicle::Restore(&restore); }) && !restore.Failed()) {
                // A restore makes as many seats as the save holds.
                for (int i = 0; i < vehicle->NumPositions(); i++) CheckSeat(vehicle->Position(i));
            }
            delete vehicle;
            break;
        }
        case 1: {
            wzVehiclePosition position;
            if (FuzzStep([&] { position.Restore(&restore); }) && !restore.Failed()) CheckSeat(position);
            break;
        }
        case 2: {
            wzVehiclePart part;
            // No vehicle resolves here: any seat index is refused and none is kept.
            FuzzStep([&] { part.Restore(&restore); });
            if (part.position != nullptr) std::abort();
            break;
        }
        case 3: {
            auto* driver = new wzVehicleDriver;
            FuzzStep([&] { driver->wzVehicleDriver::Restore(&restore); });
            FuzzStep([&] { (void)driver->SeatedVehicle(); });
            delete driver;
            break;
        }
        default: {
            wzVehicleSeatRef seat;
            if (FuzzStep([&] { seat.Restore(&restore); })) {
                hxVec3 origin;
                hxMat3 axis;
                FuzzStep([&] { seat.GetPositionTransform(origin, axis); });
                FuzzStep([&] { (void)seat.VehicleLocked(); });
                FuzzStep([&] { (void)seat.GetVehicleHud(); });
            }
            break;
        }
    }
    return 0;
}
