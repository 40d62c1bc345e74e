// What a server and a relay send alike on each peer's channel: a message buffer of the largest
// size, and the unreliable empty, ping and game initialisation messages; and what both take
// alike from a peer: its rate and its ping replies.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "framework/async/MsgChannel.h"

#include <cstdint>

class hxDict;
class hxUdpPort;

class hxMessageBuffer {
public:
    hxMessageBuffer() {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
    }
    hxBitMsg msg;

private:
    uint8_t buffer[MAX_MESSAGE_SIZE];
};

// True when a message sent at lastTime (pulled back when the clock went back) is due again.
bool UnreliableDue(int& lastTime, int now, int delay);

void SendUnreliableEmpty(hxMsgChannel& channel, hxUdpPort& port, int time, int gameInitId);
void SendUnreliablePing(hxMsgChannel& channel, hxUdpPort& port, int time, int gameInitId, int pingTime);
// The message number of the initialisation, as the channel gave it.
int SendUnreliableGameInit(hxMsgChannel& channel, hxUdpPort& port, int time, int gameInitId, int gameFrame,
                           int gameTime, const hxDict& serverInfo);

// The rate a peer's connect asks for, as the slot keeps it: 0 or less takes the server's limit
// (a negative rate would turn the channel's byte allowance into a debt without end).
int PeerRate(int asked, int serverMaxRate);

// The ping in ms from the time a peer echoed; false when it is no time this end can have sent:
// in its future, or further past than the 16 bits a ping is reported in.
bool PingFromReply(int now, int echoed, int& ping);
