// Input: a frame of 100 SDL events (key presses and releases, typed text, wheel steps)
// translated into system events, posted and taken again (aim under 10 us), next to SDL's own
// queue taking the same events in and handing them out again.
#include "sys/Input.h"
#include "sys/Platform.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int FRAME_EVENTS = 100;

std::vector<SDL_Event> FrameOfEvents() {
    static const SDL_Scancode keys[] = {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_UP, SDL_SCANCODE_KP_8,
                                        SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_GRAVE, SDL_SCANCODE_COMMA};
    static const SDL_Keycode syms[] = {'w', 'a', SDLK_UP, SDLK_KP_8, ' ', SDLK_RETURN, '`', ','};
    std::vector<SDL_Event> events;
    for (int i = 0; static_cast<int>(events.size()) < FRAME_EVENTS; i++) {
        SDL_Event e{};
        switch (i % 5) {
            case 0:
            case 1:
                e.type = i % 5 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.state = i % 5 == 0 ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.scancode = keys[(i / 5) % 8];
                e.key.keysym.sym = syms[(i / 5) % 8];
                break;
            case 2:
            case 3:
                e.type = SDL_TEXTINPUT;
                std::strcpy(e.text.text, i % 5 == 2 ? "a" : "\xc3\xa9");
                break;
            default:
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = (i & 8) != 0 ? 1 : -1;
                break;
        }
        events.push_back(e);
    }
    return events;
}

void BM_TranslateAndPostSdlEvents(benchmark::State& state) {
    const std::vector<SDL_Event> events = FrameOfEvents();
    Sys_ClearEvents();
    for (auto _ : state) {
        for (const SDL_Event& e : events) IN_TranslateEvent(e);
        // The frame's taker empties both rings again, as the event loop and the command
        // generator do.
        for (hxSysEvent e = Sys_GetEvent(); e.type != SE_NONE; e = Sys_GetEvent()) benchmark::DoNotOptimize(e.value);
        int key = 0;
        bool down = false;
        while (Sys_PopKeyTransition(key, down)) {
        }
    }
    state.SetItemsProcessed(state.iterations() * FRAME_EVENTS);
}
BENCHMARK(BM_TranslateAndPostSdlEvents)->Unit(benchmark::kMicrosecond);

// The peer: the same frame through SDL's event queue, pushed and polled.
void BM_SdlQueueRoundTrip(benchmark::State& state) {
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        state.SkipWithError("SDL's events did not start");
        return;
    }
    std::vector<SDL_Event> events = FrameOfEvents();
    for (auto _ : state) {
        for (SDL_Event& e : events) SDL_PushEvent(&e);
        SDL_Event out;
        while (SDL_PollEvent(&out) != 0) benchmark::DoNotOptimize(out.type);
    }
    SDL_Quit();
    state.SetItemsProcessed(state.iterations() * FRAME_EVENTS);
}
BENCHMARK(BM_SdlQueueRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
