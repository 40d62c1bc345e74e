// The buy menu's state: each item's price and buy state for the local player, its credits, team,
// weapon and ammunition icon; and the "buyMenu" command that asks the session to open it.
#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/MultiplayerGame.h"

namespace {

struct BuyItem {
    const char* item;
    const char* stateKey;
    const char* priceKey;
};

// In the order the menu's state is written.
constexpr BuyItem BUY_ITEMS[] = {
    {"weapon_shotgun", "buyStatus_shotgun", "price_shotgun"},
    {"weapon_hyperblaster", "buyStatus_hyperblaster", "price_hyperblaster"},
    {"weapon_grenadelauncher", "buyStatus_grenadelauncher", "price_grenadelauncher"},
    {"weapon_nailgun", "buyStatus_nailgun", "price_nailgun"},
    {"weapon_rocketlauncher", "buyStatus_rocketlauncher", "price_rocketlauncher"},
    {"weapon_railgun", "buyStatus_railgun", "price_railgun"},
    {"weapon_lightninggun", "buyStatus_lightninggun", "price_lightninggun"},
    {"weapon_napalmgun", "buyStatus_napalmgun", "price_napalmgun"},
    {"item_armor_small", "buyStatus_lightarmor", "price_lightarmor"},
    {"item_armor_large", "buyStatus_heavyarmor", "price_heavyarmor"},
    {"ammorefill", "buyStatus_ammorefill", "price_ammorefill"},
    {"ammo_regen", "buyStatus_special0", "price_special0"},
    {"health_regen", "buyStatus_special1", "price_special1"},
    {"damage_boost", "buyStatus_special2", "price_special2"},
};

}  // namespace

void hxMultiplayerGame::UpdateBuyMenuItems() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || buyMenuGui == nullptr) return;
    for (const BuyItem& item : BUY_ITEMS) buyMenuGui->SetStateInteger(item.stateKey, local->ItemBuyStatus(item.item));
    buyMenuGui->SetStateInteger("playerTeam", local->team);
    if (local->currentWeapon >= 0) {
        const hxDecl* def = local->WeaponDefForIndex(local->currentWeapon);
        const hxDict* dict = def != nullptr ? &static_cast<const hxDeclEntityDef*>(def)->dict : nullptr;
        buyMenuGui->SetStateText("ammoIcon", dict != nullptr ? dict->GetString("inv_icon", "") : "");
    }
    buyMenuGui->SetStateInteger("player_weapon", local->currentWeapon);
}

void hxMultiplayerGame::RefreshBuyMenu() {
    buyMenuRefreshes++;
    if (buyMenuGui == nullptr) return;
    UpdateBuyMenuItems();
    buyMenuGui->ForwardNamedEvent("update_buymenu");
}

void hxMultiplayerGame::OpenBuyMenu() {
    gameLocal.sessionCommand = "game_startmenu";
    // "buyMenu" toggles: with the buy menu open, the session's toggle closes it.
    if (currentMenu == MENU_BUY) return;
    nextMenu = MENU_BUY;
}

void hxMultiplayerGame::ShowBuyRefusal(const char* text) {
    gameLocal.Printf("%s\n", text);
    if (buyMenuGui == nullptr) return;
    buyMenuGui->SetStateText("buy_refusal", text);
    buyMenuGui->ForwardNamedEvent("buy_refused");
}

// The buy menu as it opens: credits, prices, states.
void hxMultiplayerGame::PrepareBuyMenu() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    hxUserInterface* gui = buyMenuGui;
    if (gui == nullptr) return;
    if (local != nullptr) {
        gui->SetStateText("field_credits", mp::hxRowText("%i", mp::WholeAmount(local->cash)));
        for (const BuyItem& item : BUY_ITEMS) gui->SetStateInteger(item.priceKey, local->ItemCost(item.item));
    }
    UpdateBuyMenuItems();
}
