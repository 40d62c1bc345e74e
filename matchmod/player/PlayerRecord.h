// The widths of the player's two network records, shared by their one writer and one reader so
// that the two sides cannot drift apart. Negative widths are sign-extended on reading.
#pragma once

#include <bit>
#include <cstdint>

namespace player_record {

inline constexpr int HEALTH_BITS = -16;
inline constexpr int ARMOR_BITS = 8;
inline constexpr int DAMAGE_DIR_BITS = 9;
inline constexpr int DAMAGE_LOCATION_BITS = -16;
inline constexpr int IDEAL_WEAPON_BITS = -5;
inline constexpr int WEAPONS_BITS = 16;
inline constexpr int ENTITY_HANDLE_BITS = 32;
inline constexpr int FOLLOWED_BITS = 6;
inline constexpr int ENTER_TIME_BITS = 32;
inline constexpr int KILLER_BITS = 8;
inline constexpr int CASH_BITS = 32;

inline constexpr int PRIVATE_WEAPONS_BITS = -16;
inline constexpr int POWERUPS_BITS = -16;
inline constexpr int BOB_CYCLE_BITS = 8;
inline constexpr int AMMO_BITS = 9;
inline constexpr int POWERUP_END_BITS = 32;

// A followed client is 0-32; the six bits' top value says it follows nobody.
inline constexpr int FOLLOWED_NONE = 63;
inline constexpr int KILLER_NONE = 255;
// Unlimited ammo (-1) travels as the field's top value.
inline constexpr int AMMO_UNLIMITED_ON_WIRE = 511;

inline int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }
inline float Float(int32_t i) { return std::bit_cast<float>(i); }

}  // namespace player_record
