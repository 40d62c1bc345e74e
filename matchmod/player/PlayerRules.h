// The player's rules that need no entity: the judgement of a landing from the fall it ended, and
// the powerup kinds with the multipliers and scoreboard tag they give. The player applies them;
// tests check them against their closed forms.
#pragma once

#include <cstdint>

// Powerup kinds: bit k of the inventory's powerup mask.
enum hxPowerupKind : int32_t {
    POWERUP_KIND_QUAD = 0,
    POWERUP_KIND_HASTE = 1,
    POWERUP_KIND_REGENERATION = 2,
    POWERUP_KIND_INVISIBILITY = 3,
    POWERUP_KIND_MARINE_FLAG = 4,
    POWERUP_KIND_VORNAK_FLAG = 5,
    POWERUP_KIND_ONE_FLAG = 6,
    POWERUP_KIND_AMMO_REGEN = 7,
    POWERUP_KIND_GUARD = 8,
    POWERUP_KIND_DOUBLER = 9,
    POWERUP_KIND_SCOUT = 10,
    POWERUP_KIND_DEADZONE = 12,
    POWERUP_KIND_DAMAGE_BOOST = 15,
};

// What a caller of the powerup modifier asks about.
enum hxPowerupModifierType : int32_t {
    POWERUP_MODIFIER_SPEED = 0,
    POWERUP_MODIFIER_DAMAGE = 1,
    POWERUP_MODIFIER_MELEE_DAMAGE = 2,
    POWERUP_MODIFIER_NONE = 3,
    POWERUP_MODIFIER_DEATH_PUSH = 4,
    POWERUP_MODIFIER_FIRE_INTERVAL = 5,
};

// The product of the active powerups' multipliers for the type; 1 for a type none of them
// changes.
float PowerupModifierOf(int32_t powerupMask, int type);
// The scoreboard tag of the strongest of scout, guard, doubler and ammo regeneration; "^ixxx"
// with none of them.
const char* PowerupTagOf(int32_t powerupMask);
// The speed multiplier haste and scout give to the move speed.
float PowerupMoveSpeedScale(int32_t powerupMask);

// A fall as the landing check sees it, all along minus gravity: the distance moved in the last
// move (negative when falling), the speed before it and after it, and gravity's length.
struct hxLandingFall {
    float distance = 0.0f;
    float speedBefore = 0.0f;
    float speedAfter = 0.0f;
    float gravity = 0.0f;
    int waterLevel = 0;
    bool multiplayer = false;
};

struct hxLandingThresholds {
    float fatal = 65.0f;
    float hard = 45.0f;
    float soft = 30.0f;
    float noise = 7.0f;
};

// The band a landing falls in.
enum class hxLandingBand { None, Noise, Soft, Hard, Fatal };

struct hxLandingJudgement {
    hxLandingBand band = hxLandingBand::None;
    float delta = 0.0f;
    int offset = 0;                      // the view dip, 0 for none
    bool hard = false;                   // the hard-landing bit, else the soft one (with a band)
    const char* damageDef = nullptr;     // null for no damage
};

// The speed at impact is -sqrt(speedBefore^2 - 2 g distance), the closed form of the fall; a
// negative discriminant, a delta below 1, or (in multiplayer) a move that still falls fast after
// the contact gives no landing. Gravity zero is no special case.
hxLandingJudgement JudgeLanding(const hxLandingFall& fall, const hxLandingThresholds& thresholds);
