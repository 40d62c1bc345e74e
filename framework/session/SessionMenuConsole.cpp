// The console build's menu words: the map cycle edited from two lists (online and system link),
// controller bindings by button, and LAN connects by row. The cycle is "si_mapList": each map
// name followed by ';', so no name in it may hold a ';' of its own.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/async/ServerBrowserLists.h"
#include "gui/UserInterface.h"

namespace {

// Pairs the GUI state key that shows a button's binding with the key name that
// hxKeyInput::KeyNumber looks up.
struct ControllerButton {
    const char* stateKey;
    const char* keyName;
};
// The "refreshKeyBindings" word walks this table, so a new button needs just one more row here.
// The order of the rows has no effect, since each row carries both of its names.
const ControllerButton kButtons[] = {{"leftShoulder", "JOY1"},  {"rightShoulder", "JOY2"}, {"aButton", "JOY3"},
                                     {"bButton", "JOY4"},       {"yButton", "JOY5"},       {"xButton", "JOY6"},
                                     {"leftAxis", "JOY13"},     {"rightAxis", "JOY14"},    {"leftTrigger", "JOY16"},
                                     {"rightTrigger", "JOY15"}};

// A name with ';' would split into two maps when the cycle is read back.
bool FitsTheCycle(const hxStr& name) { return name.Length() > 0 && name.FindChar(';') < 0; }

}  // namespace

// Writes the whole of cycleMaps to the cvar anew, so it must run after each change to that list.
// Two maps "a" and "b" give "a;b;", with a separator after the last name too; an empty list gives
// an empty string.
void hxSessionLocal::RebuildMapCycle() {
    hxStr cycle;
    for (int i = 0; i < cycleMaps.Num(); i++) {
        cycle.AppendText(cycleMaps[i].Text());
        cycle.AppendChar(';');
    }
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_mapList", cycle.Text());
}

// Shows availableMaps and cycleMaps under the two given names. The lists themselves are shared by
// the online and system link pages; the names and list widgets choose which page is filled.
// Without an active GUI nothing is shown, and either widget may be null, in which case just the
// state keys are written.
void hxSessionLocal::FillMapCyclePair(const char* availableName, hxListGUI* available, const char* cycleName,
                                      hxListGUI* cycle) {
    if (guiActive == nullptr) return;
    const struct {
        const char* name;
        hxListGUI* list;
        const hxList<hxStr>* maps;
    } sides[] = {{availableName, available, &availableMaps}, {cycleName, cycle, &cycleMaps}};
    for (const auto& side : sides) {
        // The widget is emptied first because the loop adds every row again; without this,
        // repeated fills would pile up duplicates.
        if (side.list != nullptr) side.list->ClearItems();
        for (int i = 0; i < side.maps->Num(); i++) {
            guiActive->SetStateText(SessionFormat("%s_item_%i", side.name, i).Text(), (*side.maps)[i].Text());
            if (side.list != nullptr) side.list->AddItem(i, (*side.maps)[i].Text());
        }
        // Drops the key just past the last row. After a map moves out, three rows become two, and
        // the old "_item_2" would otherwise still show the third.
        guiActive->RemoveStateKey(SessionFormat("%s_item_%i", side.name, side.maps->Num()).Text());
        guiActive->SetStateText(SessionFormat("%s_sel_0", side.name).Text(), "0");
    }
    guiActive->NotifyStateChanged(comFrameTime);
}

// The maps of the game type become the available ones, less those in the cycle; then both pairs,
// online and system link, show the two lists.
void hxSessionLocal::FillBothMapCyclePairs() {
    // The available maps have to be gathered before either pair is shown, because FillMapCyclePair
    // reads them from availableMaps.
    FillMultiplayerMapList("availmaplist", availableMapList);
    FillMultiplayerMapList("syslinkavailmaplist", linkAvailableMapList);
    FillMapCyclePair("availmaplist", availableMapList, "mapcyclelist", mapCycleList);
    FillMapCyclePair("syslinkavailmaplist", linkAvailableMapList, "syslinkmapcyclelist", linkMapCycleList);
}

// Moves the selected map from availableMaps to the end of cycleMaps, then brings the cvar and the
// page's lists into line. A missing or outdated selection, or a name that cannot be stored in the
// cycle, moves nothing, but si_map is still set from the first cycle row.
void hxSessionLocal::AddMapToCycle(const char* availableName, hxListGUI* available, const char* cycleName,
                                   hxListGUI* cycle) {
    const int selection = MenuStateInt(guiActive, SessionFormat("%s_sel_0", availableName).Text(), -1);
    if (selection >= 0 && selection < availableMaps.Num() && FitsTheCycle(availableMaps[selection])) {
        // The copy comes before the removal: once the entry is removed, the same index means the
        // next map or lies past the end.
        cycleMaps.Append(availableMaps[selection]);
        availableMaps.RemoveIndex(selection);
        RebuildMapCycle();
        FillMapCyclePair(availableName, available, cycleName, cycle);
    }
    // Two maps in the cycle are also the least that RemoveMapFromCycle needs to take one out.
    if (guiActive != nullptr && cycleMaps.Num() > 1) guiActive->SetStateInteger("noMaps", 0);
    SetSiMapFromCycleList(cycleName);
}

// The reverse of AddMapToCycle: the row is looked up in the cycle's list, and the map goes to the
// end of availableMaps.
void hxSessionLocal::RemoveMapFromCycle(const char* availableName, hxListGUI* available, const char* cycleName,
                                        hxListGUI* cycle) {
    const int selection = MenuStateInt(guiActive, SessionFormat("%s_sel_0", cycleName).Text(), -1);
    // The last map of a cycle stays: a cycle is never empty once it had a map.
    if (selection >= 0 && cycleMaps.Num() >= 2 && selection < cycleMaps.Num()) {
        availableMaps.Append(cycleMaps[selection]);
        cycleMaps.RemoveIndex(selection);
        RebuildMapCycle();
        FillMapCyclePair(availableName, available, cycleName, cycle);
    }
    SetSiMapFromCycleList(cycleName);
}

// Takes the map from row 0 of the GUI state, not from cycleMaps, so FillMapCyclePair must already
// have written the rows for this name. Without an active GUI, si_map becomes empty.
void hxSessionLocal::SetSiMapFromCycleList(const char* cycleName) {
    const hxStr first(guiActive != nullptr ? guiActive->StateText(SessionFormat("%s_item_0", cycleName).Text()) : "");
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("si_map", first.Text());
}

// Splits the text into words and runs them from left to right. Each branch starts with "next" on
// the word after its own, and a branch that takes arguments moves it further. Unknown words are
// passed over, so one text may hold words meant for other handlers.
bool hxSessionLocal::HandleConsoleMenuCommands(const char* text) {
    const hxCmdArgs args(text != nullptr ? text : "", false);
    bool handled = false;
    for (int next = 0; next < args.Argc();) {
        const hxStr word(args.Argv(next++));
        if (word.CompareNoCase("Init") == 0) {
            handled = true;
            // The flag lives in the GUI's state, so the lists are filled once for that GUI and a
            // later "Init" keeps them as they are.
            if (guiActive != nullptr && guiActive->StateInteger("MpMapListPopulated") == 0) {
                FillBothMapCyclePairs();
                guiActive->SetStateFlag("MpMapListPopulated", true);
            }
            if (cvarSystem != nullptr) cvarSystem->SetCVarBool("si_pure", false);
            // Column 5 is the ping column, the same number that "sortPing" uses.
            MainMenuServerLists().Sort(5);
        } else if (word.CompareNoCase("LANConnect") == 0) {
            const int row = MenuStateInt(guiActive, "serverlist_sel_0", 0);
            // The client takes the number as a browser entry, and the rows are sorted by ping: the
            // row's own entry is sent. A row the lists do not show goes on as it is.
            const int entry = MainMenuServerLists().RowEntry(row);
            if (row != -1 && cmdSystem != nullptr)
                cmdSystem->BufferCommandText(CMDMODE_NOW, SessionFormat("Connect %d\n", entry >= 0 ? entry : row).Text());
            // Returns at once: words after this one are not run, and the binding names are not
            // refreshed at the end.
            return true;
        } else if (word.CompareNoCase("mapDir") == 0) {
            handled = true;
            if (guiActive == nullptr) continue;
            // Shows the names held in mapNameCache without touching the disk, using the same
            // "mapList" keys that MenuClickMapLoad reads back.
            for (int i = 0; i < mapNameCache.Num(); i++)
                guiActive->SetStateText(SessionFormat("mapList_item_%i", i).Text(), mapNameCache[i].Text());
            guiActive->RemoveStateKey(SessionFormat("mapList_item_%i", mapNameCache.Num()).Text());
            guiActive->SetStateText("mapList_sel_0", "0");
            guiActive->SetActive(comFrameTime, false);
        } else if (word.CompareNoCase("click_mapload") == 0) {
            handled = true;
            MenuClickMapLoad(args, next);
        } else if (word.CompareNoCase("AddMap") == 0) {
            handled = true;
            AddMapToCycle("syslinkavailmaplist", linkAvailableMapList, "syslinkmapcyclelist", linkMapCycleList);
        } else if (word.CompareNoCase("RemoveMap") == 0) {
            handled = true;
            RemoveMapFromCycle("syslinkavailmaplist", linkAvailableMapList, "syslinkmapcyclelist", linkMapCycleList);
        } else if (word.CompareNoCase("FilterMPMapList") == 0) {
            // The game type may have changed: the available maps are those of the current one.
            FillBothMapCyclePairs();
            // Seeds an empty cycle with the first map of the game type, so that there is a map to
            // play before the player picks one. A cycle that already has maps is left alone.
            if (cycleMaps.Num() == 0 && availableMaps.Num() > 0 && FitsTheCycle(availableMaps[0])) {
                cycleMaps.Append(availableMaps[0]);
                availableMaps.RemoveIndex(0);
                RebuildMapCycle();
                // The first fill showed the lists before the map moved, so both pairs are shown
                // again.
                FillBothMapCyclePairs();
                if (guiActive != nullptr) guiActive->SetStateInteger("noMaps", 1);
            }
        } else if (word.CompareNoCase("AddMapLive") == 0) {
            AddMapToCycle("availmaplist", availableMapList, "mapcyclelist", mapCycleList);
        } else if (word.CompareNoCase("RemoveMapLive") == 0) {
            RemoveMapFromCycle("availmaplist", availableMapList, "mapcyclelist", mapCycleList);
        } else if (word.CompareNoCase("refreshKeyBindings") == 0) {
            handled = true;
            if (guiActive == nullptr) continue;
            guiActive->RefreshBindNames();
            for (const ControllerButton& button : kButtons)
                guiActive->SetStateText(button.stateKey, hxKeyInput::GetBinding(hxKeyInput::KeyNumber(button.keyName)));
        } else if (word.CompareNoCase("bind") == 0) {
            handled = true;
            // Needs two more words, a key number and a command. In "bind 5 jump" next is 1 and
            // Argc is 3, so the test passes; "bind 5" alone does nothing here.
            if (next + 1 >= args.Argc()) continue;
            const int key = ClampedDecimal(args.Argv(next));
            const hxStr command(args.Argv(next + 1));
            // Both arguments are consumed before the key is checked, so a key out of range does
            // not leave its command to be read as a menu word.
            next += 2;
            if (key < 0 || key >= hxKeyInput::NUM_KEYS) continue;
            // A command bound elsewhere is taken off its old keys first, so that it moves to the
            // new key. If this key already has it, its other keys are left alone.
            if (hxKeyInput::BindCount(command.Text()) > 0 && !hxKeyInput::IsKeyBoundTo(key, command.Text()))
                hxKeyInput::UnbindCommand(command.Text());
            hxKeyInput::SetBinding(key, command.Text());
        }
    }
    if (guiActive != nullptr) guiActive->RefreshBindNames();
    return handled;
}
