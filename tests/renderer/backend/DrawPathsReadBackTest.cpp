// The older draw paths on a real context: the box room's lit floor drawn by the ARB and R200
// paths stays within a few levels of the ARB2 path's on average, and start-up reports R200.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/DrawView.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class DrawPathsReadBackTest : public LitRoomFixture {
protected:
    void SetUp() override {
        LitRoomFixture::SetUp();
        savedPath = tr.backEndRenderer;
    }
    void TearDown() override {
        tr.backEndRenderer = savedPath;
        hxRealCVars::Set("image_useNormalCompression", "2");
        LitRoomFixture::TearDown();
        hxRealCVars::Set("image_useNormalCompression", "2");
    }
    std::vector<uint8_t> Render(int path) {
        tr.backEndRenderer = path;
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // Mean absolute difference of the colour channels over a grid of floor points.
    static double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double& lit) {
        double sum = 0.0;
        int n = 0;
        lit = 0.0;
        for (float x = -90.0f; x <= 90.0f; x += 15.0f) {
            for (float y = -90.0f; y <= 90.0f; y += 15.0f) {
                int px = 0, py = 0;
                scene::BoxRoom::PixelOf(x, y, px, py);
                const uint8_t* p = At(a, 640, px, py);
                const uint8_t* q = At(b, 640, px, py);
                for (int k = 0; k < 3; k++) {
                    sum += std::fabs(static_cast<double>(p[k]) - static_cast<double>(q[k]));
                    lit += q[k];
                    n++;
                }
            }
        }
        lit /= n;
        return sum / n;
    }

    int savedPath = 0;
};

TEST_F(DrawPathsReadBackTest, ARBAndR200StayWithinEightLevelsOfARB2) {
    ASSERT_TRUE(glConfig.allowARB2Path);
    EXPECT_TRUE(glConfig.allowR200Path) << TestCommon().printed;
    const std::vector<uint8_t> arb2 = Render(DRAW_PATH_ARB2);
    struct Case {
        int path;
        bool available;
    };
    for (const Case& c : {Case{DRAW_PATH_R200, glConfig.allowR200Path}, Case{DRAW_PATH_ARB, true}}) {
        if (!c.available) continue;
        SCOPED_TRACE(c.path);
        if (c.path == DRAW_PATH_ARB) {
            // The ARB path's dot3 reads x from red: its normal maps are uploaded again that way.
            hxRealCVars::Set("image_useNormalCompression", "1");
            imageManager->ReleaseAllImages();
        }
        double lit = 0.0;
        const double diff = MeanDifference(Render(c.path), arb2, lit);
        EXPECT_GT(lit, 20.0);   // the reference is lit, not the depth fill's black
        EXPECT_LE(diff, 8.0) << "lit " << lit;
    }
}

}  // namespace
