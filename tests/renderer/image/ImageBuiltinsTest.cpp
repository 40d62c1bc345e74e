// The built-in images: start-up order and settings, and the pixels of the default pattern, the
// alpha notch, the fog tables, the normal constants, the specular table, the quadratic falloff
// and the normalisation cube map, read from what each generator hands to the upload.
#include "tests/renderer/image/ImageTestSupport.h"

#include <array>
#include <cmath>

namespace {

using Pixel = std::array<uint8_t, 4>;
using ImageBuiltinsTest = ImageManagerFixture;

TEST_F(ImageBuiltinsTest, StartUpCreatesThemInOrderWithTheirSettings) {
    struct Case {
        const char* name;
        int width, height, filter;
        bool downsizing;
        int repeat, depth, type;
    };
    // Row i is compared with ImageAt(i), so the order of the rows is itself under test. An image
    // added at start-up needs a row at its own position, and the literal indexes 14 and 16 below
    // shift with a row inserted before them.
    const Case cases[] = {
        {"_default", 16, 16, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, TT_2D},
        {"_white", 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, TT_2D},
        {"_black", 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, TT_2D},
        {"_borderClamp", 32, 32, TF_LINEAR, false, TR_CLAMP_TO_BORDER, TD_DEFAULT, TT_2D},
        {"_flat", 2, 2, TF_DEFAULT, true, TR_REPEAT, TD_HIGH_QUALITY, TT_2D},
        {"_ambient", 2, 2, TF_DEFAULT, true, TR_REPEAT, TD_HIGH_QUALITY, TT_CUBIC},
        {"_specularTable", 256, 1, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY, TT_2D},
        {"_alphaNotch", 2, 1, TF_NEAREST, false, TR_CLAMP, TD_HIGH_QUALITY, TT_2D},
        {"_fog", 128, 128, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY, TT_2D},
        {"_fogEnter", 64, 64, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY, TT_2D},
        {"_normalCubeMap", 32, 32, TF_LINEAR, false, TR_REPEAT, TD_HIGH_QUALITY, TT_CUBIC},
        {"_noFalloff", 64, 16, TF_DEFAULT, false, TR_CLAMP_TO_ZERO, TD_HIGH_QUALITY, TT_2D},
        {"_quadratic", 32, 4, TF_DEFAULT, false, TR_CLAMP, TD_HIGH_QUALITY, TT_2D},
        {"_scratch", 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY, TT_2D},
        {"_reflectionRender", 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY, TT_2D},
        {"_quickload", 16, 16, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, TT_2D},
        {"_currentRender", 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY, TT_2D},
    };
    // Fatal on purpose: the loop runs to NumImages() and indexes cases with the same counter, so
    // more images than rows would read past the array.
    ASSERT_EQ(manager->NumImages(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < manager->NumImages(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const hxImage* image = manager->ImageAt(i);
        EXPECT_STREQ(image->name.Text(), c.name);
        EXPECT_NE(image->generator, nullptr);
        EXPECT_TRUE(image->loadedOutsideLevelLoad);
        EXPECT_EQ(image->uploadWidth, c.width);
        EXPECT_EQ(image->uploadHeight, c.height);
        EXPECT_EQ(image->filter, c.filter);
        EXPECT_EQ(image->allowDownsizing, c.downsizing);
        EXPECT_EQ(image->repeat, c.repeat);
        EXPECT_EQ(image->depth, c.depth);
        EXPECT_EQ(image->textureType, c.type);
        EXPECT_EQ(manager->LookupImage(c.name), image);
    }
    EXPECT_EQ(manager->DefaultImage(), manager->ImageAt(0));
    EXPECT_EQ(manager->CurrentRenderImage(), manager->ImageAt(16));
    EXPECT_EQ(manager->ReflectionRenderImage(), manager->ImageAt(14));
    EXPECT_TRUE(manager->DefaultImage()->defaulted);
    EXPECT_FALSE(manager->WhiteImage()->defaulted);
    // the three frame-copy images share one generator
    EXPECT_EQ(manager->ScratchImage()->generator, manager->CurrentRenderImage()->generator);
}

TEST_F(ImageBuiltinsTest, DefaultPatternAlphaNotchAndPlainColours) {
    const hxCapturedUpload& def = Upload("_default");
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}, {7, 0}, {0, 9}, {15, 4}}) {
        EXPECT_EQ(def.Pixel(0, x, y), (Pixel{255, 255, 255, 255})) << x << "," << y;
    }
    EXPECT_EQ(def.Pixel(0, 1, 1), (Pixel{32, 32, 32, 255}));
    EXPECT_EQ(def.Pixel(0, 14, 14), (Pixel{32, 32, 32, 255}));
    EXPECT_EQ(Upload("_alphaNotch").Pixel(0, 0, 0), (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(Upload("_alphaNotch").Pixel(0, 1, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(Upload("_white").Pixel(0, 5, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(Upload("_black").Pixel(0, 5, 5), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(Upload("_quickload").Pixel(0, 3, 9), (Pixel{200, 200, 200, 255}));
    // The clear edge is one texel wide: x = 0 is empty and x = 1 already white. _noFalloff is 64
    // by 16, so 63,15 is its last corner and 62,14 the diagonal neighbour inside it.
    EXPECT_EQ(Upload("_borderClamp").Pixel(0, 0, 12), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(Upload("_borderClamp").Pixel(0, 1, 12), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(Upload("_noFalloff").Pixel(0, 63, 15), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(Upload("_noFalloff").Pixel(0, 62, 14), (Pixel{255, 255, 255, 255}));
}

TEST_F(ImageBuiltinsTest, FogCornerUsesTheLastTableEntry) {
    const hxCapturedUpload& fog = Upload("_fog");
    // Measured from texel 64,64 these two lie about 89 and 88 texels out, yet both expect 252.
    EXPECT_EQ(fog.Pixel(0, 1, 1)[3], 252);
    EXPECT_EQ(fog.Pixel(0, 126, 126)[3], 252);
    EXPECT_EQ(fog.Pixel(0, 0, 64)[3], 255);     // the frame
    EXPECT_EQ(fog.Pixel(0, 64, 64)[3], 0);      // the centre: t[0] = 1
    EXPECT_EQ(fog.Pixel(0, 64, 64)[0], 255);
}

TEST_F(ImageBuiltinsTest, FogEnterFraction) {
    struct Case {
        float a, b, value;
    };
    // Two positive values give 0, two values at -9 or lower give 1, and the pair at -4 lands
    // halfway between.
    const Case cases[] = {{1, 1, 0.0f}, {31, 5, 0.0f}, {-9, -9, 1.0f}, {-32, -20, 1.0f}, {-4, -4, 0.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(R_FogEnterFraction(c.a, c.b), c.value) << c.a << "," << c.b;
    const hxCapturedUpload& enter = Upload("_fogEnter");
    EXPECT_EQ(enter.Pixel(0, 40, 40)[3], 0);
    EXPECT_EQ(enter.Pixel(0, 0, 0)[3], 255);
    // Column and row minus 32 give a and b, so 28 becomes -4. The fraction 0.5 times 255 is 127.5,
    // which is cut to 127 rather than rounded up.
    EXPECT_EQ(enter.Pixel(0, 28, 28)[3], 127);   // a = b = -4
    // The sweep feeds in each whole value from -32 to 31 for a and b, including zero, equal pairs
    // and mixed signs. A NaN fails these comparisons as well.
    for (int r = 0; r < 64; r++) {
        for (int c = 0; c < 64; c++) {
            const float v = R_FogEnterFraction(c - 32.0f, r - 32.0f);
            ASSERT_GE(v, 0.0f) << c << "," << r;
            ASSERT_LE(v, 1.0f) << c << "," << r;
        }
    }
}

TEST_F(ImageBuiltinsTest, NormalConstantsFollowNormalCompression) {
    // At this point x (128) sits in alpha and red is filled with 255. Once the setting is on, x is
    // back in red and alpha is 255.
    EXPECT_EQ(Upload("_flat").Pixel(0, 1, 1), (Pixel{255, 128, 255, 128}));
    hxRealCVars::Set("image_useNormalCompression", "1");
    // Setting the variable leaves pixels that are already uploaded as they were; the reload makes
    // the generator run again under the new value.
    manager->FlatNormalImage()->Reload(false, false);
    EXPECT_EQ(Upload("_flat").Pixel(0, 1, 1), (Pixel{128, 128, 255, 255}));
    // Only _flat was reloaded, so this is still the start-up upload with x in alpha. The bytes are
    // truncated: 127.5 gives 127, 29.3 gives 29 and 227.6 gives 227.
    const hxCapturedUpload& ambient = Upload("_ambient");
    ASSERT_EQ(ambient.faces.size(), 6u);
    // The ambient light vector (0.5, 0.115, 0.8925) in bytes, its first one moved to alpha.
    EXPECT_EQ(ambient.Pixel(0, 1, 1), (Pixel{255, 29, 227, 127}));
    for (int f = 1; f < 6; f++) EXPECT_EQ(ambient.faces[static_cast<size_t>(f)], ambient.faces[0]);
}

TEST_F(ImageBuiltinsTest, SpecularTableAndQuadraticFalloff) {
    const hxCapturedUpload& spec = Upload("_specularTable");
    for (int i : {0, 100, 191}) EXPECT_EQ(spec.Pixel(0, i, 0), (Pixel{0, 0, 0, 0})) << i;
    EXPECT_EQ(spec.Pixel(0, 255, 0), (Pixel{255, 255, 255, 255}));
    // With 191 still at zero, this places the start of the ramp between 192 and 200 without fixing
    // the shape of its curve.
    EXPECT_GT(spec.Pixel(0, 200, 0)[0], 0);
    const hxCapturedUpload& quad = Upload("_quadratic");
    // An even width of 32 has two middle columns, 15 and 16, and both are full white. The four
    // probes use different rows because the falloff runs along x only.
    EXPECT_EQ(quad.Pixel(0, 15, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(quad.Pixel(0, 16, 3), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(quad.Pixel(0, 0, 2), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(quad.Pixel(0, 31, 1), (Pixel{0, 0, 0, 255}));
}

TEST_F(ImageBuiltinsTest, NormalisationCubeMap) {
    const hxCapturedUpload& cube = Upload("_normalCubeMap");
    ASSERT_EQ(cube.faces.size(), 6u);
    EXPECT_EQ(cube.width, 32);
    // The centre of a 32-texel face falls between texels 15 and 16, so texel 16 is 0.03125 off the
    // axis. That fits 128 + 127 * v cut to a byte: x of 0.9995 gives 254, and -0.03125 gives 124.
    EXPECT_EQ(cube.Pixel(0, 16, 16), (Pixel{254, 124, 124, 255}));
    // each face's centre points along its own axis
    const int axis[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; f++) {
        const Pixel p = cube.Pixel(f, 15, 15);
        for (int k = 0; k < 3; k++) {
            // The same half-texel offset explains the tolerance of 4: at 15,15 the two minor
            // channels are about 4 away from 128.
            const int expected = axis[f][k] == 1 ? 254 : axis[f][k] == -1 ? 1 : 128;
            EXPECT_NEAR(p[static_cast<size_t>(k)], expected, 4) << "face " << f << " channel " << k;
        }
    }
    // the material code's empty cube map is the same at its own size
    r_emptyCubeMapSize = 4;
    // The generator takes its size from the global, which therefore has to be set before this
    // call.
    hxImage* empty = manager->ImageFromGenerator("_emptyCubeMap", R_EmptyCubeMapImage);
    EXPECT_EQ(empty->textureType, TT_CUBIC);
    EXPECT_EQ(empty->uploadWidth, 4);
    r_emptyCubeMapSize = 128;
    TestCommon().Clear();
    // The name decides: an existing image is returned even though another generator is passed, and
    // the mismatch only prints a warning. The output was cleared first so that the search sees
    // this call alone.
    EXPECT_EQ(manager->ImageFromGenerator("_emptyCubeMap", R_WhiteImage), empty);
    EXPECT_NE(TestCommon().printed.find("WARNING: reused image _emptyCubeMap with mixed generators\n"),
              std::string::npos);
}

}  // namespace
