// How the match's numbers reach the clients: the match block of every snapshot, message 16
// (the player states an entering client gets) and the same block inside network demos.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/File.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/Instance.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

constexpr int INSTANCE_BITS = MP_INSTANCE_BITS;
constexpr int TOURNEY_STATUS_BITS = MP_TOURNEY_STATE_BITS;
// Client number, powerup mask, instance and spectating bit of one entry of the player states.
constexpr int PLAYER_ENTRY_BITS = 16 + 16 + INSTANCE_BITS + 1;

}  // namespace

// =============================================================================================
// The snapshot block
// =============================================================================================

namespace {

// Consecutive fields (values in their ranges, low bits first) written as one when all equal the
// base's: the new base gets the same bits in one write and the delta one change bit per field,
// as the fields' own writes would give; otherwise each field is written by itself. A block is
// mostly unchanged from the client's last.
struct DeltaGroup {
    uint32_t packed = 0;
    int32_t bits = 0;
    int32_t count = 0;
    int32_t values[4];
    int32_t widths[4];

    void Add(int32_t value, int32_t numBits) {
        const uint32_t width = uint32_t(numBits < 0 ? -numBits : numBits);
        const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
        packed |= (uint32_t(value) & mask) << (uint32_t(bits) & 31u);
        values[count] = value;
        widths[count] = numBits;
        bits += int32_t(width);
        count++;
    }
    void Write(hxDeltaBitMsg& msg) const {
        hxBitMsg* base = msg.base;
        if (base != nullptr && msg.newBase != nullptr && msg.writeDelta != nullptr &&
            base->GetRemainingReadBits() >= bits) {
            const int32_t savedCount = base->readCount;
            const int32_t savedBit = base->readBit;
            if (uint32_t(base->ReadBits(bits)) == packed) {
                msg.newBase->WriteBits(int32_t(packed), bits);
                msg.writeDelta->WriteBits(0, count);
                return;
            }
            base->readCount = savedCount;
            base->readBit = savedBit;
        }
        for (int i = 0; i < count; i++) msg.WriteBits(values[i], widths[i]);
    }
};

}  // namespace

void hxMultiplayerGame::WriteNetworkInfo(hxDeltaBitMsg& msg) const {
    if (!HasMatchState()) return;
    DeltaGroup head;
    head.Add(buyingActive ? 1 : 0, 1);
    head.Add(std::clamp(deadZoneControlFactor, -32768, 32767), -16);
    head.Write(msg);
    msg.WriteBits(int32_t(std::bit_cast<uint32_t>(marinePulse)), 32);
    msg.WriteBits(int32_t(std::bit_cast<uint32_t>(vornakPulse)), 32);
    for (int team = 0; team < 2; team++) {
        msg.WriteBits(std::clamp(teamScore[team], -32768, 32767), -16);
        msg.WriteBits(teamControlTime[team], 32);
    }
    DeltaGroup slots;
    for (int byte = 0; byte < MAX_CLIENTS / 8; byte++) {
        int bits = 0;
        for (int bit = 0; bit < 8; bit++) bits |= inGame[byte * 8 + bit] ? 1 << bit : 0;
        slots.Add(bits, 8);
    }
    slots.Write(msg);
    const bool tourney = gameLocal.gameType == GAME_TOURNEY;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (!inGame[i]) continue;
        const mpPlayerState& state = playerState[i];
        DeltaGroup scores;
        scores.Add(std::clamp(state.fragCount, -100, 999), MP_SCORE_BITS);
        scores.Add(std::clamp(state.teamFragCount, -100, 999), MP_SCORE_BITS);
        scores.Write(msg);
        msg.WriteBits(state.deadZoneScore, 32);
        msg.WriteBits(std::clamp(state.wins, 0, 100), MP_WINS_BITS);
        if (!tourney) continue;
        const hxPlayer* player = PlayerAt(i);
        msg.WriteBits(player != nullptr ? 1 : 0, 1);
        if (player == nullptr) continue;
        msg.WriteBits(std::clamp(player->CurrentInstance(), 0, MAX_INSTANCE), INSTANCE_BITS);
        msg.WriteBits(std::clamp(int(player->tourneyStatus), 0, (1 << TOURNEY_STATUS_BITS) - 1), TOURNEY_STATUS_BITS);
    }
    // Pings three at a time.
    DeltaGroup pings;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (!inGame[i]) continue;
        pings.Add(std::clamp(playerState[i].ping, 0, 999), MP_PING_BITS);
        if (pings.count == 3) {
            pings.Write(msg);
            pings = DeltaGroup();
        }
    }
    if (pings.count > 0) pings.Write(msg);
}

void hxMultiplayerGame::ReadNetworkInfo(hxDeltaBitMsg& msg) {
    if (!HasMatchState()) return;
    buyingActive = msg.ReadBits(1) != 0;
    deadZoneControlFactor = msg.ReadBits(-16);
    marinePulse = std::bit_cast<float>(uint32_t(msg.ReadBits(32)));
    vornakPulse = std::bit_cast<float>(uint32_t(msg.ReadBits(32)));
    for (int team = 0; team < 2; team++) {
        teamScore[team] = msg.ReadBits(-16);
        teamControlTime[team] = msg.ReadBits(32);
    }
    for (int byte = 0; byte < MAX_CLIENTS / 8; byte++) {
        const int bits = msg.ReadBits(8);
        for (int bit = 0; bit < 8; bit++) inGame[byte * 8 + bit] = (bits & (1 << bit)) != 0;
    }
    // The server wrote the block for its own game type: read as another's, the rest of the
    // snapshot (the other players' commands) would be misread.
    const int written = serverStateGameType != 0 ? serverStateGameType : gameLocal.gameType;
    const bool tourney = written == GAME_TOURNEY;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (!inGame[i]) continue;
        // The writer clamps; a message read past its end must not leave other values.
        mpPlayerState read;
        read.fragCount = std::clamp(msg.ReadBits(MP_SCORE_BITS), -100, 999);
        read.teamFragCount = std::clamp(msg.ReadBits(MP_SCORE_BITS), -100, 999);
        read.deadZoneScore = msg.ReadBits(32);
        read.wins = std::clamp(msg.ReadBits(MP_WINS_BITS), 0, 100);
        int instance = -1;
        int status = 0;
        if (tourney && msg.ReadBits(1) != 0) {
            instance = msg.ReadBits(INSTANCE_BITS);
            status = msg.ReadBits(TOURNEY_STATUS_BITS);
        }
        // A slot the snapshot names without its player here: its bits are read, nothing changes.
        hxPlayer* player = PlayerAt(i);
        if (player == nullptr) continue;
        read.ping = playerState[i].ping;
        // Whether this client shows its scoreboard is its own: lost here, the scoreboard's
        // closing never ran and left the HUD hidden.
        read.scoreBoardUp = playerState[i].scoreBoardUp;
        playerState[i] = read;
        if (instance < 0 || status < 0) continue;
        if (instance <= MAX_INSTANCE) ClientMovePlayerToInstance(player, instance);
        player->tourneyStatus = status;
    }
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (!inGame[i]) continue;
        const int ping = std::clamp(msg.ReadBits(MP_PING_BITS), 0, 999);
        if (PlayerAt(i) != nullptr) playerState[i].ping = ping;
    }
}

// =============================================================================================
// Player states: message 16 and the demo record
// =============================================================================================

void hxMultiplayerGame::WritePlayerStates(int leftOut, hxBitMsg& msg) const {
    msg.WriteBits(matchStartTime, 32);
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        const hxPlayer* player = PlayerAt(i);
        if (player == nullptr || i == leftOut) continue;
        msg.WriteBits(i, -16);
        // Powerup kinds 0-15 as the 16 bits of a signed field.
        msg.WriteBits(int16_t(uint16_t(player->inventory.powerups & 0xffff)), -16);
        msg.WriteBits(std::clamp(player->CurrentInstance(), 0, MAX_INSTANCE), INSTANCE_BITS);
        msg.WriteBits(player->spectating ? 1 : 0, 1);
    }
    msg.WriteBits(PLAYER_STATES_END, -16);
}

void hxMultiplayerGame::ClientReadPlayerStates(const hxBitMsg& constMsg) {
    if (!HasMatchState()) return;
    // The message is the caller's; reading moves only its read position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    if (msg.GetRemainingReadBits() < 32) return;
    matchStartTime = msg.ReadBits(32);
    while (true) {
        if (msg.GetRemainingReadBits() < 16) {
            gameLocal.Warning("hxMultiplayerGame::ClientReadPlayerStates() - the list ends without its end marker");
            return;
        }
        const int clientNum = msg.ReadBits(-16);
        if (clientNum == PLAYER_STATES_END) return;
        if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
            gameLocal.Warning("hxMultiplayerGame::ClientReadPlayerStates() - bad client number %d ends the list",
                              clientNum);
            return;
        }
        if (msg.GetRemainingReadBits() < PLAYER_ENTRY_BITS - 16) {
            gameLocal.Warning("hxMultiplayerGame::ClientReadPlayerStates() - the list ends inside an entry");
            return;
        }
        const int powerups = msg.ReadBits(-16) & 0xffff;
        const int instance = msg.ReadBits(INSTANCE_BITS);
        const bool spectating = msg.ReadBits(1) != 0;
        hxPlayer* player = PlayerAt(clientNum);
        if (player == nullptr) continue;
        if (instance <= MAX_INSTANCE) ClientMovePlayerToInstance(player, instance);
        player->Spectate(spectating);
        // A client joining late learns of the powerups held now only here: each is granted, so
        // that its effects (a carried flag, a glowing body) show as well as its bit.
        for (int kind = 0; kind < MAX_POWERUPS; kind++) {
            if ((powerups & (1 << kind)) != 0) player->GrantPowerup(kind, 0, false);
        }
    }
}

void hxMultiplayerGame::ClientSetInstance(hxBitMsg& msg) {
    const int instance = msg.ReadBits(8);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) {
        gameLocal.Warning("hxMultiplayerGame::ClientSetInstance - NULL local player");
        return;
    }
    if (gameLocal.NumInstances() < 1 || gameLocal.instances[0] == nullptr) gameLocal.AddInstance(0, true);
    gameLocal.instances[0]->SetSpawnInstanceId(instance);
    gameLocal.ClearMapForInstance();
    gameLocal.firstFreeIndex = MAX_CLIENTS;
    local->SetArena(instance);
    local->SetInstance(instance);
    gameLocal.instances[0]->ReadFromMessage(msg);
    ShowPlayersOfInstance(instance);
}

void hxMultiplayerGame::ShowPlayersOfInstance(int instance) {
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player == nullptr) continue;
        if (player->CurrentInstance() == instance) {
            player->ClientInstanceJoin();
        } else {
            player->ClientInstanceLeave();
        }
    }
}

// Client: a player the server moved is shown or hidden by where the local player is.
void hxMultiplayerGame::ClientMovePlayerToInstance(hxPlayer* player, int instance) {
    if (instance == player->CurrentInstance()) return;
    player->SetInstance(instance);
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    if (player == local) {
        ShowPlayersOfInstance(instance);
    } else if (instance == local->CurrentInstance()) {
        player->ClientInstanceJoin();
    } else {
        player->ClientInstanceLeave();
    }
}

void hxMultiplayerGame::RefreshInstanceVisibility(int instance) {
    for (int i = MAX_CLIENTS; i < MAX_GENTITIES; i++) {
        hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr) continue;
        if (entity->CurrentInstance() == instance) {
            entity->RequestVisualUpdate();
        } else {
            entity->ReleaseVisuals();
        }
    }
}

void hxMultiplayerGame::EnableDamage(bool on) {
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        if (hxEntity* entity = gameLocal.entities[i]) entity->SetFlag(EF_TAKEDAMAGE, on);
    }
}

// The record is its byte count as a 32-bit little-endian int, then the bytes.
void hxMultiplayerGame::WriteDemoPlayerStates(hxFile* file) const {
    if (file == nullptr) return;
    static uint8_t buffer[PLAYER_STATES_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    WritePlayerStates(-1, out);
    file->WriteInt(out.curSize);
    file->Write(buffer, out.curSize);
    // The match state's own record follows; without a state an empty one keeps the file in step.
    if (gameState != nullptr) {
        gameState->WriteDemoState(file);
    } else {
        file->WriteInt(0);
    }
}

bool hxMultiplayerGame::ReadDemoPlayerStates(hxFile* file, hxStr& refusal) {
    if (file == nullptr) return true;
    char reason[128];
    int32_t count = 0;
    if (file->ReadInt(count) != 4) {
        refusal = "the file ends before the match's player states";
        return false;
    }
    const int64_t remaining = int64_t(file->Length()) - file->Tell();
    if (count < 0 || count > remaining) {
        std::snprintf(reason, sizeof(reason), "match player states of %d bytes do not fit the file", count);
        refusal = reason;
        return false;
    }
    static uint8_t buffer[PLAYER_STATES_BUFFER];
    // A longer record is read whole, so the file stays in step, and its first bytes are parsed.
    const int parsed = std::min(count, int32_t(PLAYER_STATES_BUFFER));
    if (file->Read(buffer, parsed) != parsed) {
        refusal = "the file ends inside the match's player states";
        return false;
    }
    for (int left = count - parsed; left > 0;) {
        uint8_t skipped[1024];
        const int part = std::min(left, int(sizeof(skipped)));
        if (file->Read(skipped, part) != part) {
            refusal = "the file ends inside the match's player states";
            return false;
        }
        left -= part;
    }
    hxBitMsg in;
    in.Init(buffer, sizeof(buffer));
    in.curSize = parsed;
    in.BeginReading();
    ClientReadPlayerStates(in);
    if (gameState != nullptr) {
        gameState->ReadDemoState(file);
        return true;
    }
    // No match state to take it (an unknown game type): its record is read past.
    int32_t stateSize = 0;
    if (file->ReadInt(stateSize) != 4 || stateSize < 0 || stateSize > PLAYER_STATES_BUFFER ||
        file->Read(buffer, stateSize) != stateSize) {
        refusal = "the match state's record does not fit the file";
        return false;
    }
    return true;
}
