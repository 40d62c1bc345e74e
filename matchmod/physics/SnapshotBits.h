// The float packing of the physics snapshots: each value goes into 16 bits with the exponent and
// mantissa counts its bound needs.
#pragma once

#include "matchmod/GameConstants.h"

// Monster physics: a group of three velocity values.
inline constexpr float PMONSTER_VELOCITY_MAX = 4000.0f;
inline constexpr int PMONSTER_VELOCITY_EXPONENT_BITS = PackedExponentBits(PMONSTER_VELOCITY_MAX);
inline constexpr int PMONSTER_VELOCITY_MANTISSA_BITS = PackedMantissaBits(PMONSTER_VELOCITY_MAX);

// Rigid bodies: three velocity values and two groups of six momentum values.
inline constexpr float RB_VELOCITY_MAX = 16000.0f;
inline constexpr int RB_VELOCITY_EXPONENT_BITS = PackedExponentBits(RB_VELOCITY_MAX);
inline constexpr int RB_VELOCITY_MANTISSA_BITS = PackedMantissaBits(RB_VELOCITY_MAX);
inline constexpr float RB_MOMENTUM_MAX = 1e20f;
inline constexpr int RB_LINEAR_MOMENTUM_EXPONENT_BITS = PackedExponentBits(RB_MOMENTUM_MAX);
inline constexpr int RB_LINEAR_MOMENTUM_MANTISSA_BITS = PackedMantissaBits(RB_MOMENTUM_MAX);
inline constexpr int RB_ANGULAR_MOMENTUM_EXPONENT_BITS = PackedExponentBits(RB_MOMENTUM_MAX);
inline constexpr int RB_ANGULAR_MOMENTUM_MANTISSA_BITS = PackedMantissaBits(RB_MOMENTUM_MAX);

// Articulated figures.
inline constexpr float AF_VELOCITY_MAX = 16000.0f;
inline constexpr int AF_VELOCITY_EXPONENT_BITS = PackedExponentBits(AF_VELOCITY_MAX);
inline constexpr int AF_VELOCITY_MANTISSA_BITS = PackedMantissaBits(AF_VELOCITY_MAX);
