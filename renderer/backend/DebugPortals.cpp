// The render world's two portal drawings over a view: r_showPortals' outlines (green where the
// view reached the far side too, red where it stopped), and the fade images portals carry, more
// opaque the farther the view stands from them.
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Image.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sys/QGL.h"

#include <algorithm>

extern hxCVar r_showPortals;

namespace {

bool Visited(const hxViewDef* view, int area, int numAreas) {
    return view->connectedAreas != nullptr && area >= 0 && area < numAreas && view->connectedAreas[area] != 0;
}

}  // namespace

void hxRenderWorldLocal::DrawPortalOutlines() {
    const hxViewDef* view = backEnd.viewDef;
    if (view == nullptr) return;
    const int numAreas = NumAreas();
    for (int a = 0; a < numAreas; a++) {
        if (!Visited(view, a, numAreas)) continue;
        for (const hxPortal* p = Area(a).portals; p != nullptr; p = p->next) {
            if (p->winding.GetNumPoints() == 0) continue;
            if (Visited(view, p->intoArea, numAreas)) {
                qgl.qglColor3f(0.0f, 1.0f, 0.0f);
            } else {
                qgl.qglColor3f(1.0f, 0.0f, 0.0f);
            }
            qgl.qglBegin(GL_LINE_LOOP);
            for (int i = 0; i < p->winding.GetNumPoints(); i++) {
                qgl.qglVertex3f(p->winding[i][0], p->winding[i][1], p->winding[i][2]);
            }
            qgl.qglEnd();
        }
    }
}

void hxRenderWorldLocal::DrawPortalDebug() {
    const hxViewDef* view = backEnd.viewDef;
    if (view == nullptr) return;
    qgl.qglLoadMatrixf(view->worldSpace.modelViewMatrix);
    backEnd.currentSpace = &view->worldSpace;
    qgl.qglScissor(view->viewport.x1 + view->scissor.x1, view->viewport.y1 + view->scissor.y1,
                   view->scissor.x2 - view->scissor.x1 + 1, view->scissor.y2 - view->scissor.y1 + 1);
    backEnd.currentScissor = view->scissor;
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHMASK_OFF);
    // A side is drawn from whichever way its winding runs.
    GL_SetFaceCulling(hxMaterial::CT_TWO_SIDED);
    const hxVec3 eye = view->renderView.viewOrigin;
    const int numAreas = NumAreas();
    for (int a = 0; a < numAreas; a++) {
        if (!Visited(view, a, numAreas)) continue;
        for (const hxPortal* p = Area(a).portals; p != nullptr; p = p->next) {
            const hxWinding& w = p->winding;
            // The texture axes run from point 0 to point 3: a side of fewer points has none.
            if (p->fadeImage == nullptr || w.GetNumPoints() < 4) continue;
            const float d = p->plane.Distance(eye);
            if (d <= p->fadeDistanceNear) continue;
            const float span = p->fadeDistanceFar - p->fadeDistanceNear;
            const float alpha = d >= p->fadeDistanceFar ? 1.0f : 1.0f - (p->fadeDistanceFar - d) / span;
            qgl.qglColor4f(1.0f, 1.0f, 1.0f, alpha);
            p->fadeImage->BindTexture();
            const hxVec3 origin = w[0].ToVec3();
            const hxVec3 e = w[3].ToVec3() - origin;
            const hxVec3 f = p->plane.Normal().Cross(e);
            float mins[2] = {1e30f, 1e30f}, maxs[2] = {-1e30f, -1e30f};
            for (int i = 0; i < w.GetNumPoints(); i++) {
                const hxVec3 r = w[i].ToVec3() - origin;
                const float st[2] = {r * e, r * f};
                for (int k = 0; k < 2; k++) {
                    mins[k] = std::min(mins[k], st[k]);
                    maxs[k] = std::max(maxs[k], st[k]);
                }
            }
            // A side with no extent along an axis spreads its texture over nothing: no division by it.
            const float range[2] = {maxs[0] > mins[0] ? maxs[0] - mins[0] : 1.0f,
                                    maxs[1] > mins[1] ? maxs[1] - mins[1] : 1.0f};
            qgl.qglBegin(GL_POLYGON);
            for (int i = 0; i < w.GetNumPoints(); i++) {
                const hxVec3 p3 = w[i].ToVec3();
                const hxVec3 r = p3 - origin;
                qgl.qglTexCoord2f((r * e - mins[0]) / range[0], 1.0f - (r * f - mins[1]) / range[1]);
                qgl.qglVertex3f(p3.x, p3.y, p3.z);
            }
            qgl.qglEnd();
        }
    }
    GL_SetFaceCulling(hxMaterial::CT_FRONT_SIDED);
}

void RB_ShowPortals() {
    const hxViewDef* view = backEnd.viewDef;
    if (!r_showPortals.BoolValue() || view == nullptr || view->renderWorld == nullptr) return;
    // Only views the game numbered from zero up show the outlines.
    if (view->viewId < 0) return;
    auto* world = dynamic_cast<hxRenderWorldLocal*>(view->renderWorld);
    if (world == nullptr) return;
    RB_SetWorldSpace();
    RB_BindNullTexture();
    qgl.qglDisable(GL_DEPTH_TEST);
    GL_State(GS_DEPTHFUNC_ALWAYS);
    world->DrawPortalOutlines();
    qgl.qglEnable(GL_DEPTH_TEST);
}
