// Mega textures: the header and level table, the window of tiles around the viewer with its
// reads and uploads, and the builder that cuts a TGA picture into a ".mega" file.
#include "renderer/image/MegaTexture.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/geometry/DrawVert.h"
#include "tests/renderer/image/ImageTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Builds ".mega" files and TGA pictures in memory, runs the mega texture code on them and checks
// which tile went where. A file is a header block followed by tiles of 65536 bytes, and most files
// here fill each tile with its block number, so one uploaded byte tells which tile was read. The
// fixture hooks the tile upload and keeps the latest byte for each level and slot. The builder
// tests go the other way: they run the makeMegaTexture command on a picture and read pixels from
// the file it writes.
std::string Le32(int32_t v) {
    std::string s(4, '\0');
    // The cast to unsigned makes the shift well defined for the negative size that one header case
    // uses: -1 becomes four 0xFF bytes, and 128 becomes 80 00 00 00.
    for (int i = 0; i < 4; i++) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

std::string MegaHeader(int32_t tileSize, int32_t wide, int32_t high) {
    std::string h = Le32(tileSize) + Le32(wide) + Le32(high);
    // The three numbers take 12 bytes, but the header fills a whole block, the size of a 128 x 128
    // tile with 4 bytes per pixel. Block b therefore starts at b x 65536, and the first tile is
    // block 1.
    h.resize(65536, '\0');
    return h;
}

// A ".mega" file whose every tile is filled with one byte: its block number.
std::string MegaFile(int wide, int high) {
    std::string file = MegaHeader(128, wide, high);
    int w = wide, h = high, blocks = 0;
    // Counts the tiles of each level down to 1 x 1, rounding odd sizes up. A file of 8 x 8 tiles
    // has 64 + 16 + 4 + 1 = 85, one of 4 x 4 has 21.
    for (;;) {
        blocks += w * h;
        if (w <= 1 && h <= 1) break;
        w = (w + 1) >> 1;
        h = (h + 1) >> 1;
    }
    // One byte can tell 255 blocks apart; block 256 would read as 0, the value that also marks
    // tiles outside a level. The files built here stay at 85 or fewer.
    for (int b = 1; b <= blocks; b++) file += std::string(65536, static_cast<char>(b & 0xFF));
    return file;
}

// Uploads of mip level 0: level and slot to the tile's first byte.
std::map<std::tuple<int, int, int>, int>* tileUploads = nullptr;
void CaptureTile(const hxMegaTileUpload& u) {
    // Pixel positions in the level's image become slots: x = 384 is slot 3. A later upload to the
    // same slot replaces the earlier entry, so the map shows what the image holds now and not a
    // history.
    if (u.mip == 0) (*tileUploads)[{u.level, u.x / 128, u.y / 128}] = u.pixels[0];
}

// A 1 x 1 surface in the z = 0 plane whose texture coordinates equal x and y.
std::vector<hxDrawVert> UnitQuad() {
    std::vector<hxDrawVert> v(4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; i++) {
        v[static_cast<size_t>(i)] = hxDrawVert{};
        v[static_cast<size_t>(i)].position = hxVec3(corners[i][0], corners[i][1], 0);
        v[static_cast<size_t>(i)].texCoords = hxVec2(corners[i][0], corners[i][1]);
    }
    return v;
}

// A TGA of the given type; pixel (x, y) is (x, y, x + y, 255) as R, G, B, A.
std::string Picture(int width, int height, int type = 2, int bits = 24) {
    // The fixed 18-byte TGA header; width and height are stored low byte first, so 1000 is E8 03.
    std::string t(18, '\0');
    t[2] = static_cast<char>(type);
    t[12] = static_cast<char>(width & 0xFF);
    t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height & 0xFF);
    t[15] = static_cast<char>(height >> 8);
    t[16] = static_cast<char>(bits);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (bits == 8) {
                t += static_cast<char>(x);
            } else {
                // TGA pixels are stored as blue, green, red. The values wrap at 256: pixel (131,
                // 133) has 264 for blue, stored as 8.
                t += static_cast<char>(x + y);
                t += static_cast<char>(y);
                t += static_cast<char>(x);
                if (bits == 32) t += '\xff';
            }
        }
    }
    return t;
}

}  // namespace

class MegaTextureTest : public ImageManagerFixture {
protected:
    void SetUp() override {
        ImageManagerFixture::SetUp();
        // The hook is a plain function and reaches the map through this global, which is therefore
        // set before the hook is installed.
        tileUploads = &uploaded;
        r_megaTileUploadHook = CaptureTile;
    }
    void TearDown() override {
        // The map dies with the test object while the two globals live on, so the hook is removed
        // first and the pointer after it.
        r_megaTileUploadHook = nullptr;
        tileUploads = nullptr;
        ImageManagerFixture::TearDown();
    }
    static bool Printed(const std::string& part) { return TestCommon().printed.find(part) != std::string::npos; }
    static void Run(const std::string& argument) {
        hxCmdArgs args;
        // The command name takes the place of argument 0. With an empty argument it stands alone,
        // which is how the usage message is reached.
        args.TokenizeString(("makeMegaTexture " + argument).c_str(), false);
        hxMegaTexture::MakeMegaTexture_f(args);
    }
    std::map<std::tuple<int, int, int>, int> uploaded;
};

TEST_F(MegaTextureTest, HeadersAndLevels) {
    struct Case {
        int tileSize, wide, high;
        bool ok;
        int levels;
        // Where each level's tiles start, counted in blocks with the header as block 0. For 5 x 4
        // tiles, level 1 starts at 1 + 20 = 21. A row may list fewer offsets than it has levels.
        std::vector<int> offsets;
    } cases[] = {
        {63, 4, 4, false, 0, {}},
        {128, 0, 4, false, 0, {}},
        {128, 4, -1, false, 0, {}},
        {64, 4, 4, true, 1, {1}},
        {128, 5, 4, true, 2, {1, 21}},
        {128, 8192, 8192, true, 12, {1, 1 + 8192 * 8192}},
        {128, 8193, 1, false, 0, {}},   // a thirteenth level has no room in the table
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        TestFileSystem().Put("megaTextures/t.mega", MegaHeader(c.tileSize, c.wide, c.high));
        hxMegaTexture mega;
        // The file holds a header and no tiles, which is enough here: the level table is worked
        // out from the three numbers alone.
        EXPECT_EQ(mega.InitFromMegaFile("t.mega"), c.ok) << c.tileSize << " " << c.wide << " " << c.high;
        if (!c.ok) {
            EXPECT_TRUE(Printed("hxMegaTexture: bad header on megaTextures/t.mega")) << c.wide;
            continue;
        }
        ASSERT_EQ(mega.NumLevels(), c.levels);
        for (size_t i = 0; i < c.offsets.size(); i++) EXPECT_EQ(mega.Level(static_cast<int>(i)).tileOffset, c.offsets[i]);
        const hxTextureLevel& last = mega.Level(c.levels - 1);
        // Halving stops at the first level that fits the 4 x 4 window, not at 1 x 1. From 8192
        // down to 4 that makes 12 levels.
        EXPECT_LE(last.tilesWide, 4);
        EXPECT_LE(last.tilesHigh, 4);
        ASSERT_NE(mega.Level(0).image, nullptr);
        EXPECT_STREQ(mega.Level(0).image->name.Text(), "MEGA_t.mega_0") << "the file base as given";
    }
    hxMegaTexture missing;
    // The name is given without an extension, and the message shows that ".mega" was added; the
    // cases above gave it in full.
    EXPECT_FALSE(missing.InitFromMegaFile("none"));
    EXPECT_TRUE(Printed("hxMegaTexture: failed to open megaTextures/none.mega"));
    // The mega textures of the loop are gone by now, so this covers refused headers, the absent
    // file and the closing done when an object is destroyed.
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(MegaTextureTest, ASmallFileKeepsItsWholeLevelAtTheOrigin) {
    TestFileSystem().Put("megaTextures/s.mega", MegaFile(4, 4));
    hxMegaTexture mega;
    ASSERT_TRUE(mega.InitFromMegaFile("s"));
    const std::vector<hxDrawVert> quad = UnitQuad();
    hxMegaSurface surface{quad.data(), 4};
    // Texture coordinates equal positions on this surface, so a viewer at x = 0.9 stands at 0.9 of
    // the picture's width.
    mega.SetMappingForSurface(&surface);
    const float origin[3] = {0.9f, 0.1f, 5.0f};
    mega.SetViewOrigin(origin);
    // The viewer is near a corner, yet the window does not move: a level of 4 x 4 tiles fits it
    // completely.
    const float expected[4] = {0.25f, 0.25f, 0.0f, 0.25f};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(mega.Level(0).parms[i], expected[i]) << i;
    EXPECT_EQ(mega.TilesRead(), 16);
    for (int x = 0; x < 4; x++) {
        // With the window at the origin, slot and tile are the same, so slot (3, 2) holds block 1
        // + 2 x 4 + 3 = 12.
        for (int y = 0; y < 4; y++) EXPECT_EQ((uploaded[{0, x, y}]), 1 + y * 4 + x) << x << "," << y;
    }
}

TEST_F(MegaTextureTest, TheWindowFollowsTheViewerAndZeroesWhatLiesOutside) {
    TestFileSystem().Put("megaTextures/w.mega", MegaFile(8, 8));   // levels 8 x 8 and 4 x 4
    hxMegaTexture mega;
    ASSERT_TRUE(mega.InitFromMegaFile("w"));
    ASSERT_EQ(mega.NumLevels(), 2);
    const std::vector<hxDrawVert> quad = UnitQuad();
    hxMegaSurface surface{quad.data(), 4};
    mega.SetMappingForSurface(&surface);
    // The mapping takes x straight to the first coordinate and y straight to the second, which the
    // hand-worked windows below depend on.
    EXPECT_FLOAT_EQ(mega.Mapping(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(mega.Mapping(1)[1], 1.0f);

    // Centre 0.5: g = trunc((0.5 x 2 - 0.5) x 4 + 0.5) = 2, the window holds tiles 2-5.
    const float middle[3] = {0.5f, 0.5f, 0};
    mega.SetViewOrigin(middle);
    // Minus g over the four tiles of the window: -2 / 4.
    EXPECT_FLOAT_EQ(mega.Level(0).parms[0], -0.5f);
    // A tile goes to the slot given by its number modulo 4, so tiles 2, 3, 4, 5 fill slots 2, 3,
    // 0, 1. When the window moves by a tile, the ones that stay visible keep their slots and need
    // no new read.
    for (int gx = 2; gx < 6; gx++) EXPECT_EQ((uploaded[{0, gx & 3, 2}]), 1 + 2 * 8 + gx) << gx;
    const int afterMiddle = mega.TilesRead();
    // Sixteen tiles for the moving window of level 0 and sixteen for level 1, which fits whole.
    EXPECT_EQ(afterMiddle, 16 + 16);

    mega.SetViewOrigin(middle);
    EXPECT_EQ(mega.TilesRead(), afterMiddle) << "the same origin reads nothing";

    // Centre 0: g = -1, so column -1 (slot 3) lies outside the level and is zeros.
    const float corner[3] = {0.0f, 0.5f, 0};
    mega.SetViewOrigin(corner);
    // -1 & 3 is 3, so the column outside wraps to the last slot. It must be overwritten with
    // zeros, or the slot would go on showing tile 3 from the window before.
    EXPECT_EQ((uploaded[{0, 3, 2}]), 0);
    // Slot 0 held tile 4 in the middle position and now holds tile 0, whose block in row 2 is 17.
    EXPECT_EQ((uploaded[{0, 0, 2}]), 1 + 2 * 8 + 0);
    // Back in the middle the slot is read again from the file.
    mega.SetViewOrigin(middle);
    EXPECT_EQ((uploaded[{0, 3, 2}]), 1 + 2 * 8 + 3);

    // While skipping, a move changes nothing; afterwards the next different origin updates.
    hxRealCVars::Set("r_skipMegaTexture", "1");
    const int before = mega.TilesRead();
    mega.SetViewOrigin(corner);
    EXPECT_EQ(mega.TilesRead(), before);
    hxRealCVars::Set("r_skipMegaTexture", "0");
    // The origin is the same as in the skipped call, and still tiles are read. So a skipped call
    // must not record its origin, or this one would look like no movement.
    mega.SetViewOrigin(corner);
    EXPECT_GT(mega.TilesRead(), before);

    // A change of the label setting reloads every tile at the next origin.
    hxRealCVars::Set("r_showMegaTextureLabels", "1");
    const int beforeLabels = mega.TilesRead();
    mega.SetViewOrigin(corner);
    // The origin has not changed, so these reads come from the setting alone. Level 0 reads 16 - 4
    // = 12, as the four tiles outside are not in the file and are not counted; level 1 reads its
    // 16.
    EXPECT_EQ(mega.TilesRead(), beforeLabels + 12 + 16) << "a column of level 0 lies outside the level";
    hxRealCVars::Set("r_showMegaTextureLabels", "0");
}

TEST_F(MegaTextureTest, BindingPutsTheSmallestLevelOnTheFirstUnit) {
    TestFileSystem().Put("megaTextures/b.mega", MegaHeader(128, 16, 16));   // levels 16, 8 and 4 wide
    hxMegaTexture mega;
    ASSERT_TRUE(mega.InitFromMegaFile("b"));
    // 16, 8 and 4 tiles wide: three levels for the seven units after the first, which leaves four
    // units unused.
    ASSERT_EQ(mega.NumLevels(), 3);
    const float origin[3] = {0, 0, 0};
    mega.BindForViewOrigin(origin);
    EXPECT_EQ(mega.BoundImage(0), imageManager->BorderClampImage());
    for (int unit = 1; unit <= 3; unit++) {
        // Units run from the smallest level to the largest: unit 1 has level 2 and unit 3 has
        // level 0. The parameters start at index 0 for unit 1, hence unit - 1.
        EXPECT_EQ(mega.BoundImage(unit), mega.Level(3 - unit).image) << unit;
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(mega.BoundParm(unit - 1)[k], mega.Level(3 - unit).parms[k]);
    }
    // Units without a level still get a white image and fixed parameters, so nothing from an
    // earlier binding is left in them.
    const float unused[4] = {-2, -2, 0, 1};
    for (int unit = 4; unit <= 7; unit++) {
        EXPECT_EQ(mega.BoundImage(unit), imageManager->WhiteImage()) << unit;
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(mega.BoundParm(unit - 1)[k], unused[k]) << unit;
    }
    const float terrain[4] = {1, 1, 3, 1};
    // Indices 0 to 6 belong to units 1 to 7; 7 and 8 come after them and do not depend on the
    // number of levels.
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(mega.BoundParm(8)[k], terrain[k]);
    EXPECT_FLOAT_EQ(mega.BoundParm(7)[3], 1.0f);

    hxRealCVars::Set("r_showMegaTexture", "1");
    mega.BindForViewOrigin(origin);
    // With this setting on, plain white and black images take the place of the level images on
    // these units, which held levels 2 and 1 a moment ago.
    EXPECT_EQ(mega.BoundImage(1), imageManager->WhiteImage());
    EXPECT_EQ(mega.BoundImage(2), imageManager->BlackImage());
    hxRealCVars::Set("r_showMegaTexture", "0");
}

TEST_F(MegaTextureTest, ATruncatedFileLeavesItsTilesGrey) {
    std::string file = MegaFile(4, 4);
    // The header, three whole tiles and the first 100 bytes of the fourth, which is 25 pixels.
    file.resize(65536 + 3 * 65536 + 100);   // tiles 1-3 whole, tile 4 begun
    TestFileSystem().Put("megaTextures/c.mega", file);
    hxMegaTexture mega;
    ASSERT_TRUE(mega.InitFromMegaFile("c"));
    const float origin[3] = {0, 0, 0};
    mega.SetViewOrigin(origin);
    EXPECT_EQ((uploaded[{0, 2, 0}]), 3);
    // The hook records a tile's first byte, and for tile 4 that byte lies within the 100 that
    // exist. Tile 5, checked next, lies wholly beyond the end.
    EXPECT_EQ((uploaded[{0, 3, 0}]), 4) << "the bytes that exist are read";
    EXPECT_EQ((uploaded[{0, 0, 1}]), 0x80) << "what the file does not hold stays grey";
}

TEST_F(MegaTextureTest, TheBuilderCutsBandsIntoTilesAndLevels) {
    TestFileSystem().Put("megaTextures/big.tga", Picture(1000, 300));
    Run("big");
    // The builder cuts the picture rather than scaling it: 4 x 2 tiles cover 512 x 256 pixels of
    // the 1000 x 300, and the rest is dropped.
    ASSERT_TRUE(Printed("Writing 4 x 2 size 128 tiles to megaTextures/big.mega."));
    const std::string mega = TestFileSystem().Get("megaTextures/big.mega");
    ASSERT_EQ(mega.size(), 12u * 65536u) << "header and blocks 1-8, 9-10 and 11";
    // Reads one pixel as R, G, B, A, the reverse colour order of the TGA source. The casts keep
    // bytes above 127 from turning negative where char is signed.
    const auto at = [&](int block, int x, int y) {
        const size_t p = static_cast<size_t>(block) * 65536u + (static_cast<size_t>(y) * 128 + x) * 4u;
        return std::vector<int>{static_cast<uint8_t>(mega[p]), static_cast<uint8_t>(mega[p + 1]),
                                static_cast<uint8_t>(mega[p + 2]), static_cast<uint8_t>(mega[p + 3])};
    };
    // Tile (1, 1) is block 1 + 4 + 1; its pixel (3, 5) is picture pixel (131, 133).
    EXPECT_EQ(at(6, 3, 5), (std::vector<int>{131, 133, (131 + 133) & 255, 255}));
    // The 2 x 1 level's tile 0 averages tiles (0, 0), (1, 0), (0, 1), (1, 1).
    EXPECT_EQ(at(9, 0, 0)[0], (0 + 1 + 0 + 1) / 4);
    // Pixel (64, 64) is the first of the bottom right quadrant, so it comes from tile (1, 1),
    // whose first 2 x 2 pixels have picture rows 128, 128, 129, 129 as green. The sum 514 / 4 is
    // cut to 128.
    EXPECT_EQ(at(9, 64, 64)[1], (128 + 128 + 129 + 129) / 4);
    EXPECT_TRUE(Printed("generating 2 x 1 block mip level"));
    EXPECT_TRUE(Printed("generating 1 x 1 block mip level"));
    // One run of the command writes the preview as well, beside the tile file.
    EXPECT_FALSE(TestFileSystem().Get("megaTextures/big_preview.tga").empty());
    EXPECT_EQ(TestFileSystem().openFiles, 0);

    // Read back by the mega texture, the tiles are those of the file.
    hxMegaTexture texture;
    ASSERT_TRUE(texture.InitFromMegaFile("big"));
    // The file has three levels, but the first is 4 x 2 tiles and fits the window, so the smaller
    // ones are not used.
    EXPECT_EQ(texture.NumLevels(), 1);
    const float origin[3] = {0, 0, 0};
    texture.SetViewOrigin(origin);
    EXPECT_EQ((uploaded[{0, 1, 1}]), at(6, 0, 0)[0]);
    EXPECT_EQ((uploaded[{0, 3, 0}]), at(4, 0, 0)[0]);
}

TEST_F(MegaTextureTest, MipLevelsAverageQuadrants) {
    // A 3 x 3 level: tile (x, y) filled with 10 x (y x 3 + x + 1).
    std::string file = MegaHeader(128, 3, 3);
    // Blocks 1 to 9 get the values 10 to 90, which all fit in a byte and cannot be mistaken for
    // the zeros of an empty quadrant.
    for (int b = 0; b < 9; b++) file += std::string(65536, static_cast<char>(10 * (b + 1)));
    TestFileSystem().Put("megaTextures/m.mega", file);
    // Opened for appending because the new levels are written behind the tiles already there.
    hxFile* out = TestFileSystem().OpenFileAppend("megaTextures/m.mega", false, "fs_savepath");
    ASSERT_NE(out, nullptr);
    const int32_t header[3] = {128, 3, 3};
    hxMegaTexture::GenerateMegaMipMaps(header, out);
    TestFileSystem().CloseFile(out);
    const std::string mega = TestFileSystem().Get("megaTextures/m.mega");
    // The header, the nine tiles, then levels of 2 x 2 and 1 x 1, since 3 is halved upwards to 2.
    // The new tiles are therefore blocks 10 to 13 and 14.
    ASSERT_EQ(mega.size(), (1u + 9u + 4u + 1u) * 65536u);
    const auto byte = [&](int block, int x, int y) {
        return static_cast<uint8_t>(mega[static_cast<size_t>(block) * 65536u + (static_cast<size_t>(y) * 128 + x) * 4u]);
    };
    // New tile (1, 0) is block 11: left quadrants from (2, 0) and (2, 1), right ones zero.
    EXPECT_EQ(byte(11, 10, 10), 30);
    // Row 70 is in the lower half, so it comes from tile (2, 1), filled with 10 x (1 x 3 + 2 + 1)
    // = 60.
    EXPECT_EQ(byte(11, 10, 70), 60);
    EXPECT_EQ(byte(11, 70, 10), 0);
    EXPECT_EQ(byte(11, 70, 70), 0);
    // New tile (1, 1), block 13: only its top-left quadrant is real, from (2, 2).
    EXPECT_EQ(byte(13, 10, 10), 90);
    // Tiles past the edge of an odd level count as zeros and are not filled from their neighbours.
    EXPECT_EQ(byte(13, 70, 10), 0);
    EXPECT_EQ(byte(13, 10, 70), 0);
}

TEST_F(MegaTextureTest, PictureKindsAndTheirFaults) {
    struct Case {
        const char* what;
        std::string picture;
        // Part of the error the builder must report. The last row keeps a valid header but has 982
        // bytes of pixels where 128 x 128 x 3 = 49152 are needed.
        const char* error;   // null: converts
        int firstByte;       // of tile 0 when it converts
    } cases[] = {
        {"grey", Picture(128, 128, 3, 8), nullptr, 0},
        {"32-bit", Picture(128, 128, 2, 32), nullptr, 0},
        {"16-bit", Picture(128, 128, 2, 16), "Only 32 or 24 bit images supported", 0},
        {"colour-mapped type", Picture(128, 128, 1, 8), "Only type 2 (RGB), 3 (gray), and 10 (RGB)", 0},
        {"short", Picture(128, 128).substr(0, 1000), "incomplete file", 0},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        TestFileSystem().Put("megaTextures/k.tga", c.picture);
        // Emptied before each case, so output left by an earlier picture cannot pass for this
        // one's.
        TestFileSystem().Put("megaTextures/k.mega", "");
        if (c.error != nullptr) {
            // Errors leave the command as exceptions. The open file count at the end of the loop
            // is what shows that the files are closed on that way out too.
            EXPECT_ANY_THROW(Run("k")) << c.what;
            ASSERT_FALSE(TestCommon().errors.empty()) << c.what;
            EXPECT_NE(TestCommon().errors.back().find(c.error), std::string::npos) << c.what;
        } else {
            Run("k");
            const std::string mega = TestFileSystem().Get("megaTextures/k.mega");
            // One tile and no further level, since the picture is already 1 x 1 tile: header and
            // block 1.
            ASSERT_EQ(mega.size(), 2u * 65536u) << c.what;
            EXPECT_EQ(static_cast<uint8_t>(mega[65536 + 5 * 4]), 5) << c.what;
            // Alpha has to be 255 for the grey picture too, although its source has a single byte
            // per pixel.
            EXPECT_EQ(static_cast<uint8_t>(mega[65536 + 3]), 255) << c.what;
        }
        EXPECT_EQ(TestFileSystem().openFiles, 0) << c.what;
    }
    Run("");
    EXPECT_TRUE(Printed("USAGE: makeMegaTexture <filebase>"));
    Run("nothing");
    EXPECT_TRUE(Printed("Couldn't open megaTextures/nothing.tga"));
}

TEST_F(MegaTextureTest, RunLengthPictures) {
    // 128 x 256 (two bands): each row a raw packet of 100 pixels, then a run of 27 and one raw
    // pixel; the raw packet of row 127 runs on into row 128, in the next band.
    auto rle = [](bool runTouchesRowEnd) {
        std::string t(18, '\0');
        t[2] = 10;
        // Width 128 fits the low byte; the height has a zero low byte and 1 in the high byte, so 1
        // x 256 rows.
        t[12] = static_cast<char>(128);
        t[14] = 0;
        t[15] = 1;   // 256 rows
        t[16] = 24;
        auto pixel = [&](int v) { t += std::string{static_cast<char>(v), static_cast<char>(v), static_cast<char>(v)}; };
        for (int row = 0; row < 256; row++) {
            if (row == 128) continue;   // written by the packet that crosses the band
            if (row == 127) {
                t += static_cast<char>(0x7F);   // raw, 128 pixels: row 127 ...
                for (int i = 0; i < 128; i++) pixel(127);
                t += static_cast<char>(0x7F);   // ... and 128 more running into row 128
                for (int i = 0; i < 128; i++) pixel(128 & 255);
                continue;
            }
            // A packet byte holds the count less one, and its top bit marks a run. So 99 means 100
            // raw pixels, and 0x80 | 26 a run of 27.
            t += static_cast<char>(99);   // raw 100
            for (int i = 0; i < 100; i++) pixel(row & 255);
            // Both forms fill the row exactly, 100 + 28 or 100 + 27 + 1 pixels. They differ in
            // whether a run reaches the end of the row, which the builder refuses; a raw packet
            // may end there.
            if (runTouchesRowEnd) {
                t += static_cast<char>(0x80 | 27);   // run of 28 to the row's end
                pixel(row & 255);
            } else {
                t += static_cast<char>(0x80 | 26);   // run of 27
                pixel(row & 255);
                t += static_cast<char>(0);   // raw 1
                pixel(row & 255);
            }
        }
        return t;
    };
    TestFileSystem().Put("megaTextures/r.tga", rle(false));
    Run("r");
    const std::string mega = TestFileSystem().Get("megaTextures/r.mega");
    ASSERT_EQ(mega.size(), 4u * 65536u) << "1 x 2 tiles and a 1 x 1 level";
    // Each tile row is 128 x 4 = 512 bytes, so this is pixel 50 of the last row in the first band.
    // The next line reads row 0 of block 2, which is picture row 128.
    EXPECT_EQ(static_cast<uint8_t>(mega[65536 + 127 * 512 + 4 * 50]), 127);
    EXPECT_EQ(static_cast<uint8_t>(mega[2 * 65536 + 0 * 512 + 4 * 50]), 128) << "the raw packet went on into the next band";
    // Pixel 120 lies in the run, pixels 100 to 126, so this checks repeated pixels where the two
    // lines above check raw ones.
    EXPECT_EQ(static_cast<uint8_t>(mega[2 * 65536 + 1 * 512 + 4 * 120]), 129);

    TestCommon().Clear();
    TestFileSystem().Put("megaTextures/r.tga", rle(true));
    EXPECT_ANY_THROW(Run("r"));
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("TGA had RLE across columns, probably breaks block"), std::string::npos);
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(MegaTextureTest, ThePreviewUsesTheFirstLevelWithinTwoThousandPixels) {
    // Just a header: the preview's size follows from the tile counts, without tile data in the
    // file.
    TestFileSystem().Put("megaTextures/p.mega", MegaHeader(128, 33, 17));
    hxMegaTexture::GenerateMegaPreview("megaTextures/p.mega");
    EXPECT_TRUE(Printed("Creating megaTextures/p_preview.tga."));
    const std::string preview = TestFileSystem().Get("megaTextures/p_preview.tga");
    ASSERT_GE(preview.size(), 18u);
    const int width = static_cast<uint8_t>(preview[12]) | static_cast<uint8_t>(preview[13]) << 8;
    const int height = static_cast<uint8_t>(preview[14]) | static_cast<uint8_t>(preview[15]) << 8;
    // 33 tiles are 4224 pixels and the next level's 17 are 2176, both too wide. The level after
    // that, 9 x 5 tiles, is 1152 x 640 and is taken.
    EXPECT_EQ(width, 9 * 128);
    EXPECT_EQ(height, 5 * 128);
}

TEST_F(MegaTextureTest, AnOutputThatCannotBeCreatedEndsTheCommand) {
    TestFileSystem().Put("megaTextures/o.tga", Picture(128, 128));
    // Set after the picture is stored and cleared right after the command, so the refusal covers
    // the command's output alone.
    TestFileSystem().refuseWrites = true;
    Run("o");
    TestFileSystem().refuseWrites = false;
    EXPECT_TRUE(Printed("Couldn't open megaTextures/o.mega"));
    // By the time the output fails, the source picture can already be open, and it has to be
    // closed as well.
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

// The generator's pictures: the run-length picture and its plain copy make the same file, the
// plain 24-bit and grey pictures hold their pixels, a run over a row end stops the command, and
// the 33 x 17-tile file previews its 9 x 5 level.
TEST_F(MegaTextureTest, GeneratedPictures) {
    const std::filesystem::path source = std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path();
    // The process number in the name keeps test runs at the same time from writing to one folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvan_mega_" + std::to_string(::getpid()));
    const std::string make = "python3 " + (source / "scripts" / "make_test_mega.py").string() + " " + folder.string();
    // The pictures come from a Python script, so python3 must be on the path; without it the test
    // stops here.
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const char* name : {"mega_raw", "mega_rle", "mega_rle_bad", "mega_grey", "mega_rle_same"}) {
        TestFileSystem().Put(std::string("megaTextures/") + name + ".tga", read(folder / (std::string(name) + ".tga")));
    }
    TestFileSystem().Put("megaTextures/mega_33x17.mega", read(folder / "mega_33x17.mega"));
    // Everything needed is in the memory file system by now. Removing the folder before the checks
    // means that a failing one does not leave it behind.
    std::filesystem::remove_all(folder);

    Run("mega_rle");
    Run("mega_rle_same");
    const std::string rle = TestFileSystem().Get("megaTextures/mega_rle.mega");
    ASSERT_EQ(rle.size(), 12u * 65536u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 786432 bytes.
    EXPECT_TRUE(rle == TestFileSystem().Get("megaTextures/mega_rle_same.mega"));

    Run("mega_raw");
    const std::string raw = TestFileSystem().Get("megaTextures/mega_raw.mega");
    ASSERT_EQ(raw.size(), 12u * 65536u);
    // Tile (3, 1) is block 8; its pixel (10, 20) is picture pixel (394, 148).
    const size_t p = 8u * 65536u + (20u * 128u + 10u) * 4u;
    // Values above 255 wrap as in Picture: 394 & 255 is 138, and the third channel, 542 & 255, is
    // 30.
    EXPECT_EQ(static_cast<uint8_t>(raw[p]), 394 & 255);
    EXPECT_EQ(static_cast<uint8_t>(raw[p + 1]), 148);
    EXPECT_EQ(static_cast<uint8_t>(raw[p + 2]), (394 + 148) & 255);

    Run("mega_grey");
    const std::string grey = TestFileSystem().Get("megaTextures/mega_grey.mega");
    ASSERT_EQ(grey.size(), 12u * 65536u);
    // The single grey value is copied to the colour channels, so the first and third are equal
    // here, where the colour picture had x and x + y.
    EXPECT_EQ(static_cast<uint8_t>(grey[p]), 394 & 255);
    EXPECT_EQ(static_cast<uint8_t>(grey[p + 2]), 394 & 255);
    EXPECT_EQ(static_cast<uint8_t>(grey[p + 3]), 255);

    TestCommon().Clear();
    EXPECT_ANY_THROW(Run("mega_rle_bad"));
    EXPECT_TRUE(!TestCommon().errors.empty() &&
                TestCommon().errors.back().find("TGA had RLE across columns") != std::string::npos);

    hxMegaTexture::GenerateMegaPreview("megaTextures/mega_33x17.mega");
    const std::string preview = TestFileSystem().Get("megaTextures/mega_33x17_preview.tga");
    ASSERT_GE(preview.size(), 18u);
    // The same 9 x 5 level as in the header-only test, 1152 x 640 pixels, this time from a file
    // made by the script.
    EXPECT_EQ(static_cast<uint8_t>(preview[12]) | static_cast<uint8_t>(preview[13]) << 8, 1152);
    EXPECT_EQ(static_cast<uint8_t>(preview[14]) | static_cast<uint8_t>(preview[15]) << 8, 640);
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}
