// wzStatManager: per-client match statistics, the records that drive the in-game awards, the
// end-game awards, the statistics messages (22 to 24) and the statistics window.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/mp/StatAllocator.h"
#include "matchmod/mp/StatRecords.h"

#include <cstdint>

class hxBitMsg;
class hxCmdArgs;
class hxEntity;
class hxPlayer;
class hxUserInterface;

inline constexpr int STAT_CLIENTS = 32;
inline constexpr int STAT_WEAPONS = 16;

enum : int {
    IGA_NONE = 0,
    IGA_CAPTURE = 1,
    IGA_HUMILIATION = 2,
    IGA_IMPRESSIVE = 3,
    IGA_EXCELLENT = 4,
    IGA_ASSIST = 5,
    IGA_DEFENSE = 6,
    IGA_COMBO_KILL = 7,
    IGA_RAMPAGE = 8,
    IGA_HOLY_SHIT = 9,
    IGA_COUNT = 10,
};

enum : int {
    EGA_MOST_SUICIDES = 1,
    EGA_RAILGUN_KILLS = 2,
    EGA_ROCKET_KILLS = 3,
    EGA_MOST_GAUNTLET_KILLS = 4,
    EGA_RAILGUN_ACCURACY = 5,
    EGA_NO_KILLS = 6,
    EGA_DAMAGE_PER_KILL = 7,
    EGA_ACCURACY = 8,
    EGA_HUNDRED_KILLS = 9,
    EGA_MOST_KILLS_NO_DEATHS = 10,
    EGA_LAST = 10,
};

// The award's name ("" for IGA_NONE and anything out of range).
const char* InGameAwardName(int award);
// The language key of an end-game award kind 1-10; null for any other kind.
const char* EndGameAwardKey(int award);

class wzPlayerStats {
public:
    wzPlayerStats() { endGameAwards.SetGranularity(16); }
    void Clear();

    int32_t weaponShots[STAT_WEAPONS] = {};
    int32_t weaponHits[STAT_WEAPONS] = {};
    int32_t weaponKills[STAT_WEAPONS] = {};
    int32_t kills = 0;
    int32_t deaths = 0;
    int32_t suicides = 0;
    float damagePerKill = 0.0f;
    int32_t damageDealt = 0;
    int32_t damageTaken = 0;
    hxList<int> endGameAwards;
    int32_t inGameAwards[IGA_COUNT] = {};
    int32_t lastUpdateTime = 0;
};

// Sequences of the in-game award rules, per client slot.
extern int railHitCount[STAT_CLIENTS];
extern int lastRailHitShot[STAT_CLIENTS];
extern int comboState[STAT_CLIENTS];

class wzStatManager {
public:
    // Messages are built in buffers of these sizes.
    static constexpr int STATS_BUFFER = 8192;
    static constexpr int AWARD_BUFFER = 1024;
    static constexpr int REQUEST_BUFFER = 128;
    // A client's requests for statistics are answered at most this often per second.
    static constexpr int STAT_ANSWERS_PER_SECOND = 4;
    // Awards of the local player show at least this far apart.
    static constexpr int AWARD_SPACING_MS = 3000;

    struct AwardEntry {
        int award = 0;
        bool other = false;
        bool operator==(const AwardEntry& o) const { return award == o.award && other == o.other; }
    };

    wzStatManager();
    wzStatManager(const wzStatManager&) = delete;
    wzStatManager& operator=(const wzStatManager&) = delete;

    // Lifecycle.
    void Init();
    void Shutdown();
    void BeginGame();
    void EndGame();
    void ClientConnect(int clientNum);
    void ClientDisconnect(int clientNum);

    // Events from gameplay code (server).
    void WeaponFired(const hxPlayer* player, int weapon, int shots);
    void WeaponHit(const hxEntity* attacker, const hxEntity* victim, int weapon, bool firstHit);
    void Damage(const hxEntity* attacker, const hxEntity* victim, int weapon, int amount);
    void Kill(const hxPlayer* victim, const hxEntity* attacker, int method);
    void FlagCaptured(const hxPlayer* player, int flagTeam);
    void FlagDropped(const hxPlayer* carrier, const hxEntity* attacker);
    void FlagReturned(const hxPlayer* player);

    // Queries.
    wzPlayerStats* GetPlayerStats(int clientNum) { return &playerStats[clientNum]; }
    // Newest first, at most maximum; stops at the first record older than since.
    void FindRecentStats(int player, int type, int since, int maximum, wzStat** out) const;
    const wzStatTeam* FindRecentTeamStat(int team, int type, int since) const;
    // The first weapon index 0-15 whose "def_weapon%d" is the class name; 0 when none is.
    static int WeaponIndexOf(const hxPlayer* player, const char* className);
    // Whether the player's weapon index names the class.
    static bool WeaponNames(const hxPlayer* player, int weapon, const char* className);

    // Messages 22 and 23.
    void SendStat(int toClient, int statClient);
    void SendAllStats(int toClient);
    void ReceiveStat(hxBitMsg& msg);
    void ReceiveAllStats(hxBitMsg& msg);
    static void WriteStatBlock(const wzPlayerStats& stats, hxBitMsg& msg);
    static void ReadStatBlock(wzPlayerStats& stats, hxBitMsg& msg);

    // Awards and the statistics log.
    void GiveInGameAward(int award, int clientNum);
    void ReceiveInGameAward(hxBitMsg& msg);
    void CheckAwardQueue();
    void CalculateEndGameStats();

    // The statistics window.
    void SetupStatWindow(hxUserInterface* gui, bool follow);
    int SelectPlayerStats(int row, int listType);
    void SelectStats(int row, int listType);
    int GetSelectedPlayer(int& row, int& listType);
    void UpdateStatWindow(int clientNum);
    void ShowStats(hxUserInterface* gui, bool show);
    void SelectSummaryPlayer(hxUserInterface*, int) {}

    static void ShowInGameStats_f(const hxCmdArgs& args);

    wzStatQueue statQueue;
    hxList<AwardEntry> awardQueue;
    int32_t localAwardCounts[IGA_COUNT] = {};
    int32_t lastAwardTime = 0;
    wzPlayerStats playerStats[STAT_CLIENTS];
    hxList<hxPlayer*> team2Players;
    hxList<hxPlayer*> team1Players;
    hxList<hxPlayer*> dmPlayers;
    hxList<hxPlayer*> spectators;
    hxUserInterface* statGui = nullptr;
    wzStatAllocator statAllocator;

    // The game times of each client's last answered requests (message 22), a ring.
    int32_t statAnswerTimes[STAT_CLIENTS][STAT_ANSWERS_PER_SECOND] = {};
    int32_t statAnswerNext[STAT_CLIENTS] = {};
    bool commandRegistered = false;

private:
    template <typename T, typename... Args>
    T* Record(Args&&... args) {
        auto [stat, block] = statAllocator.New<T>(statQueue, std::forward<Args>(args)...);
        statQueue.Append({stat, block});
        return stat;
    }
    void ResetTracking();
    void ResetRequests();
    void WriteAwardNotice(hxUserInterface* hud, int award, int count, int lit);
};

extern wzStatManager statManagerLocal;
extern wzStatManager* statManager;
