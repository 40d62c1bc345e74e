// Constants shared by every source file of the game: the widths of the scoreboard and statistics
// fields on the wire, the gravity of AI move prediction and the start delay of camera views. The
// widths follow from the largest value a field carries, so a changed bound changes its width.
#pragma once

#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"

#include <bit>
#include <cstdint>

// The bits that hold the integer part of a positive value: its biased float exponent minus 126
// (floor(log2 x) + 1 from 1 up). A negative width marks a signed field for the bit messages.
constexpr int BitsForFloat(float x) {
    return static_cast<int>((std::bit_cast<uint32_t>(x) >> 23) & 0xffu) - 126;
}

// Exponent and mantissa counts of a float packed into 16 bits (one sign bit) for values up to
// bound: the exponent must hold the bit count of the bound.
constexpr int PackedExponentBits(float bound) { return BitsForFloat(static_cast<float>(BitsForFloat(bound))) + 1; }
constexpr int PackedMantissaBits(float bound) { return 15 - PackedExponentBits(bound); }

// Scores stay within -100..999, win counts within 0..100, pings and statistics within 0..999.
inline constexpr int MP_SCORE_BITS = -BitsForFloat(999.0f + 100.0f);
inline constexpr int MP_WINS_BITS = BitsForFloat(100.0f);
inline constexpr int MP_PING_BITS = BitsForFloat(999.0f);
inline constexpr int MP_INSTANCE_BITS = BitsForFloat(8.0f);
inline constexpr int STAT_DEATHS_BITS = BitsForFloat(999.0f);
inline constexpr int STAT_KILLS_BITS = BitsForFloat(999.0f);
// Matches the default of "g_gravity".
inline constexpr hxVec3 DEFAULT_GRAVITY_VECTOR(0.0f, 0.0f, -1066.0f);
inline constexpr int CAMERA_START_DELAY_MS = static_cast<int>(2.0f * hxMath::SEC_TO_MS + 0.5f);
// 0 none, 1 won the arena, 2 lost it, 3 fighting in one.
inline constexpr int MP_TOURNEY_STATE_BITS = BitsForFloat(4.0f);
