// The three flag bytes of a player that its animation states read: the movement byte (which way
// it moves, fire, jump, crouch), the state byte (ground, ladder, dead, run, landings) and a third
// byte of rarer conditions. Plain bytes with named masks, so that saves and snapshots carry the
// same bits whatever the compiler would make of bit-fields.
#pragma once

#include <cstdint>

// The movement byte.
inline constexpr uint8_t PLAYER_MOVEMENT_FORWARD = 0x01;
inline constexpr uint8_t PLAYER_MOVEMENT_BACKWARD = 0x02;
inline constexpr uint8_t PLAYER_MOVEMENT_STRAFE_LEFT = 0x04;
inline constexpr uint8_t PLAYER_MOVEMENT_STRAFE_RIGHT = 0x08;
inline constexpr uint8_t PLAYER_MOVEMENT_ATTACK_HELD = 0x10;
inline constexpr uint8_t PLAYER_MOVEMENT_WEAPON_FIRED = 0x20;
inline constexpr uint8_t PLAYER_MOVEMENT_JUMPED = 0x40;
inline constexpr uint8_t PLAYER_MOVEMENT_CROUCHED = 0x80;
inline constexpr uint8_t PLAYER_MOVEMENT_DIRECTIONS =
    PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_BACKWARD | PLAYER_MOVEMENT_STRAFE_LEFT | PLAYER_MOVEMENT_STRAFE_RIGHT;

// The state byte.
inline constexpr uint8_t PLAYER_STATE_ON_GROUND = 0x01;
inline constexpr uint8_t PLAYER_STATE_ON_LADDER = 0x02;
inline constexpr uint8_t PLAYER_STATE_DEAD = 0x04;
inline constexpr uint8_t PLAYER_STATE_RUN = 0x08;
inline constexpr uint8_t PLAYER_STATE_PAIN = 0x10;
inline constexpr uint8_t PLAYER_STATE_HARD_LANDING = 0x20;
inline constexpr uint8_t PLAYER_STATE_SOFT_LANDING = 0x40;
inline constexpr uint8_t PLAYER_STATE_RELOADING = 0x80;

// The third byte.
inline constexpr uint8_t PLAYER_THIRD_TELEPORTED = 0x01;
inline constexpr uint8_t PLAYER_THIRD_LEGS_TURNED_RIGHT = 0x02;
inline constexpr uint8_t PLAYER_THIRD_LEGS_TURNED_LEFT = 0x04;
inline constexpr uint8_t PLAYER_THIRD_HEARING_LOSS = 0x08;
inline constexpr uint8_t PLAYER_THIRD_OBJECTIVE_FAILED = 0x10;
inline constexpr uint8_t PLAYER_THIRD_NO_FALL_DAMAGE = 0x20;

// Sets or clears the mask in the byte.
inline void SetPlayerFlag(uint8_t& byte, uint8_t mask, bool on) {
    byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

// The three bytes read as one integer of 24 state bits (hxPlayer::StateBits): the movement byte
// is bits 0-7, the state byte 8-15, the third byte 16-23.
inline constexpr uint32_t PLAYER_STATEBIT_FORWARD = 1u << 0;
inline constexpr uint32_t PLAYER_STATEBIT_BACKWARD = 1u << 1;
inline constexpr uint32_t PLAYER_STATEBIT_STRAFE_LEFT = 1u << 2;
inline constexpr uint32_t PLAYER_STATEBIT_STRAFE_RIGHT = 1u << 3;
inline constexpr uint32_t PLAYER_STATEBIT_ATTACK_HELD = 1u << 4;
inline constexpr uint32_t PLAYER_STATEBIT_WEAPON_FIRED = 1u << 5;
inline constexpr uint32_t PLAYER_STATEBIT_JUMPED = 1u << 6;
inline constexpr uint32_t PLAYER_STATEBIT_CROUCHED = 1u << 7;
inline constexpr uint32_t PLAYER_STATEBIT_ON_GROUND = 1u << 8;
inline constexpr uint32_t PLAYER_STATEBIT_ON_LADDER = 1u << 9;
inline constexpr uint32_t PLAYER_STATEBIT_DEAD = 1u << 10;
inline constexpr uint32_t PLAYER_STATEBIT_RUN = 1u << 11;
inline constexpr uint32_t PLAYER_STATEBIT_PAIN = 1u << 12;
inline constexpr uint32_t PLAYER_STATEBIT_HARD_LANDING = 1u << 13;
inline constexpr uint32_t PLAYER_STATEBIT_SOFT_LANDING = 1u << 14;
inline constexpr uint32_t PLAYER_STATEBIT_TORSO_RELOAD = 1u << 15;
inline constexpr uint32_t PLAYER_STATEBIT_TELEPORT_IN = 1u << 16;
inline constexpr uint32_t PLAYER_STATEBIT_LEGS_TURNED_RIGHT = 1u << 17;
inline constexpr uint32_t PLAYER_STATEBIT_LEGS_TURNED_LEFT = 1u << 18;
inline constexpr uint32_t PLAYER_STATEBIT_HEARING_LOSS = 1u << 19;
inline constexpr uint32_t PLAYER_STATEBIT_OBJECTIVE_FAILED = 1u << 20;
inline constexpr uint32_t PLAYER_STATEBIT_NO_FALL_DAMAGE = 1u << 21;
// Bit 11 already holds the run bit, so the animation flags' validity takes the next free one.
inline constexpr uint32_t PLAYER_STATEBIT_ANIM_VALID = 1u << 22;
inline constexpr uint32_t PLAYER_STATEBITS_ALL = (1u << 24) - 1u;

// The byte masks are the integer's bits in their byte.
static_assert(PLAYER_STATEBIT_FORWARD == PLAYER_MOVEMENT_FORWARD && PLAYER_STATEBIT_WEAPON_FIRED == PLAYER_MOVEMENT_WEAPON_FIRED);
static_assert(PLAYER_STATEBIT_CROUCHED == PLAYER_MOVEMENT_CROUCHED);
static_assert(PLAYER_STATEBIT_ON_GROUND == uint32_t(PLAYER_STATE_ON_GROUND) << 8);
static_assert(PLAYER_STATEBIT_DEAD == uint32_t(PLAYER_STATE_DEAD) << 8);
static_assert(PLAYER_STATEBIT_RUN == uint32_t(PLAYER_STATE_RUN) << 8);
static_assert(PLAYER_STATEBIT_SOFT_LANDING == uint32_t(PLAYER_STATE_SOFT_LANDING) << 8);
static_assert(PLAYER_STATEBIT_TELEPORT_IN == uint32_t(PLAYER_THIRD_TELEPORTED) << 16);
static_assert(PLAYER_STATEBIT_NO_FALL_DAMAGE == uint32_t(PLAYER_THIRD_NO_FALL_DAMAGE) << 16);
