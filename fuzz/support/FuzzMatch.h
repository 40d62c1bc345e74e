// Four players in client slots 0-3 of the player room, for fuzz targets that drive the match.
#pragma once

#include "fuzz/support/FuzzPlayerRoom.h"
#include "matchmod/mp/MultiplayerGame.h"

// The players, made on the first call; false when one could not spawn.
inline bool FuzzMatchPlayers() {
    static bool made = false;
    static bool ok = false;
    if (made) return ok;
    made = true;
    FuzzStartGame();
    if (FuzzRoomPlayer() == nullptr) return false;
    for (int slot = 1; slot < 4; slot++) {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.SetInt("spawn_entnum", slot);
        FuzzStep([&] {
            hxPlayer* player = new hxPlayer;
            player->CallSpawn();
        });
    }
    gameLocal.spawnArgs.Clear();
    ok = true;
    for (int slot = 0; slot < 4; slot++) ok = ok && gameLocal.entities[slot] != nullptr;
    gameLocal.numClients = 4;
    gameLocal.isMultiplayer = true;
    return ok;
}
