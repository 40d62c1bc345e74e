// The light loop: per light the stencil buffer is cleared (only when it has shadows), shadow
// volumes mark the shadowed pixels, and lit surfaces add their light where the stencil stayed at
// the clear value. Blend and fog lights modulate or blend the finished interactions afterwards.
#include "renderer/backend/LightLoop.h"

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/DrawSkinned.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <cstdint>
#include <cstring>

// Walks the view's lights and adds each one's light through a callback that the draw path
// supplies, then lays fog and blend lights over the result in a second walk. The current light and
// the last drawn space travel in backEnd, because the per-surface functions are handed to a chain
// walker and get nothing but a surface. Stencil state links the steps: the shadow step counts
// around 128 and leaves a comparison under which the lit surfaces are then drawn. The fog pass
// likewise fills a shared array of planes before the surfaces that read it are drawn.
extern hxCVar r_useScissor, r_useShadowVertexProgram, r_skipTranslucent, r_shadows, r_showShadows,
    r_shadowPolygonFactor, r_shadowPolygonOffset, r_useDepthBoundsTest, r_useExternalShadows, r_useTwoSidedStencil,
    r_showOverDraw, r_skipBlendLights;

namespace {

constexpr int CAP_INFINITE = 0x40;
constexpr int SHADOW_STRIDE = 16;

// The fog planes of the light being drawn: two for the distance image, two for the entry image.
float fogPlanes[4][4];

// A null register array or a negative index reads as 1, so a stage without a condition counts as
// switched on and a missing colour component as full strength. A condition register holding 0
// makes RB_BlendLightPass skip the stage.
float Reg(const float* registers, int index) { return registers != nullptr && index >= 0 ? registers[index] : 1.0f; }

void Bind(hxImage* image) {
    if (image != nullptr) image->BindTexture();
}
hxImage* Named(hxImage* (hxImageManager::*which)()) { return imageManager != nullptr ? (imageManager->*which)() : nullptr; }

bool HasInteractions(const hxViewLight* light) {
    return light->localInteractions != nullptr || light->globalInteractions != nullptr ||
           light->translucentInteractions != nullptr;
}

bool SpecialLight(const hxViewLight* light) {
    return light->lightShader != nullptr && (light->lightShader->IsFogLight() || light->lightShader->IsBlendLight());
}

const float* ModelMatrixOf(const hxViewEntity* space) {
    return space != nullptr ? space->modelMatrix : backEnd.viewDef->worldSpace.modelMatrix;
}

// GL evaluates object planes on the untransformed vertices, so a plane given in world space has to
// be brought into the surface's model space first, or a moved model would get the coordinates of
// another place.
void PlaneToModel(const float* modelMatrix, const float in[4], float out[4]) {
    hxPlane model;
    R_WorldPlaneToModel(modelMatrix, hxPlane(in[0], in[1], in[2], in[3]), model);
    out[0] = model.a;
    out[1] = model.b;
    out[2] = model.c;
    out[3] = model.d;
}

void ShadowVertexProgram(bool on) {
    if (on) {
        qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
        qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 5);
    } else {
        qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
    }
}

// Stencil operations for one face of a volume: external volumes count depth passes (z-pass),
// the others depth failures (z-fail).
struct hxFaceOps {
    GLenum fail, zfail, zpass;
};
// GL's back faces are the engine's front faces (it winds them clockwise): they count up on a
// depth pass of an external volume and down on a depth failure of the others.
hxFaceOps BackFaceOps(bool external) {
    // Traced for a surface inside a volume, starting from 128: with z-pass the near face passes
    // depth and counts to 129, and the far face fails and changes nothing. With z-fail the near
    // face passes and changes nothing, and the far face fails and counts to 129 through
    // FrontFaceOps. A surface in front of the volume makes both faces fail, so with z-fail the -1
    // and +1 cancel.
    return external ? hxFaceOps{GL_KEEP, GL_KEEP, static_cast<GLenum>(tr_stencilIncr)}
                    : hxFaceOps{GL_KEEP, static_cast<GLenum>(tr_stencilDecr), GL_KEEP};
}
hxFaceOps FrontFaceOps(bool external) {
    return external ? hxFaceOps{GL_KEEP, GL_KEEP, static_cast<GLenum>(tr_stencilDecr)}
                    : hxFaceOps{GL_KEEP, static_cast<GLenum>(tr_stencilIncr), GL_KEEP};
}

// Picks a colour for the debug views. With r_showShadows 3 it tells the counting method, green for
// z-pass and red for z-fail; otherwise it tells which index count was chosen, in red tones when
// CAP_INFINITE is set and in green tones when not. With an overBright of 2 the strong channel is
// 0.5 and a weak one 0.05.
void VisibleVolumeColour(const hxTriangleSurface* tri, int numIndexes, bool external) {
    const float k = 1.0f / backEnd.overBright;
    const bool infinite = (tri->capPlaneBits & CAP_INFINITE) != 0;
    if (r_showShadows.IntegerValue() == 3) {
        if (external) qgl.qglColor3f(0.1f * k, k, 0.1f * k);
        else qgl.qglColor3f(k, 0.1f * k, 0.1f * k);
    } else if (infinite) {
        if (numIndexes == tri->numIndexes) qgl.qglColor3f(k, 0.1f * k, 0.1f * k);
        else qgl.qglColor3f(k, 0.4f * k, 0.1f * k);
    } else if (numIndexes == tri->numIndexes) {
        qgl.qglColor3f(0.1f * k, k, 0.1f * k);
    } else if (numIndexes == tri->numIndexesNoFrontCaps) {
        qgl.qglColor3f(0.1f * k, k, 0.6f * k);
    } else {
        qgl.qglColor3f(0.6f * k, k, 0.1f * k);
    }
}

}  // namespace

// Makes the distance coordinate reach 1 at a depth of alpha, once T_FogLightSurface has added 0.5.
// An alpha of 1000 gives -0.0005, and a point at eye-space z -1000 gets 0.5 + 0.5 = 1. An alpha of
// 1 or less takes the default, which reaches 1 at z -500, and this also keeps zero out of the
// division.
float RB_FogDistanceFactor(float alpha) { return alpha <= 1.0f ? FOG_DEFAULT_FACTOR : -0.5f / alpha; }

void RB_DrawLightsForPath(int path) {
    switch (path) {
        case DRAW_PATH_ARB: RB_ARB_DrawAllLights(); break;
        case DRAW_PATH_NV10: RB_NV10_DrawAllLights(); break;
        case DRAW_PATH_NV20: RB_NV20_DrawAllLights(); break;
        case DRAW_PATH_R200: RB_R200_DrawAllLights(); break;
        case DRAW_PATH_ARB2: RB_ARB2_DrawAllLights(); break;
        default: break;
    }
}

void RB_DrawLightLoop(const hxLightLoopPath& path, hxInteractionListFunction drawInteractions) {
    const hxViewDef* view = backEnd.viewDef;
    if (path.enableStencilFirst) qgl.qglEnable(GL_STENCIL_TEST);
    if (path.arb2Arrays) {
        GL_SelectTexture(0);
        GL_DisableArrays(GA_TEXCOORD0);
    }
    const bool shadowProgram = path.shadowVertexProgram && r_useShadowVertexProgram.BoolValue() &&
                               glConfig.ARBVertexProgramAvailable;
    for (const hxViewLight* light = view->viewLights; light != nullptr; light = light->next) {
        backEnd.vLight = light;
        if (SpecialLight(light)) continue;
        if (path.skipLightsWithoutInteractions && !HasInteractions(light)) continue;
        if (light->globalShadows != nullptr || light->localShadows != nullptr) {
            backEnd.currentScissor = light->scissor;
            if (R_UseScissor()) {
                const hxPixelRect& vp = view->viewport;
                const hxPixelRect& r = light->scissor;
                // Both rectangles are inclusive, hence the + 1: a light scissor from 10 to 109 is
                // 100 pixels wide, and in a viewport starting at 50 its box begins at 60. glClear
                // obeys the scissor box, so setting it first confines the clear to this light's
                // rectangle.
                qgl.qglScissor(vp.x1 + r.x1, vp.y1 + r.y1, r.x2 + 1 - r.x1, r.y2 + 1 - r.y1);
            }
            qgl.qglClear(GL_STENCIL_BUFFER_BIT);
        } else {
            // Without shadows the stencil keeps the clear value: interactions pass everywhere.
            qgl.qglStencilFunc(GL_ALWAYS, 128, 255);
        }
        backEnd.depthFunc = GS_DEPTHFUNC_EQUAL;
        if (shadowProgram) ShadowVertexProgram(true);
        // The order gives the two chains different shadows. Local interactions are drawn while
        // only the global volumes are counted; the local volumes are then added without a clear in
        // between, so global interactions are shadowed by both. A clear between the batches would
        // lose the global shadows.
        RB_StencilShadowVolumes(light->globalShadows);
        drawInteractions(light->localInteractions);
        if (shadowProgram) ShadowVertexProgram(true);
        RB_StencilShadowVolumes(light->localShadows);
        drawInteractions(light->globalInteractions);
        if (shadowProgram) ShadowVertexProgram(false);
        if (!r_skipTranslucent.BoolValue()) {
            // Translucent surfaces ignore the shadow counts, and a depthFunc of 0 drops the demand
            // for equal depth, which would reject a surface whose depth was not written
            // beforehand.
            qgl.qglStencilFunc(GL_ALWAYS, 128, 255);
            backEnd.depthFunc = 0;
            drawInteractions(light->translucentInteractions);
            if (path.depthEqualAfterTranslucent) backEnd.depthFunc = GS_DEPTHFUNC_EQUAL;
        }
    }
    if (path.arb2Arrays) {
        qgl.qglStencilFunc(GL_ALWAYS, 128, 255);
        GL_SelectTexture(0);
        GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
    }
}

void RB_StencilShadowVolumes(const hxDrawSurf* chain) {
    // An empty chain must leave all state alone: for a light without shadows the loop has just set
    // GL_ALWAYS, and the interactions that follow depend on it.
    if (r_shadows.IntegerValue() == 0 || chain == nullptr) return;
    RB_BindNullTexture();
    GL_SetArrayState(GA_VERTEX);
    const int show = r_showShadows.IntegerValue();
    // Normally the volumes touch nothing but stencil, since a depth write would spoil the depth
    // comparison of the surfaces lit afterwards. A value of 2 adds the volumes to the picture, and
    // other non-zero values draw them as lines regardless of depth.
    if (show == 0) {
        GL_State(GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF | GS_ALPHA_OFF);
    } else if (show == 2) {
        GL_State(GS_SRC_ONE | GS_DST_ONE | GS_DEPTHMASK_OFF);
    } else {
        GL_State(GS_POLYMODE_LINE | GS_DEPTHFUNC_ALWAYS);
    }
    const float factor = r_shadowPolygonFactor.FloatValue();
    const float offset = r_shadowPolygonOffset.FloatValue();
    const bool offsetOn = factor != 0.0f || offset != 0.0f;
    if (offsetOn) {
        qgl.qglPolygonOffset(factor, -offset);
        qgl.qglEnable(GL_POLYGON_OFFSET_FILL);
    }
    // The stencil test has to pass everywhere here, because the depth-fail and depth-pass
    // operations that do the counting are reached only after it.
    qgl.qglStencilFunc(GL_ALWAYS, 1, 255);
    const bool bounds = glConfig.depthBoundsTestAvailable && r_useDepthBoundsTest.BoolValue();
    if (bounds) qgl.qglEnable(GL_DEPTH_BOUNDS_TEST_EXT);
    RB_ForEachDrawSurfInChain(chain, RB_T_StencilShadowVolume);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
    if (offsetOn) qgl.qglDisable(GL_POLYGON_OFFSET_FILL);
    if (bounds) qgl.qglDisable(GL_DEPTH_BOUNDS_TEST_EXT);
    GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
    // From here on surfaces are lit where 128 >= stencil: a pixel still at 128 passes and one
    // counted up to 129 is rejected. The operations return to GL_KEEP so that drawing light does
    // not disturb the counts on which the second batch of volumes builds.
    qgl.qglStencilFunc(GL_GEQUAL, 128, 255);
    qgl.qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void RB_T_StencilShadowVolume(const hxDrawSurf* surf) {
    const hxTriangleSurface* tri = surf->geo;
    const hxViewLight* light = backEnd.vLight;
    if (tri == nullptr || light == nullptr) return;
    // Skinned shadow volumes are posed and extruded by their own programs from the mesh's buffers.
    const bool skinned = tri->meshSource != nullptr;
    if (skinned && !RB_ARB2_CanDrawSkinned(surf, SKINNED_SHADOW)) return;
    // The light origin is sent again only when the space differs from the last one, so
    // currentSpace may be updated only after this function has run; updated earlier, it would
    // leave the origin of the previous model in place.
    if (!skinned && tr.backEndRendererHasVertexPrograms && r_useShadowVertexProgram.BoolValue() &&
        surf->space != backEnd.currentSpace && qgl.qglProgramEnvParameter4fvARB != nullptr) {
        hxVec3 local;
        R_WorldPointToModel(ModelMatrixOf(surf->space), light->globalLightOrigin, local);
        const float origin[4] = {local.x, local.y, local.z, 0.0f};
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 4, origin);
    }
    if (!skinned) {
        if (tri->shadowCache == nullptr) return;
        qgl.qglVertexPointer(4, GL_FLOAT, SHADOW_STRIDE, vertexCache.Position(tri->shadowCache));
    }

    int numIndexes = tri->numIndexes;
    bool external = false;
    // Mode 0 draws the full index list with z-fail, which works wherever the viewer stands. Mode 2
    // leaves out the caps but still counts depth failures. Other values decide per surface, and a
    // viewer outside the shadow gets z-pass without caps, which saves filling them.
    const int mode = r_useExternalShadows.IntegerValue();
    if (mode == 2) {
        numIndexes = tri->numIndexesNoCaps;
    } else if (mode != 0) {
        if ((surf->dsFlags & DSF_VIEW_INSIDE_SHADOW) == 0) {
            numIndexes = tri->numIndexesNoCaps;
            external = true;
        } else if (light->viewInsideLight || (tri->capPlaneBits & CAP_INFINITE) != 0) {
            numIndexes = tri->numIndexes;
        } else {
            // The viewer is inside the shadow but outside the light, and z-pass is still used,
            // with caps added when one is in sight. With viewSeesShadowPlaneBits 0x02 and
            // capPlaneBits 0x06 the shared bit picks numIndexesNoFrontCaps; with 0x01 against 0x06
            // nothing is shared and numIndexesNoCaps is enough.
            external = true;
            numIndexes = (light->viewSeesShadowPlaneBits & tri->capPlaneBits) != 0 ? tri->numIndexesNoFrontCaps
                                                                                : tri->numIndexesNoCaps;
        }
    }
    if (glConfig.depthBoundsTestAvailable && r_useDepthBoundsTest.BoolValue() && qgl.qglDepthBoundsEXT != nullptr) {
        // The depth bounds test looks at the depth already stored in a pixel, not at the
        // fragment's own. Pixels whose stored depth lies outside zmin to zmax are dropped before
        // any stencil work.
        qgl.qglDepthBoundsEXT(surf->scissor.zmin, surf->scissor.zmax);
    }
    if (r_showShadows.IntegerValue() != 0) {
        // The debug views draw the volume without counting, so shadows do not darken anything in
        // these modes. The stencil test is off just for this draw and comes back on for the
        // interactions that follow.
        VisibleVolumeColour(tri, numIndexes, external);
        qgl.qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        qgl.qglDisable(GL_STENCIL_TEST);
        GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
        RB_DrawShadowElements(surf, numIndexes);
        GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
        qgl.qglEnable(GL_STENCIL_TEST);
        return;
    }
    // A mirrored view flips the winding, so the faces swap their operations.
    const bool mirror = backEnd.viewDef->isMirror;
    const hxFaceOps glBack = mirror ? FrontFaceOps(external) : BackFaceOps(external);
    const hxFaceOps glFront = mirror ? BackFaceOps(external) : FrontFaceOps(external);
    if (r_useTwoSidedStencil.BoolValue() && glConfig.twoSidedStencilAvailable && qgl.qglActiveStencilFaceEXT != nullptr) {
        // Both faces are counted in one draw, so culling must be off or half of the count would be
        // lost. Each glStencilOp applies to the face selected just before it, so the calls have to
        // stay in pairs.
        qgl.qglActiveStencilFaceEXT(GL_BACK);
        qgl.qglStencilOp(glBack.fail, glBack.zfail, glBack.zpass);
        qgl.qglActiveStencilFaceEXT(GL_FRONT);
        qgl.qglStencilOp(glFront.fail, glFront.zfail, glFront.zpass);
        qgl.qglEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
        RB_DrawShadowElements(surf, numIndexes);
        GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
        qgl.qglDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    } else if (r_useTwoSidedStencil.BoolValue() && glConfig.atiTwoSidedStencilAvailable &&
               qgl.qglStencilOpSeparateATI != nullptr) {
        qgl.qglStencilOpSeparateATI(GL_BACK, glBack.fail, glBack.zfail, glBack.zpass);
        qgl.qglStencilOpSeparateATI(GL_FRONT, glFront.fail, glFront.zfail, glFront.zpass);
        GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
        RB_DrawShadowElements(surf, numIndexes);
        GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
    } else {
        // Two passes: front-sided culling draws the engine's front faces, back-sided its back faces.
        const hxFaceOps first = external ? hxFaceOps{GL_KEEP, GL_KEEP, static_cast<GLenum>(tr_stencilIncr)}
                                         : hxFaceOps{GL_KEEP, static_cast<GLenum>(tr_stencilDecr), GL_KEEP};
        const hxFaceOps second = external ? hxFaceOps{GL_KEEP, GL_KEEP, static_cast<GLenum>(tr_stencilDecr)}
                                          : hxFaceOps{GL_KEEP, static_cast<GLenum>(tr_stencilIncr), GL_KEEP};
        qgl.qglStencilOp(first.fail, first.zfail, first.zpass);
        GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
        RB_DrawShadowElements(surf, numIndexes);
        qgl.qglStencilOp(second.fail, second.zfail, second.zpass);
        GL_SetFaceCulling(hxMaterial::CT_BACK_SIDED);
        RB_DrawShadowElements(surf, numIndexes);
    }
}

// ---- blend and fog lights ----

namespace {

// Unit 0 takes the first three light planes as S, T and Q, and GL's division by Q projects the
// image from the light. Unit 1 takes the fourth plane as S, which runs across the falloff image.
void T_BlendLightSurface(const hxDrawSurf* surf) {
    const hxViewLight* light = backEnd.vLight;
    const hxTriangleSurface* tri = surf->geo;
    if (tri == nullptr) return;
    if (surf->space != backEnd.currentSpace) {
        float planes[4][4];
        for (int i = 0; i < 4; i++) {
            const hxPlane& p = light->lightProject[i];
            const float world[4] = {p.a, p.b, p.c, p.d};
            PlaneToModel(ModelMatrixOf(surf->space), world, planes[i]);
        }
        GL_SelectTexture(0);
        qgl.qglTexGenfv(GL_S, GL_OBJECT_PLANE, planes[0]);
        qgl.qglTexGenfv(GL_T, GL_OBJECT_PLANE, planes[1]);
        qgl.qglTexGenfv(GL_Q, GL_OBJECT_PLANE, planes[2]);
        GL_SelectTexture(1);
        qgl.qglTexGenfv(GL_S, GL_OBJECT_PLANE, planes[3]);
        // Unit 0 must be selected on the way out: RB_BlendLightPass resets the texture matrix
        // after the chains, and that acts on whichever unit is selected.
        GL_SelectTexture(0);
    }
    if (tri->ambientCache != nullptr) {
        qgl.qglVertexPointer(3, GL_FLOAT, static_cast<int>(sizeof(hxDrawVert)), vertexCache.Position(tri->ambientCache));
    } else if (tri->shadowCache != nullptr) {
        qgl.qglVertexPointer(3, GL_FLOAT, SHADOW_STRIDE, vertexCache.Position(tri->shadowCache));
    } else {
        return;
    }
    RB_DrawTriangleElements(tri);
}

// Moves the world-space planes that RB_FogLightPass stored for the current light into the
// surface's model space. Unit 0 takes the distance in S; unit 1 takes the surface's position
// against the fog plane in T and the viewer's in S.
void T_FogLightSurface(const hxDrawSurf* surf) {
    const hxTriangleSurface* tri = surf->geo;
    if (tri == nullptr) return;
    // Skinned meshes take the fog program of their skinning format, the planes as rows.
    if (tri->meshSource != nullptr) {
        const float* m = ModelMatrixOf(surf->space);
        float planes[4][4];
        PlaneToModel(m, fogPlanes[0], planes[0]);
        planes[0][3] += 0.5f;
        const float half[4] = {0.0f, 0.0f, 0.0f, 0.5f};
        std::memcpy(planes[1], half, sizeof(half));
        PlaneToModel(m, fogPlanes[2], planes[2]);
        planes[2][3] += FOG_ENTER_COORD;
        PlaneToModel(m, fogPlanes[3], planes[3]);
        RB_ARB2_DrawSkinnedFog(surf, planes);
        return;
    }
    if (surf->space != backEnd.currentSpace) {
        const float* m = ModelMatrixOf(surf->space);
        float p[4];
        GL_SelectTexture(0);
        PlaneToModel(m, fogPlanes[0], p);
        p[3] += 0.5f;
        qgl.qglTexGenfv(GL_S, GL_OBJECT_PLANE, p);
        // This plane has no slope, so T is 0.5 at every vertex and the lookup stays on one row of
        // the image.
        const float half[4] = {0.0f, 0.0f, 0.0f, 0.5f};
        qgl.qglTexGenfv(GL_T, GL_OBJECT_PLANE, half);
        GL_SelectTexture(1);
        PlaneToModel(m, fogPlanes[2], p);
        p[3] += FOG_ENTER_COORD;
        qgl.qglTexGenfv(GL_T, GL_OBJECT_PLANE, p);
        PlaneToModel(m, fogPlanes[3], p);
        qgl.qglTexGenfv(GL_S, GL_OBJECT_PLANE, p);
        GL_SelectTexture(0);
    }
    RB_DrawTriSurface(tri);
}

void GenerateOn(bool s, bool t, bool q, bool on) {
    auto set = [on](GLenum what) { on ? qgl.qglEnable(what) : qgl.qglDisable(what); };
    if (s) set(GL_TEXTURE_GEN_S);
    if (t) set(GL_TEXTURE_GEN_T);
    if (q) set(GL_TEXTURE_GEN_Q);
}

}  // namespace

void RB_FogAndBlendLights() {
    if (r_showOverDraw.BoolValue()) return;
    const hxViewDef* view = backEnd.viewDef;
    qgl.qglDisable(GL_STENCIL_TEST);
    for (const hxViewLight* light = view->viewLights; light != nullptr; light = light->next) {
        backEnd.vLight = light;
        if (light->lightShader == nullptr) continue;
        if (light->lightShader->IsFogLight()) {
            RB_FogLightPass(light->globalInteractions, light->localInteractions);
        } else if (light->lightShader->IsBlendLight()) {
            RB_BlendLightPass(light->globalInteractions, light->localInteractions);
        } else {
            continue;
        }
        qgl.qglDisable(GL_STENCIL_TEST);
    }
    qgl.qglEnable(GL_STENCIL_TEST);
}

void RB_BlendLightPass(const hxDrawSurf* first, const hxDrawSurf* second) {
    const hxViewLight* light = backEnd.vLight;
    if (first == nullptr || r_skipBlendLights.BoolValue()) return;
    GL_SelectTexture(1);
    GL_DisableArrays(GA_TEXCOORD(1));
    GenerateOn(true, false, false, true);
    // Unit 1 generates S but not T, so this fixed T of 0.5 holds for every surface. The coordinate
    // array has to be off, or its values would replace it.
    qgl.qglMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.0f, 0.5f);
    Bind(light->falloffImage);
    GL_SelectTexture(0);
    GL_DisableArrays(GA_TEXCOORD0);
    GenerateOn(true, true, true, true);
    const hxMaterial* material = light->lightShader;
    const float* regs = light->shaderRegisters;
    for (int i = 0; i < material->GetNumStages(); i++) {
        const hxMaterialStage* stage = material->GetStage(i);
        if (Reg(regs, stage->conditionRegister) == 0.0f) continue;
        // The stage's own state bits are kept, while depth writes are off and depth must be equal,
        // so the light falls on surfaces already in the depth buffer.
        GL_State(static_cast<uint32_t>(stage->drawStateBits) | GS_DEPTHMASK_OFF | GS_DEPTHFUNC_EQUAL);
        GL_SelectTexture(0);
        Bind(stage->image);
        if (stage->hasMatrix) RB_LoadStageTextureMatrix(regs, stage);
        for (int k = 0; k < 4; k++) backEnd.lightColor[k] = Reg(regs, stage->colorRegisters[k]);
        qgl.qglColor4fv(backEnd.lightColor);
        RB_ForEachDrawSurfInChain(first, T_BlendLightSurface);
        RB_ForEachDrawSurfInChain(second, T_BlendLightSurface);
        if (stage->hasMatrix) {
            qgl.qglMatrixMode(GL_TEXTURE);
            qgl.qglLoadIdentity();
            qgl.qglMatrixMode(GL_MODELVIEW);
        }
    }
    // Generation goes off on both units, as later coordinate arrays would be ignored while it is
    // on. Unit 0 comes last so that it stays selected.
    GL_SelectTexture(1);
    GenerateOn(true, false, false, false);
    RB_BindNullTexture();
    GL_SelectTexture(0);
    GenerateOn(true, true, true, false);
}

void RB_FogLightPass(const hxDrawSurf* first, const hxDrawSurf* second) {
    const hxViewLight* light = backEnd.vLight;
    const hxViewDef* view = backEnd.viewDef;
    if (light->frustumTris == nullptr || light->frustumTris->ambientCache == nullptr) return;
    hxDrawSurf frustum;
    frustum.geo = light->frustumTris;
    frustum.space = &view->worldSpace;
    frustum.scissor = view->scissor;
    frustum.material = light->lightShader;

    const hxMaterial* material = light->lightShader;
    const float* regs = light->shaderRegisters;
    if (material->GetNumStages() > 0) {
        const hxMaterialStage* stage = material->GetStage(0);
        for (int k = 0; k < 4; k++) backEnd.lightColor[k] = Reg(regs, stage->colorRegisters[k]);
    }
    qgl.qglColor3f(backEnd.lightColor[0], backEnd.lightColor[1], backEnd.lightColor[2]);
    const float a = RB_FogDistanceFactor(backEnd.lightColor[3]);

    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHMASK_OFF | GS_DEPTHFUNC_EQUAL);
    const float* mv = view->worldSpace.modelViewMatrix;
    GL_SelectTexture(0);
    Bind(Named(&hxImageManager::FogImage));
    GL_DisableArrays(GA_TEXCOORD0);
    GenerateOn(true, true, false, true);
    qgl.qglTexCoord2f(0.5f, 0.5f);
    // Entries 2, 6, 10 and 14 of the column-major modelview matrix are the row that yields
    // eye-space z, so this plane applied to a world point gives its eye-space z times a.
    for (int i = 0; i < 4; i++) {
        fogPlanes[0][i] = a * mv[i * 4 + 2];
        fogPlanes[1][i] = a * mv[i * 4 + 0];
    }
    GL_SelectTexture(1);
    Bind(Named(&hxImageManager::FogEnterImage));
    GL_DisableArrays(GA_TEXCOORD(1));
    GenerateOn(true, true, false, true);
    const hxPlane& fog = light->fogPlane;
    fogPlanes[2][0] = FOG_FADE_SCALE * fog.a;
    fogPlanes[2][1] = FOG_FADE_SCALE * fog.b;
    fogPlanes[2][2] = FOG_FADE_SCALE * fog.c;
    fogPlanes[2][3] = FOG_FADE_SCALE * fog.d;
    const hxVec3& eye = view->renderView.viewOrigin;
    // The viewer's scaled distance from the fog plane. With a unit normal, 100 units on the
    // positive side give 0.1, and S on unit 1 becomes 0.6078125 for all surfaces, since the first
    // three entries of that plane are zero.
    const float s = eye.x * fogPlanes[2][0] + eye.y * fogPlanes[2][1] + eye.z * fogPlanes[2][2] + fogPlanes[2][3];
    fogPlanes[3][0] = fogPlanes[3][1] = fogPlanes[3][2] = 0.0f;
    fogPlanes[3][3] = FOG_ENTER_COORD + s;
    qgl.qglMultiTexCoord2fARB(GL_TEXTURE1_ARB, FOG_ENTER_COORD + s, FOG_ENTER_COORD);
    GL_SelectTexture(0);

    RB_ForEachDrawSurfInChain(first, T_FogLightSurface);
    RB_ForEachDrawSurfInChain(second, T_FogLightSurface);
    // The light volume's own back faces fog what lies beyond the lit surfaces.
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHMASK_OFF);
    GL_SetFaceCulling(hxMaterial::CT_BACK_SIDED);
    // The chains may have ended in any space, so clearing currentSpace makes T_FogLightSurface
    // load the planes for world space. The frustum's space is recorded afterwards, so that later
    // comparisons match what was loaded.
    backEnd.currentSpace = nullptr;
    const bool hacked = RB_EnterSurfaceSpace(&frustum);
    T_FogLightSurface(&frustum);
    if (hacked) RB_RestoreDepthRange();
    backEnd.currentSpace = frustum.space;
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);

    GL_SelectTexture(1);
    GenerateOn(true, true, false, false);
    RB_BindNullTexture();
    GL_SelectTexture(0);
    GenerateOn(true, true, false, false);
}
