// A user-command generator whose commands a test scripts, for code that takes the local
// player's input; it records the impulses and named buttons it is handed.
#pragma once

#include "framework/UsercmdGen.h"

#include <cstdint>
#include <string>
#include <vector>

// The machine's input as a test sets it: every command it builds moves forward by `forward`,
// with its frame and times left at -7 for the receiver to overwrite.
class hxScriptedUsercmdGen final : public hxUsercmdGen {
public:
    void Init() override {}
    void ResetForMap() override {}
    void Shutdown() override {}
    void Clear() override {}
    void ResetViewAngles() override {}
    void SetInputBlocked(int, bool) override {}
    hxUserCmd TicCmd(int) override { return BuildCommand(); }
    void SampleTic() override {}
    int ButtonForCommand(const char*) override { return 0; }
    int ButtonCount() override { return 0; }
    const char* ButtonName(int) override { return ""; }
    void ReadMouseState(int* x, int* y, int* button, bool* down) override {
        *x = *y = *button = 0;
        *down = false;
    }
    int ButtonState(int) override { return 0; }
    int KeyState(int) override { return 0; }
    hxUserCmd BuildCommand() override {
        hxUserCmd cmd{};
        cmd.forwardmove = forward;
        cmd.gameFrame = cmd.gameTime = cmd.realTime = -7;
        return cmd;
    }
    void SetPendingImpulse(int impulse) override { impulses.push_back(impulse); }
    void SetNamedButton(const char* name, bool down) override { buttons.push_back(std::string(down ? "+" : "-") + name); }

    int8_t forward = 0;
    std::vector<int> impulses;
    std::vector<std::string> buttons;
};
