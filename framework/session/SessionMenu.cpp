// The main menu's command words: the loop that offers each word to the save words, then to the
// game, then to the session's own table, and the table's general words. The browser, server,
// settings and console-build words live in the SessionMenu*.cpp files beside this one.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/async/AsyncClient.h"
#include "gui/UserInterface.h"

#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }

// A map of the default data, started by a bare `startGame`.
constexpr char kDefaultStartMap[] = "mp/boxroom";
constexpr char kGenericLevelShot[] = "gfx/guis/loadscreens/generic";

// Handlers get the whole tokenized line and a cursor just past their own word. They move the
// cursor over the arguments they use and return true to drop the rest of the line.
struct MenuWord {
    const char* name;
    hxSessionLocal::MenuWordHandler handler;
};

// Matched in this order, ignoring case; the first match runs.
const MenuWord kMenuWords[] = {
    {"CopyCVar", &hxSessionLocal::MenuCopyCVar},
    {"SetActiveMapScreenshot", &hxSessionLocal::MenuSetActiveMapScreenshot},
    {"startGame", &hxSessionLocal::MenuStartGame},
    {"quit", &hxSessionLocal::MenuQuit},
    {"loadMod", &hxSessionLocal::MenuLoadMod},
    {"updateServers", &hxSessionLocal::MenuUpdateServers},
    {"refreshServers", &hxSessionLocal::MenuRefreshServers},
    {"click_ServerList", &hxSessionLocal::MenuClickServerList},
    {"ToggleFavorite", &hxSessionLocal::MenuToggleFavorite},
    {"InitServerBrowser", &hxSessionLocal::MenuInitServerBrowser},
    {"sortServerName", &hxSessionLocal::MenuSortServers},
    {"sortPlayers", &hxSessionLocal::MenuSortServers},
    {"sortRepeater", &hxSessionLocal::MenuSortServers},
    {"sortPing", &hxSessionLocal::MenuSortServers},
    {"sortGameType", &hxSessionLocal::MenuSortServers},
    {"sortMap", &hxSessionLocal::MenuSortServers},
    {"sortFavorite", &hxSessionLocal::MenuSortServers},
    {"sortDed", &hxSessionLocal::MenuSortServers},
    {"sortLocked", &hxSessionLocal::MenuSortServers},
    {"server_clearSort", &hxSessionLocal::MenuSortServers},
    {"connect", &hxSessionLocal::MenuConnect},
    {"MAPScan", &hxSessionLocal::MenuMapScan},
    {"click_mapList", &hxSessionLocal::MenuClickMapList},
    {"updateFriends", &hxSessionLocal::MenuFriendsWord},
    {"sortFriendsByName", &hxSessionLocal::MenuFriendsWord},
    {"sortFriendsByClan", &hxSessionLocal::MenuFriendsWord},
    {"friendConnect", &hxSessionLocal::MenuFriendConnect},
    {"removeFriend", &hxSessionLocal::MenuRemoveFriend},
    {"playerClanSearch", &hxSessionLocal::MenuPlayerClanSearch},
    {"checkMinPlayers", &hxSessionLocal::MenuCheckPlayers},
    {"checkMaxPlayers", &hxSessionLocal::MenuCheckPlayers},
    {"mapDir", &hxSessionLocal::MenuMapDir},
    {"click_mapload", &hxSessionLocal::MenuClickMapLoad},
    {"inetConnect", &hxSessionLocal::MenuInetConnect},
    {"getClientIP", &hxSessionLocal::MenuGetClientIP},
    {"chooseCrosshair", &hxSessionLocal::MenuChooseCrosshair},
    {"startMultiplayer", &hxSessionLocal::MenuStartMultiplayer},
    {"populateBanList", &hxSessionLocal::MenuPopulateBanList},
    {"handleServerAdminRemoveBan", &hxSessionLocal::MenuRemoveBan},
    {"close", &hxSessionLocal::MenuClose},
    {"resetdefaults", &hxSessionLocal::MenuResetDefaults},
    {"bind", &hxSessionLocal::MenuBind},
    {"play", &hxSessionLocal::MenuPlay},
    {"music", &hxSessionLocal::MenuMusic},
    {"sound", &hxSessionLocal::MenuSound},
    {"video", &hxSessionLocal::MenuVideo},
    {"fixup_mode", &hxSessionLocal::MenuFixupMode},
    {"mainMenu", &hxSessionLocal::MenuMainMenu},
    {"clearBind", &hxSessionLocal::MenuClearBind},
    {"chatdone", &hxSessionLocal::MenuChatDone},
    {"exec", &hxSessionLocal::MenuExec},
    {"loadBinds", &hxSessionLocal::MenuLoadBinds},
    {"systemCvars", &hxSessionLocal::MenuSystemCvars},
    {"CheckUpdate", &hxSessionLocal::MenuCheckUpdate},
    {"CheckUpdate2", &hxSessionLocal::MenuCheckUpdate},
    {"getMOTD", &hxSessionLocal::MenuGetMotd},
    {"update_model", &hxSessionLocal::MenuUpdateModel},
    {"initMPSettings", &hxSessionLocal::MenuMpSettingsName},
    {"exitMPSettings", &hxSessionLocal::MenuMpSettingsName},
};

}  // namespace

// The default is for a missing GUI or key. A key that is there but holds no number reads as 0, so
// a caller passing -1 can tell "not set" from "set to something odd".
int MenuStateInt(const hxUserInterface* gui, const char* key, int defaultValue) {
    if (gui == nullptr) return defaultValue;
    const hxDict& state = gui->State();
    if (state.FindKey(key) == nullptr) return defaultValue;
    return ClampedDecimal(state.GetString(key));
}

// Reads leading blanks, one sign and then digits, and stops at the first other character: "
// -42abc" gives -42, while null or text without digits gives 0. Values beyond int are held at its
// limits, so "99999999999" gives INT32_MAX.
int ClampedDecimal(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    bool negative = false;
    // Steps over either sign, but only a minus sets the flag.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Past 11 digits every int is out of range; stop there so the sum cannot overflow.
    int64_t value = 0;
    // The remaining digits are still stepped over, just not added. Eleven digits reach at most
    // 99999999999, which fits in 64 bits with room for the sign change.
    for (int digits = 0; *p >= '0' && *p <= '9'; p++) {
        if (digits++ < 11) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int(value);
}

// One line may hold several commands, and the shared cursor keeps them apart. In "CopyCVar a b
// close" the handler moves the cursor from 1 to 3, so the next word offered is "close". Null text
// has no words and does nothing.
void hxSessionLocal::HandleMainMenuCommands(const char* text) {
    const hxCmdArgs args(text != nullptr ? text : "", false);
    for (int next = 0; next < args.Argc();) {
        // A copy: the game or a handler may tokenize again.
        const hxStr word(args.Argv(next++));
        // A word claimed here reaches neither the game nor the table. The cursor is passed along
        // so the save words can take their arguments.
        if (HandleSaveGameMenuCommand(args, next)) continue;
        // The game gets the word without the arguments or the cursor, and the table is searched
        // afterwards in any case, so both may act on one word.
        if (game != nullptr) game->HandleMainMenuCommand(word.Text(), guiActive);
        // A word without an entry is passed over in silence, and whatever follows it is then tried
        // as a word itself.
        for (const MenuWord& entry : kMenuWords) {
            if (hxStr::CompareNoCase(word.Text(), entry.name) != 0) continue;
            // True ends the whole line, as MenuQuit does; after false the loop goes on at the
            // cursor the handler left.
            if ((this->*entry.handler)(args, next)) return;
            break;
        }
    }
}

// ---- general words -------------------------------------------------------------------------

bool hxSessionLocal::MenuCopyCVar(const hxCmdArgs& args, int& next) {
    // Both names are taken before the check for the cvar system, so the cursor passes them even
    // when nothing is copied. Otherwise they would be run as menu words.
    const hxStr source(args.Argv(next++));
    const hxStr destination(args.Argv(next++));
    if (cvarSystem == nullptr) return false;
    // Held in a string of its own, so writing the destination cannot change the text being read,
    // even if both names are the same cvar.
    const hxStr value(cvarSystem->GetCVarString(source.Text()));
    cvarSystem->SetCVarString(destination.Text(), value.Text());
    return false;
}

bool hxSessionLocal::MenuSetActiveMapScreenshot(const hxCmdArgs& args, int& next) {
    const hxStr list(args.Argv(next++));
    if (guiActive == nullptr) return false;
    // With the list "maps" the row comes from "maps_sel_0" and, for row 3, its text from
    // "maps_item_3". A missing or negative selection leaves the present picture as it is.
    const int selection = MenuStateInt(guiActive, SessionFormat("%s_sel_0", list.Text()).Text(), -1);
    if (selection < 0) return false;
    hxStr map(guiActive->StateText(SessionFormat("%s_item_%i", list.Text(), selection).Text()));
    // Cache entries go by declaration name, which has no file extension, and a filtered map has
    // its own entry with the filter after an underscore.
    map.RemoveExtension();
    const char* filter = spawnData.serverInfo.GetString("si_entityFilter");
    // A filter of a single character counts as none.
    if (std::strlen(filter) > 1) {
        map.AppendText("_");
        map.AppendText(filter);
    }
    // Stays in place when no entry matches, which includes a cache that has not been built yet.
    const char* shot = kGenericLevelShot;
    const hxList<hxMapListEntry>& cache = MapListCache();
    for (int i = 0; i < cache.Num(); i++) {
        if (cache[i].declName.CompareNoCase(map.Text()) == 0) {
            shot = cache[i].loadImage.Text();
            break;
        }
    }
    guiActive->SetStateText("current_levelshot", shot);
    return false;
}

bool hxSessionLocal::MenuStartGame(const hxCmdArgs& args, int& next) {
    // Set before the game starts, so the new map comes up with the skill chosen. It is read from
    // the main menu, whichever GUI is active, and is 0 if unset.
    if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("g_skill", MenuStateInt(guiMainMenu, "skill", 0));
    hxStr map(kDefaultStartMap);
    // Whatever word follows is taken as the map, so "startGame close" asks for a map named
    // "close". A line that goes on with other commands has to name its map.
    if (next < args.Argc()) map = args.Argv(next++);
    StartSinglePlayerGame(map.Text());
    // One frame is run between the start of the game and the switch to the intro GUI.
    if (modalFrame != nullptr) modalFrame(false, false);
    SetGUI(guiIntro, nullptr);
    if (guiIntro != nullptr) guiIntro->SetActive(comFrameTime, true);
    return false;
}

bool hxSessionLocal::MenuQuit(const hxCmdArgs&, int&) {
    ExitGuiChat();
    Common()->Quit();
    // Nothing after this word on the line is run.
    return true;
}

bool hxSessionLocal::MenuLoadMod(const hxCmdArgs&, int&) {
    const int selection = MenuStateInt(guiActive, "modsList_sel_0", 0);
    // With no selection stored the first row is assumed, so the upper bound is also what refuses
    // an empty list: 0 >= 0.
    if (selection < 0 || selection >= modsList.Num()) return false;
    // The cvar has to be set before the reload is queued. The reload goes to the end of the
    // command buffer instead of being run here, so this handler can return first.
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("fs_game", modsList[selection].Text());
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "reloadEngine menu\n");
    return false;
}

bool hxSessionLocal::MenuClose(const hxCmdArgs&, int&) {
    // Without a map there is no game to go back to, so the word does nothing.
    if (!mapSpawned) return false;
    // Keys still held when the menu closes would otherwise count as pressed in the game.
    hxKeyInput::ClearKeyStates();
    ExitGuiChat();
    return false;
}

// Turns "mainMenu close" into the line main "close" and runs that. The word "main" has no entry in
// the table, so the nested call goes on to try the carried word as a command.
bool hxSessionLocal::MenuMainMenu(const hxCmdArgs& args, int& next) {
    hxStr text("main");
    if (next < args.Argc()) {
        // Quoted, so the word stays one word when the text is split again.
        const hxStr word(args.Argv(next++));
        text.AppendText(" \"");
        for (int i = 0; i < word.Length(); i++) {
            // A quote mark inside the word would end the quoted part early and split it, so such
            // marks are dropped.
            if (word[i] != '"') text.AppendChar(word[i]);
        }
        text.AppendText("\"");
    }
    // The nested call has its own arguments and cursor. The carried word was already passed here,
    // so the outer line does not run it a second time.
    HandleMainMenuCommands(text.Text());
    return false;
}

bool hxSessionLocal::MenuChatDone(const hxCmdArgs&, int&) {
    // Empties the input field, so the next chat does not begin with the text of the last one.
    if (guiActive != nullptr) guiActive->SetStateText("chattext", "");
    return false;
}

bool hxSessionLocal::MenuUpdateModel(const hxCmdArgs&, int&) {
    UpdatePlayerModelGuiState();
    return false;
}

// The second form repeats a check already made.
bool hxSessionLocal::MenuCheckUpdate(const hxCmdArgs& args, int& next) {
    // The cursor already stands past this handler's word, so next - 1 is the word that was
    // matched. That is how one handler serves both entries: "CheckUpdate2" passes true,
    // "CheckUpdate" false.
    asyncClient.CheckForUpdate(hxStr::CompareNoCase(args.Argv(next - 1), "CheckUpdate2") == 0);
    return false;
}

bool hxSessionLocal::MenuGetMotd(const hxCmdArgs&, int&) {
    asyncClient.RequestMOTD();
    return false;
}
