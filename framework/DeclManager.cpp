// The engine's declaration-manager pointer; the manager sets it when it starts.
#include "framework/DeclManager.h"

hxDeclManager* declManager = nullptr;
