// Unreliable game messages: their numbers, the header a demo recording or a relay reads in
// front of each, and the client's reading of a hitscan record.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Vector.h"

class hxBitMsg;
class hxDict;
class hxEntity;
struct hxUserCmd;

enum {
    UNRELIABLE_EVENT = 0,
    UNRELIABLE_EFFECT = 1,
    UNRELIABLE_HITSCAN = 2,
    UNRELIABLE_VOICE = 3,
};

// The header's type: 0 the message concerns one client's view, 1 the views of two areas.
enum {
    UNRELIABLE_HEADER_CLIENT = 0,
    UNRELIABLE_HEADER_AREAS = 1,
};

constexpr int MAX_UNRELIABLE_MESSAGE = 8192;

// One hitscan as a client reads it.
struct hxHitScanRecord {
    int defIndex = -1;
    const hxDict* def = nullptr;
    hxEntity* owner = nullptr;   // null for a number that names no client
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 effectOrigin{0.0f, 0.0f, 0.0f};
    hxList<hxVec3> directions;
};

// The local player's voice: while the talk button is held or "s_voiceChatTest" is set, what the
// microphone gave since the last frame goes to the server as a voice-data message, channel bit 0
// asking for the echo when "s_voiceChatEcho" is set.
void ClientSendVoiceData(const hxUserCmd& cmd);
// A forwarded voice message after its number: the sender's client number, then the encoded
// bytes, handed to the sound system to play.
void ClientPlayVoiceData(const hxBitMsg& msg);

// Reads the record after the message number; false (with the warning) when its definition is
// missing, in which case nothing after the origins is read.
bool ReadClientHitScan(const hxBitMsg& msg, hxHitScanRecord& record);
