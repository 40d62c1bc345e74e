// Arbitrary map text through the game: loaded as a server's map, a second instance spawned from
// it, restarted whole and by instance, run for two frames and shut down. A broken map may end
// with a map error; nothing crashes and nothing spawned outlives the shutdown.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The module-wide pointers the engine, which this program links, does not define.
hxSys* sys = nullptr;
hxAASFileManager* AASFileManager = nullptr;
wzBSEManager* bse = nullptr;

namespace {

hxEntityDefDeclManager& Decls() {
    static hxEntityDefDeclManager decls;
    return decls;
}

hxRecordingNetworkSystem& Net() {
    static hxRecordingNetworkSystem net;
    return net;
}

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    common = &TestCommon();
    fileSystem = &TestFileSystem();
    declManager = &Decls();
    networkSystem = &Net();
    collisionModelManager = nullptr;
    hxEvent::Init();
    hxClass::Init();
    // Classes that exist, one that is not an entity, one that does not exist, and the "_mp"
    // variant that wins in multiplayer.
    hxEntityDefDeclManager& decls = Decls();
    decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
    decls.DefineEntity("light", {{"spawnclass", "hxEntity"}});
    decls.DefineEntity("light_mp", {{"spawnclass", "hxEntity"}, {"mp", "1"}});
    decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    decls.DefineEntity("thread", {{"spawnclass", "hxThread"}});
    decls.DefineEntity("missing", {{"spawnclass", "hxNoSuchClass"}});
    decls.DefineEntity("script", {{"spawnfunc", "no_such_function"}});
}

// A map error ends the step; what spawned stays for the shutdown to delete.
template <typename F>
bool Step(F&& step) {
    try {
        step();
        return true;
    } catch (const hxException&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    StartGame();
    TestCommon().Clear();
    Net().Clear();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    // A new time stamp each run, so that the kept parse of the last input is never reused.
    static uint32_t stamp = 0;
    fs.Put("maps/f.map", std::string(reinterpret_cast<const char*>(data), size), ++stamp);

    hxGame* game = &gameLocal;
    if (Step([&] { game->InitMap("maps/f", nullptr, true, false, 0); })) {
        Step([&] { game->SpawnPlayer(1); });
        Step([&] {
            const int count = gameLocal.mapFile->GetNumEntities();
            std::basic_string<uint16_t> numbers(static_cast<size_t>(count), 0xFFFF);
            int spawnCount = 0;
            gameLocal.SpawnMapEntities(2, numbers.data(), &spawnCount);
        });
        Step([&] { gameLocal.MapRestart(-1); });
        Step([&] { gameLocal.MapRestart(2); });
        for (int i = 0; i < 2; i++) {
            Step([&] { game->RunFrame(nullptr, 0, true, gameLocal.frameNum); });
        }
    }
    Step([&] { game->ShutdownMap(); });
    // Players survive a map: they go with the game's clear, as at a game's end.
    gameLocal.MapClear(true, -1);
    if (gameLocal.spawnedEntities.First() != nullptr) __builtin_trap();
    hxEvent::ClearEventList();
    return 0;
}
