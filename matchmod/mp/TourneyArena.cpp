// One tourney arena: its players, warmup, play, sudden death and its result.
#include "matchmod/mp/TourneyArena.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <algorithm>
#include <cstdint>

namespace {

// Runs one two-player match as a state machine that UpdateState advances from the game clock and
// the team scores. AddPlayers has to come before Ready, because Ready closes an arena with an
// empty slot at once. UpdateState itself takes warmup into play, while NewState carries out the
// changes to sudden death and done. Entering done stores the winner first and then sends the
// players, and whoever else is in the arena, on to the next active one. PackState and UnpackState
// carry the same fields through a message, with client numbers standing in for the handles.
hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

int ServerInfoInt(const char* key) { return gameLocal.serverInfo.GetInt(key, "0"); }

hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// Gives null for an empty handle, for an entity that is gone and for one that is not a player, so
// callers have to test the result at each use. The type check must precede the cast.
hxPlayer* Resolve(const hxEntityHandle& handle) {
    if (handle.GetSpawnId() == 0) return nullptr;
    hxEntity* entity = handle.GetEntity();
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// A player in an arena plays in the arena's instance.
void JoinArena(hxPlayer* player, int arena) {
    player->JoinInstance(arena);
    player->arena = arena;
}

hxEntityHandle HandleOf(hxPlayer* player) { return player != nullptr ? hxEntityHandle(player) : hxEntityHandle(); }

int ClientNumOf(const hxPlayer* player) { return player != nullptr ? player->entityNumber : -1; }

const char* NameOf(const hxPlayer* player) {
    return player != nullptr ? Match().ClientName(player->entityNumber) : "";
}

// The next arena in use and not done, from the tourney state when there is one.
int NextActiveArena(int arena) {
    wzTourneyGameState* tourney = Match().TourneyState();
    // Without a tourney state the arena is its own successor, so MoveOn puts the player back where
    // it was.
    return tourney != nullptr ? tourney->GetNextActiveArena(arena) : arena;
}

constexpr int FRAG_GRACE_MS = 2000;
constexpr int WARMUP_EXTRA_MS = 5000;

}  // namespace

// The unsigned cast turns a negative slot into a huge number, so one comparison rejects both -1
// and 2.
hxPlayer* wzTourneyArena::GetPlayer(int slot) const { return unsigned(slot) < 2u ? Resolve(players[slot]) : nullptr; }

hxPlayer* wzTourneyArena::GetWinner() const { return Resolve(winner); }

// Either player may be null, which leaves that slot empty. The status 3 set here stays until
// NewState marks the winner 1 and the loser 2.
void wzTourneyArena::AddPlayers(hxPlayer* first, hxPlayer* second) {
    players[0] = HandleOf(first);
    players[1] = HandleOf(second);
    if (first != nullptr) first->tourneyStatus = 3;
    if (second != nullptr) second->tourneyStatus = 3;
}

int wzTourneyArena::GetPlayerScore(int slot) const {
    const hxPlayer* player = GetPlayer(slot);
    return player != nullptr ? Match().GetPlayerTeamScore(player) : 0;
}

// Null, not an empty string, marks an empty slot; the bracket GUI relies on that to choose between
// a name and its placeholder.
const char* wzTourneyArena::GetPlayerName(int slot) const {
    const hxPlayer* player = GetPlayer(slot);
    return player != nullptr ? NameOf(player) : nullptr;
}

// A player alone in the arena leads whatever the score, which is how an opponent's departure
// becomes a win. Null means either a tie or two empty slots.
hxPlayer* wzTourneyArena::GetLeader() const {
    hxPlayer* first = GetPlayer(0);
    hxPlayer* second = GetPlayer(1);
    if (first == nullptr) return second;
    if (second == nullptr) return first;
    const int a = Match().GetPlayerTeamScore(first);
    const int b = Match().GetPlayerTeamScore(second);
    if (a == b) return nullptr;
    return a > b ? first : second;
}

hxPlayer* wzTourneyArena::GetLoser() const {
    hxPlayer* won = GetWinner();
    if (won == nullptr) return nullptr;
    return GetPlayer(0) == won ? GetPlayer(1) : GetPlayer(0);
}

bool wzTourneyArena::TimeLimitHit() const {
    const int limit = ServerInfoInt("si_timeLimit");
    // The limit is in minutes and 0 turns it off. With a limit of 20 the match is over 1200000 ms
    // after matchStartTime. The sum is 64-bit because 35792 minutes in milliseconds no longer fit
    // in an int.
    return limit != 0 && int64_t(gameLocal.gameTime) >= int64_t(matchStartTime) + int64_t(limit) * 60000;
}

void wzTourneyArena::MoveOn(hxPlayer* player) const {
    if (player != nullptr) JoinArena(player, NextActiveArena(arenaId));
}

void wzTourneyArena::MoveClientsOn() const {
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        // Players that were already moved carry another arena number by now and are passed over,
        // unless the next arena was this one.
        if (player != nullptr && player->arena == arenaId) MoveOn(player);
    }
}

void wzTourneyArena::Ready() {
    state = ARENA_STATE_WARMUP;
    // A countdown of 10 seconds ends warmup 15000 ms from now: 10 * 1000 plus the extra 5000. The
    // clamp below keeps the 64-bit sum within int.
    const int64_t start = int64_t(gameLocal.gameTime) + int64_t(ServerInfoInt("si_countDown")) * 1000 + WARMUP_EXTRA_MS;
    nextStateTime = int(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
    matchStartTime = 0;
    // With one player missing the arena goes straight to done, and GetLeader makes the player who
    // is present the winner.
    if (GetPlayer(0) != nullptr && GetPlayer(1) != nullptr) return;
    NewState(ARENA_STATE_DONE);
}

void wzTourneyArena::UpdateState() {
    hxMultiplayerGame& match = Match();
    const int now = gameLocal.gameTime;
    hxPlayer* first = GetPlayer(0);
    hxPlayer* second = GetPlayer(1);
    // A player whose entity has gone resolves to null, so this also catches a departure in
    // mid-match. Past this point both pointers are valid in each state that uses them; only a done
    // arena can get by with a null one, and the switch does nothing for it.
    if ((first == nullptr || second == nullptr) && state != ARENA_STATE_DONE) {
        gameLocal.Warning("wzTourneyArena::UpdateState() - UpdateState() called on non-full and non-done arena\n");
        NewState(ARENA_STATE_DONE);
        return;
    }
    const int fragLimit = ServerInfoInt("si_fragLimit");
    switch (state) {
        case ARENA_STATE_WARMUP:
            if (nextStateTime < now) {
                state = ARENA_STATE_GAMEON;
                match.EnableDamage(true);
                gameLocal.MapRestart(arenaId);
                match.SetPlayerTeamScore(first, 0);
                match.SetPlayerTeamScore(second, 0);
                // The time limit counts from here, so warmup does not use up playing time.
                matchStartTime = now;
            }
            break;
        case ARENA_STATE_GAMEON: {
            hxPlayer* leader = GetLeader();
            // Reaching the frag limit does not end the match at once: the lead must outlast a
            // grace of 2000 ms. If it is reached at 60000, the timeout is 62000 and the first
            // update after that ends the match. Until then the break below also keeps the time
            // limit from being looked at.
            if (leader != nullptr && fragLimit > 0 && match.GetPlayerTeamScore(leader) >= fragLimit) {
                if (fragLimitTimeout == 0) {
                    fragLimitTimeout = now + FRAG_GRACE_MS;
                } else if (fragLimitTimeout < now) {
                    NewState(ARENA_STATE_DONE);
                }
                break;
            }
            const int a = match.GetPlayerTeamScore(first);
            const int b = match.GetPlayerTeamScore(second);
            // The timeout was running but nobody leads at the limit any more. A tie at or above
            // the limit goes to sudden death; otherwise the timeout is dropped and play goes on.
            if (fragLimitTimeout != 0) {
                if (a == b && a >= fragLimit) NewState(ARENA_STATE_SUDDENDEATH);
                else fragLimitTimeout = 0;
                break;
            }
            if (TimeLimitHit()) {
                for (int i = 0; i < MAX_CLIENTS; i++) {
                    hxPlayer* player = PlayerAt(i);
                    if (player != nullptr && player->arena == arenaId) {
                        // Sent client by client, so that players in other arenas are not told of
                        // this arena's time limit.
                        match.PrintMessageEvent(i, hxMultiplayerGame::MSG_TIME_LIMIT, -1, -1);
                    }
                }
                NewState(a == b ? ARENA_STATE_SUDDENDEATH : ARENA_STATE_DONE);
            }
            break;
        }
        case ARENA_STATE_SUDDENDEATH: {
            hxPlayer* leader = GetLeader();
            // The scores are not reset on entry, so the tie that led here still stands and there
            // is no leader at first. A lead that is levelled again cancels the running timeout.
            if (leader == nullptr) {
                if (fragLimitTimeout != 0) {
                    match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_LEAD_LOST, -1, -1);
                    fragLimitTimeout = 0;
                }
                break;
            }
            if (fragLimitTimeout == 0) {
                gameLocal.DeveloperPrintf("enter sudden death FragLeader timeout, player %d is leader\n",
                                          leader->entityNumber);
                fragLimitTimeout = now + FRAG_GRACE_MS;
            }
            // A timeout set just above lies 2000 ms ahead, so the update that first sees a lead
            // cannot also end the match.
            if (fragLimitTimeout < now) {
                // This has to come before the message, which reads the winner that NewState
                // stores.
                NewState(ARENA_STATE_DONE);
                // Every arena's sudden death names its winner, a semi-final's as well as the final's.
                match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_FRAG_LIMIT, ClientNumOf(GetWinner()), -1);
            }
            break;
        }
        default:
            break;
    }
}

// Accepts only sudden death and done. Warmup and play are set directly by Ready and UpdateState,
// and passing them here is an error that leaves the state unchanged.
void wzTourneyArena::NewState(int newState) {
    switch (newState) {
        case ARENA_STATE_SUDDENDEATH:
            // Play and sudden death share this timer, so a value left from the frag limit would
            // end sudden death too early.
            fragLimitTimeout = 0;
            for (int slot = 0; slot < 2; slot++) {
                if (hxPlayer* player = GetPlayer(slot)) player->SwitchSpectating(false);
            }
            gameLocal.MapRestart(arenaId);
            break;
        case ARENA_STATE_DONE: {
            // The winner is settled from the scores before anyone is moved. A tie or an empty
            // arena leaves no winner, and no status is changed.
            hxPlayer* won = GetLeader();
            winner = HandleOf(won);
            if (won != nullptr) {
                gameLocal.Printf("wzTourneyArena::UpdateState() - %s has won this arena\n", NameOf(won));
                won->tourneyStatus = 1;
                if (hxPlayer* lost = GetLoser()) lost->tourneyStatus = 2;
            }
            // Set before moving anyone on, so that this arena no longer counts as active.
            state = ARENA_STATE_DONE;
            for (int slot = 0; slot < 2; slot++) {
                if (hxPlayer* player = GetPlayer(slot)) {
                    player->SwitchSpectating(true);
                    MoveOn(player);
                }
            }
            // The two players are gone by now; this takes along the other clients still in the
            // arena.
            MoveClientsOn();
            matchStartTime = 0;
            break;
        }
        default:
            gameLocal.Error("wzTourneyArena::NewState() - Unknown state '%d'\n", newState);
            return;
    }
    state = newState;
}

void wzTourneyArena::Clear(bool respawn) {
    if (respawn && gameLocal.isServer) {
        // Has to run before the handles are emptied below, since GetPlayer finds the players
        // through them.
        for (int slot = 0; slot < 2; slot++) {
            if (hxPlayer* player = GetPlayer(slot)) {
                Match().SetPlayerTeamScore(player, 0);
                MoveOn(player);
                player->SwitchSpectating(true);
            }
        }
        MoveClientsOn();
    }
    players[0] = players[1] = hxEntityHandle();
    // The arena's id is left alone, so a cleared arena can be used again under the same number.
    state = nextStateTime = fragLimitTimeout = matchStartTime = 0;
    winner = hxEntityHandle();
}

void wzTourneyArena::RemovePlayer(hxPlayer* player) {
    const hxPlayer* first = GetPlayer(0);
    const hxPlayer* second = GetPlayer(1);
    // Null is tested by itself because an empty slot also resolves to null and would otherwise
    // match.
    if (player == nullptr || (player != first && player != second)) {
        gameLocal.DeveloperWarning("wzTourneyArena::RemovePlayer() - Called on player who is not in arena '%d'\n",
                                   arenaId);
        return;
    }
    if (player == first) players[0] = hxEntityHandle();
    else players[1] = hxEntityHandle();
    // The state stays as it is; if the match was still on, the next UpdateState finds the empty
    // slot and closes the arena.
    if (GetWinner() == player) winner = hxEntityHandle();
}

void wzTourneyArena::ClearPlayer(hxPlayer* player) {
    if (!gameLocal.isServer) {
        players[0] = players[1] = hxEntityHandle();
        return;
    }
    if (player != nullptr && GetPlayer(0) == player) players[0] = hxEntityHandle();
    else players[1] = hxEntityHandle();
}

// =============================================================================================
// Message 21
// =============================================================================================

void wzTourneyArena::PackState(hxBitMsg& msg) const {
    // Order and widths must match UnpackState, and their sum PACKED_BITS: four fields of 8 bits
    // and three of 32 make 128.
    msg.WriteBits(ClientNumOf(GetPlayer(0)), -8);
    msg.WriteBits(ClientNumOf(GetPlayer(1)), -8);
    msg.WriteBits(ClientNumOf(GetWinner()), -8);
    msg.WriteBits(state & 0xff, 8);
    msg.WriteBits(nextStateTime, 32);
    msg.WriteBits(fragLimitTimeout, 32);
    msg.WriteBits(matchStartTime, 32);
}

bool wzTourneyArena::UnpackState(hxBitMsg& msg) {
    // Checked before the first read, so a short message leaves the arena as it was.
    if (msg.GetRemainingReadBits() < PACKED_BITS) return false;
    // Anything that is not a client slot (so also -1) is nobody.
    auto slot = [&]() {
        const int number = msg.ReadBits(8);
        return HandleOf(number < MAX_CLIENTS ? PlayerAt(number) : nullptr);
    };
    // Each call takes the next 8 bits, so the three must stay in the order in which PackState
    // wrote them.
    players[0] = slot();
    players[1] = slot();
    winner = slot();
    state = msg.ReadBits(8);
    nextStateTime = msg.ReadBits(32);
    fragLimitTimeout = msg.ReadBits(32);
    matchStartTime = msg.ReadBits(32);
    return true;
}

bool wzTourneyArena::SameAs(const wzTourneyArena& other) const {
    // Compares the resolved players, not the handles, so a handle whose entity is gone equals an
    // empty one.
    return GetPlayer(0) == other.GetPlayer(0) && GetPlayer(1) == other.GetPlayer(1) && state == other.state &&
           nextStateTime == other.nextStateTime && fragLimitTimeout == other.fragLimitTimeout &&
           matchStartTime == other.matchStartTime;
}

// Leaves the winner and the arena's id of the target untouched.
void wzTourneyArena::CopyFrom(const wzTourneyArena& other) {
    players[0] = other.players[0];
    players[1] = other.players[1];
    state = other.state;
    nextStateTime = other.nextStateTime;
    fragLimitTimeout = other.fragLimitTimeout;
    matchStartTime = other.matchStartTime;
}
