// The statistics manager's data, lifecycle, event entry points, record queue and its queries,
// and messages 22 and 23.
#include "matchmod/mp/StatManager.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <algorithm>
#include <climits>

// Turns game events into records in a pool-backed queue and answers questions about the recent
// ones by walking that queue from its newest end. The event methods filter out bad slots and team
// mates, then hand over to Record. Init empties pool, queue and counters together at the start of
// a match phase, and EndGame works out the awards from the player totals. The same totals travel
// to clients in two messages that share one block format, so its writer and reader must change
// together.
wzStatManager statManagerLocal;
wzStatManager* statManager = &statManagerLocal;

// Hits of the current shot: WeaponFired sets it back to 0 for the shooter with each new shot.
int railHitCount[STAT_CLIENTS];
// Starts at the same -2 that ResetTracking puts back, so the first match begins like later ones.
int lastRailHitShot[STAT_CLIENTS] = {-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
                                     -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2};
// Progress of a weapon combo for each client. WeaponFired moves it on a shot, reading the old step
// before it clears it.
int comboState[STAT_CLIENTS];

namespace {

// Indexed by award kind, so the order must follow the IGA_ values. The names are also pieces of
// keys: "capture" becomes "snd_award_capture", "mtr_award_capture" and the image path
// "gfx/mp/awards/capture".
const char* const awardNames[IGA_COUNT] = {"",        "capture", "humiliation", "impressive", "excellent",
                                           "assist",  "defense", "combo_kill",  "rampage",    "holy_shit"};

// Has no entry for kind 0, so award n is found at n - 1.
const char* const endGameAwardKeys[EGA_LAST] = {"#str_107260", "#str_107261", "#str_107262", "#str_107263",
                                                "#str_107264", "#str_107265", "#str_107266", "#str_107267",
                                                "#str_107268", "#str_107269"};

// Answers older than this never hold back a new one.
constexpr int32_t NO_ANSWER_TIME = INT32_MIN / 2;

// Null for a null entity as well as for one that isn't a player, so callers can pass on any
// attacker or victim.
const hxPlayer* AsPlayer(const hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<const hxPlayer*>(entity) : nullptr;
}

bool InTeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// False when either is missing, so harm by or to something that isn't a player is not taken for
// friendly fire.
bool SameTeam(const hxPlayer* a, const hxPlayer* b) { return a != nullptr && b != nullptr && a->team == b->team; }

// Needs a non-null entity and doesn't check the range: callers compare with STAT_CLIENTS before
// they index with it.
int Slot(const hxEntity* entity) { return entity->entityNumber; }

void Send(int clientNum, const hxBitMsg& msg) {
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(clientNum, msg, false);
}

}  // namespace

const char* InGameAwardName(int award) { return award > IGA_NONE && award < IGA_COUNT ? awardNames[award] : ""; }

// Award 1 reads entry 0 and award 10 entry 9; 0, 11 or anything else outside the range gives null.
const char* EndGameAwardKey(int award) {
    return award >= EGA_MOST_SUICIDES && award <= EGA_LAST ? endGameAwardKeys[award - 1] : nullptr;
}

void wzPlayerStats::Clear() {
    for (int i = 0; i < STAT_WEAPONS; i++) weaponShots[i] = weaponHits[i] = weaponKills[i] = 0;
    kills = deaths = suicides = 0;
    damagePerKill = 0.0f;
    damageDealt = damageTaken = 0;
    endGameAwards.Clear();
    endGameAwards.SetGranularity(16);
    for (int32_t& count : inGameAwards) count = 0;
    lastUpdateTime = 0;
}

// =============================================================================================
// Lifecycle
// =============================================================================================

wzStatManager::wzStatManager() {
    statQueue.SetGranularity(16);
    awardQueue.SetGranularity(16);
    ResetRequests();
}

void wzStatManager::ResetTracking() {
    for (int i = 0; i < STAT_CLIENTS; i++) {
        railHitCount[i] = 0;
        lastRailHitShot[i] = -2;
        comboState[i] = 0;
    }
}

// The start value lies so far back that a client's first STAT_ANSWERS_PER_SECOND requests pass
// even at game time 0. Needed at each new match because game times noted earlier could lie ahead
// of a clock that started over.
void wzStatManager::ResetRequests() {
    for (int i = 0; i < STAT_CLIENTS; i++) {
        for (int32_t& time : statAnswerTimes[i]) time = NO_ANSWER_TIME;
        statAnswerNext[i] = 0;
    }
}

void wzStatManager::Init() {
    // The last match's use of the pool, before it is emptied for this one.
    statAllocator.DumpUsage();
    // Pool and queue are emptied together: queue entries point into the pool's blocks, and a reset
    // pool hands out those bytes again.
    statAllocator.Reset();
    statQueue.Clear();
    // Clear keeps the granularity, so this sets it anew: during a match the ring grows 1024
    // entries at a time, which makes copying it rare.
    statQueue.SetGranularity(1024);
    awardQueue.Clear();
    for (wzPlayerStats& stats : playerStats) stats.Clear();
    ResetTracking();
    ResetRequests();
    // Init runs at every warmup and game on: the command is added once, until Shutdown.
    if (!commandRegistered && cmdSystem != nullptr) {
        cmdSystem->AddCommand("ShowInGameStats", ShowInGameStats_f, CMDFLAG_SYSTEM, "show in game stats.");
        commandRegistered = true;
    }
    for (int32_t& count : localAwardCounts) count = 0;
    lastAwardTime = 0;
}

void wzStatManager::Shutdown() {
    statAllocator.DumpUsage();
    statAllocator.Reset();
    statQueue.Clear();
    awardQueue.Clear();
    for (wzPlayerStats& stats : playerStats) stats.Clear();
    ResetTracking();
    ResetRequests();
    // The flag makes a second Shutdown harmless and lets a later Init add the command again.
    if (commandRegistered && cmdSystem != nullptr) cmdSystem->RemoveCommand("ShowInGameStats");
    commandRegistered = false;
}

void wzStatManager::BeginGame() {
    Record<wzStatBeginGame>(gameLocal.gameTime);
    ResetTracking();
}

// Awards are worked out while the totals are still there, since the next Init clears them. Notices
// still waiting are dropped so that they don't appear after the end.
void wzStatManager::EndGame() {
    Record<wzStatEndGame>(gameLocal.gameTime);
    CalculateEndGameStats();
    awardQueue.Clear();
}

void wzStatManager::ClientConnect(int clientNum) {
    if (clientNum < 0 || clientNum >= STAT_CLIENTS) return;
    Record<wzStatClientConnect>(gameLocal.gameTime, clientNum);
}

void wzStatManager::ClientDisconnect(int clientNum) {
    if (clientNum < 0 || clientNum >= STAT_CLIENTS) return;
    // The slot may go to another client, who must not inherit these totals.
    playerStats[clientNum].Clear();
}

// =============================================================================================
// Events
// =============================================================================================

int wzStatManager::WeaponIndexOf(const hxPlayer* player, const char* className) {
    // Gives the first index whose key names the class, and 0 when there is no match or no player.
    if (player == nullptr) return 0;
    for (int i = 0; i < STAT_WEAPONS; i++) {
        if (WeaponNames(player, i, className)) return i;
    }
    return 0;
}

namespace {

// The "def_weapon%d" keys of the statistics' weapons, formed once: the award rules ask several
// times a record.
struct WeaponKeys {
    // 16 bytes hold the 10 letters of "def_weapon", two digits and the end mark. Zero filling
    // supplies that end mark, as the constructor writes just the letters and digits.
    char names[STAT_WEAPONS][16] = {};
    constexpr WeaponKeys() {
        constexpr char prefix[] = "def_weapon";
        for (int i = 0; i < STAT_WEAPONS; i++) {
            int n = 0;
            for (; prefix[n] != '\0'; n++) names[i][n] = prefix[n];
            // Writes a tens digit from 10 on: 7 gives "def_weapon7", 12 gives "def_weapon12".
            if (i >= 10) names[i][n++] = char('0' + i / 10);
            names[i][n] = char('0' + i % 10);
        }
    }
};
constexpr WeaponKeys weaponKeys;

}  // namespace

bool wzStatManager::WeaponNames(const hxPlayer* player, int weapon, const char* className) {
    if (player == nullptr || weapon < 0 || weapon >= STAT_WEAPONS) return false;
    // A missing key reads as empty text, which doesn't match a class name.
    return hxStr::CompareNoCase(player->spawnArgs.GetString(weaponKeys.names[weapon], ""), className) == 0;
}

void wzStatManager::WeaponFired(const hxPlayer* player, int weapon, int shots) {
    if (player == nullptr || weapon < 0 || weapon >= STAT_WEAPONS) return;
    const int c = Slot(player);
    if (c < 0 || c >= STAT_CLIENTS) return;
    int32_t& fired = playerStats[c].weaponShots[weapon];
    // Adds in 64 bits and then clamps, so a full counter stays at its limit instead of
    // overflowing.
    fired = static_cast<int32_t>(std::clamp<int64_t>(int64_t(fired) + shots, INT32_MIN, INT32_MAX));
    railHitCount[c] = 0;
    // The old step is kept before the state goes to 0, so a shot that doesn't continue the combo
    // breaks it. A rocket starts one from 0 and sets 1; a rocket during a combo leaves 0. A
    // railgun shot continues from 4 and sets 3.
    const int previous = comboState[c];
    comboState[c] = 0;
    if (weapon == WeaponIndexOf(player, "weapon_rocketlauncher")) {
        if (previous == 0) comboState[c] = 1;
        return;
    }
    if (weapon == WeaponIndexOf(player, "weapon_railgun") && previous == 4) comboState[c] = 3;
}

void wzStatManager::WeaponHit(const hxEntity* attacker, const hxEntity* victim, int weapon, bool firstHit) {
    if (attacker == nullptr || victim == nullptr || attacker == victim) return;
    const hxPlayer* player = AsPlayer(attacker);
    if (player == nullptr) return;
    // Hits on team mates leave no record, so they can't raise a player's accuracy.
    if (InTeamGame() && SameTeam(player, AsPlayer(victim))) return;
    const int c = Slot(player);
    if (c < 0 || c >= STAT_CLIENTS) return;
    Record<wzStatHit>(gameLocal.gameTime, c, victim->entityNumber & 0xff, weapon, firstHit);
}

void wzStatManager::Damage(const hxEntity* attacker, const hxEntity* victim, int weapon, int amount) {
    if (attacker == nullptr && victim == nullptr) return;
    // Damage to oneself counts neither as dealt nor as taken.
    if (attacker == victim) return;
    const hxPlayer* from = AsPlayer(attacker);
    const hxPlayer* to = AsPlayer(victim);
    if (InTeamGame() && SameTeam(from, to)) return;
    // The two sides are recorded independently: a player hurt by the world gets a record of damage
    // taken with no matching one of damage dealt, and a player who hits a plain entity just the
    // reverse.
    if (from != nullptr && Slot(from) >= 0 && Slot(from) < STAT_CLIENTS) {
        Record<wzStatDamageDealt>(gameLocal.gameTime, Slot(from), weapon, amount);
    }
    if (to != nullptr && Slot(to) >= 0 && Slot(to) < STAT_CLIENTS) {
        Record<wzStatDamageTaken>(gameLocal.gameTime, Slot(to), weapon, amount);
    }
}

void wzStatManager::Kill(const hxPlayer* victim, const hxEntity* attacker, int method) {
    if (victim == nullptr) return;
    const int v = Slot(victim);
    if (v < 0 || v >= STAT_CLIENTS) return;
    // The death is recorded first and in every case, whatever the attacker turns out to be.
    Record<wzStatDeath>(gameLocal.gameTime, v);
    if (attacker != nullptr) {
        const hxPlayer* killer = AsPlayer(attacker);
        // An attacker that isn't a player leaves the death without a kill record.
        if (killer == nullptr || Slot(killer) < 0 || Slot(killer) >= STAT_CLIENTS) return;
        Record<wzStatKill>(gameLocal.gameTime, Slot(killer), v, victim->gibDeath, method);
        return;
    }
    // With no attacker at all, the victim is entered as its own killer.
    Record<wzStatKill>(gameLocal.gameTime, v, v, victim->gibDeath, method);
}

void wzStatManager::FlagCaptured(const hxPlayer* player, int flagTeam) {
    if (player == nullptr || Slot(player) < 0 || Slot(player) >= STAT_CLIENTS) return;
    Record<wzStatFlagCapture>(gameLocal.gameTime, Slot(player), player->team, flagTeam);
}

void wzStatManager::FlagDropped(const hxPlayer* carrier, const hxEntity* attacker) {
    if (carrier == nullptr || Slot(carrier) < 0 || Slot(carrier) >= STAT_CLIENTS) return;
    // STAT_NO_PLAYER marks a drop that nobody caused.
    const int attackerNum = attacker != nullptr ? attacker->entityNumber & 0xff : STAT_NO_PLAYER;
    Record<wzStatFlagDrop>(gameLocal.gameTime, Slot(carrier), carrier->team, attackerNum);
}

void wzStatManager::FlagReturned(const hxPlayer* player) {
    if (player == nullptr || Slot(player) < 0 || Slot(player) >= STAT_CLIENTS) return;
    Record<wzStatFlagReturn>(gameLocal.gameTime, Slot(player), player->team);
}

// The match's report of a weapon hit: counted for the match and recorded for the statistics.
void hxMultiplayerGame::WeaponHit(const hxEntity* attacker, const hxEntity* victim, int weapon, bool firstHit) {
    weaponHits++;
    statManager->WeaponHit(attacker, victim, weapon, firstHit);
}

// =============================================================================================
// Queries
// =============================================================================================

void wzStatManager::FindRecentStats(int player, int type, int since, int maximum, wzStat** out) const {
    // Writes just the entries it finds and no end mark, so the caller has to set out to null
    // beforehand, with room for maximum pointers.
    if (out == nullptr) return;
    int found = 0;
    for (int i = statQueue.Num() - 1; i >= 0 && found < maximum; i--) {
        const wzStat* stat = statQueue[i].stat;
        // Relies on the queue being in time order: the first record that is too old ends the
        // search. One made exactly at since still counts.
        if (stat->time < since) break;
        if (stat->type != type) continue;
        // A player of -1 matches records of any player.
        if (player != -1 && stat->playerNum != player) continue;
        // These point into the pool and hold until their block is reused or the pool is reset, so
        // they are for immediate use.
        out[found++] = statQueue[i].stat;
    }
}

const wzStatTeam* wzStatManager::FindRecentTeamStat(int team, int type, int since) const {
    for (int i = statQueue.Num() - 1; i >= 0; i--) {
        const wzStat* stat = statQueue[i].stat;
        if (stat->time < since) break;
        // The range test guards the cast below: a caller's type outside the team kinds must not be
        // read as a wzStatTeam.
        if (stat->type != type || stat->type < STAT_TEAM || stat->type > STAT_FLAG_RETURN) continue;
        const wzStatTeam* teamStat = static_cast<const wzStatTeam*>(stat);
        if (teamStat->team == team) return teamStat;
    }
    return nullptr;
}

// =============================================================================================
// Messages 22 and 23
// =============================================================================================

void wzStatManager::WriteStatBlock(const wzPlayerStats& stats, hxBitMsg& msg) {
    // The negative width marks a signed field, and the cast brings the value into its range. The
    // order of all fields here is the format that ReadStatBlock expects.
    for (int32_t shots : stats.weaponShots) msg.WriteBits(int32_t(int16_t(shots)), -16);
    for (int32_t hits : stats.weaponHits) msg.WriteBits(int32_t(int16_t(hits)), -16);
    for (int32_t count : stats.inGameAwards) msg.WriteBits(count & 0xff, 8);
    // The count travels in 8 bits: no more awards than it can name.
    const int awards = std::min(stats.endGameAwards.Num(), 255);
    msg.WriteBits(awards, 8);
    for (int i = 0; i < awards; i++) msg.WriteBits(stats.endGameAwards[i] & 0xff, 8);
    // Clamped before writing so that the value fits its field: 1200 deaths travel as 999, and a
    // negative count as 0.
    msg.WriteBits(std::clamp(stats.deaths, 0, 999), STAT_DEATHS_BITS);
    msg.WriteBits(std::clamp(stats.kills, 0, 999), STAT_KILLS_BITS);
}

void wzStatManager::ReadStatBlock(wzPlayerStats& stats, hxBitMsg& msg) {
    for (int32_t& shots : stats.weaponShots) shots = msg.ReadBits(-16);
    for (int32_t& hits : stats.weaponHits) hits = msg.ReadBits(-16);
    // A message cut short reads as -1: the unsigned counts stay 0 then.
    for (int32_t& count : stats.inGameAwards) count = std::max(msg.ReadBits(8), 0);
    // On a message cut short this is -1, and the loop below doesn't run.
    const int awards = msg.ReadBits(8);
    stats.endGameAwards.Clear();
    for (int i = 0; i < awards; i++) {
        // Read even when the kind is then dropped, as skipping the read would shift every field
        // after it.
        const int award = msg.ReadBits(8);
        // Only the ten end-game kinds name a text; anything else is dropped.
        if (award >= EGA_MOST_SUICIDES && award <= EGA_LAST) stats.endGameAwards.Append(award);
    }
    stats.deaths = std::max(msg.ReadBits(STAT_DEATHS_BITS), 0);
    stats.kills = std::max(msg.ReadBits(STAT_KILLS_BITS), 0);
}

void wzStatManager::SendStat(int toClient, int statClient) {
    if (statClient < 0 || statClient >= STAT_CLIENTS) {
        gameLocal.Warning("wzStatManager::SendStat() - Stats requested for invalid client num '%d'\n", statClient);
        return;
    }
    if (toClient < 0 || toClient >= STAT_CLIENTS) return;
    // Each answer is a large message: a client asking every frame is answered a few times a second.
    int32_t& oldest = statAnswerTimes[toClient][statAnswerNext[toClient]];
    // The times form a ring in which the next slot holds the oldest answer. If that one is less
    // than 1000 ms old, the client has had its full number of answers within the last second, and
    // the request is dropped without a reply.
    if (int64_t(gameLocal.gameTime) - oldest < 1000) return;
    // Overwrites the oldest time and moves on, so the next slot is again the oldest. Refused
    // requests don't get here and so don't lengthen the wait.
    oldest = gameLocal.gameTime;
    statAnswerNext[toClient] = (statAnswerNext[toClient] + 1) % STAT_ANSWERS_PER_SECOND;

    // One buffer serves all calls, so the message has to be handed over before the next call
    // writes into it.
    static uint8_t buffer[STATS_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_PLAYER_STATS, 8);
    out.WriteBits(statClient, 8);
    WriteStatBlock(playerStats[statClient], out);
    Send(toClient, out);
}

void wzStatManager::SendAllStats(int toClient) {
    static uint8_t buffer[STATS_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_ALL_STATS, 8);
    uint32_t mask = 0;
    for (int i = 0; i < STAT_CLIENTS; i++) {
        // One bit per slot that holds a player: players in slots 0 and 2 give a mask of 5.
        if (gameLocal.entities[i] != nullptr && gameLocal.entities[i]->IsType(hxPlayer::Type)) mask |= 1u << i;
    }
    out.WriteBits(static_cast<int32_t>(mask), 32);
    // Blocks follow in rising slot order without a slot number of their own; the mask alone tells
    // the reader whose they are.
    for (int i = 0; i < STAT_CLIENTS; i++) {
        if ((mask & (1u << i)) != 0) WriteStatBlock(playerStats[i], out);
    }
    Send(toClient, out);
}

void wzStatManager::ReceiveStat(hxBitMsg& msg) {
    const int clientNum = msg.ReadBits(8);
    // Takes the block of an invalid client, so that the message is still read to its end and no
    // real slot is touched.
    wzPlayerStats dropped;
    wzPlayerStats& into = clientNum >= 0 && clientNum < STAT_CLIENTS ? playerStats[clientNum] : dropped;
    ReadStatBlock(into, msg);
    if (&into == &dropped) return;
    into.lastUpdateTime = gameLocal.gameTime;
    if (gameLocal.isMultiplayer) UpdateStatWindow(clientNum);
}

void wzStatManager::ReceiveAllStats(hxBitMsg& msg) {
    const uint32_t mask = static_cast<uint32_t>(msg.ReadBits(32));
    for (int i = 0; i < STAT_CLIENTS; i++) {
        wzPlayerStats& stats = playerStats[i];
        // Must visit the slots in the sender's order and read a block exactly where the bit is
        // set, or the rest of the message is read out of place.
        if ((mask & (1u << i)) != 0) {
            ReadStatBlock(stats, msg);
        } else {
            for (int w = 0; w < STAT_WEAPONS; w++) stats.weaponShots[w] = stats.weaponHits[w] = stats.weaponKills[w] = 0;
            for (int32_t& count : stats.inGameAwards) count = 0;
            stats.kills = stats.deaths = stats.suicides = 0;
            stats.damagePerKill = 0.0f;
            stats.damageDealt = stats.damageTaken = 0;
        }
        stats.lastUpdateTime = gameLocal.gameTime;
    }
    // Comes after the loop so that the summary starts from the totals just received.
    if (gameLocal.multiplayerGame.CurrentMatchState() == GAMESTATE_GAMEREVIEW) gameLocal.multiplayerGame.StartSummary();
}

// =============================================================================================
// "ShowInGameStats"
// =============================================================================================

void wzStatManager::ShowInGameStats_f(const hxCmdArgs&) {
    if (!gameLocal.isMultiplayer) return;
    const wzStatQueue& queue = statManager->statQueue;
    hxStr line;
    char item[32];
    // Starts at the oldest record and stops after 50, which keeps the line to a bounded length.
    // Two numbers of at most 11 characters and 5 of punctuation fit the 32 bytes of item.
    for (int i = 0; i < queue.Num() && i < 50; i++) {
        hxStr::snPrintf(item, sizeof(item), "{%d, %d} ", queue[i].stat->type, queue[i].stat->time);
        line.AppendText(item);
    }
    gameLocal.Printf("%s\n", line.Text());
}
