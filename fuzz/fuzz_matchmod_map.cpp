// Arbitrary map text through the game: loaded as a server's map, a second instance spawned from
// it, restarted whole and by instance, run for two frames and shut down. A broken map may end
// with a map error; nothing crashes and nothing spawned outlives the shutdown.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void StartGame() {
    if (!FuzzStartGame()) return;
    // Classes that exist, one that is not an entity, one that does not exist, and the "_mp"
    // variant that wins in multiplayer.
    hxEntityDefDeclManager& decls = FuzzDecls();
    decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
    decls.DefineEntity("light", {{"spawnclass", "hxStaticEntity"}});
    decls.DefineEntity("light_mp", {{"spawnclass", "hxStaticEntity"}, {"mp", "1"}});
    decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("info_player_team", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("info_location", {{"spawnclass", "hxLocationEntity"}});
    decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    decls.DefineEntity("thread", {{"spawnclass", "hxThread"}});
    decls.DefineEntity("missing", {{"spawnclass", "hxNoSuchClass"}});
    decls.DefineEntity("script", {{"spawnfunc", "no_such_function"}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    StartGame();
    TestCommon().Clear();
    FuzzNet().Clear();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("maps/f.map", std::string(reinterpret_cast<const char*>(data), size));

    hxGame* game = &gameLocal;
    // The map's render world as the session gives it: one area, the map having no .proc file.
    static hxRenderWorldLocal renderWorld;
    renderWorld.InitFromMap("maps/f");
    gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
    if (FuzzStep([&] { game->InitMap("maps/f", &renderWorld, true, false, 0); })) {
        FuzzStep([&] { game->SpawnPlayer(1); });
        FuzzStep([&] { gameLocal.AddInstance(-1); });
        FuzzStep([&] { gameLocal.MapRestart(-1); });
        FuzzStep([&] { gameLocal.MapRestart(1); });
        for (int i = 0; i < 2; i++) {
            FuzzStep([&] { game->RunFrame(nullptr, 0, true, gameLocal.frameNum); });
        }
    }
    FuzzStep([&] { game->ShutdownMap(); });
    // Players survive a map: they go with the game's clear, as at a game's end.
    gameLocal.MapClear(true, -1);
    if (gameLocal.spawnedEntities.First() != nullptr) __builtin_trap();
    hxEvent::ClearEventList();
    // Threads a map named are the thread list's; the program's restart takes them.
    hxThread::Restart();
    // The kept parse and the last spawn arguments would outlive the pools they point into.
    delete gameLocal.mapFile;
    gameLocal.mapFile = nullptr;
    gameLocal.spawnArgs.Clear();
    return 0;
}
