// Images on a real context: a material's picture reaches GL and is what a 2D draw shows, and a
// restart of GL loads it again rather than binding a texture of the old context; DDS files are
// written from the texture's levels and load in place of their source; mega-texture tiles land
// in their level's texture; normal maps' palette indexes.
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "baselib/geometry/DrawVert.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageDDS.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/MegaTexture.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
// after the image headers, whose GL constants the GL header would otherwise turn into macros first
#include "sys/QGL.h"
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An uncompressed 32-bit TGA of one colour (rows top first).
std::string SolidTga(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::string h(18, '\0');
    h[2] = 2;
    h[12] = static_cast<char>(width);
    h[14] = static_cast<char>(height);
    h[16] = 32;
    h[17] = 0x20;
    for (int i = 0; i < width * height; i++) {
        h += static_cast<char>(b);
        h += static_cast<char>(g);
        h += static_cast<char>(r);
        h += static_cast<char>(255);
    }
    return h;
}

std::string Le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

class ImageGLTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        hxRealCVars::Set("image_useCompression", "0");
        GLMaterialFixture::SetUp();
    }
    void TearDown() override {
        GLMaterialFixture::TearDown();
        hxRealCVars::Set("image_useCompression", "1");
        hxRealCVars::Set("image_writePrecompressedTextures", "0");
        hxRealCVars::Set("image_usePrecompressedTextures", "1");
    }
    // The picture drawn over the whole crop; the colour at its centre.
    std::vector<int> Drawn(const hxMaterial* material) {
        tr.SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
        tr.DrawImageRect(0, 0, 640, 480, 0, 0, 1, 1, material);
        const std::vector<uint8_t> rgba = Read();
        const uint8_t* p = At(rgba, 640, 320, 240);
        return {p[0], p[1], p[2]};
    }
    const hxMaterial* Picture() {
        TestFileSystem().Put("textures/pic.tga", SolidTga(8, 8, 60, 200, 10));
        Load(std::string(SOLID_MATERIALS) + "textures/picture\n{\n{\nblend gl_one, gl_zero\nmap textures/pic.tga\n}\n}\n");
        TestFileSystem().Put("textures/pic.tga", SolidTga(8, 8, 60, 200, 10));
        return declManagerLocal.FindMaterial("textures/picture", false);
    }
};

TEST_F(ImageGLTest, AStageImageDrawsItsPixelsAndLoadsAgainAfterARestart) {
    const hxMaterial* picture = Picture();
    ASSERT_NE(picture, nullptr);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        tr.SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
        tr.DrawImageRect(0, 0, 640, 480, 0, 0, 1, 1, picture);
        const std::vector<uint8_t> rgba = Read();
        const uint8_t* p = At(rgba, 640, 320, 240);
        EXPECT_NEAR(p[0], 60, 1);
        EXPECT_NEAR(p[1], 200, 1);
        EXPECT_NEAR(p[2], 10, 1);
        hxImage* image = picture->GetStage(0)->image;
        ASSERT_NE(image, nullptr);
        EXPECT_NE(image->textureNumber, -1);
        // A new context: the old texture number means nothing there.
        R_ClearCommandChain();
        tr.StopOpenGL();
        EXPECT_EQ(image->textureNumber, -1);
        R_InitOpenGL();
        tr.StartFrame(640, 480);
    }
}

TEST_F(ImageGLTest, DeletingATextureForgetsItOnEveryUnit) {
    hxImage* white = imageManager->WhiteImage();
    white->BindTexture();
    const int number = white->textureNumber;
    ASSERT_GT(number, 0);
    EXPECT_EQ(backEnd.glState.units[backEnd.glState.currentUnit].current2DMap, number);
    white->DeleteTexture();
    EXPECT_EQ(white->textureNumber, -1);
    EXPECT_EQ(backEnd.glState.units[backEnd.glState.currentUnit].current2DMap, -1);
    // The next bind makes the picture again.
    white->BindTexture();
    EXPECT_NE(white->textureNumber, -1);
}

// Unbinding leaves the selected unit sampling nothing, whatever kind was bound there, and the
// other units as they were.
TEST_F(ImageGLTest, UnbindingTheCurrentTextureDisablesItsTargetOnThatUnitOnly) {
    const struct {
        hxImage* image;
        GLenum target;
    } cases[] = {{imageManager->WhiteImage(), GL_TEXTURE_2D}, {imageManager->NormalCubeMapImage(), GL_TEXTURE_CUBE_MAP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_NE(c.image, nullptr);
        GL_SelectTexture(0);
        imageManager->WhiteImage()->BindTexture();
        GL_SelectTexture(1);
        c.image->BindTexture();
        ASSERT_TRUE(qgl.qglIsEnabled(c.target));
        imageManager->UnbindCurrentTexture();
        EXPECT_FALSE(qgl.qglIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(qgl.qglIsEnabled(GL_TEXTURE_CUBE_MAP));
        EXPECT_EQ(backEnd.glState.units[1].textureType, TT_DISABLED);
        EXPECT_EQ(backEnd.glState.units[0].textureType, TT_2D);
        GL_SelectTexture(0);
    }
}

TEST_F(ImageGLTest, ADDSFileIsReadBackFromTheTextureAndLoadsInPlaceOfItsSource) {
    const struct {
        const char* compression;
        uint32_t fourCC;   // 0: uncompressed
        int64_t bytes;     // the four levels of 8 x 8 after the 128-byte header (opaque: 24 bits)
        int tolerance;
    } cases[] = {{"0", 0, (64 + 16 + 4 + 1) * 3, 1}, {"1", 0x31545844u /* "DXT1" */, 8 * 4 + 8 * 3, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compression);
        if (c.fourCC != 0 && !glConfig.textureCompressionAvailable) continue;
        hxRealCVars::Set("image_useCompression", c.compression);
        hxRealCVars::Set("image_writePrecompressedTextures", "1");
        hxRealCVars::Set("image_usePrecompressedTextures", "1");
        const hxMaterial* picture = Picture();
        ASSERT_NE(picture, nullptr);
        hxImage* image = picture->GetStage(0)->image;
        // From the source, under this case's settings.
        image->Reload(false, true);
        std::vector<int> first = Drawn(picture);
        EXPECT_NEAR(first[1], 200, c.tolerance);
        const std::string dds = TestFileSystem().Get("textures/pic.dds");
        ASSERT_EQ(static_cast<int64_t>(dds.size()), 128 + c.bytes);
        EXPECT_EQ(dds.compare(0, 4, "DDS "), 0);
        EXPECT_EQ(dds.substr(84, 4), Le32(static_cast<int32_t>(c.fourCC)));
        if (c.fourCC == 0) {
            // Every level holds the colour as the file stores it: blue, green, red.
            for (size_t at : {size_t{128}, dds.size() - 3}) EXPECT_EQ(dds.substr(at, 3), "\x0a\xc8\x3c") << at;
        }
        // The source turns blue; the file is not older than it, so the picture comes from the file.
        TestFileSystem().Put("textures/pic.tga", SolidTga(8, 8, 0, 0, 255));
        image->Reload(true, true);
        EXPECT_TRUE(image->hasPrecompressedFile);
        const std::vector<int> again = Drawn(picture);
        EXPECT_NEAR(again[0], 60, c.tolerance);
        EXPECT_NEAR(again[1], 200, c.tolerance);
        EXPECT_NEAR(again[2], 10, c.tolerance);
        R_ClearCommandChain();
        TestFileSystem().Put("textures/pic.dds", "");
    }
}

TEST_F(ImageGLTest, MegaTextureTilesLandInTheirLevelsTexture) {
    // One level of 4 x 4 tiles, each filled with its block number.
    std::string file = Le32(128) + Le32(4) + Le32(4);
    file.resize(65536, '\0');
    for (int b = 1; b <= 16; b++) file += std::string(65536, static_cast<char>(b));
    TestFileSystem().Put("megaTextures/gl.mega", file);
    hxMegaTexture mega;
    ASSERT_TRUE(mega.InitFromMegaFile("gl"));
    std::vector<hxDrawVert> quad(4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; i++) {
        quad[static_cast<size_t>(i)].position = hxVec3(corners[i][0], corners[i][1], 0);
        quad[static_cast<size_t>(i)].texCoords = hxVec2(corners[i][0], corners[i][1]);
    }
    hxMegaSurface surface{quad.data(), 4};
    mega.SetMappingForSurface(&surface);
    const float origin[3] = {0.5f, 0.5f, 5.0f};
    mega.SetViewOrigin(origin);
    hxImage* image = mega.Level(0).image;
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->textureNumber, -1);
    image->BindTexture();
    const struct {
        int mip, side;
    } levels[] = {{0, 512}, {3, 64}};
    for (const auto& level : levels) {
        std::vector<uint8_t> texels(static_cast<size_t>(level.side) * level.side * 4, 0);
        qgl.qglPixelStorei(GL_PACK_ALIGNMENT, 1);
        qgl.qglGetTexImage(GL_TEXTURE_2D, level.mip, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const int tile = level.side / 4;
        for (int x = 0; x < 4; x++) {
            for (int y = 0; y < 4; y++) {
                const size_t at = (static_cast<size_t>(y * tile + tile / 2) * level.side + x * tile + tile / 2) * 4;
                EXPECT_EQ(texels[at], 1 + y * 4 + x) << level.mip << ": " << x << "," << y;
                EXPECT_EQ(texels[at + 2], 1 + y * 4 + x) << level.mip << ": " << x << "," << y;
            }
        }
    }
}

// Where shared palettes exist, a palette-mode DDS level is read back after its upload and stored
// again as indexes (alpha moved into red first); without them the level stays as it came.
using ImageGLRecordedTest = ImageManagerFixture;
TEST_F(ImageGLRecordedTest, APaletteModeDDSLevelIsStoredAgainAsIndexes) {
    hxDDSHeader header;
    ASSERT_TRUE(R_MakeDDSHeader(GL_RGBA8, 4, 4, 1, false, header));
    std::vector<uint8_t> file(DDS_FILE_HEADER_BYTES);
    R_WriteDDSHeader(header, file.data());
    file.resize(file.size() + 4 * 4 * 4, 128);
    const bool savedRunning = glConfig.isInitialized;
    const bool savedPalette = glConfig.sharedTexturePaletteAvailable;
    for (const bool palette : {true, false}) {
        SCOPED_TRACE(palette);
        hxRecordingGLScope gl;
        glConfig.isInitialized = true;
        glConfig.sharedTexturePaletteAvailable = palette;
        RB_InstallImageUploads(true);
        hxImage* image = manager->AllocImage(palette ? "textures/n1" : "textures/n2");
        EXPECT_TRUE(image->UploadDDSData(file.data(), static_cast<int>(file.size()), GL_TEXTURE_2D, true));
        RB_InstallImageUploads(false);
        glConfig.isInitialized = savedRunning;
        glConfig.sharedTexturePaletteAvailable = savedPalette;
        const auto uploads = hxRecordingGLScope::CallsOf("glTexImage2D");
        ASSERT_FALSE(uploads.empty());
        EXPECT_EQ(uploads[0], "glTexImage2D 3553 0 32856 4 4 0 32993 5121 p");   // RGBA8 from BGRA bytes
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glGetTexImage 3553 0 6408 5121").size(), palette ? 1u : 0u);
        EXPECT_EQ(uploads.size(), palette ? 2u : 1u);
        if (palette) {
            EXPECT_EQ(uploads[1], "glTexImage2D 3553 0 32997 4 4 0 6400 5121 p");   // 8-bit indexes
        }
        image->textureNumber = -1;
    }
}

// GL "runs" over the recording table with the filter extensions and shared palettes present.
class ImageGLFilterTest : public ImageManagerFixture {
protected:
    void SetUp() override {
        ImageManagerFixture::SetUp();
        savedConfig = glConfig;
        glConfig.isInitialized = true;
        glConfig.anisotropicAvailable = true;
        glConfig.textureLODBiasAvailable = true;
        glConfig.maxTextureAnisotropy = 8.0f;
        glConfig.sharedTexturePaletteAvailable = true;
        glConfig.textureNonPowerOfTwoAvailable = true;
        RB_InstallImageUploads(true);
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        RB_InstallImageUploads(false);
        for (int i = 0; i < manager->NumImages(); i++) manager->ImageAt(i)->textureNumber = -1;
        glConfig = savedConfig;
        ImageManagerFixture::TearDown();
    }
    static int Count(const std::string& call) { return static_cast<int>(hxRecordingGLScope::CallsOf(call).size()); }
    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4 * 4 * 4, 90);
};

// An upload takes the manager's anisotropy (its own filter only) and LOD bias; a changed setting
// reaches every texture already loaded, and the filters only those that follow the manager's.
TEST_F(ImageGLFilterTest, FilterSettingsReachNewUploadsAndEveryLoadedTexture) {
    hxRealCVars::Set("image_anisotropy", "4");
    hxRealCVars::Set("image_lodbias", "0.5");
    manager->ChangeTextureFilterMode();
    hxImage* followed = manager->AllocImage("textures/followed");
    followed->UploadPixels(pixels.data(), 4, 4, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY, 0);
    EXPECT_EQ(Count("glTexParameterf 3553 34046 4"), 1);   // GL_TEXTURE_MAX_ANISOTROPY_EXT
    EXPECT_EQ(Count("glTexParameterf 3553 34049 0.5"), 1);   // GL_TEXTURE_LOD_BIAS
    hxImage* nearest = manager->AllocImage("textures/nearest");
    nearest->UploadPixels(pixels.data(), 4, 4, TF_NEAREST, false, TR_REPEAT, TD_HIGH_QUALITY, 0);
    EXPECT_EQ(Count("glTexParameterf 3553 34046 1"), 1);
    EXPECT_EQ(manager->AllocImage("textures/unloaded")->textureNumber, -1);

    hxRecordingGLScope::Clear();
    hxRealCVars::Set("image_filter", "GL_NEAREST");
    hxRealCVars::Set("image_anisotropy", "20");   // held to the driver's 8
    manager->ChangeTextureFilterMode();
    EXPECT_EQ(Count("glTexParameteri 3553 10241 9728"), 1);   // minification, the followed image only
    EXPECT_EQ(Count("glTexParameteri 3553 10240 9728"), 1);
    EXPECT_EQ(Count("glTexParameterf 3553 34046 8"), 2);
    EXPECT_EQ(Count("glTexParameterf 3553 34049 0.5"), 2);
    hxRealCVars::Set("image_filter", "GL_LINEAR_MIPMAP_LINEAR");
}

// The border-clamp image's texture samples transparent black past its edges; other images keep
// the driver's border.
TEST_F(ImageGLFilterTest, TheBorderClampImageSetsItsBorderColour) {
    hxImage* border = manager->LookupImage("_borderClamp");
    ASSERT_NE(border, nullptr);
    border->generator(border);
    ASSERT_NE(border->textureNumber, -1);
    EXPECT_EQ(Count("glTexParameterfv 3553 4100 p"), 1);   // GL_TEXTURE_BORDER_COLOR
    hxRecordingGLScope::Clear();
    hxImage* white = manager->LookupImage("_white");
    white->generator(white);
    EXPECT_EQ(Count("glTexParameterfv 3553 4100 p"), 0);
}

// Each kind of texture binds to its own target and unit record; binding it again costs no call.
TEST_F(ImageGLFilterTest, AnImageBindsToTheTargetOfItsType) {
    const struct {
        int type;
        int number;
        const char* bind;
        const char* enable;
    } cases[] = {
        {TT_3D, 7, "glBindTexture 32879 7", "glEnable 32879"},
        {TT_CUBIC, 8, "glBindTexture 34067 8", "glEnable 34067"},
        {TT_2D, 9, "glBindTexture 3553 9", "glEnable 3553"},
    };
    hxImage* image = manager->AllocImage("textures/kinds");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        hxRecordingGLScope::Clear();
        image->textureType = c.type;
        image->textureNumber = c.number;
        image->BindTexture();
        image->BindTexture();
        EXPECT_EQ(Count(c.bind), 1);
        EXPECT_EQ(Count(c.enable), 1);
        EXPECT_EQ(backEnd.glState.units[backEnd.glState.currentUnit].textureType, c.type);
    }
    EXPECT_EQ(backEnd.glState.units[backEnd.glState.currentUnit].current3DMap, 7);
    image->textureNumber = -1;
}

// While every level purges all, each bind gives its texture the top priority.
TEST_F(ImageGLFilterTest, WhilePurgingAllEachBindGivesTheTextureTopPriority) {
    hxImage* image = manager->AllocImage("textures/prioritized");
    image->textureType = TT_2D;
    image->textureNumber = 11;
    for (const char* purge : {"0", "1"}) {
        SCOPED_TRACE(purge);
        hxRealCVars::Set("com_purgeAll", purge);
        hxRecordingGLScope::Clear();
        image->BindTexture();
        EXPECT_EQ(Count("glPrioritizeTextures 1 p p"), purge[0] == '1' ? 1 : 0);
    }
    hxRealCVars::Set("com_purgeAll", "0");
    image->textureNumber = -1;
}

// A pbuffer image has its GL texture name from the start; asking for it again makes no other.
TEST_F(ImageGLFilterTest, APBufferImageGetsItsTextureNameAtOnce) {
    hxPBufferImage* target = manager->AllocPBufferImage("_pbufferNamed");
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target->textureNumber, -1);
    EXPECT_EQ(manager->AllocPBufferImage("_pbufferNamed"), target);
    EXPECT_EQ(Count("glGenTextures 1 p"), 1);
    // a purge deletes the name it was given
    target->DeleteTexture();
    EXPECT_EQ(target->textureNumber, -1);
    EXPECT_EQ(Count("glDeleteTextures 1 p"), 1);
    glConfig.isInitialized = false;
    EXPECT_EQ(manager->AllocPBufferImage("_pbufferOffline")->textureNumber, -1);
}

// A cube map from pixels gets each face's levels down to 1 x 1; a frame keeps one level.
TEST_F(ImageGLFilterTest, PixelCubeMapsGetMipLevelsAndFramesDoNot) {
    const uint8_t* faces[6];
    for (const uint8_t*& face : faces) face = pixels.data();
    hxImage* cube = manager->AllocImage("env/cube");
    cube->UploadCubePixels(faces, 4, TF_DEFAULT, false, TD_HIGH_QUALITY);
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        const std::string target = "glTexImage2D " + std::to_string(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
        EXPECT_EQ(Count(target + " 0 "), 1);
        EXPECT_EQ(Count(target + " 1 "), 1);
        EXPECT_EQ(Count(target + " 2 "), 1);
    }
    EXPECT_EQ(Count("glTexParameteri 34067 33085 2"), 1);   // GL_TEXTURE_MAX_LEVEL
    EXPECT_EQ(cube->textureLevels, 3);
    hxRecordingGLScope::Clear();
    std::vector<uint8_t> frame(4 * 24 * 4, 30);
    hxImage* video = manager->AllocImage("video/cube");
    video->UploadFrame(frame.data(), 4, 24);
    EXPECT_EQ(Count("glTexImage2D"), 6);
    EXPECT_EQ(Count("glTexParameteri 34067 33085 0"), 1);
}

// A render copy defines its texture at the copy's size (or the powers of two above it, the last
// row and column repeated), records that size, and only replaces the pixels while it holds.
TEST_F(ImageGLFilterTest, ARenderCopyDefinesItsTextureAtTheCopysSize) {
    hxImage* image = manager->AllocImage("_copy");
    image->filter = TF_NEAREST;
    const int copies = backEnd.c_copyFrameBuffer;
    image->CopyRenderedFrame(0, 0, 100, 50, false);
    EXPECT_EQ(Count("glCopyTexImage2D 3553 0 32856 0 0 100 50 0"), 1);
    EXPECT_EQ(image->uploadWidth, 100);
    EXPECT_EQ(image->uploadHeight, 50);
    EXPECT_EQ(image->internalFormat, GL_RGBA8);
    EXPECT_EQ(Count("glTexParameteri 3553 10241 9729"), 1);   // linear whatever the image's filter
    hxRecordingGLScope::Clear();
    image->CopyRenderedFrame(0, 0, 100, 50, false);
    EXPECT_EQ(Count("glCopyTexImage2D"), 0);
    EXPECT_EQ(Count("glCopyTexSubImage2D 3553 0 0 0 0 0 100 50"), 1);
    EXPECT_EQ(backEnd.c_copyFrameBuffer, copies + 2);

    glConfig.textureNonPowerOfTwoAvailable = false;
    hxRecordingGLScope::Clear();
    image->CopyRenderedFrame(10, 20, 100, 50, false);
    EXPECT_EQ(Count("glTexImage2D 3553 0 32856 128 64 0 6408 5121 p"), 1);
    EXPECT_EQ(Count("glCopyTexSubImage2D 3553 0 0 0 10 20 100 50"), 1);
    EXPECT_EQ(Count("glCopyTexSubImage2D 3553 0 100 0 109 20 1 50"), 1);
    EXPECT_EQ(Count("glCopyTexSubImage2D 3553 0 0 50 10 69 100 1"), 1);
    EXPECT_EQ(image->uploadWidth, 128);
    EXPECT_EQ(image->uploadHeight, 64);
}

TEST_F(ImageGLFilterTest, TheNormalPaletteIsLoadedAsTheSharedPalette) {
    manager->BuildNormalPalette();
    EXPECT_EQ(Count("glColorTableEXT 33275 6407 256 6407 5121 p"), 1);   // GL_SHARED_TEXTURE_PALETTE_EXT
    EXPECT_EQ(Count("glEnable 33275"), 1);
    glConfig.sharedTexturePaletteAvailable = false;
    hxRecordingGLScope::Clear();
    manager->BuildNormalPalette();
    EXPECT_EQ(Count("glColorTableEXT"), 0);
}

TEST_F(ImageGLTest, NormalMapPaletteIndexes) {
    // Four pixels in one row; rows are padded to four bytes either way.
    const uint8_t rgba[4 * 4] = {128, 128, 128, 255, 0, 0, 0, 255, 255, 255, 255, 255, 129, 40, 7, 255};
    uint8_t out[4] = {};
    imageManager->BuildNormalPalette();
    R_NormalMapPaletteIndexes(4, 1, rgba, out);
    EXPECT_EQ(out[0], 255);   // the flat normal
    const auto index = [](int r, int g) {
        const int i = (imageManager->NormalPaletteIndex(r) << 4) | imageManager->NormalPaletteIndex(g);
        return i == 255 ? 254 : i;
    };
    EXPECT_EQ(out[1], index(0, 0));
    EXPECT_EQ(out[2], 254);   // the top corner of the table is the flat normal's alone
    EXPECT_EQ(out[3], index(129, 40));
    uint8_t narrow[2 * 4] = {};
    R_NormalMapPaletteIndexes(1, 2, rgba + 4, narrow);
    EXPECT_EQ(narrow[0], index(0, 0));
    EXPECT_EQ(narrow[4], 254);
}

}  // namespace
