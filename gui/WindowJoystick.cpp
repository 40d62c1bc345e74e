// The pad's way through a GUI: its buttons run the windows' joystick scripts, and the D-pad (or
// a first frame without a focus) moves the hover to the window nearest in that direction, since
// a pad has no pointer to aim with.
#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

constexpr int KEY_BUTTON_LEFT_SHOULDER = 272;
constexpr int KEY_BUTTON_RIGHT_SHOULDER = 273;
constexpr int KEY_BUTTON_Y = 276;
constexpr int KEY_BUTTON_X = 277;
constexpr int KEY_BUTTON_START = 278;
constexpr int KEY_BUTTON_BACK = 279;
constexpr int KEY_BUTTON_DPAD_UP = 280;
constexpr int KEY_BUTTON_DPAD_DOWN = 281;
constexpr int KEY_BUTTON_DPAD_RIGHT = 282;
constexpr int KEY_BUTTON_DPAD_LEFT = 283;

struct PadButton {
    int key;
    int script;
    float dx, dy;   // the D-pad's direction, 0 for the other buttons
};

const PadButton PAD_BUTTONS[] = {
    {KEY_BUTTON_LEFT_SHOULDER, HX_ON_JOYLSHOULDER, 0.0f, 0.0f},
    {KEY_BUTTON_RIGHT_SHOULDER, HX_ON_JOYRSHOULDER, 0.0f, 0.0f},
    {guikey::BUTTON_A, HX_ON_JOYSELECT, 0.0f, 0.0f},
    {guikey::BUTTON_B, HX_ON_JOYBACK, 0.0f, 0.0f},
    {KEY_BUTTON_X, HX_ON_JOYBUTTON1, 0.0f, 0.0f},
    {KEY_BUTTON_Y, HX_ON_JOYBUTTON2, 0.0f, 0.0f},
    {KEY_BUTTON_START, HX_ON_JOYSTART, 0.0f, 0.0f},
    {KEY_BUTTON_BACK, HX_ON_JOYBACKBUTTON, 0.0f, 0.0f},
    {KEY_BUTTON_DPAD_UP, HX_ON_JOYUP, 0.0f, -1.0f},
    {KEY_BUTTON_DPAD_DOWN, HX_ON_JOYDOWN, 0.0f, 1.0f},
    {KEY_BUTTON_DPAD_LEFT, HX_ON_JOYLEFT, -1.0f, 0.0f},
    {KEY_BUTTON_DPAD_RIGHT, HX_ON_JOYRIGHT, 1.0f, 0.0f},
};

// The buy menu keeps the pad's choice in its state: the game refreshes the menu's items while
// it is open and opens it again after each purchase, and the pad goes on from the same item.
constexpr const char* BUY_MENU_GUI = "guis/buymenu.gui";
constexpr const char* BUY_MENU_CHOICE = "childsel";

bool IsBuyMenu(const hxUserInterfaceLocal* gui) {
    return gui != nullptr && hxStr::CompareNoCase(gui->SourceName(), BUY_MENU_GUI) == 0;
}

bool Debugging() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("gui_debug") != 0; }

float CentreX(const hxWindow* w) { return w->screenX + w->placedRect.w * 0.5f; }
float CentreY(const hxWindow* w) { return w->screenY + w->placedRect.h * 0.5f; }

// A window the pad can land on: shown, taking events, and doing something when chosen.
bool PadTarget(const hxWindow* w) {
    return w->IsShownChain() && !w->noEvents.Value() && w->placedRect.w > 0.0f && w->placedRect.h > 0.0f &&
           ((w->flags & HX_WIN_FOCUSABLE) != 0 || w->scripts[HX_ON_ACTION] != nullptr);
}

const PadButton* FindPadButton(int key) {
    for (const PadButton& b : PAD_BUTTONS) {
        if (b.key == key) return &b;
    }
    return nullptr;
}

}  // namespace

bool hxWindow::IsPadButton(int key) { return FindPadButton(key) != nullptr; }

bool hxWindow::IsPadDirection(int key) {
    const PadButton* button = FindPadButton(key);
    return button != nullptr && (button->dx != 0.0f || button->dy != 0.0f);
}

void hxWindow::RouteJoystickMove(float dx, float dy) {
    hxWindow* desktop = Desktop();
    if (this != desktop || gui == nullptr) return;
    hxWindow* from = hoverWindow != nullptr && hoverWindow->IsShownChain() ? hoverWindow : nullptr;
    const bool still = dx == 0.0f && dy == 0.0f;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = still ? 0.0f : dx / length;
    const float uy = still ? 0.0f : dy / length;
    const bool debug = Debugging();

    hxWindow* best = nullptr;
    float bestScore = 0.0f;
    std::vector<hxWindow*> stack(children.rbegin(), children.rend());
    while (!stack.empty()) {
        hxWindow* w = stack.back();
        stack.pop_back();
        for (size_t i = w->children.size(); i-- > 0;) stack.push_back(w->children[i]);
        if (w == from || !PadTarget(w)) continue;
        if (debug) {
            hxLib::commonService->Printf("Examing %s at (%08x) at (%d,%d)\n", w->Name(), w->flags,
                                         static_cast<int>(w->screenX), static_cast<int>(w->screenY));
        }
        float score = 0.0f;
        if (from == nullptr || still) {
            // Without a window to start from the first one in reading order is taken.
            score = w->screenY * 640.0f + w->screenX;
        } else {
            const float vx = CentreX(w) - CentreX(from);
            const float vy = CentreY(w) - CentreY(from);
            const float along = vx * ux + vy * uy;
            if (along <= 0.0f) continue;
            // Straight ahead wins over a nearer window off to the side.
            score = along + 2.0f * std::fabs(vx * uy - vy * ux);
        }
        if (best == nullptr || score < bestScore) {
            best = w;
            bestScore = score;
            if (debug) hxLib::commonService->Printf("   Best Yet\n");
        }
    }
    if (from == nullptr && IsBuyMenu(gui)) {
        // The item chosen before, while it can still be chosen.
        const char* keptName = gui->State().GetString(BUY_MENU_CHOICE, "");
        hxChildEntry* kept = keptName[0] != '\0' ? FindChild(keptName) : nullptr;
        if (kept != nullptr && kept->win != nullptr && kept->win != this && PadTarget(kept->win)) best = kept->win;
    }
    if (best == nullptr || (from != nullptr && still)) return;
    if (debug) {
        hxLib::commonService->Printf("FINAL: %s (%08x) at (%d,%d)\n", best->Name(), best->flags,
                                     static_cast<int>(best->screenX), static_cast<int>(best->screenY));
        hxLib::commonService->Printf("RoutJoystickChange: %s has overChild %s (%08x) at (%d,%d)\n", Name(), best->Name(),
                                     best->flags, static_cast<int>(best->screenX), static_cast<int>(best->screenY));
    }
    if (hoverWindow != nullptr) {
        hoverWindow->hover = false;
        hoverWindow->PointerLeft();
    }
    if (debug) {
        hxLib::commonService->Printf("Setting %s to have overchild %s (%08x) at (%d,%d)\n", Name(), best->Name(),
                                     best->flags, static_cast<int>(best->screenX), static_cast<int>(best->screenY));
    }
    hoverWindow = best;
    if (IsBuyMenu(gui)) gui->SetStateText(BUY_MENU_CHOICE, best->Name());
    best->hover = true;
    best->PointerEntered();
    // The cursor follows, so what acts on the pointer acts on the chosen window.
    gui->PlaceCursor(CentreX(best), CentreY(best));
}

hxWindow* hxWindow::HandlePadButton(int key, hxStr& forwarded, bool* updateVisuals) {
    const PadButton* button = FindPadButton(key);
    hxWindow* desktop = Desktop();
    if (button == nullptr || this != desktop) return nullptr;
    hxWindow* start = hoverWindow != nullptr ? hoverWindow : focusWindow;
    // The script of the nearest window that has one, the desktop last.
    for (hxWindow* w = start != nullptr ? start : this; w != nullptr; w = w->parent) {
        if (w->RunEventScript(button->script)) return w;
    }
    if (button->dx != 0.0f || button->dy != 0.0f) {
        hxWindow* held = captureWindow;
        if (held != nullptr && held != this && (held->flags & HX_WIN_HASCAPTURE) != 0) {
            held->RouteJoystickMove(button->dx, button->dy);
        } else {
            RouteJoystickMove(button->dx, button->dy);
        }
        return nullptr;
    }
    // The accept button without a script of its own works as a click on the chosen window.
    if (key == guikey::BUTTON_A && hoverWindow != nullptr && PadTarget(hoverWindow)) {
        hxWindow* chosen = hoverWindow;
        SetFocus(chosen, true);
        if (typeid(*chosen) != typeid(hxWindow)) {
            const hxSysEvent press{SE_KEY, key, 1, 0, nullptr};
            forwarded = chosen->ProcessEvent(&press, updateVisuals);
            return nullptr;
        }
        chosen->RunEventScript(HX_ON_ACTION);
        return chosen;
    }
    return nullptr;
}
