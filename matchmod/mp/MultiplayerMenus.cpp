// The match's menus on a client: which one opens and what it shows as it opens, closing, the
// summary at the game's end, the player model shown and the level shot of the picked map.
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPlayerModel.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "renderer/Material.h"

namespace {

using mp::hxRowText;

constexpr int ANNOUNCE_YOU_WIN = 3;
constexpr int ANNOUNCE_YOU_LOSE = 4;
// The summary announces the result at most once in this many ms when it is reopened.
constexpr int SUMMARY_ANNOUNCE_SPACING = 1000;

// Kick choices are listed between double quotes and split at ";": a name may carry neither.
hxStr ChoiceName(const char* name) {
    hxStr clean;
    for (const char* c = name; *c != '\0'; c++) {
        if (*c != '"') clean.AppendChar(*c);
    }
    return clean;
}

// Indexes the name table directly, so a caller must have tested the team with IsValidTeam first,
// as each use below does.
const char* TeamName(int team) { return hxMultiplayerGame::teamNames[team]; }

// The declaration of the model name, with the main menu's head skin; false when there is none.
bool ResolveModel(const char* modelName, hxUserInterface* gui, hxUserInterface* mainGui) {
    // Every failure returns before the first write, so on false both menus keep the state they
    // had. The gui itself is not tested for null; callers pass one they have already checked.
    if (declManager == nullptr || modelName == nullptr || modelName[0] == '\0') return false;
    const hxDecl* decl = declManager->FindType(DECL_PLAYERMODEL, modelName, false);
    if (decl == nullptr) return false;
    // The cast relies on the declaration having been asked for as DECL_PLAYERMODEL.
    const wzDeclPlayerModel* model = static_cast<const wzDeclPlayerModel*>(decl);
    gui->SetStateText("player_model_name", model->model.Text());
    gui->SetStateText("player_head_model_name", model->head.Text());
    gui->SetStateText("player_skin_name", model->skin.Text());
    // The head's skin comes from the head's own entity definition, not from the model declaration.
    // It goes to the main menu even when gui is another one.
    if (model->head.Length() > 0 && mainGui != nullptr) {
        const hxDict* head = gameLocal.FindEntityDefDict(model->head.Text(), false);
        if (head != nullptr) mainGui->SetStateText("player_head_skin_name", head->GetString("skin", ""));
    }
    return true;
}

// The console variable's model, else the definition's default (written back to the variable).
hxStr ModelChoice(const char* cvarName, const char* defName, const char* defaultKey) {
    hxStr model = mp::CVarText(cvarName);
    if (model.Length() == 0) {
        const hxDict* def = gameLocal.FindEntityDefDict(defName, false);
        model = def != nullptr ? def->GetString(defaultKey, "") : "";
        // Stored so that the next call finds the variable set and skips the definition. Without a
        // definition the choice stays empty, and ResolveModel turns that into false.
        mp::SetCVarText(cvarName, model.Text());
    }
    return model;
}

}  // namespace

// Works as a toggle: with a menu open it closes it and returns null, otherwise it opens the menu
// requested in nextMenu and returns its GUI. StartSummary and CloseSummary both depend on this by
// issuing the same command.
hxUserInterface* hxMultiplayerGame::StartMenu() {
    if (mainGui == nullptr) return nullptr;
    const int now = gameLocal.gameTime;
    mainGui->SetStateInteger("password_valid", gameLocal.isServer ? 1 : 0);
    if (currentMenu != MENU_NONE) {
        // The toggle closes the open menu: left hidden, the HUD would stay away until some other
        // menu was opened and closed again.
        CloseMenu();
        return nullptr;
    }
    // A request below MENU_MSGMODE opens the main menu, so a plain toggle needs no request.
    currentMenu = nextMenu >= MENU_MSGMODE ? nextMenu : MENU_MAIN;
    mp::SetCVarFlag("ui_chat", true);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr) local->disableHud = true;
    // A request is used up by one opening; left set, the next toggle would open the same menu
    // again.
    nextMenu = MENU_NONE;

    switch (currentMenu) {
    case MENU_MAIN: {
        UpdateMainGui();
        // The loop below fills only as many rows as there are players, so the rest must not keep
        // clients from an earlier opening.
        for (int i = 0; i < SCOREBOARD_ROWS; i++) {
            menuPlayerClients[i] = -1;
            menuPlayerNames[i] = "";
        }
        hxStr choices;
        int j = 0;
        // Rows are packed while the text keeps the client number. With players only in slots 0 and
        // 3, rows 0 and 1 hold clients 0 and 3, and the choices read "0 - A";"3 - B". A picked row
        // must therefore go through menuPlayerClients to reach its client.
        for (int c = 0; c < gameLocal.numClients && c < MAX_CLIENTS; c++) {
            if (mp::PlayerInSlot(c) == nullptr) continue;
            const hxStr name = ChoiceName(gameLocal.userInfo[c].GetString("ui_name", ""));
            if (choices.Length() > 0) choices.AppendText(";");
            choices.AppendText(hxRowText("\"%d - %s\"", c, name.Text()));
            menuPlayerClients[j] = c;
            menuPlayerNames[j] = name;
            j++;
        }
        mainGui->SetStateText("kickChoices", choices.Text());
        mainGui->SetStateText("chattext", "");
        mainGui->SetActivated(true, now);

        hxStr values;
        hxStr names;
        const bool teamGame = mp::InTeamGame();
        const int models = declManager != nullptr ? declManager->GetNumDecls(DECL_PLAYERMODEL) : 0;
        for (int k = 0; k < models; k++) {
            // Parsed: the team and description live in the declaration's text.
            const hxDecl* decl = declManager->DeclByIndex(DECL_PLAYERMODEL, k, true);
            if (decl == nullptr || decl->GetName()[0] == '\0') continue;
            const wzDeclPlayerModel* model = static_cast<const wzDeclPlayerModel*>(decl);
            // In a team game only models of the local player's team are listed, compared without
            // regard to case, and a player without a valid team gets none. Other games list the
            // models of all teams.
            if (teamGame && (local == nullptr || !IsValidTeam(local->team) ||
                             model->team.CompareNoCase(TeamName(local->team)) != 0)) {
                continue;
            }
            // The two lists run in parallel: each model adds one piece to both, so the nth name
            // describes the nth value. Testing values alone is enough because unnamed declarations
            // were skipped above.
            if (values.Length() > 0) {
                values.AppendText(";");
                names.AppendText(";");
            }
            values.AppendText(decl->GetName());
            names.AppendText(model->description.Length() > 0 ? mp::L(model->description.Text()) : decl->GetName());
        }
        mainGui->SetStateText("model_values", values.Text());
        mainGui->SetStateText("model_names", names.Text());
        mainGui->SetStateFlag("player_model_updated", true);

        hxStr modelName;
        if (local != nullptr && IsValidTeam(local->team)) {
            const hxStr cvar = hxRowText("ui_model_%s", TeamName(local->team)).Text();
            modelName = mp::CVarText(cvar.Text());
            if (modelName.Length() == 0) {
                const hxDict* def = gameLocal.FindEntityDefDict("player_marine_mp", false);
                // Unlike ModelChoice, this default is only shown and is not written to the
                // variable.
                modelName = def != nullptr ? def->GetString(hxRowText("def_default_model_%s", TeamName(local->team)), "")
                                           : "";
            }
        } else {
            modelName = mp::CVarText("ui_model");
            if (modelName.Length() == 0) {
                const hxDict* def = gameLocal.FindEntityDefDict("player_marine_mp", false);
                modelName = def != nullptr ? def->GetString("def_default_model", "") : "";
            }
        }
        if (ResolveModel(modelName.Text(), mainGui, mainGui)) mainGui->SetStateFlag("need_update", true);

        const hxDict* info = local != nullptr ? local->UserInfo() : nullptr;
        // The menu edits this copy of the name; CloseMenu compares it with "ui_name" and takes
        // over a change.
        mp::SetCVarText("gui_ui_name", info != nullptr ? info->GetString("ui_name", "") : mp::CVarText("ui_name"));
        mainGui->SetStateFlag("is_tv_client", gameLocal.isRepeaterClient);
        return mainGui;
    }
    case MENU_MSGMODE:
        // Message mode is typed over the running match, so the HUD hidden before the switch comes
        // back.
        if (local != nullptr) local->disableHud = false;
        if (msgModeGui == nullptr) return nullptr;
        msgModeGui->SetActivated(true, now);
        mp::SetCVarFlag("ui_chat", true);
        return msgModeGui;
    case MENU_SUMMARY: {
        hxUserInterface* gui = statSummaryGui;
        if (gui == nullptr) return nullptr;
        gui->SetActivated(true, now);
        if (statManager != nullptr) statManager->SetupStatWindow(gui, false);
        gui->SetStateInteger("gametype", gameLocal.gameType);
        if (mp::InTeamGame()) {
            UpdateTeamScoreboard(gui);
        } else {
            UpdateDMScoreboard(gui);
        }
        UpdateSummary(gui);
        gui->SetStateReal("ready", 0.0f);
        // Applied once the scoreboard, the summary and "ready" have been set, so that one state
        // change covers them all.
        gui->ApplyStateChange(now, false);
        // Reopened 400 ms after the last announcement it stays silent, and the stored time does
        // not move, so repeated reopening cannot put off the next announcement.
        if (now - lastSummaryAnnounceTime > SUMMARY_ANNOUNCE_SPACING) {
            if (gameLocal.gameType != GAME_TOURNEY && local != nullptr) {
                bool win = false;
                if (mp::InTeamGame()) {
                    // A tie counts as a win for team 1.
                    win = (teamScore[1] >= teamScore[0]) == (local->team == 1);
                } else {
                    win = local->rank == 0;
                }
                ScheduleAnnouncerSound(win ? ANNOUNCE_YOU_WIN : ANNOUNCE_YOU_LOSE, float(now));
            }
            lastSummaryAnnounceTime = now;
        }
        return gui;
    }
    case MENU_BUY:
        if (buyMenuGui == nullptr) return nullptr;
        PrepareBuyMenu();
        buyMenuGui->SetActivated(true, now);
        return buyMenuGui;
    default:
        return nullptr;
    }
}

// May be called with no menu open, as StartSummary does: the deactivation is skipped, but the HUD,
// the requests and the selections are still reset.
void hxMultiplayerGame::CloseMenu() {
    const int now = gameLocal.gameTime;
    // Indexed by currentMenu, so the order must follow the menu constants from MENU_MAIN to
    // MENU_BUY; a new menu needs its place here and in the range test below.
    hxUserInterface* guis[] = {nullptr, mainGui, msgModeGui, statSummaryGui, buyMenuGui};
    if (currentMenu >= MENU_MAIN && currentMenu <= MENU_BUY) {
        if (guis[currentMenu] != nullptr) guis[currentMenu]->SetActivated(false, now);
        if (currentMenu == MENU_MAIN) {
            const hxStr typed = mp::CVarText("gui_ui_name");
            // Written only when the text differs, so closing the menu without an edit leaves the
            // variable alone.
            if (typed != mp::CVarText("ui_name")) mp::SetCVarText("ui_name", typed.Text());
        }
    }
    currentMenu = MENU_NONE;
    nextMenu = MENU_NONE;
    mp::SetCVarFlag("ui_chat", false);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr) {
        local->disableHud = false;
        if (local->mpHud != nullptr) local->mpHud->SetActivated(true, now);
    }
    if (mainGui != nullptr) {
        // FillMapListGui ends a list by removing the key after its last row; removing item 0 in
        // the same way leaves the player and ban lists empty, with -1 as no selection.
        mainGui->RemoveStateKey("sa_playerList_item_0");
        mainGui->SetStateText("sa_playerList_sel_0", "-1");
        mainGui->RemoveStateKey("sa_banList_item_0");
        mainGui->SetStateText("sa_banList_sel_0", "-1");
    }
    statsSelectionRow = -1;
    statsSelectionList = -1;
}

void hxMultiplayerGame::StartSummary() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    // Must come before the request: CloseMenu clears nextMenu, and a menu still open would make
    // the following StartMenu close it instead of opening the summary.
    CloseMenu();
    nextMenu = MENU_SUMMARY;
    gameLocal.sessionCommand = "game_startmenu";
    local->SetMainNotice("", false);
    local->SetFragNotice("", false);
}

void hxMultiplayerGame::CloseSummary() {
    // With no summary open the toggle would open the main menu or close some other one, so nothing
    // is sent.
    if (currentMenu != MENU_SUMMARY) return;
    // The engine shows the summary until the match menu's toggle closes it.
    gameLocal.sessionCommand = "game_startmenu";
}

void hxMultiplayerGame::UpdatePlayerModelGui(hxUserInterface* gui) {
    if (gui == nullptr) return;
    hxPlayer* local = gameLocal.GetLocalPlayer();
    hxStr model;
    // The per-team variable applies only in a team game and with a valid team; everyone else uses
    // "ui_model".
    if (mp::InTeamGame() && local != nullptr && IsValidTeam(local->team)) {
        const char* team = TeamName(local->team);
        model = ModelChoice(hxRowText("ui_model_%s", team), "player_marine_mp_ui",
                            hxRowText("def_default_model_%s", team));
    } else {
        model = ModelChoice("ui_model", "player_marine_mp_ui", "def_default_model");
    }
    // An unknown model leaves the shown one in place and asks for no update.
    if (!ResolveModel(model.Text(), gui, mainGui)) return;
    gui->SetStateFlag("need_update", true);
}

const hxMaterial* hxMultiplayerGame::UpdateLevelShot() {
    // The selected item is taken as a map definition index, the number FillMapListGui stores under
    // each row's "_id" key, and not as a row number.
    const int index = mapList != nullptr ? mapList->SelectedItem() : -1;
    const hxDict* decl = index >= 0 && fileSystem != nullptr ? fileSystem->GetMapDecl(index) : nullptr;
    const char* path = decl != nullptr ? decl->GetString("path", "") : "";
    // Zero-filled so that it is a terminated string even when there is no file system to fill it.
    char image[1024] = {};
    if (fileSystem != nullptr) fileSystem->FindMapScreenshot(path, image, sizeof(image));
    if (mainGui != nullptr) mainGui->SetStateText("current_levelshot", image);
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(image) : nullptr;
    // The level shot draws in the GUI sort.
    if (material != nullptr) const_cast<hxMaterial*>(material)->sort = -2.0f;
    return material;
}
