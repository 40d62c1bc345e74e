// Turbo shadow volumes: the CPU form writes its own shadow vertices, the vertex-program form only
// indexes into the surface's paired shadow cache, the MD5W form has the mesh build its quads and
// caps batch by batch behind a header of per-batch counts.
#include "renderer/world/TurboShadow.h"

#include "baselib/simd/MeshRecords.h"
#include "baselib/simd/Simd.h"
#include "framework/console/CVar.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

#include <cstddef>
#include <memory>

// Turns a surface's casting triangles into the index lists of a shadow volume and, in one form,
// its vertices too. Each create function fills the interaction's facing bytes and, with the cvar
// on, its cull bits, then hands them to the matching build function. The builders share one
// course: count the casting triangles, answer null when there are none, allocate for the worst
// case, write silhouette quads and caps, then shrink the allocation. The facing bytes are shared
// working state, which culling may rewrite before quads and caps are made from them.
extern hxCVar r_useShadowProjectedCull;

namespace {

// Turbo volumes carry this in capPlaneBits: they are not clipped to any frustum plane.
constexpr int32_t kTurboCapPlaneBits = 64;

// Silhouette edges and casting corners must use the same vertex numbering, so the plain indexes
// serve only when a surface has no silIndexes.
const int32_t* SilIndexes(const hxTriangleSurface* tri) {
    return tri->silIndexes != nullptr ? tri->silIndexes : tri->indexes;
}

// The facing triangles; with cull bits, a casting triangle wholly outside one light plane casts
// nothing the light reaches, so it is marked facing and counted.
int32_t FacingCount(const hxTriangleSurface* tri, uint8_t* facing, const uint8_t* cullBits) {
    const int32_t triangles = tri->numIndexes / 3;
    if (cullBits == nullptr) return activeSIMD->CountFacing(facing, triangles);
    return activeSIMD->CountFacingCull(facing, triangles, tri->indexes, cullBits);
}

// The surface's edges go to the vector processor as they are.
static_assert(sizeof(hxSilEdge) == sizeof(hxSilhouetteEdge) &&
              offsetof(hxSilEdge, tri1) == offsetof(hxSilhouetteEdge, triangle1) &&
              offsetof(hxSilEdge, tri2) == offsetof(hxSilhouetteEdge, triangle2) &&
              offsetof(hxSilEdge, vert1) == offsetof(hxSilhouetteEdge, vertex1) &&
              offsetof(hxSilEdge, vert2) == offsetof(hxSilhouetteEdge, vertex2));

// The cast copies nothing and holds only while the two edge structs agree in size and field
// offsets, which the assertion above enforces.
const hxSilhouetteEdge* SilhouetteEdges(const hxTriangleSurface* tri) {
    return reinterpret_cast<const hxSilhouetteEdge*>(tri->silEdges);
}

hxTriangleSurface* NewVolume() {
    hxTriangleSurface* volume = R_CreateSurfaceTriangles();
    volume->bounds.Clear();
    volume->capPlaneBits = kTurboCapPlaneBits;
    return volume;
}

// The all-front marker becomes null, the builders' sign for no culling, so it is not read as an
// array of per-vertex bits.
const uint8_t* UsableCullBits(const hxSurfaceCullInfo& info) {
    return info.cullBits == LIGHT_CULL_ALL_FRONT ? nullptr : info.cullBits;
}

}  // namespace

// The facing array must hold a 1 just past its last triangle, because an open edge looks up that
// entry; a 0 there would leave the open edges of casting triangles without quads.
hxTriangleSurface* R_BuildTurboShadowVolume(const hxTriangleSurface* tri, const hxVec3& localLightOrigin,
                                            uint8_t* facing, const uint8_t* cullBits) {
    const int32_t triangles = tri->numIndexes / 3;
    const int32_t casting = triangles - FacingCount(tri, facing, cullBits);
    if (casting <= 0) return nullptr;

    const int32_t* sil = SilIndexes(tri);
    const int32_t numVerts = tri->numVerts;
    // -1 leaves a vertex out of the cache; 0 marks a corner of a casting triangle.
    std::unique_ptr<int32_t[]> remap(new int32_t[static_cast<size_t>(numVerts > 0 ? numVerts : 1)]);
    // Filling every byte with 0xFF makes each int -1, so vertices that no casting triangle uses
    // stay marked as left out.
    activeSIMD->Memset(remap.get(), -1, numVerts * static_cast<int>(sizeof(int32_t)));
    for (int32_t t = 0; t < triangles; t++) {
        if (facing[t] != 0) continue;
        for (int32_t c = 0; c < 3; c++) remap[static_cast<size_t>(sil[3 * t + c])] = 0;
    }
    hxTriangleSurface* volume = NewVolume();
    R_AllocSurfaceShadowVerts(volume, 2 * numVerts);
    // Room is made for a pair per source vertex, but only marked vertices are written. The call
    // also replaces their zeros in remap with shadow indexes, which the loops below read.
    const int32_t written =
            activeSIMD->CreateShadowCache(volume->shadowVerts, remap.get(), localLightOrigin, tri->verts, numVerts);
    volume->numVerts = written;
    R_ResizeSurfaceShadowVerts(volume, written);

    // An upper bound: six indexes per edge for a quad and six per casting triangle for its two
    // caps, so 12 edges and 4 casting triangles reserve 96.
    R_AllocSurfaceIndices(volume, (tri->numSilEdges + casting) * 6);
    int32_t* out = volume->indexes;
    int32_t count = 0;
    for (int32_t e = 0; e < tri->numSilEdges; e++) {
        const hxSilEdge& edge = tri->silEdges[e];
        const int32_t f1 = facing[edge.tri1];
        const int32_t f2 = facing[edge.tri2];
        // A silhouette edge lies between a casting and a facing triangle. The casting one has
        // marked both ends in remap, so neither r1 nor r2 is -1 below.
        if (f1 == f2) continue;
        const int32_t r1 = remap[static_cast<size_t>(edge.vert1)];
        const int32_t r2 = remap[static_cast<size_t>(edge.vert2)];
        // The facing bytes are used as bit flips, so they must be exactly 0 or 1. With r1 = 4, r2
        // = 6, f1 = 1 and f2 = 0 the triangles are 4 7 6 and 4 5 7; with the flags swapped they
        // are 4 6 7 and 5 4 7, the same quad wound the other way.
        const int32_t quad[6] = {r1, r2 ^ f1, r2 ^ f2, r1 ^ f2, r1 ^ f1, r2 ^ 1};
        for (int32_t k = 0; k < 6; k++) out[count++] = quad[k];
    }
    volume->numIndexesNoCaps = count;
    for (int32_t t = 0; t < triangles; t++) {
        if (facing[t] != 0) continue;
        const int32_t ra = remap[static_cast<size_t>(sil[3 * t])];
        const int32_t rb = remap[static_cast<size_t>(sil[3 * t + 1])];
        const int32_t rc = remap[static_cast<size_t>(sil[3 * t + 2])];
        // The front cap reverses the triangle's order and the rear cap keeps it, so the two face
        // opposite ways: corners 0, 2, 4 give 4 2 0 and 1 3 5.
        const int32_t caps[6] = {rc, rb, ra, ra ^ 1, rb ^ 1, rc ^ 1};
        for (int32_t k = 0; k < 6; k++) out[count++] = caps[k];
    }
    // Front and rear caps alternate triangle by triangle, so no leading run of indexes leaves out
    // just the front caps and both counts are the total.
    volume->numIndexes = volume->numIndexesNoFrontCaps = count;
    R_ResizeSurfaceIndices(volume, count);
    return volume;
}

// Nothing is remapped or compacted here, so the vertex count covers a pair for every source
// vertex, casting or not.
hxTriangleSurface* R_BuildVertexProgramTurboShadowVolume(const hxTriangleSurface* tri, uint8_t* facing,
                                                         const uint8_t* cullBits) {
    const int32_t triangles = tri->numIndexes / 3;
    const int32_t casting = triangles - FacingCount(tri, facing, cullBits);
    if (casting <= 0) return nullptr;
    hxTriangleSurface* volume = NewVolume();
    volume->numVerts = 2 * tri->numVerts;
    // The extra six indexes stay in the final size as well, but numIndexes does not count them.
    R_AllocSurfaceIndices(volume, (tri->numSilEdges + casting + 1) * 6);
    // An edge with one triangle names the triangle count as its second, whose facing byte is
    // the trailing 1 every facing array carries.
    int32_t count = activeSIMD->CreateSilhouetteQuads(volume->indexes, facing, SilhouetteEdges(tri), tri->numSilEdges);
    volume->numIndexesNoCaps = count;
    count += activeSIMD->CreateCapTriangles(volume->indexes + count, facing, SilIndexes(tri), 3 * triangles);
    volume->numIndexes = volume->numIndexesNoFrontCaps = count;
    R_ResizeSurfaceIndices(volume, count + 6);
    return volume;
}

// Each batch's quads and caps lie together behind a header of two ints per batch. With 3 batches
// the header fills entries 0 to 5 and the first quad starts at 6.
hxTriangleSurface* R_BuildMeshTurboShadowVolume(const hxTriangleSurface* tri, wzMD5WMesh& mesh, uint8_t* facing,
                                                const uint8_t* cullBits) {
    int32_t casting = 0;
    if (cullBits != nullptr) {
        casting = mesh.MarkCulledTriangles(facing, cullBits);
    } else {
        casting = mesh.silTraceTriangleCount;
        // Starts from all triangles and takes off the facing ones: 20 triangles with 8 nonzero
        // bytes leave 12 casting.
        for (int32_t t = 0; t < mesh.silTraceTriangleCount; t++) casting -= facing[t] != 0 ? 1 : 0;
    }
    if (casting <= 0) return nullptr;
    const int32_t batches = mesh.batchCount;
    hxTriangleSurface* volume = NewVolume();
    volume->numVerts = 2 * mesh.silTraceVertexCount;
    volume->meshSource = &mesh;
    volume->skinMatrices = tri->skinMatrices;
    volume->skinMatrixCapacity = tri->skinMatrixCapacity;
    R_AllocSurfaceIndices(volume, 2 * batches + 6 * casting + 6 * mesh.silEdgeCount);
    int32_t* header = volume->indexes;
    int32_t* out = header + 2 * batches;
    int32_t quads = 0, total = 0;
    uint8_t* batchFacing = facing;
    for (int32_t b = 0; b < batches; b++) {
        // An open edge names the batch's triangle count as its second triangle, whose flag must
        // read 1; past every batch but the last that byte is the next batch's first flag, so it
        // stands in as 1 while this batch's quads are made.
        uint8_t* past = batchFacing + mesh.batches[b].silTraceTriangleCount;
        // The byte belongs to the next batch, so it is saved here and put back before that batch
        // is read.
        const uint8_t nextFirst = *past;
        *past = 1;
        const int32_t q = mesh.CreateSilhouetteQuads(b, out, batchFacing);
        *past = nextFirst;
        const int32_t caps = mesh.CreateCapTriangles(b, out + q, batchFacing);
        // The counts are per batch, not running totals: 24 quad indexes and 36 cap indexes store
        // 24 and 60.
        header[2 * b] = q;
        header[2 * b + 1] = q + caps;
        out += q + caps;
        quads += q;
        total += q + caps;
        batchFacing += mesh.batches[b].silTraceTriangleCount;
    }
    volume->numIndexes = volume->numIndexesNoFrontCaps = total;
    // A sum over the batches, not the end of one run, since each batch's caps follow its own
    // quads. The header is in neither count, so the resize below adds it back.
    volume->numIndexesNoCaps = quads;
    R_ResizeSurfaceIndices(volume, total + 2 * batches);
    return volume;
}

// Facing comes first because the builder reads it, and culling may then change info.facing in
// place.
hxTriangleSurface* R_CreateTurboShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                             const hxRenderLightLocal* light, hxSurfaceCullInfo& info) {
    R_ComputeInteractionFacing(entity, tri, light, info);
    if (r_useShadowProjectedCull.BoolValue()) R_ComputeInteractionCullBits(entity, tri, light, info);
    hxVec3 localLight;
    // The light must be in the same model space as the vertices it is projected through.
    R_WorldPointToModel(entity->modelMatrix, light->globalLightOrigin, localLight);
    return R_BuildTurboShadowVolume(tri, localLight, info.facing,
                                    r_useShadowProjectedCull.BoolValue() ? UsableCullBits(info) : nullptr);
}

hxTriangleSurface* R_CreateVertexProgramTurboShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                                          const hxRenderLightLocal* light, hxSurfaceCullInfo& info) {
    R_ComputeInteractionFacing(entity, tri, light, info);
    if (r_useShadowProjectedCull.BoolValue()) R_ComputeInteractionCullBits(entity, tri, light, info);
    return R_BuildVertexProgramTurboShadowVolume(tri, info.facing,
                                                 r_useShadowProjectedCull.BoolValue() ? UsableCullBits(info) : nullptr);
}

hxTriangleSurface* R_CreateMeshTurboShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                                 const hxRenderLightLocal* light, hxSurfaceCullInfo& info) {
    if (tri->meshSource == nullptr) return nullptr;
    R_ComputeInteractionFacing(entity, tri, light, info);
    if (r_useShadowProjectedCull.BoolValue()) R_ComputeInteractionCullBits(entity, tri, light, info);
    return R_BuildMeshTurboShadowVolume(tri, *tri->meshSource, info.facing,
                                        r_useShadowProjectedCull.BoolValue() ? UsableCullBits(info) : nullptr);
}
