// The inventory's stat table: hxInventory::Give over every stat name it knows, in a match, timed
// in one run next to a std::unordered_map<std::string, handler> dispatch over the same names whose
// handlers do the same work with the same lookups (the aim is at most 1.5 map dispatch times).
#include "bench/support/DressedGame.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>

namespace {

struct Stat {
    const char* name;
    const char* value;
};

// The table's stat kinds, each once, as pickups and the console send them.
constexpr Stat STATS[] = {
    {"ammo_shells", "5"}, {"start_ammo_shells", "50"}, {"armor", "25"},  {"health", "25"},
    {"inclip_weapon_shotgun", "8"}, {"quad", "30"},    {"regen", "30"}, {"haste", "30"},
    {"ammoregen", "1"},   {"weapon", "weapon_shotgun"}, {"item", ""},
};

// The peer: the same names looked up in a hash map, each handler doing the table's work on the
// same player with the same lookups (ammunition type and limit, weapon slot and definition,
// user info), so that the two differ in how they find the stat.
using Handler = std::function<bool(hxPlayer&, const char* stat, const char* value)>;
std::unordered_map<std::string, Handler> PeerTable() {
    std::unordered_map<std::string, Handler> table;
    table["ammo_shells"] = [](hxPlayer& player, const char* stat, const char* value) {
        hxInventory& inv = player.inventory;
        const int type = wzWeapon::AmmoTypeForName(stat);
        const int maxAmmo = hxInventory::MaxAmmo(player.spawnArgs, stat);
        if (inv.ammo[type] >= maxAmmo) return false;
        inv.ammo[type] = std::min(maxAmmo, inv.ammo[type] + std::atoi(value));
        return true;
    };
    table["start_ammo_shells"] = [](hxPlayer& player, const char* stat, const char* value) {
        hxInventory& inv = player.inventory;
        const int type = wzWeapon::AmmoTypeForName(stat + 6);
        const int maxAmmo = hxInventory::MaxAmmo(player.spawnArgs, stat + 6);
        const int amount = std::atoi(value);
        inv.ammo[type] = std::min(maxAmmo, inv.ammo[type] + (inv.ammo[type] < amount ? amount - inv.ammo[type] : 1));
        return true;
    };
    table["armor"] = [](hxPlayer& player, const char*, const char*) {
        return player.inventory.armor < 2 * player.inventory.maxArmor;
    };
    table["health"] = [](hxPlayer& player, const char*, const char*) { return player.health < player.inventory.maxHealth; };
    table["inclip_weapon_shotgun"] = [](hxPlayer& player, const char* stat, const char* value) {
        const int slot = player.SlotForWeaponDef(stat + 7);
        if (slot >= 0) player.inventory.clip[slot] = std::atoi(value);
        return true;
    };
    for (const auto& [name, kind] : {std::pair{"quad", 0}, {"regen", 2}, {"haste", 1}}) {
        table[name] = [kind = kind](hxPlayer& player, const char*, const char* value) {
            player.inventory.powerups |= 1 << kind;
            player.inventory.powerupEndTime[kind] = gameLocal.gameTime + int(1000.0f * float(std::atof(value)));
            return true;
        };
    }
    table["ammoregen"] = [](hxPlayer& player, const char*, const char*) {
        player.inventory.powerups |= 1 << 7;
        player.inventory.powerupEndTime[7] = -1;
        return true;
    };
    table["weapon"] = [](hxPlayer& player, const char*, const char* value) {
        const int slot = player.SlotForWeaponDef(value);
        if (slot < 0) return false;
        const hxDict* info = player.UserInfo();
        const bool autoSwitch = info != nullptr && info->GetInt("ui_autoSwitch") != 0;
        const hxDict* def = gameLocal.FindEntityDefDict(value, false);
        const bool carried = (player.inventory.weapons & (1 << slot)) != 0;
        if (carried && (gameLocal.IsWeaponsStayOn() || def == nullptr || def->GetInt("ammoRequired") == 0)) return false;
        if (autoSwitch) player.idealWeapon = slot;
        player.inventory.weapons |= 1 << slot;
        return true;
    };
    table["item"] = [](hxPlayer&, const char*, const char*) { return false; };
    return table;
}

void BM_InventoryGiveDispatch(benchmark::State& state) {
    DressedGame game;
    game.decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}});
    game.decls.DefineEntity("weapon_shotgun", {{"ammoType", "ammo_shells"}, {"ammoRequired", "1"}});
    gameLocal.isMultiplayer = true;
    gameLocal.gameTime = 1000;
    hxPlayer* player = new hxPlayer;
    player->entityNumber = 0;
    player->spawnArgs.Set("def_weapon1", "weapon_shotgun");
    player->spawnArgs.Set("max_ammo_shells", "100");
    player->inventory.maxArmor = 100;
    player->inventory.maxHealth = 100;
    const std::unordered_map<std::string, Handler> peer = PeerTable();

    using Clock = std::chrono::steady_clock;
    double giveSeconds = 0.0;
    double peerSeconds = 0.0;
    int64_t given = 0;
    constexpr int ROUNDS = 64;
    for (auto _ : state) {
        player->inventory.ammo[1] = 0;
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < ROUNDS; r++) {
            for (const Stat& stat : STATS) {
                given += player->inventory.Give(player, player->spawnArgs, stat.name, stat.value, nullptr, false,
                                                false, false);
            }
        }
        const Clock::time_point gave = Clock::now();
        player->inventory.ammo[1] = 0;
        for (int r = 0; r < ROUNDS; r++) {
            for (const Stat& stat : STATS) {
                const auto found = peer.find(stat.name);
                given += found != peer.end() && found->second(*player, stat.name, stat.value);
            }
        }
        const Clock::time_point dispatched = Clock::now();
        benchmark::DoNotOptimize(given);
        giveSeconds += std::chrono::duration<double>(gave - start).count();
        peerSeconds += std::chrono::duration<double>(dispatched - gave).count();
    }
    const double gives = double(state.iterations()) * ROUNDS * double(std::size(STATS));
    state.counters["give_ns"] = giveSeconds * 1e9 / gives;
    state.counters["unordered_map_ns"] = peerSeconds * 1e9 / gives;
    // The table's dispatch in map dispatch times (the aim is at most 1.5).
    state.counters["ratio"] = peerSeconds > 0.0 ? giveSeconds / peerSeconds : 0.0;
    delete player;
    gameLocal.isMultiplayer = false;
}
BENCHMARK(BM_InventoryGiveDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace
