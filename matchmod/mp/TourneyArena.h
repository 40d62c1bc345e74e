// wzTourneyArena: one arena of a tourney, a map instance of its own with two players, a small
// state machine (warmup, play, sudden death, done), a winner and its timers. The players are held
// by handle and resolved at use: a player entity may go away without leaving the tourney first.
#pragma once

#include "matchmod/entity/Entity.h"

class hxBitMsg;
class hxPlayer;

enum : int {
    ARENA_STATE_NONE = 0,
    ARENA_STATE_WARMUP = 1,
    ARENA_STATE_GAMEON = 2,
    ARENA_STATE_SUDDENDEATH = 3,
    ARENA_STATE_DONE = 4,
};

class wzTourneyArena {
public:
    // Bits of one arena in message 21.
    static constexpr int PACKED_BITS = 8 + 8 + 8 + 8 + 32 + 32 + 32;

    void AddPlayers(hxPlayer* first, hxPlayer* second);
    void Ready();
    void UpdateState();
    void NewState(int newState);
    void Clear(bool respawn);
    void RemovePlayer(hxPlayer* player);
    void ClearPlayer(hxPlayer* player);
    hxPlayer* GetLeader() const;
    hxPlayer* GetLoser() const;
    hxPlayer* GetPlayer(int slot) const;
    hxPlayer* GetWinner() const;
    int GetPlayerScore(int slot) const;
    const char* GetPlayerName(int slot) const;
    bool TimeLimitHit() const;
    bool HasPlayer(const hxPlayer* player) const { return player != nullptr && (GetPlayer(0) == player || GetPlayer(1) == player); }
    int NumPlayers() const { return (GetPlayer(0) != nullptr) + (GetPlayer(1) != nullptr); }
    int GetState() const { return state; }
    void SetState(int newState) { state = newState; }
    int GetNextStateTime() const { return nextStateTime; }
    void SetNextStateTime(int time) { nextStateTime = time; }
    void PackState(hxBitMsg& msg) const;
    // False when the message is too short for an arena.
    bool UnpackState(hxBitMsg& msg);
    // Everything but the winner, as the copy of the last state sent holds it.
    bool SameAs(const wzTourneyArena& other) const;
    void CopyFrom(const wzTourneyArena& other);

    hxEntityHandle players[2];
    int arenaId = 0;
    int state = ARENA_STATE_NONE;
    int nextStateTime = 0;
    hxEntityHandle winner;
    int fragLimitTimeout = 0;
    int matchStartTime = 0;

private:
    // Each player present and every client in this arena moves to the next active arena.
    void MoveOn(hxPlayer* player) const;
    void MoveClientsOn() const;
};
