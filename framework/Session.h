// hxSession: the session that runs maps, menus and demos, as the engine core reaches it. It holds
// only what the core asks of it so far and grows with the session itself.
#pragma once

class hxSession {
public:
    virtual ~hxSession() = default;

    // True while the network server or the network client is active.
    virtual bool IsNetworkGame() const = 0;
};

// Null until the session starts, and again after it stops.
extern hxSession* session;
