/*
 * Keeps the running counts of a match in one global manager, with a record for each client slot
 * found by entity number. Reports of shots and damage are checked for null and for slot range
 * before they touch a record, then added with a cap. Damage and flag drops also raise match-wide
 * counts and note the game time.
 */
#include "matchmod/StatManager.h"

#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <algorithm>

wzStatManager statManagerLocal;

namespace {

// Adds in 64 bits and clamps, so a full counter stays at its limit: 2147483640 plus 100 gives
// 2147483647, not a negative count.
int32_t AddSaturated(int32_t value, int32_t delta) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(value) + delta, INT32_MIN, INT32_MAX));
}

bool InStatRange(const hxEntity* entity) {
    return entity != nullptr && entity->entityNumber >= 0 && entity->entityNumber < STAT_CLIENTS;
}

}  // namespace

void wzStatManager::WeaponFired(const hxPlayer* player, int weapon, int shots) {
    if (player == nullptr || weapon < 0 || weapon >= STAT_WEAPONS) return;
    const int client = player->entityNumber;
    if (client < 0 || client >= STAT_CLIENTS) return;
    int32_t& fired = playerStats[client].weaponShots[weapon];
    fired = AddSaturated(fired, shots);
}

void wzStatManager::DamageDealt(hxEntity* attacker, hxPlayer* victim, int, int damage) {
    if (attacker == nullptr || victim == nullptr || attacker == victim || !attacker->IsType(hxPlayer::Type)) return;
    const hxPlayer* player = static_cast<const hxPlayer*>(attacker);
    // The cast above rests on the IsType test before it. Outside a multiplayer team game the team
    // is ignored, so equal team numbers still count there.
    if (gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType) && player->team == victim->team) {
        return;
    }
    // Both slots are checked before the first write, so a hit is recorded for both sides or not at
    // all.
    if (!InStatRange(attacker) || !InStatRange(victim)) return;
    damageRecords = AddSaturated(damageRecords, 1);
    lastDamageTime = gameLocal.gameTime;
    playerStats[attacker->entityNumber].damageGiven = AddSaturated(playerStats[attacker->entityNumber].damageGiven, damage);
    playerStats[victim->entityNumber].damageTaken = AddSaturated(playerStats[victim->entityNumber].damageTaken, damage);
}

void wzStatManager::FlagDrop(hxPlayer* victim, hxEntity*) {
    if (victim == nullptr) return;
    flagDrops = AddSaturated(flagDrops, 1);
    lastFlagDropTime = gameLocal.gameTime;
}
