// Arbitrary gives to a player: NUL-separated stat and value texts, each handed to the player's
// front door and to the inventory's stat table (plain and dry run), in a local game or a match
// as the first byte says. Whatever the texts, the counts stay where the gives may put them: the
// dry run changes nothing, and the player is deleted cleanly at the end.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The limit counts stat and value pairs, not texts: the loop tests i / 2, so texts 0 to 63 can be
// given and later ones are split but ignored.
constexpr int MAX_GIVES = 32;

// The definitions mix plain values with awkward ones: an empty ammo type, a negative clip size,
// and a def_mod2 naming an entity that is not defined here.
void DefineWorld() {
    hxEntityDefDeclManager& decls = FuzzDecls();
    decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_cells", "3"}});
    decls.DefineEntity("player_marine", {{"def_weapon0", "weapon_fists"},
                                         {"def_weapon1", "weapon_shotgun"},
                                         {"def_weapon2", "weapon_cellgun"}});
    decls.DefineEntity("weapon_fists", {{"ammoType", ""}});
    decls.DefineEntity("weapon_shotgun", {{"ammoType", "ammo_shells"},
                                          {"ammoRequired", "1"},
                                          {"clipSize", "8"},
                                          {"def_mod1", "mod_clip"},
                                          {"def_mod2", "mod_missing"}});
    decls.DefineEntity("weapon_cellgun", {{"ammoType", "ammo_cells"}, {"clipSize", "-5"}});
    // This is the largest signed 32-bit value, so adding anything to it in that type would
    // overflow.
    decls.DefineEntity("mod_clip", {{"weapon", "weapon_shotgun"}, {"clipSize", "2147483647"}});
}

// The inventory's fields a dry run must leave alone.
std::vector<int32_t> Snapshot(const hxPlayer& player) {
    const hxInventory& inv = player.inventory;
    std::vector<int32_t> values = {inv.weapons, inv.powerups, inv.armor, player.idealWeapon, inv.lastWeaponNoticeTime};
    values.insert(values.end(), std::begin(inv.ammo), std::end(inv.ammo));
    values.insert(values.end(), std::begin(inv.clip), std::end(inv.clip));
    values.insert(values.end(), std::begin(inv.powerupEndTime), std::end(inv.powerupEndTime));
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        DefineWorld();
        gameLocal.AddClipWorld(0);
        // The clip world is kept from one input to the next, so it is released at process exit
        // rather than at the end of a run.
        std::atexit([] { gameLocal.RemoveAllClipWorlds(); });
    }
    if (size < 1) return 0;
    TestCommon().Clear();
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.isMultiplayer = (data[0] & 1) != 0;
    // The upper seven bits give a time from 0 to 127000. A first byte of 7 means multiplayer at
    // time 3000.
    gameLocal.gameTime = 1000 * (data[0] >> 1);

    // The texts after the first byte: stat, value, stat, value, ...
    std::vector<std::string> texts(1);
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0) {
            texts.emplace_back();
        } else {
            texts.back().push_back(static_cast<char>(data[i]));
        }
    }

    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("spawn_entnum", "0");
    gameLocal.spawnArgs.Set("def_weapon0", "weapon_fists");
    gameLocal.spawnArgs.Set("def_weapon1", "weapon_shotgun");
    gameLocal.spawnArgs.Set("def_weapon2", "weapon_cellgun");
    gameLocal.spawnArgs.Set("max_ammo_shells", "100");
    gameLocal.spawnArgs.Set("max_ammo_cells", "-1");
    hxPlayer* player = new hxPlayer;
    // A failed spawn skips the gives, but the deletion and cleanup below still run.
    const bool spawned = FuzzStep([&] { player->CallSpawn(); });
    gameLocal.spawnArgs.Clear();
    if (spawned) {
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 200;
        player->inventory.weapons = 2;
        // A last stat without a value is dropped. Pairs build on each other, as the player is not
        // reset between them.
        for (size_t i = 0; i + 1 < texts.size() && i / 2 < MAX_GIVES; i += 2) {
            const char* stat = texts[i].c_str();
            const char* value = texts[i + 1].c_str();
            const std::vector<int32_t> before = Snapshot(*player);
            bool dryAnswer = false;
            const bool dryDone = FuzzStep([&] {
                dryAnswer = player->inventory.Give(player, player->spawnArgs, stat, value, &player->idealWeapon, true,
                                                   false, true);
            });
            // A dry run cut short by an error is not compared.
            if (dryDone && Snapshot(*player) != before) __builtin_trap();
            (void)dryAnswer;
            FuzzStep([&] {
                player->inventory.Give(player, player->spawnArgs, stat, value, &player->idealWeapon, true, false, false);
            });
            // Since i is even, this flag alternates: false for the first pair, true for the
            // second.
            FuzzStep([&] { player->Give(stat, value, (i & 2) != 0); });
            if (player->idealWeapon < -1 || player->idealWeapon >= MAX_WEAPONS) __builtin_trap();
            // With maxHealth at 100 the ceiling is 200. The second test accepts health up to 100
            // even when maxHealth is small: at 10, a health of 60 passes.
            if (player->health > 2 * player->inventory.maxHealth && player->health > 100) __builtin_trap();
        }
    }
    FuzzStep([&] { delete player; });
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    hxThread::Restart();
    gameLocal.isMultiplayer = false;
    // The entity list is global, so a leftover entity would carry into the next input.
    if (gameLocal.spawnedEntities.First() != nullptr) __builtin_trap();
    gameLocal.numEntitiesToDeactivate = 0;
    return 0;
}
