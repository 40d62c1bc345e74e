// The server's maps for votes, the administrator and "listMaps": a server lists its own map
// definitions, a client asks once a map with message 36. EnsureMapForGameType keeps "si_map" on a
// map that plays the game type.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/mp/MatchLookups.h"

#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// The first map definition of each path folded as CompareNoCase folds it (ASCII letters only),
// so that a long list is not a walk per path: an open-addressed table over one pool of the folded
// paths. Kept while the file system and its map count stay;
// a hit is checked against its definition (a mismatch rebuilds) and a miss is searched as a
// plain walk.
class MapPathIndex {
public:
    // Before a list is read: the map count once, and the table rebuilt when it is stale.
    void Prepare() {
        count = fileSystem != nullptr ? fileSystem->GetNumMaps() : 0;
        if (owner != fileSystem || built != count) Build();
    }
    // The path of that length is folded in place.
    int Find(char* path, uint32_t length) {
        FoldInPlace(path, length);
        const Entry* found = Lookup(path, length);
        if (found != nullptr) {
            if (StillNamed(*found, path, length)) return found->index;
            Build();
            found = Lookup(path, length);
            if (found != nullptr) return found->index;
        }
        return Walk(path);
    }

private:
    // A slot keeps its path's hash, so that a probe reads an entry only for a likely match.
    struct Slot {
        uint32_t hash;
        uint32_t entry;
    };
    struct Entry {
        uint32_t length;
        uint32_t offset;   // into pool
        int32_t index;     // the map definition
        int32_t pathPair;  // where its "path" stood in the definition's pairs
    };
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;

    static constexpr uint64_t MULTIPLIER = 0xFF51AFD7ED558CCDull;
    static uint64_t Mix(uint64_t h, uint64_t w) {
        h = (h ^ w) * MULTIPLIER;
        return h ^ (h >> 32);
    }
    static uint32_t Finish(uint64_t h) { return uint32_t((h * 0xC4CEB9FE1A85EC53ull) >> 32); }
    // The eight letters of a word folded: for bytes below 0x80, adding 0x3F sets the high bit
    // from 'A' up and adding 0x25 from past 'Z' up, with no carry between bytes.
    static uint64_t LowerWord(uint64_t w) {
        constexpr uint64_t HIGHS = 0x8080808080808080ull;
        const uint64_t low7 = w & ~HIGHS;
        const uint64_t upper = (low7 + 0x3F3F3F3F3F3F3F3Full) & ~(low7 + 0x2525252525252525ull) & ~w & HIGHS;
        return w | (upper >> 2);
    }
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
    // The text of that length folded in place, eight bytes at a time (the last word gathered
    // byte by byte: a short copy through memory would stall the load after it); its hash into
    // hash.
    void FoldInPlace(char* text, uint32_t length) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);
            w = LowerWord(w);
            std::memcpy(text + i, &w, 8);
            h = Mix(h, w);
        }
        if (i < length) {
            uint64_t w = 0;
            for (uint32_t k = length; k > i; k--) {
                const char c = Lower(text[k - 1]);
                text[k - 1] = c;
                w = (w << 8) | uint8_t(c);
            }
            h = Mix(h, w);
        }
        hash = Finish(h);
    }
    // Paths are short: whole words compared in line, then the last bytes.
    static bool Same(const char* a, const char* b, uint32_t length) {
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        for (; i < length; i++) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    // The entry of the folded path (its hash in hash); null when none.
    const Entry* Lookup(const char* text, uint32_t length) const {
        if (slots.empty()) return nullptr;
        const uint32_t mask = uint32_t(slots.size()) - 1;
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slots[i];
            if (slot.entry == EMPTY) return nullptr;
            if (slot.hash != hash) continue;
            const Entry& e = entries[slot.entry];
            if (e.length == length && Same(pool.data() + e.offset, text, length)) return &e;
        }
    }
    // Whether the entry's definition still has that path: through the pair where its "path"
    // stood, else by the key.
    static bool StillNamed(const Entry& e, const char* folded, uint32_t length) {
        const hxDict* decl = fileSystem->GetMapDecl(e.index);
        if (decl == nullptr) return false;
        const hxKeyValue* pair = e.pathPair >= 0 && e.pathPair < decl->Count() ? decl->PairAt(e.pathPair) : nullptr;
        const char* current = pair != nullptr && hxStr::CompareNoCase(pair->Key().Text(), "path") == 0
                                  ? pair->Value().Text()
                                  : decl->GetString("path");
        for (uint32_t k = 0; k < length; k++) {
            if (Lower(current[k]) != folded[k]) return false;
        }
        return current[length] == '\0';
    }
    void Build() {
        owner = fileSystem;
        built = count;
        entries.clear();
        pool.clear();
        uint32_t size = 16;
        while (size < uint32_t(std::max(count, 0)) * 2) size *= 2;
        slots.assign(size, Slot{0, EMPTY});
        for (int i = 0; i < count; i++) {
            const hxDict* decl = fileSystem->GetMapDecl(i);
            if (decl == nullptr) continue;
            const int pathPair = decl->FindKeyIndex("path");
            const char* path = pathPair >= 0 ? decl->PairAt(pathPair)->Value().Text() : "";
            const uint32_t length = uint32_t(std::strlen(path));
            const uint32_t offset = uint32_t(pool.size());
            pool.insert(pool.end(), path, path + length);
            FoldInPlace(pool.data() + offset, length);
            // The first definition of a path keeps it.
            if (Lookup(pool.data() + offset, length) != nullptr) {
                pool.resize(offset);
                continue;
            }
            const uint32_t mask = size - 1;
            uint32_t at = hash & mask;
            while (slots[at].entry != EMPTY) at = (at + 1) & mask;
            slots[at] = Slot{hash, uint32_t(entries.size())};
            entries.push_back({length, offset, i, pathPair});
        }
    }
    int Walk(const char* path) const {
        for (int i = 0; i < count; i++) {
            const hxDict* decl = fileSystem->GetMapDecl(i);
            if (decl != nullptr && hxStr::CompareNoCase(decl->GetString("path"), path) == 0) return i;
        }
        return -1;
    }

    const hxFileSystem* owner = nullptr;
    int built = -1;
    int count = 0;
    std::vector<Entry> entries;
    std::vector<Slot> slots;
    std::vector<char> pool;
    uint32_t hash = 0;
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
    // Room for every path the message can hold (each at least a character and its end), so that
    // a long list is not grown a step at a time.
    serverMapIndices.Resize(msg.GetRemainingReadBits() / 16 + 1);
    if (fileSystem != nullptr) mapPathIndex.Prepare();
    char path[MAP_LIST_STRING];
    while (msg.GetRemainingReadBits() >= 8) {
        const int32_t length = msg.ReadString(path, sizeof(path));
        if (length == 0) break;
        const int index = fileSystem != nullptr ? mapPathIndex.Find(path, uint32_t(length)) : -1;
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
    const char* type = MenuGameTypeName(typeIndex);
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
