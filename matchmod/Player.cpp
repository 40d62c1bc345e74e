#include "matchmod/Player.h"

HX_CLASS_DECLARATION(hxEntity, hxPlayer)

bool hxPlayer::ApplyUserInfo(const hxDict&) { return false; }
