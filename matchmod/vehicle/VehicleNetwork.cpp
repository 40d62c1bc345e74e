// What a vehicle's snapshot adds after its seats' fields: its health and the occupant of each
// seat, so that a client shows who drives it and seats its own player where the server did.
#include "baselib/msg/DeltaBitMsg.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int HEALTH_BITS = -16;
constexpr int OCCUPANT_BITS = 32;

// The occupant a handle names on this client: an actor other than the vehicle itself and
// other than a vehicle, or none.
hxActor* OccupantOf(int32_t spawnId, const wzVehicle* vehicle) {
    if (spawnId == 0) return nullptr;
    hxEntityHandle handle;
    handle.SetSpawnId(spawnId);
    hxEntity* entity = handle.GetEntity();
    if (entity == nullptr || entity == vehicle || !entity->IsType(hxActor::Type) || entity->IsType(wzVehicle::Type)) {
        return nullptr;
    }
    return static_cast<hxActor*>(entity);
}

}  // namespace

void wzVehicle::PackOccupants(hxDeltaBitMsg& msg) const {
    msg.WriteBits(std::clamp(health, -32768, 32767), HEALTH_BITS);
    for (const wzVehiclePosition& position : positions) {
        const hxEntity* occupant = position.Driver();
        msg.WriteBits(occupant != nullptr ? gameLocal.GetSpawnId(occupant) : 0, OCCUPANT_BITS);
    }
}

void wzVehicle::UnpackOccupants(hxDeltaBitMsg& msg) {
    health = msg.ReadBits(HEALTH_BITS);
    for (int i = 0; i < NumPositions(); i++) {
        const int32_t spawnId = msg.ReadBits(OCCUPANT_BITS);
        wzVehiclePosition& position = Position(i);
        hxActor* occupant = OccupantOf(spawnId, this);
        hxEntity* current = position.Driver();
        if (occupant == current) continue;
        // One seat at a time: an occupant the server moved leaves the seat it held here first.
        if (occupant != nullptr && occupant->vehicleSeat.seated && occupant->vehicleSeat.Vehicle() == this) {
            const int held = occupant->vehicleSeat.position;
            if (held >= 0 && held < NumPositions() && held != i && Position(held).Driver() == occupant) {
                Position(held).SetDriver(nullptr);
            }
        }
        if (current != nullptr) {
            position.SetDriver(nullptr);
            if (current->IsType(hxActor::Type)) {
                wzVehicleSeatRef& seat = static_cast<hxActor*>(current)->vehicleSeat;
                if (seat.vehicle.GetEntity() == this && seat.position == i) seat = wzVehicleSeatRef();
            }
        }
        // The way out shows on the seated player's own HUD, as the server's seating shows it.
        if (current != nullptr && current == gameLocal.GetLocalPlayer() && occupant == nullptr && hud != nullptr) {
            hud->ForwardNamedEvent("hideExitmessage");
        }
        if (occupant != nullptr) {
            position.SetDriver(occupant);
            wzVehicleSeatRef& seat = occupant->vehicleSeat;
            seat.vehicle = hxEntityHandle(this);
            seat.position = i;
            seat.seated = true;
            if (occupant == gameLocal.GetLocalPlayer() && hud != nullptr) {
                hud->Activate(true, gameLocal.gameTime);
                hud->ForwardNamedEvent("showExitmessage");
            }
        }
    }
    drivers = 0;
    for (int i = 0; i < NumPositions(); i++) drivers += Position(i).Driver() != nullptr ? 1 : 0;
}
