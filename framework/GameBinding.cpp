// No game module is bound yet: loading and unloading do nothing.
#include "framework/GameBinding.h"

void Com_LoadGameModule() {}

void Com_UnloadGameModule() {}
