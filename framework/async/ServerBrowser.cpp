// The server browser: scans, the queries in flight, the entries, favorites and friends.
#include "framework/async/ServerBrowser.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/PrintableText.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/NetworkSystem.h"
#include "framework/async/ServerBrowserLists.h"
#include "matchmod/Game.h"
#include "sys/Net.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

hxCVar g_favoritesList("g_favoritesList", "", CVF_SYSTEM | CVF_ARCHIVE, "Favorites List");
hxCVar g_friendsList("g_friendsList", "", CVF_SYSTEM | CVF_ARCHIVE, "Friends List");

namespace {

constexpr const char* FRIENDS_DUMP_FILE = "friends_dump.txt";
// The base64 alphabet with its padding sign; IsValidGUID accepts no other character.
constexpr const char* GUID_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Dereferences the service pointer unchecked, so nothing here that logs may run before
// commonService is set.
hxCommon& Common() { return *hxLib::commonService; }
bool Developer() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("developer"); }

// The address as "%i.%i.%i.%i:%i", whatever its type: favorites are stored that way.
std::string OctetText(const hxNetAddress& a) {
    // A dotted address with a five-digit port takes 21 characters, which leaves room for the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof(text), "%i.%i.%i.%i:%i", a.ip[0], a.ip[1], a.ip[2], a.ip[3], a.port);
    return text;
}

std::string FavoriteText(const hxNetAddress& a) { return "[" + OctetText(a) + "]"; }

// Compares the four octets and the port and leaves the address type out, so a LAN answer and a
// listed address count as one server when the numbers agree.
bool SameAddress(const hxNetAddress& a, const hxNetAddress& b) {
    return std::memcmp(a.ip, b.ip, 4) == 0 && a.port == b.port;
}

// Case-blind search; the position or -1.
int FindNoCase(const char* text, const char* needle) {
    return hxStr::FindText(text, needle, false, 0);
}

// Port 0 means the text named no port and is replaced by the default. Without that the stored
// address would not equal the one the server answers from, and SameAddress would fail.
bool ParseServerAddress(const char* text, hxNetAddress& out) {
    if (!Sys_TextToAddress(text, out, true)) return false;
    if (out.port == 0) out.port = SCAN_DEFAULT_PORT;
    return true;
}

// Connects the scan to the real client. wzServerScan sends queries through the wzScanQueries
// interface alone, so another implementation can take this one's place without changes to the scan
// logic.
class hxClientQueries final : public wzScanQueries {
public:
    void SendInfoQuery(const hxNetAddress& address) override { asyncClient.GetServerInfo(address, false); }
    void BroadcastInfoQuery() override { asyncClient.GetLANServers(); }
    void RequestServerList(const char* playerName, const char* clan) override {
        asyncClient.GetNETServers(playerName, clan);
    }
    void RequestFriends() override { asyncClient.GetFriends(); }
};

hxClientQueries clientQueries;

int DefaultClock() { return Sys_ElapsedMs(); }

}  // namespace

// Every time the scan reads comes through this pointer, so replacing it moves deadlines, pings and
// scan length to another clock together.
int (*wzServerScan::clock)() = DefaultClock;

wzServerScan* serverScan = nullptr;

// Creates the scan on the first call and keeps it. The console commands and the browser role both
// come through here, so they share one list of entries and friends.
wzServerScan& ServerScan() {
    if (serverScan == nullptr) serverScan = new wzServerScan;
    return *serverScan;
}

// The scan does not own the query object; clientQueries has static storage and stays valid for as
// long as the scan uses it.
wzServerScan::wzServerScan() : queries(&clientQueries) {}

// ---- scans ----

void wzServerScan::Reset() {
    pending.clear();
    serversListed = 0;
    serversDone = 0;
    masterServersAdded = 0;
    state = SCAN_IDLE;
    masterDeadline = 0;
    scanStartTime = 0;
    entries.clear();
    friends.clear();
}

// A LAN scan sends one broadcast and has no list of queries. Servers appear as they answer, and
// RunFrame ends the scan by time.
void wzServerScan::StartLANScan() {
    Reset();
    // A new number for each scan lets AddActiveServer refuse late answers to an earlier one. Reset
    // has to come before the state is set, because it puts the state back to idle.
    challenge++;
    state = lastScanKind = SCAN_LAN;
    scanStartTime = clock();
    queries->BroadcastInfoQuery();
    for (wzServerScanGUI* gui : guis) gui->StartScan(false);
}

void wzServerScan::StartInternetScan(const char* playerName, const char* clan) {
    Reset();
    challenge++;
    // Until the master answers, pending is empty, and this deadline is what keeps RunFrame from
    // declaring the scan complete on its first pass.
    masterDeadline = clock() + SCAN_MASTER_WAIT_MS;
    queries->RequestServerList(playerName != nullptr ? playerName : "", clan != nullptr ? clan : "");
    scanStartTime = clock();
    // Room for 200 entries avoids repeated reallocation while answers arrive; it is not a limit.
    entries.reserve(200);
    state = lastScanKind = SCAN_INTERNET;
    for (wzServerScanGUI* gui : guis) gui->StartScan(false);
}

// Loads the saved friends and shows them before asking the master, because AddFriend accepts only
// GUIDs already present in friends. Servers are queried later, once the master says where each
// friend plays.
void wzServerScan::StartFriendsScan() {
    Reset();
    challenge++;
    state = lastScanKind = SCAN_FRIENDS;
    masterDeadline = scanStartTime = clock();
    masterDeadline += SCAN_MASTER_WAIT_MS;
    for (wzServerScanGUI* gui : guis) gui->StartScan(false);
    // Counted once before the loop, since a malformed record makes GetFriendFromFriendsList clear
    // the cvar while the loop is running.
    const int count = FriendCount();
    for (int i = 0; i < count; i++) {
        wzFriend one;
        // A malformed entry dumps and clears the list: stop there.
        if (!GetFriendFromFriendsList(i, one)) break;
        friends.push_back(one);
        for (wzServerScanGUI* gui : guis) gui->AddFriendRow(NumFriends() - 1);
    }
    queries->RequestFriends();
}

// LAN and friends scans start over. An internet scan that has entries does not ask the master
// again: it queries the servers it already knows, so with three entries pending gets three unsent
// queries, serversListed is 3 and serversDone goes back to 0.
void wzServerScan::Refresh() {
    pending.clear();
    serversListed = NumServers();
    if (lastScanKind == SCAN_LAN) {
        StartLANScan();
        return;
    }
    if (lastScanKind == SCAN_FRIENDS) {
        StartFriendsScan();
        return;
    }
    if (lastScanKind == SCAN_INTERNET && entries.empty()) {
        StartInternetScan("", "");
        return;
    }
    serversDone = 0;
    // The addresses must be copied out before entries is cleared below. Deadline 0 marks each
    // query as not yet sent.
    for (const wzServerEntry& entry : entries) pending.push_back({entry.address, 0});
    const size_t old = entries.size();
    entries.clear();
    entries.reserve(std::max<size_t>(old, 200));
    state = lastScanKind;
    challenge++;
    scanStartTime = clock();
    // True tells the GUIs that known servers are being asked again; the scans that start from
    // nothing pass false.
    for (wzServerScanGUI* gui : guis) gui->StartScan(true);
}

// Drops the waiting queries but keeps the entries found so far, so the list can still be shown.
// Answers that arrive afterwards are refused, because the state is idle.
void wzServerScan::CancelScan() {
    state = SCAN_IDLE;
    masterDeadline = 0;
    scanStartTime = 0;
    pending.clear();
    for (wzServerScanGUI* gui : guis) gui->RefreshComplete();
}

int wzServerScan::NumInFlight() const {
    int count = 0;
    // A deadline other than 0 means the query has been sent. Sent queries stay within the first
    // SCAN_MAX_IN_FLIGHT places, since new ones join at the end and removal only moves the rest
    // forward.
    for (const Query& q : pending) count += q.deadline != 0 ? 1 : 0;
    return count;
}

// Drives the scan and has to be called regularly: it sends queries, times them out and notices the
// end. Answers come in between calls through AddActiveServer, which removes the matching query and
// so makes room for the next one.
void wzServerScan::RunFrame() {
    if (state == SCAN_IDLE) return;
    const int now = clock();
    if (state == SCAN_INTERNET || state == SCAN_FRIENDS) {
        // The front of pending is the sending window. After an erase i stays where it is, because
        // the next query has slid into that place. If the first of three has expired, the second
        // moves to place 0 and is looked at in the same pass.
        for (size_t i = 0; i < size_t(SCAN_MAX_IN_FLIGHT) && i < pending.size();) {
            Query& q = pending[i];
            // A query is still waiting at the exact millisecond of its deadline and expires one
            // later.
            if (q.deadline != 0 && q.deadline < now) {
                pending.erase(pending.begin() + std::ptrdiff_t(i));
                // A server that did not answer counts as done too, so progress can reach the
                // number listed.
                serversDone++;
                continue;
            }
            if (q.deadline == 0) {
                queries->SendInfoQuery(q.address);
                // The deadline also records the sending time: AddActiveServer subtracts the same
                // timeout to work out the ping, so both places must use one constant.
                q.deadline = now + SCAN_QUERY_TIMEOUT_MS;
                const std::string text = Sys_AddressToText(q.address);
                for (wzServerScanGUI* gui : guis) gui->Scanning(text.c_str());
            }
            i++;
        }
        // Both conditions are needed. An empty list alone may only mean that the master has not
        // named a server yet, and a passed deadline alone may leave queries unanswered.
        if (pending.empty() && masterDeadline < now) {
            state = SCAN_IDLE;
            for (wzServerScanGUI* gui : guis) gui->RefreshComplete();
        }
        return;
    }
    // No query is tracked on a LAN scan, so elapsed time is the one sign that it is over.
    if (state == SCAN_LAN && scanStartTime + SCAN_LAN_TIME_MS < now) {
        state = SCAN_IDLE;
        Common().Printf("Lan scan complete\n");
        for (wzServerScanGUI* gui : guis) gui->RefreshComplete();
    }
}

// Takes one server named by the master and puts it in the queue; the query goes out from RunFrame
// when its turn comes.
void wzServerScan::AddServer(const char* addressText) {
    // Extended before the text is checked, because even an unreadable or surplus address shows
    // that the master is still sending.
    masterDeadline = clock() + SCAN_MASTER_WAIT_MS;
    hxNetAddress address{};
    if (addressText == nullptr || !Sys_TextToAddress(addressText, address, true)) {
        Common().DeveloperPrintf("wzServerScan::AddServer: failed to parse server %s\n",
                                 addressText != nullptr ? addressText : "");
        return;
    }
    // A master could name any number of servers; each one costs a query and an entry.
    if (masterServersAdded >= SCAN_MAX_MASTER_SERVERS) {
        Common().DeveloperPrintf("wzServerScan::AddServer: more than %d servers listed, %s dropped\n",
                                 SCAN_MAX_MASTER_SERVERS, addressText);
        return;
    }
    // Counted after parsing succeeded, so malformed addresses do not use up the allowance. Reset
    // sets the count back to 0 for the next scan.
    masterServersAdded++;
    if (address.port == 0) address.port = SCAN_DEFAULT_PORT;
    serversListed++;
    // With deadline 0 the query waits unsent until it moves into the window at the front.
    pending.push_back({address, 0});
}

// Turns an info answer into an entry and returns its index, or -1 when the answer is refused. A
// refusal leaves any matching query in pending, where it ends by timing out in RunFrame.
int wzServerScan::AddActiveServer(const wzServerEntry& given) {
    const char* from = Sys_AddressToText(given.address);
    if (state == SCAN_IDLE) {
        Common().DeveloperWarning("wzServerScan::AddActiveServer() - Info response from %s while not scanning", from);
        return -1;
    }
    // The number in the answer must be that of the current scan; one left over from an earlier
    // scan differs because each start and each internet refresh raises it.
    if (given.challenge != challenge) {
        Common().DeveloperWarning("wzServerScan::AddActiveServer() - Unexpected info response from %s", from);
        return -1;
    }
    // Bit 0 of the mask has to be set for the server to be listed. A mask of 6 is refused, one of
    // 7 passes.
    if ((given.OSMask & 1) == 0) {
        Common().DeveloperPrintf("wzServerScan::AddActiveServer() - ignore %s - does not suppport client OS ( %d )",
                                 from, 0);
        return -1;
    }
    const int now = clock();
    int ping = 0;
    if (state == SCAN_LAN) {
        // One broadcast went to every server, so the ping is the time since the scan began.
        ping = now - scanStartTime;
        // No pending query exists that a first answer could use up, so a repeated answer has to be
        // found by searching the entries.
        for (const wzServerEntry& entry : entries) {
            if (SameAddress(entry.address, given.address)) {
                Common().DeveloperWarning("wzServerScan::AddActiveServer() - Duplicate LAN response from %s", from);
                return -1;
            }
        }
        serversDone++;
        // Nobody announced this server beforehand, so it is counted as listed and done at the same
        // moment.
        serversListed++;
    } else {
        // Queries behind the window have not been sent, so an answer from one of those addresses
        // is treated as unexpected.
        const size_t limit = std::min(pending.size(), size_t(SCAN_MAX_IN_FLIGHT));
        size_t found = limit;
        for (size_t i = 0; i < limit; i++) {
            if (SameAddress(pending[i].address, given.address)) {
                found = i;
                break;
            }
        }
        if (found == limit) {
            Common().DeveloperWarning("wzServerScan::AddActiveServer() - Unexpected active server '%s'", from);
            return -1;
        }
        // Recovers the sending time from the deadline. A query sent at 1000 with timeout T has
        // deadline 1000 + T; an answer at 1045 gives 1045 - (1000 + T - T) = 45.
        ping = now - (pending[found].deadline - SCAN_QUERY_TIMEOUT_MS);
        pending.erase(pending.begin() + std::ptrdiff_t(found));
        serversDone++;
    }
    // The rest works on the stored copy, as given is const and its ping and flags are not filled
    // in yet.
    entries.push_back(given);
    wzServerEntry& entry = entries.back();
    entry.ping = ping;
    const std::string text = OctetText(entry.address);
    entry.favorite = std::strstr(g_favoritesList.StringValue(), text.c_str()) != nullptr ? 1 : 0;
    entry.dedicated = entry.serverInfo.GetInt("net_serverDedicated") > 0 ? 1 : 0;
    // Set when the server allows more players than this machine's limit: with a limit of 8, a
    // server for 16 is marked and a server for 8 is not.
    entry.tooBig = MachinePlayerLimit() < entry.serverInfo.GetInt("si_maxPlayers") ? 1 : 0;
    const int index = NumServers() - 1;
    Common().DeveloperPrintf("wzServerScan::AddActiveServer() - Added active server %d: %s\n", index, from);
    // GUIs receive just the index and read the entry themselves, so ping and flags must be
    // complete before this call.
    for (wzServerScanGUI* gui : guis) gui->NewServer(index);
    if (state == SCAN_FRIENDS) MarkFriendsOnline(index);
    return index;
}

// Marks the friends whose address from the master equals this entry's. The loop goes on after a
// match, since several friends may play on one server.
void wzServerScan::MarkFriendsOnline(int entryIndex) {
    const wzServerEntry& entry = entries[size_t(entryIndex)];
    for (int i = 0; i < NumFriends(); i++) {
        wzFriend& one = friends[size_t(i)];
        if (!SameAddress(one.serverAddress, entry.address)) continue;
        one.online = true;
        for (wzServerScanGUI* gui : guis) gui->FriendOnline(i, entryIndex);
    }
}

// Handles the master's word on where a friend plays: finds the friend by GUID, stores the address,
// queues the server and refreshes the saved name and clan. When that server answers,
// MarkFriendsOnline compares the address stored here.
void wzServerScan::AddFriend(const char* guid, const char* name, const char* clan, const char* addressText) {
    guid = guid != nullptr ? guid : "";
    wzFriend* found = nullptr;
    for (wzFriend& one : friends) {
        if (hxStr::CompareNoCase(one.guid, guid) == 0) {
            found = &one;
            break;
        }
    }
    // The master can update friends but not add any; an unknown GUID is logged and dropped.
    if (found == nullptr) {
        Common().DeveloperWarning(
            "wzServerScan::AddFriend() - Master server replied with friend '%s', which we do not have on our local list\n",
            guid);
        return;
    }
    if (addressText == nullptr || !ParseServerAddress(addressText, found->serverAddress)) {
        Common().DeveloperWarning("wzServerScan::AddFriend(): failed to parse server %s\n",
                                  addressText != nullptr ? addressText : "");
        return;
    }
    serversListed++;
    masterDeadline = clock() + SCAN_MASTER_WAIT_MS;
    bool queued = false;
    // Two friends on one server share a single waiting query, and its answer marks both online.
    for (const Query& q : pending) queued = queued || SameAddress(q.address, found->serverAddress);
    if (!queued) pending.push_back({found->serverAddress, 0});
    UpdateFriend(guid, name != nullptr ? name : "", clan != nullptr ? clan : "");
}

// ---- favorites ----

void wzServerScan::AddToFavoritesList(int index) {
    if (index < 0 || index >= NumServers()) {
        Common().DeveloperWarning("wzServerScan::AddToFavoritesList() - Invalid server '%d' specified\n", index);
        return;
    }
    wzServerEntry& entry = entries[size_t(index)];
    // The flag guards against writing the same address into the list twice.
    if (entry.favorite) return;
    const std::string was = g_favoritesList.StringValue();
    const std::string now = was + FavoriteText(entry.address);
    g_favoritesList.SetString(now.c_str());
    Common().DeveloperPrintf("wzServerScanGUI::AddToFavoritesList:  was '%s', now '%s'\n", was.c_str(), now.c_str());
    entry.favorite = 1;
}

void wzServerScan::RemoveFromFavoritesList(int index) {
    if (index < 0 || index >= NumServers()) {
        Common().DeveloperWarning("wzServerScan::RemoveFromFavoritesList() - Invalid server '%d' specified\n", index);
        return;
    }
    wzServerEntry& entry = entries[size_t(index)];
    const std::string was = g_favoritesList.StringValue();
    const std::string item = FavoriteText(entry.address);
    std::string now = was;
    // Removes every copy of the item. The search resumes at the erased position, because the text
    // behind it has moved there: in "[A][A]" the second copy is found at 0 again.
    for (size_t at = now.find(item); at != std::string::npos; at = now.find(item, at)) now.erase(at, item.size());
    Common().DeveloperPrintf("wzServerScanGUI::RemoveFromFavoritesList:  was '%s', now '%s'\n", was.c_str(),
                             now.c_str());
    g_favoritesList.SetString(now.c_str());
    entry.favorite = 0;
}

// ---- friends ----

bool wzServerScan::IsValidGUID(const char* guid) {
    if (guid == nullptr || std::strlen(guid) != size_t(FRIEND_GUID_LENGTH)) return false;
    // The loop stops before the terminator, which matters because strchr would find the '\0' at
    // the end of the alphabet as well.
    for (const char* c = guid; *c != '\0'; c++) {
        if (std::strchr(GUID_CHARACTERS, *c) == nullptr) return false;
    }
    return true;
}

int wzServerScan::FriendCount() const {
    const int length = int(std::strlen(g_friendsList.StringValue()));
    // Rounds up, so an incomplete record at the end counts too. One full record and a single stray
    // character give 2, and reading the second then reports the damage.
    return (length + FRIEND_ENTRY_LENGTH - 1) / FRIEND_ENTRY_LENGTH;
}

// Reads one record by position. An index past the end simply returns false, while a record that is
// cut short makes the whole list go to the dump file and be cleared. Callers walking the list must
// stop at the first false.
bool wzServerScan::GetFriendFromFriendsList(int friendIndex, wzFriend& out) {
    out = wzFriend{};
    const std::string text = g_friendsList.StringValue();
    if (friendIndex < 0) return false;
    const size_t start = size_t(friendIndex) * FRIEND_ENTRY_LENGTH;
    if (start >= text.size()) return false;
    // With the widths AddToFriendsList writes, 11, 63 and 63, friend 2 starts at 274, the name at
    // 285 and the clan at 348. The padding spaces are copied with the fields.
    const size_t nameAt = start + FRIEND_GUID_LENGTH;
    const size_t clanAt = nameAt + FRIEND_NAME_LENGTH;
    if (text.size() < clanAt) {
        Common().DeveloperPrintf("wzServerScan::GetFriendFromFriendsList() - Malformed name after '%d' in friends list\n",
                                 int(start));
        DumpAndClearFriends();
        return false;
    }
    if (text.size() < clanAt + FRIEND_CLAN_LENGTH) {
        Common().DeveloperPrintf("wzServerScan::GetFriendFromFriendsList() - Malformed clan after '%d' in friends list\n",
                                 int(start));
        DumpAndClearFriends();
        return false;
    }
    hxStr::Copynz(out.guid, text.substr(start, FRIEND_GUID_LENGTH).c_str(), sizeof(out.guid));
    hxStr::Copynz(out.name, text.substr(nameAt, FRIEND_NAME_LENGTH).c_str(), sizeof(out.name));
    hxStr::Copynz(out.clan, text.substr(clanAt, FRIEND_CLAN_LENGTH).c_str(), sizeof(out.clan));
    return true;
}

// Reads just the GUID and checks its characters, which GetFriendFromFriendsList does not. A bad
// GUID is taken as a sign that the records have shifted, so the list is dumped and cleared.
bool wzServerScan::GetFriendGUID(int friendIndex, char guid[FRIEND_GUID_LENGTH + 1]) {
    guid[0] = '\0';
    const std::string text = g_friendsList.StringValue();
    if (friendIndex < 0) return false;
    const size_t start = size_t(friendIndex) * FRIEND_ENTRY_LENGTH;
    if (start >= text.size()) return false;
    hxStr::Copynz(guid, text.substr(start, FRIEND_GUID_LENGTH).c_str(), FRIEND_GUID_LENGTH + 1);
    if (!IsValidGUID(guid)) {
        Common().DeveloperWarning("wzServerScan::GetFriendGUID() - Malformed guid '%s'\n", guid);
        DumpAndClearFriends();
        return false;
    }
    return true;
}

// The common gate for adding, removing and asking about a friend by client number. On success guid
// points at text held elsewhere, so a caller that goes on to call other systems copies it first.
// The invalid and badGuid texts are format strings and must hold one %d.
bool wzServerScan::ClientSlotChecks(int clientNum, const char* notConnected, const char* invalid, const char* badGuid,
                                    const char*& guid) {
    const bool serving = networkRoles.server != nullptr && networkRoles.server->IsActive();
    const bool inGame = networkRoles.client != nullptr && networkRoles.client->IsInGame();
    if (!serving && !inGame) {
        Common().DeveloperWarning("%s", notConnected);
        return false;
    }
    bool taken = false;
    // The range is checked first because the server role expects numbers from 0 to 31. A serving
    // process asks its own slots, where any state but 0, even a zombie, counts as taken; a pure
    // client has to ask the game.
    if (clientNum >= 0 && clientNum < SCAN_MAX_PLAYERS) {
        taken = serving ? networkRoles.server->GetClientState(clientNum) != 0
                        : game != nullptr && game->IsClientInGame(clientNum);
    }
    if (!taken) {
        Common().DeveloperWarning(invalid, clientNum);
        return false;
    }
    guid = networkSystem != nullptr ? networkSystem->GetClientGUID(clientNum) : nullptr;
    if (guid == nullptr || *guid == '\0') {
        Common().DeveloperWarning(badGuid, clientNum);
        return false;
    }
    return true;
}

// Adds the player in a slot, with name and clan taken from the game's user info. Without a game or
// user info both stay empty and the friend is saved by GUID alone.
bool wzServerScan::AddToFriendsList(int clientNum) {
    const char* guid = nullptr;
    if (!ClientSlotChecks(clientNum, "wzServerScan::AddToFriendsList() - Must be connected to a server to add friends\n",
                          "wzServerScan::AddToFriendsList() - Invalid client '%d' specified\n",
                          "wzServerScan::AddToFriendsList() - Bad guid for client %d\n", guid)) {
        return false;
    }
    if (FindNoCase(g_friendsList.StringValue(), guid) >= 0) {
        Common().DeveloperPrintf("wzServerScan::AddToFriendsList() - Not adding duplicate friend '%s'\n", guid);
        return false;
    }
    // Copied before the calls into the game, since the pointer belongs to the network system.
    const std::string id = guid;
    std::string name;
    std::string clan;
    if (game != nullptr) {
        if (const hxDict* info = game->GetClientUserInfo(clientNum)) {
            // Cut to the field width, so a long name does not count beyond it in the length check
            // of the next overload.
            name = std::string(info->GetString("ui_name")).substr(0, FRIEND_NAME_LENGTH);
            clan = std::string(info->GetString("ui_clan")).substr(0, FRIEND_CLAN_LENGTH);
        }
    }
    if (!AddToFriendsList(id.c_str(), name.c_str(), clan.c_str())) return false;
    // The game is told after the list has been saved, so a refused addition leaves its mark
    // unchanged.
    if (game != nullptr) game->SetFriend(clientNum, true);
    return true;
}

// Appends one record to the saved list. It does not look for duplicates: the overload above does
// that, and UpdateFriend removes the old record first. None of the three texts may be null.
bool wzServerScan::AddToFriendsList(const char* guid, const char* name, const char* clan) {
    const std::string was = g_friendsList.StringValue();
    if (was.size() + std::strlen(guid) + std::strlen(name) + std::strlen(clan) + 8 > size_t(FRIENDS_LIST_MAX_LENGTH)) {
        Common().DeveloperWarning(
            "wzServerScan::AddToFriendsList() - friends list too long, remove a friend before adding another");
        return false;
    }
    // Each field is cut to its width: a longer one would shift every entry after it.
    char entry[FRIEND_ENTRY_LENGTH + 1];
    // The minus pads on the right and the precision cuts, so "Bob" becomes three letters and 60
    // spaces. The widths add up to 137 and must stay equal to the FRIEND_ lengths, as the readers
    // find fields by offset.
    std::snprintf(entry, sizeof(entry), "%-11.11s%-63.63s%-63.63s", guid, name, clan);
    const std::string now = was + entry;
    g_friendsList.SetString(now.c_str());
    Common().DeveloperPrintf("wzServerScan::AddToFriendsList() - was '%s', now '%s'\n", was.c_str(), now.c_str());
    return true;
}

bool wzServerScan::IsAFriend(int clientNum) {
    const char* guid = nullptr;
    if (!ClientSlotChecks(clientNum, "wzServerScan::IsAFriend() - Must be connected to a server to query friends\n",
                          "wzServerScan::IsAFriend() - Invalid client '%d' specified\n",
                          "wzServerScan::AddToFriendsList() - Bad guid for client %d\n", guid)) {
        return false;
    }
    return FindNoCase(g_friendsList.StringValue(), guid) >= 0;
}

// Cuts one whole record out of the saved list and returns true if it did. An overlong list or a
// record cut short is taken as corrupt and leads to a dump and clear, which loses every friend in
// the cvar.
bool wzServerScan::RemoveFromFriendsList(const char* guid) {
    const std::string was = g_friendsList.StringValue();
    if (was.size() > size_t(FRIENDS_LIST_MAX_LENGTH)) {
        Common().DeveloperWarning("wzServerScan::RemoveFromFriendsList() - friends cvar too long\n");
        DumpAndClearFriends();
        return false;
    }
    const int at = guid != nullptr && *guid != '\0' ? FindNoCase(was.c_str(), guid) : -1;
    if (at < 0) {
        Common().DeveloperPrintf("wzServerScan::RemoveFromFriendsList() - Not removing non-friend '%s'\n",
                                 guid != nullptr ? guid : "");
        return false;
    }
    // From the match to the end there must be at least one full record. In a list of 274
    // characters a match at 137 leaves exactly 137 and passes.
    if (was.size() - size_t(at) < size_t(FRIEND_ENTRY_LENGTH)) {
        Common().DeveloperWarning("wzServerScan::RemoveFromFriendsList() - Malformed friends cvar '%s'\n", was.c_str());
        DumpAndClearFriends();
        return false;
    }
    // With records of 137 characters, removing the second of three joins characters 0 to 136 with
    // 274 to 410 and leaves 274.
    const std::string now = was.substr(0, size_t(at)) + was.substr(size_t(at) + FRIEND_ENTRY_LENGTH);
    Common().DeveloperPrintf("wzServerScanGUI::RemoveFromFriendsList:  was '%s'\n", was.c_str());
    Common().DeveloperPrintf("wzServerScanGUI::RemoveFromFriendsList:  now '%s'\n", now.c_str());
    g_friendsList.SetString(now.c_str());
    return true;
}

bool wzServerScan::RemoveFromFriendsList(int clientNum) {
    const char* guid = nullptr;
    if (!ClientSlotChecks(clientNum,
                          "wzServerScan::RemoveFromFriendsList() - Must be connected to a server to remove friends\n",
                          "wzServerScan::RemoveFromFriendsList() - Invalid client '%d' specified\n",
                          "wzServerScan::RemoveFromFriendsList() - Bad guid for client %d\n", guid)) {
        return false;
    }
    const std::string id = guid;
    if (!RemoveFromFriendsList(id.c_str())) return false;
    if (game != nullptr) game->SetFriend(clientNum, false);
    return true;
}

// Rebuilds the rows of every GUI from nothing, so that row numbers again equal positions in
// friends.
void wzServerScan::FriendsToGUIs() {
    for (wzServerScanGUI* gui : guis) {
        gui->ClearFriendRows();
        for (int i = 0; i < NumFriends(); i++) gui->AddFriendRow(i);
    }
}

// Removes a friend from the saved list and from the loaded one. The saved record is found by GUID,
// because UpdateFriend moves records to the end and the two orders can differ.
void wzServerScan::RemoveFriend(int friendIndex) {
    if (friendIndex < 0 || friendIndex >= NumFriends()) {
        Common().DeveloperWarning("wzServerScan::RemoveFriend() - Invalid friend id '%d'\n", friendIndex);
        return;
    }
    const std::string guid = friends[size_t(friendIndex)].guid;
    RemoveFromFriendsList(guid.c_str());
    friends.erase(friends.begin() + friendIndex);
    // Erasing shifts the later friends down by one, so what the GUIs hold no longer fits. Online
    // marks are cleared, the rows rebuilt, and then each entry is matched again; the rows have to
    // exist before FriendOnline names them.
    for (wzFriend& one : friends) one.online = false;
    FriendsToGUIs();
    for (int e = 0; e < NumServers(); e++) MarkFriendsOnline(e);
}

// Replaces the saved name and clan of a friend. Everything is checked before the old record is
// removed, so a malformed update leaves it in place. The pointers may not be null; AddFriend turns
// null into empty text.
void wzServerScan::UpdateFriend(const char* guid, const char* name, const char* clan) {
    if (FindNoCase(g_friendsList.StringValue(), guid) < 0) {
        Common().DeveloperWarning(
            "wzServerScan::UpdateFriend() - Got an update friend for someone not on my friends list {[%s][%s][%s]}\n",
            guid, name, clan);
        return;
    }
    if (!IsValidGUID(guid)) {
        Common().DeveloperWarning("wzServerScan::UpdateFriend() - Malformed guid '%s'\n", guid);
        return;
    }
    if (std::strlen(name) > size_t(FRIEND_NAME_LENGTH)) {
        Common().DeveloperWarning("wzServerScan::UpdateFriend() - Malformed name '%s'\n", name);
        return;
    }
    if (std::strlen(clan) > size_t(FRIEND_CLAN_LENGTH)) {
        Common().DeveloperWarning("wzServerScan::UpdateFriend() - Malformed clan '%s'\n", clan);
        return;
    }
    const std::string id = guid;
    const std::string newName = name;
    const std::string newClan = clan;
    // The record is written anew at the end of the list, so its position changes. If the removal
    // fails nothing is added, which avoids a second record for one GUID.
    if (RemoveFromFriendsList(id.c_str())) AddToFriendsList(id.c_str(), newName.c_str(), newClan.c_str());
}

// Last resort for a list whose records cannot be trusted to line up. The text goes to the dump
// file before the cvar is emptied, and the cvar is emptied even when the file cannot be opened.
void wzServerScan::DumpAndClearFriends() {
    Common().DeveloperWarning("wzServerScan::DumpAndClearFriends() - Dumping malformed friends cvar to %s\n",
                              FRIENDS_DUMP_FILE);
    // Appending keeps earlier dumps in the file.
    hxFile* file = fileSystem != nullptr ? fileSystem->OpenFileAppend(FRIENDS_DUMP_FILE, false, "fs_basepath") : nullptr;
    if (file == nullptr) {
        Common().DeveloperWarning("wzServerScan::DumpAndClearFriends() - Error opening file '%s', not dumping friends\n",
                                  FRIENDS_DUMP_FILE);
    } else {
        file->WriteString(
            "This file contains corrupted friend information.  You may try and recover your friends list by grabbing "
            "the GUIDs from this dump and re-creating the g_friendsList cvar in your OrvanConfig.cfg by hand\n");
        file->WriteString("-- START DUMP --\n");
        file->WriteString(g_friendsList.StringValue());
        file->WriteString("-- END DUMP --\n");
        fileSystem->CloseFile(file);
    }
    Common().DeveloperWarning("wzServerScan::DumpAndClearFriends() - Clearing friends cvar\n");
    g_friendsList.SetString("");
    // Run at once, so the configuration on disk gets the emptied list and the damaged one is not
    // loaded again.
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfiguration\n");
}

// ---- the GUIs ----

void wzServerScan::RegisterGUI(wzServerScanGUI* gui) {
    if (gui != nullptr && std::find(guis.begin(), guis.end(), gui) == guis.end()) guis.push_back(gui);
}

void wzServerScan::UnregisterGUI(wzServerScanGUI* gui) { guis.erase(std::remove(guis.begin(), guis.end(), gui), guis.end()); }

// ---- the player limit ----

int wzServerScan::PlayerLimit(const hxDict* table, int64_t clockHz, const char* renderer, bool developer) {
    int limit = 4;
    if (table != nullptr) {
        const double ghz = double(clockHz) * 1e-9;
        for (int i = 0; i < table->Count(); i++) {
            const hxKeyValue* pair = table->PairAt(i);
            // atof would read this key as 0, which is below any clock speed, and the row would
            // wrongly set the limit.
            if (hxStr::CompareNoCase(pair->Key().Text(), "classname") == 0) continue;
            // Stopping at the first faster row relies on the keys being in ascending order.
            if (std::atof(pair->Key().Text()) > ghz) break;
            limit = std::atoi(pair->Value().Text());
        }
    }
    // The deduction applies from 12 upward, so it can bring the limit down to 8 but no lower.
    if (limit >= 12 && hxStr::CompareNoCase(renderer != nullptr ? renderer : "", "ARB2") != 0) limit -= 4;
    if (developer) limit = 16;
    return limit;
}

int wzServerScan::MachinePlayerLimit() const {
    // Bit 3 of the processor flags selects which of the two tables is looked up.
    const char* name = (Sys_ProcessorFlags() & (1 << 3)) != 0 ? "MPCPUAMDPlayerLimit" : "MPCPUIntelPlayerLimit";
    const hxDict* table = nullptr;
    // Without the declaration types (a tool or a test) there is no table.
    if (declManager != nullptr && declManager->GetNumDeclTypes() > DECL_ENTITYDEF) {
        if (const auto* def = dynamic_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, name, false)))
            table = &def->dict;
    }
    // Hz, which passes 2^31 at 2.15 GHz.
    const int64_t clockHz = std::llround(std::max(0.0, Sys_ClockTicksPerSecond()));
    const char* renderer = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString("r_actualRenderer") : "";
    return PlayerLimit(table, clockHz, renderer, Developer());
}

// ---- the info answer ----

bool ReadInfoAnswer(hxBitMsg& msg, wzServerEntry& entry, uint32_t& protocol) {
    entry.challenge = msg.ReadBits(32);
    protocol = uint32_t(msg.ReadBits(32));
    if (protocol != ASYNC_PROTOCOL_VERSION) return false;
    msg.ReadDictDelta(entry.serverInfo, nullptr);
    // What a server says of itself reaches the browser, the status lines and the terminal.
    hxDict printable;
    // Keys are cleaned as well as values, and the cleaned dictionary replaces the received one
    // before anything else sees it.
    for (int i = 0; i < entry.serverInfo.Count(); i++) {
        const hxKeyValue* pair = entry.serverInfo.PairAt(i);
        printable.Set(StripControlCharacters(pair->Key().Text()).Text(), StripControlCharacters(pair->Value().Text()).Text());
    }
    entry.serverInfo = printable;
    entry.numPlayers = 0;
    // The count is tested first, so the players array cannot overflow however long the message is.
    // The 8-bit test ends the loop on a message that breaks off.
    while (entry.numPlayers < SCAN_MAX_PLAYERS && msg.GetRemainingReadBits() >= 8) {
        const int n = msg.ReadBits(8);
        // A number outside the client range closes the list. It is consumed here, so the next read
        // is the mask that follows.
        if (n < 0 || n >= SCAN_MAX_PLAYERS) break;
        wzServerEntry::Player& player = entry.players[entry.numPlayers++];
        player.clientNum = n;
        player.ping = int16_t(msg.ReadBits(-16));
        player.rate = msg.ReadBits(32);
        msg.ReadString(player.name, sizeof(player.name));
        msg.ReadString(player.clan, sizeof(player.clan));
        // The stripped text is a temporary that lasts until the end of the statement, so copying
        // it back over its own source is fine.
        hxStr::Copynz(player.name, StripControlCharacters(player.name).Text(), sizeof(player.name));
        hxStr::Copynz(player.clan, StripControlCharacters(player.clan).Text(), sizeof(player.clan));
    }
    entry.OSMask = msg.ReadBits(32);
    // These depend on this machine's favorites and limits, not on the message; AddActiveServer
    // fills them in when it accepts the entry.
    entry.favorite = entry.dedicated = entry.tooBig = 0;
    return true;
}

// ---- the role behind the game-facing interface ----

namespace {

// Gives the game access to the scan through the network interface. It holds no state: servers and
// friends come from the shared scan, and filters live in the registered GUIs, so without a GUI
// adding one has no effect.
class hxServerBrowserRole final : public hxNetBrowserRole {
public:
    bool AddToFriendsList(int clientNum) override { return ServerScan().AddToFriendsList(clientNum); }
    bool RemoveFromFriendsList(int clientNum) override { return ServerScan().RemoveFromFriendsList(clientNum); }
    int GetNumServers() const override { return ServerScan().NumServers(); }
    // Copies the entry field by field, so the caller's record stays valid when a new scan clears
    // the entries. For an index without an entry it returns false and leaves out untouched.
    bool GetServer(int index, hxScannedServer& out) const override {
        const wzServerEntry* entry = ServerScan().Server(index);
        if (entry == nullptr) return false;
        out.address = entry->address;
        out.serverInfo = entry->serverInfo;
        out.ping = entry->ping;
        out.numPlayers = entry->numPlayers;
        out.OSMask = entry->OSMask;
        // The positions carry the meaning: 0 favorite, 1 dedicated, 2 too many players for this
        // machine. Reordering them would mislead the reader on the other side of the interface.
        out.flags[0] = entry->favorite;
        out.flags[1] = entry->dedicated;
        out.flags[2] = entry->tooBig;
        return true;
    }
    bool GetServerPlayer(int serverIndex, int playerIndex, hxScannedPlayer& out) const override {
        const wzServerEntry* entry = ServerScan().Server(serverIndex);
        // numPlayers is the bound, since slots behind it were not filled by ReadInfoAnswer.
        if (entry == nullptr || playerIndex < 0 || playerIndex >= entry->numPlayers) return false;
        const wzServerEntry::Player& player = entry->players[playerIndex];
        out.name = player.name;
        out.clan = player.clan;
        out.ping = player.ping;
        out.rate = player.rate;
        return true;
    }
    void AddFilter(const hxServerFilter& filter) override {
        for (wzServerScanGUI* gui : Guis()) gui->AddFilter(filter);
    }
    bool RemoveFilter(const hxServerFilter& filter) override {
        bool removed = false;
        // The call stands before the "or" so that every GUI is asked. The other way round, the
        // first success would keep the remaining GUIs from removing their copy.
        for (wzServerScanGUI* gui : Guis()) removed = gui->RemoveFilter(filter) || removed;
        return removed;
    }
    void UpdateFilter(const hxServerFilter& filter, bool activate) override {
        for (wzServerScanGUI* gui : Guis()) gui->UpdateFilter(filter, activate);
    }
    // One GUI with the filter active is enough, so the search stops there.
    bool IsFilterActive(const hxServerFilter& filter) const override {
        for (wzServerScanGUI* gui : Guis()) {
            if (gui->IsFilterActive(filter)) return true;
        }
        return false;
    }

private:
    static const std::vector<wzServerScanGUI*>& Guis() { return ServerScan().GUIs(); }
};

hxServerBrowserRole browserRole;

}  // namespace

hxNetBrowserRole& ServerBrowserRole() { return browserRole; }

// ---- console commands ----

namespace {

void LanScan_f(const hxCmdArgs&) { ServerScan().StartLANScan(); }
// Starts a full scan whose listed servers RunFrame then queries. The getServers command below just
// sends the request to the master and changes no scan state, so while the scan is idle no queries
// follow from it.
void NetScan_f(const hxCmdArgs&) { ServerScan().StartInternetScan("", ""); }
void GetMotd_f(const hxCmdArgs&) { asyncClient.SendMotdRequest(); }
void GetFriends_f(const hxCmdArgs&) { asyncClient.GetFriends(); }
void ListServers_f(const hxCmdArgs&) { asyncClient.ListServers(); }
void GetServers_f(const hxCmdArgs&) { asyncClient.GetNETServers("", ""); }

// Shared body of addFriend and removeFriend. It first refuses when no network role is active, then
// when there is no local player to own the list, and passes the client number on to the scan,
// which checks the slot and the GUID.
void ChangeFriend(const hxCmdArgs& args, bool add) {
    const char* name = add ? "AddFriend_f" : "RemoveFriend_f";
    const bool serving = networkRoles.server != nullptr && networkRoles.server->IsActive();
    const bool clientActive = networkRoles.client != nullptr && networkRoles.client->IsActive();
    if (!serving && !clientActive) {
        Common().DeveloperWarning("hxAsyncNetwork::%s() - Network not initialized\n", name);
        return;
    }
    // Connected is enough: a player may name a friend while the map loads.
    const bool connected = !serving && networkRoles.client != nullptr && networkRoles.client->IsConnected();
    // A dedicated server reports -1 for its local client, so it fails this test; a listen server
    // has a player of its own.
    const bool listenServer = serving && networkRoles.server->GetLocalClientNum() >= 0;
    if (!connected && !listenServer) {
        Common().DeveloperWarning(
            "hxAsyncNetwork::%s() - Can only be called when connected to a server or running a listen server\n", name);
        return;
    }
    if (args.Argc() < 2) {
        Common().Printf("hxAsyncNetwork::%s() - Usage: %s <clientNum>\n", name, add ? "addFriend" : "removeFriend");
        return;
    }
    const int clientNum = std::atoi(args.Argv(1));
    if (add) ServerScan().AddToFriendsList(clientNum);
    else ServerScan().RemoveFromFriendsList(clientNum);
}

void AddFriend_f(const hxCmdArgs& args) { ChangeFriend(args, true); }
void RemoveFriend_f(const hxCmdArgs& args) { ChangeFriend(args, false); }

}  // namespace

// Does nothing without a command system, so it has to be called after that one has been set up for
// the commands to exist.
void RegisterServerBrowserCommands() {
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("lanScan", LanScan_f, CMDFLAG_SYSTEM, "scans LAN for servers");
    cmdSystem->AddCommand("netScan", NetScan_f, CMDFLAG_SYSTEM, "scans internet for servers");
    cmdSystem->AddCommand("getMOTD", GetMotd_f, CMDFLAG_SYSTEM, "");
    cmdSystem->AddCommand("getFriends", GetFriends_f, CMDFLAG_SYSTEM, "gets your list of friends");
    cmdSystem->AddCommand("addFriend", AddFriend_f, CMDFLAG_SYSTEM, "");
    cmdSystem->AddCommand("removeFriend", RemoveFriend_f, CMDFLAG_SYSTEM, "");
    cmdSystem->AddCommand("listServers", ListServers_f, CMDFLAG_SYSTEM, "lists scanned servers");
    cmdSystem->AddCommand("getServers", GetServers_f, CMDFLAG_SYSTEM, "get all of the servers from the master server");
}
