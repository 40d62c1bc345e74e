// hxDrawVert: the 64-byte render vertex of every mesh, handed to the graphics interface
// unchanged, so its field offsets are a data format.
#pragma once

#include "baselib/math/Vector.h"

#include <cstddef>
#include <cstdint>

class hxDrawVert {
public:
    hxVec3 position;
    uint8_t color[4];      // red, green, blue, alpha
    hxVec3 normal;
    uint8_t auxBytes[4];   // carried with the vertex, never interpreted here
    hxVec3 tangents[2];
    hxVec2 texCoords;      // s, t

    // Leaves every field unwritten, singly and in arrays.
    hxDrawVert() = default;

    float operator[](int index) const { return position[index]; }
    float& operator[](int index) { return position[index]; }

    // The blend of a and b at fraction f (0 gives a); normal and tangents are not
    // renormalised. auxBytes are taken from a.
    void Interpolate(const hxDrawVert& a, const hxDrawVert& b, float f);
};

// Vertex arrays go to the graphics interface with a 64-byte stride at these offsets.
static_assert(sizeof(hxDrawVert) == 64);
static_assert(offsetof(hxDrawVert, position) == 0 && offsetof(hxDrawVert, color) == 12 &&
              offsetof(hxDrawVert, normal) == 16 && offsetof(hxDrawVert, auxBytes) == 28 &&
              offsetof(hxDrawVert, tangents) == 32 && offsetof(hxDrawVert, texCoords) == 56);

namespace hxDrawVertDetail {

inline float Blend(float a, float b, float f) { return a + (b - a) * f; }

// The signed byte difference scaled and added in float, truncated toward zero; the low eight
// bits are kept. Clamped before the conversion so that no fraction makes it undefined.
inline uint8_t BlendByte(uint8_t a, uint8_t b, float f) {
    float value = static_cast<float>(static_cast<int>(b) - static_cast<int>(a)) * f + static_cast<float>(a);
    if (!(value > -2147483648.0f)) {
        value = value != value ? 0.0f : -2147483648.0f;
    } else if (value >= 2147483648.0f) {
        value = 2147483520.0f;
    }
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF);
}

}  // namespace hxDrawVertDetail

inline void hxDrawVert::Interpolate(const hxDrawVert& a, const hxDrawVert& b, float f) {
    using hxDrawVertDetail::Blend;
    for (int k = 0; k < 3; k++) {
        position[k] = Blend(a.position[k], b.position[k], f);
    }
    texCoords.x = Blend(a.texCoords.x, b.texCoords.x, f);
    texCoords.y = Blend(a.texCoords.y, b.texCoords.y, f);
    for (int k = 0; k < 3; k++) {
        normal[k] = Blend(a.normal[k], b.normal[k], f);
        tangents[0][k] = Blend(a.tangents[0][k], b.tangents[0][k], f);
        tangents[1][k] = Blend(a.tangents[1][k], b.tangents[1][k], f);
    }
    for (int k = 0; k < 4; k++) {
        color[k] = hxDrawVertDetail::BlendByte(a.color[k], b.color[k], f);
        auxBytes[k] = a.auxBytes[k];
    }
}
