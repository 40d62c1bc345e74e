// The player's persistent information: the keys that carry its inventory, health and weapon
// from one map to the next, and their reader.
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

void hxPlayer::SavePersistentInfo() {
    // Entity number 4095 has no client and so no dictionary.
    if (entityNumber < 0 || entityNumber >= MAX_CLIENTS) return;
    hxDict& info = gameLocal.persistentInfo[entityNumber];
    info.Clear();
    inventory.WritePersistentInfo(info);
    info.SetInt("health", health);
    info.SetInt("current_weapon", currentWeapon);
}

void hxPlayer::RestorePersistentInfo(const hxDict& info) {
    inventory.ReadPersistentInfo(info);
    health = info.GetInt("health", "100");
    const int weaponSlot = info.GetInt("current_weapon", "-1");
    currentWeapon = weaponSlot >= 0 && weaponSlot < MAX_WEAPONS ? weaponSlot : -1;
}
