// The stencil-counting debug tools on a real context: the box room's floor lit by two lights is
// coloured by its light count, and the clear colour stays where six or more lights meet.
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawView.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DebugToolsReadBackTest : public LitRoomFixture {
protected:
    void SetUp() override {
        LitRoomFixture::SetUp();
    }
    void TearDown() override {
        hxRealCVars::Set("r_showLightCount", "0");
        LitRoomFixture::TearDown();
    }
    // The floor lit by `count` copies of the room's light.
    std::vector<uint8_t> RenderWithLights(int count) {
        extra.assign(static_cast<size_t>(count > 1 ? count - 1 : 0), room.light);
        room.light.next = nullptr;
        hxViewLight* previous = &room.light;
        for (hxViewLight& l : extra) {
            l.next = nullptr;
            previous->next = &l;
            previous = &l;
        }
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    std::vector<hxViewLight> extra;
};

TEST_F(DebugToolsReadBackTest, LightCountColoursTheFloorByItsLights) {
    hxRealCVars::Set("r_showLightCount", "1");
    struct Case {
        int lights;
        uint8_t r, g, b;
    };
    const Case cases[] = {{1, 255, 0, 0}, {2, 0, 255, 0}, {6, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lights);
        const std::vector<uint8_t> rgba = RenderWithLights(c.lights);
        int px = 0, py = 0;
        scene::BoxRoom::PixelOf(-40.0f, 20.0f, px, py);
        const uint8_t* p = At(rgba, 640, px, py);
        EXPECT_EQ(p[0], c.r);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.b);
        // Off the floor nothing was counted: stencil 0 draws black.
        const uint8_t* corner = At(rgba, 640, 2, 2);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    }
}

}  // namespace
