// hxChoiceWindow: stepping, type-ahead and drawing of the choice.
#include "gui/ChoiceWindow.h"

#include "framework/console/CVar.h"
#include "gui/DeviceContext.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <cctype>
#include <cstdio>

// Steps through a list of choices by key, mouse or typed letter and draws the chosen one. A change
// goes through in a fixed order: ProcessEvent moves currentChoice, puts it in the "_sel" state
// key, runs the action script, reads the key back through UpdateVars and, with liveUpdate on,
// writes it out. Drawing and state changes work the other way, splitting changed lists and
// deriving the index from the bound variables again.
hxChoiceWindow::hxChoiceWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner)
    : hxWindow(context, owner), hxChoiceList("hxChoiceWindow") {}

hxWinVar* hxChoiceWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (hxWinVar* var = FindListVariable(varName)) return var;
    return hxWindow::FindVariable(varName, fixup, owner);
}

bool hxChoiceWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    return ParseListKeyword(keyword, src) || hxWindow::ParseBuiltinKeyword(keyword, src);
}

hxStr hxChoiceWindow::SelKey() const { return name + "_sel"; }

void hxChoiceWindow::UpdateVars() {
    if (gui != nullptr) {
        // A missing key reads as 0, and an index past the list, such as 5 with 3 choices, falls
        // back to 0.
        const int sel = gui->State().GetInt(SelKey().Text(), "0");
        if (sel != currentChoice) {
            currentChoice = sel;
            ValidateChoice();
        }
    }
    StoreChoice();
}

void hxChoiceWindow::FinishParse() {
    // UpdateChoice needs the lists to check the index against and the variables InitVars collects,
    // hence this order.
    UpdateLists(*this);
    InitVars(this);
    UpdateChoice();
    if (liveUpdate.Value()) WriteBack();
    flags |= HX_WIN_FOCUSABLE;
}

void hxChoiceWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    if (activate) UpdateChoice();
}

void hxChoiceWindow::NotifyStateChanged(bool redraw) {
    hxWindow::NotifyStateChanged(redraw);
    UpdateLists(*this);
    UpdateVars();
    // Comes last so that, with liveUpdate on, a bound console variable overrides the index taken
    // from the state key.
    UpdateChoice();
}

const char* hxChoiceWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    if (event == nullptr) return "";
    const int count = static_cast<int>(choices.size());
    bool changed = false;
    auto next = [&]() {
        currentChoice = count > 0 ? (currentChoice + 1 >= count ? 0 : currentChoice + 1) : 0;
        changed = true;
    };
    auto previous = [&]() {
        // From 0 this steps to the last choice; with no choices count - 1 is -1, which the next
        // line turns into 0.
        currentChoice = currentChoice - 1 < 0 ? count - 1 : currentChoice - 1;
        if (currentChoice < 0) currentChoice = 0;
        changed = true;
    };
    if (event->type == SE_KEY) {
        if (event->value2 == 0) {
            RunEventScript(HX_ON_ACTIONRELEASE);
            return GUI_TakeFrameCommands(this);
        }
        const int key = event->value;
        if (key == guikey::RIGHTARROW || key == guikey::KP_RIGHTARROW || key == guikey::MOUSE1 || key == guikey::BUTTON_A) {
            next();
        } else if (key == guikey::LEFTARROW || key == guikey::KP_LEFTARROW || key == guikey::MOUSE2) {
            previous();
        }
    } else if (event->type == SE_CHAR) {
        const int typed = std::toupper(event->value & 0xff);
        for (int i = 0; i < count; i++) {
            // The search stops at the first match: with "Low", "Medium" and "Max", typing m picks
            // Medium and, typed again, stays there.
            if (std::toupper(static_cast<unsigned char>(choices[static_cast<size_t>(i)].Text()[0])) == typed) {
                if (i != currentChoice) {
                    currentChoice = i;
                    changed = true;
                }
                break;
            }
        }
    } else {
        return "";
    }
    // Set before UpdateVars, which takes the index from this key and would otherwise bring back
    // the old one.
    if (gui != nullptr) gui->SetStateInteger(SelKey().Text(), currentChoice);
    if (changed) RunEventScript(HX_ON_ACTION);
    UpdateVars();
    if (liveUpdate.Value()) WriteBack();
    return GUI_TakeFrameCommands(this);
}

void hxChoiceWindow::DrawContents(int, float x, float y) {
    UpdateLists(*this);
    UpdateChoice();
    textAlign = 0;
    if (choices.empty() || dc == nullptr || gui == nullptr) return;
    hxVec4 colour = foreColor.Value();
    if (hover && !noEvents.Value() && Contains(gui->CursorPosX(), gui->CursorPosY())) {
        colour = hoverColor.Value();
    } else {
        hover = false;
    }
    if ((flags & HX_WIN_HASFOCUS) != 0) colour = hoverColor.Value();
    SelectFont();
    // UpdateChoice leaves the index unchecked when no variable is bound, so the range is tested
    // here.
    const size_t at = currentChoice >= 0 && static_cast<size_t>(currentChoice) < choices.size() ? static_cast<size_t>(currentChoice) : 0;
    const hxRectangle area(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    dc->DrawText(choices[at].Text(), textScale.Value(), 0, colour, area, false, -1, false, nullptr, 0, 0, textStyle);
}

void hxChoiceWindow::FireNamedEvent(const char* eventName) { ReadOrWriteGroup(eventName); }
