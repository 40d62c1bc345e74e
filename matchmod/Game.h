// The engine/module boundary: the import and export records that GetGameAPI trades, and hxGame
// and hxGameEdit, the module's exported interfaces. Engine and module include this one header.
#pragma once

#include <cstddef>
#include <cstdint>

// The first word of both records; a module answering any other value is refused.
constexpr int32_t GAME_INTERFACE_VERSION = 37;

// The engine's memory functions handed to hxGame::Init: allocate, release, usable block size.
typedef void* (*hxGameAllocFn)(size_t size);
typedef void (*hxGameFreeFn)(void* block);
typedef size_t (*hxGameBlockSizeFn)(void* block);

class hxGame {
public:
    // The engine never deletes the exported objects; they die with the module.
    virtual ~hxGame() {}

    // Once per load, before anything else; the module may ignore the memory functions.
    virtual void Init(hxGameAllocFn allocate, hxGameFreeFn release, hxGameBlockSizeFn blockSize) = 0;
    // Once before the module is freed; releases everything Init set up.
    virtual void Shutdown() = 0;
};

class hxGameEdit {
public:
    virtual ~hxGameEdit() {}
};

class wzGameLog {
public:
    virtual ~wzGameLog() {}
};

// The engine's services; interfaces not built yet travel as null pointers.
class hxSys;
class hxCommon;
class hxCmdSystem;
class hxCVarSystem;
class hxFileSystem;
class hxNetworkSystem;
class hxRenderSystem;
class hxSoundSystem;
class hxRenderModelManager;
class hxUserInterfaceManager;
class hxDeclManager;
class hxAASFileManager;
class hxCollisionModelManager;
class wzBSEManager;

// Filled by the engine on its stack for the one call; the module copies what it keeps.
struct hxGameImport {
    int32_t version;
    hxSys* sys;
    hxCommon* common;
    hxCmdSystem* cmdSystem;
    hxCVarSystem* cvarSystem;
    hxFileSystem* fileSystem;
    hxNetworkSystem* networkSystem;
    hxRenderSystem* renderSystem;
    hxSoundSystem* soundSystem;   // null when no sound system was created
    hxRenderModelManager* renderModelManager;
    hxUserInterfaceManager* uiManager;
    hxDeclManager* declManager;
    hxAASFileManager* AASFileManager;
    hxCollisionModelManager* collisionModelManager;
    wzBSEManager* bse;
};

// The module's static record; the engine copies its four words.
struct hxGameExport {
    int32_t version;
    hxGame* game;
    hxGameEdit* gameEdit;
    wzGameLog* gameLog;
};

// The fourteen interfaces follow the version word without gaps, in the record's order.
static_assert(offsetof(hxGameImport, sys) == alignof(void*), "the interfaces follow the version word");
static_assert(offsetof(hxGameImport, bse) == offsetof(hxGameImport, sys) + 13 * sizeof(void*),
              "fourteen interface pointers in order");
static_assert(sizeof(hxGameImport) == offsetof(hxGameImport, sys) + 14 * sizeof(void*), "nothing after bse");
static_assert(offsetof(hxGameExport, gameLog) == offsetof(hxGameExport, game) + 2 * sizeof(void*),
              "game, game edit and game log in order");

// The module's one export, looked up by this plain name.
#define GAME_API_SYMBOL "GetGameAPI"
typedef hxGameExport* (*hxGetGameAPIFn)(hxGameImport* import);
