// The server browser's lists in a menu GUI's state, with the sort and filter cycles.
#include "framework/async/ServerBrowserLists.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/async/ServerBrowser.h"
#include "gui/UserInterface.h"
#include "matchmod/Game.h"
#include "renderer/image/Material.h"
#include "sys/Net.h"
#include "sys/Platform.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

hxCommon& Common() { return *hxLib::commonService; }

// Dereferences without a test, so the index must lie between 0 and NumServers() - 1. NewServer()
// and BuildListString() test Server(index) for null first, and Resort() passes only indexes below
// the server count.
const wzServerEntry& Entry(int index) { return *ServerScan().Server(index); }
const hxDict& Info(int index) { return Entry(index).serverInfo; }

// A language text with its "%s", "%d" and "%i" replaced in order by the given texts. The text
// comes from the language files: it is never handed to printf as a format.
std::string Localized(const char* key, std::initializer_list<std::string> args = {}) {
    const char* text = Common().GetLocalizedString(key);
    std::string out;
    auto next = args.begin();
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; c++) {
        // Tested before the placeholders, so "%%s" gives the plain text "%s" and uses up no
        // argument. For comparison, "%d/%d: %s" with "3", "12" and "Alpha" gives "3/12: Alpha".
        if (c[0] == '%' && c[1] == '%') {
            out += '%';
            c++;
        } else if (c[0] == '%' && (c[1] == 's' || c[1] == 'd' || c[1] == 'i')) {
            // A placeholder with no argument left vanishes from the text, and arguments left over
            // are ignored. Any of the three letters takes whatever comes next, since the arguments
            // are texts already.
            if (next != args.end()) out += *next++;
            c++;
        } else {
            out += *c;
        }
    }
    return out;
}

std::string Number(int value) { return std::to_string(value); }

// ---- comparisons and exclusion tests of the built-in records ----

// The name from its first visible character: leading blanks, high bytes and colour escapes go.
const char* VisibleName(const char* name) {
    for (;;) {
        if (*name == ' ') {
            name++;
        } else if (static_cast<unsigned char>(*name) >= 127) {
            // The cast matters where char is signed: a byte from 128 up would be negative there
            // and would never reach 127.
            name++;
        } else if (int length = hxStr::IsColorCode(name); length > 0) {
            name += length;
        } else {
            return name;
        }
    }
}

int CompareNames(int a, int b) {
    // VisibleName() cuts only the head of each name; colour escapes further in are left to the
    // comparison itself.
    return hxStr::CompareNoCaseIgnoringColors(VisibleName(Info(a).GetString("si_name")),
                                              VisibleName(Info(b).GetString("si_name")));
}
int NamesAscending(int a, int b) { return CompareNames(a, b); }
// Descending order swaps the arguments rather than reversing a finished list, so equal entries
// still compare as 0 and the next active comparison can decide.
int NamesDescending(int a, int b) { return CompareNames(b, a); }
// Negative puts a first: pings of 40 and 90 give -50, so the faster server leads.
int PingAscending(int a, int b) { return Entry(a).ping - Entry(b).ping; }
int PingDescending(int a, int b) { return Entry(b).ping - Entry(a).ping; }
int PlayersAscending(int a, int b) { return Entry(a).numPlayers - Entry(b).numPlayers; }
int PlayersDescending(int a, int b) { return Entry(b).numPlayers - Entry(a).numPlayers; }

// Servers of the wanted type come first and the rest follow by type name, without regard to case.
// With "DM" wanted, CTF, DM and Tourney come out as DM, CTF, Tourney; two servers of one type
// compare as 0.
int GameTypeFirst(int a, int b, const char* type) {
    const char* ta = Info(a).GetString("si_gameType");
    const char* tb = Info(b).GetString("si_gameType");
    const bool firstA = hxStr::CompareNoCase(ta, type) == 0;
    const bool firstB = hxStr::CompareNoCase(tb, type) == 0;
    if (firstA != firstB) return firstA ? -1 : 1;
    return hxStr::CompareNoCase(ta, tb);
}
int DMFirst(int a, int b) { return GameTypeFirst(a, b, "DM"); }
int TourneyFirst(int a, int b) { return GameTypeFirst(a, b, "Tourney"); }
int TeamDMFirst(int a, int b) { return GameTypeFirst(a, b, "Team DM"); }
int CTFFirst(int a, int b) { return GameTypeFirst(a, b, "CTF"); }
int ArenaCTFFirst(int a, int b) { return GameTypeFirst(a, b, "Arena CTF"); }
int DeadZoneFirst(int a, int b) { return GameTypeFirst(a, b, "DeadZone"); }

// Strips by loops, so repeated parts go too: "mp/mp/arena.map" and "arena.MAP" both give "arena".
// The size tests keep the suffix comparison from starting before the text.
std::string MapName(int index) {
    std::string map = Info(index).GetString("si_map");
    while (map.size() >= 3 && hxStr::CompareNoCaseLimited(map.c_str(), "mp/", 3) == 0) map.erase(0, 3);
    while (map.size() >= 4 && hxStr::CompareNoCase(map.c_str() + map.size() - 4, ".map") == 0) map.resize(map.size() - 4);
    return map;
}
int MapAscending(int a, int b) { return hxStr::CompareNoCase(MapName(a).c_str(), MapName(b).c_str()); }
int MapDescending(int a, int b) { return MapAscending(b, a); }

bool IsRelay(int index) { return Info(index).GetInt("si_tv") != 0; }
// A relay is measured by its viewers, another server by its players; IsFull() and Empty() rely on
// this choice.
int PlayerCount(int index) { return IsRelay(index) ? Info(index).GetInt("ri_numViewers") : Entry(index).numPlayers; }
bool IsFull(int index) {
    const int slots = IsRelay(index) ? Info(index).GetInt("ri_maxViewers") : Info(index).GetInt("si_maxPlayers");
    // Compares with >= so that a count above the slots still reads as full.
    return PlayerCount(index) >= slots;
}

// These tests say what to hide: true takes the entry out of the list. The record with NotFavorite
// therefore leaves only favorites on show, and the one with Full hides the full servers.
bool NotFavorite(int i) { return Entry(i).favorite == 0; }
bool Favorite(int i) { return Entry(i).favorite != 0; }
bool NoPassword(int i) { return Info(i).GetInt("si_usePass") == 0; }
bool Password(int i) { return Info(i).GetInt("si_usePass") != 0; }
bool NotDedicated(int i) { return Entry(i).dedicated == 0; }
bool Dedicated(int i) { return Entry(i).dedicated != 0; }
bool Relay(int i) { return IsRelay(i); }
bool NotRelay(int i) { return !IsRelay(i); }
bool Full(int i) { return IsFull(i); }
bool Empty(int i) { return PlayerCount(i) == 0; }

// In click order per column; the last record is the no-sort record.
const hxServerFilter builtInFilters[] = {
    {0, nullptr, NotFavorite, "#str_110001"},
    {0, nullptr, Favorite, "#str_110002"},
    {1, nullptr, NoPassword, "#str_110003"},
    {1, nullptr, Password, "#str_110004"},
    {2, nullptr, NotDedicated, "#str_110005"},
    {2, nullptr, Dedicated, "#str_110006"},
    {4, NamesAscending, nullptr, "#str_107280"},
    {4, NamesDescending, nullptr, "#str_107281"},
    {5, PingAscending, nullptr, "#str_107282"},
    {5, PingDescending, nullptr, "#str_107283"},
    {6, nullptr, Relay, "#str_123004"},
    {6, nullptr, NotRelay, "#str_123005"},
    {7, PlayersDescending, nullptr, "#str_107285"},
    {7, PlayersDescending, Full, "#str_107286"},
    {7, PlayersAscending, nullptr, "#str_107284"},
    {7, PlayersAscending, Empty, "#str_110016"},
    {8, DMFirst, nullptr, "#str_107679"},
    {8, TourneyFirst, nullptr, "#str_107289"},
    {8, TeamDMFirst, nullptr, "#str_107677"},
    {8, CTFFirst, nullptr, "#str_107290"},
    {8, ArenaCTFFirst, nullptr, "#str_107291"},
    {8, DeadZoneFirst, nullptr, "#str_122001"},
    {9, MapAscending, nullptr, "#str_107287"},
    {9, MapDescending, nullptr, "#str_107288"},
    {10, nullptr, nullptr, "#str_110000"},
};
constexpr int BUILT_IN_COUNT = int(sizeof(builtInFilters) / sizeof(builtInFilters[0]));
// Adding a record means changing this number. Records of one column must stay next to each other,
// because Sort() finds the following state at the next index, and the no-sort record must stay
// last.
static_assert(BUILT_IN_COUNT == 25);
const hxServerFilter& NO_SORT = builtInFilters[BUILT_IN_COUNT - 1];

bool SameFilter(const hxServerFilter& a, const hxServerFilter& b) {
    // Kind and label together are a filter's identity; the function pointers are not compared.
    // Copies in the active list therefore match their source, and a record without a label matches
    // nothing, not even itself.
    return a.kind == b.kind && a.label != nullptr && b.label != nullptr && std::strcmp(a.label, b.label) == 0;
}

int FindBuiltIn(const hxServerFilter& filter) {
    // Stops before the last record, so the no-sort record gives -1 like an unknown filter.
    for (int i = 0; i < BUILT_IN_COUNT - 1; i++) {
        if (SameFilter(builtInFilters[i], filter)) return i;
    }
    return -1;
}

// Gives the state a column starts with on its first click. Columns without a built-in state, such
// as 3 and 10, give -1, and Sort() then turns to the game's filters.
int FirstBuiltIn(int column) {
    for (int i = 0; i < BUILT_IN_COUNT - 1; i++) {
        if (builtInFilters[i].kind == column) return i;
    }
    return -1;
}

const char* GameTypeText(const char* type) {
    static const struct {
        const char* type;
        const char* key;
    } names[] = {{"DM", "#str_110011"},        {"Tourney", "#str_110012"},   {"Team DM", "#str_110013"},
                 {"CTF", "#str_110014"},       {"Arena CTF", "#str_110015"}, {"DeadZone", "#str_122001"}};
    for (const auto& n : names) {
        if (std::strcmp(type, n.type) == 0) return Common().GetLocalizedString(n.key);
    }
    // A type outside the table is shown as the server sent it. The pointer returned is then the
    // caller's own, so it lives no longer than the argument.
    return type;
}

}  // namespace

// ---- set-up ----

wzServerScanGUI::wzServerScanGUI() = default;

wzServerScanGUI::~wzServerScanGUI() {
    // Unregistering keeps the browser from notifying a destroyed object. The pointer is read
    // directly because ServerScan() would make a browser just to take this entry out of it.
    if (serverScan != nullptr) serverScan->UnregisterGUI(this);
}

int wzServerScanGUI::NumBuiltInFilters() { return BUILT_IN_COUNT; }
// The index is not tested: it must be from 0 to NumBuiltInFilters() - 1.
const hxServerFilter& wzServerScanGUI::BuiltInFilter(int index) { return builtInFilters[index]; }

void wzServerScanGUI::SetUp(hxUserInterface* newGui, const char* serverList, const char* friendsList) {
    gui = newGui;
    serverListName = serverList != nullptr ? serverList : "";
    friendsListName = friendsList != nullptr ? friendsList : "";
    ServerScan().RegisterGUI(this);
    // The registration stands even without a GUI. Notifications may then still arrive, and each
    // one returns at its own null test.
    if (gui == nullptr) return;
    gui->SetStateText("loadNotice", "");
    gui->SetStateText("sortNotice", Common().GetLocalizedString("#str_107292"));
    gui->SetStateReal("loadPct", 0.0f);
    StateChanged();
}

void wzServerScanGUI::Shutdown() {
    // Must run while gui is still set: Clear() removes the state keys through it and does nothing
    // but warn without it. The registration with the browser is left in place here.
    Clear();
    gui = nullptr;
}

bool wzServerScanGUI::HasGUI(const char* warning) const {
    if (gui != nullptr) return true;
    Common().DeveloperWarning("%s", warning);
    return false;
}

void wzServerScanGUI::Clear() {
    if (!HasGUI("wzServerScanGUI::Clear() - invalid scanGUI\n")) return;
    // The keys go before the vectors are emptied, because RemoveFriendRows() takes its count from
    // friendRows. The filters added by the game are dropped as well, so they have to be added
    // again after a shutdown.
    RemoveServerRows();
    RemoveFriendRows();
    for (auto& list : gameFilters) list.clear();
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) activeUsed[i] = false;
    rows.clear();
    friendRows.clear();
}

hxStr wzServerScanGUI::ListKey(const char* list, const char* suffix, int row) const {
    // For the list "serverlist" this gives "serverlist_high_index" with a negative row,
    // "serverlist_item_2" for item 2 and "serverlist_item_2_greyed" for its grey flag, where the
    // row stands in the middle. Keys longer than 255 characters are cut.
    char key[256];
    if (row < 0) std::snprintf(key, sizeof(key), "%s_%s", list, suffix);
    else if (std::strcmp(suffix, "item_greyed") == 0) std::snprintf(key, sizeof(key), "%s_item_%i_greyed", list, row);
    else std::snprintf(key, sizeof(key), "%s_%s_%i", list, suffix, row);
    return hxStr(key);
}

void wzServerScanGUI::SetListVar(const char* list, const char* suffix, int row, const char* value) {
    gui->SetStateText(ListKey(list, suffix, row).Text(), value);
}

void wzServerScanGUI::RemoveListVar(const char* list, const char* suffix, int row) {
    gui->RemoveStateKey(ListKey(list, suffix, row).Text());
}

void wzServerScanGUI::RemoveServerRows() {
    // Runs one past the count on purpose: StartScan() writes an empty item 0 without counting it
    // in rowsWritten, and with a count of 0 this loop still removes it.
    for (int i = 0; i <= rowsWritten; i++) {
        RemoveListVar(serverListName.Text(), "item", i);
        RemoveListVar(serverListName.Text(), "item_greyed", i);
    }
    RemoveListVar(serverListName.Text(), "high_index", -1);
    rowsWritten = 0;
}

void wzServerScanGUI::RemoveFriendRows() {
    // The number of keys to remove comes from friendRows, so call this before that vector is
    // emptied or shortened; otherwise old rows stay in the GUI's state.
    for (int i = 0; i < NumFriendRows(); i++) {
        RemoveListVar(friendsListName.Text(), "item", i);
        RemoveListVar(friendsListName.Text(), "item_greyed", i);
    }
}

void wzServerScanGUI::SetProgress(const char* notice, float pct) {
    // Needs a GUI, which the callers test for. It does not announce the change, so a caller that
    // wants the windows to read it at once calls StateChanged() afterwards.
    gui->SetStateText("loadNotice", notice);
    gui->SetStateReal("loadPct", pct);
}

namespace {
// Before any server is listed the bar stands at 0 instead of dividing by zero; 5 of 20 gives 0.25.
float Fraction(int done, int listed) { return listed != 0 ? float(done) / float(listed) : 0.0f; }
}  // namespace

// The menu's list windows read their rows again only when they hear that the state changed.
void wzServerScanGUI::StateChanged() const { gui->NotifyStateChanged(gui->StateTime()); }

// ---- notifications ----

void wzServerScanGUI::StartScan(bool keepList) {
    if (!HasGUI("wzServerScanGUI::StartScan() - invalid scanGUI\n")) return;
    // Both removals depend on the counts of the previous scan, so they come before the vectors are
    // cleared at the end.
    RemoveServerRows();
    RemoveFriendRows();
    // A new scan starts without active filters, so rows appear in the order the servers answer
    // until a column is clicked.
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) activeUsed[i] = false;
    // A LAN scan has its own notice whatever keepList says; in the other scans keepList leaves the
    // notice empty.
    const char* notice = ServerScan().GetState() == SCAN_LAN ? Common().GetLocalizedString("#str_107293")
                         : keepList                          ? ""
                                                             : Common().GetLocalizedString("#str_107736");
    gui->SetStateText("loadNotice", notice);
    sortNotice = Common().GetLocalizedString("#str_107292");
    gui->SetStateText("sortNotice", sortNotice.Text());
    gui->SetStateReal("loadPct", 0.0f);
    // An empty first row stands in until a server answers, and NewServer() then overwrites it with
    // row 0.
    SetListVar(serverListName.Text(), "item", 0, "");
    StateChanged();
    rows.clear();
    friendRows.clear();
}

void wzServerScanGUI::WriteRow(int row) {
    // A row is a place in the shown list, while the value in rows is the index of the browser's
    // entry. Sorting and filtering make the two differ, so they must not be interchanged.
    const int entry = rows[size_t(row)];
    SetListVar(serverListName.Text(), "item", row, BuildListString(entry).Text());
    gui->SetStateInteger(ListKey(serverListName.Text(), "item_greyed", row).Text(), Entry(entry).tooBig);
    // A high-water mark: rewriting row 3 of 10 leaves it at 10. It can only grow here, which is
    // why Resort() sets it to 0 before writing its rows.
    if (row + 1 > rowsWritten) rowsWritten = row + 1;
}

void wzServerScanGUI::NewServer(int entryIndex) {
    if (!HasGUI("wzServerScanGUI::NewServer() - invalid scanGUI\n")) return;
    if (ServerScan().Server(entryIndex) == nullptr) return;
    // The entry goes to the end without passing the active tests or comparisons; those are applied
    // in Resort().
    rows.push_back(entryIndex);
    const int row = NumRows() - 1;
    WriteRow(row);
    gui->SetStateInteger(ListKey(serverListName.Text(), "high_index", -1).Text(), row);
    const wzServerScan& browser = ServerScan();
    const char* name = Info(entryIndex).GetString("si_name");
    if (browser.GetState() == SCAN_INTERNET) {
        SetProgress(Localized("#str_107297", {Number(browser.ServersDone()), Number(browser.ServersListed()), name}).c_str(),
                    Fraction(browser.ServersDone(), browser.ServersListed()));
    } else if (browser.GetState() == SCAN_LAN) {
        gui->SetStateText("loadNotice", Localized("#str_107298", {name}).c_str());
    }
    // Set before the notification, because the windows read the state when they hear of the
    // change.
    gui->SetStateInteger(ListKey(serverListName.Text(), "listappend", -1).Text(), 1);
    StateChanged();
}

void wzServerScanGUI::Scanning(const char* addressText) {
    if (!HasGUI("wzServerScanGUI::Scanning() - invalid scanGUI\n")) return;
    const wzServerScan& browser = ServerScan();
    // Changes only the notice and the bar and sends no StateChanged(), as no row has changed.
    SetProgress(
        Localized("#str_107297", {Number(browser.ServersDone()), Number(browser.ServersListed()), addressText}).c_str(),
        Fraction(browser.ServersDone(), browser.ServersListed()));
}

void wzServerScanGUI::RefreshComplete() {
    if (!HasGUI("wzServerScanGUI::RefreshComplete() - invalid scanGUI\n")) return;
    // The bar ends at 1 whatever the counts say, so a finished scan that listed no servers also
    // shows as complete.
    SetProgress(Localized("#str_107294", {Number(ServerScan().ServersDone())}).c_str(), 1.0f);
    StateChanged();
}

// ---- row texts ----

hxStr wzServerScanGUI::BuildListString(int entryIndex) const {
    if (ServerScan().Server(entryIndex) == nullptr) {
        Common().DeveloperWarning("wzServerScanGUI::BuildListString() - Invalid server index '%d'\n", entryIndex);
        return hxStr();
    }
    const wzServerEntry& entry = Entry(entryIndex);
    const hxDict& info = entry.serverInfo;
    const bool relay = info.GetInt("si_tv") != 0;
    std::string text;
    // The row is nine columns, each closed by a tab: favorite, password, dedicated, name, ping,
    // relay, players, game type and map. The order and the tabs are what separate the columns, so
    // an empty value still needs its tab.
    text += entry.favorite ? "^ifve\t" : "^ifvd\t";
    text += info.GetInt("si_usepass") != 0 ? "^ipse\t" : "^ipdd\t";
    text += entry.dedicated ? "^idse\t" : "^idsd\t";
    text += info.GetString("si_name");
    text += '\t';
    char number[64];
    // Only a ping above 300 gets the prefix: 300 is written as "300" and 301 as "^c920301". Both
    // formats take the same single integer.
    std::snprintf(number, sizeof(number), entry.ping > 300 ? "^c920%d" : "%d", entry.ping);
    text += number;
    text += '\t';
    text += relay ? "^irpe\t" : "^irpd\t";
    int players, slots, privateCount, privateMax;
    if (relay) {
        players = info.GetInt("ri_numViewers");
        slots = info.GetInt("ri_maxViewers");
        privateMax = info.GetInt("ri_privateViewers");
        // The counts come from the server's answer and may be negative or too large. std::clamp
        // needs an upper bound not below the lower one, which std::max guarantees for a negative
        // maximum.
        privateCount = std::clamp(info.GetInt("ri_numPrivateViewers"), 0, std::max(0, privateMax));
    } else {
        players = entry.numPlayers;
        slots = info.GetInt("si_maxPlayers");
        privateMax = info.GetInt("si_privatePlayers");
        privateCount = std::clamp(info.GetInt("si_numPrivatePlayers"), 0, std::max(0, privateMax));
    }
    // Private places are taken out of both sides, so the mark tells whether a public place is
    // left. With 14 players, 2 of them private, and 16 slots, 4 of them private, 12 >= 12 marks
    // the row as full although it reads "14/16".
    const bool full = players - privateCount >= slots - privateMax;
    std::snprintf(number, sizeof(number), full ? "^c920%d/%d" : "%d/%d", players, slots);
    text += number;
    text += '\t';
    const char* type = info.GetString("si_gametype");
    std::string shown = GameTypeText(type);
    if (info.GetInt("si_isBuyingEnabled") != 0) {
        // With buying enabled, "Arena CTF" is replaced by a short form, "Tourney" keeps its plain
        // text and other types get "+$" appended. The test uses the server's own type, not the
        // translated text.
        if (std::strcmp(type, "Arena CTF") == 0) shown = "ACTF+$";
        else if (std::strcmp(type, "Tourney") != 0) shown += "+$";
    }
    text += shown;
    text += '\t';
    const char* map = info.GetString("si_map");
    // Only the part after the last slash is shown, so "mp/arena" gives "arena"; a name without a
    // slash is shown whole.
    const char* slash = std::strrchr(map, '/');
    text += slash != nullptr ? slash + 1 : map;
    text += '\t';
    return hxStr(text.c_str());
}

hxStr wzServerScanGUI::BuildFriendsListString(int row) const {
    // The range tests come first, as they protect the access to friendRows in the last test.
    if (row < 0 || row >= NumFriendRows() || ServerScan().Friend(friendRows[size_t(row)].friendIndex) == nullptr) {
        Common().DeveloperWarning("wzServerScanGUI::BuildFriendsListString() - Invalid friend index '%d'\n", row);
        return hxStr();
    }
    const FriendRow& r = friendRows[size_t(row)];
    const wzFriend& one = *ServerScan().Friend(r.friendIndex);
    char text[512];
    // A friend not seen on a server has entry index -1, for which Server() gives null. The other
    // branch then writes a fixed text and an empty ping, so both kinds of row have four columns.
    // Texts over 511 characters are cut.
    if (const wzServerEntry* server = ServerScan().Server(r.entryIndex)) {
        std::snprintf(text, sizeof(text), "%s\t%s\t%s\t%d\t", one.name, one.clan, server->serverInfo.GetString("si_name"),
                      server->ping);
    } else {
        std::snprintf(text, sizeof(text), "%s\t%s\t%s\t%s\t", one.name, one.clan,
                      Common().GetLocalizedString("#str_110024"), "");
    }
    return hxStr(text);
}

// ---- friends ----

void wzServerScanGUI::WriteFriendRow(int row) {
    SetListVar(friendsListName.Text(), "item", row, BuildFriendsListString(row).Text());
}

void wzServerScanGUI::AddFriendRow(int friendIndex) {
    if (gui == nullptr) return;
    // The -1 means no server known yet; FriendOnline() fills in the entry when one is found.
    friendRows.push_back({friendIndex, -1});
    WriteFriendRow(NumFriendRows() - 1);
}

void wzServerScanGUI::ClearFriendRows() {
    // The keys need a GUI and go first, while friendRows still tells how many there are. The rows
    // themselves are dropped with or without one.
    if (gui != nullptr) RemoveFriendRows();
    friendRows.clear();
}

void wzServerScanGUI::FriendOnline(int friendIndex, int entryIndex) {
    bool found = false;
    for (int row = 0; row < NumFriendRows(); row++) {
        if (friendRows[size_t(row)].friendIndex != friendIndex) continue;
        // Stored before FriendUpdate(), since the row text it writes is built from this index. The
        // loop runs on after a match, so every row of this friend is brought up to date.
        friendRows[size_t(row)].entryIndex = entryIndex;
        found = true;
        FriendUpdate(row);
    }
    if (!found) Common().DeveloperWarning("wzServerScanGUI::FriendOnline() - Called with unknown friend '%d'\n", friendIndex);
}

void wzServerScanGUI::FriendUpdate(int row) {
    if (!HasGUI("wzServerScanGUI::FriendUpdate() - invalid scanGUI\n")) return;
    // The argument is a shown row, not an index into the browser's friends; the two differ once
    // the friends are sorted.
    if (row < 0 || row >= NumFriendRows()) return;
    WriteFriendRow(row);
    const wzServerScan& browser = ServerScan();
    const wzFriend* one = browser.Friend(friendRows[size_t(row)].friendIndex);
    SetProgress(Localized("#str_107297", {Number(browser.ServersDone()), Number(browser.ServersListed()),
                                          one != nullptr ? one->name : ""})
                    .c_str(),
                Fraction(browser.ServersDone(), browser.ServersListed()));
    // Used with notifications that leave the server rows as they were; NewServer() sets
    // "listappend" instead.
    gui->SetStateInteger(ListKey(serverListName.Text(), "nolistupdate", -1).Text(), 1);
    StateChanged();
}

hxNetAddress wzServerScanGUI::GetFriendServer(int row) {
    if (row < 0 || row >= NumFriendRows()) {
        Common().DeveloperWarning("wzServerScanGUI::GetFriendServer() - Invalid friend index '%d'\n", row);
        return hxNetAddress{};
    }
    // The way goes from the shown row to its entry index to the address. A bad row and a friend
    // without a server both give a default address and a warning, so callers should expect one.
    const wzServerEntry* server = ServerScan().Server(friendRows[size_t(row)].entryIndex);
    if (server == nullptr) {
        Common().DeveloperWarning("wzServerScanGUI::GetFriendServer() - Friend '%d' not on a server\n", row);
        return hxNetAddress{};
    }
    return server->address;
}

void wzServerScanGUI::SortFriends(bool byClan) {
    const wzServerScan& browser = ServerScan();
    // The sort is stable, so sorting by name and then by clan leaves the names in order within
    // each clan. The comparison respects case: "Zed" comes before "adam".
    std::stable_sort(friendRows.begin(), friendRows.end(), [&](const FriendRow& a, const FriendRow& b) {
        const wzFriend* fa = browser.Friend(a.friendIndex);
        const wzFriend* fb = browser.Friend(b.friendIndex);
        // Rows whose friend no longer exists go to the end. Two such rows compare as equal, which
        // keeps the ordering valid for the sort.
        if (fa == nullptr || fb == nullptr) return fa != nullptr;
        return std::strcmp(byClan ? fa->clan : fa->name, byClan ? fb->clan : fb->name) < 0;
    });
    if (gui == nullptr) return;
    // Each row carries its own entry index, so a friend's server moves along with it and only the
    // texts need writing again.
    for (int row = 0; row < NumFriendRows(); row++) WriteFriendRow(row);
}

void wzServerScanGUI::SortFriendsByName() { SortFriends(false); }
void wzServerScanGUI::SortFriendsByClan() { SortFriends(true); }

void wzServerScanGUI::RemoveFromFriendsList(int row) {
    if (row < 0 || row >= NumFriendRows()) {
        Common().DeveloperWarning("wzServerScanGUI::RemoveFromFriendsList() - Invalid friend index '%d'\n", row);
        return;
    }
    // The keys are removed while friendRows still holds the row that is about to go, as their
    // number is taken from it.
    if (gui != nullptr) RemoveFriendRows();
    ServerScan().RemoveFriend(friendRows[size_t(row)].friendIndex);
    const bool serving = networkRoles.server != nullptr && networkRoles.server->IsActive();
    const bool connected = networkRoles.client != nullptr && networkRoles.client->IsConnected();
    // The game is told again only while a server is active or a client is connected.
    if (game != nullptr && (serving || connected)) {
        for (int i = 0; i < SCAN_MAX_PLAYERS; i++) {
            const char* guid = networkSystem != nullptr ? networkSystem->GetClientGUID(i) : nullptr;
            // Every slot gets a value, so the flag of the removed friend is cleared and not just
            // left alone. The null and empty tests come first, so IsAFriend() is asked only about
            // slots with a GUID.
            game->SetFriend(i, guid != nullptr && *guid != '\0' && ServerScan().IsAFriend(i));
        }
    }
    if (gui != nullptr) {
        gui->SetStateInteger(ListKey(serverListName.Text(), "nolistupdate", -1).Text(), 1);
        StateChanged();
    }
}

// ---- favorites and details ----

bool wzServerScanGUI::IsAFavorite(int row) {
    const wzServerEntry* entry = ServerScan().Server(RowEntry(row));
    if (entry == nullptr) {
        Common().DeveloperWarning("wzServerScanGUI::IsAFavorite() - Invalid selected server '%d'\n", row);
        return false;
    }
    return entry->favorite != 0;
}

bool wzServerScanGUI::IsTooBig(int row) {
    const wzServerEntry* entry = ServerScan().Server(RowEntry(row));
    // An invalid row counts as not too big and gives no warning, unlike IsAFavorite().
    return entry != nullptr && entry->tooBig != 0;
}

void wzServerScanGUI::AddToFavoritesList(int row) {
    if (ServerScan().Server(RowEntry(row)) == nullptr) {
        Common().DeveloperWarning("wzServerScanGUI::AddToFavoritesList() - Invalid selected server '%d'\n", row);
        return;
    }
    ServerScan().AddToFavoritesList(RowEntry(row));
    // Only this row's text and grey flag are written again. The list is not sorted or filtered
    // anew, so the row stays in place even while a favorites filter is active.
    if (gui != nullptr) WriteRow(row);
}

void wzServerScanGUI::RemoveFromFavoritesList(int row) {
    if (ServerScan().Server(RowEntry(row)) == nullptr) {
        Common().DeveloperWarning("wzServerScanGUI::RemoveFromFavoritesList() - Invalid selected server '%d'\n", row);
        return;
    }
    ServerScan().RemoveFromFavoritesList(RowEntry(row));
    if (gui != nullptr) WriteRow(row);
}

void wzServerScanGUI::UpdateServerDetails(int row) {
    if (gui == nullptr) return;
    if (const wzServerEntry* entry = ServerScan().Server(RowEntry(row))) {
        // Starts empty, so without a file system the picture's state is cleared instead of keeping
        // the last server's. With an invalid row this whole block is skipped and the old picture
        // stays.
        char shot[1024] = "";
        if (fileSystem != nullptr) fileSystem->FindMapScreenshot(entry->serverInfo.GetString("si_map"), shot, sizeof(shot));
        gui->SetStateText("browser_levelshot", shot);
        // The shot draws behind the browser's other pictures.
        if (declManager != nullptr && shot[0] != '\0') {
            if (auto* material = static_cast<hxMaterial*>(declManager->FindType(DECL_MATERIAL, shot)))
                material->SetSort(-2.0f);
        }
    }
    // For an invalid row IsAFavorite() warns and answers false, so the status shows the text for a
    // server that is not a favorite.
    gui->SetStateText("favoriteStatus", Common().GetLocalizedString(IsAFavorite(row) ? "#str_200293" : "#str_200292"));
    gui->SetStateInteger(ListKey(serverListName.Text(), "nolistupdate", -1).Text(), 1);
    StateChanged();
}

void wzServerScanGUI::UpdateTooltip(bool mainMenuActive) {
    if (gui == nullptr || !mainMenuActive) return;
    const wzServerScan& browser = ServerScan();
    int entryIndex = -1;
    if (browser.GetState() == SCAN_FRIENDS) {
        const int hover = std::atoi(gui->StateText(ListKey(friendsListName.Text(), "hover", -1).Text()));
        if (hover >= 0 && hover < NumFriendRows()) {
            const wzFriend* one = browser.Friend(friendRows[size_t(hover)].friendIndex);
            if (one != nullptr && one->online) entryIndex = friendRows[size_t(hover)].entryIndex;
        }
    } else {
        const char* hoverText = gui->StateText(ListKey(serverListName.Text(), "hover", -1).Text());
        // An empty text would turn into row 0 through atoi, so it is made -1 before the
        // comparison.
        const int hover = *hoverText != '\0' ? std::atoi(hoverText) : -1;
        const char* selected = gui->StateText("serverList_sel_0");
        // The tooltip shows a server only when the hovered row is also the selected one.
        if (*selected != '\0' && hover == std::atoi(selected)) entryIndex = RowEntry(hover);
    }
    const wzServerEntry* entry = browser.Server(entryIndex);
    if (entry == nullptr) {
        gui->SetStateInteger("serverinfo_visible", 0);
    } else {
        const hxDict& info = entry->serverInfo;
        gui->SetStateInteger("serverinfo_visible", 1);
        gui->SetStateText("server_tooltip_ip", Sys_AddressToText(entry->address));
        // All 32 places are written each time. For a server with 10 players, places 10 to 31
        // become empty, which removes names left from a server shown before.
        for (int i = 0; i < SCAN_MAX_PLAYERS; i++) {
            char key[64];
            std::snprintf(key, sizeof(key), "server_tooltip_playerlist_item_%d", i);
            gui->SetStateText(key, i < entry->numPlayers ? entry->players[i].name : "");
        }
        std::string mapName = info.GetString("si_map");
        if (declManager != nullptr && declManager->GetNumDeclTypes() > DECL_MAPDEF) {
            const auto* def = dynamic_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, mapName.c_str(), false));
            // The raw map name stays when there is no definition or it has no "name"; otherwise
            // that name is looked up as a language key. The false passed to FindType() goes with
            // the null test here.
            if (def != nullptr && def->dict.FindKey("name") != nullptr)
                mapName = Common().GetLocalizedString(def->dict.GetString("name"));
        }
        const char* type = info.GetString("si_gameType");
        auto yesNo = [&](const char* key) {
            return std::string(Common().GetLocalizedString(info.GetInt(key) != 0 ? "#str_107703" : "#str_107704"));
        };
        // These become items 0 to 8 in this order. Place 2 holds the limit that fits the game
        // type: frags by default, captures for the two CTF types and control time for DeadZone, so
        // moving it means changing the replacements below.
        std::pair<const char*, std::string> items[9] = {
            {"#str_107702", mapName},
            {"#str_107659", info.GetString("si_timeLimit")},
            {"#str_107660", info.GetString("si_fragLimit")},
            {"#str_123009", info.GetString("si_fps")},
            {"#str_107664", yesNo("si_teamDamage")},
            {"#str_107666", yesNo("si_autobalance")},
            {"#str_107662", yesNo("si_pure")},
            {"#str_104254", yesNo("si_spectators")},
            {"#str_123007", info.GetString("gamename")},
        };
        if (std::strcmp(type, "CTF") == 0 || std::strcmp(type, "Arena CTF") == 0) {
            items[2] = {"#str_107661", info.GetString("si_captureLimit")};
        } else if (std::strcmp(type, "DeadZone") == 0) {
            items[2] = {"#str_122008", info.GetString("si_controlTime")};
        }
        for (int i = 0; i < 9; i++) {
            char key[64];
            std::snprintf(key, sizeof(key), "server_tooltip_settingslist_item_%d", i);
            const std::string text = std::string(Common().GetLocalizedString(items[i].first)) + ": " + items[i].second;
            gui->SetStateText(key, text.c_str());
        }
        gui->SetStateInteger(ListKey(serverListName.Text(), "nolistupdate", -1).Text(), 1);
        StateChanged();
    }
    // The bar of a LAN scan follows the time, not the servers: 333 ms after the start gives 333 /
    // 999, about 0.33. It stands outside the entry test, so it moves with nothing hovered too.
    if (browser.GetState() == SCAN_LAN)
        gui->SetStateReal("loadPct", float(wzServerScan::clock() - browser.ScanStartTime()) / 999.0f);
}

// ---- the active list ----

int wzServerScanGUI::NumActiveFilters() const {
    int count = 0;
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) count += activeUsed[i] ? 1 : 0;
    return count;
}

const hxServerFilter* wzServerScanGUI::ActiveFilter(int place) const {
    // Place 0 is the filter chosen last, which Resort() applies as the first sort key. An unused
    // place gives null, so a caller can walk up from 0 until it meets one.
    return place >= 0 && place < BROWSER_MAX_ACTIVE_FILTERS && activeUsed[place] ? &active[place] : nullptr;
}

int wzServerScanGUI::FindActive(int column) const {
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) {
        if (activeUsed[i] && active[i].kind == column) return i;
    }
    return -1;
}

void wzServerScanGUI::TakeOutActive(int place) {
    // Closes the gap so that the used places stay together at the front: taking place 1 out of A,
    // B, C leaves A, C. The order, and with it the sort priority, is kept.
    for (int i = place; i + 1 < BROWSER_MAX_ACTIVE_FILTERS; i++) {
        active[i] = active[i + 1];
        activeUsed[i] = activeUsed[i + 1];
    }
    activeUsed[BROWSER_MAX_ACTIVE_FILTERS - 1] = false;
}

void wzServerScanGUI::PushActive(const hxServerFilter& filter) {
    // Moves everything one place down, from the back so that nothing is overwritten before it is
    // copied. When all places are used, the last and least important filter falls out.
    for (int i = BROWSER_MAX_ACTIVE_FILTERS - 1; i > 0; i--) {
        active[i] = active[i - 1];
        activeUsed[i] = activeUsed[i - 1];
    }
    // The argument must not refer into active, because the shift above would already have changed
    // it. Sort() and UpdateFilter() pass local copies.
    active[0] = filter;
    activeUsed[0] = true;
}

void wzServerScanGUI::Sort(int column) {
    // A column out of range means reset: all filters go off and the whole list is shown again.
    if (column < 0 || column >= BROWSER_FILTER_COLUMNS) {
        for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) activeUsed[i] = false;
        Resort();
        return;
    }
    const int place = FindActive(column);
    const std::vector<hxServerFilter>& added = gameFilters[column];
    const hxServerFilter* next = nullptr;
    const int first = FirstBuiltIn(column);
    // A click moves an active column one step on: through its built-in states, then the game's
    // filters, then off. Column 4 without added filters goes from ascending names to descending
    // names to no sorting by name.
    if (place >= 0) {
        const hxServerFilter& current = active[place];
        const int builtIn = FindBuiltIn(current);
        if (builtIn >= 0) {
            if (builtIn + 1 < BUILT_IN_COUNT - 1 && builtInFilters[builtIn + 1].kind == column) next = &builtInFilters[builtIn + 1];
            else if (!added.empty()) next = &added[0];
        } else {
            // The size of the list serves as "not found". A match at the last place leaves next
            // null, which switches the column off.
            size_t at = added.size();
            for (size_t i = 0; i < added.size(); i++) {
                if (SameFilter(added[i], current)) {
                    at = i;
                    break;
                }
            }
            if (at < added.size()) {
                if (at + 1 < added.size()) next = &added[at + 1];
            } else {
                Common().DeveloperWarning(
                    "wzServerScanGUI::Sort() - Can't find place in selection order for column '%d', defaulting to first "
                    "sort\n",
                    column);
                // Column 10 has no built-in state: its first filter of the game stands in.
                next = first >= 0 ? &builtInFilters[first] : (!added.empty() ? &added[0] : nullptr);
            }
        }
        // Taken out only now, because current refers into active and would change under the
        // search. The pointer next leads into the built-in table or the game's list, so it stays
        // valid.
        TakeOutActive(place);
    } else {
        next = first >= 0 ? &builtInFilters[first] : (!added.empty() ? &added[0] : nullptr);
    }
    // With no next state the column just drops out, and the other active columns go on sorting. A
    // column with a next state moves to the front and becomes the first key.
    if (next != nullptr) {
        const hxServerFilter chosen = *next;
        PushActive(chosen);
    }
    Resort();
}

void wzServerScanGUI::Resort() {
    std::vector<int (*)(int, int)> comparisons;
    std::vector<bool (*)(int)> tests;
    std::string notice;
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) {
        // The no-sort record takes a place in the active list but adds no comparison, no test and
        // no text to the notice.
        if (!activeUsed[i] || SameFilter(active[i], NO_SORT)) continue;
        if (active[i].compare != nullptr) comparisons.push_back(active[i].compare);
        if (active[i].excludes != nullptr) tests.push_back(active[i].excludes);
        // The marker replaces a "%s" in the label if there is one; a label without a placeholder
        // is taken as it is.
        notice += Localized(active[i].label != nullptr ? active[i].label : "", {"^iarr"});
        notice += ";";
    }
    if (notice.empty()) notice = Common().GetLocalizedString("#str_107292");
    sortNotice = notice.c_str();

    const int start = Sys_ElapsedMs();
    const int total = ServerScan().NumServers();
    // Rebuilt from all entries rather than from the rows on show, so servers hidden by a filter
    // come back once it is off.
    rows.clear();
    for (int e = 0; e < total; e++) {
        bool hidden = false;
        for (bool (*test)(int) : tests) {
            // One matching test is enough to hide the server, so several filters narrow the list
            // together.
            if (test(e)) {
                hidden = true;
                break;
            }
        }
        if (!hidden) rows.push_back(e);
    }
    if (!comparisons.empty()) {
        BrowserSortRows(rows.data(), NumRows(), [&comparisons](int a, int b) {
            // The first comparison that is not 0 decides and the later ones only break ties. With
            // ping clicked after players, ping leads, and servers of equal ping are ordered by
            // player count.
            for (int (*compare)(int, int) : comparisons) {
                const int c = compare(a, b);
                if (c != 0) return c;
            }
            return 0;
        });
    }
    Common().DeveloperPrintf("Sort took %d ms\n", Sys_ElapsedMs() - start);
    // The rows and the notice are already up to date here, so sorting works without a GUI and only
    // the display is skipped.
    if (gui == nullptr) return;
    // Kept because WriteRow() counts rowsWritten up again from 0. Going from 20 rows to 5 writes
    // rows 0 to 4 and removes 5 to 20; the loop includes the old count so that the empty row from
    // StartScan() goes too.
    const int old = rowsWritten;
    rowsWritten = 0;
    for (int row = 0; row < NumRows(); row++) WriteRow(row);
    for (int row = NumRows(); row <= old; row++) {
        RemoveListVar(serverListName.Text(), "item", row);
        RemoveListVar(serverListName.Text(), "item_greyed", row);
    }
    gui->SetStateInteger(ListKey(serverListName.Text(), "high_index", -1).Text(), NumRows());
    gui->SetStateText("loadNotice", Localized("#str_110023", {Number(NumRows()), Number(total)}).c_str());
    gui->SetStateReal("loadPct", 1.0f);
    // The rows may have changed places, so an old selection could point at another server; -1
    // drops it.
    gui->SetStateInteger(ListKey(serverListName.Text(), "sel", 0).Text(), -1);
    gui->SetStateText("sortNotice", sortNotice.Text());
    StateChanged();
}

// ---- the game's filters ----

void wzServerScanGUI::AddFilter(const hxServerFilter& filter) {
    // The kind is used as an index into gameFilters, so a value out of range is dropped silently.
    if (filter.kind < 0 || filter.kind >= BROWSER_FILTER_COLUMNS) return;
    gameFilters[filter.kind].push_back(filter);
}

bool wzServerScanGUI::RemoveFilter(const hxServerFilter& filter) {
    if (filter.kind < 0 || filter.kind >= BROWSER_FILTER_COLUMNS) return false;
    // The filter is switched off and the list rebuilt before the record is erased, so its
    // functions are no longer called after removal. The result tells only whether the game had
    // added it: an active built-in filter is switched off, yet gives false.
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) {
        if (activeUsed[i] && SameFilter(active[i], filter)) {
            TakeOutActive(i);
            Resort();
            break;
        }
    }
    std::vector<hxServerFilter>& list = gameFilters[filter.kind];
    for (size_t i = 0; i < list.size(); i++) {
        if (SameFilter(list[i], filter)) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

void wzServerScanGUI::UpdateFilter(const hxServerFilter& filter, bool activate) {
    if (filter.kind < 0 || filter.kind >= BROWSER_FILTER_COLUMNS) return;
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) {
        if (!activeUsed[i] || active[i].kind != filter.kind) continue;
        // Column 10 may have several filters active at once, so only the same one is taken out. In
        // the other columns the new filter replaces whichever is active.
        if (filter.kind == 10 && !SameFilter(active[i], filter)) continue;
        TakeOutActive(i);
        break;
    }
    if (!activate) {
        Resort();
        return;
    }
    // The stored record is used, not the caller's, so kind and label are enough to name a filter.
    // A built-in record wins over one of the game's with the same label, and among the game's the
    // first added wins.
    const hxServerFilter* stored = nullptr;
    if (const int builtIn = FindBuiltIn(filter); builtIn >= 0) stored = &builtInFilters[builtIn];
    for (const hxServerFilter& f : gameFilters[filter.kind]) {
        if (stored == nullptr && SameFilter(f, filter)) stored = &f;
    }
    if (stored == nullptr) return;
    const hxServerFilter chosen = *stored;
    PushActive(chosen);
    Resort();
}

bool wzServerScanGUI::IsFilterActive(const hxServerFilter& filter) const {
    for (int i = 0; i < BROWSER_MAX_ACTIVE_FILTERS; i++) {
        if (activeUsed[i] && SameFilter(active[i], filter)) return true;
    }
    return false;
}

// ---- the main menu's lists ----

wzServerScanGUI& MainMenuServerLists() {
    // Made on first use and never freed: its texts must not outlive the string memory at exit.
    static wzServerScanGUI* lists = new wzServerScanGUI;
    return *lists;
}

void StartMainMenuServerLists() {
    if (uiManager == nullptr) return;
    // The same object is set up again on each call. SetUp() accepts a null GUI, so a failed lookup
    // leaves the lists registered but without a display.
    MainMenuServerLists().SetUp(uiManager->LookupGui("guis/mainmenu.gui"), "serverlist", "friendslist");
}

void StopMainMenuServerLists() {
    wzServerScanGUI& lists = MainMenuServerLists();
    // The keys are removed from the GUI first, then the browser stops notifying the lists. The
    // object itself stays and can be started again; if it was never set up, this only gives a
    // warning.
    lists.Shutdown();
    ServerScan().UnregisterGUI(&lists);
}
