// The program's user-command generator pointer and the least generator: a dedicated server has
// no local player, so it holds no buttons and builds empty commands.
#include "framework/UsercmdGen.h"

#include "framework/KeyInput.h"

hxUsercmdGen* usercmdGen = nullptr;

namespace {

class hxUsercmdGenLocal final : public hxUsercmdGen {
public:
    void Init() override { usercmdGen = this; }
    void ResetForMap() override {}
    void Shutdown() override {
        if (usercmdGen == this) usercmdGen = nullptr;
    }
    void Clear() override {}
    void ResetViewAngles() override {}
    void SetInputBlocked(int, bool) override {}
    hxUserCmd TicCmd(int) override { return hxUserCmd{}; }
    void SampleTic() override {}
    int ButtonForCommand(const char*) override { return 0; }
    int ButtonCount() override { return 0; }
    const char* ButtonName(int) override { return ""; }
    void ReadMouseState(int* x, int* y, int* button, bool* down) override {
        *x = 0;
        *y = 0;
        *button = 0;
        *down = false;
    }
    int ButtonState(int buttonNumber) override { return buttonNumber < 0 || buttonNumber >= 120 ? -1 : 0; }
    int KeyState(int keyNumber) override {
        if (keyNumber < 0 || keyNumber >= hxKeyInput::NUM_KEYS) return -1;
        return hxKeyInput::IsKeyDown(keyNumber) ? 1 : 0;
    }
    hxUserCmd BuildCommand() override { return hxUserCmd{}; }
    void SetPendingImpulse(int) override {}
    void SetNamedButton(const char*, bool) override {}
};

hxUsercmdGenLocal usercmdGenLocal;

}  // namespace

hxUsercmdGen& UsercmdGenLocal() { return usercmdGenLocal; }
