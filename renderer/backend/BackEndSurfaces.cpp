// The back end's surface helpers: starting a view, walking draw surfaces while keeping the
// model-view matrix, depth hacks and scissor current, and drawing triangle surfaces with counts.
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/DrawSkinned.h"

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "sys/QGL.h"

#include <cstddef>
#include <cstdint>

// Sets up GL for a view, then walks arrays or light chains of draw surfaces and hands them to a
// callback with the model-view matrix, depth range and scissor already in place.
// RB_EnterSurfaceSpace does the set-up for one surface and reports whether a depth change must be
// undone; the walkers undo it and then record the surface's space in backEnd.currentSpace.
// RB_StartViewDrawing belongs before a walk, as it sets the scissor the walkers compare against.
// The draw functions choose between cached data, a mesh's own buffers and immediate mode, and keep
// the performance counters.
extern hxCVar r_useIndexBuffers, r_singleTriangle;

namespace {

constexpr int DRAW_VERT_STRIDE = static_cast<int>(sizeof(hxDrawVert));
constexpr uintptr_t TEXCOORD_OFFSET = offsetof(hxDrawVert, texCoords);

// Sends the working copy of the projection to GL and leaves the matrix mode at model-view, which
// the qglLoadMatrixf in RB_EnterSurfaceSpace relies on. mvpOwner is cleared because the projection
// it went with has just been replaced.
void ReloadProjection() {
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadMatrixf(backEnd.projectionMatrix);
    qgl.qglMatrixMode(GL_MODELVIEW);
    backEnd.mvpOwner = nullptr;
}

// Rectangle corners are inclusive, hence the + 1: x1 = 10 and x2 = 19 give a width of 10. The
// rectangle is stored as given, relative to the viewport, so it can be compared directly with a
// surface's scissor.
void SetScissor(const hxPixelRect& scissor) {
    const hxPixelRect& viewport = backEnd.viewDef->viewport;
    backEnd.currentScissor = scissor;
    qgl.qglScissor(viewport.x1 + scissor.x1, viewport.y1 + scissor.y1, scissor.x2 + 1 - scissor.x1,
                   scissor.y2 + 1 - scissor.y1);
}

// The "Ref" counters show how much geometry is borrowed: they grow when the surface points at the
// very same index or vertex array as its source surface.
void CountElements(const hxTriangleSurface* tri) {
    backEnd.pc.c_drawElements++;
    backEnd.pc.c_drawIndexes += tri->numIndexes;
    backEnd.pc.c_drawVertexes += tri->numVerts;
    const hxTriangleSurface* ambient = tri->sourceSurface;
    if (ambient != nullptr) {
        if (tri->indexes == ambient->indexes) backEnd.pc.c_drawRefIndexes += tri->numIndexes;
        if (tri->verts == ambient->verts) backEnd.pc.c_drawRefVertexes += tri->numVerts;
    }
}

// The index draw shared by surfaces and shadow volumes: from the index cache when it is in use,
// else from the surface's own indexes.
void DrawIndexes(const hxTriangleSurface* tri, int count) {
    // With r_singleTriangle on, 3 indexes are drawn, so one triangle of the surface shows.
    const int n = r_singleTriangle.BoolValue() ? 3 : count;
    if (tri->indexCache != nullptr && r_useIndexBuffers.BoolValue()) {
        qgl.qglDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_INT, vertexCache.Position(tri->indexCache));
        backEnd.pc.c_indexBufferIndexes += count;
        return;
    }
    // While an index buffer is bound, GL reads the pointer passed to glDrawElements as an offset
    // into it, so it must be unbound before client indexes are used.
    if (r_useIndexBuffers.BoolValue()) vertexCache.UnbindIndexBuffer();
    qgl.qglDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_INT, tri->indexes);
}

}  // namespace

void RB_StartViewDrawing() {
    const hxViewDef* view = backEnd.viewDef;
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglLoadMatrixf(view->projectionMatrix);
    qgl.qglMatrixMode(GL_MODELVIEW);

    const int offsetX = tr.viewportOffset[0];
    const int offsetY = tr.viewportOffset[1];
    const hxPixelRect& viewport = view->viewport;
    const hxPixelRect& scissor = view->scissor;
    qgl.qglViewport(offsetX + viewport.x1, offsetY + viewport.y1, viewport.x2 + 1 - viewport.x1,
                    viewport.y2 + 1 - viewport.y1);
    qgl.qglScissor(offsetX + viewport.x1 + scissor.x1, offsetY + viewport.y1 + scissor.y1,
                   scissor.x2 + 1 - scissor.x1, scissor.y2 + 1 - scissor.y1);
    backEnd.currentScissor = scissor;

    // Set before the clear, without GS_DEPTHMASK_OFF, because glClear leaves the depth buffer
    // alone while depth writes are masked. The stencil mask below is opened for the same reason.
    GL_State(GS_DEPTHFUNC_ALWAYS);
    if (view->numViewEntitys > 0 || view->viewEntitys != nullptr) {
        qgl.qglStencilMask(0xFF);
        // The stencil starts at the middle of its range, leaving room to count both down and up: 8
        // bits give 1 << 7 = 128. Without a reported depth, 8 bits are assumed.
        const int bits = glConfig.stencilBits > 0 ? glConfig.stencilBits : 8;
        qgl.qglClearStencil(1 << (bits - 1));
        qgl.qglClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        qgl.qglEnable(GL_DEPTH_TEST);
    } else {
        qgl.qglDisable(GL_DEPTH_TEST);
        qgl.qglDisable(GL_STENCIL_TEST);
    }
    // -1 stands for no real culling mode, so the remembered value cannot match the mode requested
    // next.
    backEnd.glState.faceCulling = -1;
    GL_SetFaceCulling(0);
}

// Squeezes depth into the nearer half of the range and scales one projection term. Only element 14
// of the working copy changes, which is why RB_RestoreDepthRange can repair it from the view's
// untouched matrix.
void RB_SetWeaponDepthRange() {
    qgl.qglDepthRange(0.0, 0.5);
    backEnd.projectionMatrix[14] *= 0.25f;
    ReloadProjection();
}

void RB_SetModelDepthOffset(float offset) {
    qgl.qglDepthRange(0.0, 1.0);
    backEnd.projectionMatrix[14] -= offset;
    ReloadProjection();
}

void RB_RestoreDepthRange() {
    qgl.qglDepthRange(0.0, 1.0);
    backEnd.projectionMatrix[14] = backEnd.viewDef->projectionMatrix[14];
    ReloadProjection();
}

// Reads backEnd.currentSpace but does not update it: the caller stores surf->space there after
// drawing, or the next surface would compare against a stale space. A surface without a space
// keeps the loaded matrix.
bool RB_EnterSurfaceSpace(const hxDrawSurf* surf) {
    const hxViewEntity* space = surf->space;
    if (space != backEnd.currentSpace && space != nullptr) qgl.qglLoadMatrixf(space->modelViewMatrix);
    bool hacked = false;
    if (space != nullptr) {
        // The hack holds the id of the view it is meant for, so in other views the same entity is
        // drawn with normal depth. Zero means no hack.
        if (space->weaponDepthHack != 0 && space->weaponDepthHack == backEnd.viewDef->viewId) {
            RB_SetWeaponDepthRange();
            hacked = true;
        }
        if (space->modelDepthHack != 0.0f) {
            RB_SetModelDepthOffset(space->modelDepthHack);
            hacked = true;
        }
    }
    if (R_UseScissor() && !backEnd.currentScissor.Equals(surf->scissor)) SetScissor(surf->scissor);
    return hacked;
}

void RB_ForEachDrawSurf(hxDrawSurf* const* surfs, int count, hxDrawSurfFunction function) {
    // Forgetting the last space forces the first surface that has one to load its matrix, whatever
    // was drawn before.
    backEnd.currentSpace = nullptr;
    for (int i = 0; i < count; i++) {
        const hxDrawSurf* surf = surfs[i];
        const bool hacked = RB_EnterSurfaceSpace(surf);
        function(surf);
        // Undone after the surface itself, not when the space changes, so a following surface of
        // the same space applies the hack afresh and the scaling does not build up.
        if (hacked) RB_RestoreDepthRange();
        backEnd.currentSpace = surf->space;
    }
}

void RB_ForEachDrawSurfInChain(const hxDrawSurf* first, hxDrawSurfFunction function) {
    backEnd.currentSpace = nullptr;
    for (const hxDrawSurf* surf = first; surf != nullptr; surf = surf->nextOnLight) {
        const bool hacked = RB_EnterSurfaceSpace(surf);
        function(surf);
        if (hacked) RB_RestoreDepthRange();
        backEnd.currentSpace = surf->space;
    }
}

// Without cached vertexes the surface goes out in immediate mode; otherwise the position and
// texture coordinate pointers are set to the same interleaved vertexes, a hxDrawVert apart.
void RB_DrawTriSurface(const hxTriangleSurface* tri) {
    if (tri->ambientCache == nullptr) {
        RB_DrawTrianglesImmediate(tri);
        return;
    }
    // A GL buffer offset or a memory address, whichever the vertex cache answers.
    const auto base = reinterpret_cast<uintptr_t>(vertexCache.Position(tri->ambientCache));
    qgl.qglVertexPointer(3, GL_FLOAT, DRAW_VERT_STRIDE, reinterpret_cast<const void*>(base));
    qgl.qglTexCoordPointer(2, GL_FLOAT, DRAW_VERT_STRIDE, reinterpret_cast<const void*>(base + TEXCOORD_OFFSET));
    RB_DrawTriangleElements(tri);
}

void RB_DrawSurfGeometry(const hxDrawSurf* surf) {
    if (surf->geo != nullptr) RB_DrawTriSurface(surf->geo);
}

void RB_DrawTriangleElements(const hxTriangleSurface* tri) {
    // A mesh surface draws from the mesh's own buffers, its own index lists (a count per batch
    // first) or the batches' drawn lists, posed by whatever program is bound. Client-memory
    // buffers are never drawn this way: an index list offset would be read as an address.
    if (tri->meshSource != nullptr) {
        wzMD5WMesh* mesh = tri->meshSource;
        if (!mesh->DrawBuffersInVideoMemory(tri->indexes == nullptr)) return;
        if (!mesh->buffersBound) mesh->BindIndexBuffer(nullptr);
        if (tri->indexes != nullptr) {
            mesh->DrawIndexLists(tri->skinMatrices, tri->indexes, tri->numIndexes);
        } else {
            mesh->DrawBatches(tri->skinMatrices);
        }
        // The next surface's client index arrays would be read as offsets into the mesh's buffer.
        if (qgl.qglBindBufferARB != nullptr) {
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        return;
    }
    // Reached by non-mesh surfaces; the mesh branch returns before these counters. A surface
    // without indexes is still counted, though nothing is drawn.
    CountElements(tri);
    if (tri->indexes == nullptr && tri->indexCache == nullptr) return;
    DrawIndexes(tri, tri->numIndexes);
}

void RB_DrawTrianglesImmediate(const hxTriangleSurface* tri) {
    CountElements(tri);
    if (tri->numIndexes == 0 || tri->numVerts == 0 || tri->verts == nullptr || tri->indexes == nullptr) return;
    qgl.qglBegin(GL_TRIANGLES);
    for (int i = 0; i < tri->numIndexes; i++) {
        const int index = tri->indexes[i];
        if (index < 0 || index >= tri->numVerts) continue;
        const hxDrawVert& v = tri->verts[index];
        qgl.qglTexCoord2f(v.texCoords.x, v.texCoords.y);
        qgl.qglVertex3f(v.position.x, v.position.y, v.position.z);
    }
    qgl.qglEnd();
}

// The count comes from the caller instead of tri->numIndexes, so a part of the shadow volume's
// index list can be drawn. Both paths leave the array state at GA_VERTEX.
void RB_DrawShadowElements(const hxDrawSurf* surf, int numIndexes) {
    const hxTriangleSurface* tri = surf->geo;
    if (tri == nullptr) return;
    if (tri->meshSource != nullptr) {
        RB_ARB2_DrawSkinnedShadow(surf, numIndexes);
        GL_SetArrayState(GA_VERTEX);
        return;
    }
    GL_SetArrayState(GA_VERTEX);
    backEnd.pc.c_shadowElements++;
    backEnd.pc.c_shadowIndexes += numIndexes;
    backEnd.pc.c_shadowVertexes += tri->numVerts;
    if (tri->indexes == nullptr && tri->indexCache == nullptr) return;
    DrawIndexes(tri, numIndexes);
}
