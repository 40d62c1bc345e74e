// Bit for bit, so that a cached answer is the one the same inputs would give (signed zeros too).
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"

#include <bit>
#include <cstdint>

inline bool SameBits(const hxVec3& a, const hxVec3& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

inline bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

inline bool SameBits(const hxAngles& a, const hxAngles& b) {
    return SameBits(a.pitch, b.pitch) && SameBits(a.yaw, b.yaw) && SameBits(a.roll, b.roll);
}
