// The player's operations on its inventory that need the player: carried items, weapon slots
// by definition name, weapon modifications, secret areas, level triggers, the current weapon's
// name for scripts, giving (the player's front door), removing weapons and the ammunition events.
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// "def_weapon%d" of a slot; an empty string when the key is missing.
const char* WeaponKeyOf(const hxDict& args, int slot) {
    char key[32];
    std::snprintf(key, sizeof(key), "def_weapon%d", slot);
    return args.GetString(key);
}
}  // namespace

// The inventory appends its own copy of the dictionary, so the caller keeps ownership of the one
// passed in. There is no check for duplicates: the same item given twice is carried twice.
bool hxPlayer::GiveInventoryItem(const hxDict* itemArgs) {
    if (gameLocal.isMultiplayer && spectating) return false;
    if (itemArgs == nullptr) return false;
    inventory.items.Append(new hxDict(*itemArgs));
    if (hud != nullptr) {
        hud->SetStateText("itemtext", common->GetLocalizedString(itemArgs->GetString("inv_name")));
        hud->SetStateText("itemicon", itemArgs->GetString("inv_icon"));
        hud->ForwardNamedEvent("itemPickup");
    }
    return true;
}

// Returns the inventory's own entry, which stays valid until RemoveInventoryItem deletes it. Case
// is ignored and the earliest match wins. An item without a name is not found, even when the empty
// string is asked for.
const hxDict* hxPlayer::FindInventoryItem(const char* itemName) const {
    if (itemName == nullptr) return nullptr;
    for (int i = 0; i < inventory.items.Num(); i++) {
        const char* name = inventory.items[i]->GetString("inv_name");
        if (name[0] != '\0' && hxStr::CompareNoCase(name, itemName) == 0) return inventory.items[i];
    }
    return nullptr;
}

// Matches by pointer, not by content, so pass what FindInventoryItem returned; a copy of the
// dictionary removes nothing. The entry is deleted here, and the caller's pointer must not be used
// afterwards.
void hxPlayer::RemoveInventoryItem(const hxDict* item) {
    for (int i = 0; i < inventory.items.Num(); i++) {
        if (inventory.items[i] != item) continue;
        delete inventory.items[i];
        inventory.items.RemoveIndex(i);
        return;
    }
}

// Finds carried weapons only: bit i of inventory.weapons stands for slot i, and slots with a clear
// bit are passed over. The name must match in case too.
int hxPlayer::SlotForWeapon(const char* weaponDefName) const {
    if (weaponDefName == nullptr) return -1;
    for (int i = 0; i < MAX_WEAPONS; i++) {
        if ((inventory.weapons & (1 << i)) == 0) continue;
        if (std::strcmp(WeaponKeyOf(spawnArgs, i), weaponDefName) == 0) return i;
    }
    return -1;
}

// Unlike SlotForWeapon this ignores what is carried, so it also gives the slot of a weapon the
// player is about to receive.
int hxPlayer::SlotForWeaponDef(const char* weaponDefName) const {
    if (weaponDefName == nullptr) return -1;
    for (int i = 0; i < MAX_WEAPONS; i++) {
        if (std::strcmp(WeaponKeyOf(spawnArgs, i), weaponDefName) == 0) return i;
    }
    return -1;
}

// The definition is looked up once per slot and then served from weaponDefCache, which
// CacheWeapons fills as well.
const hxDecl* hxPlayer::WeaponDefForIndex(int weaponIndex) {
    if (weaponIndex < 0 || weaponIndex >= MAX_WEAPONS) return nullptr;
    if (weaponDefCache[weaponIndex] != nullptr) return weaponDefCache[weaponIndex];
    const char* name = WeaponKeyOf(spawnArgs, weaponIndex);
    if (name[0] == '\0') return nullptr;
    weaponDefCache[weaponIndex] = gameLocal.FindEntityDef(name, false);
    // A slot without a name quietly yields null above; a name that leads to no definition is an
    // error.
    if (weaponDefCache[weaponIndex] == nullptr) gameLocal.Error("Could not find weapon definition '%s'", name);
    return weaponDefCache[weaponIndex];
}

// Bits are added to those already set and none are cleared. An index out of range changes no
// modifications, yet the weapon in hand is still set up again and the result is still true.
bool hxPlayer::GiveWeaponMods(int weaponIndex, int bits) {
    if (weaponIndex >= 0 && weaponIndex < MAX_WEAPONS) inventory.weaponMods[weaponIndex] |= bits;
    // The weapon is set up again, modifications and all, on the next frame.
    currentWeapon = -1;
    return true;
}

// The index is passed by value before currentWeapon becomes -1. A second call before a weapon is
// current again therefore passes -1 and adds nothing.
bool hxPlayer::GiveWeaponModsToCurrent(int bits) { return GiveWeaponMods(currentWeapon, bits); }

// Only records the pair; Event_LevelTrigger later compares the level name with the running map.
// Equal pairs are kept, and each one fires.
void hxPlayer::AddLevelTrigger(const char* levelName, const char* triggerName) {
    if (levelName == nullptr || levelName[0] == '\0' || triggerName == nullptr || triggerName[0] == '\0') return;
    hxLevelTriggerInfo trigger;
    trigger.levelName = levelName;
    trigger.triggerName = triggerName;
    inventory.levelTriggers.Append(trigger);
}

// Gives the empty string while no weapon is current, which includes the time after a modification
// has set currentWeapon to -1.
const char* hxPlayer::CurrentWeaponDefName() const {
    if (currentWeapon < 0 || currentWeapon >= MAX_WEAPONS) return "";
    return WeaponKeyOf(spawnArgs, currentWeapon);
}

void hxPlayer::Event_GetCurrentWeapon() { hxThread::ReturnString(CurrentWeaponDefName()); }

// =============================================================================================
// Giving
// =============================================================================================

namespace {

// The leading decimal number of the text (0 for other text), held within the int range.
int64_t LeadingNumber(const char* text) {
    return text != nullptr ? std::clamp<long long>(std::strtoll(text, nullptr, 10), INT32_MIN, INT32_MAX) : 0;
}

// The sum arrives in 64 bits, so it cannot wrap before it is capped: 95 + 25 under a limit of 100
// gives 100.
int32_t Limited(int64_t value, int64_t limit) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, limit)); }

// Calls the step for each name of a comma-separated list.
template <typename F>
void ForEachListed(const char* list, F step) {
    // Empty pieces are passed on too: "a,,b" makes three calls, the second with an empty name, and
    // a null or empty list makes one call with an empty name.
    const char* rest = list != nullptr ? list : "";
    for (;;) {
        const char* comma = std::strchr(rest, ',');
        hxStr name;
        name.AppendCounted(rest, comma != nullptr ? int32_t(comma - rest) : int32_t(std::strlen(rest)));
        step(name.Text());
        if (comma == nullptr) return;
        rest = comma + 1;
    }
}

}  // namespace

// Handles health, armor, air and weapon modifications itself and hands every other name to the
// inventory. False means that nothing was taken, for instance because the value is already at its
// limit, and GiveItem builds its own result from that.
bool hxPlayer::Give(const char* statName, const char* value, bool dropped) {
    if (statName == nullptr) return false;
    if (HasStateBit(PLAYER_STATEBIT_DEAD)) return false;
    // No return here: the vehicle is offered the value first, and the player is then served as
    // usual.
    if (vehicleSeat.IsInVehicle()) vehicleSeat.GiveToVehicle(statName, value);

    // The limits depend on powerups and game mode. With a maximum armor of 100, multiplayer allows
    // 200, the guard powerup there 100, and scout 0, so that armor is refused altogether.
    int64_t healthLimit = inventory.maxHealth;
    int64_t armorLimit = inventory.maxArmor;
    if (PowerupActive(POWERUP_KIND_GUARD)) {
        healthLimit /= 2;
        armorLimit /= 2;
    }
    if (PowerupActive(POWERUP_KIND_SCOUT)) armorLimit = 0;
    if (gameLocal.isMultiplayer) armorLimit *= 2;
    const int now = gameLocal.gameTime;

    if (hxStr::CompareNoCase(statName, "health") == 0) {
        // Health may already stand above this limit through bonushealth. Without this test the cap
        // below would pull it down, from 150 to 100 for a limit of 100.
        if (health >= healthLimit) return false;
        const int64_t amount = LeadingNumber(value);
        if (amount != 0) health = Limited(int64_t(health) + amount, healthLimit);
        return true;
    }
    if (hxStr::CompareNoCase(statName, "bonushealth") == 0) {
        if (health >= 2 * healthLimit) return false;
        const int64_t amount = LeadingNumber(value);
        // Bonus health may go to twice the limit: with a limit of 100, 180 + 50 ends at 200.
        if (amount != 0) health = Limited(int64_t(health) + amount, 2 * healthLimit);
        nextHealthPulse = now + 1000;
        return true;
    }
    if (hxStr::CompareNoCase(statName, "armor") == 0) {
        if (inventory.armor >= armorLimit) return false;
        inventory.armor = Limited(int64_t(inventory.armor) + LeadingNumber(value), armorLimit);
        nextArmorPulse = now + 1000;
        return true;
    }
    if (hxStr::CompareNoCase(statName, "air") == 0) {
        const int maxAir = pm_air.IntegerValue();
        if (airLeft >= maxAir) return false;
        // The value is a percentage of the maximum and not an amount: with a maximum of 1000, "25"
        // adds 250.
        const double air = double(airLeft) + std::atof(value != nullptr ? value : "") / 100.0 * double(maxAir);
        // Not a number leaves the air as it was; the sum is held within the int range first.
        const double limited = std::isnan(air) ? double(airLeft) : std::clamp(air, double(INT32_MIN), double(maxAir));
        airLeft = int(std::trunc(limited));
        return true;
    }
    if (hxStr::CompareNoCase(statName, "weaponmod") == 0) {
        if (value != nullptr && hxStr::CompareNoCase(value, "all") == 0) {
            for (int i = 0; i < MAX_WEAPONS; i++) {
                // -1 has all bits set, so each carried weapon gets every modification; weapons not
                // carried are left alone.
                if ((inventory.weapons & (1 << i)) != 0) inventory.weaponMods[i] = -1;
            }
            // The weapon in hand is made again with its modifications.
            currentWeapon = -1;
            return true;
        }
        ForEachListed(value, [this](const char* name) { GiveWeaponMod(name); });
        return true;
    }
    // The address of idealWeapon goes along, so the inventory can change which weapon the player
    // wants to raise.
    return inventory.Give(this, spawnArgs, statName, value, &idealWeapon, true, dropped, false);
}

// Resolves the name in steps: the modification's definition names a weapon class, the class gives
// the slot, and the place in that weapon's def_mod list gives the bit.
void hxPlayer::GiveWeaponMod(const char* modName) {
    const char* name = modName != nullptr ? modName : "";
    const hxDict* modDef = gameLocal.FindEntityDefDict(name, false);
    if (modDef == nullptr) {
        gameLocal.Warning("Invalid weapon modification def specified '%s'", name);
        return;
    }
    const char* weaponClass = modDef->GetString("weapon");
    const hxDict* weaponDef = gameLocal.FindEntityDefDict(weaponClass, false);
    if (weaponDef == nullptr) {
        gameLocal.Warning("Invalid weapon classname '%s' specified on weapon modification '%s'", weaponClass, name);
        return;
    }
    int slot = -1;
    for (int i = 0; i < MAX_WEAPONS && slot < 0; i++) {
        // Goes by definition alone, whether or not the weapon is carried.
        if (std::strcmp(WeaponKeyOf(spawnArgs, i), weaponClass) == 0) slot = i;
    }
    // A weapon that is none of the player's slots has no modification bits to set.
    if (slot < 0) return;
    char key[32];
    for (int m = 1; m <= 4; m++) {
        std::snprintf(key, sizeof(key), "def_mod%d", m);
        const char* listed = weaponDef->GetString(key);
        // The list may have no gaps: the first empty def_mod key ends the search.
        if (listed[0] == '\0') return;
        if (hxStr::CompareNoCase(listed, name) != 0) continue;
        // Keys count from 1 and bits from 0, so def_mod3 sets 1 << 2 = 4.
        const int bit = 1 << (m - 1);
        // Leaving here for a modification already owned spares the weapon in hand a needless new
        // setup.
        if ((inventory.weaponMods[slot] & bit) != 0) return;
        inventory.weaponMods[slot] |= bit;
        if (slot == currentWeapon) currentWeapon = -1;
        return;
    }
}

// =============================================================================================
// Removing
// =============================================================================================

int hxPlayer::RemoveWeaponByIndex(const char* weaponClass, int weaponIndex) {
    // An index of -1 means search by class name; otherwise the index decides and weaponClass is
    // ignored. The result is the ammunition type of the removed weapon, or 0 if it has none.
    int slot = -1;
    hxStr className;
    if (weaponIndex == -1) {
        className = weaponClass != nullptr ? weaponClass : "";
        for (int i = 0; i < MAX_WEAPONS && slot < 0; i++) {
            if (hxStr::CompareNoCase(WeaponKeyOf(spawnArgs, i), className.Text()) == 0) slot = i;
        }
    } else if (weaponIndex >= 0 && weaponIndex < MAX_WEAPONS) {
        slot = weaponIndex;
        className = WeaponKeyOf(spawnArgs, slot);
    }
    if (slot < 0) {
        gameLocal.Error("Unknown weapon '%s'", className.Text());
        return 0;
    }
    inventory.weapons &= ~(1 << slot);
    // An unknown definition is the game's error and names no ammunition. A weapon without
    // ammunition names none either; the type lookup would call that an unknown type.
    const char* ammoName = inventory.AmmoTypeForWeaponDef(className.Text());
    const int type = ammoName[0] != '\0' ? wzWeapon::AmmoTypeForName(ammoName) : 0;
    if (type > 0 && type < MAX_AMMO) {
        // Ammunition is pooled by type, so a second weapon that feeds on the same type loses its
        // rounds as well.
        inventory.clip[slot] = -1;
        inventory.ammo[type] = 0;
    }
    inventory.weaponMods[slot] = 0;
    return type;
}

// Takes the name of a spawn key, such as "def_weapon2", and not a weapon class; the class is read
// from that key.
void hxPlayer::RemoveWeapon(const char* keyName) {
    if (keyName == nullptr || keyName[0] == '\0') return;
    RemoveWeaponByIndex(spawnArgs.GetString(keyName), -1);
}

void hxPlayer::CacheWeapons() {
    // Also weeds the inventory: a carried slot whose definition cannot be found loses its bit. If
    // the slot has no name at all this happens without an error.
    for (int i = 0; i < MAX_WEAPONS; i++) {
        if ((inventory.weapons & (1 << i)) == 0) continue;
        const char* weaponClass = WeaponKeyOf(spawnArgs, i);
        if (weaponDefCache[i] == nullptr) {
            if (weaponClass[0] != '\0') weaponDefCache[i] = gameLocal.FindEntityDef(weaponClass, false);
            if (weaponDefCache[i] == nullptr) {
                // Cleared before the error is raised, so the slot is already gone whatever Error
                // does.
                inventory.weapons &= ~(1 << i);
                if (weaponClass[0] != '\0') gameLocal.Error("Could not find weapon definition '%s'", weaponClass);
                continue;
            }
        }
        // Its models, sounds and GUIs are loaded before it is first raised.
        wzWeapon::PrecacheWeaponDef(weaponClass);
    }
}

// =============================================================================================
// Ammunition events
// =============================================================================================

void hxPlayer::Event_RefillAmmo() {
    // Fills the pool of each carried weapon to its maximum. Weapons sharing a type simply set the
    // same value twice.
    for (int i = 0; i < MAX_WEAPONS; i++) {
        if ((inventory.weapons & (1 << i)) == 0 || WeaponKeyOf(spawnArgs, i)[0] == '\0') continue;
        const int type = inventory.AmmoIndexForWeaponIndex(i);
        if (type < 0 || type >= MAX_AMMO) continue;
        inventory.ammo[type] = hxInventory::MaxAmmo(spawnArgs, wzWeapon::AmmoNameForType(type));
    }
}

void hxPlayer::Event_GetAmmoData(const char* ammoName) {
    const int type = wzWeapon::AmmoTypeForName(ammoName);
    // An unknown type counts as 0 rounds instead of reading outside the array.
    const int count = type >= 0 && type < MAX_AMMO ? inventory.ammo[type] : 0;
    const int maxAmmo = hxInventory::MaxAmmo(spawnArgs, ammoName);
    // Returned to the script as count, maximum and fraction: 30 rounds of 120 give (30, 120,
    // 0.25). A maximum of 0 gives fraction 0 and avoids the division.
    const float fraction = maxAmmo != 0 ? float(count) / float(maxAmmo) : 0.0f;
    hxThread::ReturnVector(hxVec3(float(count), float(maxAmmo), fraction));
}
