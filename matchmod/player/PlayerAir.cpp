// The player's air supply in areas the map connects to its airless area, and the exit of a
// teleporter that carried the player to its destination.
#include "matchmod/player/Player.h"

#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Portals that let air through connect an area to the airless one.
constexpr int PORTAL_AIR_BITS = PS_BLOCK_AIR;
// Counted per UpdateAir call, not per second. With the refill at 2, 100 units lost over 100 calls
// come back in 50.
constexpr int AIR_DRAIN_PER_UPDATE = 1;
constexpr int AIR_REFILL_PER_UPDATE = 2;
constexpr int SOUND_CHANNEL_BODY = 0;
constexpr int SOUND_CHANNEL_AIR = 4;
constexpr int SOUND_GLOBAL = 8;
constexpr float DEFAULT_AIR_DAMAGE_DELAY = 3.0f;
// The longest interval between air damage: more than a day of game time means never again.
constexpr float MAX_AIR_DAMAGE_DELAY_SECONDS = 86400.0f;
constexpr float TELEPORT_EXIT_LIFT = 0.25f;
constexpr int TELEPORT_EXIT_FLASH_MSEC = 120;

}  // namespace

int hxPlayer::AirDamageInterval() {
    const hxDict* def = gameLocal.FindEntityDefDict("damage_noair", false);
    if (def == nullptr) return 3000;
    float seconds = def->GetFloat("delay", "3.0");
    // Held to a sane range before the conversion: a pak's "delay" may say anything.
    if (!(seconds == seconds)) seconds = DEFAULT_AIR_DAMAGE_DELAY;
    // A NaN has to be replaced before this line, because clamp's comparisons would let it through
    // to lround. The upper bound gives 86400000 ms, which still fits an int.
    seconds = std::clamp(seconds, 0.0f, MAX_AIR_DAMAGE_DELAY_SECONDS);
    return static_cast<int>(std::lround(seconds * 1000.0f));
}

bool hxPlayer::InAirlessArea() {
    const int vacuum = gameLocal.vacuumAreaNum;
    if (vacuum == -1 || gameLocal.renderWorld == nullptr) return false;
    const int count = PvsAreaCount();
    if (count < 1) return false;
    // With several areas touched, the list does not say which one holds the player, so the area
    // around the physics origin decides.
    const int area = count == 1 ? PvsAreaList()[0] : gameLocal.renderWorld->PointInArea(physicsObj.OriginOf());
    return gameLocal.renderWorld->AreAreasConnected(area, vacuum, PORTAL_AIR_BITS);
}

// Runs one step of the air meter. A player without health keeps the meter, the airless flag and
// the HUD value as they were.
void hxPlayer::UpdateAir() {
    if (health <= 0) return;
    const int maxAir = pm_air.IntegerValue();
    if (InAirlessArea()) {
        // The flag still holds the previous update's answer here, so the sounds and the HUD event
        // come on entry and not on every update inside.
        if (!airless) {
            StartSoundByKey("snd_decompress", SOUND_CHANNEL_BODY, SOUND_GLOBAL, false, nullptr);
            StartSoundByKey("snd_noAir", SOUND_CHANNEL_AIR, 0, false, nullptr);
            if (hud != nullptr) hud->ForwardNamedEvent("noAir");
        }
        airLeft -= AIR_DRAIN_PER_UPDATE;
        // Reaching 0 does no damage yet. The next call takes the meter to -1, puts it back to 0
        // and tries the damage, and later calls repeat that, leaving the interval as the limit.
        if (airLeft < 0) {
            airLeft = 0;
            const int now = gameLocal.gameTime;
            // Added as doubles, since the sum of two ints could overflow. The comparison is
            // strict: with an interval of 3000, damage at 10000 is next possible at 13001.
            if (double(now) > double(lastAirDamage) + double(AirDamageInterval())) {
                ReceiveDamage(nullptr, nullptr, hxVec3(0.0f, 0.0f, 0.0f), "damage_noair", 1.0f, 0);
                lastAirDamage = now;
            }
        }
        airless = true;
    } else {
        if (airless) {
            StartSoundByKey("snd_recompress", SOUND_CHANNEL_BODY, SOUND_GLOBAL, false, nullptr);
            HaltSoundChannel(SOUND_CHANNEL_AIR, false);
            if (hud != nullptr) hud->ForwardNamedEvent("Air");
        }
        // The cap also pulls the meter down if "pm_air" was lowered below the air already held.
        airLeft = std::min(airLeft + AIR_REFILL_PER_UPDATE, maxAir);
        airless = false;
    }
    // "pm_air" can be set to 0 or below (by a pak's spawn keys too): the meter then shows empty
    // instead of dividing by it.
    if (hud != nullptr) {
        // Widened before multiplying so that a large meter cannot overflow. The division
        // truncates: 299 of 300 shows as 99.
        const int percent = maxAir > 0 ? int(std::clamp<int64_t>(int64_t(airLeft) * 100 / maxAir, INT32_MIN, INT32_MAX)) : 0;
        hud->SetStateInteger("player_air", percent);
    }
}

// Finishes a teleport on the strength of the teleportEntity handle, which must still resolve to
// the destination.
void hxPlayer::Event_ExitTeleporter() {
    hxEntity* destination = teleportEntity.GetEntity();
    if (destination == nullptr) {
        common->DeveloperPrintf("Event_ExitTeleporter player %d while not being teleported\n", entityNumber);
        return;
    }
    const float push = destination->spawnArgs.GetFloat("push", "300");

    if (gameLocal.isServer && !spectating) ServerSendEvent(PLAYER_EVENT_EXIT_TELEPORTER, nullptr, false, -1);

    cameraViewEntity = hxEntityHandle();
    if (!spectating) Reveal();

    // A destination without physics counts as standing at the world origin, unrotated.
    const hxVec3 destinationOrigin = destination->physics != nullptr ? destination->physics->OriginOf(0)
                                                                      : hxVec3(0.0f, 0.0f, 0.0f);
    const hxMat3 destinationAxis = destination->physics != nullptr ? destination->physics->AxisOf(0) : hxMat3::IDENTITY;
    PlaceAt(destinationOrigin + hxVec3(0.0f, 0.0f, TELEPORT_EXIT_LIFT));

    const hxAngles angles = destinationAxis.ToAngles();
    ForceViewAngles(angles);

    // Row 0 of the axis is its forward direction. An unrotated destination with a push of 300
    // gives (300, 0, 0), replacing whatever velocity the player came in with.
    physicsObj.AssignLinearVelocity(destinationAxis[0] * push);
    physicsObj.ClearPushVelocities();

    playerView.Flash(TELEPORT_EXIT_FLASH_MSEC);
    walkIK.EnableAllLegs();
    RefreshVisualsAndSound();

    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_teleport", nullptr)) {
        // The first row points straight up, so the effect is oriented to the world's up and
        // ignores how the destination is turned.
        const hxMat3 up(hxVec3(0.0f, 0.0f, 1.0f), hxVec3(0.0f, 1.0f, 0.0f), hxVec3(-1.0f, 0.0f, 0.0f));
        PlayEffectAt(effect, physicsObj.OriginOf(), up, false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                     hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    StartSoundByKey("snd_teleport_exit", SOUND_CHANNEL_BODY, 0, false, nullptr);

    // With -1 this player does the telefragging at the exit. Any other value means this player is
    // the victim.
    if (teleportKiller == -1) {
        gameLocal.Telefrag(this, false);
    } else {
        // An index outside the entity array leaves the killer null, but the damage is still dealt.
        hxEntity* killer = teleportKiller >= 0 && teleportKiller < MAX_GENTITIES ? gameLocal.entities[teleportKiller] : nullptr;
        ReceiveDamage(killer, killer, hxVec3(0.0f, 0.0f, 0.0f), "damage_telefrag", 1.0f, -1);
        teleportKiller = -1;
    }
    // Clearing the handle ends the teleport, so a repeated event takes the early return above.
    teleportEntity = hxEntityHandle();
}
