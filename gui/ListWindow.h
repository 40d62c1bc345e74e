// hxListWindow: a scrollable list of tab-separated rows read from the GUI state, with icon
// columns, single or multiple selection, type-ahead and an optional scroll bar.
#pragma once

#include "gui/Window.h"

#include <map>
#include <string>
#include <vector>

class hxSliderWindow;

struct hxTabInfo {
    int x = 0;
    int w = 0;
    int align = 0;
    int valign = 0;
    int type = 0;
    hxVec2 iconSize = hxVec2(0.0f, 0.0f);
    float iconVOffset = 0.0f;
    float textScale = 0.0f;
};

class hxListWindow : public hxWindow {
public:
    hxListWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxListWindow() override;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void FinishParse() override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void DrawContents(int time, float x, float y) override;
    void SetActive(bool activate, hxStr& commands) override;
    void NotifyStateChanged(bool redraw) override;
    bool RunEventScript(int index) override;
    void BuddyChanged(hxWindow* slider) override;
    void RouteJoystickMove(float dx, float dy) override;
    // The first row becomes the one selection (none without rows), scrolled into view and
    // published.
    void RestartSelection() override;

    void SetCurrentSel(int i) { currentSel.assign(1, i); }
    void AddCurrentSel(int i) { currentSel.push_back(i); }
    void RemoveSel(int i);
    int GetCurrentSel() const { return currentSel.empty() ? 0 : currentSel[0]; }
    bool IsSelected(int i) const;
    // The row height: the larger of "itemHeight" and the font's character height.
    int RowHeight();
    // Rows that fit in the text area.
    int VisibleRows();
    void UpdateList(bool append);
    // Shared with the edit window: the scroll bar along the right (or bottom) edge.
    static hxSliderWindow* InitScroller(hxWindow* owner, hxSliderWindow* slider, bool isHorizontal, float& sizeBias);

    hxStr listName;
    bool horizontal = false;
    bool multipleSel = false;
    hxSliderWindow* scroller = nullptr;
    float sizeBias = 0.0f;
    int top = 0;
    std::vector<hxTabInfo> tabInfo;
    hxStr tabStopStr, tabAlignStr, tabVAlignStr, tabTypeStr, tabIconSizeStr, tabIconVOffsetStr, tabTextScaleStr;
    std::vector<hxStr> listItems;
    std::vector<int> currentSel;
    hxStr typed;
    int typedTime = 0;
    int clickTime = 0;
    int highIndex = 0;
    hxWinInt itemHeight;
    hxWinBackground backgroundFocus;
    hxWinBackground backgroundLine;
    hxWinBackground backgroundHover;
    hxStr backgroundGreyed;
    std::map<std::string, const hxMaterial*> iconMaterials;
    struct ItemColor {
        int index;
        hxVec4 colour;
    };
    std::vector<ItemColor> itemColors;
    std::vector<bool> itemGreyed;

private:
    hxStr Key(const char* suffix) const;
    hxStr ItemKey(int i, const char* suffix = "") const;
    void WriteSelection();
};
