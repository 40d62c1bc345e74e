// The inventory targets: give, weapon removal, level weapons, stamina and the ammunition stash.
// The client players are the filled client slots below the client count, in slot order.
#include "matchmod/mapents/TargetInventory.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int CURRENT_WEAPON_SLOT = 0;

template <typename F>
void ForEachClientPlayer(F&& step) {
    for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
        if (hxEntity* entity = gameLocal.entities[i]) step(static_cast<hxPlayer*>(entity));
    }
}
}  // namespace

// =============================================================================================
// Give
// =============================================================================================

uint32_t hxTarget_Give::givenItemCount = 0;

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_Give)
HX_EVENT(EV_Activate, hxTarget_Give::Event_Activate)
HX_EVENT(EV_PostSpawn, hxTarget_Give::Event_PostSpawn)
HX_END_CLASS

void hxTarget_Give::Spawn() {
    if (spawnArgs.GetBool("onSpawn", "0")) PostEventAfterMs(&EV_PostSpawn, 50);
    // Loaded ahead of use; the result is not kept.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("item"); kv != nullptr; kv = spawnArgs.MatchPrefix("item", kv)) {
        if (declManager != nullptr) declManager->FindType(DECL_ENTITYDEF, kv->Value().Text(), false);
    }
}

void hxTarget_Give::Event_PostSpawn() {
    ProcessEvent(&EV_Activate, static_cast<hxEntity*>(gameLocal.GetLocalPlayer()));
}

void hxTarget_Give::Event_Activate(hxEntity*) {
    if (spawnArgs.GetBool("development", "0") && developer.IntegerValue() == 0) return;
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("item"); kv != nullptr; kv = spawnArgs.MatchPrefix("item", kv)) {
        const hxDict* def = gameLocal.FindEntityDefDict(kv->Value().Text(), false);
        if (def == nullptr) continue;
        hxDict copy = *def;
        copy.Set("name", FormatTemp("givenitem_%u", givenItemCount++));
        hxEntity* entity = nullptr;
        if (!gameLocal.SpawnEntityDef(copy, &entity) || entity == nullptr || !entity->IsType(hxItem::Type)) continue;
        auto* item = static_cast<hxItem*>(entity);
        item->GiveToPlayer(player);
        item->PostEventAfterMs(&EV_Remove, 0);
        if (gameLocal.isMultiplayer) continue;
        const hxDict* userInfo = player->UserInfo();
        const bool autoSwitch = userInfo != nullptr && userInfo->GetInt("ui_autoSwitch", "0") != 0;
        const hxKeyValue* weaponClass = item->spawnArgs.FindKey("weaponclass");
        const hxKeyValue* invWeapon = item->spawnArgs.FindKey("inv_weapon");
        if (autoSwitch || spawnArgs.GetBool("onSpawn", "0") || weaponClass == nullptr || invWeapon == nullptr) continue;
        if (player->weapon == nullptr || hxStr::CompareNoCase(player->weapon->GetClassname(), weaponClass->Value().Text()) == 0) {
            continue;
        }
        player->SelectWeaponByName(invWeapon->Value().Text());
    }
}

// =============================================================================================
// Weapons and stamina
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_RemoveWeapons)
HX_EVENT(EV_Activate, hxTarget_RemoveWeapons::Event_Activate)
HX_END_CLASS

void hxTarget_RemoveWeapons::Event_Activate(hxEntity*) {
    ForEachClientPlayer([this](hxPlayer* player) {
        for (const hxKeyValue* kv = spawnArgs.MatchPrefix("weapon"); kv != nullptr; kv = spawnArgs.MatchPrefix("weapon", kv)) {
            player->RemoveWeapon(kv->Value().Text());
        }
        player->SelectWeaponSlot(CURRENT_WEAPON_SLOT, true);
    });
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_EnableLevelWeapons)
HX_EVENT(EV_Activate, hxTarget_EnableLevelWeapons::Event_Activate)
HX_END_CLASS

void hxTarget_EnableLevelWeapons::Event_Activate(hxEntity*) {
    const bool disable = spawnArgs.GetBool("disable", "0");
    if (gameLocal.world != nullptr) gameLocal.world->spawnArgs.Set("no_Weapons", FormatTemp("%i", disable ? 1 : 0));
    if (disable) {
        const hxEventDef* off = hxEventDef::FindEvent("disableWeapon");
        ForEachClientPlayer([off](hxPlayer* player) {
            if (off != nullptr) player->ProcessEvent(off);
        });
        return;
    }
    const hxEventDef* on = hxEventDef::FindEvent("enableWeapon");
    const hxEventDef* select = hxEventDef::FindEvent("selectWeapon");
    const hxStr weapon = spawnArgs.GetString("weapon", "");
    ForEachClientPlayer([&](hxPlayer* player) {
        if (on != nullptr) player->ProcessEvent(on);
        if (weapon.Length() > 0 && select != nullptr) player->PostEventAfterSec(select, 0.5f, weapon.Text());
    });
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_EnableStamina)
HX_EVENT(EV_Activate, hxTarget_EnableStamina::Event_Activate)
HX_END_CLASS

void hxTarget_EnableStamina::Event_Activate(hxEntity*) {
    const bool enable = spawnArgs.GetBool("enable", "0");
    ForEachClientPlayer([enable](hxPlayer* player) {
        pm_stamina.SetFloat(enable ? player->spawnArgs.GetFloat("pm_stamina", "0") : 0.0f);
    });
}

// =============================================================================================
// The ammunition stash
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, wzTarget_AmmoStash)
HX_EVENT(EV_Activate, wzTarget_AmmoStash::Event_Activate)
HX_END_CLASS

namespace {
float FillFraction(int available, int maximum) {
    // A slot without a maximum sorts after every other, however overfilled the others are.
    return maximum > 0 ? static_cast<float>(available) / static_cast<float>(maximum) : std::numeric_limits<float>::infinity();
}
}  // namespace

void wzTarget_AmmoStash::SortSlots() {
    std::stable_sort(ammoSlots, ammoSlots + usedSlots,
                     [](const wzAmmoStashSlot& a, const wzAmmoStashSlot& b) { return a.fillFraction < b.fillFraction; });
}

void wzTarget_AmmoStash::Event_Activate(hxEntity*) {
    for (wzAmmoStashSlot& slot : ammoSlots) slot = wzAmmoStashSlot();
    usedSlots = 0;
    if (spawnArgs.MatchPrefix("def_ammo") == nullptr) {
        gameLocal.Warning("Bad ammo data on wzTarget_AmmoStash '%s'", NameText());
        return;
    }
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // At most the ten slots; later keys are left out.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_ammo"); kv != nullptr && usedSlots < MAX_AMMO_SLOTS;
         kv = spawnArgs.MatchPrefix("def_ammo", kv)) {
        wzAmmoStashSlot& slot = ammoSlots[usedSlots++];
        slot.ammoName = kv->Value();
        slot.ammoIndex = hxInventory::AmmoTypeForName(slot.ammoName.Text());
        slot.ammoMax = hxInventory::MaxAmmo(player->spawnArgs, slot.ammoName.Text());
        slot.ammoAvailable = player->inventory.ShotsAvailable(slot.ammoIndex, 1);
        slot.fillFraction = FillFraction(slot.ammoAvailable, slot.ammoMax);
    }
    SortSlots();
    hxDict args;
    for (int i = targets.Num() - 1; i >= 0; i--) {
        hxEntity* marker = targets[i].GetEntity();
        if (marker == nullptr || hxStr::CompareNoCase(marker->spawnArgs.GetString("classname"), "target_null") != 0) continue;
        const hxVec3 origin = marker->physics->OriginOf(0);
        args.Set("origin", FormatTemp("%.2f %.2f %.2f", static_cast<double>(origin.x), static_cast<double>(origin.y),
                                      static_cast<double>(origin.z)));
        args.Set("angle", FormatTemp("%f", static_cast<double>(marker->physics->AxisOf(0).ToAngles().yaw)));
        args.Set("classname", ammoSlots[0].ammoName.Text());
        hxEntity* item = nullptr;
        gameLocal.SpawnEntityDef(args, &item);
        const hxKeyValue* amount = item != nullptr ? item->spawnArgs.MatchPrefix("inv_ammo") : nullptr;
        if (amount == nullptr) {
            gameLocal.Warning("Bad ammo data on target_ammostash '%s'", NameText());
            break;
        }
        wzAmmoStashSlot& first = ammoSlots[0];
        first.ammoAvailable = static_cast<int>(static_cast<uint32_t>(first.ammoAvailable) +
                                               static_cast<uint32_t>(item->spawnArgs.GetInt(amount->Key().Text())));
        first.fillFraction = FillFraction(first.ammoAvailable, first.ammoMax);
        SortSlots();
    }
    args.Clear();
}
