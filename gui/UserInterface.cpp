// The least GUI manager: no GUIs are loaded on the dedicated server yet.
#include "gui/UserInterface.h"

namespace {

class hxUserInterfaceManagerLocal final : public hxUserInterfaceManager {
public:
    void Init() override {}
    void Shutdown() override {}
    void SetTime(int milliseconds) override { time = milliseconds; }
    int Time() const override { return time; }

private:
    int time = 0;
};

hxUserInterfaceManagerLocal uiManagerLocal;

}  // namespace

hxUserInterfaceManager* uiManager = &uiManagerLocal;
