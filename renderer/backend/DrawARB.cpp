// The ARB path: interactions through texture-environment combiners on two or three units. The
// falloff (and the bump term where dot3 and cube maps exist) goes into destination alpha, then
// the diffuse colour times the projected light is added, scaled by it. No specular term.
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndStages.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/InteractionVectors.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <cstddef>
#include <cstdint>

// Draws a light's surfaces with fixed-function texturing. The list function picks a two- or
// three-unit callback once per chain, and RB_BuildSurfaceInteractions is given it for each
// surface. Both callbacks build on the same bump and colour helpers and pass their result along in
// destination alpha: the first pass overwrites it and the last reads it, so the order is fixed.
// The helpers change the selected texture unit's state, so each cleanup has to run on the unit
// that was set up.
extern hxCVar r_useTripleTextureARB;

namespace {

// Positions are read at offset 0, so the position has to stay the first member of hxDrawVert.
constexpr int STRIDE = static_cast<int>(sizeof(hxDrawVert));
// Only destination alpha is written.
constexpr uint32_t ALPHA_PASS = GS_SRC_ONE | GS_DST_ZERO | GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF;
// Colour += incoming x destination alpha.
constexpr uint32_t COLOR_PASS = GS_SRC_DST_ALPHA | GS_DST_ONE | GS_DEPTHMASK_OFF | GS_ALPHA_OFF;

void Bind(hxImage* image) {
    if (image != nullptr) image->BindTexture();
}

// Null without an image manager; Bind then leaves the unit's earlier texture in place.
hxImage* Builtin(hxImage* (hxImageManager::*which)()) {
    return imageManager != nullptr ? (imageManager->*which)() : nullptr;
}

uintptr_t VertexBase(const hxTriangleSurface* tri) {
    return reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
}

const void* At(uintptr_t base, size_t offset) { return reinterpret_cast<const void*>(base + offset); }

// Object planes are evaluated on the untransformed vertex, so the light planes must already be in
// the surface's own space.
void PlaneGen(GLenum coord, const hxVec4& plane) {
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    qgl.qglTexGenfv(coord, GL_OBJECT_PLANE, p);
}

// S from the falloff plane, T and Q constant, so the falloff image's middle row is read.
void FalloffGen(const hxDrawInteraction* din) {
    qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    qgl.qglTexGenf(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    PlaneGen(GL_S, din->lightProjection[3]);
    PlaneGen(GL_T, hxVec4(0.0f, 0.0f, 0.0f, 0.5f));
    PlaneGen(GL_Q, hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    qgl.qglEnable(GL_TEXTURE_GEN_S);
    qgl.qglEnable(GL_TEXTURE_GEN_T);
    qgl.qglEnable(GL_TEXTURE_GEN_Q);
}

// Q comes from a light plane here, and the lookup divides S and T by it: S = 2, T = 1, Q = 4 reads
// the image at (0.5, 0.25).
void ProjectionGen(const hxDrawInteraction* din) {
    qgl.qglTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    qgl.qglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    qgl.qglTexGenf(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    PlaneGen(GL_S, din->lightProjection[0]);
    PlaneGen(GL_T, din->lightProjection[1]);
    PlaneGen(GL_Q, din->lightProjection[2]);
    qgl.qglEnable(GL_TEXTURE_GEN_S);
    qgl.qglEnable(GL_TEXTURE_GEN_T);
    qgl.qglEnable(GL_TEXTURE_GEN_Q);
}

// Affects the selected unit only. Generation left on would replace the texture coordinates of
// later draws on that unit.
void GenOff() {
    qgl.qglDisable(GL_TEXTURE_GEN_S);
    qgl.qglDisable(GL_TEXTURE_GEN_T);
    qgl.qglDisable(GL_TEXTURE_GEN_Q);
}

bool AmbientLight() {
    const hxViewLight* light = backEnd.vLight;
    return light != nullptr && light->lightShader != nullptr && light->lightShader->IsAmbientLight();
}

// Alpha x= dot3(bump, light vector) on units 0 and 1; the caller sets the GL state.
void BumpPass(const hxDrawInteraction* din) {
    const hxTriangleSurface* tri = din->surf->geo;
    GL_SelectTexture(0);
    GL_EnableArrays(GA_TEXCOORD0);
    Bind(din->bumpImage);
    GL_SelectTexture(1);
    Bind(AmbientLight() ? Builtin(&hxImageManager::AmbientNormalImage) : Builtin(&hxImageManager::NormalCubeMapImage));
    if (tri->lightCache != nullptr) {
        qgl.qglTexCoordPointer(3, GL_FLOAT, 12, vertexCache.Position(tri->lightCache));
    } else {
        // No lighting cache from the front end: the light vectors are made here.
        const hxVec3 origin(din->localLightOrigin.x, din->localLightOrigin.y, din->localLightOrigin.z);
        RB_ClientTexCoordPointer(3, 12, RB_CreateLightVectors(tri, origin));
    }
    GL_EnableArrays(GA_TEXCOORD(1));
    GL_TexEnv(GL_COMBINE_ARB);
    // Combines this unit's cube map texel with unit 0's bump texel. The RGBA form also puts the
    // result in alpha, the one channel the callers leave writable. Dot3 expands its inputs from
    // 0..1 to -1..1, so two texels of (0.5, 0.5, 1) give 4 x 0.25 = 1.
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGBA_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1);
    qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
    RB_DrawTriangleElements(tri);
    // BeginColorPass sets no mode on unit 1 and relies on modulate to multiply the projected light
    // into unit 0's result.
    GL_TexEnv(GL_MODULATE);
    RB_BindNullTexture();
    GL_DisableArrays(GA_TEXCOORD(1));
    GL_SelectTexture(0);
}

// Unit 0 the diffuse image (with the vertex colour when asked), unit 1 the projected light.
void BeginColorPass(const hxDrawInteraction* din) {
    const uintptr_t base = VertexBase(din->surf->geo);
    GL_SelectTexture(0);
    GL_EnableArrays(GA_TEXCOORD0);
    qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, texCoords)));
    // 0 takes the constant diffuse colour, 2 the inverted vertex colour, and other values the
    // vertex colour through the unit's standing modulate mode. With 2, a vertex byte of 51 is 0.2,
    // the operand gives 0.8, and a texel of 0.5 becomes 0.4.
    if (din->vertexColor != 0) {
        qgl.qglColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, At(base, offsetof(hxDrawVert, color)));
        GL_EnableArrays(GA_COLOR);
        if (din->vertexColor == 2) {
            GL_TexEnv(GL_COMBINE_ARB);
            qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
            qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
            qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
            qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
            qgl.qglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_ONE_MINUS_SRC_COLOR);
        }
    } else {
        qgl.qglColor4f(din->diffuseColor.x, din->diffuseColor.y, din->diffuseColor.z, din->diffuseColor.w);
    }
    Bind(din->diffuseImage);
    GL_SelectTexture(1);
    GL_DisableArrays(GA_TEXCOORD(1));
    ProjectionGen(din);
    Bind(din->lightImage);
}

// Cleans up units 1 and 0 only, so a third unit must be finished first. Without the reset to
// modulate, the inverting combine would carry over into the next interaction.
void EndColorPass(const hxDrawInteraction* din) {
    GL_SelectTexture(1);
    GenOff();
    RB_BindNullTexture();
    GL_SelectTexture(0);
    if (din->vertexColor != 0) {
        GL_DisableArrays(GA_COLOR);
        GL_TexEnv(GL_MODULATE);
    }
}

void PrepareSurface(const hxDrawInteraction* din) {
    const hxMaterial* material = din->surf->material;
    const uintptr_t base = VertexBase(din->surf->geo);
    qgl.qglVertexPointer(3, GL_FLOAT, STRIDE, At(base, 0));
    qgl.qglTexCoordPointer(2, GL_FLOAT, STRIDE, At(base, offsetof(hxDrawVert, texCoords)));
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), true);
    // White keeps the falloff unscaled in the first modulated pass; otherwise the previous
    // interaction's diffuse colour would still apply.
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
}

void EndSurface(const hxDrawInteraction* din) {
    const hxMaterial* material = din->surf->material;
    GL_MaterialPolygonOffset(material->GetMaterialFlags(), material->GetPolygonOffset(), false);
}

// Tests what the passes dereference, before any state is changed. A missing lightCache is allowed,
// since BumpPass then makes the vectors itself.
bool Drawable(const hxDrawInteraction* din) {
    return din != nullptr && din->surf != nullptr && din->surf->geo != nullptr && din->surf->material != nullptr &&
           din->surf->geo->ambientCache != nullptr;
}

}  // namespace

void RB_ARB_T_TwoUnitInteraction(const hxDrawInteraction* din) {
    if (!Drawable(din)) return;
    PrepareSurface(din);
    const hxTriangleSurface* tri = din->surf->geo;

    // 1: destination alpha = falloff.
    GL_State(ALPHA_PASS | backEnd.depthFunc);
    GL_SelectTexture(0);
    GL_DisableArrays(GA_TEXCOORD0);
    FalloffGen(din);
    qgl.qglTexCoord2f(0.0f, 0.5f);
    Bind(din->lightFalloffImage);
    RB_DrawTriangleElements(tri);
    // Unit 0 goes back to the vertexes' own texture coordinates in the next passes, so generation
    // has to end here.
    GenOff();

    // 2: destination alpha x= the bump term, where the card can compute it.
    if (glConfig.cubeMapAvailable && glConfig.envDot3Available) {
        // Incoming alpha is multiplied by the stored one: falloff 0.8 and bump 0.5 leave 0.4. When
        // the pass is skipped alpha stays 0.8, and the surface is lit without relief.
        GL_State(GS_SRC_DST_ALPHA | GS_DST_ZERO | GS_DEPTHMASK_OFF | GS_RED_OFF | GS_GREEN_OFF | GS_BLUE_OFF |
                 backEnd.depthFunc);
        BumpPass(din);
    }

    // 3: colour += diffuse x projected light x destination alpha.
    GL_State(COLOR_PASS | backEnd.depthFunc);
    BeginColorPass(din);
    RB_DrawTriangleElements(tri);
    EndColorPass(din);
    EndSurface(din);
}

// Reaches the same product in two draws: alpha holds the bump term alone and the falloff joins the
// colour pass as a third texture. With bump 0.5, falloff 0.8 and diffuse times light 0.6, the
// colour grows by 0.6 x 0.8 x 0.5 = 0.24.
void RB_ARB_T_ThreeUnitInteraction(const hxDrawInteraction* din) {
    if (!Drawable(din)) return;
    PrepareSurface(din);
    const hxTriangleSurface* tri = din->surf->geo;

    GL_State(ALPHA_PASS | backEnd.depthFunc);
    BumpPass(din);

    GL_State(COLOR_PASS | backEnd.depthFunc);
    BeginColorPass(din);
    GL_SelectTexture(2);
    GL_DisableArrays(GA_TEXCOORD(2));
    FalloffGen(din);
    Bind(din->lightFalloffImage);
    RB_DrawTriangleElements(tri);
    // Has to run while unit 2 is still selected, because EndColorPass moves on to unit 1.
    GenOff();
    RB_BindNullTexture();
    EndColorPass(din);
    EndSurface(din);
}

void RB_ARB_DrawInteractionList(const hxDrawSurf* chain) {
    if (chain == nullptr) return;
    backEnd.currentSpace = nullptr;
    const bool three = r_useTripleTextureARB.BoolValue() && glConfig.maxTextureUnits >= 3;
    for (const hxDrawSurf* surf = chain; surf != nullptr; surf = surf->nextOnLight) {
        if (surf->geo == nullptr || surf->geo->meshSource != nullptr) continue;
        const bool hacked = RB_EnterSurfaceSpace(surf);
        backEnd.currentSpace = surf->space;
        RB_BuildSurfaceInteractions(surf, three ? RB_ARB_T_ThreeUnitInteraction : RB_ARB_T_TwoUnitInteraction);
        if (hacked) RB_RestoreDepthRange();
    }
    // The interactions switch arrays and units as they go, so the list ends by setting a known
    // state.
    GL_SelectTexture(0);
    GL_SetArrayState(GA_VERTEX | GA_TEXCOORD0);
}

void RB_ARB_DrawAllLights() {
    static const hxLightLoopPath arb{true, false, false, false, false};
    RB_DrawLightLoop(arb, RB_ARB_DrawInteractionList);
}
