// Key numbers of the engine's key table that the window classes answer.
#pragma once

namespace guikey {
// The keys from TAB to BACKSPACE carry their ASCII codes.
constexpr int TAB = 9;
constexpr int ENTER = 13;
constexpr int ESCAPE = 27;
constexpr int SPACE = 32;
constexpr int BACKSPACE = 127;
// The pad table in WindowJoystick.cpp takes these two from here and defines its other buttons
// itself.
constexpr int BUTTON_A = 274;
constexpr int BUTTON_B = 275;
constexpr int MOUSE1 = 319;
constexpr int MOUSE2 = 320;
constexpr int MOUSE3 = 321;
constexpr int MWHEELDOWN = 327;
constexpr int MWHEELUP = 328;
constexpr int UPARROW = 334;
constexpr int DOWNARROW = 335;
constexpr int LEFTARROW = 336;
constexpr int RIGHTARROW = 337;
constexpr int INS = 341;
constexpr int DEL = 342;
constexpr int PGDN = 343;
constexpr int PGUP = 344;
constexpr int HOME = 345;
constexpr int END = 346;
// Keypad arrows have numbers of their own: a test for LEFTARROW (336) misses KP_LEFTARROW (350).
constexpr int KP_LEFTARROW = 350;
constexpr int KP_RIGHTARROW = 352;
constexpr int KP_UPARROW = 348;
constexpr int KP_DOWNARROW = 354;
constexpr int KP_ENTER = 356;
}  // namespace guikey
