// The server browser's and friends list's words: scans, sorting, favorites, server details,
// searches by player or clan, and connecting to a listed server, a friend's or a typed address.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/ServerBrowserLists.h"
#include "gui/UserInterface.h"
#include "sys/Net.h"

namespace {

hxCommon* Common() { return hxLib::commonService; }
wzServerScanGUI& Lists() { return MainMenuServerLists(); }

struct SortWord {
    const char* name;
    int column;
};
const SortWord kSortWords[] = {{"sortFavorite", 0}, {"sortLocked", 1},  {"sortDed", 2},
                               {"sortServerName", 4}, {"sortPing", 5},  {"sortRepeater", 6},
                               {"sortPlayers", 7},  {"sortGameType", 8}, {"sortMap", 9},
                               {"server_clearSort", -1}};

void RunNow(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text);
}

}  // namespace

hxStr MenuCommandArgument(const char* text) {
    // One quoted word: a quote, ';' or line break inside would end it and start a command.
    hxStr out("\"");
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; p++) {
        if (*p == '"' || *p == ';' || *p == '\r' || *p == '\n') continue;
        out.AppendChar(*p);
    }
    out.AppendChar('"');
    return out;
}

int hxSessionLocal::ServerRow() const { return MenuStateInt(guiActive, "serverList_sel_0", 0); }

bool hxSessionLocal::MenuUpdateServers(const hxCmdArgs&, int&) {
    if (MenuStateInt(guiActive, "lanSet", 0) == 0) ServerScan().StartInternetScan("", "");
    else ServerScan().StartLANScan();
    return false;
}

bool hxSessionLocal::MenuRefreshServers(const hxCmdArgs&, int&) {
    ServerScan().Refresh();
    return false;
}

bool hxSessionLocal::MenuClickServerList(const hxCmdArgs&, int&) {
    const int row = ServerRow();
    if (row != -1) Lists().UpdateServerDetails(row);
    return false;
}

bool hxSessionLocal::MenuToggleFavorite(const hxCmdArgs&, int&) {
    const int row = ServerRow();
    if (row == -1) return false;
    if (Lists().IsAFavorite(row)) Lists().RemoveFromFavoritesList(row);
    else Lists().AddToFavoritesList(row);
    return false;
}

bool hxSessionLocal::MenuInitServerBrowser(const hxCmdArgs&, int&) {
    const int row = ServerRow();
    const bool favorite = row != -1 && Lists().IsAFavorite(row);
    if (guiActive != nullptr)
        guiActive->SetStateText("favoriteStatus", Common()->GetLocalizedString(favorite ? "#str_200293" : "#str_200292"));
    return false;
}

bool hxSessionLocal::MenuSortServers(const hxCmdArgs& args, int& next) {
    const char* word = args.Argv(next - 1);
    for (const SortWord& sort : kSortWords) {
        if (hxStr::CompareNoCase(word, sort.name) == 0) {
            Lists().Sort(sort.column);
            break;
        }
    }
    return false;
}

bool hxSessionLocal::MenuConnect(const hxCmdArgs&, int&) {
    const int row = ServerRow();
    if (row == -1) return false;
    if (Lists().IsTooBig(row) && hxLib::cvarService->GetCVarInteger("com_machineSpec") == 0) {
        const hxStr message(Common()->GetLocalizedString("#str_106781"));
        const char* answer = AskMenuQuestion(3, message.Text(), Common()->GetLocalizedString("#str_104314"), "yes", "no", true);
        if (answer == nullptr || hxStr::CompareNoCase(answer, "yes") != 0) return true;
    }
    // The client takes a number as an entry of the browser's list; once the rows are sorted or
    // filtered the row the player picked names another entry, so the row's own entry is sent.
    // A row the lists do not show goes on as it is, for the client to refuse.
    const int entry = Lists().RowEntry(row);
    RunNow(SessionFormat("Connect %d\n", entry >= 0 ? entry : row).Text());
    return true;
}

bool hxSessionLocal::MenuFriendsWord(const hxCmdArgs& args, int& next) {
    const char* word = args.Argv(next - 1);
    if (guiActive != nullptr) guiActive->SetStateText("friendslist_sel_0", "-1");
    if (hxStr::CompareNoCase(word, "updateFriends") == 0) ServerScan().StartFriendsScan();
    else if (hxStr::CompareNoCase(word, "sortFriendsByName") == 0) Lists().SortFriendsByName();
    else Lists().SortFriendsByClan();
    return false;
}

// The selected friends row, or -1 after resetting a selection outside the list.
int hxSessionLocal::FriendRow() {
    const int row = MenuStateInt(guiActive, "friendslist_sel_0", 0);
    if (row >= 0 && row < Lists().NumFriendRows()) return row;
    if (guiActive != nullptr) guiActive->SetStateText("friendslist_sel_0", "-1");
    return -1;
}

bool hxSessionLocal::MenuFriendConnect(const hxCmdArgs&, int&) {
    const int row = FriendRow();
    if (row < 0) return false;
    const hxNetAddress address = Lists().GetFriendServer(row);
    if (address.type != 0) RunNow(SessionFormat("connect %s\n", Sys_AddressToText(address)).Text());
    return false;
}

bool hxSessionLocal::MenuRemoveFriend(const hxCmdArgs&, int&) {
    const int row = FriendRow();
    if (row >= 0) Lists().RemoveFromFriendsList(row);
    return false;
}

bool hxSessionLocal::MenuPlayerClanSearch(const hxCmdArgs&, int&) {
    if (guiActive == nullptr) return false;
    const hxStr name(guiActive->StateText("playerclan_search"));
    if (MenuStateInt(guiActive, "player_search", 0) != 0) ServerScan().StartInternetScan(name.Text(), "");
    else ServerScan().StartInternetScan("", name.Text());
    return false;
}

bool hxSessionLocal::MenuInetConnect(const hxCmdArgs&, int&) {
    const hxStr address(guiMainMenu != nullptr ? guiMainMenu->StateText("inetGame") : "");
    if (address.Length() == 0) return false;
    RunNow(("connect " + MenuCommandArgument(address.Text()) + "\n").Text());
    return true;
}
