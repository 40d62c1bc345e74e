// r_showTrace on a real context: the eye ray looking down at the lit floor tints the floor it
// reaches, marks the hit with a small white box, and at 2 also outlines the floor's triangles
// pushed out by the thick trace's radius.
#include "framework/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawView.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class DebugEyeTraceReadBackTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        hxRealCVars::Set("image_useCompression", "0");
        GLMaterialFixture::SetUp();
        ASSERT_EQ(scene::PutPrograms(), 41);
        scene::PutImages();
        Load(std::string(SOLID_MATERIALS) + scene::MATERIALS);
        scene::PutImages();
        floor = declManagerLocal.FindMaterial("textures/floor", false);
        light = declManagerLocal.FindMaterial("lights/scene", false);
        ASSERT_NE(floor, nullptr);
        ASSERT_NE(light, nullptr);
        R_ReloadARBPrograms();
        room.Build(floor, light, Evaluate(floor), Evaluate(light));
        // The eye looks straight down at the floor, as the view's matrices do.
        room.view.renderView.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    }
    void TearDown() override {
        hxRealCVars::Set("r_showTrace", "0");
        GLMaterialFixture::TearDown();
        hxRealCVars::Set("image_useCompression", "1");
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

    const hxMaterial* floor = nullptr;
    const hxMaterial* light = nullptr;
    scene::BoxRoom room;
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

}  // namespace
