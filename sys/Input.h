// Input on SDL2: mouse motion, buttons and the wheel from SDL events, three keys from SDL's
// keyboard state, the pad through SDL's game-controller interface, and the translation of a
// frame of SDL events into system events.
#pragma once

#include <cstdint>

union SDL_Event;

// The controller as the user-command generator reads it.
struct hxControllerState {
    bool connected = false;
    bool justConnected = false;
    bool justDisconnected = false;
    uint16_t buttons = 0;
    uint16_t previousButtons = 0;
    int32_t buttonState[16] = {};   // bit 0 down, bit 1 changed since the previous read
    int32_t axes[6] = {};           // -127..127: 0 X, 1 Y, 2 R, 3 Z
};

// The engine key of each controller button bit.
constexpr int IN_CONTROLLER_BUTTON_KEY_BASE = 272;
extern const int IN_CONTROLLER_BUTTON_TABLE[16];

void IN_StartInput();
void IN_ShutdownInput();
// Captures or releases the mouse as the window's state asks.
void IN_Frame();
// Whether the game wants the mouse (false while the console or an editor has it); the next
// IN_Frame follows it. A server, whose input never starts, is not touched.
void IN_CaptureMouse(bool capture);
bool IN_MouseActive();
// Pumps SDL's events when its video is up: translates and posts every event of the frame.
void IN_PumpEvents();
// Translates one SDL event into system events.
void IN_TranslateEvent(const SDL_Event& event);

// The wheel's value in units of 120 a notch: a down and up key event per whole notch.
void IN_PostWheel(int value);
// A raw axis value 0..65535 through the response curve to -127..127.
int IN_AxisResponse(int raw);
// The button bits a hat position in hundredths of a degree presses (-1 or others: none).
uint16_t IN_HatBits(int hundredths);
// One controller read: a failed read marks it disconnected; otherwise the button word (the hat
// already in) and the four raw axes are taken in, and the changes are posted.
void IN_ControllerRead(hxControllerState& pad, bool readOk, uint16_t buttons, const int raw[4]);
hxControllerState& IN_Controller();

// For the user-command generator, once per tic.
int IN_PollKeyboard();
bool IN_ReturnKeyboardEvent(int index, int& key, bool& down);
int IN_PollMouse();
bool IN_ReturnMouseEvent(int index, int& action, int& value);
int IN_PollJoystick();
bool IN_ReturnJoystickEvent(int index, int& action, int& value);
bool IN_JoystickEnabled();

// The window's events (focus, moves, sizes, close) and the fixed 4:3 client area.
void Sys_HandleWindowEvent(const SDL_Event& event);
// The client size a drag leaves: 4:3, at least 160 wide (120 high), unless a control key is
// held; the width drives unless only the height changed.
void Sys_KeepAspect(int oldWidth, int oldHeight, int& width, int& height, bool control);
// Whether the window is being moved (the mouse is let go meanwhile).
bool Sys_MovingWindow();
void Sys_SetMovingWindow(bool moving);
