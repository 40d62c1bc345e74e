// hxListWindow: rows from the GUI state, selection, type-ahead, the scroll bar and row drawing.
#include "gui/ListWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "gui/DeviceContext.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "renderer/image/Material.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The engine's own list of rows to scan, unless "%s_high_index" asks for more.
constexpr int LIST_SCAN_MIN = 1024;
constexpr int DOUBLE_CLICK_MS = 300;
constexpr int TYPE_AHEAD_MS = 1000;
constexpr int KEY_LEFTCTRL = 6;
constexpr int KEY_RIGHTCTRL = 3;
constexpr int KEY_GRAVE = 96;

// Found as every GUI material is: its images classed as GUI images, and with the GUI sort so it
// draws in the order the list draws it; a material that failed to parse keeps its own sort.
const hxMaterial* GuiMaterial(const char* name) {
    // Without a declaration manager or a name there is no material, and callers must expect null
    // here.
    const hxMaterial* material =
        declManager != nullptr && name != nullptr && name[0] != '\0' ? declManager->FindMaterial(name) : nullptr;
    if (material == nullptr) return nullptr;
    material->SetImageValue(1);
    if (!material->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_DEFAULTED)) SetGuiSort(material);
    return material;
}

bool ControlHeld() { return hxKeyInput::IsKeyDown(KEY_LEFTCTRL) || hxKeyInput::IsKeyDown(KEY_RIGHTCTRL); }

// The numbers of a comma list; pairs stay flat.
std::vector<float> ReadNumbers(const hxStr& text, const char* source) {
    // Numbers keep their order, so the n-th one belongs to the n-th tab stop, or for icon sizes to
    // a pair.
    std::vector<float> out;
    if (text.Length() == 0) return out;
    hxLexer src(text.Text(), text.Length(), source, 28);
    hxToken token;
    bool negative = false;
    while (src.ReadToken(&token)) {
        if (token == ",") continue;
        // The lexer can hand over a minus sign as a token of its own, so the sign is kept for the
        // number after it: "10,-4" gives 10 and -4.
        if (token == "-") {
            negative = true;
            continue;
        }
        if (token.type != TOKEN_NUMBER) continue;
        const float v = static_cast<float>(token.GetFloatValue());
        out.push_back(negative ? -v : v);
        negative = false;
    }
    return out;
}

// Converting a float outside the range of int is undefined in C++, so the value is limited first;
// fractions are cut towards zero.
int ToInt(float v) { return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f)); }

}  // namespace

hxListWindow::hxListWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    // Zero leaves the row height to the font, because RowHeight takes the larger of the two.
    itemHeight.SetText("0");
    itemHeight.SetName("itemHeight");
    // These names double as the keywords that ParseBuiltinKeyword compares against, so changing
    // one here changes what a definition must say.
    backgroundFocus.SetName("backgroundFocus");
    backgroundLine.SetName("backgroundLine");
    backgroundHover.SetName("backgroundHover");
}

hxListWindow::~hxListWindow() {
    // A scroll bar becomes a child only when the definition was read to its end.
    if (scroller != nullptr && std::find(children.begin(), children.end(), scroller) == children.end()) delete scroller;
}

// The window's own four variables are tried before those of the base class. The pointer handed out
// leads to a member, so it is valid only while the window lives.
hxWinVar* hxListWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (hxStr::CompareNoCase(varName, "itemHeight") == 0) return &itemHeight;
    if (hxStr::CompareNoCase(varName, "backgroundFocus") == 0) return &backgroundFocus;
    if (hxStr::CompareNoCase(varName, "backgroundLine") == 0) return &backgroundLine;
    if (hxStr::CompareNoCase(varName, "backgroundHover") == 0) return &backgroundHover;
    return hxWindow::FindVariable(varName, fixup, owner);
}

// Stores what the definition says and leaves the interpretation to FinishParse, since the column
// lists depend on each other and can come in any sequence. A missing value makes it return false;
// keywords not known here go to the base class.
bool hxListWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    struct StringKeyword {
        const char* name;
        hxStr* target;
    };
    const StringKeyword strings[] = {
        {"listname", &listName},         {"tabstops", &tabStopStr},         {"tabaligns", &tabAlignStr},
        {"tabvaligns", &tabVAlignStr},   {"tabTypes", &tabTypeStr},         {"tabIconSizes", &tabIconSizeStr},
        {"tabIconVOffset", &tabIconVOffsetStr}, {"tabTextScales", &tabTextScaleStr}, {"backgroundGreyed", &backgroundGreyed},
    };
    for (const StringKeyword& k : strings) {
        if (hxStr::CompareNoCase(keyword, k.name) == 0) {
            hxToken token;
            if (!src->ReadToken(&token)) return false;
            *k.target = token.Text();
            // The result is dropped on purpose: the lookup alone classes the images as GUI images,
            // and DrawContents finds the material by name again.
            if (k.target == &backgroundGreyed) GuiMaterial(token.Text());
            return true;
        }
    }
    if (hxStr::CompareNoCase(keyword, "horizontal") == 0) {
        horizontal = src->ParseBool();
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "multipleSel") == 0) {
        multipleSel = src->ParseBool();
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "scrollbar") == 0) {
        // ParseBool stands first so that its value is consumed even when a bar exists already. The
        // bar is only created here; its place and colours wait for FinishParse.
        if (src->ParseBool() && scroller == nullptr) scroller = new hxSliderWindow(dc, gui);
        return true;
    }
    hxWinBackground* backgrounds[] = {&backgroundFocus, &backgroundLine, &backgroundHover};
    for (hxWinBackground* b : backgrounds) {
        if (hxStr::CompareNoCase(keyword, b->Name()) == 0) {
            hxToken token;
            if (!src->ReadToken(&token)) return false;
            b->SetText(token.Text());
            GuiMaterial(token.Text());
            return true;
        }
    }
    if (hxStr::CompareNoCaseLimited(keyword, "mtr_", 4) == 0) {
        hxToken token;
        if (!src->ReadToken(&token)) return false;
        // The whole keyword is the map key, prefix included. A cell of an icon column must hold
        // exactly that text, such as "mtr_lock", and although the prefix is recognised in either
        // case, the map itself is case-sensitive.
        iconMaterials[keyword] = GuiMaterial(token.Text());
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

// Places the bar inside the owner's rectangle and reports its thickness through bias, which
// drawing later takes off the row area. The thickness comes from the bar's image, so another
// picture changes the layout.
hxSliderWindow* hxListWindow::InitScroller(hxWindow* owner, hxSliderWindow* slider, bool isHorizontal, float& bias) {
    const char* barName = isHorizontal ? "gfx/guis/scrollbarh.tga" : "gfx/guis/scrollbarv.tga";
    const hxMaterial* bar = GuiMaterial(barName);
    const hxRectangle client = owner->rect.Value();
    hxRectangle r;
    if (!isHorizontal) {
        bias = GUI_MaterialImageWidth(bar);
        // A bar 16 wide in a client area 200 wide starts at x 184 and runs the full height.
        r = hxRectangle(client.w - bias, 0.0f, bias, client.h);
    } else {
        bias = GUI_MaterialImageHeight(bar);
        r = hxRectangle(0.0f, client.h - bias, client.w, bias);
    }
    slider->Configure(isHorizontal ? "_scrollerWinH" : "_scrollerWinV", r, owner->foreColor.Value(),
                      owner->matColor.Value(), barName, "gfx/guis/scrollbar_thumb.tga", !isHorizontal, true);
    // A slider without a buddy has not been attached yet. The test keeps a second call from
    // entering it among the children twice, while the Configure call above is repeated every time.
    if (slider->Buddy() == nullptr) {
        slider->parent = owner;
        owner->children.push_back(slider);
        owner->childEntries.push_back(hxChildEntry{slider, nullptr});
        slider->AttachBuddy(owner);
    }
    return slider;
}

// Turns the collected strings into one hxTabInfo for each tab stop. The number of tab stops
// decides the number of columns; surplus values in the other lists are ignored and short lists
// fall back to defaults.
void hxListWindow::FinishParse() {
    if (scroller != nullptr) InitScroller(this, scroller, horizontal, sizeBias);
    const std::vector<float> stops = ReadNumbers(tabStopStr, "tabstops");
    const std::vector<float> aligns = ReadNumbers(tabAlignStr, "tabaligns");
    const std::vector<float> valigns = ReadNumbers(tabVAlignStr, "tabvaligns");
    const std::vector<float> types = ReadNumbers(tabTypeStr, "tabtypes");
    const std::vector<float> sizes = ReadNumbers(tabIconSizeStr, "tabiconsizes");
    const std::vector<float> scales = ReadNumbers(tabTextScaleStr, "tabTextScales");
    const std::vector<float> offsets = ReadNumbers(tabIconVOffsetStr, "tabiconvoffsets");
    tabInfo.clear();
    for (size_t k = 0; k < stops.size(); k++) {
        hxTabInfo info;
        info.x = ToInt(stops[k]);
        // A column ends 4 units before the next one starts, and the last gets -1, which drawing
        // reads as "up to the right edge". Stops 0, 100, 250 give the widths 96, 146 and -1.
        info.w = k + 1 < stops.size() ? ToInt(stops[k + 1]) - info.x - 4 : -1;
        // Alignment is all or nothing: unless there are as many values as stops, every column gets
        // 0. The lists below are instead filled up column by column.
        info.align = aligns.size() == stops.size() ? ToInt(aligns[k]) : 0;
        info.valign = k < valigns.size() ? ToInt(valigns[k]) : 0;
        info.type = k < types.size() ? ToInt(types[k]) : 0;
        // Sizes come as width and height pairs, so column 1 reads entries 2 and 3; an incomplete
        // pair leaves the size at zero.
        if (2 * k + 1 < sizes.size()) info.iconSize = hxVec2(sizes[2 * k], sizes[2 * k + 1]);
        info.iconVOffset = k < offsets.size() ? offsets[k] : 0.0f;
        info.textScale = k < scales.size() ? scales[k] : textScale.Value();
        tabInfo.push_back(info);
    }
    flags |= HX_WIN_FOCUSABLE;
}

hxStr hxListWindow::Key(const char* suffix) const {
    hxStr key = listName;
    key.AppendText(suffix);
    return key;
}

// Builds names such as "maps_item_3_greyed" for a list called "maps". The part after the list name
// must fit the 64-byte buffer, as snprintf cuts off the rest.
hxStr hxListWindow::ItemKey(int i, const char* suffix) const {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "_item_%i%s", i, suffix);
    return Key(buffer);
}

// Erases one entry at most. That is enough because ProcessEvent asks IsSelected before it adds a
// row, so no row is entered twice there.
void hxListWindow::RemoveSel(int i) {
    auto it = std::find(currentSel.begin(), currentSel.end(), i);
    if (it != currentSel.end()) currentSel.erase(it);
}

bool hxListWindow::IsSelected(int i) const { return std::find(currentSel.begin(), currentSel.end(), i) != currentSel.end(); }

// Can return 0 when there is neither an item height nor a device context to measure the font, so
// callers test the result before dividing by it.
int hxListWindow::RowHeight() {
    const int fontHeight = dc != nullptr ? dc->MaxCharHeight(textScale.Value()) : 0;
    return std::max(itemHeight.Value(), fontHeight);
}

int hxListWindow::VisibleRows() {
    const int h = RowHeight();
    // Counts whole rows only: an area 100 high with rows of 16 holds 6.
    return h > 0 ? ToInt(textArea.h / static_cast<float>(h)) : 0;
}

// Reads the rows from the interface's state and then fits selection and scroll position to them.
// With append it keeps the rows already held and starts looking at the number after them;
// otherwise it starts over from row 0.
void hxListWindow::UpdateList(bool append) {
    if (gui == nullptr) return;
    const hxDict& state = gui->State();
    int i = 0;
    if (!append) {
        listItems.clear();
        itemColors.clear();
    } else {
        i = static_cast<int>(listItems.size());
    }
    itemGreyed.clear();
    for (; i < std::max(highIndex, LIST_SCAN_MIN); i++) {
        const hxKeyValue* kv = state.FindKey(ItemKey(i).Text());
        // The first missing number ends the scan, so whoever publishes rows must number them
        // without gaps: with items 0, 1 and 3 present, item 3 is never reached.
        if (kv == nullptr) break;
        const char* text = state.GetString(ItemKey(i).Text());
        if (text[0] == '\0') continue;
        listItems.emplace_back(text);
        hxVec4 colour;
        if (state.FindKey(ItemKey(i, "_highlight").Text()) != nullptr &&
            state.GetVec4(ItemKey(i, "_highlight").Text(), "0 0 0 0", colour)) {
            itemColors.push_back(ItemColor{i, colour});
        }
        itemGreyed.push_back(state.GetInt(ItemKey(i, "_greyed").Text(), "0") != 0);
    }
    const int count = static_cast<int>(listItems.size());
    gui->SetStateInteger(Key("_num").Text(), count);
    const int h = RowHeight();
    // With no row height the visible rows cannot be worked out, so selection, scroll position and
    // typed text stay as they were.
    if (h != 0) {
        // The published first selection replaces the whole set, so a multiple selection shrinks to
        // one row on every update.
        SetCurrentSel(state.GetInt(Key("_sel_0").Text(), "0"));
        if (scroller != nullptr) {
            const int visible = ToInt(textArea.h / static_cast<float>(h));
            // The range ends at the top row that still fills the window: 50 rows with 10 visible
            // give 40. When all rows fit it is 0, which the other methods take as a bar that is
            // not needed.
            scroller->SetRange(0.0f, static_cast<float>(count < visible ? 0 : count - visible), 1.0f);
            // The old scroll position survives an update but is pulled back when the list has
            // become shorter; the second limit covers an empty list, where count - 1 is negative.
            float v = std::min(scroller->Value(), static_cast<float>(count - 1));
            v = std::max(v, 0.0f);
            scroller->SetValue(v);
            top = ToInt(v);
        } else {
            top = 0;
        }
        // Letters typed against the old rows must not go on as a prefix for the new ones.
        typedTime = 0;
        typed = "";
    }
}

void hxListWindow::NotifyStateChanged(bool) {
    if (gui == nullptr) return;
    // Read before either update below, because UpdateList uses it as the scan limit.
    highIndex = gui->State().GetInt(Key("_high_index").Text(), "0");
    if (gui->State().GetInt(Key("_nolistupdate").Text(), "0") != 0) {
        // The flag works once: it suppresses this notification and is cleared, so it must be set
        // again before the next change that should not reload the rows.
        gui->SetStateFlag(Key("_nolistupdate").Text(), false);
        return;
    }
    if (gui->State().GetInt(Key("_listappend").Text(), "0") != 0) {
        UpdateList(true);
        // Also a one-time request; the next notification rebuilds the full list unless the flag is
        // set anew.
        gui->SetStateFlag(Key("_listappend").Text(), false);
    } else {
        UpdateList(false);
    }
}

void hxListWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    // The rows are read afresh on every activation, whatever the list held before.
    if (activate) UpdateList(false);
}

bool hxListWindow::RunEventScript(int index) {
    const bool ran = hxWindow::RunEventScript(index);
    // A script may have moved the selection; one it left alone keeps a multiple selection.
    if (gui != nullptr) {
        const int sel = gui->State().GetInt(Key("_sel_0").Text(), "0");
        if (currentSel.empty() || sel != GetCurrentSel()) SetCurrentSel(sel);
    }
    return ran;
}

// Lets the list follow its scroll bar: the slider's value is the number of the first row drawn. A
// buddy of another type is ignored.
void hxListWindow::BuddyChanged(hxWindow* slider) {
    if (hxSliderWindow* s = dynamic_cast<hxSliderWindow*>(slider)) top = ToInt(s->Value());
}

// Stick movement is turned into a press of an arrow key, so it shares the limits, scrolling and
// publishing of ProcessEvent. Only the sign of dy counts, and each call moves one row; value2 is 1
// because a release would be ignored.
void hxListWindow::RouteJoystickMove(float, float dy) {
    if (dy == 0.0f) return;
    hxSysEvent ev{};
    ev.type = SE_KEY;
    ev.value = dy < 0.0f ? guikey::UPARROW : guikey::DOWNARROW;
    ev.value2 = 1;
    ProcessEvent(&ev, nullptr);
}

void hxListWindow::RestartSelection() {
    // An empty list selects nothing, as the keys' clamp leaves it.
    SetCurrentSel(listItems.empty() ? -1 : 0);
    top = 0;
    if (scroller != nullptr) scroller->SetValue(0.0f);
    // WriteSelection uses gui without a test, so the test belongs to its callers.
    if (gui != nullptr) WriteSelection();
}

// Publishes the rows {4, 7} as "_sel_0" 4, "_sel_1" 7 and "_numsel" 2. With no selection "_sel_0"
// is 0, the same as for the first row, so only "_numsel" tells the two apart.
void hxListWindow::WriteSelection() {
    if (currentSel.empty()) {
        gui->SetStateInteger(Key("_sel_0").Text(), 0);
    } else {
        for (size_t i = 0; i < currentSel.size(); i++) {
            char suffix[32];
            std::snprintf(suffix, sizeof(suffix), "_sel_%i", static_cast<int>(i));
            gui->SetStateInteger(Key(suffix).Text(), currentSel[i]);
        }
    }
    gui->SetStateInteger(Key("_numsel").Text(), static_cast<int>(currentSel.size()));
}

// The base class sees the event first. Then a key, click or character picks a new selection or top
// row, which is limited to the rows, scrolled into view and published, in that order. Events the
// list has no use for leave early with the base's answer, so they neither change nor publish
// anything.
const char* hxListWindow::ProcessEvent(const hxSysEvent* event, bool* updateVisuals) {
    const char* answer = hxWindow::ProcessEvent(event, updateVisuals);
    if (event == nullptr || gui == nullptr) return answer;
    const int h = RowHeight();
    const int visible = h > 0 ? ToInt((1.0f / static_cast<float>(h)) * textArea.h) : 0;
    const int count = static_cast<int>(listItems.size());
    const bool control = ControlHeld();
    const float cx = gui->CursorPosX();
    const float cy = gui->CursorPosY();
    if (event->type == SE_KEY) {
        if (event->value2 == 0) return answer;
        int key = event->value;
        // A press on the scroll bar must not also select the row at the same height.
        if ((key == guikey::MOUSE1 || key == guikey::MOUSE2) && scroller != nullptr && scroller->Contains(cx, cy)) {
            return answer;
        }
        if (key == guikey::ENTER || key == guikey::KP_ENTER) {
            // Enter leaves the selection alone; the commands its script produced are returned to
            // the caller in place of the base's answer.
            RunEventScript(HX_ON_ENTER);
            return GUI_TakeFrameCommands(this);
        }
        // From here on a wheel notch is an arrow key and moves by one row.
        if (key == guikey::MWHEELUP) key = guikey::UPARROW;
        if (key == guikey::MWHEELDOWN) key = guikey::DOWNARROW;
        if (key == guikey::MOUSE1) {
            if (!Contains(cx, cy)) return answer;
            // The 3 matches the offset at which DrawContents places the row backgrounds. A click
            // 40 below the window's top with rows of 16 and top 5 gives 37 / 16, cut to 2, so row
            // 7.
            const int row = (h > 0 ? ToInt((cy - screenY - 3.0f) * (1.0f / static_cast<float>(h))) : 0) + top;
            const int now = gui->Time();
            if (row < 0 || row >= count) {
                // A click below the last row selects the last row, and clearing the time keeps it
                // from counting as the first half of a double click.
                SetCurrentSel(count - 1);
                clickTime = 0;
            } else if (multipleSel && control) {
                if (IsSelected(row)) {
                    RemoveSel(row);
                } else {
                    AddCurrentSel(row);
                }
            } else {
                // An old click is forgotten, as is one that lies in the future because the GUI
                // time was set back.
                if (clickTime > now || now - clickTime > DOUBLE_CLICK_MS) clickTime = 0;
                // The second click must hit a row that is already selected. After a click at 5000,
                // one at 5200 runs the Enter script, while one at 5400 only selects and starts a
                // new wait.
                if (IsSelected(row) && now < clickTime + DOUBLE_CLICK_MS) {
                    RunEventScript(HX_ON_ENTER);
                    return GUI_TakeFrameCommands(this);
                }
                SetCurrentSel(row);
                clickTime = now;
            }
        } else {
            // Any other key between two clicks breaks the double click.
            clickTime = 0;
            int step = 0;
            if (key == guikey::UPARROW) step = -1;
            else if (key == guikey::DOWNARROW) step = 1;
            else if (key == guikey::PGUP) step = -(visible / 2);
            else if (key == guikey::PGDN) step = visible / 2;
            else return answer;
            // With control held the view moves and the selection stays; the scrolling step further
            // down leaves top alone for the same reason.
            if (control) {
                top += step;
            } else {
                SetCurrentSel(GetCurrentSel() + step);
            }
        }
    } else if (event->type == SE_CHAR && hxStr::IsPrintableChar(static_cast<char>(event->value))) {
        const int now = gui->Time();
        // A pause of more than a second starts a new prefix. Typing "m" and "a" within that time
        // looks for "ma", not for "a".
        if (now > typedTime + TYPE_AHEAD_MS) typed = "";
        typedTime = now;
        char c[2] = {static_cast<char>(event->value), '\0'};
        typed.AppendText(c);
        for (int i = 0; i < count; i++) {
            // The first row that begins with the typed text wins, ignoring case. Without a match
            // the selection stays where it is.
            if (listItems[static_cast<size_t>(i)].CompareNoCaseLimited(typed.Text(), typed.Length()) == 0) {
                SetCurrentSel(i);
                break;
            }
        }
    } else {
        return answer;
    }
    // The lower limit must come before the upper one: in an empty list the first makes 0 out of -1
    // and the second turns it back into -1, meaning no row.
    if (!currentSel.empty() && currentSel[0] < 0) currentSel[0] = 0;
    if (GetCurrentSel() >= count) SetCurrentSel(count - 1);
    if (scroller != nullptr) {
        if (scroller->High() > 0.0f) {
            const int sel = GetCurrentSel();
            if (!control) {
                // Keeps one row of context around the selection. With 10 visible rows and row 12
                // selected, top ends between 4 and 11, so row 13 is still shown below it.
                if (top > sel - 1) top = sel - 1;
                if (top < sel - visible + 2) top = sel - visible + 2;
            }
            top = std::min(top, count - 2);
            // Applied last, because count - 2 is negative for a list of a single row.
            top = std::max(top, 0);
            scroller->SetValue(static_cast<float>(top));
        } else {
            top = 0;
            scroller->SetValue(0.0f);
        }
    }
    WriteSelection();
    // Other handled events are followed by a mouse press given to the base class directly, so this
    // method is not entered again and the row under the cursor is not selected. A real left click
    // has already reached the base at the top.
    if (event->value != guikey::MOUSE1 && event->value != KEY_GRAVE) {
        if (hxSys* sys = hxSysInstance()) {
            const hxSysEvent click = sys->BuildMouseButtonEvent(1, true);
            hxWindow::ProcessEvent(&click, updateVisuals);
        }
    }
    return answer;
}

void hxListWindow::DrawContents(int, float x, float y) {
    if (dc == nullptr || gui == nullptr) return;
    // The font is selected before RowHeight measures its characters.
    SelectFont();
    const int h = RowHeight();
    const float rowH = static_cast<float>(h);
    hxRectangle area(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    float bottom = area.y + area.h;
    // Room is given up only when the bar has something to scroll: along the bottom for a
    // horizontal bar, at the right for a vertical one.
    if (scroller != nullptr && scroller->High() > 0.0f) {
        if (horizontal) {
            bottom -= sizeBias;
        } else {
            area.w -= sizeBias;
        }
    }
    const float cx = gui->CursorPosX();
    const float cy = gui->CursorPosY();
    if (noEvents.Value() || !Contains(cx, cy)) hover = false;
    // Reset on every draw, then overwritten by the row under the cursor, so -1 means the cursor is
    // over no drawn row.
    gui->SetStateInteger(Key("_hover").Text(), -1);
    const int count = static_cast<int>(listItems.size());
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const int charHeight = dc->MaxCharHeight(textScale.Value());
    float rowY = area.y;
    // Control with an arrow key can take top below zero when there is no scroll bar to limit it.
    for (int i = std::max(top, 0); i < count; i++) {
        // Looked up by name while drawing, so a background variable changed at run time shows at
        // the next draw.
        const hxMaterial* focusMat = GuiMaterial(backgroundFocus.Text());
        const hxMaterial* lineMat = GuiMaterial(backgroundLine.Text());
        const hxMaterial* hoverMat = GuiMaterial(backgroundHover.Text());
        const hxMaterial* greyMat = GuiMaterial(backgroundGreyed.Text());
        const hxRectangle rowRect(area.x, rowY + 3.0f, area.w, rowH);
        const bool hovered = rowRect.Contains(cx, cy);
        if (hovered) gui->SetStateInteger(Key("_hover").Text(), i);
        const ItemColor* highlight = nullptr;
        for (const ItemColor& c : itemColors) {
            if (c.index == i) highlight = &c;
        }
        const bool greyed = static_cast<size_t>(i) < itemGreyed.size() && itemGreyed[static_cast<size_t>(i)];
        // One background is drawn per row and the first match wins: selected, greyed, hovered,
        // highlighted, then the plain line.
        if (IsSelected(i)) {
            dc->DrawMaterial(rowRect.x, rowRect.y, rowRect.w, rowRect.h, focusMat, white);
        } else if (greyed) {
            dc->DrawMaterial(rowRect.x, rowRect.y, rowRect.w, rowRect.h, greyMat, white);
        } else if (hovered && hover && !noEvents.Value()) {
            dc->DrawMaterial(rowRect.x, rowRect.y, rowRect.w, rowRect.h, hoverMat, white);
        } else if (highlight != nullptr) {
            dc->DrawFilledRect(area.x, rowY + 3.0f, area.w, rowH - 3.0f, highlight->colour);
        } else {
            dc->DrawMaterial(rowRect.x, rowRect.y, rowRect.w, rowRect.h, lineMat, white);
        }
        const bool textHover = hover && !noEvents.Value() && hxRectangle(area.x, rowY + 1.0f, area.w, rowH - 1.0f).Contains(cx, cy);
        const hxVec4 colour = textHover ? hoverColor.Value() : foreColor.Value();
        const hxStr& row = listItems[static_cast<size_t>(i)];
        // Without tab stops the row is drawn as one text; otherwise it is split at its tabs, one
        // segment for each column.
        if (tabInfo.empty()) {
            dc->DrawText(row.Text(), textScale.Value(), 3, colour, hxRectangle(area.x, rowY, area.w, rowH + 3.0f), false, -1,
                         false, nullptr, 0, 0, textStyle);
        } else {
            const char* p = row.Text();
            size_t k = 0;
            while (true) {
                const char* tab = std::strchr(p, '\t');
                hxStr segment;
                segment.AppendCounted(p, static_cast<int32_t>(tab != nullptr ? tab - p : std::strlen(p)));
                // More segments than tab stops: the rest of the row is dropped. The exit lies
                // before PushClipRect, so the clip stack stays balanced.
                if (k >= tabInfo.size()) {
                    hxLib::commonService->DeveloperWarning("hxListWindow::Draw: gui '%s' window '%s' tabInfo.Num() exceeded",
                                                           gui->SourceName(), name.Text());
                    break;
                }
                const hxTabInfo& t = tabInfo[k];
                hxRectangle seg;
                seg.x = area.x + static_cast<float>(t.x);
                // A last column at 250 in an area 300 wide gets the remaining 50.
                seg.w = t.w == -1 ? area.w - static_cast<float>(t.x) : static_cast<float>(t.w);
                if (t.valign == 0) {
                    // For text 0 means centred: a row at 100, 20 high, with characters of 12 puts
                    // the text at 100 + 10 - 6 + 1 = 105.
                    seg.y = rowY + rowH * 0.5f - static_cast<float>(charHeight) * 0.5f + 1.0f;
                } else if (t.valign == 2) {
                    seg.y = rowY + rowH - static_cast<float>(charHeight);
                } else {
                    seg.y = rowY + 3.0f;
                }
                seg.h = rowH + 3.0f;
                // Keeps long text from running into the next column.
                dc->PushClipRect(seg);
                if (t.type == 0) {
                    dc->DrawText(segment.Text(), t.textScale, t.align, colour, seg, false, -1, false, nullptr, 0, 0,
                                 textStyle);
                } else if (t.type == 1) {
                    auto found = iconMaterials.find(segment.Text());
                    // A cell that names no registered icon shows the "_default" material instead
                    // of nothing.
                    const hxMaterial* icon = found != iconMaterials.end() ? found->second : GuiMaterial("_default");
                    float ix = seg.x;
                    // In a column 40 wide a 16 wide icon moves 12 to the right when centred and 24
                    // when right-aligned.
                    if (t.align == 1) ix = seg.x + seg.w * 0.5f - t.iconSize.x * 0.5f;
                    if (t.align == 2) ix = seg.x + seg.w - t.iconSize.x;
                    float iy = rowY;
                    // Icons read the value differently from text: 0 is the top here and 1 the
                    // middle, while 2 is the bottom for both.
                    if (t.valign == 1) iy = rowY + seg.h * 0.5f - t.iconSize.y * 0.5f;
                    if (t.valign == 2) iy = rowY + seg.h - t.iconSize.y;
                    iy += t.iconVOffset;
                    dc->DrawMaterial(ix, iy, t.iconSize.x, t.iconSize.y, icon, white);
                }
                dc->PopClipRect();
                k++;
                // A tab ends its column: the scoreboard's rows put one after their last column
                // too, and the nothing after it is no further column.
                if (tab == nullptr || tab[1] == '\0') break;
                p = tab + 1;
            }
        }
        rowY += rowH;
        // A row that starts above the bottom edge is still drawn, even if it reaches past it. With
        // a height of 0 rowY would never advance, so the loop ends after one row.
        if (rowY > bottom || h <= 0) break;
    }
}
