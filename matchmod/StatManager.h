// wzStatManager: the match statistics, one record per client slot. Construction allocates
// nothing; the lists take storage only when statistics are gathered.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxEntity;
class hxPlayer;

inline constexpr int STAT_CLIENTS = 32;
inline constexpr int STAT_WEAPONS = 16;

class wzPlayerStat {
public:
    int32_t weaponShots[STAT_WEAPONS] = {};
    int32_t weaponHits[STAT_WEAPONS] = {};
    int32_t weaponKills[STAT_WEAPONS] = {};
    int32_t kills = 0;
    int32_t deaths = 0;
    int32_t suicides = 0;
    int32_t damageGiven = 0;
    int32_t damageTaken = 0;
    int32_t playTime = 0;
    int32_t rewards[10] = {};
    hxList<int> inGameAwards;
};

class wzStatManager {
public:
    hxList<int> statQueue;
    hxList<int> statState;
    int32_t words[10] = {};
    wzPlayerStat playerStats[STAT_CLIENTS];
    struct Member {
        hxList<int> lists[4];
        int32_t count = 0;
    } member;
    int32_t lastStatTime = 0;
    bool gathering = false;

    // Weapon firing: the shots a player fired with a weapon slot
    void WeaponFired(const hxPlayer* player, int weapon, int shots);
    void WeaponHit(const hxEntity* attacker, const hxEntity* victim, int weapon, bool firstHit) {
        if (attacker == nullptr || victim == nullptr || !firstHit || weapon < 0 || weapon >= STAT_WEAPONS) return;
        const int client = attacker->entityNumber;
        if (client < 0 || client >= STAT_CLIENTS) return;
        playerStats[client].weaponHits[weapon]++;
    }
    // ---- Damage and flag-drop records of the player's damage and death (least form) ---------
    // Damage between players counts for both sides, not to oneself nor, in a team game,
    // between team mates; each record keeps the game time it came.
    void DamageDealt(hxEntity* attacker, hxPlayer* victim, int weapon, int damage);
    void FlagDrop(hxPlayer* victim, hxEntity* attacker);
    int32_t damageRecords = 0;
    int32_t lastDamageTime = 0;
    int32_t flagDrops = 0;
    int32_t lastFlagDropTime = 0;
    // The match's calls; until the statistics land they are counted, so the match rules can be
    // checked for the calls they make.
    struct Calls {
        int init = 0;
        int beginGame = 0;
        int endGame = 0;
        int kill = 0;
        int clientConnect = 0;
        int clientDisconnect = 0;
        int sendAllStats = 0;
        int shutdown = 0;
    } calls;
    void Init() { calls.init++; }
    void BeginGame() { calls.beginGame++; }
    void EndGame() { calls.endGame++; }
    // A scored death (victim, attacker or null, method).
    void Kill(const hxPlayer*, const hxPlayer*, int) { calls.kill++; }
    void ClientConnect(int) { calls.clientConnect++; }
    void ClientDisconnect(int) { calls.clientDisconnect++; }
    void SendAllStats(int) { calls.sendAllStats++; }
    void Shutdown() { calls.shutdown++; }
};

extern wzStatManager statManagerLocal;
