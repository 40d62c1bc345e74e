// The player's network traffic besides its snapshot: the client's prediction think, the impulse
// a client sends as entity event 5 and the server's acknowledgement of it.
#include "baselib/msg/BitMsg.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/GameLocal.h"
#include "matchmod/GameMessages.h"
#include "matchmod/Player.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr int IMPULSE_BITS = 8;

}  // namespace

void hxPlayer::PredictOnClient() {
    // FrameUpdate reads the commands of the server's frame; a client predicts from its own.
    const hxUserCmd* const serverCmds = gameLocal.frameUserCmds;
    gameLocal.frameUserCmds = gameLocal.clientUserCmds;
    FrameUpdate();
    gameLocal.frameUserCmds = serverCmds;
}

bool hxPlayer::HandleServerEvent(int event, int time, const hxBitMsg& constMsg) {
    if (hxEntity::HandleServerEvent(event, time, constMsg)) return true;
    if (event != PLAYER_EVENT_IMPULSE) return false;
    // The reader is the queue's, over this event's payload; reading moves only its position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    // A payload too short for its impulse is the client's fault: it is dropped, not guessed at.
    if (msg.GetRemainingReadBits() < IMPULSE_BITS) return true;
    const int impulse = msg.ReadBits(IMPULSE_BITS);
    impulseFromClient = true;
    PerformImpulse(impulse);
    impulseFromClient = false;
    return true;
}

void hxPlayer::SendEventAck() const {
    if (!gameLocal.isServer || networkSystem == nullptr) return;
    uint8_t buffer[5];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.WriteBits(GAMEMSG_EVENT_ACK, 8);
    msg.WriteBits(gameLocal.frameNum, 32);
    networkSystem->ServerSendReliableMessage(entityNumber, msg, false);
}
