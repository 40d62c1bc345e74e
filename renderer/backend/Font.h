// Font records: three glyph sets (12, 24 and 48 points) read from ".fontdat" files, each 256
// glyph quads in one atlas material, and the maxima the GUI device context measures text with.
#pragma once

#include <cstdint>

class hxMaterial;

constexpr int GLYPHS_PER_FONT = 256;
constexpr int GLYPH_FLOATS = 9;
// 256 nine-float glyphs, glyphScale, three further floats and a word the 32-bit layout used for
// the material pointer: fixed by the file format, not by any struct here.
constexpr int FONT_FILE_SIZE = GLYPHS_PER_FONT * GLYPH_FLOATS * 4 + 4 + 12 + 4;
static_assert(FONT_FILE_SIZE == 9236);
// No glyph quad or advance is larger than this many atlas pixels; beyond it a file is damaged.
constexpr float MAX_GLYPH_EXTENT = 4096.0f;

struct hxGlyphInfo {
    float width;
    float height;
    float xSkip;
    float left;
    float top;
    float s;
    float t;
    float s2;
    float t2;
};

struct hxFontInfo {
    hxGlyphInfo glyphs[GLYPHS_PER_FONT];
    float glyphScale;
    float extra[3];
    const hxMaterial* material;   // where the file has its last four bytes
};

struct hxFontInfoEx {
    hxFontInfo fontInfoSmall;
    hxFontInfo fontInfoMedium;
    hxFontInfo fontInfoLarge;
    float maxHeight;
    float maxWidth;
    float maxHeightSmall;
    float maxWidthSmall;
    float maxHeightMedium;
    float maxWidthMedium;
    float maxHeightLarge;
    float maxWidthLarge;
    char name[64];
};

// A glyph value as the record keeps it: non-finite values read as 0, sizes and advances are
// kept within 0..MAX_GLYPH_EXTENT, offsets and coordinates within +-MAX_GLYPH_EXTENT.
float R_SanitizeGlyphValue(float value, bool isSize);
