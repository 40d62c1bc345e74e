// The back end's developer visualisations: the dispatcher run after a 3D view's passes, the
// stencil counting and screen tools, the geometry inspection tools and the vector text.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

#include <cstddef>
#include <cstdint>

struct hxDrawSurf;
struct hxTriangleSurface;
struct hxViewDef;
struct hxViewEntity;
class hxBounds;
class hxCinematic;
class hxImage;

void RB_RenderDebugTools(hxDrawSurf* const* surfs, int count);

// ---- shared set-up (DebugTools.cpp) ----
void RB_SetWorldSpace();
void RB_SetSurfaceSpace(const hxDrawSurf* surf);
void RB_PolygonClear();
void RB_ColorByStencilBuffer();
void RB_CountStencilBuffer();
// Bytes of a whole-window read-back of `channels` bytes a pixel, counted in size_t.
size_t RB_ScreenReadBackBytes(int width, int height, int channels);

// ---- counting and screen tools (DebugTools.cpp) ----
void RB_ShowLightCount();
void RB_ShowShadowCount();
void RB_ShowOverdrawCount(hxDrawSurf* const* surfs, int count);
void RB_ShowIntensity();
void RB_ShowDepthBuffer();
void RB_ShowBatchSize(hxDrawSurf* const* surfs, int count);
void RB_ColorByBatchSize(const hxDrawSurf* surf);
// The batch-size colour of a surface of `numIndexes` indexes.
hxVec4 RB_BatchSizeColor(int numIndexes);
// The overdraw ramp's colour for step i of max with the divisor; past the ramp its last entry.
hxVec3 RB_OverdrawRampColor(int i, int divisor);
// The false colour of one intensity pixel, in place.
void RB_IntensityPixel(uint8_t rgba[4]);
void RB_ApplyDebugSphereSubdivision();
// r_showImages: every loaded image in a 20 x 15 grid of the window, timed.
void RB_ShowAllImages();
// The front end's share of the overdraw and hit-image tools, run as a view is handed over: it
// looks up the overdraw material and loads the surfaces' hit images, as the back end may run on
// its own thread while the front end changes the material and image tables.
void R_ResolveViewDebugTools(hxViewDef& view);
// r_showOverDraw: gives the view's surfaces and interactions the overdraw material and picks
// which of them the view draws.
void RB_PrepareOverdrawView();

// ---- geometry inspection (DebugGeometry.cpp) ----
void RB_ShowTris(hxDrawSurf* const* surfs, int count);
void RB_ShowNormals(hxDrawSurf* const* surfs, int count);
void RB_ShowTangentSpace(hxDrawSurf* const* surfs, int count);
void RB_ShowTexturePolarity(hxDrawSurf* const* surfs, int count);
void RB_ShowVertexColor(hxDrawSurf* const* surfs, int count);
void RB_ShowEdges(hxDrawSurf* const* surfs, int count);
void RB_ShowUnweld(hxDrawSurf* const* surfs, int count);
void RB_ShowViewEntities(const hxViewEntity* entities);
void RB_DrawBounds(const hxBounds& bounds);
// For each vertex the number of later unused vertexes matching it at that r_showUnweld level,
// as RB_ShowUnweld counts them.
void RB_CountUnwelded(const hxTriangleSurface* tri, int level, int* counts);
// The unweld colour for a duplicate count of 1 or more.
const uint8_t* RB_UnweldColor(int count);

// ---- view tools (DebugViewTools.cpp) ----
// The gamma test patterns: 512 x 512 RGBA, rows from the bottom.
constexpr int GAMMA_TEST_SIZE = 512;
constexpr size_t GAMMA_TEST_BYTES = static_cast<size_t>(GAMMA_TEST_SIZE) * GAMMA_TEST_SIZE * 4;
void R_BuildGammaTestImage(uint8_t* rgba);
void R_BuildGammaBiasImage(uint8_t* rgba);
void RB_TestGamma();
void RB_TestGammaBias();
void RB_ShowLights();
void RB_ShowLightPortals();
void RB_ShowSilhouette(hxDrawSurf* const* surfs, int count);
void RB_ShowTextureVectors(hxDrawSurf* const* surfs, int count);
void RB_ShowDominantTris(hxDrawSurf* const* surfs, int count);
void RB_ShowUnsmoothedTangents(hxDrawSurf* const* surfs, int count);
// ---- the eye trace and the portals (DebugEyeTrace.cpp, DebugPortals.cpp) ----
void RB_ShowEyeTrace(hxDrawSurf* const* surfs, int count);
// Each triangle facing origin outlined pushed out by radius, with rounded corners.
void RB_DrawGrownTriangleOutlines(const hxTriangleSurface* tri, float radius, const hxVec3& origin);
void RB_ShowPortals();

// ---- the test image and test cinematic (DebugTestImage.cpp) ----
// What the test commands set; the cinematic is owned and its frames are uploaded into image.
struct hxTestImage {
    hxImage* image = nullptr;
    hxCinematic* cinematic = nullptr;
    float startTime = 0.0f;   // the render system's shader time when the cinematic started, seconds
};
const hxTestImage& R_TestImage();
void R_SetTestImage(hxImage* image);
void R_SetTestCinematic(hxCinematic* cinematic, hxImage* image, float startTime);
void R_ClearTestImage();
void R_RegisterTestImageCommands();
void RB_ShowTestImage();

// ---- hit images, surface info and triangle tangents (DebugSurfaceTools.cpp) ----
void RB_ShowHitImages(hxDrawSurf* const* surfs, int count);
void RB_DrawSurfHitImage(const hxDrawSurf* surf);
// r_showEditorImages: the surface in its material's editor image, blended by its alpha.
void RB_DrawSurfEditorImage(const hxDrawSurf* surf);
void RB_ShowSurfaceInfo(hxDrawSurf* const* surfs, int count);
void RB_ShowTriangleTangents(hxDrawSurf* const* surfs, int count);

// ---- vector text (DebugGeometry.cpp) ----
void RB_DrawText(const char* text, const hxVec3& origin, float scale, const hxVec4& colour, const hxMat3& viewAxis,
                 int align);
float RB_DrawTextLength(const char* text, float scale, int length);
// The line width of debug lines and text: r_debugLineWidth clamped to 1-10.
float RB_DebugLineWidth();
