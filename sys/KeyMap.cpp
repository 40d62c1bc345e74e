// The keyboard map. The physical key decides for the named keys (the keypad gives its KP_ keys
// whatever num lock says, the key left of 1 is always the console key); every other key gives
// the character of the current layout.
#include "sys/KeyMap.h"

#include <SDL2/SDL.h>

namespace {

// Engine key codes of the key table.
enum : int {
    // Sys_MapSdlKey looks a key up in three stages: the scancode table, then the two runs of
    // function keys, then the layout's character, with 0 when none applies. These codes are its
    // results for the named keys, and those that sys/Input.cpp repeats have to stay equal there.
    K_CONSOLE = 1, K_RIGHTALT = 2, K_RIGHTCTRL = 3, K_RIGHTSHIFT = 4, K_LEFTALT = 5, K_LEFTCTRL = 6, K_LEFTSHIFT = 7,
    K_TAB = 9, K_ENTER = 13, K_ESCAPE = 27, K_SPACE = 32, K_BACKSPACE = 127,
    // K_F1 and K_F13 are the starts of runs: F1 to F12 take 304 to 315, and F13 to F15 take 316 to
    // 318.
    K_F1 = 304, K_F13 = 316, K_CAPSLOCK = 330, K_SCROLL = 331, K_PAUSE = 333,
    K_UPARROW = 334, K_DOWNARROW = 335, K_LEFTARROW = 336, K_RIGHTARROW = 337, K_LWIN = 338, K_RWIN = 339, K_MENU = 340,
    K_INS = 341, K_DEL = 342, K_PGDN = 343, K_PGUP = 344, K_HOME = 345, K_END = 346,
    K_KP_HOME = 347, K_KP_UPARROW = 348, K_KP_PGUP = 349, K_KP_LEFTARROW = 350, K_KP_5 = 351, K_KP_RIGHTARROW = 352,
    K_KP_END = 353, K_KP_DOWNARROW = 354, K_KP_PGDN = 355, K_KP_ENTER = 356, K_KP_INS = 357, K_KP_DEL = 358,
    K_KP_SLASH = 359, K_KP_PLUS = 360, K_KP_NUMLOCK = 361, K_KP_STAR = 362, K_KP_EQUALS = 363, K_KP_MINUS = 364,
    K_PRINTSCREEN = 365,
};

// One fixed pairing of a physical key with its engine code, independent of the layout.
struct ScancodeKey {
    SDL_Scancode scancode;
    int key;
};

// Searched before the character fallback, so a listed key ignores its keycode: Backspace gives 127
// although SDL's keycode for it is 8. A key left out of this table and of the function-key runs
// follows the layout.
const ScancodeKey SCANCODE_KEYS[] = {
    {SDL_SCANCODE_GRAVE, K_CONSOLE},        {SDL_SCANCODE_LSHIFT, K_LEFTSHIFT},     {SDL_SCANCODE_RSHIFT, K_RIGHTSHIFT},
    {SDL_SCANCODE_BACKSPACE, K_BACKSPACE},  {SDL_SCANCODE_TAB, K_TAB},              {SDL_SCANCODE_RETURN, K_ENTER},
    {SDL_SCANCODE_KP_ENTER, K_KP_ENTER},    {SDL_SCANCODE_LCTRL, K_LEFTCTRL},       {SDL_SCANCODE_RCTRL, K_RIGHTCTRL},
    {SDL_SCANCODE_LALT, K_LEFTALT},         {SDL_SCANCODE_RALT, K_RIGHTALT},        {SDL_SCANCODE_PAUSE, K_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, K_CAPSLOCK},    {SDL_SCANCODE_ESCAPE, K_ESCAPE},        {SDL_SCANCODE_SPACE, K_SPACE},
    {SDL_SCANCODE_PAGEUP, K_PGUP},          {SDL_SCANCODE_PAGEDOWN, K_PGDN},        {SDL_SCANCODE_END, K_END},
    {SDL_SCANCODE_HOME, K_HOME},            {SDL_SCANCODE_LEFT, K_LEFTARROW},       {SDL_SCANCODE_UP, K_UPARROW},
    {SDL_SCANCODE_RIGHT, K_RIGHTARROW},     {SDL_SCANCODE_DOWN, K_DOWNARROW},       {SDL_SCANCODE_PRINTSCREEN, K_PRINTSCREEN},
    {SDL_SCANCODE_INSERT, K_INS},           {SDL_SCANCODE_DELETE, K_DEL},           {SDL_SCANCODE_LGUI, K_LWIN},
    {SDL_SCANCODE_RGUI, K_RWIN},            {SDL_SCANCODE_APPLICATION, K_MENU},     {SDL_SCANCODE_KP_0, K_KP_INS},
    {SDL_SCANCODE_KP_1, K_KP_END},          {SDL_SCANCODE_KP_2, K_KP_DOWNARROW},    {SDL_SCANCODE_KP_3, K_KP_PGDN},
    {SDL_SCANCODE_KP_4, K_KP_LEFTARROW},    {SDL_SCANCODE_KP_5, K_KP_5},            {SDL_SCANCODE_KP_6, K_KP_RIGHTARROW},
    {SDL_SCANCODE_KP_7, K_KP_HOME},         {SDL_SCANCODE_KP_8, K_KP_UPARROW},      {SDL_SCANCODE_KP_9, K_KP_PGUP},
    {SDL_SCANCODE_KP_MULTIPLY, K_KP_STAR},  {SDL_SCANCODE_KP_PLUS, K_KP_PLUS},      {SDL_SCANCODE_KP_MINUS, K_KP_MINUS},
    {SDL_SCANCODE_KP_PERIOD, K_KP_DEL},     {SDL_SCANCODE_KP_DIVIDE, K_KP_SLASH},   {SDL_SCANCODE_NUMLOCKCLEAR, K_KP_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, K_SCROLL},    {SDL_SCANCODE_KP_EQUALS, K_KP_EQUALS},
};

}  // namespace

int Sys_MapSdlKey(int scancode, int keycode) {
    // A linear search; the first match wins, so a scancode should be listed once.
    for (const ScancodeKey& k : SCANCODE_KEYS) {
        if (k.scancode == scancode) return k.key;
    }
    // F5 lies four after F1 and gives 308. SDL's scancodes for F13 and up do not follow on from
    // F12, hence a second range.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return K_F1 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F15) return K_F13 + (scancode - SDL_SCANCODE_F13);
    // Letters and digits come as the layout's lower-case character, like any other key.
    if (keycode > 0 && keycode < 256) return keycode & 0xff;
    return 0;
}
