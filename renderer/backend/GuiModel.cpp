// hxGuiModel: collects 2D drawing into surfaces of one material and colour, clips it to the
// screen, writes and reads its demo form and turns it into draw surfaces of a view.
#include "renderer/backend/GuiModel.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Material.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"

#include <cstring>
#include <new>

// Draw calls append vertices and indexes to lists shared by all surfaces, and surf points at the
// open surface, the last in its list. A new material or colour closes that surface if it holds
// vertices and opens another, so each surface covers one contiguous run of both lists, with
// indexes counted from its own first vertex. Emitting copies the surfaces into frame memory and
// adds them to tr.viewDef, which is either a 640 x 480 view built for the purpose or the view
// already being rendered. The demo form stores the same three lists, and reading checks them
// before they can be drawn. Clear must have run before a surface can be open, so the draw calls
// run it themselves when surf is null.
extern hxCVar r_useIndexBuffers;

namespace {

bool GLRunning() { return glConfig.isInitialized; }

bool SingleDeclFile() {
    return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_SingleDeclFile");
}

// The comparison is exact, so even a tiny change of colour starts a new surface once the open one
// holds vertices.
bool ColorEquals(const float a[4], float r, float g, float b, float al) {
    return a[0] == r && a[1] == g && a[2] == b && a[3] == al;
}

// The vertex cache hands out frame space only once its arenas exist; before that a surface is
// drawn from frame memory immediately.
bool VertexCacheRunning() { return vertexCache.vertexArena[vertexCache.frameParity] != nullptr; }

// The object lives in frame memory: nothing here deletes it, and its destructor does not run.
template <typename T>
T* FrameNew() {
    return new (R_FrameAllocZeroed(static_cast<int>(sizeof(T)))) T;
}

void AddDrawSurf(hxViewDef* view, const hxTriangleSurface* geo, const hxViewEntity* space,
                 const hxMaterial* material, const float* registers, int32_t flags) {
    auto* ds = FrameNew<hxDrawSurf>();
    ds->geo = geo;
    ds->space = space;
    ds->material = material;
    // The sort value is copied from the material when the surface is added; a surface without a
    // material sorts at 0.
    ds->sort = material != nullptr ? material->GetSort() : 0.0f;
    ds->shaderRegisters = registers;
    ds->scissor = view->scissor;
    ds->dsFlags = flags;
    // The list grows by moving to a larger block of frame memory: the first surface allocates 64
    // entries and the 65th moves the list to 128. The old block is simply left behind.
    if (view->numDrawSurfs == view->maxDrawSurfs) {
        const int grown = view->maxDrawSurfs < 64 ? 64 : view->maxDrawSurfs * 2;
        auto** list = static_cast<hxDrawSurf**>(R_FrameAlloc(grown * static_cast<int>(sizeof(hxDrawSurf*))));
        // An empty list may have no array yet, so there is nothing to copy from.
        if (view->numDrawSurfs > 0) {
            std::memcpy(list, view->drawSurfs, sizeof(hxDrawSurf*) * static_cast<size_t>(view->numDrawSurfs));
        }
        view->drawSurfs = list;
        view->maxDrawSurfs = grown;
    }
    view->drawSurfs[view->numDrawSurfs++] = ds;
}

// With column-major matrices the result applies a first and then b. The output is written while
// the inputs are still being read, so out must not be the same array as a or b.
void MultiplyMatrix(const float a[16], const float b[16], float out[16]) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                             a[i * 4 + 3] * b[3 * 4 + j];
        }
    }
}

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// The vertex colour stays 0 because the drawing colour belongs to the surface and reaches the
// material through the entity parms set in EmitSurface.
hxDrawVert R_MakeGuiVert(float x, float y, float z, float s, float t) {
    hxDrawVert v;
    v.position = hxVec3(x, y, z);
    std::memset(v.color, 0, sizeof(v.color));
    v.normal = hxVec3(0.0f, 0.0f, 1.0f);
    std::memset(v.auxBytes, 0, sizeof(v.auxBytes));
    v.tangents[0] = hxVec3(1.0f, 0.0f, 0.0f);
    v.tangents[1] = hxVec3(0.0f, 1.0f, 0.0f);
    v.texCoords = hxVec2(s, t);
    return v;
}

hxGuiModel::hxGuiModel() {
    surfaces.SetGranularity(16);
    indexes.SetGranularity(1000);
    verts.SetGranularity(1000);
}

// ---- collecting ----------------------------------------------------------------------------

void hxGuiModel::Clear() {
    surfaces.SetNum(0, false);
    indexes.SetNum(0, false);
    verts.SetNum(0, false);
    // With surf null, AdvanceSurf starts from the default material and white instead of reading a
    // surface that was just removed. One empty surface is therefore open after every Clear.
    surf = nullptr;
    AdvanceSurf();
}

// The new surface inherits material and colour, so a caller that changes one of them keeps the
// other. Its ranges start at the current ends of the vertex and index lists.
void hxGuiModel::AdvanceSurf() {
    hxGuiModelSurface next;
    if (surf != nullptr) {
        next.material = surf->material;
        std::memcpy(next.color, surf->color, sizeof(next.color));
    } else {
        next.material = tr.defaultMaterial;
    }
    next.firstVert = verts.Num();
    next.firstIndex = indexes.Num();
    surfaces.Append(next);
    // Append may move the list's storage, so the pointer is taken again from the list and not kept
    // from before.
    surf = &surfaces[surfaces.Num() - 1];
}

void hxGuiModel::SetColor(float r, float g, float b, float a) {
    // A colour set before the first Clear is dropped, as there is no surface yet to hold it.
    if (!GLRunning() || surf == nullptr) return;
    if (ColorEquals(surf->color, r, g, b, a)) return;
    // Vertices already collected keep the old colour. A surface that is still empty is recoloured
    // in place, so repeated changes leave no empty surfaces behind.
    if (surf->numVerts != 0) AdvanceSurf();
    surf->color[0] = r;
    surf->color[1] = g;
    surf->color[2] = b;
    surf->color[3] = a;
}

void hxGuiModel::SetMaterial(const hxMaterial* material, bool ensureLoaded) {
    // Needs an open surface: surf is read without a test, which is why the draw calls run Clear
    // first when it is null.
    if (material == surf->material) return;
    if (surf->numVerts != 0) AdvanceSurf();
    if (ensureLoaded && material->base != nullptr) const_cast<hxMaterial*>(material)->EnsureParsed();
    surf->material = material;
}

void hxGuiModel::DrawStretchPic(const hxDrawVert* dverts, const int* dindexes, int vertCount, int indexCount,
                                const hxMaterial* material, bool clip, float minX, float minY, float maxX,
                                float maxY) {
    if (!GLRunning() || dverts == nullptr || dindexes == nullptr || vertCount <= 0 || indexCount <= 0 ||
        material == nullptr) {
        return;
    }
    if (surf == nullptr) Clear();
    SetMaterial(material, !SingleDeclFile());
    // The limit is tested before the batch is added, not after. A surface with exactly 12800
    // vertices still takes a quad and reaches 12804; the next call then opens a new surface.
    if (surf->numVerts > MAX_SURFACE_VERTS) AdvanceSurf();

    const int startVert = verts.Num();
    const int startIndex = indexes.Num();
    // Incoming indexes count from dverts[0] but are stored relative to the surface. If the surface
    // starts at vertex 100 and the list holds 104, the offset is 4 and index 2 is stored as 6.
    const int offset = startVert - surf->firstVert;

    // Without clipping the vertices are copied whole, keeping their own normals, tangents and
    // colour bytes, and the rectangle arguments are not used.
    if (!clip) {
        for (int i = 0; i < vertCount; i++) verts.Append(dverts[i]);
        for (int i = 0; i < indexCount; i++) indexes.Append(dindexes[i] + offset);
    } else {
        // Each plane gives a positive distance inside the rectangle: with minX 10, a point at x 25
        // lies 15 inside the first plane.
        const hxPlane planes[4] = {hxPlane(1.0f, 0.0f, 0.0f, -minX), hxPlane(-1.0f, 0.0f, 0.0f, maxX),
                                   hxPlane(0.0f, 1.0f, 0.0f, -minY), hxPlane(0.0f, -1.0f, 0.0f, maxY)};
        // One or two indexes left over at the end form no triangle and are skipped.
        for (int i = 0; i + 2 < indexCount; i += 3) {
            hxFixedWinding w;
            w.SetNumPoints(3);
            bool inside = true;
            bool valid = true;
            for (int k = 0; k < 3; k++) {
                const int index = dindexes[i + k];
                if (index < 0 || index >= vertCount) {
                    valid = false;
                    break;
                }
                const hxDrawVert& v = dverts[index];
                w[k].x = v.position.x;
                w[k].y = v.position.y;
                w[k].z = v.position.z;
                w[k].s = v.texCoords.x;
                w[k].t = v.texCoords.y;
                // Points on the border count as inside. The rectangle is convex, so a triangle
                // with all three corners inside lies wholly inside and needs no clipping.
                if (v.position.x < minX || v.position.x > maxX || v.position.y < minY || v.position.y > maxY) {
                    inside = false;
                }
            }
            // An index outside the vertex array drops only its own triangle; the rest of the batch
            // is still drawn.
            if (!valid) continue;
            if (!inside) {
                for (const hxPlane& plane : planes) {
                    // Once a plane has cut the whole triangle away there is no polygon left for
                    // the remaining planes.
                    if (w.GetNumPoints() < 3) break;
                    w.ClipSelf(plane, 0.1f);
                }
            }
            const int n = w.GetNumPoints();
            if (n < 3) continue;
            // Clipping can create new corners, so each triangle appends its own vertices and
            // shares none with its neighbours. Only position and texture coordinates survive;
            // R_MakeGuiVert supplies the rest.
            const int first = verts.Num() - surf->firstVert;
            for (int k = 0; k < n; k++) verts.Append(R_MakeGuiVert(w[k].x, w[k].y, w[k].z, w[k].s, w[k].t));
            // The clipped polygon becomes a fan around its first point, n points giving n - 2
            // triangles. Five points with first 0 give 0 1 2, 0 2 3 and 0 3 4.
            for (int k = 2; k < n; k++) {
                indexes.Append(first);
                indexes.Append(first + k - 1);
                indexes.Append(first + k);
            }
        }
    }
    // The counts come from how far the lists grew, which holds for both branches. If everything
    // was clipped away they do not change and the surface can still be empty.
    surf->numVerts += verts.Num() - startVert;
    surf->numIndexes += indexes.Num() - startIndex;
}

// The rectangle is cut to the virtual screen by arithmetic, moving the texture coordinates in
// proportion so that the visible part of the image is not squeezed.
void hxGuiModel::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                const hxMaterial* material) {
    if (!GLRunning() || material == nullptr) return;
    if (x < 0.0f) {
        // s1 must change before w, since the proportion uses the uncut width. With x -10, w 40 and
        // s from 0 to 1, s1 becomes 0.25, w 30 and x 0. A zero width divides by zero here, but w
        // then turns negative and the size test below returns.
        s1 -= x * (s2 - s1) / w;
        w += x;
        x = 0.0f;
    }
    if (y < 0.0f) {
        t1 -= y * (t2 - t1) / h;
        h += y;
        y = 0.0f;
    }
    if (x + w > 640.0f) {
        // Again the texture edge moves before the width. With x 620, w 40 and s from 0 to 1, 20 of
        // the 40 units lie outside, so s2 becomes 0.5 and w 20. A rectangle wholly past the edge
        // ends with a negative width and is not drawn.
        s2 -= (x + w - 640.0f) / w * (s2 - s1);
        w = 640.0f - x;
    }
    if (y + h > 480.0f) {
        t2 -= (y + h - 480.0f) / h * (t2 - t1);
        h = 480.0f - y;
    }
    // Written so that NaN sizes draw nothing too.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    // A rectangle's material is loaded even from a single declaration file: the list form, which
    // takes the material on from here, skips loading there.
    if (surf == nullptr) Clear();
    SetMaterial(material, true);
    const hxDrawVert quad[4] = {R_MakeGuiVert(x, y, 0.0f, s1, t1), R_MakeGuiVert(x + w, y, 0.0f, s2, t1),
                                R_MakeGuiVert(x + w, y + h, 0.0f, s2, t2), R_MakeGuiVert(x, y + h, 0.0f, s1, t2)};
    // Corners run top left, top right, bottom right, bottom left. Both triangles share the
    // diagonal from 0 to 2 and wind clockwise on the screen, so culling treats them alike.
    static constexpr int QUAD_INDEXES[6] = {3, 0, 2, 2, 0, 1};
    // The rectangle is already cut to the screen, so the list form is told not to clip.
    DrawStretchPic(quad, QUAD_INDEXES, 4, 6, material, false, 0.0f, 0.0f, 640.0f, 480.0f);
}

// The triangle is not clipped to the virtual screen; its points are stored as given.
void hxGuiModel::DrawStretchTri(const hxVec2& p1, const hxVec2& p2, const hxVec2& p3, const hxVec2& t1,
                                const hxVec2& t2, const hxVec2& t3, const hxMaterial* material) {
    if (!GLRunning() || material == nullptr) return;
    if (surf == nullptr) Clear();
    SetMaterial(material, true);
    const int first = verts.Num() - surf->firstVert;
    verts.Append(R_MakeGuiVert(p1.x, p1.y, 0.0f, t1.x, t1.y));
    verts.Append(R_MakeGuiVert(p2.x, p2.y, 0.0f, t2.x, t2.y));
    verts.Append(R_MakeGuiVert(p3.x, p3.y, 0.0f, t3.x, t3.y));
    // The indexes name p2, p1, p3, so the stored winding is the reverse of the argument order.
    indexes.Append(first + 1);
    indexes.Append(first);
    indexes.Append(first + 2);
    surf->numVerts += 3;
    surf->numIndexes += 3;
}

// ---- emitting ------------------------------------------------------------------------------

void hxGuiModel::EmitSurface(const hxGuiModelSurface& surface, const float modelMatrix[16],
                             const float modelViewMatrix[16], bool depthHack) {
    hxViewDef* view = tr.viewDef;
    // The open surface at the end of the list is often empty and is passed over here.
    if (surface.numVerts == 0 || view == nullptr) return;

    // Vertices and indexes are copied because the model may be cleared and refilled before the
    // view is drawn; R_DrawGuiOnSurface clears it right after emitting.
    auto* tri = FrameNew<hxTriangleSurface>();
    tri->numVerts = surface.numVerts;
    tri->numIndexes = surface.numIndexes;
    const int vertBytes = surface.numVerts * static_cast<int>(sizeof(hxDrawVert));
    const int indexBytes = surface.numIndexes * static_cast<int>(sizeof(int32_t));
    tri->verts = static_cast<hxDrawVert*>(R_FrameAlloc(vertBytes));
    std::memcpy(tri->verts, &verts[surface.firstVert], static_cast<size_t>(vertBytes));
    if (surface.numIndexes > 0) {
        tri->indexes = static_cast<int32_t*>(R_FrameAlloc(indexBytes));
        std::memcpy(tri->indexes, &indexes[surface.firstIndex], static_cast<size_t>(indexBytes));
    }
    if (VertexCacheRunning()) {
        if (r_useIndexBuffers.BoolValue() && indexBytes > 0) {
            tri->indexCache = vertexCache.AllocFrameTemp(tri->indexes, indexBytes, 1);
        }
        tri->ambientCache = vertexCache.AllocFrameTemp(tri->verts, vertBytes);
        // Without vertex space the surface is dropped before anything is added to the view.
        if (tri->ambientCache == nullptr) return;
    }

    // The surface colour becomes entity parms 0 to 3 and the others are 0, so a material shows the
    // colour only where its expressions read those parms.
    float parms[MAX_ENTITY_PARMS] = {};
    std::memcpy(parms, surface.color, sizeof(surface.color));
    const float* registers = nullptr;
    if (surface.material != nullptr && surface.material->GetNumRegisters() > 0) {
        auto* regs = static_cast<float*>(R_FrameAlloc(surface.material->GetNumRegisters() * 4));
        surface.material->EvaluateRegisters(regs, parms, view, 0, nullptr);
        registers = regs;
    }

    auto* space = FrameNew<hxViewEntity>();
    std::memcpy(space->modelMatrix, modelMatrix, sizeof(space->modelMatrix));
    std::memcpy(space->modelViewMatrix, modelViewMatrix, sizeof(space->modelViewMatrix));
    space->scissor = view->scissor;
    // This holds the view's id, not a plain flag; 0 means no depth hack, so it is to be tested
    // against zero.
    space->weaponDepthHack = depthHack ? view->viewId : 0;

    // Only the shared tr.guiModel marks its draw surfaces; other instances of this class emit with
    // no flags.
    AddDrawSurf(view, tri, space, surface.material, registers, this == &tr.guiModel ? DSF_GUI_MODEL : 0);
}

void hxGuiModel::EmitFullScreen() {
    // Drawing and SetColor leave a surface behind only when it holds vertices, so an empty first
    // surface means that nothing was drawn and no view is needed.
    if (surfaces.Num() == 0 || surfaces[0].numVerts == 0) return;

    auto* view = FrameNew<hxViewDef>();
    view->flags = 2;
    const hxViewDef* current = tr.viewDef;
    // A current view with flag bit 1 lends its rectangle, viewport and scissor, so the 640 x 480
    // space is stretched over that view's area and not over the whole screen.
    if (current != nullptr && (current->flags & 1) != 0) {
        view->renderView.x = current->renderView.x;
        view->renderView.y = current->renderView.y;
        view->renderView.width = current->renderView.width;
        view->renderView.height = current->renderView.height;
        view->viewport = current->viewport;
        view->scissor = current->scissor;
    } else {
        view->renderView.x = 0;
        view->renderView.y = 0;
        view->renderView.width = 640;
        view->renderView.height = 480;
        // The viewport is computed from the rectangle, which must therefore be filled in first.
        R_RenderViewToViewport(view->renderView, view->viewport);
        view->scissor.x1 = 0;
        view->scissor.y1 = 0;
        // The scissor is relative to the viewport: a viewport from 100 to 739 gives a scissor from
        // 0 to 639.
        view->scissor.x2 = static_cast<int16_t>(view->viewport.x2 - view->viewport.x1);
        view->scissor.y2 = static_cast<int16_t>(view->viewport.y2 - view->viewport.y1);
        view->scissor.zmin = 0.0f;
        view->scissor.zmax = 1.0f;
    }
    view->viewport.zmin = 0.0f;
    view->viewport.zmax = 1.0f;
    view->floatTime = tr.frameShaderTime;

    // x to x * 2/640 - 1 and y to 1 - y * 2/480, column-major.
    float* p = view->projectionMatrix;
    p[0] = 2.0f / 640.0f;
    p[5] = -2.0f / 480.0f;
    // GUI vertices normally have z 0, which this row and p[14] map to -1, the near end of the
    // depth range.
    p[10] = -2.0f;
    p[12] = -1.0f;
    p[13] = 1.0f;
    p[14] = -1.0f;
    p[15] = 1.0f;
    std::memcpy(view->worldSpace.modelMatrix, IDENTITY, sizeof(IDENTITY));
    std::memcpy(view->worldSpace.modelViewMatrix, IDENTITY, sizeof(IDENTITY));

    // EmitSurface adds to tr.viewDef, so the new view stands there during the loop. The previous
    // one must be put back afterwards, or later drawing would land in the GUI view.
    hxViewDef* saved = tr.viewDef;
    tr.viewDef = view;
    for (int i = 0; i < surfaces.Num(); i++) {
        EmitSurface(surfaces[i], view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix, false);
    }
    tr.viewDef = saved;
    R_AddDrawViewCmd(view, false);
}

void hxGuiModel::EmitToCurrentView(const float modelMatrix[16], bool depthHack) {
    if (tr.viewDef == nullptr) return;
    float modelView[16];
    // The model matrix comes first, then the world's view matrix, taking a vertex from model to
    // world to eye space. The model is not cleared here; that is left to the caller.
    MultiplyMatrix(modelMatrix, tr.viewDef->worldSpace.modelViewMatrix, modelView);
    for (int i = 0; i < surfaces.Num(); i++) EmitSurface(surfaces[i], modelMatrix, modelView, depthHack);
}

// ---- the demo form -------------------------------------------------------------------------

void hxGuiModel::WriteToDemo(hxDemoFile* demo) const {
    // ReadFromDemo reads the fields in exactly this order, so a change to one needs the same
    // change in the other. Each count precedes its list so that the reader can check it and size
    // the list.
    demo->WriteInt(verts.Num());
    for (int i = 0; i < verts.Num(); i++) {
        const hxDrawVert& v = verts[i];
        for (int k = 0; k < 3; k++) demo->WriteFloat(v.position[k]);
        demo->WriteFloat(v.texCoords.x);
        demo->WriteFloat(v.texCoords.y);
        for (int k = 0; k < 3; k++) demo->WriteFloat(v.normal[k]);
        for (int t = 0; t < 2; t++) {
            for (int k = 0; k < 3; k++) demo->WriteFloat(v.tangents[t][k]);
        }
        for (int k = 0; k < 4; k++) demo->WriteUnsignedChar(v.color[k]);
    }
    demo->WriteInt(indexes.Num());
    for (int i = 0; i < indexes.Num(); i++) demo->WriteInt(indexes[i]);
    demo->WriteInt(surfaces.Num());
    for (int i = 0; i < surfaces.Num(); i++) {
        const hxGuiModelSurface& s = surfaces[i];
        // The pointer's low word stands where the 32-bit record kept its material; readers ignore it.
        demo->WriteInt(static_cast<int32_t>(reinterpret_cast<uintptr_t>(s.material) & 0xFFFFFFFFu));
        for (float c : s.color) demo->WriteFloat(c);
        demo->WriteInt(s.firstVert);
        demo->WriteInt(s.numVerts);
        demo->WriteInt(s.firstIndex);
        demo->WriteInt(s.numIndexes);
        // The name is what identifies the material on reading, where it is looked up again.
        demo->WriteIndexedString(s.material != nullptr ? s.material->GetName() : "");
    }
}

namespace {

// Reads n bytes-worth of fields; false once the record came back short.
struct hxDemoReader {
    hxDemoFile* f;
    // Once false this stays false, and further reads return 0 without touching the file. Callers
    // can thus read a run of fields and test once at the end.
    bool ok = true;
    int32_t Int() {
        int32_t v = 0;
        if (ok && f->ReadInt(v) != 4) ok = false;
        return v;
    }
    float Float() {
        float v = 0.0f;
        if (ok && f->ReadFloat(v) != 4) ok = false;
        return v;
    }
    uint8_t Byte() {
        uint8_t v = 0;
        if (ok && f->ReadUnsignedChar(v) != 1) ok = false;
        return v;
    }
};

}  // namespace

bool hxGuiModel::ReadFromDemo(hxDemoFile* demo) {
    hxDemoReader in{demo};
    const auto fail = [this]() {
        Clear();
        return false;
    };

    const int32_t numVerts = in.Int();
    // The count is checked before the list is sized, so a damaged record cannot ask for an
    // enormous allocation.
    if (!in.ok || numVerts < 0 || numVerts > MAX_DEMO_VERTS) return fail();
    verts.SetNum(numVerts, false);
    for (int i = 0; i < numVerts && in.ok; i++) {
        hxDrawVert& v = verts[i];
        for (int k = 0; k < 3; k++) v.position[k] = in.Float();
        v.texCoords.x = in.Float();
        v.texCoords.y = in.Float();
        for (int k = 0; k < 3; k++) v.normal[k] = in.Float();
        for (int t = 0; t < 2; t++) {
            for (int k = 0; k < 3; k++) v.tangents[t][k] = in.Float();
        }
        for (int k = 0; k < 4; k++) v.color[k] = in.Byte();
        // These bytes are not part of the record, and the resized list may still hold old
        // contents.
        std::memset(v.auxBytes, 0, sizeof(v.auxBytes));
    }
    const int32_t numIndexes = in.Int();
    // A short read among the vertices also ends here, because ok is already false when this count
    // is read.
    if (!in.ok || numIndexes < 0 || numIndexes > MAX_DEMO_INDEXES) return fail();
    indexes.SetNum(numIndexes, false);
    for (int i = 0; i < numIndexes && in.ok; i++) indexes[i] = in.Int();
    const int32_t numSurfaces = in.Int();
    if (!in.ok || numSurfaces < 0 || numSurfaces > MAX_DEMO_SURFACES) return fail();
    surfaces.SetNum(numSurfaces, false);
    for (int i = 0; i < numSurfaces && in.ok; i++) {
        hxGuiModelSurface& s = surfaces[i];
        // The material word has no use but must be consumed, or each later field would be read
        // from the wrong place.
        in.Int();
        for (float& c : s.color) c = in.Float();
        s.firstVert = in.Int();
        s.numVerts = in.Int();
        s.firstIndex = in.Int();
        s.numIndexes = in.Int();
        // The string is read straight from the demo file, past the reader's ok flag, so a short
        // record has to be caught before it.
        if (!in.ok) break;
        const char* name = demo->ReadIndexedString();
        s.material = declManager != nullptr ? declManager->FindMaterial(name) : nullptr;
        // A surface must lie inside the lists it names, and its indexes inside its vertices.
        const bool inside = s.firstVert >= 0 && s.numVerts >= 0 && s.firstVert <= numVerts - s.numVerts &&
                            s.firstIndex >= 0 && s.numIndexes >= 0 && s.firstIndex <= numIndexes - s.numIndexes;
        // The test subtracts instead of adding, so large values cannot overflow. With 100
        // vertices, a surface starting at 90 with 20 vertices fails because 90 is more than 80.
        if (!inside) return fail();
        for (int k = 0; k < s.numIndexes; k++) {
            const int index = indexes[s.firstIndex + k];
            // Indexes are relative to the surface, so the bound is its own vertex count and not
            // the length of the whole list.
            if (index < 0 || index >= s.numVerts) return fail();
        }
    }
    if (!in.ok) return fail();
    // Later drawing continues in the last surface read. A record without surfaces is still a
    // success, but Clear then drops any vertices read and opens an empty surface.
    surf = numSurfaces > 0 ? &surfaces[numSurfaces - 1] : nullptr;
    if (surf == nullptr) Clear();
    return true;
}
