// A user-command generator whose commands a test scripts, for code that takes the local
// player's input.
#pragma once

#include "framework/UsercmdGen.h"

#include <cstdint>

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
    void SetPendingImpulse(int) override {}
    void SetNamedButton(const char*, bool) override {}

    int8_t forward = 0;
};
