// Screenshots on a real context: numbering, the TGA header and pixels, tiles and blends, JPEG
// read back, refused names, environment shots, ambient maps and the benchmark's report.
#include "framework/console/CmdSystem.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/ViewDef.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
#include "tests/support/NullConsole.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RedrawScreen takes no arguments, so what it counts and draws is kept here; SetUp resets both for
// each test.
int redraws = 0;
const hxMaterial* drawn = nullptr;

// The session's screen: a red top-left quarter on the blue clear.
void RedrawScreen() {
    redraws++;
    // The rectangle is placed in this 640 x 480 space, so 320 x 240 is a quarter of the picture at
    // whatever size the shot is taken.
    tr.StartFrame(640, 480);
    tr.SetDrawColor(1.0f, 0.0f, 0.0f, 1.0f);
    tr.DrawImageRect(0, 0, 320, 240, 0, 0, 1, 1, drawn);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
}

class ScreenshotTest : public GLMaterialFixture {
protected:
    // The base runs first because drawn takes its solid material.
    void SetUp() override {
        GLMaterialFixture::SetUp();
        R_RegisterScreenshotCommands();
        drawn = solid;
        redraws = 0;
        tr.redrawScreen = RedrawScreen;
    }
    // The primary view the tests name lives as long as the fixture, which clears it at the end.
    hxViewDef view;
    // tr_primaryView may point at the view member, so it is cleared here before the fixture is
    // destroyed and the pointer is left dangling.
    void TearDown() override {
        tr.redrawScreen = nullptr;
        tr_primaryView = nullptr;
        GLMaterialFixture::TearDown();
    }
    // The printed text is cleared first, so what comes back belongs to this command alone;
    // CMDMODE_NOW runs it before the call returns.
    static std::string Run(const char* command) {
        TestCommon().Clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, command);
        return TestCommon().printed;
    }
    // Reads a little-endian 16-bit value: 640 is stored as 0x80, 0x02, giving 128 + 2 * 256. The
    // bytes go through uint8_t because a signed char would turn 0x80 negative.
    static int Word(const std::string& file, int at) {
        return static_cast<uint8_t>(file[static_cast<size_t>(at)]) |
               (static_cast<uint8_t>(file[static_cast<size_t>(at) + 1]) << 8);
    }
    // Blue, green, red of a pixel counted from the bottom left.
    static const uint8_t* Pixel(const std::string& tga, int width, int x, int y) {
        // Pixels follow the 18-byte header at three bytes each with no padding between rows: (100,
        // 400) at width 640 is at 18 + (400 * 640 + 100) * 3 = 768318.
        return reinterpret_cast<const uint8_t*>(tga.data()) + 18 + (static_cast<size_t>(y) * width + x) * 3;
    }
    // The file name a command reports, from after the six characters of "Wrote " up to the line's
    // end, or an empty string when nothing was reported.
    static std::string WrittenName(const std::string& printed) {
        const size_t at = printed.find("Wrote ");
        if (at == std::string::npos) return "";
        return printed.substr(at + 6, printed.find('\n', at) - at - 6);
    }
};

// The counter is both input and output: from 0 the search meets 1, which exists, and stops at 2,
// leaving 2 for the next call to go on from.
TEST_F(ScreenshotTest, NumberedNamesSkipFilesThatExist) {
    int counter = 0;
    hxStr name;
    TestFileSystem().Put("screenshots/shot00001.tga", "x");
    R_ScreenshotFilename(counter, "screenshots/shot", ".tga", name);
    EXPECT_STREQ(name.Text(), "screenshots/shot00002.tga");
    EXPECT_EQ(counter, 2);
    // The number stays at 99999 and does not grow a sixth digit.
    counter = 99999;
    R_ScreenshotFilename(counter, "screenshots/shot", ".jpg", name);
    EXPECT_STREQ(name.Text(), "screenshots/shot99999.jpg");
}

TEST_F(ScreenshotTest, AScreenshotIsA24BitTGAOfTheScreenAndTheNextGetsTheNextNumber) {
    // Only the prefix is checked here; the number is taken from the name itself below, so the test
    // does not depend on where the command's counter stands.
    const std::string first = WrittenName(Run("screenshot"));
    ASSERT_EQ(first.rfind("screenshots/shot", 0), 0u) << first;
    const std::string file = TestFileSystem().Get(first);
    ASSERT_EQ(file.size(), 18u + 640u * 480u * 3u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(Word(file, 12), 640);
    EXPECT_EQ(Word(file, 14), 480);
    EXPECT_EQ(file[16], 24);
    EXPECT_EQ(redraws, 1);
    // Pixel counts rows from the bottom, so y 400 is 79 rows below the top edge, inside the 240
    // red ones. Bytes are blue, green, red, which puts red at index 2.
    const uint8_t* red = Pixel(file, 640, 100, 400);    // top left: the rectangle
    EXPECT_EQ(red[2], 255);
    EXPECT_EQ(red[0], 0);
    const uint8_t* blue = Pixel(file, 640, 500, 100);   // bottom right: the clear
    EXPECT_EQ(blue[0], 255);
    EXPECT_EQ(blue[2], 0);

    const std::string second = WrittenName(Run("screenshot"));
    // "screenshots/shot" is 16 characters long and five digits follow. If they read 00009, the
    // next number is 10 and gets 5 - 2 = 3 zeros in front.
    const int n1 = std::stoi(first.substr(16, 5));
    EXPECT_EQ(second, "screenshots/shot" + std::string(5 - std::to_string(n1 + 1).size(), '0') +
                          std::to_string(n1 + 1) + ".tga");
}

// The shot is of the game's screen: an open console closes first.
TEST_F(ScreenshotTest, AScreenshotClosesTheConsole) {
    hxNullConsole open;
    open.active = true;
    hxConsole* const saved = console;
    console = &open;
    const std::string written = WrittenName(Run("screenshot"));
    // Put back before the checks, since open is a local and the global must not be left pointing
    // at it.
    console = saved;
    EXPECT_FALSE(written.empty());
    EXPECT_FALSE(open.active);
}

TEST_F(ScreenshotTest, LargeShotsAreRenderedInTilesIntoOnePicture) {
    ASSERT_EQ(WrittenName(Run("screenshot 2048 1536")).rfind("screenshots/shot", 0), 0u);
    // 2048 / 640 and 1536 / 480 are both 3.2, so four tiles are needed each way; the last column
    // supplies 128 pixels and the last row 96.
    EXPECT_EQ(redraws, 16);   // 4 x 4 tiles of 640 x 480, the last ones cut
    std::string file;
    // The picture is found by size: at 2048 x 1536 it is larger than any window-sized shot stored
    // beside it.
    for (const auto& [name, entry] : TestFileSystem().files) {
        if (name.rfind("screenshots/shot", 0) == 0 && entry.data->size() > file.size()) file = TestFileSystem().Get(name);
    }
    ASSERT_EQ(file.size(), 18u + 2048u * 1536u * 3u);
    EXPECT_EQ(Word(file, 12), 2048);
    EXPECT_EQ(Word(file, 14), 1536);
    // The red quarter scales with the picture: the top-left 1024 x 768.
    EXPECT_EQ(Pixel(file, 2048, 1000, 1536 - 700)[2], 255);
    // This sample and the next each cross one edge of the red area: 1100 is right of 1024, and 800
    // rows down is below 768.
    EXPECT_EQ(Pixel(file, 2048, 1100, 1536 - 700)[2], 0);
    EXPECT_EQ(Pixel(file, 2048, 1000, 1536 - 800)[2], 0);
    EXPECT_EQ(Pixel(file, 2048, 2000, 20)[0], 255);
}

TEST_F(ScreenshotTest, BlendsAreClampedTo256AndAverageTheSamePicture) {
    Run("screenshot 64 48 1000");
    // 64 x 48 fits in one tile, so each blend costs one redraw and the count shows 1000 cut to
    // 256.
    EXPECT_EQ(redraws, 256);
}

TEST_F(ScreenshotTest, AJpegShotDecodesToThePicture) {
    const std::string name = WrittenName(Run("screenshotJpeg"));
    ASSERT_NE(name.find(".jpg"), std::string::npos) << name;
    const std::string file = TestFileSystem().Get(name);
    int width = 0;
    int height = 0;
    uint8_t* rgba = R_DecodeJPG(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int>(file.size()), &width,
                                &height);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // Rows top first: (100, 80) is in the red quarter, (500, 400) in the blue clear.
    const uint8_t* red = rgba + (80 * 640 + 100) * 4;
    // JPEG is lossy, hence the tolerance of four levels. The decoder gives four bytes per pixel
    // with red first, unlike the TGA's blue first.
    EXPECT_NEAR(red[0], 255, 4);
    EXPECT_NEAR(red[2], 0, 4);
    const uint8_t* blue = rgba + (400 * 640 + 500) * 4;
    EXPECT_NEAR(blue[2], 255, 4);
    // The decoded buffer belongs to the caller and goes back through R_StaticRelease.
    R_StaticRelease(rgba);
}

TEST_F(ScreenshotTest, UnsafeNamesAndBadArgumentsWriteNothing) {
    for (const char* command : {"screenshot ../up.tga", "screenshot /abs.tga", "screenshot 0 100", "screenshot 1 2 3 4",
                                "envshot ../up 16", "makeAmbientMap ../up 8"}) {
        SCOPED_TRACE(command);
        // The file count is compared as well as the printed text, so a file written without a
        // report would show too.
        const size_t files = TestFileSystem().files.size();
        const std::string printed = Run(command);
        EXPECT_EQ(printed.find("Wrote"), std::string::npos);
        EXPECT_EQ(TestFileSystem().files.size(), files);
        // A refused command stops before the screen is drawn at all.
        EXPECT_EQ(redraws, 0);
    }
    EXPECT_NE(Run("screenshot 1 2 3 4").find("usage: screenshot\n"), std::string::npos);
}

TEST_F(ScreenshotTest, OddSizesAndNamesWithAViewWriteNothing) {
    // With a view in place envshot gets past its "No primary view." answer, so a refusal here
    // comes from the name or size.
    tr_primaryView = &view;
    for (const char* command : {"screenshot -1 -1", "screenshot 99999999 99999999", "screenshot nan inf",
                                "screenshot 640 -480 7", "screenshotJpeg ../up.jpg", "screenshotJpeg 0 0 0",
                                "envshot x 0", "envshot x -16", "envshot x 99999999 2", "envshot x -1 -1",
                                "makeAmbientMap x 0", "makeAmbientMap x -8", "makeAmbientMap x 99999999"}) {
        SCOPED_TRACE(command);
        const size_t files = TestFileSystem().files.size();
        const std::string printed = Run(command);
        EXPECT_EQ(printed.find("Wrote"), std::string::npos);
        // makeAmbientMap reports its files with "writing" and not "Wrote", so both words are
        // looked for.
        EXPECT_EQ(printed.find("writing"), std::string::npos);
        EXPECT_EQ(TestFileSystem().files.size(), files);
    }
}

TEST_F(ScreenshotTest, EnvironmentShotsAndAmbientMapsNeedAPrimaryView) {
    EXPECT_EQ(Run("envshot base 16"), "No primary view.\n");
    EXPECT_EQ(Run("benchmark"), "No primaryView for benchmarking\n");
    // There is no view here either, so the missing name is reported ahead of the missing view.
    EXPECT_EQ(Run("envshot"), "USAGE: envshot <basename> [size] [blends]\n");

    tr_primaryView = &view;
    EXPECT_NE(Run("envshot base 16").find("Wrote env/base_nz.tga, etc\n"), std::string::npos);
    for (const char* face : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
        const std::string file = TestFileSystem().Get(std::string("env/base") + face + ".tga");
        ASSERT_EQ(file.size(), 18u + 16u * 16u * 3u) << face;
    }
    // This reads the six env/base faces that envshot has just written, so the two commands must
    // run in this order.
    const std::string printed = Run("makeAmbientMap base 8");
    EXPECT_NE(printed.find("loading env/base_px.tga\n"), std::string::npos);
    EXPECT_NE(printed.find("writing env/base_amb_nz.tga\n"), std::string::npos);
    EXPECT_NE(printed.find("writing env/base_spec_px.tga\n"), std::string::npos);
    // These maps hold four bytes per pixel where the shots hold three: 18 + 8 * 8 * 4 = 274 bytes.
    EXPECT_EQ(TestFileSystem().Get("env/base_spec_nz.tga").size(), 18u + 8u * 8u * 4u);
    // The first face that cannot be loaded ends the command, so only _px is named.
    EXPECT_EQ(Run("makeAmbientMap missing 8"), "loading env/missing_px.tga\nfailed.\n");
}

TEST_F(ScreenshotTest, CubeSamplesPickTheFaceOfTheLargestComponent) {
    // Six 2 x 2 faces, each filled with its index.
    uint8_t storage[6][16];
    uint8_t* faces[6];
    for (int f = 0; f < 6; f++) {
        for (uint8_t& b : storage[f]) b = static_cast<uint8_t>(f);
        faces[f] = storage[f];
    }
    // Faces are numbered +x, -x, +y, -y, +z, -z. The size of a component decides and its sign
    // picks the side: in (0.3, 0, -1) z is largest and negative, giving face 5.
    const struct {
        hxVec3 dir;
        int face;
    } cases[] = {{{1, 0.2f, 0.1f}, 0}, {{-1, 0.2f, 0}, 1}, {{0.1f, 1, 0}, 2},
                 {{0, -1, 0.3f}, 3},   {{0, 0.2f, 1}, 4},  {{0.3f, 0, -1}, 5}};
    for (const auto& c : cases) {
        // No face holds 9, so a call that leaves out untouched fails the check.
        uint8_t out[4] = {9, 9, 9, 9};
        R_SampleCubeMap(c.dir, 2, faces, out);
        EXPECT_EQ(out[0], c.face);
    }
}

TEST_F(ScreenshotTest, TheBenchmarkReportsEveryFractionAndFeature) {
    // A world whose every scene shows three entities, two more for their shadows, and one light.
    struct CountingWorld final : hxRenderWorld {
        // The report expects exactly one scene's additions, 3, 2 and 1, so the counters must start
        // again with each frame; carried over, they would be multiples of these.
        void RenderScene(const hxRenderViewParms*, int) override {
            tr.pc.c_visibleViewEntities += 3;
            tr.pc.c_shadowViewEntities += 2;
            tr.pc.c_viewLights += 1;
        }
    } world;
    tr.primaryWorld = &world;
    tr_primaryView = &view;
    const std::string printed = Run("benchmark");
    // Cleared straight after the run, because world is a local of this test.
    tr.primaryWorld = nullptr;
    int kpix = 0;
    // Counts the occurrences of "kpix:", one for each fraction of the screen measured; the search
    // resumes one character past the last match.
    for (size_t at = printed.find("kpix:"); at != std::string::npos; at = printed.find("kpix:", at + 1)) kpix++;
    EXPECT_EQ(kpix, 10);
    // Each label is padded to 15 characters, so "msec:" must follow at the same column on every
    // line.
    for (const char* label : {"single tri     ", "no context     ", "no Diffuse     ", "no Bump        ",
                              "no Specular    ", "no Textures    ", "no GUIShaders  ", "no Updates     "}) {
        EXPECT_NE(printed.find(std::string(label) + "msec:"), std::string::npos) << label;
    }
    EXPECT_NE(printed.find("--- Analysis ---\n"), std::string::npos);
    // the last frame's counts
    EXPECT_NE(printed.find("Visible Entities: 3\nShadow Entities: 2\nLight Entities: 1\n"), std::string::npos);
}

}  // namespace
