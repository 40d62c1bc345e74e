// The main window's events: focus (the active flag; the mouse is let go), moves (kept in
// "win_xpos" and "win_ypos"), drags held at 4:3, and the close request. In full screen SDL's
// keyboard grab keeps the task keys unless "win_allowAltTab" is set.
#include "sys/Input.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "renderer/backend/GLConfig.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <SDL2/SDL.h>

#include <algorithm>

hxCVar win_allowAltTab("win_allowAltTab", "0", CVF_SYSTEM | CVF_BOOL, "allow Alt-Tab when fullscreen");
hxCVar win_notaskkeys("win_notaskkeys", "0", CVF_SYSTEM | CVF_INTEGER, "disable windows task keys");
hxCVar win_timerUpdate("win_timerUpdate", "0", CVF_SYSTEM | CVF_BOOL, "allows the game to be updated while dragging the window");
extern hxCVar win_xpos;
extern hxCVar win_ypos;

namespace {

constexpr int K_RIGHTCTRL = 3;
constexpr int K_LEFTCTRL = 6;
constexpr int MIN_CLIENT_WIDTH = 160;
constexpr int MIN_CLIENT_HEIGHT = 120;

bool movingWindow = false;

bool ControlHeld() {
    if (hxKeyInput::IsKeyDown(K_LEFTCTRL) || hxKeyInput::IsKeyDown(K_RIGHTCTRL)) return true;
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

void KeepTaskKeys(SDL_Window* window) {
    if (window == nullptr) return;
    SDL_SetWindowKeyboardGrab(window, glConfig.isFullscreen && !win_allowAltTab.BoolValue() ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

bool Sys_MovingWindow() { return movingWindow; }
void Sys_SetMovingWindow(bool moving) { movingWindow = moving; }

void Sys_KeepAspect(int oldWidth, int oldHeight, int& width, int& height, bool control) {
    if (control) return;
    const bool widthDrives = width != oldWidth || height == oldHeight;
    if (widthDrives) {
        width = std::max(width, MIN_CLIENT_WIDTH);
        height = width * 480 / 640;
    } else {
        height = std::max(height, MIN_CLIENT_HEIGHT);
        width = height * 640 / 480;
    }
}

void Sys_HandleWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "quit\n");
        return;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    const SDL_WindowEvent& w = event.window;
    SDL_Window* window = SDL_GetWindowFromID(w.windowID);
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            platformState.appActive = true;
            // The window's input is the game's again, not an editor tool's.
            if (hxLib::commonService != nullptr) hxLib::commonService->SetEditorInputFocus(false);
            hxKeyInput::ClearKeyStates();
            KeepTaskKeys(window);
            // The session names the world to hear: a window in the background hears none.
            if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            platformState.appActive = false;
            movingWindow = false;
            if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
            break;
        case SDL_WINDOWEVENT_MOVED:
            if (!glConfig.isFullscreen) {
                // A move lets the mouse go until the next click in the window.
                movingWindow = true;
                win_xpos.SetInteger(w.data1);
                win_ypos.SetInteger(w.data2);
                win_xpos.ClearModified();
                win_ypos.ClearModified();
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            if (glConfig.isFullscreen || glConfig.vidWidth <= 0 || glConfig.vidHeight <= 0) break;
            int width = w.data1;
            int height = w.data2;
            Sys_KeepAspect(glConfig.vidWidth, glConfig.vidHeight, width, height, ControlHeld());
            if ((width != w.data1 || height != w.data2) && window != nullptr) SDL_SetWindowSize(window, width, height);
            glConfig.vidWidth = width;
            glConfig.vidHeight = height;
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "quit\n");
            break;
        default:
            break;
    }
}
