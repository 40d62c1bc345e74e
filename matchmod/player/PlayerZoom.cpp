// Weapon zoom: the frame's request from button 2 and the "<zoomin>"/"<zoomout>" handlers that
// ease the field of view to the zooming weapon's and back over the share of its zoom time that
// is still to go.
#include "framework/console/CVarSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Weapon.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int BUTTON_ZOOM = 0x04;

// The zoom properties of whatever zooms: the seat's active weapon or the weapon in hand.
struct Zoomer {
    int zoomFov = -1;
    float zoomTime = 0.0f;
    hxUserInterface* zoomGui = nullptr;
};

Zoomer FromWeapon(const wzWeapon& weapon) { return {weapon.zoomFov, weapon.zoomTime, weapon.zoomGui}; }
Zoomer FromSeat(const wzVehicleWeaponZoom& seat) { return {seat.zoomFov, seat.zoomTime, seat.zoomGui}; }

// How far the current field of view is from the target towards the default, 0 to 1 on the way.
// A target equal to the default leaves nothing to ease: 0.
float Share(float current, float target, float fallback) {
    const float span = fallback - target;
    if (span == 0.0f) return 0.0f;
    const float share = (current - target) / span;
    return std::isfinite(share) ? share : 0.0f;
}

}  // namespace

int hxPlayer::ZoomDurationMs(float share, float zoomTimeSeconds) {
    const float ms = share * zoomTimeSeconds * 1000.0f;
    // The easing expects a finite duration of zero or more.
    if (!(ms > 0.0f)) return 0;
    if (ms >= 2147483520.0f) return INT32_MAX;
    return int(std::lrint(ms));
}

void hxPlayer::UpdateZoomRequest(bool setZoomCvar) {
    const bool button = (usercmd.buttons & BUTTON_ZOOM) != 0;
    bool wanted = false;
    if (button) {
        if (vehicleSeat.IsInVehicle()) {
            const wzVehicleWeaponZoom* seatWeapon = vehicleSeat.ActiveWeapon();
            wanted = seatWeapon != nullptr && seatWeapon->zoomFov != -1;
        } else {
            wanted = weapon != nullptr && weapon->HasZoom() && !weapon->IsReloading();
        }
    }
    if (wanted == zoomed) return;
    // The player's own events, defined with its event table.
    static const hxEventDef* const zoomIn = hxEventDef::FindEvent("<zoomin>");
    static const hxEventDef* const zoomOut = hxEventDef::FindEvent("<zoomout>");
    const hxEventDef* event = wanted ? zoomIn : zoomOut;
    if (event != nullptr) ProcessEvent(event);
    if (setZoomCvar && vehicleSeat.IsInVehicle() && cvarSystem != nullptr) {
        cvarSystem->SetCVarInteger("pm_isZoomed", wanted ? pm_zoomedSlow.IntegerValue() : 0, 0);
    }
}

void hxPlayer::Event_zoomIn() {
    if (zoomed) return;
    const float now = float(gameLocal.gameTime);
    const float fallback = DefaultFov();
    Zoomer zoomer;
    if (vehicleSeat.IsInVehicle()) {
        const wzVehicleWeaponZoom* seatWeapon = vehicleSeat.ActiveWeapon();
        if (seatWeapon == nullptr) {
            zoomFov.Init(now, 0.0f, fallback, fallback);
            zoomed = false;
            return;
        }
        zoomer = FromSeat(*seatWeapon);
    } else {
        if (weapon == nullptr || !weaponEnabled) return;
        zoomer = FromWeapon(*weapon);
    }
    const float current = CalcFov(true);
    const float target = float(zoomer.zoomFov);
    const int duration = ZoomDurationMs(Share(current, target, fallback), zoomer.zoomTime);
    zoomFov.Init(now, float(duration), current, target);
    zoomed = true;
    if (zoomer.zoomGui != nullptr) {
        zoomer.zoomGui->ForwardNamedEvent("zoomIn");
        if (hxEntity* view = weaponViewModel.GetEntity()) view->StartSoundByKey("snd_zoomin", 0, 0, false, nullptr);
    }
}

void hxPlayer::Event_zoomOut() {
    if (!zoomed) return;
    const float now = float(gameLocal.gameTime);
    const float fallback = DefaultFov();
    const bool seated = vehicleSeat.IsInVehicle();
    const wzVehicleWeaponZoom* seatWeapon = seated ? vehicleSeat.ActiveWeapon() : nullptr;
    if ((seated && seatWeapon == nullptr) || (!seated && weapon == nullptr)) {
        zoomFov.Init(now, 0.0f, fallback, fallback);
        zoomed = false;
        return;
    }
    const Zoomer zoomer = seated ? FromSeat(*seatWeapon) : FromWeapon(*weapon);
    const float current = CalcFov(true);
    const float target = float(zoomer.zoomFov);
    const float share = target == fallback ? 0.0f : 1.0f - Share(current, target, fallback);
    const int duration = ZoomDurationMs(share, zoomer.zoomTime);
    zoomFov.Init(now, float(duration), current, fallback);
    zoomed = false;
    if (zoomer.zoomGui != nullptr) {
        if (hxEntity* view = weaponViewModel.GetEntity()) view->StartSoundByKey("snd_zoomout", 0, 0, false, nullptr);
    }
}
