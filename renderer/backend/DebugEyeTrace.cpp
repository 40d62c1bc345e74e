// r_showTrace: the eye ray of the drawn view traced against every draw surface it reaches, with
// each such surface tinted, its bounds, the widened triangle outlines of a thick trace and a
// small box at the hit drawn over the view.
#include "baselib/geometry/Bounds.h"
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/ImageManager.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"

extern hxCVar r_showTrace;

namespace {

// The radius of r_showTrace 2; every other non-zero value traces thin.
constexpr float THICK_TRACE_RADIUS = 5.0f;
constexpr float EYE_TRACE_LENGTH = 4000.0f;

hxVec3 NormalOrSelf(const hxVec3& v) {
    hxVec3 n = v;
    if (n.Length() != 0.0f) n.Normalize();
    return n;
}

}  // namespace

void RB_DrawGrownTriangleOutlines(const hxTriangleSurface* tri, float radius, const hxVec3& origin) {
    for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
        const hxVec3 p[3] = {tri->verts[tri->indexes[3 * t]].position, tri->verts[tri->indexes[3 * t + 1]].position,
                             tri->verts[tri->indexes[3 * t + 2]].position};
        const hxVec3 e[3] = {p[0] - p[1], p[1] - p[2], p[2] - p[0]};
        const hxVec3 n = e[0].Cross(e[1]);
        // Only the triangles facing the trace's start.
        if (n * origin > n * p[0]) continue;
        hxVec3 m[3];
        for (int k = 0; k < 3; k++) m[k] = NormalOrSelf(n.Cross(e[k]));
        qgl.qglBegin(GL_LINE_LOOP);
        for (int j = 0; j < 3; j++) {
            const int k = (j + 1) % 3;
            const hxVec3 h = NormalOrSelf((m[j] + m[k]) * 0.5f);
            const hxVec3 g = NormalOrSelf((m[j] + h) * 0.5f);
            const hxVec3 i = NormalOrSelf((h + m[k]) * 0.5f);
            // A five-point arc round corner k, from edge j's outward normal to edge k's.
            const hxVec3 arc[5] = {m[j], g, h, i, m[k]};
            for (const hxVec3& dir : arc) {
                const hxVec3 v = p[k] + dir * radius;
                qgl.qglVertex3f(v.x, v.y, v.z);
            }
        }
        qgl.qglEnd();
    }
}

void RB_ShowEyeTrace(hxDrawSurf* const* surfs, int count) {
    const int mode = r_showTrace.IntegerValue();
    const hxViewDef* view = backEnd.viewDef;
    if (mode == 0 || view == nullptr) return;
    const float radius = mode == 2 ? THICK_TRACE_RADIUS : 0.0f;
    const hxVec3 start = view->renderView.viewOrigin;
    const hxVec3 end = start + view->renderView.viewAxis[0] * EYE_TRACE_LENGTH;

    GL_DisableCurrentTexCoordArray();
    GL_TexEnv(GL_MODULATE);
    if (imageManager != nullptr && imageManager->WhiteImage() != nullptr) imageManager->WhiteImage()->BindTexture();
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        const hxTriangleSurface* tri = surf->geo;
        if (tri == nullptr || tri->verts == nullptr || surf->space == nullptr) continue;
        hxVec3 localStart, localEnd;
        R_WorldPointToModel(surf->space->modelMatrix, start, localStart);
        R_WorldPointToModel(surf->space->modelMatrix, end, localEnd);
        hxBounds grown = tri->bounds;
        grown[0] -= hxVec3(radius, radius, radius);
        grown[1] += hxVec3(radius, radius, radius);
        if (!grown.LineIntersection(localStart, localEnd)) continue;
        qgl.qglLoadMatrixf(surf->space->modelViewMatrix);
        backEnd.currentSpace = surf->space;

        GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA);
        qgl.qglColor4f(1.0f, 0.0f, 0.0f, 0.25f);
        RB_DrawTrianglesImmediate(tri);

        GL_State(GS_DEPTHFUNC_ALWAYS);
        qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        RB_DrawBounds(tri->bounds);
        if (radius != 0.0f) {
            qgl.qglColor4f(0.5f, 0.5f, 1.0f, 1.0f);
            RB_DrawGrownTriangleOutlines(tri, radius, localStart);
        }
        // The trace may build the surface's missing triangle planes; nothing else of it changes.
        const hxLocalTrace hit =
            R_LocalSurfaceTrace(localStart, localEnd, radius, const_cast<hxTriangleSurface*>(tri), surf->material);
        if (hit.fraction < 1.0f) {
            qgl.qglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            RB_DrawBounds(hxBounds(hit.point - hxVec3(1, 1, 1), hit.point + hxVec3(1, 1, 1)));
        }
    }
}
