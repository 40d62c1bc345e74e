// R_SkinnedMeshSurface: the posed vertexes of a skinned MD5W instance surface written by its
// mesh into frame memory, so that the paths that draw ordinary surfaces draw it posed.
#include "renderer/world/SkinnedSurface.h"

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/Deform.h"
#include "renderer/backend/DrawSkinned.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"

#include <cstdint>

namespace {
// The table rows of the skinned interaction, depth, stage-texture and fog programs: a program
// whose file was missing would leave the surface undrawn.
bool SkinnedProgramsLoaded() {
    for (int first : {10, 13, 16, 34}) {
        for (int row = first; row < first + 3; row++) {
            const hxARBProgramDef* def = R_ARBProgramRow(row);
            if (def == nullptr || def->ident == 0) return false;
        }
    }
    return true;
}

bool VertexCacheRunning() { return vertexCache.vertexArena[vertexCache.frameParity] != nullptr; }
}  // namespace

bool R_SkinnedMeshDrawnByPrograms(const hxTriangleSurface* tri, const hxMaterial* material) {
    if (tri == nullptr || tri->meshSource == nullptr || tri->verts != nullptr || material == nullptr) return false;
    if (tr.backEndRenderer != DRAW_PATH_ARB2 || !glConfig.allowARB2Path || material->GetDeform() != hxMaterial::DFRM_NONE) {
        return false;
    }
    hxDrawSurf surf;
    surf.geo = const_cast<hxTriangleSurface*>(tri);
    surf.material = material;
    if (!RB_ARB2_CanDrawSkinned(&surf, SKINNED_INTERACTION) || !RB_ARB2_CanDrawSkinned(&surf, SKINNED_DEPTH) ||
        !SkinnedProgramsLoaded()) {
        return false;
    }
    for (int s = 0; s < material->GetNumStages(); s++) {
        const hxMaterialStage* stage = material->GetStage(s);
        if (stage->programStage != nullptr || stage->newShaderStage != nullptr || stage->texgen == TG_SCREEN) return false;
    }
    return true;
}

hxTriangleSurface* R_SkinnedMeshSurface(hxTriangleSurface* tri) {
    if (tri == nullptr || tri->meshSource == nullptr || tri->verts != nullptr || tri->skinnedPositions == nullptr) {
        return tri;
    }
    wzMD5WMesh& mesh = *tri->meshSource;
    const int numVerts = mesh.drawVertexCount;
    const int numIndexes = mesh.drawIndexCount;
    if (numVerts <= 0 || numIndexes <= 0 || !R_DeformFitsFrameBlock(numVerts) ||
        !R_DeformFitsFrameBlock(numIndexes / 16 + 1)) {
        return nullptr;
    }
    auto* posed = static_cast<hxTriangleSurface*>(R_FrameAllocZeroed(static_cast<int>(sizeof(hxTriangleSurface))));
    auto* verts = static_cast<hxDrawVert*>(R_FrameAllocZeroed(static_cast<int>(R_DeformVertexBytes(numVerts))));
    auto* indexes = static_cast<int32_t*>(R_FrameAlloc(numIndexes * static_cast<int>(sizeof(int32_t))));
    mesh.SkinPrimBatches(verts, indexes, tri->skinnedPositions);
    // The batches' ranges were checked when read; an index past the mesh still draws vertex 0.
    for (int i = 0; i < numIndexes; i++) {
        if (static_cast<uint32_t>(indexes[i]) >= static_cast<uint32_t>(numVerts)) indexes[i] = 0;
    }
    posed->bounds = tri->bounds;
    posed->numVerts = numVerts;
    posed->verts = verts;
    posed->numIndexes = posed->numIndexesNoCaps = posed->numIndexesNoFrontCaps = numIndexes;
    posed->indexes = indexes;
    // The drawn normals and tangents are the bind pose's; the posed ones follow the positions.
    R_ComputeSurfaceTangents(posed, false);
    posed->planesValid = 0;
    if (VertexCacheRunning()) {
        vertCache_t* block = vertexCache.AllocFrameTemp(verts, static_cast<int>(R_DeformVertexBytes(numVerts)), 0);
        if (block != nullptr && block->state == BLOCK_TEMPORARY) posed->ambientCache = block;
    }
    return posed;
}
