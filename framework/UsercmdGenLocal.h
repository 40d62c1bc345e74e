// hxUsercmdGenLocal: the engine's user-command generator. It turns the platform's keyboard,
// mouse and joystick events, the key bindings' button numbers and its settings into one user
// command per call.
#pragma once

#include "framework/UsercmdGen.h"

#include <cstdint>

// Button bits of hxUserCmd::buttons.
constexpr int UB_ATTACK = 0x0001;
constexpr int UB_RUN = 0x0002;
constexpr int UB_ZOOM = 0x0004;
constexpr int UB_SCORES = 0x0008;
constexpr int UB_MLOOK = 0x0010;
constexpr int UB_INGAME_STATS = 0x0020;
constexpr int UB_VOICECHAT = 0x0040;
constexpr int UB_TOURNEY = 0x0080;
constexpr int UB_BUTTON0 = 0x0100;

// Where the generator takes its input and its clock from; the engine's source is the platform
// layer and the common object, tests put their own in place.
struct hxUsercmdInput {
    int (*keyboardEventCount)();
    bool (*keyboardEvent)(int index, int& key, bool& down);
    int (*mouseEventCount)();
    bool (*mouseEvent)(int index, int& action, int& value);
    int (*joystickEventCount)();
    bool (*joystickEvent)(int index, int& action, int& value);
    int (*ticCounter)();
    void (*debugOutput)(const char* text);
};

class hxUsercmdGenLocal final : public hxUsercmdGen {
public:
    static constexpr int NUM_BUTTONS = 120;
    static constexpr int NUM_KEYS = 366;
    static constexpr int MAX_BUFFERED_CMDS = 64;

    hxUsercmdGenLocal();

    void Init() override { initialized = true; }
    void ResetForMap() override;
    void Shutdown() override { initialized = false; }
    void Clear() override;
    void ResetViewAngles() override;
    void SetInputBlocked(int reason, bool blocked) override;
    hxUserCmd TicCmd(int ticNumber) override;
    void SampleTic() override;
    int ButtonForCommand(const char* text) override;
    int ButtonCount() override { return NUM_BUTTONS; }
    const char* ButtonName(int position) override;
    void ReadMouseState(int* x, int* y, int* button, bool* down) override;
    int ButtonState(int buttonNumber) override;
    int KeyState(int keyNumber) override;
    hxUserCmd BuildCommand() override;
    void SetPendingImpulse(int impulse) override { pendingImpulse = impulse; }
    void SetNamedButton(const char* name, bool down) override;

    // The engine's source when none is given.
    void SetInput(const hxUsercmdInput* source);
    const float* ViewAngles() const { return viewAngles; }

private:
    struct Toggle {
        int on = 0;
        bool held = false;
        void Update(bool toggleMode, bool buttonHeld);
    };

    float viewAngles[3] = {};
    int savedFlags = 0;
    int savedImpulse = 0;
    Toggle crouch, run, zoom;
    int buttonState[NUM_BUTTONS] = {};
    bool keyState[NUM_KEYS] = {};
    int inhibitBits = 0;
    bool initialized = false;
    hxUserCmd cmd{};
    hxUserCmd bufferedCmds[MAX_BUFFERED_CMDS] = {};
    int continuousMouseX = 0;
    int continuousMouseY = 0;
    int mouseButton = 0;
    bool mouseDown = false;
    float mouseDx = 0.0f;
    float mouseDy = 0.0f;
    int joystickAxis[4] = {};   // yaw, pitch, side, forward
    int pendingImpulse = -1;
    const hxUsercmdInput* input = nullptr;

    bool Held(int buttonNumber) const { return buttonState[buttonNumber] > 0; }
    void MakeCommand();
    void KeyEvent(int key, bool down);
    void MouseEvents();
    void KeyboardEvents();
    void JoystickEvents();
    void Finish();
    void KeyTurning();
    void ComputeButtons();
    void KeyMovement();
    void MouseMove();
    void JoystickMove();
};

// Angle in degrees to the command's 16-bit form: times 65536 / 360, rounded to even.
int16_t hxAngleToShort(float degrees);
