#include "matchmod/StatManager.h"

wzStatManager statManagerLocal;

#include "matchmod/Player.h"

#include <algorithm>

void wzStatManager::WeaponFired(const hxPlayer* player, int weapon, int shots) {
    if (player == nullptr || weapon < 0 || weapon >= STAT_WEAPONS) return;
    const int client = player->entityNumber;
    if (client < 0 || client >= STAT_CLIENTS) return;
    int32_t& fired = playerStats[client].weaponShots[weapon];
    fired = int32_t(std::clamp<int64_t>(int64_t(fired) + shots, INT32_MIN, INT32_MAX));
}
