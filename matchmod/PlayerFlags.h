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
