// Surface deforms: each builds a new triangle surface in frame memory from the draw surface's
// own and the current view, then hands its vertexes to the vertex cache's frame space.
#include "renderer/backend/Deform.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/decl/DeclTable.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SkinnedSurface.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Replaces a draw surface's geometry according to the deform named by its material. R_ApplyDeform
// is the way in: it checks the source, and R_DispatchDeform picks the builder. A builder reads the
// source through DeformSource or CopyForVertexDeform, writes vertexes and indexes into frame
// memory, and passes them to FinishDeform, which points surf->geo at the result. Until that
// assignment the draw surface is untouched, so a builder that gives up early leaves the original
// geometry in place. Surfaces posed from a mesh have no vertex array and are first skinned into a
// temporary surface, or posed without a deform when the builder declined.
extern hxCVar r_skipDeforms, r_flareSize, r_useIndexBuffers;

namespace {

// Limits one connected group of triangles, and with it how deep the recursive fill can go.
constexpr int MAX_EYEBALL_TRIS = 10;
// More than the three islands an eyeball needs, so that the message about a wrong count can report
// up to six.
constexpr int MAX_EYEBALL_ISLANDS = 6;
// Six islands of ten triangles; it also sizes the array of used flags, which is why larger
// surfaces are refused before the fill.
constexpr int MAX_EYEBALL_SURFACE_TRIS = 60;
// Four corners, 0 to 3, and three fringe points for each: corner k owns 4 + 3k, 5 + 3k and 6 + 3k.
constexpr int FLARE_VERTS = 16;
constexpr int FLARE_INDEXES = 54;

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The flare's fan from its four corners to the fringe, as 18 triangles.
constexpr int32_t FLARE_TRIS[FLARE_INDEXES] = {0,  4,  5,  0,  5, 6,  0, 6, 7,  0, 7, 1, 1, 7, 8, 1, 8, 9,
                                               15, 4,  0,  15, 0, 3,  3, 0, 1,  3, 1, 2, 2, 1, 9, 2, 9, 10,
                                               14, 15, 3,  14, 3, 13, 13, 3, 2,  13, 2, 12, 12, 2, 11, 11, 2, 10};

hxCommon* Common() { return hxLib::commonService; }

// A surface without a space is taken to be in world coordinates already. The fallback is a
// constant with static lifetime, so the pointer may be kept.
const float* ModelMatrixOf(const hxDrawSurf* surf) {
    return surf->space != nullptr ? surf->space->modelMatrix : IDENTITY;
}

// The engine core's variable, read through the service as the library's other users do.
bool QuickLoad() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_QuickLoad"); }

// If the two counts are equal, the ambient stages are all there is and nothing will read tangents.
bool ReceivesLighting(const hxMaterial* material) {
    return material->GetNumStages() != material->GetNumAmbientStages();
}

// Looks at the arena of the current frame parity. While it is null, FinishDeform still swaps the
// geometry in but gives it no cache blocks.
bool VertexCacheRunning() { return vertexCache.vertexArena[vertexCache.frameParity] != nullptr; }

// A missing register array or an index outside the material's registers reads as zero, which turns
// expand and move into no displacement and gives the flare no spread.
float DeformRegister(const hxDrawSurf* surf, int which) {
    const int reg = surf->material->GetDeformRegister(which);
    if (surf->shaderRegisters == nullptr || reg < 0 || reg >= surf->material->GetNumRegisters()) return 0.0f;
    return surf->shaderRegisters[reg];
}

// Every index names a vertex of the surface: deforms read vertexes through them.
bool IndexesInRange(const hxTriangleSurface* tri) {
    // Null arrays are accepted when their count is zero, so an empty surface passes.
    if (tri->numIndexes > 0 && tri->indexes == nullptr) return false;
    if (tri->numVerts > 0 && tri->verts == nullptr) return false;
    for (int i = 0; i < tri->numIndexes; i++) {
        if (tri->indexes[i] < 0 || tri->indexes[i] >= tri->numVerts) return false;
    }
    return true;
}

// Posed positions take precedence over the ones stored in verts. The index is not checked here;
// callers rely on the surface having passed UsableSource or ClampIndexes.
hxVec3 SourcePosition(const hxTriangleSurface* tri, int i) {
    if (tri->skinnedPositions != nullptr) {
        const hxVec4& p = tri->skinnedPositions[i];
        return hxVec3(p.x, p.y, p.z);
    }
    return tri->verts[i].position;
}

// Takes its argument by value so that the result of an expression can be normalized in place.
hxVec3 Normalized(hxVec3 v) {
    v.Normalize();
    return v;
}

// Zeroed memory leaves the cache blocks, meshSource and skinnedPositions null, so SourcePosition
// reads the new surface's own verts. The bounds are the source's and are not recomputed after
// vertexes move.
hxTriangleSurface* NewSurface(const hxTriangleSurface* source) {
    auto* tri = static_cast<hxTriangleSurface*>(R_FrameAllocZeroed(static_cast<int>(sizeof(hxTriangleSurface))));
    tri->bounds = source->bounds;
    return tri;
}

// The memory is not cleared, and the size is not tested against the frame block, so the caller
// must fill what it uses and have bounded the count beforehand.
int32_t* NewIndexes(int count) {
    return static_cast<int32_t*>(R_FrameAlloc(count * static_cast<int>(sizeof(int32_t))));
}

// The temporary vertexes live in frame memory, 16-byte aligned, for the frame; null when the
// surface is too large for one block.
hxDrawVert* NewTempVerts(int count) {
    if (!R_DeformFitsFrameBlock(count)) return nullptr;
    void* memory = R_FrameAllocZeroed(static_cast<int>(R_DeformVertexBytes(count)));
    return static_cast<hxDrawVert*>(memory);
}

// A surface posed from an MD5W mesh: its drawn vertexes are the mesh's to write.
bool MeshSource(const hxTriangleSurface* tri) {
    return tri != nullptr && tri->meshSource != nullptr && tri->verts == nullptr && tri->skinnedPositions != nullptr;
}

// The mesh's drawn counts fit the frame blocks the deforms build in.
bool MeshFits(const wzMD5WMesh& mesh) {
    // Index storage is measured in vertexes too, with sixteen indexes, or 64 bytes, counted as one
    // and the + 1 covering the remainder: 100 indexes count as 7. Requiring both counts to be
    // positive also gives ClampIndexes a vertex 0 to fall back on.
    return mesh.drawVertexCount > 0 && mesh.drawIndexCount > 0 && R_DeformFitsFrameBlock(mesh.drawVertexCount) &&
           R_DeformFitsFrameBlock(mesh.drawIndexCount / 16 + 1);
}

// Indexes a mesh wrote outside its drawn vertexes (its ranges were checked when read) read
// vertex 0, so the deforms may follow every index.
void ClampIndexes(int32_t* indexes, int numIndexes, int numVerts) {
    for (int i = 0; i < numIndexes; i++) {
        // The unsigned comparison catches negative indexes as well, since -1 becomes 4294967295.
        if (static_cast<uint32_t>(indexes[i]) >= static_cast<uint32_t>(numVerts)) indexes[i] = 0;
    }
}

// The mesh's primitive batches skinned into temporary vertexes and new indexes: a frame surface
// the deforms take as an ordinary one. Null when it does not fit one frame block.
hxTriangleSurface* SkinnedSource(const hxTriangleSurface* tri) {
    wzMD5WMesh& mesh = *tri->meshSource;
    // Tested before the allocations because NewIndexes has no size test of its own.
    if (!MeshFits(mesh)) return nullptr;
    hxDrawVert* verts = NewTempVerts(mesh.drawVertexCount);
    if (verts == nullptr) return nullptr;
    hxTriangleSurface* skinned = NewSurface(tri);
    skinned->numVerts = mesh.drawVertexCount;
    // The mesh has no shadow caps to leave out, so the three index counts agree.
    skinned->numIndexes = skinned->numIndexesNoCaps = skinned->numIndexesNoFrontCaps = mesh.drawIndexCount;
    skinned->verts = verts;
    skinned->indexes = NewIndexes(mesh.drawIndexCount);
    mesh.SkinPrimBatches(verts, skinned->indexes, tri->skinnedPositions);
    // Has to come after the mesh has written its indexes and before a deform follows them.
    ClampIndexes(skinned->indexes, skinned->numIndexes, skinned->numVerts);
    return skinned;
}

// The deform's source: the draw surface's own, or its mesh skinned; null when neither can serve.
const hxTriangleSurface* DeformSource(const hxDrawSurf* surf) {
    // Either way the result's indexes are in range: the surface's own were checked by
    // R_ApplyDeform, and a skinned one has been clamped. A mesh is skinned anew on each call, so a
    // builder should call this once.
    return MeshSource(surf->geo) ? SkinnedSource(surf->geo) : surf->geo;
}

// Tangents when lit, then the vertex cache; the draw surface keeps its own geometry when the
// cache has no frame space left.
void FinishDeform(hxDrawSurf* surf, hxTriangleSurface* newTri, hxDrawVert* verts) {
    newTri->verts = verts;
    newTri->numIndexesNoCaps = newTri->numIndexes;
    // Comes after verts is attached and before the vertexes go to the cache, so that the cached
    // block carries tangents that match the new positions.
    if (ReceivesLighting(surf->material) && newTri->numVerts > 0) R_ComputeSurfaceTangents(newTri, false);
    if (VertexCacheRunning() && newTri->numVerts > 0) {
        // The vertexes are frame memory already, alive until the back end has drawn them.
        vertCache_t* block =
            vertexCache.AllocFrameTemp(verts, static_cast<int>(R_DeformVertexBytes(newTri->numVerts)), 0);
        // Leaves before surf->geo is changed, so the surface is drawn undeformed. The new surface
        // is abandoned in frame memory and needs no freeing.
        if (block == nullptr || block->state != BLOCK_TEMPORARY) return;
        newTri->ambientCache = block;
    }
    surf->geo = newTri;
    // When index buffers are off, the indexCache set by the builder stays as it is: null for new
    // indexes, or the source's block where the indexes are shared.
    if (r_useIndexBuffers.BoolValue() && VertexCacheRunning() && newTri->numIndexes > 0) {
        newTri->indexCache = vertexCache.AllocFrameTemp(
            newTri->indexes, newTri->numIndexes * static_cast<int>(sizeof(int32_t)), 1);
    }
}

// A new surface over the source's indexes, every vertex copied for the caller to move.
hxTriangleSurface* CopyForVertexDeform(const hxTriangleSurface* tri, hxDrawVert*& verts) {
    if (MeshSource(tri)) {
        // The skinned vertexes are temporary already: the deform moves them where they lie.
        hxTriangleSurface* skinned = SkinnedSource(tri);
        // Both results are null together, so callers need to test just the returned surface.
        verts = skinned != nullptr ? skinned->verts : nullptr;
        return skinned;
    }
    verts = NewTempVerts(tri->numVerts);
    if (verts == nullptr) return nullptr;
    hxTriangleSurface* newTri = NewSurface(tri);
    newTri->numVerts = tri->numVerts;
    newTri->numIndexes = tri->numIndexes;
    // The index array is shared with the source, not copied. A deform built on this function may
    // move vertexes but must not write indexes.
    newTri->indexes = tri->indexes;
    newTri->indexCache = tri->indexCache;
    if (tri->numVerts > 0) std::memcpy(verts, tri->verts, R_DeformVertexBytes(tri->numVerts));
    // The block copy brings over normals, colours and texture coordinates. This pass then puts in
    // the posed positions where the source has them.
    for (int i = 0; i < tri->numVerts; i++) verts[i].position = SourcePosition(tri, i);
    return newTri;
}

bool UsableSource(const hxTriangleSurface* tri) {
    // Counts are tested before IndexesInRange, which loops on them and indexes the arrays.
    return tri != nullptr && tri->numVerts >= 0 && tri->numIndexes >= 0 && IndexesInRange(tri);
}

// ---- eyeballs ---------------------------------------------------------------------------------

struct hxEyeIsland {
    // Triangle numbers, not indexes: triangle n starts at indexes[n * 3].
    int tris[MAX_EYEBALL_TRIS];
    int numTris;
    // Minimum and maximum corner. They must start inverted, at 1e30 and -1e30, so that the first
    // vertex sets both.
    hxVec3 bounds[2];
    // Half way between the bounds, not an average of the vertexes. It is filled in after the
    // surface has been found to hold exactly three islands.
    hxVec3 mid;
};

}  // namespace

// Recursive fill of one island: every unused triangle that shares a vertex number joins it.
static void R_AddTriangleToIsland(const hxTriangleSurface* tri, int triNum, bool* used, hxEyeIsland* island) {
    // Marked before recursing, or two triangles that share a vertex would call each other without
    // end.
    used[triNum] = true;
    if (island->numTris == MAX_EYEBALL_TRIS) {
        Common()->Error("MAX_EYEBALL_TRIS");
        // If the error call comes back, this return keeps the eleventh triangle from being written
        // past the end of tris.
        return;
    }
    island->tris[island->numTris++] = triNum;
    for (int i = 0; i < 3; i++) {
        const hxVec3 p = tri->verts[tri->indexes[triNum * 3 + i]].position;
        for (int k = 0; k < 3; k++) {
            if (p[k] < island->bounds[0][k]) island->bounds[0][k] = p[k];
            if (p[k] > island->bounds[1][k]) island->bounds[1][k] = p[k];
        }
    }
    const int numTris = tri->numIndexes / 3;
    for (int other = 0; other < numTris; other++) {
        if (used[other]) continue;
        bool shares = false;
        for (int a = 0; a < 3 && !shares; a++) {
            for (int b = 0; b < 3; b++) {
                // Vertex numbers are compared, not positions. Two triangles that touch in space
                // but use duplicated vertexes end up in separate islands.
                if (tri->indexes[other * 3 + a] == tri->indexes[triNum * 3 + b]) {
                    shares = true;
                    break;
                }
            }
        }
        if (shares) R_AddTriangleToIsland(tri, other, used, island);
    }
}

// Declared ahead because R_ApplyDeform, above the definition, calls it.
static void R_DispatchDeform(hxDrawSurf* surf);

size_t R_DeformVertexBytes(int numVerts) {
    // A negative count gives zero instead of wrapping to a huge size_t.
    return numVerts > 0 ? static_cast<size_t>(numVerts) * sizeof(hxDrawVert) : 0;
}

bool R_DeformFitsFrameBlock(int numVerts) {
    // R_FrameAlloc adds 16 bytes to every request and ends the program past one block.
    return numVerts >= 0 && R_DeformVertexBytes(numVerts) + 16 <= static_cast<size_t>(MEMORY_BLOCK_SIZE);
}

void R_ApplyDeform(hxDrawSurf* surf) {
    if (surf == nullptr || surf->material == nullptr) return;
    // Remembered so that the test after the dispatch can tell from the pointer alone whether a
    // deform replaced the geometry.
    hxTriangleSurface* const source = const_cast<hxTriangleSurface*>(surf->geo);
    const bool mesh = MeshSource(source);
    // A mesh surface skips UsableSource, which would turn it down for its null verts; the mesh's
    // counts are tested later by MeshFits.
    if (!r_skipDeforms.BoolValue() && tr.viewDef != nullptr && (mesh || UsableSource(source))) R_DispatchDeform(surf);
    // A mesh surface the deform left as it was is drawn posed, as it is without a deform: the
    // mesh's own buffers are drawn only by the skinning programs, which take no deforms.
    if (mesh && surf->geo == source) {
        // Runs even when deforms are switched off or no view is set, since the surface must be
        // posed regardless. A null result keeps the geometry it had.
        if (hxTriangleSurface* posed = R_SkinnedMeshSurface(source)) surf->geo = posed;
    }
}

static void R_DispatchDeform(hxDrawSurf* surf) {
    switch (surf->material->GetDeform()) {
        case hxMaterial::DFRM_SPRITE:
            // The flag selects how a sprite is sized: true for a square from the corner radius,
            // false for a rectangle from two measured distances.
            R_AutospriteDeform(surf, true);
            break;
        case hxMaterial::DFRM_TUBE:
            R_TubeDeform(surf);
            break;
        case hxMaterial::DFRM_FLARE:
            R_FlareDeform(surf);
            break;
        case hxMaterial::DFRM_EXPAND:
            R_ExpandDeform(surf);
            break;
        case hxMaterial::DFRM_MOVE:
            R_MoveDeform(surf);
            break;
        case hxMaterial::DFRM_EYEBALL:
            R_EyeballDeform(surf);
            break;
        case hxMaterial::DFRM_RECTSPRITE:
            R_AutospriteDeform(surf, false);
            break;
        case hxMaterial::DFRM_TURB:
            R_TurbulentDeform(surf);
            break;
        default:
            break;
    }
}

// Replaces each group of four vertexes with a quad that has the same centre and faces the view.
// Source positions are read by vertex number and the source's indexes are not used, so the
// vertexes must be grouped by quad.
void R_AutospriteDeform(hxDrawSurf* surf, bool square) {
    const hxTriangleSurface* tri = DeformSource(surf);
    if (tri == nullptr) return;
    // Four vertexes and six indexes make one sprite: 8 vertexes need exactly 12 indexes. Otherwise
    // the grouping below would mix vertexes of different quads.
    if (tri->numVerts % 4 != 0) {
        Common()->DeveloperWarning("R_AutospriteDeform: shader had odd vertex count");
        return;
    }
    if (tri->numIndexes != tri->numVerts / 4 * 6) {
        Common()->DeveloperWarning("R_AutospriteDeform: autosprite had odd index count");
        return;
    }
    if (tri->numVerts == 0) return;
    const hxViewDef* view = tr.viewDef;
    hxVec3 leftDir, upDir;
    // The view axes are turned into the surface's model space once, because the vertexes are
    // written in that space. Element 1 serves as left and element 2 as up.
    R_WorldVectorToModel(ModelMatrixOf(surf), view->renderView.viewAxis[1], leftDir);
    R_WorldVectorToModel(ModelMatrixOf(surf), view->renderView.viewAxis[2], upDir);
    // A mirror view reverses handedness. Flipping left keeps the quads' winding facing the viewer.
    if (view->isMirror) leftDir = -leftDir;

    hxDrawVert* verts = NewTempVerts(tri->numVerts);
    if (verts == nullptr) return;
    hxTriangleSurface* newTri = NewSurface(tri);
    newTri->numVerts = tri->numVerts;
    newTri->numIndexes = tri->numIndexes;
    newTri->indexes = NewIndexes(tri->numIndexes);

    for (int i = 0; i < tri->numVerts; i += 4) {
        const hxVec3 p0 = SourcePosition(tri, i), p1 = SourcePosition(tri, i + 1);
        const hxVec3 p2 = SourcePosition(tri, i + 2), p3 = SourcePosition(tri, i + 3);
        const hxVec3 mid = (p0 + p1 + p2 + p3) * 0.25f;
        hxVec3 left, up;
        if (square) {
            // The distance from centre to corner times the cosine of 45 degrees is half the side
            // of a square. A 10 by 10 quad has a corner distance of 7.07, which gives a radius of
            // 5.
            const float radius = (p0 - mid).Length() * 0.707f;
            left = leftDir * radius;
            up = upDir * radius;
        } else {
            // Half extents come from the distances between vertexes 0 and 2 and between 0 and 1:
            // distances of 20 and 6 give 10 to each side and 3 up and down.
            left = leftDir * ((p2 - p0).Length() * 0.5f);
            up = upDir * ((p1 - p0).Length() * 0.5f);
        }
        verts[i].position = mid + left + up;
        verts[i].texCoords = hxVec2(0.0f, 0.0f);
        verts[i + 1].position = mid - left + up;
        verts[i + 1].texCoords = hxVec2(1.0f, 0.0f);
        verts[i + 2].position = mid - left - up;
        verts[i + 2].texCoords = hxVec2(1.0f, 1.0f);
        verts[i + 3].position = mid + left - up;
        verts[i + 3].texCoords = hxVec2(0.0f, 1.0f);
        // Six indexes for four vertexes, so the quad at vertex 8 starts at index 12. Its two
        // triangles share the diagonal from i to i + 2.
        int32_t* quad = newTri->indexes + (i / 4) * 6;
        quad[0] = i;
        quad[1] = i + 1;
        quad[2] = i + 2;
        quad[3] = i;
        quad[4] = i + 2;
        quad[5] = i + 3;
    }
    FinishDeform(surf, newTri, verts);
}

// Turns each long quad about its own long axis until it faces the viewer, as beams and tubes need.
// The ends keep their midpoints and lengths; only the direction across the tube changes.
void R_TubeDeform(hxDrawSurf* surf) {
    // Pairs of places within a quad's six indexes, not vertex numbers. The first three are the
    // edges of one triangle, the last three those of the other, and the shared diagonal appears in
    // both.
    static constexpr int EDGE_VERTS[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
    const hxTriangleSurface* tri = surf->geo;
    const bool mesh = MeshSource(tri);
    // A mesh's deformed surface has its drawn counts.
    const int numVerts = mesh ? tri->meshSource->drawVertexCount : tri->numVerts;
    const int numIndexes = mesh ? tri->meshSource->drawIndexCount : tri->numIndexes;
    if (numVerts % 4 != 0) {
        Common()->Error("R_AutospriteDeform: shader had odd vertex count");
        return;
    }
    if (numIndexes != numVerts / 4 * 6) {
        Common()->Error("R_AutospriteDeform: autosprite had odd index count");
        return;
    }
    if (numVerts == 0) return;
    hxVec3 localView;
    // The eye is moved into model space so that it can be compared with the vertexes without
    // transforming them.
    R_WorldPointToModel(ModelMatrixOf(surf), tr.viewDef->renderView.viewOrigin, localView);
    if (mesh) {
        // The mesh turns each batch's quads itself, from the posed positions.
        if (!MeshFits(*tri->meshSource)) return;
        hxDrawVert* verts = NewTempVerts(numVerts);
        if (verts == nullptr) return;
        hxTriangleSurface* newTri = NewSurface(tri);
        newTri->numVerts = numVerts;
        newTri->numIndexes = numIndexes;
        newTri->indexes = NewIndexes(numIndexes);
        tri->meshSource->TubeDeform(verts, newTri->indexes, localView, tri->skinnedPositions);
        ClampIndexes(newTri->indexes, numIndexes, numVerts);
        FinishDeform(surf, newTri, verts);
        return;
    }

    hxDrawVert* verts = NewTempVerts(tri->numVerts);
    if (verts == nullptr) return;
    hxTriangleSurface* newTri = NewSurface(tri);
    newTri->numVerts = tri->numVerts;
    newTri->numIndexes = tri->numIndexes;
    newTri->indexes = NewIndexes(tri->numIndexes);
    // Vertexes keep their numbers and just move, so the source's triangles remain valid.
    std::memcpy(newTri->indexes, tri->indexes, sizeof(int32_t) * static_cast<size_t>(tri->numIndexes));

    for (int q = 0; q < tri->numVerts / 4; q++) {
        const int32_t* quad = tri->indexes + q * 6;
        // Finds the two shortest of the six edges, which are the tube's ends. In a quad 2 wide and
        // 10 long the lengths are 2, 10 and about 10.2 for each triangle, so the two edges of
        // length 2 are kept. The start value has to exceed a real edge length.
        float lengths[2] = {999999.0f, 999999.0f};
        int nums[2] = {0, 0};
        for (int j = 0; j < 6; j++) {
            const float l =
                (SourcePosition(tri, quad[EDGE_VERTS[j][0]]) - SourcePosition(tri, quad[EDGE_VERTS[j][1]])).Length();
            // The old shortest edge moves down to second place before it is overwritten; without
            // that, the other end would be lost.
            if (l < lengths[0]) {
                nums[1] = nums[0];
                lengths[1] = lengths[0];
                nums[0] = j;
                lengths[0] = l;
            } else if (l < lengths[1]) {
                nums[1] = j;
                lengths[1] = l;
            }
        }
        hxVec3 mid[2];
        for (int j = 0; j < 2; j++) {
            mid[j] = (SourcePosition(tri, quad[EDGE_VERTS[nums[j]][0]]) + SourcePosition(tri, quad[EDGE_VERTS[nums[j]][1]])) *
                     0.5f;
        }
        const hxVec3 major = mid[1] - mid[0];
        for (int j = 0; j < 2; j++) {
            const int i1 = quad[EDGE_VERTS[nums[j]][0]];
            const int i2 = quad[EDGE_VERTS[nums[j]][1]];
            // Carries over the texture coordinates and other attributes before the position is
            // replaced. The two ends together cover the quad's four vertexes.
            verts[i1] = tri->verts[i1];
            verts[i2] = tri->verts[i2];
            const float l = 0.5f * lengths[j];
            // Perpendicular to both the tube's axis and the line from the eye to this end, so the
            // quad shows its full width. It is worked out for each end, because the line of sight
            // differs along a long tube.
            const hxVec3 minor = Normalized(major.Cross(mid[j] - localView));
            // The end edges run in opposite directions round the quad. Using opposite signs keeps
            // matching corners on the same side; with equal signs the quad would be twisted into a
            // bow tie.
            if (j == 0) {
                verts[i1].position = mid[j] + minor * l;
                verts[i2].position = mid[j] - minor * l;
            } else {
                verts[i1].position = mid[j] - minor * l;
                verts[i2].position = mid[j] + minor * l;
            }
        }
    }
    FinishDeform(surf, newTri, verts);
}

// Walks the border of a triangle set from its first index, writes the vertex numbers in order and
// returns how many it found. With triangles 0 2 3 and 0 1 2, edge 0 to 2 is passed over because 2
// to 0 exists in the other, so the walk goes 0, 1, 2, 3 and returns 4. The out array needs room
// for numVerts entries.
int R_FindQuadOutline(const hxTriangleSurface* tri, int* out) {
    if (tri->numIndexes < 3 || tri->numVerts <= 0) return 0;
    int count = 0;
    out[count++] = tri->indexes[0];
    const int numTris = tri->numIndexes / 3;
    auto inOutline = [&](int v) {
        for (int k = 0; k < count; k++) {
            if (out[k] == v) return true;
        }
        return false;
    };
    // An edge that another triangle uses in the opposite direction lies inside the shape. This
    // depends on the triangles being wound the same way.
    auto reversedElsewhere = [&](int tri1, int a, int b) {
        for (int t = 0; t < numTris; t++) {
            if (t == tri1) continue;
            for (int e = 0; e < 3; e++) {
                if (tri->indexes[t * 3 + e] == b && tri->indexes[t * 3 + (e + 1) % 3] == a) return true;
            }
        }
        return false;
    };
    while (count < tri->numVerts) {
        const int last = out[count - 1];
        bool added = false;
        for (int t = 0; t < numTris && !added; t++) {
            for (int e = 0; e < 3; e++) {
                const int a = tri->indexes[t * 3 + e];
                const int b = tri->indexes[t * 3 + (e + 1) % 3];
                if (a != last || inOutline(b) || reversedElsewhere(t, a, b)) continue;
                out[count++] = b;
                added = true;
                break;
            }
        }
        // No border edge leads on from the last vertex, so the partial count is returned and the
        // caller has to compare it with what it expects.
        if (!added) break;
    }
    return count;
}

// Surrounds a single quad with a fringe that spreads across the line of sight, giving a glow that
// fades when seen edge on. Corners and fringe are placed from the viewer's position, so the result
// holds for one view.
void R_FlareDeform(hxDrawSurf* surf) {
    const hxTriangleSurface* tri = DeformSource(surf);
    if (tri == nullptr) return;
    if (tri->numVerts != 4 || tri->numIndexes != 6) {
        // The warning is held back during a quick load; the surface is left undeformed either way.
        if (!QuickLoad()) {
            const hxVec3 p = tri->numVerts > 0 ? tri->verts[0].position : hxVec3(0.0f, 0.0f, 0.0f);
            Common()->DeveloperWarning("R_FlareDeform: not a single quad at (%g, %g, %g)", p.x, p.y, p.z);
        }
        return;
    }
    hxDrawVert* verts = NewTempVerts(FLARE_VERTS);
    if (verts == nullptr) return;
    hxTriangleSurface* newTri = NewSurface(tri);
    newTri->numVerts = FLARE_VERTS;
    newTri->numIndexes = FLARE_INDEXES;
    newTri->indexes = NewIndexes(FLARE_INDEXES);

    // Zeroed first: points in a line set no distance, and a zero plane shows nothing.
    hxPlane plane{};
    plane.FromPoints(SourcePosition(tri, tri->indexes[0]), SourcePosition(tri, tri->indexes[1]),
                     SourcePosition(tri, tri->indexes[2]));
    const hxVec3 normal = plane.Normal();
    hxVec3 localViewer;
    R_WorldPointToModel(ModelMatrixOf(surf), tr.viewDef->renderView.viewOrigin, localViewer);
    // Signed distance of the eye from the quad's plane, positive on the side the normal points to.
    // It is used again below to clip the fringe.
    const float distFromPlane = localViewer * normal + plane.d;
    if (distFromPlane <= 0.0f) {
        // Invisible from behind: nothing to draw rather than the bare quad.
        newTri->numVerts = 0;
        newTri->numIndexes = 0;
        newTri->numIndexesNoCaps = 0;
        // Assigned directly, as an empty surface needs neither tangents nor cache space. Returning
        // without it would draw the undeformed quad.
        surf->geo = newTri;
        return;
    }

    hxVec3 centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; i++) centre += SourcePosition(tri, i);
    centre *= 0.25f;
    const float dot = Normalized(localViewer - centre) * normal;
    // Brightness rises steeply from edge on. A dot of 0.05 gives 102, and from about 0.125 it is
    // held at 255, so the fade covers roughly the last seven degrees.
    float shade = std::floor(dot * 2048.0f + 0.5f);
    // The negated test also sends a NaN to zero, which keeps the cast to a byte defined.
    if (!(shade > 0.0f)) shade = 0.0f;
    if (shade > 255.0f) shade = 255.0f;
    const auto c = static_cast<uint8_t>(shade);
    for (int i = 0; i < FLARE_VERTS; i++) {
        verts[i].color[0] = verts[i].color[1] = verts[i].color[2] = c;
        verts[i].color[3] = 255;
    }
    // How far the fringe reaches, in model units: the material's register scaled by the console
    // variable.
    const float spread = DeformRegister(surf, 0) * r_flareSize.FloatValue();

    int outline[4];
    // Four vertexes are no proof of a quad. Triangles that do not form one loop through four
    // corners leave the surface as it was.
    if (R_FindQuadOutline(tri, outline) != 4) return;

    // For each corner, direction 0 goes with the edge to the previous corner, 1 with the edge to
    // the next, and 2 is the diagonal between them.
    hxVec3 edgeDir[4][3];
    for (int k = 0; k < 4; k++) {
        const hxVec3 corner = SourcePosition(tri, outline[k]);
        const hxVec3 next = SourcePosition(tri, outline[(k + 1) & 3]);
        const hxVec3 prev = SourcePosition(tri, outline[(k + 3) & 3]);
        verts[k].position = corner;
        // The corners sample the middle of the texture and the fringe its edge at (0, 0.5), so the
        // image fades from the quad outwards.
        verts[k].texCoords = hxVec2(0.5f, 0.5f);
        // Points from the eye to the corner, in spite of its name.
        const hxVec3 toEye = Normalized(corner - localViewer);
        // The cross product is perpendicular to the plane through the eye and the edge, so the
        // fringe widens across the view however the quad is tilted. The next and previous corners
        // lie on opposite sides, hence the minus on one of them to make both directions agree.
        edgeDir[k][1] = -Normalized(toEye.Cross(Normalized(next - localViewer)));
        edgeDir[k][0] = Normalized(toEye.Cross(Normalized(prev - localViewer)));
        edgeDir[k][2] = Normalized(edgeDir[k][0] + edgeDir[k][1]);
    }
    for (int k = 0; k < 4; k++) {
        const hxVec3 corner = verts[k].position;
        // This order, previous, diagonal, next, is what FLARE_TRIS expects. Corner 2, for
        // instance, writes vertexes 10, 11 and 12.
        verts[4 + 3 * k].position = corner + edgeDir[k][0] * spread;
        verts[5 + 3 * k].position = corner + edgeDir[k][2] * spread;
        verts[6 + 3 * k].position = corner + edgeDir[k][1] * spread;
    }
    for (int i = 4; i < FLARE_VERTS; i++) {
        hxVec3 d = verts[i].position - localViewer;
        const float len = d.Normalize();
        const float along = d * normal;
        if (along != 0.0f) {
            // Fringe points behind the quad's plane are drawn back along the ray from the eye
            // until they lie on it, so the glow does not sink into the wall the quad sits on. With
            // the eye 10 from the plane and along at -0.5 the ray meets it at 20: a point at 25
            // moves to 20, one at 15 stays. A ray leading away from the plane gives a negative
            // length and changes nothing.
            const float newLen = -(distFromPlane / along);
            if (newLen > 0.0f && newLen < len) verts[i].position = localViewer + d * newLen;
        }
        verts[i].texCoords = hxVec2(0.0f, 0.5f);
    }
    std::memcpy(newTri->indexes, FLARE_TRIS, sizeof(FLARE_TRIS));
    FinishDeform(surf, newTri, verts);
}

void R_ExpandDeform(hxDrawSurf* surf) {
    const float dist = DeformRegister(surf, 0);
    hxDrawVert* verts = nullptr;
    const bool mesh = MeshSource(surf->geo);
    // Makes a copy whose positions are the posed ones, so the loop below moves frame memory and
    // leaves the source alone.
    hxTriangleSurface* newTri = CopyForVertexDeform(surf->geo, verts);
    if (newTri == nullptr) return;
    // A posed mesh's drawn normals are its bind pose's: the posed ones are derived once.
    if (mesh) R_ComputeSurfaceTangents(newTri, false);
    // The normals are expected to have unit length, so that dist is a distance in model units; a
    // negative value shrinks the surface.
    for (int i = 0; i < newTri->numVerts; i++) verts[i].position += verts[i].normal * dist;
    FinishDeform(surf, newTri, verts);
}

void R_MoveDeform(hxDrawSurf* surf) {
    const float delta = DeformRegister(surf, 0);
    hxDrawVert* verts = nullptr;
    hxTriangleSurface* newTri = CopyForVertexDeform(surf->geo, verts);
    if (newTri == nullptr) return;
    // Shifts along the model's own x axis, whichever way the model is turned in the world.
    for (int i = 0; i < newTri->numVerts; i++) verts[i].position.x += delta;
    FinishDeform(surf, newTri, verts);
}

// Disturbs the texture coordinates and leaves the positions alone. Without a table there is
// nothing to look up and the surface stays as it was.
void R_TurbulentDeform(hxDrawSurf* surf) {
    const hxDeclTable* table = surf->material->GetDeformTable();
    if (table == nullptr) return;
    const float range = DeformRegister(surf, 0);
    const float timeOffset = DeformRegister(surf, 1);
    const float domain = DeformRegister(surf, 2);
    hxDrawVert* verts = nullptr;
    hxTriangleSurface* newTri = CopyForVertexDeform(surf->geo, verts);
    if (newTri == nullptr) return;
    for (int i = 0; i < newTri->numVerts; i++) {
        const hxVec3& p = verts[i].position;
        // The three unequal weights give neighbouring vertexes different places in the table, so
        // the surface ripples instead of sliding as a whole.
        float f = p.x * 0.003f + p.y * 0.007f + p.z * 0.011f;
        // At position (100, 0, 0) with a domain of 1 and an offset of 0.1, f is 0.3 + 0.1 + 0.1 =
        // 0.5; s then reads the table at 0.5 and t at 1.0, keeping the two out of step.
        f = f * domain + timeOffset + timeOffset;
        verts[i].texCoords.x += range * table->TableLookup(f);
        verts[i].texCoords.y += range * table->TableLookup(f + 0.5f);
    }
    FinishDeform(surf, newTri, verts);
}

// Projects a texture onto an eye so that it looks along a line given by two marker groups in the
// same surface. The surface must fall into three islands: the eye, a near marker giving the origin
// and a far one giving the focus.
void R_EyeballDeform(hxDrawSurf* surf) {
    const hxTriangleSurface* tri = DeformSource(surf);
    if (tri == nullptr) return;
    const int numTris = tri->numIndexes / 3;
    if (numTris > MAX_EYEBALL_SURFACE_TRIS) {
        Common()->Printf("R_EyeballDeform: too many triangles in surface");
        return;
    }
    hxEyeIsland islands[MAX_EYEBALL_ISLANDS];
    bool used[MAX_EYEBALL_SURFACE_TRIS] = {};
    int numIslands = 0;
    for (; numIslands < MAX_EYEBALL_ISLANDS; numIslands++) {
        // Takes the first triangle no island has claimed as the seed for the next one. When there
        // is none the loop breaks before its increment, so numIslands is the exact count.
        int first = 0;
        while (first < numTris && used[first]) first++;
        if (first == numTris) break;
        hxEyeIsland& island = islands[numIslands];
        island.numTris = 0;
        island.bounds[0] = hxVec3(1e30f, 1e30f, 1e30f);
        island.bounds[1] = hxVec3(-1e30f, -1e30f, -1e30f);
        R_AddTriangleToIsland(tri, first, used, &island);
    }
    if (numIslands != 3) {
        Common()->Printf("R_EyeballDeform: %i triangle islands\n", numIslands);
        return;
    }
    hxDrawVert* verts = NewTempVerts(tri->numVerts);
    if (verts == nullptr) return;
    hxTriangleSurface* newTri = NewSurface(tri);
    newTri->numVerts = tri->numVerts;
    // At least one index is requested so that the allocation is not for zero bytes.
    newTri->indexes = NewIndexes(tri->numIndexes > 0 ? tri->numIndexes : 1);
    // Grows as eye triangles are copied. It cannot pass the source's count, because the used flags
    // put a triangle in one island at most.
    newTri->numIndexes = 0;
    for (int i = 0; i < 3; i++) islands[i].mid = (islands[i].bounds[0] + islands[i].bounds[1]) * 0.5f;

    for (int i = 0; i < 3; i++) {
        const hxEyeIsland& eye = islands[i];
        // An island of a single triangle is a marker. It is read for its position and left out of
        // the drawn indexes.
        if (eye.numTris == 1) continue;
        // The three islands nearest first; the eye itself is nearest, ties keep their order.
        int sorted[3] = {0, 1, 2};
        float dist[3];
        for (int j = 0; j < 3; j++) dist[j] = (islands[j].mid - eye.mid).Length();
        // An insertion sort on the distance from the eye's middle. The strict comparison is what
        // keeps ties in order.
        for (int j = 1; j < 3; j++) {
            for (int k = j; k > 0 && dist[sorted[k]] < dist[sorted[k - 1]]; k--) {
                const int swap = sorted[k];
                sorted[k] = sorted[k - 1];
                sorted[k - 1] = swap;
            }
        }
        const hxEyeIsland& originIsland = islands[sorted[1]];
        const hxVec3 origin = originIsland.mid;
        const hxVec3 focus = islands[sorted[2]].mid;
        const hxVec3 dir = Normalized(focus - origin);
        // The origin marker's first triangle also sets the roll of the texture, through the order
        // and direction of its edges.
        const int32_t* first = tri->indexes + originIsland.tris[0] * 3;
        const hxVec3 p1 = tri->verts[first[0]].position;
        const hxVec3 edgeA = Normalized(tri->verts[first[1]].position - p1);
        const hxVec3 edgeB = Normalized(tri->verts[first[2]].position - p1);
        hxVec3 texVec[2];
        // The marker's plane normal gives the first texture axis, and its cross product with the
        // view line gives the second.
        texVec[0] = edgeA.Cross(edgeB);
        texVec[1] = texVec[0].Cross(dir);
        // Removes the part that runs along dir, leaving axes square to the line of sight. Distance
        // along that line then has no effect on the texture coordinates.
        for (hxVec3& v : texVec) v = Normalized(v - dir * (v * dir));
        for (int t = 0; t < eye.numTris; t++) {
            for (int c = 0; c < 3; c++) {
                const int32_t index = tri->indexes[eye.tris[t] * 3 + c];
                newTri->indexes[newTri->numIndexes++] = index;
                // Corners shared by several triangles are written again with the same result,
                // since the values come from the untouched source. Vertexes of the markers stay
                // zeroed, and no new index refers to them.
                verts[index] = tri->verts[index];
                const hxVec3 local = verts[index].position - origin;
                // The origin maps to the middle of the texture, and one model unit spans one full
                // repeat: a vertex 0.25 along the first axis gets s = 0.75.
                verts[index].texCoords = hxVec2(0.5f + local * texVec[0], 0.5f + local * texVec[1]);
            }
        }
    }
    FinishDeform(surf, newTri, verts);
}
