// The engine's declaration-manager pointer, set to its one manager before anything starts.
#include "framework/decl/DeclManager.h"

#include "framework/decl/DeclManagerLocal.h"

hxDeclManager* declManager = &declManagerLocal;
