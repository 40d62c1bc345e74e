// Input on SDL2. SDL's events take the place of the buffered mouse device and of the window's
// key and character messages; SDL's keyboard state that of the keyboard device that delivers
// left control, print screen and right Alt; its game-controller interface that of the joystick.
#include "sys/Input.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "renderer/backend/GLConfig.h"
#include "sys/KeyMap.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

// Turns SDL events and polled device state into two outputs: system events through Sys_QueEvent,
// and records that the user-command generator fetches per tic. IN_PumpEvents drives a frame: it
// starts input when needed, drains SDL's queue through IN_TranslateEvent, polls three keys and
// then lets IN_Frame settle the mouse capture. State between these steps sits in the one static
// `input`. The generator has to call IN_PollMouse or IN_PollJoystick before the matching IN_Return
// function, because the poll fills what the return reads.
hxCVar in_mouse("in_mouse", "1", CVF_SYSTEM | CVF_BOOL, "enable mouse input");
hxCVar in_joystick("in_joystick", "0", CVF_SYSTEM | CVF_BOOL | CVF_ARCHIVE, "enable joystick input");

// The index is the bit in the controller's button word. The value is added to
// IN_CONTROLLER_BUTTON_KEY_BASE for the key event and handed out unchanged as the action by
// IN_ReturnJoystickEvent: bit 0 gives key 272 + 2 = 274 and action 2.
const int IN_CONTROLLER_BUTTON_TABLE[16] = {2, 3, 5, 4, 1, 0, 6, 7, 12, 13, 15, 14, 8, 10, 9, 11};

namespace {

// TranslateKey compares these codes with what Sys_MapSdlKey returns, so they have to stay equal to
// the ones in sys/KeyMap.cpp.
constexpr int K_RIGHTALT = 2;
constexpr int K_LEFTCTRL = 6;
constexpr int K_CONSOLE = 1;
constexpr int K_ENTER = 13;
constexpr int K_TAB = 9;
constexpr int K_ESCAPE = 27;
// The mouse buttons take 319 to 326 in a row, right below the wheel codes; the button's action
// number is its key minus this base.
constexpr int K_MOUSE1 = 319;
constexpr int K_MWHEELDOWN = 327;
constexpr int K_MWHEELUP = 328;
constexpr int K_PRINTSCREEN = 365;
constexpr int WHEEL_NOTCH = 120;
// Mouse record actions for the user-command generator.
constexpr int MOUSE_ACTION_X = 8;
constexpr int MOUSE_ACTION_Y = 9;
constexpr int MOUSE_ACTION_WHEEL = 10;
constexpr int MAX_MOUSE_RECORDS = 256;

// An action of 0 to 7 is a button with value 0x80 for down and 0 for up; the MOUSE_ACTION_ numbers
// carry a relative motion or a count of notches.
struct MouseRecord {
    int action;
    int value;
};

struct hxInputState {
    bool started = false;
    bool mouseActive = false;
    bool captureWanted = true;   // the game's wish; the window's state decides as well
    // Last state seen of left control, print screen and right Alt, in the order of the `read`
    // table in IN_PollKeyboard.
    bool keyboardDown[3] = {};
    // Set while the latest key press was the console key, so that TranslateText can swallow the
    // character that follows it.
    bool consoleKeyTyped = false;
    // Filled by events as they arrive; IN_PollMouse swaps it into polledRecords, which then stays
    // unchanged while the generator reads it by index.
    std::vector<MouseRecord> mouseRecords;
    std::vector<MouseRecord> polledRecords;
    hxControllerState pad;
    SDL_GameController* controller = nullptr;
};
hxInputState input;

void Print(const char* text) {
    if (hxLib::commonService != nullptr) hxLib::commonService->Printf("%s", text);
}

// Records beyond MAX_MOUSE_RECORDS are dropped, which bounds the list when nobody polls it.
void AddMouseRecord(int action, int value) {
    if (input.mouseRecords.size() < MAX_MOUSE_RECORDS) input.mouseRecords.push_back(MouseRecord{action, value});
}

// A key change goes two ways: as a system event, and into the transition queue that
// IN_ReturnKeyboardEvent empties.
void PostKey(int key, bool down) {
    Sys_QueEvent(SE_KEY, key, down ? 1 : 0, 0, nullptr);
    Sys_QueueKeyTransition(key, down);
}

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The engine key of an SDL mouse button (left, middle, right, then the extra buttons).
int MouseButtonKey(int button) {
    // SDL numbers the middle button 2 and the right one 3, while the engine has right before
    // middle, so these cannot be computed from the number.
    switch (button) {
        case SDL_BUTTON_LEFT: return K_MOUSE1;
        case SDL_BUTTON_RIGHT: return K_MOUSE1 + 1;
        case SDL_BUTTON_MIDDLE: return K_MOUSE1 + 2;
        // Button 4 gives 322 and button 8 gives 326. Button 9 would run into K_MWHEELDOWN, so it
        // gives 0, which callers take as no key.
        default: return button >= 4 && button <= 8 ? K_MOUSE1 + button - 1 : 0;
    }
}

// The characters the window's character messages carry for these keys, which SDL's text
// events leave out: control with a letter types its control character (control-V pastes in
// the console's line).
int ControlCharacter(SDL_Scancode sc, Uint16 mod) {
    // V is 21 places after A and so yields 22. Control together with Alt is left out, since some
    // layouts type ordinary characters with that pair.
    if ((mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0 && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return sc - SDL_SCANCODE_A + 1;
    switch (sc) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return K_ENTER;
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return K_TAB;
        case SDL_SCANCODE_ESCAPE: return K_ESCAPE;
        default: return 0;
    }
}

void TranslateKey(const SDL_KeyboardEvent& k) {
    const bool down = k.type == SDL_KEYDOWN;
    const int key = Sys_MapSdlKey(k.keysym.scancode, k.keysym.sym);
    // Alt+Enter flips the mode the window is in now and queues a restart of the video. The return
    // keeps this Enter press from also reaching the game as a key and a character.
    if (down && k.keysym.scancode == SDL_SCANCODE_RETURN && (k.keysym.mod & KMOD_ALT) != 0) {
        if (hxLib::cvarService != nullptr) hxLib::cvarService->SetCVarBool("r_fullscreen", !glConfig.isFullscreen);
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "vid_restart\n");
        return;
    }
    // Assigned on each press, not just set: if the console key typed no text, the next key clears
    // the flag and keeps its own character.
    if (down) input.consoleKeyTyped = key == K_CONSOLE;
    // Left control, right Alt and print screen come from the keyboard state.
    if (key == 0 || key == K_LEFTCTRL || key == K_RIGHTALT || key == K_PRINTSCREEN) return;
    PostKey(key, down);
    if (down) {
        // The character is queued after its key event, and on presses only, key repeats included.
        if (const int c = ControlCharacter(k.keysym.scancode, k.keysym.mod); c != 0) Sys_QueEvent(SE_CHAR, c, 0, 0, nullptr);
    }
}

void TranslateText(const char* text) {
    // The character the console key would type is not text.
    if (input.consoleKeyTyped) {
        input.consoleKeyTyped = false;
        return;
    }
    // UTF-8 to the 8-bit characters the engine knows; others are dropped.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The two bytes C3 A9 give (3 << 6) | 0x29 = 233, which passes; C4 80 gives 256 and is
    // dropped. The terminating zero is not a continuation byte, so a sequence cut short cannot
    // lead the reads past the end.
    while (*p != 0) {
        int c = -1;
        if (*p < 0x80) {
            c = *p++;
        } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            c = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else {
            p++;
            while ((*p & 0xC0) == 0x80) p++;
        }
        if (c > 0 && c < 256) Sys_QueEvent(SE_CHAR, c, 0, 0, nullptr);
    }
}

// Does nothing when a controller is already open or the subsystem is not up, so it can be called
// on each poll. The first device that opens wins.
void OpenController() {
    if (input.controller != nullptr || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_IsGameController(i)) {
            input.controller = SDL_GameControllerOpen(i);
            if (input.controller != nullptr) return;
        }
    }
}

}  // namespace

hxControllerState& IN_Controller() { return input.pad; }

bool IN_MouseActive() { return input.mouseActive; }

void IN_StartInput() {
    Print("\n------------ Input Initialization -----------\n");
    input.started = true;
    if (VideoUp()) {
        // Started whatever in_joystick says, so that the variable can be switched on later and
        // IN_PollJoystick finds the subsystem ready.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_DisableScreenSaver();
    }
    if (in_mouse.BoolValue()) {
        Print("mouse: SDL mouse initialized.\n");
    } else {
        Print("Mouse control not active.\n");
    }
    Print("keyboard: SDL keyboard initialized.\n");
    Print("---------------------------------------------\n");
    in_mouse.ClearModified();
}

// Clearing `started` also means that the next IN_PumpEvents with video up starts input again.
void IN_ShutdownInput() {
    if (input.mouseActive && VideoUp()) SDL_SetRelativeMouseMode(SDL_FALSE);
    input.mouseActive = false;
    if (input.controller != nullptr) SDL_GameControllerClose(input.controller);
    input.controller = nullptr;
    input.started = false;
}

void IN_Frame() {
    if (!input.started) return;
    // Full screen needs just the variable and the game's wish; a window must also be active and
    // not in the middle of a move.
    const bool want = in_mouse.BoolValue() && input.captureWanted &&
                      (glConfig.isFullscreen || (!Sys_MovingWindow() && platformState.appActive));
    // SDL is called on a change of state only, which makes IN_Frame cheap to call at any time.
    if (want == input.mouseActive) return;
    input.mouseActive = want;
    if (VideoUp()) SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

void IN_CaptureMouse(bool capture) {
    // The wish is stored even before input has started, when IN_Frame returns at once; the first
    // frame after the start then honours it.
    input.captureWanted = capture;
    IN_Frame();
}

void IN_PostWheel(int value) {
    // Integer division drops a remainder: 240 gives two wheel-up pairs and a record of 2, -360
    // three wheel-down pairs and a record of -3, and 100 gives nothing.
    const int notches = value / WHEEL_NOTCH;
    const int key = notches >= 0 ? K_MWHEELUP : K_MWHEELDOWN;
    for (int i = 0; i < std::abs(notches); i++) {
        Sys_QueEvent(SE_KEY, key, 1, 0, nullptr);
        Sys_QueEvent(SE_KEY, key, 0, 0, nullptr);
    }
    if (notches != 0) AddMouseRecord(MOUSE_ACTION_WHEEL, notches);
}

// The middle band 26214..39320 gives 0, and both sides rise along a cosine, slowly at first. For
// 52427, t is 0.5 and the result (1 - cos 45°) * 127 = 37 after truncation; 13107 gives -37, and 0
// gives -127.
int IN_AxisResponse(int raw) {
    const float s = 1.0f / 26214.0f;
    const float halfPi = static_cast<float>(M_PI) * 0.5f;
    float result = 0.0f;
    if (raw > 39320) {
        const float t = static_cast<float>(raw - 39320) * s;
        result = (1.0f - std::cos(t * halfPi)) * 127.0f;
    } else if (raw < 26214) {
        const float t = static_cast<float>(raw) * s;
        result = (1.0f - std::cos((t - 1.0f) * halfPi)) * -127.0f;
    }
    // Raw values outside 0..65535 stay within the range the curve gives.
    if (result > 127.0f) result = 127.0f;
    if (result < -127.0f) result = -127.0f;
    return static_cast<int>(result);
}

// The hat takes bits 12 to 15, above the twelve button bits, so both can be ORed into one word.
// 4500 gives 0x3000; an angle between the eight positions gives 0.
uint16_t IN_HatBits(int hundredths) {
    constexpr uint16_t UP = 1u << 12, RIGHT = 1u << 13, DOWN = 1u << 14, LEFT = 1u << 15;
    switch (hundredths) {
        case 0: return UP;
        case 4500: return UP | RIGHT;
        case 9000: return RIGHT;
        case 13500: return RIGHT | DOWN;
        case 18000: return DOWN;
        case 22500: return DOWN | LEFT;
        case 27000: return LEFT;
        case 31500: return LEFT | UP;
        default: return 0;
    }
}

void IN_ControllerRead(hxControllerState& pad, bool readOk, uint16_t buttons, const int raw[4]) {
    pad.justConnected = false;
    pad.justDisconnected = false;
    if (!readOk) {
        // Copies the old state before it is cleared, so the flag is true for the first failed read
        // and false for the ones after it.
        pad.justDisconnected = pad.connected;
        pad.connected = false;
        return;
    }
    if (!pad.connected) {
        pad.justConnected = true;
        // With the previous word at 0, a button already held when the pad connects counts as
        // changed and posts its press.
        pad.buttons = 0;
        pad.previousButtons = 0;
        for (int32_t& s : pad.buttonState) s = 0;
    }
    pad.connected = true;
    // Just the first four axes are filled from the raw values; the remaining two are not written
    // here.
    for (int i = 0; i < 4; i++) pad.axes[i] = IN_AxisResponse(raw[i]);
    pad.buttons = buttons;
    for (int i = 0; i < 16; i++) {
        const bool isDown = (buttons >> i & 1u) != 0;
        const bool changed = ((buttons ^ pad.previousButtons) >> i & 1u) != 0;
        // The value is 3 when just pressed, 1 while held, 2 when just released and 0 while up.
        pad.buttonState[i] = (isDown ? 1 : 0) | (changed ? 2 : 0);
    }
    // Has to follow the loop above, which compares against the word of the previous read.
    pad.previousButtons = buttons;
    for (int i = 0; i < 16; i++) {
        if ((pad.buttonState[i] & 2) != 0) {
            Sys_QueEvent(SE_KEY, IN_CONTROLLER_BUTTON_KEY_BASE + IN_CONTROLLER_BUTTON_TABLE[i], pad.buttonState[i] & 1, 0, nullptr);
        }
    }
    for (int i = 0; i < 6; i++) {
        if (pad.axes[i] != 0) Sys_QueEvent(SE_JOYSTICK, i, pad.axes[i], 0, nullptr);
    }
}

void IN_TranslateEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key);
            break;
        case SDL_TEXTINPUT:
            TranslateText(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            // Motion is ignored while the mouse is released, so moving the pointer over the window
            // does not turn the view.
            if (!input.mouseActive) break;
            if (event.motion.xrel != 0) {
                Sys_QueEvent(SE_MOUSE, event.motion.xrel, 0, 0, nullptr);
                AddMouseRecord(MOUSE_ACTION_X, event.motion.xrel);
            }
            if (event.motion.yrel != 0) {
                Sys_QueEvent(SE_MOUSE, 0, event.motion.yrel, 0, nullptr);
                AddMouseRecord(MOUSE_ACTION_Y, event.motion.yrel);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int key = MouseButtonKey(event.button.button);
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // A press ends a window move even while the mouse is not captured, so this comes
            // before the check below; IN_Frame can then capture the mouse again.
            if (down) Sys_SetMovingWindow(false);
            if (key == 0 || !input.mouseActive) break;
            Sys_QueEvent(SE_KEY, key, down ? 1 : 0, 0, nullptr);
            AddMouseRecord(key - K_MOUSE1, down ? 0x80 : 0);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (!input.mouseActive) break;
            float notches = event.wheel.preciseY;
            // Falls back to the whole-notch count when the precise value is zero.
            if (notches == 0.0f) notches = static_cast<float>(event.wheel.y);
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            const float units = std::round(notches * static_cast<float>(WHEEL_NOTCH));
            // The clamp keeps the conversion to int in range and bounds the key events one wheel
            // event can post, at 8333 notches.
            IN_PostWheel(static_cast<int>(units > 1.0e6f ? 1.0e6f : (units < -1.0e6f ? -1.0e6f : units)));
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (in_joystick.BoolValue()) OpenController();
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Removal of some other device is ignored; the event carries an instance id, which is
            // compared with that of the open controller.
            if (input.controller != nullptr &&
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(input.controller)) == event.cdevice.which) {
                SDL_GameControllerClose(input.controller);
                input.controller = nullptr;
            }
            break;
        case SDL_WINDOWEVENT:
        case SDL_QUIT:
            Sys_HandleWindowEvent(event);
            break;
        default:
            break;
    }
}

void IN_PumpEvents() {
    if (!VideoUp()) return;
    // Input starts with the first frame that has a window; a server never gets here.
    if (!input.started) IN_StartInput();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) IN_TranslateEvent(event);
    // Comes after the event loop, whose SDL_PollEvent calls refresh the keyboard state read here.
    // IN_Frame goes last so that focus and move changes from this frame's window events already
    // count.
    IN_PollKeyboard();
    IN_Frame();
}

int IN_PollKeyboard() {
    if (VideoUp()) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        const struct {
            SDL_Scancode scancode;
            int key;
        } read[3] = {{SDL_SCANCODE_LCTRL, K_LEFTCTRL}, {SDL_SCANCODE_PRINTSCREEN, K_PRINTSCREEN}, {SDL_SCANCODE_RALT, K_RIGHTALT}};
        for (int i = 0; i < 3; i++) {
            const bool isDown = keys != nullptr && keys[read[i].scancode] != 0;
            // Posts on a change only, so the call from IN_PumpEvents and one from the generator do
            // not report the same press twice.
            if (isDown != input.keyboardDown[i]) {
                input.keyboardDown[i] = isDown;
                PostKey(read[i].key, isDown);
            }
        }
    }
    return Sys_QueuedKeyTransitions();
}

// The index is ignored: each call takes the next transition off the queue, so events have to be
// read in order and once.
bool IN_ReturnKeyboardEvent(int, int& key, bool& down) { return Sys_PopKeyTransition(key, down); }

int IN_PollMouse() {
    input.polledRecords.clear();
    if (!input.mouseActive) {
        // Records gathered before the mouse was released are thrown away, so they do not surface
        // when it is captured again.
        input.mouseRecords.clear();
        return 0;
    }
    input.polledRecords.swap(input.mouseRecords);
    return static_cast<int>(input.polledRecords.size());
}

bool IN_ReturnMouseEvent(int index, int& action, int& value) {
    if (index < 0 || index >= static_cast<int>(input.polledRecords.size())) return false;
    const MouseRecord& r = input.polledRecords[static_cast<size_t>(index)];
    action = r.action;
    value = r.value;
    return r.action != MOUSE_ACTION_WHEEL || r.value != 0;
}

bool IN_JoystickEnabled() { return in_joystick.BoolValue(); }

int IN_PollJoystick() {
    if (!in_joystick.BoolValue()) return 0;
    OpenController();
    SDL_GameController* c = input.controller;
    const bool ok = c != nullptr && SDL_GameControllerGetAttached(c) == SDL_TRUE;
    uint16_t buttons = 0;
    // The centre value falls in the flat band of IN_AxisResponse and reads as 0.
    int raw[4] = {32768, 32768, 32768, 32768};
    if (ok) {
        // Button bits in the order of the key table: A, B, X, Y, shoulders, start, back, sticks.
        const SDL_GameControllerButton bits[10] = {
            SDL_CONTROLLER_BUTTON_A,     SDL_CONTROLLER_BUTTON_B,         SDL_CONTROLLER_BUTTON_X,
            SDL_CONTROLLER_BUTTON_Y,     SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
            SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        };
        // Stops at 9 because the array's tenth element has no initializer and is zero, which is
        // SDL_CONTROLLER_BUTTON_A; the right stick is tested on its own below.
        for (int i = 0; i < 9; i++) {
            if (SDL_GameControllerGetButton(c, bits[i]) != 0) buttons |= static_cast<uint16_t>(1u << i);
        }
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_RIGHTSTICK) != 0) buttons |= 1u << 9;
        // Triggers run from 0 to 32767, so a pull past half counts as a button press.
        if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384) buttons |= 1u << 10;
        if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384) buttons |= 1u << 11;
        // The D-pad as the hat it stands for.
        const bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
        const bool right = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
        const bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
        const bool left = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
        int hat = -1;
        // The diagonals are tested before the single directions, which would otherwise hide them.
        if (up && right) hat = 4500;
        else if (right && down) hat = 13500;
        else if (down && left) hat = 22500;
        else if (left && up) hat = 31500;
        else if (up) hat = 0;
        else if (right) hat = 9000;
        else if (down) hat = 18000;
        else if (left) hat = 27000;
        buttons |= IN_HatBits(hat);
        const SDL_GameControllerAxis axes[4] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
                                                SDL_CONTROLLER_AXIS_RIGHTY};
        // Shifts SDL's -32768..32767 to the 0..65535 that IN_AxisResponse expects.
        for (int i = 0; i < 4; i++) raw[i] = static_cast<int>(SDL_GameControllerGetAxis(c, axes[i])) + 32768;
    }
    IN_ControllerRead(input.pad, ok, buttons, raw);
    // Sixteen buttons and six axes: the index range that IN_ReturnJoystickEvent answers. It is the
    // same with no pad attached.
    return 22;
}

bool IN_ReturnJoystickEvent(int index, int& action, int& value) {
    if (index >= 0 && index < 16) {
        action = IN_CONTROLLER_BUTTON_TABLE[index];
        value = input.pad.buttonState[index] & 1;
        return true;
    }
    if (index >= 16 && index < 22) {
        // Axis actions are 16 to 21 and button actions 0 to 15, so the two cannot be confused;
        // index 18 reads axes[2].
        action = index;
        value = input.pad.axes[index - 16];
        return true;
    }
    return false;
}
