// hxListGUILocal: the list GUI's rows and their publication into the user interface's state;
// the GUI manager's NewListGui and FreeListGui hand them out.
#include "gui/ListGUILocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "gui/UserInterface.h"

#include <cstdio>

// Items, ids and greyed flags are parallel arrays: index i in all three is one row, so every
// insertion or removal must touch all three.
hxListGUILocal::hxListGUILocal() {
    items.SetGranularity(16);
    ids.SetGranularity(16);
    greyed.SetGranularity(16);
}

// Builds a state key from the list's name. Formats without a number ignore i, and keys are cut at
// 255 characters.
hxStr hxListGUILocal::Key(const char* format, int i) const {
    char key[256];
    std::snprintf(key, sizeof(key), format, listName.Text(), i);
    return hxStr(key);
}

void hxListGUILocal::Configure(hxUserInterface* owner, const char* name) {
    gui = owner;
    listName = name != nullptr ? name : "";
}

// Publication after every change. Without a user interface there is nothing to publish to (a
// caller may fill a list before binding it).
void hxListGUILocal::StateChanged() {
    if (!updatesEnabled || gui == nullptr) return;
    const int count = ItemCount();
    const hxStr selKey = Key("%s_sel_0");
    // Pulls the selection back when the list shrinks: with 3 rows left, a selection of 5 becomes
    // 2. An empty list leaves it alone.
    if (count > 0 && gui->StateInteger(selKey.Text(), "0") >= count) gui->SetStateInteger(selKey.Text(), count - 1);
    for (int i = 0; i < count; i++) gui->SetStateText(Key("%s_item_%i", i).Text(), items[i].Text());
    // Rows that vanished are blanked, not removed: a list window reads up to its own count.
    for (int i = count; i < publishedCount; i++) gui->SetStateText(Key("%s_item_%i", i).Text(), "");
    for (int i = 0; i < count; i++) {
        const hxStr key = Key("%s_item_%i_greyed", i);
        if (greyed[i] != 0) {
            gui->SetStateFlag(key.Text(), true);
        } else {
            gui->RemoveStateKey(key.Text());
        }
    }
    publishedCount = count;
    const int time = hxLib::commonService != nullptr ? hxLib::commonService->FrameTime() : 0;
    gui->ApplyStateChange(time, false);
}

void hxListGUILocal::AddItem(int id, const char* text, bool isGreyed) {
    const char* value = text != nullptr ? text : "";
    const int at = ids.FindIndex(id);
    // A known id has its text replaced in place, so the row keeps its position.
    if (at >= 0) {
        items[at] = value;
    } else {
        items.Append(hxStr(value));
        ids.Append(id);
        greyed.Append(isGreyed ? 1 : 0);
    }
    StateChanged();
}

void hxListGUILocal::PushItem(const char* text, bool isGreyed) {
    const int id = items.Num();
    items.Append(hxStr(text != nullptr ? text : ""));
    ids.Append(id);
    greyed.Append(isGreyed ? 1 : 0);
    StateChanged();
}

bool hxListGUILocal::RemoveItem(int id) {
    const int at = ids.FindIndex(id);
    if (at < 0) return false;
    items.RemoveIndex(at);
    ids.RemoveIndex(at);
    greyed.RemoveIndex(at);
    StateChanged();
    return true;
}

void hxListGUILocal::ClearItems() {
    items.Clear();
    ids.Clear();
    greyed.Clear();
    if (gui != nullptr) StateChanged();
}

// Turns the n-th selected position into a row id, or -1 when there is no GUI, no selection or the
// position is out of range. The buffer is emptied first, so a failure leaves empty text.
int hxListGUILocal::SelectedItem(char* text, int size, int n) {
    if (text != nullptr && size > 0) text[0] = '\0';
    if (gui == nullptr) return -1;
    const int position = gui->State().GetInt(Key("%s_sel_%i", n).Text(), "-1");
    if (position < 0 || position >= ids.Num()) return -1;
    if (text != nullptr && size > 0) {
        const char* published = gui->State().GetString(Key("%s_item_%i", position).Text(), "");
        hxStr::Copynz(text, published, size);
    }
    const int id = ids[position];
    gui->SetStateInteger(Key("%s_selid_0").Text(), id);
    return id;
}

void hxListGUILocal::SelectItem(int position) {
    if (gui == nullptr) return;
    gui->SetStateInteger(Key("%s_sel_0").Text(), position);
    // Publishing also clamps the position just stored, so a value past the end becomes the last
    // row.
    StateChanged();
}

int hxListGUILocal::SelectionCount() const {
    return gui != nullptr ? gui->State().GetInt(Key("%s_numsel").Text(), "0") : 0;
}

// Each change republishes every row, so switch updates off while filling a long list. Enabling
// them again publishes the result once; disabling returns early from StateChanged.
void hxListGUILocal::SetUpdatesEnabled(bool enabled) {
    updatesEnabled = enabled;
    StateChanged();
}

void hxListGUILocal::ShutdownList() {
    // The GUI pointer goes first: ClearItems would otherwise publish under the name just freed.
    gui = nullptr;
    listName.FreeData();
    ClearItems();
}

// ---- the manager's list GUIs ----------------------------------------------------------------

hxListGUI* hxUserInterfaceManager::NewListGui() { return new hxListGUILocal; }

// Takes lists made by NewListGui; a null pointer is harmless.
void hxUserInterfaceManager::FreeListGui(hxListGUI* list) { delete list; }
