// What the main menu shows, written into its state before it opens: settings, the mods, the
// crosshair, the player-model choices, the audio devices, the level shot and the map lists.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPlayerModel.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "renderer/image/Material.h"
#include "sound/SoundSystem.h"

#include <cstdio>
#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }
const hxCVarSystem* CVars() { return hxLib::cvarService; }

constexpr char kGenericShot[] = "gfx/guis/loadscreens/generic";
constexpr char kPlayerUiDef[] = "player_marine_mp_ui";

// Gives null for a missing manager, an empty name or an unknown entity, so callers need a single
// test. The dictionary belongs to the declaration and must not be freed.
const hxDict* EntityDict(const char* name) {
    if (declManager == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    auto* def = dynamic_cast<hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, name, false));
    return def != nullptr ? &def->dict : nullptr;
}

const wzDeclPlayerModel* PlayerModel(const char* name) {
    if (declManager == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    return dynamic_cast<const wzDeclPlayerModel*>(declManager->FindType(DECL_PLAYERMODEL, name, false));
}

// Steps 4 to 6 of the model keys; headSkinAlways writes the head skin whenever the head exists.
void WriteModelKeys(hxUserInterface* gui, const wzDeclPlayerModel& model, bool headSkinAlways) {
    gui->SetStateText("player_model_name", model.model.Text());
    gui->SetStateText("player_head_model_name", model.uiHead.Text());
    gui->SetStateText("player_skin_name", model.skin.Text());
    // The head model's name is also looked up as an entity, whose "skin" key supplies the head
    // skin. Without such an entity the key in the GUI keeps its earlier value.
    if (const hxDict* head = EntityDict(model.uiHead.Text())) {
        const char* skin = head->GetString("skin");
        // An empty skin is written only on request. Otherwise the GUI keeps the head skin it
        // already had.
        if (headSkinAlways || skin[0] != '\0') gui->SetStateText("player_head_skin_name", skin);
    }
    // Set after the names, so a menu that reacts to the flag finds the new ones in place.
    gui->SetStateFlag("need_update", true);
}

}  // namespace

const hxMaterial* FindGuiMaterial(const char* name) {
    // Some callers drop the result: they call this for its effect on the sort order, right after
    // putting the same image path into the GUI's state.
    if (declManager == nullptr) return nullptr;
    const hxMaterial* material = declManager->FindMaterial(name);
    // Menus draw these images over everything; the declaration is the manager's to keep.
    if (material != nullptr) const_cast<hxMaterial*>(material)->sort = hxMaterial::SORT_GUI;
    return material;
}

// Most keys go to guiMainMenu, but FillModsList writes to guiActive, so the main menu must already
// be the active GUI for the mods to appear in it.
void hxSessionLocal::FillMainMenuGuiState() {
    hxUserInterface* gui = guiMainMenu;
    if (gui == nullptr) return;
    const hxCVarSystem* cvars = CVars();
    // Row -1 stands for no selection.
    gui->SetStateText("serverlist_sel_0", "-1");
    gui->SetStateText("serverlist_selid_0", "-1");
    gui->SetStateInteger("com_machineSpec", cvars->GetCVarInteger("com_machineSpec"));
    gui->SetStateText("sys_lang", cvars->GetCVarString("sys_lang"));
    gui->SetStateInteger("r_mode", cvars->GetCVarInteger("r_mode"));
    gui->SetStateText("inetGame", "");
    UpdateCrosshairGuiState();
    gui->RefreshBindNames();
    // "0" without a map, "1" in a local game, "2" in a network game.
    gui->SetStateText("inGame", !mapSpawned ? "0" : IsNetworkGame() ? "2" : "1");
    gui->SetStateText("nightmare", "0");
    gui->SetStateText("browser_levelshot", kGenericShot);
    FillModsList();
    gui->SetStateText("driver_prompt", "0");
    gui->SetStateText("motdMessage", cvars->GetCVarString("net_motdMessage"));
    for (const char* name : {"si_isBuyingEnabled", "si_dropWeaponsInBuyingModes", "si_usepass", "g_crosshairCustom"})
        gui->SetStateText(name, cvars->GetCVarBool(name) ? "1" : "0");
    gui->SetStateFlag("s_useOpenAL", cvars->GetCVarBool("s_useOpenAL"));
    gui->SetStateFlag("s_loadOpenALFailed", cvars->GetCVarBool("s_loadOpenALFailed"));
    // Zeroed first because sscanf leaves the numbers it cannot read untouched. All four are parsed
    // but only the first reaches the menu: "120 1 1 1" gives 120.
    float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::sscanf(cvars->GetCVarString("ui_hitscanTint"), "%f %f %f %f", &tint[0], &tint[1], &tint[2], &tint[3]);
    gui->SetStateReal("ui_hitscanTint", tint[0]);
    FillPlayerModelGuiState();

    hxStr devices;
    if (soundSystem != nullptr) {
        // The device count is not known beforehand; the first null or empty name ends the list.
        // Two devices A and B become 'A';'B', quoted so that each name stays one choice.
        for (int i = 0;; i++) {
            const char* name = soundSystem->AudioDeviceName(i);
            if (name == nullptr || name[0] == '\0') break;
            if (i > 0) devices.AppendChar(';');
            devices.AppendChar('\'');
            devices.AppendText(name);
            devices.AppendChar('\'');
        }
    }
    gui->SetStateText("device_name", devices.Text());
}

void hxSessionLocal::FillModsList() {
    if (guiActive == nullptr || hxLib::fileService == nullptr) return;
    hxModFolderList* mods = hxLib::fileService->ListModFolders();
    // Rebuilt together with the GUI rows, so an index in modsList is also the row number in the
    // menu.
    modsList.Clear();
    const int count = mods != nullptr ? mods->GetNumMods() : 0;
    for (int i = 0; i < count; i++) {
        guiActive->SetStateText(SessionFormat("modsList_item_%i", i).Text(), mods->GetDescription(i));
        modsList.Append(mods->GetMod(i));
    }
    // Removes the key just past the last row to mark the end of the list. With three mods, rows 0
    // to 2 are written and row 3 is removed, so a longer earlier list does not run on.
    guiActive->RemoveStateKey(SessionFormat("modsList_item_%i", count).Text());
    guiActive->SetStateText("modsList_sel_0", "-1");
    if (mods != nullptr) hxLib::fileService->FreeModFolderList(mods);
}

void hxSessionLocal::UpdateCrosshairGuiState() {
    if (guiMainMenu == nullptr) return;
    const hxDict* dict = EntityDict(kPlayerUiDef);
    if (dict == nullptr) return;
    const hxStr current(CVars()->GetCVarString("g_crosshairCustomFile"));
    const char* chosen = nullptr;
    for (int i = 0; i < dict->Count(); i++) {
        const hxKeyValue* pair = dict->PairAt(i);
        if (hxStr::CompareNoCaseLimited(pair->Key().Text(), "mtr_crosshair", 13) != 0) continue;
        // The first crosshair stands in until an exact match for the cvar turns up, so a stored
        // file that is no longer offered falls back to the first one.
        if (chosen == nullptr) chosen = pair->Value().Text();
        if (current == pair->Value().Text()) {
            chosen = pair->Value().Text();
            break;
        }
    }
    if (chosen == nullptr) return;
    const hxStr image(chosen);
    guiMainMenu->SetStateText("crossImage", image.Text());
    (void)FindGuiMaterial(image.Text());
    // Written back so that the cvar and the picture agree, also after the fallback. With no
    // crosshair keys at all, neither is touched.
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("g_crosshairCustomFile", image.Text());
}

void hxSessionLocal::FillPlayerModelGuiState() {
    hxUserInterface* gui = guiMainMenu;
    if (gui == nullptr || declManager == nullptr) return;
    // Two parallel lists joined by semicolons: the n-th value belongs to the n-th name. A model
    // that is skipped is skipped before either list grows, which keeps them paired.
    hxStr values, names;
    const int count = declManager->GetNumDecls(DECL_PLAYERMODEL);
    for (int i = 0; i < count; i++) {
        auto* model = dynamic_cast<const wzDeclPlayerModel*>(declManager->DeclByIndex(DECL_PLAYERMODEL, i, true));
        if (model == nullptr || model->GetName()[0] == '\0') continue;
        if (i > 0) {
            values.AppendChar(';');
            names.AppendChar(';');
        }
        values.AppendText(model->GetName());
        // A description is looked up as a language key; a model without one is listed under its
        // declaration name.
        names.AppendText(model->description.Length() > 0 ? Common()->GetLocalizedString(model->description.Text())
                                                          : model->GetName());
    }
    gui->SetStateText("model_values", values.Text());
    gui->SetStateText("model_names", names.Text());
    gui->SetStateFlag("player_model_updated", true);

    const wzDeclPlayerModel* model = PlayerModel(CVars()->GetCVarString("ui_model"));
    // An unknown ui_model is replaced by the default named in the player's entity. The cvar is
    // changed only once that default is itself found, otherwise the model keys stay as they were.
    if (model == nullptr) {
        const hxDict* ui = EntityDict(kPlayerUiDef);
        const hxStr fallback(ui != nullptr ? ui->GetString("def_default_model") : "");
        model = PlayerModel(fallback.Text());
        if (model == nullptr) return;
        if (cvarSystem != nullptr) cvarSystem->SetCVarString("ui_model", fallback.Text());
    }
    WriteModelKeys(gui, *model, false);
}

// Refreshes the active GUI after a change of model. Unlike the full fill it has no fallback, so an
// unknown model changes nothing, and it writes the head skin even when empty, which clears the
// previous model's.
void hxSessionLocal::UpdatePlayerModelGuiState() {
    if (guiActive == nullptr) return;
    const wzDeclPlayerModel* model = PlayerModel(CVars()->GetCVarString("ui_model"));
    if (model != nullptr) WriteModelKeys(guiActive, *model, true);
}

void hxSessionLocal::SetCurrentLevelshot() {
    if (guiMainMenu == nullptr || hxLib::fileService == nullptr) return;
    // Starts out empty, so a search that writes nothing is seen below as no picture, and the
    // generic one is used.
    char shot[1024] = {};
    hxLib::fileService->FindMapScreenshot(CVars()->GetCVarString("si_map"), shot, int(sizeof(shot)));
    if (shot[0] == '\0') hxStr::Copynz(shot, kGenericShot, int(sizeof(shot)));
    guiMainMenu->SetStateText("current_levelshot", shot);
    (void)FindGuiMaterial(shot);
}

// The rows listed are also the available maps that the map-cycle commands pick from by row; a
// map already in the cycle is shown in the cycle's list instead.
void hxSessionLocal::FillMultiplayerMapList(const char* listName, hxListGUI* list) {
    if (guiActive == nullptr) return;
    const hxStr name(listName != nullptr ? listName : "");
    const hxStr gameType(CVars()->GetCVarString("si_gametype"));
    if (list != nullptr) list->ClearItems();
    // Cleared along with the rows, since the two must stay in step. It happens even when no list
    // object is passed.
    availableMaps.Clear();
    // Counts the rows shown, not the places in the cache. Skipped maps leave no gap, and row n is
    // entry n of availableMaps.
    int added = 0;
    const hxList<hxMapListEntry>& cache = MapListCache();
    for (int i = 0; i < cache.Num(); i++) {
        const hxStr& map = cache[i].declName;
        if (map.CompareNoCaseLimited("mp/", 3) != 0 || declManager == nullptr) continue;
        auto* def = dynamic_cast<hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, map.Text(), false));
        // The map's declaration has a key named after each game type it supports. A missing key
        // reads as 0 and leaves the map out.
        if (def == nullptr || def->dict.GetInt(gameType.Text(), "0") == 0) continue;
        bool inCycle = false;
        for (int c = 0; c < cycleMaps.Num() && !inCycle; c++) inCycle = cycleMaps[c].CompareNoCase(map.Text()) == 0;
        if (inCycle) continue;
        availableMaps.Append(map);
        guiActive->SetStateText(SessionFormat("%s_item_%i", name.Text(), added).Text(), map.Text());
        if (list != nullptr) list->AddItem(added, map.Text());
        added++;
    }
    // Ends the list after the last row written, as with the mods, and the next line selects the
    // first row.
    guiActive->RemoveStateKey(SessionFormat("%s_item_%i", name.Text(), added).Text());
    guiActive->SetStateText(SessionFormat("%s_sel_0", name.Text()).Text(), "0");
    guiActive->NotifyStateChanged(comFrameTime);
}
