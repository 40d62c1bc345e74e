// wzDeclPlayback: the playback declaration (type 8). Its body is not read yet: it parses as a plain declaration.
#pragma once

#include "framework/DeclManager.h"

class wzDeclPlayback : public hxDecl {};
