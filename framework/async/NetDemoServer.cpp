// The server's part in network demos: the block a server demo starts from, written so that a
// client's playback reads it as its own state (a viewer in record 32), and the reliable copies
// that record 32's channel carries into the demo.
#include "framework/async/AsyncServer.h"

#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"

void hxAsyncServer::WriteDemoState(hxFile* file) {
    hxNetAddress address{};
    address.type = HX_ADDRESS_IP;
    address.ip[0] = 127;
    address.ip[3] = 1;
    address.port = SERVER_FIRST_PORT;

    file->WriteInt(int32_t(declChecksum));
    file->WriteInt(gameTime);   // the client's real time
    file->WriteInt(0);          // client identifier
    file->WriteInt(DEMO_CLIENT);
    file->WriteInt(0);          // prediction offset
    file->WriteInt(gameTime);   // connection time
    file->WriteInt(int32_t(address.type));
    for (uint8_t octet : address.ip) file->WriteUnsignedChar(octet);
    file->WriteUnsignedShort(address.port);
    file->WriteInt(serverId);
    file->WriteInt(0);   // challenge
    file->WriteInt(1);   // last incoming sequence
    file->WriteInt(1);   // snapshot sequence
    file->WriteInt(gameFrame);
    file->WriteInt(gameTime);
    file->WriteInt(gameInitId);
    file->WriteInt(gameFrame);
    file->WriteInt(gameTime);
    file->WriteInt(gameTimeResidual);

    hxServerClient& record = clients[DEMO_CLIENT];
    record.snapshotSequence = 1;
    record.lastSnapshotTime = 0;
    record.lastSnapshotFrame = gameFrame;
    record.channel.Init(address, serverId);
    record.channel.WriteState(file);
}

void hxAsyncServer::QueueDemoReliableMessage(const hxBitMsg& msg) {
    // A full queue loses the copy, not the match.
    clients[DEMO_CLIENT].channel.SendReliableMessage(msg);
}
