// The rocket launcher's and the gauntlet's parts of the save record over arbitrary bytes, restored
// into a gun of the class that its owner made: the first byte picks the class. The launcher's
// guided rockets and its second state thread come from outside: rockets that resolve to nothing
// are dropped, and whatever came back saves again, thinks with attack held and released (zoomed
// half the time, so the rockets would be steered) and is deleted.
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/SaveGame.h"
#include "matchmod/weapon/Weapon.h"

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
    if (size == 0) return 0;
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    hxPlayer* player = nullptr;
    FuzzStep([&] {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("max_ammo_cells", "90");
        player = new hxPlayer;
        player->CallSpawn();
        player->inventory.ammo[3] = 90;
    });
    gameLocal.spawnArgs.Clear();

    const int gun = (data[0] & 0x7f) % GUN_COUNT;
    const bool zoomed = (data[0] & 0x80) != 0;
    const std::string defName = std::string("weapon_rocket_fuzz_") + std::to_string(gun);
    wzWeapon* weapon = nullptr;
    if (player != nullptr) {
        FuzzStep([&] { weapon = wzWeapon::CreateWeapon(gameLocal.FindEntityDef(defName.c_str(), false), player, 0, false); });
    }
    if (weapon != nullptr) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        {
            hxRestoreGame restore(&file);
            restore.AddObject(player);
            const hxClassType* type = weapon->GetClassType();
            // The class's own level only, as the class chain runs it after the framework's.
            FuzzStep([&] {
                if (type->restore != wzWeapon::Type.restore) (weapon->*(type->restore))(&restore);
            });
        }
        hxFile_Memory out;
        FuzzStep([&] {
            hxSaveGame save(&out);
            save.CallSave_r(weapon->GetClassType(), weapon);
        });
        player->zoomed = zoomed;
        for (int frame = 0; frame < 8; frame++) {
            if ((frame & 2) == 0) {
                weapon->SetAttackHeld();
            } else {
                weapon->ReleaseAttack();
            }
            gameLocal.gameTime += 16;
            FuzzStep([&] { weapon->Think(); });
        }
        FuzzStep([&] { weapon->SuspendForCinematic(); });
        FuzzStep([&] { weapon->ResumeAfterCinematic(); });
        FuzzStep([&] { delete weapon; });
    }
    FuzzStep([&] { delete player; });
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    gameLocal.RemoveAllClipWorlds();
    return 0;
}
