// Buy-mode cash: the balance within the server's credit limits, the price list of
// "ItemCostConstants", what the buy menu shows for each item and the purchase itself. Only the
// server buys, and it decides from its own status of the item, whatever the client's menu showed.
#include "matchmod/game/GameCommands.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum BuyStatus { BUY_NOW = 0, BUY_UNAVAILABLE = 1, BUY_OWNED = 2, BUY_TOO_EXPENSIVE = 3 };

constexpr int UNPRICED = 99999;
constexpr int POWERUP_SCOUT = 10;
// Bought while dead, handed out at the next spawn.
constexpr int32_t CARRY_ARMOR_LARGE = 1 << 28;
constexpr int32_t CARRY_ARMOR_SMALL = 1 << 29;
constexpr int32_t CARRY_AMMO_REFILL = 1 << 30;
constexpr int ARMOR_FULL_ABOVE = 189;

struct TeamBoost {
    const char* name;
    int kind;
};
constexpr TeamBoost TEAM_BOOSTS[] = {{"ammo_regen", 7}, {"health_regen", 2}, {"damage_boost", 15}};

int TeamBoostKind(const char* name) {
    for (const TeamBoost& boost : TEAM_BOOSTS) {
        if (std::strcmp(name, boost.name) == 0) return boost.kind;
    }
    return -1;
}

// Deathmatch, tourney and the one-flag and arena flag games have no teams to boost.
bool BoostlessGameType(int gameType) {
    return gameType == 1 || gameType == 2 || gameType == 5 || gameType == 6 || gameType == 7;
}

float MinCredits() { return float(gameLocal.serverInfo.GetInt("si_buyModeMinCredits", "0")); }
// Without the key a maximum of 0 would take every credit away: the variable's own default holds.
float MaxCredits() { return float(gameLocal.serverInfo.GetInt("si_buyModeMaxCredits", "25000")); }

}  // namespace

int32_t hxPlayer::WholeCash() const {
    if (cash != cash) return 0;
    return int32_t(std::clamp(double(cash), double(INT32_MIN), double(INT32_MAX)));
}

void hxPlayer::GiveCash(float amount) {
    const int32_t before = WholeCash();
    cash += amount;
    // The maximum wins when the limits cross.
    ClampCash(MinCredits(), MaxCredits());
    if (WholeCash() != before) gameLocal.multiplayerGame.RefreshBuyMenu();
}

void hxPlayer::SetCash(float value) { cash = std::min(MaxCredits(), std::max(MinCredits(), value)); }

int hxPlayer::ItemCost(const char* itemName) {
    itemCostConstants = gameLocal.FindEntityDefDict("ItemCostConstants", false);
    if (itemCostConstants == nullptr || itemName == nullptr) return UNPRICED;
    return itemCostConstants->GetInt(itemName, "99999");
}

int hxPlayer::ItemBuyStatus(const char* itemName) {
    if (itemName == nullptr) return BUY_UNAVAILABLE;
    if (std::strcmp(itemName, "notimplemented") == 0 || std::strncmp(itemName, "wpmod_", 6) == 0) {
        return BUY_UNAVAILABLE;
    }
    const bool scout = (inventory.powerups & (1 << POWERUP_SCOUT)) != 0;
    if (std::strcmp(itemName, "item_armor_small") == 0 || std::strcmp(itemName, "item_armor_large") == 0) {
        const int32_t carried = itemName[11] == 's' ? CARRY_ARMOR_SMALL : CARRY_ARMOR_LARGE;
        if (inventory.armor > ARMOR_FULL_ABOVE || (buyCarryOver & carried) != 0) return BUY_OWNED;
        if (scout) return BUY_UNAVAILABLE;
    } else if (std::strcmp(itemName, "ammorefill") == 0) {
        if ((buyCarryOver & CARRY_AMMO_REFILL) != 0) return BUY_OWNED;
        bool full = true;
        for (int type = 0; type < MAX_AMMO && full; type++) {
            full = inventory.ammo[type] == hxInventory::MaxAmmo(spawnArgs, wzWeapon::AmmoNameForType(type));
        }
        if (full) return BUY_UNAVAILABLE;
    } else if (std::strcmp(itemName, "fc_armor_regen") == 0) {
        return BUY_UNAVAILABLE;
    }
    if (BoostlessGameType(gameLocal.gameType) && TeamBoostKind(itemName) >= 0) return BUY_UNAVAILABLE;
    for (int slot = 0; slot < MAX_WEAPONS; slot++) {
        if ((inventory.weapons & (1 << slot)) == 0) continue;
        char key[32];
        std::snprintf(key, sizeof(key), "def_weapon%d", slot);
        const hxKeyValue* def = spawnArgs.FindKey(key);
        if (def != nullptr && std::strcmp(def->Value().Text(), itemName) == 0) return BUY_OWNED;
    }
    return WholeCash() < ItemCost(itemName) ? BUY_TOO_EXPENSIVE : BUY_NOW;
}

const char* hxPlayer::BuyRefusal(const char* itemName) {
    switch (ItemBuyStatus(itemName)) {
    case BUY_OWNED: return "You already have that.";
    case BUY_TOO_EXPENSIVE: return "You cannot afford that.";
    case BUY_UNAVAILABLE: return "That is not for sale now.";
    default: return nullptr;
    }
}

bool hxPlayer::AttemptToBuyItem(const char* itemName) {
    if (gameLocal.isClient || itemName == nullptr) return false;
    const int price = ItemCost(itemName);
    if (ItemBuyStatus(itemName) != BUY_NOW) return false;

    const hxDict* info = UserInfo();
    const char* name = info != nullptr ? info->GetString("ui_name") : "";
    gameLocal.DeveloperPrintf("Player %s about to buy item %s; player has %d (%g) credits, cost is %d\n", name,
                              itemName, WholeCash(), double(cash), price);
    // No limit here: a purchase may take the balance below the minimum.
    cash -= float(price);
    gameLocal.DeveloperPrintf("Player %s just bought item %s; player now has %d (%g) credits, cost was %d\n", name,
                              itemName, WholeCash(), double(cash), price);

    if (TeamBoostKind(itemName) >= 0) return GiveTeamPowerup(itemName);
    GiveItemsToPlayer(this, itemName, "");
    gameLocal.multiplayerGame.RefreshBuyMenu();
    return true;
}
