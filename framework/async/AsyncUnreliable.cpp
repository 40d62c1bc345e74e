/*
 * Decides when timed messages are due, vets the rate and ping values taken from a peer, and writes
 * the unreliable messages. Each message starts with the 32-bit game init id and an 8-bit message
 * type, followed by its fields, and leaves through the caller's channel. No state is kept here
 * between calls.
 */
#include "framework/async/AsyncUnreliable.h"

#include "baselib/containers/Dict.h"
#include "framework/async/AsyncMessages.h"

#include <cstdint>

bool UnreliableDue(int& lastTime, int now, int delay) {
    // With lastTime 5000 and now 200, lastTime becomes 200 and a full delay passes before the next
    // send. The caller stores the new send time itself.
    if (lastTime > now) lastTime = now;
    return now - lastTime >= delay;
}

int PeerRate(int asked, int serverMaxRate) { return asked > 0 ? asked : serverMaxRate; }

bool PingFromReply(int now, int echoed, int& ping) {
    constexpr int64_t MAX_PING_MS = 32767;
    // Widened to 64 bits because echoed can be any int; ping is left untouched on failure.
    const int64_t elapsed = int64_t(now) - echoed;
    if (elapsed < 0 || elapsed > MAX_PING_MS) return false;
    ping = int(elapsed);
    return true;
}

void SendUnreliableEmpty(hxMsgChannel& channel, hxUdpPort& port, int time, int gameInitId) {
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(SERVER_UNREL_EMPTY, 8);
    channel.SendMessage(port, time, msg);
}

void SendUnreliablePing(hxMsgChannel& channel, hxUdpPort& port, int time, int gameInitId, int pingTime) {
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(SERVER_UNREL_PING, 8);
    msg.WriteBits(pingTime, 32);
    channel.SendMessage(port, time, msg);
}

int SendUnreliableGameInit(hxMsgChannel& channel, hxUdpPort& port, int time, int gameInitId, int gameFrame,
                           int gameTime, const hxDict& serverInfo) {
    // What is left of an earlier message goes first: the initialisation must not be cut into it.
    for (int i = 0; i < MAX_MESSAGE_SIZE / FRAGMENT_SIZE + 2 && channel.UnsentFragmentsLeft(); i++) {
        // The loop's bound ends it even if the channel keeps reporting fragments.
        channel.SendNextFragment(port, time);
    }
    hxMessageBuffer out;
    hxBitMsg& msg = out.msg;
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(SERVER_UNREL_GAME_INIT, 8);
    msg.WriteBits(gameFrame, 32);
    msg.WriteBits(gameTime, 32);
    msg.WriteDictDelta(serverInfo, nullptr);
    return channel.SendMessage(port, time, msg);
}
