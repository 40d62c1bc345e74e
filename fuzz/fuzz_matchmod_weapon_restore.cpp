// The weapon's save record over arbitrary bytes, restored into a new weapon object whose owner
// is object 1 of the save: a short or damaged record ends in an error or zeros, never a read
// past the input, an owner of another class is taken as none, and whatever came back saves
// again, thinks and is deleted.
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/Weapon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}});
        FuzzDecls().DefineEntity("weapon_fuzz", {{"def_hitscan", "hitscan_fuzz"}});
        FuzzDecls().DefineEntity("hitscan_fuzz", {{"damage", "5"}});
    }
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    hxPlayer* player = nullptr;
    FuzzStep([&] {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("def_weapon0", "weapon_fuzz");
        // A player lives in a client slot.
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        player = new hxPlayer;
        player->CallSpawn();
    });
    gameLocal.spawnArgs.Clear();

    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    wzWeapon* weapon = new wzWeapon;
    {
        hxRestoreGame restore(&file);
        restore.AddObject(player);
        FuzzStep([&] { weapon->Restore(&restore); });
    }
    hxFile_Memory out;
    FuzzStep([&] {
        hxSaveGame save(&out);
        weapon->Save(&save);
    });
    FuzzStep([&] { weapon->Think(); });
    delete weapon;
    FuzzStep([&] { delete player; });
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    gameLocal.RemoveAllClipWorlds();
    return 0;
}
