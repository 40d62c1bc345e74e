// hxInventory: the reset, the ammo lookups, the save record, the persistent-information keys and
// the stat table through which everything given to a player goes.
#include "matchmod/player/Inventory.h"

#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// Both ends are tested because a slot can be -1, as when SlotOfClass finds no match or a player
// has no current weapon, and such a value must not index the slot arrays.
bool ValidSlot(int index) { return index >= 0 && index < MAX_WEAPONS; }
bool ValidAmmoType(int type) { return type >= 0 && type < MAX_AMMO; }

// The smallest records the lists hold in a save: a dictionary's marker and count, two or three
// string lengths.
constexpr int SAVED_DICT_BYTES = 8;
constexpr int SAVED_PAIR_BYTES = 8;
constexpr int SAVED_OBJECTIVE_BYTES = 12;

// The buffer comes in as a reference to an array, so sizeof gives its full 64 bytes. The result is
// the buffer itself and lasts until the next call with it: "weapon_mods_%i" with 3 gives
// "weapon_mods_3", which the caller uses before building another key.
const char* IndexedKey(char (&buffer)[64], const char* format, int index) {
    std::snprintf(buffer, sizeof(buffer), format, index);
    return buffer;
}
}  // namespace

// Clear does more than reset here: ammo, clip, the end times, the mods and the slot caches have no
// initialisers in the class, so this call gives them their first values.
hxInventory::hxInventory() {
    items.SetGranularity(16);
    Clear();
}

hxInventory::~hxInventory() { FreeItems(); }

// The list holds bare pointers to dictionaries this inventory owns, so each is deleted before the
// list forgets it. The list is left empty, and a second call does nothing.
void hxInventory::FreeItems() {
    for (int i = 0; i < items.Num(); i++) delete items[i];
    items.Clear();
}

// Returns every field to the state a new inventory has, including the lookup caches. The limits
// become 0 here, and ReadPersistentInfo is what fills them with usable numbers.
void hxInventory::Clear() {
    maxHealth = 0;
    weapons = 0;
    powerups = 0;
    armor = 0;
    maxArmor = 0;
    std::fill(std::begin(ammo), std::end(ammo), 0);
    std::fill(std::begin(clip), std::end(clip), -1);
    std::fill(std::begin(powerupEndTime), std::end(powerupEndTime), 0);
    std::fill(std::begin(weaponMods), std::end(weaponMods), 0);
    lastAmmoUseTime = 0;
    // The four caches start at -1 rather than 0, since 0 is a legitimate answer from a definition
    // and would otherwise look like a slot not yet looked up.
    std::fill(std::begin(ammoRegenStep), std::end(ammoRegenStep), -1);
    std::fill(std::begin(ammoRegenTime), std::end(ammoRegenTime), -1);
    std::fill(std::begin(ammoIndex), std::end(ammoIndex), -1);
    std::fill(std::begin(startingAmmo), std::end(startingAmmo), -1);
    spareTime = 0;
    FreeItems();
    levelTriggers.Clear();
    spareNamePairs.Clear();
    for (hxList<hxStr>& names : nameLists) names.Clear();
    spareCounters[0] = 0;
    spareCounters[1] = 1;
    spareCounters[2] = 0;
    objectives.Clear();
    secretAreasFound = 0;
    lastWeaponNoticeTime = 0;
}

// =============================================================================================
// Ammo
// =============================================================================================

int hxInventory::StartingAmmoForWeaponIndex(int weaponIndex) {
    if (!ValidSlot(weaponIndex)) return -1;
    // A cached answer skips both definition lookups. Clear sets the slot back to -1, so the next
    // call reads the definitions again.
    if (startingAmmo[weaponIndex] != -1) return startingAmmo[weaponIndex];
    const hxDict* playerDef = gameLocal.FindEntityDefDict("player_marine", false);
    if (playerDef == nullptr) {
        gameLocal.Error("hxInventory::StartingAmmoForWeaponIndex() - Can't find player def\n");
        return -1;
    }
    char key[64];
    const char* weaponName = playerDef->GetString(IndexedKey(key, "def_weapon%d", weaponIndex));
    const hxDict* weaponDef = gameLocal.FindEntityDefDict(weaponName, false);
    if (weaponDef == nullptr) {
        gameLocal.Warning("hxInventory::StartingAmmoForWeaponIndex() - Unknown weapon '%d'\n", weaponIndex);
        return -1;
    }
    // The match is by prefix, so the key may carry a suffix after "inv_start_ammo" and the count
    // is taken from its value.
    const hxKeyValue* first = weaponDef->MatchPrefix("inv_start_ammo");
    if (first == nullptr) {
        // A weapon definition with no such key starts with 1, and that answer is cached like one
        // that was read.
        startingAmmo[weaponIndex] = 1;
        return 1;
    }
    startingAmmo[weaponIndex] = std::atoi(first->Value().Text());
    if (weaponDef->MatchPrefix("inv_start_ammo", first) != nullptr) {
        gameLocal.Error("hxInventory::StartingAmmoForWeaponIndex() - Weapon dict for player's def_weapon%d has "
                        "multiple inv_start_ammo entries\n",
                        weaponIndex);
        return -1;
    }
    return startingAmmo[weaponIndex];
}

const char* hxInventory::AmmoTypeForWeaponDef(const char* weaponDefName) const {
    const hxDict* weaponDef = gameLocal.FindEntityDefDict(weaponDefName, false);
    if (weaponDef == nullptr) {
        gameLocal.Error("Unknown weapon in decl '%s'", weaponDefName != nullptr ? weaponDefName : "");
        return "";
    }
    return weaponDef->GetString("ammoType");
}

int hxInventory::ShotsAvailable(int ammoType, int amount) const {
    // A type outside the table holds nothing to shoot.
    if (!ValidAmmoType(ammoType)) return 0;
    // Type 0 stands for no ammunition. Testing the amount here also keeps the division below from
    // dividing by 0, and a negative count means unlimited.
    if (ammoType == 0 || amount == 0 || ammo[ammoType] < 0) return -1;
    // Whole shots: 7 rounds at 2 a shot give 3, and the odd round is not counted.
    return ammo[ammoType] / amount;
}

// Takes the rounds for one use and tells whether the use may go ahead. With 5 held and a cost of
// 2, 3 are left and the answer is true; with 1 held, 1 / 2 is 0, so the answer is false and the
// count stays at 1.
bool hxInventory::UseAmmo(int ammoType, int amount) {
    if (!ValidAmmoType(ammoType)) return false;
    int32_t& held = ammo[ammoType];
    // No division by an amount of 0: such a use always goes through.
    if (ammoType != 0 && amount != 0) {
        // An unlimited count lets the use through without changing the count or the time of last
        // use.
        if (held < 0) return true;
        if (held / amount == 0) return false;
    }
    if (held >= 0) {
        // The subtraction is done in 64 bits and clamped, so an extreme amount can not wrap the
        // count. An amount of 0 leaves the count alone but still stamps the time below.
        const int64_t left = int64_t(held) - int64_t(amount);
        held = int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
        lastAmmoUseTime = gameLocal.gameTime;
    }
    return true;
}

int hxInventory::AmmoTypeForName(const char* ammoName) { return wzWeapon::AmmoTypeForName(ammoName); }

// =============================================================================================
// Save record
// =============================================================================================

void hxInventory::Save(hxSaveGame* savefile) const {
    // The fields go out without names or tags, so Restore has to read them in exactly this order
    // and any change must be made in both. The slot caches, the name lists and the weapon notice
    // time are not part of the record.
    savefile->WriteInt(maxHealth);
    savefile->WriteInt(weapons);
    savefile->WriteInt(powerups);
    savefile->WriteInt(armor);
    savefile->WriteInt(maxArmor);
    for (const int32_t count : ammo) savefile->WriteInt(count);
    // Clip and mods alternate slot by slot, clip 0, mods 0, clip 1, mods 1, and Restore reads them
    // in the same pairs.
    for (int i = 0; i < MAX_WEAPONS; i++) {
        savefile->WriteInt(clip[i]);
        savefile->WriteInt(weaponMods[i]);
    }
    for (const int32_t time : powerupEndTime) savefile->WriteInt(time);
    savefile->WriteInt(lastAmmoUseTime);
    savefile->WriteInt(spareTime);

    savefile->WriteInt(items.Num());
    for (int i = 0; i < items.Num(); i++) savefile->WriteDict(items[i]);

    savefile->WriteInt(levelTriggers.Num());
    for (int i = 0; i < levelTriggers.Num(); i++) {
        savefile->WriteString(levelTriggers[i].levelName.Text());
        savefile->WriteString(levelTriggers[i].triggerName.Text());
    }

    for (const int32_t counter : spareCounters) savefile->WriteInt(counter);

    savefile->WriteInt(spareNamePairs.Num());
    for (int i = 0; i < spareNamePairs.Num(); i++) {
        savefile->WriteString(spareNamePairs[i].first.Text());
        savefile->WriteString(spareNamePairs[i].second.Text());
    }

    savefile->WriteInt(objectives.Num());
    // The strings go in the order screenshot, text, title, which differs from the order in which
    // the struct declares them. The length is left out because Restore works it out from the text.
    for (int i = 0; i < objectives.Num(); i++) {
        savefile->WriteString(objectives[i].screenshot.Text());
        savefile->WriteString(objectives[i].text.Text());
        savefile->WriteString(objectives[i].title.Text());
    }

    savefile->WriteInt(secretAreasFound);
    // Closes the record with a mark that Restore reads at the same place, so a reader and writer
    // that have drifted apart meet here.
    savefile->WriteSyncId();
}

void hxInventory::Restore(hxRestoreGame* savefile) {
    // Nothing is cleared first: the loops below append, so entries already in the lists would stay
    // in front of the restored ones. That is why a fresh inventory is required.
    savefile->ReadInt(maxHealth);
    savefile->ReadInt(weapons);
    savefile->ReadInt(powerups);
    savefile->ReadInt(armor);
    savefile->ReadInt(maxArmor);
    for (int32_t& count : ammo) savefile->ReadInt(count);
    for (int i = 0; i < MAX_WEAPONS; i++) {
        savefile->ReadInt(clip[i]);
        savefile->ReadInt(weaponMods[i]);
    }
    for (int32_t& time : powerupEndTime) savefile->ReadInt(time);
    savefile->ReadInt(lastAmmoUseTime);
    savefile->ReadInt(spareTime);

    // Every count is checked against the bytes left before anything is made for it.
    int count = savefile->ReadCount("hxInventory::Restore items", SAVED_DICT_BYTES);
    for (int i = 0; i < count && !savefile->Failed(); i++) {
        // Held until read whole: a damaged dictionary throws out of the reader.
        auto item = std::make_unique<hxDict>();
        savefile->ReadDict(item.get());
        // From here the list owns the dictionary and FreeItems deletes it. Until the release the
        // unique_ptr does, so an exception from the read leaks nothing.
        items.Append(item.release());
    }
    // Each list is followed by this test, because once a read has failed the next count would come
    // from an unreliable position. What was read so far stays, and the remaining fields keep their
    // reset values.
    if (savefile->Failed()) return;

    count = savefile->ReadCount("hxInventory::Restore levelTriggers", SAVED_PAIR_BYTES);
    for (int i = 0; i < count && !savefile->Failed(); i++) {
        hxLevelTriggerInfo trigger;
        savefile->ReadString(trigger.levelName);
        savefile->ReadString(trigger.triggerName);
        levelTriggers.Append(trigger);
    }
    if (savefile->Failed()) return;

    for (int32_t& counter : spareCounters) savefile->ReadInt(counter);

    count = savefile->ReadCount("hxInventory::Restore spareNamePairs", SAVED_PAIR_BYTES);
    for (int i = 0; i < count && !savefile->Failed(); i++) {
        hxNamePair pair;
        savefile->ReadString(pair.first);
        savefile->ReadString(pair.second);
        spareNamePairs.Append(pair);
    }
    if (savefile->Failed()) return;

    count = savefile->ReadCount("hxInventory::Restore objectives", SAVED_OBJECTIVE_BYTES);
    for (int i = 0; i < count && !savefile->Failed(); i++) {
        hxObjectiveInfo objective;
        savefile->ReadString(objective.screenshot);
        savefile->ReadString(objective.text);
        savefile->ReadString(objective.title);
        // Not in the file: the length is the text's, as when the objective was given.
        objective.length = objective.text.Length();
        objectives.Append(objective);
    }
    if (savefile->Failed()) return;

    savefile->ReadInt(secretAreasFound);
    savefile->ReadSyncId("hxInventory::Restore");
}

// =============================================================================================
// Persistent information
// =============================================================================================

void hxInventory::WritePersistentInfo(hxDict& dict) const {
    char key[64];
    // The health and armour limits are not written here. ReadPersistentInfo takes them from
    // "maxhealth" and "maxarmor" in its dictionary, or uses 100 for each.
    dict.SetInt("armor", armor);
    for (int type = 0; type < MAX_AMMO; type++) {
        const char* name = wzWeapon::AmmoNameForType(type);
        // Ammunition is keyed by name rather than by number, so a type without a name has no key
        // and is passed over. ReadPersistentInfo applies the same test.
        if (name != nullptr && name[0] != '\0') dict.SetInt(name, ammo[type]);
    }
    int written = 0;
    for (int i = 0; i < items.Num(); i++) {
        bool any = false;
        char prefix[64];
        // The number is that of the next item written, not the list index. The space after it ends
        // the number, so that a search for "item_1 " does not also find the keys of "item_10 ".
        std::snprintf(prefix, sizeof(prefix), "item_%i ", written);
        // Of an item's arguments, those whose keys begin with "inv_" are carried over. The key
        // "inv_name" of the first item becomes "item_0 inv_name".
        for (const hxKeyValue* pair = items[i]->MatchPrefix("inv_"); pair != nullptr;
             pair = items[i]->MatchPrefix("inv_", pair)) {
            dict.Set((prefix + pair->Key()).Text(), pair->Value().Text());
            any = true;
        }
        // An item that had no such key uses up no number. Of three items where the second has
        // none, the third is written as item 1 and "items" comes to 2, so the reader meets no gap.
        if (any) written++;
    }
    dict.SetInt("items", written);
    dict.SetInt("weapon_bits", weapons);
    for (int i = 0; i < MAX_WEAPONS; i++) dict.SetInt(IndexedKey(key, "weapon_mods_%i", i), weaponMods[i]);
    dict.SetInt("levelTriggers", levelTriggers.Num());
    for (int i = 0; i < levelTriggers.Num(); i++) {
        dict.Set(IndexedKey(key, "levelTrigger_Level_%i", i), levelTriggers[i].levelName.Text());
        dict.Set(IndexedKey(key, "levelTrigger_Trigger_%i", i), levelTriggers[i].triggerName.Text());
    }
}

void hxInventory::ReadPersistentInfo(const hxDict& dict, hxPlayer* owner) {
    char key[64];
    // The defaults apply to a dictionary that lacks the keys, so a player with no earlier record
    // starts with 100 health at most, 50 armour and an armour limit of 100.
    maxHealth = dict.GetInt("maxhealth", "100");
    armor = dict.GetInt("armor", "50");
    maxArmor = dict.GetInt("maxarmor", "100");
    for (int type = 0; type < MAX_AMMO; type++) {
        const char* name = wzWeapon::AmmoNameForType(type);
        if (name != nullptr && name[0] != '\0') ammo[type] = dict.GetInt(name, "0");
    }
    // The counts come from outside this inventory: no more entries than the dictionary has keys,
    // so a garbled count cannot make the reader allocate without bound. Within that, every index
    // gets its dictionary (empty when nothing was written for it), so items keep their indexes.
    FreeItems();
    // A negative count is harmless, since the loop then does not run at all.
    const int itemCount = std::min(dict.GetInt("items", "0"), dict.Count());
    for (int n = 0; n < itemCount; n++) {
        char prefix[64];
        std::snprintf(prefix, sizeof(prefix), "item_%i ", n);
        const size_t prefixLength = std::strlen(prefix);
        hxDict* item = new hxDict();
        for (const hxKeyValue* pair = dict.MatchPrefix(prefix); pair != nullptr; pair = dict.MatchPrefix(prefix, pair)) {
            // Skipping the prefix restores the item's own key, so "item_0 inv_name" is stored as
            // "inv_name" again.
            item->Set(pair->Key().Text() + prefixLength, pair->Value().Text());
        }
        items.Append(item);
    }
    // The bits are assigned before the list is given, because Give adds its bits to this field and
    // an assignment afterwards would wipe them out.
    weapons = dict.GetInt("weapon_bits", "0");
    // The list goes through the give, so a map without weapons and a match's rules hold for it.
    // A dictionary without one (a saved life's) gives nothing and warns of nothing.
    const char* weaponList = dict.GetString("weapon");
    // The dictionary serves as the spawn arguments too, so its own "def_weapon%d" keys decide the
    // slots. With no idealWeapon and no HUD update, this give neither picks a weapon to switch to
    // nor shows a notice.
    if (owner != nullptr && weaponList[0] != '\0') Give(owner, dict, "weapon", weaponList, nullptr, false, false, false);
    for (int i = 0; i < MAX_WEAPONS; i++) weaponMods[i] = dict.GetInt(IndexedKey(key, "weapon_mods_%i", i), "0");
    if (owner != nullptr) owner->currentWeapon = -1;
    levelTriggers.Clear();
    const int triggerCount = std::min(dict.GetInt("levelTriggers", "0"), dict.Count());
    for (int i = 0; i < triggerCount; i++) {
        hxLevelTriggerInfo trigger;
        trigger.levelName = dict.GetString(IndexedKey(key, "levelTrigger_Level_%i", i));
        trigger.triggerName = dict.GetString(IndexedKey(key, "levelTrigger_Trigger_%i", i));
        levelTriggers.Append(trigger);
    }
}

void hxInventory::ClearPowerups() {
    powerups = 0;
    std::fill(std::begin(powerupEndTime), std::end(powerupEndTime), 0);
}

void hxInventory::GivePowerup(int kind, int durationMsec) {
    if (kind < 0 || kind >= MAX_POWERUPS) return;
    // The bit and the end time are set together, and a second give of the same kind replaces the
    // end time rather than adding to it.
    powerups |= int32_t(1u << kind);
    // In 64 bits: a long duration late in a map must not wrap the end time, and a negative one
    // other than "endless" has already ended (it never lands on -1).
    const int64_t end = int64_t(gameLocal.gameTime) + durationMsec;
    // At game time 5000 a duration of -5001 would add up to -1 and read as endless; the clamp
    // turns it into 0. A sum past the int range is held at INT32_MAX.
    powerupEndTime[kind] = durationMsec == -1 ? -1 : int32_t(std::clamp<int64_t>(end, 0, INT32_MAX));
}

// =============================================================================================
// Giving
// =============================================================================================

namespace {

constexpr int GAMETYPE_TOURNEY = 2;

// The leading decimal number of the text, 0 for other text; held at the ends of the int range
// rather than wrapping, since the text may come from a console or a map.
int LeadingInt(const char* text) {
    if (text == nullptr) return 0;
    errno = 0;
    // Reading stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives
    // 0. A value such as "99999999999" fits here in 64 bits and is then held at 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The parameters are 64 bits wide, so two int counts are added without overflow before the clamp:
// 2147483647 plus 1 stays 2147483647.
int32_t ClampedSum(int64_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX)); }

// Buying as the match allows it: a match that is no tourney, with the server info's switch on.
bool MatchBuysWeapons() {
    return gameLocal.isMultiplayer && gameLocal.gameType != GAMETYPE_TOURNEY &&
           gameLocal.serverInfo.GetInt("si_isBuyingEnabled") != 0;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return hxStr::CompareNoCaseLimited(text, prefix, int(std::strlen(prefix))) == 0;
}

const char* WeaponClassOfSlot(const hxDict& args, int slot) {
    char key[64];
    return args.GetString(IndexedKey(key, "def_weapon%d", slot));
}

// The first slot whose "def_weapon%d" is the class, exactly; -1 for none.
int SlotOfClass(const hxDict& args, const char* weaponClass) {
    for (int i = 0; i < MAX_WEAPONS; i++) {
        // The comparison heeds upper and lower case, unlike most of the stat name tests in Give.
        // If two slots name the same class, the lower one wins.
        if (std::strcmp(WeaponClassOfSlot(args, i), weaponClass) == 0) return i;
    }
    return -1;
}

// A powerup's end time for seconds of text: -1 (endless) when the milliseconds round to -1.
// The milliseconds are the float product rounded to nearest: in double, "-0.0005" would come to
// -0.500000024 and so to -1, an endless powerup, where the float product is -0.5 and rounds to 0.
int PowerupEndTime(const char* value) {
    // Null or text that is no number counts as 0 seconds, so the powerup ends at the current game
    // time.
    const float seconds = float(std::atof(value != nullptr ? value : ""));
    const float ms = std::nearbyint(1000.0f * seconds);
    // Text such as "30" gives 30000 ms and passes on, while "-1" gives -1000 and so is a time in
    // the past, not an endless powerup. It takes "-0.001" to reach -1 here.
    if (ms == -1.0f) return -1;
    // Out of range (or not a number) lasts as long as an int can tell.
    const double end = double(gameLocal.gameTime) + (std::isnan(ms) ? 0.0 : double(ms));
    // The clamp comes while the sum is still a double, since converting an out-of-range double to
    // int is undefined. For the same reason not-a-number was replaced by 0 above; "inf" ends up at
    // INT32_MAX.
    return int(std::clamp(end, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

int hxInventory::MaxAmmo(const hxDict& ownerArgs, const char* ammoName) {
    char key[256];
    // The ammunition name is used with its own prefix, so "ammo_x" is looked up as "max_ammo_x".
    hxStr::snPrintf(key, sizeof(key), "max_%s", ammoName != nullptr ? ammoName : "");
    return LeadingInt(ownerArgs.GetString(key, "0"));
}

int hxInventory::AmmoIndexForWeaponIndex(int weaponIndex) {
    if (!ValidSlot(weaponIndex)) return -1;
    // The slot is resolved through "player_marine" and not through the owner's arguments, so the
    // cached type does not depend on which player carries the inventory.
    if (ammoIndex[weaponIndex] != -1) return ammoIndex[weaponIndex];
    const hxDict* playerDef = gameLocal.FindEntityDefDict("player_marine", false);
    if (playerDef == nullptr) {
        gameLocal.Error("hxInventory::AmmoIndexForWeaponIndex() - Can't find player def\n");
        return -1;
    }
    const char* weaponClass = WeaponClassOfSlot(*playerDef, weaponIndex);
    const hxDict* weaponDef = gameLocal.FindEntityDefDict(weaponClass, false);
    if (weaponDef == nullptr) {
        gameLocal.Error("Unknown weapon in decl '%s'", weaponClass);
        return -1;
    }
    ammoIndex[weaponIndex] = wzWeapon::AmmoTypeForName(weaponDef->GetString("ammoType"));
    return ammoIndex[weaponIndex];
}

namespace {
// The regeneration lookups: the slot's weapon definition's key, cached; -1 after the message.
int RegenKeyOfSlot(int32_t (&cache)[MAX_WEAPONS], int weaponIndex, const char* key, const char* who) {
    if (weaponIndex < 0 || weaponIndex >= MAX_WEAPONS) return -1;
    // The cache comes in by reference, so the step and the time share this code while each fills
    // its own array.
    if (cache[weaponIndex] != -1) return cache[weaponIndex];
    const hxDict* playerDef = gameLocal.FindEntityDefDict("player_marine", false);
    if (playerDef == nullptr) {
        gameLocal.Error("hxInventory::%s() - Can't find player def\n", who);
        return -1;
    }
    const hxDict* weaponDef = gameLocal.FindEntityDefDict(WeaponClassOfSlot(*playerDef, weaponIndex), false);
    if (weaponDef == nullptr) {
        gameLocal.Warning("hxInventory::%s() - Unknown weapon '%d'\n", who, weaponIndex);
        return -1;
    }
    // A definition without the key counts as 1. A value of -1 can not be told from an empty cache
    // entry, so it would be looked up again on each call.
    cache[weaponIndex] = LeadingInt(weaponDef->GetString(key, "1"));
    return cache[weaponIndex];
}
}  // namespace

int hxInventory::AmmoRegenStepForWeaponIndex(int weaponIndex) {
    return RegenKeyOfSlot(ammoRegenStep, weaponIndex, "ammoRegenStep", "AmmoRegenStepForWeaponIndex");
}

int hxInventory::AmmoRegenTimeForWeaponIndex(int weaponIndex) {
    return RegenKeyOfSlot(ammoRegenTime, weaponIndex, "ammoRegenTime", "AmmoRegenTimeForWeaponIndex");
}

int hxInventory::AmmoTypeForWeaponClass(const char* weaponClass, int* ammoRequired) const {
    const hxDict* weaponDef = gameLocal.FindEntityDefDict(weaponClass, false);
    if (weaponDef == nullptr) {
        gameLocal.Error("Unknown weapon in decl '%s'", weaponClass != nullptr ? weaponClass : "");
        return 0;
    }
    // Written after the definition is known to exist; for an unknown weapon the caller's variable
    // keeps the value it had.
    if (ammoRequired != nullptr) *ammoRequired = LeadingInt(weaponDef->GetString("ammoRequired", "0"));
    return wzWeapon::AmmoTypeForName(weaponDef->GetString("ammoType"));
}

int hxInventory::ShotsForWeaponClass(const char* weaponClass) const {
    // Starts at 0 because an unknown weapon leaves it untouched; the test below then answers -1
    // instead of dividing by an unset number.
    int required = 0;
    const int type = AmmoTypeForWeaponClass(weaponClass, &required);
    if (!ValidAmmoType(type) || type == 0 || required == 0 || ammo[type] < 0) return -1;
    return ammo[type] / required;
}

bool hxInventory::GiveAmmoAroundClip(hxPlayer* owner, const char* ammoName, int type, int maxAmmo, int amount,
                                     bool dryRun) {
    // A dry run works on a copy of the count, so that it answers as the give would.
    int32_t count = ammo[type];
    // All later reads and writes of the count go through this reference, so one piece of code
    // serves both the give and the dry run.
    int32_t& held = dryRun ? count : ammo[type];
    if (maxAmmo == held) return false;
    // The weapon in hand keeps its own clip count, so it is copied into the slot first; the room
    // worked out below depends on it. A dry run skips this, as it would change the inventory.
    if (!dryRun && owner->weapon != nullptr && ValidSlot(owner->currentWeapon)) {
        clip[owner->currentWeapon] = owner->weapon->ammoClip;
    }

    int slot = -1;
    const hxDict* weaponDef = nullptr;
    // Finds the lowest carried slot whose weapon uses this ammunition. Its clip alone is
    // considered, even if another carried weapon shares the type.
    for (int i = 0; i < MAX_WEAPONS && slot < 0; i++) {
        if ((weapons & (1 << i)) == 0) continue;
        const hxDecl* decl = owner->WeaponDefForIndex(i);
        if (decl == nullptr) continue;
        const hxDict& args = static_cast<const hxDeclEntityDef*>(decl)->dict;
        if (hxStr::CompareNoCase(args.GetString("ammoType"), ammoName) != 0) continue;
        slot = i;
        weaponDef = &args;
    }
    if (slot < 0) {
        // With no carried weapon using the type there is no clip to allow for, and the count may
        // rise to the full limit: 90 held plus 20 with a limit of 100 gives 100.
        if (amount == 0 || held == maxAmmo) return false;
        held = int32_t(std::min<int64_t>(maxAmmo, int64_t(held) + amount));
        return true;
    }

    int clipSize = LeadingInt(weaponDef->GetString("clipSize", "0"));
    char key[64];
    // Bit 0 of the slot's mods belongs to "def_mod1", bit 1 to "def_mod2" and so on, and the first
    // missing name ends the search. Taking the larger size means a modification can enlarge the
    // clip but not shrink it.
    for (int bit = 0; bit < 4; bit++) {
        const char* modName = weaponDef->GetString(IndexedKey(key, "def_mod%d", bit + 1));
        if (modName[0] == '\0') break;
        if ((weaponMods[slot] & (1 << bit)) == 0) continue;
        if (const hxDict* modDef = gameLocal.FindEntityDefDict(modName, false)) {
            clipSize = std::max(clipSize, LeadingInt(modDef->GetString("clipSize", "0")));
        }
    }
    if (clipSize == 0) {
        held = int32_t(std::min<int64_t>(maxAmmo, int64_t(held) + amount));
        return true;
    }
    // The held count includes the loaded rounds, so held minus clip is the reserve, and the
    // reserve may reach the limit minus one full clip. With limit 100, clip size 20, 70 held and 5
    // loaded, the room is 80 - 65 = 15, so a give of 40 raises the count to 85.
    const int64_t room = (int64_t(maxAmmo) - clipSize) - (int64_t(held) - clip[slot]);
    if (room == 0) return false;
    held = ClampedSum(held, room < amount ? room : amount);
    return true;
}

bool hxInventory::Give(hxPlayer* owner, const hxDict& spawnArgs, const char* statName, const char* value,
                       int* idealWeapon, bool updateHud, bool dropped, bool dryRun) {
    // Works down a chain of name tests, and the first match decides the result. True means the
    // stat was accepted or there is room for it, which a pickup can ask beforehand with a dry run.
    if (owner == nullptr || owner->entityNumber == NO_ENTITY_NUM || statName == nullptr) return false;
    const int now = gameLocal.gameTime;

    const bool ammoStat = StartsWithNoCase(statName, "ammo_");
    const bool startAmmoStat = !ammoStat && StartsWithNoCase(statName, "start_ammo_");
    if (ammoStat || startAmmoStat) {
        const char* ammoName = ammoStat ? statName : statName + 6;   // without "start_"
        const int type = wzWeapon::AmmoTypeForName(ammoName);
        if (!ValidAmmoType(type)) return false;
        const int maxAmmo = MaxAmmo(spawnArgs, ammoName);
        const int amount = LeadingInt(value);
        int32_t& held = ammo[type];
        // Outside multiplayer "ammo_" and "start_ammo_" are treated alike, both leaving room for
        // the clip. The rules below hold for multiplayer.
        if (!gameLocal.isMultiplayer) return GiveAmmoAroundClip(owner, ammoName, type, maxAmmo, amount, dryRun);
        if (ammoStat) {
            if (held >= maxAmmo) return false;
            if (amount == 0 || dryRun) return true;
            held = ClampedSum(held, amount);
        } else {
            if (amount == 0) return true;
            // A count below the starting amount is raised to it; one at or above it gets one round.
            const int64_t increment = held < amount ? int64_t(amount) - held : 1;
            if (dryRun) return true;
            held = ClampedSum(held, increment);
        }
        // For a starting amount, a limit of 0, which is also what a missing key gives, means no
        // cap. A plain "ammo_" give with that limit has already been refused above unless the
        // count was negative.
        if (maxAmmo > 0) held = std::min(held, int32_t(maxAmmo));
        return true;
    }
    // The player's own give adds the armour and health; here they only ask whether there is room.
    if (hxStr::CompareNoCase(statName, "armor") == 0) return int64_t(armor) < 2 * int64_t(maxArmor);
    if (hxStr::CompareNoCase(statName, "health") == 0) return owner->health < maxHealth;
    if (std::strncmp(statName, "inclip_", 7) == 0) {
        // The text after the seven characters of "inclip_" is a weapon class. One that fills no
        // slot changes nothing, yet the stat still counts as accepted.
        const int slot = SlotOfClass(spawnArgs, statName + 7);
        if (slot >= 0 && !dryRun) clip[slot] = LeadingInt(value);
        return true;
    }
    static const struct {
        const char* name;
        int kind;
    } timedPowerups[] = {{"quad", POWERUP_KIND_QUAD}, {"regen", POWERUP_KIND_REGENERATION}, {"haste", POWERUP_KIND_HASTE}};
    for (const auto& powerup : timedPowerups) {
        if (hxStr::CompareNoCase(statName, powerup.name) != 0) continue;
        if (!dryRun) {
            powerups |= 1 << powerup.kind;
            powerupEndTime[powerup.kind] = PowerupEndTime(value);
        }
        return true;
    }
    if (hxStr::CompareNoCase(statName, "ammoregen") == 0) {
        if (!dryRun) {
            powerups |= 1 << POWERUP_KIND_AMMO_REGEN;
            // This powerup has no duration: the value is ignored and the end time is set to
            // endless.
            powerupEndTime[POWERUP_KIND_AMMO_REGEN] = -1;
        }
        return true;
    }
    if (hxStr::CompareNoCase(statName, "weapon") == 0) {
        if (value == nullptr) return false;
        const hxDict* userInfo = owner->UserInfo();
        const bool autoSwitch = userInfo != nullptr && LeadingInt(userInfo->GetString("ui_autoSwitch", "0")) != 0;
        const bool noWeapons = gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetInt("no_Weapons", "0") != 0;
        bool given = false;
        const char* rest = value;
        // Takes one class per pass from the comma-separated list; rest points at the start of the
        // next name. Classes handled before an unknown one keep the bits they were given, although
        // the answer is then false.
        for (;;) {
            const char* comma = std::strchr(rest, ',');
            hxStr name;
            name.AppendCounted(rest, comma != nullptr ? int32_t(comma - rest) : int32_t(std::strlen(rest)));
            const int slot = SlotOfClass(spawnArgs, name.Text());
            if (slot < 0) {
                gameLocal.Warning("Unknown weapon '%s'", name.Text());
                return false;
            }
            const bool carried = (weapons & (1 << slot)) != 0;
            bool skip = false;
            if (gameLocal.isMultiplayer && carried) {
                // Where weapons stay in place, a carried weapon can not be taken again unless it
                // was dropped by someone. A carried weapon that needs no ammunition is skipped
                // too, since a second one would add nothing.
                if (!dropped && gameLocal.IsWeaponsStayOn()) skip = true;
                const hxDict* weaponDef = gameLocal.FindEntityDefDict(name.Text(), false);
                if (weaponDef == nullptr || LeadingInt(weaponDef->GetString("ammoRequired", "0")) == 0) skip = true;
            }
            const bool allowed = !noWeapons || name == "weapon_fists";
            // In a local game a weapon already carried is not given again. In multiplayer it may
            // be, and although its bit is already set, the give still counts as a success.
            if (!skip && allowed && (!carried || gameLocal.isMultiplayer)) {
                // Each weapon given overwrites the choice, so the last one given from a list is
                // the one to switch to.
                if ((autoSwitch || MatchBuysWeapons()) && idealWeapon != nullptr && !dryRun) *idealWeapon = slot;
                // Notices are kept more than a second apart: after one at 5000 the next can come
                // at 6001. The weapon bit is set in both branches, so holding back a notice does
                // not hold back the weapon.
                if (owner->hud != nullptr && updateHud && int64_t(lastWeaponNoticeTime) + 1000 < now) {
                    if (!dryRun) {
                        owner->hud->SetStateInteger("newWeapon", slot);
                        owner->hud->ForwardNamedEvent("newWeapon");
                        lastWeaponNoticeTime = now;
                        weapons |= 1 << slot;
                    }
                } else if (!dryRun) {
                    weapons |= 1 << slot;
                }
                given = true;
            }
            if (comma == nullptr) break;
            rest = comma + 1;
        }
        return given;
    }
    // These names are known but are no stats, so they are refused without the warning that an
    // unknown name gets.
    if (hxStr::CompareNoCase(statName, "item") == 0 || hxStr::CompareNoCase(statName, "icon") == 0 ||
        hxStr::CompareNoCase(statName, "name") == 0) {
        return false;
    }
    gameLocal.Warning("Unknown stat '%s' added to player's inventory", statName);
    return false;
}
