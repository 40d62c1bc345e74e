// The player taking damage: the arithmetic of a hit (skill, scales, god mode, handicap, armour,
// team rule), knockback, sounds, local feedback, statistics, damage over time, then pain or
// death; the damage-effect event, the hitscan tint and the player's GUI words.
#include "matchmod/player/Player.h"

#include "baselib/text/Lexer.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/UnknownDamageDef.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/mapents/HealingStation.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/vehicle/Vehicle.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Health never goes below this, however hard the blow.
constexpr int64_t MIN_HEALTH = -999;
// Healing by "addhealth" stops at this health, and a player already at it takes nothing from the
// GUI's stock.
constexpr int MAX_HEALTH_BY_GUI = 100;
// What one "addhealth" word heals at most.
constexpr int GUI_HEAL_STEP = 10;
constexpr int SOUND_CHANNEL_BURN = 5;
constexpr int SOUND_CHANNEL_AIR_GASP = 7;
// Event_FinishHearingLoss halts this same channel number, so the two must stay equal or the sound
// would play on.
constexpr int SOUND_CHANNEL_HEARING_LOSS = 9;
constexpr int SOUND_CHANNEL_DOT_START = 0;
constexpr int GAME_SOUND_WORLD = 1;
constexpr int HEARING_LOSS_CLASS = 0;
// A hit that follows the last one within this time does not lower dynamicProtection again.
constexpr int DYNAMIC_PROTECTION_WINDOW_MSEC = 500;

const hxVec4 TINT_DEFAULT(0.4f, 1.0f, 0.4f, 1.0f);
// Indexed by team number, so GetHitscanTint checks for 0 or 1 before it reads here.
const hxVec4 TINT_TEAM[2] = {hxVec4(0.69f, 1.0f, 0.4f, 1.0f), hxVec4(1.0f, 0.5f, 0.0f, 1.0f)};

// A rounded float as an int, held at the ends of the int range (NaN gives 0): a definition's
// scale can make any product.
int ClampToInt(float rounded) {
    // NaN has to be caught first: it fails both range tests below, and casting it to int is
    // undefined.
    if (std::isnan(rounded)) return 0;
    // INT32_MAX has no exact float; this is the nearest one above it, so the test is >= and
    // everything below it casts within range.
    if (rounded >= 2147483648.0f) return INT32_MAX;
    if (rounded <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(rounded);
}
int CeilToInt(float value) { return ClampToInt(std::ceil(value)); }
int TruncToInt(float value) { return ClampToInt(std::trunc(value)); }
int32_t Saturated(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

bool IsTeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// Gives a zero vector when the result is not finite, so a bad direction pushes nobody and leaves
// no NaN in lastDamageDir.
hxVec3 Normalized(const hxVec3& direction) {
    hxVec3 unit = direction;
    unit.Normalize();
    if (!std::isfinite(unit.x) || !std::isfinite(unit.y) || !std::isfinite(unit.z)) return hxVec3(0.0f, 0.0f, 0.0f);
    return unit;
}

}  // namespace

// Works out the split between health and armour without changing health or armour; ReceiveDamage
// applies the results. The order of the steps matters, since each one rounds to a whole number.
// The one lasting effect is the godmodeDamage total.
void hxPlayer::ComputeDamageAndArmor(hxEntity* inflictor, hxEntity* attacker, const hxDict& damageDef,
                                     float damageScale, int location, int& healthDamage, int& armorSave) {
    int damage = damageDef.GetInt("damage", "20");
    damage = ScaleByDamageZone(damage, location);
    if (IsTeamGame()) {
        const int teamDamage = damageDef.GetInt("damage_team", "0");
        // A nonzero team value replaces the damage outright, so the zone scaling done above does
        // not count for it.
        if (teamDamage != 0) damage = teamDamage;
    }
    hxPlayer* attackingPlayer =
        attacker != nullptr && attacker->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(attacker) : nullptr;

    if (!gameLocal.isMultiplayer && inflictor != gameLocal.world) {
        // Skill 1 leaves the damage alone. A damage of 20 becomes 16 at skill 0, 34 at skill 2 and
        // 70 at skill 3.
        switch (std::clamp(g_skill.IntegerValue(), 0, 3)) {
            case 0: damage = CeilToInt(float(damage) * 0.8f); break;
            case 2: damage = TruncToInt(float(damage) * 1.7f); break;
            case 3: damage = TruncToInt(float(damage) * 3.5f); break;
            default: break;
        }
    }
    // In single player damageScale already carries ReceiveDamage's own skill factor. With 20
    // points, a scale of 1 and skill 2, the 34 from above is multiplied by 1.4 and rounds up to
    // 48.
    damage = CeilToInt(float(damage) * damageScale);
    damage = CeilToInt(damageDef.GetFloat("playerScale", "1") * float(damage));

    const bool noGod = damageDef.GetInt("noGod", "0") != 0;
    // God mode adds up what it absorbs, before handicap and armour, and the sum saturates instead
    // of wrapping. A definition with "noGod" gets through.
    if (!noGod && godmode) {
        godmodeDamage = Saturated(int64_t(godmodeDamage) + damage);
        damage = 0;
    }
    // The handicap is the attacker's, and damage to oneself is not scaled by it.
    if (attackingPlayer != nullptr && attackingPlayer != this) {
        damage = CeilToInt(float(damage) * attackingPlayer->handicap);
    }

    int save = 0;
    if (damageDef.GetInt("noArmor", "0") == 0) {
        const float protection =
            gameLocal.isMultiplayer ? g_armorProtectionMP.FloatValue() : g_armorProtection.FloatValue();
        // Armour can save no more than it holds. With a protection of 0.5, 25 damage and 100
        // armour, 13 points go to armour and 12 to health.
        save = std::min(CeilToInt(protection * float(damage)), inventory.armor);
        // Armour takes nothing from a hit that heals, and never goes up by one.
        save = std::max(save, 0);
        if (damage <= 0) {
            // This also covers a hit that god mode has just brought to 0, so it costs no armour.
            save = 0;
        } else if (save < damage) {
            damage -= save;
        } else {
            // The last point always reaches health.
            save = damage - 1;
            damage = 1;
        }
    }

    // Without team damage a teammate's hit takes no health, unless the definition sets "noTeam".
    // Only damage is cleared here; save keeps the value worked out above.
    if (IsTeamGame() && gameLocal.serverInfo.GetInt("si_teamDamage", "0") == 0 &&
        damageDef.GetInt("noTeam", "0") == 0 && attackingPlayer != nullptr && attackingPlayer != this &&
        attackingPlayer->team == team) {
        damage = 0;
    }
    healthDamage = damage;
    armorSave = save;
}

// Runs in a fixed order: forwarding, the checks that drop the hit, the arithmetic, knockback,
// sounds and feedback, statistics, damage over time, and health last. The steps before the health
// change therefore still see the player's health from before the hit.
void hxPlayer::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                             const char* damageDefName, float damageScale, int location) {
    const int now = gameLocal.gameTime;
    if (!gameLocal.isMultiplayer && inflictor != gameLocal.world) {
        static constexpr float SKILL_SCALE[4] = {-0.3f, 0.0f, 0.4f, 0.8f};
        // The scale grows or shrinks by a share of itself: 1 becomes 0.7, 1, 1.4 or 1.8 for skills
        // 0 to 3. Knockback is scaled by it as well.
        damageScale = damageScale + damageScale * SKILL_SCALE[std::clamp(g_skill.IntegerValue(), 0, 3)];
    }
    // Another entity can take the hit in the player's place, and then nothing below happens to
    // him. The test against this keeps the call from recursing into itself.
    if (hxEntity* forward = forwardDamageEnt.GetEntity(); forward != nullptr && forward != this) {
        forward->ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
        return;
    }
    // From here on only the server, or a single player game, changes the player's state.
    if (gameLocal.isClient) return;

    const char* defName = damageDefName != nullptr ? damageDefName : "";
    if (!HasFlag(EF_TAKEDAMAGE) || noclip || spectating || gameLocal.inCinematic) {
        // A seated player is out of reach; a hazard still makes its vehicle warn.
        hxEntity* seat = vehicleSeat.Vehicle();
        if (seat != nullptr && seat->IsType(wzVehicle::Type)) {
            const hxDict* def = gameLocal.FindEntityDefDict(defName, false);
            if (def == nullptr) {
                WarnUnknownDamageDef(defName);
            } else if (def->GetInt("hazard", "0") != 0) {
                static_cast<wzVehicle*>(seat)->WarnHazard();
            }
        }
        return;
    }

    // The world stands in for a missing source. It may itself be null before a map is loaded,
    // which is why later uses still test both pointers.
    if (inflictor == nullptr) inflictor = gameLocal.world;
    if (attacker == nullptr) attacker = gameLocal.world;
    // In single player a hit from another actor of the same team is dropped whole, knockback and
    // effects included. Damage to oneself passes.
    if (!gameLocal.isMultiplayer && attacker != this && attacker != nullptr && attacker->IsType(hxActor::Type) &&
        static_cast<const hxActor*>(attacker)->team == team) {
        return;
    }
    const hxDecl* decl = gameLocal.FindEntityDef(defName, false);
    if (decl == nullptr) {
        WarnUnknownDamageDef(defName);
        return;
    }
    const hxDict& def = static_cast<const hxDeclEntityDef*>(decl)->dict;
    if (def.GetInt("ignore_player", "0") != 0) return;
    if (def.GetInt("lightning_damage_effect", "0") != 0) {
        lightningEffectTime = now;
        lightningEffectCount = 0;
    }

    int damage = 0;
    int armorSave = 0;
    ComputeDamageAndArmor(inflictor, attacker, def, damageScale, location, damage, armorSave);

    // Knockback.
    int knockback = def.GetInt("knockback", "0");
    // The presence of the key decides, not its value: a "knockback_team" of 0 turns knockback off
    // in team games.
    if (IsTeamGame() && def.FindKey("knockback_team") != nullptr) knockback = def.GetInt("knockback_team", "0");
    knockback = TruncToInt(float(knockback) * damageScale);
    if (knockback != 0 && !HasFlag(EF_NOKNOCKBACK)) {
        float pushScale = 1.0f;
        // One's own hit pushes twice as hard by default in multiplayer and not at all in single
        // player, though the knockback time below still starts.
        if (attacker == this) pushScale = gameLocal.isMultiplayer ? def.GetFloat("attackerPushScale", "2") : 0.0f;
        const hxVec3 along = Normalized(direction);
        // A knockback of 100 with g_knockback at 1000 and a push scale of 1 adds 500 to the speed
        // along the hit.
        const float kick = float(knockback) * g_knockback.FloatValue() * pushScale / 200.0f;
        const hxVec3 velocity = physicsObj.LinearVelocityOf() + along * kick;
        // A velocity that is not finite is dropped and the old one kept, so it never reaches the
        // physics.
        if (std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z)) {
            physicsObj.AssignLinearVelocity(velocity);
        }
        // Two milliseconds for each point of knockback, held between the two limits. The sum is
        // done in 64 bits so that doubling a huge value cannot overflow.
        const int64_t hold = std::clamp<int64_t>(2 * int64_t(knockback), KNOCKBACK_MIN_MSEC, KNOCKBACK_MAX_MSEC);
        physicsObj.StartKnockback(static_cast<int>(hold));
    }

    if (def.GetInt("burn", "0") != 0) {
        StartSoundByKey("snd_burn", SOUND_CHANNEL_BURN, 0, false, nullptr);
    } else if (def.GetInt("no_air", "0") != 0 && armorSave == 0 && health > 0) {
        // The gasp needs a hit that armour took no part of, and a player who was alive before it.
        StartSoundByKey("snd_airGasp", SOUND_CHANNEL_AIR_GASP, 0, false, nullptr);
    }

    inventory.armor = Saturated(int64_t(inventory.armor) - armorSave);
    if (g_debugDamage.IntegerValue() != 0) {
        gameLocal.Printf("client:%i health:%i damage:%i armor:%i\n", entityNumber, health, damage, armorSave);
    }

    // A dedicated server has no screen or speakers to give feedback on.
    if (!gameLocal.isMultiplayer || gameLocal.isClient || gameLocal.isListenServer) {
        PlayDamageFeedback(def, direction, damage);
    }
    // Without a world entity (no map yet) a hit may come from nobody at all.
    if (attacker != nullptr) attacker->NoteDamageDealt(this, inflictor, damage);

    if (gameLocal.isMultiplayer) {
        // A projectile's hit is credited to its owner, with the weapon index stored in the
        // projectile; a direct hit is credited to the player with his current weapon. Any other
        // source gives no credit and index -1.
        hxEntity* credited = nullptr;
        int weaponIndex = -1;
        if (inflictor != nullptr && inflictor->IsType(hxProjectile::Type)) {
            const hxProjectile* projectile = static_cast<const hxProjectile*>(inflictor);
            credited = projectile->owner.GetEntity();
            weaponIndex = projectile->statWeaponIndex;
        } else if (inflictor != nullptr && inflictor->IsType(hxPlayer::Type)) {
            credited = inflictor;
            weaponIndex = static_cast<const hxPlayer*>(inflictor)->currentWeapon;
        }
        statManagerLocal.Damage(credited, this, weaponIndex, damage);
    }

    // While a tick of damage over time is being dealt no new series starts; otherwise each tick
    // would begin another one.
    if (!damageOverTimeTick) {
        const float duration = def.GetFloat("dot_duration", "0");
        if (duration != 0.0f) {
            // A duration of -1 means no end. Otherwise, at time 10000 with a duration of 3
            // seconds, the end time is 13000.
            const int endTime = duration == -1.0f ? -1 : Saturated(int64_t(now) + SecondsToMs(duration));
            const int interval = SecondsToMs(def.GetFloat("dot_interval", "0"));
            // The actor's events, found by name: their definitions live with the actor.
            const hxEventDef* tick = hxEventDef::FindEvent("damageOverTime");
            const hxEventDef* effect = hxEventDef::FindEvent("damageOverTimeEffect");
            // The first tick comes one interval from now, and is posted only if it falls no later
            // than the end. With an interval longer than the duration there is no tick, but the
            // effect and start sound below still play.
            if (tick != nullptr && (endTime == -1 || int64_t(endTime) >= int64_t(now) + interval)) {
                // The arguments have to keep the order and types of the event's definition, which
                // is looked up by name and so not checked at compile time.
                PostEventAfterMs(tick, interval, endTime, interval, inflictor, attacker, direction,
                                 defName, damageScale, location);
            }
            if (effect != nullptr && def.FindKey("fx_dot") != nullptr) ProcessEvent(effect, endTime, interval, defName);
            if (def.FindKey("snd_dot_start") != nullptr) {
                StartSoundByKey(def.GetString("snd_dot_start"), SOUND_CHANNEL_DOT_START, 0, false, nullptr);
            }
        }
    }

    if (damage > 0) {
        if (!gameLocal.isMultiplayer) {
            // Applies at skill 0 and 1 only. Each hit outside the window takes 0.05 off the
            // protection factor while it is above 0.25, so later hits hurt less.
            if (g_useDynamicProtection.BoolValue() && g_skill.IntegerValue() <= 1 &&
                now - lastDamageTime > DYNAMIC_PROTECTION_WINDOW_MSEC && dynamicProtection > 0.25f) {
                dynamicProtection -= 0.05f;
            }
            // A factor of 0.45 turns 25 damage into 11. The floor of 1 keeps a real hit from
            // vanishing, and a factor of 0 or less leaves the damage unscaled.
            if (dynamicProtection > 0.0f) damage = std::max(TruncToInt(float(damage) * dynamicProtection), 1);
        }
        // Kept to tell the killing blow from a hit on a body that was already dead.
        const int oldHealth = health;
        // In 64 bits: a blow near the int range must not wrap a dying player back to health.
        int64_t left = int64_t(health) - int64_t(damage);
        if (g_gamelog.IntegerValue() != 0) {
            char key[256];
            hxStr::snPrintf(key, sizeof(key), "player%d_damage_taken", entityNumber);
            // The log counts the damage after dynamic protection, while the statistics above were
            // given the value before it.
            gameLogLocal.AddInt(key, damage);
            hxStr::snPrintf(key, sizeof(key), "player%d_damage_%s", entityNumber, defName);
            gameLogLocal.AddInt(key, damage);
        }
        const bool noGod = def.GetInt("noGod", "0") != 0;
        // An undying player is left with 1 health, unless the definition sets "noGod".
        if (!noGod && undying && left <= 0) left = 1;
        health = static_cast<int>(std::clamp<int64_t>(left, MIN_HEALTH, INT32_MAX));
        if (health > 0) {
            blinkTime = 0;
            SetStateBit(PLAYER_STATEBIT_PAIN, ReactToPain(inflictor, attacker, damage, direction, location));
            // With g_testDeath on, a hit that is survived leaves the time of last damage as it
            // was; a deadly one sets it regardless.
            if (!g_testDeath.BoolValue()) lastDamageTime = now;
        } else {
            telefragged = def.GetInt("telefrag", "0") != 0;
            lastDamageTime = now;
            // Runs for every hit that leaves health at 0 or below, so also for one on a player who
            // is already dead.
            OnKilled(inflictor, attacker, damage, direction, location);
            if (oldHealth > 0) {
                // The lowest powerup bit doubles the death push, and only when the inflictor is
                // the player himself: a projectile does not pass it on.
                const bool quad = inflictor != nullptr && inflictor->IsType(hxPlayer::Type) &&
                                  (static_cast<const hxPlayer*>(inflictor)->inventory.powerups & 1) != 0;
                ApplyDeathPush(direction, location, &def, quad ? 2.0f : 1.0f);
            }
        }
    } else if (GetAF()->IsLoaded()) {
        // A harmless hit settles the figure again, and its physics must run to show it.
        GetAF()->PutToRest();
        EnableThinking(TH_PHYSICS);
    }

    // Recorded for harmless hits too, as long as the hit got past the early returns above.
    lastDamageDir = Normalized(direction);
    lastDamageDef = decl->Index();
    lastDamageLocation = location;
}

// Shows and sounds the hit without touching health or armour, which is why DamageEffectEvent can
// use it alone.
void hxPlayer::PlayDamageFeedback(const hxDict& damageDef, const hxVec3& direction, int damage) {
    if (gameLocal.isMultiplayer && !gameLocal.isClient && !gameLocal.isListenServer) return;
    const hxVec3 unit = Normalized(direction);
    // The dot products with the view axes turn the world direction into the player's own frame: a
    // hit travelling straight along his view becomes (1, 0, 0).
    const hxVec3 local(unit * viewAxis[0], unit * viewAxis[1], unit * viewAxis[2]);
    if (damage != 0) {
        // The screen shows the hit to the one who takes it, and to a spectator watching him.
        const hxPlayer* viewer = gameLocal.GetLocalPlayer();
        if (viewer == this || (viewer != nullptr && viewer->spectating && viewer->followedClient == entityNumber)) {
            playerView.DamageImpulse(local, &damageDef);
        }
    }
    if (health > 0 && damage != 0 && hud != nullptr) {
        // The direction is where the blow travels, so half a turn gives the side it came from. A
        // hit travelling along the view has yaw 0 and shows as 180, from behind.
        hud->SetStateReal("hitdir", 180.0f + local.ToYaw());
        hud->ForwardNamedEvent("playerHit");
    }
    // Everything below is for definitions that deafen, which this key marks.
    if (damageDef.FindKey("hl_volumeDB") == nullptr) return;
    float fadeOut = 0.0f;
    // Only the first hit turns the sound down and starts the ringing. While the hearing loss
    // lasts, further hits just move its end, and fadeOut stays 0.
    if (!HasStateBit(PLAYER_STATEBIT_HEARING_LOSS)) {
        fadeOut = damageDef.GetFloat("hl_fadeOutTime", ".25");
        if (soundSystem != nullptr) {
            soundSystem->FadeSoundClasses(GAME_SOUND_WORLD, HEARING_LOSS_CLASS, damageDef.GetFloat("hl_volumeDB"),
                                          fadeOut);
        }
        SetStateBit(PLAYER_STATEBIT_HEARING_LOSS, true);
        const char* shaderName = damageDef.GetString("snd_hl");
        if (shaderName[0] != '\0' && declManager != nullptr) {
            StartSoundShaderOnChannel(declManager->FindSound(shaderName, true), SOUND_CHANNEL_HEARING_LOSS, 0, false,
                                      nullptr);
        }
    }
    // The old end is cancelled so that one event remains. With the defaults, a first hit ends
    // after 1.25 seconds, when Event_FinishHearingLoss fades the sound back in over 0.25 seconds.
    CancelEvents(&EV_FinishHearingLoss);
    PostEventAfterSec(&EV_FinishHearingLoss, fadeOut + damageDef.GetFloat("hl_time", "1"),
                      damageDef.GetFloat("hl_fadeInTime", ".25"));
}

// Gives the look and the records of a hit with no loss of health. An unknown definition is ignored
// without a warning.
void hxPlayer::DamageEffectEvent(const char* damageDefName, hxEntity* source) {
    const hxDecl* decl = damageDefName != nullptr ? gameLocal.FindEntityDef(damageDefName, false) : nullptr;
    if (decl == nullptr) return;
    const hxDict& def = static_cast<const hxDeclEntityDef*>(decl)->dict;
    // Points from the source towards this player, as a real blow would; without a source the third
    // view axis is used.
    const hxVec3 direction = source != nullptr ? EyePoint() - source->EyePoint() : viewAxis[2];
    // A damage of 1 only serves to pass the tests for a nonzero hit.
    PlayDamageFeedback(def, direction, 1);
    if (!g_testDeath.BoolValue()) lastDamageTime = gameLocal.gameTime;
    lastDamageDir = Normalized(direction);
    lastDamageDef = decl->Index();
    lastDamageLocation = 0;
}

// The server setting has steps: 0 gives everyone the default tint, 1 allows personal tints outside
// team games, and 2 adds the team colours. In team games the player's own tint is never used.
const hxVec4& hxPlayer::GetHitscanTint() const {
    const int allowed = gameLocal.serverInfo.GetInt("si_allowHitscanTint", "2");
    if (IsTeamGame()) {
        if (allowed < 2) return TINT_DEFAULT;
        if (team == 0 || team == 1) return TINT_TEAM[team];
        const hxDict* info = UserInfo();
        gameLocal.Error("hxPlayer::GetHitscanTint() - Unknown team '%d' on player %d '%s'\n", team, entityNumber,
                        info != nullptr ? info->GetString("ui_name") : "");
        return TINT_DEFAULT;
    }
    return allowed > 0 ? hitscanTint : TINT_DEFAULT;
}

// Returns true when the word was the player's and has been handled. An empty script or a lone ";"
// gives false.
bool hxPlayer::HandleGuiWord(hxEntity* guiEntity, hxLexer* parser) {
    if (parser == nullptr) return false;
    hxToken token;
    if (!parser->ReadToken(&token) || token == ";") return false;
    if (token.CompareNoCase("addhealth") == 0) {
        // At full health the word is still accepted, but the GUI keeps its stock.
        if (guiEntity != nullptr && health <= MAX_HEALTH_BY_GUI - 1) {
            const int amount = guiEntity->spawnArgs.GetInt("gui_parm1", "0");
            // One word moves at most 10 points from the GUI's stock to the player. With 25 in
            // stock and 60 health, 15 remain and health becomes 70.
            const int heal = std::min(amount, GUI_HEAL_STEP);
            const int rest = Saturated(int64_t(amount) - heal);
            char text[16];
            hxStr::snPrintf(text, sizeof(text), "%i", rest);
            guiEntity->spawnArgs.Set("gui_parm1", text);
            // The stock lives in the entity's spawnArgs; the GUI gets a copy so that the number on
            // screen follows.
            if (hxUserInterface* gui = guiEntity->renderEntity.guis[0]) gui->SetStateInteger("gui_parm1", rest);
            health = static_cast<int>(std::min<int64_t>(int64_t(health) + heal, MAX_HEALTH_BY_GUI));
        }
        return true;
    }
    if (token.CompareNoCase("ready") == 0) {
        PerformImpulse(17);
        return true;
    }
    if (token == "heal" && guiEntity != nullptr && guiEntity->IsType(wzHealingStation::Type)) {
        hxToken second;
        if (parser->ReadToken(&second)) {
            wzHealingStation* station = static_cast<wzHealingStation*>(guiEntity);
            if (second == "begin") {
                station->StartDispensing(this);
                return true;
            }
            if (second == "end") {
                station->StopDispensing();
                return true;
            }
            return false;
        }
    }
    // The word goes back to the parser, so that whoever reads next sees it as if it had not been
    // touched.
    parser->unreadToken(&token);
    return false;
}
