// The debug tools' dispatcher and the tools that count through the stencil buffer or read the
// screen back: light, shadow and overdraw counts, intensity, depth and batch sizes.
#include "renderer/backend/DebugTools.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderWorld.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/Platform.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Draws diagnostic overlays on a finished view, each switched by a console variable.
// RB_RenderDebugTools runs them in a fixed order over shared GL state and the back end's record of
// current space and scissor. Counting tools raise the stencil value for each surface drawn and
// then paint the counts as colours, while the screen tools read the window back and draw it again.
// Overdraw works in stages: R_ResolveViewDebugTools finds the material, RB_PrepareOverdrawView
// rebuilds the surface list from it, and RB_ShowOverdrawCount counts and colours the result.
extern hxCVar r_showLightCount, r_showShadowCount, r_showOverDraw, r_showOverdrawMax, r_showOverdrawDivisor,
    r_showIntensity, r_showDepth, r_showBatchSize, r_debugSphereSubdivision, r_useScissor, r_showImages,
    r_showHitImages;

namespace {

// Indexed by stencil count: 0 black, 1 red, 2 green, 3 blue, 4 cyan, 5 magenta.
constexpr float STENCIL_COLORS[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
constexpr float OVERDRAW_RAMP[6][3] = {{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0.5f, 0}, {1, 0, 0}, {1, 0, 1}};
constexpr float BATCH_COLORS[4][4] = {{1, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
// Bytes from one ambient cache vertex to the next, with the position at the start of each. It has
// to follow the vertex layout, or the counting passes read wrong positions.
constexpr int DRAW_VERT_STRIDE = 64;

hxCommon* Common() { return hxLib::commonService; }

// Takes the getter as a member pointer so that the null checks sit in one place. If the manager or
// the image is missing, the texture bound before stays bound.
void BindNamed(hxImage* (hxImageManager::*which)()) {
    if (imageManager == nullptr) return;
    if (hxImage* image = (imageManager->*which)(); image != nullptr) image->BindTexture();
}

// The rectangle is relative to the viewport and includes both end pixels, hence the added 1: x1 0
// and x2 639 give a width of 640. Recording it lets RB_SetSurfaceSpace skip equal rectangles, so
// scissor changes should go through here.
void ApplyScissor(const hxPixelRect& scissor) {
    const hxViewDef* view = backEnd.viewDef;
    backEnd.currentScissor = scissor;
    qgl.qglScissor(view->viewport.x1 + scissor.x1, view->viewport.y1 + scissor.y1, scissor.x2 + 1 - scissor.x1,
                   scissor.y2 + 1 - scissor.y1);
}

// Window-sized read-backs live for the call.
std::vector<uint8_t> ScreenBuffer(int channels) {
    return std::vector<uint8_t>(RB_ScreenReadBackBytes(glConfig.vidWidth, glConfig.vidHeight, channels));
}

void DrawChainCounting(const hxDrawSurf* first) {
    for (const hxDrawSurf* surf = first; surf != nullptr; surf = surf->nextOnLight) {
        RB_SetSurfaceSpace(surf);
        const hxTriangleSurface* tri = surf->geo;
        // Without cached vertices there is nothing to point GL at, so the surface is left out of
        // the count.
        if (tri == nullptr || tri->ambientCache == nullptr) continue;
        const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
        qgl.qglVertexPointer(3, GL_FLOAT, DRAW_VERT_STRIDE, reinterpret_cast<const void*>(base));
        RB_DrawTriangleElements(tri);
    }
}

void DrawShadowChainCounting(const hxDrawSurf* first, int mode) {
    for (const hxDrawSurf* surf = first; surf != nullptr; surf = surf->nextOnLight) {
        RB_SetSurfaceSpace(surf);
        const hxTriangleSurface* tri = surf->geo;
        if (tri == nullptr || tri->shadowCache == nullptr) continue;
        // A volume whose index count is the same without caps counts as turbo. Mode 3 keeps only
        // those and mode 4 only the rest: 36 of 36 indexes is drawn in mode 3, 24 of 36 in mode 4.
        const bool turbo = tri->numIndexesNoCaps == tri->numIndexes;
        if ((mode == 3 && !turbo) || (mode == 4 && turbo)) continue;
        const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->shadowCache));
        // Shadow vertices are four packed floats, 16 bytes each, unlike the ambient vertices.
        qgl.qglVertexPointer(4, GL_FLOAT, 16, reinterpret_cast<const void*>(base));
        RB_DrawTriangleElements(tri);
    }
}

// Each surface once per stage of its material, once only for r_showOverDraw above 1.
void DrawSurfStages(const hxDrawSurf* surf) {
    const hxMaterial* material = surf->material;
    if (material == nullptr || surf->geo == nullptr) return;
    // A three-stage material adds 3 to each pixel it covers at setting 1, but 1 at settings 2 and
    // 3. A material without stages adds nothing.
    int passes = material->GetNumStages();
    if (passes > 0 && r_showOverDraw.IntegerValue() > 1) passes = 1;
    for (int i = 0; i < passes; i++) RB_DrawTriSurface(surf->geo);
}

}  // namespace

size_t RB_ScreenReadBackBytes(int width, int height, int channels) {
    // Zero tells the callers that there is nothing to read, through an empty buffer. Each factor
    // is widened before multiplying, since 32768 x 32768 x 4 is already too large for a 32-bit
    // int.
    if (width <= 0 || height <= 0 || channels <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
}

void RB_SetWorldSpace() {
    const hxViewDef* view = backEnd.viewDef;
    // Keeping the record in step with the loaded matrix lets RB_SetSurfaceSpace skip the load for
    // surfaces in world space.
    backEnd.currentSpace = &view->worldSpace;
    qgl.qglLoadMatrixf(view->worldSpace.modelViewMatrix);
    ApplyScissor(view->scissor);
}

void RB_SetSurfaceSpace(const hxDrawSurf* surf) {
    // The matrix is loaded only when the space changes. This relies on currentSpace naming the
    // matrix GL holds; a surface without a space keeps the current one.
    if (surf->space != nullptr && surf->space != backEnd.currentSpace) {
        qgl.qglLoadMatrixf(surf->space->modelViewMatrix);
        backEnd.currentSpace = surf->space;
    }
    if (R_UseScissor() && !backEnd.currentScissor.Equals(surf->scissor)) ApplyScissor(surf->scissor);
}

void RB_PolygonClear() {
    qgl.qglPushMatrix();
    const GLenum caps[4] = {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST};
    bool enabled[4];
    // The four switches are remembered so that the caller gets its own state back after the
    // polygon.
    for (int i = 0; i < 4; i++) enabled[i] = qgl.qglIsEnabled(caps[i]) != GL_FALSE;
    qgl.qglLoadIdentity();
    for (GLenum cap : caps) qgl.qglDisable(cap);
    qgl.qglBegin(GL_POLYGON);
    // Under an identity modelview matrix the polygon reaches 20 units to each side at a distance
    // of 10. With a perspective projection that covers fields of view up to about 126 degrees.
    qgl.qglVertex3f(-20.0f, -20.0f, -10.0f);
    qgl.qglVertex3f(20.0f, -20.0f, -10.0f);
    qgl.qglVertex3f(20.0f, 20.0f, -10.0f);
    qgl.qglVertex3f(-20.0f, 20.0f, -10.0f);
    qgl.qglEnd();
    // All four were switched off above, so only those that had been on need any action.
    for (int i = 0; i < 4; i++) {
        if (enabled[i]) qgl.qglEnable(caps[i]);
    }
    qgl.qglPopMatrix();
}

void RB_ColorByStencilBuffer() {
    qgl.qglClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The scissor also limits glClear, so it has to be off for the whole window to turn white.
    qgl.qglDisable(GL_SCISSOR_TEST);
    qgl.qglClear(GL_COLOR_BUFFER_BIT);
    qgl.qglEnable(GL_SCISSOR_TEST);
    // Painting must not alter the counts: later passes still test them, and RB_CountStencilBuffer
    // may read them afterwards.
    qgl.qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (int i = 0; i < 6; i++) {
        qgl.qglColor3f(STENCIL_COLORS[i][0], STENCIL_COLORS[i][1], STENCIL_COLORS[i][2]);
        // Each pass paints the pixels whose count is exactly i. Counts of 6 and more match no pass
        // and stay white.
        qgl.qglStencilFunc(GL_EQUAL, i, 255);
        RB_PolygonClear();
    }
    qgl.qglStencilFunc(GL_ALWAYS, 0, 255);
}

void RB_CountStencilBuffer() {
    const int w = glConfig.vidWidth, h = glConfig.vidHeight;
    std::vector<uint8_t> stencil = ScreenBuffer(1);
    if (stencil.empty()) return;
    qgl.qglReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    double sum = 0.0;
    for (uint8_t b : stencil) sum += b;
    // The average is taken over the whole window, including pixels nothing touched. At 640 x 480,
    // a sum of 614400 over 307200 pixels prints 2.0.
    Common()->Printf("overdraw: %5.1f\n", sum / (static_cast<double>(w) * static_cast<double>(h)));
}

void RB_ShowLightCount() {
    const int mode = r_showLightCount.IntegerValue();
    if (mode == 0) return;
    GL_State(GS_DEPTHFUNC_EQUAL);
    RB_SetWorldSpace();
    qgl.qglClearStencil(0);
    qgl.qglClear(GL_STENCIL_BUFFER_BIT);
    qgl.qglEnable(GL_STENCIL_TEST);
    // Mode 1 counts only fragments that pass the equal-depth test, so the visible surface. From
    // mode 2 on, fragments failing it count as well, which brings in hidden surfaces.
    qgl.qglStencilOp(GL_KEEP, mode >= 2 ? GL_INCR : GL_KEEP, GL_INCR);
    qgl.qglStencilFunc(GL_ALWAYS, 1, 255);
    BindNamed(&hxImageManager::DefaultImage);
    for (const hxViewLight* light = backEnd.viewDef->viewLights; light != nullptr; light = light->next) {
        DrawChainCounting(light->globalInteractions);
        DrawChainCounting(light->localInteractions);
    }
    RB_ColorByStencilBuffer();
    // This can follow the painting because RB_ColorByStencilBuffer leaves the counts as they were.
    if (mode == 3) RB_CountStencilBuffer();
}

void RB_ShowShadowCount() {
    const int mode = r_showShadowCount.IntegerValue();
    if (mode == 0) return;
    GL_State(GS_DEPTHFUNC_ALWAYS);
    qgl.qglClearStencil(0);
    qgl.qglClear(GL_STENCIL_BUFFER_BIT);
    qgl.qglEnable(GL_STENCIL_TEST);
    // Depth pass and depth fail both add one, so shadow volumes count wherever they cover a pixel,
    // hidden or not.
    qgl.qglStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    qgl.qglStencilFunc(GL_ALWAYS, 1, 255);
    BindNamed(&hxImageManager::DefaultImage);
    // Both faces of a volume have to count; with front-sided culling half of them would be
    // missing. The last line of the function sets front-sided culling again.
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    for (const hxViewLight* light = backEnd.viewDef->viewLights; light != nullptr; light = light->next) {
        DrawShadowChainCounting(light->globalShadows, mode);
        DrawShadowChainCounting(light->localShadows, mode);
    }
    RB_ColorByStencilBuffer();
    // The labels carry no newline because RB_CountStencilBuffer finishes the line with the
    // average.
    if (mode == 2) Common()->Printf("all shadows ");
    if (mode == 3) Common()->Printf("turboShadows ");
    if (mode == 4) Common()->Printf("static shadows ");
    if (mode >= 2) RB_CountStencilBuffer();
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

hxVec3 RB_OverdrawRampColor(int i, int divisor) {
    // With divisor 10, step 25 gives entry 2, yellow, and step 70 gives 7, held at 5, magenta. A
    // divisor of zero or less selects entry 0 instead of dividing.
    int index = divisor > 0 ? i / divisor : 0;
    // Settings past the six-entry ramp keep its last colour.
    index = std::clamp(index, 0, 5);
    return hxVec3(OVERDRAW_RAMP[index][0], OVERDRAW_RAMP[index][1], OVERDRAW_RAMP[index][2]);
}

void RB_ShowOverdrawCount(hxDrawSurf* const* surfs, int count) {
    const int max = r_showOverdrawMax.IntegerValue();
    const int divisor = r_showOverdrawDivisor.IntegerValue();
    if (r_showOverDraw.IntegerValue() == 0 || max == 0 || divisor == 0) return;
    if (glConfig.stencilBits < 4) {
        Common()->Printf("Warning: not enough stencil bits to measure overdraw: %d\n", glConfig.stencilBits);
        // Switching the tool off keeps the warning from being printed again for each view.
        r_showOverDraw.SetInteger(0);
        return;
    }
    RB_BindNullTexture();
    qgl.qglEnable(GL_STENCIL_TEST);
    // glClear obeys the stencil mask, so all bits must be writable before the clear below.
    qgl.qglStencilMask(0xffffffffu);
    qgl.qglClearStencil(0);
    qgl.qglStencilFunc(GL_ALWAYS, 0, 255);
    qgl.qglStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    qgl.qglDisable(GL_ALPHA_TEST);
    qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglClear(GL_STENCIL_BUFFER_BIT);
    qgl.qglEnable(GL_BLEND);
    qgl.qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Zero alpha with this blend function keeps the colour already on screen; the surfaces are
    // drawn for their stencil increments.
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, 0.0f);
    qgl.qglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    RB_ForEachDrawSurf(surfs, count, DrawSurfStages);

    BindNamed(&hxImageManager::WhiteImage);
    const int w = glConfig.vidWidth, h = glConfig.vidHeight;
    qgl.qglViewport(0, 0, w, h);
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadIdentity();
    // One unit is one pixel with y running downwards, so the quad below spans the window by its
    // pixel size.
    qgl.qglOrtho(0.0, w, h, 0.0, 10000.0, -10000.0);
    qgl.qglMatrixMode(GL_MODELVIEW);
    qgl.qglLoadIdentity();
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA);
    qgl.qglDisable(GL_DEPTH_TEST);
    qgl.qglDepthMask(GL_TRUE);
    GL_TexEnv(GL_DECAL);
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    qgl.qglDisable(GL_FOG);
    qgl.qglDisable(GL_CLIP_PLANE0);
    // The increment operation is still set, so the write mask has to be zero or each ramp quad
    // would raise the counts it tests.
    qgl.qglStencilMask(0);
    auto quad = [&] {
        qgl.qglBegin(GL_QUADS);
        qgl.qglVertex2f(0.0f, 0.0f);
        qgl.qglVertex2f(static_cast<float>(w), 0.0f);
        qgl.qglVertex2f(static_cast<float>(w), static_cast<float>(h));
        qgl.qglVertex2f(0.0f, static_cast<float>(h));
        qgl.qglEnd();
    };
    // GL_LESS passes where i is below the stored count. A count of 4 is painted by steps 1, 2 and
    // 3, each over the one before, so ascending order leaves the highest step on top. A count of 1
    // gets no ramp colour.
    for (int i = 1; i < max; i++) {
        const hxVec3 c = RB_OverdrawRampColor(i, divisor);
        // Opacity rises with the step: step 4 of 8 gives 0.25 + 0.75 * 0.5 = 0.625.
        qgl.qglColor4f(c.x, c.y, c.z, 0.25f + 0.75f * static_cast<float>(i) / static_cast<float>(max));
        qgl.qglStencilFunc(GL_LESS, i, 255);
        quad();
    }
    qgl.qglColor4f(1.0f, 0.0f, 1.0f, 1.0f);
    // Counts above the maximum get solid magenta, which hides the ramp colours beneath.
    qgl.qglStencilFunc(GL_LESS, max, 255);
    quad();
    // From here on, the depth, culling and blending state is put back for the tools that follow in
    // the same view.
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglDepthMask(GL_FALSE);
    qgl.qglDisable(GL_POLYGON_OFFSET_LINE);
    qgl.qglDepthRange(0.0, 1.0);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

void RB_IntensityPixel(uint8_t rgba[4]) {
    // The brightest channel picks the colour, running from red through green to blue, and alpha is
    // kept. A maximum of 64 gives red 128 and green 128; 200 gives green 110 and blue 144.
    const int m = std::max({rgba[0], rgba[1], rgba[2]});
    if (m < 128) {
        rgba[0] = static_cast<uint8_t>(2 * (128 - m));
        rgba[1] = static_cast<uint8_t>(2 * m);
        rgba[2] = 0;
    } else {
        rgba[0] = 0;
        rgba[1] = static_cast<uint8_t>(2 * (255 - m));
        rgba[2] = static_cast<uint8_t>(2 * (m - 128));
    }
}

namespace {

// Draws a window-sized RGBA buffer at the bottom left under a unit orthographic projection.
void DrawScreenPixels(const std::vector<uint8_t>& pixels) {
    qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglPushMatrix();
    qgl.qglLoadIdentity();
    qgl.qglOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    // GL transforms the raster position at the moment it is set, so the projection can be popped
    // before the pixels are drawn.
    qgl.qglRasterPos2f(0.0f, 0.0f);
    qgl.qglPopMatrix();
    qgl.qglMatrixMode(GL_MODELVIEW);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
    // glDrawPixels fragments pass through texturing, so a texture left bound could change their
    // colours.
    RB_BindNullTexture();
    qgl.qglDrawPixels(glConfig.vidWidth, glConfig.vidHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

}  // namespace

void RB_ShowIntensity() {
    if (!r_showIntensity.BoolValue()) return;
    std::vector<uint8_t> pixels = ScreenBuffer(4);
    if (pixels.empty()) return;
    // The read takes in what earlier tools have drawn, because RB_RenderDebugTools runs this one
    // near its end.
    qgl.qglReadPixels(0, 0, glConfig.vidWidth, glConfig.vidHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) RB_IntensityPixel(&pixels[i]);
    DrawScreenPixels(pixels);
}

void RB_ShowDepthBuffer() {
    if (!r_showDepth.BoolValue()) return;
    // A depth value is read as one four-byte float, so a four-channel buffer has exactly the size
    // needed.
    std::vector<uint8_t> depth = ScreenBuffer(4);
    if (depth.empty()) return;
    qgl.qglReadPixels(0, 0, glConfig.vidWidth, glConfig.vidHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    DrawScreenPixels(depth);
}

hxVec4 RB_BatchSizeColor(int n) {
    auto lerp = [](const float* a, const float* b, float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        return hxVec4(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, 1.0f);
    };
    // Up to 30 indexes is magenta, the most wasteful batch size. Up to 600 runs from red towards
    // yellow, so 300 gives (1, 0.5, 0); up to 1500 runs from yellow towards green, so 750 gives
    // (0.5, 1, 0). Larger batches are plain green.
    if (n <= 30) return hxVec4(BATCH_COLORS[0][0], BATCH_COLORS[0][1], BATCH_COLORS[0][2], 1.0f);
    if (n <= 600) return lerp(BATCH_COLORS[1], BATCH_COLORS[2], static_cast<float>(n) / 600.0f);
    if (n <= 1500) return lerp(BATCH_COLORS[2], BATCH_COLORS[3], static_cast<float>(n) / 1500.0f);
    return hxVec4(BATCH_COLORS[3][0], BATCH_COLORS[3][1], BATCH_COLORS[3][2], 1.0f);
}

void RB_ColorByBatchSize(const hxDrawSurf* surf) {
    if (surf->geo == nullptr) return;
    const hxVec4 c = RB_BatchSizeColor(surf->geo->numIndexes);
    qgl.qglColor4f(c.x, c.y, c.z, 1.0f);
    RB_DrawTriSurface(surf->geo);
}

void RB_ShowBatchSize(hxDrawSurf* const* surfs, int count) {
    const int mode = r_showBatchSize.IntegerValue();
    if (mode == 0) return;
    RB_BindNullTexture();
    qgl.qglDisable(GL_TEXTURE_2D);
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
    GL_State(GS_POLYMODE_LINE);
    // Mode 1 keeps the depth test and pulls the lines towards the viewer, so that they don't fight
    // with the surfaces they outline. Other modes show hidden lines too, and mode 3 adds back
    // faces.
    if (mode == 1) {
        qgl.qglPolygonOffset(-1.0f, -2.0f);
        qgl.qglEnable(GL_POLYGON_OFFSET_LINE);
    } else {
        qgl.qglDisable(GL_DEPTH_TEST);
        GL_SetFaceCulling(mode == 3 ? hxMaterial::CT_TWO_SIDED : hxMaterial::CT_FRONT_SIDED);
    }
    RB_ForEachDrawSurf(surfs, count, RB_ColorByBatchSize);
    // Both branches are undone together, whichever one ran.
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_POLYGON_OFFSET_LINE);
    qgl.qglDepthRange(0.0, 1.0);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

void RB_ApplyDebugSphereSubdivision() {
    if (!r_debugSphereSubdivision.IsModified()) return;
    // The render world rebuilds its sphere points from the variable on its next debug sphere.
    if (auto* world = dynamic_cast<hxRenderWorldLocal*>(tr.primaryWorld); world != nullptr) world->ForgetDebugSphere();
    // The flag is cleared even when there is no world to tell, so one change is handled once.
    r_debugSphereSubdivision.ClearModified();
}

void RB_RenderDebugTools(hxDrawSurf* const* surfs, int count) {
    // A test video started from the console is updated for every view, 2D ones too.
    if (hxCinematic* video = R_TestImage().cinematic; video != nullptr) video->UpdateFrame();
    const hxViewDef* view = backEnd.viewDef;
    // A view without entities stops here, so the video update has to stay above this test.
    if (view == nullptr || view->numViewEntitys == 0) return;
    GL_State(GS_DEPTHFUNC_ALWAYS);
    // The view's passes may leave a surface's scissor set; this restores the view's own and the
    // record with it.
    ApplyScissor(view->scissor);

    RB_ApplyDebugSphereSubdivision();
    // The two stencil counts clear the window's colour when they paint, so they run ahead of the
    // tools whose drawing should remain visible.
    RB_ShowLightCount();
    RB_ShowShadowCount();
    RB_ShowTexturePolarity(surfs, count);
    RB_ShowTangentSpace(surfs, count);
    RB_ShowVertexColor(surfs, count);
    RB_ShowHitImages(surfs, count);
    RB_ShowBatchSize(surfs, count);
    RB_ShowTris(surfs, count);
    RB_ShowUnsmoothedTangents(surfs, count);
    RB_ShowOverdrawCount(surfs, count);
    RB_ShowUnweld(surfs, count);
    RB_ShowSurfaceInfo(surfs, count);
    RB_ShowEdges(surfs, count);
    RB_ShowNormals(surfs, count);
    RB_ShowViewEntities(view->viewEntitys);
    RB_ShowLights();
    RB_ShowLightPortals();
    RB_ShowTextureVectors(surfs, count);
    RB_ShowDominantTris(surfs, count);
    RB_TestGamma();
    RB_TestGammaBias();
    // This may delete the cinematic when it ends, so the pointer fetched at the top must not be
    // used past its own statement.
    RB_ShowTestImage();
    RB_ShowPortals();
    RB_ShowSilhouette(surfs, count);
    RB_ShowDepthBuffer();
    RB_ShowIntensity();
    RB_ShowEyeTrace(surfs, count);
    RB_ShowTriangleTangents(surfs, count);

    // World debug lines, polygons and text come last, on top of the tools above.
    if (tr.primaryWorld != nullptr) {
        tr.primaryWorld->RenderDebugLines();
        tr.primaryWorld->RenderDebugPolygons();
        tr.primaryWorld->RenderDebugText();
    }
}

// ---- the image grid and the overdraw set-up ----

void RB_ShowAllImages() {
    if (imageManager == nullptr) return;
    RB_Set2DProjection();
    // Waiting for queued GL work before reading the clock keeps it out of the time; the second
    // glFinish makes the measured span include the drawing itself.
    qgl.qglFinish();
    const int start = Sys_ElapsedMs();
    // Integer division gives whole-pixel cells: a width of 1366 gives 68, and the 20 columns fill
    // 1360.
    const float w = static_cast<float>(glConfig.vidWidth / 20);
    const float h = static_cast<float>(glConfig.vidHeight / 15);
    const bool proportional = r_showImages.IntegerValue() == 2;
    for (int i = 0; i < imageManager->NumImages(); i++) {
        hxImage* image = imageManager->ImageAt(i);
        // An image with neither a texture nor a partial image is skipped, and its cell stays empty
        // because positions follow the list index.
        if (image == nullptr || (image->textureNumber == -1 && image->partialImage == nullptr)) continue;
        // Index 45 lands in column 5 of row 2. Indexes from 300 on fall past the fifteenth row.
        const float x = static_cast<float>(i % 20) * w;
        const float y = static_cast<float>(i / 20) * h;
        float qw = w, qh = h;
        if (proportional) {
            // A 512-pixel side fills the cell exactly; 256 fills half of it, and 1024 spills over
            // the neighbouring cell.
            qw = w * static_cast<float>(image->uploadWidth) / 512.0f;
            qh = h * static_cast<float>(image->uploadHeight) / 512.0f;
        }
        image->BindTexture();
        qgl.qglBegin(GL_QUADS);
        qgl.qglTexCoord2f(0.0f, 0.0f);
        qgl.qglVertex2f(x, y);
        qgl.qglTexCoord2f(1.0f, 0.0f);
        qgl.qglVertex2f(x + qw, y);
        qgl.qglTexCoord2f(1.0f, 1.0f);
        qgl.qglVertex2f(x + qw, y + qh);
        qgl.qglTexCoord2f(0.0f, 1.0f);
        qgl.qglVertex2f(x, y + qh);
        qgl.qglEnd();
    }
    qgl.qglFinish();
    Common()->Printf("%i msec to draw all images\n", Sys_ElapsedMs() - start);
}

void R_ResolveViewDebugTools(hxViewDef& view) {
    // Null, whether the tool is off or there is no declaration manager, tells
    // RB_PrepareOverdrawView to leave the view alone.
    view.overdrawMaterial = r_showOverDraw.BoolValue() && declManager != nullptr
                                ? declManager->FindMaterial("textures/common/overdrawtest", false)
                                : nullptr;
    if (r_showHitImages.IntegerValue() == 0 || imageManager == nullptr || view.drawSurfs == nullptr) return;
    for (int i = 0; i < view.numDrawSurfs; i++) {
        hxDrawSurf* surf = view.drawSurfs[i];
        if (surf == nullptr || surf->material == nullptr) continue;
        const char* name = surf->material->GetMaterialImageName();
        if (name == nullptr || name[0] == '\0') continue;
        surf->hitImage = imageManager->LoadImageFile(name, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, 0, 0);
    }
}

void RB_PrepareOverdrawView() {
    if (!r_showOverDraw.BoolValue()) return;
    // The front end built the view in frame memory for this frame only: the tool may rewrite it.
    auto* view = const_cast<hxViewDef*>(backEnd.viewDef);
    if (view == nullptr || view->overdrawMaterial == nullptr) return;
    const hxMaterial* overdraw = view->overdrawMaterial;
    const int original = view->drawSurfs != nullptr ? view->numDrawSurfs : 0;

    // Counting comes first so that the list gets its final size in one step; growing it during the
    // fill could move the storage that surfs points to.
    int interactions = 0;
    for (const hxViewLight* vLight = view->viewLights; vLight != nullptr; vLight = vLight->next) {
        for (const hxDrawSurf* s = vLight->localInteractions; s != nullptr; s = s->nextOnLight) interactions++;
        for (const hxDrawSurf* s = vLight->globalInteractions; s != nullptr; s = s->nextOnLight) interactions++;
    }
    const int total = original + interactions;
    if (total <= 0) return;
    // The back end may run on its own thread while the front end fills the frame memory, so
    // the new list lives in a buffer only the back end touches; it holds until the next view.
    static std::vector<hxDrawSurf*> overdrawList;
    // The view keeps a pointer into this storage, and the next call may reallocate it, so the view
    // must be drawn before then.
    overdrawList.assign(static_cast<size_t>(total), nullptr);
    hxDrawSurf** surfs = overdrawList.data();
    for (int i = 0; i < original; i++) {
        surfs[i] = view->drawSurfs[i];
        // Null entries keep their place, so the interactions always start at index original. A
        // surface without a material stays without one.
        if (surfs[i] != nullptr && surfs[i]->material != nullptr) surfs[i]->material = overdraw;
    }
    int next = original;
    for (hxViewLight* vLight = view->viewLights; vLight != nullptr; vLight = vLight->next) {
        // These are the chains counted above, so next ends exactly at total. Only the material
        // changes and the links stay intact, which makes it possible to rewrite while walking.
        for (const hxDrawSurf* chain : {vLight->localInteractions, vLight->globalInteractions}) {
            for (const hxDrawSurf* s = chain; s != nullptr; s = s->nextOnLight) {
                auto* surf = const_cast<hxDrawSurf*>(s);
                surf->material = overdraw;
                surfs[next++] = surf;
            }
        }
        // Emptying the chains keeps the light passes from drawing the interactions as well. Tools
        // that walk them later, such as RB_ShowLightCount, find nothing in this view.
        vLight->localInteractions = nullptr;
        vLight->globalInteractions = nullptr;
    }
    // The list holds the view's surfaces first and the interactions after them. With 100 surfaces
    // and 40 interactions, setting 1 draws entries 0 to 99, setting 2 entries 100 to 139, and
    // setting 3 all 140.
    switch (r_showOverDraw.IntegerValue()) {
        case 1:
            view->drawSurfs = surfs;
            view->numDrawSurfs = original;
            break;
        case 2:
            view->drawSurfs = surfs + original;
            view->numDrawSurfs = interactions;
            break;
        case 3:
            view->drawSurfs = surfs;
            view->numDrawSurfs = total;
            break;
        // Other values keep the view's own list, though its materials have been replaced and the
        // light chains emptied by now.
        default: break;
    }
}
