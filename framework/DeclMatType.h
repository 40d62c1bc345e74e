// wzDeclMatType: the material-type declaration (type 6). Its body is not read yet: it parses as a plain declaration.
#pragma once

#include "framework/DeclManager.h"

class wzDeclMatType : public hxDecl {};
