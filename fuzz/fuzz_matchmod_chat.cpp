// Arbitrary chat messages (2 and 3) from a client of a server with four players, in a match
// whose type, state and the players' teams and spectating come from the first bytes: nothing
// crashes, and no message the server sends is longer than the chat buffer.
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 4) return 0;
    gameLocal.isServer = true;
    gameLocal.isClient = false;
    // The chat reads the match's state: a deathmatch's stands for every game type below.
    if (gameLocal.multiplayerGame.GameState() == nullptr) {
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.multiplayerGame.SetGameType();
        gameLocal.serverInfo.Clear();   // pooled texts: nothing may be left at the leak check
    }
    gameLocal.gameType = data[0] % 10;
    gameLocal.multiplayerGame.GameState()->currentState = data[1] % 7;
    for (int slot = 0; slot < 4; slot++) {
        hxPlayer* player = static_cast<hxPlayer*>(gameLocal.entities[slot]);
        player->team = (data[2] >> slot) & 1;
        player->spectating = ((data[3] >> slot) & 1) != 0;
        player->wantSpectate = ((data[3] >> (slot + 4)) & 1) != 0;
        player->mutedClients = (data[2] >> 4) & 0xf;
    }
    const int sender = (data[0] >> 4) % 6;   // 4 and 5 hold no player
    FuzzNet().Clear();
    gameLocal.gameTime += 250;
    hxBitMsg msg;
    uint8_t bytes[2048];
    msg.Init(bytes, sizeof(bytes));
    msg.BeginWriting();
    msg.WriteBits((data[1] & 0x80) != 0 ? GAMEMSG_TEAM_CHAT_LINE : GAMEMSG_CHAT_LINE, 8);
    msg.WriteData(data + 4, int(std::min<size_t>(size - 4, sizeof(bytes) - 1)));
    msg.BeginReading();
    FuzzStep([&] { gameLocal.ServerProcessClientReliableMessage(sender, &msg); });
    for (const auto& sent : FuzzNet().sent) {
        if (sent.bytes.size() > 1024) __builtin_trap();
    }
    return 0;
}
