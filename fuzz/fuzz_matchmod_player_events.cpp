// Player events 5-11 with arbitrary payloads, on the server (from a client) and on a client
// (from the server), for a player in any state: local or not, spectating, dead or alive. Nothing
// crashes, a payload is never read past its end, powerup bits stay inside the 16 kinds, and an
// emote the server takes is one of 1-5.
#include "fuzz/support/FuzzPlayerRoom.h"
#include "fuzz/support/FuzzServices.h"

#include "baselib/msg/BitMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    hxPlayer* player = FuzzRoomPlayer();
    if (player == nullptr || size < 1) return 0;

    const uint8_t state = data[0];
    gameLocal.isMultiplayer = true;
    const bool onServer = (state & 1) != 0;
    gameLocal.isServer = onServer;
    gameLocal.isClient = !onServer;
    gameLocal.localClientNum = (state & 2) != 0 ? player->entityNumber : -1;
    player->spectating = (state & 4) != 0;
    player->health = (state & 8) != 0 ? 0 : 100;
    player->emote = 0;
    player->inventory.powerups = 0;

    // Then events: a number 5-11 and a payload length, then the payload's bytes.
    size_t at = 1;
    while (at + 2 <= size) {
        const int event = 5 + data[at] % 7;
        const size_t length = data[at + 1] % 17;
        at += 2;
        uint8_t bytes[16] = {};
        const size_t taken = size - at < length ? size - at : length;
        if (taken > 0) std::memcpy(bytes, data + at, taken);
        at += taken;
        hxBitMsg payload;
        payload.Init(bytes, int32_t(sizeof(bytes)));
        payload.curSize = int32_t(taken);
        payload.BeginReading();
        const int emoteBefore = player->emote;
        FuzzStep([&] {
            if (onServer) player->HandleServerEvent(event, 0, payload);
            else player->HandleClientEvent(event, 0, payload);
        });
        if (payload.GetNumBitsRead() > int(taken) * 8) __builtin_trap();
        if ((uint32_t(player->inventory.powerups) >> MAX_POWERUPS) != 0) __builtin_trap();
        if (onServer && player->emote != emoteBefore && (player->emote < 1 || player->emote > 5)) __builtin_trap();
    }
    player->spectating = false;
    player->health = 100;
    gameLocal.isServer = gameLocal.isClient = false;
    FuzzNet().Clear();
    return 0;
}
