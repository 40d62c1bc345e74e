// Text that came from a peer and is printed: a player's name, a chat line, a server's message.
// A newline or another control character there would forge a console line of its own, or drive
// the reader's terminal with escape sequences; both sides of a connection strip them.
#pragma once

#include "baselib/text/Str.h"

// The text without its control characters (below 0x20, and 0x7F); colour escapes stay, as they
// are printable. With keepNewlines a '\n' stays too, for texts that may hold several lines.
hxStr StripControlCharacters(const char* text, bool keepNewlines = false);
