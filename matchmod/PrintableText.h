// Text from a client that the server prints: a player's name, a chat line. A newline or another
// control character there would forge a console line of its own, or drive the operator's terminal.
// The rule is the base library's, which the engine's client applies to a server's texts.
#pragma once

#include "baselib/text/PrintableText.h"

// The longest name a server keeps, as the server browser shows names. With the '_' marks that
// make a name unique (one per other player, and one for a numeric name) it still fits the 64-byte
// name buffers, and a chat line keeps its room in the 256-byte message beside it.
constexpr int MAX_PLAYER_NAME_LENGTH = 31;
// A name as the game's 64-byte buffers hold it.
constexpr int PLAYER_NAME_BUFFER = 64;

// The name cut to at most limit characters; a colour escape cut in half loses its caret.
inline hxStr LimitPlayerName(const char* name, int limit = MAX_PLAYER_NAME_LENGTH) {
    hxStr cut;
    int length = 0;
    while (length < limit && name[length] != '\0') length++;
    if (name[length] != '\0') {
        while (length > 0 && name[length - 1] == '^') length--;
    }
    cut.AppendCounted(name, length);
    return cut;
}
