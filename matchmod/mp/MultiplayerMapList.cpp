// The server's maps for votes, the administrator and "listMaps": a server lists its own map
// definitions, a client asks once a map with message 36. EnsureMapForGameType keeps "si_map" on a
// map that plays the game type.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/GameLanguageText.h"
#include "matchmod/mp/MatchLookups.h"

#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "framework/CVarSystem.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/GameMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

using mp::L;

namespace {

constexpr int MAP_LIST_BUFFER = 8192;
constexpr int MAP_LIST_STRING = 1024;
constexpr int MAP_LIST_ANSWER_INTERVAL = 5000;
constexpr int REQUEST_VOTE_LIST = 1;
constexpr int REQUEST_ADMIN_LIST = 2;
constexpr int REQUEST_CONSOLE = 4;

bool MapSupports(const hxDict* decl, const char* gameType) { return decl != nullptr && decl->GetInt(gameType, "0") != 0; }

const char* DisplayName(const hxDict& decl) {
    const char* name = decl.GetString("name");
    return name[0] != '\0' ? L(name) : decl.GetString("path");
}

const char* MenuTypeName(int index) {
    static const char* const NAMES[] = {"DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone"};
    return index >= 1 && index <= 5 ? NAMES[index] : NAMES[0];
}

// Paths folded as CompareNoCase folds them (ASCII letters only).
void FoldPath(const char* path, std::string& out) {
    out.assign(path);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
}

// The first map definition of each folded path, so that a long list is not a walk per path.
// Kept while the file system and its map count stay; a hit is checked against its definition
// (a mismatch rebuilds) and a miss is searched as a plain walk.
class MapPathIndex {
public:
    int Find(const char* path) {
        const int count = fileSystem != nullptr ? fileSystem->GetNumMaps() : 0;
        if (owner != fileSystem || built != count) Build(count);
        FoldPath(path, folded);
        const auto found = first.find(folded);
        if (found != first.end()) {
            const hxDict* decl = fileSystem->GetMapDecl(found->second);
            if (decl != nullptr && hxStr::CompareNoCase(decl->GetString("path"), path) == 0) return found->second;
            Build(count);
            const auto again = first.find(folded);
            if (again != first.end()) return again->second;
        }
        return Walk(path, count);
    }

private:
    void Build(int count) {
        owner = fileSystem;
        built = count;
        first.clear();
        first.reserve(size_t(std::max(count, 0)));
        std::string key;
        for (int i = 0; i < count; i++) {
            const hxDict* decl = fileSystem->GetMapDecl(i);
            if (decl == nullptr) continue;
            FoldPath(decl->GetString("path"), key);
            first.emplace(key, i);
        }
    }
    static int Walk(const char* path, int count) {
        for (int i = 0; i < count; i++) {
            const hxDict* decl = fileSystem->GetMapDecl(i);
            if (decl != nullptr && hxStr::CompareNoCase(decl->GetString("path"), path) == 0) return i;
        }
        return -1;
    }

    const hxFileSystem* owner = nullptr;
    int built = -1;
    std::unordered_map<std::string, int> first;
    std::string folded;
};

MapPathIndex mapPathIndex;

}  // namespace

bool hxMultiplayerGame::ObtainMapList(int requestBit) {
    if (serverMapIndices.Num() > 0) return true;
    if (!gameLocal.isServer && gameLocal.isClient) {
        if (mapListRequests == 0) {
            uint8_t buffer[16];
            hxBitMsg out;
            out.Init(buffer, sizeof(buffer));
            out.WriteBits(GAMEMSG_MAP_LIST, 8);
            if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
            mapListRequests |= requestBit;
        }
        return false;
    }
    const int count = fileSystem != nullptr ? fileSystem->GetNumMaps() : 0;
    for (int i = 0; i < count; i++) serverMapIndices.Append(i);
    return true;
}

void hxMultiplayerGame::ServerSendMapList(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || fileSystem == nullptr) return;
    // One answer per client every five seconds: the list is the same each time.
    if (mapListAnswerTimes[clientNum] != 0 && gameLocal.gameTime - mapListAnswerTimes[clientNum] < MAP_LIST_ANSWER_INTERVAL) {
        gameLocal.DeveloperPrintf("client %d: map list asked again within %d ms - ignored\n", clientNum,
                                  MAP_LIST_ANSWER_INTERVAL);
        return;
    }
    mapListAnswerTimes[clientNum] = gameLocal.gameTime;
    static uint8_t buffer[MAP_LIST_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.WriteBits(GAMEMSG_MAP_LIST, 8);
    const int count = fileSystem->GetNumMaps();
    int written = 0;
    for (; written < count; written++) {
        const hxDict* decl = fileSystem->GetMapDecl(written);
        const char* path = decl != nullptr ? decl->GetString("path") : "";
        // Room for this path and the empty string that ends the list.
        const int need = (int(std::strlen(path)) + 2) * 8;
        if (out.GetRemainingWriteBits() < need) break;
        out.WriteString(path);
    }
    if (written < count) {
        gameLocal.Warning("map list for client %d cut to %d of %d maps", clientNum, written, count);
    }
    out.WriteString("");
    if (clientNum != gameLocal.localClientNum) {
        if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(clientNum, out, false);
        return;
    }
    out.BeginReading();
    out.ReadBits(8);
    ClientReadMapList(out);
}

void hxMultiplayerGame::ClientReadMapList(hxBitMsg& msg) {
    serverMapIndices.Clear();
    char path[MAP_LIST_STRING];
    while (msg.GetRemainingReadBits() >= 8) {
        msg.ReadString(path, sizeof(path));
        if (path[0] == '\0') break;
        const int index = fileSystem != nullptr ? mapPathIndex.Find(path) : -1;
        if (index >= 0) serverMapIndices.Append(index);
    }
    const int waiting = mapListRequests;
    mapListRequests = 0;
    if (waiting & REQUEST_VOTE_LIST) RefreshVoteMapList();
    if (waiting & REQUEST_ADMIN_LIST) RefreshAdminMapList();
    if (waiting & REQUEST_CONSOLE) PrintMapList();
}

void hxMultiplayerGame::FillMapListGui(const char* listName, const char* nameVariable, int typeIndex) {
    if (mainGui == nullptr || listName == nullptr || nameVariable == nullptr) return;
    const bool voteList = hxStr::Compare(listName, "mapList") == 0;
    if (!ObtainMapList(voteList ? REQUEST_VOTE_LIST : REQUEST_ADMIN_LIST)) return;
    const char* type = MenuTypeName(typeIndex);
    const bool anyFrag = hxStr::Compare(type, "DM") == 0 || hxStr::Compare(type, "Team DM") == 0;
    hxStr current = gameLocal.serverInfo.GetString("si_map");
    current.RemoveExtension();

    char key[256];
    int rows = 0;
    int selected = -1;
    hxStr firstName;
    hxStr selectedName;
    for (int i = 0; i < serverMapIndices.Num(); i++) {
        const hxDict* decl = fileSystem != nullptr ? fileSystem->GetMapDecl(serverMapIndices[i]) : nullptr;
        if (decl == nullptr) continue;
        bool shown = MapSupports(decl, type);
        if (anyFrag) {
            shown = false;
            for (const char* key2 : {"DM", "Team DM", "CTF", "Tourney", "Arena CTF"}) shown = shown || MapSupports(decl, key2);
        }
        if (!shown) continue;
        const char* display = DisplayName(*decl);
        hxStr::snPrintf(key, sizeof(key), "%s_item_%d", listName, rows);
        mainGui->SetStateText(key, display);
        hxStr::snPrintf(key, sizeof(key), "%s_item_%d_id", listName, rows);
        mainGui->SetStateInteger(key, serverMapIndices[i]);
        if (rows == 0) firstName = display;
        if (hxStr::CompareNoCase(decl->GetString("path"), current.Text()) == 0) {
            selected = rows;
            selectedName = display;
        }
        rows++;
    }
    hxStr::snPrintf(key, sizeof(key), "%s_item_%d", listName, rows);
    mainGui->RemoveStateKey(key);
    hxStr::snPrintf(key, sizeof(key), "%s_sel_0", listName);
    mainGui->SetStateInteger(key, selected >= 0 ? selected : 0);
    mainGui->SetStateText(nameVariable, selected >= 0 ? selectedName.Text() : firstName.Text());
}

void hxMultiplayerGame::RefreshVoteMapList() {
    const int type = mainGui != nullptr ? mainGui->State().GetInt("currentGametype", "0") : 0;
    FillMapListGui("mapList", "mapName", type);
}

void hxMultiplayerGame::RefreshAdminMapList() {
    const int type = mainGui != nullptr ? mainGui->State().GetInt("adminCurrentGametype", "0") : 0;
    FillMapListGui("sa_mapList", "sa_mapName", type);
}

void hxMultiplayerGame::PrintMapList() {
    if (!ObtainMapList(REQUEST_CONSOLE)) {
        gameLocal.Printf("Requesting map list...\n");
        return;
    }
    for (int i = 0; i < serverMapIndices.Num(); i++) {
        const hxDict* decl = fileSystem != nullptr ? fileSystem->GetMapDecl(serverMapIndices[i]) : nullptr;
        if (decl == nullptr) continue;
        gameLocal.Printf("%s%s%s%s%s%-20s %s\n", MapSupports(decl, "DM") ? "DM " : "   ",
                         MapSupports(decl, "Team DM") ? "TDM " : "    ", MapSupports(decl, "CTF") ? "CTF " : "    ",
                         MapSupports(decl, "Arena CTF") ? "ACTF " : "     ",
                         MapSupports(decl, "Tourney") ? "Trn " : "    ", decl->GetString("path"),
                         L(decl->GetString("name")));
    }
}

bool hxMultiplayerGame::EnsureMapForGameType(const char* gameType, bool checkOnly) {
    hxStr type = gameType != nullptr && *gameType != '\0' ? gameType : si_gameType.StringValue();
    if (fileSystem == nullptr) return false;
    if (MapSupports(fileSystem->GetMapDeclByName(si_map.StringValue()), type.Text())) return false;
    // A map without the key is accepted for deathmatch.
    if (checkOnly) return hxStr::CompareNoCase(si_gameType.StringValue(), "DM") != 0;
    hxList<hxStr> candidates;
    for (const char* extension : {".map", ".mapc"}) {
        hxFileNameList* files = fileSystem->ListFiles("maps/mp", extension, false, false, nullptr);
        if (files == nullptr) continue;
        for (int i = 0; i < files->GetNumFiles(); i++) {
            hxStr name = hxStr("mp/") + files->GetFile(i);
            if (hxStr::Compare(extension, ".mapc") == 0) name.ReplaceExtension("map");
            bool seen = false;
            for (int k = 0; k < candidates.Num() && !seen; k++) seen = hxStr::Compare(candidates[k].Text(), name.Text()) == 0;
            if (!seen) candidates.Append(name);
        }
        fileSystem->FreeFileList(files);
    }
    std::sort(candidates.Ptr(), candidates.Ptr() + candidates.Num(),
              [](const hxStr& a, const hxStr& b) { return hxStr::CompareNoCase(a.Text(), b.Text()) < 0; });
    for (int attempt = 0; attempt < 100 && candidates.Num() > 0; attempt++) {
        hxStr pick = candidates[gameLocal.random.RandomInt() % candidates.Num()];
        pick.RemoveExtension();
        if (MapSupports(fileSystem->GetMapDeclByName(pick.Text()), type.Text())) {
            if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_map", pick.Text());
            return true;
        }
    }
    // The server keeps serving: the caller falls back to deathmatch.
    gameLocal.Warning("No maps found for game type: %s.\n", type.Text());
    return false;
}

void hxMultiplayerGame::ListMaps_f(const hxCmdArgs&) { gameLocal.multiplayerGame.PrintMapList(); }
