// hxMultiplayerGame: the least match: its game type and whether its server frame has run.
// wzGameLogLocal: the game log the module exports.
#pragma once

#include "matchmod/Game.h"

class hxDeltaBitMsg;

class hxMultiplayerGame {
public:
    // The match part of the game-wide snapshot state; the least match sends nothing.
    void PackSnapshot(hxDeltaBitMsg&) const {}

    void Reset() {
        gameType = 0;
        ranAFrame = false;
    }
    void Shutdown() { Reset(); }

    int gameType = 0;
    bool ranAFrame = false;
};

class wzGameLogLocal final : public wzGameLog {
public:
    void Init() { active = true; }
    void Shutdown() { active = false; }
    bool IsActive() const { return active; }

private:
    bool active = false;
};

extern wzGameLogLocal gameLogLocal;
