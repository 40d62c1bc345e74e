// A hidden SDL window on the offscreen driver, with real console variables, for the tests that
// post SDL events through the input pump; stopping it also stops input.
#pragma once

#include "sys/Input.h"
#include "tests/support/RealCVars.h"

#include <SDL2/SDL.h>
#include <cstdlib>

struct OffscreenInputWindow {
    // False when SDL could not start its video.
    static bool Start(const char* title, SDL_Window*& window) {
        hxRealCVars::Start();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const bool up = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (up) window = SDL_CreateWindow(title, 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        return up;
    }
    static void Stop(SDL_Window*& window) {
        IN_ShutdownInput();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        hxRealCVars::ShutDown();
    }
};
