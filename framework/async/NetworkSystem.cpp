// The engine's network interface for the game. No server, client, relay or server browser runs
// yet, so their operations give the answer of a role that is not running; the download server
// is switched on and off here.
#include "framework/async/NetworkSystem.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/async/DownloadServer.h"

namespace {

constexpr int MAX_ASYNC_CLIENTS = 32;

class hxNetworkSystemLocal final : public hxNetworkSystem {
public:
    void ClearScannedServerCache() override {
        scannedServer.serverInfo.Clear();
        scannedPlayer.name.SetEmpty();
        scannedPlayer.clan.SetEmpty();
    }
    void ServerSendReliableMessage(int, const hxBitMsg&, bool) override {}
    void RepeaterSendReliableMessage(int, const hxBitMsg&, bool, int) override {}
    void RepeaterRelayReliableMessage(int, const hxBitMsg&, bool, int) override {}
    void ServerSendReliableMessageExcluding(int, const hxBitMsg&, bool) override {}
    int ServerGetClientPing(int) override { return 0; }
    int ServerGetClientTimeSinceLastPacket(int) override { return 0; }
    int ServerGetClientTimeSinceLastInput(int) override { return 0; }
    int ServerGetClientOutgoingRate(int) override { return 0; }
    int ServerGetClientIncomingRate(int) override { return 0; }
    float ServerGetClientIncomingPacketLoss(int) override { return 0.0f; }
    int ServerFindClientByKey(int) override { return -1; }
    int ServerGetTime() override { return 0; }
    int ServerAllocateBot() override { return -1; }
    int RepeaterFindViewerByKey(int) override { return -1; }
    void ClientSendReliableMessage(const hxBitMsg&) override {}
    int ClientGetPrediction() override { return 0; }
    int ClientGetTimeSinceLastPacket() override { return 0; }
    int ClientGetOutgoingRate() override { return 0; }
    int ClientGetIncomingRate() override { return 0; }
    float ClientGetIncomingPacketLoss() override { return 0.0f; }
    const char* GetServerAddress() override { return ""; }
    const char* ServerGetClientAddress(int) override { return ""; }
    bool AddToFriendsList(int) override { return false; }
    bool RemoveFromFriendsList(int) override { return false; }
    void SetLoadingInfo(const char*) override {}
    void UpdateLoadScreenIcons(const char*) override {}
    // Without a server the client's table answers; no client has received any GUID.
    const char* GetClientGUID(int clientNum) override {
        if (clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS) {
            hxLib::commonService->DeveloperWarning("hxNetworkSystem::GetClientGUID() - Invalid clientNum '%d'\n",
                                                   clientNum);
            return nullptr;
        }
        return "";
    }
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) override {
        bytesSent = 0;
        packetsSent = 0;
        bytesReceived = 0;
        packetsReceived = 0;
    }
    int GetNumScannedServers() override { return 0; }
    const hxScannedServer* GetScannedServer(int) override { return nullptr; }
    const hxScannedPlayer* GetScannedServerPlayer(int, int) override { return nullptr; }
    void AddServerFilter(const hxServerFilter&) override {}
    bool RemoveServerFilter(const hxServerFilter&) override { return false; }
    void UpdateServerFilter(const hxServerFilter&, bool) override {}
    bool IsServerFilterActive(const hxServerFilter&) override { return false; }
    bool SetDownloadServerActive(bool on) override {
        if (on) downloadServer.Start();
        else downloadServer.Shutdown();
        return downloadServer.IsActive();
    }
    void SetServerInfoDict(const hxDict&) override {}
    void RepeaterSetInfoDict(const hxDict&) override {}
    const char* GetViewerGUID(int) override {
        hxLib::commonService->DeveloperWarning("hxNetworkSystem::GetViewerGUID() - repeater isn't active\n");
        return nullptr;
    }

private:
    hxScannedServer scannedServer{};
    hxScannedPlayer scannedPlayer;
};

hxNetworkSystemLocal networkSystemLocal;

}  // namespace

hxNetworkSystem* networkSystem = &networkSystemLocal;
