// The tourney's match state: brackets drawn at the start, arenas run and rounds advanced, the
// history of finished rounds kept straight when players leave, message 21 and the client's
// bracket, announcer and HUD reactions.
#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MessageSenders.h"
#include "matchmod/mp/TourneyArena.h"

#include <algorithm>
#include <cstring>

namespace {

// How long Run waits after the last arena is done before it calls AdvanceRound.
constexpr int ROUND_GRACE_MS = 2000;
constexpr int TOURNEY_WON_REVIEW_MS = 5000;
// The shortest time between two arena changes by one spectator, so that repeated presses do not
// race through the arenas.
constexpr int ARENA_SWITCH_MS = 2000;
// Differs from -1, so SendState does not take a message to the repeater's viewers for a broadcast.
constexpr int REPEATER_CLIENT_NUM = 4095;
// Each tag is one byte ahead of its data in message 21, and both ends must agree on the numbers.
// UnpackState relies on their order: tags from TAG_FIRST_ARENA up name an arena (8 is arena 2),
// and the lower ones, apart from the history, carry one byte of data.
constexpr int TAG_RESERVED = 0;
constexpr int TAG_STARTING_ROUND = 1;
constexpr int TAG_ROUND = 2;
constexpr int TAG_MAX_ROUND = 3;
constexpr int TAG_HISTORY = 4;
constexpr int TAG_TOURNEY_COUNT = 5;
constexpr int TAG_FIRST_ARENA = 6;
// The most players the eight arenas take at once.
constexpr int MAX_BRACKET_PLAYERS = 2 * wzTourneyGameState::MAX_ARENAS;

hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

int ServerInfoInt(const char* key) { return gameLocal.serverInfo.GetInt(key, "0"); }

// Gives null for a number out of range, an empty slot or an entity that is not a player, so
// callers can loop over all slots and test just the result.
hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// Falls back to the key itself, so the caller has text to show even without a translation.
const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

// A player in an arena plays in the arena's instance.
void JoinArena(hxPlayer* player, int arena) {
    player->JoinInstance(arena);
    player->arena = arena;
}

const char* NameOf(const hxPlayer* player) { return player != nullptr ? Match().ClientName(player->entityNumber) : "NULL"; }

int ClientNumOf(const hxPlayer* player) { return player != nullptr ? player->entityNumber : -1; }

// The tourney GUI's selection for a spectator following a client: 1 or 2 for the arena's first or
// second fighter, 0 otherwise; an empty slot is never selected, even by a spectator following no one.
int ArenaSelection(const wzTourneyArena& arena, int followed) {
    for (int slot = 0; slot < 2; slot++) {
        const hxPlayer* fighter = arena.GetPlayer(slot);
        if (fighter != nullptr && fighter->entityNumber == followed) return slot + 1;
    }
    return 0;
}

// Takes the array by reference so that sizeof is the full NAME_LENGTH. Longer names are cut and
// still terminated; null becomes an empty name.
void CopyName(char (&to)[wzTourneyGameState::NAME_LENGTH], const char* from) {
    std::snprintf(to, sizeof(to), "%s", from != nullptr ? from : "");
}

}  // namespace

// The arenas must exist before ResetBrackets walks them. This object owns the array and frees it
// in the destructor, so CopyTo copies arena by arena and never shares the pointer.
wzTourneyGameState::wzTourneyGameState(bool track) : wzGameState(track) {
    arenas = new wzTourneyArena[MAX_ARENAS];
    ResetBrackets();
    MakePrevious();
}

wzTourneyGameState::~wzTourneyGameState() { delete[] arenas; }

// Returns the draw to its state before any tourney. A round of -1 means nothing is drawn, which
// RemovePlayer, PlayerLeaves and GetLeftArenaHistory reject. tourneyCount is left alone because
// NewState calls this at each warmup and the count has to go on from one tourney to the next;
// Clear is what resets it.
void wzTourneyGameState::ResetBrackets() {
    for (int i = 0; i < MAX_ARENAS; i++) {
        arenas[i].Clear(false);
        arenas[i].arenaId = i;
    }
    for (auto& row : tourneyHistory) {
        for (HistoryEntry& entry : row) entry.Clear(-1);
    }
    startingRound = 0;
    maxRound = 0;
    round = -1;
    byeArena = -1;
    roundEndTime = 0;
}

void wzTourneyGameState::Clear() {
    wzGameState::Clear();
    ResetBrackets();
    reservedValue = 0;
    tourneyCount = 0;
    if (previousState != nullptr) previousState->Clear();
}

// Copies what SameAs compares. The history table is not among it: PackState sends that on the two
// history flags, not because of a difference from the previous state.
void wzTourneyGameState::CopyTo(wzGameState& to) const {
    wzGameState::CopyTo(to);
    if (!to.IsType(TYPE)) return;
    auto& other = static_cast<wzTourneyGameState&>(to);
    other.reservedValue = reservedValue;
    other.startingRound = startingRound;
    other.round = round;
    other.maxRound = maxRound;
    for (int i = 0; i < MAX_ARENAS; i++) other.arenas[i].CopyFrom(arenas[i]);
}

bool wzTourneyGameState::SameAs(const wzGameState& other) const {
    if (!wzGameState::SameAs(other) || !other.IsType(TYPE)) return false;
    const auto& t = static_cast<const wzTourneyGameState&>(other);
    if (reservedValue != t.reservedValue || startingRound != t.startingRound || round != t.round ||
        maxRound != t.maxRound) {
        return false;
    }
    for (int i = 0; i < MAX_ARENAS; i++) {
        if (!arenas[i].SameAs(t.arenas[i])) return false;
    }
    return true;
}

// =============================================================================================
// Queries
// =============================================================================================

namespace {
// Active means an arena that is neither unused nor finished, so warmup counts as well as play.
bool ArenaActive(const wzTourneyArena& arena) {
    return arena.GetState() != ARENA_STATE_NONE && arena.GetState() != ARENA_STATE_DONE;
}
}  // namespace

int wzTourneyGameState::GetNextActiveArena(int arena) const {
    // Tries the other arenas in rising order and wraps round: from 6 it looks at 7, 0, 1 and so on
    // to 5. The starting arena is not tried but is returned when no other is active, so a result
    // equal to the argument does not mean that arena is active.
    for (int step = 1; step < MAX_ARENAS; step++) {
        const int i = ((arena + step) % MAX_ARENAS + MAX_ARENAS) % MAX_ARENAS;
        if (ArenaActive(arenas[i])) return i;
    }
    return arena;
}

int wzTourneyGameState::GetPrevActiveArena(int arena) const {
    for (int step = 1; step < MAX_ARENAS; step++) {
        // The second modulo brings a negative remainder back into range: from arena 0, one step
        // back gives -1, then 7.
        const int i = ((arena - step) % MAX_ARENAS + MAX_ARENAS) % MAX_ARENAS;
        if (ArenaActive(arenas[i])) return i;
    }
    return arena;
}

int wzTourneyGameState::GetNumActiveArenas() const {
    int count = 0;
    for (int i = 0; i < MAX_ARENAS; i++) count += ArenaActive(arenas[i]);
    return count;
}

int wzTourneyGameState::NewcomerArena() const {
    for (int i = 0; i < MAX_ARENAS; i++) {
        if (ArenaActive(arenas[i])) return i;
    }
    return 0;
}

// An unused arena counts as not in warmup. The result 0 is also given when all are in warmup, so
// it does not prove anything about arena 0.
int wzTourneyGameState::FirstArenaNotInWarmup() const {
    for (int i = 0; i < MAX_ARENAS; i++) {
        if (arenas[i].GetState() != ARENA_STATE_WARMUP) return i;
    }
    return 0;
}

// Finds the record of a finished arena that no longer has both fighters. The unsigned comparison
// also rejects a negative arena, and the limits on round keep round - 1 inside the table. The
// pointer leads into the live table, so later changes to the history show through it.
const wzTourneyGameState::HistoryEntry* wzTourneyGameState::GetLeftArenaHistory(int arena) const {
    if (unsigned(arena) >= unsigned(MAX_ARENAS) || round < 1 || round > MAX_ROUNDS) return nullptr;
    if (arenas[arena].GetState() != ARENA_STATE_DONE || arenas[arena].NumPlayers() == 2) return nullptr;
    return &tourneyHistory[round - 1][arena];
}

bool wzTourneyGameState::IsAloneInArena(const hxPlayer* player) const {
    if (player == nullptr || unsigned(player->arena) >= unsigned(MAX_ARENAS)) return false;
    const wzTourneyArena& arena = arenas[player->arena];
    // Spectators have an arena number too, so being in the arena's instance is not enough: the
    // player must hold one of its slots.
    return arena.HasPlayer(player) && arena.NumPlayers() == 1;
}

void wzTourneyGameState::UpdateHistoryGUI() {
    Match().tourneyGui.SetupTourneyHistory(startingRound, round - 1, tourneyHistory);
}

// =============================================================================================
// Server rules
// =============================================================================================

void wzTourneyGameState::NewState(int newState) {
    if (newState == GAMESTATE_WARMUP) {
        ResetBrackets();
        for (int i = 0; i < MAX_CLIENTS; i++) {
            if (hxPlayer* player = PlayerAt(i)) player->SwitchSpectating(true);
        }
    } else if (newState == GAMESTATE_GAMEON) {
        tourneyCount++;
        SetupInitialBrackets();
    }
    wzGameState::NewState(newState);
}

void wzTourneyGameState::SetupInitialBrackets() {
    hxMultiplayerGame& match = Match();
    // A new tourney: nobody has advanced or been knocked out of it yet, whatever the last one
    // left them (a player sitting it out would read the last final's "You advance").
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (hxPlayer* player = PlayerAt(i)) player->tourneyStatus = 0;
    }
    hxList<hxPlayer*> left;
    for (int i = 0; i < match.rankedPlayers.Num(); i++) {
        if (match.rankedPlayers[i].player != nullptr) left.Append(match.rankedPlayers[i].player);
    }
    const int n = left.Num();
    // The bracket size is the number of players rounded up to a power of two, from 2 to the limit
    // of 16. Each halving down to 2 adds a round, so five players give size 8 and three rounds.
    int size = 2;
    while (size < n && size < MAX_BRACKET_PLAYERS) size *= 2;
    int rounds = 1;
    for (int s = size; s > 2; s /= 2) rounds++;
    // Rounds are numbered so that the final is always the last one. With four rounds at most,
    // three rounds start at 4 + 1 - 3 = 2, and two players start straight in round 4.
    startingRound = round = MAX_ROUNDS + 1 - rounds;
    maxRound = MAX_ROUNDS;
    byeArena = -1;
    if (n == 0) return;
    if (n > MAX_BRACKET_PLAYERS) {
        gameLocal.Printf("wzTourneyGameState::SetupInitialBrackets() - %d players for %d arenas; %d stay spectators\n",
                         n, MAX_ARENAS, n - MAX_BRACKET_PLAYERS);
    }
    // Takes a random player out of the list, so nobody is drawn twice. The list must not be empty;
    // the loop below calls it twice only while at least two are left.
    auto draw = [&]() {
        const int index = gameLocal.random.RandomIntBelow(left.Num());
        hxPlayer* player = left[index];
        left.RemoveIndex(index);
        return player;
    };
    int arena = 0;
    while (left.Num() >= 2 && arena < MAX_ARENAS) {
        hxPlayer* first = draw();
        hxPlayer* second = draw();
        arenas[arena].Clear(true);
        arenas[arena].AddPlayers(first, second);
        for (hxPlayer* player : {first, second}) {
            // The fighter is moved to the arena's instance before leaving spectator mode, and the
            // arena is readied only after both are in place.
            JoinArena(player, arena);
            player->SwitchSpectating(false);
            match.SetPlayerTeamScore(player, 0);
        }
        gameLocal.Printf("wzTourneyGameState::SetupInitialBrackets() - %s will face %s in arena %d\n", NameOf(first),
                         NameOf(second), arena);
        arenas[arena].Ready();
        arena++;
    }
    // An odd player out gets an arena alone and waits as a spectator. With 17 players the eight
    // arenas are already full, so the last one gets no bye and simply stays out.
    if (left.Num() == 1 && arena < MAX_ARENAS) {
        hxPlayer* bye = left[0];
        bye->tourneyStatus = 0;
        bye->SwitchSpectating(true);
        arenas[arena].AddPlayers(bye, nullptr);
        arenas[arena].Ready();
        // Stored multiplied by the starting round because AdvanceRound divides by the round just
        // finished. Five players fill arenas 0 and 1 and leave the bye in arena 2; starting in
        // round 2 this stores 4, and 4 / 2 finds arena 2 again.
        byeArena = arena * startingRound;
    }
}

void wzTourneyGameState::Run() {
    RunCommon();
    // AdvanceRound ends the tourney by scheduling the review some seconds ahead. Without the test
    // of nextState the finished arenas would be advanced again during that wait.
    if (currentState != GAMESTATE_GAMEON || nextState == GAMESTATE_GAMEREVIEW) return;
    // Every arena in use is updated, even after one is found still playing, so the loop must not
    // stop early. If no arena is in use this stays true, and a tourney drawn without players
    // reaches AdvanceRound and ends there.
    bool finished = true;
    for (int i = 0; i < MAX_ARENAS; i++) {
        if (arenas[i].GetState() == ARENA_STATE_NONE) continue;
        arenas[i].UpdateState();
        if (arenas[i].GetState() != ARENA_STATE_DONE) finished = false;
    }
    if (!finished) return;
    const int now = gameLocal.gameTime;
    // Zero means the wait has not begun. If the last arena finishes at 10000, this is set to 12000
    // and the round advances on the first frame after that time; AdvanceRound sets it back to
    // zero.
    if (roundEndTime == 0) {
        roundEndTime = now + ROUND_GRACE_MS;
    } else if (roundEndTime < now) {
        AdvanceRound();
    }
}

// Writes the result of one round into its row, where round n uses row n - 1. It reads fighters and
// scores from the arenas, so it has to run while they still hold that round.
void wzTourneyGameState::UpdateTourneyHistory(int row) {
    if (row > MAX_ROUNDS - 1) {
        gameLocal.Error("wzTourneyGameState::UpdateTourneyHistory: MAX_ROUNDS exceeded");
        return;
    }
    if (row < 0) return;
    for (int j = 0; j < MAX_ARENAS; j++) {
        HistoryEntry& entry = tourneyHistory[row][j];
        // An entry that already has content is kept: PlayerLeaves or RemovePlayer may have
        // recorded a player who is no longer in the arena.
        if (!entry.Empty()) continue;
        entry.Clear(0);
        if (arenas[j].GetState() != ARENA_STATE_DONE) continue;
        for (int slot = 0; slot < 2; slot++) {
            if (const hxPlayer* player = arenas[j].GetPlayer(slot)) {
                // Only the client number is stored for a player who is present. PlayerLeaves swaps
                // it for the name when the player goes.
                entry.playerClientNums[slot] = player->entityNumber;
                entry.playerScores[slot] = Match().GetPlayerTeamScore(player);
            }
        }
    }
}

void wzTourneyGameState::AdvanceRound() {
    hxMultiplayerGame& match = Match();
    const int finished = round;
    round = finished + 1;
    roundEndTime = 0;
    // Must come before the arenas are cleared below, as their fighters and scores are the source
    // of the row. The force flag then makes PackState include the table until a broadcast has
    // carried it.
    UpdateTourneyHistory(finished - 1);
    forceTourneyHistory = true;

    // Indexed by arena, with null where there is no winner, so that neighbours k and k + 1 still
    // form the pairs of the next round.
    hxPlayer* winners[MAX_ARENAS] = {};
    int winnerCount = 0;
    hxPlayer* lastWinner = nullptr;
    for (int i = 0; i < MAX_ARENAS; i++) {
        if (arenas[i].GetState() != ARENA_STATE_DONE) continue;
        winners[i] = arenas[i].GetWinner();
        if (winners[i] == nullptr) continue;
        match.AddPlayerWin(winners[i], 1);
        winnerCount++;
        lastWinner = winners[i];
    }
    const int now = gameLocal.gameTime;
    // A single winner ends the tourney in whatever round it happens, for instance when the other
    // arenas have lost all their players. That player gets 5 wins on top of the 1 given in the
    // loop, 6 for this round.
    if (winnerCount == 1) {
        for (int i = 0; i < MAX_ARENAS; i++) arenas[i].Clear(true);
        gameLocal.Printf("Round %d: player %d (%s) has won the tourney!\n", finished, lastWinner->entityNumber,
                         NameOf(lastWinner));
        match.AddPlayerWin(lastWinner, 5);
        nextState = GAMESTATE_GAMEREVIEW;
        nextStateTime = now + TOURNEY_WON_REVIEW_MS;
        return;
    }
    if (winnerCount == 0) {
        // Nobody is left to play: the tourney ends without a winner rather than advancing empty rounds.
        for (int i = 0; i < MAX_ARENAS; i++) arenas[i].Clear(true);
        gameLocal.Printf("Round %d: no arena has a winner; the tourney ends without one\n", finished);
        nextState = GAMESTATE_GAMEREVIEW;
        nextStateTime = now + TOURNEY_WON_REVIEW_MS;
        return;
    }

    // The bye player meets a winner drawn from the complete pairs when its own pair is not complete.
    int d = -1;
    hxPlayer* s = nullptr;
    hxPlayer* p = nullptr;
    if (byeArena >= 0 && finished > 0) {
        d = byeArena / finished;
        if (d >= 0 && d < MAX_ARENAS) {
            // Flipping the lowest bit gives the other arena of the pair: 2 and 3 point at each
            // other. If either one is not done, the bye player has no proper opponent there and a
            // partner is drawn from the pairs where both arenas have a winner.
            const int neighbour = d ^ 1;
            if (arenas[d].GetState() != ARENA_STATE_DONE || arenas[neighbour].GetState() != ARENA_STATE_DONE) {
                s = winners[d];
                hxList<hxPlayer*> partners;
                for (int k = 0; k < MAX_ARENAS; k += 2) {
                    if (arenas[k].GetState() == ARENA_STATE_DONE && arenas[k + 1].GetState() == ARENA_STATE_DONE &&
                        winners[k] != nullptr && winners[k + 1] != nullptr) {
                        partners.Append(winners[k]);
                        partners.Append(winners[k + 1]);
                    }
                }
                if (partners.Num() > 0) p = partners[gameLocal.random.RandomIntBelow(partners.Num())];
            }
        } else {
            d = -1;
        }
    }
    for (int k = 0; k < MAX_ARENAS; k += 2) {
        hxPlayer* a = winners[k];
        hxPlayer* b = winners[k + 1];
        if ((d == k || d == k + 1) && s != nullptr && arenas[d].HasPlayer(s)) arenas[d].RemovePlayer(s);
        // Pairs are handled in rising order and move down to k / 2, so each target has been
        // cleared by the time it is filled: the winners of arenas 2 and 3 go to arena 1, which was
        // cleared in the first pass. The winners themselves were copied out beforehand.
        arenas[k].Clear(true);
        arenas[k + 1].Clear(true);
        // Exchanges the bye player and the drawn partner wherever they appear. With winners A and
        // B in arenas 0 and 1, S from the bye in arena 2 and A drawn, the first pair becomes S
        // against B, and A moves to S's old place without an opponent. So the same player does not
        // sit out twice running.
        if (s != nullptr && p != nullptr) {
            if (a == p) a = s;
            else if (a == s) a = p;
            if (b == p) b = s;
            else if (b == s) b = p;
        }
        // A pair without winners leaves its target empty. With one winner the arena is still set
        // up, with null for the missing opponent, so that the player stays in the tourney.
        if (a == nullptr && b == nullptr) continue;
        const int target = k / 2;
        arenas[target].AddPlayers(a, b);
        for (hxPlayer* player : {a, b}) {
            if (player == nullptr) continue;
            JoinArena(player, target);
            player->SwitchSpectating(false);
        }
        gameLocal.Printf("Round %d: Arena %d is starting play with players %d (%s) and %d (%s)\n", round, target,
                         ClientNumOf(a), NameOf(a), ClientNumOf(b), NameOf(b));
        arenas[target].Ready();
    }
    // Arenas with a new match are in warmup now. Spectators left in one that is not are moved to
    // the next active arena; if there is none, GetNextActiveArena returns their own and they stay.
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player == nullptr || !player->spectating || unsigned(player->arena) >= unsigned(MAX_ARENAS)) continue;
        if (arenas[player->arena].GetState() != ARENA_STATE_WARMUP) JoinArena(player, GetNextActiveArena(player->arena));
    }
}

// Takes a player out of the bracket and puts the current round's history entry right. The checks
// on round come first because round - 1 is used as the row.
void wzTourneyGameState::RemovePlayer(hxPlayer* player) {
    if (player == nullptr || round < 1 || round > maxRound || round > MAX_ROUNDS) return;
    for (int i = 0; i < MAX_ARENAS; i++) {
        wzTourneyArena& arena = arenas[i];
        if (!arena.HasPlayer(player)) continue;
        const int state = arena.GetState();
        const bool inPlay =
            state == ARENA_STATE_WARMUP || state == ARENA_STATE_GAMEON || state == ARENA_STATE_SUDDENDEATH;
        // Winner, first fighter and opponent are read before the removal, since the arena's slots
        // and its winner may not be the same afterwards.
        const hxPlayer* winner = arena.GetWinner();
        const hxPlayer* first = arena.GetPlayer(0);
        hxPlayer* opponent = arena.GetPlayer(0) == player ? arena.GetPlayer(1) : arena.GetPlayer(0);
        arena.RemovePlayer(player);
        HistoryEntry& entry = tourneyHistory[round - 1][i];
        if (arena.NumPlayers() > 0) {
            // A match still in play has no result to keep, so the entry is wiped, including what
            // PlayerLeaves has just written. If the match was decided and the remaining player won
            // it, that player's number and score are recorded now, in the slot held before the
            // removal.
            if (inPlay) {
                entry.Clear(-1);
            } else if (opponent != nullptr && opponent == winner) {
                const int slot = opponent == first ? 0 : 1;
                entry.playerClientNums[slot] = opponent->entityNumber;
                entry.playerNames[slot][0] = '\0';
                entry.playerScores[slot] = Match().GetPlayerTeamScore(opponent);
            }
            return;
        }
        // The last player is gone, so the arena is emptied and neither number nor name stays in
        // the entry for this round.
        arena.Clear(true);
        entry.playerNames[0][0] = entry.playerNames[1][0] = '\0';
        entry.playerClientNums[0] = entry.playerClientNums[1] = -1;
        return;
    }
}

void wzTourneyGameState::PlayerSpectates(hxPlayer* player) {
    // Spectating alone is not leaving: the player with the bye is made a spectator too and must
    // stay in the bracket. The player must also have asked for it.
    if (player != nullptr && player->spectating && player->wantSpectate) RemovePlayer(player);
}

// Keeps the history readable after a client is gone, on the server only. Numbers are replaced by
// names, then the player is taken out of the bracket, then the table goes to the others. The name
// and the score have to be read while the player still holds the arena slot, so RemovePlayer comes
// after them.
void wzTourneyGameState::PlayerLeaves(hxPlayer* player) {
    if (!gameLocal.isServer || player == nullptr) return;
    const int clientNum = player->entityNumber;
    if (startingRound > 0 && round <= MAX_ROUNDS && round >= 1) {
        const char* name = Match().ClientName(clientNum);
        // Covers the finished rounds only. With a start in round 2 and round 4 being played, these
        // are rows 1 and 2; row 3 is handled from the arenas below.
        for (int row = std::max(startingRound - 1, 0); row <= round - 2; row++) {
            for (HistoryEntry& entry : tourneyHistory[row]) {
                for (int slot = 0; slot < 2; slot++) {
                    if (entry.playerClientNums[slot] != clientNum) continue;
                    CopyName(entry.playerNames[slot], name);
                    // The number has to go because a later client can get the same slot and would
                    // then appear under old results.
                    entry.playerClientNums[slot] = -1;
                }
            }
        }
        for (int i = 0; i < MAX_ARENAS; i++) {
            for (int slot = 0; slot < 2; slot++) {
                if (arenas[i].GetPlayer(slot) != player) continue;
                HistoryEntry& entry = tourneyHistory[round - 1][i];
                entry.playerClientNums[slot] = -1;
                CopyName(entry.playerNames[slot], name);
                entry.playerScores[slot] = Match().GetPlayerTeamScore(player);
            }
        }
        packTourneyHistory = true;
    }
    RemovePlayer(player);
    if (!packTourneyHistory) return;
    for (int i = 0; i < std::min(gameLocal.numClients, MAX_CLIENTS); i++) {
        if (i == clientNum || gameLocal.entities[i] == nullptr) continue;
        // Set again for each receiver because PackState clears the flag once it has written the
        // table.
        packTourneyHistory = true;
        SendState(ServerSenderToClient(i), i);
    }
    if (gameLocal.isRepeater) {
        packTourneyHistory = true;
        SendState(RepeaterSenderToViewer(-1), REPEATER_CLIENT_NUM);
    }
    // PackState leaves the flag set when there is no table to write yet, as in round 1, so it is
    // cleared here to keep it out of later messages.
    packTourneyHistory = false;
}

// =============================================================================================
// Spectating
// =============================================================================================

namespace {

// A spectator's arena has two players in play: the two, else both null.
bool PlayingPair(const wzTourneyArena& arena, hxPlayer*& first, hxPlayer*& second) {
    first = arena.GetPlayer(0);
    second = arena.GetPlayer(1);
    if (first != nullptr && second != nullptr && !first->spectating && !second->spectating) return true;
    first = second = nullptr;
    return false;
}

}  // namespace

// Steps forward through the views of an arena: nobody, first fighter, second fighter, then the
// next active arena with nobody followed. A followedClient equal to the spectator's own number
// means following no one. Without two fighters in play the view falls back to that.
void wzTourneyGameState::SpectateCycleNext(hxPlayer* spectator) {
    if (spectator == nullptr || unsigned(spectator->arena) >= unsigned(MAX_ARENAS)) return;
    const int now = gameLocal.gameTime;
    hxPlayer* first;
    hxPlayer* second;
    if (PlayingPair(arenas[spectator->arena], first, second)) {
        if (spectator->followedClient == first->entityNumber) {
            spectator->followedClient = second->entityNumber;
        } else if (spectator->followedClient != second->entityNumber) {
            spectator->followedClient = first->entityNumber;
        } else if (spectator->arenaSwitchTime < now) {
            const int next = GetNumActiveArenas() > 0 ? GetNextActiveArena(spectator->arena) : 0;
            JoinArena(spectator, next);
            spectator->arenaSwitchTime = now + ARENA_SWITCH_MS;
            spectator->followedClient = spectator->entityNumber;
        }
    } else {
        spectator->followedClient = spectator->entityNumber;
    }
    // The GUI belongs to this machine's player; other spectators handled on a server must not move
    // its selection.
    if (spectator == gameLocal.GetLocalPlayer()) {
        const wzTourneyArena& arena = arenas[std::clamp(spectator->arena, 0, MAX_ARENAS - 1)];
        const int followed = spectator->followedClient;
        Match().tourneyGui.ArenaSelect(spectator->arena, ArenaSelection(arena, followed));
        Match().tourneyGui.UpdateScore();
    }
}

// The reverse of SpectateCycleNext: second fighter, first fighter, nobody, then the previous
// active arena. There the view starts on the second fighter, so going back runs through the same
// stops in the opposite order.
void wzTourneyGameState::SpectateCyclePrev(hxPlayer* spectator) {
    if (spectator == nullptr || unsigned(spectator->arena) >= unsigned(MAX_ARENAS)) return;
    const int now = gameLocal.gameTime;
    hxPlayer* first;
    hxPlayer* second;
    const bool pair = PlayingPair(arenas[spectator->arena], first, second);
    if (pair && spectator->followedClient == first->entityNumber) {
        spectator->followedClient = spectator->entityNumber;
    } else if (pair && spectator->followedClient == second->entityNumber) {
        spectator->followedClient = first->entityNumber;
    } else if (spectator->arenaSwitchTime < now) {
        const int previous = GetNumActiveArenas() > 0 ? GetPrevActiveArena(spectator->arena) : 0;
        JoinArena(spectator, previous);
        spectator->arenaSwitchTime = now + ARENA_SWITCH_MS;
        // This call refills first and second from the new arena; the values from the old one must
        // not be used here.
        spectator->followedClient =
            PlayingPair(arenas[previous], first, second) ? second->entityNumber : spectator->entityNumber;
    }
    if (spectator == gameLocal.GetLocalPlayer()) {
        const wzTourneyArena& arena = arenas[std::clamp(spectator->arena, 0, MAX_ARENAS - 1)];
        const int followed = spectator->followedClient;
        Match().tourneyGui.ArenaSelect(spectator->arena, ArenaSelection(arena, followed));
        Match().tourneyGui.UpdateScore();
    }
}

// =============================================================================================
// Message 21
// =============================================================================================

void wzTourneyGameState::PackHistory(hxBitMsg& msg) const {
    msg.WriteBits(startingRound, 8);
    msg.WriteBits(round, -8);
    msg.WriteBits(maxRound, 8);
    // Includes the row of the current round but stops at the final: after round 4, round is 5 and
    // the last row is min(4, 3) = 3.
    const int lastRow = std::min(round - 1, maxRound - 1);
    for (int row = startingRound - 1; row <= lastRow && row < MAX_ROUNDS; row++) {
        if (row < 0) continue;
        for (int j = 0; j < HistoryRowEntries(row); j++) {
            const HistoryEntry& entry = tourneyHistory[row][j];
            for (int slot = 0; slot < 2; slot++) {
                msg.WriteString(entry.playerNames[slot], NAME_LENGTH - 1);
                // Scores and client numbers travel as signed bytes so that -1 survives. They are
                // clamped, not cut, so a score of 200 arrives as 127 instead of turning negative.
                msg.WriteBits(std::clamp(entry.playerScores[slot], -128, 127), -8);
            }
            msg.WriteBits(std::clamp(entry.playerClientNums[0], -128, 127), -8);
            msg.WriteBits(std::clamp(entry.playerClientNums[1], -128, 127), -8);
        }
    }
}

// Reads PackHistory's layout into a local table and touches the members only when all of it has
// been read. A message that is cut short or out of range therefore leaves the old history and
// rounds as they were.
bool wzTourneyGameState::UnpackHistory(hxBitMsg& msg) {
    if (msg.GetRemainingReadBits() < 24) return false;
    const int first = msg.ReadBits(8);
    const int last = msg.ReadBits(-8);
    const int max = msg.ReadBits(8);
    // A row outside the four would index past the table (row -1 divides 8 by zero).
    if (first < 1 || first > MAX_ROUNDS || max < 1 || max > MAX_ROUNDS) return false;
    const int lastRow = std::min(last - 1, max - 1);
    HistoryEntry rows[MAX_ROUNDS][MAX_ARENAS];
    for (int row = first - 1; row <= lastRow; row++) {
        if (row < 0 || row >= MAX_ROUNDS) return false;
        for (int j = 0; j < HistoryRowEntries(row); j++) {
            HistoryEntry& entry = rows[row][j];
            for (int slot = 0; slot < 2; slot++) {
                // A string takes at least its ending byte, so fewer than 8 bits cannot hold one.
                if (msg.GetRemainingReadBits() < 8) return false;
                msg.ReadString(entry.playerNames[slot], NAME_LENGTH);
                if (msg.GetRemainingReadBits() < 8) return false;
                entry.playerScores[slot] = msg.ReadBits(-8);
            }
            if (msg.GetRemainingReadBits() < 16) return false;
            for (int slot = 0; slot < 2; slot++) {
                const int number = msg.ReadBits(-8);
                // A number outside the client slots becomes -1, the same as no client, since it
                // will be used to look up a player.
                entry.playerClientNums[slot] = number >= 0 && number < MAX_CLIENTS ? number : -1;
            }
        }
    }
    startingRound = first;
    round = last;
    maxRound = max;
    for (int row = first - 1; row <= lastRow; row++) {
        for (int j = 0; j < HistoryRowEntries(row); j++) tourneyHistory[row][j] = rows[row][j];
    }
    // On the receiving side the flag means that a new table has arrived: GameStateChanged redraws
    // the history from it and clears it.
    packTourneyHistory = true;
    return true;
}

// Writes only what differs from the previous state, each part behind its tag. Without a previous
// state everything is written, the history excepted, which depends on its own flags.
void wzTourneyGameState::PackState(hxBitMsg& msg) {
    const auto* previous = previousState != nullptr && previousState->IsType(TYPE)
                               ? static_cast<const wzTourneyGameState*>(previousState)
                               : nullptr;
    if (previous == nullptr || reservedValue != previous->reservedValue) {
        msg.WriteBits(TAG_RESERVED, 8);
        msg.WriteBits(reservedValue & 0xff, 8);
    }
    if (previous == nullptr || startingRound != previous->startingRound) {
        msg.WriteBits(TAG_STARTING_ROUND, 8);
        msg.WriteBits(startingRound & 0xff, 8);
    }
    if (previous == nullptr || round != previous->round) {
        msg.WriteBits(TAG_ROUND, 8);
        // Cut to a byte, a round of -1 is sent as 255, and UnpackState turns 255 back into -1.
        msg.WriteBits(round & 0xff, 8);
    }
    if (previous == nullptr || maxRound != previous->maxRound) {
        msg.WriteBits(TAG_MAX_ROUND, 8);
        msg.WriteBits(maxRound & 0xff, 8);
    }
    for (int i = 0; i < MAX_ARENAS; i++) {
        if (previous != nullptr && arenas[i].SameAs(previous->arenas[i])) continue;
        msg.WriteBits(TAG_FIRST_ARENA + i, 8);
        arenas[i].PackState(msg);
    }
    if (packTourneyHistory || forceTourneyHistory) {
        if (forceTourneyHistory) gameLocal.DeveloperWarning("forcing down tourney history\n");
        // The table is sent from round 2 on. The force flag is not cleared here, because a message
        // to one client must not use it up for the rest; SendState clears it after a broadcast.
        if (startingRound > 0 && round > 1) {
            msg.WriteBits(TAG_HISTORY, 8);
            PackHistory(msg);
            packTourneyHistory = false;
        }
    }
    if (previous == nullptr || tourneyCount != previous->tourneyCount) {
        msg.WriteBits(TAG_TOURNEY_COUNT, 8);
        msg.WriteBits(tourneyCount & 0xff, 8);
    }
}

// Reads tag after tag until less than a byte is left, so the parts may come in any number. An
// unknown tag or a part that fails ends the reading with false, but the parts read before it have
// already been stored.
bool wzTourneyGameState::UnpackState(hxBitMsg& msg) {
    if (!wzGameState::UnpackState(msg)) return false;
    auto unknown = [&](int tag) {
        gameLocal.Error("wzTourneyGameState::UnpackState() - Unknown data identifier '%d'\n", tag);
        return false;
    };
    while (msg.GetRemainingReadBits() >= 8) {
        const int tag = msg.ReadBits(8);
        if (tag >= TAG_FIRST_ARENA && tag < TAG_FIRST_ARENA + MAX_ARENAS) {
            if (!arenas[tag - TAG_FIRST_ARENA].UnpackState(msg)) return unknown(tag);
            continue;
        }
        if (tag == TAG_HISTORY) {
            if (!UnpackHistory(msg)) return unknown(tag);
            continue;
        }
        // Arena and history tags are handled above. The remaining ones all carry one byte, so its
        // presence can be checked once here, and default in the switch can only be the tourney
        // count.
        if (tag > TAG_TOURNEY_COUNT || msg.GetRemainingReadBits() < 8) return unknown(tag);
        const int value = msg.ReadBits(8);
        switch (tag) {
            case TAG_RESERVED: reservedValue = value; break;
            case TAG_STARTING_ROUND: startingRound = value; break;
            case TAG_ROUND: round = value == 255 ? -1 : value; break;
            case TAG_MAX_ROUND: maxRound = value == 255 ? -1 : value; break;
            default: tourneyCount = value; break;
        }
    }
    return true;
}

void wzTourneyGameState::SendState(const hxMessageSender& sender, int clientNum) {
    const bool broadcast = clientNum == -1;
    // A broadcast without a change is dropped, and a forced history then waits for the next one
    // that does go out. A message to a single client is sent even when nothing has changed.
    if (broadcast && previousState != nullptr && SameAs(*previousState)) return;
    wzGameState::SendState(sender, clientNum);
    if (broadcast) forceTourneyHistory = false;
}

void wzTourneyGameState::SendInitialState(const hxMessageSender& sender, int clientNum) {
    // A client that joins during a tourney has none of the earlier rounds, so the table goes along
    // with its first state.
    if (round > 0) packTourneyHistory = true;
    wzGameState::SendInitialState(sender, clientNum);
}

// =============================================================================================
// Client reactions
// =============================================================================================

void wzTourneyGameState::GameStateChanged() {
    wzGameState::GameStateChanged();
    if (previousState == nullptr || !previousState->IsType(TYPE)) return;
    const auto& previous = static_cast<const wzTourneyGameState&>(*previousState);
    hxMultiplayerGame& match = Match();
    wzTourneyGUI& gui = match.tourneyGui;
    hxPlayer* p = gameLocal.GetLocalPlayer();
    const int now = gameLocal.gameTime;
    if (round != previous.round) {
        // AdvanceRound raises round past maxRound after the final, which is how the end of the
        // tourney shows here.
        if (round > maxRound && p != nullptr) {
            p->ForceScoreboard(now + 5000);
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_TOURNEY_DONE, float(now));
        }
        gui.RoundStart();
        // The limits matter after the final: round 5 has no announcement of its own. The others
        // follow after a second and a half.
        if (round >= 1 && round <= MAX_ROUNDS) match.ScheduleAnnouncerSound(50 + round, float(now + 1500));
    }
    for (int i = 0; i < MAX_ARENAS; i++) {
        const wzTourneyArena& r = arenas[i];
        const wzTourneyArena& q = previous.arenas[i];
        const bool playersChanged = r.GetPlayer(0) != q.GetPlayer(0) || r.GetPlayer(1) != q.GetPlayer(1);
        const bool stateChanged = r.GetState() != q.GetState();
        const bool here = p != nullptr && p->arena == i;
        if (playersChanged || round != previous.round) {
            // An arena that was done and still is has not started anything, even though its
            // players or the round changed.
            if (!(r.GetState() == ARENA_STATE_DONE && q.GetState() == ARENA_STATE_DONE)) gui.ArenaStart(i);
            if (p != nullptr && r.GetPlayer(0) == p) gui.ArenaSelect(i, 1);
            else if (p != nullptr && r.GetPlayer(1) == p) gui.ArenaSelect(i, 2);
        }
        // Sudden death, warmup and the start of a fight concern just those in this arena, so they
        // depend on here. Testing stateChanged makes each happen once per change and not with
        // every message.
        if (here && r.GetState() == ARENA_STATE_SUDDENDEATH && stateChanged) {
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_SUDDEN_DEATH, float(now), i);
            p->SetMainNotice(Localized("#str_104287"), false);
        }
        if (r.GetState() == ARENA_STATE_DONE && stateChanged) {
            if (p != nullptr && r.GetWinner() == p) {
                // Winning an arena before the last round means going on; in the last round it
                // means the tourney is won.
                match.ScheduleAnnouncerSound(round < maxRound ? hxMultiplayerGame::AS_TOURNEY_ADVANCE
                                                              : hxMultiplayerGame::AS_TOURNEY_WON,
                                             float(now));
            } else if (p != nullptr && r.GetLoser() == p) {
                match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_TOURNEY_ELIMINATED, float(now));
            }
            if (r.GetWinner() != nullptr) gui.ArenaDone(i);
        }
        if (here && r.GetState() == ARENA_STATE_WARMUP && stateChanged) {
            // Sounds from an earlier countdown may still be queued and would be heard between the
            // new ones, so they are taken out first.
            match.RemoveAnnouncerSound(hxMultiplayerGame::AS_PREPARE_TO_FIGHT);
            match.RemoveAnnouncerSound(hxMultiplayerGame::AS_THREE);
            match.RemoveAnnouncerSound(hxMultiplayerGame::AS_TWO);
            match.RemoveAnnouncerSound(hxMultiplayerGame::AS_ONE);
            // Computed in 64 bits so that a large si_countDown times 1000 does not overflow. With
            // now at 60000 and a countdown of 10, this is 70000: the prepare call comes at 65000,
            // then three, two and one at 72000, 73000 and 74000.
            const int64_t c = int64_t(now) + int64_t(ServerInfoInt("si_countDown")) * 1000;
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_PREPARE_TO_FIGHT, float(now + 5000));
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_THREE, float(c + 2000));
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_TWO, float(c + 3000));
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_ONE, float(c + 4000));
            p->keepMainNotice = true;
            char notice[160];
            const char* a = r.GetPlayerName(0);
            const char* b = r.GetPlayerName(1);
            // The ^0 after each name ends any colour the name switched on, so it does not run into
            // the rest of the notice. A missing fighter gives an empty name.
            std::snprintf(notice, sizeof(notice), "%s^0 vs. %s^0", a != nullptr ? a : "", b != nullptr ? b : "");
            p->SetMainNotice(notice, true);
        }
        if (here && r.GetState() == ARENA_STATE_GAMEON && stateChanged) {
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_FIGHT, float(now));
            match.ScheduleTimeLimitWarnings();
        }
    }
    if (currentState != previous.currentState) {
        if (currentState == GAMESTATE_WARMUP) gui.PreTourney();
        else if (currentState == GAMESTATE_COUNTDOWN && previous.currentState != GAMESTATE_INACTIVE) {
            match.ScheduleAnnouncerSound(hxMultiplayerGame::AS_TOURNEY_START, float(now));
        } else if (currentState == GAMESTATE_GAMEON) {
            gui.TourneyStart();
        }
    }
    if (packTourneyHistory) {
        UpdateHistoryGUI();
        packTourneyHistory = false;
    }
    // Done last so that, for a spectator, this selection is the one that stands, whatever the
    // arena loop selected.
    if (p != nullptr && p->spectating) {
        const int a = std::clamp(p->arena, 0, MAX_ARENAS - 1);
        const int followed = p->followedClient;
        gui.ArenaSelect(a, ArenaSelection(arenas[a], followed));
    }
}
