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
        for (int& time : nextUserInfoChangeTime) time = 0;
    }
    void Shutdown() { Reset(); }
    // Back to warmup after a map restart; the least match has no warmup.
    void ResetForRestart() {}

    // True when the current "si_map" does not accept the game type (empty: "si_gameType"). The
    // map accepts "DM" always and a game type its map definition enables with a true key of
    // that name; the full form would also search the maps under "maps/mp".
    bool CheckMapGameType(const char* gameType, bool quick) const;
    // A chat line shown only here: the least match has no chat window, so it goes to the console.
    void PrintChatLine(const char* text) const;

    int gameType = 0;
    bool ranAFrame = false;
    // The user-info throttle: the game time from which each throttled variable may change again.
    int nextUserInfoChangeTime[3] = {0, 0, 0};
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
