// wzAIRateTimer and wzAICombatAction: an AI's short combat moves (evades, jumps, attacks) as its
// spawn keys configure them, each gated by a timer on the AI's action clock.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxDict;
class hxRandom;
class hxSaveGame;
class hxRestoreGame;

// A timer on the AI's action clock, never on the game time.
class wzAIRateTimer {
public:
    void Clear() { nextTime = 0; }
    void SetTime(int32_t time) { nextTime = time; }
    bool ParseRate(const hxDict& spawnArgs, const char* name);
    // nextTime lies above now + span(1 - spread), at most now + span(1 + spread); one draw only
    // when the jitter is not 0.
    void Reset(int32_t now, float spread, float scale, hxRandom& random);
    void Extend(int32_t ms, float spread, hxRandom& random);
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int32_t nextTime = 0;
    int32_t rate = 0;
};

enum wzAIActionStatus : int32_t {
    AIACTIONSTATUS_UNUSED = 0,
    AIACTIONSTATUS_OK,
    AIACTIONSTATUS_DISABLED,
    AIACTIONSTATUS_FAILED_TIMER,
    AIACTIONSTATUS_FAILED_EXTERNALTIMER,
    AIACTIONSTATUS_FAILED_MINRANGE,
    AIACTIONSTATUS_FAILED_MAXRANGE,
    AIACTIONSTATUS_FAILED_CHANCE,
    AIACTIONSTATUS_FAILED_ANIM,
    AIACTIONSTATUS_FAILED_CONDITION,
    AIACTIONSTATUS_FAILED_NOENEMY,
    AIACTIONSTATUS_COUNT
};

// Parse flags.
inline constexpr int AIACTION_PARSE_ATTACK = 1;
inline constexpr int AIACTION_PARSE_MELEE = 2;

class wzAICombatAction {
public:
    // The saved byte: each flag's bit is fixed.
    enum : uint8_t {
        FL_DISABLED = 0x01,
        FL_NOPAIN = 0x02,
        FL_NOTURN = 0x04,
        FL_ISATTACK = 0x08,
        FL_ISMELEE = 0x10,
        FL_OVERRIDELEGS = 0x20,
        FL_NOSIMPLETHINK = 0x40,
    };
    struct Flags {
        bool disabled = false;
        bool noPain = false;
        bool noTurn = false;
        bool isAttack = false;
        bool isMelee = false;
        bool overrideLegs = false;
        bool noSimpleThink = false;
        uint8_t ToByte() const;
        void FromByte(uint8_t byte);
    };

    // Always true.
    bool Parse(const hxDict& spawnArgs, const char* name, const char* defaultState, int parseFlags);
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    // The debug listing's text of a status; "" outside the table.
    static const char* StatusText(int status);

    Flags fl;
    hxList<hxStr> anims;
    hxStr state;
    wzAIRateTimer timer;
    int32_t blendFrames = 0;
    int32_t failRate = 0;
    float minRange = 0.0f;
    float maxRange = 0.0f;
    float minRange2d = 0.0f;
    float maxRange2d = 0.0f;
    float chance = 0.0f;
    float diversity = 0.0f;
    int32_t status = AIACTIONSTATUS_UNUSED;
};

// Seconds to milliseconds, rounded to the nearest and held inside an int32 (NaN reads as 0).
int32_t AI_SecondsToMs(float seconds);
