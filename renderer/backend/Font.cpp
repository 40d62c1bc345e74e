// hxRenderSystemLocal::LoadFont: reads the three ".fontdat" sizes of a font field by field into
// a font record and fills missing sizes from those that were found.
#include "renderer/backend/Font.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Loads a font as three glyph sets and leaves all three filled as long as one file could be read.
// LoadFont zeroes the record, pairs each glyph set with its own two maxima, and lets ReadSize fill
// one pair per file. The sizes that loaded form a bit mask, which picks the set copied into each
// gap. Glyph floats pass through R_SanitizeGlyphValue on the way in, so a damaged number cannot
// reach the record.
constexpr int POINT_SIZES[3] = {12, 24, 48};

struct hxFontSize {
    hxFontInfo* info;
    float* maxHeight;
    float* maxWidth;
};

void CopySize(const hxFontSize& from, const hxFontSize& to) {
    std::memcpy(to.info, from.info, sizeof(hxFontInfo));
    *to.maxHeight = *from.maxHeight;
    *to.maxWidth = *from.maxWidth;
}

// A short read counts as 0. Each call moves the file on by one float, so the calls must keep the
// file's field order.
float ReadValue(hxFile* f) {
    float v = 0.0f;
    if (f->ReadFloat(v) != 4) return 0.0f;
    return v;
}

bool ReadSize(const char* fileName, const hxFontSize& size) {
    hxFileSystem* fs = hxLib::fileService;
    // Without a buffer, ReadFile serves only for its length; a file that is not exactly 9236 bytes
    // is refused before it is opened.
    if (fs->ReadFile(fileName, nullptr, nullptr) != FONT_FILE_SIZE) return false;
    hxFile* f = fs->OpenFileRead(fileName, true, nullptr);
    if (f == nullptr) return false;
    float maxHeight = 0.0f;
    float maxWidth = 0.0f;
    for (hxGlyphInfo& g : size.info->glyphs) {
        g.width = R_SanitizeGlyphValue(ReadValue(f), true);
        g.height = R_SanitizeGlyphValue(ReadValue(f), true);
        g.xSkip = R_SanitizeGlyphValue(ReadValue(f), true);
        g.left = R_SanitizeGlyphValue(ReadValue(f), false);
        g.top = R_SanitizeGlyphValue(ReadValue(f), false);
        g.s = R_SanitizeGlyphValue(ReadValue(f), false);
        g.t = R_SanitizeGlyphValue(ReadValue(f), false);
        g.s2 = R_SanitizeGlyphValue(ReadValue(f), false);
        g.t2 = R_SanitizeGlyphValue(ReadValue(f), false);
        if (g.height > maxHeight) maxHeight = g.height;
        // The widest value comes from the advance, not the quad: width 10 with xSkip 12 counts as
        // 12.
        if (g.xSkip > maxWidth) maxWidth = g.xSkip;
    }
    size.info->glyphScale = R_SanitizeGlyphValue(ReadValue(f), false);
    for (float& e : size.info->extra) e = R_SanitizeGlyphValue(ReadValue(f), false);
    fs->CloseFile(f);

    // The file's last four bytes stay unread; the material is found by the file's name instead.
    const hxMaterial* material = declManager != nullptr ? declManager->FindMaterial(fileName) : nullptr;
    if (material != nullptr) const_cast<hxMaterial*>(material)->sort = hxMaterial::SORT_GUI;
    size.info->material = material;
    *size.maxHeight = maxHeight;
    *size.maxWidth = maxWidth;
    return true;
}

}  // namespace

float R_SanitizeGlyphValue(float value, bool isSize) {
    // std::clamp hands a NaN back unchanged, so this test must come first.
    if (!std::isfinite(value)) return 0.0f;
    if (isSize) return std::clamp(value, 0.0f, MAX_GLYPH_EXTENT);
    return std::clamp(value, -MAX_GLYPH_EXTENT, MAX_GLYPH_EXTENT);
}

bool hxRenderSystemLocal::LoadFont(const char* fontName, hxFontInfoEx& font) {
    std::memset(&font, 0, sizeof(font));
    if (fontName == nullptr || hxLib::fileService == nullptr) return false;
    const hxFontSize sizes[3] = {{&font.fontInfoSmall, &font.maxHeightSmall, &font.maxWidthSmall},
                                 {&font.fontInfoMedium, &font.maxHeightMedium, &font.maxWidthMedium},
                                 {&font.fontInfoLarge, &font.maxHeightLarge, &font.maxWidthLarge}};
    int loaded = 0;
    for (int i = 0; i < 3; i++) {
        hxStr fileName;
        FormatToStr(fileName, "%s_%i.fontdat", fontName, POINT_SIZES[i]);
        // Bit 0 is 12 points, bit 1 is 24 and bit 2 is 48: small and large alone give 1 + 4 = 5.
        if (ReadSize(fileName.Text(), sizes[i])) loaded |= 1 << i;
    }
    const hxFontSize& small = sizes[0];
    const hxFontSize& medium = sizes[1];
    const hxFontSize& large = sizes[2];
    // For 5 the medium set is copied from the large one. 0 has no source and 7 has no gap, so
    // neither copies.
    switch (loaded) {
        case 1: CopySize(small, medium); CopySize(small, large); break;
        case 2: CopySize(medium, small); CopySize(medium, large); break;
        case 3: CopySize(medium, large); break;
        case 4: CopySize(large, small); CopySize(large, medium); break;
        case 5: CopySize(large, medium); break;
        case 6: CopySize(medium, small); break;
        default: break;
    }
    return loaded != 0;
}
