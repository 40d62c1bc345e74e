// Doubles for driving the session in process: a clock the test moves (milliseconds, the tics
// they make at the session's tic length, and sleeps that advance it), and a game that records
// its frames and answers with scripted session commands.
#pragma once

#include "framework/session/SessionLocal.h"
#include "tests/support/NullGame.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

class hxSessionClock {
public:
    // Puts the clock into the session's hooks; the destructor puts the real ones back.
    explicit hxSessionClock(int ticMsec = 16) {
        current = this;
        msec = ticMsec;
        savedTic = hxSessionLocal::ticSource;
        savedMs = hxSessionLocal::msSource;
        savedSleep = hxSessionLocal::sleepMs;
        hxSessionLocal::ticSource = [] { return current->now / current->msec; };
        hxSessionLocal::msSource = [] { return current->now; };
        hxSessionLocal::sleepMs = [](int ms) {
            current->sleeps++;
            current->now += ms;
        };
    }
    ~hxSessionClock() {
        hxSessionLocal::ticSource = savedTic;
        hxSessionLocal::msSource = savedMs;
        hxSessionLocal::sleepMs = savedSleep;
        current = nullptr;
    }
    hxSessionClock(const hxSessionClock&) = delete;
    hxSessionClock& operator=(const hxSessionClock&) = delete;

    int Tic() const { return now / msec; }
    void AdvanceTics(int tics) { now += tics * msec; }

    int now = 1000 * 16;
    int msec = 16;
    int sleeps = 0;

private:
    static inline hxSessionClock* current = nullptr;
    int (*savedTic)() = nullptr;
    int (*savedMs)() = nullptr;
    void (*savedSleep)(int) = nullptr;
};

// Counts its frames; each frame answers with the next scripted session command (none when the
// script is used up) and a consistency value of the frame's number.
class hxFrameGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    hxGameReturn RunFrame(const hxUserCmd* cmds, int toolsInput, bool, int) override {
        hxGameReturn ret{};
        ret.consistencyHash = frames;
        lastCmd = cmds[0];
        lastToolsInput = toolsInput;
        frames++;
        if (!commands.empty()) {
            std::strncpy(ret.sessionCommand, commands.front().c_str(), sizeof(ret.sessionCommand) - 1);
            commands.pop_front();
        }
        return ret;
    }
    void RunIdleFrame() override { idleFrames++; }
    hxDict* GetClientPersistentInfo(int client) override {
        return client >= 0 && client < 4 ? &persistent[client] : nullptr;
    }
    void InitMap(const char* name, hxRenderWorld*, bool, bool, int) override { maps.emplace_back(name); }

    int frames = 0;
    int idleFrames = 0;
    hxUserCmd lastCmd{};
    int lastToolsInput = -1;   // the editor-tool flags of the last frame
    std::deque<std::string> commands;
    std::vector<std::string> maps;
    hxDict persistent[4];
};

// What a map change reaches besides the game, for suites that run one in process: declarations
// that find nothing and GUIs that are their state dictionaries (freed with the suite, not after
// the base library's pools). Installed for the holder's lifetime.
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"

class hxMapChangeSurroundings {
public:
    hxMapChangeSurroundings() : savedDecls(declManager), savedGuis(uiManager) {
        declManager = &decls;
        uiManager = &guis;
    }
    ~hxMapChangeSurroundings() {
        // The engine's session keeps no GUI of these past them.
        SessionLocal().guiLoading = nullptr;
        SessionLocal().guiActive = nullptr;
        declManager = savedDecls;
        uiManager = savedGuis;
    }
    hxMapChangeSurroundings(const hxMapChangeSurroundings&) = delete;
    hxMapChangeSurroundings& operator=(const hxMapChangeSurroundings&) = delete;

    hxNullDeclManager decls;
    hxStateGuiManager guis;

private:
    hxDeclManager* savedDecls;
    hxUserInterfaceManager* savedGuis;
};
