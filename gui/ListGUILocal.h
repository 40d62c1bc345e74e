// hxListGUILocal: the engine's list GUI, rows kept in memory and published as state keys
// "<list>_item_<i>", "<list>_item_<i>_greyed" and "<list>_sel_0" of its user interface.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "gui/ListGUI.h"

#include <cstdint>

// Holds the rows of one list in memory behind the hxListGUI calls, with the text, the identifier
// and the greyed flag of the rows in separate lists. Key builds state key names from a format and
// a row number, and StateChanged serves the publishing side.
class hxListGUILocal final : public hxListGUI {
public:
    hxListGUILocal();

    void Configure(hxUserInterface* gui, const char* name) override;
    void AddItem(int id, const char* text, bool greyed = false) override;
    void PushItem(const char* text, bool greyed = false) override;
    bool RemoveItem(int id) override;
    void ClearItems() override;
    int ItemCount() const override { return items.Num(); }
    int SelectedItem(char* text = nullptr, int size = 0, int n = 0) override;
    void SelectItem(int position) override;
    int SelectionCount() const override;
    bool HasGui() const override { return gui != nullptr; }
    void SetUpdatesEnabled(bool enabled) override;
    void ShutdownList() override;


private:
    void StateChanged();
    hxStr Key(const char* format, int i = 0) const;

    hxList<hxStr> items;
    // Null in a new object, so HasGui answers false until an interface has been bound.
    hxUserInterface* gui = nullptr;
    hxStr listName;
    int publishedCount = 0;
    hxList<int> ids;
    hxList<uint8_t> greyed;
    bool updatesEnabled = true;
};
