// What a server and a relay send alike on each peer's channel: a message buffer of the largest
// size, and the unreliable empty, ping and game initialisation messages.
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
