// hxNetworkSystem: the network interface the engine hands to the game module (the sixth word of
// the import record). It forwards to whichever network role runs in the process and answers
// fixed values when none applies. Both deliverables include this one declaration: the order of
// its virtual operations is part of the contract between them.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/text/Str.h"
#include "sys/NetAddress.h"

#include <cstdint>

class hxBitMsg;

// A server-browser filter as the game builds it; the browser keeps copies by value. Two records
// are the same filter when their kinds are equal and their labels compare equal with case.
struct hxServerFilter {
    int32_t kind;                         // column 0-10
    int (*compare)(int entryA, int entryB);   // orders the list; may be null
    bool (*excludes)(int entry);          // true hides the entry; may be null
    const char* label;
};

// One server of the browser's list, copied out for the caller.
struct hxScannedServer {
    hxNetAddress address;
    hxDict serverInfo;
    int32_t ping = 0;
    int32_t numPlayers = 0;
    int32_t OSMask = 0;
    uint8_t flags[3] = {0, 0, 0};
};

// One player of a scanned server.
struct hxScannedPlayer {
    hxStr name;   // at most 31 characters
    hxStr clan;   // at most 31 characters
    int16_t ping = 0;
    int32_t rate = 0;
};

class hxNetworkSystem {
public:
    virtual ~hxNetworkSystem() = default;

    virtual void ClearScannedServerCache() = 0;
    virtual void ServerSendReliableMessage(int clientNum, const hxBitMsg& msg, bool inhibitRepeater) = 0;
    virtual void RepeaterSendReliableMessage(int viewer, const hxBitMsg& msg, bool raw, int clientNum) = 0;
    virtual void RepeaterRelayReliableMessage(int clientNum, const hxBitMsg& msg, bool raw, int viewer) = 0;
    virtual void ServerSendReliableMessageExcluding(int clientNum, const hxBitMsg& msg, bool inhibitRepeater) = 0;
    virtual int ServerGetClientPing(int clientNum) = 0;
    virtual int ServerGetClientTimeSinceLastPacket(int clientNum) = 0;
    virtual int ServerGetClientTimeSinceLastInput(int clientNum) = 0;
    virtual int ServerGetClientOutgoingRate(int clientNum) = 0;
    virtual int ServerGetClientIncomingRate(int clientNum) = 0;
    virtual float ServerGetClientIncomingPacketLoss(int clientNum) = 0;
    virtual int ServerFindClientByKey(int key) = 0;
    virtual int ServerGetTime() = 0;
    virtual int ServerAllocateBot() = 0;
    virtual int RepeaterFindViewerByKey(int key) = 0;
    virtual void ClientSendReliableMessage(const hxBitMsg& msg) = 0;
    virtual int ClientGetPrediction() = 0;
    virtual int ClientGetTimeSinceLastPacket() = 0;
    virtual int ClientGetOutgoingRate() = 0;
    virtual int ClientGetIncomingRate() = 0;
    virtual float ClientGetIncomingPacketLoss() = 0;
    virtual const char* GetServerAddress() = 0;
    virtual const char* ServerGetClientAddress(int clientNum) = 0;
    virtual bool AddToFriendsList(int clientNum) = 0;
    virtual bool RemoveFromFriendsList(int clientNum) = 0;
    virtual void SetLoadingInfo(const char* text) = 0;
    virtual void UpdateLoadScreenIcons(const char* icon) = 0;
    virtual const char* GetClientGUID(int clientNum) = 0;
    virtual void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) = 0;
    virtual int GetNumScannedServers() = 0;
    virtual const hxScannedServer* GetScannedServer(int index) = 0;
    virtual const hxScannedPlayer* GetScannedServerPlayer(int serverIndex, int playerIndex) = 0;
    virtual void AddServerFilter(const hxServerFilter& filter) = 0;
    virtual bool RemoveServerFilter(const hxServerFilter& filter) = 0;
    virtual void UpdateServerFilter(const hxServerFilter& filter, bool activate) = 0;
    virtual bool IsServerFilterActive(const hxServerFilter& filter) = 0;
    virtual bool SetDownloadServerActive(bool active) = 0;
    virtual void SetServerInfoDict(const hxDict& serverInfo) = 0;
    virtual void RepeaterSetInfoDict(const hxDict& info) = 0;
    virtual const char* GetViewerGUID(int viewer) = 0;
    // Whether the client's address passed "verifyRconPass" (the remote-console password).
    virtual bool ServerClientPassedRconCheck(int) { return false; }
};

// The engine's one object; in the game module, the pointer copied from the import record.
extern hxNetworkSystem* networkSystem;

// ---- The roles behind the interface (engine side only) ------------------------------------------
// Each network role that runs in the program offers the interface what it needs through one of
// these; a role that does not exist, or is not running, leaves the interface's answers at their
// not-available values. Slot and viewer states are numbered 0 free, 1 zombie, 2 waiting for the
// pure check, 3 connected, 4 in game; client numbers passed in are always 0-31.
class hxNetServerRole {
public:
    virtual ~hxNetServerRole() = default;
    virtual bool IsActive() const = 0;
    virtual int GetClientState(int clientNum) const = 0;
    virtual int GetClientId(int clientNum) const = 0;
    virtual int GetClientPing(int clientNum) const = 0;
    virtual int GetClientLastPacketTime(int clientNum) const = 0;
    virtual int GetClientLastInputTime(int clientNum) const = 0;
    virtual int GetClientOutgoingRate(int clientNum) const = 0;
    virtual int GetClientIncomingRate(int clientNum) const = 0;
    virtual float GetClientIncomingPacketLoss(int clientNum) const = 0;
    virtual hxNetAddress GetClientAddress(int clientNum) const = 0;
    virtual const char* GetClientGUID(int clientNum) const = 0;
    virtual int GetServerTime() const = 0;
    // -1 on a dedicated server.
    virtual int GetLocalClientNum() const = 0;
    virtual hxNetAddress GetServerAddress() const = 0;
    // Queues the bytes on the slot's reliable channel; a full queue is emptied and the client
    // dropped with "#str_107136".
    virtual void SendReliableMessage(int clientNum, const hxBitMsg& msg) = 0;
    // Hands the message to the game as the local client's reliable message.
    virtual void LocalClientSendReliableMessage(const hxBitMsg& msg) = 0;
    virtual bool IsRecordingDemo() const = 0;
    virtual void WriteDemoReliableMessage(const hxBitMsg& msg) = 0;
    // The slot number, or -1 when every slot is taken.
    virtual int AllocateBot() = 0;
    virtual void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived,
                                   int& packetsReceived) const = 0;
    // Whether the client's address passed "verifyRconPass".
    virtual bool ClientPassedRconCheck(int) const { return false; }
};

class hxNetClientRole {
public:
    virtual ~hxNetClientRole() = default;
    // It has a server address and a connection attempt or a connection.
    virtual bool IsActive() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsInGame() const = 0;
    virtual int GetPrediction() const = 0;
    virtual int GetTimeSinceLastPacket() const = 0;
    virtual int GetOutgoingRate() const = 0;
    virtual int GetIncomingRate() const = 0;
    // The channel's packet counts, which fade over time: whole numbers would cut a faded drop to none.
    virtual float GetIncomingReceived() const = 0;
    virtual float GetIncomingDropped() const = 0;
    virtual hxNetAddress GetServerAddress() const = 0;
    // False when the reliable queue refused the bytes.
    virtual bool SendReliableMessage(const hxBitMsg& msg) = 0;
    // From the table of 32 GUIDs the server sent.
    virtual const char* GetClientGUID(int clientNum) const = 0;
    virtual void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived,
                                   int& packetsReceived) const = 0;
    // Handed on to the session.
    virtual void SetServerInfoDict(const hxDict& serverInfo) = 0;
};

class hxNetRelayRole {
public:
    virtual ~hxNetRelayRole() = default;
    virtual bool IsActive() const = 0;
    virtual int GetNumViewers() const = 0;
    virtual int GetViewerState(int viewer) const = 0;
    virtual int GetViewerId(int viewer) const = 0;
    // Null when the slot has no record.
    virtual const char* GetViewerGUID(int viewer) const = 0;
    // As the server's: a full queue is emptied and the viewer dropped with "#str_107136".
    virtual void SendReliableMessage(int viewer, const hxBitMsg& msg) = 0;
    // A server message's relay copy, for the viewers.
    virtual void QueueServerReliableMessage(const hxBitMsg& msg) = 0;
    virtual void SetInfoDict(const hxDict& info) = 0;
};

class hxNetBrowserRole {
public:
    virtual ~hxNetBrowserRole() = default;
    virtual bool AddToFriendsList(int clientNum) = 0;
    virtual bool RemoveFromFriendsList(int clientNum) = 0;
    virtual int GetNumServers() const = 0;
    virtual bool GetServer(int index, hxScannedServer& out) const = 0;
    virtual bool GetServerPlayer(int serverIndex, int playerIndex, hxScannedPlayer& out) const = 0;
    virtual void AddFilter(const hxServerFilter& filter) = 0;
    virtual bool RemoveFilter(const hxServerFilter& filter) = 0;
    virtual void UpdateFilter(const hxServerFilter& filter, bool activate) = 0;
    virtual bool IsFilterActive(const hxServerFilter& filter) const = 0;
};

struct hxNetworkRoles {
    hxNetServerRole* server = nullptr;
    hxNetClientRole* client = nullptr;
    hxNetRelayRole* relay = nullptr;
    hxNetBrowserRole* browser = nullptr;
};

extern hxNetworkRoles networkRoles;
