// hxDrawVert: the fixed 64-byte layout and the field-by-field interpolation.
#include "baselib/geometry/DrawVert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the 14 floats consecutive values from base to base + 13, so a swapped or shifted field
// shows up as a wrong number. Together with the eight bytes this fills all 64 bytes, which the
// whole-struct memcmp below relies on.
hxDrawVert MakeVert(float base, uint8_t colorByte) {
    hxDrawVert v;
    v.position.Set(base, base + 1, base + 2);
    v.normal.Set(base + 3, base + 4, base + 5);
    v.tangents[0].Set(base + 6, base + 7, base + 8);
    v.tangents[1].Set(base + 9, base + 10, base + 11);
    v.texCoords.Set(base + 12, base + 13);
    for (int k = 0; k < 4; k++) {
        v.color[k] = static_cast<uint8_t>(colorByte + k);
        v.auxBytes[k] = static_cast<uint8_t>(0xA0 + k);
    }
    return v;
}

}  // namespace

TEST(DrawVertTest, FieldsSitAtTheirByteOffsetsInAStridedArray) {
    hxDrawVert verts[3] = {MakeVert(1, 10), MakeVert(100, 20), MakeVert(200, 30)};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(verts);
    for (int i = 0; i < 3; i++) {
        // Steps by a literal 64 instead of sizeof, so a change in the struct's size fails here.
        // Floats are copied out with memcpy because reading them through a cast byte pointer would
        // depend on alignment.
        const unsigned char* v = bytes + 64 * i;
        float f[3];
        std::memcpy(f, v + 16, sizeof(f));
        EXPECT_EQ(f[1], verts[i].normal.y);
        std::memcpy(f, v + 44, sizeof(f));
        EXPECT_EQ(f[2], verts[i].tangents[1].z);
        std::memcpy(f, v + 56, 2 * sizeof(float));
        EXPECT_EQ(f[1], verts[i].texCoords.y);
        EXPECT_EQ(v[12 + 3], verts[i].color[3]);
        EXPECT_EQ(v[28 + 1], verts[i].auxBytes[1]);
    }
}

TEST(DrawVertTest, InterpolateBlendsFloatsAndTruncatesColourBytes) {
    hxDrawVert a = MakeVert(1.3f, 200);
    hxDrawVert b = MakeVert(-7.9f, 100);
    hxDrawVert v;
    v.Interpolate(a, b, 0.0f);
    EXPECT_EQ(0, std::memcmp(&v, &a, sizeof(v)));   // every field of a, aux bytes included

    // The expected floats repeat a + (b - a) instead of using b, because rounding can make the two
    // differ in the last bits.
    v.Interpolate(a, b, 1.0f);
    EXPECT_EQ(v.position.x, a.position.x + (b.position.x - a.position.x));
    EXPECT_EQ(v.tangents[1].y, a.tangents[1].y + (b.tangents[1].y - a.tangents[1].y));
    EXPECT_EQ(v.color[0], 100);

    // Colour goes from 200 to 100, so halfway is 150.
    v.Interpolate(a, b, 0.5f);
    EXPECT_EQ(v.color[0], 150);
    EXPECT_EQ(v.normal.z, a.normal.z + (b.normal.z - a.normal.z) * 0.5f);
    EXPECT_EQ(v.auxBytes[2], a.auxBytes[2]);

    hxDrawVert dark = MakeVert(0, 0);
    hxDrawVert bright = MakeVert(0, 252);   // bytes 252..255
    v.Interpolate(dark, bright, 0.999f);
    EXPECT_EQ(v.color[3], 254);   // 255 * 0.999 = 254.745, truncated

    // Far outside [0, 1] the conversion stays defined and keeps the low eight bits.
    v.Interpolate(dark, bright, 2.0f);
    // 252 * 2 = 504, which wraps to 248 and is not clamped to 255.
    EXPECT_EQ(v.color[0], static_cast<uint8_t>(504 & 0xFF));
    // The results are not compared; these calls only exercise the conversion with products far
    // beyond the range of int.
    v.Interpolate(dark, bright, 1e30f);
    v.Interpolate(dark, bright, -1e30f);
}
