// A sky-box stage on a real context: the floor of the lit room given a sky material shows the
// cube face its cached directions point at (straight down from the eye), not the face its plain
// texture coordinates would pick.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/DrawView.h"
#include "renderer/image/ImageManager.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Face colours in the cube's order +x, -x, +y, -y, +z, -z.
const char* const FACES[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
constexpr std::array<uint8_t, 3> FACE_RGB[6] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200},
                                               {200, 200, 0}, {0, 200, 200}, {250, 120, 40}};

class SkyBoxReadBackTest : public LitRoomFixture {
protected:
    void SetUp() override {
        SetUpRoom("textures/sky\n{\n{\nblend gl_one, gl_zero\ncubeMap env/sky\ntexgen skybox\n}\n}\n");
        // The room's set-up starts the file system afresh: the faces are put after it and the
        // images read again when next bound.
        for (int face = 0; face < 6; face++) {
            TestFileSystem().Put(std::string("env/sky") + FACES[face] + ".tga",
                                 scene::Tga(4, 4, [face](int, int) { return FACE_RGB[face]; }));
        }
        imageManager->ReleaseAllImages();
        savedPath = tr.backEndRenderer;
    }
    void TearDown() override {
        tr.backEndRenderer = savedPath;
        LitRoomFixture::TearDown();
    }
    int savedPath = 0;
};

TEST_F(SkyBoxReadBackTest, TheFloorShowsTheFaceBelowTheEye) {
    const hxMaterial* sky = declManagerLocal.FindMaterial("textures/sky", false);
    ASSERT_NE(sky, nullptr);
    ASSERT_EQ(sky->FirstTexgen(), TG_SKYBOX_CUBE);
    // What the front end caches for a sky surface: each vertex less the eye.
    std::vector<float> directions;
    for (const hxDrawVert& v : room.floorVerts) {
        const hxVec3 d = v.position - room.view.renderView.viewOrigin;
        directions.insert(directions.end(), {d.x, d.y, d.z});
    }
    vertCache_t skyBlock{};
    scene::BoxRoom::Memory(skyBlock, directions.data());
    const std::vector<float> registers = Evaluate(sky);
    room.floorSurf.material = sky;
    room.floorSurf.sort = sky->GetSort();
    room.floorSurf.shaderRegisters = registers.data();
    room.floorSurf.texGenCache = &skyBlock;
    room.view.viewLights = nullptr;

    tr.backEndRenderer = DRAW_PATH_ARB2;
    hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
    hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
    RB_ExecuteBackEndCommands(&setBuffer.header);
    std::vector<uint8_t> rgba(640u * 480u * 4u);
    qgl.qglReadBuffer(GL_BACK);
    qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (const float x : {-60.0f, 0.0f, 60.0f}) {
        for (const float y : {-60.0f, 0.0f, 60.0f}) {
            int px = 0, py = 0;
            scene::BoxRoom::PixelOf(x, y, px, py);
            const uint8_t* p = At(rgba, 640, px, py);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], FACE_RGB[5][k], 3) << x << "," << y << " channel " << k;
        }
    }
}

}  // namespace
