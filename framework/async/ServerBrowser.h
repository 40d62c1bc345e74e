// wzServerScan: the server browser. It runs one scan at a time (the local network, the master's
// list, or the servers the player's friends are on), sends one info query per listed server
// through the client's port, keeps one entry per answering server, and tells the registered
// browser GUIs about every step. Favorites and friends live in "g_favoritesList" and
// "g_friendsList", so they persist with the configuration.
#pragma once

#include "baselib/containers/Dict.h"
#include "sys/NetAddress.h"

#include <cstdint>
#include <vector>

class hxBitMsg;
class wzServerScanGUI;

enum wzScanState : int {
    SCAN_IDLE = 0,
    SCAN_LAN = 2,
    SCAN_INTERNET = 3,
    SCAN_FRIENDS = 4,
};

constexpr int SCAN_MAX_IN_FLIGHT = 32;
constexpr int SCAN_QUERY_TIMEOUT_MS = 999;
constexpr int SCAN_LAN_TIME_MS = 999;
constexpr int SCAN_MASTER_WAIT_MS = 1500;
// One master list names at most this many servers; the rest of a longer list is dropped.
constexpr int SCAN_MAX_MASTER_SERVERS = 4096;
constexpr int SCAN_DEFAULT_PORT = 28004;
constexpr int SCAN_MAX_PLAYERS = 32;

constexpr int FRIEND_GUID_LENGTH = 11;
constexpr int FRIEND_NAME_LENGTH = 63;
constexpr int FRIEND_CLAN_LENGTH = 63;
constexpr int FRIEND_ENTRY_LENGTH = FRIEND_GUID_LENGTH + FRIEND_NAME_LENGTH + FRIEND_CLAN_LENGTH;   // 137
constexpr int FRIENDS_LIST_MAX_LENGTH = 16383;
static_assert(FRIEND_ENTRY_LENGTH == 137);

// One answering server.
struct wzServerEntry {
    struct Player {
        char name[32];
        char clan[32];
        int16_t ping;
        int32_t rate;
        int32_t clientNum;   // the server's slot
    };
    hxNetAddress address{};
    hxDict serverInfo;
    int32_t ping = 0;
    int32_t numPlayers = 0;
    Player players[SCAN_MAX_PLAYERS] = {};
    int32_t OSMask = 0;
    int32_t challenge = 0;   // the scan number it answers
    uint8_t favorite = 0;
    uint8_t dedicated = 0;
    uint8_t tooBig = 0;
};

struct wzFriend {
    char guid[FRIEND_GUID_LENGTH + 1] = {};
    char name[FRIEND_NAME_LENGTH + 1] = {};
    char clan[FRIEND_CLAN_LENGTH + 1] = {};
    hxNetAddress serverAddress{};
    bool online = false;
};

// What the browser asks of the network client; tests put their own in.
class wzScanQueries {
public:
    virtual ~wzScanQueries() = default;
    virtual void SendInfoQuery(const hxNetAddress& address) = 0;
    virtual void BroadcastInfoQuery() = 0;
    virtual void RequestServerList(const char* playerName, const char* clan) = 0;
    virtual void RequestFriends() = 0;
};

class wzServerScan {
public:
    wzServerScan();
    wzServerScan(const wzServerScan&) = delete;
    wzServerScan& operator=(const wzServerScan&) = delete;

    // ---- scans ----
    void StartLANScan();
    void StartInternetScan(const char* playerName, const char* clan);
    void StartFriendsScan();
    void Refresh();
    void CancelScan();
    void RunFrame();
    // One server of the master's list.
    void AddServer(const char* addressText);
    // One info answer; its index in the list, or -1 when it is dropped.
    int AddActiveServer(const wzServerEntry& entry);
    // One friend record of the master's friends reply.
    void AddFriend(const char* guid, const char* name, const char* clan, const char* addressText);

    // ---- favorites ----
    void AddToFavoritesList(int index);
    void RemoveFromFavoritesList(int index);

    // ---- friends ----
    bool AddToFriendsList(int clientNum);
    bool AddToFriendsList(const char* guid, const char* name, const char* clan);
    bool IsAFriend(int clientNum);
    bool RemoveFromFriendsList(int clientNum);
    bool RemoveFromFriendsList(const char* guid);
    void RemoveFriend(int friendIndex);
    void UpdateFriend(const char* guid, const char* name, const char* clan);
    // The GUID of the stored entry; false past the end or for a malformed one (then the list is
    // dumped and cleared).
    bool GetFriendGUID(int friendIndex, char guid[FRIEND_GUID_LENGTH + 1]);
    bool GetFriendFromFriendsList(int friendIndex, wzFriend& out);
    int FriendCount() const;
    void DumpAndClearFriends();
    static bool IsValidGUID(const char* guid);

    // ---- the GUIs ----
    void RegisterGUI(wzServerScanGUI* gui);
    void UnregisterGUI(wzServerScanGUI* gui);
    const std::vector<wzServerScanGUI*>& GUIs() const { return guis; }

    // ---- state ----
    int GetState() const { return state; }
    int GetChallenge() const { return challenge; }
    int NumServers() const { return int(entries.size()); }
    const wzServerEntry* Server(int index) const {
        return index >= 0 && index < NumServers() ? &entries[size_t(index)] : nullptr;
    }
    int NumPending() const { return int(pending.size()); }
    // Sent and not yet answered or timed out.
    int NumInFlight() const;
    int ServersListed() const { return serversListed; }
    int ServersDone() const { return serversDone; }
    int ScanStartTime() const { return scanStartTime; }
    int NumFriends() const { return int(friends.size()); }
    const wzFriend* Friend(int index) const {
        return index >= 0 && index < NumFriends() ? &friends[size_t(index)] : nullptr;
    }

    // The most players a server may have for this machine: the definition's table of clock (GHz)
    // to player count, lowered by 4 from 12 up off the ARB2 renderer, 16 with "developer".
    static int PlayerLimit(const hxDict* table, int64_t clockHz, const char* renderer, bool developer);
    int MachinePlayerLimit() const;

    // Every list emptied and the scan stopped: at the start of a scan and at the network's end.
    void Reset();

    // The elapsed-milliseconds clock; tests put their own in.
    static int (*clock)();
    // The network client by default.
    wzScanQueries* queries;

private:
    struct Query {
        hxNetAddress address;
        int deadline;   // 0 while not yet sent
    };
    void FriendsToGUIs();
    void MarkFriendsOnline(int entryIndex);
    bool ClientSlotChecks(int clientNum, const char* notConnected, const char* invalid, const char* badGuid,
                          const char*& guid);

    int state = SCAN_IDLE;
    int lastScanKind = SCAN_IDLE;
    int challenge = 0;
    std::vector<Query> pending;
    int serversListed = 0;
    int serversDone = 0;
    int masterServersAdded = 0;
    int masterDeadline = 0;
    int scanStartTime = 0;
    std::vector<wzServerEntry> entries;
    std::vector<wzFriend> friends;
    std::vector<wzServerScanGUI*> guis;
};

// The engine's browser, made on first use and never freed (its dictionaries must outlive
// nothing but the base library's string pools, which go first at exit). Tests may point the
// pointer at their own.
wzServerScan& ServerScan();
extern wzServerScan* serverScan;

// The info answer after its command: challenge, protocol, info, players and the OS mask. False
// when the protocol differs (the entry then holds only the challenge).
bool ReadInfoAnswer(hxBitMsg& msg, wzServerEntry& entry, uint32_t& protocol);

// "lanScan", "netScan", "getFriends", "addFriend", "removeFriend", "listServers", "getServers".
void RegisterServerBrowserCommands();

class hxNetBrowserRole;
hxNetBrowserRole& ServerBrowserRole();
