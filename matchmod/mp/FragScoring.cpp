// The match's count of kills, and the game log's integer counters.
#include "matchmod/mp/MultiplayerGame.h"

#include "matchmod/player/Player.h"

#include <algorithm>
#include <cstdint>

namespace {

// The player's client slot, -1 for none or a player without one.
int ClientSlot(const hxPlayer* player) {
    if (player == nullptr || player->entityNumber < 0 || player->entityNumber >= MAX_CLIENTS) return -1;
    return player->entityNumber;
}

int32_t Saturated(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

void hxMultiplayerGame::CountFrag(hxPlayer* victim, hxPlayer* killer, int method) {
    const int victimSlot = ClientSlot(victim);
    const int killerSlot = ClientSlot(killer);
    // A method outside the table counts as a death of no known weapon.
    if (method < 0 || method >= FRAG_METHODS) method = 16;
    lastFrag.victim = victimSlot;
    lastFrag.killer = killer != nullptr && killer != victim ? killerSlot : -1;
    lastFrag.method = method;
    if (victimSlot >= 0) deaths[victimSlot] = Saturated(int64_t(deaths[victimSlot]) + 1);
    if (killerSlot >= 0 && killer != victim) {
        frags[killerSlot] = Saturated(int64_t(frags[killerSlot]) + 1);
        fragsByMethod[killerSlot][method] = Saturated(int64_t(fragsByMethod[killerSlot][method]) + 1);
    } else if (victimSlot >= 0) {
        suicides[victimSlot] = Saturated(int64_t(suicides[victimSlot]) + 1);
    }
}

void hxMultiplayerGame::ResetFrags() {
    for (int client = 0; client < MAX_CLIENTS; client++) {
        frags[client] = 0;
        deaths[client] = 0;
        suicides[client] = 0;
        for (int32_t& count : fragsByMethod[client]) count = 0;
    }
    lastFrag = FragRecord{};
}
