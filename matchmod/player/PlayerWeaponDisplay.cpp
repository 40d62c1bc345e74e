// The weapon display: the HUD's state keys for the carried weapons, the weapon in hand or asked
// for, its icons, name and ammunition, and the named events that tell the HUD and the crosshair
// of a change or of a shot. A spectator's HUD shows the player it follows.
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/Material.h"

namespace {

// A key missing from the dictionary counts as unset. With "weapon%d_cycle" and slot 3 the key read
// is "weapon3_cycle".
bool SlotKeySet(const hxDict& args, const char* format, int slot) {
    char key[32];
    hxStr::snPrintf(key, sizeof(key), format, slot);
    return args.GetBool(key, "0");
}

const char* SlotDefName(const hxDict& args, int slot) {
    char key[24];
    hxStr::snPrintf(key, sizeof(key), "def_weapon%d", slot);
    return args.GetString(key);
}

// The cast is unchecked, so only entity definitions may be passed. Null passes through, which lets
// callers test the result of a lookup once.
const hxDict* DictOf(const hxDecl* decl) {
    return decl != nullptr ? &static_cast<const hxDeclEntityDef*>(decl)->dict : nullptr;
}

}  // namespace

void hxPlayer::RefreshWeaponDisplay(int displaySlot) {
    // -1 shows the requested slot; anything outside -1..15 is refused as one unsigned test.
    if (uint32_t(int64_t(displaySlot) + 1) > uint32_t(MAX_WEAPONS)) {
        gameLocal.DeveloperPrintf("displayweapon was out of range");
        return;
    }

    hxUserInterface* targetHud = hud;
    hxUserInterface* targetCursor = CursorGui();
    hxPlayer* local = gameLocal.GetLocalPlayer();
    // Both the HUD and the crosshair are swapped together, and only when the local player is
    // spectating exactly this entity; otherwise this player's own pair is used.
    if (local != nullptr && local != this && local->spectating && local->followedClient == entityNumber) {
        targetHud = local->hud;
        targetCursor = local->CursorGui();
    }
    if (targetHud == nullptr || weapon == nullptr) return;

    int shown = 0;
    char key[32];
    for (int i = 0; i < MAX_WEAPONS; i++) {
        hxStr::snPrintf(key, sizeof(key), "weapon%d", i);
        const bool carried = (uint32_t(inventory.weapons) & (1u << i)) != 0;
        // A slot that is not carried, or carried but without its cycle key, only has its flag
        // cleared. Its index, icon and ammo keys keep their earlier values, so the flag decides
        // whether they mean anything.
        if (!carried || !SlotKeySet(spawnArgs, "weapon%d_cycle", i)) {
            targetHud->SetStateFlag(key, false);
            continue;
        }
        targetHud->SetStateFlag(key, true);
        if (SlotDefName(spawnArgs, i)[0] == '\0') continue;
        const hxDict* def = DictOf(WeaponDefForIndex(i));
        if (def == nullptr) continue;
        hxStr::snPrintf(key, sizeof(key), "weapon%d_index", i);
        // Indexes are packed, not slot numbers: with slots 0, 2 and 5 listed they become 0, 1 and
        // 2, and "weaponcount" ends at 3. Slots skipped above for want of a definition take no
        // index, though their flag stays true.
        targetHud->SetStateInteger(key, shown);
        hxStr::snPrintf(key, sizeof(key), "weapon%d_icon", i);
        targetHud->SetStateText(key, def->GetString("inv_icon"));
        const char* ammoName = def->GetString("ammoType");
        const int type = ammoName[0] != '\0' ? wzWeapon::AmmoTypeForName(ammoName) : 0;
        hxStr::snPrintf(key, sizeof(key), "weapon%d_ammo", i);
        // A definition without an ammo type reads entry 0. The range test keeps any other type
        // from indexing outside the array and shows 0 instead.
        targetHud->SetStateInteger(key, type >= 0 && type < MAX_AMMO ? inventory.ammo[type] : 0);
        shown++;
    }
    targetHud->SetStateInteger("weaponcount", shown);

    // The icon draws with the GUIs; the item icon is only made ready.
    if (declManager != nullptr) {
        if (const hxMaterial* icon = declManager->FindMaterial(weapon->icon.Text(), false)) {
            // The sort is written into the material the manager returned, so it outlasts this
            // call.
            const_cast<hxMaterial*>(icon)->sort = -2.0f;
        }
        declManager->FindMaterial(weapon->spawnArgs.GetString("inv_icon"), false);
    }
    targetHud->SetStateText("weapicon", weapon->icon.Text());
    targetHud->SetStateText("ammoIcon", weapon->spawnArgs.GetString("inv_icon"));

    // During a switch from slot 2 to 5 the call with -1 writes 2 to "player_weapon" and 5 to
    // "player_idealWeapon". The name below is then slot 5's, while the icons above still come from
    // the weapon object in hand.
    const int displayed = displaySlot == -1 ? idealWeapon : displaySlot;
    targetHud->SetStateInteger("player_weapon", currentWeapon);
    targetHud->SetStateInteger("player_lastweapon", previousWeapon);
    targetHud->SetStateInteger("player_idealWeapon", displayed);
    if (const hxDict* def = DictOf(WeaponDefForIndex(displayed))) {
        const char* invName = def->GetString("inv_name");
        const char* localized = common != nullptr ? common->GetLocalizedString(invName) : invName;
        targetHud->SetStateText("weaponname", localized != nullptr ? localized : invName);
    }

    UpdateHudAmmo(targetHud);

    if (targetCursor != nullptr) {
        weapon->UpdateCrosshairGUI(targetCursor);
        targetCursor->DrawFrame(gameLocal.gameTime);
        // Events follow the state keys, so whatever responds to them finds the new values.
        targetCursor->ForwardNamedEvent("weaponChange");
    }
    targetHud->ForwardNamedEvent("weaponChange");
    targetHud->NotifyStateChanged(gameLocal.gameTime);
    // Arms SendWeaponFireNotice, which clears the flag again after one notice.
    displayRefreshed = true;
}

void hxPlayer::UpdateWeaponAmmoDisplay() {
    if (gameLocal.isMultiplayer && spectating) RefreshWeaponDisplay(-1);
    if (!IsLocalClient()) return;
    // Keeps the clip index in range, since the current slot is -1 while no weapon is selected.
    if (weapon == nullptr || currentWeapon < 0 || currentWeapon >= MAX_WEAPONS) return;
    inventory.clip[currentWeapon] = weapon->ReadyAmmo();
    // While a switch is pending the clip is still recorded, but the HUD's ammunition is left
    // alone.
    if (hud != nullptr && currentWeapon == idealWeapon) UpdateHudAmmo(hud);
}

// HandleAttackButton calls this on every frame it runs to its end, so the flag keeps a held button
// from repeating the event until the display is refreshed again.
void hxPlayer::SendWeaponFireNotice() {
    if (hud == nullptr || !displayRefreshed) return;
    hud->ForwardNamedEvent("weaponFire");
    if (wristcommGui != nullptr) wristcommGui->ForwardNamedEvent("weaponFire");
    displayRefreshed = false;
}
