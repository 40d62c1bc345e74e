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
};

// The engine's one object; in the game module, the pointer copied from the import record.
extern hxNetworkSystem* networkSystem;
