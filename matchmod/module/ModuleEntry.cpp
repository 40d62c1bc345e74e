// The shared object's own translation unit: the module-wide pointers to the engine's fourteen
// interfaces, which GetGameAPI fills. They live here, outside matchmod_lib, so that the module's
// tests, which link the engine itself, use the engine's pointers of the same names.
#include "matchmod/game/GameLocal.h"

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
