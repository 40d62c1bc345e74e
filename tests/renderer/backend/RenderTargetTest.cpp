// Off-screen targets: the format table from flags and channel bits, and on a real context a
// target made current after another returns to the window, and a target bound as a texture
// shows what was drawn into it.
#include "renderer/backend/RenderTarget.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RenderTargetFormatTest, FlagsAndBitsGiveTargetAndFormats) {
    struct Case {
        int flags, red, green, blue, alpha;
        GLenum target;
        GLint internalFormat;
        GLenum format, type;
        bool depthStencil, mipmaps;
    };
    // Flags are added bits: 1 asks for depth and stencil, 2 for float channels, 4 for a cube map
    // and 8 for a mipmapped 2D texture; with neither 4 nor 8 the target is a rectangle. So 3 = 2 +
    // 1 gives a float rectangle with depth, and 10 = 8 + 2 a float 2D texture with mipmaps but no
    // depth. The count of non-zero channel sizes picks the format, from GL_RED for one to GL_RGBA
    // for four.
    const Case cases[] = {
        {9, 8, 8, 8, 8, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true, true},
        {0, 8, 8, 8, 0, GL_TEXTURE_RECTANGLE_ARB, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false, false},
        {2, 32, 0, 0, 0, GL_TEXTURE_RECTANGLE_ARB, GL_R32F, GL_RED, GL_FLOAT, false, false},
        {2, 32, 32, 0, 0, GL_TEXTURE_RECTANGLE_ARB, GL_RG32F, GL_RG, GL_FLOAT, false, false},
        {3, 32, 32, 32, 0, GL_TEXTURE_RECTANGLE_ARB, GL_RGB32F_ARB, GL_RGB, GL_FLOAT, true, false},
        {10, 32, 32, 32, 32, GL_TEXTURE_2D, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT, false, true},
        {4, 8, 8, 8, 8, GL_TEXTURE_CUBE_MAP, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const hxPBufferFormat f = R_PBufferFormat(c.flags, c.red, c.green, c.blue, c.alpha);
        EXPECT_EQ(f.textureTarget, c.target);
        EXPECT_EQ(f.internalFormat, c.internalFormat);
        EXPECT_EQ(f.format, c.format);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.depthStencil, c.depthStencil);
        EXPECT_EQ(f.mipmaps, c.mipmaps);
    }
}

class RenderTargetTest : public GLMaterialFixture {};

// The window's framebuffer is 0, so starting from -1 keeps a query that writes nothing from
// passing as the window.
GLint Binding() {
    GLint fbo = -1;
    qgl.qglGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
    return fbo;
}

TEST_F(RenderTargetTest, TwoTargetsThenRestoreReturnToTheWindow) {
    hxPBufferTarget a, b;
    ASSERT_TRUE(a.Create(64, 32, 32, 8, 8, 8, 8, 24, 8, PBUFFER_TEXTURE_2D_MIPMAPS | PBUFFER_DEPTH_STENCIL));
    ASSERT_TRUE(b.Create(16, 16, 32, 8, 8, 8, 8, 0, 0, PBUFFER_TEXTURE_2D_MIPMAPS));
    // Read before the first MakeCurrent, which replaces the viewport; this is what the restore is
    // compared with.
    GLint windowViewport[4] = {};
    qgl.qglGetIntegerv(GL_VIEWPORT, windowViewport);
    a.MakeCurrent(0);
    EXPECT_EQ(Binding(), static_cast<GLint>(a.Framebuffer()));
    // b takes over while a is still current, with no restore between them, so the single restore
    // below must reach the window and not a.
    b.MakeCurrent(0);
    EXPECT_EQ(Binding(), static_cast<GLint>(b.Framebuffer()));
    GLint viewport[4] = {};
    qgl.qglGetIntegerv(GL_VIEWPORT, viewport);
    // Element 2 is the width: 16 is b's, where a's would read 64.
    EXPECT_EQ(viewport[2], 16);
    b.RestoreContext(true);
    EXPECT_EQ(Binding(), 0);
    qgl.qglGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; i++) EXPECT_EQ(viewport[i], windowViewport[i]);
    // A restore with nothing saved leaves the window current.
    a.RestoreContext(true);
    EXPECT_EQ(Binding(), 0);
    a.Release();
    EXPECT_FALSE(a.Created());
}

TEST_F(RenderTargetTest, ATargetBoundAsATextureShowsWhatWasDrawnIntoIt) {
    hxPBufferTarget target;
    // A 2D target takes texture coordinates from 0 to 1, as the quad below gives them; a rectangle
    // texture would be addressed in texels.
    ASSERT_TRUE(target.Create(32, 32, 32, 8, 8, 8, 8, 0, 0, PBUFFER_TEXTURE_2D_MIPMAPS));
    target.MakeCurrent(0);
    // glClear obeys the scissor, so one left enabled could keep part of the target from turning
    // green.
    qgl.qglDisable(GL_SCISSOR_TEST);
    qgl.qglClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    qgl.qglClear(GL_COLOR_BUFFER_BIT);
    target.RestoreContext(true);

    // The window: red, then the target's texture over the whole view.
    qgl.qglClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    // If the quad fails to draw, the pixel read back stays red (255, 0, 0) and both checks fail.
    qgl.qglClear(GL_COLOR_BUFFER_BIT);
    // With both matrices at identity the vertexes are already clip coordinates, so -1 to 1 covers
    // the whole view.
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_MODELVIEW);
    qgl.qglLoadIdentity();
    qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_BLEND);
    qgl.qglDisable(GL_CULL_FACE);
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglDisable(GL_ALPHA_TEST);
    qgl.qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Binding and enabling act on the active unit, so unit 0 is chosen before either; GL_REPLACE
    // then keeps the current colour out of the result.
    qgl.qglActiveTextureARB(GL_TEXTURE0_ARB);
    qgl.qglEnable(GL_TEXTURE_2D);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ASSERT_TRUE(target.BindAsTexture());
    EXPECT_TRUE(target.Bound());
    qgl.qglBegin(GL_QUADS);
    qgl.qglTexCoord2f(0, 0);
    qgl.qglVertex2f(-1, -1);
    qgl.qglTexCoord2f(1, 0);
    qgl.qglVertex2f(1, -1);
    qgl.qglTexCoord2f(1, 1);
    qgl.qglVertex2f(1, 1);
    qgl.qglTexCoord2f(0, 1);
    qgl.qglVertex2f(-1, 1);
    qgl.qglEnd();
    qgl.qglFinish();
    std::vector<uint8_t> pixel(4);
    // The middle of the 640 x 480 window, well inside the quad.
    qgl.qglReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    qgl.qglDisable(GL_TEXTURE_2D);
    // Making the target current again releases its texture binding first.
    target.MakeCurrent(0);
    // GL leaves sampling a texture undefined while it is also being drawn into, so the binding
    // must not outlast MakeCurrent.
    EXPECT_FALSE(target.Bound());
    target.RestoreContext(true);
}

}  // namespace
