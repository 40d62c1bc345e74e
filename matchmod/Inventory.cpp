// hxInventory: the reset, the ammo lookups, the save record and the persistent-information keys.
#include "matchmod/Inventory.h"

#include "matchmod/GameLocal.h"
#include "matchmod/SaveGame.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Slots and ammo types reach the lookups from outside, so both ends are tested: an index of -1 or
// of exactly MAX_WEAPONS is refused before it can reach an array.
bool ValidSlot(int index) { return index >= 0 && index < MAX_WEAPONS; }
bool ValidAmmoType(int type) { return type >= 0 && type < MAX_AMMO; }

// The smallest records the lists hold in a save: a dictionary's marker and count, two or three
// string lengths.
constexpr int SAVED_DICT_BYTES = 8;
// Two strings give 8 bytes and three give 12, so each string counts as 4 bytes even when empty. A
// stored count of 1000 pairs therefore needs at least 8000 bytes left in the save.
constexpr int SAVED_PAIR_BYTES = 8;
constexpr int SAVED_OBJECTIVE_BYTES = 12;

// Taking the array by reference keeps its size of 64 known here, so a longer key is cut and still
// terminated. The result points into the caller's buffer: the next call with the same buffer
// overwrites it, so each key must be used before another is built. "weapon_mods_%i" with 3 gives
// "weapon_mods_3".
const char* IndexedKey(char (&buffer)[64], const char* format, int index) {
    std::snprintf(buffer, sizeof(buffer), format, index);
    return buffer;
}
}  // namespace

hxInventory::hxInventory() {
    items.SetGranularity(16);
    Clear();
}

hxInventory::~hxInventory() { FreeItems(); }

// The inventory owns the dictionaries behind the pointers in items. They are deleted before the
// list is emptied, since afterwards nothing would reach them. The list ends up empty, so a second
// call does nothing.
void hxInventory::FreeItems() {
    for (int i = 0; i < items.Num(); i++) delete items[i];
    items.Clear();
}

void hxInventory::Clear() {
    maxHealth = 0;
    weapons = 0;
    boughtItems = 0;
    powerups = 0;
    armor = 0;
    maxArmor = 0;
    // Zero means no rounds left. A negative count would not do as a reset value, because
    // ShotsAvailable and UseAmmo read it as unlimited.
    std::fill(std::begin(ammo), std::end(ammo), 0);
    std::fill(std::begin(clip), std::end(clip), -1);
    std::fill(std::begin(powerupEndTime), std::end(powerupEndTime), 0);
    std::fill(std::begin(weaponMods), std::end(weaponMods), 0);
    lastAmmoUseTime = 0;
    std::fill(std::begin(ammoRegenStep), std::end(ammoRegenStep), -1);
    std::fill(std::begin(ammoRegenTime), std::end(ammoRegenTime), -1);
    std::fill(std::begin(ammoIndex), std::end(ammoIndex), -1);
    // Here -1 marks a slot whose starting ammo has not been looked up yet. Filling with 0 would
    // make StartingAmmoForWeaponIndex return 0 without ever reading the weapon's definition.
    std::fill(std::begin(startingAmmo), std::end(startingAmmo), -1);
    spareTime = 0;
    FreeItems();
    levelTriggers.Clear();
    spareCounters[0] = 0;
    spareCounters[1] = 1;
    spareCounters[2] = 0;
    objectives.Clear();
    secretAreasFound = 0;
}

// =============================================================================================
// Ammo
// =============================================================================================

int hxInventory::StartingAmmoForWeaponIndex(int weaponIndex) {
    // Returns -1 for a slot out of range or a definition that can't be found. Otherwise the value
    // is looked up once, through the player's "def_weapon" key to the weapon's own dictionary, and
    // kept in startingAmmo for later calls.
    if (!ValidSlot(weaponIndex)) return -1;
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
    const hxKeyValue* first = weaponDef->MatchPrefix("inv_start_ammo");
    // A weapon that names no starting ammo counts as 1, and that too is kept, so the search is not
    // repeated.
    if (first == nullptr) {
        startingAmmo[weaponIndex] = 1;
        return 1;
    }
    startingAmmo[weaponIndex] = std::atoi(first->Value().Text());
    // Passing the first match continues the search behind it. The prefix also covers longer keys,
    // so two keys that merely begin with "inv_start_ammo" count as multiple entries.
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
    // -1 stands for no limit: ammo type 0, a use that costs nothing, or a negative count. The
    // amount of 0 has to be caught here, before the division below.
    if (ammoType == 0 || amount == 0 || ammo[ammoType] < 0) return -1;
    // Integer division drops the rest that is too small for a shot: 7 rounds at 2 a shot give 3.
    return ammo[ammoType] / amount;
}

bool hxInventory::UseAmmo(int ammoType, int amount) {
    // False means the shot can't be paid for, and nothing has changed then. True means it may go
    // ahead, whether or not any rounds were taken.
    if (!ValidAmmoType(ammoType)) return false;
    int32_t& held = ammo[ammoType];
    // No division by an amount of 0: such a use always goes through.
    if (ammoType != 0 && amount != 0) {
        if (held < 0) return true;
        // A quotient of 0 means less than one full use is held. With 1 round and an amount of 2
        // the use fails and the round stays; with 5 rounds it passes and 3 remain.
        if (held / amount == 0) return false;
    }
    // An unlimited count is left as it is, and lastAmmoUseTime moves only when a count is charged.
    if (held >= 0) {
        // The subtraction is done in 64 bits and clamped, because the difference of two ints may
        // not fit in an int.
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
    // The values carry no names in the save, so their order is the format. Restore reads the same
    // fields in the same order and widths; a field added, dropped or moved here has to change
    // there too.
    savefile->WriteInt(maxHealth);
    savefile->WriteInt(weapons);
    savefile->WriteInt(powerups);
    savefile->WriteInt(armor);
    savefile->WriteInt(maxArmor);
    for (const int32_t count : ammo) savefile->WriteInt(count);
    // Clip and mods alternate slot by slot rather than forming two blocks, and Restore's loop
    // depends on that.
    for (int i = 0; i < MAX_WEAPONS; i++) {
        savefile->WriteInt(clip[i]);
        savefile->WriteInt(weaponMods[i]);
    }
    for (const int32_t time : powerupEndTime) savefile->WriteInt(time);
    savefile->WriteInt(lastAmmoUseTime);
    savefile->WriteInt(spareTime);

    // Each list is written as its length followed by its entries, so that Restore knows how many
    // to read.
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
    for (int i = 0; i < objectives.Num(); i++) {
        savefile->WriteString(objectives[i].screenshot.Text());
        savefile->WriteString(objectives[i].text.Text());
        savefile->WriteString(objectives[i].title.Text());
    }

    savefile->WriteInt(secretAreasFound);
    // Closes the record with a mark that Restore reads back last, which ties the two orders
    // together.
    savefile->WriteSyncId();
}

void hxInventory::Restore(hxRestoreGame* savefile) {
    // Mirrors Save field by field. The lists are only appended to and never emptied here, so
    // entries already present would stay in front of the restored ones.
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
    // The loop also stops at the first failed read, so a damaged save does not go on adding
    // entries up to the stored count.
    for (int i = 0; i < count && !savefile->Failed(); i++) {
        // Held until read whole: a damaged dictionary throws out of the reader.
        auto item = std::make_unique<hxDict>();
        savefile->ReadDict(item.get());
        // release() hands the dictionary to the list, and from then on FreeItems is what deletes
        // it.
        items.Append(item.release());
    }
    // After a failure the position in the save can't be relied on, so the remaining fields keep
    // the values they had. The same test follows each of the other lists.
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
    dict.SetInt("armor", armor);
    // Ammo is stored under the name of its type. A type without a name is skipped here and in
    // ReadPersistentInfo, which leaves that type's count unchanged.
    for (int type = 0; type < MAX_AMMO; type++) {
        const char* name = wzWeapon::AmmoNameForType(type);
        if (name != nullptr && name[0] != '\0') dict.SetInt(name, ammo[type]);
    }
    // Counts the items that put at least one key into the dictionary, not the position in the
    // list. Of three items whose second has no "inv_" key, the first and third become "item_0 "
    // and "item_1 ", and "items" is 2, so the numbers have no gaps.
    int written = 0;
    for (int i = 0; i < items.Num(); i++) {
        bool any = false;
        char prefix[64];
        // The space at the end is part of the prefix. Without it a search for "item_1" would also
        // match the keys of "item_10".
        std::snprintf(prefix, sizeof(prefix), "item_%i ", written);
        for (const hxKeyValue* pair = items[i]->MatchPrefix("inv_"); pair != nullptr;
             pair = items[i]->MatchPrefix("inv_", pair)) {
            // The joined key is a temporary string that lives until the end of this statement,
            // long enough for the call to Set.
            dict.Set((prefix + pair->Key()).Text(), pair->Value().Text());
            any = true;
        }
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

void hxInventory::ReadPersistentInfo(const hxDict& dict) {
    char key[64];
    // A missing key reads as 0, so an empty dictionary clears armor, named ammo, weapons and mods.
    // Health, clips and powerups are not part of this information and keep their values.
    armor = dict.GetInt("armor", "0");
    for (int type = 0; type < MAX_AMMO; type++) {
        const char* name = wzWeapon::AmmoNameForType(type);
        if (name != nullptr && name[0] != '\0') ammo[type] = dict.GetInt(name, "0");
    }
    // The counts come from outside this inventory: no more entries than the dictionary has keys.
    FreeItems();
    // With 40 keys in the dictionary, an "items" value of 1000000 is cut to 40 rounds of the loop.
    // A negative value gives none.
    const int itemCount = std::min(dict.GetInt("items", "0"), dict.Count());
    for (int n = 0; n < itemCount; n++) {
        char prefix[64];
        std::snprintf(prefix, sizeof(prefix), "item_%i ", n);
        const size_t prefixLength = std::strlen(prefix);
        hxDict* item = new hxDict();
        for (const hxKeyValue* pair = dict.MatchPrefix(prefix); pair != nullptr; pair = dict.MatchPrefix(prefix, pair)) {
            // Moving the key pointer past the prefix restores the item's own key: "item_0
            // inv_name" skips 7 characters and becomes "inv_name".
            item->Set(pair->Key().Text() + prefixLength, pair->Value().Text());
        }
        // A number with no keys behind it yields an empty dictionary, which is deleted at once
        // instead of being kept as an item without content.
        if (item->Count() > 0) {
            items.Append(item);
        } else {
            delete item;
        }
    }
    weapons = dict.GetInt("weapon_bits", "0");
    for (int i = 0; i < MAX_WEAPONS; i++) weaponMods[i] = dict.GetInt(IndexedKey(key, "weapon_mods_%i", i), "0");
    levelTriggers.Clear();
    const int triggerCount = std::min(dict.GetInt("levelTriggers", "0"), dict.Count());
    for (int i = 0; i < triggerCount; i++) {
        hxLevelTriggerInfo trigger;
        trigger.levelName = dict.GetString(IndexedKey(key, "levelTrigger_Level_%i", i));
        trigger.triggerName = dict.GetString(IndexedKey(key, "levelTrigger_Trigger_%i", i));
        // A trigger counts only with both its level and its name. An incomplete pair is dropped
        // and the later ones move up.
        if (trigger.levelName.Length() > 0 && trigger.triggerName.Length() > 0) levelTriggers.Append(trigger);
    }
}

void hxInventory::ClearPowerups() {
    // The bits and the end times describe the same powerups, so both are reset together.
    powerups = 0;
    std::fill(std::begin(powerupEndTime), std::end(powerupEndTime), 0);
}

void hxInventory::GivePowerup(int kind, int durationMsec) {
    if (kind < 0 || kind >= MAX_POWERUPS) return;
    // Sets the kind's bit and leaves the others alone. Kind 2 adds the value 4; for 30000 ms at
    // game time 5000 its end time becomes 35000. Giving the same kind again replaces the end time
    // rather than adding to it.
    powerups |= int32_t(1u << kind);
    // In 64 bits: a long duration late in a map must not wrap the end time.
    const int64_t end = int64_t(gameLocal.gameTime) + durationMsec;
    // A duration of -1 is stored as it is and marks a powerup without an end. An end past the int
    // range is held at INT32_MAX.
    powerupEndTime[kind] = durationMsec == -1 ? -1 : int32_t(std::min<int64_t>(end, INT32_MAX));
}
