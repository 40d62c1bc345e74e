// Which weapon slot the player wants: selection by slot, cycling, the best rule, by name, the
// previous weapon and the flashlight, and the numbered impulses of the user command. Selection
// only writes idealWeapon; the weapon handling of the frame brings the weapon up.
#include "baselib/msg/BitMsg.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/RadioChatter.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/script/Thread.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int IMPULSE_BITS = 8;
constexpr int IMPULSE_LAST_WEAPON_SLOT = 12;
constexpr int IMPULSE_RELOAD = 13;
constexpr int IMPULSE_NEXT_WEAPON = 14;
constexpr int IMPULSE_PREV_WEAPON = 15;
constexpr int IMPULSE_READY = 17;
constexpr int IMPULSE_CENTER_VIEW = 18;
constexpr int IMPULSE_TEAM = 20;
constexpr int IMPULSE_SPECTATE = 22;
constexpr int IMPULSE_VOTE_YES = 28;
constexpr int IMPULSE_VOTE_NO = 29;
constexpr int IMPULSE_RADIO_REPLAY = 40;
constexpr int IMPULSE_FLASHLIGHT = 50;
constexpr int IMPULSE_LAST_WEAPON = 51;
constexpr int CENTER_VIEW_MSEC = 200;

// The player's key of the slot with the suffix ("def_weapon%d" or "weapon%d_<suffix>").
const char* SlotKey(const hxDict& args, const char* format, int slot, const char* defaultText = "") {
    char key[40];
    std::snprintf(key, sizeof(key), format, slot);
    return args.GetString(key, defaultText);
}
bool SlotFlag(const hxDict& args, const char* format, int slot) {
    char key[40];
    std::snprintf(key, sizeof(key), format, slot);
    return args.GetBool(key, "0");
}
const char* WeaponDefName(const hxDict& args, int slot) { return SlotKey(args, "def_weapon%d", slot); }

bool NoWeaponsOnMap() { return gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons"); }

}  // namespace

bool hxPlayer::WeaponHasAmmo(int slot, bool anyAmmo) {
    const char* name = WeaponDefName(spawnArgs, slot);
    const hxDict* def = gameLocal.FindEntityDefDict(name, false);
    if (def == nullptr) {
        gameLocal.Error("Unknown weapon in decl '%s'", name);
        return false;
    }
    const char* ammoName = def->GetString("ammoType");
    const int required = def->GetInt("ammoRequired", "0");
    if (!anyAmmo && required == 0) return true;
    const int type = ammoName[0] != '\0' ? wzWeapon::AmmoTypeForName(ammoName) : 0;
    if (anyAmmo) return type >= 0 && type < MAX_AMMO && inventory.ammo[type] != 0;
    return inventory.ShotsAvailable(type, required) != 0;
}

// Step 1 and 2 of the three selections: a client predicts only its own player (and only while
// it predicts switches); the server acknowledges a client's request before any other check.
static bool PassPredictionGate(hxPlayer* player) {
    if (gameLocal.isClient) {
        return net_clientPredictWeaponSwitch.BoolValue() && player->entityNumber == gameLocal.localClientNum;
    }
    if (gameLocal.isServer && player->impulseFromClient) player->SendEventAck();
    return true;
}

void hxPlayer::SelectWeaponSlot(int slot, bool force) {
    if (!weaponEnabled || spectating || gameLocal.inCinematic || health < 0) return;
    if (uint32_t(slot) >= uint32_t(MAX_WEAPONS)) return;
    if (!PassPredictionGate(this)) return;

    if (WeaponDefName(spawnArgs, slot)[0] == '\0') {
        gameLocal.Warning("Invalid weapon def_weapon%d\n", slot);
        return;
    }
    if (slot == currentWeapon) {
        const char* name = WeaponDefName(spawnArgs, slot);
        const hxDict* def = gameLocal.FindEntityDefDict(name, false);
        if (def == nullptr) {
            gameLocal.Warning("Invalid weapon entity %s\n", name);
            return;
        }
        const char* swap = def->GetString("def_weapon_swap");
        if (swap[0] != '\0') {
            int found = -1;
            for (int i = 0; i < MAX_WEAPONS && found < 0; i++) {
                if (std::strcmp(WeaponDefName(spawnArgs, i), swap) == 0) found = i;
            }
            if (found >= 0) slot = found;
            else gameLocal.Warning("Swap weapon for %s (%s) is invalid", name, swap);
        }
    }
    if (!force && (inventory.weapons & (1 << slot)) == 0) return;
    const auto usable = [this](int s) { return WeaponHasAmmo(s) || SlotFlag(spawnArgs, "weapon%d_allowempty", s); };
    if (!usable(slot)) return;
    if (gameLocal.isClient) switchAckFrame = gameLocal.frameNum;
    if (previousWeapon >= 0 && previousWeapon < MAX_WEAPONS && slot == idealWeapon &&
        SlotFlag(spawnArgs, "weapon%d_toggle", slot)) {
        if (!usable(previousWeapon)) return;
        slot = previousWeapon;
    }
    idealWeapon = slot;
    RefreshWeaponDisplay(-1);
}

void hxPlayer::CycleWeapon(int step) {
    if (!weaponEnabled || spectating || weaponsDisabled || gameLocal.inCinematic) return;
    if (NoWeaponsOnMap() || health < 0 || (inventory.weapons & 0xFFFF) == 0) return;
    if (!PassPredictionGate(this)) return;

    // One pass over the 16 slots: with no other usable slot the request stays as it is.
    int slot = idealWeapon;
    int found = idealWeapon;
    for (int tries = 0; tries < MAX_WEAPONS; tries++) {
        // After 15 comes 0 and before 0 comes 15: with nothing requested (-1) the backward
        // search starts at 15, not at 14 as a modulo of -2 would.
        slot += step;
        if (slot >= MAX_WEAPONS) slot = 0;
        else if (slot < 0) slot = MAX_WEAPONS - 1;
        if (!SlotFlag(spawnArgs, "weapon%d_cycle", slot) || WeaponDefName(spawnArgs, slot)[0] == '\0') continue;
        if ((inventory.weapons & (1 << slot)) == 0 || !WeaponHasAmmo(slot)) continue;
        found = slot;
        break;
    }
    if (found == idealWeapon) return;
    if (gameLocal.isClient) switchAckFrame = gameLocal.frameNum;
    idealWeapon = found;
    RefreshWeaponDisplay(-1);
}

void hxPlayer::SwitchToBestWeapon() {
    if (gameLocal.isClient || !weaponEnabled) return;
    int best = 0;
    for (int slot = MAX_WEAPONS - 1; slot >= 0; slot--) {
        if (WeaponDefName(spawnArgs, slot)[0] == '\0' || (inventory.weapons & (1 << slot)) == 0) continue;
        if (!SlotFlag(spawnArgs, "weapon%d_best", slot) || !WeaponHasAmmo(slot)) continue;
        best = slot;
        break;
    }
    idealWeapon = best;
    RefreshWeaponDisplay(-1);
}

void hxPlayer::SelectWeaponByName(const char* weaponName) {
    if (gameLocal.isClient) {
        gameLocal.Warning("Cannot switch weapons from script in multiplayer");
        return;
    }
    const char* name = weaponName != nullptr ? weaponName : "";
    const int slot = SlotForWeapon(name);
    if (slot < 0) {
        gameLocal.Warning("%s is not carrying weapon '%s'", NameText(), name);
        return;
    }
    if (!WeaponHasAmmo(slot)) return;
    weaponsDisabled = false;
    idealWeapon = slot;
    RefreshWeaponDisplay(-1);
}

void hxPlayer::ToggleFlashlight() {
    if (health <= 0 || !weaponEnabled) return;
    int candidate = -1;
    if (currentWeapon >= 0 && currentWeapon < MAX_WEAPONS && SlotFlag(spawnArgs, "weapon%d_flashlight", currentWeapon)) {
        candidate = currentWeapon;
    } else {
        for (int slot = MAX_WEAPONS - 1; slot >= 0 && candidate < 0; slot--) {
            if ((inventory.weapons & (1 << slot)) == 0 || !SlotFlag(spawnArgs, "weapon%d_flashlight", slot)) continue;
            if (WeaponHasAmmo(slot, true)) candidate = slot;
        }
    }
    if (candidate < 0) return;
    if (candidate == idealWeapon) {
        // The weapon in hand toggles its own light.
        if (weapon != nullptr) weapon->RequestFlashlight();
        return;
    }
    flashlightOn = true;
    idealWeapon = candidate;
}

void hxPlayer::Event_getPreviousWeapon() {
    const int slot = previousWeapon >= 0 && !NoWeaponsOnMap() ? previousWeapon : 0;
    hxThread::ReturnString(WeaponDefName(spawnArgs, slot));
}

void hxPlayer::Event_enableWeapon() {
    if (gameLocal.world != nullptr) gameLocal.world->spawnArgs.Set("no_Weapons", "0");
    // Given as any weapon is: a dead player is refused, and a living one switches to it.
    Give("weapon", WeaponDefName(spawnArgs, 0));
    weaponsDisabled = false;
    weaponEnabled = true;
    if (weapon != nullptr) weapon->ExitCinematic();
    if (hxUserInterface* crosshair = CursorGui()) crosshair->ForwardNamedEvent("showCrossCombat");
    RefreshWeaponDisplay(-1);
}

void hxPlayer::PerformImpulse(int impulse) {
    // Any byte may come from a client; only the numbers of the table do something.
    impulse &= 0xFF;
    // The local user's own settings, only from the local player's keys: a client also predicts
    // the player its spectator follows, whose keys are that player's to send and must not vote,
    // ready or change teams for the spectator. A relay's viewer is its own unnumbered player.
    const bool ownSettings = entityNumber == gameLocal.localClientNum || entityNumber == NO_ENTITY_NUM;
    if (gameLocal.isClient && ownSettings) {
        uint8_t buffer[1];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.WriteBits(impulse, IMPULSE_BITS);
        ClientSendEvent(PLAYER_EVENT_IMPULSE, &payload);
    }
    if (impulse <= IMPULSE_LAST_WEAPON_SLOT) {
        SelectWeaponSlot(impulse, false);
        return;
    }
    switch (impulse) {
        case IMPULSE_RELOAD:
            // A request the weapon's states see for one frame; weapons without a clip ignore it.
            // The server decides: a client's reload reaches it as the impulse event.
            if (gameLocal.isClient || spectating || gameLocal.inCinematic || influenceLevel != 0) break;
            if (weapon != nullptr) weapon->RequestReload();
            break;
        case IMPULSE_NEXT_WEAPON:
        case IMPULSE_PREV_WEAPON:
            if (impulse == IMPULSE_NEXT_WEAPON) CycleWeaponForward();
            else CycleWeaponBackward();
            // A tourney spectator cycles the fighters it watches.
            if (!gameLocal.isClient && spectating && gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY) {
                if (wzTourneyGameState* tourney = gameLocal.multiplayerGame.TourneyState()) {
                    if (impulse == IMPULSE_NEXT_WEAPON) tourney->SpectateCycleNext(this);
                    else tourney->SpectateCyclePrev(this);
                }
            }
            break;
        case IMPULSE_READY:
            if (ownSettings) gameLocal.multiplayerGame.ToggleReady();
            break;
        case IMPULSE_CENTER_VIEW:
            centerView.Init(float(gameLocal.gameTime), float(CENTER_VIEW_MSEC), viewAngles.pitch, 0.0f);
            break;
        case IMPULSE_TEAM:
            if (ownSettings) gameLocal.multiplayerGame.ToggleTeam();
            break;
        case IMPULSE_SPECTATE:
            if (ownSettings) gameLocal.multiplayerGame.ToggleSpectate();
            break;
        case IMPULSE_VOTE_YES:
        case IMPULSE_VOTE_NO:
            // Only the local client's own key votes; another client's impulse reaches the server
            // as its own message.
            if (ownSettings) gameLocal.multiplayerGame.CastVote(gameLocal.localClientNum, impulse == IMPULSE_VOTE_YES);
            break;
        case IMPULSE_RADIO_REPLAY:
            // The replay is the local player's own; another client's key must not fire map targets.
            if (ownSettings) hxFuncRadioChatter::ReplayPrevious();
            break;
        case IMPULSE_FLASHLIGHT: ToggleFlashlight(); break;
        case IMPULSE_LAST_WEAPON: SelectPreviousWeapon(); break;
        default:
            // A client may send a buying impulse at any time; the server sells only while its
            // match allows buying, as the buy command asks before it sends one.
            if (const char* item = BuyItemForImpulse(impulse)) {
                if (gameLocal.multiplayerGame.IsBuyingAllowedNow() && !spectating) AttemptToBuyItem(item);
            }
            break;
    }
}
