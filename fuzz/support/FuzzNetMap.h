// A client's game on a loaded map of networked entities, for the targets that read the game's
// network state: the entity and player classes, the map, their definitions, loading it once an
// input and taking it down with the checks that nothing is left. Included by one target's source
// alone, as it declares the classes.
#pragma once
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstdint>

// A networked entity with a few fields of each kind; an odd value asks to go when stale.
class FuzzNetThing : public hxEntity {
    HX_CLASS_PROTOTYPE(FuzzNetThing)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void PackSnapshot(hxDeltaBitMsg& msg) const override {
        msg.WriteBits(value, 32);
        msg.WriteBits(small, -9);
        msg.WriteString(text);
    }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override {
        value = msg.ReadBits(32);
        small = msg.ReadBits(-9);
        msg.ReadString(text, sizeof(text));
    }
    bool OnSnapshotStale() override { return (value & 1) != 0; }

    int32_t value = 0;
    int32_t small = 0;
    char text[32] = {};
};
HX_CLASS_DECLARATION(hxEntity, FuzzNetThing)

class FuzzNetPlayer : public hxPlayer {
    HX_CLASS_PROTOTYPE(FuzzNetPlayer)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override { health = msg.ReadBits(-16); }
    void UnpackPrivateSnapshot(hxDeltaBitMsg& msg) override { privateByte = msg.ReadBits(8); }

    int privateByte = 0;
};
HX_CLASS_DECLARATION(hxPlayer, FuzzNetPlayer)

// The map: the world, two lights, a spawn spot, a location and a networked map entity.
inline constexpr const char* kFuzzNetMap =
    "Version 3\n"
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"a\"\n}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"b\"\n}\n"
    "{\n\"classname\" \"info_player_deathmatch\"\n\"name\" \"spot\"\n}\n"
    "{\n\"classname\" \"info_location\"\n\"name\" \"here\"\n}\n"
    "{\n\"classname\" \"fuzz_thing\"\n\"name\" \"thing\"\n}\n";

// The services, the game's classes and the map's definitions, once per process.
inline void FuzzStartNetGame() {
    if (!FuzzStartGame()) return;
    // In name order: 0 fuzz_broken, 1 fuzz_thing, 2 info_location, 3 info_player_deathmatch,
    // 4 light, 5 player_marine_mp, 6 worldspawn.
    hxEntityDefDeclManager& decls = FuzzDecls();
    decls.DefineEntity("fuzz_broken", {{"spawnclass", "hxNoSuchClass"}});
    decls.DefineEntity("fuzz_thing", {{"spawnclass", "FuzzNetThing"}});
    decls.DefineEntity("info_location", {{"spawnclass", "hxLocationEntity"}});
    decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("light", {{"spawnclass", "hxStaticEntity"}});
    decls.DefineEntity("player_marine_mp", {{"spawnclass", "FuzzNetPlayer"}});
    decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
}

// Empties the services' records and loads the map as "maps/f"; a map that does not load is a fault.
inline hxGame* FuzzLoadNetMap() {
    TestCommon().Clear();
    FuzzNet().Clear();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("maps/f.map", kFuzzNetMap);

    hxGame* game = &gameLocal;
    static hxRenderWorldLocal renderWorld;
    renderWorld.InitFromMap("maps/f");
    gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
    if (!FuzzStep([&] { game->InitMap("maps/f", &renderWorld, false, true, 0); })) __builtin_trap();
    return game;
}

// Takes the map down: no entity, snapshot or entity state may be left.
inline void FuzzShutdownNetMap(hxGame* game) {
    FuzzStep([&] { game->ShutdownMap(); });
    gameLocal.MapClear(true, -1);
    if (gameLocal.spawnedEntities.First() != nullptr) __builtin_trap();
    if (gameSnapshots.SnapshotsInUse() != 0 || gameSnapshots.EntityStatesInUse() != 0) __builtin_trap();
    hxEvent::ClearEventList();
    delete gameLocal.mapFile;
    gameLocal.mapFile = nullptr;
    gameLocal.spawnArgs.Clear();
}
