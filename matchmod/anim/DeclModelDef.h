// hxDeclModelDef: the model definition (type 5), registered by the game module. Its body is not
// read yet: it parses as a plain declaration.
#pragma once

#include "framework/decl/DeclManager.h"

class hxDeclModelDef : public hxDecl {};
