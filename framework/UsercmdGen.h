// hxUsercmdGen: the user-command generator as the engine sees it, and the user command it builds.
// The order of the virtual operations is part of the contract.
#pragma once

#include <cstddef>
#include <cstdint>

// One frame of the local player's input; its byte layout is fixed.
struct hxUserCmd {
    int32_t gameFrame;
    int32_t gameTime;
    int32_t realTime;       // the sender's time stamp; the server sets it to gameTime
    int32_t duplicateCount; // times in a row the server has duplicated it
    uint16_t buttons;
    int8_t forwardmove;
    int8_t rightmove;
    int8_t upmove;
    int16_t angles[3];
    int16_t mx;
    int16_t my;
    int8_t impulse;
    uint8_t flags;
    int32_t sampleTic;

    // The angles and the sampled tic to little-endian order in place; the rest is bytes.
    void ByteSwap();
};
static_assert(sizeof(hxUserCmd) == 40);
static_assert(offsetof(hxUserCmd, buttons) == 16);
static_assert(offsetof(hxUserCmd, angles) == 22);
static_assert(offsetof(hxUserCmd, sampleTic) == 36);

class hxUsercmdGen {
public:
    virtual ~hxUsercmdGen() = default;

    virtual void Init() = 0;
    virtual void ResetForMap() = 0;
    virtual void Shutdown() = 0;
    // Releases every held button and key and lifts every input block.
    virtual void Clear() = 0;
    virtual void ResetViewAngles() = 0;
    virtual void SetInputBlocked(int reason, bool blocked) = 0;
    virtual hxUserCmd TicCmd(int ticNumber) = 0;
    virtual void SampleTic() = 0;
    // The button number a binding's text names, 0 for none.
    virtual int ButtonForCommand(const char* text) = 0;
    virtual int ButtonCount() = 0;
    virtual const char* ButtonName(int position) = 0;
    virtual void ReadMouseState(int* x, int* y, int* button, bool* down) = 0;
    virtual int ButtonState(int buttonNumber) = 0;
    virtual int KeyState(int keyNumber) = 0;
    virtual hxUserCmd BuildCommand() = 0;
    virtual void SetPendingImpulse(int impulse) = 0;
    virtual void SetNamedButton(const char* name, bool down) = 0;
};

// The program's one generator. It lives as long as the program, so bindings made before the
// generator starts still learn their button numbers.
extern hxUsercmdGen* usercmdGen;
// The engine's generator; Init and Shutdown only gate its per-tic sampling.
hxUsercmdGen& UsercmdGenLocal();
