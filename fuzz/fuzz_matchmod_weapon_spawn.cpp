// Arbitrary weapon definitions through the weapon's creation and spawn: the first byte picks the
// weapon class named in "weaponclass" (a weapon, no weapon, no class), the inventory's clip and
// ammunition for the slot, and the owner's modifications; the rest are the definition's pairs.
// A bad key may end the map; nothing crashes, a refused class makes no object, and the weapon
// thinks one frame and is deleted, leaving its view weapon without a pointer to it.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kClasses[] = {"wzWeapon", "hxEntity", "wzNoSuchClass", ""};

template <typename T>
T* SpawnEntity(const char* name) {
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("name", name);
    T* entity = new T;
    if (!FuzzStep([&] { entity->CallSpawn(); })) {
        delete entity;
        entity = nullptr;
    }
    gameLocal.spawnArgs.Clear();
    return entity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_cells", "3"}});
        FuzzDecls().DefineEntity("proj_fuzz", {{"spawnclass", "hxProjectile"}});
        FuzzDecls().DefineEntity("mod_fuzz", {{"clipSize", "99"}, {"mod_showsurface", "scope"}});
    }
    if (size < 2) return 0;
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.newFrame = true;

    const uint8_t choice = data[0];
    const uint8_t stock = data[1];
    hxDict pairs;
    FuzzReadPairs(data + 2, size - 2, pairs);
    std::vector<std::pair<std::string, std::string>> def;
    for (int i = 0; i < pairs.Count(); i++) def.emplace_back(pairs.PairAt(i)->Key().Text(), pairs.PairAt(i)->Value().Text());
    const char* weaponClass = kClasses[choice % (sizeof(kClasses) / sizeof(kClasses[0]))];
    if (weaponClass[0] != '\0') def.emplace_back("weaponclass", weaponClass);
    FuzzDecls().DefineEntity("weapon_fuzz", def);

    hxPlayer* player = SpawnEntity<hxPlayer>("fuzz_player");
    wzViewWeapon* view = SpawnEntity<wzViewWeapon>("fuzz_player_weapon");
    if (player != nullptr) {
        if ((choice & 0x40) == 0) player->weaponViewModel.Set(view);
        const int slot = (choice >> 2) & 15;
        player->inventory.clip[slot] = int8_t(stock);
        player->inventory.ammo[1] = (stock & 0x80) != 0 ? -1 : stock & 0x3F;
        player->inventory.weaponMods[slot] = (choice >> 4) & 15;
        player->spawnArgs.Set("max_ammo_shells", "50");
        wzWeapon* weapon = nullptr;
        FuzzStep([&] {
            weapon = wzWeapon::CreateWeapon(gameLocal.FindEntityDef("weapon_fuzz", false), player, slot, (choice & 1) != 0);
        });
        if (weapon != nullptr) {
            FuzzStep([&] {
                weapon->Raise();
                weapon->BeginHide();
                if (view != nullptr) view->PresentWeapon(true);
                weapon->AddToClip(stock);
                weapon->UseAmmo(stock);
            });
            delete weapon;
            if (view != nullptr && view->weapon != nullptr) std::abort();
        }
    }
    FuzzStep([&] { delete view; });
    FuzzStep([&] { delete player; });
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    gameLocal.RemoveAllClipWorlds();
    return 0;
}
