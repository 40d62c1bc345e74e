#pragma once
// The start of an out-of-band message as a peer writes it: the connectionless header and the
// command. The caller writes the command's fields after it.
#include "baselib/msg/BitMsg.h"

#include <cstdint>

inline void BeginOutOfBand(hxBitMsg& msg, uint8_t* buffer, int size, const char* command) {
    msg.Init(buffer, size);
    msg.BeginWriting();
    msg.WriteBits(-1, -16);
    msg.WriteString(command);
}
