// Network roles for tests of the game-facing network interface: a server with 32 slots whose
// state, figures and reliable traffic the test sets and reads, a client and a relay likewise.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "framework/async/NetworkSystem.h"

#include <string>
#include <utility>
#include <vector>

// The bytes of a message from its start.
inline std::string MsgBytes(const hxBitMsg& msg) {
    // The length comes from curSize, so zero bytes inside a message are kept. The result is a copy
    // and stays valid after the message's buffer is reused.
    return std::string(reinterpret_cast<const char*>(msg.readData), size_t(msg.curSize));
}

// The getters read the public fields at each call, so a test can change a field in mid-run and the
// next query sees it. Outgoing messages are copied into separate lists by route: to a slot, to the
// demo, or from the local client.
class hxFakeServerRole final : public hxNetServerRole {
public:
    struct Slot {
        int state = 0;
        int clientId = 0;
        int ping = 0;
        int lastPacketTime = 0;
        int lastInputTime = 0;
        int outgoingRate = 0;
        int incomingRate = 0;
        float loss = 0.0f;
        hxNetAddress address{};
        std::string guid;
    };
    bool active = true;
    // The getters index this without a check, so the code under test must pass 0 to 31.
    Slot slots[32];
    int serverTime = 0;
    int localClient = -1;
    hxNetAddress serverAddress{};
    bool recordingDemo = false;
    int freeBotSlot = -1;
    std::vector<std::pair<int, std::string>> sent;   // slot, bytes
    std::vector<std::string> demo;
    std::vector<std::string> local;

    bool IsActive() const override { return active; }
    int GetClientState(int c) const override { return slots[c].state; }
    int GetClientId(int c) const override { return slots[c].clientId; }
    int GetClientPing(int c) const override { return slots[c].ping; }
    int GetClientLastPacketTime(int c) const override { return slots[c].lastPacketTime; }
    int GetClientLastInputTime(int c) const override { return slots[c].lastInputTime; }
    int GetClientOutgoingRate(int c) const override { return slots[c].outgoingRate; }
    int GetClientIncomingRate(int c) const override { return slots[c].incomingRate; }
    float GetClientIncomingPacketLoss(int c) const override { return slots[c].loss; }
    hxNetAddress GetClientAddress(int c) const override { return slots[c].address; }
    // Points into the slot's own string, so it is valid until the test changes that guid.
    const char* GetClientGUID(int c) const override { return slots[c].guid.c_str(); }
    int GetServerTime() const override { return serverTime; }
    int GetLocalClientNum() const override { return localClient; }
    hxNetAddress GetServerAddress() const override { return serverAddress; }
    // The slot number is recorded as given, without a range check, so a number outside the slots
    // shows up in the list too.
    void SendReliableMessage(int c, const hxBitMsg& msg) override { sent.emplace_back(c, MsgBytes(msg)); }
    void LocalClientSendReliableMessage(const hxBitMsg& msg) override { local.push_back(MsgBytes(msg)); }
    bool IsRecordingDemo() const override { return recordingDemo; }
    void WriteDemoReliableMessage(const hxBitMsg& msg) override { demo.push_back(MsgBytes(msg)); }
    // Hands out the same number until the test changes the field; no slot is marked as taken.
    int AllocateBot() override { return freeBotSlot; }
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) const override {
        // Four different values, so that a caller that mixes up the order of the results is
        // noticed.
        bytesSent = 1;
        packetsSent = 2;
        bytesReceived = 3;
        packetsReceived = 4;
    }
};

// The connection flags and the loss figures are set by the test, while prediction, packet age and
// rates are fixed numbers that differ from each other, so a mixed-up query shows.
class hxFakeClientRole final : public hxNetClientRole {
public:
    bool active = true;
    bool connected = false;
    bool inGame = false;
    bool queueFull = false;
    float received = 0.0f;
    float dropped = 0.0f;
    hxNetAddress serverAddress{};
    std::vector<std::string> sent;
    hxDict serverInfo;

    bool IsActive() const override { return active; }
    bool IsConnected() const override { return connected; }
    bool IsInGame() const override { return inGame; }
    int GetPrediction() const override { return 40; }
    int GetTimeSinceLastPacket() const override { return 17; }
    int GetOutgoingRate() const override { return 900; }
    int GetIncomingRate() const override { return 1800; }
    float GetIncomingReceived() const override { return received; }
    float GetIncomingDropped() const override { return dropped; }
    hxNetAddress GetServerAddress() const override { return serverAddress; }
    bool SendReliableMessage(const hxBitMsg& msg) override {
        // A refused message is not recorded, so the sent list holds just those for which the
        // caller was told true.
        if (queueFull) return false;
        sent.push_back(MsgBytes(msg));
        return true;
    }
    const char* GetClientGUID(int) const override { return "CLIENTGUID"; }
    void GetPortStatistics(int& a, int& b, int& c, int& d) const override { a = b = c = d = 9; }
    void SetServerInfoDict(const hxDict& info) override { serverInfo = info; }
};

class hxFakeRelayRole final : public hxNetRelayRole {
public:
    bool active = true;
    std::vector<int> viewerStates;
    std::vector<std::pair<int, std::string>> sent;
    std::vector<std::string> relayed;

    bool IsActive() const override { return active; }
    // The number of viewers is the length of the state list, so a test adds a viewer by pushing
    // its state.
    int GetNumViewers() const override { return int(viewerStates.size()); }
    int GetViewerState(int v) const override { return viewerStates[size_t(v)]; }
    // The id differs from the index, viewer 2 having id 102, so code that confuses the two gives a
    // visibly wrong number.
    int GetViewerId(int v) const override { return 100 + v; }
    // Viewer 0 has no GUID, which makes callers meet the null case; the others share one text.
    const char* GetViewerGUID(int v) const override { return v == 0 ? nullptr : "VIEWER"; }
    void SendReliableMessage(int v, const hxBitMsg& msg) override { sent.emplace_back(v, MsgBytes(msg)); }
    void QueueServerReliableMessage(const hxBitMsg& msg) override { relayed.push_back(MsgBytes(msg)); }
    void SetInfoDict(const hxDict&) override {}
};

// Installs the roles for a scope and takes them away again.
class hxScopedNetworkRoles {
public:
    // The old roles are copied before the body overwrites them. A role left out becomes null, even
    // if one was installed before. The roles are not owned and must outlive this object.
    explicit hxScopedNetworkRoles(hxNetServerRole* server, hxNetClientRole* client = nullptr,
                                  hxNetRelayRole* relay = nullptr, hxNetBrowserRole* browser = nullptr)
        : saved(networkRoles) {
        networkRoles.server = server;
        networkRoles.client = client;
        networkRoles.relay = relay;
        networkRoles.browser = browser;
    }
    // Puts back what was there at construction and not an empty set, so scopes can nest as long as
    // the inner one ends first.
    ~hxScopedNetworkRoles() { networkRoles = saved; }

private:
    hxNetworkRoles saved;
};
