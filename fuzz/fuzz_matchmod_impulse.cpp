// Every impulse byte from a client in any state of the player: server or client, spectating,
// dead, weapons on or off, any carried slots, requested, current and previous slots and any
// ammunition. Nothing crashes, and the slot asked for is always none or one of 0-15.
#include "fuzz/support/FuzzPlayerRoom.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_bullets", "1"}, {"ammo_cells", "15"}});
        FuzzDecls().DefineEntity("weapon_free", {});
        FuzzDecls().DefineEntity("weapon_gun", {{"ammoType", "ammo_bullets"}, {"ammoRequired", "3"}});
        FuzzDecls().DefineEntity("weapon_cells", {{"ammoType", "ammo_cells"}, {"ammoRequired", "1"}});
        FuzzDecls().DefineEntity("weapon_swap", {{"def_weapon_swap", "weapon_gun"}});
    }
    hxPlayer* player = FuzzRoomPlayer();
    if (player == nullptr || size < 12) return 0;

    // Slot keys: two bits of each of bytes 0-3 choose the definition of the slot (or none); the
    // flag keys come from bytes 4-5.
    static const char* const defs[4] = {"", "weapon_free", "weapon_gun", "weapon_swap"};
    for (int slot = 0; slot < MAX_WEAPONS; slot++) {
        const std::string n = std::to_string(slot);
        const int choice = (data[slot / 4] >> ((slot % 4) * 2)) & 3;
        player->spawnArgs.Set(("def_weapon" + n).c_str(), slot == 15 ? "weapon_cells" : defs[choice]);
        const uint16_t flags = uint16_t(data[4] | (data[5] << 8));
        const bool on = (flags >> slot) & 1;
        player->spawnArgs.Set(("weapon" + n + "_cycle").c_str(), on ? "1" : "0");
        player->spawnArgs.Set(("weapon" + n + "_best").c_str(), on ? "0" : "1");
        player->spawnArgs.Set(("weapon" + n + "_toggle").c_str(), on ? "1" : "0");
        player->spawnArgs.Set(("weapon" + n + "_flashlight").c_str(), (slot & 1) != 0 ? "1" : "0");
    }
    const uint8_t state = data[6];
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = (state & 1) != 0;
    gameLocal.isClient = !gameLocal.isServer && (state & 2) != 0;
    gameLocal.localClientNum = (state & 4) != 0 ? 0 : -1;
    player->spectating = (state & 8) != 0;
    player->health = (state & 16) != 0 ? -int(data[7]) : int(data[7]);
    player->weaponEnabled = (state & 32) != 0;
    player->weaponsDisabled = (state & 64) != 0;
    player->impulseFromClient = (state & 128) != 0;
    player->inventory.weapons = data[8] | (data[9] << 8);
    player->idealWeapon = int(data[10] & 31) - 8;
    player->previousWeapon = int(data[10] >> 3) - 8;
    player->currentWeapon = int(data[11] & 31) - 8;
    player->inventory.ammo[1] = int(data[11] >> 5) - 1;
    player->inventory.ammo[15] = int(data[11] >> 6);
    // The requested slot starts in range, as the player's own code keeps it.
    if (player->idealWeapon < -1 || player->idealWeapon >= MAX_WEAPONS) player->idealWeapon = -1;

    for (size_t i = 12; i < size && i < 12 + 64; i++) {
        FuzzStep([&] { player->PerformImpulse(data[i]); });
        if (player->idealWeapon < -1 || player->idealWeapon >= MAX_WEAPONS) __builtin_trap();
    }
    for (int impulse = 0; impulse < 256; impulse++) {
        FuzzStep([&] { player->PerformImpulse(impulse); });
        if (player->idealWeapon < -1 || player->idealWeapon >= MAX_WEAPONS) __builtin_trap();
    }
    player->impulseFromClient = false;
    gameLocal.isServer = gameLocal.isClient = false;
    FuzzNet().Clear();
    return 0;
}
