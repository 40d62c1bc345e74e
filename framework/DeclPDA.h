// hxDeclPDA, hxDeclEmail, hxDeclVideo and hxDeclAudio: the PDA (type 12), e-mail (15), video (13)
// and audio (14) declarations. Their bodies are not read yet: they parse as plain declarations.
#pragma once

#include "framework/DeclManager.h"

class hxDeclPDA : public hxDecl {};
class hxDeclEmail : public hxDecl {};
class hxDeclVideo : public hxDecl {};
class hxDeclAudio : public hxDecl {};
