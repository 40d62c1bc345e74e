// The test image, the test cinematic and the hit images on a real context: a square test image
// is drawn at the bottom centre with the window's aspect, a playing cinematic as a half-screen
// quad, an ended one takes the test image away, and hit images add their colours to the floor.
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawView.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/ImageManager.h"
#include "sound/SoundSystem.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Frames of a 4 x 4 picture for its first second, then none, as a cinematic that has ended.
class OneSecondCinematic final : public hxCinematic {
public:
    explicit OneSecondCinematic(bool* deleted) : deleted(deleted) { pixels.assign(4 * 4 * 4, 255); }
    ~OneSecondCinematic() override { *deleted = true; }
    int VideoLengthMs() override { return 1000; }
    hxCinematicFrame FrameForTime(int ms) override {
        asked.push_back(ms);
        if (ms < 0 || ms >= 1000) return {};
        return hxCinematicFrame{4, 4, pixels.data(), HX_CINEMATIC_PLAYING};
    }
    std::vector<int> asked;

private:
    bool* deleted;
    std::vector<uint8_t> pixels;
};

constexpr const char* HIT_MATERIALS =
    "materialType greenish { rgb 0, 200, 0 }\n"
    "textures/typed\n{\nmaterialType greenish\n{\nblend gl_one, gl_zero\nmap _black\n}\n}\n"
    "textures/hitmapped\n{\nmaterialImage textures/hitred.tga\n{\nblend gl_one, gl_zero\nmap _black\n}\n}\n"
    "textures/untyped\n{\n{\nblend gl_one, gl_zero\nmap _black\n}\n}\n";

void PutHitImage() {
    TestFileSystem().Put("textures/hitred.tga",
                         scene::Tga(4, 4, [](int, int) { return std::array<uint8_t, 3>{255, 0, 0}; }));
}

class DebugTestImageReadBackTest : public LitRoomFixture {
protected:
    void SetUp() override {
        PutHitImage();
        SetUpRoom(HIT_MATERIALS);
        PutHitImage();
    }
    void TearDown() override {
        R_ClearTestImage();
        hxRealCVars::Set("r_showHitImages", "0");
        LitRoomFixture::TearDown();
    }
    std::vector<uint8_t> Render(bool handOver = true) {
        room.light.next = nullptr;
        // What the front end does for the debug tools as it hands the view over.
        if (handOver) R_ResolveViewDebugTools(room.view);
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static bool White(const std::vector<uint8_t>& rgba, int x, int y) {
        const uint8_t* p = At(rgba, 640, x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
};

TEST_F(DebugTestImageReadBackTest, ASquareTestImageSitsAtTheBottomCentreInTheWindowsAspect) {
    ASSERT_NE(imageManager->WhiteImage(), nullptr);
    const std::vector<uint8_t> plain = Render();
    R_SetTestImage(imageManager->WhiteImage());
    const std::vector<uint8_t> shown = Render();
    // Half-width 0.25 * 480 / 640 of the window about its centre, height half the window.
    struct Case {
        int x, y;
        bool white;
    };
    const Case cases[] = {{320, 2, true}, {205, 120, true}, {435, 235, true},
                          {195, 120, false}, {445, 120, false}, {320, 245, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(White(shown, c.x, c.y), c.white) << c.x << " " << c.y;
        EXPECT_FALSE(White(plain, c.x, c.y)) << c.x << " " << c.y;
    }
    // Without the command's image the view is as before.
    R_ClearTestImage();
    EXPECT_EQ(Render(), plain);
}

TEST_F(DebugTestImageReadBackTest, AnEndedTestCinematicRemovesTheTestImage) {
    const std::vector<uint8_t> plain = Render();
    bool deleted = false;
    auto* cinematic = new OneSecondCinematic(&deleted);
    R_SetTestCinematic(cinematic, imageManager->WhiteImage(), 10.0f);
    room.view.floatTime = 10.5f;
    const std::vector<uint8_t> playing = Render();
    ASSERT_FALSE(cinematic->asked.empty());
    EXPECT_EQ(cinematic->asked.back(), 500);
    // A playing cinematic fills a quarter of the width either side of the centre.
    EXPECT_TRUE(White(playing, 170, 120));
    EXPECT_TRUE(White(playing, 470, 120));
    EXPECT_FALSE(White(playing, 150, 120));
    EXPECT_EQ(R_TestImage().cinematic, cinematic);

    room.view.floatTime = 11.5f;
    const std::vector<uint8_t> ended = Render();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(R_TestImage().image, nullptr);
    EXPECT_EQ(R_TestImage().cinematic, nullptr);
    // No black quad in its place: the view is as without a test image.
    EXPECT_EQ(ended, plain);
}

TEST_F(DebugTestImageReadBackTest, TheTestCommandsPickImagesByNumberOrNameAndOpenVideos) {
    ASSERT_NE(cmdSystem, nullptr);
    R_RegisterRenderCommands();
    struct Case {
        const char* line;
        hxImage* image;
    };
    const Case cases[] = {
        {"testImage _white", imageManager->WhiteImage()},
        {"testImage 0", imageManager->ImageAt(0)},
        {"testImage", nullptr},
        {"testImage 99999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        R_SetTestImage(imageManager->BlackImage());
        cmdSystem->BufferCommandText(CMDMODE_NOW, c.line);
        EXPECT_EQ(R_TestImage().image, c.image);
        EXPECT_EQ(R_TestImage().cinematic, nullptr);
    }
    EXPECT_NE(TestCommon().printed.find("testImage: no image 99999999999999999999"), std::string::npos);

    // A video that cannot be read has no frames: it reports an empty picture and the first
    // view drawn with it removes it again.
    TestCommon().Clear();
    struct hxHeardSounds : hxSoundSystem {
        std::string played;
        void PlayLocalSound(int, const char* name, int) override { played = name; }
    } heard;
    hxSoundSystem* savedSound = soundSystem;
    soundSystem = &heard;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "testVideo video/missing.roq");
    soundSystem = savedSound;
    EXPECT_EQ(heard.played, "video/missing.wav");
    EXPECT_NE(TestCommon().printed.find("0 x 0 images\n"), std::string::npos);
    EXPECT_EQ(R_TestImage().image, imageManager->ScratchImage());
    ASSERT_NE(R_TestImage().cinematic, nullptr);
    char length[64];
    std::snprintf(length, sizeof(length), "%5.1f seconds of video\n", R_TestImage().cinematic->VideoLengthMs() * 0.001);
    EXPECT_NE(TestCommon().printed.find(length), std::string::npos) << TestCommon().printed;
    Render();
    EXPECT_EQ(R_TestImage().image, nullptr);
    EXPECT_EQ(R_TestImage().cinematic, nullptr);
    // The stand-alone kind opens nothing here and leaves the test image alone.
    R_SetTestImage(imageManager->WhiteImage());
    cmdSystem->BufferCommandText(CMDMODE_NOW, "testStandaloneVideo video/any.wmv");
    EXPECT_EQ(R_TestImage().image, imageManager->WhiteImage());
    cmdSystem->RemoveFlaggedCommands(CMDFLAG_RENDERER);
}

TEST_F(DebugTestImageReadBackTest, AdditiveHitImagesShowTheMaterialTypeOrHitImage) {
    struct Case {
        const char* material;
        uint8_t r, g, b;
    };
    // Each material draws the floor black; the hit pass adds its colour.
    const Case cases[] = {
        {"textures/typed", 0, 200, 0},
        {"textures/hitmapped", 255, 0, 0},
        {"textures/untyped", 0, 0, 0},
    };
    int px = 0, py = 0;
    scene::BoxRoom::PixelOf(-40.0f, 20.0f, px, py);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        const hxMaterial* material = declManagerLocal.FindMaterial(c.material, false);
        ASSERT_NE(material, nullptr);
        room.floorSurf.material = material;
        room.floorSurf.sort = material->GetSort();
        const std::vector<float> registers = Evaluate(material);
        room.floorSurf.shaderRegisters = registers.data();
        hxRealCVars::Set("r_showHitImages", "0");
        const std::vector<uint8_t> off = Render();
        hxRealCVars::Set("r_showHitImages", "1");
        const std::vector<uint8_t> on = Render();
        const uint8_t* before = At(off, 640, px, py);
        EXPECT_EQ(before[0] + before[1] + before[2], 0);
        const uint8_t* after = At(on, 640, px, py);
        EXPECT_NEAR(after[0], c.r, 2);
        EXPECT_NEAR(after[1], c.g, 2);
        EXPECT_NEAR(after[2], c.b, 2);
    }
}

// The hit image is the one the front end loaded for the surface as it handed the view over; the
// back end looks nothing up in the image table, which the front end may be changing meanwhile.
TEST_F(DebugTestImageReadBackTest, HitImagesAreTheOnesTheFrontEndLoaded) {
    const hxMaterial* material = declManagerLocal.FindMaterial("textures/hitmapped", false);
    ASSERT_NE(material, nullptr);
    room.floorSurf.material = material;
    room.floorSurf.sort = material->GetSort();
    const std::vector<float> registers = Evaluate(material);
    room.floorSurf.shaderRegisters = registers.data();
    hxRealCVars::Set("r_showHitImages", "0");
    R_ResolveViewDebugTools(room.view);
    EXPECT_EQ(room.floorSurf.hitImage, nullptr);
    hxRealCVars::Set("r_showHitImages", "1");
    R_ResolveViewDebugTools(room.view);
    ASSERT_NE(room.floorSurf.hitImage, nullptr);
    EXPECT_NE(std::string(room.floorSurf.hitImage->name.Text()).find("hitred"), std::string::npos);

    int px = 0, py = 0;
    scene::BoxRoom::PixelOf(-40.0f, 20.0f, px, py);
    room.floorSurf.hitImage = imageManager->WhiteImage();
    const std::vector<uint8_t> rgba = Render(false);
    const uint8_t* p = At(rgba, 640, px, py);
    EXPECT_NEAR(p[0], 255, 2);
    EXPECT_NEAR(p[1], 255, 2);
    EXPECT_NEAR(p[2], 255, 2);
}

}  // namespace
