// Precompressed images: the writer's header pinned byte by byte, the reader's format table, the
// level plan under a size limit, damaged files, file names, and a DDS against a newer source.
#include "tests/renderer/image/ImageTestSupport.h"

#include "renderer/backend/GLConfig.h"
#include "renderer/image/ImageDDS.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Words go in at their byte offset in the file. The flags 0xA1007 are 0x1007 with 0x20000 for the
// level count and 0x80000 for a linear size. That size is level 0 alone: 256 / 4 = 64 blocks a
// side, and 64 * 64 * 16 bytes = 65536.
TEST(DDSHeaderTest, Dxt5WithMipMapsPinned) {
    hxDDSHeader header;
    ASSERT_TRUE(R_MakeDDSHeader(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 256, 256, hxImage::MipLevelCount(256, 256), false,
                                header));
    uint8_t bytes[DDS_FILE_HEADER_BYTES];
    R_WriteDDSHeader(header, bytes);
    // Zero-filled, so each header word missing from the table below is pinned to zero as well.
    uint8_t expected[DDS_FILE_HEADER_BYTES] = {};
    const struct {
        int offset;
        uint32_t value;
    } words[] = {{0, 0x20534444u}, {4, 124},    {8, 0x000A1007u}, {12, 256},      {16, 256},
                 {20, 65536},      {28, 9},     {76, 32},         {80, 0x4},      {84, 0x35545844u},
                 {108, 0x401008u}};
    for (const auto& w : words) {
        // The lowest byte goes first whatever the host's byte order: 0x35545844 becomes 44 58 54
        // 35, which is the text "DXT5" at offset 84.
        for (int i = 0; i < 4; i++) expected[w.offset + i] = static_cast<uint8_t>(w.value >> (8 * i));
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 128), std::vector<uint8_t>(expected, expected + 128));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 84, 4), "DXT5");
}

// An uncompressed format sets 0x8 and stores the bytes of one row, 64 * 3 = 192 for GL_RGB8. A
// block format sets 0x80000 and stores the bytes of the whole top level. A side of 6 rounds up to
// 2 blocks, so DXT1 gives 2 * 2 * 8 = 32. Only the row with more than one level carries 0x20000
// and the larger caps value.
TEST(DDSHeaderTest, WriterTable) {
    const struct {
        int format;
        int width;
        int levels;
        uint32_t flags, pitch, pfFlags, bits, r, g, b, a, caps;
    } cases[] = {
        {GL_RGB8, 64, 1, 0x1007 | 0x8, 192, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0x1000},
        {GL_RGBA8, 64, 7, 0x1007 | 0x8 | 0x20000, 256, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0x401008},
        {GL_ALPHA8, 16, 1, 0x1007 | 0x8, 16, 0x1, 8, 0, 0, 0, 0xFF000000u, 0x1000},
        {GL_COLOR_INDEX8_EXT, 16, 1, 0x1007 | 0x8, 48, 0x10000040, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0x1000},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 6, 1, 0x1007 | 0x80000, 2 * 2 * 8, 0x5, 0, 0, 0, 0, 0, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        hxDDSHeader h;
        // The width serves as the height too, so each row describes a square image.
        ASSERT_TRUE(R_MakeDDSHeader(c.format, c.width, c.width, c.levels, false, h));
        EXPECT_EQ(h.flags, c.flags);
        EXPECT_EQ(h.pitchOrLinearSize, c.pitch);
        EXPECT_EQ(h.pfFlags, c.pfFlags);
        EXPECT_EQ(h.rgbBitCount, c.bits);
        EXPECT_EQ(h.rMask, c.r);
        EXPECT_EQ(h.gMask, c.g);
        EXPECT_EQ(h.bMask, c.b);
        EXPECT_EQ(h.aMask, c.a);
        EXPECT_EQ(h.caps1, c.caps);
    }
    // The monochrome flag comes from the caller's argument, not from the format: this is the same
    // GL_RGB8 that the table writes without it.
    hxDDSHeader mono;
    ASSERT_TRUE(R_MakeDDSHeader(GL_RGB8, 4, 4, 1, true, mono));
    EXPECT_EQ(mono.flags & DDSF_MONOCHROME, DDSF_MONOCHROME);
    hxDDSHeader none;
    // A format the writer has no layout for must be reported through the return value, so callers
    // have to test it before they use the header.
    EXPECT_FALSE(R_MakeDDSHeader(GL_RGBA4, 4, 4, 1, false, none));
}

// A file of the header and the level bytes its layout asks for (or fewer).
std::vector<uint8_t> DdsFile(const hxDDSHeader& h, int64_t dropBytes = 0) {
    std::vector<uint8_t> file(DDS_FILE_HEADER_BYTES);
    R_WriteDDSHeader(h, file.data());
    hxDDSFormat f;
    // EXPECT and not ASSERT, because the fatal googletest macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(R_DDSFormatOf(h, f));
    // The stored count has meaning only when its flag is set; a header without the flag describes
    // a single level.
    const int levels = (h.flags & DDSF_MIPMAPCOUNT) != 0 ? static_cast<int>(h.mipMapCount) : 1;
    int64_t w = h.width;
    int64_t ht = h.height;
    int64_t total = 0;
    for (int i = 0; i < levels; i++) {
        total += R_DDSLevelBytes(f, w, ht);
        // Each side halves, rounding down, and stays at 1 once it gets there, so the long side of
        // a narrow image can go on shrinking. A 64 x 64 DXT5 with 7 levels has 256 + 64 + 16 + 4 +
        // 1 + 1 + 1 = 343 blocks, or 5488 bytes.
        w = w > 1 ? w / 2 : 1;
        ht = ht > 1 ? ht / 2 : 1;
    }
    // Only the added bytes get the 0x5A filler; the header written above stays as it is. A
    // positive dropBytes cuts the end of the last level while the header still promises all of it.
    file.resize(file.size() + static_cast<size_t>(total - dropBytes), 0x5A);
    return file;
}

// An internal format of 0 marks a row the reader must refuse. With 0x4 set the code decides, and
// for DXT1 the extra 0x1 selects the RGBA variant. Without 0x4 the bit count and the other flags
// decide: 24 bits is GL_RGB8 for 0x40 but GL_COLOR_INDEX8_EXT for 0x10000040.
TEST(DDSHeaderTest, ReaderTable) {
    hxDDSHeader h;
    const struct {
        uint32_t pfFlags;
        const char* code;
        uint32_t bits;
        int internal;
    } cases[] = {
        {0x4, "DXT1", 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {0x5, "DXT1", 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
        {0x4, "DXT3", 0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
        {0x4, "DXT5", 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {0x4, "RXGB", 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {0x41, "", 32, GL_RGBA8},
        {0x1, "", 32, GL_RGBA8},
        {0x40, "", 24, GL_RGB8},
        {0x10000040, "", 24, GL_COLOR_INDEX8_EXT},
        {0x0, "", 8, GL_ALPHA8},
        {0x4, "ATI2", 0, 0},
        {0x40, "", 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.bits);
        // A fresh header for each row, so no field set for an earlier format can influence this
        // one.
        h = hxDDSHeader{};
        h.pfFlags = c.pfFlags;
        h.fourCC = c.code[0] != '\0' ? R_FourCC(c.code) : 0;
        h.rgbBitCount = c.bits;
        hxDDSFormat f;
        EXPECT_EQ(R_DDSFormatOf(h, f), c.internal != 0);
        // Checked on refusal too: the format must then read 0 and not hold a leftover value, as f
        // is not initialised here.
        EXPECT_EQ(f.internalFormat, c.internal);
    }
}

// The sides run 512, 256, 128, so file level 2 is the first within the limit and becomes texture
// level 0. Of the 10 levels in the file 8 remain, and the last of them is 1 x 1. Offsets count
// from the start of the file, header included.
TEST(DDSHeaderTest, LimitSkipsTheLargeLevels) {
    hxDDSHeader h;
    ASSERT_TRUE(R_MakeDDSHeader(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 512, 512, 10, false, h));
    const std::vector<uint8_t> file = DdsFile(h);
    hxDDSPlan plan;
    ASSERT_TRUE(R_PlanDDSUpload(file.data(), static_cast<int64_t>(file.size()), 128, 128, plan));
    ASSERT_EQ(plan.numLevels, 8);
    EXPECT_EQ(plan.levels[0].fileLevel, 2);
    EXPECT_EQ(plan.levels[0].textureLevel, 0);
    EXPECT_EQ(plan.levels[0].width, 128);
    EXPECT_EQ(plan.levels[0].offset, 128 + (128 * 128 + 64 * 64) * 8);   // levels 0 and 1 passed over
    EXPECT_EQ(plan.levels[7].width, 1);
}

TEST(DDSHeaderTest, DamagedFilesAreRefused) {
    hxDDSHeader h;
    ASSERT_TRUE(R_MakeDDSHeader(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 64, 64, 7, false, h));
    hxDDSPlan plan;
    std::vector<uint8_t> whole = DdsFile(h);
    EXPECT_TRUE(R_PlanDDSUpload(whole.data(), static_cast<int64_t>(whole.size()), 64, 64, plan));
    // The header is intact and only the final byte of the smallest level is gone, so the plan has
    // to check the whole chain against the file size and not just the first level.
    std::vector<uint8_t> shortByOne = DdsFile(h, 1);
    EXPECT_FALSE(R_PlanDDSUpload(shortByOne.data(), static_cast<int64_t>(shortByOne.size()), 64, 64, plan));
    // One byte less than the header. The buffer really holds the full file, so the refusal must
    // come from the length passed in.
    EXPECT_FALSE(R_PlanDDSUpload(whole.data(), 127, 64, 64, plan));
    // Spoils the first byte of the file's opening mark. This has to follow the checks that need
    // the intact file, since it changes the same buffer.
    whole[0] = 'X';
    EXPECT_FALSE(R_PlanDDSUpload(whole.data(), static_cast<int64_t>(whole.size()), 64, 64, plan));

    hxDDSHeader huge = h;
    huge.width = 16385;
    std::vector<uint8_t> hugeFile(DDS_FILE_HEADER_BYTES + 64);
    R_WriteDDSHeader(huge, hugeFile.data());
    // The limit of 1 << 20 lies above both sides, so no level is skipped for being too large and
    // the plan has to deal with the full 16385 width.
    EXPECT_FALSE(R_PlanDDSUpload(hugeFile.data(), static_cast<int64_t>(hugeFile.size()), 1 << 20, 1 << 20, plan));
    huge = h;
    // The largest 32-bit count turns into -1 when converted to int, so the reader has to reject it
    // and not loop over it or treat it as an empty chain.
    huge.mipMapCount = 0xFFFFFFFFu;
    R_WriteDDSHeader(huge, hugeFile.data());
    EXPECT_FALSE(R_PlanDDSUpload(hugeFile.data(), static_cast<int64_t>(hugeFile.size()), 64, 64, plan));
}

using DDSImageTest = ImageManagerFixture;

// A plain name is lowercased and given the extension. An image program goes below progimg in a
// folder named after its outer function. The first path keeps its slashes, while in a nested call
// "( " turns into two underscores and "/" and ", " into one each, so the rest stays a single file
// name.
TEST_F(DDSImageTest, FileNames) {
    hxImage image;
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"textures/base/Wall", "textures/base/wall.dds"},
        {"heightmap( textures/a, 4)", "progimg/heightmap/textures/a_4.dds"},
        {"addnormals( textures/a, heightmap( textures/b, 4))",
         "progimg/addnormals/textures/a_heightmap__textures_b_4.dds"},
    };
    for (const auto& c : cases) {
        hxStr out;
        image.DDSFileName(c.name, out);
        EXPECT_STREQ(out.Text(), c.file);
    }
    EXPECT_EQ(hxImage::MipLevelCount(256, 256), 9);
    // The longer side sets the count: 4 x 1 goes to 2 x 1 and 1 x 1, which makes 3 levels.
    EXPECT_EQ(hxImage::MipLevelCount(4, 1), 3);
}

TEST_F(DDSImageTest, UploadTakesTheFileUnlessTheSourceIsNewer) {
    hxDDSHeader h;
    ASSERT_TRUE(R_MakeDDSHeader(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 64, 64, 7, false, h));
    const std::vector<uint8_t> file = DdsFile(h);
    const std::string bytes(file.begin(), file.end());
    // glConfig is global, so the old value is kept and put back at the end for the tests that
    // follow.
    const bool savedGL = glConfig.isInitialized;
    glConfig.isInitialized = true;
    struct Case {
        uint32_t sourceTime;
        bool makingBuild;
        bool fromDDS;
    } cases[] = {{50, false, true}, {150, false, false}, {150, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceTime);
        TestFileSystem().Clear();
        // The DDS is dated 100. A source dated 50 is older and the DDS is taken; one dated 150 is
        // newer and must be loaded instead.
        TestFileSystem().Put("textures/d.dds", bytes, 100);
        TestFileSystem().Put("textures/d.tga", Tga(16, 16), c.sourceTime);
        hxRealCVars::Set("com_makingBuild", c.makingBuild ? "1" : "0");
        hxImage image;
        image.name = "textures/d";
        const bool taken = image.CheckPrecompressedImage(true);
        // while a build is made the DDS is passed over before it is read
        EXPECT_EQ(taken, c.fromDDS);
        if (taken) {
            EXPECT_EQ(image.internalFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
            // 64 can only come from the DDS, because the TGA beside it is 16 x 16.
            EXPECT_EQ(image.uploadWidth, 64);
            EXPECT_TRUE(image.hasPrecompressedFile);
        }
    }
    // a damaged file leaves the source to load
    TestFileSystem().Put("textures/e.dds", bytes.substr(0, bytes.size() - 10), 100);
    hxImage damaged;
    damaged.name = "textures/e";
    EXPECT_FALSE(damaged.CheckPrecompressedImage(true));
    EXPECT_EQ(damaged.internalFormat, 0);
    glConfig.isInitialized = savedGL;
    // without OpenGL no file is looked at
    hxImage quiet;
    quiet.name = "textures/d";
    EXPECT_FALSE(quiet.CheckPrecompressedImage(true));
}

}  // namespace

namespace {

using DDSWriterTest = ImageManagerFixture;

// With OpenGL running, an upload queues its compression or its bundle record instead of a file.
TEST_F(DDSWriterTest, OfflineCompressionAndBundleRecords) {
    const bool savedGL = glConfig.isInitialized;
    glConfig.isInitialized = true;
    hxRealCVars::Set("image_writePrecompressedTextures", "1");
    hxRealCVars::Set("image_useOfflineCompression", "1");
    TestFileSystem().Put("textures/w/wall.tga", Tga(8, 8));
    hxImage* wall = manager->LoadImageFile("textures/w/wall", TF_DEFAULT, true, TR_REPEAT, TD_DIFFUSE, CF_2D, 0);
    EXPECT_FALSE(wall->defaulted);
    // Reports each warning as a failure before the assertion below can end the test, so the reason
    // for a missing command shows in the output.
    for (const std::string& w : TestCommon().warnings) ADD_FAILURE() << w;
    ASSERT_EQ(manager->NumPrecompressCommands(), 1);
    EXPECT_STREQ(manager->PrecompressCommand(0),
                 "thecompressonator -convert \"textures\\w\\wall.tga\" \"textures\\w\\wall.dds\" DXT5 -mipmaps");   // its alpha is 100

    // Offline compression goes off before the second load, so the floor image can take the bundle
    // path and not queue another command.
    hxRealCVars::Set("image_useOfflineCompression", "0");
    hxRealCVars::Set("com_Bundler", "1");
    TestFileSystem().Put("textures/w/floor.tga", Tga(8, 8));
    manager->LoadImageFile("textures/w/floor", TF_DEFAULT, true, TR_REPEAT, TD_DIFFUSE, CF_2D, 0);
    // One record, for the floor: the wall was loaded before com_Bundler was switched on.
    EXPECT_EQ(manager->NumImageRecords(), 1);
    hxRealCVars::Set("com_Bundler", "0");
    glConfig.isInitialized = savedGL;
}

}  // namespace

namespace {

using BackgroundLoadTest = ImageManagerFixture;

// A large DDS file is read in the background behind a partial image; the read's completed flag
// hands the bytes over, and a read that ended early leaves the partial image in place.
TEST_F(BackgroundLoadTest, CompletedReadsUploadAndShortReadsKeepThePartialImage) {
    hxDDSHeader h;
    ASSERT_TRUE(R_MakeDDSHeader(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 64, 64, 7, false, h));
    const std::vector<uint8_t> file = DdsFile(h);
    // Guards the setup: the file must be larger than the 1 KB threshold set just below, or it
    // would not qualify for a background load.
    ASSERT_GT(file.size(), 1024u);
    hxRealCVars::Set("image_useCache", "1");
    hxRealCVars::Set("image_cacheMinK", "1");
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        const std::string name = whole ? "textures/bg_whole" : "textures/bg_short";
        TestFileSystem().Put(name + ".dds", std::string(file.begin(), file.end()));
        hxImage* image = manager->LoadImageFile(name.c_str(), TF_DEFAULT, true, TR_REPEAT, TD_DIFFUSE, CF_2D, 0);
        ASSERT_NE(image->partialImage, nullptr);
        EXPECT_TRUE(image->partialImage->isPartial);
        EXPECT_TRUE(image->hasPrecompressedFile);

        // Binding is what starts the read. Until then the image only knows that its file exists.
        image->BindTexture();
        ASSERT_TRUE(image->backgroundLoadActive);
        EXPECT_EQ(manager->ActiveBackgroundLoads(), 1);
        // Fatal on a mismatch, because the copy below writes file.size() bytes into a buffer the
        // manager set up for this length.
        ASSERT_EQ(image->backgroundRead.length, static_cast<int>(file.size()));
        // the test file system queues and never reads: the test does the reading
        if (whole) std::memcpy(image->backgroundRead.buffer, file.data(), file.size());
        // Called once before the flag is raised: the manager must leave an unfinished read active
        // and not wait for it or drop it.
        manager->FinishBackgroundLoads();
        EXPECT_EQ(manager->ActiveBackgroundLoads(), 1);   // not completed yet
        image->backgroundRead.completed = true;
        manager->FinishBackgroundLoads();
        // Both outcomes have to end the load and clear the buffer pointer; otherwise a failed read
        // would stay on the active list.
        EXPECT_EQ(manager->ActiveBackgroundLoads(), 0);
        EXPECT_FALSE(image->backgroundLoadActive);
        EXPECT_EQ(image->backgroundRead.buffer, nullptr);
        EXPECT_EQ(image->internalFormat, whole ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : 0);
        EXPECT_EQ(image->uploadWidth, whole ? 64 : 0);
        // the partial image shows at most 16 x 16 of the file
        if (whole) {
            EXPECT_EQ(image->partialImage->uploadWidth, 16);
        }
    }
}

}  // namespace

namespace {

using DDSCubeTest = ImageManagerFixture;

TEST_F(DDSCubeTest, SixFacesMakeTheCubeAndAMissingOneFallsBack) {
    hxDDSHeader h;
    ASSERT_TRUE(R_MakeDDSHeader(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 1, false, h));
    const std::vector<uint8_t> face = DdsFile(h);
    const bool savedGL = glConfig.isInitialized;
    glConfig.isInitialized = true;
    // The six endings a CF_NATIVE cube looks for. "env/half" gets the first five, so only its
    // "_nz" face is absent.
    const char* suffixes[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
    for (int i = 0; i < 6; i++) {
        TestFileSystem().Put(std::string("env/sky") + suffixes[i] + ".dds", std::string(face.begin(), face.end()),
                             10 + static_cast<uint32_t>(i));
        if (i < 5) {
            TestFileSystem().Put(std::string("env/half") + suffixes[i] + ".dds", std::string(face.begin(), face.end()));
        }
    }
    hxImage* sky = manager->LoadImageFile("env/sky", TF_DEFAULT, true, TR_CLAMP, TD_DEFAULT, CF_NATIVE, 0);
    EXPECT_EQ(sky->textureType, TT_CUBIC);
    EXPECT_TRUE(sky->hasPrecompressedFile);
    EXPECT_EQ(sky->internalFormat, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // The faces are dated 10 to 15 and the cube takes the newest date, so a change to one face is
    // enough to make the cube newer.
    EXPECT_EQ(sky->timestamp, 15);
    EXPECT_FALSE(sky->defaulted);

    TestCommon().Clear();
    // Five good faces are not used in part. There are no TGA or JPEG faces to fall back on either,
    // so the image becomes the default one and the failure is reported.
    hxImage* half = manager->LoadImageFile("env/half", TF_DEFAULT, true, TR_CLAMP, TD_DEFAULT, CF_NATIVE, 0);
    EXPECT_TRUE(half->defaulted);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Couldn't load cube image: env/half");
    glConfig.isInitialized = savedGL;
}

}  // namespace
