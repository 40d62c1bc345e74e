// Debug tools about single surfaces: hit-material images in place of textures, the material and
// model of the surface under the crosshair, and the vectors of the triangle under it.
#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/decl/DeclMatType.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderWorld.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/ViewDef.h"
#include "sys/QGL.h"

#include <cstdio>

extern hxCVar r_showHitImages, r_showSurfaceInfo, r_showTriangleTangents, r_debugLineDepthTest;

namespace {

constexpr float TANGENT_TRACE_LENGTH = 4000.0f;

// The nearest hit of a world segment on the given draw surfaces, in the hit surface's space.
struct hxSurfaceHit {
    const hxDrawSurf* surf = nullptr;
    hxLocalTrace trace;
};

hxSurfaceHit NearestSurfaceHit(hxDrawSurf* const* surfs, int count, const hxVec3& start, const hxVec3& end) {
    hxSurfaceHit best;
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        const hxTriangleSurface* tri = surf != nullptr ? surf->geo : nullptr;
        if (tri == nullptr || tri->verts == nullptr || tri->indexes == nullptr || surf->space == nullptr) continue;
        hxVec3 localStart, localEnd;
        R_WorldPointToModel(surf->space->modelMatrix, start, localStart);
        R_WorldPointToModel(surf->space->modelMatrix, end, localEnd);
        if (!tri->bounds.LineIntersection(localStart, localEnd)) continue;
        // The trace may build the surface's missing triangle planes; nothing else of it changes.
        const hxLocalTrace hit =
            R_LocalSurfaceTrace(localStart, localEnd, 0.0f, const_cast<hxTriangleSurface*>(tri), surf->material);
        if (hit.fraction < best.trace.fraction) {
            best.surf = surf;
            best.trace = hit;
        }
    }
    return best;
}

void LoadSurfaceSpace(const hxDrawSurf* surf) {
    qgl.qglLoadMatrixf(surf->space->modelViewMatrix);
    backEnd.currentSpace = surf->space;
}

void Vertex(const hxVec3& v) { qgl.qglVertex3f(v.x, v.y, v.z); }

}  // namespace

// ---- hit images -------------------------------------------------------------------------------

void RB_DrawSurfHitImage(const hxDrawSurf* surf) {
    const hxMaterial* material = surf->material;
    if (material == nullptr || surf->geo == nullptr) return;
    GL_State(r_showHitImages.IntegerValue() == 1 ? (GS_SRC_ONE | GS_DST_ONE) : 0);
    const char* hitImage = material->GetMaterialImageName();
    if (hitImage != nullptr && hitImage[0] != '\0') {
        qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // Loaded by the front end (R_ResolveViewDebugTools): the image table is its to change.
        // A surface it did not reach (the setting turned on mid-frame) waits for the next frame
        // rather than drawing with whatever texture is bound.
        if (surf->hitImage == nullptr) return;
        surf->hitImage->BindTexture();
    } else if (const wzDeclMatType* type = material->GetMaterialType(); type != nullptr) {
        const uint32_t rgb = type->rgb;
        qgl.qglColor4f(static_cast<float>(rgb & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                       static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, 1.0f);
        if (imageManager != nullptr && imageManager->WhiteImage() != nullptr) imageManager->WhiteImage()->BindTexture();
    } else {
        return;
    }
    RB_DrawTriSurface(surf->geo);
}

void RB_DrawSurfEditorImage(const hxDrawSurf* surf) {
    const hxMaterial* material = surf->material;
    if (material == nullptr || surf->geo == nullptr) return;
    GL_State(0);
    qgl.qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A translucent material shows its editor image half through.
    qgl.qglColor4f(1.0f, 1.0f, 1.0f, material->GetTranslucencyFactor());
    if (hxImage* image = material->GetEditorImage(); image != nullptr) image->BindTexture();
    RB_DrawTriSurface(surf->geo);
}

void RB_ShowHitImages(hxDrawSurf* const*, int) {
    const hxViewDef* view = backEnd.viewDef;
    if (r_showHitImages.IntegerValue() == 0 || view == nullptr) return;
    RB_BindNullTexture();
    qgl.qglDisable(GL_STENCIL_TEST);
    // The view's own surfaces, whatever list the caller was walking.
    RB_ForEachDrawSurf(view->drawSurfs, view->numDrawSurfs, RB_DrawSurfHitImage);
    qgl.qglEnable(GL_DEPTH_TEST);
    qgl.qglDisable(GL_POLYGON_OFFSET_LINE);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

// ---- the surface under the crosshair ----------------------------------------------------------

void RB_ShowSurfaceInfo(hxDrawSurf* const* surfs, int count) {
    const hxViewDef* view = backEnd.viewDef;
    if (r_showSurfaceInfo.IntegerValue() == 0 || view == nullptr || view->surfaceInfoMaterial == nullptr) return;
    // The front end traced the primary world and named the hit in its debug text; here its
    // surfaces of that material in this view are outlined.
    bool begun = false;
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        if (surf == nullptr || surf->geo == nullptr || surf->space == nullptr) continue;
        if (surf->material != view->surfaceInfoMaterial) continue;
        const auto* def = static_cast<const hxRenderEntityLocal*>(surf->space->entityDef);
        if (def == nullptr || &def->parms != view->surfaceInfoEntity) continue;
        if (!begun) {
            RB_BindNullTexture();
            qgl.qglDisable(GL_STENCIL_TEST);
            qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            GL_State(GS_POLYMODE_LINE);
            qgl.qglPolygonOffset(-1.0f, -2.0f);
            qgl.qglEnable(GL_POLYGON_OFFSET_LINE);
            begun = true;
        }
        LoadSurfaceSpace(surf);
        RB_DrawTrianglesImmediate(surf->geo);
    }
    if (!begun) return;
    qgl.qglDisable(GL_POLYGON_OFFSET_LINE);
    GL_State(GS_DEPTHFUNC_ALWAYS);
}

// ---- the triangle under the crosshair ---------------------------------------------------------

void RB_ShowTriangleTangents(hxDrawSurf* const* surfs, int count) {
    const int mode = r_showTriangleTangents.IntegerValue();
    const hxViewDef* view = backEnd.viewDef;
    if (mode == 0 || view == nullptr) return;
    const hxVec3 start = view->renderView.viewOrigin;
    const hxVec3 end = start + view->renderView.viewAxis[0] * TANGENT_TRACE_LENGTH;
    const hxSurfaceHit hit = NearestSurfaceHit(surfs, count, start, end);
    if (hit.surf == nullptr) return;
    const hxTriangleSurface* tri = hit.surf->geo;
    const hxDrawVert* corners[3];
    for (int k = 0; k < 3; k++) {
        const int index = hit.trace.triIndexes[k];
        if (index < 0 || index >= tri->numVerts) return;
        corners[k] = &tri->verts[index];
    }

    RB_BindNullTexture();
    GL_DisableCurrentTexCoordArray();
    qgl.qglDisable(GL_STENCIL_TEST);
    GL_State(GS_POLYMODE_LINE);
    if (r_debugLineDepthTest.BoolValue()) {
        qgl.qglEnable(GL_DEPTH_TEST);
    } else {
        qgl.qglDisable(GL_DEPTH_TEST);
    }
    LoadSurfaceSpace(hit.surf);
    qgl.qglBegin(GL_LINES);
    for (const hxDrawVert* v : corners) {
        qgl.qglColor3f(0.0f, 0.0f, 1.0f);
        Vertex(v->position);
        Vertex(v->position + v->normal);
        qgl.qglColor3f(1.0f, 0.0f, 0.0f);
        Vertex(v->position);
        Vertex(v->position + v->tangents[0]);
        qgl.qglColor3f(0.0f, 1.0f, 0.0f);
        Vertex(v->position);
        Vertex(v->position + v->tangents[1]);
    }
    qgl.qglEnd();
    if (mode == 2) {
        qgl.qglColor3f(1.0f, 1.0f, 1.0f);
        qgl.qglBegin(GL_LINE_LOOP);
        for (const hxDrawVert* v : corners) Vertex(v->position);
        qgl.qglEnd();
    }
    // The corner numbers are drawn here, not queued as the world's debug text: the back end may
    // run on its own thread while the game adds to and ages that list.
    RB_SetWorldSpace();
    qgl.qglLineWidth(RB_DebugLineWidth());
    for (int k = 0; k < 3; k++) {
        hxVec3 point;
        R_ModelPointToWorld(hit.surf->space->modelMatrix, corners[k]->position, point);
        const char number[2] = {static_cast<char>('0' + k), '\0'};
        RB_DrawText(number, point, 0.02f, hxVec4(0, 1, 0, 1), view->renderView.viewAxis, 1);
    }
    qgl.qglLineWidth(1.0f);
    qgl.qglEnable(GL_DEPTH_TEST);
    GL_State(GS_DEPTHFUNC_ALWAYS);
}
