// Font files: which sizes load and how missing ones are filled, the maxima, the file length
// rule, and glyph values from damaged or arbitrary files kept finite and bounded.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/Font.h"
#include "tests/renderer/image/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A font file whose glyph c has width c, height c % 20, xSkip c % 30 and the other values c / 256;
// tag makes the files of different sizes differ.
std::string FontFile(float tag, size_t length = FONT_FILE_SIZE) {
    // Each glyph takes nine floats in file order: width, height, xSkip, then tag, then five copies
    // of c / 256. Glyph 65 thus has width 65, height 5 and xSkip 5.
    std::vector<float> values;
    for (int c = 0; c < GLYPHS_PER_FONT; c++) {
        const float f = static_cast<float>(c);
        values.insert(values.end(), {f, std::fmod(f, 20.0f), std::fmod(f, 30.0f), tag, f / 256.0f, f / 256.0f,
                                     f / 256.0f, f / 256.0f, f / 256.0f});
    }
    // After the glyphs come four floats: tag, which the loader hands back as glyphScale, then 1, 2
    // and 3, the last read as extra[2].
    values.insert(values.end(), {tag, 1.0f, 2.0f, 3.0f});
    std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    // Pads with zeros or cuts to exactly length, so a caller can make a file of the wrong size
    // from otherwise good data.
    bytes.resize(length, '\0');
    return bytes;
}

// Compares every byte, the material pointer included, so two sets are the same only when one is a
// whole copy of the other.
bool SameSet(const hxFontInfo& a, const hxFontInfo& b) { return std::memcmp(&a, &b, sizeof(hxFontInfo)) == 0; }

class FontTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Load("");
    }
    // Bit 0 of mask writes the 12 file, bit 1 the 24 and bit 2 the 48: mask 5 gives chain_12 and
    // chain_48. The tag is the point size, so glyphScale tells later which file a set came from.
    void PutSizes(int mask) {
        const int sizes[3] = {12, 24, 48};
        for (int i = 0; i < 3; i++) {
            if ((mask & (1 << i)) == 0) continue;
            TestFileSystem().Put("fonts/english/chain_" + std::to_string(sizes[i]) + ".fontdat",
                                 FontFile(static_cast<float>(sizes[i])));
        }
    }
    hxFontInfoEx font;
};

TEST_F(FontTest, OnlyTheMediumSizeFillsAllThree) {
    PutSizes(2);
    ASSERT_TRUE(tr.LoadFont("fonts/english/chain", font));
    EXPECT_TRUE(SameSet(font.fontInfoSmall, font.fontInfoMedium));
    EXPECT_TRUE(SameSet(font.fontInfoLarge, font.fontInfoMedium));
    ASSERT_NE(font.fontInfoMedium.material, nullptr);
    EXPECT_STREQ(font.fontInfoMedium.material->GetName(), "fonts/english/chain_24");
    EXPECT_FLOAT_EQ(font.fontInfoMedium.material->GetSort(), -2.0f);
    EXPECT_FLOAT_EQ(font.fontInfoMedium.glyphScale, 24.0f);
    EXPECT_FLOAT_EQ(font.fontInfoMedium.extra[2], 3.0f);
    // The largest c % 20 is 19 and the largest c % 30 is 29. The maximum width is therefore taken
    // from xSkip, not from width, which reaches at least 65 here.
    EXPECT_FLOAT_EQ(font.maxHeightMedium, 19.0f);
    EXPECT_FLOAT_EQ(font.maxWidthMedium, 29.0f);
    EXPECT_EQ(font.maxHeightSmall, font.maxHeightMedium);
    EXPECT_EQ(font.maxWidthLarge, font.maxWidthMedium);
    EXPECT_EQ(font.maxHeight, 0.0f);   // the device context's, not the loader's
    EXPECT_FLOAT_EQ(font.fontInfoMedium.glyphs[65].width, 65.0f);
    EXPECT_FLOAT_EQ(font.fontInfoMedium.glyphs[65].t2, 65.0f / 256.0f);
}

TEST_F(FontTest, MissingSizesAreCopiedFromTheLoadedOnes) {
    // For each mask of files present: the point size (glyphScale tag) each set ends with.
    const struct {
        int mask;
        // A missing small set takes medium, then large; a missing medium takes large before small
        // (mask 5 gives 48, not 12); a missing large takes medium, then small.
        float small, medium, large;
    } cases[] = {{1, 12, 12, 12}, {2, 24, 24, 24}, {3, 12, 24, 24}, {4, 48, 48, 48},
                 {5, 12, 48, 48}, {6, 24, 24, 48}, {7, 12, 24, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // Without this the files of earlier masks would still be there, and mask 2 would load as
        // mask 3.
        TestFileSystem().Clear();
        PutSizes(c.mask);
        ASSERT_TRUE(tr.LoadFont("fonts/english/chain", font));
        EXPECT_EQ(font.fontInfoSmall.glyphScale, c.small);
        EXPECT_EQ(font.fontInfoMedium.glyphScale, c.medium);
        EXPECT_EQ(font.fontInfoLarge.glyphScale, c.large);
    }
}

TEST_F(FontTest, NoFileOrFilesOfTheWrongLengthGiveFalseAndAZeroRecord) {
    // Filled with a non-zero pattern so that the zeros checked below can only come from the
    // loader, even though no file was found.
    std::memset(&font, 0x55, sizeof(font));
    EXPECT_FALSE(tr.LoadFont("fonts/english/chain", font));
    const std::vector<uint8_t> zero(sizeof(font), 0);
    EXPECT_EQ(std::memcmp(&font, zero.data(), sizeof(font)), 0);

    // Both names are ones the loader looks for, and one good file is enough for success, so false
    // here means that both lengths were refused.
    TestFileSystem().Put("fonts/english/chain_24.fontdat", FontFile(24.0f, 9240));
    TestFileSystem().Put("fonts/english/chain_12.fontdat", FontFile(12.0f, 9232));
    EXPECT_FALSE(tr.LoadFont("fonts/english/chain", font));
    EXPECT_EQ(font.fontInfoMedium.material, nullptr);
}

TEST_F(FontTest, UnusedGlyphsLeaveTheMaxima) {
    // Every glyph but 7 unused (all zero), and 7 small.
    std::vector<float> values(FONT_FILE_SIZE / 4, 0.0f);
    // Nine floats a glyph puts glyph 7 at index 63. Its width there stays 0, so the expected
    // maximum width of 6 can only be its xSkip.
    values[7 * 9 + 1] = 5.0f;   // height
    values[7 * 9 + 2] = 6.0f;   // xSkip
    values[GLYPHS_PER_FONT * 9] = 12.0f;
    TestFileSystem().Put("fonts/english/chain_12.fontdat", std::string(reinterpret_cast<const char*>(values.data()),
                                                                        values.size() * 4));
    ASSERT_TRUE(tr.LoadFont("fonts/english/chain", font));
    EXPECT_FLOAT_EQ(font.maxHeightSmall, 5.0f);
    EXPECT_FLOAT_EQ(font.maxWidthSmall, 6.0f);
}

TEST_F(FontTest, DamagedValuesReadAsZeroOrWithinBounds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // True for a value that is a size, where a negative reads as 0; false for one that may be
        // negative, so -3 stays -3. Infinities and NaN read as 0 either way, while huge finite
        // values are clamped to MAX_GLYPH_EXTENT.
        float in;
        bool size;
        float out;
    } cases[] = {{nan, true, 0},      {inf, false, 0},           {-inf, true, 0},  {-3, true, 0},
                 {-3, false, -3},     {1e30f, true, MAX_GLYPH_EXTENT}, {-1e30f, false, -MAX_GLYPH_EXTENT},
                 {12.5f, true, 12.5f}};
    for (const auto& c : cases) EXPECT_EQ(R_SanitizeGlyphValue(c.in, c.size), c.out) << c.in;
}

TEST_F(FontTest, ArbitraryFilesLoadWithFiniteBoundedGlyphs) {
    // A fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(148);
    for (int round = 0; round < 40; round++) {
        std::string bytes(FONT_FILE_SIZE, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        TestFileSystem().Put("fonts/english/junk_48.fontdat", bytes);
        ASSERT_TRUE(tr.LoadFont("fonts/english/junk", font));
        for (const hxGlyphInfo& g : font.fontInfoLarge.glyphs) {
            // Walks the glyph as GLYPH_FLOATS consecutive floats, which relies on width being the
            // first member and on the floats lying together.
            const float* v = &g.width;
            for (int k = 0; k < GLYPH_FLOATS; k++) {
                ASSERT_TRUE(std::isfinite(v[k]));
                ASSERT_LE(std::fabs(v[k]), MAX_GLYPH_EXTENT);
            }
            // These three are sizes, so they must not be negative; the other values are held only
            // to the bound on their magnitude.
            ASSERT_GE(g.width, 0.0f);
            ASSERT_GE(g.height, 0.0f);
            ASSERT_GE(g.xSkip, 0.0f);
        }
        ASSERT_LE(font.maxWidthLarge, MAX_GLYPH_EXTENT);
        ASSERT_TRUE(std::isfinite(font.fontInfoLarge.glyphScale));
    }
}

}  // namespace
