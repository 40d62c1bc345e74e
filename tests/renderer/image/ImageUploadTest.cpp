// The CPU description of an upload: downsized sizes, the mip chain, the internal format chosen
// from the pixels and the image_* settings, the normal-map swizzle, frames, storage and listing.
#include "renderer/image/ImageProgram.h"
#include "tests/renderer/image/ImageTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// What the two hooks below saw of the latest upload. The level 0 bytes are copied, since copying
// the upload takes just the pointer to them.
struct Described {
    hxImageUpload upload;
    std::vector<uint8_t> level0;
    std::vector<std::pair<int, int>> levels;
};
// The hooks are plain functions, so they reach the running test's result through this pointer; it
// is null outside a test.
Described* described = nullptr;

void Describe(const hxImageUpload& upload) {
    described->upload = upload;
    // Starts the list again with level 0, to which DescribeLevel adds the smaller ones, so this
    // hook has to run first for an upload.
    described->levels.assign(1, {upload.uploadWidth, upload.uploadHeight});
    if (upload.level0 != nullptr) {
        described->level0.assign(upload.level0,
                                 upload.level0 + static_cast<size_t>(upload.uploadWidth) * upload.uploadHeight * 4u);
    }
}
void DescribeLevel(const hxImage&, int, int width, int height, const uint8_t*) {
    described->levels.emplace_back(width, height);
}

class ImageUploadTest : public ImageManagerFixture {
protected:
    Described result;
    void SetUp() override {
        ImageManagerFixture::SetUp();
        // The base SetUp has installed Capture, so these lines must follow it to replace the hook;
        // described is set before Describe can be called.
        described = &result;
        r_imageUploadHook = Describe;
        r_imageMipLevelHook = DescribeLevel;
    }
    void TearDown() override {
        // The base clears the upload hook but knows nothing of this one, which would otherwise
        // outlive the test.
        r_imageMipLevelHook = nullptr;
        described = nullptr;
        ImageManagerFixture::TearDown();
    }
    static std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4u);
        for (size_t i = 0; i < p.size(); i += 4) {
            p[i] = r;
            p[i + 1] = g;
            p[i + 2] = b;
            p[i + 3] = a;
        }
        return p;
    }
    // Returns the one stored description, which the next upload overwrites, so compare or copy it
    // before uploading again.
    const hxImageUpload& Upload(const char* name, const std::vector<uint8_t>& pixels, int width, int height,
                                int depth, bool allowDownsizing = true, int repeat = TR_REPEAT) {
        hxImage* image = manager->AllocImage(name);
        image->UploadPixels(pixels.data(), width, height, TF_DEFAULT, allowDownsizing, repeat, depth, 0);
        return result.upload;
    }
};

TEST_F(ImageUploadTest, DownsizeLimit) {
    const std::vector<uint8_t> pixels = Solid(256, 128, 10, 20, 30, 255);
    hxRealCVars::Set("image_downSize", "1");
    // Expected sizes for a 256 by 128 picture: a limit of 128 halves it once to 128 by 64, 0 takes
    // it down to 64 by 32, and -1 leaves it alone. An image that does not allow downsizing keeps
    // its full size even with limit 0.
    const struct {
        const char* limit;
        bool allow;
        int width, height;
    } cases[] = {{"0", true, 64, 32}, {"-1", true, 256, 128}, {"128", true, 128, 64}, {"0", false, 256, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        hxRealCVars::Set("image_downSizeLimit", c.limit);
        const hxImageUpload& u = Upload("textures/big", pixels, 256, 128, TD_DIFFUSE, c.allow);
        EXPECT_EQ(u.uploadWidth, c.width);
        EXPECT_EQ(u.uploadHeight, c.height);
        EXPECT_EQ(result.level0.size(), static_cast<size_t>(c.width) * c.height * 4u);
        EXPECT_EQ(result.level0[0], 10);
    }
}

TEST_F(ImageUploadTest, MipChain) {
    Upload("textures/line", Solid(4, 1, 1, 1, 1, 255), 4, 1, TD_DIFFUSE);
    EXPECT_EQ(result.upload.numLevels, 3);
    // Each side halves but stops at 1: 4 by 1, 2 by 1, 1 by 1.
    EXPECT_EQ(result.levels, (std::vector<std::pair<int, int>>{{4, 1}, {2, 1}, {1, 1}}));
    Upload("textures/dot", Solid(1, 1, 1, 1, 1, 255), 1, 1, TD_DIFFUSE);
    EXPECT_EQ(result.levels.size(), 1u);
    hxImage* flat = manager->AllocImage("textures/nomips");
    const std::vector<uint8_t> pixels = Solid(8, 8, 1, 1, 1, 255);
    // An 8 by 8 picture would have four levels; the flag leaves one, and the filter becomes
    // nearest in spite of the TF_DEFAULT passed here.
    flat->UploadPixels(pixels.data(), 8, 8, TF_DEFAULT, true, TR_REPEAT, TD_DIFFUSE, IMAGE_LOAD_NO_MIPS);
    EXPECT_EQ(result.levels.size(), 1u);
    EXPECT_EQ(flat->filter, TF_NEAREST);
    EXPECT_EQ(result.upload.minFilter, GL_NEAREST);
}

TEST_F(ImageUploadTest, FormatChoice) {
    // Changes the alpha of the first pixel alone, in its own copy of the picture.
    auto withOneAlpha = [](std::vector<uint8_t> p, uint8_t alpha) {
        p[3] = alpha;
        return p;
    };
    const struct {
        const char* what;
        const char* name;
        // Alpha is judged by its bytes: a single 254 among 255 is enough for DXT5, but 0
        // throughout counts as no alpha and gives DXT1, and TD_SPECULAR gives DXT1 even with alpha
        // 7.
        std::vector<uint8_t> pixels;
        int depth;
        // At "0" textures/ goes uncompressed, RGB8 or for a bump map RGBA8, while gfx/guis/maps/
        // is still compressed. High quality is uncompressed even at "1".
        const char* useCompression;
        // At "1" a white picture with varied alpha becomes GL_ALPHA8; at "0" it gets a format with
        // colour as well, DXT5 or, in high quality, RGBA8.
        const char* useAllFormats;
        int format;
    } cases[] = {
        {"opaque diffuse", "textures/a", Solid(4, 4, 90, 20, 30, 255), TD_DIFFUSE, "1", "1",
         GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"one alpha 254", "textures/a", withOneAlpha(Solid(4, 4, 90, 20, 30, 255), 254), TD_DIFFUSE, "1", "1",
         GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"alpha all 0", "textures/a", Solid(4, 4, 90, 20, 30, 0), TD_DIFFUSE, "1", "1",
         GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"specular", "textures/a", Solid(4, 4, 90, 20, 30, 7), TD_SPECULAR, "1", "1",
         GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"white with alpha", "textures/a", withOneAlpha(Solid(4, 4, 255, 255, 255, 255), 9), TD_DEFAULT, "1", "1",
         GL_ALPHA8},
        {"white, all formats off", "textures/a", withOneAlpha(Solid(4, 4, 255, 255, 255, 255), 9), TD_DEFAULT, "1",
         "0", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"white, high quality", "textures/a", withOneAlpha(Solid(4, 4, 255, 255, 255, 255), 9), TD_HIGH_QUALITY,
         "1", "0", GL_RGBA8},
        {"opaque high quality", "textures/a", Solid(4, 4, 90, 20, 30, 255), TD_HIGH_QUALITY, "1", "1", GL_RGB8},
        {"uncompressed textures/", "textures/a", Solid(4, 4, 90, 20, 30, 255), TD_DIFFUSE, "0", "1", GL_RGB8},
        {"compressed folder", "gfx/guis/maps/a", Solid(4, 4, 90, 20, 30, 255), TD_DIFFUSE, "0", "1",
         GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {"bump", "textures/n", Solid(4, 4, 128, 128, 255, 255), TD_BUMP, "1", "1", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"bump uncompressed", "textures/n", Solid(4, 4, 128, 128, 255, 255), TD_BUMP, "0", "1", GL_RGBA8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxRealCVars::Set("image_useCompression", c.useCompression);
        hxRealCVars::Set("image_useAllFormats", c.useAllFormats);
        EXPECT_EQ(Upload(c.name, c.pixels, 4, 4, c.depth).internalFormat, c.format);
    }
}

TEST_F(ImageUploadTest, NormalCompressionMovesRedIntoAlpha) {
    Upload("textures/n", Solid(2, 2, 200, 100, 50, 255), 2, 2, TD_BUMP);
    ASSERT_EQ(result.level0.size(), 16u);
    EXPECT_EQ(result.level0[0], 0);
    EXPECT_EQ(result.level0[1], 100);
    // Red's 200 sits in alpha and red is cleared; the diffuse upload below, with the same pixels,
    // keeps red in place.
    EXPECT_EQ(result.level0[3], 200);
    Upload("textures/d", Solid(2, 2, 200, 100, 50, 255), 2, 2, TD_DIFFUSE);
    EXPECT_EQ(result.level0[0], 200);
}

TEST_F(ImageUploadTest, ClampToZeroBorders) {
    Upload("textures/z", Solid(8, 8, 200, 100, 50, 255), 8, 8, TD_DIFFUSE, true, TR_CLAMP_TO_ZERO);
    EXPECT_EQ(result.level0[0], 0);
    EXPECT_EQ(result.level0[3], 255);
    // Pixel (3, 3), inside the border, at byte (8 * 3 + 3) * 4 = 108.
    EXPECT_EQ(result.level0[(8 * 3 + 3) * 4], 200);
    // The border is painted into the pixels, so clamping to the edge repeats it outside the
    // picture.
    EXPECT_EQ(result.upload.wrap, GL_CLAMP_TO_EDGE);
    Upload("textures/za", Solid(8, 8, 200, 100, 50, 255), 8, 8, TD_DIFFUSE, true, TR_CLAMP_TO_ZERO_ALPHA);
    EXPECT_EQ(result.level0[0], 255);
    EXPECT_EQ(result.level0[3], 0);
}

TEST_F(ImageUploadTest, FramesMakeCubeMapsOrPictures) {
    hxImage* image = manager->AllocImage("_frame");
    const std::vector<uint8_t> cube = Solid(64, 384, 1, 2, 3, 255);
    // 384 is six times 64, which marks the frame as six square faces stacked in one buffer.
    image->UploadFrame(cube.data(), 64, 384);
    EXPECT_EQ(image->textureType, TT_CUBIC);
    EXPECT_EQ(image->uploadWidth, 64);
    EXPECT_EQ(image->uploadHeight, 64);
    EXPECT_EQ(result.upload.faces, 6);
    // The faces point into the caller's buffer: face 5 begins 5 * 64 * 64 * 4 = 81920 bytes in.
    EXPECT_EQ(result.upload.pixels[5], cube.data() + 5 * 64 * 64 * 4);
    EXPECT_FALSE(result.upload.subImage);
    // The same size and type again, so the storage made by the first frame is refilled and not
    // made anew.
    image->UploadFrame(cube.data(), 64, 384);
    EXPECT_TRUE(result.upload.subImage);
    const std::vector<uint8_t> picture = Solid(32, 16, 1, 2, 3, 255);
    image->UploadFrame(picture.data(), 32, 16);
    EXPECT_EQ(image->textureType, TT_2D);
    EXPECT_EQ(image->uploadHeight, 16);
    EXPECT_EQ(result.upload.internalFormat, GL_RGB8);
    // A cinematic's frame reaches the scratch image's texture with its pixels, not only its size.
    manager->UploadScratchImage(picture.data(), 32, 16);
    EXPECT_EQ(result.upload.image, manager->ScratchImage());
    EXPECT_EQ(result.upload.pixels[0], picture.data());
    EXPECT_EQ(manager->ScratchImage()->uploadWidth, 32);
    manager->UploadScratchImage(cube.data(), 64, 384);
    EXPECT_EQ(manager->ScratchImage()->textureType, TT_CUBIC);
    EXPECT_EQ(result.upload.faces, 6);
}

TEST_F(ImageUploadTest, StorageAndListLine) {
    hxImage* image = manager->AllocImage("textures/s");
    image->textureNumber = 5;
    image->textureType = TT_2D;
    image->uploadWidth = image->uploadHeight = 256;
    image->internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    // 256 * 256 at half a byte is 32768, and a third more for the smaller levels gives 43690,
    // rounded down. The list line shows it as 42k, in whole units of 1024.
    EXPECT_EQ(image->StorageBytes(), 43690);
    EXPECT_STREQ(image->FormatShortName(), "DXT1");
    TestCommon().Clear();
    image->PrintListLine();
    EXPECT_EQ(TestCommon().printed, "   256  256 dflt DXT1  rept     0   42k  textures/s\n");
    // With no texture number the same sizes count for nothing; this also takes back the made-up 5
    // before TearDown.
    image->textureNumber = -1;
    EXPECT_EQ(image->StorageBytes(), 0);
}

TEST_F(ImageUploadTest, WithoutOpenGLOnlyTheSettingsStay) {
    // a dedicated server: nobody takes textures, so a GUI picture of any size is no error
    r_imageUploadHook = nullptr;
    r_imageMipLevelHook = nullptr;
    const std::vector<uint8_t> pixels = Solid(3, 5, 10, 20, 30, 255);
    hxImage* image = manager->AllocImage("gfx/guis/odd");
    TestCommon().Clear();
    EXPECT_NO_THROW(image->UploadPixels(pixels.data(), 3, 5, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY, 0));
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_EQ(image->filter, TF_LINEAR);
    EXPECT_FALSE(image->allowDownsizing);
    EXPECT_EQ(image->repeat, TR_CLAMP);
    EXPECT_EQ(image->depth, TD_HIGH_QUALITY);
    EXPECT_EQ(image->textureNumber, -1);
    EXPECT_EQ(image->internalFormat, 0);
    EXPECT_EQ(image->StorageBytes(), 0);
}

// A debug copy asked for on a dedicated server is written at the picture's own size: a side that
// is not a power of two is no reason to end the map there.
// Without OpenGL (a dedicated server) an upload stops at once: a picture whose sides are not
// powers of two ends no map, and no debug copy is written, whatever the settings.
TEST_F(ImageUploadTest, WithoutOpenGLAnUploadStopsWithNoErrorAndNoCopy) {
    r_imageUploadHook = nullptr;
    const std::vector<uint8_t> pixels = Solid(3, 5, 10, 20, 30, 255);
    for (const char* cvar : {"image_writeTGA", "image_writeNormalTGA", "image_writeProgramImages"}) {
        SCOPED_TRACE(cvar);
        hxRealCVars::Set(cvar, "1");
        TestCommon().Clear();
        TestFileSystem().Clear();
        // Set by hand, since the last check wants an upload that stops early to have cleared it.
        programImageWriteMarker = true;
        hxImage* image = manager->AllocImage("gfx/guis/odd");
        // The normal-map setting is tried with a bump picture, the other two with a high-quality
        // one.
        const int depth = std::string(cvar) == "image_writeNormalTGA" ? TD_BUMP : TD_HIGH_QUALITY;
        EXPECT_NO_THROW(image->UploadPixels(pixels.data(), 3, 5, TF_LINEAR, false, TR_CLAMP, depth, 0));
        // Off again before the next round, so that each setting is tried alone.
        hxRealCVars::Set(cvar, "0");
        EXPECT_TRUE(TestCommon().errors.empty());
        EXPECT_EQ(image->textureNumber, -1);
        EXPECT_FALSE(TestFileSystem().Has("gfx/guis/odd.tga"));
        EXPECT_FALSE(programImageWriteMarker);
    }
}

}  // namespace
