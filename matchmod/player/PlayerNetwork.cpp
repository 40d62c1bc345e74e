// The player's network traffic: the entity events 5-11 on the server and on the clients, the
// client's reading of the public record and what it makes of each field, and the server's
// acknowledgement of an impulse.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "baselib/msg/DeltaRecordReader.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/TourneyArena.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRecord.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace {

using namespace player_record;

constexpr int IMPULSE_BITS = 8;
constexpr int EMOTE_BITS = 8;
constexpr int POWERUP_KIND_BITS = -16;
constexpr int FIRST_EMOTE = 1;
constexpr int LAST_EMOTE = 5;
constexpr int JUMP_SOUND_CHANNEL = 4;
constexpr int DEATH_SOUND_CHANNEL = 1;
constexpr int DEATH_BLEND_FRAMES = 4;
// Below this drop a hit is a scratch armour mostly soaked up: no feedback.
constexpr int FEEDBACK_MIN_DROP = 3;
constexpr int GIB_HEALTH = -20;
constexpr int ATTACK_BUTTON = 0x01;

int EntityDefCount() { return declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0; }

// The definition of a snapshot's damage index, or null: an index the table does not hold is
// refused here, before the declaration manager would treat it as fatal.
const hxDict* DamageDefByIndex(int index, bool parse) {
    if (index < 0 || index >= EntityDefCount()) return nullptr;
    const hxDecl* decl = declManager->DeclByIndex(DECL_ENTITYDEF, index, parse);
    return decl != nullptr ? &static_cast<const hxDeclEntityDef*>(decl)->dict : nullptr;
}

// The public record: the origin, the movement fields and the record's own, from the bind state to
// the weapon's bit, the clip when that bit says it was sent, and the buy fields. The clip's width
// is the record's, whatever the weapon, so it is read here rather than through the weapon.
enum RecordField { BIND, PITCH, YAW, ROLL, HEALTH, ARMOR, DAMAGE_DEF, DAMAGE_DIR, DAMAGE_LOCATION, IDEAL, WEAPONS, VIEW,
                   WORLD, FOLLOWED, WEAPON_GONE, LAGGED, CHATTING, ENTER_TIME, KILLER, WEAPON_SENT, CLIP, IN_BUY_ZONE,
                   CASH, RECORD_OWN_COUNT };
constexpr int32_t RECORD_OWN = hxPhysics_Player::SNAPSHOT_FIELD_COUNT;
constexpr auto PLAYER_RECORD = [] {
    std::array<hxDeltaRecordField, RECORD_OWN + RECORD_OWN_COUNT> fields{};
    for (int32_t i = 0; i < RECORD_OWN; i++) fields[size_t(i)] = hxPhysics_Player::SNAPSHOT_FIELDS[size_t(i)];
    // The damage definition's width (0 here) follows the declarations loaded.
    const hxDeltaRecordField own[RECORD_OWN_COUNT] = {
        {hxEntity::BIND_STATE_BITS, false}, {32, true, hxDeltaRecordField::OLD_ZERO},
        {32, true, hxDeltaRecordField::OLD_ZERO}, {32, true, hxDeltaRecordField::OLD_ZERO}, {HEALTH_BITS, false},
        {ARMOR_BITS, false}, {0, false}, {DAMAGE_DIR_BITS, false}, {DAMAGE_LOCATION_BITS, false},
        {IDEAL_WEAPON_BITS, false}, {WEAPONS_BITS, false}, {ENTITY_HANDLE_BITS, false},
        {ENTITY_HANDLE_BITS, false}, {FOLLOWED_BITS, false}, {1, false}, {1, false}, {1, false},
        {ENTER_TIME_BITS, false}, {KILLER_BITS, false}, {1, false},
        {wzWeapon::CLIP_SNAPSHOT_BITS, false, -1, RECORD_OWN + WEAPON_SENT}, {1, false}, {CASH_BITS, false},
    };
    for (int32_t i = 0; i < RECORD_OWN_COUNT; i++) fields[size_t(RECORD_OWN + i)] = own[i];
    return fields;
}();

// A player's handle for one of its two weapon entities, when it resolves to an entity.
hxEntity* Resolve(int spawnId) {
    hxEntityHandle handle;
    handle.SetSpawnId(spawnId);
    return handle.GetEntity();
}

}  // namespace

bool hxPlayer::HandleServerEvent(int event, int time, const hxBitMsg& constMsg) {
    if (hxEntity::HandleServerEvent(event, time, constMsg)) return true;
    // The reader is the queue's, over this event's payload; reading moves only its position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    switch (event) {
        case PLAYER_EVENT_IMPULSE: {
            // A payload too short for its impulse is the client's fault: it is dropped, not guessed at.
            if (msg.GetRemainingReadBits() < IMPULSE_BITS) return true;
            const int impulse = msg.ReadBits(IMPULSE_BITS);
            impulseFromClient = true;
            PerformImpulse(impulse);
            impulseFromClient = false;
            return true;
        }
        case PLAYER_EVENT_EMOTE: {
            if (msg.GetRemainingReadBits() < EMOTE_BITS) return true;
            const int newEmote = msg.ReadBits(EMOTE_BITS);
            // Only the emote byte goes on, written anew: whatever else a client put in the payload
            // stays with the server.
            if (newEmote < FIRST_EMOTE || newEmote > LAST_EMOTE) return true;
            uint8_t buffer[1];
            hxBitMsg relay;
            relay.Init(buffer, sizeof(buffer));
            relay.WriteBits(newEmote, EMOTE_BITS);
            ServerSendEvent(PLAYER_EVENT_EMOTE, &relay, false, entityNumber);
            emote = newEmote;
            if (IsLocalClient()) SendEmoteOn();
            return true;
        }
        default:
            return false;
    }
}

void hxPlayer::SendEmoteOn() const {
    uint8_t buffer[1];
    hxBitMsg payload;
    payload.Init(buffer, sizeof(buffer));
    payload.WriteBits(emote & 0xFF, EMOTE_BITS);
    if (gameLocal.isServer) {
        ServerSendEvent(PLAYER_EVENT_EMOTE, &payload, false, -1);
    } else {
        ClientSendEvent(PLAYER_EVENT_EMOTE, &payload);
    }
}

bool hxPlayer::HandleClientEvent(int event, int time, const hxBitMsg& constMsg) {
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    switch (event) {
        case PLAYER_EVENT_IMPULSE:
            // On a client 5 is the animated entity's damage effect; a spectator shows none.
            if (spectating) return true;
            return hxAnimatedEntity::HandleClientEvent(event, time, constMsg);
        case PLAYER_EVENT_EXIT_TELEPORTER:
            Event_ExitTeleporter();
            return true;
        case PLAYER_EVENT_STOP_FOLLOW:
            cameraViewEntity = hxEntityHandle();
            if (!spectating) Reveal();
            return true;
        case PLAYER_EVENT_POWERUP: {
            if (msg.GetRemainingReadBits() < -POWERUP_KIND_BITS + 1) return true;
            const int kind = msg.ReadBits(POWERUP_KIND_BITS);
            const bool given = msg.ReadBits(1) != 0;
            if (kind < 0 || kind >= MAX_POWERUPS) {
                gameLocal.Warning("Player given power up %i\n which is out of range", kind);
                return true;
            }
            if (given) {
                // The grant's own rules give the signs; the end time comes with the owner's block.
                // A grant's team-boost bit follows it (an older payload without it is no boost).
                const bool teamBoost = msg.GetRemainingReadBits() >= 1 && msg.ReadBits(1) != 0;
                GrantPowerup(kind, 0, teamBoost);
            } else {
                ClearPowerup(kind);
            }
            return true;
        }
        case PLAYER_EVENT_SPECTATE: {
            if (msg.GetRemainingReadBits() < 1) return true;
            Spectate(msg.ReadBits(1) != 0);
            if (HasFlag(EF_SNAPSHOT_STALE)) OnSnapshotStale();
            return true;
        }
        case PLAYER_EVENT_EMOTE: {
            if (msg.GetRemainingReadBits() < EMOTE_BITS) return true;
            emote = msg.ReadBits(EMOTE_BITS);
            if (IsLocalClient()) SendEmoteOn();
            return true;
        }
        case PLAYER_EVENT_JUMP_SOUND:
            if (!IsLocalClient()) StartSoundByKey("snd_jump", JUMP_SOUND_CHANNEL, 0, false, nullptr);
            return true;
        default:
            return hxAnimatedEntity::HandleClientEvent(event, time, constMsg);
    }
}

// =============================================================================================
// The public record on a client
// =============================================================================================

void hxPlayer::UnpackSnapshot(hxDeltaBitMsg& msg) {
    const bool gap = uint32_t(snapshotSequence) - uint32_t(lastSnapshotSequenceRead) > 1u;
    lastSnapshotSequenceRead = snapshotSequence;
    const int oldHealth = health;

    // The origin, the movement fields and the record's own in one pass; the movement is applied
    // first and what the client makes of the rest follows in order, the bind first as its own
    // reader would have it.
    // Every field is written; the deltas go against 0, so no old values are given.
    int32_t values[PLAYER_RECORD.size()];
    hxReadDeltaRecord<PLAYER_RECORD>(msg, values, gameLocal.entityDefBits);
    const hxVec3 shownOrigin = physicsObj.OriginOf();
    const hxVec3 shownVelocity = physicsObj.LinearVelocityOf();
    const int32_t shownTime = remoteMoveTime;
    physicsObj.ApplySnapshot(values);
    remoteMoveTime = gameLocal.gameTime;
    NoteSkippedFall(shownOrigin, shownVelocity, shownTime);
    const int32_t* const f = values + RECORD_OWN;
    ApplyBindState(f[BIND]);
    deltaViewAngles.pitch = Float(f[PITCH]);
    deltaViewAngles.yaw = Float(f[YAW]);
    deltaViewAngles.roll = Float(f[ROLL]);
    health = f[HEALTH];
    inventory.armor = f[ARMOR] & 0xFF;
    // Kept only when the table holds it; the hit below names the index it was sent.
    const int damageDef = f[DAMAGE_DEF];
    lastDamageDef = damageDef >= 0 && damageDef < EntityDefCount() ? damageDef : -1;
    if (!lastDamageDirRead.known || lastDamageDirRead.packed != f[DAMAGE_DIR]) {
        lastDamageDirRead = {true, f[DAMAGE_DIR], hxBitMsg::UnpackDirection(f[DAMAGE_DIR], DAMAGE_DIR_BITS)};
    }
    lastDamageDir = lastDamageDirRead.direction;
    lastDamageLocation = f[DAMAGE_LOCATION];

    int newIdeal = f[IDEAL];
    // Five signed bits reach -16; below -1 is no slot at all.
    if (newIdeal < -1) newIdeal = -1;
    inventory.weapons = f[WEAPONS];
    const int newView = f[VIEW];
    const int newWorld = f[WORLD];

    int followed = f[FOLLOWED];
    if (followed < 0 || followed > MAX_CLIENTS) followed = -1;
    if (spectating && followed != followedClient) {
        followedClient = followed;
        teleportFrame = gameLocal.frameNum;
        if (gameLocal.GetLocalPlayer() == this) NewFollowedClient();
    }
    followedClient = followed;

    weaponGone = f[WEAPON_GONE] != 0;
    lagged = f[LAGGED] != 0;
    isChatting = f[CHATTING] != 0;
    enterGameTime = f[ENTER_TIME];
    const int killer = f[KILLER];
    const hxEntity* killerEntity = killer >= 0 && killer < MAX_CLIENTS ? gameLocal.entities[killer] : nullptr;
    lastKiller = killerEntity != nullptr ? hxEntityHandle(killerEntity) : hxEntityHandle();

    // The client's own predicted switch stands until the server has seen its frame.
    if (gameLocal.lastAckedEventSequence >= switchAckFrame) {
        switchAckFrame = -1;
        if (newIdeal != idealWeapon) {
            if (gap) weaponResync = true;
            idealWeapon = newIdeal;
            SetStateBits(StateBits() & ~(PLAYER_STATEBIT_ATTACK_HELD | PLAYER_STATEBIT_WEAPON_FIRED |
                                         PLAYER_STATEBIT_TORSO_RELOAD));
            if (weapon != nullptr) weapon->ReleaseAttack();
            RefreshWeaponDisplay(-1);
            usercmd.buttons = uint16_t(usercmd.buttons & ~ATTACK_BUTTON);
        }
    }

    if (newWorld != weaponWorldModel.GetSpawnId() || newView != weaponViewModel.GetSpawnId()) {
        CreateWeaponObject(-1);
        if (Resolve(newWorld) != nullptr) {
            weaponWorldModel.SetSpawnId(newWorld);
            if (Resolve(newView) != nullptr) {
                weaponViewModel.SetSpawnId(newView);
                weaponResync = true;
            }
        }
    }
    for (hxEntity* model : {weaponWorldModel.GetEntity(), weaponViewModel.GetEntity()}) {
        if (model == nullptr) continue;
        model->SetFlag(EF_KEEP_ON_CLEAR, true);
        model->SetInstance(CurrentInstance());
    }
    if (HasFlag(EF_SNAPSHOT_STALE) && !IsLocalClient() && currentWeapon != idealWeapon &&
        weaponWorldModel.GetEntity() != nullptr && weaponViewModel.GetEntity() != nullptr) {
        CreateWeaponObject(-1);
        weaponResync = true;
    }

    // The clip goes to the weapon as it stands after the switch above.
    const bool clipSent = f[WEAPON_SENT] != 0;
    if (clipSent && weapon != nullptr) weapon->TakeClipFromSnapshot(f[CLIP]);
    inBuyZone = f[IN_BUY_ZONE] != 0;
    const int32_t newCash = f[CASH];
    if (newCash != WholeCash()) {
        cash = float(newCash);
        if (gameLocal.isMultiplayer) gameLocal.multiplayerGame.RefreshBuyMenu();
    }

    if (!IsWatchedHere()) {
        for (int32_t& count : inventory.ammo) count = -1;
    }

    const int newHealth = health;
    if (oldHealth <= 0 && newHealth > 0) {
        OnSnapshotRespawn();
    } else if (oldHealth > 0 && newHealth <= 0) {
        OnSnapshotDeath(gap, oldHealth - newHealth);
    } else if (oldHealth - newHealth >= FEEDBACK_MIN_DROP && newHealth > 0) {
        OnSnapshotHit(gap, oldHealth - newHealth, damageDef);
    } else if (newHealth > 0 && oldHealth > 0 && IsConcealed() && !spectating && !vehicleSeat.IsInVehicle()) {
        // A seat that hides its occupant keeps him hidden until the vehicle's snapshot lets him out.
        Reveal();
    }
    if (msg.HasChanged()) RefreshVisualsAndSound();
}

void hxPlayer::OnSnapshotHit(bool gap, int damage, int sentDamageDef) {
    // The first record after a gap shows the state, not the blows that led to it.
    if (!gap) {
        const hxDict* def = DamageDefByIndex(lastDamageDef, false);
        if (def == nullptr) {
            gameLocal.DeveloperWarning("NET: no damage def for damage feedback '%d'\n", sentDamageDef);
            return;
        }
        PlayDamageFeedback(*def, lastDamageDir, damage);
        ReactToPain(nullptr, nullptr, damage, lastDamageDir, lastDamageLocation);
        SetStateBits(StateBits() | PLAYER_STATEBIT_PAIN);
    }
    lastDamageTime = gameLocal.gameTime;
}

void hxPlayer::OnSnapshotRespawn() {
    // Init starts a life from the definition; what this record just said of the new life is the
    // server's and outlives it, as do the powerups.
    const int keptHealth = health;
    const int32_t keptArmor = inventory.armor;
    const int32_t keptWeapons = inventory.weapons;
    const int32_t keptPowerups = inventory.powerups;
    const int keptIdeal = idealWeapon;
    const int32_t keptSwitchAck = switchAckFrame;
    const hxEntityHandle keptKiller = lastKiller;
    const bool keptChatting = isChatting;
    Init();
    health = keptHealth;
    inventory.armor = keptArmor;
    inventory.weapons = keptWeapons;
    inventory.powerups = keptPowerups;
    idealWeapon = keptIdeal;
    switchAckFrame = keptSwitchAck;
    lastKiller = keptKiller;
    isChatting = keptChatting;
    StopRagdoll();
    InstallPhysics(&physicsObj);
    physicsObj.ClipOn();
    EnableCombatModel(true);
}

void hxPlayer::OnSnapshotDeath(bool gap, int damage) {
    // A body first seen dead starts its dissolve at once.
    if (gap) UpdateDeathSkin(true);
    SetStateBits(StateBits() | PLAYER_STATEBIT_DEAD);
    ClearPowerups();
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Dead", DEATH_BLEND_FRAMES);
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Dead", DEATH_BLEND_FRAMES);
    animator.ClearAllJointMods();
    StartRagdollPhysics();
    physicsObj.AssignMovementType(PLAYER_MOVE_DEAD);
    if (!gap) StartSoundByKey("snd_death", DEATH_SOUND_CHANNEL, 0, false, nullptr);
    if (const hxDict* def = DamageDefByIndex(lastDamageDef, true)) {
        ApplyDeathPush(lastDamageDir, lastDamageLocation, def, 1.0f);
        PlayDamageFeedback(*def, lastDamageDir, 4 * damage);
    }
    const hxEntity* killer = lastKiller.GetEntity();
    const bool quadKiller = killer != nullptr && killer->IsType(hxPlayer::Type) &&
                            (static_cast<const hxPlayer*>(killer)->inventory.powerups & 1) != 0;
    if (health < GIB_HEALTH || quadKiller) GibBody(lastDamageDir);
    if (weapon != nullptr) {
        weapon->OwnerDied();
        wzWeapon* old = weapon;
        weapon = nullptr;
        delete old;
        currentWeapon = -1;
    }
}

void hxPlayer::NewFollowedClient() {
    // The bracket marks which of the arena's two players is now watched.
    if (gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY) {
        int sel = 0;
        const wzTourneyGameState* tourney = gameLocal.multiplayerGame.TourneyState();
        if (tourney != nullptr && tourney->arenas != nullptr && arena >= 0 && arena < wzTourneyGameState::MAX_ARENAS) {
            const wzTourneyArena& shown = tourney->arenas[arena];
            const hxPlayer* first = shown.GetPlayer(0);
            const hxPlayer* second = shown.GetPlayer(1);
            if (first != nullptr && first->entityNumber == followedClient) {
                sel = 1;
            } else if (second != nullptr && second->entityNumber == followedClient) {
                sel = 2;
            }
        }
        gameLocal.multiplayerGame.tourneyGui.ArenaSelect(arena, sel);
        gameLocal.multiplayerGame.tourneyGui.UpdateScore();
    }
    if (followedClient < 0 || followedClient >= MAX_CLIENTS) return;
    hxEntity* entity = gameLocal.entities[followedClient];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    hxPlayer* target = static_cast<hxPlayer*>(entity);
    target->RefreshWeaponDisplay(target->currentWeapon);
    if (target->weapon != nullptr) target->weapon->ResetForNewViewer();
}

bool hxPlayer::IsWatchedHere() const {
    if (gameLocal.IsRepeater()) return true;
    if (IsLocalClient()) return true;
    // A server demo or a relay viewer shows this player's view, ammunition and all.
    if (entityNumber == gameLocal.GetFollowedClient()) return true;
    return IsFollowedByLocalPlayer();
}


void hxPlayer::SendEventAck() const {
    if (!gameLocal.isServer || networkSystem == nullptr) return;
    uint8_t buffer[5];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.WriteBits(GAMEMSG_EVENT_ACK, 8);
    msg.WriteBits(gameLocal.frameNum, 32);
    networkSystem->ServerSendReliableMessage(entityNumber, msg, false);
}
