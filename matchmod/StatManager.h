// wzStatManager: the match statistics, one record per client slot. Construction allocates
// nothing; the lists take storage only when statistics are gathered.
#pragma once

#include "baselib/containers/List.h"

#include <cstdint>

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
    void Kill(int, int, int) { calls.kill++; }
    void ClientConnect(int) { calls.clientConnect++; }
    void ClientDisconnect(int) { calls.clientDisconnect++; }
    void SendAllStats(int) { calls.sendAllStats++; }
    void Shutdown() { calls.shutdown++; }
};

extern wzStatManager statManagerLocal;
