// The player start's teleport: a plain move with the start's facing and push, the staged move
// with a view fade, and the two entity events clients replay the move from.
#include "matchmod/mapents/PlayerStart.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "sound/SoundSystem.h"

#include <bit>
#include <cmath>

// Moves players and other entities to a start's position and, in multiplayer, has the server tell
// clients to replay the move. Activation and client events both end in TransportEntity, which
// handles non-players itself and sends players either straight to PlacePlayer or, with "visualFx"
// set, through three timed stages that end there. The stages are driven by an event the start
// posts to itself, with teleportStep holding the next stage to run. The write and read methods
// must agree on field order and bit widths.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxPlayerStart)
HX_EVENT(EV_Activate, hxPlayerStart::Event_Activate)
HX_EVENT(EV_TeleportStage, hxPlayerStart::Event_TeleportStage)
HX_END_CLASS

namespace {

// Twelve bits hold 0 to 4095. Sender and reader share this width, so an entity number must fit in
// it.
constexpr int ENTITY_NUMBER_BITS = 12;
constexpr int TELEPORT_SOUND_WORLD = 1;
constexpr int TELEPORT_VOICE_CHANNEL = 4;
constexpr int TELEPORT_CONTROL_LOCK = 3;

void RemoveAll(hxList<hxPlayerStart*>& list, const hxPlayerStart* spot) {
    // Walks backwards because a removal shifts the later entries down; going forwards would skip
    // the one after each removed spot. Duplicates of the spot go too.
    for (int i = list.Num() - 1; i >= 0; i--) {
        if (list[i] == spot) list.RemoveIndex(i);
    }
}

bool IsZero(const hxVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

hxPlayerStart::~hxPlayerStart() {
    RemoveAll(gameLocal.spawnSpots, this);
    // Both sets of team lists can name this spot, so each is cleared for both teams.
    for (int team = 0; team < 2; team++) {
        RemoveAll(gameLocal.teamSpawnSpots[team], this);
        RemoveAll(gameLocal.currentTeamSpawnSpots[team], this);
    }
}

// The stage event carries only the player, so the step has to be stored for a staged move to
// continue where it was.
void hxPlayerStart::Save(hxSaveGame* savefile) const { savefile->WriteInt(teleportStep); }

void hxPlayerStart::Restore(hxRestoreGame* savefile) { savefile->ReadInt(teleportStep); }

// =============================================================================================
// Entity events
// =============================================================================================

void hxPlayerStart::WriteTeleportPlayer(hxBitMsg& msg, int entityNumber, const hxVec3& departure) {
    msg.WriteBits(entityNumber, ENTITY_NUMBER_BITS);
    // Sending the raw bits of each float gives the client the exact coordinate. With the entity
    // number the payload is 108 bits.
    msg.WriteBits(std::bit_cast<int32_t>(departure.x), 32);
    msg.WriteBits(std::bit_cast<int32_t>(departure.y), 32);
    msg.WriteBits(std::bit_cast<int32_t>(departure.z), 32);
}

bool hxPlayerStart::ReadTeleportEntity(hxBitMsg& msg, int& entityNumber) {
    // A short message is refused before any bits are taken from it.
    if (msg.GetRemainingReadBits() < ENTITY_NUMBER_BITS) return false;
    entityNumber = msg.ReadBits(ENTITY_NUMBER_BITS);
    // The number indexes the entity table in HandleClientEvent, so one outside it must fail here.
    // The output is already overwritten by then; callers use it only on true.
    return entityNumber >= 0 && entityNumber < MAX_GENTITIES;
}

bool hxPlayerStart::ReadTeleportPlayer(hxBitMsg& msg, int& entityNumber, hxVec3& departure) {
    if (!ReadTeleportEntity(msg, entityNumber)) return false;
    // Three coordinates of 32 bits each must remain after the entity number.
    if (msg.GetRemainingReadBits() < 96) return false;
    for (int axis = 0; axis < 3; axis++) departure[axis] = std::bit_cast<float>(msg.ReadBits(32));
    return std::isfinite(departure.x) && std::isfinite(departure.y) && std::isfinite(departure.z);
}

bool hxPlayerStart::HandleClientEvent(int event, int time, const hxBitMsg& constMsg) {
    // Reading advances the message's read position, which a const message does not allow.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    int number = 0;
    hxVec3 departure(0.0f, 0.0f, 0.0f);
    switch (event) {
        case PLAYERSTART_EVENT_TELEPORT_PLAYER:
            if (ReadTeleportPlayer(msg, number, departure)) {
                // The slot may be empty on this client, and the type test keeps a player event
                // from moving anything else.
                hxEntity* entity = gameLocal.entities[number];
                if (entity != nullptr && entity->IsType(hxPlayer::Type)) TransportEntity(entity, false, departure);
            }
            // A malformed payload moves nothing but still counts as handled, so it does not go on
            // to the base class.
            return true;
        case PLAYERSTART_EVENT_TELEPORT_ENTITY:
            if (ReadTeleportEntity(msg, number)) {
                if (hxEntity* entity = gameLocal.entities[number]) TransportEntity(entity, false, departure);
            }
            return true;
        default:
            return hxEntity::HandleClientEvent(event, time, constMsg);
    }
}

// =============================================================================================
// The teleport
// =============================================================================================

void hxPlayerStart::Event_Activate(hxEntity* activator) {
    // The zero vector means that no departure point was sent.
    if (activator != nullptr) TransportEntity(activator, true, hxVec3(0.0f, 0.0f, 0.0f));
}

// The arrival effect takes the entity's current origin, so callers move the entity first and pass
// the old position as departure. An effect the entity does not define is skipped.
void hxPlayerStart::PlayTeleportEffects(hxEntity* entity, const hxVec3& departure, bool enter, bool arrive) const {
    const hxMat3 upright = hxVec3(0.0f, 0.0f, 1.0f).ToMat3();
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    if (enter) {
        const wzDeclEffect* effect = gameLocal.GetEffect(entity->spawnArgs, "fx_teleport_enter", nullptr);
        if (effect != nullptr) gameLocal.PlayEffect(effect, departure, upright, false, zero, false, false, 0, white);
    }
    if (arrive) {
        const hxVec3 at = entity->physics->OriginOf(0);
        const wzDeclEffect* effect = gameLocal.GetEffect(entity->spawnArgs, "fx_teleport", nullptr);
        if (effect != nullptr) gameLocal.PlayEffect(effect, at, upright, false, zero, false, false, 0, white);
    }
}

void hxPlayerStart::TransportEntity(hxEntity* entity, bool activated, const hxVec3& departureIn) {
    if (entity == nullptr || entity->physics == nullptr) return;
    if (!entity->IsType(hxPlayer::Type)) {
        if (gameLocal.isServer) {
            uint8_t buffer[128];
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.WriteBits(entity->entityNumber, ENTITY_NUMBER_BITS);
            ServerSendEvent(PLAYERSTART_EVENT_TELEPORT_ENTITY, &msg, false, -1);
        }
        // Must be taken before PlaceAt, which changes the origin.
        const hxVec3 departure = entity->physics->OriginOf(0);
        entity->PlaceAt(physics->OriginOf(0));
        const hxVec3 v = entity->physics->LinearVelocityOf(0);
        const hxMat3& axis = physics->AxisOf(0);
        // Reads the velocity as if it were local to the start and turns it into the start's axes,
        // keeping the speed. For a start turned 90 degrees to the left, (300, 0, 0) becomes (0,
        // 300, 0).
        entity->physics->AssignLinearVelocity(axis[0] * v.x + axis[1] * v.y + axis[2] * v.z, 0);
        if (!gameLocal.isMultiplayer) return;
        if (gameLocal.isServer) {
            PlayTeleportEffects(entity, departure, true, true);
        } else if (activated) {
            // A client's own activation shows only the departure; the arrival effect comes with
            // the replay of the server's event.
            PlayTeleportEffects(entity, departure, true, false);
        } else {
            // The client replay plays the arrival effect where the entity stood.
            const hxVec3 upright(0.0f, 0.0f, 1.0f);
            const wzDeclEffect* effect = gameLocal.GetEffect(entity->spawnArgs, "fx_teleport", nullptr);
            if (effect != nullptr) {
                gameLocal.PlayEffect(effect, departure, upright.ToMat3(), false, hxVec3(0.0f, 0.0f, 0.0f), false,
                                     false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            }
        }
        return;
    }

    auto* player = static_cast<hxPlayer*>(entity);
    // The staged move returns before the code below, so it sends no teleport event and plays no
    // enter or arrive effect.
    if (spawnArgs.GetInt("visualFx", "0") != 0) {
        teleportStep = 0;
        RunTeleportStage(player);
        return;
    }
    hxVec3 departure = player->physics->OriginOf(0);
    // A client replaying the event uses the server's point, as its own copy of the player may
    // stand elsewhere. A multiplayer server keeps the position it reads itself.
    if ((gameLocal.isClient || !gameLocal.isMultiplayer) && !IsZero(departureIn)) departure = departureIn;
    // Spectators are moved without telling the clients.
    if (gameLocal.isServer && !player->spectating) {
        uint8_t buffer[128];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        WriteTeleportPlayer(msg, player->entityNumber, departure);
        ServerSendEvent(PLAYERSTART_EVENT_TELEPORT_PLAYER, &msg, false, -1);
    }
    // Comes before the effects, whose arrival point is the player's new origin.
    PlacePlayer(player);
    if (gameLocal.isMultiplayer) PlayTeleportEffects(player, departure, true, true);
}

void hxPlayerStart::PlacePlayer(hxPlayer* player) {
    const float push = spawnArgs.GetFloat("push", "50000");
    const float hold = spawnArgs.GetFloat("visualEffect", "0");
    const char* viewName = spawnArgs.GetString("visualView", "");
    hxEntity* camera = viewName[0] != '\0' ? gameLocal.FindEntity(viewName) : nullptr;
    // The camera case needs a hold time, a camera entity with physics and a player who is not
    // spectating; if one is missing the player goes straight to the start.
    if (hold != 0.0f && camera != nullptr && camera->physics != nullptr && !player->spectating) {
        player->RelocateTo(camera->physics->OriginOf(0), hxAngles(0.0f, 0.0f, 0.0f), this);
        player->SetCameraViewEntity(camera);
        // Only the side that is not a client times the release, "visualEffect" seconds later.
        if (!gameLocal.isClient) {
            if (const hxEventDef* release = hxEventDef::FindEvent("exitTeleporter")) player->PostEventAfterSec(release, hold);
        }
        return;
    }
    const hxMat3& axis = physics->AxisOf(0);
    player->RelocateTo(physics->OriginOf(0), axis.ToAngles(), nullptr);
    if (gameLocal.isMultiplayer) {
        // Pushes along the start's forward axis, at the origin RelocateTo has just set.
        player->ApplyImpulseAt(gameLocal.world, 0, player->physics->OriginOf(0), axis[0] * push);
    }
}

void hxPlayerStart::Event_TeleportStage(hxEntity* entity) {
    // The type test must come before the cast, since the event can carry any entity.
    if (entity != nullptr && entity->IsType(hxPlayer::Type)) RunTeleportStage(static_cast<hxPlayer*>(entity));
}

// Runs one stage and posts the event for the next. With a "teleportDelay" of 2, stage 1 runs after
// 2 seconds and stage 2, which moves the player, a quarter second later.
void hxPlayerStart::RunTeleportStage(hxPlayer* player) {
    if (player == nullptr) return;
    const float teleportDelay = spawnArgs.GetFloat("teleportDelay", "0");
    switch (teleportStep) {
        case 0:
            player->playerView.StartFade(1.0f, 1.0f, 1.0f, 1.0f, 125);
            player->SetInfluenceLevel(TELEPORT_CONTROL_LOCK);
            player->SetInfluence(spawnArgs.GetString("mtr_teleportFx", ""), nullptr, 0.0f, nullptr);
            // The world sound fades down over the same delay that leads to stage 1.
            if (soundSystem != nullptr) soundSystem->FadeSoundClasses(TELEPORT_SOUND_WORLD, 0, -20.0f, teleportDelay);
            teleportStep = 1;
            PostEventAfterSec(&EV_TeleportStage, teleportDelay, static_cast<hxEntity*>(player));
            break;
        case 1:
            if (soundSystem != nullptr) soundSystem->FadeSoundClasses(TELEPORT_SOUND_WORLD, 0, 0.0f, 0.25f);
            teleportStep = 2;
            // The wait equals the sound's fade back, so the player is moved as the sound is
            // restored.
            PostEventAfterSec(&EV_TeleportStage, 0.25f, static_cast<hxEntity*>(player));
            break;
        case 2:
            player->SetInfluence(nullptr, nullptr, 0.0f, nullptr);
            PlacePlayer(player);
            player->HaltSoundChannel(TELEPORT_VOICE_CHANNEL, false);
            // The influence level set in stage 0 is dropped only once the player has been placed.
            player->SetInfluenceLevel(0);
            teleportStep = 0;
            break;
        default:
            break;
    }
}
