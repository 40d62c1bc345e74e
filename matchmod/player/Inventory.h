// hxInventory: what one player carries (limits, weapons, ammo, clips, powerups, items, level
// triggers, objectives), its save record and the keys that carry it from one map to the next.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxPlayer;
class hxRestoreGame;
class hxSaveGame;

constexpr int MAX_WEAPONS = 16;
constexpr int MAX_AMMO = 16;
constexpr int MAX_POWERUPS = 16;

// The player's buyCarryOver bits above the kept weapon bits, handed out at the next spawn.
constexpr int BOUGHT_ARMOR_LARGE = 1 << 28;
constexpr int BOUGHT_ARMOR_SMALL = 1 << 29;
constexpr int BOUGHT_AMMO_REFILL = 1 << 30;

struct hxLevelTriggerInfo {
    hxStr levelName;
    hxStr triggerName;
};

struct hxObjectiveInfo {
    hxStr title;
    hxStr text;
    hxStr screenshot;
    int32_t length = 0;   // the objective GUI's "objectiveLength%i"
};

struct hxNamePair {
    hxStr first;
    hxStr second;
};

class hxInventory {
public:
    hxInventory();
    ~hxInventory();
    // One owner per inventory: the items are owned dictionaries.
    hxInventory(const hxInventory&) = delete;
    hxInventory& operator=(const hxInventory&) = delete;

    // The reset values; the items are freed and every list is emptied.
    void Clear();

    // Rounds a weapon slot starts with (cached); -1 when it can not be told.
    int StartingAmmoForWeaponIndex(int weaponIndex);
    // The definition's "ammoType", empty when missing or when the definition is unknown.
    const char* AmmoTypeForWeaponDef(const char* weaponDefName) const;
    // Shots the held ammo gives; -1 for no ammo type, no cost or unlimited ammo.
    int ShotsAvailable(int ammoType, int amount) const;
    bool UseAmmo(int ammoType, int amount);
    static int AmmoTypeForName(const char* ammoName);

    void Save(hxSaveGame* savefile) const;
    // Runs on a freshly constructed inventory.
    void Restore(hxRestoreGame* savefile);

    // No powerup, every end time 0.
    void ClearPowerups();
    // Kind 0-15 (others change nothing) for the duration in ms from now; -1 lasts for ever.
    void GivePowerup(int kind, int durationMsec);

    void WritePersistentInfo(hxDict& dict) const;
    // The keys WritePersistentInfo wrote, back into this inventory; the owner (may be null) takes
    // the dictionary's "weapon" list and starts with no current weapon.
    void ReadPersistentInfo(const hxDict& dict, hxPlayer* owner = nullptr);

    int32_t maxHealth = 0;
    int32_t weapons = 0;
    int32_t powerups = 0;
    int32_t armor = 0;
    int32_t maxArmor = 0;
    int32_t ammo[MAX_AMMO];
    int32_t clip[MAX_WEAPONS];   // -1: not filled yet
    int32_t powerupEndTime[MAX_POWERUPS];
    int32_t weaponMods[MAX_WEAPONS];
    int32_t lastAmmoUseTime = 0;
    // Caches by weapon slot, -1 until looked up; never saved.
    int32_t ammoRegenStep[MAX_WEAPONS];
    int32_t ammoRegenTime[MAX_WEAPONS];
    int32_t ammoIndex[MAX_WEAPONS];
    int32_t startingAmmo[MAX_WEAPONS];
    int32_t spareTime = 0;
    hxList<hxDict*> items;   // owned copies of the picked-up items' spawn arguments
    hxList<hxLevelTriggerInfo> levelTriggers;
    int32_t spareCounters[3];
    hxList<hxNamePair> spareNamePairs;
    // Names the focus GUI sees as integers set to 1; kept with the inventory and emptied by Clear.
    hxList<hxStr> nameLists[3];
    hxList<hxObjectiveInfo> objectives;
    int32_t secretAreasFound = 0;

    // ---- Giving (Inventory.cpp) ------------------------------------------------------------------
    // The stat table of a give: ammunition ("ammo_", "start_ammo_"), the armour and health tests,
    // clips ("inclip_"), powerups, weapons ("weapon" with a comma-separated list of classes).
    // The owner's spawn arguments name its weapon slots and ammunition limits; idealWeapon (may
    // be null) takes a weapon to switch to. A dry run answers without changing anything.
    bool Give(hxPlayer* owner, const hxDict& spawnArgs, const char* statName, const char* value, int* idealWeapon,
              bool updateHud, bool dropped, bool dryRun);
    // The ammunition type and regeneration of a weapon slot of "player_marine", cached; -1 when
    // it can not be told.
    int AmmoIndexForWeaponIndex(int weaponIndex);
    int AmmoRegenStepForWeaponIndex(int weaponIndex);
    int AmmoRegenTimeForWeaponIndex(int weaponIndex);
    // The owner's "max_" key of the ammunition name, 0 when missing.
    static int MaxAmmo(const hxDict& ownerArgs, const char* ammoName);
    // The ammunition type of a weapon definition and, when asked, its rounds per shot.
    int AmmoTypeForWeaponClass(const char* weaponClass, int* ammoRequired) const;
    // Shots of that weapon the held ammunition gives; -1 for no type, no cost or unlimited.
    int ShotsForWeaponClass(const char* weaponClass) const;
    // When the HUD last showed a "newWeapon" notice.
    int32_t lastWeaponNoticeTime = 0;

private:
    void FreeItems();
    // A local game's ammunition give, which leaves room for the clip of a weapon that uses it.
    bool GiveAmmoAroundClip(hxPlayer* owner, const char* ammoName, int type, int maxAmmo, int amount, bool dryRun);
};
