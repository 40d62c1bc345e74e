// The debug tools that look at the view as a whole or at what surfaces are made of: gamma test
// patterns, light volumes and light portals, the render world's portals, shadow silhouettes,
// texture vectors, dominant triangles and surfaces with unsmoothed tangents.
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Draws debugging overlays on top of a finished view, each behind its own console variable. The
// gamma tools fill a pixel buffer in ordinary memory and send it straight to the frame buffer,
// while the others walk either the lights of backEnd.viewDef or the draw surfaces handed in by the
// caller. Those walkers share one pattern: test the variable, set GL state, choose world or
// surface space, emit geometry, then call DebugEnd to put back the state that later drawing starts
// from. Surfaces lacking the arrays a tool reads are skipped rather than treated as errors.
extern hxCVar r_testGamma, r_testGammaBias, r_showLights, r_showLightPortals, r_showPortals, r_showSilhouette,
    r_showTextureVectors, r_showDominantTri, r_showUnsmoothedTangents;

namespace {

hxCommon* Common() { return hxLib::commonService; }

// Clamps before the cast, because converting a double outside 0 to 255 to a byte is undefined in
// C++. A fraction is dropped, not rounded.
uint8_t ClampByte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Does no bounds check, so x and y must lie inside the image. Rows are GAMMA_TEST_SIZE pixels of
// four bytes, and alpha is written as opaque.
void Put(uint8_t* rgba, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = rgba + (static_cast<size_t>(y) * GAMMA_TEST_SIZE + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

// 64 * 1.5^c, the four grey steps of both patterns.
double GreyStep(int c) { return 64.0 * std::pow(1.5, c); }

// Expects the model-view matrix to be current on entry. Both matrices must be identity before the
// projection is set, since the raster position passes through them: (0.01, 0.01) then lands one
// hundredth of the viewport in from its lower left corner. Projection is pushed and popped; the
// model-view matrix stays at identity.
void DrawTestPattern(const std::vector<uint8_t>& rgba) {
    qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglPushMatrix();
    qgl.qglLoadIdentity();
    qgl.qglOrtho(0, 1, 0, 1, -1, 1);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
    qgl.qglRasterPos2f(0.01f, 0.01f);
    // Pixels from glDrawPixels are textured like other fragments, so texturing must be off or the
    // bound image would tint the pattern. Row 0 of the buffer comes out at the bottom of the
    // picture.
    qgl.qglDisable(GL_TEXTURE_2D);
    qgl.qglDrawPixels(GAMMA_TEST_SIZE, GAMMA_TEST_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    qgl.qglEnable(GL_TEXTURE_2D);
    qgl.qglPopMatrix();
    qgl.qglMatrixMode(GL_MODELVIEW);
}

// One test for a null surface, a null vertex array and an empty one. Callers check its result
// first, which lets them read the other fields of tri afterwards.
const hxDrawVert* VertsOf(const hxTriangleSurface* tri) {
    return tri != nullptr && tri->verts != nullptr && tri->numVerts > 0 ? tri->verts : nullptr;
}

// Reads tri without a null test, so it belongs after VertsOf has returned vertexes.
bool IndexesFit(const hxTriangleSurface* tri, int a, int b, int c) {
    return a >= 0 && b >= 0 && c >= 0 && a < tri->numVerts && b < tri->numVerts && c < tri->numVerts;
}

// Valid only between qglBegin(GL_LINES) and qglEnd, as it emits a bare pair of vertexes.
void Line(const hxVec3& a, const hxVec3& b) {
    qgl.qglVertex3f(a.x, a.y, a.z);
    qgl.qglVertex3f(b.x, b.y, b.z);
}

// Sets fixed values instead of restoring saved ones: depth function always, depth and stencil
// tests on, front-sided culling. A tool that changes other state, such as polygon offset, has to
// undo that itself.
void DebugEnd() {
    GL_State(GS_DEPTHFUNC_ALWAYS);
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglEnable(GL_STENCIL_TEST);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

int LightIndex(const hxViewLight* light) { return light->lightDef != nullptr ? light->lightDef->index : -1; }

// Mode 2 gives the translucent fill, mode 3 the fill plus a white outline, and mode 1 draws
// nothing. Shadowless lights are red and the rest blue, at a quarter opacity.
void LightVolume(const hxViewLight* light, int mode) {
    if (light->frustumTris == nullptr) return;
    if (mode >= 2) {
        GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHMASK_OFF);
        const bool noShadows = light->lightDef != nullptr && light->lightDef->parms.noShadows;
        qgl.qglColor4f(noShadows ? 1.0f : 0.0f, 0.0f, noShadows ? 0.0f : 1.0f, 0.25f);
        // The fill is depth tested so that walls hide it, while the outline below turns the test
        // off and shows through them. Each pass sets the test itself because the previous light
        // may have left it either way.
        qgl.qglEnable(GL_DEPTH_TEST);
        RB_DrawTriSurface(light->frustumTris);
    }
    if (mode == 3) {
        GL_State(GS_POLYMODE_LINE | GS_DEPTHMASK_OFF);
        qgl.qglDisable(GL_DEPTH_TEST);
        qgl.qglColor3f(1.0f, 1.0f, 1.0f);
        RB_DrawTriSurface(light->frustumTris);
    }
}

// The shadow triangles with exactly one odd (projected) vertex have one edge on the silhouette.
void SilhouetteEdges(const hxDrawSurf* first) {
    for (const hxDrawSurf* surf = first; surf != nullptr; surf = surf->nextOnLight) {
        const hxTriangleSurface* tri = surf->geo;
        if (tri == nullptr || tri->shadowCache == nullptr || tri->indexes == nullptr) continue;
        RB_SetSurfaceSpace(surf);
        // The stride of 16 bytes means four floats to a shadow vertex, of which the first three
        // are read. The pointer must be set before qglBegin, since qglArrayElement fetches from
        // it.
        qgl.qglVertexPointer(3, GL_FLOAT, 16, vertexCache.Position(tri->shadowCache));
        qgl.qglBegin(GL_LINES);
        for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
            const int a = tri->indexes[i], b = tri->indexes[i + 1], c = tri->indexes[i + 2];
            // Even indexes are vertexes on the caster and odd ones their projected partners.
            // Triangle 4, 6, 7 has one odd index, so the line runs from 4 to 6; with 4, 7, 6 the
            // second branch finds the same edge. Triangles wholly on one side, with no odd index
            // or three, are passed over.
            const int odd = (a & 1) + (b & 1) + (c & 1);
            if (odd != 1) continue;
            if ((a & 1) == 0 && (b & 1) == 0) {
                qgl.qglArrayElement(a);
                qgl.qglArrayElement(b);
            } else if ((a & 1) == 0 && (c & 1) == 0) {
                qgl.qglArrayElement(a);
                qgl.qglArrayElement(c);
            }
        }
        qgl.qglEnd();
    }
}

// The triangle's texture-space directions, false when it has no texture area.
bool TextureVectors(const hxDrawVert& a, const hxDrawVert& b, const hxDrawVert& c, hxVec3& s, hxVec3& t) {
    // Solves e1 = ds1 * s + dt1 * t and e2 = ds2 * s + dt2 * t for s and t. The sign of area
    // matters: with e1 = (2,0,0) mapped to (-1,0) and e2 = (0,2,0) to (0,1), area is -1 and s
    // comes out as (-1,0,0), which is right for a mirrored mapping. When false is returned, s and
    // t are not written.
    const hxVec3 e1 = b.position - a.position, e2 = c.position - a.position;
    const float ds1 = b.texCoords.x - a.texCoords.x, dt1 = b.texCoords.y - a.texCoords.y;
    const float ds2 = c.texCoords.x - a.texCoords.x, dt2 = c.texCoords.y - a.texCoords.y;
    const float area = ds1 * dt2 - ds2 * dt1;
    if (area == 0.0f) return false;
    const float inv = 1.0f / area;
    s = (e1 * dt2 - e2 * dt1) * inv;
    t = (e2 * ds1 - e1 * ds2) * inv;
    s.Normalize();
    t.Normalize();
    return true;
}

}  // namespace

void R_BuildGammaTestImage(uint8_t* rgba) {
    std::fill(rgba, rgba + GAMMA_TEST_BYTES, static_cast<uint8_t>(0));
    for (int band = 0; band < 8; band++) {
        for (int row = 0; row < 64; row++) {
            const int y = band * 64 + row;
            for (int x = 0; x < GAMMA_TEST_SIZE; x++) {
                // Four columns of 128 pixels give solid levels 32, 96, 160 and 224. Below them
                // column 1, for example, becomes a checkerboard of 64 and 127.
                const int c = x / 128;
                int v = c * 64 + 32;
                // The band's last 32 rows dither the column's two ends, which average to its level.
                if (row >= 32) v = ((x ^ y) & 1) != 0 ? c * 64 + 63 : c * 64;
                const auto level = static_cast<uint8_t>(v);
                // The band's bits choose its channels: band 1 is red, band 3 is red and green,
                // band 7 is grey. Band 0 has no bits and stays black until the next loop paints
                // over it.
                Put(rgba, x, y, (band & 1) != 0 ? level : 0, (band & 2) != 0 ? level : 0, (band & 4) != 0 ? level : 0);
            }
        }
    }
    // Must follow the band loop, as it replaces the black band 0 with the greys 64, 96, 144 and
    // 216.
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < GAMMA_TEST_SIZE; x++) {
            const uint8_t v = ClampByte(GreyStep(x / 128));
            Put(rgba, x, y, v, v, v);
        }
    }
}

void R_BuildGammaBiasImage(uint8_t* rgba) {
    for (int band = 0; band < 8; band++) {
        // The bias runs from -40 to 30 in steps of ten and is zero at band 4. Values span 64 - 40
        // = 24 to 216 + 30 = 246, so no step is clipped and the columns remain distinct.
        const int bias = -40 + band * 10;
        for (int row = 0; row < 64; row++) {
            for (int x = 0; x < GAMMA_TEST_SIZE; x++) {
                const uint8_t v = ClampByte(GreyStep(x / 128) + bias);
                Put(rgba, x, band * 64 + row, v, v, v);
            }
        }
    }
}

void RB_TestGamma() {
    // Written as a negated comparison so that a NaN also counts as off.
    if (!(r_testGamma.FloatValue() > 0.0f)) return;
    std::vector<uint8_t> rgba(GAMMA_TEST_BYTES);
    R_BuildGammaTestImage(rgba.data());
    DrawTestPattern(rgba);
}

void RB_TestGammaBias() {
    if (!(r_testGammaBias.FloatValue() > 0.0f)) return;
    std::vector<uint8_t> rgba(GAMMA_TEST_BYTES);
    R_BuildGammaBiasImage(rgba.data());
    // The vector may go out of scope right after this, because glDrawPixels has consumed client
    // memory by the time it returns.
    DrawTestPattern(rgba);
}

void RB_ShowLights() {
    const int mode = r_showLights.IntegerValue();
    const hxViewDef* view = backEnd.viewDef;
    if (mode == 0 || view == nullptr) return;
    RB_SetWorldSpace();
    RB_BindNullTexture();
    qgl.qglDisable(GL_STENCIL_TEST);
    // Two-sided drawing keeps a volume visible when the viewer stands inside it and sees its back
    // faces.
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    qgl.qglDisable(GL_DEPTH_TEST);
    Common()->Printf("volumes: ");
    int count = 0;
    for (const hxViewLight* light = view->viewLights; light != nullptr; light = light->next) {
        count++;
        LightVolume(light, mode);
        // Brackets mark lights the viewer is inside, and -1 stands for a light without a
        // definition. Two lights might print as "volumes: 3 [7]  = 2 total". The count includes
        // lights that have no volume to draw.
        Common()->Printf(light->viewInsideLight ? "[%i] " : "%i ", LightIndex(light));
    }
    Common()->Printf(" = %i total\n", count);
    DebugEnd();
}

void RB_ShowLightPortals() {
    const hxViewDef* view = backEnd.viewDef;
    if (!r_showLightPortals.BoolValue() || view == nullptr) return;
    RB_SetWorldSpace();
    RB_BindNullTexture();
    qgl.qglDisable(GL_STENCIL_TEST);
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    for (const hxViewLight* light = view->viewLights; light != nullptr; light = light->next) {
        // A light referenced by one area or none is left out, so what remains are lights that
        // reach across areas. They get both fill and outline through mode 3.
        if (light->lightDef == nullptr || light->lightDef->numAreaReferences <= 1) continue;
        LightVolume(light, 3);
    }
    DebugEnd();
}

void RB_ShowSilhouette(hxDrawSurf* const* surfs, int count) {
    const hxViewDef* view = backEnd.viewDef;
    if (!r_showSilhouette.BoolValue() || view == nullptr) return;
    RB_BindNullTexture();
    GL_DisableCurrentTexCoordArray();
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglColor3f(0.0f, 0.0f, 0.0f);
    GL_State(GS_POLYMODE_LINE);
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    // Without the depth test the black wireframe shows hidden surfaces too.
    qgl.qglDisable(GL_DEPTH_TEST);
    RB_ForEachDrawSurf(surfs, count, [](const hxDrawSurf* surf) { RB_DrawTriSurface(surf->geo); });
    RB_SetWorldSpace();
    qgl.qglColor3f(0.5f, 0.0f, 0.0f);
    // Additive blending makes repeated edges brighter: an edge drawn once is half red, and one
    // drawn by two shadow surfaces adds up to full red.
    GL_State(GS_SRC_ONE | GS_DST_ONE);
    for (const hxViewLight* light = view->viewLights; light != nullptr; light = light->next) {
        SilhouetteEdges(light->globalShadows);
        SilhouetteEdges(light->localShadows);
    }
    DebugEnd();
}

void RB_ShowTextureVectors(hxDrawSurf* const* surfs, int count) {
    // The variable is the line length in model units as well as the switch; a negative value draws
    // the vectors backwards.
    const float length = r_showTextureVectors.FloatValue();
    if (length == 0.0f) return;
    RB_BindNullTexture();
    GL_DisableCurrentTexCoordArray();
    GL_State(0);
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        const hxTriangleSurface* tri = surf->geo;
        const hxDrawVert* verts = VertsOf(tri);
        // The vertex test comes first because it also covers a null tri.
        if (verts == nullptr || tri->triPlanes == nullptr || tri->indexes == nullptr) continue;
        RB_SetSurfaceSpace(surf);
        qgl.qglBegin(GL_LINES);
        for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
            const int a = tri->indexes[j], b = tri->indexes[j + 1], c = tri->indexes[j + 2];
            if (!IndexesFit(tri, a, b, c)) continue;
            hxVec3 s, t;
            if (!TextureVectors(verts[a], verts[b], verts[c], s, t)) continue;
            // There is one plane per triangle, hence j / 3. Its normal lifts the start of the
            // lines by 0.1 so that they do not lie in the surface and flicker against it.
            const hxPlane& plane = tri->triPlanes[j / 3];
            const hxVec3 centre =
                (verts[a].position + verts[b].position + verts[c].position) * (1.0f / 3.0f) + plane.Normal() * 0.1f;
            qgl.qglColor3f(1.0f, 0.0f, 0.0f);
            Line(centre, centre + s * length);
            qgl.qglColor3f(0.0f, 1.0f, 0.0f);
            Line(centre, centre + t * length);
        }
        qgl.qglEnd();
    }
    DebugEnd();
}

void RB_ShowDominantTris(hxDrawSurf* const* surfs, int count) {
    if (!r_showDominantTri.BoolValue()) return;
    RB_BindNullTexture();
    GL_DisableCurrentTexCoordArray();
    GL_State(0);
    qgl.qglPolygonOffset(-1.0f, -2.0f);
    qgl.qglEnable(GL_POLYGON_OFFSET_LINE);
    qgl.qglColor3f(1.0f, 1.0f, 0.0f);
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        const hxTriangleSurface* tri = surf->geo;
        const hxDrawVert* verts = VertsOf(tri);
        if (verts == nullptr || tri->dominantTris == nullptr) continue;
        RB_SetSurfaceSpace(surf);
        qgl.qglBegin(GL_LINES);
        for (int v = 0; v < tri->numVerts; v++) {
            // One entry per vertex names the two other corners of its dominant triangle. The line
            // from that triangle's centre to the vertex shows which triangle was picked for it.
            const hxDominantTri& dom = tri->dominantTris[v];
            if (!IndexesFit(tri, v, dom.cornerB, dom.cornerC)) continue;
            const hxVec3 centre =
                (verts[v].position + verts[dom.cornerB].position + verts[dom.cornerC].position) * (1.0f / 3.0f);
            Line(centre, verts[v].position);
        }
        qgl.qglEnd();
    }
    // DebugEnd does not touch polygon offset, so it is switched off here.
    qgl.qglDisable(GL_POLYGON_OFFSET_LINE);
    DebugEnd();
}

void RB_ShowUnsmoothedTangents(hxDrawSurf* const* surfs, int count) {
    if (!r_showUnsmoothedTangents.BoolValue()) return;
    RB_BindNullTexture();
    GL_DisableCurrentTexCoordArray();
    qgl.qglDisable(GL_STENCIL_TEST);
    qgl.qglColor4f(0.0f, 1.0f, 0.0f, 0.5f);
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA);
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        // The material alone decides: the tool tints surfaces flagged for unsmoothed tangents and
        // does not look at the tangents themselves.
        if (surf->material == nullptr || !surf->material->UnsmoothedTangents()) continue;
        const hxTriangleSurface* tri = surf->geo;
        const hxDrawVert* verts = VertsOf(tri);
        if (verts == nullptr || tri->indexes == nullptr) continue;
        RB_SetSurfaceSpace(surf);
        qgl.qglBegin(GL_TRIANGLES);
        for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
            const int a = tri->indexes[j], b = tri->indexes[j + 1], c = tri->indexes[j + 2];
            if (!IndexesFit(tri, a, b, c)) continue;
            for (int k : {a, b, c}) qgl.qglVertex3f(verts[k].position.x, verts[k].position.y, verts[k].position.z);
        }
        qgl.qglEnd();
    }
    DebugEnd();
}
