// GUIs on model surfaces: the texture frame that maps a GUI's virtual screen onto a surface,
// drawing a GUI through the GUI model into the current view, and "reloadGuis" and "listGuis".
#include "renderer/backend/GuiSurface.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/geometry/DrawVert.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterfaceLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

#include <cmath>

namespace {

// A GUI is placed on a surface by finding, from the first triangle or the posed mesh, how
// positions change with the texture coordinates, and scaling that frame so that 640 x 480 covers
// one texture repeat. The GUI then draws into the shared tr.guiModel, whose surfaces are emitted
// into tr.viewDef under the combined matrix. The form taking a draw surface supplies matrix, time
// and depth hack, and on request writes the surface's screen rectangle back into the GUI's state.
// Two counters shared by these functions track the nesting depth and the GUIs drawn since the last
// reset.
int guiNestingLevel = 0;
int guiSurfaceCount = 0;

void R_ReloadGuis_f(const hxCmdArgs& args) {
    // Loading is allowed just for the reload and is switched off again at the end.
    if (fileSystem != nullptr) fileSystem->SetLoadingAllowed(true);
    // Case does not matter in the argument; anything other than "all" only checks for changed
    // files.
    const bool all = hxStr::CompareNoCase(args.Argv(1), "all") == 0;
    hxLib::commonService->Printf(all ? "Reloading all gui files...\n" : "Checking for changed gui files...\n");
    uiManager->ReloadGuis(all);
    if (fileSystem != nullptr) fileSystem->SetLoadingAllowed(false);
}

void R_ListGuis_f(const hxCmdArgs&) { UiManagerLocal().ListGuis(); }

}  // namespace

int R_GuiNestingLevel() { return guiNestingLevel; }
int R_GuiSurfaceCount() { return guiSurfaceCount; }
void R_ResetGuiSurfaces() {
    guiNestingLevel = 0;
    guiSurfaceCount = 0;
}

void R_SurfaceTextureFrame(const hxTriangleSurface* tri, hxVec3& origin, hxVec3 axis[3]) {
    // The results are zeroed first, so each early return leaves a defined frame. Zero axes
    // collapse the GUI to a single point.
    for (int i = 0; i < 3; i++) axis[i] = hxVec3(0.0f, 0.0f, 0.0f);
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    if (tri == nullptr) return;
    if (tri->meshSource != nullptr && tri->skinnedPositions != nullptr) {
        // The posed mesh's frame comes from its batches; without texture area the origin is its
        // first position, as a plain surface's is its first vertex.
        if (tri->numVerts > 0) {
            origin = hxVec3(tri->skinnedPositions[0].x, tri->skinnedPositions[0].y, tri->skinnedPositions[0].z);
        }
        tri->meshSource->TextureAxis(origin, axis, tri->skinnedPositions);
        return;
    }
    if (tri->verts == nullptr || tri->indexes == nullptr || tri->numIndexes < 3 || tri->numVerts < 1) return;
    float minS = 999999.0f, minT = 999999.0f, maxS = -999999.0f, maxT = -999999.0f;
    for (int i = 0; i < tri->numVerts; i++) {
        const hxVec2& st = tri->verts[i].texCoords;
        minS = std::fmin(minS, st.x);
        maxS = std::fmax(maxS, st.x);
        minT = std::fmin(minT, st.y);
        maxT = std::fmax(maxT, st.y);
    }
    // The floor of the middle picks the texture repeat the surface lies in: coordinates from 2 to
    // 3 have their middle at 2.5 and give 2, so the GUI starts where s is 2.
    const float centreS = std::floor((minS + maxS) * 0.5f);
    const float centreT = std::floor((minT + maxT) * 0.5f);
    // Only the first triangle defines the frame, so the GUI fits the whole surface only if that is
    // flat and evenly mapped.
    const int ia = tri->indexes[0], ib = tri->indexes[1], ic = tri->indexes[2];
    if (ia < 0 || ib < 0 || ic < 0 || ia >= tri->numVerts || ib >= tri->numVerts || ic >= tri->numVerts) return;
    const hxDrawVert& a = tri->verts[ia];
    const hxDrawVert& b = tri->verts[ib];
    const hxDrawVert& c = tri->verts[ic];
    // Set before the area test, so a surface without texture area still reports a position.
    origin = a.position;
    const hxVec3 d0 = b.position - a.position;
    const hxVec3 d1 = c.position - a.position;
    const float ds0 = b.texCoords.x - a.texCoords.x;
    const float dt0 = b.texCoords.y - a.texCoords.y;
    const float ds1 = c.texCoords.x - a.texCoords.x;
    const float dt1 = c.texCoords.y - a.texCoords.y;
    // The sign is kept: it is negative for a mirrored mapping, and dividing by it makes the axes
    // point the right way.
    const float area = ds0 * dt1 - ds1 * dt0;
    if (area == 0.0f) return;
    // This solves the two edges for the change of position per unit of s and of t. If the first
    // edge is 64 units long and covers half of s, and the second covers all of t, the area is 0.5
    // and the s axis comes out 128 long.
    axis[0] = (d0 * dt1 - d1 * dt0) / area;
    axis[1] = (d1 * ds0 - d0 * ds1) / area;
    // The normal points to the side from which the first triangle's corners run clockwise. It has
    // unit length, unlike the other two axes.
    hxVec3 normal = (a.position - b.position).Cross(c.position - b.position);
    const float length = normal.Length();
    if (length != 0.0f) {
        normal = normal / length;
        // An axis-aligned normal lies exactly on its axis.
        for (int k = 0; k < 3; k++) {
            // Normalising can leave a value just off 1, so a normal with two zero parts is set to
            // exactly 1 or -1.
            if (normal[(k + 1) % 3] == 0.0f && normal[(k + 2) % 3] == 0.0f) normal[k] = normal[k] > 0.0f ? 1.0f : -1.0f;
        }
    }
    axis[2] = normal;
    // Moves from the first vertex to the corner of the chosen repeat. With s 0.25 at the vertex,
    // centreS 0 and an s axis 128 long, that is 32 units back.
    origin = a.position + axis[0] * (centreS - a.texCoords.x) + axis[1] * (centreT - a.texCoords.y);
}

// Builds a column-major matrix from GUI units to the surface's space. The point (320, 0) lands
// half an s axis from the origin, and (640, 480) at the origin plus both axes. Depth is not
// scaled.
void R_GuiSurfaceMatrix(const hxVec3& origin, const hxVec3 axis[3], float out[16]) {
    for (int k = 0; k < 3; k++) {
        out[0 + k] = axis[0][k] / 640.0f;
        out[4 + k] = axis[1][k] / 480.0f;
        out[8 + k] = axis[2][k];
        out[12 + k] = origin[k];
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

bool R_DrawGuiOnSurface(hxUserInterface* gui, const hxTriangleSurface* tri, const float entityModelMatrix[16], int time,
                        bool depthHack) {
    if (gui == nullptr) return false;
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("r_skipGuiShaders") == 1) return false;
    // Stops a GUI that leads to another GUI being drawn, and so on, from recursing without end. A
    // refused GUI is not counted.
    if (guiNestingLevel >= MAX_GUI_NESTING) return false;
    guiSurfaceCount++;
    tr.pc.c_guiSurfs++;
    hxVec3 origin;
    hxVec3 axis[3];
    R_SurfaceTextureFrame(tri, origin, axis);
    float guiMatrix[16];
    R_GuiSurfaceMatrix(origin, axis, guiMatrix);
    float modelMatrix[16];
    R_MultiplyMatrix4(guiMatrix, entityModelMatrix, modelMatrix);
    guiNestingLevel++;
    // The model is shared, so leftovers must go before the GUI draws. It can be cleared again
    // straight after emitting because the emitted surfaces have their own copies in frame memory.
    tr.guiModel.Clear();
    gui->DrawFrame(time);
    tr.guiModel.EmitToCurrentView(modelMatrix, depthHack);
    tr.guiModel.Clear();
    guiNestingLevel--;
    return true;
}

hxPixelRect R_SurfaceScreenRect(const hxDrawSurf* surf) {
    hxPixelRect rect;
    rect.Clear();
    const hxViewDef* view = tr.viewDef;
    if (surf == nullptr || surf->geo == nullptr || view == nullptr) return rect;
    // A draw surface without a space is taken to lie in world space.
    const float* m = surf->space != nullptr ? surf->space->modelMatrix : view->worldSpace.modelMatrix;
    const hxTriangleSurface* tri = surf->geo;
    if (tri->meshSource != nullptr && tri->skinnedPositions != nullptr) {
        tri->meshSource->AddPositionsToScreenRect(rect, m, view->projectionMatrix, view->worldSpace.modelViewMatrix,
                                                  view->viewport, tri->skinnedPositions);
        return rect;
    }
    if (tri->verts == nullptr) return rect;
    const float width = static_cast<float>(view->viewport.x2 - view->viewport.x1);
    const float height = static_cast<float>(view->viewport.y2 - view->viewport.y1);
    // The rectangle covers all vertices, whether or not an index uses them.
    for (int i = 0; i < surf->geo->numVerts; i++) {
        const hxVec3& p = surf->geo->verts[i].position;
        const hxVec3 world(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                           m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
        hxVec3 ndc;
        R_ProjectToDeviceCoords(view->worldSpace.modelViewMatrix, view->projectionMatrix, world, ndc);
        // Device coordinates run from -1 to 1 with y upwards, while the rectangle's y runs
        // downwards: in a viewport from 0 to 480, y 1 gives 0 and y -1 gives 480.
        rect.ExtendToPoint(width * (ndc.x + 1.0f) * 0.5f,
                           static_cast<float>(view->viewport.y2) - height * (ndc.y + 1.0f) * 0.5f);
    }
    return rect;
}

bool R_DrawGuiOnSurface(hxUserInterface* gui, const hxDrawSurf* surf) {
    if (gui == nullptr || surf == nullptr || surf->geo == nullptr) return false;
    const hxTriangleSurface* tri = surf->geo;
    const bool posedMesh = tri->meshSource != nullptr && tri->skinnedPositions != nullptr;
    // A posed mesh takes its positions from skinnedPositions, so it may come without plain
    // vertices and indexes.
    if (!posedMesh && (tri->verts == nullptr || tri->indexes == nullptr)) return false;
    static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const hxViewEntity* space = surf->space;
    const hxViewDef* view = tr.viewDef;
    const int time = view != nullptr ? view->renderView.time : 0;
    const bool depthHack = space != nullptr && space->weaponDepthHack != 0;
    if (!R_DrawGuiOnSurface(gui, surf->geo, space != nullptr ? space->modelMatrix : IDENTITY, time, depthHack)) {
        return false;
    }
    // The game asks where the surface lies on screen (the bracket around a GUI in focus).
    if (view != nullptr && gui->State().GetInt("2d_calc", "0") != 0) {
        const hxPixelRect rect = R_SurfaceScreenRect(surf);
        const float w = static_cast<float>(view->viewport.x2 - view->viewport.x1);
        const float h = static_cast<float>(view->viewport.y2 - view->viewport.y1);
        // Scales viewport pixels to the virtual screen: a width of 1280 gives 0.5, so pixel 900 is
        // reported as 450. An empty viewport gives 0 instead of a division by zero.
        const float sx = w != 0.0f ? 640.0f / w : 0.0f;
        const float sy = h != 0.0f ? 480.0f / h : 0.0f;
        gui->SetStateReal("2d_min_x", static_cast<float>(rect.x1) * sx);
        gui->SetStateReal("2d_min_y", static_cast<float>(rect.y1) * sy);
        gui->SetStateReal("2d_max_x", static_cast<float>(rect.x2) * sx);
        gui->SetStateReal("2d_max_y", static_cast<float>(rect.y2) * sy);
        // Clearing the flag makes this a single answer per request; the GUI has to set it again
        // for a new rectangle.
        gui->SetStateFlag("2d_calc", false);
    }
    return true;
}

void R_RegisterGuiCommands() {
    // GUIs shown by materials outlive the levels that first loaded them.
    UiManagerLocal().materialHoldsGui = &hxMaterial::HoldsGui;
    // The hook above is set before this test, so it is in place even when there is no command
    // system.
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("reloadGuis", R_ReloadGuis_f, CMDFLAG_RENDERER, "reloads guis");
    cmdSystem->AddCommand("listGuis", R_ListGuis_f, CMDFLAG_RENDERER, "lists guis");
}
