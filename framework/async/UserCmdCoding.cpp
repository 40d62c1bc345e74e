// User-command coding.
#include "framework/async/UserCmdCoding.h"

#include "baselib/msg/BitMsg.h"

#include <cstring>

namespace {

// The value buttons are coded against when a command has no base.
constexpr int BUTTONS_BASE = 18;

// Reads that stop at the end of the message and remember that they did.
struct Reader {
    hxBitMsg& msg;
    bool ok = true;

    int Bits(int numBits) {
        // A negative width marks a signed field: -16 still takes 16 bits from the message.
        const int n = numBits < 0 ? -numBits : numBits;
        // After one short read, later calls return 0 and leave msg alone, so a caller can read a
        // whole command and test ok once at the end.
        if (!ok || msg.GetRemainingReadBits() < n) {
            ok = false;
            return 0;
        }
        return msg.ReadBits(numBits);
    }
    // A flag bit of 0 keeps base; a 1 is followed by the full value, not a difference.
    int Delta(int base, int numBits) { return Bits(1) == 0 ? base : Bits(numBits); }
};

}  // namespace

// A 2-bit code covers 0, 127 and -127; any other value follows code 3 as 8 signed bits, so 64
// takes 10 bits in all.
void WriteMovement(hxBitMsg& msg, int value) {
    if (value == 0) {
        msg.WriteBits(0, 2);
    } else if (value == 127) {
        msg.WriteBits(1, 2);
    } else if (value == -127) {
        msg.WriteBits(2, 2);
    } else {
        msg.WriteBits(3, 2);
        msg.WriteBits(int8_t(value), -8);
    }
}

static bool ReadMovementFrom(Reader& in, int8_t& value) {
    switch (in.Bits(2)) {
        case 0: value = 0; break;
        case 1: value = 127; break;
        case 2: value = -127; break;
        default: value = int8_t(in.Bits(-8)); break;
    }
    return in.ok;
}

bool ReadMovement(hxBitMsg& msg, int8_t& value) {
    Reader in{msg};
    value = 0;
    return ReadMovementFrom(in, value);
}

// Field order and widths must match ReadUserCmdDelta, and both sides must agree on whether there
// is a base: the stream does not tell.
void WriteUserCmdDelta(hxBitMsg& msg, const hxUserCmd& cmd, const hxUserCmd* base) {
    // Buttons travel as a signed 16-bit field; the cast keeps every bit pattern in range.
    const int buttons = int16_t(cmd.buttons);
    if (base != nullptr) {
        // The base gets the same cast as buttons: 0xFFFF becomes -1 in both, so equal buttons give
        // equal arguments.
        msg.WriteDelta(int16_t(base->buttons), buttons, -16);
        WriteMovement(msg, cmd.forwardmove);
        WriteMovement(msg, cmd.rightmove);
        WriteMovement(msg, cmd.upmove);
        for (int i = 0; i < 3; i++) msg.WriteDelta(base->angles[i], cmd.angles[i], -16);
        return;
    }
    msg.WriteDelta(BUTTONS_BASE, buttons, -16);
    WriteMovement(msg, cmd.forwardmove);
    WriteMovement(msg, cmd.rightmove);
    WriteMovement(msg, cmd.upmove);
    msg.WriteBits(cmd.angles[0], -16);
    msg.WriteBits(cmd.angles[1], -16);
    msg.WriteDelta(0, cmd.angles[2], -16);
}

bool ReadUserCmdDelta(hxBitMsg& msg, hxUserCmd& cmd, const hxUserCmd* base) {
    std::memset(&cmd, 0, sizeof(cmd));
    Reader in{msg};
    if (base != nullptr) {
        cmd.buttons = uint16_t(in.Delta(int16_t(base->buttons), -16));
        ReadMovementFrom(in, cmd.forwardmove);
        ReadMovementFrom(in, cmd.rightmove);
        ReadMovementFrom(in, cmd.upmove);
        for (int i = 0; i < 3; i++) cmd.angles[i] = int16_t(in.Delta(base->angles[i], -16));
        return in.ok;
    }
    cmd.buttons = uint16_t(in.Delta(BUTTONS_BASE, -16));
    ReadMovementFrom(in, cmd.forwardmove);
    ReadMovementFrom(in, cmd.rightmove);
    ReadMovementFrom(in, cmd.upmove);
    cmd.angles[0] = int16_t(in.Bits(-16));
    cmd.angles[1] = int16_t(in.Bits(-16));
    cmd.angles[2] = int16_t(in.Delta(0, -16));
    return in.ok;
}

bool DuplicateUserCmd(const hxUserCmd& previous, hxUserCmd& current, int frame, int time) {
    // A current command with the same time as previous, or an older one, counts as not arrived.
    if (current.gameTime > previous.gameTime) return false;
    // The copy brings previous.duplicateCount along, so a run of fill-ins counts up: from 0, the
    // first 25 repeat the command unchanged and the 26th starts the decay.
    current = previous;
    current.duplicateCount++;
    current.gameFrame = frame;
    current.gameTime = time;
    current.realTime = time;
    if (current.duplicateCount > USERCMD_DUPLICATE_DECAY) {
        current.buttons &= uint16_t(~1u);
        int8_t* moves[3] = {&current.forwardmove, &current.rightmove, &current.upmove};
        for (int8_t* move : moves) {
            // Each fill-in halves once: 127 goes 63, 31, 15, 7, 3, 1 and -127 goes -64, -32, -16,
            // -8, -4, -2, where the test stops it.
            if (*move > 2 || *move < -2) *move = int8_t(*move >> 1);
        }
    }
    return true;
}

// Times, frame and duplicateCount are left out, so a fill-in equals its source until the decay
// changes it.
bool UserCmdsDiffer(const hxUserCmd& a, const hxUserCmd& b) {
    return a.buttons != b.buttons || a.forwardmove != b.forwardmove || a.rightmove != b.rightmove ||
           a.upmove != b.upmove || a.angles[0] != b.angles[0] || a.angles[1] != b.angles[1] ||
           a.angles[2] != b.angles[2];
}
