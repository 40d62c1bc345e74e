// wzDeclEffect: the effect declaration (type 9), parsed by the effects system. Its body is not read yet: it parses as a plain declaration.
#pragma once

#include "framework/decl/DeclManager.h"

class wzDeclEffect : public hxDecl {};
