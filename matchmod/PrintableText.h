// Text from a client that the server prints: a player's name, a chat line. A newline or another
// control character there would forge a console line of its own, or drive the operator's terminal.
#pragma once

#include "baselib/text/Str.h"

// The text without its control characters (below 0x20, and 0x7F); colour codes stay.
hxStr StripControlCharacters(const char* text);
