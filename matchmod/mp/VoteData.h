// wzVoteData: one multi-field vote, as the caller proposes it and as every side keeps it.
#pragma once

#include "baselib/text/Str.h"

class hxBitMsg;

struct wzVoteData {
    int flags = 0;
    int kickClient = 0;
    hxStr map;
    int gameType = 0;
    int timeLimit = 0;
    int fragLimit = 0;
    int tourneyLimit = 0;
    int captureLimit = 0;
    int buying = 0;
    int autoBalance = 0;
    int controlTime = 0;

    // The field bits; si_voteFlags forbids bits 0-10 by the same numbers.
    static constexpr int VOTEFLAG_RESTART = 0x1;
    static constexpr int VOTEFLAG_BUYING = 0x2;
    static constexpr int VOTEFLAG_AUTOBALANCE = 0x4;
    static constexpr int VOTEFLAG_SHUFFLE = 0x8;
    static constexpr int VOTEFLAG_KICK = 0x10;
    static constexpr int VOTEFLAG_MAP = 0x20;
    static constexpr int VOTEFLAG_GAME_TYPE = 0x40;
    static constexpr int VOTEFLAG_TIME_LIMIT = 0x80;
    static constexpr int VOTEFLAG_TOURNEY_LIMIT = 0x100;
    static constexpr int VOTEFLAG_CAPTURE_LIMIT = 0x200;
    static constexpr int VOTEFLAG_FRAG_LIMIT = 0x400;
    static constexpr int VOTEFLAG_CONTROL_TIME = 0x800;
    static constexpr int VOTEFLAGS_FORBIDDABLE = 0x7FF;

    // The vote's own game type numbering: 1 "Tourney", 2 "Team DM", 3 "CTF", 4 "Arena CTF",
    // 5 "DeadZone", anything else "DM".
    static const char* GameTypeName(int number);
    static int GameTypeNumber(const char* name);

    // The three layouts: the call (message 28: the present fields, frag limit after the
    // capture limit), the display (message 29: frag limit before the tourney limit) and the
    // block of the status message (every field). Narrow fields go clamped; 8-bit fields read
    // back as 0..255 and 16-bit ones signed.
    void WriteCall(hxBitMsg& msg) const;
    void WriteDisplay(hxBitMsg& msg) const;
    void WriteBlock(hxBitMsg& msg) const;
    // The call's flags come first; ReadCallFields reads the fields the given flags announce.
    void ReadCallFields(hxBitMsg& msg, int announced);
    void ReadDisplay(hxBitMsg& msg);
    void ReadBlock(hxBitMsg& msg);
};
