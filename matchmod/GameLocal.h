// hxGameLocal: the module's one game object, and the module-wide pointers to the engine's
// fourteen interfaces that GetGameAPI copies from the import record.
#pragma once

#include "matchmod/Game.h"

#include <cstdint>

class hxGameLocal final : public hxGame {
public:
    // Game states: 0 uninitialised, 1 no map (more states come with map loading).
    enum : int32_t { GAMESTATE_UNINITIALIZED = 0, GAMESTATE_NOMAP = 1 };

    void Init(hxGameAllocFn allocate, hxGameFreeFn release, hxGameBlockSizeFn blockSize) override;
    void Shutdown() override;

    // Formats into 1024 bytes (longer text is cut) and hands the text to the engine.
    void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    int32_t gameState = GAMESTATE_UNINITIALIZED;
    int32_t ticRate = 0;
    int32_t frameMsec = 0;
};

extern hxGameLocal gameLocal;

// Copied from the import record; every part of the module reaches the engine through these.
extern hxSys* sys;
extern hxCommon* common;
extern hxCmdSystem* cmdSystem;
extern hxCVarSystem* cvarSystem;
extern hxFileSystem* fileSystem;
extern hxNetworkSystem* networkSystem;
extern hxRenderSystem* renderSystem;
extern hxSoundSystem* soundSystem;
extern hxRenderModelManager* renderModelManager;
extern hxUserInterfaceManager* uiManager;
extern hxDeclManager* declManager;
extern hxAASFileManager* AASFileManager;
extern hxCollisionModelManager* collisionModelManager;
extern wzBSEManager* bse;

// The module's one export (the version script hides everything else).
extern "C" __attribute__((visibility("default"))) hxGameExport* GetGameAPI(hxGameImport* import);
