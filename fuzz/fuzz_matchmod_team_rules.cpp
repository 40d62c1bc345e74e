// Arbitrary user-info dictionaries of six players through the team rules: the team and readiness
// each dictionary gives, team balance, readiness, buying and the buy impulses of every value.
// Whatever the clients send, every team stays 0 or 1, a balanced player's "ui_team" is one of the
// two names, the buy impulse is one of the table's, and no value reaches the command buffer.
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int PLAYERS = 6;
// Splits the input into the players' dictionaries.
constexpr uint8_t PLAYER_SEPARATOR = 0x01;

void LoadFloor() {
    const std::string map =
        "Version 3\n{\n\"classname\" \"worldspawn\"\n{\n brushDef3\n {\n"
        "  ( 1 0 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
        "  ( -1 0 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
        "  ( 0 1 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
        "  ( 0 -1 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
        "  ( 0 0 1 0 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
        "  ( 0 0 -1 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
        " }\n}\n}\n";
    TestFileSystem().Put("maps/fuzzfloor.map", map);
    static std::unique_ptr<hxMapFile> file = std::make_unique<hxMapFile>();
    if (!file->Parse("maps/fuzzfloor")) __builtin_trap();
    TestFileSystem().Put("maps/fuzzfloor.proc", "PROC \"4\"\n\n" + std::to_string(file->GetGeometryCRC()) +
                                                    "\n\nnodes {\n 0\n}\n");
    collisionModelManager->LoadMap(file.get(), false);
    gameLocal.mapFileName = file->GetName();
    gameLocal.AddClipWorld(0);
}

hxPlayer** Players() {
    static hxPlayer* players[PLAYERS] = {};
    static bool spawned = false;
    if (spawned) return players;
    spawned = true;
    for (int slot = 0; slot < PLAYERS; slot++) {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.SetInt("spawn_entnum", slot);
        FuzzStep([&] {
            players[slot] = new hxPlayer;
            players[slot]->CallSpawn();
        });
        if (players[slot] != nullptr) players[slot]->physicsObj.PlaceOrigin(hxVec3(64.0f * float(slot), 0.0f, 0.25f));
    }
    gameLocal.spawnArgs.Clear();
    return players;
}

bool IsTeamName(const char* text) {
    return hxStr::Compare(text, "Marine") == 0 || hxStr::Compare(text, "Vornak") == 0;
}

bool IsBuyImpulse(int impulse) {
    return impulse == 0 || (impulse >= 100 && impulse <= 109 && impulse != 108) || impulse == 118 || impulse == 119 ||
           impulse == 120 || (impulse >= 123 && impulse <= 125);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        static hxTestDeclManager materials;
        materials.Define("textures/solid", "{ solid }");
        // A player put to spectating restores its inventory, whose ammunition names come from here.
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}});
        materials.entityDefs = &FuzzDecls();
        declManager = &materials;
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        gameLocal.frameMsec = 16;
        LoadFloor();
        Players();
        std::atexit([] {
            for (int slot = 0; slot < PLAYERS; slot++) {
                if (hxPlayer* player = Players()[slot]) player->physicsObj.UnlinkClipModels();
            }
            gameLocal.RemoveAllClipWorlds();
            hxClipModel::ReleaseScratchTraceModel();
            hxClipModel::ClearTraceModelCache();
            collisionModelManager->Shutdown();
        });
    }
    hxPlayer** players = Players();
    if (size < 2) return 0;

    // Byte 0: the game type (1-8) and si_useReady; byte 1: who is in the game and who spectates.
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    gameLocal.gameType = 1 + (data[0] & 7);
    gameLocal.numClients = PLAYERS;
    gameLocal.serverInfo.Set("si_useReady", (data[0] & 8) != 0 ? "1" : "0");
    gameLocal.serverInfo.Set("si_isBuyingEnabled", (data[0] & 16) != 0 ? "1" : "0");
    gameLocal.multiplayerGame.ResetPlayerState();
    for (int slot = 0; slot < PLAYERS; slot++) {
        if (players[slot] == nullptr) continue;
        if ((data[1] >> slot) & 1) gameLocal.multiplayerGame.EnterGame(slot);
        players[slot]->spectating = ((data[0] >> 5) & 3) == (slot & 3);
        players[slot]->team = slot & 1;
        players[slot]->ready = false;
    }
    if (cmdSystem != nullptr) cmdSystem->RunBuffer();

    size_t start = 2;
    for (int slot = 0; slot < PLAYERS; slot++) {
        size_t end = start;
        while (end < size && data[end] != PLAYER_SEPARATOR) end++;
        hxDict& info = gameLocal.userInfo[slot];
        info.Clear();
        if (end > start) FuzzReadPairs(data + start, end - start, info);
        start = end < size ? end + 1 : size;
        hxPlayer* player = players[slot];
        if (player == nullptr) continue;
        // A model the data lacks ends the map, as it would in play; the teams must still hold.
        FuzzStep([&] { player->UpdateUserInfo(); });
        if (player->team < 0 || player->team > 1) __builtin_trap();
        for (int i = 0; i < info.Count(); i++) {
            if (!IsBuyImpulse(hxPlayer::BuyImpulseForItem(info.PairAt(i)->Value().Text()))) __builtin_trap();
        }
    }
    for (int slot = 0; slot < PLAYERS; slot++) {
        hxPlayer* player = players[slot];
        if (player == nullptr) continue;
        if (player->BalanceTeam() && !IsTeamName(gameLocal.userInfo[slot].GetString("ui_team"))) __builtin_trap();
        if (player->team < 0 || player->team > 1) __builtin_trap();
        (void)player->CountsAsReady();
        (void)player->CanBuy();
    }
    // Nothing was queued: running the buffer executes nothing, so prints nothing.
    TestCommon().Clear();
    if (cmdSystem != nullptr) cmdSystem->RunBuffer();
    if (TestCommon().printed.find("Unknown command") != std::string::npos) __builtin_trap();
    TestCommon().Clear();
    // Nothing of this input stays behind for the next one (the leak check counts it).
    for (hxDict& info : gameLocal.userInfo) info.Clear();
    gameLocal.serverInfo.Clear();
    return 0;
}
