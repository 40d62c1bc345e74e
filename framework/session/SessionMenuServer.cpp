// The create-server pages' words: the map lists (by game type, or the map files on disk), the
// player limits, this machine's address, the ban list, and spawning the server with the limits
// the connection speed and the processor allow.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "sys/Net.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Gives the library's service pointer as it stands, without a null check, so the menu words here
// rely on it having been set.
hxCommon* Common() { return hxLib::commonService; }
// Const access for reading cvars; writes go through cvarSystem, which the methods test for null
// first.
const hxCVarSystem* CVars() { return hxLib::cvarService; }

constexpr char kDefaultServerName[] = "Orvan server - orvan.example.org";
// Given to each client when the server is for the LAN or speed class 5 is chosen, in place of a
// share worked out from the table.
constexpr int LAN_CLIENT_RATE = 25600;
// The processor flag that selects the second table.
constexpr int CPU_FLAG_AMD = 8;

// One upload speed: totalRate is shared by all clients, and playerLimit is both the number of
// shares and the threshold for the warning.
struct SpeedClass {
    int totalRate;
    int playerLimit;
};
// Total bytes per second and the players they carry, by "gui_configServerRate".
constexpr SpeedClass kSpeedClasses[] = {{16384, 4}, {32768, 6}, {49152, 10}, {65536, 10}, {98304, 12}};

double RealProcessorHz() { return Sys_ClockTicksPerSecond(); }

// The localized text with its first "%d" replaced by the number. Not a printf format: the text
// comes from the language files, and a stray "%s" there must not read a missing argument.
hxStr LocalizedWithNumber(const char* key, int number) {
    hxStr text(Common()->GetLocalizedString(key));
    const int at = text.FindText("%d");
    if (at < 0) return text;
    // The 2 is the length of "%d". In "Limit %d now" the mark is at 6, so the first 6 characters
    // are kept and the rest resumes at 8 with 4 characters.
    return text.Prefix(at) + SessionFormat("%d", number) + text.Substring(at + 2, text.Length() - at - 2);
}

}  // namespace

// MenuStartMultiplayer reads the processor's speed, in ticks per second, and its flags through
// these two pointers, so other functions can stand in for the real machine.
double (*hxSessionLocal::processorHz)() = RealProcessorHz;
int (*hxSessionLocal::processorFlags)() = Sys_ProcessorFlags;

int ProcessorPlayerLimit(const hxDict* table, double gigahertz) {
    int limit = 4;
    if (table == nullptr) return limit;
    for (int i = 0; i < table->Count(); i++) {
        const hxKeyValue* pair = table->PairAt(i);
        // The dictionary of an entity definition also holds its class name. It would parse as
        // speed 0 and put a meaningless number in the limit.
        if (pair->Key().CompareNoCase("classname") == 0) continue;
        if (std::atof(pair->Key().Text()) > gigahertz) break;
        limit = ClampedDecimal(pair->Value().Text());
    }
    return limit;
}

// Rebuilds the map list for the current game type, keeps si_map selected if that map is still
// listed, then writes the selection back to si_map.
bool hxSessionLocal::MenuMapScan(const hxCmdArgs&, int&) {
    hxFileSystem* files = hxLib::fileService;
    hxStr gameType(CVars()->GetCVarString("si_gameType"));
    // The fallback is local to this scan; si_gameType itself is not changed.
    if (gameType.Length() == 0 || gameType.CompareNoCase("singleplayer") == 0) gameType = "DM";
    const hxStr current(CVars()->GetCVarString("si_map"));
    if (mainMenuMapList == nullptr || files == nullptr) return false;
    mainMenuMapList->ClearItems();
    // Row 0 before any row exists: the first map added is the selection unless another matches.
    mainMenuMapList->SelectItem(0);
    const int count = files->GetNumMaps();
    for (int i = 0; i < count; i++) {
        const hxDict* dict = files->GetMapDecl(i);
        // A map's dictionary names each game type it supports as a key with a nonzero value.
        if (dict == nullptr || dict->GetInt(gameType.Text(), "0") == 0) continue;
        const char* shown = dict->GetString("name");
        if (shown[0] == '\0') shown = dict->GetString("path");
        // The row carries the map's index in the file system, not its row number. If maps 0, 3 and
        // 7 fit, rows 0, 1 and 2 carry 0, 3 and 7, and that number is what GetMapDecl needs later.
        mainMenuMapList->AddItem(i, Common()->GetLocalizedString(shown), false);
        if (current.CompareNoCase(dict->GetString("path")) == 0) mainMenuMapList->SelectItem(mainMenuMapList->ItemCount() - 1);
    }
    const hxDict* chosen = files->GetMapDecl(mainMenuMapList->SelectedItem(nullptr, 0, 0));
    // With no map chosen si_map is emptied, so it does not keep a map of another game type.
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_map", chosen != nullptr ? chosen->GetString("path") : "");
    SetCurrentLevelshot();
    return false;
}

// Unlike the scan, a click that yields no map leaves si_map as it was.
bool hxSessionLocal::MenuClickMapList(const hxCmdArgs&, int&) {
    hxFileSystem* files = hxLib::fileService;
    if (mainMenuMapList != nullptr && files != nullptr) {
        const hxDict* chosen = files->GetMapDecl(mainMenuMapList->SelectedItem(nullptr, 0, 0));
        if (chosen != nullptr && cvarSystem != nullptr) cvarSystem->SetCVarString("si_map", chosen->GetString("path"));
    }
    SetCurrentLevelshot();
    return false;
}

// Restores minimum <= maximum by moving the limit that the menu word names. With a maximum of 4
// and a minimum of 6, "checkMinPlayers" lowers the minimum to 4; the other word raises the maximum
// to 6.
bool hxSessionLocal::MenuCheckPlayers(const hxCmdArgs& args, int& next) {
    if (cvarSystem == nullptr) return false;
    const int maximum = CVars()->GetCVarInteger("si_maxPlayers");
    const int minimum = CVars()->GetCVarInteger("si_minPlayers");
    if (maximum >= minimum) return false;
    if (hxStr::CompareNoCase(args.Argv(next - 1), "checkMinPlayers") == 0) cvarSystem->SetCVarInteger("si_minPlayers", maximum);
    else cvarSystem->SetCVarInteger("si_maxPlayers", minimum);
    return false;
}

// Collects map files from four folders into one sorted list without duplicates and shows it under
// the "mapList" keys.
bool hxSessionLocal::MenuMapDir(const hxCmdArgs&, int&) {
    hxFileSystem* files = hxLib::fileService;
    if (files == nullptr || guiActive == nullptr) return false;
    struct Folder {
        const char* path;
        const char* prefix;
    };
    const Folder folders[] = {{"maps", ""}, {"maps/game", "game/"}, {"maps/ai", "ai/"}, {"maps/mp", "mp/"}};
    hxList<hxStr> names;
    for (const Folder& folder : folders) {
        for (const char* extension : {".map", ".mapc"}) {
            hxFileNameList* list = files->ListFiles(folder.path, extension, false, false, nullptr);
            if (list == nullptr) continue;
            for (int i = 0; i < list->GetNumFiles(); i++) {
                hxStr name(list->GetFile(i));
                // Both kinds of file are listed under the ".map" name, so a map present as both
                // "a.map" and "a.mapc" appears once.
                if (std::strcmp(extension, ".mapc") == 0) name.ReplaceExtension("map");
                name = hxStr(folder.prefix) + name;
                bool known = false;
                for (int j = 0; j < names.Num() && !known; j++) known = names[j] == name;
                if (!known) names.Append(name);
            }
            // The names were copied into hxStr objects above, so the list can go back to the file
            // system that made it.
            files->FreeFileList(list);
        }
    }
    std::sort(names.Ptr(), names.Ptr() + names.Num(),
              [](const hxStr& a, const hxStr& b) { return a.CompareNoCase(b.Text()) < 0; });
    for (int i = 0; i < names.Num(); i++) guiActive->SetStateText(SessionFormat("mapList_item_%i", i).Text(), names[i].Text());
    // Removes the key after the last row, so that a longer earlier listing does not carry on below
    // this one.
    guiActive->RemoveStateKey(SessionFormat("mapList_item_%i", names.Num()).Text());
    guiActive->SetStateText("mapList_sel_0", "0");
    guiActive->SetActive(comFrameTime, false);
    return false;
}

// Loads the row's text as it was shown, folder prefix included, such as "mp/a.map". It relies on
// "mapList" rows written earlier, by MenuMapDir or the console build's "mapDir".
bool hxSessionLocal::MenuClickMapLoad(const hxCmdArgs&, int&) {
    const int selection = MenuStateInt(guiActive, "mapList_sel_0", -1);
    if (selection == -1 || guiActive == nullptr) return false;
    const hxStr map(guiActive->StateText(SessionFormat("mapList_item_%i", selection).Text()));
    StartSinglePlayerGame(map.Text());
    return false;
}

bool hxSessionLocal::MenuGetClientIP(const hxCmdArgs&, int&) {
    hxStr address(Sys_AddressToText(Sys_LocalAddress(0)));
    while (address.RemovePrefixOnce(":0")) {
    }
    while (address.RemoveSuffixOnce(":0")) {
    }
    if (guiMainMenu != nullptr) guiMainMenu->SetStateText("net_ip", address.Text());
    return false;
}

// If menuQuestion is set it answers in place of the message box, and it gets neither the second
// answer nor the network flag. Callers must allow for a null answer.
const char* hxSessionLocal::AskMenuQuestion(int kind, const char* message, const char* title, const char* fireFirst,
                                            const char* fireSecond, bool network) {
    if (menuQuestion != nullptr) return menuQuestion(kind, message, title, fireFirst);
    return MessageBox(kind, message, title, true, fireFirst, fireSecond, network);
}

// Settles the name, password, client rate and player count, then queues the server's start. It
// returns true only when it gets that far; a refused question returns false, though cvars written
// before that point keep their new values.
bool hxSessionLocal::MenuStartMultiplayer(const hxCmdArgs&, int&) {
    if (cvarSystem == nullptr) return false;
    const hxCVarSystem* cvars = CVars();
    const bool dedicated = cvars->GetCVarBool("net_serverMenuDedicated");
    if (cvars->GetCVarString("si_name")[0] == '\0') cvarSystem->SetCVarString("si_name", kDefaultServerName);
    // A password requirement with no password set is switched off.
    if (cvars->GetCVarBool("si_usePass") && cvars->GetCVarString("g_password")[0] == '\0')
        cvarSystem->SetCVarBool("si_usePass", false);
    // From here on "players" is the working count. The checks below can only lower it, and the
    // result is stored near the end.
    int players = cvars->GetCVarInteger("si_maxPlayers");
    const int minimum = cvars->GetCVarInteger("si_minPlayers");
    const int speedClass = cvars->GetCVarInteger("gui_configServerRate");
    const bool lan = cvars->GetCVarBool("net_menuLANServer");
    if (speedClass == 5 || lan) {
        cvarSystem->SetCVarInteger("net_serverMaxClientRate", LAN_CLIENT_RATE);
    } else {
        int totalRate = 0;
        int speedLimit = 16;
        // The cvar can hold any number, so it is checked against the table before it is used as an
        // index.
        if (speedClass >= 0 && speedClass < int(sizeof(kSpeedClasses) / sizeof(kSpeedClasses[0]))) {
            totalRate = kSpeedClasses[speedClass].totalRate;
            speedLimit = kSpeedClasses[speedClass].playerLimit;
        }
        if (players > speedLimit) {
            // A server that is not dedicated is offered one player more than the connection
            // carries. With class 1 and 10 players wanted, the offer is 6 when dedicated and 7
            // otherwise.
            const int offered = dedicated ? speedLimit : speedLimit + 1;
            const hxStr message = LocalizedWithNumber("#str_104315", offered);
            const char* answer = AskMenuQuestion(2, message.Text(), Common()->GetLocalizedString("#str_104314"), "OK");
            if (answer == nullptr || answer[0] == '\0') return false;
            cvarSystem->SetCVarInteger("si_maxPlayers", offered);
            players = offered;
        }
        // Keeps a tenth of the bandwidth back and divides the rest by the class's limit, not by
        // the players chosen. Class 1 gives 32768 less 3276.8, divided by 6, or 4915 after the
        // fraction is cut.
        const double rate = (double(totalRate) - double(totalRate) * 0.1) / double(speedLimit);
        cvarSystem->SetCVarInteger("net_serverMaxClientRate", int(rate));
    }
    // The processor limit is checked only when the server is not dedicated.
    if (!dedicated) {
        // Hertz become gigahertz, the unit of the table's keys: 2.8e9 gives 2.8.
        const double gigahertz = processorHz() * 1e-9;
        const char* tableName = (processorFlags() & CPU_FLAG_AMD) != 0 ? "MPCPUAMDPlayerLimit" : "MPCPUIntelPlayerLimit";
        const hxDict* table = nullptr;
        if (declManager != nullptr) {
            auto* def = dynamic_cast<hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, tableName, false));
            // If the definition is not found or is of another type, the table stays null and
            // ProcessorPlayerLimit falls back to 4.
            if (def != nullptr) table = &def->dict;
        }
        int limit = ProcessorPlayerLimit(table, gigahertz);
        // Only the high limits depend on the renderer: without ARB2 a limit of 12 becomes 8, while
        // 10 stays 10.
        if (limit >= 12 && hxStr::CompareNoCase(cvars->GetCVarString("r_actualRenderer"), "ARB2") != 0) limit -= 4;
        if (players > limit) {
            const hxStr message = LocalizedWithNumber("#str_100625", limit);
            const char* answer = AskMenuQuestion(3, message.Text(), Common()->GetLocalizedString("#str_100626"), "yes");
            // A null or empty answer stops here, before SpawnServer is queued.
            if (answer == nullptr || answer[0] == '\0') return false;
            players = limit;
        }
    }
    cvarSystem->SetCVarInteger("si_maxPlayers", players);
    // The minimum follows the lowered count: a minimum of 8 with 6 players becomes 6.
    if (minimum > players) cvarSystem->SetCVarInteger("si_minPlayers", players);
    cvarSystem->SetCVarInteger("net_serverDedicated", dedicated ? 1 : 0);
    cvarSystem->SetCVarBool("net_LANServer", lan);
    // The command is queued, not run on the spot, and comes after the cvars above have their final
    // values.
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "SpawnServer\n");
    return true;
}

bool hxSessionLocal::MenuPopulateBanList(const hxCmdArgs&, int&) {
    if (game != nullptr) game->PopulateBanListGui(guiActive);
    return false;
}

// Recovers the identifier from the text of the selected row, so it depends on the row format that
// PopulateBanListGui writes.
bool hxSessionLocal::MenuRemoveBan(const hxCmdArgs&, int&) {
    const int selection = MenuStateInt(guiActive, "sa_banList_sel_0", 0);
    if (selection == -1 || guiActive == nullptr || game == nullptr) return false;
    const hxStr row(guiActive->StateText(SessionFormat("sa_banList_item_%d", selection).Text()));
    // "index:  name<TAB>identifier": the identifier is all that follows the first tab.
    if (row.Length() < 4) return false;
    // The search starts past the four characters of a one-digit index, its colon and two spaces.
    // In "0:  abc<TAB>id9" the tab is at 7, and the 3 characters from 8 on are the identifier.
    const int tab = row.FindChar('\t', 4);
    if (tab < 0) return false;
    const hxStr identifier = row.Substring(tab + 1, row.Length() - tab - 1);
    if (identifier.Length() == 0) return false;
    game->RemoveFromBanList(identifier.Text());
    // Fills the list again so that the removed entry disappears from the page.
    game->PopulateBanListGui(guiActive);
    return false;
}
