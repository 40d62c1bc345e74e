// The player's operations on its inventory that need the player: carried items, weapon slots
// by definition name, weapon modifications, secret areas, level triggers, and the current
// weapon's name for scripts.
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/script/Thread.h"

#include <cstdio>
#include <cstring>

namespace {
// "def_weapon%d" of a slot; an empty string when the key is missing.
const char* WeaponKeyOf(const hxDict& args, int slot) {
    // The buffer holds only the key. The returned pointer comes from GetString, so it doesn't
    // point into this stack array.
    char key[32];
    std::snprintf(key, sizeof(key), "def_weapon%d", slot);
    return args.GetString(key);
}
}  // namespace

// Stores its own copy of the item's dictionary, so the list owns what it holds and
// RemoveInventoryItem can delete it. A multiplayer spectator or null arguments add nothing and
// return false; a missing HUD only skips the pickup display.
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

// Returns the first carried item whose "inv_name" matches, ignoring case. Items without a name are
// passed over, so an empty itemName finds nothing. The list keeps ownership: the pointer dangles
// once RemoveInventoryItem has taken that item.
const hxDict* hxPlayer::FindInventoryItem(const char* itemName) const {
    if (itemName == nullptr) return nullptr;
    for (int i = 0; i < inventory.items.Num(); i++) {
        const char* name = inventory.items[i]->GetString("inv_name");
        if (name[0] != '\0' && hxStr::CompareNoCase(name, itemName) == 0) return inventory.items[i];
    }
    return nullptr;
}

// Matches by address, not content: pass a pointer from FindInventoryItem, since the dictionary
// once given to GiveInventoryItem was copied and won't match. The item is freed here, so the
// caller must not use it afterwards.
void hxPlayer::RemoveInventoryItem(const hxDict* item) {
    for (int i = 0; i < inventory.items.Num(); i++) {
        if (inventory.items[i] != item) continue;
        delete inventory.items[i];
        inventory.items.RemoveIndex(i);
        return;
    }
}

// Looks only at owned weapons, where bit i of inventory.weapons stands for slot i: a mask of 5
// checks slots 0 and 2. The name comparison is case-sensitive.
int hxPlayer::SlotForWeapon(const char* weaponDefName) const {
    if (weaponDefName == nullptr) return -1;
    for (int i = 0; i < MAX_WEAPONS; i++) {
        if ((inventory.weapons & (1 << i)) == 0) continue;
        if (std::strcmp(WeaponKeyOf(spawnArgs, i), weaponDefName) == 0) return i;
    }
    return -1;
}

// Unlike SlotForWeapon, ignores ownership, so it also finds the slot of a weapon the player
// doesn't carry yet.
int hxPlayer::SlotForWeaponDef(const char* weaponDefName) const {
    if (weaponDefName == nullptr) return -1;
    for (int i = 0; i < MAX_WEAPONS; i++) {
        if (std::strcmp(WeaponKeyOf(spawnArgs, i), weaponDefName) == 0) return i;
    }
    return -1;
}

// Looks a definition up on first use and keeps it in weaponDefCache. A slot out of range or
// without a key quietly gives null; a key naming an unknown definition is reported as an error.
const hxDecl* hxPlayer::WeaponDefForIndex(int weaponIndex) {
    if (weaponIndex < 0 || weaponIndex >= MAX_WEAPONS) return nullptr;
    if (weaponDefCache[weaponIndex] != nullptr) return weaponDefCache[weaponIndex];
    const char* name = WeaponKeyOf(spawnArgs, weaponIndex);
    if (name[0] == '\0') return nullptr;
    weaponDefCache[weaponIndex] = gameLocal.FindEntityDef(name, false);
    if (weaponDefCache[weaponIndex] == nullptr) gameLocal.Error("Could not find weapon definition '%s'", name);
    return weaponDefCache[weaponIndex];
}

// Bits are OR-ed in, so earlier modifications stay and giving the same one twice changes nothing.
bool hxPlayer::GiveWeaponMods(int weaponIndex, int bits) {
    if (weaponIndex >= 0 && weaponIndex < MAX_WEAPONS) inventory.weaponMods[weaponIndex] |= bits;
    // The weapon is set up again, modifications and all, on the next frame.
    currentWeapon = -1;
    return true;
}

bool hxPlayer::GiveWeaponModsToCurrent(int bits) { return GiveWeaponMods(currentWeapon, bits); }

void hxPlayer::AddLevelTrigger(const char* levelName, const char* triggerName) {
    if (levelName == nullptr || levelName[0] == '\0' || triggerName == nullptr || triggerName[0] == '\0') return;
    hxLevelTriggerInfo trigger;
    trigger.levelName = levelName;
    trigger.triggerName = triggerName;
    inventory.levelTriggers.Append(trigger);
}

const char* hxPlayer::CurrentWeaponDefName() const {
    if (currentWeapon < 0 || currentWeapon >= MAX_WEAPONS) return "";
    return WeaponKeyOf(spawnArgs, currentWeapon);
}

void hxPlayer::Event_GetCurrentWeapon() { hxThread::ReturnString(CurrentWeaponDefName()); }
