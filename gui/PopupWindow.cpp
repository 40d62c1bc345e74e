// wzPopupWindow: the lists, the bound value, moving through the choices, selecting and closing.
#include "gui/PopupWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "gui/DeviceContext.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int KEY_DPAD_UP = 280;
constexpr int KEY_DPAD_DOWN = 281;
constexpr int KEY_BUTTON_START = 278;

}  // namespace

wzPopupWindow::wzPopupWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner)
    : hxWindow(context, owner), hxChoiceList("wzPopupWindow") {}

// Names are tried from the special to the general: the list's own variables, then "text" and
// "descriptions" of this window, then the base window. "text" therefore yields the header,
// whatever the base class would return for that name.
hxWinVar* wzPopupWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (hxWinVar* var = FindListVariable(varName)) return var;
    if (hxStr::CompareNoCase(varName, "text") == 0) return &header;
    if (hxStr::CompareNoCase(varName, "descriptions") == 0) return &descriptions;
    return hxWindow::FindVariable(varName, fixup, owner);
}

bool wzPopupWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    return ParseListKeyword(keyword, src) || hxWindow::ParseBuiltinKeyword(keyword, src);
}

// Runs on each draw and state change, so the descriptions are split again only when their text
// differs from the latched copy by more than letter case. The choices are refreshed first because
// the count check below compares against them.
void wzPopupWindow::UpdateChoicesAndVals() {
    UpdateLists(*this);
    if (hxStr::CompareNoCase(descriptions.Text(), latchedDescs.Text()) != 0) {
        SplitList(descriptions.Text(), allowEmpty, false, descList, "<DescList>");
        // Unequal counts only raise a warning here; DrawContents tests the sizes again and then
        // leaves the description out.
        if (descList.size() != choices.size()) {
            hxLib::commonService->DeveloperWarning(
                "wzPopupWindow:: gui '%s' window '%s' has description count unequal to choices count", gui != nullptr ? gui->SourceName() : "", name.Text());
        }
        latchedDescs = descriptions.Text();
    }
}

void wzPopupWindow::FinishParse() {
    UpdateChoicesAndVals();
    InitVars(this);
    UpdateChoice();
    // The write-back comes last, so that with liveUpdate on it works from the choice that
    // UpdateChoice has just settled.
    if (liveUpdate.Value()) WriteBack();
    flags |= HX_WIN_FOCUSABLE;
}

void wzPopupWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    if (activate) UpdateChoice();
}

void wzPopupWindow::NotifyStateChanged(bool redraw) {
    hxWindow::NotifyStateChanged(redraw);
    UpdateChoicesAndVals();
    InitVars(this);
    UpdateChoice();
}

void wzPopupWindow::Close() {
    if (parent != nullptr) parent->SetCapture(nullptr);
    visible.Set(false);
}

// The value is stored before "popupClose" goes out, so whatever answers that event finds
// StoreChoice already done. Hiding the window and giving up the capture come last.
void wzPopupWindow::Select() {
    StoreChoice();
    if (gui != nullptr) gui->ForwardNamedEvent("popupClose");
    Close();
}

const char* wzPopupWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    if (event == nullptr) return "";
    // The capture is taken on each event, even one that is ignored further down. Close undoes this
    // by setting the parent's capture to null, so it has to run after this line.
    if (parent != nullptr) parent->SetCapture(this);
    const int count = static_cast<int>(choices.size());
    // Both steps wrap round: with 3 choices, forward from 2 gives 0 and back from 0 gives 2. An
    // empty list gives 0 going forward, and going back from 0.
    auto forward = [&]() { currentChoice = count > 0 && currentChoice + 1 < count ? currentChoice + 1 : 0; };
    auto back = [&]() { currentChoice = currentChoice - 1 >= 0 ? currentChoice - 1 : (count > 0 ? count - 1 : 0); };
    const bool down = event->value2 != 0;
    const int key = event->value;
    bool release = false;
    if (event->type == SE_KEY) {
        const bool isEscape = key == guikey::ESCAPE && down;
        const bool isBack = (key == KEY_BUTTON_START || key == guikey::BUTTON_B) && down;
        if (key == guikey::RIGHTARROW || key == guikey::KP_RIGHTARROW) {
            if (!down) {
                // Letting go of the right arrow changes no choice, so it runs the release script
                // and leaves before the live write-back.
                RunEventScript(HX_ON_ACTIONRELEASE);
                return GUI_TakeFrameCommands(this);
            }
            forward();
            RunEventScript(HX_ON_ACTION);
        } else if (key == KEY_DPAD_UP && down) {
            forward();
            RunEventScript(HX_ON_ACTION);
        } else if ((key == guikey::LEFTARROW || key == guikey::KP_LEFTARROW || key == KEY_DPAD_DOWN) && down) {
            back();
            RunEventScript(HX_ON_ACTION);
        } else if (!down && key != guikey::BUTTON_A) {
            // Past this test the only release left is that of BUTTON_A, which matches no later
            // branch and falls through to the write-back. A MOUSE1 that reaches Select is
            // therefore a press.
            return "";
        } else if ((key == guikey::BUTTON_A && down) || key == guikey::MOUSE1) {
            Select();
        } else if (isEscape || isBack) {
            Close();
            frameCommands = "fool the back button";
        }
    } else if (event->type == SE_CHAR) {
        if (key == guikey::ESCAPE) {
            Close();
            frameCommands = "fool the back button";
        } else {
            const int typed = std::toupper(key & 0xff);
            int found = -1;
            // The search for a first letter starts after the current choice and then wraps to the
            // entries before it, so typing the same letter again steps through its matches. With 4
            // choices and 2 current, the order is 3, 0, 1. Without a match the choice stays, but
            // the action scripts still run.
            for (int i = currentChoice + 1; i < count && found < 0; i++) {
                if (std::toupper(static_cast<unsigned char>(choices[static_cast<size_t>(i)].Text()[0])) == typed) found = i;
            }
            for (int i = 0; i < currentChoice && i < count && found < 0; i++) {
                if (std::toupper(static_cast<unsigned char>(choices[static_cast<size_t>(i)].Text()[0])) == typed) found = i;
            }
            if (found >= 0) currentChoice = found;
            RunEventScript(HX_ON_ACTION);
            release = true;
        }
    } else {
        return "";
    }
    // Also reached after Select and Close, so with liveUpdate on, leaving by the escape key writes
    // the current choice back too.
    if (liveUpdate.Value()) WriteBack();
    if (release) RunEventScript(HX_ON_ACTIONRELEASE);
    return GUI_TakeFrameCommands(this);
}

void wzPopupWindow::DrawContents(int, float x, float y) {
    UpdateChoicesAndVals();
    if (dc == nullptr) return;
    SelectFont();
    const hxRectangle r(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    const float scale = textScale.Value();
    dc->DrawText(header.Text(), scale, 1, foreColor.Value(), hxRectangle(r.x, r.y, r.w, r.h * 0.25f), false, -1, false,
                 nullptr, 0, 0, textStyle);
    if (choices.empty()) return;
    // The header takes the top quarter and the choices share the rest: a height of 100 with 3
    // choices gives rows of 25. The empty list has returned above, which keeps this from dividing
    // by zero.
    const float rowH = r.h * 0.75f / static_cast<float>(choices.size());
    for (size_t i = 0; i < choices.size(); i++) {
        const hxVec4 colour = static_cast<int>(i) == currentChoice ? hoverColor.Value() : foreColor.Value();
        const hxRectangle row(r.x, r.y + r.h * 0.25f + static_cast<float>(i) * rowH, r.w * 0.5f, rowH);
        dc->DrawText(choices[i].Text(), scale, 1, colour, row, false, -1, false, nullptr, 0, 0, textStyle);
    }
    // A negative choice turns into a huge unsigned number here, so the single test against the
    // list size rejects it as well.
    const size_t at = static_cast<size_t>(currentChoice);
    if (descList.size() == choices.size() && at < descList.size()) {
        dc->DrawText(descList[at].Text(), scale, 0, foreColor.Value(),
                     hxRectangle(r.x + r.w * 0.5f, r.y + r.h * 0.25f, r.w * 0.5f, r.h * 0.75f), false, -1);
    }
}

void wzPopupWindow::FireNamedEvent(const char* eventName) { ReadOrWriteGroup(eventName); }
