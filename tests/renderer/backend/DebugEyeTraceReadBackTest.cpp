// r_showTrace and r_showPortals on a real context: the eye ray looking down at the lit floor
// tints the floor it reaches, marks the hit with a small white box, and at 2 also outlines the
// floor's triangles pushed out by the thick trace's radius; the portals of a row of three rooms
// are outlined green where the view reached both sides and red where it stopped.
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class DebugEyeTraceReadBackTest : public LitRoomFixture {
protected:
    void SetUp() override {
        LitRoomFixture::SetUp();
        // The eye looks straight down at the floor, as the view's matrices do.
        room.view.renderView.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    }
    void TearDown() override {
        hxRealCVars::Set("r_showTrace", "0");
        hxRealCVars::Set("r_showPortals", "0");
        LitRoomFixture::TearDown();
    }
    std::vector<uint8_t> Render(const char* showTrace) {
        hxRealCVars::Set("r_showTrace", showTrace);
        room.light.next = nullptr;
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static int Count(const std::vector<uint8_t>& rgba, int r, int g, int b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++) {
                const uint8_t* p = At(rgba, 640, x, y);
                if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) n++;
            }
        }
        return n;
    }

};

TEST_F(DebugEyeTraceReadBackTest, TheEyeTraceTintsMarksAndOutlines) {
    const std::vector<uint8_t> plain = Render("0");
    const std::vector<uint8_t> thin = Render("1");
    const std::vector<uint8_t> thick = Render("2");
    int px = 0, py = 0;
    scene::BoxRoom::PixelOf(-40.0f, 20.0f, px, py);
    // A quarter of red blended over the floor.
    const uint8_t* before = At(plain, 640, px, py);
    const uint8_t* after = At(thin, 640, px, py);
    EXPECT_NEAR(after[0], 0.25 * 255 + 0.75 * before[0], 2.0);
    EXPECT_NEAR(after[1], 0.75 * before[1], 2.0);
    EXPECT_NEAR(after[2], 0.75 * before[2], 2.0);
    // The box round the hit below the eye, and none without the trace.
    EXPECT_GT(Count(thin, 255, 255, 255, 310, 230, 330, 250), 0);
    EXPECT_EQ(Count(plain, 255, 255, 255, 310, 230, 330, 250), 0);
    // Only the thick trace outlines the triangles, in pale blue.
    EXPECT_EQ(Count(thin, 128, 128, 255, 0, 0, 639, 479), 0);
    EXPECT_GT(Count(thick, 128, 128, 255, 0, 0, 639, 479), 20);
}

// Three rooms of 100 in a row along x, joined by portals at x = 100 and x = 200.
constexpr const char* ROW_PROC =
    "PROC \"4\"\n1234\n"
    "model { \"_area0\" 0 0 }\nmodel { \"_area1\" 0 0 }\nmodel { \"_area2\" 0 0 }\n"
    "interAreaPortals { 3 2\n"
    "4 0 1 ( 100 0 0 ) ( 100 100 0 ) ( 100 100 100 ) ( 100 0 100 )\n"
    "4 1 2 ( 200 0 0 ) ( 200 100 0 ) ( 200 100 100 ) ( 200 0 100 )\n"
    "}\n"
    "nodes { 4\n( 1 0 0 0 ) 1 0\n( -1 0 0 300 ) 2 0\n( 1 0 0 -100 ) 3 -1\n( 1 0 0 -200 ) -3 -2\n}\n";

TEST_F(DebugEyeTraceReadBackTest, PortalOutlinesShowWhereTheViewWentOn) {
    renderModelManager->Init();
    auto world = std::make_unique<hxRenderWorldLocal>();
    TestFileSystem().Put("maps/row.proc", ROW_PROC, 1);
    ASSERT_TRUE(world->InitFromMap("maps/row"));
    ASSERT_EQ(world->NumAreas(), 3);
    // The view reached rooms 0 and 1, not 2.
    uint8_t visited[3] = {1, 1, 0};
    room.view.connectedAreas = visited;
    room.view.renderWorld = world.get();
    const std::vector<uint8_t> none = Render("0");
    hxRealCVars::Set("r_showPortals", "1");
    const std::vector<uint8_t> shown = Render("0");
    // Seen from 400 above the floor: the first portal lies about x 380-400, the second 440-480.
    EXPECT_EQ(Count(none, 0, 255, 0, 0, 0, 639, 479), 0);
    EXPECT_EQ(Count(none, 255, 0, 0, 0, 0, 639, 479), 0);
    EXPECT_GT(Count(shown, 0, 255, 0, 370, 230, 410, 310), 20);
    EXPECT_EQ(Count(shown, 0, 255, 0, 425, 0, 639, 479), 0);
    EXPECT_GT(Count(shown, 255, 0, 0, 430, 230, 490, 310), 20);
    EXPECT_EQ(Count(shown, 255, 0, 0, 0, 0, 420, 479), 0);
    // A view numbered below zero outlines nothing.
    room.view.viewId = -1;
    const std::vector<uint8_t> negative = Render("0");
    room.view.viewId = 0;
    EXPECT_EQ(Count(negative, 0, 255, 0, 0, 0, 639, 479), 0);
    EXPECT_EQ(Count(negative, 255, 0, 0, 0, 0, 639, 479), 0);
    room.view.connectedAreas = nullptr;
    room.view.renderWorld = nullptr;
    world.reset();
    renderModelManager->Shutdown();
}

// The row with a fade group on its first portal: near, far and the white image.
std::string FadedRow(int fadeNear) {
    std::string text = ROW_PROC;
    const std::string first = "( 100 0 100 )";
    text.insert(text.find(first) + first.size(), " ( \"_white\" " + std::to_string(fadeNear) + " 500 )");
    return text;
}

// The first portal's fade image over the floor, seen 100 units from the portal's plane: drawn at
// alpha 1 - (500 - 100) / (500 - near), and not at all from nearer than its near distance.
TEST_F(DebugEyeTraceReadBackTest, PortalFadeImagesShowBeyondTheirNearDistance) {
    renderModelManager->Init();
    // The fade images are drawn while portal culling by distance is on.
    hxRealCVars::Set("r_portalsDistanceCull", "1000");
    uint8_t visited[3] = {1, 1, 0};
    room.view.connectedAreas = visited;
    const struct {
        const char* what;
        std::string proc;
        bool drawn;
    } cases[] = {
        {"no fade group", ROW_PROC, false},
        {"near 50", FadedRow(50), true},
        {"near 200", FadedRow(200), false},
    };
    std::vector<uint8_t> plain;
    for (const auto& c : cases) {
        auto world = std::make_unique<hxRenderWorldLocal>();
        TestFileSystem().Put("maps/row.proc", c.proc, 1);
        ASSERT_TRUE(world->InitFromMap("maps/row")) << c.what;
        room.view.renderWorld = world.get();
        const std::vector<uint8_t> rgba = Render("0");
        if (plain.empty()) plain = rgba;
        // Inside the portal's trapezoid as seen from above.
        int brighter = 0;
        for (int y = 255; y <= 290; y++) {
            for (int x = 384; x <= 396; x++) {
                const uint8_t* a = At(rgba, 640, x, y);
                const uint8_t* b = At(plain, 640, x, y);
                if (a[1] > b[1] + 5) brighter++;
            }
        }
        if (c.drawn) {
            EXPECT_GT(brighter, 100) << c.what;
        } else {
            EXPECT_EQ(brighter, 0) << c.what;
        }
        room.view.renderWorld = nullptr;
    }
    room.view.connectedAreas = nullptr;
    hxRealCVars::Set("r_portalsDistanceCull", "0");
    renderModelManager->Shutdown();
}

}  // namespace
