// The engine's side of the game module: find it, load it, hand it the engine's interfaces through
// its one export, keep the three objects it returns, and free it again.
#include "framework/GameBinding.h"

#include "baselib/Lib.h"
#include "framework/aas/AASFile.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/async/NetworkSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/Game.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "sys/Sys.h"

#include <malloc.h>

#include <cstdlib>

hxGame* game = nullptr;
hxGameEdit* gameEdit = nullptr;
wzGameLog* gameLog = nullptr;

namespace {

hxLibraryHandle gameDLL = 0;

// The memory functions handed to the game: the run-time library's, the same on every load.
void* GameAllocate(size_t size) { return std::malloc(size); }
void GameFree(void* block) { std::free(block); }
size_t GameBlockSize(void* block) { return block != nullptr ? malloc_usable_size(block) : 0; }

// Before the module's code goes away, nothing of the engine may still point into it: commands it
// registered (flag 16) and completion functions of its variables go even when it forgot them.
void FreeGameModule() {
    cmdSystem->RemoveFlaggedCommands(CMDFLAG_GAME);
    hxLib::cvarService->RemoveFlaggedCompletions(CVF_GAME);
    hxLib::systemService->DLL_Unload(gameDLL);
    gameDLL = 0;
}

}  // namespace

void Com_LoadGameModule() {
    hxCommon* const engine = hxLib::commonService;
    hxSys* const platform = hxLib::systemService;

    char path[FS_MAX_DLL_PATH];
    hxLib::fileService->FindDLL("game", path, true);
    if (path[0] == '\0') engine->Error("couldn't find game dynamic library");
    engine->DeveloperPrintf("Loading game DLL: '%s'\n", path);

    gameDLL = platform->DLL_Open(path);
    if (gameDLL == 0) engine->Error("couldn't load game dynamic library");

    auto getGameAPI = reinterpret_cast<hxGetGameAPIFn>(platform->DLL_Symbol(gameDLL, GAME_API_SYMBOL));
    if (getGameAPI == nullptr) {
        FreeGameModule();
        engine->Error("couldn't find game DLL API");
    }

    hxGameImport import{};
    import.version = GAME_INTERFACE_VERSION;
    import.sys = platform;
    import.common = engine;
    import.cmdSystem = cmdSystem;
    import.cvarSystem = hxLib::cvarService;
    import.fileSystem = hxLib::fileService;
    import.networkSystem = networkSystem;
    import.renderSystem = renderSystem;
    import.soundSystem = soundSystem;
    import.renderModelManager = renderModelManager;
    import.uiManager = uiManager;
    import.declManager = declManager;
    import.AASFileManager = AASFileManagerService();
    import.collisionModelManager = collisionModelManager;
    import.bse = bseManager;

    // No record at all counts as a wrong one.
    const hxGameExport* answer = getGameAPI(&import);
    const hxGameExport exported = answer != nullptr ? *answer : hxGameExport{};
    if (exported.version != GAME_INTERFACE_VERSION) {
        FreeGameModule();
        engine->Error("wrong game DLL API version");
    }

    game = exported.game;
    gameEdit = exported.gameEdit;
    gameLog = exported.gameLog;
    // Entity definitions load the media they name as they are parsed, while a module is there.
    hxDeclEntityDef::precacheDictMedia = [](const hxDict* dict) {
        if (game != nullptr) game->PrecacheDictMedia(dict);
    };
    if (game != nullptr) game->Init(GameAllocate, GameFree, GameBlockSize);
}

void Com_UnloadGameModule() {
    hxDeclEntityDef::precacheDictMedia = nullptr;
    if (game != nullptr) game->Shutdown();
    if (gameDLL != 0) FreeGameModule();
    game = nullptr;
    gameEdit = nullptr;
    gameLog = nullptr;
}
