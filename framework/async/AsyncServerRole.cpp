// The server as the game-facing network interface reaches it.
#include "framework/async/AsyncServer.h"
#include "framework/async/Demo.h"
#include "framework/async/NetworkSystem.h"

namespace {

// The class keeps no state of its own: each answer comes from the global asyncServer or netDemo at
// the moment of the call, so a result held by the caller can go stale as clients come and go.
class hxAsyncServerRole final : public hxNetServerRole {
public:
    bool IsActive() const override { return asyncServer.IsActive(); }
    int GetClientState(int n) const override { return asyncServer.GetClientState(n); }
    // Client(n) can give null, and 0 then stands in for the id. A result of 0 therefore does not
    // by itself prove that the slot holds a client.
    int GetClientId(int n) const override {
        const hxServerClient* client = asyncServer.Client(n);
        return client != nullptr ? client->clientId : 0;
    }
    int GetClientPing(int n) const override { return asyncServer.GetClientPing(n); }
    // A slot without a client reports time 0, just as for the id above.
    int GetClientLastPacketTime(int n) const override {
        const hxServerClient* client = asyncServer.Client(n);
        return client != nullptr ? client->lastPacketTime : 0;
    }
    // Same null rule as the packet time: 0 when Client(n) gives nothing.
    int GetClientLastInputTime(int n) const override {
        const hxServerClient* client = asyncServer.Client(n);
        return client != nullptr ? client->lastInputTime : 0;
    }
    int GetClientOutgoingRate(int n) const override { return asyncServer.GetClientOutgoingRate(n); }
    int GetClientIncomingRate(int n) const override { return asyncServer.GetClientIncomingRate(n); }
    float GetClientIncomingPacketLoss(int n) const override { return asyncServer.GetClientIncomingPacketLoss(n); }
    hxNetAddress GetClientAddress(int n) const override { return asyncServer.GetClientAddress(n); }
    const char* GetClientGUID(int n) const override { return asyncServer.GetClientGUID(n); }
    int GetServerTime() const override { return asyncServer.GetServerTime(); }
    int GetLocalClientNum() const override { return asyncServer.GetLocalClientNum(); }
    hxNetAddress GetServerAddress() const override { return asyncServer.GetServerAddress(); }
    void SendReliableMessage(int n, const hxBitMsg& msg) override { asyncServer.SendReliableMessageToClient(n, msg); }
    void LocalClientSendReliableMessage(const hxBitMsg& msg) override { asyncServer.LocalClientSendReliableMessage(msg); }
    // Both conditions count: a client-side recording gives false, and so does the playback of a
    // server demo.
    bool IsRecordingDemo() const override { return netDemo.State() == DEMO_RECORDING && netDemo.IsServerDemo(); }
    void WriteDemoReliableMessage(const hxBitMsg& msg) override { asyncServer.QueueDemoReliableMessage(msg); }
    int AllocateBot() override { return asyncServer.AllocateBot(); }
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) const override {
        asyncServer.GetPortStatistics(bytesSent, packetsSent, bytesReceived, packetsReceived);
    }
    // An address of type 0 fails before the query side is asked. The check is looked up by the
    // client's address, not by its slot number.
    bool ClientPassedRconCheck(int n) const override {
        const hxNetAddress address = asyncServer.GetClientAddress(n);
        return address.type != hxNetAddressType(0) && asyncServer.Queries().PassedRemoteConsoleCheck(address);
    }
};

// Reachable outside this namespace only as the reference AsyncServerRole() returns, which names
// the same object on every call.
hxAsyncServerRole serverRole;

}  // namespace

hxNetServerRole& AsyncServerRole() { return serverRole; }
