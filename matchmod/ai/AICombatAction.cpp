// The combat actions' records: their timers' arithmetic, the parse of an action's keys and the
// save record. Starting an action is the AI's (AI_combat.cpp).
#include "matchmod/ai/AICombatAction.h"

#include "baselib/containers/Dict.h"
#include "baselib/math/Math.h"
#include "matchmod/game/SaveGame.h"

#include <algorithm>
#include <cmath>

// Spawn keys give times in seconds, and this conversion turns them into the whole milliseconds
// that the timers and the fail delay use. NaN becomes 0 and values too large are clamped before
// the cast, because casting an out-of-range double to an integer is undefined. Parse fills an
// action from keys built as its name plus a suffix; Reset and Extend then compute the timer's next
// time through one shared formula with random spread. Save and Restore must handle the same fields
// in the same order, since the record carries no field names.
int32_t AI_SecondsToMs(float seconds) {
    if (std::isnan(seconds)) return 0;
    const double ms = std::round(static_cast<double>(seconds) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

namespace {

hxStr KeyOf(const char* name, const char* suffix) { return hxStr(name) + suffix; }

// A negative or NaN rate would make a timer that is ready before it started.
int32_t RateKey(const hxDict& spawnArgs, const hxStr& key) {
    return std::max(AI_SecondsToMs(spawnArgs.GetFloat(key.Text(), "0")), 0);
}

// Drops the fraction toward zero, with the same NaN and range handling as AI_SecondsToMs, which
// rounds instead.
int32_t TruncToInt(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Spreads the result around from + span by up to spread * span each way. From 10000 with span 1000
// and spread 0.5, jitter is 1000; a remainder r of 400 gives 10000 + 1000 + 500 - 400 = 11100.
int32_t ResetFrom(int32_t from, float span, float spread, hxRandom& random) {
    const int32_t jitter = TruncToInt(2.0 * static_cast<double>(span * spread));
    int32_t r = 0;
    // A zero jitter must skip the modulo, which would divide by zero; no random number is drawn
    // and the result is from + span exactly when spread is 0.
    if (jitter != 0) r = random.RandomInt() % jitter;
    return TruncToInt(static_cast<double>(static_cast<float>(from) + span + spread * span - static_cast<float>(r)));
}

// StatusText indexes this table by status code, so the entries must stay in the order of the
// codes. A new code without a text here would leave a null pointer at the end.
const char* const STATUS_TEXTS[AIACTIONSTATUS_COUNT] = {
    "Unused",
    "OK",
    "Disabled",
    "Failed: timer",
    "Failed: external timer",
    "Failed: within min range",
    "Failed: out of max range",
    "Failed: random chance",
    "Failed: bad animation",
    "Failed: condition",
    "Failed: no enemy",
};

}  // namespace

// ---- Rate timer -----------------------------------------------------------------------------------

bool wzAIRateTimer::ParseRate(const hxDict& spawnArgs, const char* name) {
    // Only the rate is set; nextTime keeps its value until Reset or Extend is called.
    rate = RateKey(spawnArgs, KeyOf(name, "_rate"));
    return true;
}

// Counts from now and drops whatever wait was left; scale stretches or shrinks the rate for this
// one wait without changing the stored rate.
void wzAIRateTimer::Reset(int32_t now, float spread, float scale, hxRandom& random) {
    nextTime = ResetFrom(now, static_cast<float>(rate) * scale, spread, random);
}

// Counts from the pending nextTime, not from the present, and ignores rate: 5000 extended by 300
// with no spread becomes 5300.
void wzAIRateTimer::Extend(int32_t ms, float spread, hxRandom& random) {
    nextTime = ResetFrom(nextTime, static_cast<float>(ms), spread, random);
}

void wzAIRateTimer::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(rate);
    savefile->WriteInt(nextTime);
}

void wzAIRateTimer::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(rate);
    savefile->ReadInt(nextTime);
}

// ---- Combat action --------------------------------------------------------------------------------

uint8_t wzAICombatAction::Flags::ToByte() const {
    // Each flag has its own bit, so the byte is part of the save format: changing an FL_ value
    // changes what existing saves mean.
    return static_cast<uint8_t>((disabled ? FL_DISABLED : 0) | (noPain ? FL_NOPAIN : 0) | (noTurn ? FL_NOTURN : 0) |
                                (isAttack ? FL_ISATTACK : 0) | (isMelee ? FL_ISMELEE : 0) |
                                (overrideLegs ? FL_OVERRIDELEGS : 0) | (noSimpleThink ? FL_NOSIMPLETHINK : 0));
}

// Assigns every flag, clear bits included, so nothing of the earlier state survives; bits without
// a flag are ignored.
void wzAICombatAction::Flags::FromByte(uint8_t byte) {
    disabled = (byte & FL_DISABLED) != 0;
    noPain = (byte & FL_NOPAIN) != 0;
    noTurn = (byte & FL_NOTURN) != 0;
    isAttack = (byte & FL_ISATTACK) != 0;
    isMelee = (byte & FL_ISMELEE) != 0;
    overrideLegs = (byte & FL_OVERRIDELEGS) != 0;
    noSimpleThink = (byte & FL_NOSIMPLETHINK) != 0;
}

bool wzAICombatAction::Parse(const hxDict& spawnArgs, const char* name, const char* defaultState, int parseFlags) {
    // The attack and melee marks are only ever set here, so a record that already has one keeps it
    // when the parse flag is absent.
    if ((parseFlags & AIACTION_PARSE_ATTACK) != 0) fl.isAttack = true;
    if ((parseFlags & AIACTION_PARSE_MELEE) != 0) fl.isMelee = true;
    timer.rate = RateKey(spawnArgs, KeyOf(name, "_rate"));
    // The bare name is the switch: a missing key reads as 0 and leaves the action disabled.
    fl.disabled = spawnArgs.GetInt(name, "0") == 0;
    fl.noPain = spawnArgs.GetInt(KeyOf(name, "_nopain").Text(), "0") != 0;
    fl.noTurn = spawnArgs.GetInt(KeyOf(name, "_noturn").Text(), "1") != 0;
    fl.overrideLegs = spawnArgs.GetInt(KeyOf(name, "_overrideLegs").Text(), "1") != 0;
    fl.noSimpleThink = spawnArgs.GetInt(KeyOf(name, "_nosimplethink").Text(), "0") != 0;
    blendFrames = spawnArgs.GetInt(KeyOf(name, "_blendFrames").Text(), "4");
    // The default of .1 seconds becomes 100 ms, and a negative value becomes 0.
    failRate = std::max(AI_SecondsToMs(spawnArgs.GetFloat(KeyOf(name, "_failRate").Text(), ".1")), 0);
    minRange = static_cast<float>(spawnArgs.GetInt(KeyOf(name, "_minRange").Text(), "0"));
    // The default maximum depends on the parse flag passed in, not on fl.isAttack, which may have
    // been set earlier.
    const char* maxDefault = (parseFlags & AIACTION_PARSE_ATTACK) != 0 ? "-1" : "0";
    maxRange = static_cast<float>(spawnArgs.GetInt(KeyOf(name, "_maxRange").Text(), maxDefault));
    minRange2d = static_cast<float>(spawnArgs.GetInt(KeyOf(name, "_minRange2d").Text(), "0"));
    maxRange2d = static_cast<float>(spawnArgs.GetInt(KeyOf(name, "_maxRange2d").Text(), "0"));
    chance = spawnArgs.GetFloat(KeyOf(name, "_chance").Text(), "1");
    diversity = spawnArgs.GetFloat(KeyOf(name, "_diversity").Text(), ".5");
    state = defaultState != nullptr && defaultState[0] != '\0' ? defaultState : "Torso_Action";
    const hxStr stateKey = KeyOf(name, "_state");
    // The key's presence decides, not its content, so an empty value still replaces the default
    // state.
    if (const hxKeyValue* kv = spawnArgs.FindKey(stateKey.Text())) state = kv->Value();
    const hxStr animPrefix = KeyOf(name, "_anim");
    // Every key that starts with the prefix counts, so "name_anim", "name_anim1" and
    // "name_anim_far" each add an entry. Empty values are skipped. The list is not cleared first,
    // so a second Parse adds to it.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix(animPrefix.Text()); kv != nullptr;
         kv = spawnArgs.MatchPrefix(animPrefix.Text(), kv)) {
        if (kv->Value().Length() > 0) anims.Append(kv->Value());
    }
    return true;
}

void wzAICombatAction::Save(hxSaveGame* savefile) const {
    savefile->WriteByte(fl.ToByte());
    // The count goes before the names because Restore sizes its list from it.
    savefile->WriteInt(anims.Num());
    for (int i = 0; i < anims.Num(); i++) savefile->WriteString(anims[i].Text());
    savefile->WriteString(state.Text());
    // The timer's two fields are written in the same order as its own Save uses.
    savefile->WriteInt(timer.rate);
    savefile->WriteInt(timer.nextTime);
    savefile->WriteInt(blendFrames);
    savefile->WriteInt(failRate);
    savefile->WriteFloat(minRange);
    savefile->WriteFloat(maxRange);
    savefile->WriteFloat(minRange2d);
    savefile->WriteFloat(maxRange2d);
    savefile->WriteFloat(chance);
    savefile->WriteFloat(diversity);
    savefile->WriteInt(status);
}

void wzAICombatAction::Restore(hxRestoreGame* savefile) {
    uint8_t byte = 0;
    savefile->ReadByte(byte);
    fl.FromByte(byte);
    // A damaged count must not size the list: each saved name takes at least its length, so the
    // rest of the file bounds how many there can be.
    const int count = savefile->ReadCount("combat action anims", 4);
    // A rejected count ends the restore before the list is touched; by then the flags have already
    // been replaced.
    if (count < 0) return;
    anims.Clear();
    // The list gets its full size first, because the loop reads each name straight into its slot.
    anims.SetNum(count);
    for (int i = 0; i < count; i++) savefile->ReadString(anims[i]);
    savefile->ReadString(state);
    savefile->ReadInt(timer.rate);
    savefile->ReadInt(timer.nextTime);
    savefile->ReadInt(blendFrames);
    savefile->ReadInt(failRate);
    savefile->ReadFloat(minRange);
    savefile->ReadFloat(maxRange);
    savefile->ReadFloat(minRange2d);
    savefile->ReadFloat(maxRange2d);
    savefile->ReadFloat(chance);
    savefile->ReadFloat(diversity);
    savefile->ReadInt(status);
}

const char* wzAICombatAction::StatusText(int code) {
    // A status restored from a save is not range-checked there, so this test keeps a stray code
    // from reading outside the table; it yields an empty text.
    if (code < 0 || code >= AIACTIONSTATUS_COUNT) return "";
    return STATUS_TEXTS[code];
}
