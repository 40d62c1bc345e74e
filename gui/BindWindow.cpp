// hxBindWindow: the wait for a key and the bind or clearbind command it answers with.
#include "gui/BindWindow.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "gui/DeviceContext.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <cstdio>

namespace {

// Drives a window that shows the keys bound to one command and lets the player rebind it.
// ProcessEvent has two states, told apart by waitingForKey: a click starts the wait, and the next
// key press ends it and becomes a bind or clearbind command in the returned text. FinishParse ties
// bindCommand to a GUI state key, whose value ShownText returns for DrawContents to paint, while
// ProcessEvent builds the command's target from the key itself.
constexpr int KEY_BUTTON_START = 278;
// The command text's bound, terminator included.
constexpr int BIND_COMMAND_BYTES = 256;

}  // namespace

hxBindWindow::hxBindWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    bindCommand.SetName("bind");
    bindCommand.SetText("");
}

hxWinVar* hxBindWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (hxStr::CompareNoCase(varName, "bind") == 0) return &bindCommand;
    return hxWindow::FindVariable(varName, fixup, owner);
}

// The parsed text serves as a name here: "_attack" is bound as "gui::_attack". Refresh has to
// follow Bind to pick up the value of that key.
void hxBindWindow::FinishParse() {
    const hxStr key = hxStr("gui::") + bindCommand.Text();
    bindCommand.Bind(key.Text(), this);
    bindCommand.Refresh();
    flags |= HX_WIN_FOCUSABLE | 0x4000u;
}

void hxBindWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    bindCommand.Refresh();
}

const char* hxBindWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    // value2 is 0 on a key's release, so letting go of the button that started the wait does not
    // end it.
    if (event == nullptr || event->type != SE_KEY || event->value2 == 0) return "";
    const int key = event->value;
    // Tested before the click below, so that MOUSE1 or BUTTON_A can itself be bound while the
    // window waits.
    if (waitingForKey && key != 0) {
        waitingForKey = false;
        char command[BIND_COMMAND_BYTES];
        // A quote in the command would end the quoted argument and let the rest run as commands.
        hxStr target;
        const hxStr given = bindCommand.EffectiveKey();
        for (const char* p = given.Text(); *p != '\0'; p++) {
            if (*p != '"') {
                const char c[2] = {*p, '\0'};
                target.AppendText(c);
            }
        }
        // Both of these keys clear the bindings, so neither can be bound from this window.
        if (key == guikey::ESCAPE || key == KEY_BUTTON_START) {
            std::snprintf(command, sizeof(command), "clearbind \"%s\"", target.Text());
        } else {
            std::snprintf(command, sizeof(command), "bind %i \"%s\"", key, target.Text());
        }
        RunEventScript(HX_ON_ACTION);
        AddCommand(command);
        return GUI_TakeFrameCommands(this);
    }
    if (key == guikey::MOUSE1 || key == guikey::BUTTON_A) {
        waitingForKey = true;
        if (gui != nullptr) gui->SetBindHandler(this);
        RunEventScript(HX_ON_ACTION);
        return GUI_TakeFrameCommands(this);
    }
    return "";
}

const char* hxBindWindow::ShownText() {
    if (waitingForKey) return hxLib::commonService->GetLocalizedString("#str_107000");
    if (bindCommand.Length() > 0) return bindCommand.Text();
    return hxLib::commonService->GetLocalizedString("#str_107001");
}

void hxBindWindow::DrawContents(int, float x, float y) {
    const char* shown = ShownText();
    hxVec4 colour = foreColor.Value();
    if (waitingForKey) {
        colour = hoverColor.Value();
    } else if (hover && !noEvents.Value() && gui != nullptr && Contains(gui->CursorPosX(), gui->CursorPosY())) {
        colour = hoverColor.Value();
    } else {
        // hover is dropped even with no device context, as the test on dc comes after.
        hover = false;
    }
    if (dc == nullptr) return;
    SelectFont();
    const hxRectangle area(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    dc->DrawText(shown, textScale.Value(), textAlign, colour, area, false, -1, false, nullptr, 0, 0, textStyle);
}
