// The player's powerups: what each kind multiplies, the scoreboard tag, the definition of a kind,
// and the move speed the next move gets from the command, the powerups and the influence level.
#include "matchmod/Player.h"

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/PlayerRules.h"

#include <cstdlib>

namespace {

constexpr int BUTTON_RUN = 0x02;
// The share of its speed a player keeps at influence level 3.
constexpr float INFLUENCE_SLOW_SCALE = 0.33f;

// The shift is unsigned so that the top bit can be tested too. The kind must be 0 to 31;
// PowerupActive checks its range before calling.
bool Has(int32_t mask, int kind) { return (uint32_t(mask) & (1u << kind)) != 0; }

}  // namespace

// Starts from 1 and multiplies in the factor of each held powerup, so a type nothing affects
// returns 1. Quad and doubler together give 3 * 2 = 6 times the damage, and damage boost on top
// makes it 10.5. For the fire interval a smaller result means faster fire: haste with scout gives
// about 0.47.
float PowerupModifierOf(int32_t mask, int type) {
    const bool damage = type == POWERUP_MODIFIER_DAMAGE || type == POWERUP_MODIFIER_MELEE_DAMAGE;
    float r = 1.0f;
    if (Has(mask, POWERUP_KIND_QUAD)) {
        if (damage) {
            // Plain assignment is enough here because quad is tested first, while r is still 1;
            // the later powerups must multiply to stack on it.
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

// Only one tag is returned, so the order of the tests decides which wins when several of these
// powerups are held: scout, guard, doubler, then ammo regeneration.
const char* PowerupTagOf(int32_t mask) {
    if (Has(mask, POWERUP_KIND_SCOUT)) return "^isct";
    if (Has(mask, POWERUP_KIND_GUARD)) return "^igrd";
    if (Has(mask, POWERUP_KIND_DOUBLER)) return "^idbl";
    if (Has(mask, POWERUP_KIND_AMMO_REGEN)) return "^irgn";
    return "^ixxx";
}

// Repeats the speed factors of PowerupModifierOf, so a change to one must be made in both. Haste
// and scout together give 1.3 * 1.5 = 1.95.
float PowerupMoveSpeedScale(int32_t mask) {
    float scale = 1.0f;
    if (Has(mask, POWERUP_KIND_HASTE)) scale *= 1.3f;
    if (Has(mask, POWERUP_KIND_SCOUT)) scale *= 1.5f;
    return scale;
}

bool hxPlayer::PowerupActive(int kind) const {
    return kind >= 0 && kind < MAX_POWERUPS && Has(inventory.powerups, kind);
}

float hxPlayer::PowerupModifier(int type) const { return PowerupModifierOf(inventory.powerups, type); }

const char* hxPlayer::PowerupTag() const { return PowerupTagOf(inventory.powerups); }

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
    if (types == nullptr) {
        gameLocal.Error("Could not find entity definition for 'powerup_types'");
        return nullptr;
    }
    // In this dictionary the key is the powerup's definition name and the value its kind number,
    // so the search runs over the values. The first pair with the wanted number wins.
    for (int i = 0; i < types->Count(); i++) {
        const hxKeyValue* kv = types->PairAt(i);
        if (atoi(kv->Value().Text()) != kind) continue;
        const hxDecl* def = declManager->FindType(DECL_ENTITYDEF, kv->Key().Text(), false, false);
        if (def == nullptr) {
            gameLocal.Error("Could not find powerup definition '%s'", kv->Key().Text());
            return nullptr;
        }
        // Only a successful lookup is cached; after a failure the slot stays null and the next
        // call searches again.
        if (cached) powerupDefCache[kind] = def;
        return def;
    }
    gameLocal.Error("Could not find powerup definition '%d'", kind);
    return nullptr;
}

// Spectating takes precedence over noclip, and both over running. Running needs the button, some
// forward or sideways movement, no ladder and no downward command; otherwise the walk speed
// stands.
void hxPlayer::UpdateMoveSpeed() {
    float speed = pm_walkspeed.FloatValue();
    bool running = false;
    if (spectating) {
        speed = pm_spectatespeed.FloatValue();
    } else if (noclip) {
        speed = pm_noclipspeed.FloatValue();
    } else if (!physicsObj.LadderContact() && (usercmd.buttons & BUTTON_RUN) != 0 &&
               (usercmd.forwardmove != 0 || usercmd.rightmove != 0) && usercmd.upmove >= 0) {
        speed = pm_speed.FloatValue();
        running = true;
    }
    runFraction = running ? 1.0f : 0.0f;
    // The scale applies to whichever speed was chosen, including the spectator's. With haste, 100
    // becomes 130, and influence level 3 then cuts it to 42.9. The crouch speed is passed on
    // unscaled.
    speed *= PowerupMoveSpeedScale(inventory.powerups);
    if (influenceLevel == 3) speed *= INFLUENCE_SLOW_SCALE;
    physicsObj.AssignSpeeds(speed, pm_crouchspeed.FloatValue());
}
