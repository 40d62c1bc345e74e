// What the player takes from the world and hands back to it: items touched or given by name,
// carried items removed by name, the level triggers, the drops of powerups and of the weapon in
// hand, and the switch between playing and spectating.
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mp/BuyingConstants.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/weapon/Weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Moves things between the player and the world and switches between playing and spectating.
// Touched items go attribute by attribute through Give, while items given by name are spawned as
// entities marked with the player's number. DropItem is the common spawner for powerups and
// weapons; flags are spawned separately because they must lie still. The drop functions read the
// inventory, so SwitchSpectating runs them before it clears the powerups.
constexpr float DROP_TOSS_SPEED = 100.0f;
constexpr float DROP_TOSS_UP = 200.0f;
constexpr float DROP_THROW_FORWARD = 250.0f;
constexpr float DROP_THROW_UP = 150.0f;
constexpr int DROPPED_WEAPON_LIFE_MSEC = 20000;
constexpr int DROPPED_WEAPON_ARM_MSEC = 500;
constexpr float SPECTATE_LIFT = 25.0f;
constexpr int KIND_REGENERATION = 2;
constexpr int GAME_ARENA_CTF = 6;
constexpr const char START_AMMO_PREFIX[] = "inv_start_ammo_";
constexpr const char AMMO_PREFIX[] = "inv_ammo_";

bool HasPrefixNoCase(const char* text, const char* prefix) {
    // Only the length of the prefix is compared, so longer keys match: "inv_armor" also finds
    // "inv_armor_small".
    return hxStr::CompareNoCaseLimited(text, prefix, int32_t(std::strlen(prefix))) == 0;
}

bool BuyingEnabled() { return gameLocal.multiplayerGame.IsBuyingEnabled(); }

// The first key of the item with the prefix (any case), or null.
const hxKeyValue* KeyWithPrefix(const hxDict& args, const char* prefix) {
    for (int i = 0; i < args.Count(); i++) {
        const hxKeyValue* kv = args.PairAt(i);
        if (HasPrefixNoCase(kv->Key().Text(), prefix)) return kv;
    }
    return nullptr;
}

// Powerups that never leave the body: the three last kinds, bought regeneration, and the
// arena powerups outside arena CTF.
bool KindStaysWithPlayer(int kind) {
    if (kind >= 13) return true;
    if (kind == KIND_REGENERATION && BuyingEnabled()) return true;
    if (kind >= 7 && kind <= 10 && gameLocal.gameType != GAME_ARENA_CTF) return true;
    return false;
}

// A dropped powerup's "time": the seconds left, or -1 for an endless one. The difference is taken
// in 64 bits so that an end time far off does not wrap.
void PowerupTimeLeftText(int32_t endTime, int now, char* text, size_t size) {
    // An end time of 65000 at time 60000 gives "5.000000"; the endless -1 is kept as "-1.000000"
    // and not turned into a difference.
    const double seconds = endTime == -1 ? -1.0 : double(int64_t(endTime) - now) * 0.001;
    std::snprintf(text, size, "%f", seconds);
}

}  // namespace

// =============================================================================================
// Giving
// =============================================================================================

bool hxPlayer::GiveItem(hxItem* item) {
    if (item == nullptr) return false;
    if (gameLocal.isMultiplayer && spectating) return false;

    hxDict attributes;
    item->GetAttributes(attributes);

    bool gave = false;
    if (gameLocal.isMultiplayer && gameLocal.isClient) {
        // The server decides; the client only shows the pick-up.
        gave = true;
    } else {
        bool skipWeapon = false;
        bool refused = false;
        const bool dropped = gameLocal.isMultiplayer && item->spawnArgs.GetInt("dropped", "0") != 0;
        // The weapon is tried ahead of the other attributes, because its refusal decides whether
        // the rest of the item may be taken at all. In dictionary order, ammunition could already
        // have been handed out by then.
        if (gameLocal.isMultiplayer && item->spawnArgs.FindKey("weaponclass") != nullptr) {
            if (const hxKeyValue* weaponKv = attributes.FindKey("weapon")) {
                if (Give("weapon", weaponKv->Value().Text(), dropped)) {
                    gave = true;
                } else if (!dropped && gameLocal.IsWeaponsStayOn()) {
                    // A staying weapon already carried: nothing else of the item is taken.
                    refused = true;
                }
                skipWeapon = true;
            }
        }
        for (int i = 0; i < attributes.Count() && !refused; i++) {
            const hxKeyValue* kv = attributes.PairAt(i);
            // Already tried above; a second Give would treat the weapon just received as one the
            // player had before.
            if (skipWeapon && std::strcmp(kv->Key().Text(), "weapon") == 0) continue;
            // Each attribute is tried even after a success, and a single one accepted is enough to
            // count the item as given.
            if (Give(kv->Key().Text(), kv->Value().Text(), dropped)) gave = true;
        }
    }

    // A powerup goes on to the HUD feedback even if none of its attributes was accepted; the
    // return value is still false then.
    if (!gave && !item->IsType(hxItemPowerup::Type)) return false;

    if (hud != nullptr) {
        const hxDict& args = item->spawnArgs;
        // The pulses follow the item's keys and not what was accepted: an item with health and
        // armor pulses both even if only the armor was taken.
        if (KeyWithPrefix(args, "inv_ammo_") != nullptr) hud->ForwardNamedEvent("ammoPulse");
        if (KeyWithPrefix(args, "inv_health") != nullptr) hud->ForwardNamedEvent("healthPulse");
        if (const hxKeyValue* weaponKv = KeyWithPrefix(args, "inv_weapon")) {
            if (gameLocal.isMultiplayer) {
                RefreshWeaponDisplay(-1);
            } else {
                // Single player names the slot whose definition matches the item's weapon; it
                // stays -1 if none does.
                int slot = -1;
                for (int i = 0; i < MAX_WEAPONS && slot < 0; i++) {
                    char key[32];
                    std::snprintf(key, sizeof(key), "def_weapon%d", i);
                    if (std::strcmp(spawnArgs.GetString(key), weaponKv->Value().Text()) == 0) slot = i;
                }
                RefreshWeaponDisplay(slot);
            }
            hud->ForwardNamedEvent("weaponPulse");
        }
        if (KeyWithPrefix(args, "inv_armor") != nullptr) hud->ForwardNamedEvent("armorPulse");
        const char* localized = common != nullptr ? common->GetLocalizedString(args.GetString("inv_name")) : nullptr;
        hud->SetStateText("itemtext", localized != nullptr ? localized : "");
        hud->SetStateText("itemicon", args.GetString("inv_icon"));
        hud->ForwardNamedEvent("itemPickup");
    }

    if (gameLocal.isMultiplayer && BuyingEnabled()) gameLocal.multiplayerGame.RefreshBuyMenu();
    return gave;
}

void hxPlayer::GiveItemByName(const char* name) {
    // Outside buying mode this only spawns the entity for a living player. In buying mode it also
    // notes purchases in buyCarryOver, where weapon slot bits and the BOUGHT_ flags share one
    // mask.
    if (name == nullptr || name[0] == '\0') return;
    hxDict args;
    args.Set("classname", name);
    args.Set("owner", NameText());
    char number[16];
    std::snprintf(number, sizeof(number), "%d", entityNumber);
    args.Set("givenToPlayer", number);

    const bool refill = hxStr::CompareNoCase(name, "ammorefill") == 0;
    if (BuyingEnabled()) {
        if (hxStr::CompareNoCaseLimited(name, "weapon_", 7) == 0) {
            // SlotForWeaponDef is used because the weapon need not be carried yet.
            const int slot = SlotForWeaponDef(name);
            if (slot >= 0) {
                // Runs for dead players too: nothing is spawned for them below, so the purchase
                // rests on these three fields.
                inventory.weapons |= 1 << slot;
                buyCarryOver |= 1 << slot;
                respawnWeapon = slot;
            }
        }
        if (health <= 0) {
            // Handed out with the next spawn.
            if (hxStr::CompareNoCase(name, "item_armor_small") == 0) buyCarryOver |= BOUGHT_ARMOR_SMALL;
            if (hxStr::CompareNoCase(name, "item_armor_large") == 0) buyCarryOver |= BOUGHT_ARMOR_LARGE;
            if (refill) buyCarryOver |= BOUGHT_AMMO_REFILL;
        } else if (refill) {
            for (int type = 0; type < MAX_AMMO; type++) {
                const char* ammoName = wzWeapon::AmmoNameForType(type);
                const int amount = ammoName != nullptr ? wzBuyingConstants::Get(ammoName, 0) : 0;
                const int64_t limit = ammoName != nullptr ? hxInventory::MaxAmmo(spawnArgs, ammoName) : 0;
                const int64_t sum = int64_t(inventory.ammo[type]) + amount;
                // Adds the configured amount and caps at the type's maximum: 40 rounds plus 50
                // under a limit of 80 give 80. The sum is 64 bits wide, so it cannot wrap before
                // the cap.
                inventory.ammo[type] = int32_t(std::clamp<int64_t>(std::min(sum, limit), INT32_MIN, INT32_MAX));
            }
        }
    }

    // A refill is no entity: it works only through the branch above and does nothing outside
    // buying mode.
    if (health > 0 && !refill) gameLocal.SpawnEntityDef(args);
}

void hxPlayer::RemoveInventoryItemByName(const char* name) {
    if (const hxDict* item = FindInventoryItem(name)) RemoveInventoryItem(item);
}

void hxPlayer::Event_LevelTrigger() {
    hxStr mapName;
    // Only the bare file name is compared with the stored level: "maps/game/storage.map" becomes
    // "storage".
    gameLocal.mapFileName.FileNameOf(mapName);
    mapName.RemoveExtension();
    for (int i = inventory.levelTriggers.Num() - 1; i >= 0; i--) {
        const hxLevelTriggerInfo& trigger = inventory.levelTriggers[i];
        if (hxStr::CompareNoCase(trigger.levelName.Text(), mapName.Text()) != 0) continue;
        if (hxEntity* target = gameLocal.FindEntity(trigger.triggerName.Text())) {
            // Posted with a delay of 1 ms instead of being run inside this loop, with the player
            // as activator. The entry stays in the list, so another call fires it again.
            target->PostEventAfterMs(&EV_Activate, 1, static_cast<hxEntity*>(this));
        }
    }
}

// =============================================================================================
// Dropping
// =============================================================================================

hxEntity* hxPlayer::DropItem(const char* defName, const hxDict& extraArgs, const hxVec3& velocity) {
    // Spawns the item at the centre of the player's bounds and returns null if that fails. A zero
    // velocity asks for a random toss and does not mean lying still; a caller that wants no
    // movement has to spawn the item itself, as DropFlags does.
    hxDict args;
    args.Set("classname", defName != nullptr ? defName : "");
    const hxVec3 centre = physics->WorldBoundsOf(-1).GetCenter();
    char text[128];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", double(centre.x), double(centre.y), double(centre.z));
    args.Set("origin", text);
    args.Set("dropped", "1");
    std::snprintf(text, sizeof(text), "%f", double(360.0f * gameLocal.random.RandomFloat()));
    args.Set("angle", text);
    // Written last, so a caller's key replaces a default of the same name, the origin or angle
    // included.
    for (int i = 0; i < extraArgs.Count(); i++) {
        const hxKeyValue* kv = extraArgs.PairAt(i);
        args.Set(kv->Key().Text(), kv->Value().Text());
    }

    hxEntity* item = nullptr;
    if (!gameLocal.SpawnEntityDef(args, &item) || item == nullptr) return nullptr;

    if (velocity != hxVec3(0.0f, 0.0f, 0.0f)) {
        item->physics->AssignLinearVelocity(velocity);
    } else {
        // A random direction with a fixed speed: sine and cosine of one angle always give 100
        // sideways, with 200 upwards added.
        const float a = 2.0f * hxMath::PI * gameLocal.random.RandomFloat();
        item->physics->AssignLinearVelocity(
            hxVec3(DROP_TOSS_SPEED * std::cos(a), DROP_TOSS_SPEED * std::sin(a), DROP_TOSS_UP));
    }
    return item;
}

void hxPlayer::DropPowerups() {
    // Spawns copies only and leaves the inventory as it is; the caller clears the powerups
    // afterwards, as SwitchSpectating does.
    const int now = gameLocal.gameTime;
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        if (!PowerupActive(kind) || KindStaysWithPlayer(kind)) continue;
        const hxDecl* def = PowerupDef(kind);
        if (def == nullptr) continue;
        const hxDict& defArgs = static_cast<const hxDeclEntityDef*>(def)->dict;
        if (defArgs.GetInt("nodrop", "0") != 0) continue;

        hxDict extra;
        char text[64];
        // The item carries the time that remains and not the end time, so whoever picks it up gets
        // only what was left.
        PowerupTimeLeftText(inventory.powerupEndTime[kind], now, text, sizeof(text));
        extra.Set("time", text);
        // The item is given the number of the player's own instance.
        std::snprintf(text, sizeof(text), "%i", instance);
        extra.Set("instance", text);
        const char* classname = defArgs.GetString("classname");
        if (DropItem(classname, extra, hxVec3(0.0f, 0.0f, 0.0f)) == nullptr) {
            gameLocal.Warning("Player %d failed to drop powerup '%s'", entityNumber, classname);
            return;
        }
    }
}

void hxPlayer::DropFlags() {
    const int now = gameLocal.gameTime;
    const hxVec3 centre = physics->WorldBoundsOf(-1).GetCenter();
    char origin[128];
    // The position is worked out once, so both flags would land on the same spot. The flag powerup
    // itself is not cleared here.
    std::snprintf(origin, sizeof(origin), "%.2f %.2f %.2f", double(centre.x), double(centre.y), double(centre.z));
    for (int kind : {int(POWERUP_KIND_MARINE_FLAG), int(POWERUP_KIND_VORNAK_FLAG)}) {
        if (!PowerupActive(kind)) continue;
        const hxDecl* def = PowerupDef(kind);
        if (def == nullptr) continue;
        const hxDict& defArgs = static_cast<const hxDeclEntityDef*>(def)->dict;
        hxDict args;
        args.Set("classname", defArgs.GetString("classname"));
        args.Set("origin", origin);
        args.Set("dropped", "1");
        args.Set("reset", "1");
        char text[64];
        PowerupTimeLeftText(inventory.powerupEndTime[kind], now, text, sizeof(text));
        args.Set("time", text);
        // Laid down where the carrier stands: no yaw and no toss.
        gameLocal.SpawnEntityDef(args);
    }
}

void hxPlayer::DropWeapon() {
    if (!gameLocal.isMultiplayer) return;
    if (BuyingEnabled() && gameLocal.serverInfo.GetInt("si_dropWeaponsInBuyingModes", "0") == 0) return;
    if (spectating || weaponGone || weapon == nullptr) return;
    const hxStr dropName(weapon->spawnArgs.GetString("def_dropItem"));
    // A weapon whose definition names no drop item cannot be dropped.
    if (dropName.Length() == 0) return;

    // Decides between two kinds of drop: a living player throws the weapon and loses it, while a
    // dead one leaves the item behind with a random toss and an unchanged inventory.
    const bool alive = health >= 1;
    // A living player's throw takes the weapon out of the inventory, but the weapon object stays in
    // hand until the frame switches: a client's drop messages queued behind one another each threw
    // another copy of it.
    if (alive && currentWeapon >= 0 && currentWeapon < MAX_WEAPONS && (inventory.weapons & (1 << currentWeapon)) == 0) {
        return;
    }
    hxDict extra;
    char text[32];
    std::snprintf(text, sizeof(text), "%i", instance);
    extra.Set("instance", text);
    hxVec3 velocity(0.0f, 0.0f, 0.0f);
    if (alive) {
        extra.Set("triggerFirst", "1");
        hxVec3 forward;
        hxVec3 up;
        viewAngles.ToVectors(&forward, nullptr, &up);
        // With a level view this is 250 ahead and 150 up. Looking up or down tilts both parts, as
        // the up vector follows the view.
        velocity = forward * DROP_THROW_FORWARD + up * DROP_THROW_UP;
    }
    hxEntity* item = DropItem(dropName.Text(), extra, velocity);
    if (item == nullptr) {
        gameLocal.Warning("Player %d failed to drop weapon '%s'", entityNumber, dropName.Text());
        return;
    }

    // The ammunition the weapon starts with becomes what the item gives.
    hxDict& itemArgs = item->spawnArgs;
    // The keys are gathered first because the loop after it adds pairs to the same dictionary,
    // which must not happen while it is walked by index.
    hxList<hxStr> startKeys;
    for (int i = 0; i < itemArgs.Count(); i++) {
        const char* key = itemArgs.PairAt(i)->Key().Text();
        if (std::strncmp(key, START_AMMO_PREFIX, sizeof(START_AMMO_PREFIX) - 1) == 0) startKeys.Append(hxStr(key));
    }
    for (int i = 0; i < startKeys.Num(); i++) {
        hxStr ammoKey(AMMO_PREFIX);
        // Swaps the prefix and keeps the rest: "inv_start_ammo_shells" becomes "inv_ammo_shells".
        // The - 1 leaves out the terminating zero that sizeof counts.
        ammoKey.AppendText(startKeys[i].Text() + sizeof(START_AMMO_PREFIX) - 1);
        // Copied, because the text belongs to the dictionary that is written to next.
        const hxStr value(itemArgs.GetString(startKeys[i].Text()));
        // An amount the item already names wins over the starting amount.
        if (itemArgs.FindKey(ammoKey.Text()) == nullptr) itemArgs.Set(ammoKey.Text(), value.Text());
        itemArgs.Set(startKeys[i].Text(), "");
    }
    hxStr mods;
    // Turns the bits back into names: bits 0 and 2 (mask 5) give the entries of def_mod1 and
    // def_mod3 joined by a comma, the form that Give splits for "weaponmod".
    for (int bit = 0; bit < 4; bit++) {
        if ((weapon->mods & (1 << bit)) == 0) continue;
        char key[16];
        std::snprintf(key, sizeof(key), "def_mod%d", bit + 1);
        if (mods.Length() > 0) mods.AppendText(",");
        mods.AppendText(weapon->spawnArgs.GetString(key));
    }
    if (mods.Length() > 0) itemArgs.Set("inv_weaponmod", mods.Text());

    item->PostEventAfterMs(&EV_Remove, DROPPED_WEAPON_LIFE_MSEC);
    if (!alive) return;

    // The item is its own activator, 500 ms after the throw. Only a living player's item was
    // spawned with triggerFirst, and only that one gets this event.
    item->PostEventAfterMs(&EV_Activate, DROPPED_WEAPON_ARM_MSEC, item);
    // Comes after the spawn, so a failed drop leaves the player's weapon alone. This also empties
    // the weapon's ammunition pool and clears its modifications.
    RemoveWeaponByIndex(itemArgs.GetString("inv_weapon"), -1);
    // The thrown weapon's bit is already clear when the next weapon is looked for.
    CycleWeaponForward();
}

// =============================================================================================
// Playing and spectating
// =============================================================================================

void hxPlayer::SwitchSpectating(bool spectate) {
    // Asking a spectator to spectate again does nothing, but asking a playing player to play drops
    // nothing and goes straight to a new spawn.
    if (spectate != spectating) {
        // The flag has no item of its own to drop with the powerups: without this it would stay
        // carried by an onlooker and never go home.
        if (spectate) DropCarriedFlag(nullptr, nullptr);
        // Has to precede ClearPowerups, since it reads the active powerups and their end times
        // from the inventory.
        DropPowerups();
        ClearPowerups();
        Spectate(spectate);
        if (wzGameState* state = gameLocal.multiplayerGame.GameState()) state->PlayerSpectates(this);
        if (spectate) {
            // Raises the onlooker by the eye height plus 25 units: an eye height of 70 lifts the
            // origin by 95.
            PlaceAt(physicsObj.OriginOf() + hxVec3(0.0f, 0.0f, EyeHeight() + SPECTATE_LIFT));
            return;
        }
    } else if (spectate) {
        return;
    }
    // Into play, or a playing player again at a new spot.
    SpawnAtSpawnPoint();
}
