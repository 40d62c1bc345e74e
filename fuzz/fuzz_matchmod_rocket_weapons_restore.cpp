// The rocket launcher's and the gauntlet's parts of the save record over arbitrary bytes, restored
// into a gun of the class that its owner made: the first byte picks the class. The launcher's
// guided rockets and its second state thread come from outside: rockets that resolve to nothing
// are dropped, and whatever came back saves again, thinks with attack held and released (zoomed
// half the time, so the rockets would be steered) and is deleted.
#include "fuzz/support/FuzzGunRestore.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const GUN_CLASSES[] = {"wzWeaponRocketLauncher", "wzWeaponGauntlet"};
constexpr int GUN_COUNT = int(sizeof(GUN_CLASSES) / sizeof(GUN_CLASSES[0]));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_cells", "3"}});
        FuzzDecls().DefineEntity("damage_fuzz", {{"damage", "10"}});
        FuzzDecls().DefineEntity("projectile_fuzz", {{"spawnclass", "hxGuidedProjectile"}, {"speed", "200"}});
        for (int i = 0; i < GUN_COUNT; i++) {
            const std::string name = std::string("weapon_rocket_fuzz_") + std::to_string(i);
            FuzzDecls().DefineEntity(name.c_str(), {{"weaponclass", GUN_CLASSES[i]},
                                                    {"ammoType", "ammo_cells"},
                                                    {"ammoRequired", "1"},
                                                    {"clipSize", "10"},
                                                    {"fireRate", "0.1"},
                                                    {"lockRange", "4096"},
                                                    {"zoomFov", "60"},
                                                    {"meleeDistance", "48"},
                                                    {"def_damage", "damage_fuzz"},
                                                    {"def_projectile", "projectile_fuzz"}});
        }
    }
    return FuzzRestoreGunOfClass(data, size, "weapon_rocket_fuzz_", GUN_COUNT);
}
