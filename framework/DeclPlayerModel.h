// wzDeclPlayerModel: the player-model declaration (type 18). Its body is not read yet: it parses as a plain declaration.
#pragma once

#include "framework/DeclManager.h"

class wzDeclPlayerModel : public hxDecl {};
