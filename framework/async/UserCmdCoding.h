// User commands on the wire: movement codes, the delta coding of one command against the one
// before it, the server's fill-in for a command that has not arrived, and command equality.
#pragma once

#include "framework/UsercmdGen.h"

#include <cstdint>

class hxBitMsg;

// The largest block of commands one message carries for one client.
constexpr int MAX_USERCMD_RELAY = 10;
// Consecutive duplicates after which the fill-in starts to let go of buttons and movement.
constexpr int USERCMD_DUPLICATE_DECAY = 25;

void WriteMovement(hxBitMsg& msg, int value);
// False when the message ran out.
bool ReadMovement(hxBitMsg& msg, int8_t& value);

// base null: the first command of a chain.
void WriteUserCmdDelta(hxBitMsg& msg, const hxUserCmd& cmd, const hxUserCmd* base);
// Every field of cmd is cleared first. False when the message ran out before the command ended;
// the caller drops what carried it.
bool ReadUserCmdDelta(hxBitMsg& msg, hxUserCmd& cmd, const hxUserCmd* base);

// True when current was filled in from previous (its own command had not arrived).
bool DuplicateUserCmd(const hxUserCmd& previous, hxUserCmd& current, int frame, int time);
bool UserCmdsDiffer(const hxUserCmd& a, const hxUserCmd& b);
