// Text from a client that the server prints: a player's name, a chat line. A newline or another
// control character there would forge a console line of its own, or drive the operator's terminal.
// The rule is the base library's, which the engine's client applies to a server's texts.
#pragma once

#include "baselib/text/PrintableText.h"
