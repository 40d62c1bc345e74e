// A network interface for the game's tests: no role runs, and what the game sends or hands to
// the engine is recorded (reliable messages as their bytes, with their target).
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/msg/BitMsg.h"
#include "framework/async/NetworkSystem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Plays the network system towards the game: calls that send or hand over data are stored, and
// queries answer from public fields the test sets or from fixed values. All reliable messages pass
// through Record, which copies their bytes into one list, so their order across the different send
// calls is kept. Loading texts, icons, info dictionaries and filter switches have stores of their
// own. Nothing reaches a network, and a test reads the fields directly after running the game
// code.
class hxRecordingNetworkSystem final : public hxNetworkSystem {
public:
    // The kind is also "relay" or "excluding" for those two send calls. An "excluding" entry keeps
    // the client number passed to the call, not a list of those reached.
    struct Sent {
        std::string kind;   // "server", "repeater", "client"
        int target;         // client or viewer, -1 for all
        std::vector<uint8_t> bytes;
        int client = -1;    // the client a message to viewers is tagged with
    };
    std::vector<Sent> sent;
    hxDict serverInfo;       // as last handed over by SetServerInfoDict
    hxDict repeaterInfo;     // as last handed over by RepeaterSetInfoDict
    int serverInfoCalls = 0;
    int serverTime = 0;      // what ServerGetTime answers
    // Searched from the front, so with a key listed twice the first client wins.
    std::vector<std::pair<int, int>> clientsByKey;   // (network key, client number) ServerFindClientByKey knows
    std::vector<std::string> loadingInfo;
    // Icons and texts for the loading screen, in the order they came, icons marked "icon:".
    std::vector<std::string> loadingScreen;

    // Empties the records and the client GUIDs. What the test set up elsewhere stays, such as
    // serverTime, clientsByKey and scannedServers, and so does filterUpdates.
    void Clear() {
        sent.clear();
        serverInfo.Clear();
        repeaterInfo.Clear();
        serverInfoCalls = 0;
        loadingInfo.clear();
        loadingScreen.clear();
        for (std::string& guid : clientGuids) guid.clear();
    }

    void ClearScannedServerCache() override {}
    void ServerSendReliableMessage(int clientNum, const hxBitMsg& msg, bool) override { Record("server", clientNum, msg); }
    void RepeaterSendReliableMessage(int viewer, const hxBitMsg& msg, bool, int clientNum) override {
        // The viewer is the target and the client goes in the tag: a message to viewer 2 about
        // client 5 is stored with target 2 and client 5.
        Record("repeater", viewer, msg, clientNum);
    }
    void RepeaterRelayReliableMessage(int clientNum, const hxBitMsg& msg, bool, int) override {
        // The last argument is not recorded, and the entry's client stays -1.
        Record("relay", clientNum, msg);
    }
    void ServerSendReliableMessageExcluding(int clientNum, const hxBitMsg& msg, bool) override {
        Record("excluding", clientNum, msg);
    }
    int ServerGetClientPing(int) override { return 0; }
    int ServerGetClientTimeSinceLastPacket(int) override { return 0; }
    int ServerGetClientTimeSinceLastInput(int) override { return 0; }
    int ServerGetClientOutgoingRate(int) override { return 0; }
    int ServerGetClientIncomingRate(int) override { return 0; }
    float ServerGetClientIncomingPacketLoss(int) override { return 0.0f; }
    int ServerFindClientByKey(int key) override {
        for (const auto& [known, client] : clientsByKey) {
            if (known == key) return client;
        }
        // -1 stands for no match here, as it does for the bot and viewer calls, so client 0
        // remains a valid answer.
        return -1;
    }
    int ServerGetTime() override { return serverTime; }
    int ServerAllocateBot() override { return -1; }
    int RepeaterFindViewerByKey(int) override { return -1; }
    void ClientSendReliableMessage(const hxBitMsg& msg) override { Record("client", -1, msg); }
    int ClientGetPrediction() override { return 0; }
    int ClientGetTimeSinceLastPacket() override { return timeSinceLastPacket; }
    int timeSinceLastPacket = 0;
    int ClientGetOutgoingRate() override { return 0; }
    int ClientGetIncomingRate() override { return 0; }
    float ClientGetIncomingPacketLoss() override { return 0.0f; }
    const char* GetServerAddress() override { return ""; }
    const char* ServerGetClientAddress(int clientNum) override {
        // Accepts 0 to 31, the size of the array; -1 or 32 gives an empty string. The pointer
        // lasts until the test changes that entry.
        return clientNum >= 0 && clientNum < 32 ? clientAddresses[clientNum].c_str() : "";
    }
    std::string clientAddresses[32];
    bool AddToFriendsList(int) override { return false; }
    bool RemoveFromFriendsList(int) override { return false; }
    void SetLoadingInfo(const char* text) override {
        // Null is stored as an empty string, since a std::string can't be built from null. The
        // text goes into both lists, so loadingInfo has the texts alone and loadingScreen shows
        // their order among the icons.
        loadingInfo.emplace_back(text != nullptr ? text : "");
        loadingScreen.push_back(loadingInfo.back());
    }
    void UpdateLoadScreenIcons(const char* icon) override {
        loadingScreen.push_back(std::string("icon:") + (icon != nullptr ? icon : ""));
    }
    const char* GetClientGUID(int clientNum) override {
        return clientNum >= 0 && clientNum < 32 ? clientGuids[clientNum].c_str() : "";
    }
    std::string clientGuids[32];
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) override {
        // All four outputs are written, so the caller never reads uninitialised counters.
        bytesSent = packetsSent = bytesReceived = packetsReceived = 0;
    }
    // The server browser's list as the test fills it, and the filter switches asked for.
    std::vector<hxScannedServer> scannedServers;
    std::vector<std::pair<std::string, bool>> filterUpdates;   // label, activate
    int GetNumScannedServers() override { return static_cast<int>(scannedServers.size()); }
    const hxScannedServer* GetScannedServer(int index) override {
        // Points into the vector, so adding or removing servers can invalidate it. An index out of
        // range gives null.
        return index >= 0 && index < GetNumScannedServers() ? &scannedServers[static_cast<size_t>(index)] : nullptr;
    }
    const hxScannedPlayer* GetScannedServerPlayer(int, int) override { return nullptr; }
    void AddServerFilter(const hxServerFilter&) override {}
    bool RemoveServerFilter(const hxServerFilter&) override { return false; }
    void UpdateServerFilter(const hxServerFilter& filter, bool activate) override {
        // Only the label and the switch are kept, and a null label becomes an empty string.
        filterUpdates.emplace_back(filter.label != nullptr ? filter.label : "", activate);
    }
    bool IsServerFilterActive(const hxServerFilter&) override { return false; }
    bool SetDownloadServerActive(bool) override { return false; }
    void SetServerInfoDict(const hxDict& info) override {
        serverInfo = info;
        // The count shows a repeated handover that the dictionary alone would hide when its
        // content is the same.
        serverInfoCalls++;
    }
    void RepeaterSetInfoDict(const hxDict& info) override { repeaterInfo = info; }
    // Null, unlike GetClientGUID, which gives an empty string when it has no GUID.
    const char* GetViewerGUID(int) override { return nullptr; }
    bool ServerClientPassedRconCheck(int clientNum) override {
        return clientNum >= 0 && clientNum < 32 && rconPassed[clientNum];
    }
    bool rconPassed[32] = {};

private:
    void Record(const char* kind, int target, const hxBitMsg& msg, int clientNum = -1) {
        // A message set up only for reading has no writeData, so its bytes come from readData
        // instead.
        const uint8_t* data = msg.writeData != nullptr ? msg.writeData : msg.readData;
        // Copies curSize bytes, so the game may reuse its message buffer as soon as the call
        // returns.
        sent.push_back({kind, target, std::vector<uint8_t>(data, data + msg.curSize), clientNum});
    }
};
