// What the weapon restore fuzz targets share: the owner (a player with 90 cells), the run over a
// gun of a class the first byte picks, and the run's end.
#pragma once

#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/Weapon.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Makes clip world 0 and spawns the owner; null when its spawn ended the map.
inline hxPlayer* FuzzSpawnGunOwner(bool inClientSlot) {
    TestCommon().Clear();
    gameLocal.AddClipWorld(0);
    hxPlayer* player = nullptr;
    FuzzStep([&] {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("max_ammo_cells", "90");
        if (inClientSlot) gameLocal.spawnArgs.Set("spawn_entnum", "0");
        player = new hxPlayer;
        player->CallSpawn();
        player->inventory.ammo[3] = 90;
    });
    gameLocal.spawnArgs.Clear();
    return player;
}

inline void FuzzEndGunRun(hxPlayer* player) {
    FuzzStep([&] { delete player; });
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    gameLocal.RemoveAllClipWorlds();
}

// The guns are the entity definitions prefix0 .. prefix(count-1). The low seven bits of the
// first byte pick one, the top bit zooms; the rest is the class's own level of the save record.
// Whatever came back saves again, thinks with attack held and released, is suspended and resumed
// for a cinematic and is deleted.
inline int FuzzRestoreGunOfClass(const uint8_t* data, size_t size, const char* prefix, int count) {
    if (size == 0) return 0;
    hxPlayer* player = FuzzSpawnGunOwner(false);
    const int gun = (data[0] & 0x7f) % count;
    const bool zoomed = (data[0] & 0x80) != 0;
    const std::string defName = std::string(prefix) + std::to_string(gun);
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
    FuzzEndGunRun(player);
    return 0;
}
