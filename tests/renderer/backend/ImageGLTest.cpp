// Images on a real context: a material's picture reaches GL and is what a 2D draw shows, and a
// restart of GL loads it again rather than binding a texture of the old context.
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "tests/renderer/backend/GLMaterialFixture.h"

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

class ImageGLTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        hxRealCVars::Set("image_useCompression", "0");
        GLMaterialFixture::SetUp();
    }
    void TearDown() override {
        GLMaterialFixture::TearDown();
        hxRealCVars::Set("image_useCompression", "1");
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

}  // namespace
