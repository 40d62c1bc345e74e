// The statistics records: one small class per gameplay event. Constructing a record registers
// it: it adds itself to the per-client statistics and runs the in-game award rules.
#pragma once

#include <cstdint>

// Defines the small records that the manager's queue holds and the award rules search. A common
// base carries the player, type and time, and each event class adds its own fields and a TYPE
// constant that matches its wzStatType value. Classes that override RegisterInGame run it from
// their constructors, while the others only leave a trace for later lookups.
class wzPlayerStats;

// Code that finds records by type casts them to the matching class on the strength of this value,
// so each class must pass its own TYPE to the base.
enum wzStatType : int {
    STAT_BASE = 0,
    STAT_BEGIN_GAME = 1,
    STAT_END_GAME = 2,
    STAT_CLIENT_CONNECT = 3,
    STAT_HIT = 4,
    STAT_KILL = 5,
    STAT_DEATH = 6,
    STAT_DAMAGE_DEALT = 7,
    STAT_DAMAGE_TAKEN = 8,
    STAT_TEAM = 9,
    STAT_FLAG_CAPTURE = 10,
    STAT_FLAG_DROP = 11,
    STAT_FLAG_RETURN = 12,
};

// No client: begin-game and end-game records.
inline constexpr uint8_t STAT_NO_PLAYER = 255;

class wzStat {
public:
    static constexpr int TYPE = STAT_BASE;
    wzStat(int time, int player, int type);
    virtual ~wzStat() = default;
    // Does nothing by default, so begin, end, connect, drop and return records change no counters.
    virtual void RegisterInGame(wzPlayerStats*) {}

    // Eight bits, so it can hold 255; it must be range-checked before it indexes the 32 client
    // slots.
    uint8_t playerNum = STAT_NO_PLAYER;
    int32_t type = STAT_BASE;
    int32_t time = 0;
};

class wzStatBeginGame final : public wzStat {
public:
    static constexpr int TYPE = STAT_BEGIN_GAME;
    explicit wzStatBeginGame(int time) : wzStat(time, STAT_NO_PLAYER, TYPE) {}
};

class wzStatEndGame final : public wzStat {
public:
    static constexpr int TYPE = STAT_END_GAME;
    explicit wzStatEndGame(int time) : wzStat(time, STAT_NO_PLAYER, TYPE) {}
};

class wzStatClientConnect final : public wzStat {
public:
    static constexpr int TYPE = STAT_CLIENT_CONNECT;
    wzStatClientConnect(int time, int player) : wzStat(time, player, TYPE) {}
};

class wzStatHit final : public wzStat {
public:
    static constexpr int TYPE = STAT_HIT;
    wzStatHit(int time, int player, int victim, int weapon, bool hit);
    void RegisterInGame(wzPlayerStats* stats) override;

    uint8_t weapon = 0;
    uint8_t victimNum = 0;
    bool hit = false;
};

class wzStatKill final : public wzStat {
public:
    static constexpr int TYPE = STAT_KILL;
    wzStatKill(int time, int player, int victim, bool gibbed, int method);
    void RegisterInGame(wzPlayerStats* stats) override;

    // Filled from the kill's method, which need not be a weapon index; it is compared with
    // STAT_WEAPONS before it selects a counter.
    uint8_t weapon = 0;
    uint8_t victimNum = 0;
    bool gibbed = false;
};

class wzStatDeath final : public wzStat {
public:
    static constexpr int TYPE = STAT_DEATH;
    wzStatDeath(int time, int player);
    void RegisterInGame(wzPlayerStats* stats) override;
};

class wzStatDamageDealt final : public wzStat {
public:
    static constexpr int TYPE = STAT_DAMAGE_DEALT;
    wzStatDamageDealt(int time, int player, int weapon, int damage);
    void RegisterInGame(wzPlayerStats* stats) override;

    uint8_t weapon = 0;
    // Filled through StatDamageAmount, so one record adds at most 32767 to the total.
    int16_t damage = 0;
};

class wzStatDamageTaken final : public wzStat {
public:
    static constexpr int TYPE = STAT_DAMAGE_TAKEN;
    wzStatDamageTaken(int time, int player, int weapon, int damage);
    void RegisterInGame(wzPlayerStats* stats) override;

    uint8_t weapon = 0;
    int16_t damage = 0;
};

// The shared base of the flag records; never made on its own.
class wzStatTeam : public wzStat {
public:
    static constexpr int TYPE = STAT_TEAM;
    wzStatTeam(int time, int player, int team, int type) : wzStat(time, player, type), team(uint8_t(team)) {}

    uint8_t team = 0;
};

class wzStatFlagCapture final : public wzStatTeam {
public:
    static constexpr int TYPE = STAT_FLAG_CAPTURE;
    wzStatFlagCapture(int time, int player, int team, int flagTeam);
    void RegisterInGame(wzPlayerStats* stats) override;

    // The team whose flag was captured, as opposed to the team the record is filed under; the
    // assist rule looks up returns by it.
    uint8_t flagTeam = 0;
};

// Registers nothing itself; a later capture looks it up to credit an assist to its player.
class wzStatFlagDrop final : public wzStatTeam {
public:
    static constexpr int TYPE = STAT_FLAG_DROP;
    wzStatFlagDrop(int time, int player, int team, int attacker)
        : wzStatTeam(time, player, team, TYPE), attackerNum(uint8_t(attacker)) {}

    // An attacker of -1 is stored as 255, the same value as STAT_NO_PLAYER.
    uint8_t attackerNum = STAT_NO_PLAYER;
};

class wzStatFlagReturn final : public wzStatTeam {
public:
    static constexpr int TYPE = STAT_FLAG_RETURN;
    wzStatFlagReturn(int time, int player, int team) : wzStatTeam(time, player, team, TYPE) {}
};

// A damage amount as the 16-bit record keeps it: held at the ends instead of wrapping.
int16_t StatDamageAmount(int amount);
