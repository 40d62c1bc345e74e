// The three wire layouts of a multi-field vote. Narrow fields are written from clamped values and
// read back by the receiver's rule: 8 bits as 0..255, 16 bits sign-extended.
#include "matchmod/mp/VoteData.h"

#include "baselib/msg/BitMsg.h"

#include <algorithm>

namespace {

// Packs and unpacks wzVoteData for the network. The call and display layouts send the flags word
// and then just the fields whose bits it sets, while the block sends everything. No field carries
// a tag or length, so each writer and its reader must go through the same fields in the same order
// and widths. ReadCallFields is the odd one out: its caller has already taken the flags from the
// message and passes them in.
constexpr int CALL_MAP_LIMIT = 128;
constexpr int DISPLAY_MAP_LIMIT = 256;
const char* const GAME_TYPES[] = {"DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone"};

// 200 goes out as 127. -1 goes out as eight set bits, which ReadU8 returns as 255.
void WriteS8(hxBitMsg& msg, int value) { msg.WriteBits(std::clamp(value, -128, 127), -8); }
void WriteS16(hxBitMsg& msg, int value) { msg.WriteBits(std::clamp(value, -32768, 32767), -16); }
int ReadU8(hxBitMsg& msg) { return msg.ReadBits(8); }
int ReadS16(hxBitMsg& msg) { return msg.ReadBits(-16); }

void ReadMap(hxBitMsg& msg, hxStr& map, int limit) {
    char text[DISPLAY_MAP_LIMIT];
    // The smaller of the two sizes is passed, so ReadString is never told of more room than text
    // has.
    msg.ReadString(text, std::min(limit, int(sizeof(text))));
    map = text;
}

}  // namespace

const char* wzVoteData::GameTypeName(int number) {
    // The number may come straight from an 8-bit read, so the range test keeps it inside the
    // table: 255 gives "DM".
    return number >= 1 && number <= 5 ? GAME_TYPES[number] : GAME_TYPES[0];
}

int wzVoteData::GameTypeNumber(const char* name) {
    // The search skips entry 0, because "DM", an unknown name and null all end in 0. Case is
    // ignored: "ctf" gives 3.
    for (int i = 1; i <= 5; i++) {
        if (name != nullptr && hxStr::CompareNoCase(name, GAME_TYPES[i]) == 0) return i;
    }
    return 0;
}

void wzVoteData::WriteCall(hxBitMsg& msg) const {
    // Flag bits must stay at 0x4000 or below: 0x8000 would be clamped to 0x7FFF and announce every
    // field. Restart and shuffle have no data beyond their bit.
    WriteS16(msg, flags);
    if (flags & VOTEFLAG_KICK) WriteS8(msg, kickClient);
    if (flags & VOTEFLAG_MAP) msg.WriteString(map.Text());
    if (flags & VOTEFLAG_GAME_TYPE) WriteS8(msg, gameType);
    if (flags & VOTEFLAG_TIME_LIMIT) WriteS8(msg, timeLimit);
    if (flags & VOTEFLAG_TOURNEY_LIMIT) WriteS16(msg, tourneyLimit);
    if (flags & VOTEFLAG_CAPTURE_LIMIT) WriteS16(msg, captureLimit);
    if (flags & VOTEFLAG_FRAG_LIMIT) WriteS16(msg, fragLimit);
    if (flags & VOTEFLAG_BUYING) WriteS16(msg, buying);
    if (flags & VOTEFLAG_AUTOBALANCE) WriteS8(msg, autoBalance);
    if (flags & VOTEFLAG_CONTROL_TIME) WriteS16(msg, controlTime);
}

// announced must be the flags exactly as sent. With a sent kick bit masked out, the map string
// would be read starting at the client byte. Fields not announced keep their old values, and the
// flags member is left alone.
void wzVoteData::ReadCallFields(hxBitMsg& msg, int announced) {
    if (announced & VOTEFLAG_KICK) kickClient = ReadU8(msg);
    if (announced & VOTEFLAG_MAP) ReadMap(msg, map, CALL_MAP_LIMIT);
    if (announced & VOTEFLAG_GAME_TYPE) gameType = ReadU8(msg);
    if (announced & VOTEFLAG_TIME_LIMIT) timeLimit = ReadU8(msg);
    if (announced & VOTEFLAG_TOURNEY_LIMIT) tourneyLimit = ReadS16(msg);
    if (announced & VOTEFLAG_CAPTURE_LIMIT) captureLimit = ReadS16(msg);
    if (announced & VOTEFLAG_FRAG_LIMIT) fragLimit = ReadS16(msg);
    if (announced & VOTEFLAG_BUYING) buying = ReadS16(msg);
    if (announced & VOTEFLAG_AUTOBALANCE) autoBalance = ReadU8(msg);
    if (announced & VOTEFLAG_CONTROL_TIME) controlTime = ReadS16(msg);
}

void wzVoteData::WriteDisplay(hxBitMsg& msg) const {
    WriteS16(msg, flags);
    if (flags & VOTEFLAG_KICK) WriteS8(msg, kickClient);
    if (flags & VOTEFLAG_MAP) msg.WriteString(map.Text());
    if (flags & VOTEFLAG_GAME_TYPE) WriteS8(msg, gameType);
    if (flags & VOTEFLAG_TIME_LIMIT) WriteS8(msg, timeLimit);
    // The limits are all 16 bits wide, so mixing up the two orders shifts nothing and just swaps
    // values: tourney 5, capture 8, frag 20 in call order would read here as frag 5, tourney 8,
    // capture 20.
    if (flags & VOTEFLAG_FRAG_LIMIT) WriteS16(msg, fragLimit);
    if (flags & VOTEFLAG_TOURNEY_LIMIT) WriteS16(msg, tourneyLimit);
    if (flags & VOTEFLAG_CAPTURE_LIMIT) WriteS16(msg, captureLimit);
    if (flags & VOTEFLAG_BUYING) WriteS16(msg, buying);
    if (flags & VOTEFLAG_AUTOBALANCE) WriteS8(msg, autoBalance);
    if (flags & VOTEFLAG_CONTROL_TIME) WriteS16(msg, controlTime);
}

void wzVoteData::ReadDisplay(hxBitMsg& msg) {
    flags = ReadS16(msg);
    if (flags & VOTEFLAG_KICK) kickClient = ReadU8(msg);
    if (flags & VOTEFLAG_MAP) ReadMap(msg, map, DISPLAY_MAP_LIMIT);
    if (flags & VOTEFLAG_GAME_TYPE) gameType = ReadU8(msg);
    if (flags & VOTEFLAG_TIME_LIMIT) timeLimit = ReadU8(msg);
    if (flags & VOTEFLAG_FRAG_LIMIT) fragLimit = ReadS16(msg);
    if (flags & VOTEFLAG_TOURNEY_LIMIT) tourneyLimit = ReadS16(msg);
    if (flags & VOTEFLAG_CAPTURE_LIMIT) captureLimit = ReadS16(msg);
    if (flags & VOTEFLAG_BUYING) buying = ReadS16(msg);
    if (flags & VOTEFLAG_AUTOBALANCE) autoBalance = ReadU8(msg);
    if (flags & VOTEFLAG_CONTROL_TIME) controlTime = ReadS16(msg);
}

// Unset flags leave nothing out, so the size is fixed at 128 bits plus the map string, which is
// written even when empty.
void wzVoteData::WriteBlock(hxBitMsg& msg) const {
    WriteS16(msg, flags);
    WriteS8(msg, kickClient);
    msg.WriteString(map.Text());
    WriteS8(msg, gameType);
    WriteS8(msg, timeLimit);
    WriteS16(msg, fragLimit);
    WriteS16(msg, tourneyLimit);
    WriteS16(msg, captureLimit);
    WriteS16(msg, buying);
    WriteS8(msg, autoBalance);
    WriteS16(msg, controlTime);
}

// Every member is replaced, so nothing of an earlier vote survives, unlike ReadDisplay, which
// leaves unannounced fields as they were.
void wzVoteData::ReadBlock(hxBitMsg& msg) {
    flags = ReadS16(msg);
    kickClient = ReadU8(msg);
    ReadMap(msg, map, DISPLAY_MAP_LIMIT);
    gameType = ReadU8(msg);
    timeLimit = ReadU8(msg);
    fragLimit = ReadS16(msg);
    tourneyLimit = ReadS16(msg);
    captureLimit = ReadS16(msg);
    buying = ReadS16(msg);
    autoBalance = ReadU8(msg);
    controlTime = ReadS16(msg);
}
