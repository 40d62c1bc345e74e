// Key presses and mouse moves for a client under test, as a player's hands give them: preloaded
// into the built program, it hands SDL's event poll the events a scenario appends to the file
// named by ORVAN_KEY_FILE, one a line, before the window's own:
//   down F1 / up F1 / repeat F1   a key by SDL's key name (a repeat is a held key's auto-repeat)
//   mouse DX DY                   a relative mouse move
// Headless windows get no input of their own, so a console command was all a scenario could send;
// this takes the same path as a key on a keyboard.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string pending;   // what was read of the file and not yet handed out
off_t readTo = 0;

// The next whole line appended to the file since the last, or false when none has come.
bool NextLine(std::string& line) {
    const char* path = std::getenv("ORVAN_KEY_FILE");
    if (path == nullptr) return false;
    if (pending.find('\n') == std::string::npos) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buffer[4096];
            ssize_t got;
            while ((got = pread(fd, buffer, sizeof(buffer), readTo)) > 0) {
                pending.append(buffer, size_t(got));
                readTo += got;
            }
            close(fd);
        }
    }
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return true;
}

// One line as an SDL event; false for a line that names nothing (it is reported and skipped).
bool ToEvent(const std::string& line, SDL_Event& event) {
    char word[16] = {};
    char name[64] = {};
    std::memset(&event, 0, sizeof(event));
    int dx = 0, dy = 0;
    if (std::sscanf(line.c_str(), "mouse %d %d", &dx, &dy) == 2) {
        event.type = SDL_MOUSEMOTION;
        event.motion.timestamp = SDL_GetTicks();
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        return true;
    }
    if (std::sscanf(line.c_str(), "%15s %63s", word, name) != 2) return false;
    const bool repeat = std::strcmp(word, "repeat") == 0;
    const bool down = repeat || std::strcmp(word, "down") == 0;
    if (!down && std::strcmp(word, "up") != 0) return false;
    const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SDL_PollEvent(SDL_Event* event) {
    using Poll = int (*)(SDL_Event*);
    static const Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    std::string line;
    while (event != nullptr && NextLine(line)) {
        if (ToEvent(line, *event)) return 1;
        std::fprintf(stderr, "key presses: no event in '%s'\n", line.c_str());
    }
    return real != nullptr ? real(event) : 0;
}
