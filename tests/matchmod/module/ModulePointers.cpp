// The module-wide interface pointers that the engine, which the module's tests link, does not
// define itself; the shared object defines all fourteen.
#include "matchmod/game/GameLocal.h"

hxSys* sys = nullptr;
hxAASFileManager* AASFileManager = nullptr;
wzBSEManager* bse = nullptr;
