// The lightning gun's and the dark matter gun's parts of the save record over arbitrary bytes,
// restored into a gun of each class that its owner made: the first byte picks the class. A
// short or damaged record ends in an error or zeros, a chain count is checked against what is
// left, effect references of another class are taken as none, and whatever came back saves
// again, thinks (with the beam on) and is deleted.
#include "fuzz/support/FuzzGunRestore.h"
#include "matchmod/weapon/WeaponDarkMatterGun.h"
#include "matchmod/weapon/WeaponLightningGun.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_cells", "3"}});
        FuzzDecls().DefineEntity("weapon_fuzz_lightning", {{"weaponclass", "wzWeaponLightningGun"},
                                                           {"ammoType", "ammo_cells"},
                                                           {"ammoRequired", "1"},
                                                           {"fireRate", "0.1"},
                                                           {"def_damage", "damage_fuzz"}});
        FuzzDecls().DefineEntity("weapon_fuzz_darkmatter", {{"weaponclass", "wzWeaponDarkMatterGun"},
                                                            {"ammoType", "ammo_cells"},
                                                            {"clipSize", "1"}});
        FuzzDecls().DefineEntity("damage_fuzz", {{"damage", "5"}});
    }
    if (size == 0) return 0;
    // A player lives in a client slot.
    hxPlayer* player = FuzzSpawnGunOwner(true);

    const bool lightning = (data[0] & 1) != 0;
    const char* defName = lightning ? "weapon_fuzz_lightning" : "weapon_fuzz_darkmatter";
    wzWeapon* weapon = nullptr;
    FuzzStep([&] { weapon = wzWeapon::CreateWeapon(gameLocal.FindEntityDef(defName, false), player, 0, false); });
    if (weapon != nullptr) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        {
            hxRestoreGame restore(&file);
            restore.AddObject(player);
            FuzzStep([&] {
                if (lightning) {
                    static_cast<wzWeaponLightningGun*>(weapon)->wzWeaponLightningGun::Restore(&restore);
                } else {
                    static_cast<wzWeaponDarkMatterGun*>(weapon)->wzWeaponDarkMatterGun::Restore(&restore);
                }
            });
        }
        hxFile_Memory out;
        FuzzStep([&] {
            hxSaveGame save(&out);
            save.CallSave_r(weapon->GetClassType(), weapon);
        });
        weapon->SetAttackHeld();
        FuzzStep([&] { weapon->Think(); });
        FuzzStep([&] { weapon->Think(); });
        FuzzStep([&] { delete weapon; });
    }
    FuzzEndGunRun(player);
    return 0;
}
