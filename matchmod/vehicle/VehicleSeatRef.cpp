// wzVehicleSeatRef's save record: the vehicle as its handle value and the position index.
#include "matchmod/vehicle/VehicleSeatRef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/player/Player.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleWeapon.h"

namespace {
wzVehicle* AsVehicle(hxEntity* entity) {
    return entity != nullptr && entity->IsType(wzVehicle::Type) ? static_cast<wzVehicle*>(entity) : nullptr;
}
}  // namespace

bool wzVehicleSeatRef::SeatIn(hxEntity* vehicleEntity, hxEntity* actor) {
    wzVehicle* v = AsVehicle(vehicleEntity);
    if (v == nullptr || seated || v->NumPositions() == 0) return false;
    // A vehicle on its side or roof rights itself before anyone boards.
    if ((v->controlFlags & wzVehicle::VC_ALLOW_FLIP_EJECT) != 0 && wzVehicle::TippedOver(v->renderEntity.axis.ToAngles())) {
        v->BeginSelfRighting();
        return false;
    }
    // A full vehicle leaves -1 here, so the record never names a seat it does not hold.
    position = v->AddDriver(0, actor);
    if (position < 0) return false;
    vehicle = hxEntityHandle(v);
    seated = true;
    v->RunEnterScript();
    if (hxUserInterface* hud = v->GetHud(); hud != nullptr && actor != nullptr && actor->IsType(hxPlayer::Type)) {
        hud->Activate(true, gameLocal.gameTime);
        hud->ForwardNamedEvent("showExitmessage");
    }
    return true;
}

void wzVehicleSeatRef::RadioChatterUp() const {
    if (hxUserInterface* hud = GetVehicleHud()) hud->ForwardNamedEvent("radioChatterUp");
}

void wzVehicleSeatRef::RadioChatterDown() const {
    if (hxUserInterface* hud = GetVehicleHud()) hud->ForwardNamedEvent("radioChatterDown");
}

void wzVehicleSeatRef::GiveToVehicle(const char* key, const char* value) const {
    if (wzVehicle* v = AsVehicle(Vehicle())) v->Give(key, value);
}

const wzVehicleWeaponZoom* wzVehicleSeatRef::ActiveWeapon() const {
    wzVehicle* v = AsVehicle(Vehicle());
    if (v == nullptr || position < 0 || position >= v->NumPositions()) return nullptr;
    const wzVehicleWeapon* weapon = v->Position(position).CurrentWeapon();
    if (weapon == nullptr) return nullptr;
    activeWeapon = {weapon->zoomFov, weapon->zoomTime, weapon->zoomGui};
    return &activeWeapon;
}

void wzVehicleSeatRef::SetInput(const hxUserCmd& cmd, const hxAngles& angles) const {
    if (wzVehicle* v = AsVehicle(Vehicle())) v->SetInput(position, cmd, angles);
}

void wzVehicleSeatRef::GetSeatTransform(hxVec3& origin, hxMat3& axis) const {
    origin.Zero();
    axis = hxMat3::IDENTITY;
    if (wzVehicle* v = AsVehicle(Vehicle()); v != nullptr && position >= 0 && position < v->NumPositions()) {
        v->SeatTransform(position, origin, axis);
    }
}

void wzVehicleSeatRef::DrawHud() const {
    wzVehicle* v = AsVehicle(Vehicle());
    if (v == nullptr || position < 0 || position >= v->NumPositions()) return;
    // A zoomed seat weapon's sight, on the seated player's own screen only.
    const hxEntity* occupant = v->Position(position).Driver();
    const wzVehicleWeapon* weapon = v->Position(position).CurrentWeapon();
    if (occupant != nullptr && occupant->IsType(hxPlayer::Type) && weapon != nullptr && weapon->zoomFov != -1 &&
        static_cast<const hxPlayer*>(occupant)->zoomed && occupant == gameLocal.GetLocalPlayer() &&
        weapon->zoomGui != nullptr) {
        weapon->zoomGui->DrawFrame(gameLocal.gameTime);
    }
    v->DrawHud(position);
}

hxUserInterface* wzVehicleSeatRef::GetVehicleHud() const {
    const wzVehicle* v = AsVehicle(Vehicle());
    return v != nullptr ? v->GetHud() : nullptr;
}

void wzVehicleSeatRef::GetPositionTransform(hxVec3& origin, hxMat3& axis) const {
    origin.Zero();
    axis = hxMat3::IDENTITY;
    if (const wzVehicle* v = AsVehicle(Vehicle())) v->PositionDriverTransform(position, origin, axis);
}

bool wzVehicleSeatRef::ExitTransform(hxVec3& origin, hxMat3& axis) const {
    origin.Zero();
    axis = hxMat3::IDENTITY;
    // A record restored without its vehicle keeps the exit it had.
    wzVehicle* v = AsVehicle(Vehicle());
    return v != nullptr ? v->FindExitPoint(position, origin, axis) : hasExit;
}

bool wzVehicleSeatRef::ExitVehicle(bool force) {
    wzVehicle* v = AsVehicle(Vehicle());
    if (v == nullptr) {
        // The vehicle is gone: nothing to leave.
        seated = false;
        vehicle = hxEntityHandle();
        return true;
    }
    const hxEntity* occupant = position >= 0 && position < v->NumPositions() ? v->Position(position).Driver() : nullptr;
    // The player stops seeing the way out as he asks for it, even when the vehicle keeps him.
    if (hxUserInterface* hud = v->GetHud(); hud != nullptr && occupant != nullptr && occupant->IsType(hxPlayer::Type)) {
        hud->ForwardNamedEvent("hideExitmessage");
    }
    if (v->RemoveDriver(position, force)) {
        v->RunExitScript();
    } else if (occupant != nullptr) {
        // Refused (a locked vehicle without force): the occupant stays in his seat.
        return false;
    }
    // A seat already emptied behind the record's back holds nobody to keep: the record lets go
    // rather than staying seated in a seat it no longer holds.
    seated = false;
    vehicle = hxEntityHandle();
    return true;
}

bool wzVehicleSeatRef::VehicleLocked() const {
    wzVehicle* v = AsVehicle(Vehicle());
    return locked || (v != nullptr && v->RefusesExit());
}

void wzVehicleSeatRef::Unlock() {
    locked = false;
    if (wzVehicle* v = AsVehicle(Vehicle())) v->Unlock();
}

void wzVehicleSeatRef::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(vehicle.GetSpawnId());
    savefile->WriteInt(position);
}

void wzVehicleSeatRef::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    savefile->ReadInt(position);
    vehicle.SetSpawnId(id);
    // A seat is taken only while its vehicle is there.
    seated = vehicle.GetEntity() != nullptr;
}
