// The engine's declaration-manager pointer, set to its one manager before anything starts.
#include "framework/DeclManager.h"

#include "framework/DeclManagerLocal.h"

hxDeclManager* declManager = &declManagerLocal;
