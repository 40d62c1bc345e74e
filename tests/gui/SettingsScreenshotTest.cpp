// The settings page and the demo time line as a screenshot shows them: the main menu drawn by the
// real renderer on a real context (SDL's offscreen driver on Mesa) with the project's font, GUI
// images and sample demo, read back as pixels after clicks, keys and pointer moves.
#include "framework/console/CVarSystem.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"
#include "tests/renderer/backend/GLMaterialFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A rectangle of the virtual screen (top-left origin), 640 x 480 pixels here.
struct Box {
    int x, y, w, h;
};

class SettingsScreenshotTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        if (HasFatalFailure()) return;
        const std::string fontDir = std::filesystem::path(ORVAN_TEST_FONT).parent_path().string();
        for (const char* size : {"12", "24", "48"}) {
            for (const char* ext : {".fontdat", ".tga"}) {
                const std::string file = std::string("chain_") + size + ext;
                const std::string bytes = ReadFile(fontDir + "/" + file);
                ASSERT_FALSE(bytes.empty()) << file;
                TestFileSystem().Put("fonts/english/" + file, bytes);
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(ORVAN_TEST_GUI_IMAGES "/gfx/guis")) {
            if (!entry.is_regular_file()) continue;
            TestFileSystem().Put("gfx/guis/" + entry.path().filename().string(), ReadFile(entry.path().string()));
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ORVAN_TEST_GUI_IMAGES "/gfx/guis/demo")) {
            if (!entry.is_regular_file()) continue;
            const std::string path = entry.path().string();
            TestFileSystem().Put(path.substr(path.find("gfx/guis/demo")), ReadFile(path));
        }
        TestFileSystem().Put("guis/mainmenu.gui", ReadFile(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/guis/mainmenu.gui"));
        hxRealCVars::Set("r_mode", "3");
        // What the file system chooses from the paks it finds, and the session's own variable.
        hxRealCVars::Set("sys_lang", "english");
        cvarSystem->SetCVarString("ui_name", "");
        savedRender = renderSystem;
        renderSystem = &tr;
        UiManagerLocal().Init();
        gui = static_cast<hxUserInterfaceLocal*>(uiManager->LookupGui("guis/mainmenu.gui", true, true));
        ASSERT_NE(gui, nullptr);
        gui->Activate(true, now);
        Shot();
        // The first frame ran onInit's map rows; the session then tells the menu its state changed.
        gui->NotifyStateChanged(now);
        Shot();
    }
    void TearDown() override {
        UiManagerLocal().Shutdown();
        if (savedRender != nullptr) renderSystem = savedRender;
        hxRealCVars::Set("sys_lang", "default");
        GLMaterialFixture::TearDown();
    }

    // One frame of the menu, read back.
    void Shot() {
        now += 16;
        gui->DrawFrame(now);
        pixels = Read();
    }
    void Send(int type, int value, int value2) {
        const hxSysEvent e{type, value, value2, 0, nullptr};
        gui->ProcessEvent(&e, now);
    }
    void Key(int key) {
        Send(SE_KEY, key, 1);
        Send(SE_KEY, key, 0);
    }
    void MoveTo(float x, float y) {
        Send(SE_MOUSE, static_cast<int>(x - gui->CursorPosX()), static_cast<int>(y - gui->CursorPosY()));
    }
    void ClickAt(float x, float y) {
        MoveTo(x, y);
        Key(guikey::MOUSE1);
        // The cursor leaves the screen (it has no upper limit), so it is in none of the boxes read.
        Send(SE_MOUSE, 1000, 1000);
        Shot();
    }
    // Pixel (x, y) of the virtual screen; GL rows count from the bottom.
    const uint8_t* Pixel(int x, int y) const { return At(pixels, 640, x, 479 - y); }
    // Summed brightness of a box.
    long Brightness(const Box& b) const {
        long sum = 0;
        for (int y = b.y; y < b.y + b.h; y++) {
            for (int x = b.x; x < b.x + b.w; x++) sum += Pixel(x, y)[0] + Pixel(x, y)[1] + Pixel(x, y)[2];
        }
        return sum;
    }
    // Pixels of the box that are the colour's within a tolerance.
    int CountColour(const Box& b, int r, int g, int bl) const {
        int n = 0;
        for (int y = b.y; y < b.y + b.h; y++) {
            for (int x = b.x; x < b.x + b.w; x++) {
                const uint8_t* p = Pixel(x, y);
                n += std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - bl) < 24 ? 1 : 0;
            }
        }
        return n;
    }
    std::vector<uint8_t> Crop(const Box& b) const {
        std::vector<uint8_t> out;
        for (int y = b.y; y < b.y + b.h; y++) {
            for (int x = b.x; x < b.x + b.w; x++) out.insert(out.end(), Pixel(x, y), Pixel(x, y) + 3);
        }
        return out;
    }

    hxRenderSystem* savedRender = nullptr;
    hxUserInterfaceLocal* gui = nullptr;
    int now = 0;
    std::vector<uint8_t> pixels;
};

// The map list's rows: 16 units each from y 60, the highlight 3 units down; a strip right of
// both columns' text, across the highlight's opaque middle.
Box MapRow(int i) { return Box{236, 60 + 3 + 16 * i + 4, 20, 8}; }
constexpr long HIGHLIGHT_GAIN = 20L * 8 * 100;   // far less than grey 160 over the dark list

TEST_F(SettingsScreenshotTest, ClicksAndKeysShowInTheReadBackPixels) {
    // The main menu: its background colour and its title's text in the title colour.
    const uint8_t* corner = Pixel(5, 5);
    EXPECT_NEAR(corner[0], 0.08 * 255, 2);
    EXPECT_NEAR(corner[1], 0.16 * 255, 2);
    EXPECT_NEAR(corner[2], 0.40 * 255, 2);
    const Box title{0, 40, 640, 80};
    EXPECT_GT(CountColour(title, 255, 217, 51), 200);

    // The settings button opens the page: its own background and title.
    ClickAt(320.0f, 360.0f);
    corner = Pixel(5, 5);
    EXPECT_NEAR(corner[0], 0.05 * 255, 2);
    EXPECT_NEAR(corner[2], 0.30 * 255, 2);
    const Box settingsTitle{0, 8, 640, 40};
    EXPECT_GT(CountColour(settingsTitle, 255, 217, 51), 100);
    // The map rows' names are white text in the list.
    const Box names{20, 63, 120, 64};
    const int namePixels = CountColour(names, 255, 255, 255);
    EXPECT_GT(namePixels, 100);

    // A click on the second row puts the highlight there; the down arrow moves it to the third.
    const long unselected = Brightness(MapRow(1));
    ClickAt(60.0f, 60.0f + 16.0f + 8.0f);
    ASSERT_STREQ(gui->StateText("mapList_sel_0"), "1");
    EXPECT_GT(Brightness(MapRow(1)), unselected + HIGHLIGHT_GAIN);
    EXPECT_LT(Brightness(MapRow(0)), Brightness(MapRow(1)));
    EXPECT_LT(Brightness(MapRow(2)), Brightness(MapRow(1)));
    Key(guikey::DOWNARROW);
    Shot();
    EXPECT_STREQ(gui->StateText("mapList_sel_0"), "2");
    EXPECT_GT(Brightness(MapRow(2)), Brightness(MapRow(1)) + HIGHLIGHT_GAIN);
    EXPECT_NEAR(static_cast<double>(Brightness(MapRow(1))), static_cast<double>(unselected), 20.0 * 8);

    // A click on the video-mode choice steps it: another text in the same box.
    const Box mode{400, 60, 220, 20};
    const std::vector<uint8_t> firstMode = Crop(mode);
    ClickAt(500.0f, 70.0f);
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), 4);
    EXPECT_NE(Crop(mode), firstMode);

    // The volume thumb, dragged from the middle of its track to the right end, is drawn there.
    cvarSystem->SetCVarFloat("s_volume", 0.5f);
    Shot();
    const Box middle{504, 102, 12, 12};
    const Box end{606, 102, 12, 12};
    EXPECT_GT(CountColour(middle, 255, 255, 255), 100);
    EXPECT_EQ(CountColour(end, 255, 255, 255), 0);
    MoveTo(510.0f, 108.0f);
    Send(SE_KEY, guikey::MOUSE1, 1);
    MoveTo(620.0f, 108.0f);
    Send(SE_KEY, guikey::MOUSE1, 0);
    Send(SE_MOUSE, 1000, 1000);
    Shot();
    EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("s_volume"), 1.0f);
    EXPECT_EQ(CountColour(middle, 255, 255, 255), 0);
    EXPECT_GT(CountColour(end, 255, 255, 255), 100);

    // A typed name shows as white text in the name field.
    const Box name{402, 142, 216, 16};
    ClickAt(500.0f, 150.0f);
    const int emptyField = CountColour(name, 255, 255, 255);
    for (char c : std::string("Zed")) Send(SE_CHAR, c, 0);
    Shot();
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_name"), "Zed");
    EXPECT_GT(CountColour(name, 255, 255, 255), emptyField + 20);
}

TEST_F(SettingsScreenshotTest, TheDemoTimeLineShowsItsCurvesMarkersAndPreviews) {
    ClickAt(320.0f, 420.0f);
    // The strip: the statistics' four curves painted into the time line's picture.
    const Box strip{20, 300, 600, 64};
    EXPECT_GT(CountColour(strip, 255, 0, 0), 50);
    EXPECT_GT(CountColour(strip, 0, 255, 0), 50);
    EXPECT_GT(CountColour(strip, 0, 0, 255), 50);
    // A marker for each of the four previews, at its time of the two minutes, 16 units square
    // 20 above the strip's bottom.
    for (int time : {900, 2700, 4500, 6300}) {
        SCOPED_TRACE(time);
        const int x = 20 + time * 600 / 7200;
        EXPECT_GT(CountColour(Box{x - 6, 346, 12, 12}, 255, 217, 51), 120);
    }
    EXPECT_LT(CountColour(Box{20 + 1800 * 600 / 7200 - 6, 346, 12, 12}, 255, 217, 51), 10);   // no preview at 0:30
    const Box preview{224, 70, 192, 144};
    EXPECT_EQ(CountColour(preview, 255, 217, 51), 0);
    // Over the second marker its preview shows, with the yellow bar where that picture has it.
    MoveTo(20.0f + 2700.0f * 600.0f / 7200.0f, 352.0f);
    now += 16;
    gui->DrawFrame(now);
    pixels = Read();
    const Box bar{224 + 22 * 3, 70, 8 * 3, 144};
    EXPECT_GT(CountColour(bar, 255, 217, 51), 8 * 3 * 144 / 2);
    EXPECT_EQ(CountColour(Box{224, 70, 22 * 3 - 4, 144}, 255, 217, 51), 0);
}

}  // namespace
