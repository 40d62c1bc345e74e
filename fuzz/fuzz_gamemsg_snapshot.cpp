// Arbitrary bytes as the game part of snapshots, read one after another by a client's game on a
// loaded map, some of them acknowledged. Each chunk of the input is one snapshot: a 16-bit
// length, a control byte (bit 0 acknowledge after reading, bits 1-2 how many sequences back) and
// the bytes. Records may name any entity number, definition or spawn identifier; a broken
// snapshot ends the map with its error, and nothing is read past the message or the tables.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/GameLocal.h"
#include "matchmod/GameSnapshot.h"
#include "matchmod/Player.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "renderer/RenderWorldLocal.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
    if (size < 1 || size > 65536) return 0;
    TestCommon().Clear();
    FuzzNet().Clear();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("maps/f.map", kMap);

    hxGame* game = &gameLocal;
    static hxRenderWorldLocal renderWorld;
    renderWorld.InitFromMap("maps/f");
    if (!FuzzStep([&] { game->InitMap("maps/f", &renderWorld, false, true, 0); })) __builtin_trap();

    // The first byte picks the reader: a client (0-31) or a relay's source link (32).
    const int clientNum = data[0] % (MAX_CLIENTS + 1);
    size_t at = 1;
    std::vector<uint8_t> bytes;
    for (int sequence = 1; at + 3 <= size && sequence <= 16; sequence++) {
        const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 3);
        const int control = data[at + 2];
        at += 3;
        bytes.assign(data + at, data + at + length);
        at += length;
        hxBitMsg msg;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        // An error ends the map, as on a client.
        if (!FuzzStep([&] { game->ClientReadSnapshot(clientNum, sequence, sequence, sequence * 16, 0, 0, &msg); }))
            break;
        if (msg.GetNumBitsRead() > int(bytes.size()) * 8) __builtin_trap();
        if (control & 1) game->ClientAckSnapshot(clientNum, sequence - ((control >> 1) & 3));
    }

    FuzzStep([&] { game->ShutdownMap(); });
    gameLocal.MapClear(true, -1);
    if (gameLocal.spawnedEntities.First() != nullptr) __builtin_trap();
    if (gameSnapshots.SnapshotsInUse() != 0 || gameSnapshots.EntityStatesInUse() != 0) __builtin_trap();
    hxEvent::ClearEventList();
    delete gameLocal.mapFile;
    gameLocal.mapFile = nullptr;
    gameLocal.spawnArgs.Clear();
    return 0;
}
