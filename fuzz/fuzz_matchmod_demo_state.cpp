// Arbitrary bytes as the game's network state of a network demo, read by a client's game on a
// loaded map as playback does: base states, snapshot PVS words, client entities, stored
// snapshots and the match's block. The first byte picks the client number (0-32) and whether a
// server demo plays; counts and sizes that do not fit refuse the demo, a base naming no
// definition ends the map, and nothing is read past the file or left behind.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/GameLocal.h"
#include "matchmod/GameSnapshot.h"
#include "matchmod/Player.h"
#include "renderer/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A networked entity with a few fields of each kind; an odd value asks to go when stale.
class FuzzNetThing : public hxEntity {
    HX_CLASS_PROTOTYPE(FuzzNetThing)

public:
    void Spawn() { networkSync = true; }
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
    void Spawn() { networkSync = true; }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override { health = msg.ReadBits(-16); }
    void UnpackPrivateSnapshot(hxDeltaBitMsg& msg) override { privateByte = msg.ReadBits(8); }

    int privateByte = 0;
};
HX_CLASS_DECLARATION(hxPlayer, FuzzNetPlayer)

namespace {

// The map: the world, two lights, a spawn spot, a location and a networked map entity.
constexpr const char* kMap =
    "Version 3\n"
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"a\"\n}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"b\"\n}\n"
    "{\n\"classname\" \"info_player_deathmatch\"\n\"name\" \"spot\"\n}\n"
    "{\n\"classname\" \"info_location\"\n\"name\" \"here\"\n}\n"
    "{\n\"classname\" \"fuzz_thing\"\n\"name\" \"thing\"\n}\n";

void StartGame() {
    if (!FuzzStartGame()) return;
    // In name order: 0 fuzz_broken, 1 fuzz_thing, 2 info_location, 3 info_player_deathmatch,
    // 4 light, 5 player_marine_mp, 6 worldspawn.
    hxEntityDefDeclManager& decls = FuzzDecls();
    decls.DefineEntity("fuzz_broken", {{"spawnclass", "hxNoSuchClass"}});
    decls.DefineEntity("fuzz_thing", {{"spawnclass", "FuzzNetThing"}});
    decls.DefineEntity("info_location", {{"spawnclass", "hxLocationEntity"}});
    decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("light", {{"spawnclass", "hxEntity"}});
    decls.DefineEntity("player_marine_mp", {{"spawnclass", "FuzzNetPlayer"}});
    decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    StartGame();
    if (size < 1 || size > (1 << 18)) return 0;
    TestCommon().Clear();
    FuzzNet().Clear();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("maps/f.map", kMap);

    hxGame* game = &gameLocal;
    static hxRenderWorldLocal renderWorld;
    renderWorld.InitFromMap("maps/f");
    if (!FuzzStep([&] { game->InitMap("maps/f", &renderWorld, false, true, 0); })) __builtin_trap();

    const int clientNum = (data[0] & 0x3F) % (MAX_CLIENTS + 1);
    const bool serverDemo = (data[0] & 0x40) != 0;
    fs.Put("demos/state.bin", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    hxFile* file = fs.OpenFileRead("demos/state.bin", true, nullptr);
    game->SetDemoState(2, serverDemo, false);
    FuzzStep([&] { game->ReadDemoNetworkState(1000, file, clientNum); });
    if (file->Tell() > file->Length()) __builtin_trap();
    fs.CloseFile(file);
    game->SetDemoState(0, false, false);

    FuzzStep([&] { game->ShutdownMap(); });
    gameLocal.MapClear(true, -1);
    if (gameLocal.spawnedEntities.First() != nullptr) __builtin_trap();
    if (gameSnapshots.SnapshotsInUse() != 0 || gameSnapshots.EntityStatesInUse() != 0) __builtin_trap();
    if (fs.openFiles != 0) __builtin_trap();
    hxEvent::ClearEventList();
    delete gameLocal.mapFile;
    gameLocal.mapFile = nullptr;
    gameLocal.spawnArgs.Clear();
    return 0;
}
