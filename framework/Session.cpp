// The engine's session pointer; the session sets it when it starts.
#include "framework/Session.h"

hxSession* session = nullptr;
