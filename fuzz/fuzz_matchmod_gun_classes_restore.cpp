// The weapon classes' parts of the save record over arbitrary bytes, restored into a gun of each
// class that its owner made: the first byte picks the class. A short or damaged record ends in
// an error or zeros; joints a record names beyond the view model's are never driven; whatever
// came back saves again, thinks with attack held and released (zoomed half the time) and is
// deleted.
#include "fuzz/support/FuzzGunRestore.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const GUN_CLASSES[] = {"wzWeaponMachinegun",   "wzWeaponBlaster", "wzWeaponShotgun",
                                   "wzWeaponHyperblaster", "wzWeaponRailgun", "wzWeaponNailgun",
                                   "WeaponNapalmGun",      "wzWeaponGrenadeLauncher"};
constexpr int GUN_COUNT = int(sizeof(GUN_CLASSES) / sizeof(GUN_CLASSES[0]));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_cells", "3"}});
        FuzzDecls().DefineEntity("hitscan_fuzz", {{"range", "64"}});
        for (int i = 0; i < GUN_COUNT; i++) {
            const std::string name = std::string("weapon_fuzz_") + std::to_string(i);
            FuzzDecls().DefineEntity(name.c_str(), {{"weaponclass", GUN_CLASSES[i]},
                                                    {"ammoType", "ammo_cells"},
                                                    {"ammoRequired", "1"},
                                                    {"clipSize", "10"},
                                                    {"fireRate", "0.1"},
                                                    {"chargeTime", "0.5"},
                                                    {"hitscans", "4"},
                                                    {"def_hitscan", "hitscan_fuzz"},
                                                    {"def_althitscan", "hitscan_fuzz"}});
        }
    }
    return FuzzRestoreGunOfClass(data, size, "weapon_fuzz_", GUN_COUNT);
}
