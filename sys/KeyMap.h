// The keyboard map: SDL scancodes and the layout's key codes to the engine's key codes.
#pragma once

// The engine key of a key: scancode and keycode as SDL reports them (SDL_Scancode, SDL_Keycode).
// Keys outside the map give the layout's character (low 8 bits), 0 when there is none.
int Sys_MapSdlKey(int scancode, int keycode);
