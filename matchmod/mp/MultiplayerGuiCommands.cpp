// The commands the match's menus send: one command text walked word by word, each word a
// command with the words it needs; the result tells the session what to do next.
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "renderer/Material.h"
#include "sound/SoundSystem.h"

#include <cstdlib>
#include <cstring>

namespace {

using mp::hxRowText;

// The smallest step of gameTime between two accepted "toggleReady" commands: after one at 10000, a
// second at 10499 leaves ui_ready alone and one at 10500 flips it.
constexpr int READY_TOGGLE_SPACING = 500;

// Compares the whole word and ignores case, so "VoteYes" and "voteyes" reach the same branch.
bool Is(const char* word, const char* command) { return hxStr::CompareNoCase(word, command) == 0; }
// Unlike Is, this respects case and looks at the start of the word alone, so whatever follows the
// prefix is still part of a matching word.
bool StartsWith(const char* word, const char* prefix) { return std::strncmp(word, prefix, std::strlen(prefix)) == 0; }

// For commands whose effect the following lines rely on, such as a bind before the key names are
// refreshed. Without a command system the text is dropped.
void RunNow(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text);
}
// For commands that end the match or the program: they are queued behind what the buffer already
// holds instead of being run from within the menu handler.
void Append(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, text);
}

// A word that goes between double quotes of a command line: it may not close them or end the line.
hxStr QuotedSafe(const char* text) {
    // Works by leaving characters out, not by escaping them: a word a"b comes back as ab. The
    // result is a new string, so a caller that takes Text() of the temporary has to use it within
    // the same statement.
    hxStr clean;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c != '"' && *c != '\r' && *c != '\n') clean.AppendChar(*c);
    }
    return clean;
}

// "&" and the backslash are written as the chat's own escapes.
hxStr EscapeChat(const char* text) {
    hxStr out;
    // Quotes and line ends go first, then each remaining character is looked at once. One pass
    // matters: a second one would find the ampersand that opens a written escape and escape it
    // again.
    const hxStr safe = QuotedSafe(text);
    for (const char* c = safe.Text(); *c != '\0'; c++) {
        if (*c == '&') out.AppendText("&amp;");
        else if (*c == '\\') out.AppendText("&bsl;");
        else out.AppendChar(*c);
    }
    return out;
}

// The fallback goes to the state lookup. A null gui gives 0 whatever the fallback is, so a result
// of 0 does not prove that a page was there to be read.
int GuiInt(const hxUserInterface* gui, const char* key, const char* fallback = "0") {
    return gui != nullptr ? gui->State().GetInt(key, fallback) : 0;
}

// Only a material that exists: a crosshair value naming none would otherwise get a default one
// made under its name.
void SetMaterialGuiSort(const char* name) {
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(name, false) : nullptr;
    // The lookup hands out a const material, but the sort value has to change in the declaration
    // itself, so the new order holds for every user of that material.
    if (material != nullptr) const_cast<hxMaterial*>(material)->sort = -2.0f;
}

}  // namespace

// Walks the text with the index "at". Each branch must move "at" past the words it used or return,
// otherwise the loop never ends. Null is returned when no menu is open, after a command that
// closes the menu and after quit or disconnect; "continue" means the menu stays. Other results are
// words for the session, such as "main". A return in mid-text drops the words behind it.
const char* hxMultiplayerGame::HandleGuiCommands(const char* text) {
    // Static because the returned pointer must outlive this call. The next command that builds a
    // result overwrites it, so the caller has to use the text before then.
    static hxStr result;
    if (text == nullptr || text[0] == '\0') {
        gameLocal.Printf("hxMultiplayerGame::HandleGuiCommands: empty command\n");
        return "continue";
    }
    // The page of the open menu, which may still be null, so the branches test it. The voting and
    // server administration branches use mainGui directly, whichever menu is open.
    hxUserInterface* gui = nullptr;
    switch (currentMenu) {
    case MENU_NONE:
        return nullptr;
    case MENU_MAIN:
        gui = mainGui;
        break;
    case MENU_MSGMODE:
        gui = msgModeGui;
        break;
    case MENU_SUMMARY:
        gui = statSummaryGui;
        break;
    case MENU_BUY:
        gui = buyMenuGui;
        break;
    default:
        gameLocal.Warning("hxMultiplayerGame::HandleGuiCommands() - Unknown current menu '%d'\n", currentMenu);
        gui = mainGui;
        break;
    }
    const int now = gameLocal.gameTime;
    hxPlayer* local = gameLocal.GetLocalPlayer();
    hxCmdArgs args(text, false);
    int at = 0;
    // True if at least count words follow the current one. For "play 3 shot" with "at" on 0 there
    // are three words, so more(2) holds, as 0 + 2 < 3, and more(3) does not.
    const auto more = [&](int count) { return at + count < args.Argc(); };

    while (at < args.Argc()) {
        const char* word = args.Argv(at);
        if (std::strcmp(word, ";") == 0) {
            at++;
            continue;
        }
        if (Is(word, "inGameMenu")) {
            if (!more(1)) {
                at++;
                continue;
            }
            if (Is(args.Argv(at + 1), "init") && gui != nullptr) {
                gui->SetStateText("chat", chatHistory.Text());
                // With no local player the page gets -1, which is neither of the team indices 0
                // and 1.
                gui->SetStateInteger("player_team", local != nullptr ? local->team : -1);
                UpdatePlayerModelGui(gui);
                if (gameLocal.gameType == GAME_TOURNEY) {
                    gui->SetStateText("toggleTourneyButton",
                                      mp::L(Is(mp::CVarText("ui_spectate"), "Spectate") ? "#str_107699" : "#str_107700"));
                }
                const bool warmup = CurrentMatchState() == GAMESTATE_WARMUP;
                const bool useReady = mp::ServerInfoInt("si_useReady") != 0;
                // The ready controls need both the server's setting and the warmup; once the match
                // leaves warmup the flag goes false and the status text is emptied.
                gui->SetStateFlag("useReady", useReady && warmup);
                if (useReady && local != nullptr && warmup) {
                    gui->SetStateText("readyStatus", mp::L(local->CountsAsReady() ? "#str_104247" : "#str_104248"));
                } else {
                    gui->SetStateText("readyStatus", "");
                }
                gui->SetStateFlag("si_allowVoting", mp::ServerInfoInt("si_allowVoting") != 0);
                gui->SetStateFlag("si_allowVoice", mp::ServerInfoInt("si_voiceChat") != 0);
                const int refused = mp::ServerInfoInt("si_voteFlags");
                // A set bit refuses a vote, and bit i belongs to the page's flag i + 1. With
                // si_voteFlags at 5, bits 0 and 2 are set, so allowvote_1 and allowvote_3 become
                // false and the other nine true.
                for (int i = 0; i <= 10; i++) gui->SetStateFlag(hxRowText("allowvote_%d", i + 1), ((refused >> i) & 1) == 0);
            }
            // The second word is used up even if it was not "init" or there was no page to fill,
            // so it is not taken for a command of its own.
            at += 2;
        } else if (Is(word, "video")) {
            // Without a quality word the empty text matches no level, and the rest of the branch
            // applies the level that com_machineSpec already holds. The same goes for "restart".
            const char* quality = more(1) ? args.Argv(at + 1) : "";
            at += more(1) ? 2 : 1;
            static const char* const levels[] = {"low", "medium", "high", "ultra"};
            for (int level = 0; level < 4; level++) {
                // The index in the table is the stored level: "high" sets com_machineSpec to 2.
                if (Is(quality, levels[level]) && cvarSystem != nullptr) cvarSystem->SetCVarInteger("com_machineSpec", level);
            }
            // Must run at once, not be queued, because com_machineSpec is read back just below and
            // everything after that depends on the value.
            if (Is(quality, "recommended")) RunNow("setMachineSpec\n");
            if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("r_aspectRatio", 0);
            const int spec = mp::CVarInt("com_machineSpec");
            if (gui != nullptr) {
                gui->SetStateInteger("r_aspectRatio", 0);
                gui->ForwardNamedEvent("forceAspect0");
                gui->SetStateInteger("com_machineSpec", spec);
                gui->ApplyStateChange(now, false);
            }
            if (common != nullptr) {
                // The video mode follows from the level, so it is set before execMachineSpec runs,
                // and a restart of the video comes last, when the settings are in place.
                if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("r_mode", common->SpecLevelForType(spec));
                // Kept by the engine, which writes the level's configuration at shutdown.
                common->SetSpecLevel(spec);
            }
            RunNow("execMachineSpec\n");
            if (Is(quality, "restart")) RunNow("vid_restart\n");
        } else if (Is(word, "join")) {
            if (more(1)) JoinTeam(args.Argv(at + 1));
            at += more(1) ? 2 : 1;
        } else if (Is(word, "quit")) {
            // Queued, and the walk ends here: words after "quit" or "disconnect" are not looked
            // at.
            Append("quit\n");
            return nullptr;
        } else if (Is(word, "disconnect")) {
            Append("disconnect\n");
            return nullptr;
        } else if (Is(word, "close")) {
            CloseMenu();
            return nullptr;
        } else if (Is(word, "spectate")) {
            ToggleSpectate();
            CloseMenu();
            return nullptr;
        } else if (Is(word, "admin")) {
            if (more(1)) AdminConsoleCommand(gui, args.Argv(at + 1));
            at += more(1) ? 2 : 1;
        } else if (Is(word, "chatmessage")) {
            const bool team = GuiInt(gui, "messagemode") != 0;
            const char* chat = gui != nullptr ? gui->State().GetString("chattext", "") : "";
            // An empty field sends nothing, yet the steps below still run, so sending an empty
            // line is a way to close the message box.
            if (chat[0] != '\0') {
                const hxStr line = EscapeChat(chat);
                RunNow(hxRowText("%s \"%s\"\n", team ? "sayTeam" : "say", line.Text()));
            }
            if (gui != nullptr) gui->SetStateText("chattext", "");
            // The main menu and the summary have chat as one part of their page and stay open; the
            // message box exists for this one line and closes after it.
            if (currentMenu == MENU_MAIN || currentMenu == MENU_SUMMARY) return "continue";
            CloseMenu();
            return nullptr;
        } else if (Is(word, "toggleReady")) {
            // The value -1 means that no toggle has happened yet, so the first one passes at any
            // game time. The menu closes below even if the toggle came too soon.
            if (lastReadyToggleTime == -1 || now - lastReadyToggleTime >= READY_TOGGLE_SPACING) {
                lastReadyToggleTime = now;
                // Whatever is not "Ready", an empty value included, turns into "Ready"; case is
                // ignored.
                mp::SetCVarText("ui_ready", Is(mp::CVarText("ui_ready"), "Ready") ? "Not Ready" : "Ready");
            }
            CloseMenu();
            return nullptr;
        } else if (Is(word, "play")) {
            if (!more(1)) {
                at++;
                continue;
            }
            const char* first = args.Argv(at + 1);
            int channel = 1;
            const char* sound = first;
            // A first word of one character is the channel and the sound follows it: "play 3 shot"
            // plays "shot" on channel 3 and uses three words. "play shot" keeps channel 1 and uses
            // two.
            if (std::strlen(first) == 1) {
                if (!more(2)) {
                    // A channel with no sound after it: both words are skipped and nothing is
                    // played.
                    at += 2;
                    continue;
                }
                channel = first[0] - '0';
                sound = args.Argv(at + 2);
                at += 3;
            } else {
                at += 2;
            }
            if (soundSystem != nullptr) soundSystem->PlayLocalSound(1, sound, channel);
        } else if (Is(word, "callVote")) {
            // One vote gathers all the changes of the page. The fields carry the wanted values,
            // and the flags tell which of them are really being voted on.
            wzVoteData vote;
            hxUserInterface* page = mainGui;
            // A setting joins the vote only if the page's value is not the server's current one.
            // With a time limit of 20 on both sides the flag stays clear; 15 on the page sets it.
            const auto differs = [&](const char* guiKey, const char* infoKey) {
                return GuiInt(page, guiKey) != mp::ServerInfoInt(infoKey);
            };
            // Restart and shuffle are actions, with no server value to compare, so a nonzero field
            // is enough to ask for them.
            if (GuiInt(page, "vote_val2_sel") != 0) vote.flags |= wzVoteData::VOTEFLAG_RESTART;
            vote.buying = GuiInt(page, "buying");
            if (differs("buying", "si_isBuyingEnabled")) vote.flags |= wzVoteData::VOTEFLAG_BUYING;
            vote.autoBalance = GuiInt(page, "vote_val6_sel");
            if (differs("vote_val6_sel", "si_autobalance")) vote.flags |= wzVoteData::VOTEFLAG_AUTOBALANCE;
            if (GuiInt(page, "si_shuffleteams") != 0) vote.flags |= wzVoteData::VOTEFLAG_SHUFFLE;
            const int kickRow = GuiInt(page, "playerList_sel_0", "-1");
            // A row outside the menu's list selects nobody.
            if (kickRow >= 0 && kickRow < SCOREBOARD_ROWS && menuPlayerClients[kickRow] >= 0) {
                // The page knows rows, the vote needs a client number; menuPlayerClients
                // translates, and a negative entry there means the row has no client.
                vote.kickClient = menuPlayerClients[kickRow];
                vote.flags |= wzVoteData::VOTEFLAG_KICK;
            }
            const int mapRow = GuiInt(page, "mapList_sel_0", "-1");
            if (mapRow != -1) {
                // The selected row is not the map's number. Each row has a companion key that
                // holds it: row 2 is looked up under mapList_item_2_id, and -1 there means no map.
                const int mapIndex = GuiInt(page, hxRowText("mapList_item_%d_id", mapRow), "-1");
                const hxDict* decl = mapIndex >= 0 && fileSystem != nullptr ? fileSystem->GetMapDecl(mapIndex) : nullptr;
                if (decl != nullptr) {
                    vote.map = decl->GetString("path", "");
                    vote.flags |= wzVoteData::VOTEFLAG_MAP;
                }
            }
            vote.gameType = GuiInt(page, "currentGametype");
            // Both sides are compared as positions in the menu's list of game types; the server's
            // type name is turned into one first.
            if (vote.gameType != MenuGameTypeIndex(gameLocal.serverInfo.GetString("si_gameType", ""))) {
                vote.flags |= wzVoteData::VOTEFLAG_GAME_TYPE;
            }
            vote.timeLimit = GuiInt(page, "timeLimit");
            if (differs("timeLimit", "si_timeLimit")) vote.flags |= wzVoteData::VOTEFLAG_TIME_LIMIT;
            vote.tourneyLimit = GuiInt(page, "tourneylimit");
            if (differs("tourneylimit", "si_tourneyLimit")) vote.flags |= wzVoteData::VOTEFLAG_TOURNEY_LIMIT;
            vote.captureLimit = GuiInt(page, "capturelimit");
            if (differs("capturelimit", "si_captureLimit")) vote.flags |= wzVoteData::VOTEFLAG_CAPTURE_LIMIT;
            vote.fragLimit = GuiInt(page, "fraglimit");
            if (differs("fraglimit", "si_fragLimit")) vote.flags |= wzVoteData::VOTEFLAG_FRAG_LIMIT;
            vote.controlTime = GuiInt(page, "controlTime");
            if (differs("controlTime", "si_controlTime")) vote.flags |= wzVoteData::VOTEFLAG_CONTROL_TIME;
            CloseMenu();
            // Removes the kinds the server refuses, but just those that may be refused at all:
            // bits of si_voteFlags outside VOTEFLAGS_FORBIDDABLE have no effect. If this leaves no
            // flag, no vote is called.
            vote.flags &= ~(mp::ServerInfoInt("si_voteFlags") & wzVoteData::VOTEFLAGS_FORBIDDABLE);
            if (vote.flags != 0) ClientCallMultiVote(vote);
            return nullptr;
        } else if (Is(word, "voteYes") || Is(word, "voteNo")) {
            // Both words share the branch, so the vote is yes exactly when the word is "voteYes".
            CastVote(gameLocal.localClientNum, Is(word, "voteYes"));
            CloseMenu();
            return nullptr;
        } else if (Is(word, "click_playerList")) {
            const int row = GuiInt(mainGui, "playerList_sel_0", "-1");
            if (mainGui != nullptr) {
                // Shows the name of the selected row; a row outside the list, such as -1 for no
                // selection, empties the field.
                mainGui->SetStateText("playerKick",
                                      row >= 0 && row < SCOREBOARD_ROWS ? menuPlayerNames[row].Text() : "");
            }
            at++;
        } else if (Is(word, "click_voteMapList")) {
            const int row = GuiInt(mainGui, "mapList_sel_0", "-1");
            if (mainGui != nullptr) {
                mainGui->SetStateText("mapName", row >= 0 ? mainGui->State().GetString(hxRowText("mapList_item_%d", row), "") : "");
            }
            at++;
        } else if (Is(word, "setVoteMapList")) {
            FillMapListGui("mapList", "mapName", GuiInt(mainGui, "currentGametype"));
            at++;
        } else if (Is(word, "setVoteData")) {
            if (mainGui != nullptr) {
                int row = 0;
                // Rows follow menuPlayerNames and stop at the number of clients or of scoreboard
                // rows, whichever is smaller.
                for (; row < gameLocal.numClients && row < SCOREBOARD_ROWS; row++) {
                    mainGui->SetStateText(hxRowText("playerList_item_%d", row), menuPlayerNames[row].Text());
                }
                // Removes the row right behind the last name, which a longer list may have left.
                // With five clients rows 0 to 4 are written and playerList_item_5 goes away.
                if (row <= 31) mainGui->RemoveStateKey(hxRowText("playerList_item_%d", row));
                // Clears earlier choices that "callVote" would otherwise pick up: the player to
                // kick here, the restart below and the team shuffle further down.
                mainGui->SetStateText("playerList_sel_0", "-1");
                mainGui->SetStateText("playerKick", "");
                mainGui->SetStateInteger("vote_val2_sel", 0);
                mainGui->SetStateText("mapName", MapDisplayName(gameLocal.serverInfo.GetString("si_map", "")));
                mainGui->SetStateInteger("currentGametype",
                                         MenuGameTypeIndex(gameLocal.serverInfo.GetString("si_gameType", "")));
                const char* pairs[][2] = {{"timelimit", "si_timeLimit"},       {"tourneylimit", "si_tourneyLimit"},
                                          {"capturelimit", "si_captureLimit"}, {"controlTime", "si_controlTime"},
                                          {"vote_val6_sel", "si_autobalance"}, {"buying", "si_isBuyingEnabled"},
                                          {"fraglimit", "si_fraglimit"}};
                for (const auto& pair : pairs) mainGui->SetStateInteger(pair[0], mp::ServerInfoInt(pair[1]));
                mainGui->SetStateInteger("si_shuffleteams", 0);
                mainGui->ApplyStateChange(now, false);
                mainGui->ForwardNamedEvent("gametypeChange");
                // Filled after currentGametype has been set, because the list is built for the
                // game type read back from the page.
                FillMapListGui("mapList", "mapName", GuiInt(mainGui, "currentGametype"));
            }
            at++;
        } else if (Is(word, "populateServerInfo")) {
            if (mainGui != nullptr) {
                const auto row = [&](int n, const char* label, const char* value) {
                    // The tab parts the label from the value. Row 3 takes its label as it is,
                    // while the others get a colon behind it.
                    mainGui->SetStateText(hxRowText("serverInfoList_item_%d", n),
                                          hxRowText(n == 3 ? "%s\t%s" : "%s:\t%s", mp::L(label), value));
                };
                const hxDict& info = gameLocal.serverInfo;
                row(0, "#str_107725", info.GetString("si_name", ""));
                row(1, "#str_107726", networkSystem != nullptr ? networkSystem->GetServerAddress() : "");
                row(2, "#str_107727", UpdateGameTypeDisplayName());
                row(3, "#str_107730", MapDisplayName(info.GetString("si_map", "")));
                const char* type = info.GetString("si_gameType", "");
                // Row 4 shows the limit that decides the game type: captures for CTF, frags for DM
                // and Team DM.
                if (Is(type, "CTF")) {
                    row(4, "#str_107661", info.GetString("si_captureLimit", ""));
                } else if (Is(type, "DM") || Is(type, "Team DM")) {
                    row(4, "#str_107660", info.GetString("si_fragLimit", ""));
                }
                row(5, "#str_107659", info.GetString("si_timeLimit", ""));
                row(6, "#str_107662", info.GetString("si_pure", ""));
                row(7, "#str_107663", info.GetString("si_maxPlayers", ""));
                row(8, "#str_107664", info.GetString("si_teamDamage", ""));
                row(9, "#str_104254", info.GetString("si_spectators", ""));
            }
            at++;
        } else if (Is(word, "checkAdminPass")) {
            RunNow("rcon verifyRconPass\n");
            at++;
        } else if (Is(word, "initServerAdmin")) {
            InitServerAdmin();
            at++;
        } else if (Is(word, "initServerAdminMapList")) {
            FillMapListGui("sa_mapList", "sa_mapName", GuiInt(mainGui, "adminCurrentGametype"));
            at++;
        } else if (Is(word, "serverAdminUpdateMap")) {
            ServerAdminUpdateMap();
            at++;
        } else if (Is(word, "initServerAdminPlayer")) {
            InitServerAdminPlayer();
            at++;
        } else if (Is(word, "handleServerAdmin") || Is(word, "handleServerAdminKick") ||
                   Is(word, "handleServerAdminBan") || Is(word, "handleServerAdminRemoveBan") ||
                   Is(word, "handleServerAdminSwitchTeams")) {
            // Each of the five handlers returns whether the menu should close. If it should, the
            // rest of the text is dropped; otherwise the walk goes on with the next word.
            bool closes = false;
            if (Is(word, "handleServerAdmin")) closes = HandleServerAdminPage();
            else if (Is(word, "handleServerAdminKick")) closes = HandleServerAdminKickRow();
            else if (Is(word, "handleServerAdminBan")) closes = HandleServerAdminBanRow();
            else if (Is(word, "handleServerAdminRemoveBan")) closes = HandleServerAdminRemoveBanRow();
            else closes = HandleServerAdminSwitchTeamsRow();
            if (closes) {
                CloseMenu();
                return nullptr;
            }
            at++;
        } else if (Is(word, "populateBanList")) {
            if (mainGui != nullptr) gameLocal.PopulateBanListGui(mainGui);
            at++;
        } else if (Is(word, "bind")) {
            if (!more(2)) {
                // A bind needs a key and a command. With fewer words left there is nothing to
                // bind, so the index jumps to the end and the loop stops.
                at = args.Argc();
                continue;
            }
            RunNow(hxRowText("bindunbindtwo \"%s\" \"%s\"\n", QuotedSafe(args.Argv(at + 1)).Text(),
                             QuotedSafe(args.Argv(at + 2)).Text()));
            // Comes after the bind has run, so that the page shows the new key names and not the
            // previous ones.
            if (mainGui != nullptr) mainGui->RefreshBindNames();
            at += 3;
        } else if (Is(word, "clearbind")) {
            if (!more(1)) {
                at++;
                continue;
            }
            RunNow(hxRowText("unbind \"%s\"\n", QuotedSafe(args.Argv(at + 1)).Text()));
            if (mainGui != nullptr) mainGui->RefreshBindNames();
            at += 2;
        } else if (Is(word, "MAPScan")) {
            if (mapList != nullptr && fileSystem != nullptr) {
                const char* current = gameLocal.serverInfo.GetString("si_map", "");
                mapList->ClearItems();
                mapList->SelectItem(-1);
                static const char* const types[] = {"DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone"};
                for (int j = 0; j < fileSystem->GetNumMaps(); j++) {
                    const hxDict* decl = fileSystem->GetMapDecl(j);
                    if (decl == nullptr) continue;
                    bool listed = false;
                    // A map is listed if at least one of the known game types has a nonzero entry
                    // in its declaration.
                    for (const char* type : types) listed = listed || decl->GetInt(type, "0") != 0;
                    if (!listed) continue;
                    const char* name = decl->GetString("name", "");
                    // The item carries the map's number j as its id, not its row. A map without a
                    // name is shown by its path.
                    mapList->AddItem(j, name[0] != '\0' ? mp::L(name) : decl->GetString("path", ""));
                    // Selects by row, which differs from j once a map was skipped: if map 5 is the
                    // fourth one listed, row 3 is selected.
                    if (Is(decl->GetString("path", ""), current)) mapList->SelectItem(mapList->ItemCount() - 1);
                }
            }
            UpdateLevelShot();
            return "continue";
        } else if (Is(word, "click_maplist")) {
            UpdateLevelShot();
            return "continue";
        } else if (Is(word, "sm_select_player")) {
            if (more(1)) {
                const int n = std::atoi(args.Argv(at + 1));
                // The menu counts players from 1 and the statistics from 0, so "4" selects index
                // 3. Text that is no number reads as 0 and is refused by the lower bound.
                if (n >= 1 && n <= 31 && statSummaryGui != nullptr && currentMenu == MENU_SUMMARY && statManager != nullptr) {
                    statManager->SelectSummaryPlayer(statSummaryGui, n - 1);
                }
            }
            return "continue";
        } else if (Is(word, "update_model")) {
            UpdatePlayerModelGui(gui);
            at++;
        } else if (Is(word, "ingameStats")) {
            if (!more(1)) {
                at++;
                continue;
            }
            const char* which = args.Argv(at + 1);
            // Moved on before the tests below, so that their "continue" cannot bring the loop back
            // to the same word.
            at += 2;
            if (gui == nullptr || statManager == nullptr) continue;
            if (Is(which, "init")) {
                statManager->SetupStatWindow(gui, false);
                continue;
            }
            // One line for each name list of the page: the word that selects it, the key of its
            // selected row, the selections of the other three lists and the kind passed to the
            // statistics.
            static const struct {
                const char* word;
                const char* rowKey;
                const char* cleared[3];
                int kind;
            } lists[] = {
                {"spectator", "spec_names_sel_0", {"dm_names_sel_0", "team_1_names_sel_0", "team_2_names_sel_0"}, 2},
                {"dm", "dm_names_sel_0", {"spec_names_sel_0", "team_1_names_sel_0", "team_2_names_sel_0"}, 0},
                {"vornak", "team_2_names_sel_0", {"spec_names_sel_0", "team_1_names_sel_0", "dm_names_sel_0"}, 1},
                {"marine", "team_1_names_sel_0", {"spec_names_sel_0", "team_2_names_sel_0", "dm_names_sel_0"}, 0},
            };
            for (const auto& list : lists) {
                if (!Is(which, list.word)) continue;
                const int row = GuiInt(gui, list.rowKey, "-1");
                // One player can be selected across all four lists, so picking a row in one resets
                // the others to -1. The row was read before this.
                for (const char* key : list.cleared) gui->SetStateText(key, "-1");
                statManager->SelectStats(row, list.kind);
                // Keeps the choice in the match object as well, beyond this command.
                statsSelectionRow = row;
                statsSelectionList = list.kind;
            }
        } else if (Is(word, "mainMenu")) {
            // The menu closes first; then the word that follows, if there is one, is handed on
            // behind "main": "mainMenu foo" returns "main foo".
            CloseMenu();
            result = "main";
            if (more(1)) {
                result.AppendText(" ");
                result.AppendText(args.Argv(at + 1));
            }
            return result.Text();
        } else if (Is(word, "chooseCrosshair")) {
            const hxDict* def = gameLocal.FindEntityDefDict("player_marine_mp", false);
            const hxKeyValue* first = def != nullptr ? def->MatchPrefix("mtr_crosshair") : nullptr;
            if (first != nullptr) {
                const char* current = mp::CVarText("g_crosshairCustomFile");
                const hxKeyValue* choice = first;
                // Steps to the crosshair after the current one and wraps round: with A, B and C on
                // offer, B gives C and C gives A. A current value that is not on offer leaves the
                // choice at the first.
                for (const hxKeyValue* kv = first; kv != nullptr; kv = def->MatchPrefix("mtr_crosshair", kv)) {
                    if (std::strcmp(kv->Value().Text(), current) == 0) {
                        const hxKeyValue* next = def->MatchPrefix("mtr_crosshair", kv);
                        choice = next != nullptr ? next : first;
                        break;
                    }
                }
                const hxStr chosen = choice->Value();
                if (mainGui != nullptr) mainGui->SetStateText("crossImage", chosen.Text());
                SetMaterialGuiSort(chosen.Text());
                mp::SetCVarText("g_crosshairCustomFile", chosen.Text());
            }
            at++;
        } else if (Is(word, "friend") || Is(word, "mute")) {
            const bool mute = Is(word, "mute");
            at++;
            if (statManager == nullptr) continue;
            int row = -1;
            int kind = -1;
            // Fills row and kind along with the client. They are kept so that the selection can be
            // set again after the window has been rebuilt below.
            const int client = statManager->GetSelectedPlayer(row, kind);
            if (!mute) {
                // The client number is used as a shift into a mask, so one outside the slots must
                // not get that far.
                if (client < 0 || client >= MAX_CLIENTS || local == nullptr) continue;
                if (networkSystem != nullptr) {
                    // Bit n of the mask stands for client n: client 3 is a friend if the bit with
                    // value 8 is set. The command then does the opposite of the present state.
                    if (((local->friendsMask >> client) & 1u) != 0) {
                        networkSystem->RemoveFromFriendsList(client);
                    } else {
                        networkSystem->AddToFriendsList(client);
                    }
                }
            } else if (local != nullptr) {
                const bool muted = client >= 0 && client < MAX_CLIENTS && ((local->mutedClients >> client) & 1u) != 0;
                ClientVoiceMute(client, !muted);
            }
            if (gui != nullptr) statManager->SetupStatWindow(gui, false);
            statManager->SelectStats(row, kind);
        } else if (StartsWith(word, "FilterMPMapList") || StartsWith(word, "AddMapLive") ||
                   StartsWith(word, "RemoveMapLive")) {
            // Handed to the session whole, with whatever follows the prefix. The word belongs to
            // the local argument list, so it is copied into the static string before its text is
            // returned.
            result = word;
            return result.Text();
        } else if (Is(word, "toggleTourney") && gameLocal.gameType == GAME_TOURNEY) {
            ToggleSpectate();
            CloseMenu();
            return nullptr;
        } else if (Is(word, "toggleTourney")) {
            // Outside a tourney the word is known but has no effect; this branch keeps it from
            // being reported as unknown below.
            at++;
        } else {
            gameLocal.Printf("hxMultiplayerGame::HandleGuiCommands: '%s'\tunknown\n", word);
            at++;
        }
    }
    return "continue";
}
