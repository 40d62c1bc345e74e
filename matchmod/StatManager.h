// wzStatManager: the match statistics, one record per client slot. Construction allocates
// nothing; the lists take storage only when statistics are gathered.
#pragma once

#include "baselib/containers/List.h"

#include <cstdint>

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
    // A scored death (victim, attacker or null, method); the least manager counts them.
    void Kill(const hxPlayer*, const hxPlayer*, int) { kills++; }
    int kills = 0;
};

extern wzStatManager statManagerLocal;
