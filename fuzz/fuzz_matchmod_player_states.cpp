// Arbitrary bytes as message 16 (after its number) on a client with four players: the reader
// stops at the end marker, a bad client number or the end of the message, and never leaves an
// instance above 8 or a powerup bit above 15.
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 1) return 0;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    // Some inputs run without a match state, as on a client that knew no such game type.
    gameLocal.gameType = data[0] % 10;
    hxBitMsg msg;
    msg.Init(const_cast<uint8_t*>(data + 1), int(size - 1));
    msg.curSize = int(size - 1);
    msg.BeginReading();
    FuzzStep([&] { gameLocal.multiplayerGame.ClientReadPlayerStates(msg); });
    for (int slot = 0; slot < 4; slot++) {
        const hxPlayer* player = static_cast<const hxPlayer*>(gameLocal.entities[slot]);
        if (player->CurrentInstance() < 0 || player->CurrentInstance() > 8) __builtin_trap();
        if ((player->inventory.powerups & ~0xffff) != 0) __builtin_trap();
    }
    return 0;
}
