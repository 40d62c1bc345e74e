// The player's side of the match rules: moving it to the smaller team, whether it counts as
// ready, buying and its impulse numbers, the cash bounds, who gets the credit when a pushed player
// dies, the team-mate damage rules and the voice talkers it hears.
#include "matchmod/player/Player.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/ai/AI.h"

#include <algorithm>

namespace {

constexpr const char* TEAM_USER_NAMES[2] = {"Marine", "Vornak"};

struct BuyImpulse {
    const char* item;
    int impulse;
};
// Impulse 108 has no item.
constexpr BuyImpulse BUY_IMPULSES[] = {
    {"weapon_shotgun", 100},        {"weapon_machinegun", 101},      {"weapon_hyperblaster", 102},
    {"weapon_grenadelauncher", 103}, {"weapon_nailgun", 104},         {"weapon_rocketlauncher", 105},
    {"weapon_railgun", 106},        {"weapon_lightninggun", 107},    {"weapon_napalmgun", 109},
    {"item_armor_small", 118},      {"item_armor_large", 119},       {"ammorefill", 120},
    {"ammo_regen", 123},            {"health_regen", 124},           {"damage_boost", 125},
};

// How long a talker stays in its slot after it was last heard.
constexpr int TALKER_HOLD_MS = 200;

}  // namespace

bool hxPlayer::BalanceTeam() {
    int counts[2] = {0, 0};
    const int clients = std::clamp(gameLocal.numClients, 0, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        const hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        if (!gameLocal.multiplayerGame.IsInGame(i)) continue;
        const hxPlayer* player = static_cast<const hxPlayer*>(entity);
        // A team outside the two counts for neither.
        if (player->spectating || player->team < 0 || player->team > 1) continue;
        counts[player->team]++;
    }
    if (counts[0] == counts[1]) return false;
    const int target = counts[0] < counts[1] ? 0 : 1;
    if (team == target) return false;
    if (counts[target] + 1 == counts[1 - target]) return false;

    gameLocal.DeveloperPrintf("team balance: forcing player %d to %s team\n", entityNumber,
                              target == 1 ? "vornak" : "marine");
    team = target;
    if (hxDict* info = UserInfo()) info->Set("ui_team", TEAM_USER_NAMES[target]);
    return true;
}

bool hxPlayer::CountsAsReady() const {
    // The user info and "serverForceReady" mark isReady; the team rules mark ready.
    return gameLocal.serverInfo.GetInt("si_useReady", "0") == 0 || ready || isReady || forcedReady;
}

bool hxPlayer::CanBuy() const { return gameLocal.multiplayerGame.IsBuyingEnabled() && !spectating; }

int hxPlayer::BuyImpulseForItem(const char* itemName) {
    if (itemName == nullptr) return 0;
    for (const BuyImpulse& row : BUY_IMPULSES) {
        if (hxStr::CompareNoCase(itemName, row.item) == 0) return row.impulse;
    }
    return 0;
}

const char* hxPlayer::BuyItemForImpulse(int impulse) {
    for (const BuyImpulse& row : BUY_IMPULSES) {
        if (row.impulse == impulse) return row.item;
    }
    return nullptr;
}

void hxPlayer::BuyItemByName(const char* itemName) {
    if (!gameLocal.multiplayerGame.IsBuyingAllowedNow() || spectating) return;
    const int impulse = BuyImpulseForItem(itemName);
    // The server would refuse it without a word: the buyer is told why here.
    if (const char* refusal = impulse != 0 ? BuyRefusal(itemName) : nullptr) {
        gameLocal.multiplayerGame.ShowBuyRefusal(refusal);
        return;
    }
    PerformImpulse(impulse);
}

void hxPlayer::ClampCash(float minimum, float maximum) {
    // The maximum wins when the bounds cross.
    if (cash < minimum) cash = minimum;
    if (cash > maximum) cash = maximum;
}

void hxPlayer::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    if (other == nullptr) {
        gameLocal.Warning("hxPlayer::ApplyImpulse called with null entity as instigator.");
        return;
    }
    lastImpulsePlayer = hxEntityHandle();
    lastImpulseTime = gameLocal.gameTime + 1000;
    if (other->IsType(hxPlayer::Type)) {
        if (other != this) lastImpulsePlayer = hxEntityHandle(other);
    } else if (other->IsType(hxProjectile::Type)) {
        const hxEntity* owner = static_cast<const hxProjectile*>(other)->owner.GetEntity();
        if (owner != nullptr && owner != this && owner->IsType(hxPlayer::Type)) {
            lastImpulsePlayer = hxEntityHandle(owner);
        }
    }
    // Through the figure: a body that lies in its figure (or is about to) is the one pushed.
    hxActor::ApplyImpulseAt(other, id, point, impulse);
}

hxPlayer* hxPlayer::ImpulseCreditNow() const {
    if (lastImpulseTime <= gameLocal.gameTime) return nullptr;
    hxEntity* pusher = lastImpulsePlayer.GetEntity();
    return pusher != nullptr && pusher->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(pusher) : nullptr;
}

bool hxPlayer::DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const {
    if (!gameLocal.isMultiplayer && attacker != nullptr && target != nullptr && attacker->IsType(hxAI::Type) &&
        target->IsType(hxPlayer::Type) &&
        static_cast<const hxAI*>(attacker)->team == static_cast<const hxPlayer*>(target)->team) {
        return false;
    }
    return hxActor::DamageAllowedBetween(attacker, target);
}

void hxPlayer::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                hxEntity* attacker) {
    if (gameLocal.isMultiplayer && !si_teamDamage.BoolValue() && attacker != nullptr &&
        attacker->IsType(hxPlayer::Type) && hxMultiplayerGame::IsTeamGame(gameLocal.gameType) &&
        static_cast<const hxPlayer*>(attacker)->team == team) {
        return;
    }
    // The animated body's effect: blood, wounds and the event that shows them to the clients.
    hxActor::ShowDamageEffect(collision, direction, damageDefName, attacker);
}

bool hxPlayer::NoteTalker(int talker) {
    const int now = gameLocal.gameTime;
    for (Talker& slot : talkers) {
        if (slot.client != talker) continue;
        slot.lastHeard = now;
        return true;
    }
    // The slot starts its hold now, or the next new talker would take it over at once.
    for (int i = 2; i >= 0; i--) {
        if (talkers[i].client >= 0 && now - talkers[i].lastHeard <= TALKER_HOLD_MS) continue;
        talkers[i].client = talker;
        talkers[i].lastHeard = now;
        lastNewTalkerTime = now;
        return true;
    }
    return false;
}
