// Arbitrary user-info dictionaries from a client into the player's user-info update, in a match
// whose type, spectator and ready rules, match state and player state come from the first bytes:
// nothing crashes, no number is out of range, the handicap stays a fraction up to 1 and the tint
// a finite colour with alpha 1.
#include "fuzz/support/FuzzPlayerRoom.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) FuzzDecls().DefineEntity("player_marine_mp", {{"maxhealth", "150"}, {"maxarmor", "50"}});
    hxPlayer* player = FuzzRoomPlayer();
    if (player == nullptr || size < 4) return 0;

    gameLocal.isMultiplayer = (data[0] & 1) != 0;
    gameLocal.isServer = (data[0] & 2) != 0;
    gameLocal.isClient = !gameLocal.isServer && (data[0] & 4) != 0;
    gameLocal.localClientNum = (data[0] & 8) != 0 ? 0 : -1;
    gameLocal.gameType = data[1] % 10;
    gameLocal.serverInfo.Clear();
    gameLocal.serverInfo.Set("si_spectators", (data[2] & 1) != 0 ? "1" : "0");
    gameLocal.serverInfo.Set("si_useReady", (data[2] & 2) != 0 ? "1" : "0");
    gameLocal.serverInfo.Set("si_autoBalance", (data[2] & 4) != 0 ? "1" : "0");
    if (gameLocal.multiplayerGame.gameState == nullptr) gameLocal.multiplayerGame.gameState = new wzDMGameState(true);
    gameLocal.multiplayerGame.gameState->currentState = (data[2] >> 3) % 6;
    player->spectating = (data[3] & 1) != 0;
    player->wantSpectate = (data[3] & 2) != 0;
    player->SetStateBits((data[3] & 4) != 0 ? PLAYER_STATEBIT_DEAD : 0);
    player->inventory.powerups = (data[3] & 8) != 0 ? 1 << 8 : 0;
    player->lastTeam = int(data[3] >> 4) - 8;

    hxDict& info = gameLocal.userInfo[0];
    info.Clear();
    FuzzReadPairs(data + 4, size - 4, info);
    FuzzStep([&] { player->UpdateUserInfo(); });
    // A second pass over the corrected dictionary corrects nothing the first did not.
    FuzzStep([&] { player->UpdateUserInfo(); });

    if (!(player->handicap > 0.0f && player->handicap <= 1.0f)) __builtin_trap();
    for (int i = 0; i < 4; i++) {
        const float c = player->hitscanTint[i];
        if (!std::isfinite(c) || c < 0.0f || c > 1.0f) __builtin_trap();
    }
    if (player->hitscanTint[3] != 1.0f) __builtin_trap();
    if (player->team < 0 || player->team > 1) __builtin_trap();
    gameLocal.serverInfo.Clear();
    info.Clear();
    return 0;
}
