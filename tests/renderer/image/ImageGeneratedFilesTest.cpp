// The loaders over the files scripts/make_test_images.py writes: TGA kinds and row orders, runs
// across rows, refused headers, short files, the extension fallback, JPEG against PIL's decode,
// a cube set with a face of another size, and DDS files whole and truncated.
#include "tests/renderer/image/ImageTestSupport.h"

#include "baselib/Exception.h"
#include "renderer/image/ImageDDS.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The script's images are written to disk once for the whole suite, and SetUp copies them into the
// in-memory file system before each test. Tests decode them by name through Load, or take the raw
// bytes from the folder through Read when they need the reference data or the undecoded file. A
// test may therefore remove a file from the in-memory system without harming the next one, because
// the folder keeps the originals until the suite ends.
class GeneratedImagesTest : public ImageManagerFixture {
protected:
    static inline std::filesystem::path folder;
    static inline bool haveJpeg = false;

    static void SetUpTestSuite() {
        ImageManagerFixture::SetUpTestSuite();
        const std::filesystem::path source = std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path();
        // The process id in the folder name keeps two runs at the same time from writing into, or
        // deleting, each other's files.
        folder = std::filesystem::temp_directory_path() / ("orvan_images_" + std::to_string(::getpid()));
        // Debian's interpreter is the one python3-pil serves
        const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        const std::string make =
            std::string(python) + " " + (source / "scripts" / "make_test_images.py").string() + " " + folder.string();
        // A failed assertion returns from the function at once, so haveJpeg then keeps its initial
        // false.
        ASSERT_EQ(std::system(make.c_str()), 0);
        // One JPEG file stands for the whole JPEG set: without it the tests that need JPEG files
        // skip their checks instead of failing.
        haveJpeg = std::filesystem::exists(folder / "colour.jpg");
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(folder);
        ImageManagerFixture::TearDownTestSuite();
    }
    void SetUp() override {
        ImageManagerFixture::SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Only the last part of the path is kept, so a generated colour.jpg becomes
            // textures/colour.jpg, the name that Load builds.
            TestFileSystem().Put("textures/" + entry.path().filename().string(), Read(entry.path()));
        }
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    struct Loaded {
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        // Row 0 is the top row of the picture. With a width of 5, At(4, 2) starts at byte (2 * 5 +
        // 4) * 4 = 56. There is no bounds check, so the sizes have to be right before this is
        // called. The bytes are widened to int so that they compare directly with Colour.
        std::array<int, 4> At(int x, int y) const {
            const size_t i = (static_cast<size_t>(y) * width + x) * 4u;
            return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
        }
    };
    // The pixels are copied into a vector and the loader's buffer is released here, so callers own
    // nothing. If the loader returns no pixels, rgba stays empty. An hxException from a refused
    // file passes through to the caller.
    static Loaded Load(const std::string& name) {
        Loaded out;
        uint8_t* pixels = nullptr;
        R_LoadImagePixels(("textures/" + name).c_str(), &pixels, &out.width, &out.height, nullptr, false);
        if (pixels != nullptr) {
            out.rgba.assign(pixels, pixels + static_cast<size_t>(out.width) * out.height * 4u);
            R_StaticRelease(pixels);
        }
        return out;
    }
};

// The pattern the generated pixels are checked against, so it has to stay in step with the script.
// The mask wraps sums above 255. For example, (4, 2) without alpha gives 74, 78, 58, 255, and (3,
// 1) with alpha gives 54, 44, 40, 216.
std::array<int, 4> Colour(int x, int y, bool alpha) {
    return {(17 * x + 3 * y) & 255, (5 * x + 29 * y) & 255, (11 * x + 7 * y) & 255, alpha ? (255 - 13 * x) & 255 : 255};
}

TEST_F(GeneratedImagesTest, TgaKindsAndRowOrders) {
    const Loaded bottom = Load("t2_24_bottom.tga");
    const Loaded top = Load("t2_24_top.tga");
    ASSERT_EQ(bottom.width, 5);
    // The two files differ in row order but must decode to the same top-down pixels. This alone
    // would also pass if both were upside down, so the next check pins one pixel to the pattern.
    EXPECT_EQ(bottom.rgba, top.rgba);
    EXPECT_EQ(top.At(4, 2), Colour(4, 2, false));
    const Loaded alpha = Load("t2_32_top.tga");
    EXPECT_EQ(alpha.At(3, 1), Colour(3, 1, true));
    const Loaded grey = Load("t3_8.tga");
    // A grey byte is spread over red, green and blue, and alpha is filled with 255.
    EXPECT_EQ(grey.At(2, 1), (std::array<int, 4>{81, 81, 81, 255}));

    // bottom-up: the run fills the bottom row and goes on at the start of the row above it
    const Loaded runs = Load("t10_32_cross.tga");
    ASSERT_EQ(runs.height, 2);
    // TGA stores blue first, so these are the values after the swap to red, green, blue, alpha.
    // The run covers three pixels of row 1 and one of row 0, and the two pixels after it have
    // values of their own, which shows that reading resumes at the right place.
    const std::array<int, 4> run{30, 20, 10, 40};
    for (int x = 0; x < 3; x++) EXPECT_EQ(runs.At(x, 1), run);
    EXPECT_EQ(runs.At(0, 0), run);
    EXPECT_EQ(runs.At(1, 0), (std::array<int, 4>{3, 2, 1, 4}));
    EXPECT_EQ(runs.At(2, 0), (std::array<int, 4>{7, 6, 5, 8}));
}

TEST_F(GeneratedImagesTest, RefusedTgaFilesEndTheMap) {
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"t2_16.tga", "LoadTGA( textures/t2_16.tga ): Only 32 or 24 bit images supported (no colormaps)\n"},
        {"t3_16.tga", "LoadTGA( textures/t3_16.tga ): illegal pixel_size '16'\n"},
        {"t2_4x4_short.tga", "LoadTGA( textures/t2_4x4_short.tga ): incomplete file\n"},
        // grey runs are no kind the loader reads
        {"t11_8.tga",
         "LoadTGA( textures/t11_8.tga ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Errors pile up in the recorder, so without clearing it the count of one would fail from
        // the second case on.
        TestCommon().Clear();
        EXPECT_THROW(Load(c.file), hxException);
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        EXPECT_EQ(TestCommon().errors[0], c.error);
    }
    EXPECT_EQ(Load("t2_4x4_exact.tga").width, 4);
}

TEST_F(GeneratedImagesTest, ExtensionFallbackPrefersTga) {
    // No extension is given, and the width tells which file was read: 2 is the TGA and 4 is the
    // JPEG.
    const Loaded sky = Load("sky");
    EXPECT_EQ(sky.width, 2);
    TestFileSystem().RemoveFile("textures/sky.tga", nullptr);
    if (haveJpeg) {
        EXPECT_EQ(Load("sky").width, 4);
    }
}

TEST_F(GeneratedImagesTest, JpegMatchesPil) {
    if (!haveJpeg) GTEST_SKIP() << "python3-pil is not installed";
    for (const char* name : {"colour", "grey"}) {
        SCOPED_TRACE(name);
        const Loaded jpeg = Load(std::string(name) + ".jpg");
        const std::string pil = Read(folder / (std::string(name) + ".rgba"));
        // The loop below indexes both buffers by the length of one, so the sizes must agree first.
        ASSERT_EQ(jpeg.rgba.size(), pil.size());
        int worst = 0;
        for (size_t i = 0; i < pil.size(); i++) {
            // A plain char may be signed, so a stored 200 could read as -56. Going through uint8_t
            // first keeps the difference meaningful.
            worst = std::max(worst, std::abs(jpeg.rgba[i] - static_cast<int>(static_cast<uint8_t>(pil[i]))));
        }
        // JPEG decoders may round the inverse transform differently, so a difference of one step
        // per channel is accepted.
        EXPECT_LE(worst, 1);
    }
}

TEST_F(GeneratedImagesTest, CubeSetWithAnOddFaceFails) {
    uint8_t* faces[6] = {};
    int size = 0;
    uint32_t stamp = 0;
    TestCommon().Clear();
    EXPECT_FALSE(R_LoadCubeMapFaces("textures/cube", CF_CAMERA, faces, &size, &stamp));
    // A failed set hands out no faces, not even those that were read before the sizes turned out
    // to differ, so the caller has nothing to release.
    for (uint8_t* face : faces) EXPECT_EQ(face, nullptr);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Mismatched sizes on cube map 'textures/cube'");
}

TEST_F(GeneratedImagesTest, DdsFilesWholeAndTruncated) {
    const struct {
        const char* file;
        int format;
        int levels;
    } cases[] = {
        {"dxt1.dds", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5},  {"dxt3.dds", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 5},
        {"dxt5.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5}, {"rxgb.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5},
        {"dxt1_nomips.dds", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1}, {"rgb24.dds", GL_RGB8, 1},
        {"rgba32.dds", GL_RGBA8, 1},                        {"a8.dds", GL_ALPHA8, 1},
    };
    // Each file is taken through the planning function and then through the image's upload, which
    // must agree on the format. The rxgb file is expected to come out as plain DXT5. The truncated
    // twin must be refused on both paths.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string whole = Read(folder / c.file);
        const std::string cut = Read(folder / (std::string("truncated_") + c.file));
        hxDDSPlan plan;
        ASSERT_TRUE(R_PlanDDSUpload(reinterpret_cast<const uint8_t*>(whole.data()),
                                    static_cast<int64_t>(whole.size()), 4096, 4096, plan));
        EXPECT_EQ(plan.format.internalFormat, c.format);
        EXPECT_EQ(plan.numLevels, c.levels);
        EXPECT_FALSE(R_PlanDDSUpload(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<int64_t>(cut.size()),
                                     4096, 4096, plan));
        hxImage image;
        EXPECT_TRUE(image.UploadDDSData(reinterpret_cast<const uint8_t*>(whole.data()), static_cast<int>(whole.size()),
                                        0x0DE1, false));
        EXPECT_EQ(image.internalFormat, c.format);
        // A fresh image is used because the one above has already accepted data. The flag checked
        // below must stay false after a refused upload.
        hxImage refused;
        EXPECT_FALSE(refused.UploadDDSData(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<int>(cut.size()),
                                           0x0DE1, false));
        EXPECT_FALSE(refused.hasPrecompressedFile);
    }
}

}  // namespace
