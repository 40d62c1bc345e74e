// The player's powerups: what each kind multiplies, the scoreboard tag, the definition of a kind,
// and the move speed the next move gets from the command, the powerups and the influence level;
// granting and removing them with event 8 to the clients, team boosts, and the upkeep each frame.
#include "matchmod/player/Player.h"

#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/entity/ClientAFEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/weapon/ViewWeapon.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The demo state of a demo being played back.
constexpr int DEMO_PLAYING = 2;

constexpr int BUTTON_RUN = 0x02;
// The share of its speed a player keeps at influence level 3.
constexpr float INFLUENCE_SLOW_SCALE = 0.33f;

// The mask is signed in the inventory, so it goes to unsigned before the test and the shift is
// done on an unsigned one. The kind must already be 0 to 31; this function does not check it,
// which is why PowerupActive tests the range first.
bool Has(int32_t mask, int kind) { return (uint32_t(mask) & (1u << kind)) != 0; }

}  // namespace

// Folds each held kind into one factor, starting from 1, which is also the answer for a type no
// held kind touches. Damage and melee damage are treated alike. The factors multiply: quad with
// doubler gives 3 * 2 = 6 for damage, and haste with ammo regeneration gives 0.7 * 0.7 = 0.49 for
// the fire interval, where a smaller number means faster fire.
float PowerupModifierOf(int32_t mask, int type) {
    const bool damage = type == POWERUP_MODIFIER_DAMAGE || type == POWERUP_MODIFIER_MELEE_DAMAGE;
    float r = 1.0f;
    if (Has(mask, POWERUP_KIND_QUAD)) {
        if (damage) {
            // Quad assigns its factor where the kinds below multiply. That works only while this
            // block stays first, when r is still 1; moved further down, it would wipe out what the
            // others had added.
            r = 3.0f;
        } else if (type == POWERUP_MODIFIER_DEATH_PUSH) {
            r = 2.0f;
        }
    }
    if (Has(mask, POWERUP_KIND_HASTE)) {
        if (type == POWERUP_MODIFIER_SPEED) r *= 1.3f;
        if (type == POWERUP_MODIFIER_FIRE_INTERVAL) r *= 0.7f;
    }
    if (Has(mask, POWERUP_KIND_AMMO_REGEN) && type == POWERUP_MODIFIER_FIRE_INTERVAL) r *= 0.7f;
    if (Has(mask, POWERUP_KIND_DOUBLER) && damage) r *= 2.0f;
    if (Has(mask, POWERUP_KIND_DAMAGE_BOOST)) {
        if (damage) r *= 1.75f;
        if (type == POWERUP_MODIFIER_FIRE_INTERVAL) r *= 0.8f;
    }
    if (Has(mask, POWERUP_KIND_SCOUT)) {
        if (type == POWERUP_MODIFIER_SPEED) r *= 1.5f;
        if (type == POWERUP_MODIFIER_FIRE_INTERVAL) r *= 0.6666667f;
    }
    return r;
}

// One tag is returned however many kinds are held, so the order of the tests is the priority:
// scout, guard, doubler, then ammo regeneration. A player with none of these four gets the last
// string, never null.
const char* PowerupTagOf(int32_t mask) {
    if (Has(mask, POWERUP_KIND_SCOUT)) return "^isct";
    if (Has(mask, POWERUP_KIND_GUARD)) return "^igrd";
    if (Has(mask, POWERUP_KIND_DOUBLER)) return "^idbl";
    if (Has(mask, POWERUP_KIND_AMMO_REGEN)) return "^irgn";
    return "^ixxx";
}

// Repeats the speed factors of PowerupModifierOf, so a change to haste or scout has to be made in
// both places. Both kinds together give 1.3 * 1.5 = 1.95.
float PowerupMoveSpeedScale(int32_t mask) {
    float scale = 1.0f;
    if (Has(mask, POWERUP_KIND_HASTE)) scale *= 1.3f;
    if (Has(mask, POWERUP_KIND_SCOUT)) scale *= 1.5f;
    return scale;
}

// The range test comes first and shields the shift in Has, so a caller may pass a kind of any
// value and gets false for one outside the table.
bool hxPlayer::PowerupActive(int kind) const {
    return kind >= 0 && kind < MAX_POWERUPS && Has(inventory.powerups, kind);
}

float hxPlayer::PowerupModifier(int type) const { return PowerupModifierOf(inventory.powerups, type); }

const char* hxPlayer::PowerupTag() const { return PowerupTagOf(inventory.powerups); }

// Finds the definition through the powerup_types dictionary, where the key is a definition's name
// and the value is its kind number. The first lookup of a kind walks the list; later ones come
// from the cache.
const hxDecl* hxPlayer::PowerupDef(int kind) {
    // A kind outside the table has no cache slot; it is looked up and never found.
    const bool cached = kind >= 0 && kind < MAX_POWERUPS;
    if (cached && powerupDefCache[kind] != nullptr) return powerupDefCache[kind];

    // The declarations themselves: no multiplayer variant of a name is tried.
    const auto* typesDecl =
        declManager != nullptr
            ? static_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "powerup_types", false, false))
            : nullptr;
    const hxDict* types = typesDecl != nullptr ? &typesDecl->dict : nullptr;
    // A missing declManager ends here as well, because types is then null. The loop below can
    // therefore use declManager without another test.
    if (types == nullptr) {
        gameLocal.Error("Could not find entity definition for 'powerup_types'");
        return nullptr;
    }
    for (int i = 0; i < types->Count(); i++) {
        const hxKeyValue* kv = types->PairAt(i);
        // atoi gives 0 for text that does not start with a number, so every value in the
        // dictionary has to be numeric or its key is taken for kind 0.
        if (atoi(kv->Value().Text()) != kind) continue;
        const hxDecl* def = declManager->FindType(DECL_ENTITYDEF, kv->Key().Text(), false, false);
        if (def == nullptr) {
            gameLocal.Error("Could not find powerup definition '%s'", kv->Key().Text());
            return nullptr;
        }
        // Only a definition that was found is stored. A failed lookup leaves the slot null and is
        // tried again on the next call.
        if (cached) powerupDefCache[kind] = def;
        return def;
    }
    gameLocal.Error("Could not find powerup definition '%d'", kind);
    return nullptr;
}

// Picks one base speed, then scales it. Spectating is tested before noclip, and both before
// running. A run needs the button, some forward or sideways movement, no ladder and no downward
// upmove; otherwise the walk speed stands.
void hxPlayer::UpdateMoveSpeed() {
    float speed = pm_walkspeed.FloatValue();
    bool running = false;
    if (spectating) {
        speed = pm_spectatespeed.FloatValue();
    } else if (noclip) {
        speed = pm_noclipspeed.FloatValue();
    } else if (!OnLadder() && (usercmd.buttons & BUTTON_RUN) != 0 &&
               (usercmd.forwardmove != 0 || usercmd.rightmove != 0) && usercmd.upmove >= 0) {
        speed = pm_speed.FloatValue();
        running = true;
    }
    runFraction = running ? 1.0f : 0.0f;
    // The scaling comes after the choice, so it also reaches the spectator and noclip speeds. With
    // haste at influence level 3 the base is multiplied by 1.3 * 0.33, about 0.43.
    speed *= PowerupMoveSpeedScale(inventory.powerups);
    if (influenceLevel == 3) speed *= INFLUENCE_SLOW_SCALE;
    // The crouch speed is passed on unscaled: neither powerups nor the influence level change it.
    physicsObj.AssignSpeeds(speed, pm_crouchspeed.FloatValue());
}

// =============================================================================================
// Granting and removing
// =============================================================================================

namespace {

constexpr int POWERUP_KIND_BITS = -16;   // signed
// The wear-off tick and the regeneration sound share one channel; the quad hum has its own.
constexpr int POWERUP_SOUND_CHANNEL = 13;
constexpr int QUAD_IDLE_SOUND_CHANNEL = 14;
constexpr int GUARD_LIMIT = 200;
constexpr int TEAM_BOOST_MSEC = 30000;
constexpr int PULSE_MSEC = 1000;
// The quad and regeneration crawl: a short crawl over the body every 400 ms.
constexpr int CRAWL_PERIOD_MSEC = 400;
constexpr int CRAWL_TIME_MSEC = 100;
constexpr int WEAROFF_WINDOW_MSEC = 5000;
// Announcer sounds of the match's table.
constexpr int AS_QUAD_DAMAGE = 16;
constexpr int AS_REGENERATION = 17;
constexpr int AS_HASTE = 18;
constexpr int AS_INVISIBILITY = 19;
constexpr int AS_AMMO_REGEN_BOOST = 55;
constexpr int AS_DAMAGE_BOOST = 56;

// The kinds that keep powerupOverlay in place. StopPowerupEffects drops the material only once
// none of these bits is left, so losing haste does not strip the overlay from a player who still
// has quad.
constexpr int32_t OVERLAY_KINDS = (1 << POWERUP_KIND_QUAD) | (1 << POWERUP_KIND_HASTE) |
                                  (1 << POWERUP_KIND_REGENERATION) | (1 << POWERUP_KIND_INVISIBILITY);

// Writes the kind, a given bit and, for a grant only, a team boost bit. A reader has to look at
// the given bit before it knows whether another follows. The longest form is 16 + 1 + 1 = 18 bits,
// which fits the 4 byte buffer.
void SendPowerupEvent(const hxPlayer* player, int kind, bool given, bool teamBoost) {
    uint8_t buffer[4];
    hxBitMsg payload;
    payload.Init(buffer, sizeof(buffer));
    payload.WriteBits(kind, POWERUP_KIND_BITS);
    payload.WriteBits(given ? 1 : 0, 1);
    if (given) payload.WriteBits(teamBoost ? 1 : 0, 1);
    player->ServerSendEventUnfiltered(hxPlayer::PLAYER_EVENT_POWERUP, &payload, false, -1);
}

// The text is set before the event is sent, so the HUD has the new words when it handles
// main_notice. Without the common interface the raw string id is shown instead.
void ShowNotice(hxPlayer* player, const char* textId) {
    if (player->mpHud == nullptr) return;
    player->mpHud->SetStateText("main_notice_text", common != nullptr ? common->GetLocalizedString(textId) : textId);
    player->mpHud->ForwardNamedEvent("main_notice");
}

// Resolves the handle on every call and gives null when it leads to nothing or to another type of
// client entity, so callers need no check of their own before the cast.
wzClientEffect* ClientEffectOf(const hxEntityHandle& handle) {
    wzClientEntity* entity = gameLocal.ClientEntityFromHandle(handle);
    return entity != nullptr && entity->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(entity) : nullptr;
}

}  // namespace

bool hxPlayer::PowerupInView() const {
    // A server demo's viewer and a repeater's client watch instance 0 without a player of their own.
    const bool watching = (gameLocal.demoState == DEMO_PLAYING && gameLocal.serverDemo) || gameLocal.IsRepeaterClient();
    if (watching && CurrentInstance() == 0) return true;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    return local != nullptr && local->CurrentInstance() == CurrentInstance();
}

// In a tourney the sound is queued for this player's instance, so one arena's pickup is not
// announced as another's. In other game types -1 takes the place of an instance.
void hxPlayer::QueuePowerupAnnouncement(int sound) {
    const int instance = gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY ? CurrentInstance() : -1;
    gameLocal.multiplayerGame.ScheduleAnnouncerSound(sound, float(gameLocal.gameTime), instance);
}

// Records the powerup, then applies the extras of its kind and starts its effects. The bit is set
// before the effects start. The result tells only whether the kind was valid: it is true even when
// the player is out of view and nothing is shown.
bool hxPlayer::GrantPowerup(int kind, int time, bool teamBoost) {
    // The unsigned comparison rejects negative kinds too, since -1 becomes a huge number.
    // Everything below shifts or indexes by the kind and relies on this.
    if (unsigned(kind) >= unsigned(MAX_POWERUPS)) {
        gameLocal.Warning("Player given power up %i\n which is out of range", kind);
        return false;
    }
    const int now = gameLocal.gameTime;
    if (gameLocal.isServer) SendPowerupEvent(this, kind, true, teamBoost);
    inventory.GivePowerup(kind, time);

    const bool inView = PowerupInView();
    const bool local = IsLocalClient();
    switch (kind) {
        case POWERUP_KIND_QUAD:
            QueuePowerupAnnouncement(AS_QUAD_DAMAGE);
            break;
        case POWERUP_KIND_HASTE:
            QueuePowerupAnnouncement(AS_HASTE);
            break;
        case POWERUP_KIND_INVISIBILITY:
            QueuePowerupAnnouncement(AS_INVISIBILITY);
            break;
        case POWERUP_KIND_REGENERATION:
            // The first pulse comes a full second after the grant, not in the same frame.
            nextHealthPulse = now + PULSE_MSEC;
            if (local) QueuePowerupAnnouncement(AS_REGENERATION);
            break;
        case POWERUP_KIND_MARINE_FLAG:
        case POWERUP_KIND_VORNAK_FLAG:
        case POWERUP_KIND_ONE_FLAG:
            if (inView && local) ShowNotice(this, "#str_104419");
            // Taking a flag hands the team's waiting boosts to members who lack them. This calls
            // GrantPowerup again, but the kinds GiveTeamPowerup adds are not flags, so the nested
            // calls do not come back to this case.
            ApplyPendingTeamPowerups(false);
            break;
        case POWERUP_KIND_AMMO_REGEN:
            if (teamBoost && local) QueuePowerupAnnouncement(AS_AMMO_REGEN_BOOST);
            break;
        case POWERUP_KIND_GUARD:
            nextHealthPulse = now + PULSE_MSEC;
            // Guard raises both maxima to 200. UpdatePowerups counts on this when it halves
            // maxHealth to find the limit of the faster healing.
            inventory.maxHealth = GUARD_LIMIT;
            inventory.maxArmor = GUARD_LIMIT;
            break;
        case POWERUP_KIND_SCOUT:
            inventory.armor = 0;
            break;
        case POWERUP_KIND_DEADZONE:
            if (!inView) return true;
            if (local) ShowNotice(this, "#str_122000");
            break;
        case POWERUP_KIND_DAMAGE_BOOST:
            if (local) QueuePowerupAnnouncement(AS_DAMAGE_BOOST);
            break;
        default:
            break;
    }
    // A player outside the snapshots is hidden, so the powerup is recorded but its effects are not
    // started on an unseen body.
    if (inView && !HasFlag(EF_SNAPSHOT_STALE)) StartPowerupEffects(kind);
    return true;
}

void hxPlayer::ClearPowerup(int kind) {
    if (unsigned(kind) >= unsigned(MAX_POWERUPS)) return;
    if (gameLocal.isServer) SendPowerupEvent(this, kind, false, false);
    // The bit has to go before StopPowerupEffects runs: that method asks the inventory whether
    // quad or another overlay kind is still held, and would otherwise keep the overlay and the hum
    // of the kind just removed.
    inventory.powerups &= ~int32_t(1u << kind);
    inventory.powerupEndTime[kind] = 0;
    StopPowerupEffects(kind);
}

// Ends only what is seen and heard and leaves the inventory untouched. ClearPowerup calls it after
// the bit is gone, while OnSnapshotStale calls it with the bit still set, so the first two tests
// can turn out differently for the same kind.
void hxPlayer::StopPowerupEffects(int kind) {
    if ((inventory.powerups & OVERLAY_KINDS) == 0) powerupOverlay = nullptr;
    if (!PowerupActive(POWERUP_KIND_QUAD)) HaltSoundChannel(QUAD_IDLE_SOUND_CHANNEL, false);
    const auto clearCrawl = [this] {
        crawlEffect = nullptr;
        crawlEffectTime = 0;
        // Zero is itself a kind in range, so it does not mark the crawl as off. The null
        // crawlEffect does, and UpdatePowerups tests for it.
        crawlEffectKind = 0;
    };
    switch (kind) {
        case POWERUP_KIND_QUAD:
            clearCrawl();
            StopEffectByKey("fx_quaddamage", false);
            break;
        case POWERUP_KIND_HASTE:
            StopEffectByKey("fx_haste", false);
            break;
        case POWERUP_KIND_REGENERATION:
            if (gameLocal.IsBuyingEnabled()) {
                StopEffectByKey("fx_guard", false);
            } else {
                clearCrawl();
                StopEffectByKey("fx_regeneration", false);
            }
            break;
        case POWERUP_KIND_GUARD:
            StopEffectByKey("fx_guard", false);
            break;
        case POWERUP_KIND_INVISIBILITY:
            // Dropping the pointer is enough here. The next UpdatePowerups of a living player puts
            // the body skin back and takes the invisibility skin off the view weapon.
            powerupSkin = nullptr;
            break;
        case POWERUP_KIND_MARINE_FLAG:
            RemoveClientModel("mp_ctf_flag_pole");
            RemoveClientModel("mp_ctf_marine_flag_world");
            StopEffectByKey("fx_ctf_marine_flag_world", false);
            break;
        case POWERUP_KIND_VORNAK_FLAG:
            RemoveClientModel("mp_ctf_flag_pole");
            RemoveClientModel("mp_ctf_vornak_flag_world");
            StopEffectByKey("fx_ctf_vornak_flag_world", false);
            break;
        case POWERUP_KIND_ONE_FLAG:
            RemoveClientModel("mp_ctf_one_flag");
            break;
        case POWERUP_KIND_AMMO_REGEN:
            StopEffectByKey("fx_ammoregen", false);
            break;
        case POWERUP_KIND_SCOUT:
            StopEffectByKey("fx_scout", false);
            break;
        case POWERUP_KIND_DEADZONE:
            StopEffectByKey("fx_deadzone", false);
            break;
        case POWERUP_KIND_DOUBLER:
        case POWERUP_KIND_DAMAGE_BOOST:
            StopEffectByKey("fx_doubler", false);
            break;
        default:
            break;
    }
}

void hxPlayer::ClearPowerups() {
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        // Each held kind goes through ClearPowerup so that its effects stop and, on a server, its
        // own removal event is sent. This has to come before the inventory is cleared, or no kind
        // would be found active.
        if (PowerupActive(kind)) ClearPowerup(kind);
    }
    inventory.ClearPowerups();
}

// =============================================================================================
// Team boosts
// =============================================================================================

bool hxPlayer::GiveTeamPowerup(const char* itemName) {
    // Names are matched exactly, case included. A null or unknown name returns false with no boost
    // added.
    if (itemName == nullptr) return false;
    int kind = -1;
    if (std::strcmp(itemName, "ammo_regen") == 0) kind = POWERUP_KIND_AMMO_REGEN;
    else if (std::strcmp(itemName, "health_regen") == 0) kind = POWERUP_KIND_REGENERATION;
    else if (std::strcmp(itemName, "damage_boost") == 0) kind = POWERUP_KIND_DAMAGE_BOOST;
    if (kind < 0) return false;
    gameLocal.multiplayerGame.AddTeamPowerup(kind, TEAM_BOOST_MSEC, team);
    // Passing true also grants the boost to members who already have this kind, so a second
    // purchase renews it for the whole team.
    ApplyPendingTeamPowerups(true);
    return true;
}

// Gives every pending boost of this player's team to its members. With all false, a member who
// already holds the kind is passed over and keeps its own end time.
void hxPlayer::ApplyPendingTeamPowerups(bool all) {
    // The team indexes teamPowerups, so a player on neither of the two teams stops here.
    if (team < 0 || team > 1) return;
    for (auto& entry : gameLocal.multiplayerGame.teamPowerups[team]) {
        // A powerup of 0 marks an empty entry, so the kind numbered 0 cannot be handed out this
        // way.
        if (entry.powerup == 0 || !entry.grantPending) continue;
        const int clients = std::min(gameLocal.numClients, int(MAX_CLIENTS));
        for (int i = 0; i < clients; i++) {
            hxEntity* entity = gameLocal.entities[i];
            if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
            auto* member = static_cast<hxPlayer*>(entity);
            if (member->team != team) continue;
            if (!all && member->PowerupActive(entry.powerup)) continue;
            member->GrantPowerup(entry.powerup, entry.remainingTime, true);
        }
        // Cleared only after the whole team has been walked; cleared inside the loop it would
        // still serve this pass but say too early that the boost was handed out.
        entry.grantPending = false;
    }
}

// =============================================================================================
// Upkeep each frame
// =============================================================================================

void hxPlayer::UpdatePowerups() {
    // Runs once per update in a fixed order: expired kinds go first, so the healing, ammo and skin
    // steps below no longer see them on the server.
    const int now = gameLocal.gameTime;
    const bool server = gameLocal.isServer;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    // The wear-off tick is for whoever looks through this player's eyes: the local player itself,
    // or a local spectator following it.
    const bool viewed = local != nullptr && (local == this || (local->spectating && local->followedClient == entityNumber));

    int wearing = -1;
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        if (!PowerupActive(kind)) continue;
        const int32_t end = inventory.powerupEndTime[kind];
        if (end != -1 && end <= now) {
            // Off the server an expired kind keeps its bit here and waits to be removed by other
            // means. UpdatePowerupHud already leaves it out, as it tests the end time itself. An
            // end of -1 means the powerup never runs out.
            if (!server) continue;
            if (kind == POWERUP_KIND_DEADZONE) {
                wzGameState* state = gameLocal.multiplayerGame.GameState();
                if (state != nullptr && state->IsType(whDZGameState::TYPE)) {
                    // The dead zone powerup is placed again before it is taken from the player,
                    // and only when the running game state is of the matching type.
                    static_cast<whDZGameState*>(state)->PlaceDeadZonePowerup();
                }
            }
            ClearPowerup(kind);
        } else if (viewed && end != -1 && (wearing < 0 || end < inventory.powerupEndTime[wearing])) {
            // Keeps the kind that ends soonest, so several powerups running out together give one
            // tick and not one each. On equal times the lower kind stays.
            wearing = kind;
        }
    }
    if (gameLocal.newFrame && wearing >= 0) {
        const int32_t end = inventory.powerupEndTime[wearing];
        const int64_t left = int64_t(end) - now;
        // Ticks when the whole seconds left change between the last frame and this one. With 2010
        // ms left before and 1994 ms now, 2 becomes 1 and it sounds; from 1994 to 1978 both give 1
        // and it is silent. The 64-bit subtraction keeps distant times from overflowing.
        if (left < WEAROFF_WINDOW_MSEC && left / 1000 != (int64_t(end) - gameLocal.previousTime) / 1000) {
            StartSoundByKey("snd_powerup_wearoff", POWERUP_SOUND_CHANNEL, 0, false, nullptr);
        }
    }

    if (now > nextHealthPulse && health > 0) {
        const bool regen = PowerupActive(POWERUP_KIND_REGENERATION);
        const bool guard = PowerupActive(POWERUP_KIND_GUARD);
        if (regen || guard) {
            int limit = inventory.maxHealth;
            int amount = 15;
            if (guard) {
                // Guard has already doubled the usual maximum to 200, so half of it, 100, is where
                // fast healing ends and 200 is where slow healing ends.
                limit = inventory.maxHealth / 2;
                if (regen) amount = 30;
            }
            bool pulsed = true;
            if (health < limit) {
                if (server) {
                    health += amount;
                    // Fast healing may overshoot the limit by a tenth at most. With a limit of 100
                    // and regeneration alone, health 98 goes to 113 and is cut to 110; after that
                    // each pulse adds 15 / 3 = 5 up to 200.
                    const float cap = float(limit) * 1.1f;
                    if (float(health) > cap) health = int(cap);
                }
            } else if (health < 2 * limit) {
                if (server) health = std::min(2 * limit, health + amount / 3);
            } else {
                // At full health the timer is not moved on, so it stays overdue and the first
                // pulse follows in the next update after health drops.
                pulsed = false;
            }
            // Clients come through here too: they play the sound and keep the pulse time, while
            // health itself changes only on the server.
            if (pulsed) {
                StartSoundByKey("snd_powerup_regen", POWERUP_SOUND_CHANNEL, 0, false, nullptr);
                nextHealthPulse = now + PULSE_MSEC;
            }
        } else if (health > inventory.maxHealth && server) {
            // Without regeneration or guard, health above the maximum drains by one point per
            // second until it is back at maxHealth.
            nextHealthPulse = now + PULSE_MSEC;
            health -= 1;
        }
    }

    if (server && PowerupActive(POWERUP_KIND_AMMO_REGEN)) {
        for (int i = 0; i < MAX_WEAPONS; i++) {
            if ((uint32_t(inventory.weapons) & (1u << i)) == 0) continue;
            const int type = inventory.AmmoIndexForWeaponIndex(i);
            if (type < 0 || type >= MAX_AMMO) continue;
            const int start = inventory.StartingAmmoForWeaponIndex(i);
            // The time is kept per ammo type, not per weapon. When two weapons share a type, the
            // lower weapon index that is due refills it and sets the wait for both, given a
            // positive period.
            if (now <= nextAmmoRegenTime[type] || inventory.ammo[type] >= start) continue;
            const int step = inventory.AmmoRegenStepForWeaponIndex(i);
            const int period = inventory.AmmoRegenTimeForWeaponIndex(i);
            // Refills stop at the weapon's starting ammo: with 38 rounds, a start of 40 and a step
            // of 5 the result is 40. Ammo already above the start is never cut, because the test
            // above skips it.
            inventory.ammo[type] = int32_t(std::min<int64_t>(start, int64_t(inventory.ammo[type]) + step));
            nextAmmoRegenTime[type] = now + period;
        }
    }

    // Only armor above maxArmor is drained, so it settles at the maximum and never below it.
    if (!gameLocal.isClient && now > nextArmorPulse && inventory.armor > inventory.maxArmor) {
        nextArmorPulse += PULSE_MSEC;
        inventory.armor -= 1;
    }

    hxEntity* viewEntity = weaponViewModel.GetEntity();
    wzViewWeapon* view = viewEntity != nullptr && viewEntity->IsType(wzViewWeapon::Type)
                             ? static_cast<wzViewWeapon*>(viewEntity)
                             : nullptr;
    hxEntity* worldWeapon = weaponWorldModel.GetEntity();
    wzClientAFAttachment* head = HeadClientModel();
    if (health > 0) {
        if (head != nullptr) {
            head->renderEntity.customSkin = powerupSkin != nullptr ? powerupSkin : headSkin;
            head->renderEntity.customShader = powerupOverlay;
        }
        if (powerupSkin != nullptr) {
            // The skin is compared first so that it is assigned only when it changes, not on every
            // frame.
            if (SkinOf() != powerupSkin) AssignSkin(powerupSkin);
            if (worldWeapon != nullptr && worldWeapon->SkinOf() != powerupSkin) worldWeapon->AssignSkin(powerupSkin);
            if (view != nullptr && view->SkinOf() != powerupSkin) view->SetSkin(powerupSkin);
        } else {
            if (SkinOf() != bodySkin) AssignSkin(bodySkin);
            // The weapon's own skin is none: only a left-over invisibility skin is taken off.
            const char* invisible = spawnArgs.GetString("skin_invisibility", "");
            if (view != nullptr && view->SkinOf() != nullptr && invisible[0] != '\0' &&
                hxStr::CompareNoCase(view->SkinOf()->GetName(), invisible) == 0) {
                view->SetSkin(nullptr);
            }
        }
        if (view != nullptr) view->SetOverlayMaterial(powerupOverlay);
        if (worldWeapon != nullptr) worldWeapon->renderEntity.customShader = powerupOverlay;
        // The overlay is written every frame, so a null powerupOverlay clears the material from
        // body, head and weapons without a separate step.
        renderEntity.customShader = powerupOverlay;
    } else {
        if (head != nullptr) head->renderEntity.customShader = nullptr;
        renderEntity.customShader = nullptr;
        // Death drops the stored overlay itself, not just its display, so a powerup that is still
        // running does not bring it back through this method.
        powerupOverlay = nullptr;
        // A gibbed body keeps its gib skin.
        const bool gibbed = gibSkin != nullptr && SkinOf() == gibSkin;
        const hxDeclSkin* skin = influenceSkin != nullptr ? influenceSkin : bodySkin;
        if (!gibbed && SkinOf() != skin) AssignSkin(skin);
    }

    if (crawlEffectKind >= 0 && crawlEffectKind < MAX_POWERUPS && PowerupActive(crawlEffectKind) &&
        crawlEffect != nullptr && now >= crawlEffectTime) {
        auto* crawl = new wzClientCrawlEffect(crawlEffect, this, CRAWL_TIME_MSEC, &powerupEffectJoints);
        crawl->Play(now, false, hxVec3(0.0f, 0.0f, 0.0f));
        // The player sees its own powerup through the overlay, not crawling over its eyes.
        crawl->renderEffect.hideInViewId = entityNumber + 1;
        // Counted from the current time, so after a long frame one crawl is played and missed ones
        // are not made up.
        crawlEffectTime = now + CRAWL_PERIOD_MSEC;
    }

    // Squared speed over 10000 reaches full intensity at 100 units per second; at 50 it is 2500 /
    // 10000 = 0.25. Working from the square saves a root and makes the effect fade quickly at low
    // speed.
    const float speed = physicsObj.LinearVelocityOf().LengthSqr() / 10000.0f;
    for (const hxEntityHandle* handle : {&hasteEffect, &flagEffect}) {
        if (wzClientEffect* effect = ClientEffectOf(*handle)) effect->AssignIntensity(std::clamp(speed, 0.0f, 1.0f));
    }
    if (wzClientEntity* effect = gameLocal.ClientEntityFromHandle(arenaPowerupEffect)) {
        effect->PlaceOrigin(hxVec3(0.0f, 0.0f, 0.0f));
    }
}

// The powerups stay in the inventory, because the player still holds them and is only out of
// sight. No removal event is sent, as StopPowerupEffects is called directly and not through
// ClearPowerup.
bool hxPlayer::OnSnapshotStale() {
    hxActor::OnSnapshotStale();
    for (int kind = 0; kind < MAX_POWERUPS; kind++) {
        if (PowerupActive(kind)) StopPowerupEffects(kind);
    }
    // Quad's hum loops and its stop above waits for the quad to end: a player out of the
    // snapshots would hum on where it was last seen. Its return starts the hum again.
    HaltSoundChannel(QUAD_IDLE_SOUND_CHANNEL, false);
    if (HeadClientModel() != nullptr) RemoveHeadClientModel();
    Conceal();
    return false;
}
