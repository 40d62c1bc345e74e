// hxUserInterfaceManager: the GUI manager as the engine core reaches it: start, stop and the
// GUI time. It grows with the GUI system.
#pragma once

class hxUserInterfaceManager {
public:
    virtual ~hxUserInterfaceManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetTime(int milliseconds) = 0;
    virtual int Time() const = 0;
};

// The engine's GUI manager; always set.
extern hxUserInterfaceManager* uiManager;
