// wzDeclLipSync: the lip-sync declaration (type 7). Its body is not read yet: it parses as a plain declaration.
#pragma once

#include "framework/DeclManager.h"

class wzDeclLipSync : public hxDecl {};
