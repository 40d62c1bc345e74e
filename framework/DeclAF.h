// hxDeclAF: the articulated-figure declaration (type 11). Its body is not read yet: it parses as a plain declaration.
#pragma once

#include "framework/DeclManager.h"

class hxDeclAF : public hxDecl {};
