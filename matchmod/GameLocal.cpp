// The module's entry point and its game object: GetGameAPI takes the engine's interfaces, and
// hxGameLocal starts and stops the game when the engine binds and unbinds the module.
#include "matchmod/GameLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/Common.h"
#include "framework/DeclManager.h"
#include "matchmod/DeclCameraDef.h"
#include "matchmod/anim/DeclModelDef.h"

#include <cstdarg>

hxSys* sys = nullptr;
hxCommon* common = nullptr;
hxCmdSystem* cmdSystem = nullptr;
hxCVarSystem* cvarSystem = nullptr;
hxFileSystem* fileSystem = nullptr;
hxNetworkSystem* networkSystem = nullptr;
hxRenderSystem* renderSystem = nullptr;
hxSoundSystem* soundSystem = nullptr;
hxRenderModelManager* renderModelManager = nullptr;
hxUserInterfaceManager* uiManager = nullptr;
hxDeclManager* declManager = nullptr;
hxAASFileManager* AASFileManager = nullptr;
hxCollisionModelManager* collisionModelManager = nullptr;
wzBSEManager* bse = nullptr;

hxGameLocal gameLocal;

namespace {

hxDecl* NewModelDef() { return new hxDeclModelDef; }
hxDecl* NewCameraDef() { return new hxDeclCameraDef; }

// The game's declaration types and folders; in the single-file mode the file's second group,
// whose types these are, follows.
void RegisterDecls() {
    if (declManager == nullptr) return;
    declManager->RegisterDeclType("model", DECL_MODELDEF, NewModelDef);
    declManager->RegisterDeclType("export", DECL_MODELEXPORT, NewPlainDecl);
    declManager->RegisterDeclType("camera", DECL_CAMERADEF, NewCameraDef);
    declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    declManager->RegisterDeclFolder("af", ".af", DECL_AF, false, false);
    if (cvarSystem != nullptr && cvarSystem->GetCVarBool("com_SingleDeclFile")) declManager->LoadSingleDeclFile();
}

hxGameEdit gameEditLocal;
wzGameLog gameLogLocal;
hxGameExport gameExport;

const char kDashes[] = "---------------------------------------------";   // 45

}  // namespace

// =============================================================================================
// The entry point
// =============================================================================================

extern "C" hxGameExport* GetGameAPI(hxGameImport* import) {
    // Another version's record may be laid out differently: take nothing from it.
    if (import->version == GAME_INTERFACE_VERSION) {
        sys = import->sys;
        common = import->common;
        cmdSystem = import->cmdSystem;
        cvarSystem = import->cvarSystem;
        fileSystem = import->fileSystem;
        networkSystem = import->networkSystem;
        renderSystem = import->renderSystem;
        soundSystem = import->soundSystem;
        renderModelManager = import->renderModelManager;
        uiManager = import->uiManager;
        declManager = import->declManager;
        AASFileManager = import->AASFileManager;
        collisionModelManager = import->collisionModelManager;
        bse = import->bse;
    }

    hxLib::systemService = sys;
    hxLib::commonService = common;
    hxLib::cvarService = cvarSystem;
    hxLib::fileService = fileSystem;

    // The module answers its own version whatever it was given; the engine decides.
    gameExport.version = GAME_INTERFACE_VERSION;
    gameExport.game = &gameLocal;
    gameExport.gameEdit = &gameEditLocal;
    gameExport.gameLog = &gameLogLocal;
    return &gameExport;
}

// =============================================================================================
// The game object
// =============================================================================================

void hxGameLocal::Printf(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    common->Printf("%s", text);
}

// The module allocates through its own operators new and delete, so the engine's memory
// functions are not used.
void hxGameLocal::Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) {
    ticRate = common->GetGameTicRate();
    frameMsec = common->GetGameTicMsec();
    hxLib::Init();
    Printf("------------- Initializing Game -------------\n");
    RegisterDecls();
    gameState = GAMESTATE_NOMAP;
    Printf("game initialized.\n");
    Printf("%s\n", kDashes);
}

void hxGameLocal::Shutdown() {
    // A record of another version left the module without an engine to talk to.
    if (common == nullptr) {
        return;
    }
    Printf("--------------- Game Shutdown ---------------\n");
    if (cmdSystem != nullptr) {
        cmdSystem->RemoveFlaggedCommands(CMDFLAG_GAME);
    }
    gameState = GAMESTATE_UNINITIALIZED;
    Printf("%s\n", kDashes);
    // Their completion functions point into the module that is about to be unloaded.
    if (cvarSystem != nullptr) {
        cvarSystem->RemoveFlaggedCompletions(CVF_GAME);
    }
    hxLib::ShutDown();
}
