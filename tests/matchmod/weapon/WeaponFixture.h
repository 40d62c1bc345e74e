// A player in play with its two weapon entities (the view weapon "player1_weapon" and a world
// model), the ammunition types, and weapons made from definitions the test gives.
#pragma once

#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/weapon/TestWeapon.h"

#include <string>
#include <utility>
#include <vector>

class WeaponFixture : public PlayerFixture {
protected:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_cells", "3"}});
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        player->SetName("player1");
        player->spawnArgs.Set("max_ammo_shells", "50");
        view = Spawn<wzViewWeapon>({{"name", "player1_weapon"}});
        world = Spawn<hxAnimatedEntity>({{"name", "player1_weapon_world"}});
        player->weaponViewModel.Set(view);
        player->weaponWorldModel.Set(world);
        for (int32_t& clip : player->inventory.clip) clip = -1;
        TestCommon().Clear();
    }
    void TearDown() override {
        delete weapon;
        weapon = nullptr;
        PlayerFixture::TearDown();
    }

    // The weapon of that definition in slot 0, made as the player makes it (null when refused).
    wzWeapon* Make(const char* defName, Pairs pairs, bool vornak = false, int slot = 0) {
        delete weapon;
        weapon = nullptr;
        decls.DefineEntity(defName, pairs);
        weapon = wzWeapon::CreateWeapon(gameLocal.FindEntityDef(defName, false), player, slot, vornak);
        return weapon;
    }
    wzTestWeapon* MakeTest(Pairs pairs) {
        delete weapon;
        weapon = nullptr;
        pairs.emplace_back("weaponclass", "wzTestWeapon");
        decls.DefineEntity("weapon_test", pairs);
        weapon = wzWeapon::CreateWeapon(gameLocal.FindEntityDef("weapon_test", false), player, 0, false);
        return static_cast<wzTestWeapon*>(weapon);
    }
    bool Warned(const std::string& text) const {
        for (const std::string& warning : TestCommon().warnings) {
            if (warning.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hxPlayer* player = nullptr;
    wzViewWeapon* view = nullptr;
    hxAnimatedEntity* world = nullptr;
    wzWeapon* weapon = nullptr;
};
